// The kinds of time a Konqueror entry's streamed QDateTime may say it holds.
// Konqueror writes local times; UTC and offsets from UTC need nothing from
// outside the file and are read. A time in a named zone carries the zone's
// id, which QtCore looks up as a file below /usr/share/zoneinfo: an id that
// climbs out of it named any file, and a FIFO there kept the program waiting
// for ever before its window. Such a history is skipped with its line, and
// the other stores are delivered.
#include "history_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QString>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using fixture::Browser;
using fixture::kT;
using fixture::Record;
using fixture::ScratchHome;

const char* const kKonquerorHistory = ".local/share/konqueror/konq_history";
const char* const kChromiumDb = ".config/chromium/Default/History";

// kT (2023-11-14 22:13:20 UTC) as a Julian day and milliseconds since
// midnight, in UTC and at 05:30 ahead of it (03:43:20 the next day).
constexpr qint64 kJulianDayOfT = 2460263;
constexpr quint32 kMillisOfT = 80'000'000;
constexpr qint32 kOffsetSeconds = 5 * 3600 + 30 * 60;
constexpr quint32 kMillisOfTAhead = 13'400'000;

struct TimeKindCase {
    const char* name;
    // Streams the entry's visit time field by field, as Qt 5.2 and later
    // write a QDateTime: date, time, kind (Qt::TimeSpec's value), the rest.
    std::function<void(QDataStream& out, const ScratchHome& scratch)> writeTime;
    const char* reason;  // of the skipped line; nullptr when read
    friend void PrintTo(const TimeKindCase& c, std::ostream* os) { *os << c.name; }
};

QString ClimbingOutOfTheZoneFolder(const std::string& path) {
    return QString::fromStdString("../../../.." + path);
}

const std::vector<TimeKindCase> kTimeKinds = {
    {"Utc", [](QDataStream& out, const ScratchHome&) { out << kJulianDayOfT << kMillisOfT << qint8(1); }, nullptr},
    {"OffsetFromUtc",
     [](QDataStream& out, const ScratchHome&) {
         out << (kJulianDayOfT + 1) << kMillisOfTAhead << qint8(2) << kOffsetSeconds;
     },
     nullptr},
    {"ZoneIdNamingAFile",
     [](QDataStream& out, const ScratchHome&) {
         out << kJulianDayOfT << kMillisOfT << qint8(3) << ClimbingOutOfTheZoneFolder("/etc/passwd");
     },
     "entry 1 has a time in a named time zone"},
    {"ZoneIdNamingAFifo",
     [](QDataStream& out, const ScratchHome& scratch) {
         const std::string fifo = scratch.Root() + "/fifo";
         ASSERT_TRUE(mkfifo(fifo.c_str(), 0600) == 0 || errno == EEXIST);  // written for both visits
         out << kJulianDayOfT << kMillisOfT << qint8(3) << ClimbingOutOfTheZoneFolder(fifo);
     },
     "entry 1 has a time in a named time zone"},
    {"UnknownKind", [](QDataStream& out, const ScratchHome&) { out << kJulianDayOfT << kMillisOfT << qint8(7); },
     "entry 1 has a time of unknown kind 7"},
    // The last millisecond of a day is 86,399,999; QTime has no later one.
    {"MillisOfAWholeDay",
     [](QDataStream& out, const ScratchHome&) { out << kJulianDayOfT << quint32(86'400'000) << qint8(1); },
     "entry 1 has a time past the end of its day"},
    {"OffsetBeyondAnyZone",
     [](QDataStream& out, const ScratchHome&) { out << kJulianDayOfT << kMillisOfT << qint8(2) << qint32(100'000); },
     "entry 1 has a time 100000 s from UTC"},
};

class UrlhistoryKonquerorTimes : public testing::TestWithParam<TimeKindCase> {};

TEST_P(UrlhistoryKonquerorTimes, OnlyTimesThatNeedNothingFromOutsideTheFileAreRead) {
    const TimeKindCase& c = GetParam();
    ScratchHome scratch;
    QByteArray entries;
    {
        QDataStream out(&entries, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        out << QByteArray("https://konqueror.example/") << QString("https://konqueror.example/") << QString("K")
            << quint32(1);
        for (int visit = 0; visit < 2; ++visit) c.writeTime(out, scratch);  // the first visit and the last
    }
    fixture::WriteFile(scratch.InHome(kKonquerorHistory), fixture::KonquerorHistoryFile(entries.toStdString()));
    fixture::WriteStore(Browser::Chromium, scratch.InHome(kChromiumDb), {{1, "https://good.example/", "Good", kT}});

    const fixture::Enumeration result = fixture::EnumerateHistory();

    EXPECT_EQ(result.enumResult, S_OK);
    const Record good{u"https://good.example/", u"Good", fixture::Ticks(kT)};
    if (c.reason == nullptr) {
        EXPECT_EQ(result.records,
                  (std::vector<Record>{good, {u"https://konqueror.example/", u"K", fixture::Ticks(kT)}}));
        EXPECT_EQ(result.stderrLines, std::vector<std::string>{});
        return;
    }
    EXPECT_EQ(result.records, std::vector<Record>{good});
    ASSERT_EQ(result.stderrLines.size(), 1u) << testing::PrintToString(result.stderrLines);
    EXPECT_NE(result.stderrLines[0].find(scratch.InHome(kKonquerorHistory) + ": damaged Konqueror history: "),
              std::string::npos)
        << result.stderrLines[0];
    EXPECT_NE(result.stderrLines[0].find(c.reason), std::string::npos) << result.stderrLines[0];
}

INSTANTIATE_TEST_SUITE_P(Kinds, UrlhistoryKonquerorTimes, testing::ValuesIn(kTimeKinds), fixture::CaseName());

}  // namespace
