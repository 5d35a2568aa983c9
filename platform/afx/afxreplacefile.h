// A file that replaces another one whole, or not at all.
#pragma once

#include "afxfile.h"
#include "remove_on_signal.h"

// The target is the file the name leads to: a symbolic link that belongs to
// this user (or to root) is followed, so that the link stays a link and its
// target gets the new content. A link made by another user is not followed
// (it could point anywhere, such as a private file of this user's): it is
// replaced like a file.
//
// Writes go to a new file beside the target, in the target's own folder so
// that the final rename cannot cross file systems. That file is written only
// through the descriptor that created it, never opened again by name: a link
// put in its place meanwhile leads nowhere. Close() flushes it to the device
// and renames it over the target; until then, and on every failure, the
// target keeps its old content and the new file is removed, also when
// SIGTERM, SIGHUP or SIGINT ends the process.
//
// Where no new file can be made beside the target (a folder the user may not
// write) or where the target has other hard links, which a rename would part
// from it, the target is rewritten in place instead, as editors do: emptied
// at Open, then written. A failure then leaves it part written, and is
// reported as any other.
//
// Exceptions and errors name the target by its full path.
class CReplaceFile : public CFile {
public:
    CReplaceFile() noexcept;
    ~CReplaceFile() override;  // removes an unfinished file

    // Opens the new content of lpszFileName for writing; the open flags are
    // those of a new file (modeCreate | modeWrite). The new file gets the
    // target's permissions when the target exists, else 0666 less the umask.
    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL) override;
    // Finishes the file and puts it in the target's place. Does nothing when
    // no file is open.
    void Close() override;
    // Removes the unfinished file; a target being replaced stays as it was.
    void Abort() noexcept override;

private:
    BOOL OpenInPlace(CFileException* pError);
    void RemoveTemporary() noexcept;

    CString m_strTarget;                      // the full path of the file replaced
    CString m_strTemporary;                   // the new file beside it; empty when none is pending
    base::RemovedOnSignal m_removedOnSignal;  // for m_strTemporary
};
