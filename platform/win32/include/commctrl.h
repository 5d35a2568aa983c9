// The common controls: the list view class "SysListView32" in report view.
#pragma once

#include "windows.h"

inline constexpr LPCSTR WC_LISTVIEWA = "SysListView32";
inline constexpr LPCSTR WC_LISTVIEW = WC_LISTVIEWA;

// The list view class is always registered; kept for programs that call it.
void InitCommonControls();

// ---- List view styles --------------------------------------------------------

inline constexpr DWORD LVS_ICON = 0x0000;
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SMALLICON = 0x0002;
inline constexpr DWORD LVS_LIST = 0x0003;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_SORTASCENDING = 0x0010;
inline constexpr DWORD LVS_SORTDESCENDING = 0x0020;
inline constexpr DWORD LVS_EDITLABELS = 0x0200;
inline constexpr DWORD LVS_NOSORTHEADER = 0x8000;

// ---- Items and columns -----------------------------------------------------------

struct LVITEMA {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
};
using LVITEM = LVITEMA;
using LPLVITEMA = LVITEMA*;
using LPLVITEM = LVITEMA*;

struct LVCOLUMNA {
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    int iSubItem;
};
using LVCOLUMN = LVCOLUMNA;
using LPLVCOLUMNA = LVCOLUMNA*;
using LPLVCOLUMN = LVCOLUMNA*;

inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
inline constexpr UINT LVIF_STATE = 0x0008;

inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;

inline constexpr UINT LVCF_FMT = 0x0001;
inline constexpr UINT LVCF_WIDTH = 0x0002;
inline constexpr UINT LVCF_TEXT = 0x0004;
inline constexpr UINT LVCF_SUBITEM = 0x0008;

inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;
inline constexpr int LVCFMT_JUSTIFYMASK = 3;

// ---- Messages ---------------------------------------------------------------------

inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 0x04;
inline constexpr UINT LVM_GETITEMA = LVM_FIRST + 0x05;
inline constexpr UINT LVM_SETITEMA = LVM_FIRST + 0x06;
inline constexpr UINT LVM_INSERTITEMA = LVM_FIRST + 0x07;
inline constexpr UINT LVM_DELETEITEM = LVM_FIRST + 0x08;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 0x09;
inline constexpr UINT LVM_GETCOLUMNA = LVM_FIRST + 0x19;
inline constexpr UINT LVM_SETCOLUMNA = LVM_FIRST + 0x1A;
inline constexpr UINT LVM_INSERTCOLUMNA = LVM_FIRST + 0x1B;
inline constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 0x1D;
inline constexpr UINT LVM_GETHEADER = LVM_FIRST + 0x1F;
inline constexpr UINT LVM_GETITEMTEXTA = LVM_FIRST + 0x2D;
inline constexpr UINT LVM_SETITEMTEXTA = LVM_FIRST + 0x2E;
inline constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 0x2F;

inline constexpr UINT LVM_GETITEM = LVM_GETITEMA;
inline constexpr UINT LVM_SETITEM = LVM_SETITEMA;
inline constexpr UINT LVM_INSERTITEM = LVM_INSERTITEMA;
inline constexpr UINT LVM_GETCOLUMN = LVM_GETCOLUMNA;
inline constexpr UINT LVM_SETCOLUMN = LVM_SETCOLUMNA;
inline constexpr UINT LVM_INSERTCOLUMN = LVM_INSERTCOLUMNA;
inline constexpr UINT LVM_GETITEMTEXT = LVM_GETITEMTEXTA;
inline constexpr UINT LVM_SETITEMTEXT = LVM_SETITEMTEXTA;

// LVM_GETITEMTEXTA (wParam row, lParam LVITEMA* with iSubItem, pszText and
// cchTextMax) copies at most cchTextMax - 1 bytes and a NUL and returns the
// bytes copied. With pszText == NULL it returns the text's whole length in
// bytes, so a caller can size its buffer once for a text of any length.

// ---- Notifications -------------------------------------------------------------------

inline constexpr UINT NM_FIRST = 0;
inline constexpr UINT NM_CLICK = NM_FIRST - 2;
inline constexpr UINT NM_DBLCLK = NM_FIRST - 3;
inline constexpr UINT NM_RETURN = NM_FIRST - 4;
inline constexpr UINT NM_RCLICK = NM_FIRST - 5;

// Sent with WM_NOTIFY (wParam the control id, lParam this record) for a click;
// iItem is -1 when the point is on no row.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};
using LPNMITEMACTIVATE = NMITEMACTIVATE*;
