// The list view class: columns, rows inserted and read back, and the
// double-click notification to the parent.
#include "commctrl.h"
#include "headless_display.h"
#include "row_store.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace win32_testing {
namespace {

using fixture::Id;

// Passed in the menu argument of CreateWindowExA, which holds a child window's id. It comes back
// as the wParam of WM_NOTIFY and as idFrom in the notification.
constexpr int kListId = 1001;

class Win32ListView : public fixture::HeadlessDisplayTest {
protected:
    // The base class has to be set up before any window is created, and the parent has to exist
    // before its child list.
    void SetUp() override {
        HeadlessDisplayTest::SetUp();
        m_parent = CreateTopLevel("Parent", 400, 300);
        m_list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                 WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SORTASCENDING, 0, 0, 300, 200, m_parent,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kListId)), nullptr, nullptr);
        ASSERT_NE(m_list, nullptr);
    }

    // Rows accept sub-items 0 to 2 only once these three columns exist, so the tests call this
    // before they insert any. Each insertion must answer the index asked for.
    void AddColumns() {
        const char* headings[] = {"Title", "Url", "Last Access"};
        const int widths[] = {200, 400, 110};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNA column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
            column.fmt = LVCFMT_LEFT;
            column.cx = widths[i];
            column.pszText = const_cast<char*>(headings[i]);
            column.iSubItem = i;
            ASSERT_EQ(
                SendMessageA(m_list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column)), i);
        }
    }

    // Takes the text by value, which gives pszText a writable buffer that is gone once the call
    // returns. Answers the index the row really got, which differs from row when row is past the
    // end.
    LRESULT InsertItem(int row, std::string text) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = text.data();
        return SendMessageA(m_list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }

    // Answers nonzero on success and 0 when the row or the column does not exist. Sub-item 0 is
    // the row's own title.
    LRESULT SetItem(int row, int subItem, std::string text) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = subItem;
        item.pszText = text.data();
        return SendMessageA(m_list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }

    // Reads a whole text: its length first (no buffer), then the text.
    std::string ItemText(int row, int subItem) {
        // The zeroed item has a null buffer of size 0, which makes the first message a pure length
        // query. The row travels in wParam, so iItem is not needed.
        LVITEMA item{};
        item.iSubItem = subItem;
        const auto length =
            SendMessageA(m_list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        // One extra byte holds the terminator: for "row" the length is 3, the buffer is 4 bytes,
        // and the resize below cuts the NUL off again.
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto copied =
            SendMessageA(m_list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(copied, length);
        text.resize(static_cast<std::size_t>(copied));
        return text;
    }

    int ItemCount() { return static_cast<int>(SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0)); }

    HWND m_parent = nullptr;
    HWND m_list = nullptr;
};

TEST_F(Win32ListView, ColumnsAreKeptAndShownInOrder) {
    AddColumns();
    LVCOLUMNA inFront{};
    inFront.mask = LVCF_TEXT | LVCF_WIDTH;
    inFront.cx = 50;
    inFront.pszText = const_cast<char*>("First");
    // Inserting at 0 moves the others one place right: Title to 1, Url to 2 and Last Access to 3.
    // The reads below use these new positions.
    EXPECT_EQ(SendMessageA(m_list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&inFront)), 0);

    char heading[32];
    LVCOLUMNA read{};
    read.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    read.pszText = heading;
    read.cchTextMax = sizeof heading;
    ASSERT_TRUE(SendMessageA(m_list, LVM_GETCOLUMNA, 2, reinterpret_cast<LPARAM>(&read)));
    EXPECT_STREQ(heading, "Url");
    EXPECT_EQ(read.cx, 400);
    EXPECT_EQ(read.fmt, LVCFMT_LEFT);
    EXPECT_EQ(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 3, 0), 110);
    // Four columns have indexes 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(SendMessageA(m_list, LVM_GETCOLUMNA, 4, reinterpret_cast<LPARAM>(&read)));

    const auto& columns = Driver().Find(Id(m_list))->columns;
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0].heading, "First");
    EXPECT_EQ(columns[1].heading, "Title");
    EXPECT_EQ(columns[1].width, 200);
    EXPECT_EQ(columns[3].heading, "Last Access");
}

