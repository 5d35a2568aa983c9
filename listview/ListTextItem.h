// The item record through which one cell text reaches the list view.
#pragma once

#include "afxwin.h"
#include "commctrl.h"

// An LVITEM for the text of one cell. It borrows the text, which must outlive
// it; the list view copies the text when it handles the message.
class CListTextItem : public LVITEM {
public:
    CListTextItem(int nItem, int nSubItem, LPCTSTR lpszText);
    virtual ~CListTextItem();
};
