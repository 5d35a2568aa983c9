// The history list on the window system's own list view, on the headless
// display: its columns, the row each entry becomes, and the item record
// through which a cell's text reaches the list view.
#include "HistoryListCtrl.h"
#include "ListTextItem.h"
#include "headless_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using fixture::Id;
using Rows = std::vector<std::vector<std::string>>;

constexpr int kListId = 1001;

CHistoryEntry Entry(const char* title, const char* url, const COleDateTime& visited) {
    CHistoryEntry entry;
    entry.m_strTitle = title;
    entry.m_strUrl = url;
    entry.m_dtLastVisited = visited;
    // Other dates than the visit, which alone is shown.
    entry.m_dtLastUpdated = COleDateTime(2001, 2, 3, 4, 5, 6);
    entry.m_dtExpires = COleDateTime(2002, 3, 4, 5, 6, 7);
    return entry;
}

class ListviewHistoryList : public fixture::HeadlessDisplayTest {
protected:
    void SetUp() override {
        HeadlessDisplayTest::SetUp();
        m_parent = CreateTopLevel("Parent", 700, 400);
        m_hList = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, 7, 7, 600, 300,
                                  m_parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kListId)), nullptr, nullptr);
        ASSERT_NE(m_hList, nullptr);
        ASSERT_TRUE(m_list.SubclassWindow(m_hList));
    }
    void TearDown() override {
        DestroyWindow(m_parent);
        HeadlessDisplayTest::TearDown();
    }

    Rows ShownRows() const { return Driver().ListRows(Id(m_hList)); }

    HWND m_parent = nullptr;
    HWND m_hList = nullptr;
    CHistoryListCtrl m_list;
};

TEST_F(ListviewHistoryList, ColumnsAreTitleUrlLastAccessLeftAligned) {
    m_list.InitColumns();

    struct Column {
        const char* heading;
        int width;
    };
    const Column expected[] = {{"Title", 200}, {"Url", 400}, {"Last Access", 110}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].heading);
        char heading[64] = {};
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = heading;
        column.cchTextMax = sizeof heading;
        ASSERT_TRUE(SendMessageA(m_hList, LVM_GETCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column)));
        EXPECT_STREQ(heading, expected[i].heading);
        EXPECT_EQ(column.cx, expected[i].width);
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
    }
    LVCOLUMNA fourth{};
    fourth.mask = LVCF_WIDTH;
    EXPECT_FALSE(SendMessageA(m_hList, LVM_GETCOLUMNA, 3, reinterpret_cast<LPARAM>(&fourth)))
        << "there are exactly three columns";

    // What the display shows of them.
    const auto* record = Driver().Find(Id(m_hList));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->columns.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(record->columns[i].heading, expected[i].heading);
        EXPECT_EQ(record->columns[i].width, expected[i].width);
        EXPECT_EQ(record->columns[i].alignment, display::ColumnAlignment::Left);
    }
}

TEST_F(ListviewHistoryList, AnEntryBecomesATopRowOfItsThreeTexts) {
    struct Case {
        const char* name;
        CHistoryEntry entry;
        std::vector<std::string> row;
    };
    const Case cases[] = {
        {"plain texts",
         Entry("Example", "https://example.org/", COleDateTime(2024, 3, 5, 14, 7, 9)),
         {"Example", "https://example.org/", "14:07:09 03/05/24"}},
        {"an empty title, a visit at midnight",
         Entry("", "https://b.example/", COleDateTime(1999, 12, 31, 0, 0, 0)),
         {"", "https://b.example/", "00:00:00 12/31/99"}},
        {"UTF-8 texts",
         Entry("Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC", "https://ex.example/caf\xC3\xA9",
               COleDateTime(2030, 1, 2, 23, 59, 58)),
         {"Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC", "https://ex.example/caf\xC3\xA9", "23:59:58 01/02/30"}},
    };
    m_list.InitColumns();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_list.DeleteAllItems();
        m_list.AddEntry(Entry("older", "https://older.example/", COleDateTime(2020, 1, 1, 1, 1, 1)));
        m_list.AddEntry(c.entry);

        const Rows rows = ShownRows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], c.row);
        EXPECT_EQ(rows[1], (std::vector<std::string>{"older", "https://older.example/", "01:01:01 01/01/20"}))
            << "the row below is left as it was";
        // The list view itself holds the same texts.
        for (int sub = 0; sub < 3; ++sub) {
            EXPECT_EQ(std::string(m_list.GetItemText(0, sub).View()), c.row[static_cast<std::size_t>(sub)]);
        }
    }
}

