// The history list: a report-view list control with the columns Title, Url
// and Last Access, and one row per history entry, the newest at the top.
#pragma once

#include "HistoryEntry.h"
#include "afxcmn.h"

class CHistoryListCtrl : public CListCtrl {
public:
    CHistoryListCtrl();
    ~CHistoryListCtrl() override;

    // Creates the three columns; called once, before any row is added.
    void InitColumns();
    // Shows the entry as a new top row: its title, its URL and the time of
    // its last visit.
    void AddEntry(const CHistoryEntry& entry);

protected:
    DECLARE_MESSAGE_MAP()
};
