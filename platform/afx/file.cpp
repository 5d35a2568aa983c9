/*
 * Writes files through a buffer on top of POSIX descriptors and turns errno values into exceptions
 * that can be shown to the user. Small blocks collect in m_buffer until WriteBuffer and
 * WriteToFile pass them to the kernel; Flush also commits them to the device, and Close writes
 * what is left before it gives up the descriptor. A failing system call becomes a CFileException,
 * which Open fills in for its caller and the other methods throw by pointer. Whoever catches such
 * a pointer must call Delete on it.
 */
#include "afxfile.h"

#include "afxwin.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

// ---- CException ------------------------------------------------------------

CString CException::GetErrorText() const {
    return CString();
}

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    if (pnHelpContext != NULL) *pnHelpContext = 0;
    if (lpszError == NULL || nMaxError == 0) return FALSE;
    const CString text = GetErrorText();
    // One byte is kept for the NUL. With the three bytes of "aé" and nMaxError 3, n starts at 2,
    // where text[2] is a continuation byte; it drops to 1, and only "a" is copied.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), nMaxError - 1);
    // Never cut a UTF-8 character in two: back off over continuation bytes.
    if (n < static_cast<std::size_t>(text.GetLength()))
        while (n > 0 && (static_cast<unsigned char>(text[static_cast<int>(n)]) & 0xC0) == 0x80) --n;
    std::memcpy(lpszError, static_cast<LPCTSTR>(text), n);
    lpszError[n] = '\0';
    return text.IsEmpty() ? FALSE : TRUE;
}

int CException::ReportError(UINT nType, UINT /*nMessageID*/) const {
    CString text = GetErrorText();
    if (text.IsEmpty()) text = AFX_UNKNOWN_ERROR_TEXT;
    return AfxMessageBox(text, nType);
}

void CException::Delete() noexcept {
    // Objects made with bAutoDelete FALSE, such as the local one in CFile's constructor, belong to
    // their scope and must not be freed here.
    if (m_bAutoDelete) delete this;
}

// ---- CFileException ----------------------------------------------------------

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszFileName, BOOL bAutoDelete)
    : CException(bAutoDelete), m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName) {}

void CFileException::Set(int cause, LONG lOsError, LPCTSTR lpszFileName) {
    m_cause = cause;
    m_lOsError = lOsError;
    m_strFileName = lpszFileName;
    m_bOldContentLost = FALSE;
}

int CFileException::OsErrorToException(LONG lOsError) noexcept {
    switch (lOsError) {
        case 0: return none;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:  // the file-size limit: as good as a full disk to the writer
            return diskFull;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:  // a directory cannot be opened as a file for writing
        case ETXTBSY: return accessDenied;
        case ENOENT: return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return badPath;
        case EMFILE:
        case ENFILE: return tooManyOpenFiles;
        case EBADF: return invalidFile;
        case EIO: return hardIO;
        default: return generic;
    }
}

CString CFileException::GetErrorText() const {
    const char* name = m_strFileName.IsEmpty() ? "an unnamed file" : static_cast<LPCTSTR>(m_strFileName);
    CString text;
    switch (m_cause) {
        case fileNotFound: text.Format("%s was not found", name); break;
        case badPath: text.Format("The path %s is not valid", name); break;
        case tooManyOpenFiles: text.Format("Too many files are open to open %s", name); break;
        case accessDenied: text.Format("Access to %s was denied", name); break;
        case invalidFile: text.Format("%s is not an open file", name); break;
        case diskFull: text.Format("There is no room to write %s", name); break;
        case hardIO: text.Format("A device error occurred on %s", name); break;
        case endOfFile: text.Format("The end of %s was reached", name); break;
        case ownedByAnotherUser: text.Format("%s belongs to another user", name); break;
        case notRegularFile: text.Format("%s is not a regular file", name); break;
        case changedWhileSaved: text.Format("%s changed while it was saved", name); break;
        default: text.Format("An error occurred with %s", name); break;
    }
    // OsErrorToException never yields these causes, so the system's text would not explain them.
    // For other causes it is added: EACCES on a.txt gives "Access to a.txt was denied: Permission
    // denied."
    const bool ownCause = m_cause == ownedByAnotherUser || m_cause == notRegularFile || m_cause == changedWhileSaved;
    if (m_lOsError > 0 && !ownCause) {
        text += ": ";
        text += std::strerror(static_cast<int>(m_lOsError));
    }
    text += ".";
    if (m_bOldContentLost) text += " Its old content was lost.";
    return text;
}

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
    throw new CFileException(cause, lOsError, lpszFileName);
}

// ---- CFile --------------------------------------------------------------------

