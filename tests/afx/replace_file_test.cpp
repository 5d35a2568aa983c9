#include "afxreplacefile.h"
#include "paused_child.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Called with the name of every file that mkostemp creates in this process,
// right after it is made: a test's stand-in for another user who races the
// save in a folder they may write.
std::function<void(const char* created)> g_afterMkostemp;

extern "C" int mkostemp(char* pattern, int flags) {
    using Real = int (*)(char*, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mkostemp"));
    const int fd = real(pattern, flags);
    if (fd >= 0 && g_afterMkostemp) g_afterMkostemp(pattern);
    return fd;
}

namespace {

class AfxReplaceFile : public ::testing::Test {
protected:
    // A fresh folder for each test, or for each case when a test ends and
    // sets up again.
    void SetUp() override {
        m_scratch.emplace();
        m_dir = m_scratch->Path();
        m_target = m_dir + "/history.txt";
    }
    void TearDown() override {
        g_afterMkostemp = nullptr;
        m_scratch.reset();
    }

    static std::vector<std::string> Entries(const std::string& folder) { return fixture::EntriesOf(folder); }
    std::vector<std::string> Entries() const { return Entries(m_dir); }
    static std::string Read(const std::string& path) { return fixture::ReadFile(path); }
    static void Write(const std::string& path, const std::string& text) { fixture::WriteFile(path, text); }
    std::string Content() const { return Read(m_target); }
    void WriteTarget(const std::string& text) const { Write(m_target, text); }
    std::string InDir(const std::string& name) const { return m_dir + "/" + name; }

    // Saves text through a CReplaceFile opened on name; the failure's
    // exception, if any, is returned (and owned by the caller).
    static CFileException* Save(const std::string& name, const std::string& text) {
        CReplaceFile file;
        CFileException error(CFileException::none, -1, NULL, FALSE);
        if (!file.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite, &error))
            return new CFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
        try {
            file.Write(text.data(), static_cast<UINT>(text.size()));
            file.Close();
        } catch (CFileException* e) {
            return e;
        }
        return nullptr;
    }
    static void ExpectSaved(CFileException* error) {
        EXPECT_EQ(error, nullptr) << (error != nullptr ? static_cast<LPCTSTR>(error->GetErrorText()) : "");
        if (error != nullptr) error->Delete();
    }
    static std::string LinkText(const std::string& path) {
        char text[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), text, sizeof text);
        return n < 0 ? std::string() : std::string(text, static_cast<std::size_t>(n));
    }
    static struct stat Status(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        return st;
    }

    std::optional<fixture::ScratchFolder> m_scratch;
    std::string m_dir;
    std::string m_target;
};

TEST_F(AfxReplaceFile, TheTargetChangesOnlyWhenTheFileIsComplete) {
    WriteTarget("old content that is longer than the new one");
    chmod(m_target.c_str(), 0640);
    {
        CReplaceFile file;
        ASSERT_TRUE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("new", 3);
        file.Write("\r\n", 2);
        EXPECT_EQ(Content(), "old content that is longer than the new one");
        const std::vector<std::string> during = Entries();
        ASSERT_EQ(during.size(), 2u);  // the target and the new file beside it
        EXPECT_EQ(during[0].rfind(".history.txt.", 0), 0u) << during[0];
        EXPECT_EQ(Status(InDir(during[0])).st_mode & 0777, 0640u)
            << "the new file has the target's permissions at once";
        file.Close();
    }
    EXPECT_EQ(Content(), "new\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});
    struct stat st {};
    ASSERT_EQ(stat(m_target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replacement keeps the target's permissions";
}

// A save far larger than the write buffer and the stretch after which the
// device is set writing arrives whole, in order, in place of the old file.
TEST_F(AfxReplaceFile, ALargeSaveArrivesWholeAndInOrder) {
    WriteTarget("old");
    std::string expected;
    {
        CReplaceFile file;
        ASSERT_TRUE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite));
        for (int line = 0; expected.size() < 20u * 1024 * 1024; ++line) {
            const std::string text =
                "line " + std::to_string(line) + std::string(static_cast<std::size_t>(line % 97), 'x') + "\r\n";
            file.Write(text.data(), static_cast<UINT>(text.size()));
            expected += text;
        }
        EXPECT_EQ(Content(), "old");
        file.Close();
    }
    EXPECT_TRUE(Content() == expected) << "a different file of " << Content().size() << " bytes";
}

TEST_F(AfxReplaceFile, AbortAndDestructionLeaveTheTargetAsItWas) {
    WriteTarget("keep me");
    {
        CReplaceFile file;
        ASSERT_TRUE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("discarded", 9);
        file.Abort();
    }
    {
        CReplaceFile file;
        ASSERT_TRUE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("discarded too", 13);
    }  // never closed
    EXPECT_EQ(Content(), "keep me");
    EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});
}

