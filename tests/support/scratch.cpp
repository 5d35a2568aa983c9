#include "scratch.h"

#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fixture {

namespace {

std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

// ---- Files and folders ----------------------------------------------------

void MakeDirs(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) throw SystemError("mkdir " + prefix);
        if (slash == std::string::npos) return;
    }
}

void WriteFile(const std::string& path, const std::string& bytes) {
    MakeDirs(path.substr(0, path.rfind('/')));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void RemoveTree(const std::string& path) {
    struct stat info = {};
    if (lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        chmod(path.c_str(), 0700);  // a test may have made it unreadable or read-only
        for (const std::string& name : EntriesOf(path)) RemoveTree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::vector<std::string> EntriesOf(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> FilesBelow(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : EntriesOf(dir)) {
        const std::string path = dir + "/" + name;
        struct stat info = {};
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            for (auto& [sub, bytes] : FilesBelow(path)) files[name + "/" + sub] = std::move(bytes);
        } else {
            files[name] = S_ISREG(info.st_mode) ? ReadFile(path) : "<not a regular file>";
        }
    }
    return files;
}

// ---- The environment ------------------------------------------------------

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : m_saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

void ScopedEnvironment::Set(const char* name, const std::string& value) {
    Save(name);
    setenv(name, value.c_str(), 1);
}

void ScopedEnvironment::Unset(const char* name) {
    Save(name);
    unsetenv(name);
}

void ScopedEnvironment::Save(const char* name) {
    if (m_saved.contains(name)) return;
    const char* old = std::getenv(name);
    m_saved[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
}

ScopedTimeZone::ScopedTimeZone(const std::string& tz) {
    m_environment.emplace();
    m_environment->Set("TZ", tz);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    m_environment.reset();
    tzset();
}

bool LocaleInstalled(const char* name) {
    const locale_t locale = newlocale(LC_ALL_MASK, name, locale_t{});
    if (locale == locale_t{}) return false;
    freelocale(locale);
    return true;
}

// ---- Scratch folders ------------------------------------------------------

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/velmora-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw SystemError("mkdtemp " + pattern);
    m_path = pattern;
    chmod(m_path.c_str(), 0755);
}

ScratchFolder::~ScratchFolder() {
    RemoveTree(m_path);
}

std::vector<std::string> ScratchFolder::Entries(const std::string& relative) const {
    return EntriesOf(relative.empty() ? m_path : In(relative));
}

ScratchWorkingDirectory::ScratchWorkingDirectory() {
    char cwd[4096];
    m_previous = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
    if (chdir(Path().c_str()) != 0) throw SystemError("chdir " + Path());
}

ScratchWorkingDirectory::~ScratchWorkingDirectory() {
    if (chdir(m_previous.c_str()) != 0) {
        // The folder before is gone; nothing needs it any more.
    }
}

ScratchHome::ScratchHome() : m_home(m_folder.In("home")), m_tmp(m_folder.In("tmp")), m_runtime(m_folder.In("runtime")) {
    for (const std::string& dir : {m_home, m_tmp, m_runtime}) MakeDirs(dir);
    chmod(m_runtime.c_str(), 0700);  // as XDG asks of XDG_RUNTIME_DIR; Qt and GLib check it
    m_environment.Set("HOME", m_home);
    m_environment.Set("TMPDIR", m_tmp);
    m_environment.Set("XDG_RUNTIME_DIR", m_runtime);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "CHROME_CONFIG_HOME"})
        m_environment.Unset(name);
}

// ---- Limits ---------------------------------------------------------------

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_saved);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = m_saved;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_oldHandler);
}

}  // namespace fixture
