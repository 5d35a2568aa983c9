#include "export_fixture.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

struct RecordCase {
    const char* name;
    Row row;
    std::string bytes;
};

const std::vector<RecordCase>& RecordCases() {
    static const std::vector<RecordCase> cases = {
        {"a two-byte title is written",
         {"\xC3\xA9", "https://e.example/", "10:00:00 01/02/24"},
         "\xC3\xA9\r\nhttps://e.example/\r\n10:00:00 01/02/24\r\n\r\n"},
        {"an empty title is left out",
         {"", "https://empty.example/", "11:00:00 01/02/24"},
         "https://empty.example/\r\n11:00:00 01/02/24\r\n\r\n"},
        {"a one-byte title is left out",
         {"x", "https://x.example/", "12:00:00 01/02/24"},
         "https://x.example/\r\n12:00:00 01/02/24\r\n\r\n"},
        {"an empty URL keeps its line", {"No URL", "", "13:00:00 01/02/24"}, "No URL\r\n\r\n13:00:00 01/02/24\r\n\r\n"},
        {"an empty date keeps its line",
         {"No date", "https://d.example/", ""},
         "No date\r\nhttps://d.example/\r\n\r\n\r\n"},
        {"CR and LF inside a title are written unchanged",
         {"a\r\nb\nc\r", "https://crlf.example/", "14:00:00 01/02/24"},
         "a\r\nb\nc\r\r\nhttps://crlf.example/\r\n14:00:00 01/02/24\r\n\r\n"},
    };
    return cases;
}

TEST(ExportSave, WritesEachRowAsItsRecord) {
    for (const RecordCase& c : RecordCases()) {
        SCOPED_TRACE(c.name);
        fixture::ScratchWorkingDirectory dir;
        const DialogRun run = RunDialog({c.row}, [](DialogRun& r) { DoubleClickList(r, 0); });
        EXPECT_EQ(dir.Read("history.txt"), c.bytes);
        EXPECT_TRUE(run.boxes.empty()) << "a successful save is silent";
    }
}

TEST(ExportSave, RecordsFollowTheListFromTheTopAndNothingFollowsTheLast) {
    fixture::ScratchWorkingDirectory dir;
    std::vector<Row> rows;
    std::string expected;
    for (const RecordCase& c : RecordCases()) {
        rows.push_back(c.row);
        expected += c.bytes;
    }
    RunDialog(rows, [](DialogRun& r) { DoubleClickList(r, 3); });
    EXPECT_EQ(dir.Read("history.txt"), expected);
    ASSERT_GE(expected.size(), 4u);
    EXPECT_EQ(expected.substr(expected.size() - 4), "\r\n\r\n");
}

TEST(ExportSave, EveryDoubleClickRewritesTheWholeFile) {
    fixture::ScratchWorkingDirectory dir;
    dir.Write("history.txt", std::string(100000, 'o'));  // longer than the new content
    const std::vector<Row> rows = {{"Title", "https://t.example/", "09:00:00 01/02/24"}};
    std::vector<std::string> contents;
    RunDialog(rows, [&](DialogRun& r) {
        DoubleClickList(r, 0);  // on a row
        contents.push_back(dir.Read("history.txt"));
        DoubleClickList(r, -1);  // on empty space below the rows
        contents.push_back(dir.Read("history.txt"));
    });
    const std::string expected = "Title\r\nhttps://t.example/\r\n09:00:00 01/02/24\r\n\r\n";
    EXPECT_EQ(contents, (std::vector<std::string>{expected, expected}));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"history.txt"});
}

TEST(ExportSave, AnEmptyListGivesAnEmptyFile) {
    fixture::ScratchWorkingDirectory dir;
    dir.Write("history.txt", "old");
    RunDialog({}, [](DialogRun& r) { DoubleClickList(r, -1); });
    EXPECT_EQ(dir.Read("history.txt"), "");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"history.txt"});
}

TEST(ExportSave, OnlyTheListsNotificationSaves) {
    fixture::ScratchWorkingDirectory dir;
    LRESULT fromList = -1;
    RunDialog({{"T", "https://u.example/", "d"}}, [&](DialogRun& r) {
        SendDoubleClickNotification(r, IDC_HISTORY_LIST + 1);
        EXPECT_TRUE(dir.Entries().empty()) << "a notification from another control saved";
        fromList = SendDoubleClickNotification(r, IDC_HISTORY_LIST);
    });
    EXPECT_EQ(fromList, 0);
    EXPECT_EQ(dir.Read("history.txt"), "https://u.example/\r\nd\r\n\r\n");
}

// ---- Failures: the old history.txt stays as it was, and one message box says why.

const std::string kOldContent = "old history\r\nkept byte for byte\r\n\r\n";

std::vector<Row> ManyRows(int count) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({"Title " + std::to_string(i),
                        "https://many.example/" + std::to_string(i) + std::string(100, 'p'), "10:00:00 01/02/24"});
    return rows;
}

// Checks the outcome in the process that ran the export: one message box,
// captioned as the program, that names what failed by its full path and
// gives the reason. Returns the number of problems, so that a child process
// can report them as its exit status.
int CheckFailedSave(const DialogRun& run, const std::string& path, const char* reason, int expectedRows) {
    int problems = 0;
    for (const auto& box : run.boxes)
        std::fprintf(stderr, "message box: [%s] %s\n", box.caption.c_str(), box.text.c_str());
    if (run.boxes.size() != 1) {
        ++problems;
    } else {
        const std::string& text = run.boxes[0].text;
        if (text.find(path) == std::string::npos) ++problems;
        if (text.find(reason) == std::string::npos) ++problems;
        if (run.boxes[0].caption != "Velmora") ++problems;
    }
    if (!run.openAfterwards) ++problems;                 // the dialog goes on running...
    if (run.rowsAfterwards != expectedRows) ++problems;  // ...with its list unchanged
    return problems;
}

