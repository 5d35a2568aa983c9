// CFile on real files: creating, emptying and writing, the failures of Open
// and of writing with the system's reasons, and closing.
#include "afxfile.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr UINT kCreateWrite = CFile::modeCreate | CFile::modeWrite;

using fixture::ReadFile;
using fixture::WriteFile;

std::string ErrorMessage(const CException& e) {
    char text[512];
    e.GetErrorMessage(text, sizeof text);
    return text;
}

// A thrown CFileException*, owned: deleted when the test is done with it.
struct FileExceptionDeleter {
    void operator()(CFileException* e) const { e->Delete(); }
};
using CaughtFileException = std::unique_ptr<CFileException, FileExceptionDeleter>;

template <class Action>
CaughtFileException CatchFileException(Action action) {
    try {
        action();
    } catch (CFileException* e) {
        return CaughtFileException(e);
    }
    return nullptr;
}

// A scratch folder that others may enter (a test drops its privileges in a
// child process).
class AfxFile : public ::testing::Test {
protected:
    fixture::ScratchFolder m_scratch;
    const fs::path m_dir{m_scratch.Path()};
};

// ---- Creating, emptying, writing ---------------------------------------------------

struct WriteCase {
    const char* name;
    const char* existing;  // the file's content before Open, or nullptr for none
    std::vector<std::string> writes;
};

std::string Repeat(std::string piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST_F(AfxFile, CreateWritesExactlyTheBytesGivenAndEmptiesAnOldFile) {
    const WriteCase cases[] = {
        {"new file, nothing written", nullptr, {}},
        {"old file emptied", "an older and much longer content", {}},
        {"old file replaced", "an older and much longer content", {"short"}},
        {"zero-length writes add nothing", nullptr, {"", "a", "", "b"}},
        {"NUL, CR and LF bytes unchanged", nullptr, {std::string("x\0y\r\n", 5), "\r\n\r\n"}},
        // Many small records crossing the 64 KiB buffer several times.
        {"records across the buffer", nullptr, std::vector<std::string>(30000, "title\r\n")},
        // Larger than the buffer, after buffered bytes and before more.
        {"a write larger than the buffer", nullptr, {"head", Repeat("0123456789", 20000), "tail"}},
        {"exactly the buffer's size", nullptr, {Repeat("z", 64 * 1024), "!"}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / "history.txt";
        if (c.existing != nullptr)
            WriteFile(path, c.existing);
        else
            fs::remove(path);

        CFile file;
        CFileException error;
        ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite, &error)) << ErrorMessage(error);
        std::string expected;
        for (const std::string& w : c.writes) {
            file.Write(w.data(), static_cast<UINT>(w.size()));
            expected += w;
        }
        file.Close();
        EXPECT_EQ(file.m_hFile, CFile::hFileNull);
        EXPECT_EQ(ReadFile(path), expected);
    }
}

