// The list view class "SysListView32", report view only.
//
// Rows stay in the order they were inserted in: the sort styles
// (LVS_SORTASCENDING, LVS_SORTDESCENDING) are accepted and ignored, because
// the program puts each row where it belongs itself (the newest on top) and
// sorting would undo that. Every text is copied while its message is handled,
// so the caller's buffers may go away right after.
#include "list_view.h"

#include "display_values.h"
#include "window_system.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace win32 {

namespace {

display::Driver& Driver() {
    return WindowSystem::Instance().Driver();
}

std::string_view TextOf(LPCSTR text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// What an item sets of its row: the text, the parameter and the image it has.
RowChange ChangeOf(const LVITEMA& item) {
    RowChange change;
    change.subItem = item.iSubItem;
    if (item.mask & LVIF_TEXT) change.text = TextOf(item.pszText);
    if (item.mask & LVIF_PARAM) change.param = item.lParam;
    if (item.mask & LVIF_IMAGE) change.image = item.iImage;
    return change;
}

}  // namespace

std::string_view ListView::CellText(int row, int column) const {
    if (!ValidRow(row) || column < 0 || column >= static_cast<int>(m_columns.size())) return {};
    return m_rows.Cell(row, m_columns[static_cast<std::size_t>(column)].subItem);
}

bool ListView::ValidSubItem(int subItem) const {
    if (subItem == 0) return true;
    return subItem > 0 &&
           std::any_of(m_columns.begin(), m_columns.end(), [&](const Column& c) { return c.subItem == subItem; });
}

LRESULT ListView::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        switch (message) {
            case LVM_GETITEMCOUNT: return m_rows.Count();
            case LVM_INSERTCOLUMNA:
                return lParam != 0 ? InsertColumn(static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMNA*>(lParam))
                                   : -1;
            case LVM_GETCOLUMNA:
                return lParam != 0 && GetColumn(static_cast<int>(wParam), *reinterpret_cast<LVCOLUMNA*>(lParam));
            case LVM_GETCOLUMNWIDTH: {
                const auto index = static_cast<std::size_t>(wParam);
                return index < m_columns.size() ? m_columns[index].width : 0;
            }
            case LVM_INSERTITEMA: return lParam != 0 ? InsertItem(*reinterpret_cast<const LVITEMA*>(lParam)) : -1;
            case LVM_SETITEMA: return lParam != 0 && SetItem(*reinterpret_cast<const LVITEMA*>(lParam));
            case LVM_SETITEMTEXTA:
                return lParam != 0 && SetItemText(static_cast<int>(wParam), *reinterpret_cast<const LVITEMA*>(lParam));
            case LVM_GETITEMA: return lParam != 0 && GetItem(*reinterpret_cast<LVITEMA*>(lParam));
            case LVM_GETITEMTEXTA:
                return lParam != 0 ? GetItemText(static_cast<int>(wParam), *reinterpret_cast<LVITEMA*>(lParam)) : 0;
            case LVM_DELETEITEM: return DeleteItem(static_cast<int>(wParam));
            case LVM_DELETEALLITEMS: return DeleteAllItems();
            case LVM_SETITEMCOUNT: return TRUE;  // a capacity hint; rows grow as they come
            case LVM_GETHEADER: return 0;        // the heading is the display's, not a window
            case WM_LBUTTONDBLCLK: return NotifyDoubleClick(hwnd, lParam);
            default: break;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory while storing a text: the message fails as a whole.
        return message == LVM_INSERTITEMA || message == LVM_INSERTCOLUMNA ? -1 : FALSE;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT ListView::InsertColumn(int index, const LVCOLUMNA& column) {
    if (index < 0) return -1;
    index = std::min(index, static_cast<int>(m_columns.size()));
    Column added;
    if (column.mask & LVCF_TEXT) added.heading = TextOf(column.pszText);
    if (column.mask & LVCF_WIDTH) added.width = std::max(0, column.cx);
    if (column.mask & LVCF_FMT) added.format = column.fmt;
    // A column shows its own sub-item: the one it names, else its position.
    added.subItem = (column.mask & LVCF_SUBITEM) ? std::max(0, column.iSubItem) : index;
    m_columns.insert(m_columns.begin() + index, added);
    Driver().InsertColumn(m_id, index,
                          display::ColumnDesc{added.heading, added.width, ColumnAlignmentOf(added.format)});
    return index;
}

BOOL ListView::GetColumn(int index, LVCOLUMNA& column) const {
    if (index < 0 || index >= static_cast<int>(m_columns.size())) return FALSE;
    const Column& c = m_columns[static_cast<std::size_t>(index)];
    if (column.mask & LVCF_FMT) column.fmt = c.format;
    if (column.mask & LVCF_WIDTH) column.cx = c.width;
    if (column.mask & LVCF_SUBITEM) column.iSubItem = c.subItem;
    if (column.mask & LVCF_TEXT) CopyText(c.heading, column.pszText, column.cchTextMax);
    return TRUE;
}

LRESULT ListView::InsertItem(const LVITEMA& item) {
    if (item.iSubItem != 0 || item.iItem < 0) return -1;
    const int row = std::min(item.iItem, m_rows.Count());
    m_rows.Insert(row);
    try {
        m_rows.Change(row, ChangeOf(item));
    } catch (...) {
        m_rows.Erase(row);  // no half-made row
        throw;
    }
    if (item.mask & LVIF_STATE) m_rows.SetState(row, item.state, item.stateMask);
    Driver().RowsInserted(m_id, row, 1);
    return row;
}

BOOL ListView::SetItem(const LVITEMA& item) {
    if (!ValidRow(item.iItem) || !ValidSubItem(item.iSubItem)) return FALSE;
    // Only the item itself (sub-item 0) has a parameter, an image and a state.
    if (item.iSubItem != 0 && (item.mask & (LVIF_PARAM | LVIF_IMAGE | LVIF_STATE))) return FALSE;
    m_rows.Change(item.iItem, ChangeOf(item));
    if (item.mask & LVIF_STATE) m_rows.SetState(item.iItem, item.state, item.stateMask);
    Driver().RowsChanged(m_id, item.iItem, item.iItem);
    return TRUE;
}

BOOL ListView::SetItemText(int row, const LVITEMA& item) {
    if (!ValidRow(row) || !ValidSubItem(item.iSubItem)) return FALSE;
    m_rows.SetCell(row, item.iSubItem, TextOf(item.pszText));
    Driver().RowsChanged(m_id, row, row);
    return TRUE;
}

BOOL ListView::GetItem(LVITEMA& item) const {
    if (!ValidRow(item.iItem) || !ValidSubItem(item.iSubItem)) return FALSE;
    if (item.mask & LVIF_TEXT) CopyText(m_rows.Cell(item.iItem, item.iSubItem), item.pszText, item.cchTextMax);
    if (item.iSubItem == 0) {
        if (item.mask & LVIF_PARAM) item.lParam = m_rows.Param(item.iItem);
        if (item.mask & LVIF_IMAGE) item.iImage = m_rows.Image(item.iItem);
        if (item.mask & LVIF_STATE) item.state = m_rows.State(item.iItem) & item.stateMask;
    }
    return TRUE;
}

LRESULT ListView::GetItemText(int row, LVITEMA& item) const {
    if (!ValidRow(row) || !ValidSubItem(item.iSubItem)) {
        if (item.pszText != nullptr && item.cchTextMax > 0) item.pszText[0] = '\0';
        return 0;
    }
    const std::string_view text = m_rows.Cell(row, item.iSubItem);
    // Without a buffer the answer is the text's whole length, so that a
    // caller can size its buffer once for a text of any length.
    if (item.pszText == nullptr) return static_cast<LRESULT>(text.size());
    return CopyText(text, item.pszText, item.cchTextMax);
}

BOOL ListView::DeleteItem(int row) {
    if (!ValidRow(row)) return FALSE;
    m_rows.Erase(row);
    Driver().RowsRemoved(m_id, row, 1);
    return TRUE;
}

BOOL ListView::DeleteAllItems() {
    const int count = m_rows.Count();
    m_rows.Clear();
    if (count > 0) Driver().RowsRemoved(m_id, 0, count);
    return TRUE;
}

// A double-click anywhere in the client area tells the parent, on a row or
// not (iItem -1 then). The row under the point is the display's to know.
LRESULT ListView::NotifyDoubleClick(HWND hwnd, LPARAM lParam) {
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    int row = Driver().RowAtPoint(m_id, x, y);
    if (!ValidRow(row)) row = -1;

    NMITEMACTIVATE notify{};
    notify.hdr.hwndFrom = hwnd;
    notify.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    notify.hdr.code = NM_DBLCLK;
    notify.iItem = row;
    notify.iSubItem = 0;
    notify.ptAction = {x, y};
    // The parent's handler may destroy this list: nothing of it is touched after.
    SendMessageA(GetParent(hwnd), WM_NOTIFY, notify.hdr.idFrom, reinterpret_cast<LPARAM>(&notify));
    return 0;
}

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = WindowSystem::Instance().Find(hwnd);
    if (window == nullptr || !window->listView) return DefWindowProcA(hwnd, message, wParam, lParam);
    return window->listView->Handle(hwnd, message, wParam, lParam);
}

}  // namespace win32

void InitCommonControls() {}
