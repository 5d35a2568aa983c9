#include "profile_discovery.h"

#include "posix_file.h"
#include "profile_groups.h"
#include "sqlite_header.h"
#include "store_reader.h"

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
constexpr std::string_view kGnomeWebDatabase = "ephy-history.db";
constexpr std::string_view kFalkonDatabase = "browsedata.db";
constexpr std::string_view kQutebrowserDatabase = "history.sqlite";
constexpr std::string_view kKonquerorHistory = "konq_history";
constexpr std::string_view kLuakitDatabase = "history.db";
constexpr std::string_view kAngelfishDatabase = "angelfish.sqlite";
constexpr std::string_view kElinksHistory = "globhist";
constexpr std::string_view kNetsurfHistory = "URLs";
constexpr std::string_view kMorphDatabase = "history.sqlite";
constexpr std::string_view kOtterHistory = "browsingHistory.json";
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
    explicit Discovery(PrivateTempDir& folder) : m_folder(folder) {}

    void FirefoxRoot(const std::string& root) {
        const std::string iniPath = JoinPath(root, kProfilesIni);
        struct stat info = {};
        if (!StatExisting(iniPath, info) || !FirstVisit(info)) return;

        std::string text;
        if (std::string error = ReadSmallFile(iniPath, kMaxProfilesIniSize, text); !error.empty()) {
            m_result.failures.push_back({iniPath, error});
            return;
        }
        ProfilesIni ini = ParseProfilesIni(text, root);
        for (const std::string& problem : ini.problems)
            m_result.failures.push_back({iniPath, "malformed profiles.ini: " + problem});
        std::stable_sort(ini.profiles.begin(), ini.profiles.end(),
                         [](const FirefoxProfile& a, const FirefoxProfile& b) { return a.name < b.name; });
        std::set<std::string> groupsRead;
        for (const FirefoxProfile& profile : ini.profiles) {
            Database(JoinPath(profile.path, kFirefoxDatabase), StoreFamily::Firefox);
            if (!profile.storeId.empty() && groupsRead.insert(profile.storeId).second)
                FirefoxProfileGroup(root, iniPath, profile.storeId);
        }
    }

    // Every profile of a group: the group's database names them, relative
    // to the root.
    void FirefoxProfileGroup(const std::string& root, const std::string& iniPath, const std::string& storeId) {
        const std::string database = ProfileGroupDatabase(root, storeId);
        if (database.empty()) {
            m_result.failures.push_back({iniPath, "malformed profiles.ini: a StoreID that names no file, skipped"});
            return;
        }
        struct stat info = {};
        if (!StatExisting(database, info) || !FirstVisit(info) || !RegularFile(database, info)) return;

        std::string error;
        if (!HasSqliteHeader(database, error) || !SizeFitsSqliteHeader(database, error)) {
            m_result.failures.push_back({database, error});
            return;
        }
        if (!m_folder.Valid()) m_folder = PrivateTempDir::Create(error);
        ProfileGroup group;
        const std::string copyDir = !m_folder.Valid() ? std::string()
                                                      : CopyAndRead(
                                                            m_folder, database,
                                                            [&](const std::string& copy, std::string& readError) {
                                                                return ReadProfileGroup(copy, group, readError);
                                                            },
                                                            error);
        if (copyDir.empty()) {
            m_result.failures.push_back({database, error});
            return;
        }
        RemoveTree(copyDir);
        for (const std::string& problem : group.problems)
            m_result.failures.push_back({database, "malformed profile group: " + problem});
        for (const std::string& path : group.paths)
            Database(JoinPath(JoinPath(root, path), kFirefoxDatabase), StoreFamily::Firefox);
    }

    void ChromiumProfileFolders(const std::string& root) {
        std::vector<std::pair<unsigned long long, std::string>> profiles;
        if (!ListFolder(root, [&](std::string_view name) {
                if (auto rank = ChromiumProfileRank(name)) profiles.emplace_back(*rank, name);
            }))
            return;
        std::sort(profiles.begin(), profiles.end());
        for (const auto& [rank, name] : profiles)
            Database(JoinPath(JoinPath(root, name), kChromiumDatabase), StoreFamily::Chromium);
    }

    // A history file in each folder in `folder`, in the order of their
    // names: Falkon's and Otter Browser's profiles/, Opera's extra profiles
    // in _side_profiles/.
    void FileInEachSubfolder(const std::string& folder, std::string_view fileName, StoreFamily family) {
        std::vector<std::string> names;
        if (!ListFolder(folder, [&](std::string_view name) {
                if (name != "." && name != "..") names.emplace_back(name);
            }))
            return;
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) Database(JoinPath(JoinPath(folder, name), fileName), family, true);
    }

    // GNOME Web's web apps: a folder of their own each, named with the
    // prefix that the root's last component gives before its '*'.
    void GnomeWebAppFolders(const std::string& rootPattern) {
        const std::size_t slash = rootPattern.rfind('/');
        const std::string parent = rootPattern.substr(0, slash);
        const std::string_view prefix = std::string_view(rootPattern).substr(slash + 1, rootPattern.size() - slash - 2);
        std::vector<std::string> apps;
        if (!ListFolder(parent, [&](std::string_view name) {
                if (name.size() > prefix.size() && name.starts_with(prefix)) apps.emplace_back(name);
            }))
            return;
        std::sort(apps.begin(), apps.end());
        for (const std::string& name : apps)
            Database(JoinPath(JoinPath(parent, name), kGnomeWebDatabase), StoreFamily::GnomeWeb, true);
    }

    // One history file directly in the root folder.
    void FileInRoot(const std::string& root, std::string_view fileName, StoreFamily family) {
        Database(JoinPath(root, fileName), family);
    }

    DiscoveredStores Take() { return std::move(m_result); }

