/*
 * Records the messages that window procedures get and compares them with a table of expected rows.
 * A message enters the list through RecordingProc, through the WH_CALLWNDPROC hook when every
 * window is listened to, or through Record. The procedures are static, so they find their recorder
 * in s_listening, which one recorder holds at a time. The two hooks keep a stack of the sends
 * under way, and RecordingProc looks at its top to tell a sent message from a posted one.
 * MatchesSequence then walks table and list together and words the first difference.
 */
#include "message_recorder.h"

#include "commctrl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

namespace fixture {

namespace {

std::string Hex(unsigned long long value) {
    // The longest 64-bit value takes 16 digits, so with 0x and the terminator 19 characters are
    // needed.
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", value);
    return text;
}

std::string Window(HWND hwnd) {
    return " to " + Hex(reinterpret_cast<std::uintptr_t>(hwnd));
}

const char* DeliveryName(Delivery delivery) {
    switch (delivery) {
        case Delivery::Unknown: return "(delivery not watched)";
        case Delivery::Sent: return "sent";
        case Delivery::Posted: return "posted";
        case Delivery::DefWindowProc: return "defwindowproc";
    }
    return "?";
}

std::string Sender(const NMHDR& notify) {
    return " from " + std::to_string(notify.idFrom) + " (" + Hex(reinterpret_cast<std::uintptr_t>(notify.hwndFrom)) +
           ")";
}

// Prints just what the row checks, so a failure never shows a default zero as if the table had
// asked for it.
std::string Describe(const ExpectedMessage& row) {
    std::string text = MessageName(row.message);
    if (row.checks & kNotifyCode) text += " " + NotificationName(row.notify.code);
    // kNotifySender is two bits, so it is compared whole: a plain non-zero test would also take a
    // row that checks the id alone and print a window it never named.
    if ((row.checks & kNotifySender) == kNotifySender)
        text += Sender(row.notify);
    else if (row.checks & kNotifyId)
        text += " from " + std::to_string(row.notify.idFrom);
    else if (row.checks & kNotifyFrom)
        text += " from " + Hex(reinterpret_cast<std::uintptr_t>(row.notify.hwndFrom));
    if (row.window != nullptr) text += Window(row.window);
    if (row.checks & kWParam) text += " wParam " + Hex(row.wParam);
    if (row.checks & kLParam) text += " lParam " + Hex(static_cast<unsigned long long>(row.lParam));
    if (row.checks & kSent) text += " sent";
    if (row.checks & kPosted) text += " posted";
    if (row.checks & kDefWindowProc) text += " defwindowproc";
    if (row.checks & kOptional) text += " (optional)";
    return text;
}

std::string Describe(const RecordedMessage& m) {
    std::string text = MessageName(m.message);
    if (m.message == WM_NOTIFY) text += " " + NotificationName(m.notify.code) + Sender(m.notify);
    return text + Window(m.hwnd) + " wParam " + Hex(m.wParam) + " lParam " +
           Hex(static_cast<unsigned long long>(m.lParam)) + " " + DeliveryName(m.delivery);
}

// A field counts when its check bit is set; the message number counts always, and the window
// whenever the row names one. All conditions are joined by and, so a row with two delivery bits,
// such as kSent | kPosted, matches nothing.
bool RowMatches(const ExpectedMessage& row, const RecordedMessage& m) {
    const auto delivered = [&](unsigned check, Delivery delivery) {
        return (row.checks & check) == 0 || m.delivery == delivery;
    };
    return m.message == row.message && (row.window == nullptr || m.hwnd == row.window) &&
           ((row.checks & kWParam) == 0 || m.wParam == row.wParam) &&
           ((row.checks & kLParam) == 0 || m.lParam == row.lParam) && delivered(kSent, Delivery::Sent) &&
           delivered(kPosted, Delivery::Posted) && delivered(kDefWindowProc, Delivery::DefWindowProc) &&
           ((row.checks & kNotifyCode) == 0 || m.notify.code == row.notify.code) &&
           ((row.checks & kNotifyId) == 0 || m.notify.idFrom == row.notify.idFrom) &&
           ((row.checks & kNotifyFrom) == 0 || m.notify.hwndFrom == row.notify.hwndFrom);
}

// The header of a WM_NOTIFY, read while its sender's copy is alive.
NMHDR NotifyHeader(UINT message, LPARAM lParam) {
    // Messages other than WM_NOTIFY, and one without a header, get a zeroed header, so lParam is
    // never followed when it is a plain number.
    if (message != WM_NOTIFY || lParam == 0) return {};
    return *reinterpret_cast<const NMHDR*>(lParam);
}

// Marks one row with ">". A caller whose cursor ran off the end passes rows.size(), and then no
// row is marked.
template <class Row>
void List(std::ostream& out, const char* heading, const std::vector<Row>& rows, std::size_t marked) {
    out << "\n" << heading << (rows.empty() ? " nothing" : ":");
    for (std::size_t i = 0; i < rows.size(); ++i)
        out << "\n  " << (i == marked ? "> " : "  ") << i << " " << Describe(rows[i]);
}

}  // namespace

std::string MessageName(UINT message) {
    static const std::pair<UINT, const char*> kNames[] = {
        {WM_NULL, "WM_NULL"},
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_ENABLE, "WM_ENABLE"},
        {WM_SETTEXT, "WM_SETTEXT"},
        {WM_GETTEXT, "WM_GETTEXT"},
        {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_QUIT, "WM_QUIT"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_ICONERASEBKGND, "WM_ICONERASEBKGND"},
        {WM_SETFONT, "WM_SETFONT"},
        {WM_GETFONT, "WM_GETFONT"},
        {WM_QUERYDRAGICON, "WM_QUERYDRAGICON"},
        {WM_NOTIFY, "WM_NOTIFY"},
        {WM_HELP, "WM_HELP"},
        {WM_GETICON, "WM_GETICON"},
        {WM_SETICON, "WM_SETICON"},
        {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_INITDIALOG, "WM_INITDIALOG"},
        {WM_COMMAND, "WM_COMMAND"},
        {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
        {LVM_GETITEMCOUNT, "LVM_GETITEMCOUNT"},
        {LVM_GETITEMA, "LVM_GETITEMA"},
        {LVM_SETITEMA, "LVM_SETITEMA"},
        {LVM_INSERTITEMA, "LVM_INSERTITEMA"},
        {LVM_DELETEITEM, "LVM_DELETEITEM"},
        {LVM_DELETEALLITEMS, "LVM_DELETEALLITEMS"},
        {LVM_GETCOLUMNA, "LVM_GETCOLUMNA"},
        {LVM_SETCOLUMNA, "LVM_SETCOLUMNA"},
        {LVM_INSERTCOLUMNA, "LVM_INSERTCOLUMNA"},
        {LVM_GETCOLUMNWIDTH, "LVM_GETCOLUMNWIDTH"},
        {LVM_GETHEADER, "LVM_GETHEADER"},
        {LVM_GETITEMTEXTA, "LVM_GETITEMTEXTA"},
        {LVM_SETITEMTEXTA, "LVM_SETITEMTEXTA"},
        {LVM_SETITEMCOUNT, "LVM_SETITEMCOUNT"},
    };
    for (const auto& [number, name] : kNames)
        if (number == message) return name;
    if (message == WM_USER) return "WM_USER";
    // Reached after the table has been searched, which matters because the LVM_ numbers lie in
    // this range too: one that the table lacks comes out as WM_USER+n.
    if (message > WM_USER && message < WM_USER + 0x1000) return "WM_USER+" + std::to_string(message - WM_USER);
    return Hex(message);
}

std::string NotificationName(UINT code) {
    static const std::pair<UINT, const char*> kNames[] = {
        {NM_CLICK, "NM_CLICK"},
        {NM_DBLCLK, "NM_DBLCLK"},
        {NM_RETURN, "NM_RETURN"},
        {NM_RCLICK, "NM_RCLICK"},
    };
    for (const auto& [number, name] : kNames)
        if (number == code) return name;
    // Notification codes are negative numbers kept in an unsigned field: 0xFFFFFF9C reads as -100
    // here.
    return "notification " + std::to_string(static_cast<int>(code));
}

ExpectedMessage Notification(UINT code, UINT_PTR id, HWND from, HWND to) {
    // lParam stays unchecked because it is the address of the sender's header, which a table
    // cannot know beforehand; the header's contents are compared instead.
    return {.message = WM_NOTIFY,
            .checks = kWParam | kNotifyCode | kNotifySender,
            .wParam = id,
            .window = to,
            .notify = {from, id, code}};
}

// Two cursors move forward and never back, so a match once taken stands. With an optional A
// followed by a required A and a single A recorded, the optional row takes it and the required row
// is reported as never having come.
testing::AssertionResult MatchesSequence(const std::vector<RecordedMessage>& recorded,
                                         const std::vector<ExpectedMessage>& expected, Compare compare) {
    std::vector<RecordedMessage> actual;
    std::set<UINT> named;
    for (const ExpectedMessage& row : expected) named.insert(row.message);
    // Filtering comes before matching, so the message indices in a failure count the messages
    // kept, not all those recorded.
    for (const RecordedMessage& m : recorded)
        if (compare == Compare::All || named.contains(m.message)) actual.push_back(m);

    std::size_t row = 0, at = 0;
    while (row < expected.size()) {
        if (at < actual.size() && RowMatches(expected[row], actual[at])) {
            ++row;
            ++at;
        } else if (expected[row].checks & kOptional) {
            // The message cursor stays where it is, so the same message is tried on the next row.
            // This also passes over optional rows left when the messages have run out.
            ++row;
        } else {
            break;
        }
    }
    // Both sides must be used up: a message left over after the last row is a failure too.
    if (row == expected.size() && at == actual.size()) return testing::AssertionSuccess();

    std::ostringstream why;
    // Success has already returned, so a finished table means that at is still a valid index here.
    if (row == expected.size())
        why << "after the table's last row came " << Describe(actual[at]);
    else if (at == actual.size())
        why << "row " << row << " (" << Describe(expected[row]) << ") never came";
    else
        why << "row " << row << " wants " << Describe(expected[row]) << ", message " << at << " is "
            << Describe(actual[at]);
    if (compare == Compare::TheTablesAlone) why << "\n(messages the table does not name are left out)";
    List(why, "expected", expected, row);
    List(why, "actual", actual, at);
    return testing::AssertionFailure() << why.str();
}

// ---- The recorder ---------------------------------------------------------

MessageRecorder::~MessageRecorder() {
    for (HHOOK hook : m_hooks)
        if (hook != nullptr) UnhookWindowsHookEx(hook);
    // Another recorder may have called Listen since, and its claim must survive this one's end.
    if (s_listening == this) s_listening = nullptr;
}

void MessageRecorder::Listen() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &RecordingProc;
    wc.lpszClassName = kRecordingClass;
    RegisterClassA(&wc);  // fails harmlessly once registered
    s_listening = this;
}

