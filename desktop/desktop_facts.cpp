// Prints facts that the installed desktop files take from the program's own
// data, so that each of them is written in one place only:
//
//   desktop_facts version          the file version of the version block, "a.b.c.d"
//   desktop_facts string KEY       a string of the version block (ProductName, ...)
//   desktop_facts roots-man        the folders the history service reads, as roff
//   desktop_facts roots-markdown   the same list as Markdown, for the README
//
// Each root names its browser in the history service's table of roots.
#include "Resources.h"
#include "store_roots.h"
#include "version_info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using urlhistory::RootBase;
using urlhistory::RootLayout;
using urlhistory::StoreRoot;

struct DescribedRoot {
    std::string path;     // as a user writes it: ~/..., $XDG_CONFIG_HOME/...
    std::string browser;  // "Firefox (snap)"
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "desktop_facts: %s\n", message.c_str());
    std::exit(1);
}

std::string BasePrefix(RootBase base) {
    switch (base) {
        case RootBase::Home: return "~/";
        case RootBase::ConfigHome: return "$XDG_CONFIG_HOME/";
        case RootBase::ChromiumConfigHome: return "$CHROME_CONFIG_HOME/";
        case RootBase::HeliumConfigHome: return "$HELIUM_CONFIG_HOME/";
        case RootBase::DataHome: return "$XDG_DATA_HOME/";
        case RootBase::ElinksConfDir: return "$ELINKS_CONFDIR/";
    }
    Fail("unknown base directory of a history root");
}

// A heading for the roots of a layout, and what the service reads below them.
struct LayoutText {
    std::string_view heading;
    std::string_view reads;
};

LayoutText TextOf(RootLayout layout) {
    switch (layout) {
        case RootLayout::FirefoxProfilesIni:
            return {"Firefox family",
                    "The profiles.ini file in each folder lists the profiles, and the database of each profile "
                    "group it names (Profile Groups/, Firefox's profile manager) the other profiles of the group; "
                    "each profile's history is its places.sqlite."};
        case RootLayout::FirefoxFixedProfile:
            return {"Firefox family, one fixed profile",
                    "The folder is the browser's one profile, without a profiles.ini; its history is the "
                    "places.sqlite in it."};
        case RootLayout::ChromiumProfileFolders:
            return {"Chromium family",
                    "Each profile is a folder, Default or Profile N; "
                    "its history is the History file in it."};
        case RootLayout::OperaFolders:
            return {"Opera",
                    "Each profile is a folder, Default or Profile N (Opera 102 and later), or the folder itself "
                    "(earlier versions), and each extra profile a folder in _side_profiles/; its history is the "
                    "History file in it."};
        case RootLayout::GnomeWebFolder: return {"GNOME Web", "The history is the ephy-history.db file in the folder."};
        case RootLayout::GnomeWebAppFolders:
            return {"GNOME Web's web apps",
                    "Each web app is a folder whose name begins as shown (up to the *); its history is the "
                    "ephy-history.db file in it."};
        case RootLayout::FalkonProfileFolders:
            return {"Falkon", "Each folder in profiles/ is a profile; its history is the browsedata.db file in it."};
        case RootLayout::QutebrowserFolder:
            return {"qutebrowser", "The history is the history.sqlite file in the folder."};
        case RootLayout::KonquerorFolder: return {"Konqueror", "The history is the konq_history file in the folder."};
        case RootLayout::LuakitFolder: return {"luakit", "The history is the history.db file in the folder."};
        case RootLayout::AngelfishFolder:
            return {"Angelfish", "The history is the angelfish.sqlite file in the folder."};
        case RootLayout::ElinksFolder: return {"ELinks", "The history is the globhist file in the folder."};
        case RootLayout::NetsurfFolder: return {"NetSurf", "The history is the URLs file in the folder."};
        case RootLayout::MorphFolder: return {"Morph Browser", "The history is the history.sqlite file in the folder."};
        case RootLayout::OtterProfileFolders:
            return {"Otter Browser",
                    "The folder is the default profile and each folder in profiles/ another; a profile's history is "
                    "its browsingHistory.json."};
    }
    Fail("unknown layout of a history root");
}

