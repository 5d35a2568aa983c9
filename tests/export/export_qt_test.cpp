// A real double-click in the real window, under Qt's offscreen platform.
#include "VelmoraApp.h"
#include "display_binding.h"
#include "display_qt.h"
#include "resource.h"
#include "scratch.h"
#include "scripted_history.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
constexpr ULONGLONG k2024 = 133485408000000000ULL;  // 2024-01-01 00:00:00 UTC

// Ends the dialog when it goes, however the test's step returns: a failed
// ASSERT returns early, and the modal loop would wait for input for ever.
class EndsTheDialog {
public:
    explicit EndsTheDialog(HWND dialog) : m_dialog(dialog) {}
    ~EndsTheDialog() { EndDialog(m_dialog, IDCANCEL); }
    EndsTheDialog(const EndsTheDialog&) = delete;
    EndsTheDialog& operator=(const EndsTheDialog&) = delete;

private:
    HWND m_dialog;
};

TEST(ExportRealWindow, ADoubleClickOnARowOrOnEmptySpaceSaves) {
    const fixture::ScopedTimeZone zone("UTC");
    fixture::ScratchWorkingDirectory dir;
    ScriptedHistoryService service(
        HistoryScript{.records = {
                          {u"https://first.example/", u"First", k2024, k2024, 0},
                          {u"https://second.example/", u"", k2024 + 61 * kTicksPerSecond, k2024, 0},
                      }});
    SetDisplayDriver(display::CreateDriver());

    std::vector<std::string> saved;
    QTimer::singleShot(0, [&] {
        const HWND dialog = AfxGetMainWnd()->m_hWnd;
        const EndsTheDialog end(dialog);
        const HWND list = GetDlgItem(dialog, IDC_HISTORY_LIST);
        auto* view =
            qobject_cast<QAbstractItemView*>(display::qt::FindWidget(reinterpret_cast<display::WindowId>(list)));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        ASSERT_EQ(view->model()->rowCount(), 2);

        const QPoint onRow = view->visualRect(view->model()->index(1, 0)).center();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, onRow);
        saved.push_back(dir.Read("history.txt"));
        std::remove("history.txt");

        const QPoint belowRows(20, view->viewport()->height() - 4);
        ASSERT_FALSE(view->indexAt(belowRows).isValid());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, belowRows);
        saved.push_back(dir.Read("history.txt"));
    });
    EXPECT_EQ(theApp.InitInstance(), FALSE);
    SetDisplayDriver(nullptr);  // Qt ends while the process is still whole

    const std::string expected =
        "https://second.example/\r\n00:01:01 01/01/24\r\n\r\n"
        "First\r\nhttps://first.example/\r\n00:00:00 01/01/24\r\n\r\n";
    EXPECT_EQ(saved, (std::vector<std::string>{expected, expected}));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