TEST_F(Win32ListView, RowsInsertedAtTheTopReadBackNewestFirstAfterTheirSourcesAreGone) {
    AddColumns();
    for (const char* name : {"A", "B", "C"}) {
        auto title = std::make_unique<std::string>(std::string("title ") + name);
        auto url = std::make_unique<std::string>(std::string("https://example.com/") + name);
        auto time = std::make_unique<std::string>(std::string("12:00:0") + name);
        // Each row goes in at 0 and pushes the earlier ones down, so the row being filled is row 0
        // every time and the final order is C, B, A.
        ASSERT_EQ(InsertItem(0, *title), 0);
        ASSERT_TRUE(SetItem(0, 1, *url));
        // The new text has the same length, so it overwrites the characters in the existing
        // buffer. A list that had kept the pointer would read back '#' characters.
        ASSERT_TRUE(SetItem(0, 2, *time));
        // The list must have copied the texts: spoil and free them.
        for (auto* text : {title.get(), url.get(), time.get()}) text->assign(text->size(), '#');
    }
    ASSERT_EQ(ItemCount(), 3);
    const char* expected[] = {"C", "B", "A"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(ItemText(row, 0), std::string("title ") + expected[row]);
        EXPECT_EQ(ItemText(row, 1), std::string("https://example.com/") + expected[row]);
        EXPECT_EQ(ItemText(row, 2), std::string("12:00:0") + expected[row]);
    }
    // The sort style is ignored: rows stay where they were put.
    EXPECT_EQ(InsertItem(3, "zzz"), 3);
    EXPECT_EQ(InsertItem(99, "aaa"), 4);  // past the end appends
    EXPECT_EQ(ItemText(4, 0), "aaa");

    const auto* record = Driver().Find(Id(m_list));
    // The display had already been told of all three columns when the first row reached it.
    EXPECT_EQ(record->columnsAtFirstRow, 3);
    EXPECT_EQ(record->rowsInserted, 5);
    // Two SetItem calls for each of the three rows make 6. The five insertions are counted in
    // rowsInserted and not here.
    EXPECT_EQ(record->rowsChangedCalls, 6);
    const auto rows = Driver().ListRows(Id(m_list));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"title C", "https://example.com/C", "12:00:0C"}));
    // A row whose sub-items were never set still shows one text per column, with the unset ones
    // empty.
    EXPECT_EQ(rows[3], (std::vector<std::string>{"zzz", "", ""}));
}

TEST_F(Win32ListView, AnEmptyTitleStillMakesARow) {
    AddColumns();
    // An empty text is not a missing one: the insertion succeeds, and the row then takes sub-items
    // like any other.
    ASSERT_EQ(InsertItem(0, ""), 0);
    ASSERT_TRUE(SetItem(0, 1, "https://example.com/"));
    EXPECT_EQ(ItemCount(), 1);
    EXPECT_EQ(ItemText(0, 0), "");
    EXPECT_EQ(ItemText(0, 1), "https://example.com/");
}

TEST_F(Win32ListView, LongTextsReadBackWhole) {
    AddColumns();
    // The title comes to 100007 bytes and the URL to 70023. Both are more than a 16-bit length can
    // hold, so a length cut to 16 bits would show.
    std::string title(100000, 't');
    title += "\xE2\x82\xAC end";  // a euro sign near the end
    std::string url = "https://example.com/?q=" + std::string(70000, 'u');
    ASSERT_EQ(InsertItem(0, title), 0);
    ASSERT_TRUE(SetItem(0, 1, url));
    EXPECT_EQ(ItemText(0, 0), title);
    EXPECT_EQ(ItemText(0, 1), url);

    // A fixed buffer gets what fits, NUL-terminated.
    char small[10];
    LVITEMA item{};
    item.pszText = small;
    item.cchTextMax = sizeof small;
    // The answer counts the characters copied without the terminator: 10 bytes hold 9 characters
    // and the NUL.
    EXPECT_EQ(SendMessageA(m_list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&item)), 9);
    EXPECT_STREQ(small, "ttttttttt");
    // LVM_GETITEMA takes the row from iItem and reads only the fields named in mask, whereas
    // LVM_GETITEMTEXTA above got its row through wParam. The buffer and its size carry over from
    // that call.
    item.mask = LVIF_TEXT;
    item.iItem = 0;
    item.iSubItem = 1;
    ASSERT_TRUE(SendMessageA(m_list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(small, "https://e");
}

TEST_F(Win32ListView, ItemsOutsideTheListOrItsColumnsAreRefused) {
    AddColumns();
    ASSERT_EQ(InsertItem(0, "row"), 0);
    EXPECT_FALSE(SetItem(1, 0, "no such row"));
    // Three columns allow sub-items 0 to 2.
    EXPECT_FALSE(SetItem(0, 3, "no such column"));
    EXPECT_FALSE(SetItem(-1, 0, "negative"));
    LVITEMA subItemInsert{};
    subItemInsert.mask = LVIF_TEXT;
    // An insertion creates a whole row, so it must name sub-item 0; any other is refused with -1.
    subItemInsert.iSubItem = 1;
    subItemInsert.pszText = const_cast<char*>("x");
    EXPECT_EQ(SendMessageA(m_list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&subItemInsert)), -1);
    // Filled beforehand so that the check can tell an emptied buffer from one left untouched.
    char buffer[8] = "junk";
    LVITEMA read{};
    read.pszText = buffer;
    read.cchTextMax = sizeof buffer;
    EXPECT_EQ(SendMessageA(m_list, LVM_GETITEMTEXTA, 5, reinterpret_cast<LPARAM>(&read)), 0);
    EXPECT_STREQ(buffer, "");
    // Every refusal above must have left the list alone, including the failed insertion.
    EXPECT_EQ(ItemCount(), 1);
}

