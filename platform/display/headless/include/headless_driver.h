// A display driver with no screen, for tests. It presents nothing; it records
// what the window system asked of it, and lets a test script the user's input.
//
// Input a test queues is delivered one event per ProcessEvents call, in order.
// When a modal loop waits and no input is queued, the next idle step runs: a
// test inspects the open dialog there, acts on it or queues input (delivered
// at once). With no step left either, the driver asks the newest open
// top-level window to close, so that a modal loop always ends instead of
// hanging.
#pragma once

#include "display_driver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace display {

class HeadlessDriver final : public Driver {
public:
    // The geometry of a list view, for RowAtPoint: a heading of
    // kHeaderHeight pixels, then rows of kRowHeight pixels, never scrolled.
    static constexpr int kHeaderHeight = 20;
    static constexpr int kRowHeight = 16;
    // The font units of any face at 8 points (other sizes scale from them).
    static constexpr FontUnits kEightPointUnits{6, 13};

    struct WindowRecord {
        WindowId id = 0;
        WindowDesc desc;      // as created
        std::string caption;  // as it is now
        ShowState state = ShowState::Hidden;
        std::vector<ShowState> stateChanges;  // every SetShowState, in order
        std::vector<ColumnDesc> columns;
        int columnsAtFirstRow = -1;  // columns that existed when the first row came; -1: no row yet
        long long rowsInserted = 0;  // rows reported by RowsInserted, in total
        long long rowsChangedCalls = 0;
        long long rowsRemoved = 0;
        bool destroyed = false;
        // The list's texts at the moment it was destroyed (see KeepRowsOnDestroy).
        std::vector<std::vector<std::string>> rowsAtDestroy;

    private:
        friend class HeadlessDriver;
        const ListSource* rows = nullptr;  // while the window exists
    };

    struct IconChange {
        WindowId window = 0;
        IconSlot slot = IconSlot::Small;
        bool removed = false;  // SetIcon with nullptr
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;  // a copy
    };

    struct IconDraw {
        WindowId window = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    struct FontRequest {
        std::string typeface;
        int pointSize = 0;
    };

    HeadlessDriver();
    ~HeadlessDriver() override;
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    // The newest headless driver still alive, e.g. the one the window system
    // made with CreateDriver(); null when there is none.
    static HeadlessDriver* Instance();

    // ---- What was recorded
    const WindowRecord* Find(WindowId window) const;
    // Every window ever created, oldest first; destroyed ones included.
    std::vector<const WindowRecord*> Windows() const;
    // The newest top-level window still open (0 when none).
    WindowId NewestTopLevel() const;
    // The list view's texts: read from the live list, or the copy made when
    // it was destroyed. Each row has one text per column.
    std::vector<std::vector<std::string>> ListRows(WindowId list) const;
    const std::vector<IconChange>& IconChanges() const { return m_iconChanges; }
    const std::vector<IconDraw>& IconDraws() const { return m_iconDraws; }
    const std::vector<MessageBoxRequest>& MessageBoxes() const { return m_messageBoxes; }
    const std::vector<FontRequest>& FontRequests() const { return m_fontRequests; }

    // ---- Scripted input, delivered by ProcessEvents
    void QueueClose(WindowId window);
    void QueueKey(WindowId window, Key key);
    void QueueDoubleClick(WindowId window, int x, int y);
    void QueueShowState(WindowId window, ShowState state);
    void QueuePaint(WindowId window);
    std::size_t QueuedInput() const { return m_input.size(); }

    // Steps run one per idle wait, in the order queued.
    using IdleStep = std::function<void(HeadlessDriver&)>;
    void QueueIdleStep(IdleStep step) { m_idleSteps.push_back(std::move(step)); }
    std::size_t QueuedIdleSteps() const { return m_idleSteps.size(); }
    // What MessageBox answers: the hook's result, or Ok without one.
    using MessageBoxHook = std::function<MessageBoxAnswer(const MessageBoxRequest&)>;
    void SetMessageBoxHook(MessageBoxHook hook) { m_messageBoxHook = std::move(hook); }
    // Whether a list view's texts are copied when it is destroyed (on by
    // default; a benchmark with a million rows may turn it off).
    void KeepRowsOnDestroy(bool keep) { m_keepRowsOnDestroy = keep; }

    // A point in the middle of the row, in the list's client area.
    static int RowCenterY(int row) { return kHeaderHeight + row * kRowHeight + kRowHeight / 2; }

    // ---- Driver
    void SetEventSink(EventSink* sink) override { m_sink = sink; }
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
    enum class InputKind { Close, Key, DoubleClick, ShowState, Paint };
    struct Input {
        InputKind kind = InputKind::Close;
        WindowId window = 0;
        Key key = Key::Return;
        int x = 0;
        int y = 0;
        ShowState state = ShowState::Normal;
    };

    WindowRecord* Live(WindowId window);
    // Delivers the first queued input for a window that still exists;
    // returns whether there was one.
    bool DeliverOne();

    EventSink* m_sink = nullptr;
    std::vector<std::unique_ptr<WindowRecord>> m_windows;  // creation order
    std::unordered_map<WindowId, WindowRecord*> m_byId;
    std::vector<IconChange> m_iconChanges;
    std::vector<IconDraw> m_iconDraws;
    std::vector<MessageBoxRequest> m_messageBoxes;
    std::vector<FontRequest> m_fontRequests;
    std::deque<Input> m_input;
    std::deque<IdleStep> m_idleSteps;
    MessageBoxHook m_messageBoxHook;
    bool m_keepRowsOnDestroy = true;
    int m_idleClosesInARow = 0;
};

}  // namespace display
