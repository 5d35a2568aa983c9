#include "afxreplacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// The working folder's full path. Once that folder has been removed, the
// system still knows its last path (and says " (deleted)" after it).
std::string CurrentFolder() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) != nullptr) return buffer;
    const ssize_t length = ::readlink("/proc/self/cwd", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return "the current folder";
    std::string_view path(buffer, static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
    return std::string(path);
}

std::string Absolute(std::string_view path) {
    if (path.empty() || path == ".") return CurrentFolder();
    if (path.front() == '/') return std::string(path);
    return CurrentFolder() + "/" + std::string(path);
}

std::string Join(const std::string& folder, std::string_view name) {
    return (folder == "/" ? "" : folder) + "/" + std::string(name);
}

// A link that this user or the system made leads where they meant it to.
bool TrustedLink(const struct stat& link) {
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

// The file that a save under `name` replaces, once trusted links are followed.
struct Target {
    std::string folder;  // its folder's full path, links resolved
    std::string path;    // folder/name
    bool exists = false;
    struct stat status {};  // of path itself (lstat), when it exists
};

// Fills target, or returns the errno of what failed and failedPath, the full
// path of what it failed on.
int FindTarget(const std::string& given, Target& target, std::string& failedPath) {
    std::string name = given;
    for (int links = 0; links <= kMaxLinks; ++links) {
        const std::string_view whole = name;
        const std::size_t slash = whole.rfind('/');
        const std::string_view folder = slash == std::string_view::npos ? "." : whole.substr(0, slash == 0 ? 1 : slash);
        const std::string_view base = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
        char resolved[PATH_MAX];
        if (::realpath(std::string(folder).c_str(), resolved) == nullptr) {
            const int error = errno;
            failedPath = Absolute(folder);
            return error;
        }
        target.folder = resolved;
        target.path = Join(target.folder, base);
        if (::lstat(target.path.c_str(), &target.status) != 0) {
            const int error = errno;
            target.exists = false;
            if (error == ENOENT) return 0;
            failedPath = target.path;
            return error;
        }
        target.exists = true;
        if (!S_ISLNK(target.status.st_mode) || !TrustedLink(target.status)) return 0;
        char link[PATH_MAX];
        const ssize_t length = ::readlink(target.path.c_str(), link, sizeof link);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof link) {
            const int error = length < 0 ? errno : ENAMETOOLONG;
            failedPath = target.path;
            return error;
        }
        const std::string_view linked(link, static_cast<std::size_t>(length));
        name = linked.front() == '/' ? std::string(linked) : Join(target.folder, linked);
    }
    failedPath = Absolute(given);
    return ELOOP;
}

mode_t DefaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

BOOL Fail(CFileException* pError, int osError, LPCTSTR path) {
    if (pError != nullptr) pError->Set(CFileException::OsErrorToException(osError), osError, path);
    return FALSE;
}

}  // namespace

CReplaceFile::CReplaceFile() noexcept = default;

CReplaceFile::~CReplaceFile() {
    Abort();
}

BOOL CReplaceFile::Open(LPCTSTR lpszFileName, UINT /*nOpenFlags*/, CFileException* pError) {
    Abort();  // a file still pending from before is given up
    if (lpszFileName == NULL) return Fail(pError, EINVAL, NULL);

    Target target;
    std::string failedPath;
    if (const int error = FindTarget(lpszFileName, target, failedPath); error != 0)
        return Fail(pError, error, failedPath.c_str());
    m_strTarget = target.path.c_str();
    // A directory can never be replaced by a file: say so now rather than
    // after writing everything.
    if (target.exists && S_ISDIR(target.status.st_mode)) return Fail(pError, EISDIR, m_strTarget);
    const bool regular = target.exists && S_ISREG(target.status.st_mode);
    if (regular && target.status.st_nlink > 1) return OpenInPlace(pError);

    const std::string name = target.path.substr(target.path.rfind('/') + 1);
    std::string temporary = Join(target.folder, "." + name + ".XXXXXX");
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (regular && (error == EACCES || error == EPERM)) return OpenInPlace(pError);
        return Fail(pError, error, m_strTarget);
    }
    m_strTemporary = temporary.c_str();
    m_removedOnSignal = base::RemovedOnSignal(temporary.c_str(), base::RemovedOnSignal::Kind::File);
    ::fchmod(fd, regular ? target.status.st_mode & 07777 : DefaultFileMode());
    Attach(fd, m_strTarget, true);  // flushed by Close
    return TRUE;
}

BOOL CReplaceFile::OpenInPlace(CFileException* pError) {
    // No link is followed here (the target was found already), and nothing
    // that is not a regular file is written; O_NONBLOCK keeps a FIFO put in
    // its place from blocking the open.
    int fd;
    do {
        fd = ::open(m_strTarget, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(pError, errno, m_strTarget);
    struct stat opened {};
    int error = 0;
    if (::fstat(fd, &opened) != 0) {
        error = errno;
    } else if (!S_ISREG(opened.st_mode)) {
        error = EINVAL;
    } else if (::ftruncate(fd, 0) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        return Fail(pError, error, m_strTarget);
    }
    Attach(fd, m_strTarget, true);  // flushed by Close
    return TRUE;
}

void CReplaceFile::Close() {
    if (m_hFile == hFileNull) return;
    try {
        CFile::Flush();  // the content reaches the device before it takes the target's name
    } catch (CFileException*) {
        Abort();
        throw;
    }
    if (!m_strTemporary.IsEmpty()) {
        // The new file must still be the one under its name: whatever was
        // put there instead is not renamed over the target. ESTALE: the name
        // no longer leads to the file written.
        struct stat written {
        }, named{};
        if (::fstat(m_hFile, &written) != 0 || ::lstat(m_strTemporary, &named) != 0 || written.st_dev != named.st_dev ||
            written.st_ino != named.st_ino) {
            Abort();
            AfxThrowFileException(CFileException::generic, ESTALE, m_strTarget);
        }
    }
    try {
        CFile::Close();
    } catch (CFileException*) {
        RemoveTemporary();
        throw;
    }
    if (m_strTemporary.IsEmpty()) return;  // rewritten in place
    if (std::rename(m_strTemporary, m_strTarget) != 0) {
        const int renameError = errno;
        RemoveTemporary();
        AfxThrowFileException(CFileException::OsErrorToException(renameError), renameError, m_strTarget);
    }
    m_strTemporary.Empty();
    m_removedOnSignal.Reset();
}

void CReplaceFile::Abort() noexcept {
    CFile::Abort();
    RemoveTemporary();
}

void CReplaceFile::RemoveTemporary() noexcept {
    if (m_strTemporary.IsEmpty()) return;
    ::unlink(m_strTemporary);
    m_strTemporary.Empty();
    m_removedOnSignal.Reset();
}
