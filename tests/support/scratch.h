// Scratch space for tests: files and folders made and read in one call, a
// scratch folder removed at the end, the same as the working directory, a
// scratch home the environment points into, and environment variables, the
// time zone and a file-size limit set for a scope. Everything is put back as
// it was.
#pragma once

#include <sys/resource.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

// ---- Files and folders ----------------------------------------------------
// Each throws std::runtime_error when it cannot do what it says.

void MakeDirs(const std::string& path);                             // like mkdir -p
void WriteFile(const std::string& path, const std::string& bytes);  // makes its folder first
std::string ReadFile(const std::string& path);
// Removes path and everything below it, whatever modes a test left on them.
void RemoveTree(const std::string& path);
// The names directly inside dir, sorted; none when it cannot be read.
std::vector<std::string> EntriesOf(const std::string& dir);
// Every file below dir (relative path -> bytes), to prove nothing changed.
std::map<std::string, std::string> FilesBelow(const std::string& dir);

// ---- The environment ------------------------------------------------------

// Environment variables set or unset while it lives; each is restored to
// what it was before the first change.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const char* name, const std::string& value);
    void Unset(const char* name);

private:
    void Save(const char* name);
    std::map<std::string, std::optional<std::string>> m_saved;
};

// TZ set for a scope; the C library is told (tzset) of the change and of
// the restoring.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& tz);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnvironment> m_environment;
};

// Whether the C library has the locale (Debian's locales-all has them all).
// A test that needs one skips, saying which, when it is missing:
//   if (!fixture::LocaleInstalled(name)) GTEST_SKIP() << name << " is not installed";
bool LocaleInstalled(const char* name);

// ---- Scratch folders ------------------------------------------------------

// A fresh folder in $TMPDIR (or /tmp), mode 0755 so that a child process
// that gave up its privileges can enter it, removed with everything in it
// at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string In(const std::string& relative) const { return m_path + "/" + relative; }
    // The names in the folder (or in a folder below it), sorted.
    std::vector<std::string> Entries(const std::string& relative = "") const;
    std::string Read(const std::string& relative) const { return ReadFile(In(relative)); }
    void Write(const std::string& relative, const std::string& bytes) const { WriteFile(In(relative), bytes); }

private:
    std::string m_path;
};

// A scratch folder that is the working directory while it lives; the one
// before is the working directory again afterwards.
class ScratchWorkingDirectory : public ScratchFolder {
public:
    ScratchWorkingDirectory();
    ~ScratchWorkingDirectory();

private:
    std::string m_previous;
};

// A scratch folder with home/, tmp/ and runtime/ (mode 0700) inside. While
// it lives HOME, TMPDIR and XDG_RUNTIME_DIR point at them, and
// XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME and
// CHROME_CONFIG_HOME are unset, so that each takes its default inside the
// scratch home, as on a desktop that sets none of them. The environment is
// restored at the end.
class ScratchHome {
public:
    ScratchHome();

    const std::string& Root() const { return m_folder.Path(); }
    const std::string& Home() const { return m_home; }
    const std::string& TempDir() const { return m_tmp; }         // TMPDIR
    const std::string& RuntimeDir() const { return m_runtime; }  // XDG_RUNTIME_DIR
    std::string InHome(const std::string& relative) const { return m_home + "/" + relative; }
    // Sets an environment variable for the scratch home's lifetime.
    void SetEnv(const char* name, const std::string& value) { m_environment.Set(name, value); }

private:
    ScratchFolder m_folder;
    std::string m_home, m_tmp, m_runtime;
    ScopedEnvironment m_environment;  // restored before the folder goes
};

// ---- Limits ---------------------------------------------------------------

// Limits the size of the files this process writes, with SIGXFSZ ignored so
// that a write past the limit fails with EFBIG; both are restored at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

}  // namespace fixture
