// The main dialog: the history list, filled once while the dialog
// initialises.
#pragma once

#include "HistoryListCtrl.h"
#include "afxwin.h"
#include "resource.h"

class CVelmoraDlg : public CDialog {
public:
    explicit CVelmoraDlg(CWnd* pParent = NULL);
    ~CVelmoraDlg() override;

    enum { IDD = IDD_MAIN_DIALOG };

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    // Reads the whole history and hands every entry to the list, or reports
    // that the history could not be read.
    void FillHistoryList();

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    // Saves every row of the list to history.txt.
    afx_msg void OnDblclkList(NMHDR* pNMHDR, LRESULT* pResult);

    DECLARE_MESSAGE_MAP()

    CHistoryListCtrl m_list;
    HICON m_hIcon;
};
