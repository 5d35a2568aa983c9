// The list view: headings, rows read on demand, double-clicks, no sorting.
#include "driver_fixture.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace display::qt::testing {
namespace {

using Kind = Event::Kind;

// Tests drive the list through `driver` and the row source `rows`, then compare what the Qt widget
// shows or what arrives in `sink`. The source is changed first and the driver told after, and the
// view catches up in ProcessEvents, so a check made before that call still sees the old rows. The
// tooltip helpers read QToolTip's state, which is shared by the whole application, so a tooltip
// left over from one case has to be removed before the next case is judged.
class DisplayQtListView : public DriverTest {
protected:
    // The dialog shown with its list and `count` rows.
    QTableView* ShowList(int count) {
        // The dialog starts hidden and is shown after the rows are reported, so the first
        // ProcessEvents delivers both together and the returned view already has its rows.
        // InsertRowsAtTop puts each new row above the last: with a count of 50, row 0 is "Title
        // 49" and row 49 is "Title 0". The result can be null, which callers assert against before
        // using it.
        CreateDialog(false);
        CreateList();
        InsertRowsAtTop(count);
        driver->SetShowState(kDialog, ShowState::Normal);
        ProcessEvents();
        return WidgetOf<QTableView>(kList);
    }

    // The list with the keyboard focus, in the active window, as after a click.
    static void FocusList(QTableView* list) {
        // The window has to be active before the focus is set, because a widget in an inactive
        // window does not report hasFocus. The assertions return from this helper alone, not from
        // the test that called it.
        list->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(list->window()));
        list->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(list->hasFocus());
    }

    // QToolTip::hideText hides the tooltip a moment later; a test needs it gone now.
    static void HideTooltipNow() {
        // topLevelWidgets returns a list by value, so deleting a window does not disturb the loop.
        // Deleting it at once, instead of waiting for the delayed hide, keeps an old tooltip from
        // satisfying the next visibility check.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->windowType() == Qt::ToolTip) {
                delete window;
            }
        }
        ASSERT_FALSE(QToolTip::isVisible());
    }

    // Goes through the model and not the source, so the result is the text after the driver's own
    // conversion: line breaks replaced, long texts cut, controls changed.
    static QString Shown(const QAbstractItemModel* model, int row, int column) {
        return model->data(model->index(row, column), Qt::DisplayRole).toString();
    }

    // The text the tooltip shows on screen, its lines joined again.
    static QString TooltipShows() {
        // QToolTip::text gives back the string as it was set, which may be HTML. Loading it into a
        // document decodes tags and entities to the characters a reader sees. Line breaks are
        // removed with nothing put in their place, so a comparison with the cell's text holds only
        // if the tooltip keeps the spaces next to its breaks.
        QTextDocument document;
        if (Qt::mightBeRichText(QToolTip::text())) {
            document.setHtml(QToolTip::text());
        } else {
            document.setPlainText(QToolTip::text());
        }
        return document.toPlainText().remove(QLatin1Char('\n'));
    }

    // The lines the tooltip's text is shown in.
    static qsizetype TooltipLines() {
        // Counts the breaks written into the tooltip's text, not lines that a label may wrap by
        // itself. The text is read as HTML in every case, and HTML folds a bare newline into a
        // space, so a plain text counts as one line.
        QTextDocument document;
        document.setHtml(QToolTip::text());
        return document.toPlainText().split(QLatin1Char('\n')).size();
    }

    // The tooltip's window, while one is shown.
    static QWidget* TooltipWindow() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // The visibility test matters because a tooltip window can outlive its display for a
            // moment, and its old geometry would then be measured.
            if (window->windowType() == Qt::ToolTip && window->isVisible()) {
                return window;
            }
        }
        return nullptr;
    }

    // Asks for the tooltip at the middle of a cell's visible part.
    static void PointAt(QTableView* list, int row, int column) {
        // Both ends are clamped to the viewport before the middle is taken. With a viewport 550
        // wide and a column from 200 to 600, the ends are 200 and 550 and the point is at x = 375,
        // where the unclamped middle would be 400. The event is sent straight to the viewport, so
        // there is no hover delay and the tooltip can be checked as soon as this returns.
        QHeaderView* header = list->horizontalHeader();
        const int left = std::max(header->sectionViewportPosition(column), 0);
        const int right =
            std::min(header->sectionViewportPosition(column) + header->sectionSize(column), list->viewport()->width());
        const QPoint at((left + right) / 2, list->rowViewportPosition(row) + list->rowHeight(row) / 2);
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
    }

    // The program's list (369 dialog units wide, 553 pixels), narrower
    // than its columns, shown with these rows.
    QTableView* ShowProgramsList(std::vector<std::array<std::string, 3>> shown) {
        // The columns take 200 + 400 + 110 = 710 pixels, so at 553 the list scrolls sideways and
        // the Url column runs past the right edge. The rows are put into the source in one go and
        // reported as a single insert. They stay in `rows.rows`, where tests compare them with
        // what is shown.
        CreateDialog(false);
        CreateList(Rect{10, 10, 10 + 553, 10 + 280});
        rows.rows = std::move(shown);
        driver->RowsInserted(kList, 0, rows.RowCount());
        driver->SetShowState(kDialog, ShowState::Normal);
        ProcessEvents();
        return WidgetOf<QTableView>(kList);
    }
};

// The contrast ratio of two colours (WCAG 2), from their relative luminance.
double ContrastRatio(QRgb a, QRgb b) {
    // Each channel is scaled to 0..1 and its sRGB encoding undone before weighting, since
    // luminance adds up in linear light. Alpha is ignored.
    const auto luminance = [](QRgb colour) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // runs from 1 for equal colours to 21. Black on white gives (1 + 0.05) / (0 + 0.05) = 21; a
    // grey of 128 on white has a luminance of about 0.216 and gives about 3.9.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(DisplayQtListView, HeadingsAreLeftAlignedAtTheGivenWidths) {
    QTableView* list = ShowList(0);
    ASSERT_NE(list, nullptr);
    // The bounds are the outer rectangle of the widget, frame included, with right and bottom
    // turned into a width and a height.
    EXPECT_EQ(list->geometry(), QRect(kListBounds.left, kListBounds.top, kListBounds.Width(), kListBounds.Height()));
    const QAbstractItemModel* model = list->model();
    ASSERT_EQ(model->columnCount(), 3);
    const char* const headings[] = {"Title", "Url", "Last Access"};
    const int widths[] = {200, 400, 110};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), headings[column]);
        EXPECT_EQ(list->horizontalHeader()->sectionSize(column), widths[column]);
        EXPECT_EQ(model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                  (Qt::AlignLeft | Qt::AlignVCenter).toInt());
    }
    EXPECT_TRUE(list->horizontalHeader()->isVisible());
    EXPECT_FALSE(list->verticalHeader()->isVisible()) << "no row numbers";
    EXPECT_FALSE(list->showGrid());
}

