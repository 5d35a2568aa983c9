#include "afxreplacefile.h"
#include "allocation_faults.h"
#include "paused_child.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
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

// When set, answers every fallocate in this process in place of the system
// (its errno, or 0 for success): a test's stand-in for a file system that
// has no fallocate, or that says it reserved the room and still runs out
// (copy on write).
std::function<int(int fd, int mode, off_t offset, off_t length)> g_fallocate;

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
    using Real = int (*)(int, int, off_t, off_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fallocate"));
    if (!g_fallocate) return real(fd, mode, offset, length);
    const int error = g_fallocate(fd, mode, offset, length);
    errno = error;
    return error == 0 ? 0 : -1;
}

// When set, fsetxattr fails with this errno in this process: a test's
// stand-in for a file that cannot be given an ACL.
int g_fsetxattrError = 0;

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    using Real = int (*)(int, const char*, const void*, size_t, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsetxattr"));
    if (g_fsetxattrError == 0) return real(fd, name, value, size, flags);
    errno = g_fsetxattrError;
    return -1;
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
        g_fallocate = nullptr;
        g_fsetxattrError = 0;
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
    // The text of the failure's message box; the exception is deleted.
    static std::string FailureText(CFileException* error) {
        if (error == nullptr) return "(the save succeeded)";
        const std::string text = static_cast<LPCTSTR>(error->GetErrorText());
        error->Delete();
        return text;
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
        struct stat st = {};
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
    struct stat st = {};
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

// A large save runs out of room after many of its buffers were written: the
// failure is the system's, it surfaces from a Write or from Close, and the
// old file stays. Every allocation of such a save failing in turn fails it
// cleanly, with no new file left beside the old one, or it arrives whole.
TEST_F(AfxReplaceFile, ALargeSaveThatRunsOutOfRoomPartWayLeavesTheOldFile) {
    const std::string line = std::string(997, 'n') + "\r\n";
    const auto save = [&](std::size_t lines) -> CFileException* {
        CReplaceFile file;
        if (!file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite)) return nullptr;
        try {
            for (std::size_t i = 0; i < lines; ++i) file.Write(line.data(), static_cast<UINT>(line.size()));
            file.Close();
        } catch (CFileException* e) {
            file.Abort();
            return e;
        }
        return nullptr;
    };
    WriteTarget("old");
    CFileException* error = nullptr;
    {
        const fixture::FileSizeLimit limit(3 * 1024 * 1024);
        error = save(8 * 1024);
    }
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->m_lOsError, EFBIG);
    EXPECT_EQ(FailureText(error), "There is no room to write " + m_target + ": " + std::strerror(EFBIG) + ".");
    EXPECT_EQ(Content(), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});

    const std::size_t lines = 3 * 1024;
    const std::size_t points = allocation_faults::ForEachAllocationFailure([&](allocation_faults::FailingRun& run) {
        WriteTarget("old");
        bool outOfMemory = false;
        run.Run([&] {
            try {
                if (CFileException* e = save(lines)) {
                    ADD_FAILURE() << "the save failed: " << FailureText(e);
                }
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        });
        SCOPED_TRACE("allocation " + std::to_string(run.Point()) + " failing");
        const std::string content = Content();
        if (outOfMemory) {
            EXPECT_EQ(content, "old");
        } else {
            EXPECT_EQ(content.size(), lines * line.size());
        }
        EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});
    });
    EXPECT_GT(points, 0u);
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
    struct stat st = {};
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

// ---- Another user's history.txt: never written, never replaced.

// Another user's link could lead anywhere, a private file of this user's
// among others: it is not followed. Nor is it replaced: it is theirs.
TEST_F(AfxReplaceFile, AnotherUsersLinkIsNeitherFollowedNorReplaced) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "giving a link to another user needs root";
    Write(InDir("private.txt"), "private");
    ASSERT_EQ(symlink(InDir("private.txt").c_str(), m_target.c_str()), 0);
    ASSERT_EQ(lchown(m_target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    EXPECT_EQ(FailureText(Save(m_target, "new")), m_target + " belongs to another user.");
    EXPECT_EQ(LinkText(m_target), InDir("private.txt"));
    EXPECT_EQ(Status(m_target).st_uid, nobody->pw_uid);
    EXPECT_EQ(Read(InDir("private.txt")), "private");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"history.txt", "private.txt"}));
}

