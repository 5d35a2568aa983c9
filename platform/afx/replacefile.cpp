#include "afxreplacefile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The directory part of a path, with its slash ("" for a bare name).
CString DirectoryOf(const CString& path) {
    const std::string_view v = path.View();
    const std::size_t slash = v.rfind('/');
    return slash == std::string_view::npos ? CString() : CString(v.substr(0, slash + 1));
}

CString BaseNameOf(const CString& path) {
    const std::string_view v = path.View();
    const std::size_t slash = v.rfind('/');
    return slash == std::string_view::npos ? path : CString(v.substr(slash + 1));
}

mode_t NewFileMode(const char* target) {
    struct stat st {};
    if (::stat(target, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

CReplaceFile::CReplaceFile() noexcept = default;

CReplaceFile::~CReplaceFile() {
    if (!m_strTemporary.IsEmpty()) Abort();
}

BOOL CReplaceFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    if (!m_strTemporary.IsEmpty()) Abort();
    m_strTarget = lpszFileName;

    // A target that is a directory can never be replaced by a file: say so
    // now rather than after writing everything.
    struct stat st {};
    if (::stat(lpszFileName, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (pError != nullptr) pError->Set(CFileException::OsErrorToException(EISDIR), EISDIR, lpszFileName);
        return FALSE;
    }

    CString pattern = DirectoryOf(m_strTarget) + "." + BaseNameOf(m_strTarget) + ".XXXXXX";
    char* name = pattern.GetBuffer(pattern.GetLength());
    const int fd = ::mkostemp(name, O_CLOEXEC);
    const int createError = errno;
    pattern.ReleaseBuffer();
    if (fd < 0) {
        if (pError != nullptr) pError->Set(CFileException::OsErrorToException(createError), createError, lpszFileName);
        return FALSE;
    }
    ::fchmod(fd, NewFileMode(lpszFileName));
    ::close(fd);
    m_strTemporary = pattern;

    CFileException openError(CFileException::none, -1, NULL, FALSE);
    if (!CFile::Open(m_strTemporary, nOpenFlags | modeCreate | modeWrite, &openError)) {
        RemoveTemporary();
        if (pError != nullptr) pError->Set(openError.m_cause, openError.m_lOsError, lpszFileName);
        return FALSE;
    }
    return TRUE;
}

void CReplaceFile::Write(const void* lpBuf, UINT nCount) {
    try {
        CFile::Write(lpBuf, nCount);
    } catch (CFileException* e) {
        e->m_strFileName = m_strTarget;
        throw;
    }
}

void CReplaceFile::Flush() {
    try {
        CFile::Flush();
    } catch (CFileException* e) {
        e->m_strFileName = m_strTarget;
        throw;
    }
}

void CReplaceFile::Close() {
    if (m_hFile == hFileNull) return;
    try {
        CFile::Flush();  // the content reaches the device before it takes the target's name
        CFile::Close();
    } catch (CFileException* e) {
        Abort();
        e->m_strFileName = m_strTarget;
        throw;
    }
    if (std::rename(m_strTemporary, m_strTarget) != 0) {
        const int renameError = errno;
        RemoveTemporary();
        AfxThrowFileException(CFileException::OsErrorToException(renameError), renameError, m_strTarget);
    }
    m_strTemporary.Empty();
}

void CReplaceFile::Abort() noexcept {
    CFile::Abort();
    RemoveTemporary();
}

void CReplaceFile::RemoveTemporary() noexcept {
    if (m_strTemporary.IsEmpty()) return;
    ::unlink(m_strTemporary);
    m_strTemporary.Empty();
}
