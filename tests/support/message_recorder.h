// What window procedures got, in order, and a check of it against a table of
// the messages expected: each row a message, what else it must match (wParam,
// lParam, the window, how it was delivered, a notification's code and
// sender) and whether it may be missing, as window-system conformance suites
// write their sequences. A failure shows the first difference, the expected
// sequence and the actual one.
#pragma once

#include "windows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// How a message reached a recording window's procedure, as far as the
// recorder can tell: sent or posted only while it watches deliveries
// (WatchDeliveries), which the thread's message hooks tell it; a message
// that DefWindowProc sent it tells without them.
enum class Delivery {
    Unknown,
    Sent,           // by SendMessage, or by the window system itself
    Posted,         // from the queue, by DispatchMessage
    DefWindowProc,  // sent while a recording window's procedure was in DefWindowProc
};

struct RecordedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    Delivery delivery;
    // A WM_NOTIFY's header, copied when it came: the sender's lives on its stack.
    NMHDR notify{};
};

// What a row of an expected sequence checks besides the message, or-ed.
enum MessageCheck : unsigned {
    kSent = 1u << 0,  // how it was delivered (one of these three; see Delivery)
    kPosted = 1u << 1,
    kDefWindowProc = 1u << 2,
    kWParam = 1u << 3,    // wParam is the row's
    kLParam = 1u << 4,    // lParam is the row's
    kOptional = 1u << 5,  // it may be missing
    // A WM_NOTIFY's header is the row's: its code, idFrom and hwndFrom.
    kNotifyCode = 1u << 6,
    kNotifyId = 1u << 7,
    kNotifyFrom = 1u << 8,
    kNotifySender = kNotifyId | kNotifyFrom,
};

// A row of an expected sequence; with a window, the message must reach that one.
struct ExpectedMessage {
    UINT message;
    unsigned checks = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    HWND window = nullptr;
    NMHDR notify{};  // with kNotifyCode, kNotifyId, kNotifyFrom
};

// A row for the notification `code` that control `id` (the window `from`)
// sends `to` its parent, wParam its id: all of it checked.
ExpectedMessage Notification(UINT code, UINT_PTR id, HWND from, HWND to);

enum class Compare {
    All,             // every message recorded is in the table
    TheTablesAlone,  // messages the table never names are passed over
};

// "WM_CREATE", "LVM_INSERTITEMA", "WM_USER+2", or the number in hex.
std::string MessageName(UINT message);
// "NM_DBLCLK", or the code as a signed number.
std::string NotificationName(UINT code);

// The recorded messages match the table row by row, in order, an optional
// row matching when it can and else left out.
testing::AssertionResult MatchesSequence(const std::vector<RecordedMessage>& recorded,
                                         const std::vector<ExpectedMessage>& expected, Compare compare = Compare::All);

// The class of recording windows. Their procedure records every message in
// the recorder that listens, lets its handler answer first, and hands the
// rest to DefWindowProc.
inline constexpr LPCSTR kRecordingClass = "RecordingWindow";

class MessageRecorder {
public:
    MessageRecorder() = default;
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Records what the recording windows get from now on (registering the
    // class), until this recorder goes or another one listens.
    void Listen();
    // Tells sent from posted messages from now on, with the thread's message
    // hooks (WH_CALLWNDPROC and WH_CALLWNDPROCRET) until the recorder goes.
    // Only the tests that check it ask: a send without hooks takes the window
    // system's shorter way, the one the program takes.
    void WatchDeliveries();
    // Records every message sent to any window from now on, the program's
    // own windows and the window system's controls too, as the thread's
    // WH_CALLWNDPROC hook sees it (so every one is sent), until the
    // recorder goes. A recording window's messages are recorded once.
    void ListenToEveryWindow();
    // Records a message that a test's own procedure got (its delivery unknown).
    void Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    const std::vector<RecordedMessage>& Messages() const { return m_messages; }
    std::vector<RecordedMessage> Of(UINT message) const;
    void Clear() { m_messages.clear(); }
    testing::AssertionResult Matches(const std::vector<ExpectedMessage>& expected,
                                     Compare compare = Compare::All) const {
        return MatchesSequence(m_messages, expected, compare);
    }

    // Answers a message in place of DefWindowProc: returns true with the
    // answer in result. Messages it does not answer go to DefWindowProc.
    using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;
    void SetHandler(Handler handler) { m_handler = std::move(handler); }

private:
    static LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK BeforeProcedure(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK AfterProcedure(int code, WPARAM wParam, LPARAM lParam);
    bool SentNow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) const;

    // A sent message on its way through its procedure, as the hooks told.
    struct Send {
        HWND hwnd;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // The sends under way, innermost last, in place: the hooks allocate
    // nothing, as tests that fail allocations need.
    static constexpr std::size_t kDeepestSend = 64;
    Send m_sends[kDeepestSend] = {};
    std::size_t m_sendDepth = 0;
    HHOOK m_hooks[2] = {nullptr, nullptr};

    Handler m_handler;
    std::vector<RecordedMessage> m_messages;
    int m_inDefWindowProc = 0;
    bool m_everyWindow = false;
    static inline MessageRecorder* s_listening = nullptr;
};

}  // namespace fixture