// Rewritten in place (it has a second link), replaced by a rename (in a
// folder without the sticky bit, or where root saves), or reached through a
// link of this user's: another user's file would get this user's history,
// or lose its own. It keeps its content, its links, its mode and its owner.
TEST_F(AfxReplaceFile, AnotherUsersFileIsNeverWrittenNorReplaced) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "giving a file to another user needs root";
    const struct {
        const char* name;
        mode_t folderMode;
        const char* file;  // the other user's file, relative to the folder
        bool secondLink;   // the other user gave it a second name
        bool linkedTo;     // history.txt is a link of this user's to it
    } cases[] = {
        {"a file with a second link, in a sticky folder", 01777, "history.txt", true, false},
        {"a file alone, in a folder without the sticky bit", 0777, "history.txt", false, false},
        {"a file that a link of this user's leads to", 0755, "other/real.txt", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chmod(m_dir.c_str(), c.folderMode), 0);
        const std::string file = InDir(c.file);
        Write(file, "theirs");
        ASSERT_EQ(chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);
        if (c.secondLink) {
            ASSERT_EQ(link(file.c_str(), InDir("theirs.txt").c_str()), 0);
        }
        if (c.linkedTo) {
            ASSERT_EQ(symlink(c.file, m_target.c_str()), 0);
        }
        const struct stat before = Status(file);
        const std::vector<std::string> entriesBefore = Entries();

        EXPECT_EQ(FailureText(Save(m_target, "this user's history")), file + " belongs to another user.");

        const struct stat after = Status(file);
        EXPECT_EQ(Read(file), "theirs");
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(after.st_uid, nobody->pw_uid);
        EXPECT_EQ(after.st_mode & 07777, 0666u);
        EXPECT_EQ(Entries(), entriesBefore);
        if (c.linkedTo) {
            EXPECT_EQ(Entries(InDir("other")), std::vector<std::string>{"real.txt"});
        }
        TearDown();
        SetUp();
    }
}

// ---- Links lead only to a regular file or to a name not taken yet.

// A link to a FIFO, a socket or a device node: a rename would put a regular
// file in the node's place (as root, a link to /dev/null would replace
// /dev/null). The save fails naming the node, and nothing changes.
TEST_F(AfxReplaceFile, ALinkToAnythingButARegularFileFailsAndTheNodeStays) {
    const struct {
        const char* name;
        mode_t type;
        bool chain;  // history.txt -> chain -> the node
    } cases[] = {
        {"a FIFO", S_IFIFO, false},
        {"a socket", S_IFSOCK, false},
        {"a character device (as /dev/null)", S_IFCHR, false},
        {"a FIFO at the end of a chain of links", S_IFIFO, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string node = InDir("other/node");
        ASSERT_EQ(mkdir(InDir("other").c_str(), 0755), 0);
        int socketFd = -1;
        if (c.type == S_IFIFO) {
            ASSERT_EQ(mkfifo(node.c_str(), 0666), 0);
        } else if (c.type == S_IFSOCK) {
            socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(node.size(), sizeof address.sun_path);
            std::strcpy(address.sun_path, node.c_str());
            ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        } else if (geteuid() != 0) {
            TearDown();
            SetUp();
            continue;  // making a device node needs root
        } else {
            ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        }
        if (c.chain) {
            ASSERT_EQ(symlink(InDir("chain").c_str(), m_target.c_str()), 0);
            ASSERT_EQ(symlink("other/node", InDir("chain").c_str()), 0);
        } else {
            ASSERT_EQ(symlink("other/node", m_target.c_str()), 0);
        }
        const struct stat before = Status(node);
        const std::vector<std::string> entriesBefore = Entries();

        EXPECT_EQ(FailureText(Save(m_target, "new")), node + " is not a regular file.");

        const struct stat after = Status(node);
        EXPECT_EQ(after.st_mode & S_IFMT, c.type) << "the node was replaced";
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(LinkText(m_target), c.chain ? InDir("chain") : "other/node");
        EXPECT_EQ(Entries(), entriesBefore);
        EXPECT_EQ(Entries(InDir("other")), std::vector<std::string>{"node"}) << "something was left beside the node";
        if (socketFd >= 0) close(socketFd);
        TearDown();
        SetUp();
    }
}

// history.txt itself (no link) is a FIFO of this user's: the name is what a
// save replaces, and it gets a regular file.
TEST_F(AfxReplaceFile, AFifoNamedAsTheTargetIsReplacedByTheFile) {
    ASSERT_EQ(mkfifo(m_target.c_str(), 0600), 0);
    ExpectSaved(Save(m_target, "new"));
    EXPECT_TRUE(S_ISREG(Status(m_target).st_mode));
    EXPECT_EQ(Content(), "new");
    EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});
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
// together by writing the file itself. Its old content stays until the new
// one is whole: the file is written at Close, the room for it reserved first.
TEST_F(AfxReplaceFile, AHardLinkedTargetIsRewrittenInPlace) {
    for (const std::string& text : {std::string("new"), std::string(300000, 'n')}) {
        SCOPED_TRACE(text.size());
        WriteTarget("old content, longer than the shorter new one");
        ASSERT_EQ(link(m_target.c_str(), InDir("backup.txt").c_str()), 0);
        const ino_t inode = Status(m_target).st_ino;
        {
            CReplaceFile file;
            ASSERT_TRUE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite));
            EXPECT_EQ(Entries(), (std::vector<std::string>{"backup.txt", "history.txt"})) << "no new file beside it";
            file.Write(text.data(), static_cast<UINT>(text.size()));
            file.Flush();
            EXPECT_EQ(Content(), "old content, longer than the shorter new one") << "written before Close";
            file.Close();
        }
        EXPECT_TRUE(Content() == text) << "a different file of " << Content().size() << " bytes";
        EXPECT_TRUE(Read(InDir("backup.txt")) == text);
        EXPECT_EQ(Status(m_target).st_ino, inode);
        EXPECT_EQ(Status(m_target).st_nlink, 2u);
        TearDown();
        SetUp();
    }
}

