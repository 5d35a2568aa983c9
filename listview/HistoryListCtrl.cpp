#include "HistoryListCtrl.h"

#include "ListTextItem.h"

CHistoryListCtrl::CHistoryListCtrl() {}

CHistoryListCtrl::~CHistoryListCtrl() {}

BEGIN_MESSAGE_MAP(CHistoryListCtrl, CListCtrl)
END_MESSAGE_MAP()

void CHistoryListCtrl::InitColumns() {
    InsertColumn(0, "Title", LVCFMT_LEFT, 200, -1);
    InsertColumn(1, "Url", LVCFMT_LEFT, 400, -1);
    InsertColumn(2, "Last Access", LVCFMT_LEFT, 110, -1);
}

void CHistoryListCtrl::AddEntry(const CHistoryEntry& entry) {
    // Every text is ready before the list changes.
    CListTextItem title(0, 0, entry.m_strTitle);
    CListTextItem url(0, 1, entry.m_strUrl);
    CString lastAccess = entry.m_dtLastVisited.Format("%X %x");
    CListTextItem access(0, 2, lastAccess);

    // The list does not sort, so row 0 is the row just inserted.
    SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(static_cast<LVITEM*>(&title)));
    SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(static_cast<LVITEM*>(&url)));
    SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(static_cast<LVITEM*>(&access)));
}
