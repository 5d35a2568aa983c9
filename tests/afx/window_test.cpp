// The window framework on the headless display: message maps and their
// bases, the default procedure, notifications and command routing, data
// exchange, modal dialogs, the exception boundary, message boxes, the list
// control and the framework's WinMain.
#include "afxcmn.h"
#include "afxwin.h"
#include "com.h"
#include "comdef.h"
#include "headless_display.h"
#include "resource_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using display::HeadlessDriver;

// ---- Recording windows --------------------------------------------------------------------

// What the recording class's procedure answers itself, in place of
// DefWindowProc, for the messages that reach it here.
constexpr LRESULT kClassResult = 0xC1A55;

// ---- Dialog templates --------------------------------------------------------------------

constexpr UINT IDD_TEST_DIALOG = 500;
constexpr UINT IDD_MISSING = 501;
constexpr int IDC_TEST_LIST = 1001;
constexpr int IDC_OTHER = 1002;

const DIALOG_ITEM_TEMPLATE kTestItems[] = {
    {0, 0, WS_CHILD | WS_VISIBLE | LVS_REPORT, 5, 5, 300, 150, IDC_TEST_LIST, WC_LISTVIEW, "", nullptr, 0},
};
const DIALOG_TEMPLATE kTestDialog = {
    false,
    0,
    0,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    320,
    170,
    nullptr,
    nullptr,
    "Test dialog",
    8,
    400,
    0,
    0,
    "MS Shell Dlg",
    kTestItems,
    1,
};

