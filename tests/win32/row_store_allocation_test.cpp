// The list view's rows when their storage cannot grow: a message that
// cannot store what it was given fails as the message says it fails
// (LVM_INSERTITEM with -1, the others with FALSE), leaves every row and
// what the display was told as they were, and the list goes on working.
#include "allocation_faults.h"
#include "commctrl.h"
#include "headless_display.h"

#include <string>
#include <vector>

namespace win32_testing {
namespace {

using allocation_faults::FailingRun;
using allocation_faults::ForEachAllocationFailure;
using fixture::Id;

// Longer than a block of the rows' storage (64 KiB), so that storing it
// always takes memory.
const std::string kLongText(70000, 'L');

struct Message {
    const char* name;
    int rows;  // in the list it is sent to (see MakeList)
    UINT message;
    WPARAM wParam;
    LVITEMA item;
    std::string text;
    LRESULT failed;  // what the message answers when it fails
};

LVITEMA Item(UINT mask, int row, int subItem, LPARAM param = 0, int image = 0) {
    LVITEMA item{};
    item.mask = mask;
    item.iItem = row;
    item.iSubItem = subItem;
    item.lParam = param;
    item.iImage = image;
    return item;
}

// Each needs more room than the list has: the first row, or a text longer
// than any the list holds.
const Message kMessages[] = {
    {"insert the first row", 0, LVM_INSERTITEMA, 0, Item(LVIF_TEXT, 0, 0), "first", -1},
    {"insert at the top", 3, LVM_INSERTITEMA, 0, Item(LVIF_TEXT, 0, 0), kLongText, -1},
    {"insert at the end with a parameter and an image", 3, LVM_INSERTITEMA, 0,
     Item(LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE, 99, 0, 77, 3), kLongText, -1},
    {"set a sub-item's text", 3, LVM_SETITEMTEXTA, 2, Item(0, 0, 2), kLongText, FALSE},
    {"set a text of the row written last", 3, LVM_SETITEMTEXTA, 0, Item(0, 0, 1), kLongText, FALSE},
    {"set a text with the item's message", 3, LVM_SETITEMA, 0, Item(LVIF_TEXT, 2, 1), kLongText, FALSE},
    {"set a text and a parameter", 3, LVM_SETITEMA, 0, Item(LVIF_TEXT | LVIF_PARAM, 2, 0, 55), kLongText, FALSE},
    {"set a parameter on a long row", 3, LVM_SETITEMA, 0, Item(LVIF_PARAM, 1, 0, 66), "", FALSE},
    {"set an image on a long row", 3, LVM_SETITEMA, 0, Item(LVIF_IMAGE, 1, 0, 0, 4), "", FALSE},
};

// What a list holds and what the display was told of it.
struct ListState {
    std::vector<std::vector<std::string>> texts;
    std::vector<LPARAM> params;
    std::vector<int> images;
    long long rowsInserted = 0;
    long long rowsChangedCalls = 0;
};

class Win32RowStoreAllocation : public fixture::HeadlessDisplayTest {
protected:
    void SetUp() override {
        HeadlessDisplayTest::SetUp();
        m_parent = CreateTopLevel("Parent", 400, 300);
    }

