// A file that replaces another one whole, or not at all.
#pragma once

#include "afxfile.h"

// Writes go to a new file beside the target (in the same directory, so that
// the final rename cannot cross file systems). Close() flushes that file to
// the device and renames it over the target; until then, and on every
// failure, the target keeps its old content and the new file is removed.
// Exceptions name the target, not the file beside it.
class CReplaceFile : public CFile {
public:
    CReplaceFile() noexcept;
    ~CReplaceFile() override;  // removes an unfinished file

    // Creates the file beside lpszFileName. nOpenFlags must include
    // modeCreate and modeWrite; the file gets the target's permissions when
    // the target exists, else 0666 less the umask.
    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL) override;
    void Write(const void* lpBuf, UINT nCount) override;
    void Flush() override;
    // Finishes the file and puts it in the target's place. Does nothing when
    // no file is open.
    void Close() override;
    // Removes the unfinished file; the target stays as it was.
    void Abort() noexcept override;

private:
    void RemoveTemporary() noexcept;

    CString m_strTarget;
    CString m_strTemporary;  // empty when no file is pending
};
