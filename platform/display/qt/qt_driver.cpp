// The Qt 6 Widgets display driver.
#include "display_qt.h"

#include "accessible_table.h"
#include "event_reporter.h"
#include "message_box.h"
#include "qt_startup.h"
#include "report_view.h"
#include "stderr_line.h"
#include "top_level_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace display::qt {
namespace {

// Every widget the driver makes carries the id of the window it presents.
constexpr char kWindowIdProperty[] = "displayWindowId";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The faces Windows dialogs name for "the system's dialog font". None exists
// here; they stand for the desktop's own user-interface font (fontconfig's
// sans-serif, DejaVu Sans on a stock Debian, unless the desktop chose another).
bool IsWindowsDialogFace(std::string_view face) {
    constexpr std::string_view kFaces[] = {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif"};
    return std::any_of(std::begin(kFaces), std::end(kFaces),
                       [face](std::string_view each) { return EqualsIgnoringCase(face, each); });
}

// The font nearest to a dialog's face and size.
QFont DialogFont(std::string_view typeface, int pointSize) {
    QFont font = IsWindowsDialogFace(typeface)
                     ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                     : QFont(QString::fromUtf8(typeface.data(), static_cast<qsizetype>(typeface.size())));
    font.setStyleHint(QFont::SansSerif);  // what stands in for a face that is not installed
    font.setPointSize(pointSize > 0 ? pointSize : 8);
    return font;
}

class QtDriver final : public Driver {
public:
    QtDriver() = default;
    QtDriver(const QtDriver&) = delete;
    QtDriver& operator=(const QtDriver&) = delete;
    ~QtDriver() override;

    void SetEventSink(EventSink* sink) override { m_reporter.SetSink(sink); }

    void CreateWindow(WindowId window, const WindowDesc& desc, const ListSource* rows) override;
    void DestroyWindow(WindowId window) override;
    void SetCaption(WindowId window, std::string_view caption) override;
    void SetShowState(WindowId window, ShowState state) override;
    void SetIcon(WindowId window, IconSlot slot, const IconImage* icon) override;
    void DrawIcon(WindowId window, int x, int y, const IconImage& icon) override;

    void InsertColumn(WindowId list, int index, const ColumnDesc& column) override;
    void RowsInserted(WindowId list, int first, int count) override;
    void RowsChanged(WindowId list, int first, int last) override;
    void RowsRemoved(WindowId list, int first, int count) override;
    int RowAtPoint(WindowId list, int x, int y) override;

    MessageBoxAnswer MessageBox(const MessageBoxRequest& request) override;
    FontUnits DialogFontUnits(std::string_view typeface, int pointSize) override;
    void ProcessEvents(bool wait) override;

private:
    // A window's widget; a parent's deletion deletes its children's widgets,
    // which the pointers notice.
    struct Window {
        QPointer<QWidget> widget;
        QPointer<TopLevelWindow> topLevel;  // for a top-level window
        QPointer<ReportView> list;          // for a list view
    };

    void EnsureStarted();
    Window* Find(WindowId window);
    ReportView* FindList(WindowId list);
    void DeleteDestroyedWidgets();

    EventReporter m_reporter;
    std::unique_ptr<QApplication> m_app;  // when this driver started Qt
    std::unordered_map<WindowId, Window> m_windows;
    // The window looked up last: a list being filled is told of every row.
    WindowId m_lastFoundId{};
    Window* m_lastFound = nullptr;
    // Destroyed from inside one of their own event handlers: hidden, and
    // deleted once no window-system code runs further up the stack.
    std::vector<QPointer<QWidget>> m_destroyed;
};

QtDriver::~QtDriver() {
    for (auto& [id, window] : m_windows) {
        if (window.topLevel) {
            window.topLevel->Detach();
        }
        if (window.list) {
            window.list->Detach();
        }
    }
    for (auto& [id, window] : m_windows) {
        delete window.widget;  // null if it went with its parent
    }
    m_lastFound = nullptr;
    m_windows.clear();
    for (const QPointer<QWidget>& widget : m_destroyed) {
        delete widget;
    }
    m_destroyed.clear();
    m_app.reset();
}

void QtDriver::EnsureStarted() {
    if (QApplication::instance() == nullptr) {
        m_app = StartQt();
    }
    // Once: Qt ignores a second time.
    QAccessible::installFactory(TopLevelWindow::AccessibleInterface);
    QAccessible::installFactory(AccessibleTableInterface);
}

QtDriver::Window* QtDriver::Find(WindowId window) {
    if (m_lastFound == nullptr || m_lastFoundId != window) {
        const auto found = m_windows.find(window);
        if (found == m_windows.end()) return nullptr;
        m_lastFoundId = window;
        m_lastFound = &found->second;
    }
    return m_lastFound->widget != nullptr ? m_lastFound : nullptr;
}

ReportView* QtDriver::FindList(WindowId list) {
    Window* window = Find(list);
    return window != nullptr ? window->list.data() : nullptr;
}

void QtDriver::CreateWindow(WindowId window, const WindowDesc& desc, const ListSource* rows) {
    EnsureStarted();
    if (m_windows.contains(window)) {
        DestroyWindow(window);
    }

    Window created;
    if (desc.kind == WindowKind::TopLevel || desc.parent == 0) {
        auto* topLevel = new TopLevelWindow(m_reporter, window, desc);
        if (!desc.fontFace.empty() && desc.fontPointSize > 0) {
            topLevel->setFont(DialogFont(desc.fontFace, desc.fontPointSize));  // its controls inherit it
        }
        created.topLevel = topLevel;
        created.widget = topLevel;
    } else {
        Window* parent = Find(desc.parent);
        if (parent == nullptr) {
            char ids[64];
            std::snprintf(ids, sizeof ids, "window %#zx has no parent window %#zx", static_cast<std::size_t>(window),
                          static_cast<std::size_t>(desc.parent));
            base::WriteStderrLine({"display: ", ids});
            return;
        }
        if (desc.kind == WindowKind::ListView && rows != nullptr) {
            auto* list = new ReportView(m_reporter, window, rows, parent->widget);
            if (!desc.border) {
                list->setFrameShape(QFrame::NoFrame);
            }
            created.list = list;
            created.widget = list;
        } else {
            created.widget = new QWidget(parent->widget);
        }
        created.widget->setGeometry(desc.bounds.left, desc.bounds.top, std::max(desc.bounds.Width(), 0),
                                    std::max(desc.bounds.Height(), 0));
    }
    created.widget->setProperty(kWindowIdProperty, QVariant::fromValue(static_cast<qulonglong>(window)));
    created.widget->setVisible(desc.visible);
    m_windows.emplace(window, created);
}

void QtDriver::DestroyWindow(WindowId window) {
    const auto found = m_windows.find(window);
    if (found == m_windows.end()) {
        return;
    }
    const Window destroyed = found->second;
    if (m_lastFound == &found->second) m_lastFound = nullptr;
    m_windows.erase(found);
    if (destroyed.topLevel) {
        destroyed.topLevel->Detach();
    }
    if (destroyed.list) {
        destroyed.list->Detach();
    }
    if (destroyed.widget == nullptr) {
        return;  // went with its parent
    }
    destroyed.widget->setProperty(kWindowIdProperty, QVariant());
    if (m_reporter.InCallback()) {
        destroyed.widget->hide();
        m_destroyed.push_back(destroyed.widget);
    } else {
        delete destroyed.widget;
    }
}

void QtDriver::DeleteDestroyedWidgets() {
    if (m_reporter.InCallback()) {
        return;
    }
    std::vector<QPointer<QWidget>> widgets;
    widgets.swap(m_destroyed);
    for (const QPointer<QWidget>& widget : widgets) {
        delete widget;
    }
}

void QtDriver::SetCaption(WindowId window, std::string_view caption) {
    if (Window* found = Find(window)) {
        found->widget->setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    }
}

void QtDriver::SetShowState(WindowId window, ShowState state) {
    Window* found = Find(window);
    if (found == nullptr) {
        return;
    }
    if (found->topLevel) {
        found->topLevel->SetShowState(state);
    } else {
        found->widget->setVisible(state != ShowState::Hidden);
    }
}

void QtDriver::SetIcon(WindowId window, IconSlot slot, const IconImage* icon) {
    if (Window* found = Find(window); found != nullptr && found->topLevel) {
        found->topLevel->SetIcon(slot, icon);
    }
}

void QtDriver::DrawIcon(WindowId window, int x, int y, const IconImage& icon) {
    if (Window* found = Find(window); found != nullptr && found->topLevel) {
        found->topLevel->DrawIcon(x, y, icon);
    }
}

void QtDriver::InsertColumn(WindowId list, int index, const ColumnDesc& column) {
    if (ReportView* view = FindList(list)) {
        view->InsertColumn(index, column);
    }
}

void QtDriver::RowsInserted(WindowId list, int first, int count) {
    if (ReportView* view = FindList(list)) {
        view->RowsInserted(first, count);
    }
}

void QtDriver::RowsChanged(WindowId list, int first, int last) {
    if (ReportView* view = FindList(list)) {
        view->RowsChanged(first, last);
    }
}

void QtDriver::RowsRemoved(WindowId list, int first, int count) {
    if (ReportView* view = FindList(list)) {
        view->RowsRemoved(first, count);
    }
}

int QtDriver::RowAtPoint(WindowId list, int x, int y) {
    ReportView* view = FindList(list);
    return view != nullptr ? view->RowAtPoint(QPoint(x, y)) : -1;
}

MessageBoxAnswer QtDriver::MessageBox(const MessageBoxRequest& request) {
    EnsureStarted();
    Window* owner = Find(request.owner);
    return ShowMessageBox(owner != nullptr ? owner->widget->window() : nullptr, request);
}

FontUnits QtDriver::DialogFontUnits(std::string_view typeface, int pointSize) {
    EnsureStarted();
    // The font's average character width: for the stock sans-serif at 8
    // points on a 96 dpi screen, 6 by 13 pixels, as on Windows.
    const QFontMetrics metrics(DialogFont(typeface, pointSize));
    return FontUnits{metrics.averageCharWidth(), metrics.height()};
}

void QtDriver::ProcessEvents(bool wait) {
    if (QCoreApplication::instance() == nullptr) {
        return;  // no window, no events
    }
    DeleteDestroyedWidgets();
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    DeleteDestroyedWidgets();
}

}  // namespace

QWidget* FindWidget(WindowId window) {
    if (QApplication::instance() == nullptr) {
        return nullptr;
    }
    const QVariant wanted = QVariant::fromValue(static_cast<qulonglong>(window));
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->property(kWindowIdProperty) == wanted) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace display::qt

namespace display {

std::unique_ptr<Driver> CreateDriver() {
    return std::make_unique<qt::QtDriver>();
}

// The anchor that links this driver's CreateDriver into every program that
// links the library, whatever the order of the window system's libraries
// (velmora_self_registering in CMake).
extern "C" const char display_qt_driver = 0;

}  // namespace display