using RootGroup = std::pair<RootLayout, std::vector<DescribedRoot>>;

// The roots in table order, grouped by layout in the order in which the
// layouts first appear.
std::vector<RootGroup> RootsByLayout() {
    std::vector<RootGroup> groups;
    for (const StoreRoot& root : urlhistory::KnownStoreRoots()) {
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const RootGroup& g) { return g.first == root.layout; });
        if (group == groups.end()) group = groups.insert(groups.end(), RootGroup{root.layout, {}});
        std::string folder = BasePrefix(root.base) + std::string(root.relativePath);
        if (root.relativePath.empty()) folder.pop_back();  // the base folder itself, without its slash
        group->second.push_back({std::move(folder), std::string(root.browser)});
    }
    return groups;
}

// Text for a roff line: a backslash and a hyphen escaped, and a leading dot
// or quote kept from reading as a request.
std::string Roff(std::string_view text) {
    std::string out;
    if (!text.empty() && (text.front() == '.' || text.front() == '\'')) out += "\\&";
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// A path for a roff line, with a place to break the line after each slash:
// some paths are longer than a line of the manual page.
std::string RoffPath(std::string_view path) {
    std::string out;
    for (const char c : Roff(path)) {
        out += c;
        if (c == '/') out += "\\:";
    }
    return out;
}

void PrintRootsMan() {
    // Left-aligned: a long path on a line of its own cannot be justified.
    std::printf(".ad l\n");
    for (const auto& [layout, roots] : RootsByLayout()) {
        const LayoutText text = TextOf(layout);
        std::printf(".SS \"%s\"\n%s\n", Roff(text.heading).c_str(), Roff(text.reads).c_str());
        for (const DescribedRoot& root : roots) {
            std::printf(".TP\n.I %s\n%s\n", RoffPath(root.path).c_str(), Roff(root.browser).c_str());
        }
    }
    std::printf(".ad\n");
}

void PrintRootsMarkdown() {
    for (const auto& [layout, roots] : RootsByLayout()) {
        const LayoutText text = TextOf(layout);
        std::printf("**%s.** %s\n\n| browser | folders |\n|---|---|\n", text.heading.data(), text.reads.data());
        // One row per browser, its folders in the table's order.
        std::vector<std::pair<std::string, std::string>> rows;
        for (const DescribedRoot& root : roots) {
            const auto row =
                std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == root.browser; });
            const std::string folder = "`" + root.path + "`";
            if (row == rows.end())
                rows.emplace_back(root.browser, folder);
            else
                row->second += "<br>" + folder;
        }
        for (const auto& [browser, folders] : rows) std::printf("| %s | %s |\n", browser.c_str(), folders.c_str());
        std::printf("\n");
    }
}

void PrintVersion() {
    std::printf("%s\n", FileVersionText(res::kVersionInfo).c_str());
}

void PrintString(const char* key) {
    const VERSION_INFO& info = res::kVersionInfo;
    for (std::size_t i = 0; i < info.cStrings; ++i) {
        if (std::strcmp(info.strings[i].key, key) == 0) {
            std::printf("%s\n", info.strings[i].value);
            return;
        }
    }
    Fail(std::string("the version block has no string ") + key);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (argc == 2 && mode == "version")
        PrintVersion();
    else if (argc == 3 && mode == "string")
        PrintString(argv[2]);
    else if (argc == 2 && mode == "roots-man")
        PrintRootsMan();
    else if (argc == 2 && mode == "roots-markdown")
        PrintRootsMarkdown();
    else
        Fail("usage: desktop_facts version | string KEY | roots-man | roots-markdown");
    return 0;
}
