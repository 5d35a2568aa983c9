// Modal dialogs: creation through the dialog manager, binding the new window
// to its CDialog, OnInitDialog, and the OK / Cancel commands.
#include "afximpl.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_nIDHelp(0), m_pParentWnd(pParentWnd) {}

// The dialog manager creates the window with its dialog class, whose
// procedure (DefDlgProc) calls this procedure for every message and does the
// default dialog handling for those it returns FALSE for.
//
// At the dialog's first message the window is bound to the CDialog that
// DoModal is running and subclassed with AfxWndProc; from then on every
// message passes the object's message map first, and DefWindowProc leads
// back through DefDlgProc to here. So this procedure handles only
// WM_INITDIALOG itself, whichever way the dialog manager delivers it, and
// returns FALSE for everything else: those messages have been through the
// map already.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT nMsg, WPARAM, LPARAM) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == NULL) {
        AfxThreadState& state = AfxGetThreadState();
        CDialog* pDlg = state.pDlgInit;
        if (pDlg == NULL) return FALSE;
        state.pDlgInit = nullptr;
        if (!pDlg->SubclassWindow(hWnd)) return FALSE;
        pWnd = pDlg;
    }
    if (nMsg != WM_INITDIALOG) return FALSE;

    auto* pDlg = dynamic_cast<CDialog*>(pWnd);
    if (pDlg == NULL) return FALSE;
    // This procedure is called from inside the dialog manager, so it is a
    // message boundary of its own.
    try {
        return pDlg->OnInitDialog();
    } catch (...) {
        AfxReportCurrentException();
        return FALSE;
    }
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd != NULL) return -1;  // this object is running a dialog already

    HWND hWndParent = NULL;
    if (m_pParentWnd != NULL) {
        hWndParent = m_pParentWnd->m_hWnd;
    } else if (CWnd* pMain = AfxGetMainWnd(); pMain != NULL && pMain != this && ::IsWindow(pMain->m_hWnd)) {
        hWndParent = pMain->m_hWnd;
    }

    AfxThreadState& state = AfxGetThreadState();
    CDialog* const pOuterInit = state.pDlgInit;
    state.pDlgInit = this;
    const INT_PTR result = ::DialogBoxParam(AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG), m_lpszTemplateName,
                                            hWndParent, &AfxDlgProc, reinterpret_cast<LPARAM>(this));
    state.pDlgInit = pOuterInit;

    // The dialog manager destroyed the window, and WM_NCDESTROY released it;
    // a window that went without that message is released here.
    if (m_hWnd != NULL && !::IsWindow(m_hWnd)) Detach();
    return result;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::EndDialog(int nResult) {
    ::EndDialog(m_hWnd, nResult);
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode) {
    if (CWnd::OnCmdMsg(nID, nCode)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app != NULL && app->OnCmdMsg(nID, nCode);
}
