// Times the program's own start-up phases from outside its code: the window
// system's message hooks (WH_CALLWNDPROC, WH_CALLWNDPROCRET) on the GUI
// thread see every message the program sends, and the phases begin and end
// at these:
//
//   WM_INITDIALOG sent to the dialog    init_dialog_ns (the moment)
//   the last LVM_INSERTCOLUMN returned  collection starts (the list has its columns)
//   the first LVM_INSERTITEM sent       collection has ended: collect_ns,
//                                       collect_ok 1, collect_rss; filling starts
//   the box "Failed to get history"     collection has failed: collect_ok 0
//   each LVM_INSERTITEM returned        collect_entries (one more)
//   WM_INITDIALOG returned              filling has ended: fill_ns, fill_rss,
//                                       fill_peak_rss
//
// So collect_ns is CollectHistory (the service, every record into the list)
// and the texts of the first row, which AddEntry makes before it inserts the
// row; with no row to insert, collection runs until WM_INITDIALOG returns.
// fill_ns is the AddEntry calls and then the freeing of the collected list as
// FillHistoryList returns.
//
// A hook adds some nanoseconds to every message (three per row while the list
// fills), so these figures come from a run of their own (velmora-bench-phases),
// not from the run that times the first frame, and the hooks are removed once
// WM_INITDIALOG returns.
//
// Active only when VELMORA_BENCH_REPORT names a report file; installed when
// the display driver creates the QApplication, before the dialog exists.
#include "report.h"

#include "commctrl.h"
#include "windows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>

namespace bench {
namespace {

// What FillHistoryList's message box says when CollectHistory fails. The
// window system shows a message box through the display driver, without a
// window of its own whose messages the hooks would see: the probe watches
// the Qt box for it.
constexpr char kFailureText[] = "Failed to get history";

struct Phases {
    HHOOK before = nullptr;
    HHOOK after = nullptr;
    QObject* failureWatch = nullptr;
    HWND dialog = nullptr;
    HWND list = nullptr;
    std::int64_t collectStart = 0;
    std::int64_t fillStart = 0;
    std::int64_t rows = 0;
    bool collectionEnded = false;
    bool collected = false;
};
Phases phases;

void EndCollection(bool collected) {
    Report("collect_ns", MonotonicNs() - phases.collectStart);
    Report("collect_ok", static_cast<std::int64_t>(collected));
    Report("collect_rss", ResidentBytes());
    phases.collectionEnded = true;
    phases.collected = collected;
    phases.fillStart = MonotonicNs();  // the probe's own work above left out
}

void EndFilling() {
    const std::int64_t end = MonotonicNs();
    if (!phases.collectionEnded) EndCollection(true);  // an empty history: nothing to fill
    if (!phases.collected) return;
    Report("collect_entries", phases.rows);
    Report("fill_ns", phases.rows > 0 ? end - phases.fillStart : 0);
    Report("fill_rss", ResidentBytes());
    Report("fill_peak_rss", PeakResidentBytes());
}

void Unhook(HHOOK& hook) {
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    hook = nullptr;
}

void RemoveProbe() {
    Unhook(phases.before);
    Unhook(phases.after);
    phases.failureWatch->deleteLater();
}

LRESULT CALLBACK BeforeMessage(int code, WPARAM wParam, LPARAM lParam) {
    const auto& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    const HHOOK self = phases.before;
    if (sent.message == LVM_INSERTITEM && sent.hwnd == phases.list) {
        EndCollection(true);
        // The rest is seen after each message: one hook on each of the fill's
        // messages rather than two.
        Unhook(phases.before);
    } else if (sent.message == WM_INITDIALOG && phases.dialog == nullptr) {
        phases.dialog = sent.hwnd;
        Report("init_dialog_ns", MonotonicNs());
    }
    return CallNextHookEx(self, code, wParam, lParam);
}

LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam) {
    const auto& handled = *reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (handled.message == LVM_INSERTITEM && handled.hwnd == phases.list) {
        ++phases.rows;
    } else if (handled.message == LVM_INSERTCOLUMN && phases.dialog != nullptr) {
        phases.list = handled.hwnd;
        phases.collectStart = MonotonicNs();
    } else if (handled.message == WM_INITDIALOG && handled.hwnd == phases.dialog) {
        EndFilling();
        const LRESULT result = CallNextHookEx(phases.after, code, wParam, lParam);
        RemoveProbe();
        return result;
    }
    return CallNextHookEx(phases.after, code, wParam, lParam);
}

// On the failure box: reports the failed collection, answers the box and
// closes the dialog, so that the run ends now (the benchmark reports it).
class FailureWatch final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || phases.list == nullptr || phases.collectionEnded) return false;
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box == nullptr || box->text() != QLatin1String(kFailureText)) return false;
        EndCollection(false);
        Report("collect_entries", static_cast<std::int64_t>(0));
        PostMessageA(phases.dialog, WM_CLOSE, 0, 0);
        QMetaObject::invokeMethod(box, &QMessageBox::accept, Qt::QueuedConnection);
        return false;
    }
};

void InstallPhaseProbe() {
    if (!ReportEnabled()) return;
    QCoreApplication* app = QCoreApplication::instance();
    phases.failureWatch = new FailureWatch(app);
    app->installEventFilter(phases.failureWatch);
    phases.before = SetWindowsHookExA(WH_CALLWNDPROC, &BeforeMessage, nullptr, GetCurrentThreadId());
    phases.after = SetWindowsHookExA(WH_CALLWNDPROCRET, &AfterMessage, nullptr, GetCurrentThreadId());
}

}  // namespace
}  // namespace bench

namespace {
void InstallVelmoraPhaseProbe() {
    bench::InstallPhaseProbe();
}
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(InstallVelmoraPhaseProbe)
