#include "HistoryEntry.h"

CHistoryEntry::CHistoryEntry(STATURL statUrl) {
    m_strUrl = statUrl.pwcsUrl;
    m_strTitle = statUrl.pwcsTitle;
    m_dtLastUpdated = statUrl.ftLastUpdated;
    m_dtLastVisited = statUrl.ftLastVisited;
    m_dtExpires = statUrl.ftExpires;
}

CHistoryEntryList::~CHistoryEntryList() = default;
