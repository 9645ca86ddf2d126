// Find and change across the icons of a piece: the range a scope names, a
// pass that walks the icons in flowline order and searches their titles,
// display text, calculations and keywords (plainly, by whole words, with
// wildcards or as a boolean expression), the spelling pass's word check,
// and bringing a match forward in the map, the display editor or the
// calculation window.
#pragma once

#include <cstdint>
#include <string>

#include "frame/set.h"
#include "frame/wbs.h"
#include "store/node.h"
#include "text/boolsrch.h"
#include "win/kernel.h"
#include "win/user.h"

struct WordIndex;
struct DisplayObject;

constexpr int FC_SEARCH_SIZE = 410;  // at most 409 characters and the NUL
constexpr int FC_CHANGE_SIZE = 512;
constexpr int FC_WORD_SIZE = 512;
constexpr int FC_MAX_TEXT = 32767;
constexpr IconId FC_UNUSABLE = 0xFFFFFFFFu;  // first or last icon -1

// Scope kinds.
enum : int32_t {
  FC_SCOPE_FILE = 1,
  FC_SCOPE_LIBRARY = 2,
  FC_SCOPE_MAP = 3,
  FC_SCOPE_FLAGS = 4,
  FC_SCOPE_PASTE_HAND = 5,
  FC_SCOPE_SELECTED = 6,
  FC_SCOPE_GIVEN = 7,
  FC_SCOPE_HIGHLIGHTED = 8,
  FC_SCOPE_EDITED_DISPLAY = 9,
};

// Match kinds.
enum : int32_t {
  FC_MATCH_NONE = 0,
  FC_MATCH_TITLE = 1,
  FC_MATCH_DISPLAY = 2,
  FC_MATCH_CALC = 3,
  FC_MATCH_KEYWORD = 4,
};

// Slice states.
enum : int32_t {
  FC_SLICE_RUNNING = 0,
  FC_SLICE_USED = 1,
  FC_SLICE_BROKEN = -1,
};

constexpr uint32_t FC_FIRST_SLICE_MS = 2000;
constexpr uint32_t FC_LATER_SLICE_MS = 50;

// The icon attribute that keeps a display or interaction icon out of the
// run-time search.
constexpr uint32_t FC_ATTR_NOT_SEARCHED = 0x02030204;
// The tag of an icon's calculation code.
constexpr int16_t FC_TAG_CALCULATION = 1001;

struct FindSettings {
  char search[FC_SEARCH_SIZE];
  char change[FC_CHANGE_SIZE];
  int32_t scope;
  IconId first;
  IconId last;
  int16_t selection_start;
  int16_t selection_end;
  int32_t search_titles;
  int32_t search_display;
  int32_t search_calcs;
  int32_t search_keywords;
  int32_t backwards;
  int32_t whole_words;
  int32_t match_case;
  win::HWND window;
  win::HWND second_window;
  int16_t window_kind;  // the window list's kinds (map, library, presentation)
  int16_t second_window_kind;
  int32_t use_second_window;
  int32_t dialog_changed;
  win::HWND dialog_window;
  int32_t display_editor_active;
  int32_t object_selection_mode;
  KeySet list;  // icons (32-bit), or text-object ids in object selection mode
  int32_t listed_object;
  int32_t time_sliced;
  int32_t exact_positions;
  int32_t caller_values[2];
  int32_t run_time;
  HandleArray pending;
  int32_t pending_prepared;
  int32_t boolean_mode;
  int32_t report_errors;
  int32_t collect_positions;
};

struct FindPosition {
  int16_t start;
  int16_t length;
};
static_assert(sizeof(FindPosition) == 4, "a collected position is two 16-bit words");