// An access ACL as the kernel keeps it in system.posix_acl_access: the
// owner rw-, another user (uid 4242) rw-, the owning group and the others
// nothing, the mask rw- (so that the mode's group bits read rw-: 0660).
std::string AccessAclOfAnotherUser() {
    const auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        std::string bytes(8, '\0');
        for (int i = 0; i < 2; ++i) bytes[i] = static_cast<char>(tag >> (8 * i));
        for (int i = 0; i < 2; ++i) bytes[2 + i] = static_cast<char>(perm >> (8 * i));
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(id >> (8 * i));
        return bytes;
    };
    constexpr std::uint32_t kNoId = 0xFFFFFFFF;
    return std::string("\x02\0\0\0", 4) + entry(0x01, 6, kNoId) + entry(0x02, 6, 4242) + entry(0x04, 0, kNoId) +
           entry(0x10, 6, kNoId) + entry(0x20, 0, kNoId);
}

std::string AccessAclOf(const std::string& path) {
    char value[256];
    const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
    return size < 0 ? std::string() : std::string(value, static_cast<std::size_t>(size));
}

// The replacement keeps the target's ACL: the owning group gains nothing,
// the user it names keeps her access. A new file that cannot take it has
// the target rewritten in place instead, which keeps it too.
TEST_F(AfxReplaceFile, TheTargetsAclStays) {
    for (const bool newFileTakesAcls : {true, false}) {
        SCOPED_TRACE(newFileTakesAcls ? "a new file beside it" : "rewritten in place");
        WriteTarget("old");
        const std::string acl = AccessAclOfAnotherUser();
        if (setxattr(m_target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "the scratch folder's file system keeps no ACLs: " << std::strerror(errno);
        const ino_t inode = Status(m_target).st_ino;
        g_fsetxattrError = newFileTakesAcls ? 0 : EOPNOTSUPP;
        ExpectSaved(Save(m_target, "new"));
        g_fsetxattrError = 0;
        EXPECT_EQ(Content(), "new");
        EXPECT_TRUE(AccessAclOf(m_target) == acl) << "the ACL was lost";
        EXPECT_EQ(Status(m_target).st_mode & 07777, 0660u);
        EXPECT_EQ(Status(m_target).st_ino == inode, !newFileTakesAcls);
        EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});
        TearDown();
        SetUp();
    }
}

TEST_F(AfxReplaceFile, AnAbortedRewriteInPlaceLeavesTheTargetAsItWas) {
    WriteTarget("keep me");
    ASSERT_EQ(link(m_target.c_str(), InDir("backup.txt").c_str()), 0);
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
    EXPECT_EQ(Read(InDir("backup.txt")), "keep me");
}

// No room for the new content of a hard-linked target (a file-size limit
// stands in for a full disk): the room is asked for before anything is
// written, and the old content stays, on every link.
TEST_F(AfxReplaceFile, AHardLinkedTargetWithoutRoomKeepsItsOldContent) {
    WriteTarget("old");
    ASSERT_EQ(link(m_target.c_str(), InDir("backup.txt").c_str()), 0);
    CFileException* error = nullptr;
    {
        const fixture::FileSizeLimit limit(64 * 1024);
        error = Save(m_target, std::string(100000, 'n'));
    }
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->m_cause, CFileException::diskFull);
    EXPECT_EQ(error->m_lOsError, EFBIG);
    EXPECT_EQ(FailureText(error), "There is no room to write " + m_target + ": " + std::strerror(EFBIG) + ".");
    EXPECT_EQ(Content(), "old");
    EXPECT_EQ(Read(InDir("backup.txt")), "old");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"backup.txt", "history.txt"}));
}

