#include "top_level_window.h"

#include "event_reporter.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <optional>
#include <utility>

namespace display::qt {
namespace {

bool IsUsable(const IconImage* icon) {
    return icon != nullptr && icon->width > 0 && icon->height > 0 && icon->pixels != nullptr;
}

// A view of the icon's pixels, valid as long as they are: 0xAARRGGBB words
// are Qt's ARGB32.
QImage ImageOf(const IconImage& icon) {
    return QImage(reinterpret_cast<const uchar*>(icon.pixels), icon.width, icon.height, icon.width * 4,
                  QImage::Format_ARGB32);
}

// The keys the dialog manager acts on; any other stays with the widget.
std::optional<Key> DialogKeyOf(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Escape: return Key::Escape;
        case Qt::Key_Return:
        case Qt::Key_Enter: return Key::Return;
        default: return std::nullopt;
    }
}

Qt::WindowFlags FlagsFor(const WindowDesc& desc) {
    // The buttons the window asks for: a minimise button, and a close
    // button with a system menu. Never a maximise button: the fixed size
    // keeps the frame from resizing. On Wayland a compositor that draws the
    // frames (xdg-decoration) decides its buttons; where Qt draws them, its
    // decoration plugins (bradient, adwaita) draw a fixed set whatever the
    // window's flags, a minimise button among them.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (desc.hasCaption) {
        flags |= Qt::WindowTitleHint;
        if (desc.minimizeBox) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
    }
    if (desc.hasSystemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    return flags;
}

}  // namespace

TopLevelWindow::TopLevelWindow(EventReporter& reporter, WindowId window, const WindowDesc& desc)
    : QWidget(nullptr, FlagsFor(desc)),
      m_reporter(reporter),
      m_window(window),
      m_accessibleRole(desc.modalFrame ? QAccessible::Dialog : QAccessible::Window) {
    setWindowTitle(QString::fromUtf8(desc.caption.data(), static_cast<qsizetype>(desc.caption.size())));
    // No move: the window manager places a top-level window, as it does any
    // application's. The position in a dialog template (0, 0 for most) would
    // pin the window to the screen's corner.
    setFixedSize(std::max(desc.bounds.Width(), 0), std::max(desc.bounds.Height(), 0));
}

TopLevelWindow::~TopLevelWindow() = default;

template <typename Call>
void TopLevelWindow::Report(const char* event, Call&& call) {
    if (!m_detached) {
        m_reporter.Report(event, std::forward<Call>(call));
    }
}

void TopLevelWindow::SetIcon(IconSlot slot, const IconImage* icon) {
    // A copy of the pixels: the window's icon outlives the image it came from.
    QPixmap pixmap = IsUsable(icon) ? QPixmap::fromImage(ImageOf(*icon).copy()) : QPixmap();
    (slot == IconSlot::Small ? m_smallIcon : m_bigIcon) = std::move(pixmap);
    QIcon windowIcon;
    for (const QPixmap* each : {&m_smallIcon, &m_bigIcon}) {
        if (!each->isNull()) {
            windowIcon.addPixmap(*each);
        }
    }
    if (!windowIcon.isNull()) {
        // The sizes the program's icon lacks, for task bars and HiDPI screens:
        // the same drawing, installed in the icon theme under the application
        // id (the desktop entry's Icon). Not installed: the program's alone.
        if (!m_installedIcon) {
            m_installedIcon = QIcon::fromTheme(QGuiApplication::desktopFileName());
        }
        const QList<QSize> own = windowIcon.availableSizes();
        for (const QSize& size : m_installedIcon->availableSizes()) {
            if (!own.contains(size)) {
                windowIcon.addPixmap(m_installedIcon->pixmap(size, 1.0));
            }
        }
    }
    setWindowIcon(windowIcon);
}

QAccessibleInterface* TopLevelWindow::AccessibleInterface(const QString& /*className*/, QObject* object) {
    auto* window = dynamic_cast<TopLevelWindow*>(object);
    return window != nullptr ? new QAccessibleWidget(window, window->m_accessibleRole) : nullptr;
}

void TopLevelWindow::SetShowState(ShowState state) {
    m_settingState = true;
    switch (state) {
        case ShowState::Hidden: hide(); break;
        case ShowState::Normal: showNormal(); break;
        case ShowState::Minimized: showMinimized(); break;
    }
    m_settingState = false;
}

void TopLevelWindow::DrawIcon(int x, int y, const IconImage& icon) {
    if (!m_painting || !IsUsable(&icon)) {
        return;
    }
    if (!m_painter) {
        m_painter.emplace(this);
    }
    m_painter->drawImage(QPoint(x, y), ImageOf(icon));
}

void TopLevelWindow::closeEvent(QCloseEvent* event) {
    // The window system answers with DestroyWindow, or keeps the window.
    event->ignore();
    Report("the close button", [this](EventSink& sink) { sink.OnCloseRequested(m_window); });
}

void TopLevelWindow::keyPressEvent(QKeyEvent* event) {
    const std::optional<Key> key = DialogKeyOf(*event);
    if (!key) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    Report("a key press", [&](EventSink& sink) { sink.OnKeyDown(m_window, *key); });
}

void TopLevelWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || m_settingState) {
        return;
    }
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool wasMinimized = change->oldState().testFlag(Qt::WindowMinimized);
    const bool minimized = isMinimized();
    if (wasMinimized != minimized) {
        const ShowState state = minimized ? ShowState::Minimized : ShowState::Normal;
        Report("a minimise or restore", [&](EventSink& sink) { sink.OnShowStateChanged(m_window, state); });
    }
}

void TopLevelWindow::paintEvent(QPaintEvent* /*event*/) {
    // Qt has already filled the background; the window system paints the rest.
    m_painting = true;
    Report("a paint request", [this](EventSink& sink) { sink.OnPaint(m_window); });
    m_painter.reset();
    m_painting = false;
}

}  // namespace display::qt