TEST_F(DisplayQtListView, ColumnFormatsAlignHeadingAndCells) {
    struct Case {
        ColumnAlignment column;
        Qt::Alignment alignment;
    };
    const Case cases[] = {
        {ColumnAlignment::Left, Qt::AlignLeft | Qt::AlignVCenter},
        {ColumnAlignment::Right, Qt::AlignRight | Qt::AlignVCenter},
        {ColumnAlignment::Center, Qt::AlignHCenter | Qt::AlignVCenter},
    };
    CreateDialog(true);
    WindowDesc desc;
    desc.kind = WindowKind::ListView;
    desc.parent = kDialog;
    desc.bounds = kListBounds;
    desc.visible = true;
    // The row is in the source before the list is created and is not reported through
    // RowsInserted, so the cell checks below also rely on the list counting rows that are there
    // from the start.
    rows.rows = {{"a", "b", "c"}};
    driver->CreateWindow(kList, desc, &rows);
    // Inserted at the front one after the other: the last one ends up first.
    for (const Case& each : cases) {
        driver->InsertColumn(kList, 0, {"Heading", 50, each.column});
    }
    ProcessEvents();
    auto* list = WidgetOf<QTableView>(kList);
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* model = list->model();
    for (int column = 0; column < 3; ++column) {
        // Three inserts at index 0 leave the columns as Center, Right, Left, the reverse of the
        // table: column 0 matches cases[2] and column 2 matches cases[0]. An alignment that stayed
        // with its index and did not move along with its column would show up here.
        const Case& expected = cases[2 - column];
        SCOPED_TRACE(column);
        EXPECT_EQ(model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), expected.alignment.toInt());
        EXPECT_EQ(model->data(model->index(0, column), Qt::TextAlignmentRole).toInt(), expected.alignment.toInt());
    }
}

TEST_F(DisplayQtListView, VisibleRowsShowTheWindowSystemsTexts) {
    QTableView* list = ShowList(50);
    ASSERT_NE(list, nullptr);
    // Changing the source alone does nothing to the view; the RowsChanged call below, whose last
    // row is inclusive, makes it read rows 1 and 2 again.
    rows.rows[1][0] = "Line one\nline two\ttabbed";
    // The literal is split after \x9F because a hex escape takes in all hex digits that follow it,
    // and the "e" of the word would become part of the escape.
    rows.rows[2][0] =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC";
    driver->RowsChanged(kList, 1, 2);
    ProcessEvents();
    const QAbstractItemModel* model = list->model();
    ASSERT_EQ(model->rowCount(), 50);

    // The newest row is on top, and each drawn row shows its own texts.
    const QModelIndex top = list->indexAt(QPoint(5, 2));
    EXPECT_EQ(top.row(), 0);
    EXPECT_EQ(Shown(model, 0, 0), "Title 49");
    EXPECT_EQ(Shown(model, 1, 0), "Line one line two tabbed") << "one line per row";
    EXPECT_EQ(Shown(model, 2, 0), QString::fromUtf8(u8"Grüße — 日本"));
    const int rowHeight = list->visualRect(top).height();
    ASSERT_GT(rowHeight, 0);
    // Starts at row 3 because row 1 is shown differently from its source text and rows 1 and 2
    // have been checked above. Each row is looked up at its vertical middle, computed from the
    // first row's height, so rows of unequal height would soon give a wrong index. The loop ends
    // with the last row whose top is still inside the viewport.
    for (int row = 3; row * rowHeight < list->viewport()->height(); ++row) {
        SCOPED_TRACE(row);
        const QModelIndex drawn = list->indexAt(QPoint(5, row * rowHeight + rowHeight / 2));
        ASSERT_EQ(drawn.row(), row);
        EXPECT_EQ(list->visualRect(drawn).height(), rowHeight) << "one height for all rows";
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(Shown(model, row, column).toStdString(), rows.rows[static_cast<std::size_t>(row)][column]);
        }
    }

    // The window, as an artefact for a person to look at.
    const QImage screenshot = WidgetOf<QWidget>(kDialog)->grab().toImage();
    // The name is relative, so the picture lands in the working directory of the test run, and the
    // test fails if that directory cannot be written to.
    EXPECT_TRUE(screenshot.save("display_qt_window.png"));
    // Sampling every second pixel in both directions is enough to tell a drawn window from a blank
    // one, which would have only a few flat colours, and does a quarter of the work.
    std::set<QRgb> colours;
    for (int y = 0; y < screenshot.height(); y += 2) {
        for (int x = 0; x < screenshot.width(); x += 2) {
            colours.insert(screenshot.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 10u) << "headings and rows drawn";
}

TEST_F(DisplayQtListView, RowsInsertedBeforeShowingCostNothingUntilDrawn) {
    constexpr int kRows = 100'000;
    CreateDialog(false);
    CreateList();
    // Reported one by one at the top, as the program adds them.
    rows.rows.assign(kRows, {"Title", "https://example.org/", "12:00:00 01/02/24"});
    for (int i = 0; i < kRows; ++i) {
        driver->RowsInserted(kList, 0, 1);
    }
    auto* list = WidgetOf<QTableView>(kList);
    ASSERT_NE(list, nullptr);
    ProcessEvents();
    EXPECT_EQ(list->model()->rowCount(), kRows);
    // The row count must come from the reports and RowCount alone. Measuring columns or rows from
    // their contents would read texts here and cost time in proportion to the 300,000 cells.
    EXPECT_EQ(rows.cellTextCalls, 0) << "no text read while the window is hidden";

    driver->SetShowState(kDialog, ShowState::Normal);
    ProcessEvents();
    (void)WidgetOf<QWidget>(kDialog)->grab();
    EXPECT_EQ(list->indexAt(QPoint(5, 2)).row(), 0);
    EXPECT_GT(rows.cellTextCalls, 0);
    // The bound leaves room for several reads of each visible cell during layout and painting, yet
    // is far below the 300,000 reads that a pass over all rows would take.
    EXPECT_LT(rows.cellTextCalls, 1000) << "only the rows on screen are read";
}

TEST_F(DisplayQtListView, ChangesWhileShownReachTheViewInOneBatch) {
    QTableView* list = ShowList(10);
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* model = list->model();
    // The counters tell the two ways of updating apart: an insert keeps the selection and the
    // scroll position, a reset loses them.
    int inserts = 0;
    int resets = 0;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    InsertRowsAtTop(500);
    // The source already has 510 rows at this point. The model has to keep answering 10 until it
    // announces the change, since Qt's views rely on the count and the signals agreeing.
    EXPECT_EQ(model->rowCount(), 10) << "the view hears of the rows at the next event processing";
    ProcessEvents();
    // The 500 reports, all at row 0, describe one block of new rows at 0..499, so a single
    // rowsInserted can announce them. The old row 9 moves to 509 and still shows "Title 0".
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(model->rowCount(), 510);
    EXPECT_EQ(Shown(model, 0, 0), "Title 509");
    EXPECT_EQ(Shown(model, 509, 0), "Title 0");

    // Changed rows are repainted together.
    std::vector<std::pair<int, int>> changed;
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& first, const QModelIndex& last) {
        changed.emplace_back(first.row(), last.row());
    });
    rows.rows[3][0] = "Changed";
    driver->RowsChanged(kList, 3, 4);
    // Reported after rows 3 to 4 but lying above them. The two ranges are merged into their hull,
    // rows 1 to 4, which takes in row 2 although it did not change: a needless repaint there is
    // cheaper than a second signal.
    driver->RowsChanged(kList, 1, 1);
    ProcessEvents();
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{1, 4}}));
    EXPECT_EQ(Shown(model, 3, 0), "Changed");

    // Rows added in two places at once: the view starts over, once.
    InsertRowsAtTop(1);
    rows.rows.push_back({"At the end", "", ""});
    // The index is counted after both changes: the source has 510 + 1 + 1 = 512 rows and the new
    // one is at 511. New rows at 0 and at 511 are not one contiguous block, so they cannot be
    // announced as a single insert. The insert count therefore stays at 1 and one reset covers
    // both.
    driver->RowsInserted(kList, rows.RowCount() - 1, 1);
    ProcessEvents();
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(model->rowCount(), 512);
    EXPECT_EQ(Shown(model, 0, 0), "Title 510");
    EXPECT_EQ(Shown(model, 511, 0), "At the end");
}

