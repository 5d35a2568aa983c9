// Konqueror's history file as the two Qt generations stream it, built here
// byte by byte rather than by QDataStream (whose rules are what is tested).
// Konqueror 22.12 streams with Qt 5.15's default version and 25.04 with Qt
// 6.8's: both write the same bytes for every entry Konqueror makes, and Qt
// 6.7 and later also read a byte array's or a string's length as 0xFFFFFFFE
// followed by a qint64, the form they write from 0xFFFFFFFE bytes on. A file
// with that form is one Konqueror 25.04 shows, and it is read; a length that
// form cannot give, or one past the bytes that follow, makes the file
// unreadable, skipped with its line while the other stores are delivered.
#include "history_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fixture::Browser;
using fixture::kT;
using fixture::Record;
using fixture::ScratchHome;

const char* const kKonquerorHistory = ".local/share/konqueror/konq_history";
const char* const kChromiumDb = ".config/chromium/Default/History";
// UTC+05:30 all year, as a POSIX rule, which needs no time-zone data.
const char* const kTimeZone = "IST-5:30";

// ---- The fields, big-endian -----------------------------------------------

std::string BigEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
    return out;
}

std::string U32(std::uint32_t value) {
    return BigEndian(value, 4);
}

// A byte array or a string of these bytes, its length as a quint32.
std::string Sized(std::string_view bytes) {
    return U32(static_cast<std::uint32_t>(bytes.size())) + std::string(bytes);
}

// The same with the length in Qt 6.7's form: 0xFFFFFFFE, then the length
// (here any qint64) before the bytes.
std::string LongSized(std::string_view bytes, std::int64_t length) {
    return U32(0xFFFFFFFEu) + BigEndian(static_cast<std::uint64_t>(length), 8) + std::string(bytes);
}
std::string LongSized(std::string_view bytes) {
    return LongSized(bytes, static_cast<std::int64_t>(bytes.size()));
}

std::string Utf16(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) out += BigEndian(unit, 2);
    return out;
}

const std::string kNull = U32(0xFFFFFFFFu);

// kT (2023-11-14 22:13:20 UTC) plus seconds, as the wall clock of kTimeZone
// (03:43:20 the next day) with no zone stored, as Konqueror writes its
// times: a Julian day, milliseconds since midnight, kind 0.
std::string LocalTimeOfT(int plusSeconds) {
    return BigEndian(2'460'264, 8) + U32(13'400'000 + 1000 * static_cast<std::uint32_t>(plusSeconds)) +
           std::string(1, '\0');
}

// An entry: the URL's bytes, the typed URL, the title, the visit count, the
// first and the last visit.
std::string Entry(const std::string& url, const std::string& typedUrl, const std::string& title, std::uint32_t visits,
                  int firstPlusSeconds, int lastPlusSeconds) {
    return url + typedUrl + title + U32(visits) + LocalTimeOfT(firstPlusSeconds) + LocalTimeOfT(lastPlusSeconds);
}

std::string File(const std::string& entries) {
    return U32(4) + U32(fixture::KonquerorChecksum(entries)) + Sized(entries);
}

// ---- The cases --------------------------------------------------------------

const std::string kBase = "http://127.0.0.1:8080";
const std::u16string kBase16 = u"http://127.0.0.1:8080";

Record At(const std::u16string& path, const std::u16string& title, int plusSeconds) {
    return {kBase16 + path, title, fixture::Ticks(kT + plusSeconds * std::int64_t{1'000'000})};
}

