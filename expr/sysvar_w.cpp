// Reading, assigning and resetting system variables through their
// descriptors, and the icon a per-icon variable refers to.
#include <cctype>
#include <cstring>
#include <string>

#include "engine/exbutton.h"
#include "engine/excontxt.h"
#include "engine/exedsel.h"
#include "engine/exentry.h"
#include "engine/exmotion.h"
#include "engine/pending_vars.h"
#include "expr/sysvar.h"
#include "fileops/open.h"
#include "frame/str.h"
#include "host/cmi.h"
#include "host/pending.h"
#include "store/ndgroup.h"
#include "store/node.h"

namespace {

bool is_type(IconId icon, int16_t type) {
  return icon && nd_is_valid_icon(icon) && nd_icon_type(icon) == type;
}

bool attached_to(IconId icon, int16_t type) {
  if (!icon || !nd_is_valid_icon(icon)) return false;
  const IconId parent = nd_parent(icon);
  return parent && nd_icon_type(parent) == type;
}

bool in_library_part(IconId icon) {
  return icon && nd_is_within(icon, nd_make_id(nd_id_file(icon), 2));
}

bool is_judgement_counter(int number) {
  return number >= SV_JUDGED_INTERACTIONS && number <= SV_FIRST_TRY_WRONG;
}

// The engine's per-icon run-time words of an icon of the current piece.
uint8_t* icon_words(IconId icon) {
  if (!icon || nd_id_file(icon) != cur_piece_file()) return nullptr;
  uint32_t size = 0;
  uint8_t* flags = ex_icon_flags(&size);
  const uint32_t at = 4u * nd_id_number(icon);  // icon 1 follows the 4-byte head
  if (!flags || at + 4 > size) return nullptr;
  return flags + at;
}

void set_word_bits(IconId icon, int word, uint16_t mask, uint16_t bits) {
  uint8_t* w = icon_words(icon);
  if (!w) return;
  uint8_t* p = w + 2 * word;
  uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
  v = static_cast<uint16_t>((v & ~mask) | (bits & mask));
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

std::string text_of(const ExprValue* v) {
  return ev_value_as_text(v);
}

void store(int number, const ExprValue* value) {
  ex_store_value(0, number, value);
}

// The first name within a full name: the text after the first comma (or all
// of it), without leading blanks, its first letter in capitals, up to the
// next blank.
std::string first_name_of(const std::string& full) {
  const size_t comma = full.find(',');
  std::string rest = comma == std::string::npos ? full : full.substr(comma + 1);
  size_t start = rest.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  rest = rest.substr(start);
  const size_t space = rest.find(' ');
  if (space != std::string::npos) rest.resize(space);
  char buffer[410];
  str_copy_bounded(buffer, rest.c_str(), sizeof buffer);
  if (buffer[0] && str_is_single_byte(buffer)) {
    char first[2] = {buffer[0], '\0'};
    str_upper(first);
    buffer[0] = first[0];
  }
  return buffer;
}

void call_tracking(int function, const ExprValue* argument) {
  ExprValue result;
  cmi_call(&result, argument ? 1 : 0, function, argument);
  ev_free_value(&result);
}

int32_t percent(int32_t part, int32_t other) {
  const int32_t total = part + other;
  return total ? part * 100 / total : 0;
}

int32_t counter(int number) {
  ExprValue v;
  ev_init_value(&v);
  if (!ex_judgement_counter_get(number, &v)) return 0;
  ev_convert_value(&v, VK_INTEGER);
  return ev_integer(&v);
}

}  // namespace

IconId sysvar_resolve_icon(IconId context, int index, IconId icon, int at_class) {
  if (icon && !nd_is_valid_icon(icon)) return 0;
  if (const IconId redirect = ex_redirect_icon()) {
    if (icon ? in_library_part(icon) : in_library_part(context)) (icon ? icon : context) = redirect;
  }
  const int number = SV_FIRST + index;
  switch (at_class) {
    case SV_AT_ANY:
      return icon ? icon : context;
    case SV_AT_INTERACTION:
      return icon ? (is_type(icon, ND_INTERACTION) ? icon : 0) : ex_current_interaction();
    case SV_AT_DECISION:
      return icon ? (is_type(icon, ND_DECISION) ? icon : 0) : ex_current_decision();
    case SV_AT_RESPONSE:
      if (icon) {
        if (is_type(icon, ND_INTERACTION)) return ex_last_match(icon);
        return attached_to(icon, ND_INTERACTION) ? icon : 0;
      }
      if (number != SV_CHOICE_NUMBER && number != SV_MATCHED_ICON_TITLE &&
          attached_to(context, ND_INTERACTION))
        return context;
      return ex_current_interaction() ? ex_last_match(ex_current_interaction()) : 0;
    case SV_AT_PATH:
      if (icon) {
        if (is_type(icon, ND_DECISION)) return ex_last_match(icon);
        return attached_to(icon, ND_DECISION) ? icon : 0;
      }
      return ex_current_decision() ? ex_last_match(ex_current_decision()) : 0;
    case SV_AT_EXECUTING:
      if (icon) return icon;
      if (const IconId editing = ex_selected_icon()) return editing;
      if (const IconId running = ex_running_icon()) return running;
      return context;
    case SV_AT_FRAMEWORK:
      return icon ? (is_type(icon, ND_FRAMEWORK) ? icon : 0) : ex_current_framework();
    case SV_AT_OPTIONAL:
      return icon;
    case SV_AT_GUIDE:
      if (icon) return is_type(icon, ND_GUIDE) ? icon : 0;
      return is_type(context, ND_GUIDE) ? context : 0;
    default:
      return 0;
  }
}

void sysvar_get(IconId context, int number, IconId icon, ExprValue* out) {
  ev_set_integer(0, out);
  SystemVariableDescriptor d{};
  if (!sysvar_descriptor(number, &d)) return;
  const int index = number - SV_FIRST;
  if (d.kind == VK_STRING)
    ev_init_value(out);
  else if (d.kind == VK_REAL)
    ev_set_real(0.0, out);
  const int at_class = d.reference & 0x1F;
  IconId resolved = 0;
  if (at_class != SV_AT_NONE) {
    resolved = sysvar_resolve_icon(context, index, icon, at_class);
    if (!resolved && at_class != SV_AT_OPTIONAL) return;
  }
  if (number == SV_PERCENT_CORRECT || number == SV_PERCENT_WRONG) {
    const int32_t right = counter(SV_TOTAL_CORRECT), wrong = counter(SV_TOTAL_WRONG);
    ev_set_integer(number == SV_PERCENT_CORRECT ? percent(right, wrong) : percent(wrong, right), out);
    return;
  }
  if (is_judgement_counter(number) || number == SV_TOTAL_SCORE) {
    ExprValue v;
    ev_init_value(&v);
    if (ex_judgement_counter_get(number, &v)) {
      ev_convert_value(&v, number == SV_TOTAL_SCORE ? VK_REAL : VK_INTEGER);
      *out = v;
    }
    return;
  }
  // The tracking variables with a getter are the tracking provider's.
  if (cmi_read_variable(number, out)) return;
  switch (d.kind) {
    case VK_STRING:
      sysvar_string(index, resolved, out);
      break;
    case VK_REAL:
      ev_set_real(sysvar_real(index, resolved), out);
      break;
    case VK_LIST:
    case SV_KIND_EVENT:
      sysvar_list(index, resolved, out);
      break;
    default:
      ev_set_integer(sysvar_numeric(index, resolved), out);
      break;
  }
}

void sysvar_set(IconId context, int number, IconId icon, ExprValue* value) {
  SystemVariableDescriptor d{};
  if (!value || !sysvar_descriptor(number, &d)) return;
  const int at_class = d.reference & 0x1F;
  IconId i = 0;
  if (at_class != SV_AT_NONE) {
    i = sysvar_resolve_icon(context, number - SV_FIRST, icon, at_class);
    if (!i && at_class != SV_AT_OPTIONAL) return;
  }
  const int kind = d.kind == SV_KIND_LOGICAL ? static_cast<int>(VK_INTEGER) : d.kind;
  if (kind != SV_KIND_EVENT && value->kind != kind) ev_convert_value(value, kind);
  const bool on = value->kind == VK_INTEGER ? ev_integer(value) != 0
                                            : (value->kind == VK_REAL ? ev_real(value) != 0.0 : true);
  const int32_t integer = value->kind == VK_INTEGER ? ev_integer(value) : 0;
  switch (number) {
    case SV_ENTRY_TEXT:
      ex_set_entry_text(i, text_of(value).c_str());
      return;
    case SV_BRANCH_PATH: {
      static const int kCode[4] = {2, 1, 0, 3};  // value -> stored code
      if (integer < 0 || integer > 3) return;
      set_word_bits(i, 0, 0x6000, static_cast<uint16_t>(kCode[integer] << 13));
      return;
    }
    case SV_PRESET_ENTRY:
      ex_clear_entry_preset();
      store(number, value);
      return;
    case SV_USER_NAME: {
      store(number, value);
      ExprValue first;
      ev_set_string(&first, first_name_of(text_of(value)).c_str());
      store(SV_FIRST_NAME, &first);
      ev_free_value(&first);
      return;
    }
    case SV_MOVABLE:
      set_word_bits(i, 0, 0x0C00, on ? 0x0C00 : 0);
      return;
    case SV_RESUME:
      ex_set_resume(on);
      return;
    case SV_TIME_OUT_LIMIT:
      ex_set_time_out_limit(value->kind == VK_REAL ? ev_real(value) : integer);
      return;
    case SV_FORCE_CAPS:
      ex_set_force_caps(i, on);
      return;
    case SV_RESUME_ICON: {
      const IconId target = static_cast<IconId>(integer);
      if (nd_is_valid_icon(target) && nd_icon_type(target) == ND_CALC && !in_library_part(target))
        ex_set_resume_icon(target);
      return;
    }
    case SV_ICON_LOG:
      ex_set_icon_log(integer);
      return;
    case SV_CHECKED:
      set_word_bits(i, 1, 0x0400, on ? 0x0400 : 0);
      ex_button_sync_checked(i, 1);
      return;
    case SV_GLOBAL_TEMPO:
      store(number, value);
      ex_read_tempo();
      return;
    case SV_DIRECT_TO_SCREEN:
      ex_set_direct_to_screen(i, on);
      return;
    case SV_EVENTS_SUSPENDED:
      store(number, value);
      eevt_clear_state();
      return;
    case SV_PREROLL:
      ex_set_icon_preroll(i, value);
      return;
    case SV_CMI_TRACK_ALL:
      ex_set_track_all(on);
      return;
    case SV_CMI_TRACK_INTERACTION:
      set_word_bits(i, 1, 0x0800, on ? 0x0800 : 0);
      return;
    case SV_CMI_COMPLETED:
      if (on) call_tracking(18, nullptr);
      return;
    case SV_CMI_DATA:
      call_tracking(16, value);
      return;
    case SV_CMI_FAILED:
      call_tracking(on ? 42 : 41, nullptr);
      return;
    case SV_CMI_PASSED:
      call_tracking(on ? 41 : 42, nullptr);
      return;
    case SV_CMI_LOGGED_OUT:
      if (on) call_tracking(44, nullptr);
      return;
    case SV_CMI_READ_COMPLETE:
      if (on) call_tracking(20, nullptr);
      return;
    case SV_CMI_SCORE:
      call_tracking(15, value);
      return;
    case SV_CMI_STARTED:
      if (on) call_tracking(19, nullptr);
      return;
    case SV_CMI_STATUS:
      call_tracking(14, value);
      return;
    case SV_CMI_TIME:
      call_tracking(17, value);
      return;
    case SV_CMI_TIMED_OUT:
      if (on) call_tracking(43, nullptr);
      return;
    case SV_LAYER:
      return;
    default:
      if (is_judgement_counter(number)) {
        ex_judgement_counter_set(number, value);
        return;
      }
      store(number, value);
      return;
  }
}

void sysvar_reset(int number) {
  if (number < SV_FIRST || number > SV_LAST) return;
  switch (number) {
    case SV_ENTRY_TEXT:
    case SV_BRANCH_PATH:
    case SV_USER_NAME:
    case SV_MOVABLE:
    case SV_RESUME:
    case SV_OBJECT_MATCHED:
    case SV_TIME_OUT_LIMIT:
    case SV_FORCE_CAPS:
    case SV_RESUME_ICON:
    case SV_LAYER:
    case SV_ICON_LOG:
    case SV_CHECKED:
    case SV_DIRECT_TO_SCREEN:
    case SV_CMI_TRACK_ALL:
    case SV_CMI_TRACK_INTERACTION:
      return;
    default:
      break;
  }
  if (is_judgement_counter(number)) {
    ExprValue zero;
    ev_set_integer(0, &zero);
    ex_judgement_counter_set(number, &zero);
    return;
  }
  ex_drop_stored_variable(0, number);
  if (number == SV_GLOBAL_TEMPO) ex_read_tempo();
}
