// Firefox's profile groups (its profile manager, Firefox 138 and later): the
// profile of profiles.ini that has a StoreID stands for a group, and the
// group's database lists every profile of the group.
#pragma once

#include "snapshot.h"

#include <string>
#include <string_view>
#include <vector>

namespace urlhistory {

// The group database of storeId under a Firefox root,
// <root>/Profile Groups/<storeId>.sqlite, or "" when storeId cannot name a
// file in that folder (empty, or with a slash), which Firefox refuses too.
std::string ProfileGroupDatabase(const std::string& root, std::string_view storeId);

struct ProfileGroup {
    std::vector<std::string> paths;     // relative to the root, in the order of the table's ids
    std::vector<std::string> problems;  // the rows passed over, one text each
};

// Reads the group database at copyPath, a private copy (it is opened for
// writing, so that SQLite can rebuild its log index), as outside input: its
// table Profiles, column path. A path is taken as Firefox takes it, relative
// to the root; one that is absolute or has a ".." component, which Firefox
// refuses to open, is passed over and named in problems.
CopyRead ReadProfileGroup(const std::string& copyPath, ProfileGroup& group, std::string& error);

}  // namespace urlhistory
