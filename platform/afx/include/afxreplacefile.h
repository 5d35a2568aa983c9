// A file that replaces another one whole, or not at all.
#pragma once

#include "afxfile.h"
#include "remove_on_signal.h"

#include <string>

// The target is the file the name leads to: a symbolic link that belongs to
// this user (or to root) is followed, so that the link stays a link and its
// target gets the new content. A link is followed only to a regular file or
// to a name that does not exist yet: one that leads to a FIFO, a socket or a
// device node fails at Open (CFileException::notRegularFile), the node left
// alone. A link made by another user is not followed (it could point
// anywhere, such as a private file of this user's).
//
// A file of this user's only is written or replaced: a target (file or
// link) that belongs to another user, root among them, fails at Open
// (CFileException::ownedByAnotherUser), as that user's file would otherwise
// get this user's history, or lose its own. A regular target must also be
// one that CFile could open for writing (a file of mode 0444 is not, unless
// the user is root); else Open fails with the system's reason, the target
// untouched. This user's own FIFO, socket or device node under the name
// itself (no link) is replaced by the file.
//
// Writes go to a new file beside the target, in the target's own folder so
// that the final rename cannot cross file systems. That file is written only
// through the descriptor that created it, never opened again by name: a link
// put in its place meanwhile leads nowhere (Close then fails with
// CFileException::changedWhileSaved). It has the target's permissions when it
// replaces a regular file (always this user's), its access ACL included,
// else 0666 less the umask. A target whose ACL the new file cannot be given
// is rewritten in place (below), which keeps it.
// Close() flushes it to the device and renames it over the target; until
// then, and on every failure, the target keeps its old content and the new
// file is removed, also when SIGTERM, SIGHUP or SIGINT ends the process.
//
// Where no new file can be made beside the target (a folder the user may not
// write), where the target has other hard links, which a rename would part
// from it, or an ACL the new file cannot take, the target is rewritten in
// place instead, as editors do: the new
// content is collected in memory until Close, which reserves the room for it
// in the file before writing anything (fallocate; where the file system has
// none, zeros written past the old end), then writes it over the old content
// and cuts the file to its length. Until that first write, and on a failure
// before it (no room among them), the target keeps its old content; Abort
// and the destructor leave it as it was. A failure after it (a file system
// that could not keep the room it gave, as copy on write may, or an I/O
// error) leaves the file part written, and the exception says that its old
// content was lost (m_bOldContentLost).
//
// Exceptions and errors name the target by its full path.
class CReplaceFile : public CFile {
public:
    CReplaceFile() noexcept;
    ~CReplaceFile() override;  // removes an unfinished file

    // Opens the new content of lpszFileName for writing; the open flags are
    // those of a new file (modeCreate | modeWrite).
    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL) override;
    void Write(const void* lpBuf, UINT nCount) override;
    // Commits what was written to the new file beside the target; does
    // nothing for a target rewritten in place, whose old content stays until
    // Close.
    void Flush() override;
    // Finishes the file and puts it in the target's place. Does nothing when
    // no file is open.
    void Close() override;
    // Gives up the new content; a target being replaced stays as it was.
    void Abort() noexcept override;

private:
    BOOL OpenNew(const std::string& folder, mode_t mode, int targetFd, CFileException* pError);
    BOOL OpenInPlace(int fd);
    void CloseInPlace();
    void RemoveTemporary() noexcept;

    CString m_strTarget;                      // the full path of the file replaced
    CString m_strTemporary;                   // the new file beside it; empty when none is pending
    base::RemovedOnSignal m_removedOnSignal;  // for m_strTemporary
    bool m_bInPlace = false;                  // m_hFile is the target, rewritten at Close
    std::string m_content;                    // the new content, in place
};
