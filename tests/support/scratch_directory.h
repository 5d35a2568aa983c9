// A scratch directory made the working directory for a test's lifetime.
#pragma once

#include <string>
#include <vector>

// Makes a fresh directory the working directory for the test's lifetime.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return m_path; }
    // The names in the directory, sorted.
    std::vector<std::string> Entries() const;
    std::string Read(const std::string& name) const;
    void Write(const std::string& name, const std::string& bytes) const;

private:
    std::string m_path;
    std::string m_previous;
};