TEST_F(AfxReplaceFile, ADirectoryInTheWayFailsAtOpenNamingTheTarget) {
    ASSERT_EQ(mkdir(m_target.c_str(), 0755), 0);
    CReplaceFile file;
    CFileException error(CFileException::none, -1, NULL, FALSE);
    EXPECT_FALSE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_lOsError, EISDIR);
    EXPECT_STREQ(error.m_strFileName, m_target.c_str());
    file.Close();  // returns normally on a file that never opened
    EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});
    rmdir(m_target.c_str());
}

TEST_F(AfxReplaceFile, ANewFileGetsTheUsualPermissions) {
    const mode_t mask = umask(022);
    {
        CReplaceFile file;
        ASSERT_TRUE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Close();
    }
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(m_target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(st.st_size, 0);
}

// ---- Links: the file the name leads to is replaced, and the links stay links.

struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> its text; "@" stands for the test's folder
    std::string written;                                     // the file that receives the new content
    bool existed;                                            // it had content (mode 0640) before
};

TEST_F(AfxReplaceFile, TheUsersOwnLinksAreFollowedAndStayLinks) {
    const std::vector<LinkCase> cases = {
        {"a relative link into another folder", {{"history.txt", "other/real.txt"}}, "other/real.txt", true},
        {"a chain of an absolute and a relative link",
         {{"history.txt", "@/chain"}, {"chain", "other/real.txt"}},
         "other/real.txt",
         true},
        {"a link inside the other folder is relative to that folder",
         {{"history.txt", "other/inner"}, {"other/inner", "real.txt"}},
         "other/real.txt",
         true},
        {"a link to a file that does not exist yet", {{"history.txt", "other/new.txt"}}, "other/new.txt", false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mkdir(InDir("other").c_str(), 0755), 0);
        if (c.existed) {
            Write(InDir(c.written), "old");
            chmod(InDir(c.written).c_str(), 0640);
        }
        for (auto [link, text] : c.links) {
            if (text[0] == '@') text = m_dir + text.substr(1);
            ASSERT_EQ(symlink(text.c_str(), InDir(link).c_str()), 0);
        }
        const std::vector<std::string> entriesBefore = Entries(), otherBefore = Entries(InDir("other"));

        ExpectSaved(Save(m_target, "new"));

        EXPECT_EQ(Read(InDir(c.written)), "new");
        if (c.existed) {
            EXPECT_EQ(Status(InDir(c.written)).st_mode & 0777, 0640u);
        }
        for (auto [link, text] : c.links) {
            if (text[0] == '@') text = m_dir + text.substr(1);
            EXPECT_EQ(LinkText(InDir(link)), text) << link << " is no longer the same link";
        }
        EXPECT_EQ(Entries(), entriesBefore) << "something was left beside the link";
        std::vector<std::string> otherAfter = otherBefore;
        if (!c.existed) otherAfter.push_back(c.written.substr(c.written.find('/') + 1));
        std::sort(otherAfter.begin(), otherAfter.end());
        EXPECT_EQ(Entries(InDir("other")), otherAfter) << "something was left beside the file written";
        TearDown();
        SetUp();
    }
}

// Another user's link could lead anywhere, a private file of this user's
// among others: it is replaced by the new file, its target left alone.
TEST_F(AfxReplaceFile, AnotherUsersLinkIsReplacedNotFollowed) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "giving a link to another user needs root";
    Write(InDir("private.txt"), "private");
    ASSERT_EQ(symlink(InDir("private.txt").c_str(), m_target.c_str()), 0);
    ASSERT_EQ(lchown(m_target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    ExpectSaved(Save(m_target, "new"));
    EXPECT_TRUE(S_ISREG(Status(m_target).st_mode));
    EXPECT_EQ(Content(), "new");
    EXPECT_EQ(Read(InDir("private.txt")), "private");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"history.txt", "private.txt"}));
}

