// The framework's exceptions and its binary file.
//
// Exceptions are thrown by pointer, as everywhere in this framework:
//
//     throw new CFileException(CFileException::diskFull, ENOSPC, "history.txt");
//
// and caught by pointer; whoever catches one owns it and ends it with Delete():
//
//     catch (CFileException* e) { e->ReportError(); e->Delete(); }
//
// The framework's own catch at the message boundary (the window procedure)
// catches CException* as well, reports it in a message box and deletes it.
#pragma once

#include "afx.h"
#include "afxstr.h"
#include "windows.h"

#include <cstddef>
#include <memory>

// The base of the framework's exceptions.
class CException : public CObject {
public:
    // An exception made with new deletes itself in Delete(); one made on the
    // stack passes FALSE so that Delete() leaves it alone.
    explicit CException(BOOL bAutoDelete = TRUE) noexcept : m_bAutoDelete(bAutoDelete) {}
    ~CException() override = default;

    // The readable text of the error, whatever its length; empty when the
    // exception has none. Derived exceptions override this one.
    virtual CString GetErrorText() const;

    // Writes GetErrorText() as at most nMaxError - 1 bytes and a NUL, cut at a
    // UTF-8 character boundary. Returns FALSE when there is no room or no
    // text. *pnHelpContext, when given, receives 0.
    virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = NULL) const;

    // Shows the text in the application's message box (AfxMessageBox) and
    // returns the button pressed; an exception without a text shows
    // AFX_UNKNOWN_ERROR_TEXT. nMessageID is accepted and unused: there are no
    // string resources on this platform.
    virtual int ReportError(UINT nType = MB_OK | MB_ICONERROR, UINT nMessageID = 0) const;

    // Ends an exception caught by pointer.
    void Delete() noexcept;

private:
    BOOL m_bAutoDelete;
};

// A failed file operation: what kind of failure, the system's error number,
// and the file.
class CFileException : public CException {
public:
    enum {
        none,
        generic,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
        // The framework's own, set only by the file that fails so (the
        // system has no error number that says it; m_lOsError holds the
        // nearest one, and the text leaves it out):
        ownedByAnotherUser,  // EPERM: a file that is not this user's is never written
        notRegularFile,      // EINVAL: a link leads to a FIFO, a socket, a device node
        changedWhileSaved,   // ESTALE: what was being saved was swapped under the save
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, LPCTSTR lpszFileName = NULL, BOOL bAutoDelete = TRUE);

    // Sets every field at once (used to fill a caller's exception object);
    // m_bOldContentLost becomes FALSE.
    void Set(int cause, LONG lOsError, LPCTSTR lpszFileName);

    // The cause that an errno value stands for.
    static int OsErrorToException(LONG lOsError) noexcept;

    int m_cause;
    LONG m_lOsError;        // errno, or -1 when there is none
    CString m_strFileName;  // the name as the file was opened
    // The failure came after the file's old content was overwritten: the
    // file holds neither the old content nor the whole new one.
    BOOL m_bOldContentLost = FALSE;

    // "<what happened to the file>: <the system's reason>.", e.g.
    // "There is no room to write history.txt: No space left on device."
    // The framework's own causes say what happened without a reason:
    // "history.txt belongs to another user." With m_bOldContentLost, the
    // text ends in " Its old content was lost."
    CString GetErrorText() const override;
};

// Raises a CFileException made with new.
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCTSTR lpszFileName = NULL);

// A file of bytes on a file descriptor, with a write buffer inside the object.
//
// Writes are collected in a 64 KiB buffer and reach the file when it is full,
// on Flush() and on Close(). A write error therefore may surface from a later
// Write, from Flush or from Close; each throws a CFileException* carrying the
// cause and errno. After a failed write the unwritten bytes are dropped, so
// that the object can still be closed or aborted.
class CFile : public CObject {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };

    static constexpr int hFileNull = -1;

    CFile() noexcept;
    // Opens the file or throws CFileException*.
    CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
    // Closes the file if it is open; an error on that close is swallowed
    // (call Close() first to learn of it).
    ~CFile() override;

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens the file. modeCreate creates it when missing (permissions 0666
    // less the umask) and empties it when present, unless modeNoTruncate is
    // also given. The descriptor is never inherited by a child program. The
    // share flags have no effect (the system has no share modes) and the file
    // is always binary. Returns FALSE on failure and fills *pError when given.
    virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL);

    // Appends exactly nCount bytes (through the buffer).
    virtual void Write(const void* lpBuf, UINT nCount);
    // Writes the buffer and commits the file's data to the device (fsync), as
    // a flush of the system's file buffers does.
    virtual void Flush();
    // Writes the buffer and closes. Does nothing on a file that is not open.
    // The file is closed even when this throws.
    virtual void Close();
    // Closes without writing the buffer and without throwing.
    virtual void Abort() noexcept;

    // The name as given to Open, and its last component.
    CString GetFilePath() const;
    CString GetFileName() const;

    int m_hFile;  // the descriptor, or hFileNull

protected:
    // Takes fd, already open for writing, as the file that Open would have
    // opened; errors name it lpszFileName. With writeBehind, the file will
    // be flushed once written: the device is set writing what it gets as it
    // comes, so that the flush at the end has little left to wait for.
    void Attach(int fd, LPCTSTR lpszFileName, bool writeBehind = false);

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    static constexpr std::size_t kWriteBehindBytes = 8 * 1024 * 1024;

    void WriteBuffer();                                    // empties the buffer into the file
    void WriteToFile(const char* data, std::size_t size);  // all of it, or throws
    [[noreturn]] void ThrowOsError(int osError) const;
    void Reset() noexcept;

    CString m_strFileName;
    std::unique_ptr<char[]> m_buffer;  // allocated by the first Write
    std::size_t m_nBuffered = 0;
    bool m_writeBehind = false;
    std::size_t m_nNotYetWriting = 0;  // bytes written since the device was last set writing
};
