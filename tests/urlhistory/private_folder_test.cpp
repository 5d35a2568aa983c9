// The service's private folder: what a run killed outright leaves is removed
// by the next run, a signal during loading removes the copies at once, and
// so do an exit or a signal while a helper removes them.
#include "history_fixture.h"
#include "paused_child.h"
#include "program_name.h"
#include "snapshot.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

// When set, called with the name of every folder that mkdtemp makes in this
// process, right after it is made.
void (*g_afterMkdtemp)(const char* made) = nullptr;

extern "C" char* mkdtemp(char* pattern) {
    using Real = char* (*)(char*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mkdtemp"));
    char* made = real(pattern);
    if (made != nullptr && g_afterMkdtemp != nullptr) g_afterMkdtemp(made);
    return made;
}

// When set, called at the start of every unlinkat in this process (the
// removal of a folder's entries), which then goes straight to the kernel.
void (*g_beforeUnlinkat)() = nullptr;

extern "C" int unlinkat(int folder, const char* name, int flags) {
    if (g_beforeUnlinkat != nullptr) g_beforeUnlinkat();
    return static_cast<int>(syscall(SYS_unlinkat, folder, name, flags));
}

namespace {

using fixture::Browser;
using fixture::Row;

using fixture::kT;

// A process id that no process has: a child's, once it has ended.
pid_t EndedProcessId() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

std::string FolderOf(pid_t pid, const char* suffix) {
    return base::ProgramName() + "-history-" + std::to_string(pid) + "-" + suffix;
}

// A folder as the service leaves it: copies two levels deep.
void MakeCopyFolder(const std::string& path) {
    fixture::WriteFile(path + "/1/places.sqlite", std::string(4096, 'c'));
    fixture::WriteFile(path + "/1/places.sqlite-wal", "wal");
    fixture::WriteFile(path + "/2/History", "copy");
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UrlhistoryPrivateFolder, ARunRemovesOnlyTheFoldersThatEndedRunsOfThisUserLeft) {
    fixture::ScratchHome scratch;
    const std::string tmp = scratch.TempDir();
    const pid_t ended = EndedProcessId();
    PausedChild running([] {});
    ASSERT_TRUE(running.Ready());

    const std::string endedRun = FolderOf(ended, "aB3dE6");
    MakeCopyFolder(tmp + "/" + endedRun);
    std::vector<std::string> kept;
    const auto keep = [&](const std::string& name) {
        kept.push_back(name);
        return tmp + "/" + name;
    };
    MakeCopyFolder(keep(FolderOf(running.Pid(), "Run123")));  // its process still runs
    MakeCopyFolder(keep(FolderOf(getpid(), "Self12")));       // this process's own
    // Named as before the process id was: left once nothing changed in it
    // for an hour, else a run of that version may still read it.
    const std::string olderNamed = tmp + "/" + base::ProgramName() + "-history-Old123";
    MakeCopyFolder(olderNamed);
    const timespec twoHoursAgo[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, olderNamed.c_str(), twoHoursAgo, 0), 0);
    MakeCopyFolder(keep(base::ProgramName() + "-history-New123"));
    MakeCopyFolder(keep(FolderOf(ended, "toolong1")));  // not mkdtemp's name
    MakeCopyFolder(keep("other-" + FolderOf(ended, "Prefix")));
    fixture::WriteFile(keep(FolderOf(ended, "AFile1")), "a file, not a folder");
    // A link by that name is not followed into the folder it leads to.
    MakeCopyFolder(keep("elsewhere"));
    ASSERT_EQ(symlink("elsewhere", keep(FolderOf(ended, "ALink1")).c_str()), 0);
    // Locked: a live run holds it, one the process id cannot show (another
    // process id namespace sharing the folder).
    const std::string locked = keep(FolderOf(ended, "Locked"));
    MakeCopyFolder(locked);
    const int lock = open(locked.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    // Another user's folder is left alone, whatever its name.
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && nobody != nullptr) {
        const std::string others = keep(FolderOf(ended, "Others"));
        MakeCopyFolder(others);
        ASSERT_EQ(chown(others.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    std::string error;
    urlhistory::PrivateTempDir folder = urlhistory::PrivateTempDir::Create(error);
    ASSERT_TRUE(folder.Valid()) << error;
    close(lock);

    const std::string made = folder.Path().substr(folder.Path().rfind('/') + 1);
    EXPECT_EQ(made.rfind(FolderOf(getpid(), ""), 0), 0u) << made << " does not carry the process id";
    std::vector<std::string> expected = kept;
    expected.push_back(made);
    EXPECT_EQ(Sorted(fixture::EntriesOf(tmp)), Sorted(expected));
    for (const std::string& name : kept) {
        if (name.find("AFile1") != std::string::npos || name.find("ALink1") != std::string::npos) continue;
        EXPECT_EQ(fixture::FilesBelow(tmp + "/" + name).size(), 3u) << name << " was entered";
    }
}

TEST(UrlhistoryPrivateFolder, TheFolderIsLockedWhileItExists) {
    fixture::ScratchHome scratch;
    std::string error;
    std::string path;
    {
        urlhistory::PrivateTempDir folder = urlhistory::PrivateTempDir::Create(error);
        ASSERT_TRUE(folder.Valid()) << error;
        path = folder.Path();
        const int other = open(path.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(other, 0);
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
        close(other);
    }
    EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{});
}

// A signal that comes the moment the folder is made, before the service
// registered it (at start-up, as the first history is read), still removes it.
TEST(UrlhistoryPrivateFolder, ASignalAsTheFolderIsMadeRemovesIt) {
    static int s_signalNumber = 0;
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        fixture::ScratchHome scratch;
        const pid_t child = fork();
        if (child == 0) {
            s_signalNumber = signalNumber;
            g_afterMkdtemp = [](const char*) { raise(s_signalNumber); };
            std::string error;
            const urlhistory::PrivateTempDir folder = urlhistory::PrivateTempDir::Create(error);
            _exit(3);  // the signal, delivered once the folder is registered, ends the child here
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "wait status " << status;
        EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{});
    }
}

// The child reads a history part way, as the dialog does while it fills its
// list, so that the copies exist when the signal comes.
void StartReadingHistory() {
    if (FAILED(CoInitialize(nullptr))) throw std::runtime_error("CoInitialize");
    IUrlHistoryStg2* history = nullptr;
    if (CoCreateInstance(CLSID_CUrlHistory, nullptr, CLSCTX_INPROC_SERVER, IID_IUrlHistoryStg2,
                         reinterpret_cast<void**>(&history)) != S_OK)
        throw std::runtime_error("CoCreateInstance");
    IEnumSTATURL* records = nullptr;
    if (history->EnumUrls(&records) != S_OK) throw std::runtime_error("EnumUrls");
    STATURL statUrl{};
    ULONG fetched = 0;
    if (records->Next(1, &statUrl, &fetched) != S_OK) throw std::runtime_error("Next");
}

TEST(UrlhistoryPrivateFolder, ASignalDuringLoadingRemovesTheCopiesAndEndsTheProcessByIt) {
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        fixture::ScratchHome scratch;
        std::vector<Row> rows;
        for (int i = 1; i <= 3000; ++i)
            rows.push_back({i, "https://row.example/" + std::to_string(i), "title", kT + i});
        fixture::WriteStore(Browser::Chromium, scratch.InHome(".config/chromium/Default/History"), rows);
        fixture::WriteFile(scratch.InHome(".mozilla/firefox/profiles.ini"),
                           "[Profile0]\nName=p\nIsRelative=1\nPath=p\n");
        fixture::WriteStore(Browser::Firefox, scratch.InHome(".mozilla/firefox/p/places.sqlite"), rows);

        PausedChild child(StartReadingHistory);
        ASSERT_TRUE(child.Ready());
        const std::vector<std::string> during = fixture::EntriesOf(scratch.TempDir());
        ASSERT_EQ(during.size(), 1u);
        EXPECT_GE(fixture::FilesBelow(scratch.TempDir() + "/" + during[0]).size(), 2u) << "the copies are there";
        const int status = child.SignalAndWait(signalNumber);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "wait status " << status;
        EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{});
    }
}

// ---- The removal after the enumerator's release -----------------------------

// How the child ends while a helper removes its copies: exit at once after
// the release (0), or this signal as the removal begins.
struct RemovalEnd {
    const char* name;
    int signalNumber;
    friend void PrintTo(const RemovalEnd& e, std::ostream* os) { *os << e.name; }
};

const RemovalEnd kRemovalEnds[] = {
    {"ExitRightAfterTheRelease", 0},
    {"SigtermDuringTheRemoval", SIGTERM},
    {"SighupDuringTheRemoval", SIGHUP},
    {"SigintDuringTheRemoval", SIGINT},
};

std::atomic<bool> g_released{false};
int g_signalAtRemoval = 0;

// At the removal's first unlinkat: the signal, if any. Else a helper is held
// until the release has returned and the child is exiting, and then slowed
// down, so that an exit that did not wait would end the process first (the
// calling thread is never held, so a removal done there runs on).
void AtTheRemovalsUnlinkat() {
    static std::atomic<bool> first{true};
    if (g_signalAtRemoval != 0) {
        if (first.exchange(false)) raise(g_signalAtRemoval);
        return;
    }
    if (syscall(SYS_gettid) == getpid()) return;
    while (!g_released.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// In the child: the whole history read, the enumerator released, then the
// end the case says.
[[noreturn]] void ReadReleaseAndEnd(int signalNumber) {
    IUrlHistoryStg2* history = nullptr;
    IEnumSTATURL* records = nullptr;
    if (FAILED(CoInitialize(nullptr)) ||
        CoCreateInstance(CLSID_CUrlHistory, nullptr, CLSCTX_INPROC_SERVER, IID_IUrlHistoryStg2,
                         reinterpret_cast<void**>(&history)) != S_OK ||
        history->EnumUrls(&records) != S_OK)
        _exit(100);
    STATURL statUrl{};
    ULONG fetched = 0;
    while (records->Next(1, &statUrl, &fetched) == S_OK) {
        CoTaskMemFree(statUrl.pwcsUrl);
        CoTaskMemFree(statUrl.pwcsTitle);
    }
    g_signalAtRemoval = signalNumber;
    g_beforeUnlinkat = AtTheRemovalsUnlinkat;
    records->Release();
    g_released = true;
    if (signalNumber == 0) std::exit(0);
    urlhistory::FinishRemovals();  // the signal ends the child during this
    _exit(101);
}

class UrlhistoryRemovalEnd : public testing::TestWithParam<RemovalEnd> {};

// The copies are removed on a helper thread after the enumerator's release.
// An exit right after it waits for the helper, and a signal during the
// removal removes what is left: either way no copy stays behind.
TEST_P(UrlhistoryRemovalEnd, LeavesNoCopyBehind) {
    const RemovalEnd& end = GetParam();
    fixture::ScratchHome scratch;
    std::vector<Row> rows;
    for (int i = 1; i <= 3000; ++i) rows.push_back({i, "https://row.example/" + std::to_string(i), "title", kT + i});
    fixture::WriteStore(Browser::Chromium, scratch.InHome(".config/chromium/Default/History"), rows);
    fixture::WriteFile(scratch.InHome(".mozilla/firefox/profiles.ini"), "[Profile0]\nName=p\nIsRelative=1\nPath=p\n");
    fixture::WriteStore(Browser::Firefox, scratch.InHome(".mozilla/firefox/p/places.sqlite"), rows);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) ReadReleaseAndEnd(end.signalNumber);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (end.signalNumber == 0) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == end.signalNumber) << "wait status " << status;
    }
    EXPECT_EQ(fixture::EntriesOf(scratch.TempDir()), std::vector<std::string>{}) << "a copy was left behind";
}

INSTANTIATE_TEST_SUITE_P(Ends, UrlhistoryRemovalEnd, testing::ValuesIn(kRemovalEnds), fixture::CaseName());

}  // namespace
