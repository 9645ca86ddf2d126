// Menu states: before a menu of the authoring bar opens, each item's
// enabled state, check mark and (for a few) text are recomputed from what
// is open, in front, selected and current. One update procedure per
// pop-up, and a word of flags computed once per pass.
#pragma once

#include <cstdint>

#include "shell/menu.h"
#include "win/user.h"

enum : MenuStateFlags {
  MSF_EDITOR_UNLOCKED = 0x1,  // piece, display editor current, icon not library-linked
  MSF_FREE = 0x2,             // no blocking window, no OLE object active in place
  MSF_PIECE = 0x4,
  MSF_MAP_SELECTION = 0x8,  // the current map window's file holds a selected icon
  MSF_START_FLAG = 0x20,
  MSF_CURRENT_ICON = 0x40,
  MSF_ROOT_NONEMPTY = 0x80,
  MSF_ALWAYS = 0x100,
  MSF_NOT_EDITOR = 0x200,  // piece and bit 0x1 clear
};

// The text attributes in effect for the Text menu.
struct TextAttrSnapshot {
  int16_t alignment = 0;  // 0 left, 1 centre, 2 right, 3 justified
  int16_t reserved1 = 0;
  uint32_t reserved2 = 0;
  char font[32] = {};
  int16_t size = 0;
  int16_t style = 0;  // 0x1 bold, 0x2 italic, 0x4 underline, 0x20 super, 0x40 sub
};
// Validity mask bits of a snapshot.
enum : uint32_t {
  TAS_STYLE_BITS = 0x7F,
  TAS_FONT = 0x100,
  TAS_SIZE = 0x200,
  TAS_ALIGN = 0x800,
};

// The display editor's answers, in the order it gives them.
struct MenuEditorStates {
  bool can_undo = false;
  bool has_objects = false;
  bool has_selection = false;
  bool can_paste = false;
  bool can_group = false;
  bool can_ungroup = false;
  bool any_selected = false;
  bool not_locked = false;
};

// Everything the update procedures ask of other subsystems. The defaults
// ask the real services (or their stand-ins); tests replace them with
// recording fakes.
struct MenuQueries {
  bool (*piece_open)();
  uint32_t (*piece_root)();
  bool (*editor_current)();
  bool (*editor_locked)();   // the edited icon is linked to a library
  bool (*editor_editing)();  // the display editor is at work at all
  uint32_t (*editor_icon)();
  MenuEditorStates (*editor_states)();
  bool (*editor_text_editing)();  // a text object is being edited
  bool (*editor_text_selected)();
  bool (*editor_ole_selected)();  // an OLE object is among the selected objects
  int (*editor_ole_selected_count)();
  bool (*editor_grid)();
  bool (*editor_snap)();
  bool (*editor_single_image)();
  uint32_t (*editor_selection_attrs)(uint32_t question, TextAttrSnapshot* out);
  bool (*blocking)();
  bool (*ole_active)();
  bool (*ole_available)();
  bool (*ole_has_links)();
  int (*ole_verb_count)();
  bool (*ole_verb_name)(int verb, char* out, int size);
  bool (*ole_object_name)(char* out, int size);
  win::HWND (*front)();
  int (*kind)(win::HWND window);
  win::HWND (*first_of_kind)(int kind);
  win::HWND (*current_map_window)();
  win::HWND (*active_window)();  // the active authoring window
  bool (*main_active)();
  bool (*main_maximized)();
  bool (*file_has_selection)(win::HWND map_window);
  bool (*window_can_copy)(win::HWND window);
  bool (*unlinked_selection)(win::HWND window);
  uint32_t (*single_selection)(win::HWND window);
  bool (*map_has_icons)(win::HWND map_window);  // the window's map holds an icon
  bool (*map_can_group)();
  bool (*map_can_ungroup)();
  bool (*start_flag)();
  win::HWND (*hand_window)();
  bool (*has_children)(uint32_t icon);
  bool (*is_library)(win::HWND window);
  uint32_t (*library_root)(win::HWND window);
  uint32_t (*library_single_selection)(win::HWND window);
  int (*library_count)();
  int (*library_list_count)(win::HWND window);
  bool (*library_title_editing)(win::HWND window);
  bool (*library_title_modified)(win::HWND window);
  bool (*read_only)(win::HWND front);
  bool (*can_undo)();
  bool (*map_title_modified)();
  bool (*map_title_touched)();
  bool (*text_on_clipboard)();
  bool (*icons_on_clipboard)();
  bool (*sim_exists)();
  bool (*sim_over_menu)();
  bool (*sim_can_undo_move)();
  uint32_t (*sim_selection_icon)();  // the one icon owning the selection, 0
  bool (*paused)();
  uint32_t (*engine_icon)();
  bool (*find_can_find)();
  bool (*find_can_find_again)();
  bool (*chgprop_again)();
  bool (*spell_can_check)();
  int (*tool_item_enabled)(int id);  // -1 not a tool item
  bool (*toolbar_visible)();
  int (*screen_bits)();
  bool (*entry_shown)();
  bool (*entry_antialiased)();
  uint32_t (*entry_attrs)(TextAttrSnapshot* out);
  int32_t (*dialog_ask)(win::HWND dialog, int32_t question);              // event 33
  int32_t (*dialog_text_style)(win::HWND dialog, TextAttrSnapshot* out);  // event 34
  bool (*calc_font)(char* out, int size, int* points);
  bool (*wizard_waiting)();
  int (*icon_type)(uint32_t icon);
  uint32_t (*icon_parent)(uint32_t icon);
  bool (*icon_in_library)(uint32_t icon);
  bool (*icon_library_linked)(uint32_t icon);
};
MenuQueries& menu_queries();
void menu_reset_queries();

// WM_INITMENU: the flags of the current bar.
void menu_compute_flags();
// Recomputes every state of the current bar (ignored while a pass runs).
void menu_update_states();
int menu_update_pass_count();
bool menu_blocking_window_open();
win::HWND menu_front_window();
// The icon the Modify > Icon and Edit > Open Icon commands act on.
uint32_t menu_current_icon(int keep_root);
// Fills the snapshot; the validity mask.
uint32_t menu_text_attributes(TextAttrSnapshot* snapshot);
// The flags as they stand now.
MenuStateFlags menu_state_flags();
// Installs the update procedures on the bar's pop-ups.
void menu_install_updates(AuthoringMenuBar* bar);

// The update procedures, by pop-up.
bool menu_update_file(AuthoringPopupMenu* popup, MenuStateFlags flags);
bool menu_update_edit(AuthoringPopupMenu* popup, MenuStateFlags flags);
bool menu_update_view(AuthoringPopupMenu* popup, MenuStateFlags flags);
bool menu_update_insert(AuthoringPopupMenu* popup, MenuStateFlags flags);
bool menu_update_modify(AuthoringPopupMenu* popup, MenuStateFlags flags);
bool menu_update_text(AuthoringPopupMenu* popup, MenuStateFlags flags);
bool menu_update_control(AuthoringPopupMenu* popup, MenuStateFlags flags);
bool menu_update_morxs(AuthoringPopupMenu* popup, MenuStateFlags flags);
bool menu_update_window(AuthoringPopupMenu* popup, MenuStateFlags flags);
bool menu_update_help(AuthoringPopupMenu* popup, MenuStateFlags flags);