    // A list of three columns and up to three rows, filled as the program
    // fills one (each row inserted at the top, then its other cells); the
    // row that ends up second has a long address and a parameter, the top
    // one was written last.
    HWND MakeList(int rows) {
        HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 300, 200, m_parent,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1002)), nullptr, nullptr);
        for (int column = 0; column < 3; ++column) {
            LVCOLUMNA heading{};
            heading.mask = LVCF_TEXT | LVCF_SUBITEM;
            heading.pszText = const_cast<char*>("heading");
            heading.iSubItem = column;
            SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&heading));
        }
        const char* titles[] = {"third", "second", "first"};
        for (int row = 0; row < rows; ++row) {
            const std::string title = titles[3 - rows + row];
            Send(list, LVM_INSERTITEMA, 0, Item(LVIF_TEXT, 0, 0), title);
            Send(list, LVM_SETITEMA, 0, Item(LVIF_TEXT, 0, 1),
                 title == "second" ? kLongText : "https://" + title + "/");
            Send(list, LVM_SETITEMA, 0, Item(LVIF_TEXT, 0, 2), "12:00:00 01/02/24");
            if (title == "second") Send(list, LVM_SETITEMA, 0, Item(LVIF_PARAM, 0, 0, 42), "");
        }
        return list;
    }

    // Copies nothing but the item, so that the test itself allocates
    // nothing while allocations fail.
    static LRESULT Send(HWND list, UINT message, WPARAM wParam, LVITEMA item, const std::string& text) {
        item.pszText = const_cast<char*>(text.c_str());
        return SendMessageA(list, message, wParam, reinterpret_cast<LPARAM>(&item));
    }
    static LRESULT Send(HWND list, const Message& m) { return Send(list, m.message, m.wParam, m.item, m.text); }

    ListState StateOf(HWND list) {
        ListState state;
        state.texts = Driver().ListRows(Id(list));
        for (int row = 0; row < static_cast<int>(state.texts.size()); ++row) {
            LVITEMA item = Item(LVIF_PARAM | LVIF_IMAGE, row, 0);
            EXPECT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
            state.params.push_back(item.lParam);
            state.images.push_back(item.iImage);
        }
        const auto* record = Driver().Find(Id(list));
        state.rowsInserted = record->rowsInserted;
        state.rowsChangedCalls = record->rowsChangedCalls;
        return state;
    }

    // The texts, the long ones cut short, for a failure's message.
    static std::string Describe(const std::vector<std::vector<std::string>>& texts) {
        std::string out;
        for (const auto& row : texts) {
            out += "\n ";
            for (const std::string& text : row) out += " [" + text.substr(0, 24) + (text.size() > 24 ? "...]" : "]");
        }
        return out;
    }

    static void ExpectSameTexts(const std::vector<std::vector<std::string>>& actual,
                                const std::vector<std::vector<std::string>>& expected) {
        EXPECT_TRUE(actual == expected) << "texts:" << Describe(actual) << "\nexpected:" << Describe(expected);
    }

    static void ExpectSame(const ListState& actual, const ListState& expected) {
        ExpectSameTexts(actual.texts, expected.texts);
        EXPECT_EQ(actual.params, expected.params);
        EXPECT_EQ(actual.images, expected.images);
        EXPECT_EQ(actual.rowsInserted, expected.rowsInserted);
        EXPECT_EQ(actual.rowsChangedCalls, expected.rowsChangedCalls);
    }

    // A row filled at the top afterwards leaves the others as they are.
    void ExpectStillWorks(HWND list) {
        const ListState now = StateOf(list);
        ASSERT_EQ(Send(list, LVM_INSERTITEMA, 0, Item(LVIF_TEXT, 0, 0), "later"), 0);
        ASSERT_TRUE(Send(list, LVM_SETITEMA, 0, Item(LVIF_TEXT, 0, 1), kLongText));
        ASSERT_TRUE(Send(list, LVM_SETITEMA, 0, Item(LVIF_TEXT, 0, 2), "13:00:00 01/02/24"));
        const ListState later = StateOf(list);
        std::vector<std::vector<std::string>> expected = now.texts;
        expected.insert(expected.begin(), {"later", kLongText, "13:00:00 01/02/24"});
        ExpectSameTexts(later.texts, expected);
    }

    HWND m_parent = nullptr;
};

TEST_F(Win32RowStoreAllocation, AMessageThatCannotStoreItsTextFailsAndLeavesTheRowsAsTheyWere) {
    for (const Message& m : kMessages) {
        SCOPED_TRACE(m.name);
        HWND reference = MakeList(m.rows);
        const LRESULT done = Send(reference, m);
        const ListState changed = StateOf(reference);
        DestroyWindow(reference);
        ASSERT_NE(done, m.failed);

        const std::size_t points = ForEachAllocationFailure([&](FailingRun& run) {
            SCOPED_TRACE(run.Point());
            HWND list = MakeList(m.rows);
            const ListState before = StateOf(list);
            LRESULT result = 0;
            run.Run([&] { result = Send(list, m); });
            if (result == m.failed) {
                EXPECT_TRUE(run.Failed());
                ExpectSame(StateOf(list), before);
            } else {
                EXPECT_EQ(result, done);
                ExpectSame(StateOf(list), changed);
            }
            ExpectStillWorks(list);
            DestroyWindow(list);
        });
        EXPECT_GE(points, 1u);
    }
}

// Texts written again and again leave garbage behind, which the rows'
// storage compacts away once it outweighs the live bytes (by a megabyte):
// a compaction that cannot get its memory must not lose a row.
TEST_F(Win32RowStoreAllocation, RewritingATextUntilTheRowsAreCompactedKeepsEveryRow) {
    std::vector<std::string> texts;
    for (char letter = 'a'; letter < 'a' + 16; ++letter) texts.emplace_back(100000, letter);
    const std::size_t points = ForEachAllocationFailure([&](FailingRun& run) {
        SCOPED_TRACE(run.Point());
        HWND list = MakeList(3);
        const ListState before = StateOf(list);
        std::vector<LRESULT> results(texts.size());
        run.Run([&] {
            for (std::size_t i = 0; i < texts.size(); ++i)
                results[i] = Send(list, LVM_SETITEMTEXTA, 1, Item(0, 0, 0), texts[i]);
        });
        // Each rewrite either took its text or failed, leaving the one before.
        std::vector<std::vector<std::string>> expected = before.texts;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_TRUE(results[i] == TRUE || (results[i] == FALSE && run.Failed()));
            if (results[i]) expected[1][0] = texts[i];
        }
        ExpectSameTexts(StateOf(list).texts, expected);
        ExpectStillWorks(list);
        DestroyWindow(list);
    });
    EXPECT_GE(points, 1u);
}

}  // namespace
}  // namespace win32_testing