TEST_F(AfxFile, CreatedFileIsWriteOnlyNotInheritedAndFollowsTheUmask) {
    const mode_t oldMask = ::umask(027);
    const fs::path path = m_dir / "history.txt";
    CFile file;
    const BOOL opened = file.Open(path.c_str(), kCreateWrite);
    ::umask(oldMask);
    ASSERT_TRUE(opened);

    struct stat st = {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_NE(::fcntl(file.m_hFile, F_GETFD) & FD_CLOEXEC, 0);
    char byte;
    EXPECT_EQ(::read(file.m_hFile, &byte, 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(file.GetFilePath(), CString(path.c_str()));
    EXPECT_EQ(file.GetFileName(), CString("history.txt"));
}

TEST_F(AfxFile, DestructorWritesWhatIsBuffered) {
    const fs::path path = m_dir / "history.txt";
    {
        CFile file(path.c_str(), kCreateWrite);
        file.Write("buffered", 8);
    }
    EXPECT_EQ(ReadFile(path), "buffered");
}

TEST_F(AfxFile, CloseAndAbortOnAFileNeverOpenedReturnNormally) {
    CFile file;
    EXPECT_NO_THROW(file.Close());
    file.Abort();
    EXPECT_NO_THROW(file.Close());
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
}

TEST_F(AfxFile, AbortDiscardsTheBuffer) {
    const fs::path path = m_dir / "history.txt";
    CFile file(path.c_str(), kCreateWrite);
    file.Write("never written", 13);
    file.Abort();
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    EXPECT_EQ(ReadFile(path), "");
}

// ---- Open failures --------------------------------------------------------------------

struct OpenFailure {
    const char* name;
    const char* relativePath;
    int cause;
    int osError;
};

TEST_F(AfxFile, OpenFailureFillsTheExceptionWithCauseErrnoAndName) {
    fs::create_directory(m_dir / "taken");
    WriteFile(m_dir / "plain", "x");
    const OpenFailure cases[] = {
        {"missing directory", "missing/history.txt", CFileException::fileNotFound, ENOENT},
        {"name of a directory", "taken", CFileException::accessDenied, EISDIR},
        {"a file used as a directory", "plain/history.txt", CFileException::badPath, ENOTDIR},
    };
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (m_dir / c.relativePath).string();
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(path.c_str(), kCreateWrite, &error));
        EXPECT_EQ(file.m_hFile, CFile::hFileNull);
        EXPECT_EQ(error.m_cause, c.cause);
        EXPECT_EQ(error.m_lOsError, c.osError);
        EXPECT_EQ(error.m_strFileName, CString(path.c_str()));
        const std::string message = ErrorMessage(error);
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(std::strerror(c.osError)), std::string::npos) << message;
        // Without an exception object the failure is still reported.
        EXPECT_FALSE(file.Open(path.c_str(), kCreateWrite));
    }
}

// Runs Open in a child process without root's privileges (root may write
// into any directory) and returns the child's findings.
struct OpenResult {
    BOOL opened;
    int cause;
    LONG osError;
};

