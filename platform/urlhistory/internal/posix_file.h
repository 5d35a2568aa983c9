// Small POSIX file helpers: an owned descriptor and folder listing, reading
// a small text file and copying one file's bytes. Errors come back as
// readable text ("" = ok).
#pragma once

#include <dirent.h>

#include <cstddef>
#include <memory>
#include <string>

namespace urlhistory {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// A folder's listing (opendir, fdopendir), closed when it goes.
struct DirCloser {
    void operator()(DIR* listing) const noexcept { closedir(listing); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// Opens path for reading only.
UniqueFd OpenForReading(const std::string& path);

// Reads a regular file of at most maxSize bytes into text.
std::string ReadSmallFile(const std::string& path, std::size_t maxSize, std::string& text);

// Copies everything readable from source into a new file at destination
// (created with mode 0600; it must not exist yet): a clone of the source's
// extents where the file system shares them (FICLONE), else its bytes.
std::string CopyFileContents(int source, const std::string& destination);

// The text of the current errno.
std::string ErrnoText();

}  // namespace urlhistory
