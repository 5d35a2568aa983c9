// Which records the service makes of a Chromium store's visits, of a
// Firefox 3.0 store's and of a qutebrowser store's: the URLs each browser's
// own history lists, with the time of the latest visit it lists. One store
// holds a URL per case; the real browsers' pages are compared in
// browser_test.cpp.
#include "history_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixture::Browser;
using fixture::Record;
using fixture::Ticks;

using fixture::kSecond;
using fixture::kT;

// Transitions as Chromium writes them: the core type in the low byte, the
// qualifiers above it.
constexpr std::int64_t kLink = 0, kTyped = 1, kAutoSubframe = 3, kManualSubframe = 4, kReload = 8,
                       kKeywordGenerated = 10;
constexpr std::int64_t kChainStart = 0x10000000, kChainEnd = 0x20000000, kClientRedirect = 0x40000000,
                       kServerRedirect = 0x80000000;
// The same bits as the signed 32-bit value Chromium's code holds.
constexpr std::int64_t AsSigned32(std::int64_t transition) {
    return transition >= 0x80000000 ? transition - 0x100000000 : transition;
}

struct Visit {
    std::int64_t transition;
    int second;              // kT plus this many seconds
    int responseCode = 200;  // context_annotations.response_code
};
struct UrlCase {
    const char* name;
    std::vector<Visit> visits;
    int listedSecond;  // the time of the record, or -1 for none
};

// Each URL's visits, and the record expected of them.
const std::vector<UrlCase> kCases = {
    {"a-link", {{kLink | kChainStart | kChainEnd, 1}}, 1},
    {"typed", {{kTyped | kChainStart | kChainEnd, 2}}, 2},
    {"a-reload", {{kReload | kChainStart | kChainEnd, 3}}, 3},
    {"a-redirect-source", {{kLink | kChainStart | kServerRedirect, 4}}, -1},
    {"a-redirect-step", {{kLink | kServerRedirect, 5}}, -1},
    {"a-redirect-end", {{kLink | kChainEnd | kServerRedirect, 6}}, 6},
    {"a-redirect-end-signed", {{AsSigned32(kLink | kChainEnd | kServerRedirect), 7}}, 7},
    {"a-client-redirect-end", {{kLink | kChainEnd | kClientRedirect, 8}}, 8},
    {"a-frame", {{kAutoSubframe | kChainStart | kChainEnd, 9}}, -1},
    {"a-link-in-a-frame", {{kManualSubframe | kChainStart | kChainEnd, 10}}, -1},
    {"keyword-generated", {{kKeywordGenerated | kChainStart | kChainEnd, 11}}, -1},
    // A core type Chromium does not know it reads as a link.
    {"unknown-core-type", {{11 | kChainStart | kChainEnd, 12}}, 12},
    {"answered-404", {{kLink | kChainStart | kChainEnd, 13, 404}}, -1},
    {"answered-403", {{kLink | kChainStart | kChainEnd, 14, 403}}, 14},
    {"answered-500", {{kLink | kChainStart | kChainEnd, 15, 500}}, 15},
    // The latest listed visit gives the time, not the latest visit.
    {"visited-then-framed",
     {{kLink | kChainStart | kChainEnd, 16},
      {kAutoSubframe | kChainStart | kChainEnd, 40},
      {kTyped | kChainStart | kChainEnd, 17}},
     17},
    {"listed-then-404", {{kLink | kChainStart | kChainEnd, 18}, {kLink | kChainStart | kChainEnd, 41, 404}}, 18},
    {"never-listed", {{kLink | kChainStart | kServerRedirect, 19}, {kAutoSubframe | kChainStart | kChainEnd, 42}}, -1},
    {"not-visited", {}, -1},
};

std::string UrlOf(const UrlCase& c) {
    return std::string("https://") + c.name + ".example/";
}

// What a store keeps of the answers to its visits: their response codes
// in its annotations; annotations from before Chromium kept the response
// code in them; no annotations.
enum class Annotations { WithResponseCodes, WithoutResponseCodes, None };

