// Map selection and icon utilities: the selection sets of the piece, the
// selection library and the model file; which window shows a map or an
// icon; an icon's symbol and drawing it with its selected look; opening and
// showing icons; fitting a title into a width; ending title editing; storing
// a number as an icon expression; and the snapshots and actions that the
// command layer's undoable edits use.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/set.h"
#include "frame/wbs.h"
#include "store/node.h"
#include "win/gdi.h"
#include "win/user.h"

struct EditAction;

constexpr int MAP_MODEL_FILE = 24;
constexpr int MAP_LIBRARY_ROOT = 2;
constexpr int MAP_ERR_EXPR = 8006;

// ---- Selection sets ----
bool map_sel_start();
void map_sel_shutdown();
void map_sel_clear_all();
KeySet map_selection_set(int file);
// The selection library's file index (0: none).
int map_selection_library();
bool map_icon_selected(IconId icon);
void map_set_icon_selected(IconId icon, bool selected);
void map_select_icon(IconId icon);
void map_deselect_icon(IconId icon);
void map_toggle_icon(IconId icon);
void map_deselect_all(win::HWND window);
void map_select_all(win::HWND window);
void map_clear_file_selection(int file);
int map_set_selection_library(int file);
int map_selection_count(IconId map);
IconId map_first_selected(IconId map);
IconId map_single_selection(win::HWND window);
bool map_has_selection(win::HWND window);
bool map_has_unlinked_selection(win::HWND window);
IconId map_selected_owner(int file);
using MapSelectedVisit = void (*)(IconId icon, void* user);
void map_for_each_selected(win::HWND window, MapSelectedVisit visit, void* user);
// Every selected icon of the open piece, in key order.
std::vector<IconId> map_selected_icons();
// The shown icons of a map, list by list in flowline order, attached icons
// after their parent.
std::vector<IconId> map_shown_icons(IconId map);

// ---- Windows and maps ----
IconId map_window_root(win::HWND window);
// The window that shows a map: a library root's library window, otherwise
// the registered map window.
win::HWND map_window_showing(IconId map);
win::HWND map_window_of_icon(IconId icon);
void map_scroll_to_icon(IconId icon);

// ---- Showing and opening icons ----
void map_show_icon(IconId icon);
void map_show_icon_at(IconId icon, win::HWND placement);
void map_open_icon(IconId icon, int alt, int branch, int ctrl, int deselect);
void map_open_library_links(IconId icon);
void map_pause_for_editing();
// Set while map_open_icon opens a window with Ctrl held.
int map_opened_with_ctrl();

// ---- Symbols and drawing ----
int map_type_symbol(int type, int small);
int map_icon_symbol(IconId icon);
int map_icon_symbol_small(IconId icon, int small);
int32_t map_draw_icon_symbol(win::HDC dc, IconId icon, int selected, int x, int y, int mask);
int32_t map_draw_icon_symbol_centered(win::HDC dc, IconId icon, int selected, int x, int y, int mask);
void map_draw_selection(IconId icon, int selected);
void map_redraw_selection(IconId icon);
// The length of text drawn by map_draw_text_fitted for a width (the "..."
// then follows when it is less than count).
int map_fitted_length(win::HDC dc, const char* text, int count, int width);
void map_draw_text_fitted(win::HDC dc, const char* text, int count, const win::RECT& rect);
void map_draw_text_fitted_sz(win::HDC dc, const char* text, const win::RECT& rect);

// ---- Other services ----
bool map_end_title_edit(int* error_position, bool* dialog_shown = nullptr);
int map_set_expr_number(IconId icon, int tag, long value);

// ---- Edit actions ----
struct MapAction {
  int kind;  // 5: an action in a library window
  int file;
  IconId map;
  win::HWND window;
  KeySet snapshot;
  int colour;
};
struct MapUndoRecord {
  char text[ND_TITLE_MAX + 1];
};
bool map_action_snapshot(MapAction* action);
void map_action_free_snapshot(MapAction* action);
void map_action_apply_color(MapAction* action);
int map_action_rename(MapAction* action, IconId icon, const char* title, MapUndoRecord* undo);
int map_action_set_library_text(MapAction* action, IconId icon, const char* text, MapUndoRecord* undo);
// The layout tracking around an edit of a map: the containers its window
// shows, each with its first shown attached icon, and the flowline marks
// seen there. At the end the containers still shown keep their first shown
// attached icon where it is still attached (else their first column, with
// no empty columns after the last icon), those gone lose their title lists
// and those come get them; a mark the edit moved is drawn again where it
// was and where it is.
struct MapShownContainer {
  IconId container;
  IconId first_shown;  // 0 when it has no attached icon
  int32_t top;
};
struct MapLayoutTrack {
  IconId map;
  win::HWND window;
  bool active;
  HandleArray shown;  // MapShownContainer
  // The flowline marks standing in the window before the edit.
  struct MarkSeen {
    bool seen = false;
    win::HWND window;
    win::RECT rect{};
    int list = 0;
  } marks[3];
};
// False only when there is no memory for the record (nothing is tracked).
bool map_action_begin(MapLayoutTrack* track, IconId map, win::HWND window);
void map_action_end(MapLayoutTrack* track);

// The edit bracket: a structural edit of map windows (Cut, Clear, their
// Undo, Paste) runs between mu_edit_begin and mu_edit_end. Every open map
// window is tracked as above; while the bracket is open their drawing is
// held (an icon's redraw, its selected look and the marks' are not done
// piecemeal on a layout that is half changed), and at the end each window
// that asked for drawing, and the action's own, has its layout taken again
// (scrolling pulled back to what the map now holds) and is drawn whole.
// Brackets nest; only the outermost does the work. mu_edit_begin fails
// only for memory (and then opens nothing).
bool mu_edit_begin(const EditAction* action);
void mu_edit_end(const EditAction* action);
// Whether an open bracket holds the window's drawing; asking notes that
// the window is to be drawn whole at the end.
bool mu_edit_holds(win::HWND window);
// The open brackets' depth (0: none).
int mu_edit_depth();
// A bracket closed by the end of its scope if not before.
class MuEditBracket {
 public:
  explicit MuEditBracket(const EditAction* action) : action_(action), open_(mu_edit_begin(action)) {}
  ~MuEditBracket() { close(); }
  MuEditBracket(const MuEditBracket&) = delete;
  MuEditBracket& operator=(const MuEditBracket&) = delete;
  bool open() const { return open_; }
  void close() {
    if (open_) mu_edit_end(action_);
    open_ = false;
  }

 private:
  const EditAction* action_;
  bool open_;
};

// Tests: the opening steps of map_open_icon go to these instead while set.
struct MapOpenHooks {
  void (*deselect_window)(win::HWND window) = nullptr;
  int (*commit_display)() = nullptr;  // img_commit_edit's answer
};
MapOpenHooks& map_open_hooks();