CFile::CFile() noexcept : m_hFile(hFileNull) {}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull) {
    // Open fills this local object; its values are then copied into a new one on the heap, since
    // what is thrown must outlive this constructor.
    CFileException error(CFileException::none, -1, NULL, FALSE);
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile() {
    if (m_hFile == hFileNull) return;
    // An exception must not leave a destructor, so a failed last write goes unreported here; call
    // Close first to learn of it.
    try {
        Close();
    } catch (CException* e) {
        e->Delete();
    }
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    const auto fail = [&](int osError) {
        if (pError != NULL) pError->Set(CFileException::OsErrorToException(osError), osError, lpszFileName);
        return FALSE;
    };
    if (lpszFileName == NULL) return fail(EINVAL);
    if (m_hFile != hFileNull) return fail(EBUSY);  // one file per object

    int flags = O_CLOEXEC;
    switch (nOpenFlags & 0x3u) {
        case modeRead: flags |= O_RDONLY; break;
        case modeWrite: flags |= O_WRONLY; break;
        case modeReadWrite: flags |= O_RDWR; break;
        default: return fail(EINVAL);
    }
    // Without modeCreate nothing is truncated and a missing file fails with ENOENT; modeNoTruncate
    // matters only together with modeCreate.
    if (nOpenFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(nOpenFlags & modeNoTruncate)) flags |= O_TRUNC;
    }

    int fd;
    do {
        fd = ::open(lpszFileName, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(errno);

    Attach(fd, lpszFileName);
    return TRUE;
}

// The object owns fd from here on and closes it in Close or Abort. It must not hold another
// descriptor at this point, since that one would be overwritten without being closed; Open checks
// this beforehand.
void CFile::Attach(int fd, LPCTSTR lpszFileName, bool writeBehind) {
    m_hFile = fd;
    m_strFileName = lpszFileName;
    m_nBuffered = 0;
    m_writeBehind = writeBehind;
    m_nNotYetWriting = 0;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (m_hFile == hFileNull) ThrowOsError(EBADF);
    if (nCount == 0) return;
    const char* data = static_cast<const char*>(lpBuf);
    // Bytes already buffered go out first, which keeps the file in the order of the calls.
    // Afterwards the buffer is empty or has room for nCount, so a block of kBufferSize or more can
    // bypass it and the copy below cannot overrun it.
    if (m_nBuffered + nCount > kBufferSize) WriteBuffer();
    if (nCount >= kBufferSize) {
        WriteToFile(data, nCount);  // too large to gain from the buffer
        return;
    }
    if (!m_buffer) m_buffer = std::make_unique<char[]>(kBufferSize);
    std::memcpy(m_buffer.get() + m_nBuffered, data, nCount);
    m_nBuffered += nCount;
}

void CFile::Flush() {
    if (m_hFile == hFileNull) return;
    // fsync covers only what the kernel already has, so the buffer must be written before it.
    WriteBuffer();
    // Files that cannot be synchronised (pipes, terminals) report EINVAL;
    // there is nothing to commit for them.
    if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS) ThrowOsError(errno);
}

void CFile::Close() {
    if (m_hFile == hFileNull) return;
    // The first error is the one reported: a failed write is remembered, the descriptor is still
    // closed, and a later close error does not replace it.
    int osError = 0;
    try {
        WriteBuffer();
    } catch (CFileException* e) {
        osError = static_cast<int>(e->m_lOsError);
        e->Delete();
    }
    const int fd = m_hFile;
    const CString name = m_strFileName;
    // Resetting before close and before the throw leaves the object closed whatever happens, so
    // the destructor does not close the same number again. The name is copied first because Reset
    // empties it.
    Reset();
    // Linux releases the descriptor even when close reports EINTR, so it is
    // never retried; any other failure (EIO, a quota on a network file
    // system) means data may be lost and is reported.
    if (::close(fd) != 0 && errno != EINTR && osError == 0) osError = errno;
    if (osError != 0) AfxThrowFileException(CFileException::OsErrorToException(osError), osError, name);
}

void CFile::Abort() noexcept {
    if (m_hFile == hFileNull) return;
    ::close(m_hFile);
    Reset();
}

CString CFile::GetFilePath() const {
    return m_strFileName;
}

CString CFile::GetFileName() const {
    const std::size_t slash = m_strFileName.View().rfind('/');
    // "/tmp/a.txt" has its last slash at 4, so Mid(5) gives "a.txt"; a path ending in a slash
    // gives an empty name.
    return slash == std::string_view::npos ? m_strFileName : m_strFileName.Mid(static_cast<int>(slash) + 1);
}

void CFile::WriteBuffer() {
    if (m_nBuffered == 0) return;
    const std::size_t size = m_nBuffered;
    // Part of the block may already be in the file when a write fails; keeping the count would
    // make Close write it a second time.
    m_nBuffered = 0;  // dropped also when the write fails
    WriteToFile(m_buffer.get(), size);
}

void CFile::WriteToFile(const char* data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked: of 10000 it may accept 4096, and the loop goes on
        // with the remaining 5904.
        const ssize_t written = ::write(m_hFile, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowOsError(errno);
        }
        if (written == 0) ThrowOsError(EIO);  // no progress and no reason given
        data += written;
        size -= static_cast<std::size_t>(written);
        m_nNotYetWriting += static_cast<std::size_t>(written);
    }
    if (m_writeBehind && m_nNotYetWriting >= kWriteBehindBytes) {
        // Only a hint: the device starts on the pages not yet on their way,
        // and whatever fails is reported by the flush.
        ::sync_file_range(m_hFile, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_nNotYetWriting = 0;
    }
}

void CFile::ThrowOsError(int osError) const {
    AfxThrowFileException(CFileException::OsErrorToException(osError), osError, m_strFileName);
}

// Does not close the descriptor, so callers keep a copy or close it first. m_buffer stays
// allocated for the next file.
void CFile::Reset() noexcept {
    m_hFile = hFileNull;
    m_nBuffered = 0;
    m_writeBehind = false;
    m_nNotYetWriting = 0;
    m_strFileName.Empty();
}
