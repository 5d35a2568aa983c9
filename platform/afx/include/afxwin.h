// The window framework: command targets and their static message maps,
// windows bound to window-system handles, dialogs with data exchange, the
// application object and its entry, painting, and the framework's helpers.
//
// How a message travels: a window bound to a CWnd has the framework's window
// procedure (AfxWndProc). It remembers the message as the thread's current
// one (for Default), calls the object's virtual WindowProc, which looks the
// message up in the object's message maps (OnWndMsg: the most derived class's
// map first, then each base's) and calls the handler; a message no map
// handles goes to DefWindowProc, which is the window's own procedure from
// before it was bound (the class procedure, e.g. the list view's or the
// dialog manager's) or else the window system's default. WM_COMMAND goes to
// ON_COMMAND entries (a dialog passes a command it does not handle on to the
// application object); WM_NOTIFY goes to the ON_NOTIFY entry for the
// notification's code and control id. An exception that a handler lets
// escape stops at AfxWndProc: it is shown in one message box and the message
// returns 0.
#pragma once

#include "afx.h"
#include "afxfile.h"
#include "afxstr.h"
#include "windows.h"

#include <type_traits>

// What the framework shows for an exception that carries no text.
inline constexpr char AFX_UNKNOWN_ERROR_TEXT[] = "An unknown error occurred.";
// The report of an allocation that failed, in the user's words.
inline constexpr char AFX_OUT_OF_MEMORY_TEXT[] = "Out of memory.";

// The help command (F1), which applications route to CWinApp::OnHelp.
inline constexpr UINT ID_HELP = 0xE146;

// Marks a member function as a message handler (no effect on the code).
#define afx_msg

class CCmdTarget;
class CWnd;
class CDialog;
class CWinApp;
class CDataExchange;

// ---- Message maps -----------------------------------------------------------
//
// A class declares its map with DECLARE_MESSAGE_MAP() and defines it at
// namespace scope:
//
//     BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//         ON_WM_PAINT()
//         ON_NOTIFY(NM_DBLCLK, IDC_LIST, OnDblclkList)
//         ON_COMMAND(ID_HELP, CWinApp::OnHelp)
//     END_MESSAGE_MAP()
//
// A handler is named by its bare name or qualified by a base class, never
// with '&'. Each entry holds a small function made for that one handler
// (a thunk), so a handler of the wrong signature does not compile.

// Calls one handler on the object the map belongs to and returns the
// message's result.
using AFX_PMSG_THUNK = LRESULT (*)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;          // WM_COMMAND: the notification code; WM_NOTIFY: NMHDR::code
    UINT nID;            // WM_COMMAND and WM_NOTIFY: the first command or control id
    UINT nLastID;        // ... and the last
    AFX_PMSG_THUNK pfn;  // NULL ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // NULL for the root map
    const AFX_MSGMAP_ENTRY* lpEntries;
};

namespace afx_detail {

template <class Pointer>
struct MemberOf;
template <class Class, class Function>
struct MemberOf<Function Class::*> {
    using ClassType = Class;
    using FunctionType = Function;
};

template <auto pmf, class Signature>
constexpr bool kHandlerHas = std::is_same_v<typename MemberOf<decltype(pmf)>::FunctionType, Signature>;

template <auto pmf>
auto* Receiver(CCmdTarget* pTarget) {
    using Class = typename MemberOf<decltype(pmf)>::ClassType;
    static_assert(std::is_base_of_v<CCmdTarget, Class>, "a message handler is a member of a CCmdTarget class");
    return static_cast<Class*>(pTarget);
}

// void OnX()
template <auto pmf>
LRESULT CallVoid(CCmdTarget* pTarget, WPARAM, LPARAM) {
    static_assert(kHandlerHas<pmf, void()>, "this handler must be: void OnX()");
    (Receiver<pmf>(pTarget)->*pmf)();
    return 0;
}

// HCURSOR OnQueryDragIcon()
template <auto pmf>
LRESULT CallHCursor(CCmdTarget* pTarget, WPARAM, LPARAM) {
    static_assert(kHandlerHas<pmf, HCURSOR()>, "this handler must be: HCURSOR OnX()");
    return reinterpret_cast<LRESULT>((Receiver<pmf>(pTarget)->*pmf)());
}

// void OnX(NMHDR* pNMHDR, LRESULT* pResult): *pResult, 0 unless the handler
// sets it, is the message's result.
template <auto pmf>
LRESULT CallNotify(CCmdTarget* pTarget, WPARAM, LPARAM lParam) {
    static_assert(kHandlerHas<pmf, void(NMHDR*, LRESULT*)>, "this handler must be: void OnX(NMHDR*, LRESULT*)");
    LRESULT result = 0;
    (Receiver<pmf>(pTarget)->*pmf)(reinterpret_cast<NMHDR*>(lParam), &result);
    return result;
}

// void OnSysCommand(UINT nID, LPARAM lParam)
template <auto pmf>
LRESULT CallSysCommand(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) {
    static_assert(kHandlerHas<pmf, void(UINT, LPARAM)>, "this handler must be: void OnX(UINT, LPARAM)");
    (Receiver<pmf>(pTarget)->*pmf)(static_cast<UINT>(wParam), lParam);
    return 0;
}

}  // namespace afx_detail

