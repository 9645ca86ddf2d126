// Calendar times: FILETIME (100 ns since 1601, UTC), SYSTEMTIME and the local
// time bias.
#include <ctime>

#include "kernel/kernel_file.h"

namespace win {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
// 369 years of 365 days plus 89 leap days: 134685 + 89.
constexpr int64_t kDays1601To1970 = 134774;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: the 153/5 term gives 0 days before March, 31 before April, 61
  // before May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
  // 1970-01-01 era is 4 and doe 135080, so the result is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  // Division truncates toward zero, so negative values are shifted first to round down.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing by 365. On the last day of an era, doe 146096, this
  // gives 145999 / 365 = 399; without the last term it would be 400, a year too many.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool leap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

uint64_t ticks(const FILETIME& ft) {
  // The high half is widened before the shift, which would otherwise overflow 32 bits.
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME from_ticks(uint64_t t) {
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFF), static_cast<DWORD>(t >> 32)};
}

// The host's current offset from UTC in seconds (daylight saving included):
// like Windows, local file times use today's bias for every date.
int64_t current_bias_seconds() {
  time_t now = ::time(nullptr);
  struct tm lt {};
  ::localtime_r(&now, &lt);
  return lt.tm_gmtoff;
}

void fill(const struct tm& t, long nsec, SYSTEMTIME* out) {
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  // A leap second arrives as 60 and is held at 59, the highest that SystemTimeToFileTime accepts.
  out->wSecond = static_cast<WORD>(t.tm_sec > 59 ? 59 : t.tm_sec);
  out->wMilliseconds = static_cast<WORD>(nsec / 1000000);
}

}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The offset is positive east of UTC: two hours add 7200 * 10000000 ticks. A sum below zero
  // becomes 0, since the unsigned cast would turn it into a far future time.
  int64_t t = static_cast<int64_t>(ticks(*utc)) + current_bias_seconds() * kTicksPerSecond;
  *local = from_ticks(static_cast<uint64_t>(t < 0 ? 0 : t));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  if (!utc || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Undoes FileTimeToLocalFileTime as long as the host's offset is the same at both calls and
  // neither result was held at 0.
  int64_t t = static_cast<int64_t>(ticks(*local)) - current_bias_seconds() * kTicksPerSecond;
  *utc = from_ticks(static_cast<uint64_t>(t < 0 ? 0 : t));
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out) {
  // Times with the top bit set are refused, so the day count below fits a signed value.
  if (!time || !out || (ticks(*time) >> 63) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t t = ticks(*time);
  int64_t days = static_cast<int64_t>(t / (86400ull * kTicksPerSecond));
  uint64_t rem = t % (86400ull * kTicksPerSecond);
  // Negative for dates before 1970, which civil_from_days handles.
  int64_t unix_days = days - kDays1601To1970;
  int64_t y;
  unsigned m, d;
  civil_from_days(unix_days, &y, &m, &d);
  out->wYear = static_cast<WORD>(y);
  out->wMonth = static_cast<WORD>(m);
  out->wDay = static_cast<WORD>(d);
  // The remainder keeps its sign, hence the added 7: day -1 gives (-1 + 7 + 4) % 7 = 3, a
  // Wednesday.
  out->wDayOfWeek = static_cast<WORD>(((unix_days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  uint64_t secs = rem / kTicksPerSecond;
  out->wHour = static_cast<WORD>(secs / 3600);
  out->wMinute = static_cast<WORD>((secs / 60) % 60);
  out->wSecond = static_cast<WORD>(secs % 60);
  out->wMilliseconds = static_cast<WORD>((rem % kTicksPerSecond) / 10000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* out) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The year limits keep the day count from going negative and the ticks below 2^63, so
  // FileTimeToSystemTime takes back each result. wDayOfWeek is not read.
  if (!st || !out || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
      st->wDay < 1 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The century rule counts here: February has 29 days in 2000 but 28 in 1900.
  unsigned dim = kDays[st->wMonth - 1] + (st->wMonth == 2 && leap(st->wYear) ? 1 : 0);
  if (st->wDay > dim) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t days = days_from_civil(st->wYear, st->wMonth, st->wDay) + kDays1601To1970;
  // 1601-01-01 at midnight gives 0, and 1970-01-01 gives 134774 days or 116444736000000000 ticks.
  uint64_t t = static_cast<uint64_t>(days) * 86400ull * kTicksPerSecond +
               (static_cast<uint64_t>(st->wHour) * 3600 + st->wMinute * 60 + st->wSecond) * kTicksPerSecond +
               static_cast<uint64_t>(st->wMilliseconds) * 10000;
  *out = from_ticks(t);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  // A null pointer compares as time 0, so two nulls are equal.
  uint64_t x = a ? ticks(*a) : 0, y = b ? ticks(*b) : 0;
  return x < y ? -1 : x > y ? 1 : 0;
}

void GetSystemTimeAsFileTime(FILETIME* out) {
  if (!out) return;
  timespec ts{};
  calendar_now(&ts);
  *out = filetime_from_unix(ts.tv_sec, ts.tv_nsec);
}

void GetSystemTime(SYSTEMTIME* out) {
  if (!out) return;
  timespec ts{};
  // Seconds and milliseconds come from this one reading, so they can't straddle a change of
  // second.
  calendar_now(&ts);
  struct tm t {};
  ::gmtime_r(&ts.tv_sec, &t);
  fill(t, ts.tv_nsec, out);
}

void GetLocalTime(SYSTEMTIME* out) {
  if (!out) return;
  timespec ts{};
  calendar_now(&ts);
  struct tm t {};
  ::localtime_r(&ts.tv_sec, &t);
  fill(t, ts.tv_nsec, out);
}

}  // namespace win
