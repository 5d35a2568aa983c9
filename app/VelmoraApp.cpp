#include "VelmoraApp.h"

#include "VelmoraDlg.h"

BEGIN_MESSAGE_MAP(CVelmoraApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CVelmoraApp::CVelmoraApp() : CWinApp(NULL) {}

CVelmoraApp::~CVelmoraApp() {}

// The one application object.
CVelmoraApp theApp;

BOOL CVelmoraApp::InitInstance() {
    AfxOleInit();
    AfxEnableControlContainer(NULL);
    Enable3dControls();

    CVelmoraDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();

    // The dialog has closed: end the process rather than run a message loop.
    return FALSE;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