TEST_F(AfxReplaceFile, ALoopOfLinksFailsAtOpenNamingTheFile) {
    ASSERT_EQ(symlink("loop.txt", m_target.c_str()), 0);
    ASSERT_EQ(symlink("history.txt", InDir("loop.txt").c_str()), 0);
    CFileException* error = Save(m_target, "new");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->m_lOsError, ELOOP);
    EXPECT_STREQ(error->m_strFileName, m_target.c_str());
    error->Delete();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"history.txt", "loop.txt"}));
}

// A rename would part the target from its other names; editors keep them
// together by writing the file itself.
TEST_F(AfxReplaceFile, AHardLinkedTargetIsRewrittenInPlace) {
    WriteTarget("old content, longer than the new");
    ASSERT_EQ(link(m_target.c_str(), InDir("backup.txt").c_str()), 0);
    const ino_t inode = Status(m_target).st_ino;
    {
        CReplaceFile file;
        ASSERT_TRUE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite));
        EXPECT_EQ(Entries(), (std::vector<std::string>{"backup.txt", "history.txt"})) << "no new file beside it";
        file.Write("new", 3);
        file.Close();
    }
    EXPECT_EQ(Content(), "new");
    EXPECT_EQ(Read(InDir("backup.txt")), "new");
    EXPECT_EQ(Status(m_target).st_ino, inode);
    EXPECT_EQ(Status(m_target).st_nlink, 2u);
}

// A folder on the way that does not exist is what failed, not the file
// (which a save creates when it is missing).
TEST_F(AfxReplaceFile, AMissingFolderIsNamedAsWhatWasNotFound) {
    CFileException* error = Save(InDir("gone/history.txt"), "new");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->m_lOsError, ENOENT);
    EXPECT_STREQ(error->m_strFileName, InDir("gone").c_str());
    EXPECT_EQ(error->GetErrorText(), CString((InDir("gone") + " was not found: No such file or directory.").c_str()));
    error->Delete();
}

// Another user who may write the folder (no sticky bit) puts a link to a
// file of this user's in the place of the new file, right after it is made
// and before anything is written. Nothing reaches the file the link leads
// to, and the save fails instead of renaming the link over the target.
TEST_F(AfxReplaceFile, ALinkSwappedInForTheNewFileLeadsNowhere) {
    WriteTarget("old");
    Write(InDir("private.txt"), "private");
    g_afterMkostemp = [&](const char* created) {
        const std::string swap = InDir("swap");
        ASSERT_EQ(symlink(InDir("private.txt").c_str(), swap.c_str()), 0);
        ASSERT_EQ(rename(swap.c_str(), created), 0);
    };
    CFileException* error = Save(m_target, std::string(200000, 'n'));
    g_afterMkostemp = nullptr;
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->m_strFileName, m_target.c_str());
    error->Delete();
    EXPECT_EQ(Read(InDir("private.txt")), "private");
    EXPECT_EQ(Content(), "old");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"history.txt", "private.txt"}));
}

// ---- Signals: a save ended by SIGTERM, SIGHUP or SIGINT leaves nothing behind.

// In a child process: opens a save of path and writes part of it, so that
// the new file exists (with data in it) when the test signals the child.
void StartSaving(const std::string& path) {
    auto* file = new CReplaceFile;  // the child ends by the signal, never by a return
    if (!file->Open(path.c_str(), CFile::modeCreate | CFile::modeWrite)) throw std::runtime_error("open");
    const std::string part(300000, 'p');
    file->Write(part.data(), static_cast<UINT>(part.size()));
}

TEST_F(AfxReplaceFile, ASignalDuringTheSaveRemovesTheNewFileAndEndsTheProcessByIt) {
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        WriteTarget("old");
        PausedChild child([&] { StartSaving(m_target); });
        ASSERT_TRUE(child.Ready());
        ASSERT_EQ(Entries().size(), 2u);
        const int status = child.SignalAndWait(signalNumber);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "wait status " << status;
        EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});
        EXPECT_EQ(Content(), "old");
    }
}

// A signal the process ignores (as under nohup) stays ignored.
TEST_F(AfxReplaceFile, AnIgnoredSignalStaysIgnoredDuringTheSave) {
    WriteTarget("old");
    PausedChild child([&] {
        std::signal(SIGHUP, SIG_IGN);
        StartSaving(m_target);
    });
    ASSERT_TRUE(child.Ready());
    kill(child.Pid(), SIGHUP);  // discarded at once, as the child ignores it
    const int status = child.SignalAndWait(SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
    EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});
}

}  // namespace
