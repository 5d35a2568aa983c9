// COleDateTime: a local date and time with a validity status, and OLE start-up.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

#include <cstdint>

BOOL AfxOleInit();

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    // The default value: valid, at the framework's zero date, 1899-12-30 00:00:00.
    COleDateTime() noexcept = default;
    COleDateTime(const FILETIME& ft) noexcept { *this = ft; }
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) noexcept;

    // The local time (following TZ) of the UTC instant, to the second. An
    // instant outside the years 100 to 9999 gives an invalid date.
    COleDateTime& operator=(const FILETIME& ft) noexcept;

    DateTimeStatus GetStatus() const noexcept {
        return m_value == kInvalid ? invalid : m_value == kNull ? null : valid;
    }
    // Making an invalid or null date valid gives the zero date.
    void SetStatus(DateTimeStatus status) noexcept {
        if (status == GetStatus()) return;
        m_value = status == invalid ? kInvalid : status == null ? kNull : kZeroDate;
    }

    int GetYear() const noexcept;
    int GetMonth() const noexcept;
    int GetDay() const noexcept;
    int GetHour() const noexcept;
    int GetMinute() const noexcept;
    int GetSecond() const noexcept;
    int GetDayOfWeek() const noexcept;  // 1 = Sunday
    int GetDayOfYear() const noexcept;  // 1 = January 1st

    // The date written by the strftime pattern in the C locale, whatever the
    // process locale is: "%X %x" gives "HH:MM:SS MM/DD/YY". An invalid date
    // gives "Invalid DateTime" and a null one an empty string.
    CString Format(LPCSTR pFormat) const;

    friend bool operator==(const COleDateTime&, const COleDateTime&) = default;

private:
    static constexpr std::int64_t kZeroDate = -2209161600;  // 1899-12-30 00:00:00
    // Outside the valid range: the two other statuses.
    static constexpr std::int64_t kInvalid = INT64_MIN;
    static constexpr std::int64_t kNull = INT64_MIN + 1;

    // A valid date is its local wall-clock time in seconds since 1970-01-01
    // 00:00 (the calendar arithmetic of UTC, no offset applied); one value of
    // 8 bytes, since a history holds millions of dates.
    std::int64_t m_value = kZeroDate;
};