TEST_F(DisplayQtListView, DoubleClickAnywhereInTheRowsAreaIsReportedOnceWithItsRow) {
    struct Case {
        const char* where;
        int x;
        int row;  // the row clicked, or -1 for the empty space below the rows
    };
    const Case cases[] = {
        {"on the second row", 300, 1},
        {"on the first row, right of the last column", 720, 0},
        {"below the last row", 300, -1},
    };
    QTableView* list = ShowList(3);
    ASSERT_NE(list, nullptr);
    const int rowHeight = list->visualRect(list->model()->index(0, 0)).height();
    // The click below the rows goes to 5 row heights, two rows clear of the three that exist, and
    // the viewport must reach past that.
    ASSERT_GT(list->viewport()->height(), 6 * rowHeight) << "room below the rows";
    // The columns end at 200 + 400 + 110 = 710, so x = 720 is beside them only if the viewport is
    // wider than that.
    ASSERT_GT(list->viewport()->width(), 720) << "room right of the columns";
    // The driver reports points relative to the list's client area, which starts at the header's
    // top, while Qt's mouse events are relative to the viewport below the header. This offset
    // converts one into the other. Its x is 0 because there is no column of row numbers.
    const QPoint viewportInClient = list->viewport()->geometry().topLeft() - list->contentsRect().topLeft();
    EXPECT_EQ(viewportInClient, QPoint(0, list->horizontalHeader()->height())) << "the header is in the client area";

    for (const Case& each : cases) {
        SCOPED_TRACE(each.where);
        sink.events.clear();
        // With rows 20 high, row 1 is clicked at 1 * 20 + 10 = 30, its middle, and the empty space
        // at 100.
        const QPoint at(each.x, each.row >= 0 ? each.row * rowHeight + rowHeight / 2 : 5 * rowHeight);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        const std::vector<Event> clicks = sink.Of(Kind::DoubleClick);
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(clicks[0].window, kList);
        EXPECT_EQ(QPoint(clicks[0].x, clicks[0].y), at + viewportInClient);
        // What the list view asks to tell its parent which row it was.
        EXPECT_EQ(driver->RowAtPoint(kList, clicks[0].x, clicks[0].y), each.row);
        EXPECT_TRUE(list->viewport()->findChildren<QWidget*>().isEmpty()) << "no editor opens";
        // At x = 720 indexAt is invalid, since no column covers the point, so the selection is
        // checked just for clicks that hit a cell.
        if (list->indexAt(at).isValid()) {
            EXPECT_TRUE(list->selectionModel()->isRowSelected(each.row)) << "the whole row is selected";
        }
    }

    // Only the left button double-clicks the list; the right button's
    // double-click is a notification of its own, which the list does not send.
    sink.events.clear();
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseDClick(list->viewport(), button, Qt::NoModifier, QPoint(300, rowHeight / 2));
    }
    EXPECT_TRUE(sink.Of(Kind::DoubleClick).empty()) << "a right or middle double-click";

    sink.events.clear();
    QTest::mouseDClick(list->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    EXPECT_TRUE(sink.Of(Kind::DoubleClick).empty()) << "the header is not the rows area";
    EXPECT_EQ(driver->RowAtPoint(kList, 20, 5), -1) << "on the header";
    // The y lies 2 pixels into the first row, so it is the negative x alone that must make the
    // answer -1.
    EXPECT_EQ(driver->RowAtPoint(kList, -1, viewportInClient.y() + 2), -1) << "left of the list";
}

TEST_F(DisplayQtListView, HomeAndEndGoToTheFirstAndLastRowWithOrWithoutCtrl) {
    constexpr int kRows = 500;
    QTableView* list = ShowList(kRows);
    ASSERT_NE(list, nullptr);
    FocusList(list);
    const QAbstractItemModel* model = list->model();
    // The centre of the Title cell is tested, so a row cut slightly by the viewport's edge still
    // counts as in view.
    const auto rowIsInView = [&](int row) {
        return list->viewport()->rect().contains(list->visualRect(model->index(row, 0)).center());
    };
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
        bool selects;  // Ctrl moves the current row and leaves the selection as it was
    };
    // The order matters. Plain Home leaves row 0 selected, so the Ctrl+End that follows has a
    // selection to preserve: the current row goes to 499 while the selected row must still be 0.
    const Case cases[] = {
        {Qt::Key_End, Qt::NoModifier, kRows - 1, true},
        {Qt::Key_Home, Qt::NoModifier, 0, true},
        {Qt::Key_End, Qt::ControlModifier, kRows - 1, false},
        {Qt::Key_Home, Qt::ControlModifier, 0, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(QKeySequence(each.key | each.modifiers).toString().toStdString());
        const QModelIndexList selectedBefore = list->selectionModel()->selectedRows();
        QTest::keyClick(list, each.key, each.modifiers);
        EXPECT_EQ(list->currentIndex().row(), each.row);
        EXPECT_TRUE(rowIsInView(each.row)) << "scrolled to the row";
        EXPECT_EQ(list->horizontalScrollBar()->value(), 0) << "not scrolled sideways";
        if (each.selects) {
            // selectedRows reports a row by its cell in column 0, and lists it only when the whole
            // row is selected.
            EXPECT_EQ(list->selectionModel()->selectedRows(), QModelIndexList{model->index(each.row, 0)});
        } else {
            EXPECT_EQ(list->selectionModel()->selectedRows(), selectedBefore);
        }
    }
}

TEST_F(DisplayQtListView, FocusRectangleMarksTheCurrentRowAlsoWhenItIsNotSelected) {
    QTableView* list = ShowList(5);
    ASSERT_NE(list, nullptr);
    FocusList(list);
    const int rowHeight = list->rowHeight(0);
    // The pixels of one row, with the selection cleared so that only the
    // focus rectangle can tell the rows apart.
    const auto rowPixels = [&](int row) {
        list->selectionModel()->clearSelection();
        const QImage shot = list->viewport()->grab().toImage();
        return shot.copy(0, list->rowViewportPosition(row), shot.width(), rowHeight);
    };
    // Ctrl moves the current row without selecting it, which is the state this test is about.
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(list->currentIndex().row(), 4);
    const QImage lastMarked = rowPixels(4);
    const QImage firstUnmarked = rowPixels(0);
    QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(list->currentIndex().row(), 0);
    EXPECT_NE(rowPixels(4), lastMarked) << "the mark left the last row";
    EXPECT_NE(rowPixels(0), firstUnmarked) << "the mark is on the first row";

    // Row 0 is still the current row here, so the two pictures differ in nothing but the list's
    // focus.
    list->clearFocus();
    const QImage unfocused = rowPixels(0);
    FocusList(list);
    EXPECT_NE(rowPixels(0), unfocused) << "marked while the list has the focus only";
}

