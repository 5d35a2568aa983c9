// The resource table: lookups by id, "#id" and name, and the data handed back.
#include "program_name.h"
#include "resource_table.h"
#include "version_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kNamed[] = "named data";
const char kNumbered[] = "numbered data";
// Registered under the same id as kNumbered but before it, so no lookup may find it.
const char kReplaced[] = "replaced data";

class ResourceTableTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The table and the arrays it points at are
    // static, so they outlive this call.
    static void SetUpTestSuite() {
        static const RESOURCE_ENTRY entries[] = {
            {RT_VERSION, "Config", 0, kNamed, sizeof kNamed},
            {RT_VERSION, MAKEINTRESOURCE(77), 0, kReplaced, sizeof kReplaced},
            {RT_VERSION, MAKEINTRESOURCE(77), 0, kNumbered, sizeof kNumbered},  // replaces the one before
        };
        RegisterResources(entries, std::size(entries));
    }
};

struct Lookup {
    // Either a string or a number packed into the pointer by MAKEINTRESOURCE, so it must not be
    // read or printed as text.
    LPCSTR name;
    LPCSTR type;
    const char* expected;  // nullptr: not found
};

TEST_F(ResourceTableTest, FindsByIdHashIdAndNameWithoutCase) {
    // RT_VERSION is id 16, so "#16" and MAKEINTRESOURCE(16) name the same type. "#77x" is not a
    // number after the '#' and matches nothing.
    const Lookup lookups[] = {
        {MAKEINTRESOURCE(77), RT_VERSION, kNumbered},
        {"#77", RT_VERSION, kNumbered},
        {"#77", "#16", kNumbered},
        {"Config", RT_VERSION, kNamed},
        {"CONFIG", RT_VERSION, kNamed},
        {"config", MAKEINTRESOURCE(16), kNamed},
        {"Config", RT_DIALOG, nullptr},
        {MAKEINTRESOURCE(78), RT_VERSION, nullptr},
        {"#77x", RT_VERSION, nullptr},
    };
    const HMODULE module = GetModuleHandleA(nullptr);
    ASSERT_NE(module, nullptr);
    // The module name is not looked up: any name answers the one module.
    EXPECT_EQ(GetModuleHandleA("anything"), module);
    for (const Lookup& lookup : lookups) {
        const HRSRC found = FindResourceA(module, lookup.name, lookup.type);
        if (lookup.expected == nullptr) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        // Compares addresses, not characters: the lookup must hand back the registered array
        // itself and no copy.
        EXPECT_EQ(LockResource(LoadResource(module, found)), lookup.expected);
        // The sizes were registered with sizeof, which counts the terminator: "named data" has 10
        // characters and a size of 11.
        EXPECT_EQ(SizeofResource(module, found), std::string(lookup.expected).size() + 1);
    }
    EXPECT_EQ(LoadResource(module, nullptr), nullptr);
    EXPECT_EQ(SizeofResource(module, nullptr), 0u);
}

// The program's name is its version block's InternalName, as a command in
// lower case; a block without one leaves the name the process started by.
TEST(ProgramNameTest, ComesFromTheVersionBlocksInternalName) {
    static const VERSION_STRING named[] = {{"CompanyName", ""}, {"InternalName", "Probe App"}};
    static const VERSION_STRING unnamed[] = {{"ProductName", "Probe Application"}};
    const struct {
        const char* what;
        const VERSION_STRING* strings;
        std::size_t count;
        std::string title;
        std::string command;
    } cases[] = {
        {"named", named, std::size(named), "Probe App", "probe app"},
        {"no InternalName", unnamed, std::size(unnamed), base::ProgramName(), base::ProgramName()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Static because the resource entry stores its address. Both rounds refill this one block
        // and register it again under id 1.
        static VERSION_INFO version{};
        version.strings = c.strings;
        version.cStrings = c.count;
        const RESOURCE_ENTRY entry{RT_VERSION, MAKEINTRESOURCE(1), 0x0409, &version, sizeof version};
        RegisterResources(&entry, 1);
        EXPECT_EQ(ProgramTitle(), c.title);
        EXPECT_EQ(ProgramCommandName(), c.command);
    }
}

}  // namespace