// A disk really full: a small tmpfs, mounted in a child process's own mount
// namespace (it goes with the child), filled up before the save. Needs root
// and a system that lets it mount; skipped otherwise.
TEST_F(AfxReplaceFile, AFullDiskLeavesAHardLinkedTargetAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    constexpr int kCannotMount = 77;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", m_dir.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
            _exit(kCannotMount);
        int problems = 0;
        Write(m_target, "old");
        if (link(m_target.c_str(), InDir("backup.txt").c_str()) != 0) _exit(100);
        const int filler = open(InDir("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'f');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        if (errno != ENOSPC) ++problems;
        close(filler);
        CFileException* error = Save(m_target, std::string(100000, 'n'));
        const LONG osError = error != nullptr ? error->m_lOsError : 0;
        const std::string text = FailureText(error);
        std::fprintf(stderr, "%s\n", text.c_str());
        if (osError != ENOSPC || text.find("lost") != std::string::npos) ++problems;
        if (Read(m_target) != "old" || Read(InDir("backup.txt")) != "old") ++problems;
        if (Entries() != std::vector<std::string>{"backup.txt", "filler", "history.txt"}) ++problems;
        _exit(problems);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "this system lets no small file system be mounted";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A file system that says it reserved the room and still runs out part way
// (copy on write does): the old content is gone, and the message says so.
// One that fails to reserve it fails the save before anything is written.
TEST_F(AfxReplaceFile, WhenTheReservedRoomDoesNotHoldTheMessageSaysTheOldContentWasLost) {
    WriteTarget("old");
    ASSERT_EQ(link(m_target.c_str(), InDir("backup.txt").c_str()), 0);
    int asked = 0;
    g_fallocate = [&](int, int mode, off_t offset, off_t length) {
        ++asked;
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(length, 100000);
        return 0;
    };
    CFileException* error = nullptr;
    {
        const fixture::FileSizeLimit limit(64 * 1024);
        error = Save(m_target, std::string(100000, 'n'));
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(FailureText(error),
              "There is no room to write " + m_target + ": " + std::strerror(EFBIG) + ". Its old content was lost.");
    EXPECT_EQ(Content(), std::string(64 * 1024, 'n')) << "written up to the limit";

    WriteTarget("old");
    g_fallocate = [](int, int, off_t, off_t) { return EIO; };
    error = Save(m_target, "new");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->m_lOsError, EIO);
    EXPECT_EQ(FailureText(error).find("lost"), std::string::npos);
    EXPECT_EQ(Content(), "old");
    EXPECT_EQ(Read(InDir("backup.txt")), "old");
}

// Without fallocate, the room past the old end is taken by writing zeros
// there first; when that fails, the file is cut back to its old content.
TEST_F(AfxReplaceFile, WithoutFallocateTheRoomIsReservedWithZeros) {
    g_fallocate = [](int, int, off_t, off_t) { return EOPNOTSUPP; };
    WriteTarget("old");
    ASSERT_EQ(link(m_target.c_str(), InDir("backup.txt").c_str()), 0);
    CFileException* error = nullptr;
    {
        const fixture::FileSizeLimit limit(64 * 1024);
        error = Save(m_target, std::string(100000, 'n'));
    }
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->m_lOsError, EFBIG);
    EXPECT_EQ(FailureText(error).find("lost"), std::string::npos);
    EXPECT_EQ(Content(), "old");

    const std::string text = std::string(200000, 'n') + "end";
    ExpectSaved(Save(m_target, text));
    EXPECT_TRUE(Content() == text);
    EXPECT_TRUE(Read(InDir("backup.txt")) == text);
    ExpectSaved(Save(m_target, "short"));
    EXPECT_EQ(Read(InDir("backup.txt")), "short");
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
    EXPECT_EQ(FailureText(error), m_target + " changed while it was saved.");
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

// A signal that comes the moment the new file is made, before anything
// registered it (the first save of a process), still removes it: one raised
// in the saving thread, and one sent to the process that another thread,
// which holds nothing back, takes while the saving thread has yet to
// register the file.
TEST_F(AfxReplaceFile, ASignalAsTheNewFileIsMadeRemovesIt) {
    for (const bool toAnotherThread : {false, true}) {
        for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(std::string(strsignal(signalNumber)) + (toAnotherThread ? ", to another thread" : ""));
            WriteTarget("old");
            const pid_t child = fork();
            if (child == 0) {
                if (toAnotherThread) {
                    std::thread([] {
                        for (;;) pause();
                    }).detach();
                    g_afterMkostemp = [signalNumber](const char*) {
                        kill(getpid(), signalNumber);
                        usleep(200 * 1000);  // the other thread's handler runs meanwhile
                    };
                } else {
                    g_afterMkostemp = [signalNumber](const char*) { raise(signalNumber); };
                }
                CReplaceFile file;
                file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite);
                if (!toAnotherThread) _exit(3);  // the signal, delivered once the file is registered, ends it here
                for (;;) pause();                // the other thread's handler ends it
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "wait status " << status;
            EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});
            EXPECT_EQ(Content(), "old");
        }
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