TEST_F(Win32ListView, ItemParameterAndStateStayWithTheirRow) {
    AddColumns();
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    item.pszText = const_cast<char*>("first");
    item.lParam = 0x1234;
    item.state = LVIS_SELECTED;
    // The state mask names the bits of state that count; the selected bit has to be in both to be
    // set.
    item.stateMask = LVIS_SELECTED;
    ASSERT_EQ(SendMessageA(m_list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), 0);
    // Pushes the first row down to index 1, and its parameter and state have to move with it.
    ASSERT_EQ(InsertItem(0, "second"), 0);
    // A text set later on the same row must not disturb the parameter or the state already stored
    // there.
    ASSERT_TRUE(SetItem(1, 2, "time"));

    LVITEMA read{};
    read.mask = LVIF_PARAM | LVIF_STATE;
    read.iItem = 1;
    // Asks for two bits, though only the selected one was set; the focused bit has to come back
    // clear.
    read.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ASSERT_TRUE(SendMessageA(m_list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(read.lParam, 0x1234);
    EXPECT_EQ(read.state, LVIS_SELECTED);
    EXPECT_EQ(ItemText(1, 0), "first");
    EXPECT_EQ(ItemText(1, 2), "time");
}

TEST_F(Win32ListView, DeletingRowsTellsTheDisplay) {
    AddColumns();
    // Inserting c, b and a at the top gives the order a, b, c.
    for (const char* title : {"c", "b", "a"}) InsertItem(0, title);
    EXPECT_TRUE(SendMessageA(m_list, LVM_DELETEITEM, 1, 0));
    // Deleting row 1 removed b, so c moved up from 2 to 1. That leaves two rows, and index 2 is
    // refused below.
    EXPECT_EQ(ItemText(1, 0), "c");
    EXPECT_FALSE(SendMessageA(m_list, LVM_DELETEITEM, 2, 0));
    EXPECT_TRUE(SendMessageA(m_list, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(ItemCount(), 0);
    // One row from the single deletion and two from deleting all; the refused deletion adds
    // nothing.
    EXPECT_EQ(Driver().Find(Id(m_list))->rowsRemoved, 3);
    EXPECT_TRUE(Driver().ListRows(Id(m_list)).empty());
}

struct DoubleClickCase {
    const char* name;
    int x;
    int y;
    // The row index the notification must carry, or -1 where the point is on no row.
    int expectedItem;
};

class Win32ListViewDoubleClick : public Win32ListView, public ::testing::WithParamInterface<DoubleClickCase> {};

TEST_P(Win32ListViewDoubleClick, TheParentIsNotifiedOnceWithTheRowUnderThePoint) {
    AddColumns();
    for (const char* title : {"c", "b", "a"}) InsertItem(0, title);
    std::vector<NMITEMACTIVATE> notes;
    std::vector<WPARAM> ids;
    m_recorder.SetHandler([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) {
        if (hwnd == m_parent && message == WM_NOTIFY) {
            // The structure is copied because the pointer in lParam is good only while the message
            // is being handled; the checks run after ProcessEvents has returned.
            notes.push_back(*reinterpret_cast<const NMITEMACTIVATE*>(lParam));
            ids.push_back(wParam);
        }
        // The handler only listens: returning false leaves the message to its usual handling.
        return false;
    });
    Driver().QueueDoubleClick(Id(m_list), GetParam().x, GetParam().y);
    Driver().ProcessEvents(false);

    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(ids[0], static_cast<WPARAM>(kListId));
    EXPECT_EQ(notes[0].hdr.code, NM_DBLCLK);
    EXPECT_EQ(notes[0].hdr.idFrom, static_cast<UINT_PTR>(kListId));
    EXPECT_EQ(notes[0].hdr.hwndFrom, m_list);
    EXPECT_EQ(notes[0].iItem, GetParam().expectedItem);
    EXPECT_EQ(notes[0].ptAction.x, GetParam().x);
    EXPECT_EQ(notes[0].ptAction.y, GetParam().y);
}

// The rows are 0 to 2, so the centre of row 3 lies below the last one. In LastRow, x = 250 is
// beyond the 200-pixel first column, so a click on a sub-item has to find its row too.
INSTANTIATE_TEST_SUITE_P(Points, Win32ListViewDoubleClick,
                         ::testing::Values(DoubleClickCase{"FirstRow", 5, display::HeadlessDriver::RowCenterY(0), 0},
                                           DoubleClickCase{"LastRow", 250, display::HeadlessDriver::RowCenterY(2), 2},
                                           DoubleClickCase{"BelowTheRows", 5, display::HeadlessDriver::RowCenterY(3),
                                                           -1},
                                           DoubleClickCase{"OnTheHeading", 5, 5, -1}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The row store against a plain model, through enough changes that it
// rewrites rows out of place and compacts its arena several times. Half the
// rows inserted are filled at once, cell after cell and sometimes skipping
// one, as a program fills a list.
TEST(Win32RowStore, MatchesAModelThroughRandomChanges) {
    win32::RowStore store;
    std::vector<std::vector<std::string>> model;
    std::vector<LPARAM> params;
    // The fixed seed repeats the same changes on every run, so a failure can be reproduced.
    std::mt19937 random(12345);
    // Gives 0 to bound - 1. The bound must not be 0, which is why the loop below inserts whenever
    // the model is empty, before any branch picks a row.
    auto pick = [&](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
    // One text in ten has 20000 to 24999 characters; the rest have 0 to 1499, so empty texts occur
    // as well.
    auto text = [&] {
        const int length = pick(10) == 0 ? 20000 + pick(5000) : pick(1500);  // some exceed a block's quarter
        return std::string(static_cast<std::size_t>(length), static_cast<char>('a' + pick(26)));
    };

    for (int step = 0; step < 20000; ++step) {
        // Of ten actions, 0 to 2 insert, 3 to 7 set a cell, 8 sets a parameter and 9 erases.
        // Insertions outnumber erasures three to one, so the store keeps growing through the run.
        const int action = pick(10);
        if (model.empty() || action < 3) {
            // Half the insertions go to the top. The others may land anywhere from 0 to the row
            // count, and the count itself means appending.
            const int at = model.empty() || pick(2) == 0 ? 0 : pick(static_cast<int>(model.size()) + 1);
            store.Insert(at);
            model.insert(model.begin() + at, std::vector<std::string>());
            params.insert(params.begin() + at, 0);
            if (pick(2) == 0) {
                auto& cells = model[static_cast<std::size_t>(at)];
                // The step is usually 1 and one time in four 2. Filling 0, 1 and 3, for instance,
                // leaves sub-item 2 unset, which must read back as an empty text.
                for (int subItem = 0; subItem < 4; subItem += 1 + (pick(4) == 0)) {
                    std::string value = text();
                    // The store has to take the text first, since value is moved into the model
                    // afterwards.
                    store.SetCell(at, subItem, value);
                    cells.resize(static_cast<std::size_t>(subItem) + 1);
                    cells[static_cast<std::size_t>(subItem)] = std::move(value);
                }
            }
        } else if (action < 8) {
            const int row = pick(static_cast<int>(model.size()));
            const int subItem = pick(4);
            std::string value = text();
            store.SetCell(row, subItem, value);
            auto& cells = model[static_cast<std::size_t>(row)];
            // Only ever grows the row: shrinking it would drop later cells that the store still
            // holds.
            if (cells.size() <= static_cast<std::size_t>(subItem)) cells.resize(static_cast<std::size_t>(subItem) + 1);
            cells[static_cast<std::size_t>(subItem)] = std::move(value);
        } else if (action < 9) {
            const int row = pick(static_cast<int>(model.size()));
            // The step number is different each time, so a parameter that ends up on the wrong row
            // is noticed at the end.
            store.SetParam(row, step);
            params[static_cast<std::size_t>(row)] = step;
        } else {
            const int row = pick(static_cast<int>(model.size()));
            store.Erase(row);
            model.erase(model.begin() + row);
            params.erase(params.begin() + row);
        }
    }

    ASSERT_EQ(store.Count(), static_cast<int>(model.size()));
    for (std::size_t row = 0; row < model.size(); ++row) {
        for (int subItem = 0; subItem < 4; ++subItem) {
            const auto& cells = model[row];
            // The model keeps a row only as far as its last cell set; anything beyond that counts
            // as empty, as it must in the store.
            const std::string expected =
                static_cast<std::size_t>(subItem) < cells.size() ? cells[static_cast<std::size_t>(subItem)] : "";
            ASSERT_EQ(store.Cell(static_cast<int>(row), subItem), expected) << "row " << row << " sub-item " << subItem;
        }
        ASSERT_EQ(store.Param(static_cast<int>(row)), params[row]);
    }
}

}  // namespace
}  // namespace win32_testing