// The store of kCases: a URL row for each, then their visits in time order,
// and a visit of a URL the store does not have. A URL's hidden flag is the
// opposite of whether it is listed (Chromium hides a page answered with 403
// and shows a redirect's source), and its last visit time moves with every
// visit, listed or not: neither decides.
void WriteCases(const std::string& path, Annotations annotations) {
    fixture::WriteStore(Browser::Chromium, path, {});
    std::string sql = "BEGIN;";
    std::int64_t id = 1;
    struct Numbered {
        std::int64_t url;
        Visit visit;
    };
    std::vector<Numbered> visits;
    for (const UrlCase& c : kCases) {
        int last = 0;
        for (const Visit& v : c.visits) {
            visits.push_back({id, v});
            last = std::max(last, v.second);
        }
        const std::int64_t lastTime = c.visits.empty() ? 0 : kT + last * kSecond + fixture::kMicrosFrom1601To1970;
        sql += "INSERT INTO urls (id, url, title, last_visit_time, hidden) VALUES (" + std::to_string(id) + ", '" +
               UrlOf(c) + "', '" + c.name + "', " + std::to_string(lastTime) + ", " + (c.listedSecond < 0 ? "0" : "1") +
               ");";
        ++id;
    }
    visits.push_back({id + 100, {kLink | kChainStart | kChainEnd, 43}});
    std::sort(visits.begin(), visits.end(),
              [](const Numbered& a, const Numbered& b) { return a.visit.second < b.visit.second; });
    std::int64_t visitId = 1;
    for (const Numbered& n : visits) {
        const std::string time = std::to_string(kT + n.visit.second * kSecond + fixture::kMicrosFrom1601To1970);
        sql += "INSERT INTO visits (id, url, visit_time, transition) VALUES (" + std::to_string(visitId) + ", " +
               std::to_string(n.url) + ", " + time + ", " + std::to_string(n.visit.transition) + ");";
        sql += "INSERT INTO context_annotations (visit_id, context_annotation_flags, response_code) VALUES (" +
               std::to_string(visitId) + ", 0, " + std::to_string(n.visit.responseCode) + ");";
        ++visitId;
    }
    sql += "COMMIT;";
    if (annotations == Annotations::WithoutResponseCodes)
        sql += "ALTER TABLE context_annotations DROP COLUMN response_code;";
    if (annotations == Annotations::None) sql += "DROP TABLE context_annotations;";
    fixture::ExecSql(path, sql);
}

// The records of kCases, with a 404 listed when the store has no response
// codes to tell it by.
std::vector<Record> ExpectedRecords(Annotations annotations) {
    struct Listed {
        int second;
        const UrlCase* c;
    };
    std::vector<Listed> listed;
    for (const UrlCase& c : kCases) {
        int second = c.listedSecond;
        if (annotations != Annotations::WithResponseCodes)
            for (const Visit& v : c.visits)
                if (v.responseCode == 404 && (v.transition & kChainEnd) != 0) second = std::max(second, v.second);
        if (second >= 0) listed.push_back({second, &c});
    }
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.second < b.second; });
    std::vector<Record> records;
    for (const Listed& l : listed)
        records.push_back(
            {fixture::AsciiToUtf16(UrlOf(*l.c)), fixture::AsciiToUtf16(l.c->name), Ticks(kT + l.second * kSecond)});
    return records;
}

class UrlhistoryListedVisits : public testing::TestWithParam<Annotations> {
protected:
    fixture::ScratchHome m_scratch;
};

TEST_P(UrlhistoryListedVisits, ChromiumRecordsAreTheUrlsOfItsListedVisits) {
    const Annotations annotations = GetParam();
    WriteCases(m_scratch.InHome(".config/chromium/Default/History"), annotations);
    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, ExpectedRecords(annotations));
    EXPECT_TRUE(result.stderrLines.empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, UrlhistoryListedVisits,
                         testing::Values(Annotations::WithResponseCodes, Annotations::WithoutResponseCodes,
                                         Annotations::None),
                         [](const testing::TestParamInfo<Annotations>& param) -> std::string {
                             switch (param.param) {
                                 case Annotations::WithResponseCodes: return "WithAnnotations";
                                 case Annotations::WithoutResponseCodes: return "WithAnnotationsWithoutResponseCodes";
                                 case Annotations::None: return "WithoutAnnotations";
                             }
                             return "";
                         });

// Firefox 3.0's history lists the places that are not hidden, at their
// latest visit that is not invalid (0) or embedded (4); framed links (8)
// came later, and such visits are left out as later releases leave them.
// Downloads (7) and redirects (5, 6) it lists. A place's visits, by type
// and second after kT, and the second of its record (-1: none).
struct PlaceCase {
    const char* name;
    std::vector<std::pair<int, int>> visits;  // visit_type, second
    int listedSecond;
    int hidden = 0;
};
const std::vector<PlaceCase> kPlaceCases = {
    {"a-link", {{1, 1}}, 1},
    {"typed", {{2, 2}}, 2},
    {"a-bookmark", {{3, 3}}, 3},
    {"embedded", {{4, 4}}, -1},
    {"a-permanent-redirect", {{5, 5}}, 5},
    {"a-temporary-redirect", {{6, 6}}, 6},
    {"a-download", {{7, 7}}, 7},
    {"a-framed-link", {{8, 8}}, -1},
    {"invalid", {{0, 9}}, -1},
    {"hidden", {{1, 10}}, -1, 1},
    {"linked-then-embedded", {{1, 11}, {4, 40}, {0, 41}}, 11},
    {"visited-twice", {{1, 12}, {2, 13}}, 13},
    {"never-visited", {}, -1},
};