TEST_F(DisplayQtListView, TooltipShowsTheWholeTextOfACellThatIsCutOrPartlyOutOfView) {
    const std::string longTitle =
        "A page title far too long for its column, cut short with an ellipsis at its end - Example";
    const std::string longUrl =
        "https://www.example.org/a/path/long/enough/to/be/cut/short/in/the/Url/column/of/the/list";
    // The program's list: 369 dialog units wide, 553 pixels.
    CreateDialog(false);
    CreateList(Rect{10, 10, 10 + 553, 10 + 280});
    rows.rows = {{longTitle, "https://a.example/", "12:00:00 01/02/24"}, {"Short", longUrl, "12:00:00 01/02/24"}};
    driver->RowsInserted(kList, 0, 2);
    driver->SetShowState(kDialog, ShowState::Normal);
    ProcessEvents();
    auto* list = WidgetOf<QTableView>(kList);
    ASSERT_NE(list, nullptr);
    QHeaderView* header = list->horizontalHeader();
    // The column ends at 200 + 400 = 600, so this asks for a viewport wider than 500: enough of
    // the address column is in view for a point inside it to be hit.
    ASSERT_LT(header->sectionViewportPosition(1) + header->sectionSize(1), list->viewport()->width() + 100)
        << "the Url column ends past the list's right edge";

    struct Case {
        const char* what;
        int scroll;  // the horizontal scroll position; -1 for the far right
        int row;     // -1: below the rows
        int column;
        const std::string* tooltip;  // nullptr: none
    };
    const std::string shortUrl = "https://a.example/";
    const std::string lastAccess = "12:00:00 01/02/24";
    // A tooltip is due for either of two reasons: the text does not fit its column, or part of the
    // cell is outside the viewport. The short address fits its column and so has a tooltip at
    // scroll position 0 but none at the far right, where its whole cell is in view.
    const Case cases[] = {
        {"a title cut short", 0, 0, 0, &longTitle},
        {"a title that fits", 0, 1, 0, nullptr},
        {"a short address in a column that runs out of view", 0, 0, 1, &shortUrl},
        {"the same address with its column in view", -1, 0, 1, nullptr},
        {"an address cut short", -1, 1, 1, &longUrl},
        {"a time in view", -1, 0, 2, nullptr},
        {"below the rows", 0, -1, 0, nullptr},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        QScrollBar* sideways = list->horizontalScrollBar();
        sideways->setValue(each.scroll < 0 ? sideways->maximum() : each.scroll);
        // The column's middle is used unless it lies beyond the middle of the part in view. In a
        // viewport 550 wide, the Url column at scroll 0 has its middle at 400 but its visible
        // part, 200 to 550, has it at 375, so 375 is taken. At the far right the column starts at
        // 40 and its own middle, 240, is used.
        const int x = header->sectionViewportPosition(each.column) + header->sectionSize(each.column) / 2;
        const int left = std::max(header->sectionViewportPosition(each.column), 0);
        // For the empty space the point is three row heights below the top of row 1, the last row,
        // which leaves two rows' worth of space between them.
        const int y = each.row >= 0 ? list->rowViewportPosition(each.row) + list->rowHeight(0) / 2
                                    : list->rowViewportPosition(1) + 3 * list->rowHeight(0);
        const QPoint at(std::min(x, (left + list->viewport()->width()) / 2), y);
        HideTooltipNow();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        if (each.tooltip != nullptr) {
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(TooltipShows().toStdString(), *each.tooltip);
        } else {
            EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
        }
        // Assistive technologies have the tooltip's text as the cell's description.
        if (each.row >= 0) {
            // Asked for while the scroll position of this case is still set, because the
            // description depends on what is in view just as the tooltip does.
            QAccessibleInterface* cell =
                QAccessible::queryAccessibleInterface(list)->tableInterface()->cellAt(each.row, each.column);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->text(QAccessible::Description).toStdString(),
                      each.tooltip != nullptr ? *each.tooltip : std::string());
        }
    }
    HideTooltipNow();
}

TEST_F(DisplayQtListView, CtrlF1ShowsTheCurrentCellsTooltipUntilAKeyOrEscapeHidesIt) {
    const std::string longTitle =
        "A page title far too long for its column, cut short with an ellipsis at its end - Example";
    QTableView* list = ShowProgramsList(
        {{"Short", "https://a.example/", "12:00:00 01/02/24"}, {longTitle, "https://b.example/", "12:00:00 01/02/24"}});
    ASSERT_NE(list, nullptr);
    FocusList(list);
    HideTooltipNow();
    const auto pressCtrlF1 = [&] { QTest::keyClick(list, Qt::Key_F1, Qt::ControlModifier); };

    // Home makes row 0 the current row, which Ctrl+F1 needs to have a cell to explain.
    QTest::keyClick(list, Qt::Key_Home);
    pressCtrlF1();
    EXPECT_FALSE(QToolTip::isVisible()) << "a title that fits has no tooltip";

    // The cut title's tooltip, just below the cell, for as long as the
    // pointer stays out of the way.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex(), list->model()->index(1, 0));
    pressCtrlF1();
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(TooltipShows().toStdString(), longTitle);
    // visualRect is relative to the viewport while the tooltip is a window placed on the screen,
    // so the cell is moved to screen coordinates before the two are compared.
    const QRect cell = list->visualRect(list->currentIndex()).translated(list->viewport()->mapToGlobal(QPoint(0, 0)));
    const QRect tip = TooltipWindow()->geometry();
    EXPECT_GE(tip.top(), cell.top());
    EXPECT_LE(tip.top(), cell.bottom() + 2 * cell.height());
    EXPECT_LT(std::abs(tip.left() - cell.left()), cell.height()) << tip.left() << " " << cell.left();

    // Escape hides the tooltip and leaves the window; the next one is the
    // dialog's again.
    sink.events.clear();
    // The first Escape must be used up by the tooltip: had it reached the dialog, a KeyDown would
    // be in the sink. The second finds no tooltip and is reported once.
    QTest::keyClick(list, Qt::Key_Escape);
    QTRY_VERIFY(!QToolTip::isVisible());
    EXPECT_TRUE(sink.Of(Kind::KeyDown).empty());
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_EQ(sink.Of(Kind::KeyDown).size(), 1u);
    EXPECT_EQ(sink.Of(Kind::KeyDown)[0].key, Key::Escape);

    // Any other key hides it and does its own work.
    pressCtrlF1();
    ASSERT_TRUE(QToolTip::isVisible());
    // The key must do both things at once. The current row was 1, so after Up it is 0, and a key
    // merely swallowed by the tooltip would leave it at 1.
    QTest::keyClick(list, Qt::Key_Up);
    QTRY_VERIFY(!QToolTip::isVisible());
    EXPECT_EQ(list->currentIndex().row(), 0);
    HideTooltipNow();
}

TEST_F(DisplayQtListView, CtrlPlusSizesEveryColumnToItsShownTexts) {
    const std::string longTitle = "A page title too long for the Title column - Example Pages";
    QTableView* list = ShowProgramsList(
        {{"Short", "https://a.example/", "12:00:00 01/02/24"}, {longTitle, "https://b.example/", "12:00:00 01/02/24"}});
    ASSERT_NE(list, nullptr);
    FocusList(list);
    QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(list)->tableInterface();
    // Makes sure there is something to fix: if the title already fitted, the empty descriptions
    // checked below would prove nothing.
    ASSERT_EQ(cells->cellAt(1, 0)->text(QAccessible::Description).toStdString(), longTitle) << "cut at first";
    QTest::keyClick(list, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        // The column is scrolled to the left edge first because a cell that is partly out of view
        // has a description even when its text fits. Sections later in the row would otherwise
        // fail for their position and not for their width.
        list->horizontalScrollBar()->setValue(list->horizontalHeader()->sectionPosition(column));
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(cells->cellAt(row, column)->text(QAccessible::Description), QString()) << "shown whole";
        }
    }
    EXPECT_LT(list->columnWidth(1), 400) << "narrower where the texts are short";
}

