// ELinks's globhist as ELinks itself reads it: which lines are entries, what
// a URL given twice, an odd time, control bytes and spaces come to, and the
// pieces ELinks cuts a long line into.
#include "elinks_history.h"
#include "history_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An entry: the URL, the title and the time in seconds since 1970 (a time
// past FILETIME's range comes out as its last moment).
struct Entry {
    std::string url;
    std::string title;
    std::int64_t seconds;
    friend bool operator==(const Entry&, const Entry&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Entry& e) {
        return os << "{" << e.url << " | \"" << e.title << "\" | " << e.seconds << "}";
    }
};

struct Case {
    const char* name;
    std::string file;
    std::vector<Entry> entries;  // in the order of the file, as ids number them
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// ELinks reads a line in pieces of 3071 bytes at most.
const std::string kLongTitle(3071 + 20, 'x');

const std::vector<Case> kCases = {
    {"OneLinePerEntryOldestFirst",
     "Alpha\thttps://alpha.example/\t1700000000\n"
     "\thttps://untitled.example/\t1700000001\n"
     "Caf\xC3\xA9\thttps://unicode.example/caf%C3%A9\t1700000002\n",
     {{"https://alpha.example/", "Alpha", 1700000000},
      {"https://untitled.example/", "", 1700000001},
      {"https://unicode.example/caf%C3%A9", "Caf\xC3\xA9", 1700000002}}},
    {"AUrlGivenAgainIsTheLaterLines",
     "First\thttps://twice.example/\t1700000005\n"
     "Other\thttps://other.example/\t1700000001\n"
     "Second\thttps://twice.example/\t1700000002\n",
     {{"https://other.example/", "Other", 1700000001}, {"https://twice.example/", "Second", 1700000002}}},
    {"ALineWithoutTwoTabsOrItsEndIsNoEntry",
     "no tabs at all\n"
     "one tab\thttps://one-tab.example/\n"
     "\n"
     "Kept\thttps://kept.example/\t1700000000\n"
     "Unended\thttps://unended.example/\t1700000001",
     {{"https://kept.example/", "Kept", 1700000000}}},
    {"ANulByteEndsTheLineForELinks",
     std::string("Cut\thttps://cut.example/\t17\0"
                 "00000000\n",
                 33) +
         std::string("Nul\thttps://nul.example/\0\t1700000000\n", 35) +
         std::string("T\0itle\thttps://t.example/\t5\n", 25),
     {}},
    {"TheTimeAsAtolReadsIt",
     "Spaces\thttps://a.example/\t  +1700000000 seconds\n"
     "More tabs\thttps://b.example/\t1700000001\tand more\n"
     "Negative\thttps://c.example/\t-5\n"
     "None\thttps://d.example/\tsoon\n"
     "Huge\thttps://e.example/\t99999999999999999999999\n",
     {{"https://a.example/", "Spaces", 1700000000},
      {"https://b.example/", "More tabs", 1700000001},
      {"https://c.example/", "Negative", -5},
      {"https://d.example/", "None", 0},
      {"https://e.example/", "Huge", 9223372036854775807}}},
    {"ControlBytesOfATitleAreSpacesAndItsEndsTrimmed",
     "  A\x01no-break\x1F"
     "b\rc  \thttps://a.example/\t1\n",
     {{"https://a.example/", "A no-break b c", 1}}},
    {"AUrlWithAControlByteIsNoEntry",
     "Bell\thttps://bell.example/\x07\t1\n"
     "Kept\thttps://kept.example/\t2\n",
     {{"https://kept.example/", "Kept", 2}}},
    // The URL is trimmed after the earlier entry of the same URL is looked
    // for: with spaces it is another URL than its trimmed self.
    {"AUrlIsTrimmedAfterItsEarlierEntryIsLookedFor",
     "One\t https://space.example/ \t1\n"
     "Two\thttps://space.example/\t2\n"
     "Three\t https://space.example/\t3\n",
     {{"https://space.example/", "Two", 2}, {"https://space.example/", "Three", 3}}},
    // The first piece of a long line has no line's end; what follows it is
    // read as a line of its own.
    {"ALongLineIsReadInPieces",
     kLongTitle + "\thttps://long.example/\t1\n" + std::string(3071, 'y') + "\n" + "Next\thttps://next.example/\t2\n",
     {{"https://long.example/", std::string(20, 'x'), 1}, {"https://next.example/", "Next", 2}}},
    {"EmptyFile", "", {}},
};

class UrlhistoryElinksHistory : public testing::TestWithParam<Case> {};

TEST_P(UrlhistoryElinksHistory, EntriesAreThoseELinksReads) {
    // Both sides as FILETIMEs, whose range a time may pass.
    const auto ticks = [](std::int64_t seconds) {
        return static_cast<std::int64_t>(
            urlhistory::StoreTimeToFileTime(seconds, urlhistory::kMicrosPerSecond, urlhistory::kMicrosFrom1601To1970));
    };
    std::vector<Entry> entries, expected;
    std::int64_t id = 0;
    for (const urlhistory::MemoryRecord& record : urlhistory::ParseElinksHistory(GetParam().file)) {
        EXPECT_EQ(record.id, id++);
        entries.push_back({record.url, record.title, static_cast<std::int64_t>(record.lastVisited)});
    }
    for (const Entry& entry : GetParam().entries) expected.push_back({entry.url, entry.title, ticks(entry.seconds)});
    EXPECT_EQ(entries, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, UrlhistoryElinksHistory, testing::ValuesIn(kCases), fixture::CaseName());

}  // namespace
