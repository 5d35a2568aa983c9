// Finding the history databases inside the profile roots: Firefox's
// profiles.ini and profile groups, Chromium's profile folders.
#pragma once

#include "snapshot.h"
#include "store_roots.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace urlhistory {

struct FirefoxProfile {
    std::string name;
    std::string path;     // absolute
    std::string storeId;  // the profile group it stands for (StoreID=), or ""
};

struct ProfilesIni {
    std::vector<FirefoxProfile> profiles;  // in the file's order
    std::vector<std::string> problems;     // what was passed over, one text each
};

// Parses the text of a profiles.ini found in iniDir. Only [Profile...]
// sections matter; each needs a Path, relative to iniDir when IsRelative=1
// and absolute otherwise. Lines and profiles that cannot be read are passed
// over and named in problems; every profile that can be read is kept.
ProfilesIni ParseProfilesIni(std::string_view text, const std::string& iniDir);

// A history database that exists and is to be read.
struct StoreFile {
    std::string path;
    StoreFamily family;
};

// A file that should have led to history but cannot be used.
struct UnreadableFile {
    std::string path;
    std::string reason;
};

struct DiscoveredStores {
    std::vector<StoreFile> stores;         // in tie-break order, each database once
    std::vector<UnreadableFile> failures;  // unreadable or malformed profiles.ini and profile groups
};

// Looks for history databases under every root that exists. Within a root,
// Firefox profiles follow their Name, each followed by the other profiles of
// the group it stands for in the order of the group's table; Chromium's
// "Default" comes before "Profile N", which follow N, and Opera's top folder
// before both; Falkon's profile folders and GNOME Web's web apps follow
// their names. A database reached twice (a symlinked root, a profile listed
// twice, in profiles.ini and in its group) is kept at its first place only.
// A profile group's database is read from a copy in folder, made there
// (when it holds none yet) for the first group, and removed once read.
DiscoveredStores DiscoverStores(const std::vector<ResolvedRoot>& roots, PrivateTempDir& folder);

}  // namespace urlhistory
