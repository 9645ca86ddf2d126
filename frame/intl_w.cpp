// Regional settings, the date value and its pictures.
#include "frame/intl_w.h"

#include <cstring>
#include <ctime>
#include <string>

#include "frame/aprintf.h"
#include "frame/str.h"
#include "win/kernel.h"

// Holds the regional separators and converts between calendar dates and a 32-bit count of seconds,
// which it also turns into text. intl_init fills g_intl from the profile; until then the values
// here apply. Reading a date value goes through value_to_local and the installed zone, while
// intl_now_seconds and intl_make_date finish in utc_to_value. Both directions use the standard
// offset cached in g_west, so a change of zone must discard it. Date pictures and time settings
// are read from the profile on each call and do not depend on intl_init.
RegionalSettings g_intl = {'.', ',', ',', ".", ",", ",", "+-", "0123456789"};

namespace {

// These are bases of consecutive string ids, to which a weekday from 0 or a month less 1 is added:
// 1200 + 6 is Saturday, and 1207 starts the next set.
constexpr int kStrShortWeekday = 16;  // "Sun" to "Sat"
constexpr int kStrJapaneseWeekday = 23;
constexpr int kStrShortMonth = 32;  // "Jan" to "Dec"
constexpr int kStrEra = 44;
constexpr int kStrLongMonth = 1184;    // "January" to "December"
constexpr int kStrLongWeekday = 1200;  // "Sunday" to "Saturday"
constexpr int kStrJapaneseWeekday2 = 1207;

constexpr const char* kIntl = "intl";

// ---- Civil calendar arithmetic (proleptic Gregorian) ----

int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // The term (153 * mp + 2) / 5 gives the days before a month counted from March: 0 for March, 31
  // for April, 61 for May.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, working back from the 400-year era to the year, the day of the
// year and the month.
void civil_from_days(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months 10 and 11 counted from March are January and February, which belong to the next
  // calendar year.
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(y + (m <= 2));
  *month = m;
  *day = d;
}

// Rounds towards minus infinity where C++ rounds towards zero: -1 by 12 gives -1, not 0.
// intl_make_date needs this for months below 1.
int64_t floor_div(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// ---- The run-time library's local time ----
//
// The date value rests on the run-time library's conversion, which applies
// the daylight-saving rule of each date (the platform's file-time conversion
// applies today's offset to every date, as Windows does, so it is not used
// here).

// The platform's calendar, which follows the hand-driven clock of tests.
int64_t platform_now() {
  win::FILETIME ft{};
  win::GetSystemTimeAsFileTime(&ft);
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  constexpr uint64_t kTicks1601To1970 = 116444736000000000ull;
  // Ticks are 100 nanoseconds, ten million to the second. The subtraction is signed so that a
  // clock set before 1970 gives a negative time.
  return (static_cast<int64_t>(ticks) - static_cast<int64_t>(kTicks1601To1970)) / 10000000;
}

bool platform_to_local(int64_t utc, IntlTime* out) {
  auto t = static_cast<std::time_t>(utc);
  const std::tm* tm = std::localtime(&t);
  if (!tm) return false;
  *out = {tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, tm->tm_wday};
  return true;
}

bool platform_from_local(const IntlTime& t, int64_t* utc) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // Lets mktime decide whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  std::time_t v = std::mktime(&tm);
  // mktime returns -1 both for failure and for the last second before 1970 UTC, so -1 is accepted
  // only with the local date 31 December 1969.
  if (v == static_cast<std::time_t>(-1) && !(t.year == 1969 && t.month == 12 && t.day == 31)) return false;
  *utc = static_cast<int64_t>(v);
  return true;
}

// The standard offset is the offset of the half of the year without daylight
// saving: of the offsets on 1 January and 1 July, the one further west.
int32_t platform_standard_west() {
  IntlTime now{};
  if (!platform_to_local(platform_now(), &now)) return 0;
  int32_t west = 0;
  bool first = true;
  for (int month : {1, 7}) {
    int64_t utc = days_from_civil(now.year, month, 1) * 86400 + 12 * 3600;
    IntlTime local{};
    if (!platform_to_local(utc, &local)) continue;
    // The local fields are counted as if they were UTC, so the difference from utc is the offset
    // itself, positive to the west.
    int64_t local_seconds = days_from_civil(local.year, local.month, local.day) * 86400 + local.hour * 3600 +
                            local.minute * 60 + local.second;
    auto w = static_cast<int32_t>(utc - local_seconds);
    // The first offset is taken whatever its sign; compared with the initial 0, zones east of UTC
    // would lose. Berlin gives -3600 in January and -7200 in July, and -3600 stays.
    if (first || w > west) west = w;
    first = false;
  }
  return west;
}

const IntlTimeZone kPlatformZone = {platform_now, platform_to_local, platform_from_local,
                                    platform_standard_west};
// Never null, because intl_set_time_zone puts the platform's zone in place of null.
const IntlTimeZone* g_zone = &kPlatformZone;

// The standard offset, worked out once per change of zone and per calendar
// year: working it out reads the host's zone rules, which costs far more
// than stamping an icon.
struct WestCache {
  bool known = false;
  int32_t west = 0;
  // The start is included and the end is not.
  int64_t from = 0, until = 0;  // the UTC year it holds for
};
WestCache g_west;

int32_t standard_west() {
  const int64_t now = g_zone->now();
  if (!g_west.known || now < g_west.from || now >= g_west.until) {
    // 31556952 is the mean Gregorian year in seconds. The estimate can miss by a year near a
    // boundary, and the two loops below correct it.
    int64_t y = 1970 + now / 31556952;
    while (days_from_civil(y, 1, 1) * 86400 > now) --y;
    while (days_from_civil(y + 1, 1, 1) * 86400 <= now) ++y;
    g_west = WestCache{true, g_zone->standard_west(), days_from_civil(y, 1, 1) * 86400,
                       days_from_civil(y + 1, 1, 1) * 86400};
  }
  return g_west.west;
}

// Undoes utc_to_value, then lets the zone apply the daylight saving of that date. A value
// therefore counts standard time, and in summer its raw seconds can lie an hour behind the clock.
bool value_to_local(uint32_t value, IntlTime* out) {
  int64_t utc = static_cast<int64_t>(value) - INTL_EPOCH_OFFSET + standard_west();
  return g_zone->to_local(utc, out);
}

// The result wraps at 32 bits: the largest value stands for 2036-02-06 06:28:15 standard time, and
// the next second gives 0.
uint32_t utc_to_value(int64_t utc) {
  return static_cast<uint32_t>(static_cast<uint64_t>(utc - standard_west() + INTL_EPOCH_OFFSET));
}

// ---- Building the separator sets ----

void fill_set(char* set, const char* key, const char* def, const char* standard, const char* wide) {
  char text[43];
  win::GetProfileStringA(kIntl, key, def, text, sizeof text);
  std::string all = std::string(text) + standard;
  if (wide && str_japanese_mode()) all += wide;
  // 43 is the size of the set arrays in RegionalSettings, ending zero included.
  str_copy_bounded(set, all.c_str(), 43);
}

char first_char_of(const char* key, const char* def, char fallback) {
  char text[43];
  win::GetProfileStringA(kIntl, key, def, text, sizeof text);
  // A two-byte character does not fit in a single char field, so the fallback stands in for it.
  if (!text[0] || !str_is_single_byte(text)) return fallback;
  return text[0];
}

// The output of the pictures: writes while room remains and always ends with
// a NUL.
struct DateOut {
  char* buffer;
  int size;
  int length = 0;
  void put(const char* text) {
    for (; *text && length < size - 1; ++text) buffer[length++] = *text;
    buffer[length] = '\0';
  }
  void put(char c) {
    char t[2] = {c, 0};
    put(t);
  }
  bool full() const { return length >= size - 1; }
};

void put_string(DateOut* out, int id) {
  char text[64];
  str_load_resource(text, sizeof text, id, 0);
  out->put(text);
}

void put_number(DateOut* out, const char* format, int value) {
  char text[16];
  pf_format(text, sizeof text, format, value);
  out->put(text);
}

}  // namespace

