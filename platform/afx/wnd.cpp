// Command targets, message maps, windows bound to handles, the framework's
// window procedure (the message boundary), data exchange and painting.
#include "afximpl.h"

#include <array>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

// ---- Thread state ------------------------------------------------------------

AfxThreadState::~AfxThreadState() {
    // A stand-in only mirrors its handle; clear it so that its destructor
    // does not look at the maps being torn down.
    for (auto& [hWnd, pWnd] : temporaryMap) pWnd->m_hWnd = NULL;
}

void AfxThreadState::PurgeTemporaries() {
    for (auto it = temporaryMap.begin(); it != temporaryMap.end();) {
        if (::IsWindow(it->first)) {
            ++it;
        } else {
            it->second->m_hWnd = NULL;
            it = temporaryMap.erase(it);
        }
    }
}

AfxThreadState& AfxGetThreadState() {
    thread_local AfxThreadState state;
    return state;
}

// ---- Reporting an escaped exception -------------------------------------------

void AfxReportCurrentException() noexcept {
    try {
        CString text;
        try {
            throw;
        } catch (CException* e) {
            text = e->GetErrorText();
            e->Delete();
        } catch (const std::bad_alloc&) {  // what the framework's memory exception says
            text = AFX_OUT_OF_MEMORY_TEXT;
        } catch (const std::length_error&) {  // a string or array past the largest size
            text = AFX_OUT_OF_MEMORY_TEXT;
        } catch (const std::exception& e) {  // _com_error among them
            text = e.what();
        } catch (...) {
        }
        if (text.IsEmpty()) text = AFX_UNKNOWN_ERROR_TEXT;
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    } catch (...) {
        // Showing the report failed (out of memory, or the box itself threw):
        // nothing more can be done, and nothing may escape.
    }
}

// ---- CCmdTarget -------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static constexpr AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static constexpr AFX_MSGMAP rootMap = {nullptr, &entries[0]};
    return &rootMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT_PTR nID) const {
    const bool matchCodeAndId = nMessage == WM_COMMAND || nMessage == WM_NOTIFY;
    const AFX_MSGMAP* const classMap = GetMessageMap();
    // What a class does with a window message never changes (its maps are
    // constants), and a window gets the same few messages over and over: the
    // answers are kept, in a small table per thread indexed by map and
    // message. Commands and notifications also depend on code and id.
    struct Answer {
        const AFX_MSGMAP* map = nullptr;
        UINT message = 0;
        const AFX_MSGMAP_ENTRY* entry = nullptr;
    };
    thread_local std::array<Answer, 256> answers;
    Answer* answer = nullptr;
    if (!matchCodeAndId) {
        answer = &answers[(nMessage ^ (reinterpret_cast<std::uintptr_t>(classMap) >> 4)) % answers.size()];
        if (answer->map == classMap && answer->message == nMessage) return answer->entry;
    }
    const AFX_MSGMAP_ENTRY* found = nullptr;
    for (const AFX_MSGMAP* map = classMap; map != nullptr && found == nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
            if (entry->nMessage != nMessage) continue;
            if (matchCodeAndId && (entry->nCode != nCode || nID < entry->nID || nID > entry->nLastID)) continue;
            found = entry;
            break;
        }
    }
    if (answer != nullptr) *answer = Answer{classMap, nMessage, found};
    return found;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (entry == nullptr) return FALSE;
    entry->pfn(this, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(nCode)), 0);
    return TRUE;
}

// ---- CWnd: handles and binding ----------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() noexcept : m_hWnd(NULL), m_pfnSuper(NULL) {}

CWnd::~CWnd() {
    if (CWinApp* app = AfxGetApp(); app != NULL && app->m_pMainWnd == this) app->m_pMainWnd = NULL;
    if (m_hWnd != NULL && FromHandlePermanent(m_hWnd) == this) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    if (hWnd == NULL) return NULL;
    return AfxGetThreadState().permanentMap.Find(hWnd);
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    if (hWnd == NULL) return NULL;
    if (CWnd* pWnd = FromHandlePermanent(hWnd)) return pWnd;
    AfxThreadState& state = AfxGetThreadState();
    if (const auto it = state.temporaryMap.find(hWnd); it != state.temporaryMap.end()) return it->second.get();
    state.PurgeTemporaries();
    auto stand_in = std::make_unique<CWnd>();
    stand_in->m_hWnd = hWnd;
    CWnd* pWnd = stand_in.get();
    state.temporaryMap.emplace(hWnd, std::move(stand_in));
    return pWnd;
}

BOOL CWnd::Attach(HWND hWndNew) {
    if (hWndNew == NULL || m_hWnd != NULL || FromHandlePermanent(hWndNew) != NULL) return FALSE;
    AfxThreadState& state = AfxGetThreadState();
    if (const auto it = state.temporaryMap.find(hWndNew); it != state.temporaryMap.end()) {
        it->second->m_hWnd = NULL;
        state.temporaryMap.erase(it);
    }
    state.permanentMap.Add(hWndNew, this);
    m_hWnd = hWndNew;
    return TRUE;
}

