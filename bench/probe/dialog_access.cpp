#include "dialog_access.h"

#include "afxcmn.h"
#include "afxwin.h"
#include "commctrl.h"
#include "resource.h"

namespace bench {
namespace {

CListCtrl* HistoryList() {
    CWnd* dialog = AfxGetMainWnd();
    if (dialog == NULL || dialog->GetSafeHwnd() == NULL) return NULL;
    // DDX_Control bound the list to the dialog's list control object.
    return static_cast<CListCtrl*>(CWnd::FromHandlePermanent(::GetDlgItem(dialog->GetSafeHwnd(), IDC_HISTORY_LIST)));
}

}  // namespace

bool NotifyListDoubleClick() {
    CWnd* dialog = AfxGetMainWnd();
    CListCtrl* list = HistoryList();
    if (dialog == NULL || list == NULL) return false;
    NMITEMACTIVATE notify{};
    notify.hdr.hwndFrom = list->GetSafeHwnd();
    notify.hdr.idFrom = IDC_HISTORY_LIST;
    notify.hdr.code = NM_DBLCLK;
    notify.iItem = 0;
    dialog->SendMessage(WM_NOTIFY, IDC_HISTORY_LIST, reinterpret_cast<LPARAM>(&notify));
    return true;
}

int ListRowCount() {
    CListCtrl* list = HistoryList();
    return list == NULL ? -1 : list->GetItemCount();
}

std::int64_t ListTextBytes() {
    CListCtrl* list = HistoryList();
    if (list == NULL) return -1;
    std::int64_t bytes = 0;
    const int rows = list->GetItemCount();
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < 3; ++column) bytes += list->GetItemText(row, column).GetLength();
    return bytes;
}

void CloseMainDialog() {
    if (CWnd* dialog = AfxGetMainWnd()) dialog->PostMessage(WM_CLOSE, 0, 0);
}

}  // namespace bench
