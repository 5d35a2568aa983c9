// NetSurf's URL file as NetSurf itself reads it: which entries its global
// history lists (the leaves of each host's tree of paths, those ever visited
// or seen), with the data of the last entry of a URL, in the order it walks
// them, and the versions, hosts, ports and fields it reads.
#include "netsurf_history.h"
#include "history_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An entry: the URL, the title and the time in seconds since 1970.
struct Entry {
    std::string url;
    std::string title;
    std::int64_t seconds;
    friend bool operator==(const Entry&, const Entry&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Entry& e) {
        return os << "{" << e.url << " | \"" << e.title << "\" | " << e.seconds << "}";
    }
};

// The eight lines of a URL in a host's block.
std::string Url(const std::string& scheme, const std::string& port, const std::string& path, const std::string& visits,
                const std::string& seconds, const std::string& title) {
    return scheme + "\n" + port + "\n" + path + "\n" + visits + "\n" + seconds + "\n1\n\n" + title + "\n";
}

struct Case {
    const char* name;
    std::string file;
    std::vector<Entry> entries;  // in NetSurf's order
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

const std::vector<Case> kCases = {
    // /docs is extended by /docs/x.html and /docs/ (an empty last segment),
    // so it is no leaf; the leaves come in the order of their segments.
    {"OnlyTheLeavesOfAHostsPathsAreListed",
     "107\nexample.org 0 0\n4\n" + Url("https", "", "/docs", "1", "10", "Docs") +
         Url("https", "", "/docs/x.html", "1", "11", "X") + Url("https", "", "/docs/", "2", "12", "") +
         Url("https", "", "/a?q=1/2", "1", "13", "Query"),
     {{"https://example.org/a?q=1/2", "Query", 13},
      {"https://example.org/docs/", "", 12},
      {"https://example.org/docs/x.html", "X", 11}}},
    // The hotlist's entries have neither a visit nor a time.
    {"AnEntryNeitherVisitedNorSeenIsNotListed",
     "107\nexample.org 0 0\n3\n" + Url("https", "", "/hotlist", "0", "0", "Hotlist") +
         Url("https", "", "/seen", "0", "5", "Seen") + Url("https", "", "/timeless", "3", "0", "Timeless"),
     {{"https://example.org/seen", "Seen", 5}, {"https://example.org/timeless", "Timeless", 0}}},
    // The later entry's visits and time, its title unless it has none; the
    // URL of the first; a fragment is no part of the URL.
    {"AUrlGivenAgainHasItsLastEntrysData",
     "106\nexample.org\n3\n" + Url("https", "", "/p#one", "1", "10", "First") + Url("https", "", "/p", "2", "20", "") +
         Url("https", "", "/p#two", "3", "30", "Third"),
     {{"https://example.org/p", "Third", 30}}},
    // In 107 the HSTS fields follow the host; in 106 the line is the host.
    // A block without a host is passed over, eight lines a URL.
    {"HostsOfBothVersionsAndABlockWithoutOne",
     "107\n\n1\n" + Url("https", "", "/skipped", "1", "1", "Skipped") + "Example.ORG 1 1700000000\n1\n" +
         Url("HTTPS", "8443", "/", "1", "2", "Two") + "localhost 0 0\n2\n" +
         Url("file", "", "/tmp/a.html", "1", "3", "A") + Url("http", "8080", "/b", "1", "4", "B"),
     {{"https://example.org:8443/", "Two", 2}, {"http://localhost:8080/b", "B", 4}, {"file:///tmp/a.html", "A", 3}}},
    // Digits from the first byte on, else no time: an entry then keeps the
    // time it had.
    {"TheTimeAsNetsurfReadsIt",
     "107\nexample.org 0 0\n3\n" + Url("https", "", "/a", "1", "12 seconds", "A") +
         Url("https", "", "/b", "1", " 5", "B") + Url("https", "", "/a", "1", "soon", "A again"),
     {{"https://example.org/a", "A again", 12}, {"https://example.org/b", "B", 0}}},
    // A field is its line without the last byte: a scheme past its buffer
    // (63 bytes) runs on into the port's line, and the rest follows suit:
    // the path's line is read as the visits, the title's as the scheme of
    // the next URL, with the same path, /, and no title.
    {"ALongFieldRunsIntoTheNextLines",
     "107\nexample.org 0 0\n2\n" + Url(std::string(70, 's'), "", "/long", "1", "1", "Long") +
         Url("https", "", "/after", "1", "2", "After"),
     {{std::string(62, 's') + "://example.org/", "", 1}, {"long://example.org/", "", 1}}},
    // A file that ends part-way keeps what was read of its last entry.
    {"AFileEndingPartWayKeepsWhatWasRead",
     "107\nexample.org 0 0\n2\n" + Url("https", "", "/a", "1", "7", "A") + "https\n\n/b\n1\n8\n",
     {{"https://example.org/a", "A", 7}, {"https://example.org/b", "", 8}}},
    {"EmptyFile", "", {}},
};

class UrlhistoryNetsurfHistory : public testing::TestWithParam<Case> {};

TEST_P(UrlhistoryNetsurfHistory, EntriesAreThoseItsGlobalHistoryLists) {
    std::vector<urlhistory::MemoryRecord> records;
    std::string error;
    ASSERT_TRUE(urlhistory::ParseNetsurfHistory(GetParam().file, records, error)) << error;
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(records[i - 1].id, records[i].id) << "not in NetSurf's order";
        }
        entries.push_back({records[i].url, records[i].title,
                           static_cast<std::int64_t>(records[i].lastVisited / 10'000'000) - 11'644'473'600});
    }
    EXPECT_EQ(entries, GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(Files, UrlhistoryNetsurfHistory, testing::ValuesIn(kCases), fixture::CaseName());

// A version NetSurf does not read makes the file no history.
TEST(UrlhistoryNetsurfHistoryVersions, AnotherVersionIsRefused) {
    for (const char* file : {"105\n", "108\nexample.org 0 0\n0\n", "URLs\n"}) {
        std::vector<urlhistory::MemoryRecord> records;
        std::string error;
        EXPECT_FALSE(urlhistory::ParseNetsurfHistory(file, records, error)) << file;
        EXPECT_NE(error.find("NetSurf URL file of version"), std::string::npos) << error;
        EXPECT_TRUE(records.empty());
    }
}

}  // namespace