TEST_F(ListviewHistoryList, TheNewestAddedEntryIsOnTop) {
    m_list.InitColumns();
    const char* titles[] = {"first", "second", "third", "fourth"};
    for (int i = 0; i < 4; ++i) {
        m_list.AddEntry(Entry(titles[i], "https://example.org/", COleDateTime(2024, 1, 1, 0, 0, i)));
        EXPECT_EQ(m_list.GetItemCount(), i + 1) << "one row per entry";
    }
    const Rows expected = {
        {"fourth", "https://example.org/", "00:00:03 01/01/24"},
        {"third", "https://example.org/", "00:00:02 01/01/24"},
        {"second", "https://example.org/", "00:00:01 01/01/24"},
        {"first", "https://example.org/", "00:00:00 01/01/24"},
    };
    EXPECT_EQ(ShownRows(), expected);
}

// What reaches the list view's procedure: every record AddEntry sends is a
// text record of row 0, its length the text's bytes.
struct SentItem {
    UINT message;
    LVITEMA item;
    std::string text;
};
std::vector<SentItem>* g_sent = nullptr;
HWND g_watched = nullptr;

LRESULT CALLBACK WatchItems(int code, WPARAM wParam, LPARAM lParam) {
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && g_sent != nullptr && cwp->hwnd == g_watched &&
        (cwp->message == LVM_INSERTITEMA || cwp->message == LVM_SETITEMA)) {
        const auto* item = reinterpret_cast<const LVITEMA*>(cwp->lParam);
        g_sent->push_back({cwp->message, *item, item->pszText != nullptr ? item->pszText : "(null)"});
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(ListviewHistoryList, EachCellReachesTheListViewAsATextRecord) {
    m_list.InitColumns();
    m_list.AddEntry(Entry("Older", "https://older.example/", COleDateTime(2020, 1, 1, 0, 0, 0)));

    std::vector<SentItem> sent;
    g_sent = &sent;
    g_watched = m_hList;
    const HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, &WatchItems, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    m_list.AddEntry(Entry("Caf\xC3\xA9", "https://a.example/", COleDateTime(2024, 3, 5, 14, 7, 9)));
    UnhookWindowsHookEx(hook);
    g_sent = nullptr;

    // The row is inserted with its title, and then given its other cells.
    const std::string texts[] = {"Caf\xC3\xA9", "https://a.example/", "14:07:09 03/05/24"};
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].message, LVM_INSERTITEMA);
    for (int sub = 0; sub < 3; ++sub) {
        SCOPED_TRACE(sub);
        const SentItem& s = sent[static_cast<std::size_t>(sub)];
        if (sub > 0) {
            EXPECT_EQ(s.message, LVM_SETITEMA);
        }
        EXPECT_EQ(s.item.mask, LVIF_TEXT);
        EXPECT_EQ(s.item.iItem, 0);
        EXPECT_EQ(s.item.iSubItem, sub);
        EXPECT_EQ(s.text, texts[sub]);
        EXPECT_EQ(s.item.cchTextMax, static_cast<int>(texts[sub].size()));
    }
}

TEST(ListviewTextItem, IsATextRecordOfItsCellThatBorrowsTheText) {
    struct Case {
        const char* name;
        int item;
        int subItem;
        const char* text;
        int bytes;
    };
    static const char kLong[] =
        "https://example.org/a/very/long/path/that/goes/on/and/on/?with=a&query=string&and=more#fragment";
    const Case cases[] = {
        {"an empty text", 0, 0, "", 0},
        {"a title in the first cell", 0, 0, "Title", 5},
        {"a URL in the second cell of another row", 7, 1, kLong, static_cast<int>(sizeof kLong - 1)},
        {"UTF-8: bytes, not characters", 3, 2, "caf\xC3\xA9 \xE6\x9D\xB1", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CListTextItem item(c.item, c.subItem, c.text);
        EXPECT_EQ(item.mask, LVIF_TEXT);
        EXPECT_EQ(item.iItem, c.item);
        EXPECT_EQ(item.iSubItem, c.subItem);
        EXPECT_EQ(item.pszText, c.text) << "the text is borrowed, not copied";
        EXPECT_EQ(item.cchTextMax, c.bytes);
        EXPECT_EQ(item.state, 0u);
        EXPECT_EQ(item.stateMask, 0u);
        EXPECT_EQ(item.iImage, 0);
        EXPECT_EQ(item.lParam, 0);
        EXPECT_EQ(item.iIndent, 0);
    }
}

}  // namespace
