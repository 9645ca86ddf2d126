// Help: HTML pages shown in the desktop's web browser. Every place that
// offers help names a context number; the topic map ("help.map") turns it
// into a topic page. F1 in dialogs, Shift+F1 for the focused window and the
// context-help mode (Help Pointer) ask for contexts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/user.h"

constexpr int HH_HELP_CURSOR = 124;
constexpr uint32_t WM_Q5_HELP = win::WM_USER + 113;
constexpr int HH_NOT_MAPPED = 160;

// One entry of the topic map.
struct HelpTopic {
  uint32_t id = 0;
  std::string topic;  // at most 260 characters
};
// The sorted topic map; an id already in it keeps its first topic.
using HelpMap = std::vector<HelpTopic>;

// Adds the entries of one block of "help.map" text (whole lines).
void hh_parse_map_lines(const char* text, size_t size, HelpMap* map);
// Reads "help.map" text by blocks of 2048 bytes cut back to their last line
// break; a line longer than a block is skipped. `read` fills up to `size`
// bytes and answers how many (0 at the end).
void hh_read_map(size_t (*read)(void* user, char* buffer, size_t size), void* user, HelpMap* map);
const HelpTopic* hh_find_topic(const HelpMap& map, uint32_t id);

// The fixed remapping of a context, applied once.
int hh_remap_context(int context);
// The context of a menu command in context-help mode.
int hh_menu_context(int command);

// The topic's URL relative to the help folder ("html/..." percent-encoded
// as UTF-8); false for a topic that names anything outside the topic folder
// (absolute, "..", a scheme, an empty name).
bool hh_topic_url(const std::string& topic, std::string* url);
// A text as the inside of a double-quoted script string: backslashes,
// quotes, line breaks and "</" escaped.
std::string hh_script_string(const std::string& text);

int hh_init();
void hh_shutdown();
int hh_available();
void hh_show_context(int context);
void hh_show_contents();
// Help for a window: the context given, or (0) the window's own by its kind.
void hh_help_for_window(win::HWND window, int context);
void hh_toggle_help_mode();
int hh_help_mode();
void hh_mode_cursor();
int hh_filter_message(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* answer);
// Clicks while the mode is on, taken before dispatch: 1 when taken.
int hh_filter_pointer(const win::MSG* msg);
void hh_set_trace(int trace, int show);
int hh_menu_help_available();
void hh_main_window_destroyed();

// The last context asked for (before remapping) and the last shown (after;
// -1 none); the per-user help folder (tests).
int hh_last_help_context();
int hh_last_shown_context();
void hh_forget_for_test();
std::string hh_user_folder();
// The folder looked in for the help pages (the program's "Help\" folder);
// tests point it elsewhere (empty: the program's).
void hh_set_source_folder_for_test(const char* folder);
