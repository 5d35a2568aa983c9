// Watches the program's Qt window from inside the process, with public Qt API
// only: reports when the list's first frame with its rows has been painted,
// then times scrolling, the export and the memory, and closes the dialog.
//
// Active only when VELMORA_BENCH_REPORT names a report file. It hooks in when
// the display driver creates the QApplication (Q_COREAPP_STARTUP_FUNCTION),
// so the program runs unchanged until then.
#include "dialog_access.h"
#include "report.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {
namespace {

// The list view whose viewport `object` is, or nullptr.
QAbstractItemView* ViewOfViewport(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
    return view != nullptr && view->viewport() == widget ? view : nullptr;
}

// The rows the list must show before its frame counts as the first one with
// its rows (all of them: the program fills the list before showing it).
int ExpectedRows() {
    const char* rows = std::getenv("VELMORA_BENCH_EXPECT_ROWS");
    return rows != nullptr ? std::atoi(rows) : 1;
}

// One frame: the whole window painted now, after the events the last change
// posted (layout, scroll bar) were handled.
std::int64_t TimeFrame(QWidget* window) {
    const std::int64_t start = MonotonicNs();
    QCoreApplication::processEvents();
    window->repaint();
    return MonotonicNs() - start;
}

struct FrameTimes {
    std::int64_t jump = 0;  // the frame that moved there from far away
    std::int64_t worst = 0;
    std::int64_t total = 0;
    int count = 0;
    void Add(std::int64_t ns) {
        worst = std::max(worst, ns);
        total += ns;
        ++count;
    }
};

// Jumps to `row` (as dragging the scroll bar there does), then scrolls a page
// and three lines (a wheel step) at a time around it, one frame per step.
FrameTimes ScrollAround(QAbstractItemView* view, int row, QAbstractItemView::ScrollHint hint) {
    QWidget* window = view->window();
    QScrollBar* bar = view->verticalScrollBar();
    FrameTimes times;
    const std::int64_t start = MonotonicNs();
    view->scrollTo(view->model()->index(row, 0), hint);
    times.jump = MonotonicNs() - start + TimeFrame(window);
    times.Add(times.jump);
    const int steps[] = {-bar->pageStep(), bar->pageStep(), -3 * bar->singleStep(), 3 * bar->singleStep()};
    for (int round = 0; round < 8; ++round)
        for (int step : steps) {
            const std::int64_t begin = MonotonicNs();
            bar->setValue(bar->value() + step);
            times.Add(MonotonicNs() - begin + TimeFrame(window));
        }
    return times;
}

void ReportScroll(const char* where, const FrameTimes& times) {
    const std::string prefix = std::string("scroll_") + where;
    Report(prefix + "_jump_ns", times.jump);
    Report(prefix + "_worst_ns", times.worst);
    Report(prefix + "_mean_ns", times.count > 0 ? times.total / times.count : 0);
    Report(prefix + "_frames", static_cast<std::int64_t>(times.count));
}

// With VELMORA_BENCH_FIRST_FRAME_ONLY set the run ends at the first frame
// (to profile the start-up alone).
bool FirstFrameOnly() {
    const char* value = std::getenv("VELMORA_BENCH_FIRST_FRAME_ONLY");
    return value != nullptr && *value != '\0';
}

void MeasureScrollingAndExport(QAbstractItemView* view) {
    const int rows = view->model()->rowCount();
    Report("view_rows", static_cast<std::int64_t>(rows));
    if (rows > 0) {
        ReportScroll("middle", ScrollAround(view, rows / 2, QAbstractItemView::PositionAtCenter));
        ReportScroll("end", ScrollAround(view, rows - 1, QAbstractItemView::PositionAtBottom));
    }
    Report("scroll_peak_rss", PeakResidentBytes());

    const std::int64_t exportStart = MonotonicNs();
    const bool exported = NotifyListDoubleClick();
    Report("export_ns", exported ? MonotonicNs() - exportStart : -1);
    Report("export_peak_rss", PeakResidentBytes());
}

// Everything after the first frame, run from the event loop once that frame
// is done.
void MeasureAfterFirstFrame(QAbstractItemView* view) {
    Report("first_frame_peak_rss", PeakResidentBytes());
    if (!FirstFrameOnly()) MeasureScrollingAndExport(view);

    Report("list_rows", static_cast<std::int64_t>(ListRowCount()));
    Report("text_bytes", ListTextBytes());
    Report("done", static_cast<std::int64_t>(1));
    CloseMainDialog();
}

// Sees every event of the application until the first frame with rows.
class FirstFrameFilter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        QAbstractItemView* view = ViewOfViewport(watched);
        if (view == nullptr || view->model() == nullptr) return false;
        if (view->model()->rowCount() < ExpectedRows()) return false;  // not yet with its rows

        // Paint it now, so that the time taken is the end of the frame.
        static_cast<QObject*>(watched)->event(event);
        Report("first_frame_ns", MonotonicNs());
        QCoreApplication::instance()->removeEventFilter(this);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [view] { MeasureAfterFirstFrame(view); }, Qt::QueuedConnection);
        deleteLater();
        return true;
    }
};

void InstallProbe() {
    if (!ReportEnabled()) return;
    Report("qt_started_ns", MonotonicNs());
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new FirstFrameFilter(app));
}

}  // namespace
}  // namespace bench

namespace {
void InstallVelmoraBenchProbe() {
    bench::InstallProbe();
}
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(InstallVelmoraBenchProbe)

// The anchor that links this object, and so its start-up hook, into every
// harness that links the probe (velmora_self_registering in CMake).
extern "C" const char bench_frame_probe = 0;
