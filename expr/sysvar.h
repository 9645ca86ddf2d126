// The system-variable table: one descriptor per system variable (8193 + j)
// with its value kind, category, "@" class, settable and calculation-only
// flags and watch class; name look-up, help texts, and reading, assigning
// and resetting variables through their descriptors.
#pragma once

#include <cstdint>

#include "expr/evxvert.h"
#include "store/node.h"

constexpr int SV_FIRST = 8193;
constexpr int SV_COUNT = 246;
constexpr int SV_LAST = SV_FIRST + SV_COUNT - 1;
constexpr int SV_NAME_TEXT = 9840;   // + j
constexpr int SV_HELP_TEXT = 10352;  // + j
constexpr int SV_NAME_MAX = 40;
constexpr int SV_UNNAMED = 8374;  // what an empty name stands for
constexpr int SV_HELP_SIZE = 3072;

// Value kinds beyond those of a cell.
enum : uint8_t {
  SV_KIND_EVENT = 9,
  SV_KIND_LOGICAL = 17,
};

// "@" classes (bits 0-4 of the reference byte); bit 6 marks a settable one.
enum : uint8_t {
  SV_AT_NONE = 0,
  SV_AT_ANY = 1,
  SV_AT_INTERACTION = 2,
  SV_AT_DECISION = 3,
  SV_AT_RESPONSE = 4,
  SV_AT_PATH = 5,
  SV_AT_EXECUTING = 6,
  SV_AT_FRAMEWORK = 7,
  SV_AT_OPTIONAL = 8,
  SV_AT_GUIDE = 16,
  SV_SETTABLE = 0x40,
};

enum : uint32_t {
  SV_CALC_ONLY = 1,
};

struct SystemVariableDescriptor {
  uint8_t kind;
  uint8_t category;
  uint8_t reference;
  uint8_t watch_class;
  int32_t watch_parameter;
  uint32_t flags;
};

// The fixed description of one variable, as the data file gives it.
struct SvTemplate {
  int number;
  const char* name;
  uint8_t kind;
  uint8_t category;
  uint8_t reference;
  uint8_t watch_class;
  int32_t watch_parameter;
  uint32_t flags;
};

// Numbers of the variables that the table's operations treat one by one.
enum : int {
  SV_ENTRY_TEXT = 8201,
  SV_CHOICE_NUMBER = 8205,
  SV_BRANCH_PATH = 8216,
  SV_PRESET_ENTRY = 8218,
  SV_JUDGED_INTERACTIONS = 8219,
  SV_JUDGED_RESPONSES = 8220,
  SV_TOTAL_CORRECT = 8221,
  SV_TOTAL_WRONG = 8222,
  SV_FIRST_TRY_CORRECT = 8223,
  SV_FIRST_TRY_WRONG = 8224,
  SV_PERCENT_CORRECT = 8225,
  SV_PERCENT_WRONG = 8226,
  SV_USER_NAME = 8232,
  SV_FIRST_NAME = 8233,
  SV_MATCHED_ICON_TITLE = 8286,
  SV_EVAL_STATUS = 8288,
  SV_EVAL_MESSAGE = 8289,
  SV_MOVABLE = 8290,
  SV_RESUME = 8295,
  SV_IO_STATUS = 8316,
  SV_IO_MESSAGE = 8317,
  SV_OBJECT_MATCHED = 8328,
  SV_TIME_OUT_LIMIT = 8329,
  SV_FORCE_CAPS = 8334,
  SV_RESUME_ICON = 8346,
  SV_LAYER = 8347,
  SV_ICON_LOG = 8348,
  SV_SEARCH_PATH = 8353,
  SV_ORIG_WORKING_DIRECTORY = 8376,
  SV_CHECKED = 8379,
  SV_GLOBAL_TEMPO = 8392,
  SV_DIRECT_TO_SCREEN = 8395,
  SV_EVENTS_SUSPENDED = 8398,
  SV_PREROLL = 8399,
  SV_TOTAL_SCORE = 8409,
  SV_CMI_TRACK_ALL = 8410,
  SV_CMI_TRACK_INTERACTION = 8411,
  SV_CMI_COMPLETED = 8413,
  SV_CMI_DATA = 8416,
  SV_CMI_FAILED = 8417,
  SV_CMI_LOGGED_OUT = 8418,
  SV_CMI_PASSED = 8421,
  SV_CMI_READ_COMPLETE = 8423,
  SV_CMI_SCORE = 8424,
  SV_CMI_STARTED = 8425,
  SV_CMI_STATUS = 8426,
  SV_CMI_TIME = 8427,
  SV_CMI_TIMED_OUT = 8428,
};

int sysvar_table_init();
void sysvar_table_free();
const SvTemplate* sysvar_template(int number);
int sysvar_lookup(const char* name);
int sysvar_name(int number, char* buffer, int size);
win::HGLOBAL sysvar_help(int number);
bool sysvar_descriptor(int number, SystemVariableDescriptor* out);
int sysvar_is_settable(int number);
int sysvar_has_flag(int number, uint32_t mask);
int sysvar_at_class(int number);
void sysvar_initial_value(ExprValue* out, int number);
// The folder that was current when the table was built.
const char* sysvar_starting_folder();

// The evaluators by value kind: index j = number - 8193 and the resolved
// icon. Variables that none answers read their stored value.
int32_t sysvar_numeric(int index, IconId icon);
void sysvar_string(int index, IconId icon, ExprValue* out);
double sysvar_real(int index, IconId icon);
void sysvar_list(int index, IconId icon, ExprValue* out);
// The program type: 2, or 5 with a flag when the processor's MMX
// instructions may be used. AppType and AppTypeName ask without the flag.
int sysvar_program_type(int flag);
// Hours and minutes of a count of seconds, "%d:%02d".
void sysvar_hours_minutes(uint32_t seconds, char* buffer, int size);

IconId sysvar_resolve_icon(IconId context, int index, IconId icon, int at_class);
void sysvar_get(IconId context, int number, IconId icon, ExprValue* out);
void sysvar_set(IconId context, int number, IconId icon, ExprValue* value);
void sysvar_reset(int number);
