// Regional settings from WIN.INI's section "intl" and the date value: an
// unsigned count of seconds since 1899-12-31 00:00 local time.
#pragma once

#include <cstdint>

struct RegionalSettings {
  char decimal_char;
  char thousands_char;
  char list_char;
  char decimal_marks[43];
  char thousands_marks[43];
  char list_marks[43];
  char sign_chars[43];
  char digit_chars[43];
};

extern RegionalSettings g_intl;

// Seconds from 1899-12-31 to 1970-01-01.
constexpr uint32_t INTL_EPOCH_OFFSET = 2209075200u;

// A broken-down local time: month 1-12, weekday 0-6 from Sunday.
struct IntlTime {
  int year, month, day, hour, minute, second, weekday;
};

// The local-time conversion. The program uses the platform's time-zone
// handling; tests install their own zone to run under a fixed rule.
struct IntlTimeZone {
  int64_t (*now)();                              // the calendar time: seconds since 1970-01-01 00:00 UTC
  bool (*to_local)(int64_t utc, IntlTime* out);  // false when it cannot be converted
  bool (*from_local)(const IntlTime& local, int64_t* utc);  // fields in range
  int32_t (*standard_west)();                               // seconds west of UTC, without daylight saving
};
// Null goes back to the platform's.
void intl_set_time_zone(const IntlTimeZone* zone);
// The host's zone or its rules changed: the standard offset, kept between
// calls, is worked out again.
void intl_time_zone_changed();

void intl_init();
uint32_t intl_now_seconds();
int intl_format_short_date(char* buffer, int size, uint32_t date);
int intl_format_long_date(char* buffer, int size, uint32_t date);
int intl_format_date(char* buffer, int size, uint32_t date, const char* picture);
int intl_format_time(char* buffer, int size, uint32_t date, int with_seconds);
// which: 0 day of the month, 1 month, 2 four-digit year.
int intl_date_part(uint32_t date, int which);
// which: 0 long weekday name, 1 long month name; null for another selector.
char* intl_name_of(char* buffer, int size, uint32_t date, int which);
uint32_t intl_make_date(int day, int month, int year);
void intl_split_date(int* year, int* month, int* day, int* hour, int* minute, int* second, uint32_t date);