// Leaves the class's access at protected, as the framework always has.
#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { \
        return GetThisMessageMap();                     \
    }                                                   \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {   \
        using ThisClass [[maybe_unused]] = theClass;    \
        using TheBaseClass = baseClass;                 \
        static constexpr AFX_MSGMAP_ENTRY messageEntries[] = {
#define END_MESSAGE_MAP()                                                                            \
    AFX_MSGMAP_ENTRY {                                                                               \
        0, 0, 0, 0, nullptr                                                                          \
    }                                                                                                \
    }                                                                                                \
    ;                                                                                                \
    static constexpr AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]}; \
    return &messageMap;                                                                              \
    }

#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, &::afx_detail::CallVoid<&ThisClass::OnPaint>},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, &::afx_detail::CallVoid<&ThisClass::OnClose>},
#define ON_WM_QUERYDRAGICON() {WM_QUERYDRAGICON, 0, 0, 0, &::afx_detail::CallHCursor<&ThisClass::OnQueryDragIcon>},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, 0, &::afx_detail::CallSysCommand<&ThisClass::OnSysCommand>},

// A command from a menu, an accelerator or a control's default notification.
#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), &::afx_detail::CallVoid<&ThisClass::memberFxn>},

// A WM_NOTIFY notification with that code from the control with that id.
#define ON_NOTIFY(code, id, memberFxn)                                                 \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
     &::afx_detail::CallNotify<&ThisClass::memberFxn>},

// ---- CCmdTarget ---------------------------------------------------------------

// An object with a message map, to which commands can be routed.
class CCmdTarget : public CObject {
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Calls the ON_COMMAND handler for the command id and notification code
    // (0 for menus, accelerators and buttons) from this object's maps.
    // Returns TRUE when a handler ran.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

protected:
    // The root map, which has no entries and no base.
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // The first entry for the message in this object's maps, most derived
    // first. For WM_COMMAND and WM_NOTIFY the code and id must match too.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT_PTR nID) const;
};

// ---- CWnd ----------------------------------------------------------------------

// The framework's window procedure, which a bound window is subclassed with.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

class CWnd : public CCmdTarget {
public:
    CWnd() noexcept;
    // A window still bound to this object is released (its own procedure is
    // given back); the window itself is not destroyed.
    ~CWnd() override;

    HWND m_hWnd;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object bound to the window; for a window bound to none, a
    // temporary object that lives while the window does (do not keep it).
    static CWnd* FromHandle(HWND hWnd);
    // The object bound to the window, or NULL.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // Binds this object to the window without touching its procedure.
    // Fails for NULL, when this object is bound already, or when another
    // object is bound to the window.
    BOOL Attach(HWND hWndNew);
    // Releases the window; a window this object subclassed gets its own
    // procedure back. Returns the window (NULL when none was bound).
    HWND Detach();
    // Binds and replaces the window's procedure with AfxWndProc; the old one
    // stays the target of DefWindowProc.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    // The same as Detach.
    HWND UnsubclassWindow();

    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    BOOL IsIconic() const;
    BOOL IsWindowVisible() const;
    BOOL ShowWindow(int nCmdShow);
    void GetClientRect(LPRECT lpRect) const;
    // WM_SETICON with ICON_BIG or ICON_SMALL; returns the icon set before.
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;
    void SetWindowText(LPCTSTR lpszString);
    void GetWindowText(CString& rString) const;
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    int GetWindowTextLength() const;
    virtual BOOL DestroyWindow();

    // Runs DoDataExchange: FALSE fills the controls, TRUE reads them back.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // The entry from AfxWndProc: OnWndMsg, then DefWindowProc for a message
    // no map handles.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The procedure the window had before it was bound, or the window
    // system's default.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Looks the message up in the maps and calls its handler; FALSE when no
    // entry handles it.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual void DoDataExchange(CDataExchange* pDX);
    // Called after the window is gone and this object released it (for
    // objects that delete themselves).
    virtual void PostNcDestroy();

    // The default handling (DefWindowProc) of the message being dispatched.
    LRESULT Default();

