// Icon titles: the per-file title table, the title of each icon by the
// offset in its header word, the title hashes, finding icons by title, the
// reserved names and the titles shown for untitled icons.
#pragma once

#include <cstdint>

#include "store/node.h"

constexpr uint32_t ND_TITLE_OFFSET_MAX = 4194303;  // 22 bits

void nd_get_title(IconId id, char* buffer, int size);
bool nd_set_title(IconId id, const char* title);
void nd_remove_title(IconId id);
uint32_t nd_title_offset(IconId id);
IconId nd_find_title(int file, const char* name, uint16_t except, int* unique);
uint16_t nd_title_hash(const char* text);
void nd_build_title_hashes(int file);

void title_get(IconId id, char* buffer, int size);
void title_display(IconId id, char* buffer, int size);
bool title_is_reserved(const char* name);
void title_unique(int file, char* buffer, int size);

// Title key sets: icons whose titles hold characters above 127 (set 1) and
// icons whose titles are still in the other platform's character set (set 2).
constexpr int16_t ND_TYPE_TITLE_SET_HIGH = 41;
constexpr int16_t ND_TYPE_TITLE_SET_OTHER = 42;
constexpr int ND_IX_TITLE_SET_HIGH = 38;
constexpr int ND_IX_TITLE_SET_OTHER = 39;

using NdTitleVisit = int (*)(IconId icon, const char* title, void* user);
IconId nd_walk_titles(IconId start, int mode, NdTitleVisit visit, void* user);
int nd_load_title_tables(int file);  // 1 when the title table is attached
int nd_new_title_table(int file);
void nd_set_title_hash(IconId id, uint16_t hash);
int nd_load_title_hashes(int file);
void nd_release_title_hashes(int file);
int nd_write_title_hashes(int file, int release_sets);
// 1 when the icon is in the title key set (1 or 2).
int nd_title_in_set(IconId id, int set);
void nd_add_to_title_set(IconId id, int set);
void nd_convert_titles(int file);
void nd_note_high_title(IconId id);

bool title_check(IconId id, const char* name);
bool title_conflicts(IconId id, const char* name);
// 0, 11 (the title cannot be stored) or 18; or the compiler's error for the
// condition of a conditional response.
int title_rename_icon(IconId id, const char* title);
void title_refresh_windows(IconId id);
// A text entry response's "matches any entry" flag, from its pattern and
// its Extra Words setting: set for a lone "*" (a comment may follow) while
// extra words are ignored. The response's flowline is redrawn on a change.
void title_update_pattern_flag(IconId id, const char* pattern);

// What the title code asks of the subsystems above the piece store; each
// installs its part at start-up. Unset entries do nothing (texts empty).
struct TitleHooks {
  // The automatic title of a navigate icon without a title of its own.
  void (*navigate_auto_title)(IconId icon, char* buffer, int size);
  // "Text Style: %s" for an icon under icon number 3.
  void (*style_icon_title)(int file, IconId icon, char* buffer, int size);
  // The title of a file's root icon: the current piece's file name, or the
  // file's display name in the open-files list.
  void (*file_title)(int file, char* buffer, int size);
  // The source of a compiled condition (tag 1011 of a conditional response).
  void (*condition_text)(IconId icon, char* buffer, int size);
  // Compiles a condition and stores it with its references; 0 or an error.
  int (*compile_condition)(IconId icon, const char* text);
  // The open window of a kind registered for the data, to retitle.
  void (*set_window_caption)(int window_kind, uint32_t data, const char* caption);
  // Dialog event 47: an icon's title changed.
  void (*broadcast_title_event)(IconId icon);
  // The presentation engine's edit notice 5: a paused piece's icon renamed.
  void (*engine_title_notice)(IconId icon);
  // Redraws the flowline window of an interaction.
  void (*refresh_map_icon)(IconId icon);
};
// Replaces every hook (unset ones do nothing afterwards).
void title_set_hooks(const TitleHooks& hooks);
// Installs the hooks that are set in `hooks`, keeping the others: each
// subsystem installs its own part.
void title_install_hooks(const TitleHooks& hooks);
const TitleHooks& title_hooks();