// The pointer is kept, not the structure, so the zone must outlive its use. The cached offset
// belongs to the old zone and is dropped.
void intl_set_time_zone(const IntlTimeZone* zone) {
  g_zone = zone ? zone : &kPlatformZone;
  g_west.known = false;
}

void intl_time_zone_changed() {
  g_west.known = false;
}

void intl_init() {
  g_intl.decimal_char = first_char_of("sDecimal", ".", '.');
  g_intl.thousands_char = first_char_of("sThousand", ",", ',');
  g_intl.list_char = first_char_of("sList", ",", ',');
  fill_set(g_intl.decimal_marks, "sDecimal", ".", ".", "\x81\x42\x81\x44");
  fill_set(g_intl.thousands_marks, "sThousand", ",", ",", "\x81\x41");
  fill_set(g_intl.list_marks, "sList", ",", ",", "\x81\x41");
  std::string signs = "+-";
  std::string digits = "0123456789";
  if (str_japanese_mode()) {
    signs += "\x81\x7B\x81\x5B";
    // Adds ten two-byte characters, making 10 + 20 = 30 bytes, which fits the 43-byte set.
    for (int t = 0x4F; t <= 0x58; ++t) {
      digits += '\x82';
      digits += static_cast<char>(t);
    }
  }
  str_copy_bounded(g_intl.sign_chars, signs.c_str(), 43);
  str_copy_bounded(g_intl.digit_chars, digits.c_str(), 43);
}