private:
    // Calls onEntry with the name of every entry of the folder. A folder that
    // does not exist is no failure; one that cannot be read is recorded.
    template <typename OnEntry>
    bool ListFolder(const std::string& path, OnEntry onEntry) {
        const UniqueDir dir{opendir(path.c_str())};
        if (!dir) {
            if (errno != ENOENT && errno != ENOTDIR) m_result.failures.push_back({path, ErrnoText()});
            return false;
        }
        while (const dirent* entry = readdir(dir.get())) onEntry(std::string_view(entry->d_name));
        return true;
    }

    // A database file that exists becomes a store, once. inListedFolder: the
    // file was looked for in every entry of a folder, so an entry that is no
    // folder at all is simply not a profile.
    void Database(const std::string& path, StoreFamily family, bool inListedFolder = false) {
        struct stat info = {};
        if (inListedFolder) {
            const std::string folder = path.substr(0, path.rfind('/'));
            struct stat folderInfo = {};
            if (stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) return;
        }
        if (!StatExisting(path, info) || !FirstVisit(info) || !RegularFile(path, info)) return;
        m_result.stores.push_back({path, family});
    }

    // True when the database at path is a regular file; else a FIFO, a
    // socket or a device is recorded as a failure, never opened.
    bool RegularFile(const std::string& path, const struct stat& info) {
        if (S_ISREG(info.st_mode)) return true;
        m_result.failures.push_back({path, "not a regular file"});
        return false;
    }

    // True when path exists. A path that exists but cannot be looked at is
    // recorded as a failure; a missing one is simply not there.
    bool StatExisting(const std::string& path, struct stat& info) {
        if (stat(path.c_str(), &info) == 0) return true;
        if (errno != ENOENT && errno != ENOTDIR) m_result.failures.push_back({path, ErrnoText()});
        return false;
    }

    bool FirstVisit(const struct stat& info) { return m_seen.emplace(info.st_dev, info.st_ino).second; }

    PrivateTempDir& m_folder;
    DiscoveredStores m_result;
    std::set<std::pair<dev_t, ino_t>> m_seen;
};

}  // namespace

