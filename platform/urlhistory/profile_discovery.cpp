#include "profile_discovery.h"

#include "posix_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

namespace urlhistory {

namespace {

constexpr std::string_view kFirefoxDatabase = "places.sqlite";
constexpr std::string_view kChromiumDatabase = "History";
constexpr std::string_view kProfilesIni = "profiles.ini";
constexpr std::size_t kMaxProfilesIniSize = 1 << 20;  // real ones are a few hundred bytes

std::string_view Trim(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool IsProfileSection(std::string_view section) {
    constexpr std::string_view prefix = "Profile";
    if (section.size() <= prefix.size() || !section.starts_with(prefix)) return false;
    return std::all_of(section.begin() + prefix.size(), section.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string JoinPath(const std::string& dir, std::string_view name) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// The sort key of a Chromium profile folder, or nothing when the folder is
// not a profile: "Default" first, then "Profile N" by N.
std::optional<unsigned long long> ChromiumProfileRank(std::string_view name) {
    if (name == "Default") return 0;
    constexpr std::string_view prefix = "Profile ";
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
    const std::string_view digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    unsigned long long number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc{}) number = std::numeric_limits<unsigned long long>::max() - 1;
    return number + 1;
}

class Discovery {
public:
    void FirefoxRoot(const std::string& root) {
        const std::string iniPath = JoinPath(root, kProfilesIni);
        struct stat info{};
        if (!StatExisting(iniPath, info) || !FirstVisit(info)) return;

        std::string text;
        if (std::string error = ReadSmallFile(iniPath, kMaxProfilesIniSize, text); !error.empty()) {
            m_result.failures.push_back({iniPath, error});
            return;
        }
        ProfilesIni ini = ParseProfilesIni(text, root);
        if (!ini.error.empty()) {
            m_result.failures.push_back({iniPath, "malformed profiles.ini: " + ini.error});
            return;
        }
        std::stable_sort(ini.profiles.begin(), ini.profiles.end(),
                         [](const FirefoxProfile& a, const FirefoxProfile& b) { return a.name < b.name; });
        for (const FirefoxProfile& profile : ini.profiles)
            Database(JoinPath(profile.path, kFirefoxDatabase), StoreFamily::Firefox);
    }

    void ChromiumProfileFolders(const std::string& root) {
        DIR* dir = opendir(root.c_str());
        if (dir == nullptr) {
            if (errno != ENOENT && errno != ENOTDIR) m_result.failures.push_back({root, std::strerror(errno)});
            return;
        }
        std::vector<std::pair<unsigned long long, std::string>> profiles;
        while (const dirent* entry = readdir(dir)) {
            if (auto rank = ChromiumProfileRank(entry->d_name)) profiles.emplace_back(*rank, entry->d_name);
        }
        closedir(dir);
        std::sort(profiles.begin(), profiles.end());
        for (const auto& [rank, name] : profiles)
            Database(JoinPath(JoinPath(root, name), kChromiumDatabase), StoreFamily::Chromium);
    }

    void ChromiumTopFolder(const std::string& root) {
        Database(JoinPath(root, kChromiumDatabase), StoreFamily::Chromium);
    }

    DiscoveredStores Take() { return std::move(m_result); }

private:
    // A database file that exists becomes a store, once.
    void Database(const std::string& path, StoreFamily family) {
        struct stat info{};
        if (!StatExisting(path, info) || !FirstVisit(info)) return;
        if (!S_ISREG(info.st_mode)) {
            m_result.failures.push_back({path, "not a regular file"});
            return;
        }
        m_result.stores.push_back({path, family});
    }

    // True when path exists. A path that exists but cannot be looked at is
    // recorded as a failure; a missing one is simply not there.
    bool StatExisting(const std::string& path, struct stat& info) {
        if (stat(path.c_str(), &info) == 0) return true;
        if (errno != ENOENT && errno != ENOTDIR) m_result.failures.push_back({path, std::strerror(errno)});
        return false;
    }

    bool FirstVisit(const struct stat& info) { return m_seen.emplace(info.st_dev, info.st_ino).second; }

    DiscoveredStores m_result;
    std::set<std::pair<dev_t, ino_t>> m_seen;
};

}  // namespace

ProfilesIni ParseProfilesIni(std::string_view text, const std::string& iniDir) {
    ProfilesIni result;
    const auto fail = [&result](std::string error) {
        result.profiles.clear();
        result.error = std::move(error);
        return result;
    };
    if (text.find('\0') != std::string_view::npos) return fail("not a text file");
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    struct Section {
        std::string name;
        std::optional<std::string> path, profileName;
        bool isRelative = false;
        int line = 0;
    };
    std::vector<Section> sections;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;

        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("line " + std::to_string(lineNumber) + ": unterminated section");
            sections.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}, {}, false, lineNumber});
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return fail("line " + std::to_string(lineNumber) + ": not a section, key or comment");
        if (sections.empty()) continue;  // keys before any section mean nothing
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        Section& section = sections.back();
        if (key == "Path") section.path = std::string(value);
        else if (key == "Name") section.profileName = std::string(value);
        else if (key == "IsRelative") section.isRelative = value == "1";
    }

    for (const Section& section : sections) {
        if (!IsProfileSection(section.name)) continue;
        const std::string where = "[" + section.name + "] at line " + std::to_string(section.line);
        if (!section.path || section.path->empty()) return fail(where + " has no Path");
        std::string path;
        if (section.isRelative) path = JoinPath(iniDir, *section.path);
        else if (section.path->front() == '/') path = *section.path;
        else return fail(where + " has a relative Path without IsRelative=1");
        result.profiles.push_back({section.profileName.value_or(section.name), std::move(path)});
    }
    return result;
}

DiscoveredStores DiscoverStores(const std::vector<ResolvedRoot>& roots) {
    Discovery discovery;
    for (const ResolvedRoot& root : roots) {
        switch (root.layout) {
            case RootLayout::FirefoxProfilesIni: discovery.FirefoxRoot(root.path); break;
            case RootLayout::ChromiumProfileFolders: discovery.ChromiumProfileFolders(root.path); break;
            case RootLayout::ChromiumTopFolder: discovery.ChromiumTopFolder(root.path); break;
        }
    }
    return discovery.Take();
}

}  // namespace urlhistory