struct StreamCase {
    const char* name;
    std::string file;
    std::vector<Record> konquerorRecords;  // read when reason is nullptr
    const char* reason;                    // of the skipped line
    friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<StreamCase> kStreamCases = {
    // As Konqueror 25.04 (Qt 6.8) wrote its file in the real-browser test:
    // entries in the order each URL was first added, a revisited one
    // updated in place; a null typed URL; a page without a title named by
    // its URL without the scheme; the long-titled page's entry as its load
    // started, with a null title; a redirect kept as one entry, the source's
    // URL with the target's title.
    {"AsKonqueror2504WritesIt",
     File(Entry(Sized(kBase + "/visited-twice"), kNull, Sized(Utf16(u"Visited twice")), 2, 0, 5) +
          Entry(Sized(kBase + "/no-title"), kNull, Sized(Utf16(u"127.0.0.1:8080/no-title")), 1, 1, 1) +
          Entry(Sized(kBase + "/long-title"), kNull, kNull, 1, 2, 2) +
          Entry(Sized(kBase + "/emoji"), kNull, Sized(Utf16(u"\U0001F389 \u010Ce\u0161tina")), 1, 3, 3) +
          Entry(Sized(kBase + "/redirect"), kNull, Sized(Utf16(u"Where the redirect lands")), 1, 4, 4)),
     {At(u"/no-title", u"127.0.0.1:8080/no-title", 1), At(u"/long-title", u"", 2),
      At(u"/emoji", u"\U0001F389 \u010Ce\u0161tina", 3), At(u"/redirect", u"Where the redirect lands", 4),
      At(u"/visited-twice", u"Visited twice", 5)},
     nullptr},
    // Every length in Qt 6.7's form, the data's own too; a qint64 of -1 is
    // a null typed URL, and of 0 an empty title.
    {"LengthsInQt67sForm",
     U32(4) +
         [] {
             const std::string entries =
                 Entry(LongSized(kBase + "/a"), LongSized("", -1), LongSized(Utf16(u"A \u00E9")), 1, 0, 0) +
                 Entry(LongSized(kBase + "/b"), kNull, LongSized("", 0), 1, 1, 1);
             return U32(fixture::KonquerorChecksum(entries)) + LongSized(entries);
         }(),
     {At(u"/a", u"A \u00E9", 0), At(u"/b", u"", 1)},
     nullptr},
    {"NegativeLengthInQt67sForm",
     File(Entry(Sized(kBase + "/a"), kNull, LongSized("", -2), 1, 0, 0)),
     {},
     "entry 1 has a length of -2"},
    {"LengthInQt67sFormPastTheData",
     File(Entry(LongSized(kBase + "/a", std::int64_t{1} << 40), kNull, kNull, 1, 0, 0)),
     {},
     "entry 1 ends early"},
    {"DataLengthInQt67sFormPastTheFile",
     U32(4) + U32(0) + LongSized("", std::int64_t{0x7FFFFFFFFFFFFFFF}),
     {},
     "damaged Konqueror history: the data ends early"},
    // By Qt 5's rule 0xFFFFFFFE is a length; no file holds that much.
    {"MarkerOfQt67sFormWithoutItsLength", File(U32(0xFFFFFFFEu) + "abc"), {}, "entry 1 ends early"},
    {"TextOfAnOddNumberOfBytes",
     File(Entry(Sized(kBase + "/a"), kNull, Sized("abc"), 1, 0, 0)),
     {},
     "entry 1 has a text of an odd number of bytes"},
};

class UrlhistoryKonquerorStream : public testing::TestWithParam<StreamCase> {};

TEST_P(UrlhistoryKonquerorStream, IsReadByTheNewestRuleOfLengths) {
    const StreamCase& c = GetParam();
    ScratchHome scratch;
    scratch.SetEnv("TZ", kTimeZone);
    fixture::WriteFile(scratch.InHome(kKonquerorHistory), c.file);
    fixture::WriteStore(Browser::Chromium, scratch.InHome(kChromiumDb), {{1, "https://good.example/", "Good", kT}});

    const fixture::Enumeration result = fixture::EnumerateHistory();

    EXPECT_EQ(result.enumResult, S_OK);
    std::vector<Record> expected = {{u"https://good.example/", u"Good", fixture::Ticks(kT)}};
    expected.insert(expected.end(), c.konquerorRecords.begin(), c.konquerorRecords.end());
    EXPECT_EQ(result.records, expected);
    if (c.reason == nullptr) {
        EXPECT_EQ(result.stderrLines, std::vector<std::string>{});
        return;
    }
    ASSERT_EQ(result.stderrLines.size(), 1u) << testing::PrintToString(result.stderrLines);
    EXPECT_NE(result.stderrLines[0].find(scratch.InHome(kKonquerorHistory) + ": damaged Konqueror history: "),
              std::string::npos)
        << result.stderrLines[0];
    EXPECT_NE(result.stderrLines[0].find(c.reason), std::string::npos) << result.stderrLines[0];
}

INSTANTIATE_TEST_SUITE_P(Files, UrlhistoryKonquerorStream, testing::ValuesIn(kStreamCases), fixture::CaseName());

}  // namespace
