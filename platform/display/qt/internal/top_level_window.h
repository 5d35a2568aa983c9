// A top-level window's widget: a dialog's frame and client area.
#pragma once

#include "display_driver.h"

#include <QAccessible>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace display::qt {

class EventReporter;

// Reports the close button, Escape and Enter, minimise and restore, and paint
// requests to the window system. It never closes itself: the window system
// decides and destroys it. Assistive technologies see a dialog (a window with
// a modal frame) or else a frame, named by the caption.
class TopLevelWindow final : public QWidget {
public:
    TopLevelWindow(EventReporter& reporter, WindowId window, const WindowDesc& desc);
    ~TopLevelWindow() override;

    // The window's icon: the images the window system gives for its slots,
    // and the other sizes of the installed application icon.
    void SetIcon(IconSlot slot, const IconImage* icon);
    // Shows, minimises or hides the window for the window system, which
    // hears nothing back about a change it made itself.
    void SetShowState(ShowState state);
    // Draws into the client area while the window system handles a paint
    // request from this window; at any other time there is nothing to draw on.
    // Qt does not paint a minimised window, so an icon drawn "into the
    // minimised window" never shows: the window manager shows SetIcon's.
    void DrawIcon(int x, int y, const IconImage& icon);
    // The window system destroyed the window: report nothing from now on.
    void Detach() { m_detached = true; }

    // The accessibility factory (QAccessible::installFactory) for these
    // windows, which Qt would otherwise present as a plain client area.
    static QAccessibleInterface* AccessibleInterface(const QString& className, QObject* object);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    template <typename Call>
    void Report(const char* event, Call&& call);

    EventReporter& m_reporter;
    WindowId m_window;
    bool m_detached = false;
    bool m_settingState = false;
    QAccessible::Role m_accessibleRole;
    QPixmap m_smallIcon;
    QPixmap m_bigIcon;
    std::optional<QIcon> m_installedIcon;  // looked up once, on the first icon
    bool m_painting = false;
    std::optional<QPainter> m_painter;  // opened by the first DrawIcon of a paint
};

}  // namespace display::qt