struct FindState {
  // result
  IconId matched;
  int32_t kind;
  int16_t next;  // -1 none
  int16_t match_start;
  int16_t match_end;  // inclusive
  // range
  IconId first;
  IconId current;
  IconId last;
  int16_t selection_start;
  int16_t selection_end;
  // texts
  win::HGLOBAL search;
  char* search_text;
  const char* term;  // in boolean mode: the term being searched for, else none
  win::HGLOBAL change;
  char* change_text;
  // options
  int32_t backwards;
  int32_t search_titles;
  int32_t search_display;
  int32_t search_calcs;
  int32_t search_keywords;
  int32_t match_case;
  int32_t whole_words;
  // walk
  HandleArray pending;
  int32_t has_pending;
  HandleArray backward;
  int32_t has_backward;
  int32_t passed_last;
  int32_t selected_scope;
  uint32_t list_index;  // entries of the icon list taken so far
  // shown match
  IconId shown_icon;
  IconId shown_matched;
  int32_t shown_kind;
  // display match
  int32_t object_rect[4];
  int32_t kind_in_progress;
  int32_t object_id;
  int16_t object_index;
  int16_t keyword_index;
  // pass
  int32_t found_anything;
  int16_t offset_base;
  // words
  WordIndex* index;
  char word[FC_WORD_SIZE];
  // text lengths
  int16_t length_at_search;
  int16_t caller_length;
  // object mode
  int32_t display_editor_active;
  int32_t object_selection_mode;
  int32_t object_active;
  int32_t object_exhausted;
  KeySet list;
  int32_t object_current;
  int16_t object_list_index;
  win::HGLOBAL object_text;
  struct FcDisplayCache* display;  // the texts of the current display, read once
  // flags
  int32_t run_time;
  int32_t time_sliced;
  int32_t exact_positions;
  int32_t caller_values[2];
  // time
  int32_t slice_state;
  uint32_t slice_start;
  uint32_t slice_length;
  // progress
  int16_t icon_total;
  int16_t icons_visited;
  // spelling
  int32_t word_excluded;
  // boolean
  int32_t boolean_mode;
  int32_t compiled;
  int32_t report_errors;
  int32_t compile_failed;
  win::HGLOBAL expression;
  HandleArray positions;
  int32_t has_positions;
  int16_t position_index;
  IconId positions_icon;  // FC_UNUSABLE none
  int32_t stepping_positions;
  int32_t collect;
  uint16_t program[BS_PROGRAM_WORDS + 1];
};

// ---- Passes ----
bool fc_resolve_scope(FindSettings* settings);
bool fc_start_search(FindState* state, FindSettings* settings);
bool fc_search_step(FindState* state, const FindSettings* settings);
void fc_end_search(FindState* state);
bool fc_rewind(FindState* state);
bool fc_set_change_text(FindState* state, const FindSettings* settings);
const FindSettings& fc_last_settings();

// ---- Bringing a match forward ----
bool fc_show_match(FindState* state);
void fc_highlight_match(FindState* state);
void fc_select_preset(FindState* state);
void fc_release_icon_list(FindState* state, FindSettings* settings, bool free_list);
DisplayObject* fc_nth_text_object(int index);
// The characters of text object `number` (from 0, in playing order) of the
// icon's display as the run-time search reads them: embedded expressions as
// their values. False when the display has no such text object.
bool fc_display_text(IconId icon, int number, std::string* out);
win::HWND fc_title_edit_control(const FindState* state);

// ---- The spelling pass's word check ----
// The character table: 1 not first, 2 not anywhere, 4 not last.
int fc_char_flags(unsigned char c);
bool fc_word_has_excluded(const char* word);

// The Find dialog's own pass, freed when the program ends.
FindState& find_dialog_state();
void find_shutdown();

// What find and change asks of the subsystems around it; tests replace
// entries. Unset entries take the defaults named.
struct FcHooks {
  // Message 232 with the compiler's error (default: the message box).
  void (*expression_error)(int code) = nullptr;
  // The text of an open calculation window of the icon; false when none is
  // open (default: the shell's calculation windows).
  bool (*calc_window_text)(IconId icon, char* buffer, int size) = nullptr;
};
FcHooks& fc_hooks();

// Tests: how many text objects the display-text search has read.
int fc_read_objects();
void fc_reset_read_objects();
