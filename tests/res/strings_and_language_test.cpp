// The program's string table, entry by entry as the program reads it, and
// the language every resource is registered under.
#include "resource.h"
#include "resource_table.h"
#include "version_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr WORD kEnglishUS = 0x0409;
constexpr WORD kGerman = 0x0407;

const HMODULE kModule = GetModuleHandle(NULL);

// The resource's bytes as the table hands them out.
std::string Bytes(LPCSTR name, LPCSTR type) {
    const HRSRC found = FindResource(kModule, name, type);
    if (found == nullptr) return "(not found)";
    const auto* data = static_cast<const char*>(LockResource(LoadResource(kModule, found)));
    return std::string(data, SizeofResource(kModule, found));
}

TEST(ResStrings, EachEntryHasItsExactText) {
    struct Entry {
        const char* name;
        WORD id;
        const char* text;
    };
    const Entry entries[] = {
        {"IDS_COMMAND_LINE_HELP", IDS_COMMAND_LINE_HELP,
         "Velmora shows your web browser history in one window: the title, the address\n"
         "and the time of the last visit of each page, the newest visit on top. It reads\n"
         "the history of the Firefox and Chromium families and of other Linux browsers\n"
         "(GNOME Web, Falkon, qutebrowser, Konqueror, luakit, Angelfish, ELinks, NetSurf,\n"
         "Morph Browser and Otter Browser); `man velmora` lists the folders.\n"
         "Double-click the list to save every row to history.txt in the current directory.\n"},
        {"IDS_APPLICATION_ID", IDS_APPLICATION_ID, "org.velmora.Velmora"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        // The size is the text's, without a NUL: the process entry prints
        // exactly these bytes.
        EXPECT_EQ(Bytes(MAKEINTRESOURCE(e.id), RT_STRING), e.text);
        EXPECT_EQ(ProgramString(e.id), e.text);
    }
}

// The table replaces an entry only with one of the same type, name and
// language, and finds the first entry of a type and name whatever its
// language: so a stand-in registered under English (United States)
// replaces the program's resource exactly when the program registered it
// under that language, and one under another language never does.
TEST(ResStrings, EveryResourceIsEnglishUnitedStates) {
    struct Resource {
        const char* name;
        LPCSTR type;
        WORD id;
    };
    const Resource resources[] = {
        {"the main dialog", RT_DIALOG, IDD_MAIN_DIALOG},
        {"the icon group", RT_GROUP_ICON, IDI_MAIN_ICON},
        {"the version block", RT_VERSION, VS_VERSION_INFO},
        {"the command line's help", RT_STRING, IDS_COMMAND_LINE_HELP},
        {"the application id", RT_STRING, IDS_APPLICATION_ID},
    };
    static const char kStandIn[] = "stand-in";
    for (const Resource& r : resources) {
        SCOPED_TRACE(r.name);
        const LPCSTR name = MAKEINTRESOURCE(r.id);
        const HRSRC program = FindResource(kModule, name, r.type);
        ASSERT_NE(program, nullptr);
        const void* programData = LockResource(LoadResource(kModule, program));
        const DWORD programSize = SizeofResource(kModule, program);

        const RESOURCE_ENTRY german{r.type, name, kGerman, kStandIn, sizeof kStandIn};
        RegisterResources(&german, 1);
        EXPECT_EQ(LockResource(LoadResource(kModule, FindResource(kModule, name, r.type))), programData)
            << "the program's resource is German";

        const RESOURCE_ENTRY english{r.type, name, kEnglishUS, kStandIn, sizeof kStandIn};
        RegisterResources(&english, 1);
        EXPECT_EQ(LockResource(LoadResource(kModule, FindResource(kModule, name, r.type))), kStandIn)
            << "the program's resource is not English (United States)";

        // The program's own again, for the resources after this one.
        const RESOURCE_ENTRY restore{r.type, name, kEnglishUS, programData, programSize};
        RegisterResources(&restore, 1);
        EXPECT_EQ(LockResource(LoadResource(kModule, FindResource(kModule, name, r.type))), programData);
    }
}

}  // namespace