HWND CWnd::Detach() {
    const HWND hWnd = m_hWnd;
    if (hWnd == NULL) return NULL;
    if (m_pfnSuper != NULL) {
        // Give the window its own procedure back, unless someone subclassed
        // it after us (then ours is no longer in charge and stays in the chain).
        if (reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hWnd, GWLP_WNDPROC)) == &AfxWndProc)
            ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = NULL;
    }
    AfxGetThreadState().permanentMap.Remove(hWnd, this);
    m_hWnd = NULL;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
    const auto old =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // A window already running AfxWndProc without an object has lost its
    // original procedure; the window system's default is all that is left.
    m_pfnSuper = old == &AfxWndProc ? NULL : old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (pParent == NULL) return FALSE;
    return SubclassWindow(::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)));
}

HWND CWnd::UnsubclassWindow() {
    return Detach();
}

// Called once the window is gone: forget the handle, then let the object
// finish (PostNcDestroy may delete it).
void CWnd::ReleaseDestroyedWindow() {
    if (CWinApp* app = AfxGetApp(); app != NULL && app->m_pMainWnd == this) app->m_pMainWnd = NULL;
    AfxGetThreadState().permanentMap.Remove(m_hWnd, this);
    m_hWnd = NULL;
    m_pfnSuper = NULL;
    PostNcDestroy();
}

// ---- CWnd: the window system's operations on this window --------------------------

CWnd* CWnd::GetDlgItem(int nID) const {
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}

CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
    return reinterpret_cast<HICON>(SendMessage(WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
}

void CWnd::SetWindowText(LPCTSTR lpszString) {
    ::SetWindowText(m_hWnd, lpszString);
}

void CWnd::GetWindowText(CString& rString) const {
    const int length = ::GetWindowTextLength(m_hWnd);
    char* buffer = rString.GetBuffer(length);
    const int copied = ::GetWindowText(m_hWnd, buffer, length + 1);
    rString.ReleaseBuffer(copied);
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
}

int CWnd::GetWindowTextLength() const {
    return ::GetWindowTextLength(m_hWnd);
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == NULL) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

void CWnd::PostNcDestroy() {}

// ---- CWnd: dispatch ------------------------------------------------------------------

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == NULL) return ::DefWindowProc(hWnd, nMsg, wParam, lParam);
    return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    AfxThreadState& state = AfxGetThreadState();
    // The current message, restored afterwards, since a handler may send
    // other messages before it calls Default().
    struct CurrentMessage {
        AfxThreadState& state;
        MSG saved;
        ~CurrentMessage() { state.msgCur = saved; }
    } current{state, state.msgCur};
    state.msgCur = MSG{hWnd, nMsg, wParam, lParam, 0, {0, 0}};

    LRESULT result = 0;
    try {
        result = pWnd->WindowProc(nMsg, wParam, lParam);
    } catch (...) {
        AfxReportCurrentException();
        result = 0;
    }
    // The window's last message: release it, whatever the handlers did.
    if (nMsg == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == pWnd) pWnd->ReleaseDestroyedWindow();
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
    } else if (message == WM_NOTIFY) {
        if (!OnNotify(wParam, lParam, &result)) return FALSE;
    } else {
        const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0, 0);
        if (entry == nullptr) return FALSE;
        result = entry->pfn(this, wParam, lParam);
    }
    if (pResult != NULL) *pResult = result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Menus and accelerators carry no control; their commands are plain
    // commands (code 0) whatever the high word says.
    const int nCode = lParam == 0 ? 0 : HIWORD(wParam);
    return OnCmdMsg(LOWORD(wParam), nCode);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* pNMHDR = reinterpret_cast<const NMHDR*>(lParam);
    if (pNMHDR == NULL) return FALSE;
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_NOTIFY, pNMHDR->code, pNMHDR->idFrom);
    if (entry == nullptr) return FALSE;
    *pResult = entry->pfn(this, 0, lParam);
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != NULL) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    const MSG& msg = AfxGetThreadState().msgCur;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

void CWnd::OnPaint() {
    Default();
}

HCURSOR CWnd::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(Default());
}

void CWnd::OnClose() {
    Default();
}

void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}

// ---- Data exchange ----------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
    const HWND hWndCtrl = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (hWndCtrl == NULL)
        throw std::runtime_error("The dialog has no control with the id " + std::to_string(nIDC) + ".");
    return hWndCtrl;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (rControl.m_hWnd != NULL) return;  // bound by an earlier exchange
    const HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(hWndCtrl))
        throw std::runtime_error("The control with the id " + std::to_string(nIDC) +
                                 " is already bound to another object.");
}

// ---- Painting -------------------------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* pWnd) : m_ps{}, m_hWnd(pWnd->m_hWnd) {
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
}
