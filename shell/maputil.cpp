// Map selection sets and the small map services the editor shares: windows
// of maps and icons, opening and showing icons, symbols and their selected
// look, fitted titles, expression numbers and edit-action support.
#include "shell/maputil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dialogs/dlgrun.h"
#include "display/color.h"
#include "display/sim.h"
#include "engine/exkernel.h"
#include "engine/extrig.h"
#include "engine/pending.h"
#include "engine/xv.h"
#include "expr/evparse.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "host/pending.h"
#include "shell/cmdact.h"
#include "shell/mapdraw.h"
#include "shell/mapedit.h"
#include "shell/maplay.h"
#include "shell/maptitle.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "shell/symdim.h"
#include "shell/wind_a.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "text/hyper.h"
#include "text/pending.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbedit.h"

namespace {

constexpr IconAttrKey kAttrBranching = 0x02000318;
constexpr IconAttrKey kAttrNavDestination = 0x020204F0;
constexpr IconAttrKey kAttrNavFlag = 0x02020308;
constexpr IconAttrKey kAttrLinked = 1;
constexpr IconAttrKey kAttrShowsObject = 0x02030102;
constexpr IconAttrKey kAttrWindowSize = 0x020004F0;
constexpr IconAttrKey kAttrRepeat = 0x020005E0;
constexpr int16_t kTagLibraryNote = 29;
constexpr int kMemoryMessage = 22;
constexpr int kMemoryWord = 2;

// The sets hold bare 16-bit icon numbers without a file, so a key means something only together
// with the file its set stands for. map_selection_set makes that pairing.
KeySet g_piece{}, g_library{}, g_model{};
// The file that the keys in g_library belong to, 0 for none. It must change only through
// map_set_selection_library or the shutdown, or old keys would be read as icons of another
// library.
int g_library_file = 0;
int g_opened_with_ctrl = 0;
MapOpenHooks g_open_hooks;

// Normal and small symbols by icon type 0 to 15.
constexpr int kTypeSymbols[16][2] = {{0, 0},   {2, 85},  {3, 86},  {4, 87},  {5, 92},  {6, 91},
                                     {10, 94}, {11, 88}, {12, 93}, {13, 95}, {14, 96}, {15, 97},
                                     {58, 89}, {59, 90}, {77, 99}, {84, 98}};

// The test for 0 comes first, so no id lookup is made for a missing map.
bool is_library_root(IconId map) {
  return map && nd_id_number(map) == MAP_LIBRARY_ROOT && nd_file_is_library(nd_id_file(map));
}

// The set is chosen by the icon's file alone. An icon in a file that has no selection set gives an
// empty KeySet, which callers test before use.
KeySet set_of(IconId icon) {
  return icon ? map_selection_set(nd_id_file(icon)) : KeySet{};
}

// Narrowing to 16 bits loses nothing, because icon_of goes back through uint16_t: number 40000 is
// held as -25536 and comes back as 40000.
int16_t key_of(IconId icon) {
  return static_cast<int16_t>(nd_id_number(icon));
}

IconId icon_of(int file, int16_t key) {
  return nd_make_id(file, static_cast<uint16_t>(key));
}

// Set positions run from 1 to n. The result is a copy, so a caller may change the set while it
// walks the icons. The file must be the one the set belongs to.
std::vector<IconId> entries(KeySet set, int file) {
  std::vector<IconId> out;
  const int n = set_entry_count(set);
  for (int i = 1; i <= n; ++i) out.push_back(icon_of(file, set16_get(set, i)));
  return out;
}

void broadcast(IconId icon, int flag) {
  // The icon rides in `word`, the detail in `value`.
  DialogEvent change{};
  change.word = static_cast<int32_t>(icon);
  change.value = flag;
  dlg_broadcast_event(DLGE_SELECTION_CHANGED, &change);
}

// The icon that decides where an icon is shown: an attached icon's parent.
IconId placed_icon(IconId icon) {
  return nd_is_attached(icon) ? nd_parent(icon) : icon;
}

IconId flowline_owner_of(IconId icon) {
  return nd_flowline_owner(placed_icon(icon));
}

// Either of two signs is enough: the window size attribute on icon 1 of the open piece, or the
// frame's own answer. With no piece open only the second is asked.
bool presentation_covers_screen() {
  const int file = cur_piece_file();
  const IconId root = file ? nd_make_id(file, 1) : 0;
  if (root && nd_is_valid_icon(root) && nd_get_attr(root, kAttrWindowSize) == 1) return true;
  return wnd_presentation_fills_screen() != 0;
}

void close_covering_presentation() {
  if (presentation_covers_screen()) sim_close_all();
}

// Deselects every selected icon of a window's map (or its library's set).
void deselect_window(win::HWND window) {
  // While the hook is set it replaces the deselection entirely, and the selection sets stay as
  // they were.
  if (g_open_hooks.deselect_window) {
    g_open_hooks.deselect_window(window);
    return;
  }
  map_deselect_all(window);
}

// The point below an icon's symbol in main-window client terms.
win::POINT point_below(IconId icon, bool* found) {
  *found = false;
  win::POINT p{0, 0};
  win::HWND window = map_window_of_icon(icon);
  if (!window) return p;
  if (nd_file_is_library(nd_id_file(icon))) {
    // A library icon without a visible entry falls back to the window's client origin, and found
    // still becomes true. Only a missing window leaves found false.
    if (!clwnd_entry_point(icon, &p)) p = {0, 0};
  } else {
    p = {map_icon_x(icon), map_icon_y(icon) + sym_height(map_icon_symbol(icon))};
  }
  // The point goes through screen coordinates because the icon's window and the main window have
  // different client origins.
  win::ClientToScreen(window, &p);
  if (win::HWND main = wnd_main_window()) win::ScreenToClient(main, &p);
  *found = true;
  return p;
}

bool linked_to_library(IconId icon) {
  return cl_library_link_state(icon) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Selection sets

bool map_sel_start() {
  // Dropping earlier sets first lets a second start begin afresh without leaking them. The start
  // is all or nothing: if one set can't be made, the others are freed too.
  map_sel_shutdown();
  g_piece = set_create();
  g_library = set_create();
  g_model = set_create();
  if (g_piece && g_library && g_model) return true;
  map_sel_shutdown();
  return false;
}

void map_sel_shutdown() {
  // The loop goes over pointers because the globals themselves must be emptied. Lookups afterwards
  // get an empty KeySet, and a second shutdown finds nothing to free.
  for (KeySet* s : {&g_piece, &g_library, &g_model}) {
    if (*s) set_free(*s);
    *s = KeySet{};
  }
  g_library_file = 0;
}

void map_sel_clear_all() {
  // Nothing is redrawn here; listeners get a single event with icon 0 in place of one per icon.
  // The selection library's file stays set.
  for (KeySet s : {g_piece, g_library, g_model}) set_remove_all(s);
  broadcast(0, 0);
}

KeySet map_selection_set(int file) {
  // This test must come first. A file of 0 would otherwise match g_library_file when there is no
  // selection library, and hand out its set.
  if (file <= 0) return KeySet{};
  if (file == MAP_MODEL_FILE) return g_model;
  if (file == g_library_file) return g_library;
  if (file == cur_piece_file()) return g_piece;
  return KeySet{};
}

int map_selection_library() {
  return g_library_file;
}

bool map_icon_selected(IconId icon) {
  KeySet s = set_of(icon);
  return s && set16_contains(s, key_of(icon));
}

void map_set_icon_selected(IconId icon, bool selected) {
  KeySet s = set_of(icon);
  // An icon whose file has no set, or whose number is 0, is passed over without a broadcast.
  if (!s || !nd_id_number(icon)) return;
  if (selected) {
    // Out of memory the icon stays unselected: the author is told and goes on.
    if (!set16_add(s, key_of(icon))) {
      show_message(kMemoryMessage, kMemoryWord);
      return;
    }
  } else {
    set16_remove(s, key_of(icon));
  }
  // The earlier state is not compared here, so the loops over a whole map test map_icon_selected
  // first and leave unchanged icons without an event or a redraw.
  broadcast(icon, selected ? 1 : 0);
}

void map_select_icon(IconId icon) {
  map_set_icon_selected(icon, true);
  // The state is read back and not taken as true, because adding to the set can fail for lack of
  // memory. The symbol then shows what the set really holds.
  map_draw_selection(icon, map_icon_selected(icon));
}

void map_deselect_icon(IconId icon) {
  map_set_icon_selected(icon, false);
  map_draw_selection(icon, 0);
}

void map_toggle_icon(IconId icon) {
  if (map_icon_selected(icon))
    map_deselect_icon(icon);
  else
    map_select_icon(icon);
}

// Only one level of attached icons is followed, and maps inside the listed icons are not entered.
// A map of 0 or an invalid one gives an empty list.
std::vector<IconId> map_shown_icons(IconId map) {
  std::vector<IconId> out;
  if (!map || !nd_is_valid_icon(map)) return out;
  for (int list = map_first_list(map); list <= map_last_list(map); ++list) {
    for (IconId i = map_list_head(map, list); i; i = nd_next_sibling(i)) {
      out.push_back(i);
      if (map_is_container(i)) {
        for (IconId a = nd_first_child(i); a; a = nd_next_sibling(a)) out.push_back(a);
      }
    }
  }
  return out;
}

void map_deselect_all(win::HWND window) {
  const IconId root = map_window_root(window);
  if (!root) return;
  // A library's set serves its whole file and can be emptied at once. The piece's set is shared by
  // all its maps, so a map window takes out only the icons it shows.
  if (wl_window_kind(window) == WK_LIBRARY) {
    map_clear_file_selection(nd_id_file(root));
    return;
  }
  for (IconId i : map_shown_icons(root)) {
    if (map_icon_selected(i)) map_deselect_icon(i);
  }
}

void map_select_all(win::HWND window) {
  const IconId root = map_window_root(window);
  // Without a set for the file no icon could be selected, so the walk is skipped.
  if (!root || !set_of(root)) return;
  for (IconId i : map_shown_icons(root)) {
    if (!map_icon_selected(i)) map_select_icon(i);
  }
}

void map_clear_file_selection(int file) {
  KeySet s = map_selection_set(file);
  if (!s) return;
  // Icons are listed and redrawn before the set is emptied, since the set is the only record of
  // which ones looked selected. For a closed file the keys are just dropped.
  if (nd_file_is_open(file)) {
    for (IconId i : entries(s, file)) map_draw_selection(i, 0);
  }
  set_remove_all(s);
}

int map_set_selection_library(int file) {
  // The old library must be cleared while g_library_file still names it, because map_selection_set
  // finds the set by that number. Keys left behind would select icons with the same numbers in the
  // new library.
  if (g_library_file && g_library_file != file) map_clear_file_selection(g_library_file);
  g_library_file = file;
  return file;
}

int map_selection_count(IconId map) {
  // For a library root the whole set is counted, and a library that isn't the selection library
  // counts 0. For a map only the icons it shows are counted, not selections elsewhere in the file.
  if (is_library_root(map)) return nd_id_file(map) == g_library_file ? set_entry_count(g_library) : 0;
  int n = 0;
  for (IconId i : map_shown_icons(map)) n += map_icon_selected(i) ? 1 : 0;
  return n;
}

IconId map_first_selected(IconId map) {
  if (is_library_root(map)) {
    if (nd_id_file(map) != g_library_file || set_entry_count(g_library) == 0) return 0;
    return icon_of(g_library_file, set16_get(g_library, 1));
  }
  // On a map "first" follows the flowline order of map_shown_icons, while for a library root it is
  // the first entry of the set.
  for (IconId i : map_shown_icons(map)) {
    if (map_icon_selected(i)) return i;
  }
  return 0;
}

IconId map_single_selection(win::HWND window) {
  const IconId root = map_window_root(window);
  KeySet s = set_of(root);
  if (!s) return 0;
  IconId only = 0;
  // All of the file's selected icons are looked at, not only those on this window's map. The root
  // itself doesn't count, and a second icon makes the answer 0.
  for (IconId i : entries(s, nd_id_file(root))) {
    if (i == root) continue;
    if (only) return 0;
    only = i;
  }
  return only;
}

bool map_has_selection(win::HWND window) {
  const IconId root = map_window_root(window);
  KeySet s = set_of(root);
  if (!s) return false;
  for (IconId i : entries(s, nd_id_file(root))) {
    if (i != root) return true;
  }
  return false;
}

bool map_has_unlinked_selection(win::HWND window) {
  const IconId root = map_window_root(window);
  KeySet s = set_of(root);
  if (!s) return false;
  for (IconId i : entries(s, nd_id_file(root))) {
    if (i != root && !cl_linked_library_icon(i)) return true;
  }
  return false;
}

IconId map_selected_owner(int file) {
  KeySet s = map_selection_set(file);
  // An owner and an icon on its flowline are two entries, so a smaller set can't hold such a pair.
  if (set_entry_count(s) < 2) return 0;
  const std::vector<IconId> all = entries(s, file);
  for (IconId owner : all) {
    for (IconId other : all) {
      // Only a direct owner matches. If a map and an icon two levels below it are selected, but
      // nothing in between, the answer is 0. Every pair is tried, so the work grows with the
      // square of the selection.
      if (other != owner && nd_flowline_owner(other) == owner) return owner;
    }
  }
  return 0;
}

void map_for_each_selected(win::HWND window, MapSelectedVisit visit, void* user) {
  const IconId root = map_window_root(window);
  KeySet s = set_of(root);
  if (!s) return;
  // The visit runs over a copy, so it may select or deselect icons. Unlike map_has_selection, this
  // passes the root too when it is selected.
  for (IconId i : entries(s, nd_id_file(root))) visit(i, user);
}

std::vector<IconId> map_selected_icons() {
  KeySet s = map_selection_set(cur_piece_file());
  return s ? entries(s, cur_piece_file()) : std::vector<IconId>{};
}

// ---------------------------------------------------------------------------
// Windows and maps

IconId map_window_root(win::HWND window) {
  switch (wl_window_kind(window)) {
    case WK_MAP:
      return wl_window_data(window);
    case WK_LIBRARY: {
      const int file = clwnd_file_of_window(window);
      // A library window is known by its file, so its root id is built from the file and the fixed
      // root number.
      return file ? nd_make_id(file, MAP_LIBRARY_ROOT) : 0;
    }
    default:
      return 0;
  }
}

win::HWND map_window_showing(IconId map) {
  if (is_library_root(map)) return clwnd_window_of_file(nd_id_file(map));
  return map ? wl_find_window(WK_MAP, map) : win::HWND{};
}

win::HWND map_window_of_icon(IconId icon) {
  if (!icon) return win::HWND{};
  if (nd_file_is_library(nd_id_file(icon))) return clwnd_window_of_file(nd_id_file(icon));
  // An attached icon is first replaced by its parent, and the owner of that parent's flowline is
  // the map whose window is wanted.
  const IconId owner = flowline_owner_of(icon);
  return owner ? map_window_showing(owner) : win::HWND{};
}

void map_scroll_to_icon(IconId icon) {
  win::HWND window = map_window_of_icon(icon);
  if (!window) return;
  if (nd_file_is_library(nd_id_file(icon))) {
    clwnd_select_entry(icon);
    return;
  }
  if (nd_is_attached(icon)) {
    map_scroll_list_to_icon(window, icon);
    return;
  }
  map_redraw_icon_area(window, icon);
  map_redraw_icon_title(icon);
}

// ---------------------------------------------------------------------------
// Showing and opening icons

void map_show_icon(IconId icon) {
  map_show_icon_at(icon, win::HWND{});
}

void map_show_icon_at(IconId icon, win::HWND placement) {
  if (!icon || !nd_is_valid_icon(icon)) return;
  const int file = nd_id_file(icon);
  if (nd_file_is_library(file)) {
    close_covering_presentation();
    // The window is opened before it is looked up, as the library may not have been on screen yet.
    clwnd_open_file_window(file);
    if (win::HWND w = clwnd_window_of_file(file)) deselect_window(w);
    // This must come before the selection: until the file is the selection library it has no set,
    // and map_select_icon would record nothing.
    map_set_selection_library(file);
    map_select_icon(icon);
    clwnd_select_entry(icon);
    return;
  }
  const IconId owner = flowline_owner_of(icon);
  if (!owner || !nd_is_valid_icon(owner)) return;
  close_covering_presentation();
  // The chain is opened for the parent of an attached icon, because that is the icon standing on
  // the owner's flowline.
  map_open_chain(placed_icon(icon), placement);
  win::HWND window = map_window_showing(owner);
  if (!window) return;
  // With a placement window given, the stacking order is not touched here.
  if (!placement) wnd_bring_to_front(window);
  if (nd_is_attached(icon)) map_scroll_list_to_icon(window, icon);
  // The icon becomes the window's only selected icon.
  for (IconId i : map_shown_icons(owner)) {
    // Only icons whose state differs are changed, so an icon already selected is neither drawn nor
    // broadcast again.
    if (i == icon) {
      if (!map_icon_selected(i)) map_select_icon(i);
    } else if (map_icon_selected(i)) {
      map_deselect_icon(i);
    }
  }
  map_begin_title_edit(icon);
}

int map_opened_with_ctrl() {
  return g_opened_with_ctrl;
}

MapOpenHooks& map_open_hooks() {
  return g_open_hooks;
}

// The flags first settle on a window or dialog kind, then an open display edit may have to be
// committed, and only then is the window opened and the icon selected. An early return leaves the
// icon unselected, though a requested deselection has already happened.
void map_open_icon(IconId icon, int alt, int branch, int ctrl, int deselect) {
  if (!icon || !nd_is_valid_icon(icon)) return;
  if (deselect) deselect_window(map_window_of_icon(icon));
  int kind = 0;
  if (branch) {
    // A branch exists only for an icon attached to an interaction or a decision. Any other parent,
    // or none, gives type 0 or an unmatched type, and nothing opens.
    const int parent_type = nd_is_attached(icon) ? nd_icon_type(nd_parent(icon)) : 0;
    if (parent_type == ND_INTERACTION)
      kind = alt && ctrl ? 131 : 116;
    else if (parent_type == ND_DECISION)
      kind = 132;
    else
      return;
  } else if (!alt && !ctrl) {
    // With neither key the icon's ordinary window opens. Either key alone leads to its properties
    // dialog, and both together on a library or linked icon lead to the library links.
    kind = wind_kind_for_icon(icon);
  } else if (alt && ctrl && (nd_file_is_library(nd_id_file(icon)) || linked_to_library(icon))) {
    map_open_library_links(icon);
    return;
  } else {
    kind = wind_properties_dialog_for_icon(icon);
    // With both keys, kind 130 is exchanged for the map window. An icon without a properties
    // dialog ends at the library links instead.
    if (alt && ctrl && kind == 130) kind = WK_MAP;
    if (!kind) {
      map_open_library_links(icon);
      return;
    }
  }
  const bool presentation_active = wnd_active_child() && wnd_active_child() == wnd_presentation_window();
  // The commit is left out when the caller asked for deselection, when Ctrl is held, or when the
  // presentation window is the active child.
  if (!deselect && !ctrl && !presentation_active) {
    const bool editor = kind == WK_TOOLBOX;
    const bool display_dialog = !sim_window() && (kind == 104 || kind == 127 || kind == 174 || kind == 108);
    if (editor || display_dialog) {
      const int committed = g_open_hooks.commit_display ? g_open_hooks.commit_display() : img_commit_edit();
      // A refused commit stops here, so the edit in progress stays and no new window opens.
      if (!committed) return;
      tb_deselect_all();
    }
  }
  bool found = false;
  win::POINT at = point_below(icon, &found);
  // The value stands only while the window is being opened, so code run by the open can ask
  // map_opened_with_ctrl. It is put back to 0 straight after, and any later question gets 0.
  g_opened_with_ctrl = ctrl;
  // Kind 131 runs as a modal dialog, so this call returns only when the dialog has closed and the
  // Ctrl value stands for its whole life.
  if (kind == 131)
    dlg_run_modal(kind, static_cast<int32_t>(icon), found ? &at : nullptr, 0);
  else
    wind_open(kind, icon, found ? &at : nullptr);
  g_opened_with_ctrl = 0;
  map_select_icon(icon);
}

void map_open_library_links(IconId icon) {
  bool found = false;
  win::POINT at = point_below(icon, &found);
  // With no window showing the icon, a fixed position is used. A link to a library is tested
  // before the icon's own file, and an icon with neither opens nothing.
  if (!found) at = {50, 50};
  if (linked_to_library(icon))
    wind_open(151, icon, &at);
  else if (nd_file_is_library(nd_id_file(icon)))
    wind_open(152, icon, &at);
}

void map_pause_for_editing() {
  if (sim_window() && !ex_is_paused()) {
    ex_set_running(0);
    ex_select_for_editing(1, 0);
  }
}

// ---------------------------------------------------------------------------
// Symbols and drawing

int map_type_symbol(int type, int small) {
  // A type outside 0 to 15 gives 0, and any nonzero small picks the second column: type 6 gives
  // 10, or 94 when small.
  return type >= 0 && type < 16 ? kTypeSymbols[type][small ? 1 : 0] : 0;
}

int map_icon_symbol(IconId icon) {
  const int type = nd_icon_type(icon);
  switch (type) {
    case ND_DECISION:
      switch (nd_get_attr(icon, kAttrBranching)) {
        case 1:
          return 8;
        case 2:
          return 7;
        case 3:
          return 9;
        default:
          return 6;
      }
    case ND_NAVIGATE: {
      const int d = nd_get_attr(icon, kAttrNavDestination), f = nd_get_attr(icon, kAttrNavFlag);
      // Destination 0 with no link target gives 70 whatever the flag says.
      if (d == 0 && hyper_get_link_target(icon) <= 0) return 70;
      if (f == 0) return 59 + d;
      // The flag changes the symbol only for destinations 0, 8 and 9. Destination 3 gives 62 with
      // or without it, while destination 8 gives 67 without the flag and 72 with it.
      return d == 0 ? 71 : d == 8 ? 72 : d == 9 ? 73 : 59 + d;
    }
    case ND_SPRITE:
      // Any nonzero answer is used, negative ones included; map_draw_icon_symbol picks
      // SYM_PLUGIN_MASK for those. A 0 falls back to the type's symbol.
      if (const int s = xasset_icon_symbol(icon)) return s;
      return map_type_symbol(type, 0);
    default:
      return map_type_symbol(type, 0);
  }
}

int map_icon_symbol_small(IconId icon, int small) {
  // The small symbols depend on the type alone, so a decision's branching or a navigation
  // destination doesn't show in them.
  return small ? map_type_symbol(nd_icon_type(icon), 1) : map_icon_symbol(icon);
}

int32_t map_draw_icon_symbol(win::HDC dc, IconId icon, int selected, int x, int y, int mask) {
  const int s = map_icon_symbol(icon);
  if (mask) {
    const int bitmap = s + SYM_BITMAP_BASE;
    // Here x and y are where the hotspot goes, so the hotspot's offset is taken off to get the
    // corner for the blit.
    sym_blit(dc, s < 0 ? SYM_PLUGIN_MASK : bitmap + SYM_MASK_OFFSET, x - sym_hotspot_x(s),
             y - sym_hotspot_y(s), SYM_MODE_COPY);
  } else {
    sym_draw_tinted(dc, s, selected, x, y, color_of_icon(icon));
  }
  const int type = nd_icon_type(icon);
  if (nd_get_attr(icon, kAttrLinked) && type != ND_CALC) sym_draw(dc, 44, x, y);
  if ((type == ND_DISPLAY || type == ND_INTERACTION) && nd_get_attr(icon, kAttrShowsObject))
    sym_draw(dc, 74, x, y);
  // The result is the y just below the symbol, for a caller that goes on drawing there. With y
  // 100, height 32 and hotspot 10 it is 122.
  return y + sym_height(s) - sym_hotspot_y(s);
}

int32_t map_draw_icon_symbol_centered(win::HDC dc, IconId icon, int selected, int x, int y, int mask) {
  // Half the height is an integer division, so a symbol 33 high moves up by 16. The returned
  // bottom belongs to the moved position.
  return map_draw_icon_symbol(dc, icon, selected, x, y - sym_height(map_icon_symbol(icon)) / 2, mask);
}

void map_draw_selection(IconId icon, int selected) {
  if (!icon) return;
  // The toolbox is marked for redraw whether or not a map window shows the icon, so this stands
  // before the window test.
  if (img_current_icon() == icon) {
    if (win::HWND toolbox = wl_first_window_of_kind(WK_TOOLBOX)) win::InvalidateRect(toolbox, nullptr, 1);
  }
  win::HWND window = map_window_of_icon(icon);
  // Asking mu_edit_holds also notes the window for a full redraw when the bracket closes, so the
  // change skipped here still reaches the screen.
  if (!window || mu_edit_holds(window)) return;
  win::POINT p{};
  if (nd_file_is_library(nd_id_file(icon))) {
    if (!clwnd_entry_point(icon, &p)) return;
  } else {
    if (nd_is_attached(icon) && !map_icon_x(icon)) return;  // its column is scrolled out of view
    p = {map_icon_x(icon), map_icon_y(icon)};
  }
  win::HDC dc = win::GetDC(window);
  if (!dc) return;
  const int saved = win::SaveDC(dc);
  // A framework shows its icons in panes, and the symbol is clipped to its own pane so it can't
  // spill into the next. RestoreDC lifts the clip before the DC is released.
  if (!nd_file_is_library(nd_id_file(icon)) && nd_icon_type(flowline_owner_of(icon)) == ND_FRAMEWORK) {
    win::RECT pane{};
    const IconId owner = flowline_owner_of(icon);
    map_pane_rect(owner, map_list_of_icon(owner, placed_icon(icon)), &pane);
    win::IntersectClipRect(dc, pane.left, pane.top, pane.right, pane.bottom);
  }
  map_draw_icon_symbol(dc, icon, selected, p.x, p.y, 0);
  win::RestoreDC(dc, saved);
  win::ReleaseDC(window, dc);
}

void map_redraw_selection(IconId icon) {
  map_draw_selection(icon, map_icon_selected(icon));
}

int map_fitted_length(win::HDC dc, const char* text, int count, int width) {
  auto extent = [&](int n) {
    win::SIZE s{};
    win::GetTextExtentPoint32A(dc, text, n, &s);
    return static_cast<int>(s.cx);
  };
  if (count <= 0) return 0;
  int n = count;
  int wn = extent(n);
  // Shrink by the proportion of the widths until the text fits.
  while (n > 0 && wn >= width) {
    // The 64-bit product keeps long text from overflowing. With 40 characters of 10 units and
    // width 100, the first step gives 100 * 40 / 400 = 10, which is 100 wide and still too wide.
    int next = static_cast<int>(static_cast<int64_t>(width) * n / std::max(wn, 1));
    // When the proportion makes no progress, one character is dropped, so the loop always ends. In
    // that example 10 stays 10 and becomes 9, which is 90 wide and fits.
    if (next >= n) next = n - 1;
    n = std::max(next, 0);
    wn = extent(n);
  }
  while (n < count && extent(n + 1) < width) ++n;
  // The growing step before this makes up for a jump that went too far, as character widths
  // differ. In the example n stays 9, and the result is 9 + 1 - 4 = 6 characters ahead of the
  // dots.
  if (n >= count) return count;
  // The first length that does not fit less 4, never below 0.
  return std::max(n + 1 - 4, 0);
}

void map_draw_text_fitted(win::HDC dc, const char* text, int count, const win::RECT& rect) {
  if (!text || count < 0) return;
  // Both edge columns count: left 10 and right 109 give a width of 100.
  const int width = rect.right - rect.left + 1;
  win::TEXTMETRICA tm{};
  win::GetTextMetricsA(dc, &tm);
  const int y = rect.top + tm.tmAscent;
  const int n = map_fitted_length(dc, text, count, width);
  if (n >= count) {
    win::TextOutA(dc, rect.left, y, text, count);
    return;
  }
  // The copy has no terminating zero, as TextOutA takes its length. If nothing fits, n is 0 and
  // the dots stand alone.
  std::vector<char> cut(text, text + n);
  cut.insert(cut.end(), {'.', '.', '.'});
  win::TextOutA(dc, rect.left, y, cut.data(), static_cast<int>(cut.size()));
}

void map_draw_text_fitted_sz(win::HDC dc, const char* text, const win::RECT& rect) {
  if (text) map_draw_text_fitted(dc, text, static_cast<int>(std::strlen(text)), rect);
}

// ---------------------------------------------------------------------------
// Other services

bool map_end_title_edit(int* error_position, bool* dialog_shown) {
  // Both outputs are optional and are reset before any work, so they hold defined values on every
  // path. The position is only ever set to 0 here.
  if (error_position) *error_position = 0;
  if (dialog_shown) *dialog_shown = false;
  bool ok = true;
  if (open_piece_is_open() && map_title_edit_icon()) ok = map_commit_title_edit(dialog_shown);
  // The library's title edit is ended even when the map's commit failed, and the result is true
  // only if both succeed.
  if (!clwnd_end_title_edit()) ok = false;
  return ok;
}

int map_set_expr_number(IconId icon, int tag, long value) {
  // The range also keeps the references' tags apart from the expressions' own: tags 1000 to 2999
  // map to 3000 to 4999 below.
  if (!icon || !nd_is_valid_icon(icon) || tag < 1000 || tag > 2999 || tag == 1001) return MAP_ERR_EXPR;
  char text[32];
  std::snprintf(text, sizeof text, "%ld", value);
  win::HGLOBAL code{};
  int position = 0, length = 0;
  if (ev_compile(icon, text, &code, nullptr, 0, '.', ',', 0, &position, &length) != 0 || !code)
    return MAP_ERR_EXPR;
  // The block length is passed as 16 bits, so larger code is refused with 8 before it could be cut
  // short.
  const uint32_t size = mem_get_size(code);
  int r =
      size <= 0xFFFF ? nd_put_hand(icon, static_cast<int16_t>(tag), code, static_cast<uint16_t>(size)) : 8;
  if (r == 0) {
    win::HGLOBAL refs{};
    int16_t refs_length = 0;
    // References are collected only after the code is stored. When the new code has none, the old
    // references block is deleted, or it would go on describing the previous expression.
    r = ex_collect_expr_refs(code, icon, &refs, &refs_length);
    const auto refs_tag = static_cast<int16_t>(tag + 2000);
    if (r == 0)
      r = refs ? nd_put_hand(icon, refs_tag, refs, static_cast<uint16_t>(refs_length))
               : nd_delete_block(icon, refs_tag);
    // Both handles remain this function's own after storing, so they are freed here whether the
    // store worked or not.
    if (refs) mem_free(refs);
  }
  mem_free(code);
  return r;
}

// ---------------------------------------------------------------------------
// Edit actions

bool map_action_snapshot(MapAction* action) {
  // The field is overwritten without freeing, so an earlier snapshot must be released first.
  // Emptying it means a failed call leaves nothing for map_action_free_snapshot to free.
  action->snapshot = KeySet{};
  KeySet copy{};
  if (action->kind == WK_LIBRARY) {
    // A library that isn't the selection library has nothing selected and gets an empty set, which
    // still counts as success. Only a lack of memory makes the call fail.
    copy = action->file == g_library_file ? set_copy(g_library) : set_create();
  } else {
    copy = set_create();
    if (copy) {
      // The piece's set covers all its maps, so the copy takes only the selected icons this map
      // shows.
      for (IconId i : map_shown_icons(action->map)) {
        if (map_icon_selected(i) && !set16_add(copy, key_of(i))) {
          set_free(copy);
          return false;
        }
      }
    }
  }
  if (!copy) return false;
  action->snapshot = copy;
  return true;
}

void map_action_free_snapshot(MapAction* action) {
  if (action->snapshot) set_free(action->snapshot);
  action->snapshot = KeySet{};
}

void map_action_apply_color(MapAction* action) {
  // The colour goes to the icons in the snapshot, not to what is selected now, so the selection
  // may have changed in between.
  const int n = set_entry_count(action->snapshot);
  for (int i = n; i >= 1; --i)
    color_set_icon_color(icon_of(action->file, set16_get(action->snapshot, i)), action->colour);
  nd_file_set_changed(action->file, true);
  if (action->window) win::InvalidateRect(action->window, nullptr, 1);
}

int map_action_rename(MapAction* action, IconId icon, const char* title, MapUndoRecord* undo) {
  // The old title must be read before the rename, as afterwards it could no longer be fetched for
  // the undo record.
  title_get(icon, undo->text, sizeof undo->text);
  const int type = nd_icon_type(icon);
  const bool branching = type == ND_INTERACTION || type == ND_DECISION || type == ND_FRAMEWORK;
  // The width is measured before the rename too, for the comparison further down.
  const int32_t before = branching ? map_title_width(icon) : 0;
  if (const int e = title_rename_icon(icon, title)) return e;
  if (action->kind == WK_LIBRARY) {
    clwnd_refresh_entry(icon);
  } else {
    // The renamed icon may have a map window of its own, whose caption carries the title.
    if (win::HWND w = wl_find_window(WK_MAP, icon)) win::SetWindowTextA(w, title);
    map_redraw_icon_title(icon);
    // The whole icon is redrawn only when the title's width changed; a title of equal width needs
    // just its own redraw.
    if (branching && nd_get_attr(icon, kAttrRepeat) == 0 && map_title_width(icon) != before)
      map_redraw_icon(icon);
  }
  return 0;
}

int map_action_set_library_text(MapAction* action, IconId icon, const char* text, MapUndoRecord* undo) {
  (void)action;
  // The text is emptied first so that an icon without a note leaves an empty undo text.
  undo->text[0] = 0;
  nd_get_str(icon, kTagLibraryNote, undo->text, sizeof undo->text);
  char note[ND_TITLE_MAX] = {};
  // A null text is stored as an empty note, and a long one is cut to ND_TITLE_MAX - 1 characters.
  std::snprintf(note, sizeof note, "%s", text ? text : "");
  const int r = nd_put_str(icon, kTagLibraryNote, note);
  if (r == 0) clwnd_refresh_entry(icon);
  return r;
}

namespace {

// The container's first shown attached icon (0 when it has none).
IconId first_shown_attached(IconId k) {
  const int n = nd_child_count(k);
  if (!n) return 0;
  // The scroll position is limited to existing children, then turned from a 0-based column into a
  // 1-based child number. With 5 children and a top of 7 it becomes 4, the fifth child.
  const int top = std::clamp(map_attached_top(k), 0, n - 1);
  return nd_nth_child_in(top + 1, k, ND_LIST_MAIN);
}

// The shown containers of a track, by container.
int shown_compare(const void* a, const void* b, HandleArrayKey) {
  // Only the container takes part, so a search key may leave the other two fields 0.
  const IconId x = static_cast<const MapShownContainer*>(a)->container;
  const IconId y = static_cast<const MapShownContainer*>(b)->container;
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

bool map_action_begin(MapLayoutTrack* track, IconId map, win::HWND window) {
  track->map = map;
  track->window = window;
  track->shown = HandleArray{};
  track->active = false;
  for (auto& seen : track->marks) seen = MapLayoutTrack::MarkSeen{};
  // Nothing to track still counts as success. The track stays inactive, and map_action_end then
  // does nothing with it.
  if (!map || !window || nd_file_is_library(nd_id_file(map))) return true;
  if (!wbs_create(&track->shown, sizeof(MapShownContainer), shown_compare)) return false;
  for (IconId i : map_shown_icons(map)) {
    // Attached containers are left out, here and in map_action_end alike, so the two lists can be
    // compared.
    if (!map_is_container(i) || nd_is_attached(i)) continue;
    const MapShownContainer e{i, first_shown_attached(i), map_attached_top(i)};
    if (!wbs_append(&track->shown, &e)) {
      wbs_free(&track->shown);
      return false;
    }
  }
  // map_action_end searches this array with wbs_search_sorted, so it must be sorted with the same
  // key description.
  wbs_sort(&track->shown, wbs_key(4, 0));
  track->active = true;
  for (int m = MARK_START; m <= MARK_PASTE; ++m) {
    MapLayoutTrack::MarkSeen& seen = track->marks[m];
    // The mark numbers index marks directly, so MARK_START to MARK_PASTE must stay within 0 to 2.
    // A mark in another window, or one without a rectangle, is not noted.
    if (mark_window(m) != window || !mark_rect(m, &seen.rect)) continue;
    IconId on = 0;
    mark_get_place(m, &on, &seen.list);
    seen.window = window;
    seen.seen = true;
  }
  return true;
}

void map_action_end(MapLayoutTrack* track) {
  if (!track->active) return;
  // Cleared at once, so a second call on the same track returns without freeing the array again.
  track->active = false;
  // The window may have closed during the edit (its map went with a Cut):
  // its lists went with it.
  const MapView* v = map_view_of_window(track->window);
  if (!v || v->map != track->map || !nd_is_valid_icon(track->map)) {
    wbs_free(&track->shown);
    return;
  }
  std::vector<IconId> now;
  for (IconId i : map_shown_icons(track->map)) {
    if (map_is_container(i) && !nd_is_attached(i)) now.push_back(i);
  }
  // Sorted for the binary search below, which finds the containers that have gone.
  std::sort(now.begin(), now.end());
  for (uint32_t n = wbs_count(&track->shown), i = 1; i <= n; ++i) {
    MapShownContainer was{};
    wbs_get(&track->shown, i, &was);
    const IconId k = was.container;
    if (!std::binary_search(now.begin(), now.end(), k)) {
      map_list_remove(k);
      continue;
    }
    // The icon that was shown first stays first where it is still
    // attached; no empty columns after the last icon.
    const int count = nd_child_count(k), shown = map_shown_count(k);
    // Suppose the third icon was shown first, so top was 2, and the first icon was cut: its index
    // is now 2 and top becomes 1. If that icon is no longer attached, the old top is kept.
    int top = was.top;
    if (was.first_shown && nd_is_valid_icon(was.first_shown) && nd_parent(was.first_shown) == k)
      top = nd_sibling_index(was.first_shown) - 1;
    // With 5 attached icons and 3 shown, top can be at most 2. The inner max covers a container
    // that now has fewer icons than columns.
    top = std::clamp(top, 0, std::max(count - shown, 0));
    if (top != map_attached_top(k)) map_set_attached_top(k, top);
  }
  // Containers missing from the earlier record are new to the map and get their title lists. The
  // record may be freed only after this search.
  for (IconId k : now) {
    const MapShownContainer key{k, 0, 0};
    if (!wbs_search_sorted(&track->shown, &key, nullptr, wbs_key(4, 0))) map_list_add(track->window, k);
  }
  wbs_free(&track->shown);
  // A mark the edit moved is drawn again where it was and where it is.
  for (int m = MARK_START; m <= MARK_PASTE; ++m) {
    const MapLayoutTrack::MarkSeen& was = track->marks[m];
    if (!was.seen) continue;
    win::RECT rect{};
    IconId on = 0;
    int list = 0;
    const bool placed = mark_rect(m, &rect);
    mark_get_place(m, &on, &list);
    // A mark that has gone altogether gives no rectangle and never counts as the same, so the
    // place where it stood is redrawn.
    const bool same = placed && mark_window(m) == was.window && list == was.list &&
                      rect.left == was.rect.left && rect.top == was.rect.top &&
                      rect.right == was.rect.right && rect.bottom == was.rect.bottom;
    if (same) continue;
    win::InvalidateRect(was.window, &was.rect, 1);
    mark_invalidate(m);
  }
}

// ---- The edit bracket ----

namespace {

// One bracket serves the whole program. The tracks own their shown arrays until map_action_end or
// a failed begin frees them.
struct EditBracket {
  int depth = 0;
  std::vector<MapLayoutTrack> tracks;
  std::vector<win::HWND> held;   // the tracked windows
  std::vector<win::HWND> dirty;  // those that asked for drawing
  win::HWND own{};               // the action's window
};
EditBracket g_bracket;

}  // namespace

bool mu_edit_begin(const EditAction* action) {
  if (g_bracket.depth > 0) {
    // An inner bracket only counts; its action is ignored, and the window of the outermost one
    // stays the action's own.
    ++g_bracket.depth;
    return true;
  }
  // Everything is gathered in a local first. On failure the arrays made so far are freed and
  // g_bracket is still closed, so no drawing is held.
  EditBracket b;
  for (const auto& [window, map] : map_open_windows()) {
    MapLayoutTrack t{};
    if (!map_action_begin(&t, map, window)) {
      for (MapLayoutTrack& made : b.tracks) wbs_free(&made.shown);
      return false;
    }
    b.tracks.push_back(t);
    b.held.push_back(window);
  }
  b.own = action ? action->window : win::HWND();
  b.depth = 1;
  g_bracket = std::move(b);
  return true;
}

void mu_edit_end(const EditAction*) {
  // An end without an open bracket does nothing, and the depth can't go below 0.
  if (g_bracket.depth <= 0) return;
  if (--g_bracket.depth > 0) return;
  // Drawing goes on as usual from here, the layout settled.
  EditBracket b = std::move(g_bracket);
  // The bracket must be reset before the tracks are ended. Otherwise mu_edit_holds would still say
  // yes to the drawing that map_action_end causes.
  g_bracket = EditBracket{};
  for (MapLayoutTrack& t : b.tracks) {
    map_action_end(&t);
    const MapView* v = map_view_of_window(t.window);
    // The window may have closed or turned to another map during the edit, and is then left alone.
    if (!v || v->map != t.map) continue;
    const bool asked = std::find(b.dirty.begin(), b.dirty.end(), t.window) != b.dirty.end();
    // Tracked windows that neither asked for drawing nor belong to the action are not redrawn
    // whole, though their title lists and marks were brought up to date.
    if (!asked && t.window != b.own) continue;
    // A map that got shorter or narrower than its scrolling is pulled
    // back to show what it holds.
    map_content_height(t.window);
    map_content_width(t.window);
    win::InvalidateRect(t.window, nullptr, 1);
  }
}

bool mu_edit_holds(win::HWND window) {
  if (g_bracket.depth <= 0 || !window) return false;
  // A window opened after the bracket began isn't in held and draws as usual.
  if (std::find(g_bracket.held.begin(), g_bracket.held.end(), window) == g_bracket.held.end()) return false;
  // Each window is noted once, however many icons ask. Because asking has this effect, callers
  // should ask only when they are about to draw.
  if (std::find(g_bracket.dirty.begin(), g_bracket.dirty.end(), window) == g_bracket.dirty.end())
    g_bracket.dirty.push_back(window);
  return true;
}

int mu_edit_depth() {
  return g_bracket.depth;
}