TEST_F(DisplayQtListView, CtrlCCopiesTheSelectedRowsEachALineOfItsCellsWholeTextsTabSeparated) {
    // Longer than Qt is given, with line breaks and tabs that would break
    // the lines and columns.
    const std::string longTitle = std::string(5000, 'a') + "\nline\ttab";
    const QString longShown = QString(5000, QLatin1Char('a')) + QStringLiteral(" line tab");
    QTableView* list = ShowProgramsList({{"First", "https://a.example/", "12:00:00 01/02/24"},
                                         {longTitle, "https://b.example/", "12:01:00 01/02/24"},
                                         {"", "file:///notes.html", "12:02:00 01/02/24"},
                                         {"Fourth", "https://d.example/", "12:03:00 01/02/24"}});
    ASSERT_NE(list, nullptr);
    FocusList(list);
    const auto at = [&](int row, int column) { return list->visualRect(list->model()->index(row, column)).center(); };
    const QString first = QStringLiteral("First\thttps://a.example/\t12:00:00 01/02/24");
    const QString second = longShown + QStringLiteral("\thttps://b.example/\t12:01:00 01/02/24");
    // The empty title still takes its place as a leading tab, so the address stays in the second
    // column when the lines are pasted into a table.
    const QString third = QStringLiteral("\tfile:///notes.html\t12:02:00 01/02/24");
    const QString fourth = QStringLiteral("Fourth\thttps://d.example/\t12:03:00 01/02/24");

    struct Case {
        const char* what;
        std::function<void()> act;
        QString copied;
    };
    // The cases build on one another: the selection and current row left by one are the start of
    // the next, so they cannot be reordered freely.
    const Case cases[] = {
        {"a click on a title", [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at(0, 0)); }, first},
        {"a click on an address: the row all the same",
         [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at(1, 1)); }, second},
        {"Shift+Down twice: the rows top to bottom",
         [&] {
             // Extends from row 1, the row clicked in the case before, to row 3.
             QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
             QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
         },
         second + QLatin1Char('\n') + third + QLatin1Char('\n') + fourth},
        {"Ctrl+clicks, the lower row first",
         [&] {
             // The rows are selected in the order 3, 0 but copied in the order 0, 3, so the copy
             // must sort them and not follow the order of selection.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at(3, 0));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at(0, 2));
         },
         first + QLatin1Char('\n') + fourth},
        {"no row selected: the current row",
         [&] {
             // The second click, with Ctrl, takes row 2 out of the selection again but leaves it
             // the current row, which is what the copy must then fall back to.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at(2, 0));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at(2, 0));
             ASSERT_FALSE(list->selectionModel()->hasSelection());
         },
         third},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Cleared so that a copy which does nothing is caught and does not pass on the text of the
        // case before.
        QGuiApplication::clipboard()->clear();
        each.act();
        QTest::keySequence(list, QKeySequence::Copy);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), each.copied);
    }
}

TEST_F(DisplayQtListView, ClicksAndRowMovesScrollNeverSideways) {
    std::vector<std::array<std::string, 3>> shown;
    for (int i = 0; i < 100; ++i) {
        shown.push_back(
            {"Title " + std::to_string(i), "https://example.org/" + std::to_string(i), "12:00:00 01/02/24"});
    }
    QTableView* list = ShowProgramsList(std::move(shown));
    ASSERT_NE(list, nullptr);
    FocusList(list);
    QScrollBar* sideways = list->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0) << "the columns are wider than the list";
    const QAbstractItemModel* model = list->model();
    // Stricter than a test of the middle: the top and bottom of the row must both be inside, so a
    // row left half hidden at the edge fails.
    const auto rowIsInView = [&](int row) {
        const QRect cell = list->visualRect(model->index(row, 0));
        return cell.top() >= 0 && cell.bottom() < list->viewport()->height();
    };

    struct Case {
        const char* what;
        int scroll;  // the sideways position before; -1 for the far right
        int column;  // the cell clicked in the third row, or -1 for the key
        Qt::Key key;
        int row;  // the current row after
    };
    // The two clicks come first, while the list is still at its top and the third row is in view;
    // End moves the list down afterwards. Page Up has no expected row because it depends on how
    // many rows fit in the viewport.
    const Case cases[] = {
        {"a click on an address that runs out of view", 0, 1, Qt::Key_unknown, 2},
        {"a click on a title partly scrolled out of view", -1, 0, Qt::Key_unknown, 2},
        {"End with the titles scrolled out of view", -1, -1, Qt::Key_End, 99},
        {"Page Up with the titles scrolled out of view", -1, -1, Qt::Key_PageUp, -1},
        {"Home with the addresses scrolled out of view", 0, -1, Qt::Key_Home, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const int position = each.scroll < 0 ? sideways->maximum() : each.scroll;
        sideways->setValue(position);
        if (each.column >= 0) {
            QHeaderView* header = list->horizontalHeader();
            const int left = std::max(header->sectionViewportPosition(each.column), 0);
            const int right = std::min(header->sectionViewportPosition(each.column) + header->sectionSize(each.column),
                                       list->viewport()->width());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint((left + right) / 2, list->rowViewportPosition(2) + 2));
            // A view scrolls to a clicked cell once no double-click can follow.
            QTest::qWait(QApplication::doubleClickInterval() + 200);
        } else {
            QTest::keyClick(list, each.key);
        }
        if (each.row >= 0) {
            EXPECT_EQ(list->currentIndex().row(), each.row);
        }
        EXPECT_TRUE(rowIsInView(list->currentIndex().row())) << "scrolled to the row";
        EXPECT_EQ(sideways->value(), position) << "not scrolled sideways";
        // The header keeps an offset of its own. It could drift from the scroll bar's value and
        // leave headings over the wrong columns, so it is checked separately.
        EXPECT_EQ(list->horizontalHeader()->offset(), position) << "the headings stay over their columns";
    }

    // Left and Right scroll the columns; the current row stays.
    sideways->setValue(0);
    // Home, the last case above, left row 0 current. Left and Right must move the scroll bar and
    // not the current cell.
    const int current = list->currentIndex().row();
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_GT(sideways->value(), 0);
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(sideways->value(), 0);
    EXPECT_EQ(list->currentIndex().row(), current);
}

