#include "afxreplacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

// Gives the file `to` the access ACL of the file `from`, as the kernel keeps
// it (the extended attribute system.posix_acl_access; setting it also sets
// the group bits of the mode to the ACL's mask). True when `from` has none
// (or its file system has no ACLs) or it was copied; false when `from` has
// one that `to` could not be given.
bool CopyAccessAcl(int from, int to) {
    constexpr const char* kAccessAcl = "system.posix_acl_access";
    std::vector<char> acl;
    for (;;) {
        const ssize_t size = ::fgetxattr(from, kAccessAcl, nullptr, 0);
        if (size < 0) return errno == ENODATA || errno == ENOTSUP;
        acl.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(from, kAccessAcl, acl.data(), acl.size());
        if (got >= 0) {
            acl.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return errno == ENODATA || errno == ENOTSUP;  // ERANGE: it grew meanwhile
    }
    return ::fsetxattr(to, kAccessAcl, acl.data(), acl.size(), 0) == 0;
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
    bool throughLink = false;  // a link of the name led to it
    struct stat status = {};   // of path itself (lstat), when it exists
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
        target.throughLink = links > 0;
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

// A failure of the framework's own cause (afxfile.h), with the nearest errno.
BOOL FailAs(CFileException* pError, int cause, int osError, LPCTSTR path) {
    if (pError != nullptr) pError->Set(cause, osError, path);
    return FALSE;
}

// The descriptor of path, a regular file, opened for writing as CFile opens
// an existing file (no link followed, nothing emptied), or -1 with errno.
int OpenForWriting(const char* path) {
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reserves the room for the first size bytes of fd, a regular file of
// oldSize bytes, before they are written: blocks a later write cannot fail
// to get (on a file system that writes in place). Returns 0, or the errno of
// why it cannot; the file's content is unchanged either way, though it may
// have grown, with zeros, past oldSize.
int ReserveRoom(int fd, off_t oldSize, off_t size) {
    if (size <= 0) return 0;
    int error;
    do {
        error = ::fallocate(fd, 0, 0, size) == 0 ? 0 : errno;
    } while (error == EINTR);
    if (error != EOPNOTSUPP && error != ENOSYS) return error;
    // No fallocate here (and posix_fallocate's own stand-in reads the file,
    // which fd may not): zeros written past the old end take their blocks.
    static constexpr char kZeros[64 * 1024] = {};
    for (off_t at = oldSize; at < size;) {
        const ssize_t written =
            ::pwrite(fd, kZeros, static_cast<std::size_t>(std::min<off_t>(size - at, sizeof kZeros)), at);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        at += written;
    }
    return 0;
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
    if (!target.exists) return OpenNew(target.folder, DefaultFileMode(), -1, pError);

    const struct stat& status = target.status;
    // A directory can never be replaced by a file: say so now rather than
    // after writing everything.
    if (S_ISDIR(status.st_mode)) return Fail(pError, EISDIR, m_strTarget);
    // A link is followed to a regular file or to a name not taken yet; a
    // FIFO, a socket or a device node it leads to is left alone.
    if (target.throughLink && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
        return FailAs(pError, CFileException::notRegularFile, EINVAL, m_strTarget);
    // Another user's file (or link) is neither written nor replaced.
    if (status.st_uid != ::geteuid()) return FailAs(pError, CFileException::ownedByAnotherUser, EPERM, m_strTarget);
    // This user's own FIFO, socket or device node under the name itself is
    // replaced by the file, as a save replaces what has the name.
    if (!S_ISREG(status.st_mode)) return OpenNew(target.folder, DefaultFileMode(), -1, pError);

    // This user's regular file is replaced only where CFile could open it
    // for writing. What was opened must be what was looked at.
    const int fd = OpenForWriting(m_strTarget);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENXIO)  // now a link, or a FIFO without a reader
            return FailAs(pError, CFileException::changedWhileSaved, ESTALE, m_strTarget);
        return Fail(pError, error, m_strTarget);
    }
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        return Fail(pError, error, m_strTarget);
    }
    if (opened.st_dev != status.st_dev || opened.st_ino != status.st_ino || !S_ISREG(opened.st_mode) ||
        opened.st_uid != ::geteuid()) {
        ::close(fd);
        return FailAs(pError, CFileException::changedWhileSaved, ESTALE, m_strTarget);
    }
    if (opened.st_nlink > 1) return OpenInPlace(fd);
    return OpenNew(target.folder, opened.st_mode & 07777, fd, pError);
}

BOOL CReplaceFile::OpenNew(const std::string& folder, mode_t mode, int targetFd, CFileException* pError) {
    // The new file's name is made in the buffer that keeps it, so that
    // nothing needs memory once the file exists.
    int length = 0;
    try {
        const std::string path = static_cast<LPCTSTR>(m_strTarget);
        const std::string pattern = Join(folder, "." + path.substr(path.rfind('/') + 1) + ".XXXXXX");
        length = static_cast<int>(pattern.size());
        m_strTemporary = pattern.c_str();
    } catch (...) {
        if (targetFd >= 0) ::close(targetFd);
        throw;
    }
    char* temporary = m_strTemporary.GetBuffer(length);
    int fd = -1;
    {
        const base::SignalsHeldBack heldBack;  // until the new file is registered
        fd = ::mkostemp(temporary, O_CLOEXEC);
        if (fd >= 0) m_removedOnSignal = base::RemovedOnSignal(temporary, base::RemovedOnSignal::Kind::File);
    }
    const int openError = errno;
    m_strTemporary.ReleaseBuffer(length);
    if (fd < 0) {
        m_strTemporary.Empty();
        if (targetFd >= 0 && (openError == EACCES || openError == EPERM)) return OpenInPlace(targetFd);
        if (targetFd >= 0) ::close(targetFd);
        return Fail(pError, openError, m_strTarget);
    }
    ::fchmod(fd, mode);
    // The new file takes the target's ACL, which its mode alone would drop
    // (the group bits are the ACL's mask); where it cannot, the target is
    // rewritten in place, which keeps it.
    if (targetFd >= 0 && !CopyAccessAcl(targetFd, fd)) {
        ::close(fd);
        RemoveTemporary();
        return OpenInPlace(targetFd);
    }
    if (targetFd >= 0) ::close(targetFd);
    Attach(fd, m_strTarget, true);  // flushed by Close
    return TRUE;
}

BOOL CReplaceFile::OpenInPlace(int fd) {
    // Nothing is written to the file before Close: the new content is
    // collected until then.
    Attach(fd, m_strTarget);
    m_bInPlace = true;
    m_content.clear();
    return TRUE;
}

void CReplaceFile::Write(const void* lpBuf, UINT nCount) {
    if (!m_bInPlace) {
        CFile::Write(lpBuf, nCount);
        return;
    }
    m_content.append(static_cast<const char*>(lpBuf), nCount);
}

void CReplaceFile::Flush() {
    if (!m_bInPlace) CFile::Flush();  // in place, the old content stays until Close
}

void CReplaceFile::Close() {
    if (m_hFile == hFileNull) return;
    if (m_bInPlace) {
        CloseInPlace();
        return;
    }
    try {
        CFile::Flush();  // the content reaches the device before it takes the target's name
    } catch (CFileException*) {
        Abort();
        throw;
    }
    if (!m_strTemporary.IsEmpty()) {
        // The new file must still be the one under its name: whatever was
        // put there instead is not renamed over the target.
        struct stat written = {}, named = {};
        if (::fstat(m_hFile, &written) != 0 || ::lstat(m_strTemporary, &named) != 0 || written.st_dev != named.st_dev ||
            written.st_ino != named.st_ino) {
            Abort();
            AfxThrowFileException(CFileException::changedWhileSaved, ESTALE, m_strTarget);
        }
    }
    try {
        CFile::Close();
    } catch (CFileException*) {
        RemoveTemporary();
        throw;
    }
    if (m_strTemporary.IsEmpty()) return;
    if (std::rename(m_strTemporary, m_strTarget) != 0) {
        const int renameError = errno;
        RemoveTemporary();
        AfxThrowFileException(CFileException::OsErrorToException(renameError), renameError, m_strTarget);
    }
    m_strTemporary.Empty();
    m_removedOnSignal.Reset();
}

void CReplaceFile::CloseInPlace() {
    const int fd = m_hFile;
    const std::string content = std::move(m_content);
    m_content.clear();
    const off_t size = static_cast<off_t>(content.size());
    struct stat before = {};
    const auto fail = [&](int error, bool lost) {
        // Whatever the reservation added past the old end goes again.
        struct stat now = {};
        if (!lost && ::fstat(fd, &now) == 0 && now.st_size > before.st_size && ::ftruncate(fd, before.st_size) != 0) {
            // The file keeps its old content, and zeros after it.
        }
        auto* e = new CFileException(CFileException::OsErrorToException(error), error, m_strTarget);
        e->m_bOldContentLost = lost ? TRUE : FALSE;
        Abort();
        throw e;
    };
    if (::fstat(fd, &before) != 0) fail(errno, false);
    // The room for the new content first: without it, nothing is written.
    if (const int error = ReserveRoom(fd, before.st_size, size); error != 0) fail(error, false);
    // From the first byte written on, the old content is gone.
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written =
            ::write(fd, content.data() + done, std::min<std::size_t>(content.size() - done, 1 << 30));
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno, done > 0);
        }
        if (written == 0) fail(EIO, done > 0);
        done += static_cast<std::size_t>(written);
    }
    if (::ftruncate(fd, size) != 0) fail(errno, done > 0);
    try {
        CFile::Flush();  // commits the content and the length
        CFile::Close();
    } catch (CFileException* e) {
        e->m_bOldContentLost = TRUE;
        Abort();
        throw;
    }
    m_bInPlace = false;
}

void CReplaceFile::Abort() noexcept {
    CFile::Abort();
    RemoveTemporary();
    m_bInPlace = false;
    std::string().swap(m_content);
}

void CReplaceFile::RemoveTemporary() noexcept {
    if (m_strTemporary.IsEmpty()) return;
    ::unlink(m_strTemporary);
    m_strTemporary.Empty();
    m_removedOnSignal.Reset();
}