// A version block whose InternalName names the program: the application's
// name when it is given none.
const VERSION_STRING kTestVersionStrings[] = {{"InternalName", "Probe"}};
const VERSION_INFO kTestVersion = {
    {1, 0, 0, 0}, {1, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, "040904b0", kTestVersionStrings, 1, 0x0409, 1200,
};

void RegisterTestDialog() {
    static const RESOURCE_ENTRY entries[] = {
        {RT_DIALOG, MAKEINTRESOURCE(IDD_TEST_DIALOG), 0x0409, &kTestDialog, sizeof kTestDialog},
        {RT_VERSION, MAKEINTRESOURCE(1), 0x0409, &kTestVersion, sizeof kTestVersion},
    };
    RegisterResources(entries, 2);
}

// ---- The fixture: a fresh headless window system per test -----------------------------------

class AfxWindow : public fixture::HeadlessDisplayTest {
protected:
    void SetUp() override {
        HeadlessDisplayTest::SetUp();
        RegisterTestDialog();
        m_recorder.SetHandler([](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
            if (message < WM_USER && message != WM_NOTIFY && message != WM_COMMAND && message != WM_QUERYDRAGICON)
                return false;
            result = kClassResult;
            return true;
        });
    }

    HWND CreateRecordingWindow() const { return CreateTopLevel("recording", 200, 100); }
    // The recording class's own procedure got the message.
    bool ClassProcedureSaw(UINT message) const { return !m_recorder.Of(message).empty(); }
    const std::vector<display::MessageBoxRequest>& Boxes() const { return Driver().MessageBoxes(); }
};

// ---- Message maps through a derived and a base map --------------------------------------

class CBaseWnd : public CWnd {
public:
    std::vector<std::string> calls;

protected:
    afx_msg void OnPaint() { calls.push_back("base OnPaint"); }
    afx_msg void OnClose() { calls.push_back("base OnClose"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
protected:
    afx_msg void OnPaint() {
        calls.push_back("derived OnPaint");
        Default();
    }
    afx_msg HCURSOR OnQueryDragIcon() {
        calls.push_back("derived OnQueryDragIcon");
        return reinterpret_cast<HCURSOR>(0x1CE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

TEST_F(AfxWindow, MessagesFindTheMostDerivedEntryThenTheBasesAndElseTheOldProcedure) {
    const struct {
        const char* name;
        UINT message;
        const char* handler;  // the one handler expected, or nullptr for none
        bool reachesClassProcedure;
        LRESULT result;
    } cases[] = {
        {"derived entry wins, its Default reaches the class procedure", WM_PAINT, "derived OnPaint", true, 0},
        {"derived entry answers the message", WM_QUERYDRAGICON, "derived OnQueryDragIcon", false, 0x1CE},
        {"base entry reached, not passed on", WM_CLOSE, "base OnClose", false, 0},
        {"no entry: the subclassed procedure answers", WM_USER + 7, nullptr, true, kClassResult},
    };
    const HWND hWnd = CreateRecordingWindow();
    const auto classProc = ::GetWindowLongPtr(hWnd, GWLP_WNDPROC);
    CDerivedWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), &wnd);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wnd.calls.clear();
        m_recorder.Clear();
        EXPECT_EQ(::SendMessage(hWnd, c.message, 0, 0), c.result);
        if (c.handler != nullptr)
            EXPECT_EQ(wnd.calls, std::vector<std::string>{c.handler});
        else
            EXPECT_TRUE(wnd.calls.empty());
        EXPECT_EQ(ClassProcedureSaw(c.message), c.reachesClassProcedure);
    }

    // Released, the window has its own procedure again and no map sees it.
    EXPECT_EQ(wnd.UnsubclassWindow(), hWnd);
    EXPECT_EQ(::GetWindowLongPtr(hWnd, GWLP_WNDPROC), classProc);
    wnd.calls.clear();
    ::SendMessage(hWnd, WM_PAINT, 0, 0);
    EXPECT_TRUE(wnd.calls.empty());
    ::DestroyWindow(hWnd);
}

// The same messages, in turn, to an object of the derived class and one of
// its base: each finds its own class's entry every time.
TEST_F(AfxWindow, EachClassFindsItsOwnEntryForTheSameMessageInTurn) {
    const HWND derivedWindow = CreateRecordingWindow();
    const HWND baseWindow = CreateRecordingWindow();
    CDerivedWnd derived;
    CBaseWnd base;
    ASSERT_TRUE(derived.SubclassWindow(derivedWindow));
    ASSERT_TRUE(base.SubclassWindow(baseWindow));
    for (int round = 0; round < 3; ++round) {
        for (const UINT message : {WM_PAINT, WM_QUERYDRAGICON, WM_CLOSE}) {
            ::SendMessage(derivedWindow, message, 0, 0);
            ::SendMessage(baseWindow, message, 0, 0);
        }
    }
    const std::vector<std::string> derivedRound = {"derived OnPaint", "derived OnQueryDragIcon", "base OnClose"};
    const std::vector<std::string> baseRound = {"base OnPaint", "base OnClose"};
    std::vector<std::string> derivedExpected, baseExpected;
    for (int round = 0; round < 3; ++round) {
        derivedExpected.insert(derivedExpected.end(), derivedRound.begin(), derivedRound.end());
        baseExpected.insert(baseExpected.end(), baseRound.begin(), baseRound.end());
    }
    EXPECT_EQ(derived.calls, derivedExpected);
    EXPECT_EQ(base.calls, baseExpected);
    derived.UnsubclassWindow();
    base.UnsubclassWindow();
    ::DestroyWindow(derivedWindow);
    ::DestroyWindow(baseWindow);
}

class CLifeWnd : public CWnd {
public:
    int postNcDestroyCalls = 0;

protected:
    void PostNcDestroy() override { ++postNcDestroyCalls; }
};

TEST_F(AfxWindow, DestroyedWindowIsReleasedFromItsObject) {
    const HWND hWnd = CreateRecordingWindow();
    CLifeWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    CWnd other;
    EXPECT_FALSE(other.Attach(hWnd));  // one object per window

    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    EXPECT_EQ(wnd.postNcDestroyCalls, 1);
    EXPECT_TRUE(ClassProcedureSaw(WM_NCDESTROY));  // the old procedure saw the window's end
}

TEST_F(AfxWindow, FromHandleGivesAStandInForAWindowWithoutObject) {
    const HWND hWnd = CreateRecordingWindow();
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    CWnd* standIn = CWnd::FromHandle(hWnd);
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->m_hWnd, hWnd);
    EXPECT_EQ(CWnd::FromHandle(hWnd), standIn);
    EXPECT_EQ(CWnd::FromHandle(NULL), nullptr);

    CWnd bound;  // binding replaces the stand-in
    ASSERT_TRUE(bound.Attach(hWnd));
    EXPECT_EQ(CWnd::FromHandle(hWnd), &bound);
    EXPECT_EQ(bound.Detach(), hWnd);
    ::DestroyWindow(hWnd);
}

// ---- Notifications ---------------------------------------------------------------------------

class CNotifyWnd : public CWnd {
public:
    std::vector<const NMHDR*> received;

protected:
    afx_msg void OnDblclkList(NMHDR* pNMHDR, LRESULT* pResult) {
        received.push_back(pNMHDR);
        *pResult = 77;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNotifyWnd, CWnd)
    ON_NOTIFY(NM_DBLCLK, IDC_TEST_LIST, OnDblclkList)
END_MESSAGE_MAP()

TEST_F(AfxWindow, NotifyEntryMatchesOnlyItsCodeAndControlAndSetsTheResult) {
    const struct {
        const char* name;
        UINT code;
        UINT_PTR idFrom;
        bool handled;
    } cases[] = {
        {"its code from its control", NM_DBLCLK, IDC_TEST_LIST, true},
        {"its code from another control", NM_DBLCLK, IDC_OTHER, false},
        {"another code from its control", NM_CLICK, IDC_TEST_LIST, false},
    };
    const HWND hWnd = CreateRecordingWindow();
    CNotifyWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wnd.received.clear();
        m_recorder.Clear();
        NMHDR header{NULL, c.idFrom, c.code};
        const LRESULT result = ::SendMessage(hWnd, WM_NOTIFY, c.idFrom, reinterpret_cast<LPARAM>(&header));
        if (c.handled) {
            EXPECT_EQ(wnd.received, std::vector<const NMHDR*>{&header});
            EXPECT_EQ(result, 77);
            EXPECT_FALSE(ClassProcedureSaw(WM_NOTIFY));
        } else {
            EXPECT_TRUE(wnd.received.empty());
            EXPECT_EQ(result, kClassResult);
        }
    }
    wnd.DestroyWindow();
}

// ---- Dialogs -------------------------------------------------------------------------------------

class CHelpApp : public CWinApp {
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHelpApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

// A list control that records the paint messages passing its map.
class CProbeList : public CListCtrl {
public:
    int paints = 0;

protected:
    afx_msg void OnPaint() {
        ++paints;
        Default();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeList, CListCtrl)
    ON_WM_PAINT()
END_MESSAGE_MAP()

// A dialog whose initialisation, commands and cancel a test can watch and
// script: `onInit` runs inside OnInitDialog, after the base's.
class CTestDlg : public CDialog {
public:
    explicit CTestDlg(UINT nIDTemplate = IDD_TEST_DIALOG) : CDialog(nIDTemplate) {}

    std::function<void(CTestDlg&)> onInit;
    int initCalls = 0;
    HWND listAtInit = NULL;
    int cancels = 0;
    int ownCommands = 0;
    CProbeList m_list;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_TEST_LIST, m_list); }
    BOOL OnInitDialog() override {
        ++initCalls;
        CDialog::OnInitDialog();
        listAtInit = m_list.m_hWnd;
        if (onInit) onInit(*this);
        return TRUE;
    }
    void OnCancel() override {
        ++cancels;
        CDialog::OnCancel();
    }
    afx_msg void OnOwnCommand() { ++ownCommands; }
    DECLARE_MESSAGE_MAP()
};

constexpr UINT ID_OWN_COMMAND = 0x8001;

BEGIN_MESSAGE_MAP(CTestDlg, CDialog)
    ON_COMMAND(ID_OWN_COMMAND, OnOwnCommand)
END_MESSAGE_MAP()

TEST_F(AfxWindow, DoModalRunsOnInitDialogOnTheObjectAndEndsWithCancel) {
    const struct {
        const char* name;
        void (*end)(HeadlessDriver& driver, HWND dialog);
    } cases[] = {
        {"close button", [](HeadlessDriver& d, HWND h) { d.QueueClose(reinterpret_cast<display::WindowId>(h)); }},
        {"Escape",
         [](HeadlessDriver& d, HWND h) { d.QueueKey(reinterpret_cast<display::WindowId>(h), display::Key::Escape); }},
    };
    // The dialog must end by the input, not by the driver closing an idle
    // dialog: an idle step that would run first stays unused.
    int idleCalls = 0;
    Driver().QueueIdleStep([&](HeadlessDriver&) { ++idleCalls; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDlg dlg;
        HWND hDlg = NULL;
        dlg.onInit = [&](CTestDlg& self) {
            hDlg = self.m_hWnd;
            c.end(Driver(), self.m_hWnd);
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.initCalls, 1);
        EXPECT_NE(hDlg, nullptr);
        EXPECT_EQ(dlg.cancels, 1);  // the virtual OnCancel of this object
        EXPECT_FALSE(::IsWindow(hDlg));
        EXPECT_EQ(dlg.m_hWnd, nullptr);
        EXPECT_EQ(dlg.m_list.m_hWnd, nullptr);  // the control was released with its window
        EXPECT_EQ(CWnd::FromHandlePermanent(hDlg), nullptr);
    }
    EXPECT_EQ(idleCalls, 0);
}

TEST_F(AfxWindow, DoModalWithoutItsTemplateFails) {
    CTestDlg dlg(IDD_MISSING);
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(dlg.initCalls, 0);
}

TEST_F(AfxWindow, DataExchangeBindsTheControlSoItsMessagesPassItsMapFirst) {
    CTestDlg dlg;
    int paintsSeen = -1;
    int columns = -1;
    dlg.onInit = [&](CTestDlg& self) {
        const HWND hList = ::GetDlgItem(self.m_hWnd, IDC_TEST_LIST);
        EXPECT_EQ(self.listAtInit, hList);
        EXPECT_EQ(CWnd::FromHandlePermanent(hList), &self.m_list);
        ::SendMessage(hList, WM_PAINT, 0, 0);
        paintsSeen = self.m_list.paints;
        // Messages without an entry still reach the list view's own procedure.
        self.m_list.InsertColumn(0, "Title", LVCFMT_LEFT, 200);
        columns = static_cast<int>(Driver().Find(reinterpret_cast<display::WindowId>(hList))->columns.size());
        self.UpdateData(TRUE);  // a later exchange keeps the binding
        EXPECT_EQ(self.m_list.m_hWnd, hList);
    };
    dlg.DoModal();
    EXPECT_EQ(paintsSeen, 1);
    EXPECT_EQ(columns, 1);
    EXPECT_TRUE(Boxes().empty());  // nothing failed on the way
}

TEST_F(AfxWindow, CommandRoutesFromTheDialogToTheApplication) {
    const struct {
        const char* name;
        bool appMapsHelp;
        UINT command;
        int ownCommands;
        std::size_t helpBoxes;
    } cases[] = {
        {"ID_HELP reaches CWinApp::OnHelp", true, ID_HELP, 0, 1},
        {"the dialog's own entry comes first", true, ID_OWN_COMMAND, 1, 0},
        {"ID_HELP unmapped by the application", false, ID_HELP, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Boxes().size();
        std::unique_ptr<CWinApp> app = c.appMapsHelp ? std::make_unique<CHelpApp>() : std::make_unique<CWinApp>();
        CTestDlg dlg;
        dlg.onInit = [&](CTestDlg& self) {
            self.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.command), 0), 0);
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.ownCommands, c.ownCommands);
        ASSERT_EQ(Boxes().size(), before + c.helpBoxes);
        if (c.helpBoxes == 1) {
            EXPECT_EQ(Boxes().back().text, "No help is available for Probe.");
            EXPECT_EQ(Boxes().back().caption, "Probe");
        }
    }
}

// ---- The exception boundary ------------------------------------------------------------------

class CThrowingWnd : public CWnd {
public:
    std::function<void()> thrower;
    int paints = 0;

protected:
    afx_msg void OnPaint() {
        ++paints;
        if (thrower) thrower();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CThrowingWnd, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(AfxWindow, ExceptionEscapingAHandlerIsReportedInOneBoxAndTheProgramGoesOn) {
    const std::string comText = _com_error(E_ACCESSDENIED).ErrorMessage();
    const std::string fileText = [] {
        CFileException e(CFileException::diskFull, ENOSPC, "history.txt", FALSE);
        return std::string(e.GetErrorText());
    }();
    const struct {
        const char* name;
        std::function<void()> thrower;
        std::string text;
    } cases[] = {
        {"framework exception by pointer",
         [] { throw new CFileException(CFileException::diskFull, ENOSPC, "history.txt"); }, fileText},
        {"COM error", [] { _com_issue_error(E_ACCESSDENIED); }, comText},
        {"standard exception", [] { throw std::runtime_error("the list is gone"); }, "the list is gone"},
        {"anything else", [] { throw 42; }, AFX_UNKNOWN_ERROR_TEXT},
        // Memory running out is said in the user's words, not the library's
        // ("std::bad_alloc").
        {"memory out", [] { throw std::bad_alloc(); }, "Out of memory."},
        {"an array of a negative size", [] { throw std::bad_array_new_length(); }, "Out of memory."},
        {"a string past the largest size", [] { std::string().reserve(std::string().max_size() + 1); },
         "Out of memory."},
    };
    CWinApp app;
    const HWND hWnd = CreateRecordingWindow();
    CThrowingWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Boxes().size();
        wnd.thrower = c.thrower;
        EXPECT_EQ(::SendMessage(hWnd, WM_PAINT, 0, 0), 0);
        ASSERT_EQ(Boxes().size(), before + 1);
        EXPECT_EQ(Boxes().back().text, c.text);
        EXPECT_EQ(Boxes().back().caption, "Probe");
        EXPECT_EQ(Boxes().back().buttons, display::MessageBoxButtons::Ok);
        EXPECT_EQ(Boxes().back().icon, display::MessageBoxIcon::Error);
        // The window and its object carry on.
        wnd.thrower = nullptr;
        const int paints = wnd.paints;
        ::SendMessage(hWnd, WM_PAINT, 0, 0);
        EXPECT_EQ(wnd.paints, paints + 1);
        EXPECT_EQ(Boxes().size(), before + 1);
    }
    wnd.DestroyWindow();
}

TEST_F(AfxWindow, ExceptionEscapingOnInitDialogLeavesTheDialogRunning) {
    CWinApp app;
    CTestDlg dlg;
    app.m_pMainWnd = &dlg;
    HWND hDlg = NULL;
    dlg.onInit = [&](CTestDlg& self) {
        hDlg = self.m_hWnd;
        throw std::runtime_error("Failed to fill the list");
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);  // ended by the headless driver's close
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Failed to fill the list");
    EXPECT_EQ(Boxes()[0].owner, reinterpret_cast<display::WindowId>(hDlg));  // the main window owns it
    EXPECT_EQ(app.m_pMainWnd, nullptr);                                      // cleared when the main window went
}

// ---- Message boxes ------------------------------------------------------------------------------

TEST_F(AfxWindow, MessageBoxIsCaptionedWithTheApplicationsName) {
    const struct {
        const char* name;
        LPCTSTR appName;
        bool withApp;
        const char* caption;
    } cases[] = {
        {"application given no name", NULL, true, "Probe"},  // the version block's InternalName
        {"application with a name", "Other", true, "Other"},
        {"no application object", NULL, false, "Probe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CWinApp> app = c.withApp ? std::make_unique<CWinApp>(c.appName) : nullptr;
        const std::size_t before = Boxes().size();
        EXPECT_EQ(AfxMessageBox("Failed to get history", MB_OK), IDOK);
        ASSERT_EQ(Boxes().size(), before + 1);
        EXPECT_EQ(Boxes().back().caption, c.caption);
        EXPECT_EQ(Boxes().back().text, "Failed to get history");
        EXPECT_EQ(Boxes().back().owner, 0u);  // no main window
    }
}

// ---- The list control ------------------------------------------------------------------------------

TEST_F(AfxWindow, ListControlReadsBackTextsOfAnyLength) {
    const std::string big = [] {
        std::string s;
        for (int i = 0; s.size() < 100 * 1024; ++i) s += "row text " + std::to_string(i) + " \xC3\xA9 ";
        return s;
    }();
    CTestDlg dlg;
    std::vector<std::string> read;
    int count = -1;
    dlg.onInit = [&](CTestDlg& self) {
        CListCtrl& list = self.m_list;
        EXPECT_EQ(list.InsertColumn(0, "Title", LVCFMT_LEFT, 200), 0);
        EXPECT_EQ(list.InsertColumn(1, "Url"), 1);
        EXPECT_EQ(list.InsertItem(0, big.c_str()), 0);
        EXPECT_TRUE(list.SetItemText(0, 1, "https://example.org/"));
        EXPECT_EQ(list.InsertItem(0, ""), 0);
        count = list.GetItemCount();
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col) read.emplace_back(list.GetItemText(row, col).View());
    };
    dlg.DoModal();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(read, (std::vector<std::string>{"", "", big, "https://example.org/"}));
}

// ---- The framework's WinMain ---------------------------------------------------------------------

class CScriptedApp : public CWinApp {
public:
    BOOL initResult = FALSE;
    bool throwInInit = false;
    int exitCode = 0;
    int exitCalls = 0;
    BOOL oleInit = FALSE;

    BOOL InitInstance() override {
        oleInit = AfxOleInit();
        if (throwInInit) throw std::runtime_error("start-up failed");
        return initResult;
    }
    int ExitInstance() override {
        ++exitCalls;
        return exitCode;
    }
};

TEST_F(AfxWindow, WinMainReturnsExitInstancesCodeWhenInitInstanceDeclines) {
    const struct {
        const char* name;
        bool throwInInit;
        int exitCode;
        int expected;
        std::size_t boxes;
    } cases[] = {
        {"declined, default code", false, 0, 0, 0},
        {"declined, own code", false, 3, 3, 0},
        {"start-up threw", true, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Boxes().size();
        CScriptedApp app;
        app.throwInInit = c.throwInInit;
        app.exitCode = c.exitCode;
        char commandLine[] = "";
        EXPECT_EQ(AfxWinMain(::GetModuleHandle(NULL), NULL, commandLine, SW_SHOWNORMAL), c.expected);
        EXPECT_EQ(app.exitCalls, 1);
        EXPECT_EQ(app.m_hInstance, ::GetModuleHandle(NULL));
        EXPECT_EQ(Boxes().size(), before + c.boxes);
        EXPECT_TRUE(app.oleInit);
        // COM was given back: initialising again is the thread's first time.
        EXPECT_EQ(::CoInitialize(NULL), S_OK);
        ::CoUninitialize();
    }
}

}  // namespace
