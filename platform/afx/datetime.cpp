#include "afxdisp.h"

#include <locale.h>
#include <unistd.h>
#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// 100-ns intervals between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
constexpr std::uint64_t kFileTimeTo1970 = 116444736000000000ULL;
constexpr std::int64_t kMinLocalSeconds = -59011459200;  // 0100-01-01 00:00:00
constexpr std::int64_t kMaxLocalSeconds = 253402300799;  // 9999-12-31 23:59:59

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// civil-date algorithms).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;  // 1..12
    unsigned day;    // 1..31
};

constexpr Civil CivilFromDays(std::int64_t z) noexcept {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Civil{y + (m <= 2), m, d};
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The broken-down form of local wall-clock seconds, as strftime wants it.
std::tm ToTm(std::int64_t localSeconds) noexcept {
    const std::int64_t days = FloorDiv(localSeconds, kSecondsPerDay);
    const std::int64_t secondOfDay = localSeconds - days * kSecondsPerDay;
    const Civil c = CivilFromDays(days);
    std::tm tm{};
    tm.tm_year = static_cast<int>(c.year - 1900);
    tm.tm_mon = static_cast<int>(c.month) - 1;
    tm.tm_mday = static_cast<int>(c.day);
    tm.tm_hour = static_cast<int>(secondOfDay / 3600);
    tm.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    tm.tm_sec = static_cast<int>(secondOfDay % 60);
    tm.tm_wday = static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    tm.tm_yday = static_cast<int>(days - DaysFromCivil(c.year, 1, 1));
    tm.tm_isdst = -1;
    return tm;
}

// The C locale as an object of its own, so that formatting does not depend
// on (or change) the process locale.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The time zone is read from TZ once, on first use; a program that changes TZ
// afterwards calls tzset() itself.
void EnsureTimeZone() {
    static const bool read = (tzset(), true);
    (void)read;
}

// The entry "TZ=..." of the environment, nullptr when TZ is unset. A new
// value is a new entry: setenv never reuses the memory of one it replaced.
// getenv walks the whole
// environment, and every time converted asks; so the place of TZ in the
// environment is remembered, and it is looked for again only when that
// place no longer holds the same entry. setenv, putenv and unsetenv all put
// a new entry there or move the others, and adding a variable either
// replaces the array or fills the place after its end, where an unset TZ is
// remembered to be.
const char* TimeZoneEntry() noexcept {
    thread_local char** seenEnvironment = nullptr;
    thread_local std::size_t seenIndex = 0;        // TZ's place, or the end of the array without TZ
    thread_local const char* seenEntry = nullptr;  // "TZ=..." there, or nullptr
    char** const environment = environ;
    if (environment == nullptr) return nullptr;
    if (environment != seenEnvironment || environment[seenIndex] != seenEntry) {
        std::size_t i = 0;
        while (environment[i] != nullptr && std::strncmp(environment[i], "TZ=", 3) != 0) ++i;
        seenEnvironment = environment;
        seenIndex = i;
        seenEntry = environment[i];
    }
    return seenEntry;
}

// The offset from UTC of local time at the UTC second `utc`, as localtime_r
// gives it. A history holds thousands of times per day, so the offsets of
// recent UTC days are kept, each in one of a few slots chosen by the day (an
// entry's times alternate between its visit's day and the zero time of its
// expiry). A day is kept only when the offsets at its first and last second
// equal the one asked for: then it holds for the whole day, since no zone
// changes its offset and back again within one day. A day on which the
// offset changes is never kept. Changing TZ drops every kept day.
bool LocalOffset(std::int64_t utc, long& offset) noexcept {
    struct Day {
        std::int64_t first = 0;
        long offset = 0;
        bool known = false;
    };
    thread_local std::array<Day, 8> keptDays;
    thread_local const char* keptForEntry = nullptr;  // the TZ entry the days were learnt under
    if (const char* entry = TimeZoneEntry(); entry != keptForEntry) {
        keptDays = {};
        keptForEntry = entry;
    }
    const auto offsetAt = [](std::int64_t second, long& out) {
        const std::time_t t = static_cast<std::time_t>(second);
        std::tm local{};
        if (localtime_r(&t, &local) == nullptr) return false;
        out = local.tm_gmtoff;
        return true;
    };
    const std::int64_t first = utc - ((utc % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
    Day& kept = keptDays[static_cast<std::uint64_t>(first / kSecondsPerDay) % keptDays.size()];
    if (kept.known && kept.first == first) {
        offset = kept.offset;
        return true;
    }
    if (!offsetAt(utc, offset)) return false;
    long atFirst = 0;
    long atLast = 0;
    if (offsetAt(first, atFirst) && offsetAt(first + kSecondsPerDay - 1, atLast) && atFirst == offset &&
        atLast == offset) {
        kept = Day{first, offset, true};
    }
    return true;
}

void AppendTwoDigits(char*& out, int value) noexcept {
    *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
}

// strftime in the C locale for the conversions whose text there is fixed
// digits (%H %M %S %d %m %y, %X = %H:%M:%S, %x = %m/%d/%y, %%), which is all
// a list of visit times asks for; false for any other conversion, which
// strftime_l then handles. `out` has room for 128 bytes.
bool FormatDigits(const char* format, const std::tm& tm, char* out, std::size_t& written) noexcept {
    char* const start = out;
    char* const end = out + 120;  // the longest conversion below writes 8 bytes
    for (const char* f = format; *f != '\0'; ++f) {
        if (out >= end) return false;
        if (*f != '%') {
            *out++ = *f;
            continue;
        }
        switch (*++f) {
            case 'H': AppendTwoDigits(out, tm.tm_hour); break;
            case 'M': AppendTwoDigits(out, tm.tm_min); break;
            case 'S': AppendTwoDigits(out, tm.tm_sec); break;
            case 'd': AppendTwoDigits(out, tm.tm_mday); break;
            case 'm': AppendTwoDigits(out, tm.tm_mon + 1); break;
            case 'y': AppendTwoDigits(out, (tm.tm_year + 1900) % 100); break;
            case 'X':
                AppendTwoDigits(out, tm.tm_hour);
                *out++ = ':';
                AppendTwoDigits(out, tm.tm_min);
                *out++ = ':';
                AppendTwoDigits(out, tm.tm_sec);
                break;
            case 'x':
                AppendTwoDigits(out, tm.tm_mon + 1);
                *out++ = '/';
                AppendTwoDigits(out, tm.tm_mday);
                *out++ = '/';
                AppendTwoDigits(out, (tm.tm_year + 1900) % 100);
                break;
            case '%': *out++ = '%'; break;
            default: return false;  // includes the end of the text after a lone '%'
        }
    }
    written = static_cast<std::size_t>(out - start);
    return true;
}

}  // namespace

COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) noexcept {
    const bool inRange = nYear >= 100 && nYear <= 9999 && nMonth >= 1 && nMonth <= 12 && nDay >= 1 && nHour >= 0 &&
                         nHour <= 23 && nMin >= 0 && nMin <= 59 && nSec >= 0 && nSec <= 59;
    const std::int64_t days = DaysFromCivil(nYear, static_cast<unsigned>(nMonth), static_cast<unsigned>(nDay));
    if (!inRange || CivilFromDays(days).day != static_cast<unsigned>(nDay)) {
        m_value = kInvalid;
        return;
    }
    m_value = days * kSecondsPerDay + nHour * 3600 + nMin * 60 + nSec;
}

COleDateTime& COleDateTime::operator=(const FILETIME& ft) noexcept {
    const std::uint64_t ticks = FileTimeToUInt64(ft);
    // Whole seconds since 1970 UTC, rounded toward the past.
    const std::int64_t utc = ticks >= kFileTimeTo1970
                                 ? static_cast<std::int64_t>((ticks - kFileTimeTo1970) / 10000000ULL)
                                 : -static_cast<std::int64_t>((kFileTimeTo1970 - ticks + 9999999ULL) / 10000000ULL);
    if (utc < kMinLocalSeconds - kSecondsPerDay || utc > kMaxLocalSeconds + kSecondsPerDay) {
        m_value = kInvalid;
        return *this;
    }
    EnsureTimeZone();
    long offset = 0;
    if (!LocalOffset(utc, offset)) {
        m_value = kInvalid;
        return *this;
    }
    const std::int64_t localSeconds = utc + offset;
    if (localSeconds < kMinLocalSeconds || localSeconds > kMaxLocalSeconds) {
        m_value = kInvalid;
        return *this;
    }
    m_value = localSeconds;
    return *this;
}

int COleDateTime::GetYear() const noexcept {
    return ToTm(m_value).tm_year + 1900;
}
int COleDateTime::GetMonth() const noexcept {
    return ToTm(m_value).tm_mon + 1;
}
int COleDateTime::GetDay() const noexcept {
    return ToTm(m_value).tm_mday;
}
int COleDateTime::GetHour() const noexcept {
    return ToTm(m_value).tm_hour;
}
int COleDateTime::GetMinute() const noexcept {
    return ToTm(m_value).tm_min;
}
int COleDateTime::GetSecond() const noexcept {
    return ToTm(m_value).tm_sec;
}
int COleDateTime::GetDayOfWeek() const noexcept {
    return ToTm(m_value).tm_wday + 1;
}
int COleDateTime::GetDayOfYear() const noexcept {
    return ToTm(m_value).tm_yday + 1;
}

CString COleDateTime::Format(LPCSTR pFormat) const {
    if (GetStatus() == null || pFormat == nullptr) return CString();
    if (GetStatus() == invalid) return CString("Invalid DateTime");
    const std::tm tm = ToTm(m_value);
    char stackBuffer[128];
    std::size_t written = 0;
    if (FormatDigits(pFormat, tm, stackBuffer, written)) return CString(stackBuffer, static_cast<int>(written));
    written = strftime_l(stackBuffer, sizeof stackBuffer, pFormat, &tm, CLocale());
    if (written > 0 || *pFormat == '\0') return CString(stackBuffer, static_cast<int>(written));
    // strftime gives 0 both for a too-small buffer and for an empty result:
    // grow until the text fits, within reason.
    for (std::size_t size = 1024; size <= (1u << 20); size *= 4) {
        CString out;
        char* buffer = out.GetBuffer(static_cast<int>(size));
        written = strftime_l(buffer, size, pFormat, &tm, CLocale());
        if (written > 0) {
            out.ReleaseBuffer(static_cast<int>(written));
            return out;
        }
    }
    return CString();
}
