#include "headless_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace display {

namespace {

// Live drivers, oldest first.
std::vector<HeadlessDriver*>& LiveDrivers() {
    static std::vector<HeadlessDriver*> drivers;
    return drivers;
}

// A modal loop that asks for this many closes in a row without ending does
// not end at all: stop the test rather than hang it.
constexpr int kMaxIdleCloses = 1000;

}  // namespace

HeadlessDriver::HeadlessDriver() {
    LiveDrivers().push_back(this);
}

HeadlessDriver::~HeadlessDriver() {
    std::erase(LiveDrivers(), this);
}

HeadlessDriver* HeadlessDriver::Instance() {
    return LiveDrivers().empty() ? nullptr : LiveDrivers().back();
}

// ---- Records ----------------------------------------------------------------

const HeadlessDriver::WindowRecord* HeadlessDriver::Find(WindowId window) const {
    const auto it = m_byId.find(window);
    return it == m_byId.end() ? nullptr : it->second;
}

HeadlessDriver::WindowRecord* HeadlessDriver::Live(WindowId window) {
    const auto it = m_byId.find(window);
    return it == m_byId.end() || it->second->destroyed ? nullptr : it->second;
}

std::vector<const HeadlessDriver::WindowRecord*> HeadlessDriver::Windows() const {
    std::vector<const WindowRecord*> result;
    result.reserve(m_windows.size());
    for (const auto& record : m_windows) result.push_back(record.get());
    return result;
}

WindowId HeadlessDriver::NewestTopLevel() const {
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        if (!(*it)->destroyed && (*it)->desc.kind == WindowKind::TopLevel) return (*it)->id;
    }
    return 0;
}

std::vector<std::vector<std::string>> HeadlessDriver::ListRows(WindowId list) const {
    const WindowRecord* record = Find(list);
    if (record == nullptr) return {};
    if (record->rows == nullptr) return record->rowsAtDestroy;
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(record->rows->RowCount()));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (std::size_t column = 0; column < record->columns.size(); ++column) {
            rows[row].emplace_back(record->rows->CellText(static_cast<int>(row), static_cast<int>(column)));
        }
    }
    return rows;
}

// ---- Input ----------------------------------------------------------------------

void HeadlessDriver::QueueClose(WindowId window) {
    m_input.push_back(Input{InputKind::Close, window});
}

void HeadlessDriver::QueueKey(WindowId window, Key key) {
    Input input{InputKind::Key, window};
    input.key = key;
    m_input.push_back(input);
}

void HeadlessDriver::QueueDoubleClick(WindowId window, int x, int y) {
    Input input{InputKind::DoubleClick, window};
    input.x = x;
    input.y = y;
    m_input.push_back(input);
}

void HeadlessDriver::QueueShowState(WindowId window, ShowState state) {
    Input input{InputKind::ShowState, window};
    input.state = state;
    m_input.push_back(input);
}

void HeadlessDriver::QueuePaint(WindowId window) {
    m_input.push_back(Input{InputKind::Paint, window});
}

bool HeadlessDriver::DeliverOne() {
    while (!m_input.empty()) {
        const Input input = m_input.front();
        m_input.pop_front();
        WindowRecord* record = Live(input.window);
        if (record == nullptr || m_sink == nullptr) continue;  // a closed window gets no input
        switch (input.kind) {
            case InputKind::Close: m_sink->OnCloseRequested(input.window); break;
            case InputKind::Key: m_sink->OnKeyDown(input.window, input.key); break;
            case InputKind::DoubleClick: m_sink->OnDoubleClick(input.window, input.x, input.y); break;
            case InputKind::ShowState:
                // As a window manager would: the window is minimised or
                // restored first, then the program is told.
                record->state = input.state;
                m_sink->OnShowStateChanged(input.window, input.state);
                break;
            case InputKind::Paint: m_sink->OnPaint(input.window); break;
        }
        return true;
    }
    return false;
}

void HeadlessDriver::ProcessEvents(bool wait) {
    if (DeliverOne()) {
        m_idleClosesInARow = 0;
        return;
    }
    if (!wait) return;
    if (!m_idleSteps.empty()) {
        const IdleStep step = std::move(m_idleSteps.front());
        m_idleSteps.pop_front();
        step(*this);
        DeliverOne();
        m_idleClosesInARow = 0;
        return;
    }
    const WindowId newest = NewestTopLevel();
    if (newest == 0 || m_sink == nullptr) return;
    if (++m_idleClosesInARow > kMaxIdleCloses) {
        std::fprintf(stderr,
                     "headless display: the modal loop does not end although its window was asked to close %d times\n",
                     kMaxIdleCloses);
        std::abort();
    }
    m_sink->OnCloseRequested(newest);
}

