// The contract between the window system and a display driver.
//
// The window system (win32) owns every window, its state and the list view's
// rows; a driver only presents them and turns the user's input into calls on
// the EventSink, which the window system turns into window messages. Exactly one
// driver is linked into a program: the Qt driver for the real program, the
// headless driver for tests. Both define CreateDriver().
//
// The contract speaks its own terms: styles, alignments, keys and answers are
// the enums below, never the window system's numbers (MB_*, ID*, LVCFMT_*,
// VK_*), so a driver needs nothing of the window system. The window system
// translates between the two in one place (platform/win32/display_values.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace display {

// The window system's handle value of a window; the driver only compares it.
using WindowId = std::uintptr_t;

enum class WindowKind {
    TopLevel,  // a dialog or other window without a parent
    ListView,  // a report-view list ("SysListView32")
    Other,     // any other child control: presented as an empty area
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct WindowDesc {
    WindowKind kind = WindowKind::Other;
    WindowId parent = 0;  // 0 for a top-level window
    std::string caption;  // UTF-8
    Rect bounds;          // pixels; a child's are relative to its parent's client area
    bool visible = false;
    bool hasCaption = false;
    bool hasSystemMenu = false;  // a close button
    bool minimizeBox = false;    // a minimise button (for a top-level window with a caption)
    bool border = false;
    bool modalFrame = false;
    bool appWindow = false;  // shown in the task bar

    // The font of a top-level window and its controls: for a dialog, the face
    // and size that DialogFontUnits measured to lay it out. Empty or 0: the
    // desktop's font.
    std::string fontFace;  // UTF-8
    int fontPointSize = 0;
};

// A decoded icon image: width * height pixels, rows top-down, each pixel
// 0xAARRGGBB (not premultiplied). The pixels stay valid as long as the icon.
struct IconImage {
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = nullptr;
};

enum class IconSlot { Small, Big };
enum class ShowState { Hidden, Normal, Minimized };

// Where a column's heading and cells put their text.
enum class ColumnAlignment { Left, Right, Center };

struct ColumnDesc {
    std::string heading;  // UTF-8
    int width = 0;        // pixels
    ColumnAlignment alignment = ColumnAlignment::Left;
};

// Read access to a list view's rows. The driver asks for what it draws and
// keeps no copy. Texts are UTF-8 and valid until the list next changes.
class ListSource {
public:
    virtual int RowCount() const = 0;
    virtual std::string_view CellText(int row, int column) const = 0;

protected:
    ~ListSource() = default;
};

// The buttons of a message box, in the order it shows them.
enum class MessageBoxButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel, CancelTryContinue };

enum class MessageBoxIcon { None, Error, Question, Warning, Information };

// The button that Enter presses, by its place in the order of the buttons.
// Unspecified, or a place the box has no button at: the driver's own choice.
enum class MessageBoxDefault { First, Second, Third, Unspecified };

// The button the user pressed.
enum class MessageBoxAnswer { Ok, Cancel, Abort, Retry, Ignore, Yes, No, TryAgain, Continue };

struct MessageBoxRequest {
    WindowId owner = 0;
    std::string text;     // UTF-8
    std::string caption;  // UTF-8
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    MessageBoxIcon icon = MessageBoxIcon::None;
    MessageBoxDefault defaultButton = MessageBoxDefault::First;
};

// The keys a driver reports: the ones the dialog manager acts on. Any other
// key stays with the widget that has the focus.
enum class Key { Return, Escape };

// Input, reported by the driver on the GUI thread. Coordinates are pixels in
// the window's client area.
class EventSink {
public:
    virtual void OnCloseRequested(WindowId window) = 0;  // the close button
    virtual void OnKeyDown(WindowId window, Key key) = 0;
    virtual void OnDoubleClick(WindowId window, int x, int y) = 0;
    virtual void OnShowStateChanged(WindowId window, ShowState state) = 0;  // minimised or restored
    virtual void OnPaint(WindowId window) = 0;                              // the window wants its client area painted

protected:
    ~EventSink() = default;
};

// The average character width and the height of a font, in pixels: what
// converts dialog units to pixels (x * cx / 4, y * cy / 8).
struct FontUnits {
    int cx = 0;
    int cy = 0;
};

class Driver {
public:
    virtual ~Driver() = default;

    virtual void SetEventSink(EventSink* sink) = 0;

    // Windows. A ListView window reads its rows from `rows`, which outlives it.
    virtual void CreateWindow(WindowId window, const WindowDesc& desc, const ListSource* rows) = 0;
    virtual void DestroyWindow(WindowId window) = 0;
    virtual void SetCaption(WindowId window, std::string_view caption) = 0;
    virtual void SetShowState(WindowId window, ShowState state) = 0;
    virtual void SetIcon(WindowId window, IconSlot slot, const IconImage* icon) = 0;  // nullptr removes it
    // Draws an icon into the window's client area during a paint.
    virtual void DrawIcon(WindowId window, int x, int y, const IconImage& icon) = 0;

    // List views. Called after the window system changed its rows; cheap, and
    // called once per inserted row, so a driver defers work until it draws.
    virtual void InsertColumn(WindowId list, int index, const ColumnDesc& column) = 0;
    virtual void RowsInserted(WindowId list, int first, int count) = 0;
    virtual void RowsChanged(WindowId list, int first, int last) = 0;

    // Rows [first, first + count) were removed.
    virtual void RowsRemoved(WindowId list, int first, int count) = 0;
    // The row under a point of the list's client area (pixels), or -1 when the
    // point is on no row. Only the driver knows its header height, row height
    // and scroll position, so the list view asks it when it is double-clicked.
    virtual int RowAtPoint(WindowId list, int x, int y) = 0;

    // A modal message box; returns the button pressed. Escape and the close
    // button answer Cancel where the box has it.
    virtual MessageBoxAnswer MessageBox(const MessageBoxRequest& request) = 0;

    // The font units of the font nearest to the face and size given.
    virtual FontUnits DialogFontUnits(std::string_view typeface, int pointSize) = 0;

    // Delivers pending input to the sink. With wait, blocks until at least one
    // event has been handled. A modal loop calls this until its dialog ends.
    virtual void ProcessEvents(bool wait) = 0;
};

// Defined by the driver library that is linked in.
std::unique_ptr<Driver> CreateDriver();

}  // namespace display