TEST_F(DisplayQtListView, ACutTitleEndsWithItsEllipsisWhereItsReadingEnds) {
    struct Case {
        const char* what;
        const char8_t* title;  // long enough to be cut in the Title column
        // Follows the text's first character with a strong direction. Digits, a colon and spaces
        // have none, so the Hebrew title that starts with a year still reads right to left and is
        // cut at its left; the Latin name in front makes the mostly Arabic title read left to
        // right.
        bool ellipsisOnTheLeft;
    };
    const Case cases[] = {
        {"Latin", u8"The whole history of the web browser, from the first one to today - Example Articles", false},
        {"Arabic", u8"ويكيبيديا، الموسوعة الحرة التي يستطيع الجميع تحريرها، تاريخ متصفح الويب من أوله إلى اليوم", true},
        {"Hebrew", u8"ויקיפדיה, האנציקלופדיה החופשית שכל אחד יכול לערוך, תולדות דפדפן האינטרנט מראשיתו ועד היום", true},
        {"Hebrew after digits and punctuation",
         u8"2024: ויקיפדיה, האנציקלופדיה החופשית שכל אחד יכול לערוך, תולדות דפדפן האינטרנט מראשיתו", true},
        {"a Latin name, then Arabic", u8"YouTube - ويكيبيديا، الموسوعة الحرة التي يستطيع الجميع تحريرها، تاريخ", false},
    };
    std::vector<std::array<std::string, 3>> shown;
    for (const Case& each : cases) {
        shown.push_back({reinterpret_cast<const char*>(each.title), "https://example.org/", "12:00:00 01/02/24"});
    }
    QTableView* list = ShowProgramsList(shown);
    ASSERT_NE(list, nullptr);
    const QImage drawn = list->viewport()->grab().toImage();
    // The picture is in device pixels and the view's geometry in logical ones, so coordinates are
    // multiplied by this before a pixel is read.
    const double scale = drawn.devicePixelRatio();
    // The ellipsis is three dots on the line: its ink is far lower than a
    // letter's. Each end of the text's ink, as wide as the dots' ink, is
    // measured.
    const int ellipsis = QFontMetrics(list->font()).boundingRect(QChar(0x2026)).width() - 1;
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const Case& each = cases[row];
        SCOPED_TRACE(each.what);
        const QModelIndex cell = list->model()->index(static_cast<int>(row), 0);
        // The delegate's width for the whole text must be at least the column's. A title that
        // fitted would have no ellipsis to look for.
        ASSERT_FALSE(list->itemDelegate()->sizeHint(QStyleOptionViewItem(), cell).width() < list->columnWidth(0))
            << "not cut";
        // Leaves out one pixel on each side, where a border or the neighbouring cell could count
        // as ink.
        const QRect area = list->visualRect(cell).adjusted(1, 1, -1, -1);
        const auto inked = [&](int x, int y) {
            return qGray(drawn.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale))) < 128;
        };
        // The two bounds start swapped, so the first inked pixel sets both. With no ink at all
        // left stays greater than right and the assertion below the loop fails.
        int left = area.right();
        int right = area.left();
        for (int x = area.left(); x <= area.right(); ++x) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                if (inked(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_LT(left + 3 * ellipsis, right) << "the text is drawn";
        const auto inkHeight = [&](int from, int to) {
            int top = area.bottom();
            int bottom = area.top();
            for (int x = from; x <= to; ++x) {
                for (int y = area.top(); y <= area.bottom(); ++y) {
                    if (inked(x, y)) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
            }
            // With no ink in the strip, top and bottom keep their swapped starting values and the
            // difference is negative; it is raised to 0.
            return std::max(bottom - top + 1, 0);
        };
        const int leftEnd = inkHeight(left, left + ellipsis - 1);
        const int rightEnd = inkHeight(right - ellipsis + 1, right);
        if (each.ellipsisOnTheLeft) {
            // The factor of two leaves room for antialiasing and short letters: dots 2 pixels high
            // against letters 10 high give 4 < 10.
            EXPECT_LT(2 * leftEnd, rightEnd) << "ink heights at the left end " << leftEnd << ", the right " << rightEnd;
        } else {
            EXPECT_LT(2 * rightEnd, leftEnd) << "ink heights at the left end " << leftEnd << ", the right " << rightEnd;
        }
    }
}

TEST_F(DisplayQtListView, AVeryLongTextIsShownCutWithAnEllipsis) {
    // What Qt is given of a cell: at most a few thousand code units, cut
    // after whole characters; the window system keeps the whole text.
    constexpr qsizetype kMostShown = 4096;
    const QString ellipsis(QChar(0x2026));
    const std::string smiley = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 code units
    const std::string kanji = "\xE6\x97\xA5";       // U+65E5, three bytes of UTF-8
    const auto repeat = [](const std::string& piece, std::size_t times) {
        std::string text;
        text.reserve(piece.size() * times);
        for (std::size_t i = 0; i < times; ++i) {
            text += piece;
        }
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
    };
    // With 4,094 letters in front, the first smiley takes units 4,094 and 4,095, and the cut after
    // 4,095 units would split it, so it is dropped and 4,095 units are shown with the ellipsis.
    // With 4,093 letters it just fits and the result is the full 4,096. The three-byte characters
    // catch a limit applied to bytes: 4,096 bytes would hold just 1,365 of them.
    const Case cases[] = {
        {"an address of 32 MiB", "https://example.org/?q=" + std::string(32u << 20, 'a')},
        {"a smiley across the cut", std::string(kMostShown - 2, 'a') + repeat(smiley, 10)},
        {"a smiley just before the cut", std::string(kMostShown - 3, 'a') + repeat(smiley, 10)},
        {"text of three bytes a character", repeat(kanji, 3 * kMostShown)},
        {"invalid UTF-8", std::string(3 * kMostShown, '\xFF')},
    };
    std::vector<std::array<std::string, 3>> shown;
    for (const Case& each : cases) {
        shown.push_back({"Title", each.text, "12:00:00 01/02/24"});
    }
    QTableView* list = ShowProgramsList(std::move(shown));
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        SCOPED_TRACE(cases[row].what);
        const QString text = Shown(model, row, 1);
        EXPECT_LE(text.size(), kMostShown);
        // A character of two units that does not fit costs one unit, which gives 4,095; the bound
        // allows one more.
        EXPECT_GE(text.size(), kMostShown - 2) << "as much as the bound allows";
        ASSERT_TRUE(text.endsWith(ellipsis));
        const QString kept = text.chopped(1);
        for (qsizetype i = 0; i < kept.size(); ++i) {
            // A high surrogate must be followed by a low one and a low one preceded by a high one.
            // The checks at both ends keep the neighbour's index inside the text, and the one at
            // the end is what finds a pair split by the cut.
            ASSERT_FALSE(kept[i].isHighSurrogate() && (i + 1 == kept.size() || !kept[i + 1].isLowSurrogate()))
                << "half a surrogate pair at " << i;
            ASSERT_FALSE(kept[i].isLowSurrogate() && (i == 0 || !kept[i - 1].isHighSurrogate()))
                << "half a surrogate pair at " << i;
        }
        const std::string utf8 = kept.toStdString();
        // Row 4 is invalid UTF-8. Its bytes are decoded to replacement characters, which do not
        // encode back to the same bytes, so a comparison with the source cannot hold there.
        if (row != 4) {
            EXPECT_EQ(cases[row].text.compare(0, utf8.size(), utf8), 0) << "the text's own start";
        }
        EXPECT_EQ(rows.rows[static_cast<std::size_t>(row)][1], cases[row].text) << "the window system's text is whole";
    }

    // Painted, measured and pointed at: every row is on screen.
    ASSERT_TRUE(list->viewport()->rect().contains(list->visualRect(model->index(4, 1)).topLeft()));
    const QImage painted = list->viewport()->grab().toImage();
    EXPECT_FALSE(painted.isNull());
    const QSize measured = list->sizeHintForIndex(model->index(0, 1));
    // The upper bound allows almost 49 pixels for each of the 4,096 units. Measuring the address's
    // whole 33,554,432 letters would go far past it.
    EXPECT_GT(measured.width(), 1000);
    EXPECT_LT(measured.width(), 200'000) << "measured from the cut text";
    EXPECT_LT(measured.height(), 100);
    HideTooltipNow();
    PointAt(list, 0, 1);
    EXPECT_TRUE(QToolTip::isVisible());
    // The 100 extra characters are room for the markup and line breaks a tooltip may add to the
    // cut text.
    EXPECT_LT(QToolTip::text().size(), kMostShown + 100);
    HideTooltipNow();
}

// A cell's text is one line, and its bidirectional controls cannot reorder
// the rest of it: an override turned into an isolate lays the text out in
// its direction without turning its characters around.
TEST_F(DisplayQtListView, ACellsControlsNeitherHideNorReorderTheRestOfIt) {
    const std::string spoof = "https://evil.example/\u202Emoc.knab.www//:sptth";  // reads as another URL
    struct Case {
        const char* what;
        std::string text;
        QString shown;
    };
    // Each control is replaced by one character, so the text keeps its length: U+202A and U+202D
    // become the left-to-right isolate U+2066, U+202B and U+202E the right-to-left isolate U+2067,
    // and U+202C, which ends them, becomes U+2069. Breaks, separators and tabs become one space
    // each, while isolates and marks already in a text are kept.
    const Case cases[] = {
        {"a URL with a right-to-left override", spoof,
         QString::fromUtf8("https://evil.example/\u2067moc.knab.www//:sptth")},
        {"embeddings and their end", "a\u202Ab\u202Cc\u202Bd\u202De\u202C",
         QString::fromUtf8("a\u2066b\u2069c\u2067d\u2066e\u2069")},
        {"line and paragraph separators", "First part\u2028hidden\u2029rest\u0085end",
         QStringLiteral("First part hidden rest end")},
        {"control characters", "a\tb\nc\rd", QStringLiteral("a b c d")},
        {"isolates and marks stay", "\u2068\u05D0\u2069\u200F", QString::fromUtf8("\u2068\u05D0\u2069\u200F")},
    };
    std::vector<std::array<std::string, 3>> rowsShown;
    for (const Case& each : cases) {
        rowsShown.push_back({each.text, each.text, "12:00:00 01/02/24"});
    }
    QTableView* list = ShowProgramsList(std::move(rowsShown));
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        SCOPED_TRACE(cases[row].what);
        EXPECT_EQ(Shown(model, row, 0), cases[row].shown);
        EXPECT_EQ(Shown(model, row, 1), cases[row].shown);
    }

    // As Qt lays out the URL's cell: "moc" left of "sptth", in the order
    // the characters are stored.
    const QString url = Shown(model, 0, 1);
    QTextLayout layout(url, list->font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough for the whole URL to stay on the first line, the one line that is laid out and
    // examined here.
    line.setLineWidth(100000);
    layout.endLayout();
    const int start = static_cast<int>(url.indexOf(QStringLiteral("moc")));
    const int end = static_cast<int>(url.indexOf(QStringLiteral("sptth")));
    ASSERT_GT(start, 0);
    // Under an override the letters would run from right to left, and "moc", which is stored
    // first, would be drawn to the right of "sptth". Inside an isolate the Latin letters keep
    // their own direction, so the stored order is also the order on screen.
    EXPECT_LT(line.cursorToX(start), line.cursorToX(end)) << "the text after the control is turned around";
}

TEST_F(DisplayQtListView, TooltipOfALongTextIsWrappedCutWithAnEllipsisAndOnTheScreen) {
    std::string title;
    // Adds 22 characters at a time and stops at 5,412, beyond what the model hands to Qt, so the
    // tooltip has to cut it.
    while (title.size() < 5400) {
        title += "A title of many words ";
    }
    // Without a space to break at, this text tests that lines are also broken inside a word;
    // otherwise the tooltip would be wider than the screen.
    const std::string url = "https://www.example.org/search?q=" + std::string(3000, 'x');
    // The tags and the entity have to appear as typed. If the tooltip took them for HTML, they
    // would be missing from what TooltipShows returns.
    const std::string markup = "<b>Bold</b> &amp; a title that looks like markup, too long for its column";
    struct Case {
        const char* what;
        int row;
        int column;
    };
    const Case cases[] = {
        {"a title of 5,400 characters", 0, 0},
        {"an address of 3,000 characters without a space", 1, 1},
        {"a title that looks like markup", 2, 0},
    };
    QTableView* list = ShowProgramsList({{title, "https://a.example/", "12:00:00 01/02/24"},
                                         {"Short", url, "12:00:00 01/02/24"},
                                         {markup, "https://b.example/", "12:00:00 01/02/24"}});
    ASSERT_NE(list, nullptr);
    const QRect screen = list->screen()->availableGeometry();
    const QString ellipsis(QChar(0x2026));
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const QString text = QString::fromStdString(rows.rows[static_cast<std::size_t>(each.row)][each.column]);
        HideTooltipNow();
        PointAt(list, each.row, each.column);
        ASSERT_TRUE(QToolTip::isVisible());
        const QWidget* tooltip = TooltipWindow();
        ASSERT_NE(tooltip, nullptr);
        EXPECT_TRUE(screen.contains(tooltip->geometry()))
            << "the tooltip at " << tooltip->x() << "," << tooltip->y() << " is " << tooltip->width() << " by "
            << tooltip->height() << " on a screen of " << screen.width() << " by " << screen.height();
        const QString shows = TooltipShows();
        // The markup title is short enough to be shown whole, so the checks for wrapping and the
        // ellipsis below do not apply to it.
        if (text.size() < 200) {
            EXPECT_EQ(shows, text) << "shown as it is";
            continue;
        }
        EXPECT_LT(tooltip->height(), screen.height() / 2);
        EXPECT_GT(tooltip->height(), 3 * tooltip->fontMetrics().height()) << "wrapped";
        EXPECT_LE(TooltipLines(), 12) << "in at most 12 lines";
        ASSERT_TRUE(shows.endsWith(ellipsis)) << shows.toStdString();
        // Compares the joined lines with the start of the cell's text. Characters lost, added or
        // repeated at a line break would make the two differ from that place on.
        EXPECT_TRUE(text.startsWith(shows.chopped(1))) << shows.toStdString();
    }
    HideTooltipNow();
}