uint32_t intl_now_seconds() {
  return utc_to_value(g_zone->now());
}

// Walks the picture once: quoted text and two-byte characters are copied, runs of a picture letter
// become a field, and the rest is copied as it stands. Returns the length without the ending zero,
// or 0 with an empty buffer when the date cannot be converted.
int intl_format_date(char* buffer, int size, uint32_t date, const char* picture) {
  if (!buffer || size < 1) return 0;
  buffer[0] = '\0';
  IntlTime t{};
  if (!picture || !value_to_local(date, &t)) return 0;
  DateOut out{buffer, size};
  bool japanese = str_japanese_mode() != 0;
  const char* p = picture;
  while (*p && !out.full()) {
    char c = *p;
    if (c == '\'' || c == '"') {
      ++p;
      // The quotes themselves are not written, and a missing closing quote makes the text run to
      // the end of the picture.
      while (*p && *p != c && !out.full()) {
        int k = str_is_single_byte(p) ? 1 : 2;
        char piece[3] = {p[0], k == 2 ? p[1] : '\0', '\0'};
        out.put(piece);
        p += k;
      }
      if (*p == c) ++p;
      continue;
    }
    // Handled before the letters, because the second byte of such a character can have the same
    // code as a picture letter.
    if (!str_is_single_byte(p)) {
      char piece[3] = {p[0], p[1], '\0'};
      out.put(piece);
      p += 2;
      continue;
    }
    // The length of the run picks the form. The whole run is consumed, so "MMMMM" gives one long
    // month name, just as "MMMM" does.
    int run = 1;
    while (p[run] == c) ++run;
    switch (c) {
      case 'M':
        if (run == 1)
          put_number(&out, "%d", t.month);
        else if (run == 2)
          put_number(&out, "%02d", t.month);
        else if (run == 3)
          put_string(&out, kStrShortMonth + t.month - 1);
        else
          put_string(&out, kStrLongMonth + t.month - 1);
        break;
      case 'd':
        if (run == 1)
          put_number(&out, "%d", t.day);
        else if (run == 2)
          put_number(&out, "%02d", t.day);
        else if (run == 3)
          put_string(&out, kStrShortWeekday + t.weekday);
        else
          put_string(&out, kStrLongWeekday + t.weekday);
        break;
      case 'y':
        // Only "yy" is short: 2004 gives "04", while runs of 1, 3 or more give "2004".
        if (run == 2)
          put_number(&out, "%02d", t.year % 100);
        else
          put_number(&out, "%04d", t.year);
        break;
      case 'G':
      case 'W':
      case 'n':
        if (!japanese) {
          run = 1;  // copied like any other character
          out.put(c);
        } else if (c == 'G') {
          put_string(&out, kStrEra);
        } else if (c == 'W') {
          put_string(&out, (run == 2 ? kStrJapaneseWeekday2 : kStrJapaneseWeekday) + t.weekday);
        } else {
          put_number(&out, run == 1 ? "%01d" : "%02d", t.year % 100 - 88);
        }
        break;
      default:
        // One character is written, so only one may be consumed; otherwise "//" would lose a
        // slash.
        run = 1;
        out.put(c);
        break;
    }
    p += run;
  }
  return out.length;
}

