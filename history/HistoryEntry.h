// One entry of the browser history as the program keeps it, and the ordered
// list of them.
#pragma once

#include "afxdisp.h"
#include "afxtempl.h"
#include "urlhist.h"

class CHistoryEntry {
public:
    // Both strings empty, each date the framework's default.
    CHistoryEntry() = default;
    // Copies the record's texts and dates; the record's strings stay the
    // caller's. Each date comes from the record field of its own name.
    explicit CHistoryEntry(STATURL statUrl);

    // Copy assignment: the two strings, then the three dates.
    CHistoryEntry& operator=(const CHistoryEntry&) = default;
    CHistoryEntry(const CHistoryEntry&) = default;

    CString m_strUrl;
    CString m_strTitle;
    COleDateTime m_dtLastUpdated;
    COleDateTime m_dtLastVisited;
    COleDateTime m_dtExpires;
};

// The entries in the order the history service delivered them, head first.
class CHistoryEntryList : public CList<CHistoryEntry, CHistoryEntry&> {
public:
    CHistoryEntryList() : CList<CHistoryEntry, CHistoryEntry&>(10) {}
    ~CHistoryEntryList() override;
};