TEST_F(DisplayQtListView, FocusRectangleStandsOutThreeToOneFromTheRowInLightAndDarkPalettes) {
    QTableView* list = ShowList(5);  // Qt starts with the first window
    ASSERT_NE(list, nullptr);
    FocusList(list);
    // A palette of the given colours for the rows.
    const auto rowsPalette = [](QColor base, QColor text, QColor highlight, QColor highlightedText) {
        QPalette palette = QApplication::palette();
        // Both groups are set so that the colours do not depend on whether the window is active
        // when the picture is taken.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Base, base);
            palette.setColor(group, QPalette::Text, text);
            palette.setColor(group, QPalette::Highlight, highlight);
            palette.setColor(group, QPalette::HighlightedText, highlightedText);
        }
        return palette;
    };
    struct Case {
        const char* what;
        QPalette palette;
    };
    const Case cases[] = {
        {"the style's own light palette", QApplication::style()->standardPalette()},
        {"a light palette with a pale highlight", rowsPalette("#ffffff", "#232629", "#3daee9", "#ffffff")},
        {"a dark palette", rowsPalette("#1b1e20", "#fcfcfc", "#3daee9", "#fcfcfc")},
        {"a dark palette with a deep highlight", rowsPalette("#202020", "#e0e0e0", "#0b3d91", "#ffffff")},
    };
    const QAbstractItemModel* model = list->model();
    // A point of the row's background: the right end of the Url column,
    // past its text; the focus rectangle's edges above and below it.
    const int x = list->columnViewportPosition(1) + list->columnWidth(1) - 20;
    const int top = list->rowViewportPosition(1);
    const int bottom = top + list->rowHeight(1) - 1;
    for (const Case& each : cases) {
        for (bool selected : {false, true}) {
            SCOPED_TRACE(std::string(each.what) + (selected ? ", a selected row" : ", a row not selected"));
            list->setPalette(each.palette);
            list->selectionModel()->clearSelection();
            // NoUpdate moves the current row without selecting it, so the rectangle is drawn on
            // the base colour; Rows with Select draws it on the highlight. The background is read
            // from the same row, so the ratio is taken against the colour actually behind the
            // rectangle.
            list->selectionModel()->setCurrentIndex(
                model->index(1, 0),
                selected ? QItemSelectionModel::Rows | QItemSelectionModel::Select : QItemSelectionModel::NoUpdate);
            const QImage shot = list->viewport()->grab().toImage();
            const QRgb background = shot.pixel(x, (top + bottom) / 2);
            for (int y : {top, bottom}) {
                const double ratio = ContrastRatio(shot.pixel(x, y), background);
                EXPECT_GE(ratio, 3.0) << "the edge at " << y << " is " << std::hex << shot.pixel(x, y) << " on "
                                      << background;
            }
        }
    }
}

