// The time and date system functions. Day numbers are computed in 64 bits
// and have no upper limit, so dates after February 2036 work; the lower
// limit (1 January 1970) stays.
#include "expr/sftime.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/excontxt.h"
#include "engine/pending_vars.h"
#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/node.h"

namespace {

constexpr int64_t kLastDateValueDay = 49709;  // the last day a 32-bit date value holds

int64_t clamp_day(int64_t day) {
  return day < SF_FIRST_DAY ? SF_FIRST_DAY : day;
}

int64_t arg_day(int argc, ExprValue* args) {
  return clamp_day(argc >= 1 ? ev_integer(&args[0]) : 0);
}

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A date text in the regional format. Days a 32-bit date value holds are
// formatted directly; a later day is formatted in a year of 1971-2035 with
// the same calendar (leap year and weekday of 1 January) and its year
// written in.
std::string date_text(int64_t day, bool long_form) {
  char buffer[128];
  buffer[0] = '\0';
  int year = 0, month = 0, mday = 0, weekday = 0;
  sf_civil_from_day(day, &year, &month, &mday, &weekday);
  int shown_year = year;
  int64_t formatted = day;
  if (day > kLastDateValueDay) {
    int jan_weekday = 0, y0 = 0, m0 = 0, d0 = 0;
    sf_civil_from_day(sf_day_from_civil(year, 1, 1), &y0, &m0, &d0, &jan_weekday);
    for (int y = 1971; y <= 2035; ++y) {
      int w = 0;
      sf_civil_from_day(sf_day_from_civil(y, 1, 1), &y0, &m0, &d0, &w);
      if (leap(y) == leap(year) && w == jan_weekday) {
        shown_year = y;
        break;
      }
    }
    formatted = sf_day_from_civil(shown_year, month, mday);
  }
  const uint32_t value = static_cast<uint32_t>(formatted * 86400);
  if (long_form)
    intl_format_long_date(buffer, sizeof buffer, value);
  else
    intl_format_short_date(buffer, sizeof buffer, value);
  std::string text = buffer;
  if (shown_year != year) {
    const std::string from = std::to_string(shown_year), to = std::to_string(year);
    size_t at = text.find(from);
    if (at != std::string::npos) {
      text.replace(at, from.size(), to);
    } else {
      char f2[8], t2[8];
      std::snprintf(f2, sizeof f2, "%02d", shown_year % 100);
      std::snprintf(t2, sizeof t2, "%02d", year % 100);
      at = text.rfind(f2);
      if (at != std::string::npos) text.replace(at, 2, t2);
    }
  }
  if (text.size() > 63) text.resize(63);
  return text;
}

win::HGLOBAL f_date(int argc, ExprValue* args) {
  return str_new_handle(date_text(arg_day(argc, args), false).c_str());
}
win::HGLOBAL f_fulldate(int argc, ExprValue* args) {
  return str_new_handle(date_text(arg_day(argc, args), true).c_str());
}

int part(int argc, ExprValue* args, int which) {
  int year = 0, month = 0, mday = 0, weekday = 0;
  sf_civil_from_day(arg_day(argc, args), &year, &month, &mday, &weekday);
  return which == 0 ? mday : (which == 1 ? month : (which == 2 ? year : weekday));
}

int32_t f_day(int argc, ExprValue* args) {
  return part(argc, args, 0);
}
int32_t f_month(int argc, ExprValue* args) {
  return part(argc, args, 1);
}
int32_t f_year(int argc, ExprValue* args) {
  return part(argc, args, 2);
}

win::HGLOBAL name_text(int id) {
  char buffer[64];
  buffer[0] = '\0';
  str_load_resource(buffer, sizeof buffer, id, 0);
  return str_new_handle(buffer);
}

win::HGLOBAL f_dayname(int argc, ExprValue* args) {
  return name_text(1200 + part(argc, args, 3));
}
win::HGLOBAL f_monthname(int argc, ExprValue* args) {
  return name_text(1184 + part(argc, args, 1) - 1);
}

int32_t f_datetonum(int argc, ExprValue* args) {
  int32_t day = argc >= 1 ? ev_integer(&args[0]) : 1;
  int32_t month = argc >= 2 ? ev_integer(&args[1]) : 1;
  int32_t year = argc >= 3 ? ev_integer(&args[2]) : 0;
  if (year < 70) return static_cast<int32_t>(SF_FIRST_DAY);
  if (year <= 99) year += 1900;
  if (year < 1970) return static_cast<int32_t>(SF_FIRST_DAY);
  if (year > 999999) year = 999999;
  month = month < 1 ? 1 : (month > 12 ? 12 : month);
  day = day < 1 ? 1 : (day > 31 ? 31 : day);
  // An excess day carries into the next month (31 April is 1 May).
  const int64_t n = sf_day_from_civil(year, month, 1) + (day - 1);
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

int32_t f_syncpoint(int argc, ExprValue* args) {
  int mode = argc >= 1 ? ev_integer(&args[0]) : 0;
  if (mode != 1 && mode != 2) mode = 0;
  const uint32_t icon = ex_running_icon();
  if (mode == 2 && nd_icon_type(icon) != ND_INTERACTION) mode = 1;
  ex_sync_set_mode(mode + 1, icon);
  return 0;
}

int32_t f_syncwait(int, ExprValue*) {
  // Without a sync mode pending the wait is void and returns at once; the
  // waiting loop belongs to the engine's timer.
  if (ex_sync_is_void()) return 0;
  return 0;
}

int32_t f_timeoutgoto(int argc, ExprValue* args) {
  ex_set_time_out_target(argc >= 1 ? static_cast<uint32_t>(ev_integer(&args[0])) : 0);
  return 0;
}

}  // namespace

void sf_civil_from_day(int64_t day, int* year, int* month, int* mday, int* weekday) {
  // Days from 1 January 1970, then the civil calendar.
  int64_t z = day - SF_FIRST_DAY + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  *month = static_cast<int>(m);
  *mday = static_cast<int>(d);
  // 1 January 1970 was a Thursday.
  const int64_t w = (day - SF_FIRST_DAY + 4) % 7;
  *weekday = static_cast<int>(w < 0 ? w + 7 : w);
}

int64_t sf_day_from_civil(int year, int month, int mday) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = month > 2 ? month - 3 : month + 9;
  const int64_t doy = (153 * mp + 2) / 5 + mday - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + SF_FIRST_DAY;
}

const SfBody kSftimeBodies[] = {
    {31033, sf_entry(f_date)},      {31034, sf_entry(f_fulldate)},    {31035, sf_entry(f_day)},
    {31036, sf_entry(f_month)},     {31037, sf_entry(f_year)},        {31038, sf_entry(f_dayname)},
    {31039, sf_entry(f_monthname)}, {31040, sf_entry(f_datetonum)},   {31120, sf_entry(f_syncpoint)},
    {31121, sf_entry(f_syncwait)},  {31105, sf_entry(f_timeoutgoto)},
};
const int kSftimeBodyCount = static_cast<int>(sizeof kSftimeBodies / sizeof kSftimeBodies[0]);