void MessageRecorder::WatchDeliveries() {
    // A second pair of hooks would overwrite the first handles, which the destructor then could
    // not remove.
    if (m_hooks[0] != nullptr) return;
    // The hooks cover the calling thread alone, so this has to be called on the thread whose
    // windows are tested.
    m_hooks[0] = SetWindowsHookExA(WH_CALLWNDPROC, &BeforeProcedure, nullptr, GetCurrentThreadId());
    m_hooks[1] = SetWindowsHookExA(WH_CALLWNDPROCRET, &AfterProcedure, nullptr, GetCurrentThreadId());
}

void MessageRecorder::ListenToEveryWindow() {
    Listen();
    WatchDeliveries();
    m_everyWindow = true;
}

void MessageRecorder::Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The header is copied at once, so this must be called while the message is still being
    // handled.
    m_messages.push_back({hwnd, message, wParam, lParam, Delivery::Unknown, NotifyHeader(message, lParam)});
}

std::vector<RecordedMessage> MessageRecorder::Of(UINT message) const {
    std::vector<RecordedMessage> found;
    std::copy_if(m_messages.begin(), m_messages.end(), std::back_inserter(found),
                 [&](const RecordedMessage& m) { return m.message == message; });
    return found;
}

// Runs before the receiving procedure, so an outer send is listed ahead of the sends made while it
// is handled.
LRESULT CALLBACK MessageRecorder::BeforeProcedure(int code, WPARAM wParam, LPARAM lParam) {
    if (MessageRecorder* recorder = s_listening) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // Recording allocates: a test that fails allocations listens to its own windows alone.
        if (recorder->m_everyWindow)
            recorder->m_messages.push_back({sent->hwnd, sent->message, sent->wParam, sent->lParam, Delivery::Sent,
                                            NotifyHeader(sent->message, sent->lParam)});
        // A send deeper than the array is counted but not stored. The count must still rise, since
        // AfterProcedure lowers it for each send that returns.
        if (recorder->m_sendDepth < kDeepestSend)
            recorder->m_sends[recorder->m_sendDepth] = {sent->hwnd, sent->message, sent->wParam, sent->lParam};
        ++recorder->m_sendDepth;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK MessageRecorder::AfterProcedure(int code, WPARAM wParam, LPARAM lParam) {
    // A return can arrive without its start, as when the hooks are set in the middle of a send;
    // the unsigned depth would wrap below zero without this test.
    if (MessageRecorder* recorder = s_listening; recorder != nullptr && recorder->m_sendDepth > 0)
        --recorder->m_sendDepth;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The innermost send under way is this message: it was sent, not posted.
bool MessageRecorder::SentNow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) const {
    // The top is at depth minus one: with two sends under way it is m_sends[1]. Past 64 the
    // innermost send was not stored, so there is nothing to compare.
    if (m_sendDepth == 0 || m_sendDepth > kDeepestSend) return false;
    const Send& send = m_sends[m_sendDepth - 1];
    return send.hwnd == hwnd && send.message == message && send.wParam == wParam && send.lParam == lParam;
}

LRESULT CALLBACK MessageRecorder::RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageRecorder* recorder = s_listening;
    if (recorder == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    // Asked before the handler or DefWindowProc runs. In this mode the hook has already listed a
    // sent message, while a posted one, which that hook does not see, still has to be added below.
    const bool recordedByTheHook = recorder->m_everyWindow && recorder->SentNow(hwnd, message, wParam, lParam);
    Delivery delivery = Delivery::Unknown;
    // Tested first, because with hooks on, a message from DefWindowProc also looks like a plain
    // send.
    if (recorder->m_inDefWindowProc > 0)
        delivery = Delivery::DefWindowProc;
    else if (recorder->m_hooks[0] != nullptr)
        delivery = recorder->SentNow(hwnd, message, wParam, lParam) ? Delivery::Sent : Delivery::Posted;
    // Added before the handler runs, so messages that the handler causes come later in the list.
    if (!recordedByTheHook)
        recorder->m_messages.push_back({hwnd, message, wParam, lParam, delivery, NotifyHeader(message, lParam)});
    LRESULT result = 0;
    if (recorder->m_handler && recorder->m_handler(hwnd, message, wParam, lParam, result)) return result;
    // A count, not a flag, because DefWindowProc can re-enter this procedure. For WM_CLOSE it
    // destroys the window: WM_DESTROY arrives with the count at 1, its own default handling raises
    // it to 2, and on return it is back at 1 for whatever WM_CLOSE still sends.
    ++recorder->m_inDefWindowProc;
    result = DefWindowProcA(hwnd, message, wParam, lParam);
    --recorder->m_inDefWindowProc;
    return result;
}

}  // namespace fixture