// The picture is read on each call, so a changed setting shows at once. With the default, 5 March
// 2004 gives "3/5/04".
int intl_format_short_date(char* buffer, int size, uint32_t date) {
  char picture[80];
  win::GetProfileStringA(kIntl, "sShortDate", "M/d/yy", picture, sizeof picture);
  return intl_format_date(buffer, size, date, picture);
}

int intl_format_long_date(char* buffer, int size, uint32_t date) {
  char picture[80];
  win::GetProfileStringA(kIntl, "sLongDate", "dddd, MMMM d, yyyy", picture, sizeof picture);
  return intl_format_date(buffer, size, date, picture);
}

int intl_format_time(char* buffer, int size, uint32_t date, int with_seconds) {
  if (!buffer || size < 1) return 0;
  buffer[0] = '\0';
  IntlTime t{};
  if (!value_to_local(date, &t)) return 0;
  int clock24 = static_cast<int>(win::GetProfileIntA(kIntl, "iTime", 0));
  int leading_zero = static_cast<int>(win::GetProfileIntA(kIntl, "iTLzero", 0));
  char sep[8];
  win::GetProfileStringA(kIntl, "sTime", ":", sep, sizeof sep);
  char seconds[24] = "";
  // The seconds carry their own separator, so leaving them empty drops both from the final format.
  if (with_seconds) pf_format(seconds, sizeof seconds, "%s%02d", sep, t.second);
  char designator[8] = "";
  int hour = t.hour;
  if (!clock24) {
    // Six characters at most, so that with the leading blank and the ending zero they fill
    // designator exactly.
    char text[7];
    win::GetProfileStringA(kIntl, hour >= 12 ? "s2359" : "s1159", hour >= 12 ? "PM" : "AM", text,
                           sizeof text);
    pf_format(designator, sizeof designator, " %s", text);
    // The designator was chosen from the 24-hour value, so the hour may change only now: 13:05
    // becomes "1:05 PM", 0:05 becomes "12:05 AM", and 12 stays.
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
  }
  return pf_format(buffer, size, leading_zero ? "%02d%s%02d%s%s" : "%d%s%02d%s%s", hour, sep, t.minute,
                   seconds, designator);
}

// Returns 0 for an unknown selector as well as for a date that cannot be converted; no real part
// is 0.
int intl_date_part(uint32_t date, int which) {
  IntlTime t{};
  if (which < 0 || which > 2 || !value_to_local(date, &t)) return 0;
  return which == 0 ? t.day : which == 1 ? t.month : t.year;
}

char* intl_name_of(char* buffer, int size, uint32_t date, int which) {
  if (buffer && size >= 1) buffer[0] = '\0';
  IntlTime t{};
  if (!buffer || size < 1 || (which != 0 && which != 1) || !value_to_local(date, &t)) return nullptr;
  str_load_resource(buffer, size, which == 0 ? kStrLongWeekday + t.weekday : kStrLongMonth + t.month - 1, 0);
  return buffer;
}

uint32_t intl_make_date(int day, int month, int year) {
  // Months and days out of range carry into the next larger field.
  int64_t y = year + floor_div(month - 1, 12);
  // Month 14 of 2003 becomes February 2004, and month 0 becomes December of the year before.
  int m = static_cast<int>(month - 1 - floor_div(month - 1, 12) * 12) + 1;
  // Days are added after the month is settled, so day 0 is the last day of the previous month and
  // 31 April is 1 May.
  int64_t days = days_from_civil(y, m, 1) + (day - 1);
  IntlTime local{};
  // from_local expects fields in range, so the day count is turned back into a proper date. The
  // time of day stays at midnight.
  civil_from_days(days, &local.year, &local.month, &local.day);
  int64_t utc = -1;
  // A date the zone cannot convert is given the second before 1970 UTC, so callers receive an
  // ordinary value and no error mark.
  if (!g_zone->from_local(local, &utc)) utc = -1;
  return utc_to_value(utc);
}

// Null pointers are skipped. When the date cannot be converted nothing is written, so callers that
// need defined results must set them beforehand.
void intl_split_date(int* year, int* month, int* day, int* hour, int* minute, int* second, uint32_t date) {
  IntlTime t{};
  if (!value_to_local(date, &t)) return;
  if (year) *year = t.year;
  if (month) *month = t.month;
  if (day) *day = t.day;
  if (hour) *hour = t.hour;
  if (minute) *minute = t.minute;
  if (second) *second = t.second;
}