void ExpectOldFileAlone(const fixture::ScratchFolder& dir) {
    EXPECT_EQ(dir.Read("history.txt"), kOldContent);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"history.txt"}) << "a temporary file was left behind";
}

std::string HistoryTxtIn(const fixture::ScratchFolder& dir) {
    return dir.Path() + "/history.txt";
}

TEST(ExportSaveFailure, HistoryTxtIsADirectory) {
    fixture::ScratchWorkingDirectory dir;
    ASSERT_EQ(mkdir("history.txt", 0755), 0);
    dir.Write("history.txt/inside", kOldContent);
    const DialogRun run = RunDialog(ManyRows(3), [](DialogRun& r) { DoubleClickList(r, 0); });
    EXPECT_EQ(CheckFailedSave(run, HistoryTxtIn(dir), "Is a directory", 3), 0);
    EXPECT_EQ(dir.Read("history.txt/inside"), kOldContent);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"history.txt"});
}

// The folder the program was started in is removed while it runs: that
// folder is what is missing, not history.txt.
TEST(ExportSaveFailure, TheCurrentFolderWasRemoved) {
    fixture::ScratchWorkingDirectory dir;
    const std::string gone = dir.Path() + "/gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    const DialogRun run = RunDialog(ManyRows(3), [](DialogRun& r) { DoubleClickList(r, 0); });
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    EXPECT_EQ(CheckFailedSave(run, gone, "No such file or directory", 3), 0);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, gone + " was not found: No such file or directory.");
    EXPECT_TRUE(dir.Entries().empty());
}

// A file-size limit stands in for a full disk: writing past it fails with
// EFBIG. It runs in a child process, so that the limit goes with it.
constexpr rlim_t kFileSizeLimit = 64 * 1024;

[[noreturn]] void ExportWithAFileSizeLimit(const std::string& path) {
    const fixture::FileSizeLimit limit(kFileSizeLimit);
    const DialogRun run = RunDialog(ManyRows(2000), [](DialogRun& r) { DoubleClickList(r, 0); });
    std::_Exit(CheckFailedSave(run, path, "too large", 2000));
}

TEST(ExportSaveFailure, TheDiskIsFull) {
    fixture::ScratchWorkingDirectory dir;
    dir.Write("history.txt", kOldContent);
    EXPECT_EXIT(ExportWithAFileSizeLimit(HistoryTxtIn(dir)), ::testing::ExitedWithCode(0), "");
    ExpectOldFileAlone(dir);
}

// ---- A folder that allows no new file: history.txt is rewritten in place.

struct ReadOnlyFolderCase {
    const char* name;
    mode_t fileMode;
    bool diskFull;
    const char* reason;  // of the failure; nullptr when the save succeeds
};

// Permissions do not bind the superuser: the export runs as nobody then.
[[noreturn]] void ExportAsAnOrdinaryUser(const ReadOnlyFolderCase& c, const std::string& path, int rows) {
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) std::_Exit(100);
    }
    std::optional<fixture::FileSizeLimit> limit;
    if (c.diskFull) limit.emplace(kFileSizeLimit);
    const DialogRun run = RunDialog(ManyRows(rows), [](DialogRun& r) { DoubleClickList(r, 0); });
    if (c.reason != nullptr) std::_Exit(CheckFailedSave(run, path, c.reason, rows));
    for (const auto& box : run.boxes) std::fprintf(stderr, "message box: %s\n", box.text.c_str());
    std::_Exit(run.boxes.empty() && run.openAfterwards ? 0 : 1);
}

TEST(ExportSaveFailure, AFolderThatAllowsNoNewFile) {
    const std::vector<ReadOnlyFolderCase> cases = {
        {"history.txt may be written: it is rewritten in place", 0666, false, nullptr},
        {"history.txt may not be written either", 0644, false, "Permission denied"},
        {"rewriting it in place fails part way", 0666, true, "too large"},
    };
    for (const ReadOnlyFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::ScratchWorkingDirectory dir;
        dir.Write("history.txt", kOldContent);
        chmod("history.txt", c.fileMode);
        struct stat before {};
        ASSERT_EQ(stat("history.txt", &before), 0);
        ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
        const int rows = c.diskFull ? 2000 : 3;
        EXPECT_EXIT(ExportAsAnOrdinaryUser(c, HistoryTxtIn(dir), rows), ::testing::ExitedWithCode(0), "");
        chmod(dir.Path().c_str(), 0755);

        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"history.txt"});
        struct stat after {};
        ASSERT_EQ(stat("history.txt", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
        const std::string content = dir.Read("history.txt");
        if (c.reason == nullptr) {
            EXPECT_EQ(content.rfind("Title 0\r\nhttps://many.example/0", 0), 0u);
            EXPECT_EQ(content.substr(content.size() - 4), "\r\n\r\n");
        } else if (c.diskFull) {
            EXPECT_EQ(content.size(), kFileSizeLimit) << "written up to the limit";
        } else {
            EXPECT_EQ(content, kOldContent);
        }
    }
}

}  // namespace
