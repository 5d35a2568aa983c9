// The framework's common controls: the report-view list.
#pragma once

#include "afxwin.h"
#include "commctrl.h"

// A list view control ("SysListView32"). Every member sends its message to
// the control this object is bound to (see DDX_Control).
class CListCtrl : public CWnd {
public:
    CListCtrl() = default;

    // Inserts a column at nCol; nWidth and nSubItem are passed only when
    // given (not -1). Returns the new column's index, or -1.
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    int InsertColumn(int nCol, const LVCOLUMN* pColumn);

    int GetItemCount() const;

    // Returns the new row's index, or -1.
    int InsertItem(const LVITEM* pItem);
    int InsertItem(int nItem, LPCTSTR lpszItem);
    BOOL SetItem(const LVITEM* pItem);
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    BOOL DeleteAllItems();

    // The cell's whole text, whatever its length.
    CString GetItemText(int nItem, int nSubItem) const;
    // At most nLen - 1 bytes and a NUL; returns the bytes copied.
    int GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const;
};