OpenResult OpenAsUnprivilegedUser(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return {TRUE, -1, -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        CFile file;
        CFileException error;
        const OpenResult result{file.Open(path.c_str(), kCreateWrite, &error), error.m_cause, error.m_lOsError};
        file.Abort();
        const bool sent = ::write(fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        ::_exit(sent ? 0 : 3);
    }
    ::close(fds[1]);
    OpenResult result{TRUE, -1, -1};
    const bool received = ::read(fds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!received) return {TRUE, -1, -1};
    return result;
}

TEST_F(AfxFile, OpenInAReadOnlyDirectoryIsAccessDenied) {
    const fs::path readOnly = m_dir / "readonly";
    fs::create_directory(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const OpenResult result = OpenAsUnprivilegedUser((readOnly / "history.txt").string());
    EXPECT_FALSE(result.opened);
    EXPECT_EQ(result.cause, CFileException::accessDenied);
    EXPECT_EQ(result.osError, EACCES);
}

TEST(AfxFileException, SystemErrorsWithoutARealFailureHereMapToTheirCauses) {
    const struct {
        int osError;
        int cause;
    } cases[] = {
        {ENOSPC, CFileException::diskFull},         {EDQUOT, CFileException::diskFull},
        {EROFS, CFileException::accessDenied},      {EPERM, CFileException::accessDenied},
        {EMFILE, CFileException::tooManyOpenFiles}, {EINVAL, CFileException::generic},
    };
    for (const auto& c : cases) EXPECT_EQ(CFileException::OsErrorToException(c.osError), c.cause) << c.osError;
}

// The framework's own causes say what happened, without the system's
// reason (which would only mislead: "Stale file handle"); a failure after
// the old content was overwritten says that it was lost.
TEST(AfxFileException, TheFrameworksOwnCausesAndALostOldContentAreSaid) {
    const struct {
        int cause;
        int osError;
        bool lost;
        const char* text;
    } cases[] = {
        {CFileException::ownedByAnotherUser, EPERM, false, "/tmp/history.txt belongs to another user."},
        {CFileException::notRegularFile, EINVAL, false, "/tmp/history.txt is not a regular file."},
        {CFileException::changedWhileSaved, ESTALE, false, "/tmp/history.txt changed while it was saved."},
        {CFileException::diskFull, ENOSPC, true,
         "There is no room to write /tmp/history.txt: No space left on device. Its old content was lost."},
    };
    for (const auto& c : cases) {
        CFileException error(c.cause, c.osError, "/tmp/history.txt", FALSE);
        error.m_bOldContentLost = c.lost ? TRUE : FALSE;
        EXPECT_EQ(ErrorMessage(error), c.text);
        error.Set(c.cause, c.osError, "/tmp/history.txt");
        EXPECT_FALSE(error.m_bOldContentLost) << "Set gives every field anew";
    }
}

TEST(AfxFileException, MessageIsCutAtACharacterBoundary) {
    const CFileException error(CFileException::diskFull, ENOSPC, "\xC3\xA9t\xC3\xA9.txt", FALSE);
    const std::string whole = ErrorMessage(error);
    const std::size_t accent = whole.find("\xC3\xA9");
    ASSERT_NE(accent, std::string::npos);

    std::vector<char> text(accent + 2);  // room for the accent's first byte and the NUL
    EXPECT_TRUE(error.GetErrorMessage(text.data(), static_cast<UINT>(text.size())));
    EXPECT_EQ(std::string(text.data()), whole.substr(0, accent));

    char none = 'x';
    EXPECT_FALSE(error.GetErrorMessage(&none, 0));
    EXPECT_EQ(none, 'x');
}

// ---- Write failures --------------------------------------------------------------------

using fixture::FileSizeLimit;

TEST_F(AfxFile, WriteBeyondTheFileSizeLimitThrowsWithTheSystemsReason) {
    constexpr rlim_t kLimit = 10000;
    const std::string record(700, 'r');
    const std::string big(100 * 1024, 'b');
    const struct {
        const char* name;
        void (*fail)(CFile& file, const std::string& record, const std::string& big);
    } cases[] = {
        {"buffered writes, reported by Close",
         [](CFile& file, const std::string& r, const std::string&) {
             for (int i = 0; i < 20; ++i) file.Write(r.data(), static_cast<UINT>(r.size()));
             file.Close();
         }},
        {"buffered writes, reported by Flush",
         [](CFile& file, const std::string& r, const std::string&) {
             for (int i = 0; i < 20; ++i) file.Write(r.data(), static_cast<UINT>(r.size()));
             file.Flush();
         }},
        {"one write larger than the buffer",
         [](CFile& file, const std::string&, const std::string& b) {
             file.Write(b.data(), static_cast<UINT>(b.size()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / "history.txt";
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
        CaughtFileException error;
        {
            FileSizeLimit limit(kLimit);
            error = CatchFileException([&] { c.fail(file, record, big); });
        }
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->m_cause, CFileException::diskFull);
        EXPECT_EQ(error->m_lOsError, EFBIG);
        EXPECT_EQ(error->m_strFileName, CString(path.c_str()));
        const std::string message = ErrorMessage(*error);
        EXPECT_NE(message.find(path.string()), std::string::npos) << message;
        EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
        // The short write before the failure reached the file; the object
        // can still be closed, and the failed bytes are not retried.
        EXPECT_EQ(fs::file_size(path), kLimit);
        EXPECT_NO_THROW(file.Close());
        EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    }
}

TEST_F(AfxFile, DestructorSwallowsAFailedFinalWrite) {
    const fs::path path = m_dir / "history.txt";
    const std::string record(4000, 'r');
    FileSizeLimit limit(1000);
    EXPECT_NO_THROW({
        CFile file(path.c_str(), kCreateWrite);
        file.Write(record.data(), static_cast<UINT>(record.size()));
    });
}

TEST_F(AfxFile, WriteOnAClosedFileThrowsInvalidFile) {
    CFile file;
    const CaughtFileException error = CatchFileException([&] { file.Write("x", 1); });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->m_cause, CFileException::invalidFile);
    EXPECT_EQ(error->m_lOsError, EBADF);
}

TEST_F(AfxFile, OpeningConstructorThrowsOnFailure) {
    const std::string path = (m_dir / "missing" / "history.txt").string();
    const CaughtFileException error = CatchFileException([&] { CFile file(path.c_str(), kCreateWrite); });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error->m_strFileName, CString(path.c_str()));
}

}  // namespace
