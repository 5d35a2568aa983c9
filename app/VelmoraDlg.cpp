#include "VelmoraDlg.h"

#include "CollectHistory.h"

CVelmoraDlg::CVelmoraDlg(CWnd* pParent) : CDialog(IDD_MAIN_DIALOG, pParent) {
    m_hIcon = ::LoadIcon(AfxFindResourceHandle(MAKEINTRESOURCE(IDI_MAIN_ICON), RT_GROUP_ICON),
                         MAKEINTRESOURCE(IDI_MAIN_ICON));
}

CVelmoraDlg::~CVelmoraDlg() {}

void CVelmoraDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_HISTORY_LIST, m_list);
}

BEGIN_MESSAGE_MAP(CVelmoraDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_NOTIFY(NM_DBLCLK, IDC_HISTORY_LIST, OnDblclkList)
END_MESSAGE_MAP()

BOOL CVelmoraDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    m_list.InitColumns();
    FillHistoryList();
    return TRUE;
}

void CVelmoraDlg::FillHistoryList() {
    CHistoryEntryList list;
    if (!CollectHistory(list)) {
        AfxMessageBox("Failed to get history", MB_OK, 0);
        return;
    }
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) m_list.AddEntry(list.GetNext(pos));
}

void CVelmoraDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        // The icon, centred in the client area.
        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        int x = (rect.right - rect.left - cxIcon + 1) / 2;
        int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        Default();
    }
}

HCURSOR CVelmoraDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}