    // Default handlers for derived classes to fall back on.
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnClose();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);

    WNDPROC m_pfnSuper;  // the window's procedure before SubclassWindow, or NULL

    DECLARE_MESSAGE_MAP()

private:
    friend LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
    void ReleaseDestroyedWindow();
};

// ---- Data exchange ------------------------------------------------------------------

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;  // TRUE: controls to data; FALSE: data to controls
    CWnd* m_pDlgWnd;

    // The dialog's control with the id; throws when there is none.
    HWND PrepareCtrl(int nIDC);
};

// Binds rControl to the dialog's control nIDC on the first exchange by
// subclassing it, so that the control's messages pass rControl's message map
// before the control's class procedure. Throws when the dialog has no such
// control or the control cannot be bound.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// ---- CDialog ----------------------------------------------------------------------------

// The framework's dialog procedure, which DoModal hands to the dialog manager.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);
    // The name must outlive the object.
    explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = NULL);

    // Creates the dialog from its template and runs it until EndDialog;
    // returns EndDialog's result, or -1 when the dialog cannot be created.
    // The window is bound to this object from its first message, so
    // OnInitDialog and the message map are this object's.
    virtual INT_PTR DoModal();
    // WM_INITDIALOG: UpdateData(FALSE). Returns TRUE (focus to the first
    // control).
    virtual BOOL OnInitDialog();
    void EndDialog(int nResult);

    // Passes a command the dialog does not handle on to the application.
    BOOL OnCmdMsg(UINT nID, int nCode) override;

    LPCTSTR m_lpszTemplateName;  // a name or MAKEINTRESOURCE(id)
    UINT m_nIDHelp;              // the template id (0 for a named template)
    CWnd* m_pParentWnd;

protected:
    // IDOK: UpdateData(TRUE), then EndDialog(IDOK).
    virtual void OnOK();
    // IDCANCEL (also the close button and Escape): EndDialog(IDCANCEL).
    virtual void OnCancel();

    DECLARE_MESSAGE_MAP()
};

// ---- The application -----------------------------------------------------------------------

class CWinThread : public CCmdTarget {
public:
    CWinThread() = default;

    CWnd* m_pMainWnd = NULL;  // cleared when that window is destroyed

    // Start-up; FALSE ends the program without Run.
    virtual BOOL InitInstance();
    // The message loop until WM_QUIT; returns ExitInstance().
    virtual int Run();
    // Clean-up; returns the program's exit code (WM_QUIT's, 0 without one).
    virtual int ExitInstance();

protected:
    int m_nExitCode = 0;
};

class CWinApp : public CWinThread {
public:
    // Registers this object as the application (AfxGetApp). NULL gives the
    // program's name from its version block (ProgramTitle), which
    // AfxWinMain looks up: the resources may not be registered yet while
    // static objects are constructed.
    explicit CWinApp(LPCTSTR lpszAppName = NULL);
    ~CWinApp() override;

    LPCTSTR m_pszAppName;
    HINSTANCE m_hInstance = NULL;  // set by AfxWinMain
    LPTSTR m_lpCmdLine = NULL;
    int m_nCmdShow = SW_SHOWNORMAL;

    // Nothing to set up on this platform; kept for the program's start-up.
    BOOL Enable3dControls() { return TRUE; }

    // ID_HELP, for an application's map to route there with
    // ON_COMMAND(ID_HELP, CWinApp::OnHelp): there is no help system, so it
    // says so in a message box.
    afx_msg void OnHelp();

    DECLARE_MESSAGE_MAP()

private:
    // Names an application given no name, once the resources are there.
    friend int AfxWinMain(HINSTANCE, HINSTANCE, LPTSTR, int);
    CString m_strAppName;
};

CWinApp* AfxGetApp();
// The application's main window, or NULL.
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// The module holding the resource: the process's module when it is there,
// else the application's resource handle.
HINSTANCE AfxFindResourceHandle(LPCTSTR lpszName, LPCTSTR lpszType);

// A message box captioned with the application's name, owned by the main
// window when there is one.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// Initialises COM for OLE on this thread; FALSE on failure. AfxWinMain
// uninitialises it again at the end.
BOOL AfxOleInit();
// Nothing to set up on this platform.
void AfxEnableControlContainer(void* pOccManager = NULL);

// The framework's WinMain: InitInstance, then Run when it returned TRUE. When
// it returned FALSE, ExitInstance's code (0 by default) is the result. An
// exception escaping InitInstance or Run is reported in a message box,
// ExitInstance still runs, and the result is 1.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);

// ---- Painting ---------------------------------------------------------------------

class CDC : public CObject {
public:
    CDC() = default;
    ~CDC() override = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = NULL;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
};

// BeginPaint on construction, EndPaint on destruction.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd;
};