ProfilesIni ParseProfilesIni(std::string_view text, const std::string& iniDir) {
    ProfilesIni result;
    if (text.find('\0') != std::string_view::npos) {
        result.problems.push_back("not a text file");
        return result;
    }
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    // As the browser reads the file: a line that cannot be read is passed
    // over, and the keys below a section header that cannot be read belong
    // to no section, so that one bad line costs at most one profile.
    struct Section {
        std::string name;
        std::optional<std::string> path, profileName;
        std::string storeId;
        bool isRelative = false;
        int line = 0;
    };
    std::vector<Section> sections;
    bool inSection = false;
    int lineNumber = 0;
    const auto problemAt = [&](const std::string& what) {
        result.problems.push_back("line " + std::to_string(lineNumber) + ": " + what);
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;

        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            inSection = line.back() == ']';
            if (!inSection) {
                problemAt("unterminated section, skipped with its keys");
                continue;
            }
            sections.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}, {}, {}, false, lineNumber});
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            problemAt("not a section, key or comment, skipped");
            continue;
        }
        if (!inSection) continue;  // keys outside any section mean nothing
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        Section& section = sections.back();
        if (key == "Path")
            section.path = std::string(value);
        else if (key == "Name")
            section.profileName = std::string(value);
        else if (key == "IsRelative")
            section.isRelative = value == "1";
        else if (key == "StoreID")
            section.storeId = std::string(value);
    }

    for (const Section& section : sections) {
        if (!IsProfileSection(section.name)) continue;
        const std::string where = "[" + section.name + "] at line " + std::to_string(section.line);
        if (!section.path || section.path->empty()) {
            result.problems.push_back(where + " has no Path, skipped");
            continue;
        }
        std::string path;
        if (section.isRelative) {
            path = JoinPath(iniDir, *section.path);
        } else if (section.path->front() == '/') {
            path = *section.path;
        } else {
            result.problems.push_back(where + " has a relative Path without IsRelative=1, skipped");
            continue;
        }
        result.profiles.push_back({section.profileName.value_or(section.name), std::move(path), section.storeId});
    }
    return result;
}

DiscoveredStores DiscoverStores(const std::vector<ResolvedRoot>& roots, PrivateTempDir& folder) {
    Discovery discovery(folder);
    for (const ResolvedRoot& root : roots) {
        switch (root.layout) {
            case RootLayout::FirefoxProfilesIni: discovery.FirefoxRoot(root.path); break;
            case RootLayout::FirefoxFixedProfile:
                discovery.FileInRoot(root.path, kFirefoxDatabase, StoreFamily::Firefox);
                break;
            case RootLayout::ChromiumProfileFolders: discovery.ChromiumProfileFolders(root.path); break;
            case RootLayout::OperaFolders:
                discovery.FileInRoot(root.path, kChromiumDatabase, StoreFamily::Chromium);
                discovery.ChromiumProfileFolders(root.path);
                discovery.FileInEachSubfolder(JoinPath(root.path, "_side_profiles"), kChromiumDatabase,
                                              StoreFamily::Chromium);
                break;
            case RootLayout::GnomeWebFolder:
                discovery.FileInRoot(root.path, kGnomeWebDatabase, StoreFamily::GnomeWeb);
                break;
            case RootLayout::GnomeWebAppFolders: discovery.GnomeWebAppFolders(root.path); break;
            case RootLayout::FalkonProfileFolders:
                discovery.FileInEachSubfolder(JoinPath(root.path, "profiles"), kFalkonDatabase, StoreFamily::Falkon);
                break;
            case RootLayout::QutebrowserFolder:
                discovery.FileInRoot(root.path, kQutebrowserDatabase, StoreFamily::Qutebrowser);
                break;
            case RootLayout::KonquerorFolder:
                discovery.FileInRoot(root.path, kKonquerorHistory, StoreFamily::Konqueror);
                break;
            case RootLayout::LuakitFolder: discovery.FileInRoot(root.path, kLuakitDatabase, StoreFamily::Luakit); break;
            case RootLayout::AngelfishFolder:
                discovery.FileInRoot(root.path, kAngelfishDatabase, StoreFamily::Angelfish);
                break;
            case RootLayout::ElinksFolder: discovery.FileInRoot(root.path, kElinksHistory, StoreFamily::Elinks); break;
            case RootLayout::NetsurfFolder:
                discovery.FileInRoot(root.path, kNetsurfHistory, StoreFamily::Netsurf);
                break;
            case RootLayout::MorphFolder: discovery.FileInRoot(root.path, kMorphDatabase, StoreFamily::Morph); break;
            case RootLayout::OtterProfileFolders:
                discovery.FileInRoot(root.path, kOtterHistory, StoreFamily::Otter);
                discovery.FileInEachSubfolder(JoinPath(root.path, "profiles"), kOtterHistory, StoreFamily::Otter);
                break;
        }
    }
    return discovery.Take();
}

}  // namespace urlhistory
