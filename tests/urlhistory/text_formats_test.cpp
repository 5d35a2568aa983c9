// The two text formats the service reads itself: UTF-8 from the databases
// (turned into UTF-16) and Firefox's profiles.ini.
#include "history_fixture.h"
#include "profile_discovery.h"
#include "utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Conversion {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    friend void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }
};

const std::vector<Conversion> kConversions = {
    {"Empty", "", u""},
    {"Ascii", "https://example.org/a?b=c", u"https://example.org/a?b=c"},
    {"LongAsciiThenAccent", "0123456789abcdefghij\xC3\xA9xyz0123456789", u"0123456789abcdefghijéxyz0123456789"},
    {"TwoAndThreeBytes", "Caf\xC3\xA9 \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC", u"Café – 日本"},
    {"FourBytesMakeASurrogatePair", "\xF0\x9F\x8E\x89!", u"\U0001F389!"},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    // Ill-formed input: one U+FFFD per maximal ill-formed part.
    {"LoneContinuationBytes",
     "a\x80\xBF"
     "b",
     u"a\uFFFD\uFFFDb"},
    {"OverlongForm", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"AboveUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"TruncatedAtTheEnd", "ok\xE6\x97", u"ok\uFFFD"},
    {"TruncatedBeforeAscii",
     "\xF0\x9F\x8E"
     "x",
     u"\uFFFDx"},
    {"InvalidLeadByte", "\xFF\xFE", u"\uFFFD\uFFFD"},
};

class UrlhistoryUtf16 : public testing::TestWithParam<Conversion> {};

// The output has room for as many units as the input has bytes, and not one
// more: guard units after it must stay as they were.
TEST_P(UrlhistoryUtf16, ConvertsWithinTheRoomOfItsBytes) {
    const Conversion& c = GetParam();
    constexpr char16_t kGuard = u'\uA5A5';
    std::u16string out(c.utf8.size() + 4, kGuard);
    const std::size_t length = urlhistory::Utf16FromUtf8(c.utf8.data(), c.utf8.size(), out.data());
    ASSERT_LE(length, c.utf8.size());
    EXPECT_EQ(out.substr(0, length), c.utf16);
    EXPECT_EQ(out.substr(c.utf8.size()), std::u16string(4, kGuard)) << "wrote past its room";
}

INSTANTIATE_TEST_SUITE_P(Texts, UrlhistoryUtf16, testing::ValuesIn(kConversions), fixture::CaseName());

TEST(UrlhistoryUtf16, NullTextOfNoBytesIsEmpty) {
    char16_t out = u'x';
    EXPECT_EQ(urlhistory::Utf16FromUtf8(nullptr, 0, &out), 0u);
    EXPECT_EQ(out, u'x');
}

struct IniCase {
    const char* name;
    std::string text;
    std::vector<urlhistory::FirefoxProfile> profiles;
    std::string problemPart;  // "" when the file is well formed
    friend void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<IniCase> kIniCases = {
    {"RelativeAndAbsolute",
     "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\n\n"
     "[Profile1]\nName=work\nIsRelative=0\nPath=/data/work-profile\n",
     {{"default", "/ini/abc.default"}, {"work", "/data/work-profile"}},
     ""},
    {"WindowsLineEndsBomSpacesAndComments",
     "\xEF\xBB\xBF; made by hand\r\n[Profile0]\r\nName = spaced \r\n# note\r\nIsRelative=1\r\nPath=sub/dir\r\n",
     {{"spaced", "/ini/sub/dir"}},
     ""},
    {"OtherSectionsIgnored",
     "[Install4F96D1932A9F858E]\nDefault=abc\nLocked=1\n[BackgroundTasksProfiles]\nx=y\n[Profile0]\nPath=/p\n",
     {{"Profile0", "/p"}},
     ""},
    {"NoProfiles", "[General]\nVersion=2\n", {}, ""},
    // The profile that stands for a profile group of Firefox's profile manager.
    {"GroupProfileWithItsStoreId",
     "[Profile0]\nName=Original profile\nIsRelative=1\nPath=x.group\nStoreID=a1b2c3d4\nShowSelector=0\n"
     "[Profile1]\nPath=/q\n",
     {{"Original profile", "/ini/x.group", "a1b2c3d4"}, {"Profile1", "/q", ""}},
     ""},
    // A bad line costs at most the profile it stands in; every other profile
    // is kept, and what was passed over is named.
    {"LineThatMeansNothing",
     "[Profile0]\nName=a\ngarbage\nPath=/p\n[Profile1]\nPath=/q\n",
     {{"a", "/p"}, {"Profile1", "/q"}},
     "line 3"},
    {"UnterminatedSectionDropsItsKeysOnly",
     "[Profile0\nPath=/p\n[Profile1]\nPath=/q\n",
     {{"Profile1", "/q"}},
     "line 1: unterminated section"},
    {"ProfileWithoutPath",
     "[Profile0]\nName=a\nIsRelative=1\n[Profile1]\nPath=/q\n",
     {{"Profile1", "/q"}},
     "[Profile0] at line 1 has no Path"},
    {"RelativePathNotMarkedRelative",
     "[Profile0]\nName=a\nPath=abc.default\n[Profile1]\nPath=/q\n",
     {{"Profile1", "/q"}},
     "relative Path"},
    {"BinaryFile", std::string("[Profile0]\nPath=/p\0\0", 20), {}, "not a text file"},
};

class UrlhistoryProfilesIni : public testing::TestWithParam<IniCase> {};

TEST_P(UrlhistoryProfilesIni, Parses) {
    const IniCase& c = GetParam();
    const urlhistory::ProfilesIni ini = urlhistory::ParseProfilesIni(c.text, "/ini");
    std::string problems;
    for (const std::string& problem : ini.problems) problems += problem + "\n";
    ASSERT_EQ(ini.profiles.size(), c.profiles.size()) << problems;
    for (std::size_t i = 0; i < c.profiles.size(); ++i) {
        EXPECT_EQ(ini.profiles[i].name, c.profiles[i].name);
        EXPECT_EQ(ini.profiles[i].path, c.profiles[i].path);
        EXPECT_EQ(ini.profiles[i].storeId, c.profiles[i].storeId);
    }
    if (c.problemPart.empty()) {
        EXPECT_EQ(problems, "");
    } else {
        EXPECT_EQ(ini.problems.size(), 1u) << problems;
        EXPECT_NE(problems.find(c.problemPart), std::string::npos) << problems;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, UrlhistoryProfilesIni, testing::ValuesIn(kIniCases), fixture::CaseName());

}  // namespace
