#include "commctrl.h"
#include "program_dialog.h"
#include "resource.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using fixture::DialogRun;
using fixture::DoubleClickList;
using Row = std::vector<std::string>;  // title, URL, last access

// Runs the program with an empty history; once the dialog is open, fills the
// list with `rows` (row 0 first) and calls `whileOpen`, then closes.
DialogRun RunDialog(const std::vector<Row>& rows, const std::function<void(DialogRun&)>& whileOpen) {
    return fixture::RunProgramDialog({}, [&](DialogRun& run) {
        fixture::InsertRows(run, rows);
        whileOpen(run);
    });
}

// The notification a list sends its parent, sent by hand from any control id;
// returns the handler's result.
LRESULT SendDoubleClickNotification(const DialogRun& run, UINT_PTR controlId) {
    NMITEMACTIVATE notify{};
    notify.hdr.hwndFrom = run.list;
    notify.hdr.idFrom = controlId;
    notify.hdr.code = NM_DBLCLK;
    notify.iItem = -1;
    return SendMessage(run.dialog, WM_NOTIFY, controlId, reinterpret_cast<LPARAM>(&notify));
}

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

// ---- As an ordinary user: permissions do not bind the superuser, so that
// the export runs as nobody in a child process when the tests run as root.

// The user the export runs as, and a user who is someone else.
uid_t TheUser() {
    const passwd* nobody = getpwnam("nobody");
    return geteuid() == 0 && nobody != nullptr ? nobody->pw_uid : geteuid();
}
constexpr uid_t kAnotherUser = 1;  // daemon on Debian; neither root nor nobody

// Gives path (not a link it may be) to uid, when the tests may.
void GiveTo(const std::string& path, uid_t uid) {
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(path.c_str(), uid, static_cast<gid_t>(-1)), 0) << path;
    }
}

struct UserSave {
    int rows = 3;
    bool diskFull = false;
    mode_t umask = 022;
    const char* reason = nullptr;  // of the failure; nullptr when the save succeeds
};

[[noreturn]] void ExportAsAnOrdinaryUser(const UserSave& c, const std::string& path) {
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) std::_Exit(100);
    }
    umask(c.umask);
    std::optional<fixture::FileSizeLimit> limit;
    if (c.diskFull) limit.emplace(kFileSizeLimit);
    const DialogRun run = RunDialog(ManyRows(c.rows), [](DialogRun& r) { DoubleClickList(r, 0); });
    if (c.reason != nullptr) std::_Exit(CheckFailedSave(run, path, c.reason, c.rows));
    for (const auto& box : run.boxes) std::fprintf(stderr, "message box: %s\n", box.text.c_str());
    std::_Exit(run.boxes.empty() && run.openAfterwards ? 0 : 1);
}

struct FileIdentity {
    ino_t inode;
    nlink_t links;
    uid_t owner;
    mode_t mode;
};

FileIdentity StatusOf(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return {st.st_ino, st.st_nlink, st.st_uid, static_cast<mode_t>(st.st_mode & 07777)};
}

void ExpectSameFile(const FileIdentity& before, const std::string& path) {
    const FileIdentity after = StatusOf(path);
    EXPECT_EQ(after.inode, before.inode) << "the same file";
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.mode, before.mode);
}

// ---- A folder that allows no new file: history.txt is rewritten in place.

struct ReadOnlyFolderCase {
    const char* name;
    mode_t fileMode;
    bool diskFull;
    const char* reason;  // of the failure; nullptr when the save succeeds
};

TEST(ExportSaveFailure, AFolderThatAllowsNoNewFile) {
    const std::vector<ReadOnlyFolderCase> cases = {
        {"history.txt may be written: it is rewritten in place", 0644, false, nullptr},
        {"history.txt may not be written either", 0444, false, "Permission denied"},
        // The room is asked for before anything is written.
        {"there is no room for the new content", 0644, true, "too large"},
    };
    for (const ReadOnlyFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::ScratchWorkingDirectory dir;
        dir.Write("history.txt", kOldContent);
        chmod("history.txt", c.fileMode);
        GiveTo(HistoryTxtIn(dir), TheUser());
        GiveTo(dir.Path(), TheUser());
        struct stat before = {};
        ASSERT_EQ(stat("history.txt", &before), 0);
        ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
        const UserSave save{.rows = c.diskFull ? 2000 : 3, .diskFull = c.diskFull, .reason = c.reason};
        EXPECT_EXIT(ExportAsAnOrdinaryUser(save, HistoryTxtIn(dir)), ::testing::ExitedWithCode(0), "");
        chmod(dir.Path().c_str(), 0755);

        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"history.txt"});
        struct stat after = {};
        ASSERT_EQ(stat("history.txt", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
        const std::string content = dir.Read("history.txt");
        if (c.reason == nullptr) {
            EXPECT_EQ(content.rfind("Title 0\r\nhttps://many.example/0", 0), 0u);
            EXPECT_EQ(content.substr(content.size() - 4), "\r\n\r\n");
        } else {
            EXPECT_EQ(content, kOldContent);
        }
    }
}

