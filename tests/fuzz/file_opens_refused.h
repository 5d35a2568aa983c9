// For a fuzzer whose parser has its whole input in memory: any file opened
// while it parses is one the input named, so opening one fails the run.
#pragma once

namespace fuzz {

// While it exists, a file opened on this thread (open, openat, fopen and
// their 64-bit forms) ends the process with abort(), naming the path, before
// the file is opened: a FIFO could not keep the run waiting. Other threads,
// and this one before and after, open files as usual. One at a time.
class FileOpensRefused {
public:
    FileOpensRefused() noexcept;
    ~FileOpensRefused();
    FileOpensRefused(const FileOpensRefused&) = delete;
    FileOpensRefused& operator=(const FileOpensRefused&) = delete;
};

}  // namespace fuzz
