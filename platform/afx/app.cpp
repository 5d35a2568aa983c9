// The application object, the framework's WinMain and the framework's
// process-wide helpers.
#include "afximpl.h"

#include "com.h"
#include "version_info.h"

namespace {

CWinApp* g_pApp = nullptr;  // the one application object

// The application's name, or the program's when the application object was
// given none or there is none.
CString ApplicationName() {
    if (g_pApp != nullptr && *g_pApp->m_pszAppName != '\0') return g_pApp->m_pszAppName;
    return ProgramTitle().c_str();
}

}  // namespace

// ---- CWinThread ----------------------------------------------------------------

BOOL CWinThread::InitInstance() {
    return FALSE;
}

int CWinThread::Run() {
    MSG msg{};
    // GetMessage returns 0 for WM_QUIT and -1 on failure; comparing with 0 ends the loop on both,
    // where a plain truth test would spin on -1.
    while (::GetMessage(&msg, NULL, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    // After WM_QUIT the exit code is the one given to PostQuitMessage; after a failed GetMessage
    // it is 0.
    m_nExitCode = msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0;
    return ExitInstance();
}

int CWinThread::ExitInstance() {
    return m_nExitCode;
}

// ---- CWinApp ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName) : m_pszAppName(NULL), m_strAppName(lpszAppName) {
    // The pointer refers to the text held by m_strAppName, so whoever assigns the string must set
    // the pointer again, as AfxWinMain does.
    m_pszAppName = m_strAppName;
    g_pApp = this;
}

CWinApp::~CWinApp() {
    // A later application object may have taken over g_pApp; only the registered one clears it.
    if (g_pApp == this) g_pApp = nullptr;
}

void CWinApp::OnHelp() {
    CString text;
    text.Format("No help is available for %s.", static_cast<LPCTSTR>(ApplicationName()));
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// ---- Process-wide helpers -----------------------------------------------------------

CWinApp* AfxGetApp() {
    return g_pApp;
}

CWnd* AfxGetMainWnd() {
    return g_pApp != nullptr ? g_pApp->m_pMainWnd : NULL;
}

HINSTANCE AfxGetInstanceHandle() {
    // AfxWinMain fills in m_hInstance; earlier callers, such as constructors of global objects,
    // get the program's own module instead.
    if (g_pApp != nullptr && g_pApp->m_hInstance != NULL) return g_pApp->m_hInstance;
    return ::GetModuleHandle(NULL);
}

HINSTANCE AfxGetResourceHandle() {
    return AfxGetInstanceHandle();
}

HINSTANCE AfxFindResourceHandle(LPCTSTR lpszName, LPCTSTR lpszType) {
    const HMODULE hModule = ::GetModuleHandle(NULL);
    // A handle comes back even when the resource is not in the program's module, so the result is
    // no proof that the resource exists.
    if (::FindResource(hModule, lpszName, lpszType) != NULL) return hModule;
    return AfxGetResourceHandle();
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT /*nIDHelp*/) {
    HWND hWndOwner = NULL;
    // Without a live main window the box has no owner, so messages can be shown before that window
    // is created and after it is destroyed.
    if (CWnd* pMain = AfxGetMainWnd(); pMain != NULL && ::IsWindow(pMain->m_hWnd)) hWndOwner = pMain->m_hWnd;
    return ::MessageBox(hWndOwner, lpszText, ApplicationName(), nType);
}

BOOL AfxOleInit() {
    if (FAILED(::OleInitialize(NULL))) return FALSE;
    // Each success, including S_FALSE for a repeated initialisation, needs its own
    // OleUninitialize; AfxWinMain makes those calls from this count.
    ++AfxGetThreadState().oleInitCount;
    return TRUE;
}

void AfxEnableControlContainer(void*) {}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPTSTR lpCmdLine, int nCmdShow) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return 1;  // the program defines no application object
    app->m_hInstance = hInstance;
    if (app->m_strAppName.IsEmpty()) {
        app->m_strAppName = ApplicationName();
        app->m_pszAppName = app->m_strAppName;
    }
    app->m_lpCmdLine = lpCmdLine;
    app->m_nCmdShow = nCmdShow;

    int exitCode;
    try {
        if (app->InitInstance()) {
            exitCode = app->Run();
        } else {
            // A dialog-based program does its whole work in InitInstance.
            if (app->m_pMainWnd != NULL && ::IsWindow(app->m_pMainWnd->m_hWnd)) app->m_pMainWnd->DestroyWindow();
            exitCode = app->ExitInstance();
        }
    } catch (...) {
        AfxReportCurrentException();
        try {
            // ExitInstance runs here too, for its cleanup; its return value is dropped because the
            // exit code becomes 1.
            app->ExitInstance();
        } catch (...) {
            AfxReportCurrentException();
        }
        exitCode = 1;
    }

    for (AfxThreadState& state = AfxGetThreadState(); state.oleInitCount > 0; --state.oleInitCount) ::OleUninitialize();
    return exitCode;
}