TEST_F(DisplayQtListView, AssistiveTechnologiesFindEachColumnsHeadingAlsoWithNoRow) {
    // What a screen reader asks of a table: a column's heading through the
    // first row's cell (AT-SPI's GetColumnHeader), the cells by row and
    // column, and each item's place among the table's children, by which
    // the view reports the focused and the selected cells.
    const char* const headings[] = {"Title", "Url", "Last Access"};
    for (int count : {0, 3}) {
        SCOPED_TRACE(count == 0 ? "an empty list" : "a list with rows");
        QTableView* list = ShowList(count);
        ASSERT_NE(list, nullptr);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(table, nullptr);
        QAccessibleTableInterface* cells = table->tableInterface();
        ASSERT_NE(cells, nullptr);
        EXPECT_EQ(table->role(), QAccessible::Table);
        EXPECT_EQ(cells->rowCount(), count);
        ASSERT_EQ(cells->columnCount(), 3);
        for (int column = 0; column < 3; ++column) {
            SCOPED_TRACE(headings[column]);
            // Must exist even in the empty list, where there is no row 0, because a screen reader
            // has no other way here to get to the heading.
            QAccessibleInterface* first = cells->cellAt(0, column);
            ASSERT_NE(first, nullptr);
            ASSERT_NE(first->tableCellInterface(), nullptr);
            const QList<QAccessibleInterface*> heading = first->tableCellInterface()->columnHeaderCells();
            ASSERT_EQ(heading.size(), 1);
            EXPECT_EQ(heading[0]->role(), QAccessible::ColumnHeader);
            EXPECT_EQ(heading[0]->text(QAccessible::Name), headings[column]);
            EXPECT_EQ(table->indexOfChild(heading[0]), column);
            EXPECT_EQ(cells->columnDescription(column), headings[column]);
        }
        for (int row = 0; row < count; ++row) {
            for (int column = 0; column < 3; ++column) {
                QAccessibleInterface* cell = cells->cellAt(row, column);
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(cell->text(QAccessible::Name), Shown(list->model(), row, column));
                EXPECT_EQ(cell->rect(), list->visualRect(list->model()->index(row, column))
                                            .translated(list->viewport()->mapToGlobal(QPoint(0, 0))));
                const int index = table->indexOfChild(cell);
                // Headings are children 0 to 2 and the rows follow: the cell in row 1, column 2 is
                // child (1 + 1) * 3 + 2 = 8.
                EXPECT_EQ(index, (row + 1) * 3 + column) << "the headings' row, then the rows";
                // Compares pointers, not contents: asking again must return the same object, or a
                // client holding on to a cell could not recognise it.
                EXPECT_EQ(table->child(index), cell) << "one lasting item for each cell";
            }
        }
        // With three rows, row 3 has no cell and null is expected. With none, the count is 0 and
        // cellAt(0, 0) must not be null, the exception the heading lookup above depends on.
        EXPECT_EQ(cells->cellAt(count, 0) == nullptr, count > 0) << "no cell past the last row";
        if (count > 0) {
            list->selectRow(1);
            EXPECT_EQ(cells->selectedRows(), QList<int>{1});
            EXPECT_TRUE(cells->cellAt(1, 2)->state().selected) << "the whole row";
            EXPECT_TRUE(cells->cellAt(1, list->currentIndex().column())->state().focused);
        }
        // The next round creates the dialog and the list again under the same window handles, so
        // the old ones have to be gone first.
        driver->DestroyWindow(kDialog);
        ProcessEvents();
    }
}

TEST_F(DisplayQtListView, RemovedRowsLeaveTheView) {
    QTableView* list = ShowList(20);
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* model = list->model();
    // The row taken out is "Title 14". Row 4 above it keeps "Title 15", and "Title 13" moves up
    // from row 6 to row 5.
    rows.rows.erase(rows.rows.begin() + 5);
    driver->RowsRemoved(kList, 5, 1);
    ProcessEvents();
    ASSERT_EQ(model->rowCount(), 19);
    EXPECT_EQ(Shown(model, 4, 0), "Title 15");
    EXPECT_EQ(Shown(model, 5, 0), "Title 13");

    // Emptied and filled again, as a list is refreshed.
    rows.rows.clear();
    // The removal and the two inserts are reported before events are processed, so the view has to
    // come out right from the whole series at once. The 19 is the count left after the first
    // removal.
    driver->RowsRemoved(kList, 0, 19);
    InsertRowsAtTop(2);
    ProcessEvents();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(Shown(model, 0, 0), "Title 1");
}

TEST_F(DisplayQtListView, HeadingClickChangesNeitherOrderNorColumns) {
    QTableView* list = ShowList(5);
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* model = list->model();
    QHeaderView* header = list->horizontalHeader();
    // Column 0 is clicked twice, with another column between, since a sorting header often
    // reverses its order on a repeated click.
    for (int column : {0, 1, 0}) {
        const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    }
    ProcessEvents();
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(Shown(model, row, 0).toStdString(), rows.rows[static_cast<std::size_t>(row)][0]);
        EXPECT_EQ(Shown(model, row, 0), QString("Title %1").arg(4 - row));
    }
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(header->visualIndex(column), column);
    }
    EXPECT_FALSE(header->isSortIndicatorShown());
}

TEST_F(DisplayQtListView, ListDestroyedFromItsOwnDoubleClickReadsNoMoreRows) {
    QTableView* list = ShowList(5);
    ASSERT_NE(list, nullptr);
    sink.onEvent = [&](const Event& event) {
        if (event.kind == Kind::DoubleClick) {
            // Runs inside the list's own mouse event handling, so the driver has to cope with the
            // list going away while its code is still on the call stack. The test does not touch
            // `list` after this.
            driver->DestroyWindow(kList);
            rows.rows.clear();  // the window system frees the rows with the list
        }
    };
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    ASSERT_EQ(sink.Of(Kind::DoubleClick).size(), 1u);
    EXPECT_EQ(FindWidget(kList), nullptr);
    // Set back to zero because painting the list before the click has read texts. From here on a
    // read would reach rows that no longer exist.
    rows.cellTextCalls = 0;
    driver->RowsInserted(kList, 0, 1);  // a late report changes nothing
    ProcessEvents();
    (void)WidgetOf<QWidget>(kDialog)->grab();
    EXPECT_EQ(rows.cellTextCalls, 0);
}

}  // namespace
}  // namespace display::qt::testing
