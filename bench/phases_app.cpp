// velmora-bench-phases: the program's start-up with a timer around each of its
// phases. The dialog is the program's own, with an initialisation that does
// what CVelmoraDlg::OnInitDialog does, step by step, and reports how long
// CollectHistory and the AddEntry calls took. Run by velmora-bench.
#include "CollectHistory.h"
#include "VelmoraDlg.h"
#include "afxwin.h"
#include "probe/report.h"

namespace {

class CPhaseDlg : public CVelmoraDlg {
protected:
    BOOL OnInitDialog() override {
        bench::Report("init_dialog_ns", bench::MonotonicNs());
        CDialog::OnInitDialog();
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
        m_list.InitColumns();

        // FillHistoryList, timed in two halves.
        CHistoryEntryList list;
        const std::int64_t collectStart = bench::MonotonicNs();
        const BOOL collected = CollectHistory(list);
        const std::int64_t collectEnd = bench::MonotonicNs();
        bench::Report("collect_ns", collectEnd - collectStart);
        bench::Report("collect_ok", static_cast<std::int64_t>(collected));
        bench::Report("collect_entries", static_cast<std::int64_t>(list.GetCount()));
        bench::Report("collect_rss", bench::ResidentBytes());
        if (!collected) {
            AfxMessageBox("Failed to get history", MB_OK, 0);
            return TRUE;
        }
        for (POSITION pos = list.GetHeadPosition(); pos != NULL;) m_list.AddEntry(list.GetNext(pos));
        const std::int64_t fillEnd = bench::MonotonicNs();
        bench::Report("fill_ns", fillEnd - collectEnd);
        bench::Report("fill_rss", bench::ResidentBytes());
        bench::Report("fill_peak_rss", bench::PeakResidentBytes());
        return TRUE;
    }
};

class CPhaseApp : public CWinApp {
public:
    CPhaseApp() : CWinApp(NULL) {}
    BOOL InitInstance() override {
        AfxOleInit();
        AfxEnableControlContainer(NULL);
        Enable3dControls();
        CPhaseDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        return FALSE;
    }
};

CPhaseApp thePhaseApp;

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
