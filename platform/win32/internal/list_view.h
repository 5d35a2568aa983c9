// The state behind a "SysListView32" window: its columns and rows, which it
// also lends to the display driver as the rows to present.
#pragma once

#include "commctrl.h"
#include "display_driver.h"
#include "row_store.h"

#include <string>
#include <string_view>
#include <vector>

namespace win32 {

class ListView final : public display::ListSource {
public:
    explicit ListView(display::WindowId id) : m_id(id) {}
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;
    ~ListView() = default;

    int RowCount() const override { return m_rows.Count(); }
    std::string_view CellText(int row, int column) const override;

    // The messages of the class; anything else goes to DefWindowProc.
    LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct Column {
        std::string heading;
        int width = 0;
        int format = LVCFMT_LEFT;
        int subItem = 0;
    };

    LRESULT InsertColumn(int index, const LVCOLUMNA& column);
    BOOL GetColumn(int index, LVCOLUMNA& column) const;
    LRESULT InsertItem(const LVITEMA& item);
    BOOL SetItem(const LVITEMA& item);
    BOOL SetItemText(int row, const LVITEMA& item);
    BOOL GetItem(LVITEMA& item) const;
    LRESULT GetItemText(int row, LVITEMA& item) const;
    BOOL DeleteItem(int row);
    BOOL DeleteAllItems();
    LRESULT NotifyDoubleClick(HWND hwnd, LPARAM lParam);

    bool ValidRow(int row) const { return row >= 0 && row < m_rows.Count(); }
    // Sub-item 0 always exists; the others exist once their column does.
    bool ValidSubItem(int subItem) const;

    display::WindowId m_id;
    std::vector<Column> m_columns;
    RowStore m_rows;
};

// The class procedure of "SysListView32".
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace win32
