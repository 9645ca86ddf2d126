// The evaluators of real, string and list system variables: constants,
// clock and learner times, dates and times as text, titles, file and
// platform texts, and the stored value for the rest.
#include <cstdio>
#include <cstring>
#include <string>

#include "display/pending.h"
#include "engine/excontxt.h"
#include "engine/exfsp.h"
#include "engine/exqueue.h"
#include "engine/pending_vars.h"
#include "expr/sysvar.h"
#include "fileops/open.h"
#include "frame/intl_w.h"
#include "frame/str.h"
#include "frame/version.h"
#include "host/events.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/title.h"
#include "win/kernel.h"

namespace {

void stored(int number, int kind, ExprValue* out) {
  ev_init_value(out);
  ex_read_stored_variable(0, number, out);
  if (kind != VK_LIST) ev_convert_value(out, kind);
}

std::string text_of(int id, int offset = 0) {
  char buffer[256];
  buffer[0] = '\0';
  str_load_resource(buffer, sizeof buffer, id, offset);
  return buffer;
}

}  // namespace

void sysvar_hours_minutes(uint32_t seconds, char* buffer, int size) {
  std::snprintf(buffer, static_cast<size_t>(size), "%u:%02u", seconds / 3600, (seconds / 60) % 60);
}

double sysvar_real(int index, IconId icon) {
  const int number = SV_FIRST + index;
  switch (number) {
    case 8261:  // Pi, to ten decimals
      return 3.1415926536;
    case 8262:  // e
      return 2.718281828459045;
    case 8248:  // SystemSeconds
      return win::GetTickCount() * 0.001;
    case 8245:  // TotalHours
      return ex_total_seconds() * 0.0002777777777777778;
    case 8247:  // SessionHours
      return (win::GetTickCount() - ex_session_start_ms()) * 2.7777777777777776e-7;
    case 8267:  // TimeRemaining
      return icon ? ex_time_remaining(icon) * 0.001 : 0.0;
    case SV_TIME_OUT_LIMIT:
      return ex_time_out_limit();
    case 8391:  // TimeOutRemaining
      return ex_time_out_remaining();
    case 8392: {  // GlobalTempo
      ExprValue v;
      ev_init_value(&v);
      if (!ex_read_stored_variable(0, number, &v)) return 15.0;
      ev_convert_value(&v, VK_REAL);
      return ev_real(&v);
    }
    default: {
      ExprValue v;
      stored(number, VK_REAL, &v);
      return ev_real(&v);
    }
  }
}

void sysvar_string(int index, IconId icon, ExprValue* out) {
  const int number = SV_FIRST + index;
  char buffer[1024];
  buffer[0] = '\0';
  const uint32_t now = intl_now_seconds();
  switch (number) {
    case 8250:  // Date
      intl_format_short_date(buffer, sizeof buffer, now);
      break;
    case 8257:  // FullDate
      intl_format_long_date(buffer, sizeof buffer, now);
      break;
    case 8251:  // Time
    case 8266:  // FullTime
      intl_format_time(buffer, sizeof buffer, now, number == 8266);
      break;
    case 8252:  // DayName (texts 1200 + weekday)
      intl_name_of(buffer, sizeof buffer, now, 0);
      break;
    case 8254:  // MonthName (texts 1184 + month)
      intl_name_of(buffer, sizeof buffer, now, 1);
      break;
    case 8324:  // Tab
      std::strcpy(buffer, "\t");
      break;
    case 8325:  // Return
      std::strcpy(buffer, "\r");
      break;
    case 8270:  // MachineName
      str_copy_bounded(buffer, text_of(1350, 3).c_str(), sizeof buffer);
      break;
    case 8272:  // OSName
      str_copy_bounded(buffer, text_of(1360, 3).c_str(), sizeof buffer);
      break;
    case 8309:  // CreatorProgram
      str_copy_bounded(buffer, text_of(0).c_str(), sizeof buffer);
      break;
    case 8386:  // AppTypeName
      str_copy_bounded(buffer, text_of(7808, sysvar_program_type(0)).c_str(), sizeof buffer);
      break;
    case 8381:  // IconTitle
    case 8291:  // ExecutingIconTitle
    case 8286:  // MatchedIconTitle
      if (icon) title_get(icon, buffer, sizeof buffer);
      break;
    case 8376:  // OrigWorkingDirectory
      exfsp_start_folder_text(buffer, sizeof buffer);
      break;
    case 8308:  // FileLocation
      exfsp_location_text(buffer, sizeof buffer);
      break;
    case 8305:  // RecordsLocation
      exfsp_records_text(buffer, sizeof buffer);
      break;
    case 8436:  // ListSeparator
      buffer[0] = g_intl.list_char ? g_intl.list_char : ',';
      buffer[1] = '\0';
      break;
    case 8437:  // DecimalCharacter
      buffer[0] = g_intl.decimal_char ? g_intl.decimal_char : '.';
      buffer[1] = '\0';
      break;
    case 8390:  // NetLocation
    case 8400:  // NetBrowserName
    case 8401:  // NetBrowserVersion
    case 8402:  // NetBrowserVendor
      break;
    case 8244:  // TotalTime
      sysvar_hours_minutes(ex_total_seconds(), buffer, sizeof buffer);
      break;
    case 8246:  // SessionTime
      sysvar_hours_minutes((win::GetTickCount() - ex_session_start_ms()) / 1000, buffer, sizeof buffer);
      break;
    case 8231:  // FileName
      exfsp_file_name_text(buffer, sizeof buffer);
      break;
    case 8264:  // Version
      ut_version_text(buffer, sizeof buffer, 1);
      break;
    case 8208: {  // Correct: the first correct response's title, cut at "|"
      for (IconId c = icon ? nd_first_child(icon) : 0; c; c = nd_next_sibling(c)) {
        if (nd_get_attr(c, 0x100020c) != 1) continue;
        nd_get_title(c, buffer, sizeof buffer);
        if (char* bar = std::strchr(buffer, '|')) *bar = '\0';
        break;
      }
      break;
    }
    case 8364:  // CallStackText
      ev_set_string(out, ex_call_stack_text().c_str());
      return;
    default:
      stored(number, VK_STRING, out);
      return;
  }
  ev_set_string(out, buffer);
}

void sysvar_list(int index, IconId icon, ExprValue* out) {
  // EventQueue: the external events waiting, the empty value when none ever came.
  constexpr int kEventQueue = 8396, kEventLastMatched = 8397;
  if (SV_FIRST + index == kEventQueue) {
    event_queue_value(out);
    return;
  }
  if (SV_FIRST + index == kEventLastMatched) {
    event_last_matched_value(icon, out);
    return;
  }
  stored(SV_FIRST + index, VK_LIST, out);
}