// ---- Driver -------------------------------------------------------------------------

void HeadlessDriver::CreateWindow(WindowId window, const WindowDesc& desc, const ListSource* rows) {
    auto record = std::make_unique<WindowRecord>();
    record->id = window;
    record->desc = desc;
    record->caption = desc.caption;
    record->state = desc.visible ? ShowState::Normal : ShowState::Hidden;
    record->rows = rows;
    m_byId[window] = record.get();
    m_windows.push_back(std::move(record));
}

void HeadlessDriver::DestroyWindow(WindowId window) {
    WindowRecord* record = Live(window);
    if (record == nullptr) return;
    if (m_keepRowsOnDestroy && record->rows != nullptr) record->rowsAtDestroy = ListRows(window);
    record->rows = nullptr;
    record->destroyed = true;
}

void HeadlessDriver::SetCaption(WindowId window, std::string_view caption) {
    if (WindowRecord* record = Live(window)) record->caption = caption;
}

void HeadlessDriver::SetShowState(WindowId window, ShowState state) {
    if (WindowRecord* record = Live(window)) {
        record->state = state;
        record->stateChanges.push_back(state);
    }
}

void HeadlessDriver::SetIcon(WindowId window, IconSlot slot, const IconImage* icon) {
    IconChange change;
    change.window = window;
    change.slot = slot;
    change.removed = icon == nullptr;
    if (icon != nullptr) {
        change.width = icon->width;
        change.height = icon->height;
        change.pixels.assign(icon->pixels, icon->pixels + static_cast<std::size_t>(icon->width) * icon->height);
    }
    m_iconChanges.push_back(std::move(change));
}

void HeadlessDriver::DrawIcon(WindowId window, int x, int y, const IconImage& icon) {
    m_iconDraws.push_back(IconDraw{window, x, y, icon.width, icon.height});
}

void HeadlessDriver::InsertColumn(WindowId list, int index, const ColumnDesc& column) {
    WindowRecord* record = Live(list);
    if (record == nullptr) return;
    const auto at = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), 0, record->columns.size());
    record->columns.insert(record->columns.begin() + static_cast<std::ptrdiff_t>(at), column);
}

void HeadlessDriver::RowsInserted(WindowId list, int, int count) {
    WindowRecord* record = Live(list);
    if (record == nullptr) return;
    if (record->columnsAtFirstRow < 0) record->columnsAtFirstRow = static_cast<int>(record->columns.size());
    record->rowsInserted += count;
}

void HeadlessDriver::RowsChanged(WindowId list, int, int) {
    if (WindowRecord* record = Live(list)) ++record->rowsChangedCalls;
}

void HeadlessDriver::RowsRemoved(WindowId list, int, int count) {
    if (WindowRecord* record = Live(list)) record->rowsRemoved += count;
}

int HeadlessDriver::RowAtPoint(WindowId list, int x, int y) {
    const WindowRecord* record = Live(list);
    if (record == nullptr || record->rows == nullptr) return -1;
    if (x < 0 || x >= record->desc.bounds.Width() || y < kHeaderHeight || y >= record->desc.bounds.Height()) return -1;
    const int row = (y - kHeaderHeight) / kRowHeight;
    return row < record->rows->RowCount() ? row : -1;
}

MessageBoxAnswer HeadlessDriver::MessageBox(const MessageBoxRequest& request) {
    m_messageBoxes.push_back(request);
    return m_messageBoxHook ? m_messageBoxHook(request) : MessageBoxAnswer::Ok;
}

FontUnits HeadlessDriver::DialogFontUnits(std::string_view typeface, int pointSize) {
    m_fontRequests.push_back(FontRequest{std::string(typeface), pointSize});
    if (pointSize <= 0) pointSize = 8;
    // Scaled from the 8-point units, rounded to the nearest pixel.
    return FontUnits{(kEightPointUnits.cx * pointSize + 4) / 8, (kEightPointUnits.cy * pointSize + 4) / 8};
}

std::unique_ptr<Driver> CreateDriver() {
    return std::make_unique<HeadlessDriver>();
}

// The anchor that links this driver's CreateDriver into every program that
// links the library, whatever the order of the window system's libraries
// (velmora_self_registering in CMake).
extern "C" const char display_headless_driver = 0;

}  // namespace display
