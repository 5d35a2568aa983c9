#include "ListTextItem.h"

#include <cstring>

CListTextItem::CListTextItem(int nItem, int nSubItem, LPCTSTR lpszText) {
    mask = LVIF_TEXT;
    iItem = nItem;
    iSubItem = nSubItem;
    state = 0;
    stateMask = 0;
    pszText = const_cast<LPSTR>(lpszText);  // the list view only reads it
    cchTextMax = static_cast<int>(std::strlen(lpszText));
    iImage = 0;
    lParam = 0;
    iIndent = 0;
}

CListTextItem::~CListTextItem() {}