// ---- A history.txt with other hard links is rewritten in place, so that
// the other names see the new content; without room for it, the old stays.

TEST(ExportSaveFailure, TheDiskIsFullForAHardLinkedHistoryTxt) {
    fixture::ScratchWorkingDirectory dir;
    dir.Write("history.txt", kOldContent);
    ASSERT_EQ(link("history.txt", "backup.txt"), 0);
    const FileIdentity before = StatusOf(HistoryTxtIn(dir));
    EXPECT_EXIT(ExportWithAFileSizeLimit(HistoryTxtIn(dir)), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(dir.Read("history.txt"), kOldContent);
    EXPECT_EQ(dir.Read("backup.txt"), kOldContent);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"backup.txt", "history.txt"}));
    ExpectSameFile(before, HistoryTxtIn(dir));
}

// ---- Another user's history.txt gets none of this user's history.

struct SharedFolderCase {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    uid_t owner;
    bool secondLink;  // the owner gave the file a second name
};

TEST(ExportSaveFailure, AnotherUsersHistoryTxtIsLeftAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    const std::vector<SharedFolderCase> cases = {
        // Rewritten in place, the other user would read this user's history.
        {"a sticky folder (as /tmp), mode 0666 and a second link", 01777, 0666, kAnotherUser, true},
        // Replaced, the new file would have the mode 0666 of theirs.
        {"a folder without the sticky bit, mode 0666", 0777, 0666, kAnotherUser, false},
        // Root's file that this user may not write, in a folder they may.
        {"root's file of mode 0444 in a folder the user may write", 0777, 0444, 0, false},
    };
    for (const SharedFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::ScratchWorkingDirectory dir;
        dir.Write("history.txt", kOldContent);
        ASSERT_EQ(chmod("history.txt", c.fileMode), 0);
        GiveTo(HistoryTxtIn(dir), c.owner);
        if (c.secondLink) {
            ASSERT_EQ(link("history.txt", "theirs.txt"), 0);
        }
        ASSERT_EQ(chmod(dir.Path().c_str(), c.folderMode), 0);
        const FileIdentity before = StatusOf(HistoryTxtIn(dir));
        const std::vector<std::string> entries = dir.Entries();

        const UserSave save{.umask = 077, .reason = "history.txt belongs to another user"};
        EXPECT_EXIT(ExportAsAnOrdinaryUser(save, HistoryTxtIn(dir)), ::testing::ExitedWithCode(0), "");

        EXPECT_EQ(dir.Read("history.txt"), kOldContent);
        ExpectSameFile(before, HistoryTxtIn(dir));
        EXPECT_EQ(dir.Entries(), entries);
    }
}

// The user's own history.txt of mode 0444, in the user's own folder: the
// file class could not open it for writing, and the save may not replace it.
TEST(ExportSaveFailure, AHistoryTxtTheUserMayNotWriteIsLeftAsItWas) {
    fixture::ScratchWorkingDirectory dir;
    dir.Write("history.txt", kOldContent);
    ASSERT_EQ(chmod("history.txt", 0444), 0);
    GiveTo(HistoryTxtIn(dir), TheUser());
    GiveTo(dir.Path(), TheUser());
    const FileIdentity before = StatusOf(HistoryTxtIn(dir));

    const UserSave save{.reason = "Permission denied"};
    EXPECT_EXIT(ExportAsAnOrdinaryUser(save, HistoryTxtIn(dir)), ::testing::ExitedWithCode(0), "");

    ExpectOldFileAlone(dir);
    ExpectSameFile(before, HistoryTxtIn(dir));
}

// ---- A link named history.txt leads only to a regular file or to a new one.

TEST(ExportSaveFailure, ALinkToAFifoLeavesTheFifoAlone) {
    fixture::ScratchWorkingDirectory dir;
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    ASSERT_EQ(symlink("pipe", "history.txt"), 0);
    const DialogRun run = RunDialog(ManyRows(3), [](DialogRun& r) { DoubleClickList(r, 0); });
    EXPECT_EQ(CheckFailedSave(run, dir.Path() + "/pipe", "is not a regular file", 3), 0);
    struct stat st = {};
    ASSERT_EQ(lstat("pipe", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat("history.txt", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"history.txt", "pipe"}));
}

}  // namespace