TEST(UrlhistoryListedVisitsFirefox3, RecordsAreThePlacesNotHiddenAtTheirLatestListedVisit) {
    fixture::ScratchHome scratch;
    fixture::WriteFile(scratch.InHome(".mozilla/firefox/profiles.ini"),
                       "[Profile0]\nName=old\nIsRelative=1\nPath=old.default\n");
    const std::string path = scratch.InHome(".mozilla/firefox/old.default/places.sqlite");
    fixture::WriteStore(Browser::Firefox3, path, {});
    std::string sql = "BEGIN;";
    std::vector<std::pair<int, const PlaceCase*>> listed;
    for (std::size_t i = 0; i < kPlaceCases.size(); ++i) {
        const PlaceCase& c = kPlaceCases[i];
        const std::string id = std::to_string(i + 1);
        sql += "INSERT INTO moz_places (id, url, title, hidden) VALUES (" + id + ", 'https://" + c.name +
               ".example/', '" + c.name + "', " + std::to_string(c.hidden) + ");";
        for (const auto& [type, second] : c.visits)
            sql += "INSERT INTO moz_historyvisits (place_id, visit_date, visit_type, session) VALUES (" + id + ", " +
                   std::to_string(kT + second * kSecond) + ", " + std::to_string(type) + ", 1);";
        if (c.listedSecond >= 0) listed.emplace_back(c.listedSecond, &c);
    }
    fixture::ExecSql(path, sql + "COMMIT;");
    std::sort(listed.begin(), listed.end());
    std::vector<Record> expected;
    for (const auto& [second, c] : listed)
        expected.push_back({fixture::AsciiToUtf16(std::string("https://") + c->name + ".example/"),
                            fixture::AsciiToUtf16(c->name), Ticks(kT + second * kSecond)});

    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, expected);
    EXPECT_TRUE(result.stderrLines.empty()) << testing::PrintToString(result.stderrLines);
}

// A store without a visits table lists its URLs that are visited and not
// hidden, by their own last visit time.
TEST(UrlhistoryListedVisitsOlderStores, AChromiumStoreWithoutVisitsListsItsVisibleUrls) {
    fixture::ScratchHome scratch;
    const std::string path = scratch.InHome(".config/chromium/Default/History");
    fixture::WriteStore(Browser::Chromium, path,
                        {{1, "https://shown.example/", "shown", kT + 2 * kSecond},
                         {2, "https://hidden.example/", "hidden", kT + 1 * kSecond, 1},
                         {3, "https://never.example/", "never", std::nullopt},
                         {4, "https://earlier.example/", "earlier", kT}});
    fixture::ExecSql(path, "DROP TABLE context_annotations; DROP TABLE visits;");
    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, (std::vector<Record>{{u"https://earlier.example/", u"earlier", Ticks(kT)},
                                                   {u"https://shown.example/", u"shown", Ticks(kT + 2 * kSecond)}}));
}

// qutebrowser's history page leaves out redirects and its own qute:// pages
// (the scheme in any case); a URL is its latest other visit, of two in the
// same second (its unit) the one written later.
TEST(UrlhistoryListedVisitsQutebrowser, ItsOwnPagesAndRedirectsAreLeftOut) {
    fixture::ScratchHome scratch;
    fixture::WriteStore(Browser::Qutebrowser, scratch.InHome(".local/share/qutebrowser/history.sqlite"),
                        {{0, "qute://history/", "History", kT + 1 * kSecond},
                         {0, "https://page.example/", "page", kT + 2 * kSecond},
                         {0, "QUTE://settings/", "Settings", kT + 3 * kSecond},
                         {0, "https://redirecting.example/", "page", kT + 4 * kSecond, 1},
                         {0, "https://page.example/", "page again", kT + 5 * kSecond},
                         {0, "about:blank", "", kT + 6 * kSecond},
                         {0, "https://twice.example/", "first title", kT + 7 * kSecond},
                         {0, "https://twice.example/", "second title", kT + 7 * kSecond + kSecond / 2}});
    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records,
              (std::vector<Record>{{u"https://page.example/", u"page again", Ticks(kT + 5 * kSecond)},
                                   {u"about:blank", u"", Ticks(kT + 6 * kSecond)},
                                   {u"https://twice.example/", u"second title", Ticks(kT + 7 * kSecond)}}));
}

}  // namespace
