// Flowline edits through a map window.
#include "shell/mapedit.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/exbutton.h"
#include "engine/exeval.h"
#include "engine/pending.h"
#include "engine/pending_vars.h"
#include "engine/xv.h"
#include "expr/evparse.h"
#include "fileops/open.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/set.h"
#include "frame/str.h"
#include "shell/mapdraw.h"
#include "shell/maplay.h"
#include "shell/maprtype.h"
#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "store/ans.h"
#include "store/backref.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndrun.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/title.h"
#include "win/kernel.h"

namespace {

constexpr IconAttrKey kAttrNamedRef = 0x00000003;
constexpr IconAttrKey kAttrBranch = 0x01000430;
constexpr IconAttrKey kAttrPerpetual = 0x01000102;
constexpr IconAttrKey kAttrStatus = 0x0100020C;
constexpr IconAttrKey kAttrFixedArea = 0x010B0520;
constexpr IconAttrKey kAttrNavigateLibrary = 0x020204F0;
constexpr int16_t kTagCalc = 1001;
constexpr int kMsgFull = 22, kWordDisk = 1, kWordMemory = 2;
constexpr int kMsgNoIcon = 51;
constexpr int kMsgCannotCut = 2, kMsgPartlySelected = 3;
constexpr int kStrUntitled = 1232, kStrCalcsFromMap = 1233, kStrReturn = 1433;
constexpr uint32_t kRoomDisk = 10740, kRoomMemory = 66036;
constexpr int kNoticeChanged = 3, kNoticeGoing = 4, kNoticeAttachedChanged = 7;

// What a move keeps of a response between its two halves.
struct SavedResponse {
  // map_undo_move uses the kept data only when this matches the icon it puts back; otherwise the
  // data is freed unused.
  IconId icon = 0;
  // Owned by this record. A plain copy shares the handle, so whoever copies g_saved must clear it,
  // as map_undo_move does.
  win::HGLOBAL data{};
  uint32_t size = 0;
  NdResponseAttrs attrs;
};
// A single slot: each map_unlink_for_move drops what it held, so only the latest move can get its
// response data back.
SavedResponse g_saved;

void drop_saved() {
  if (g_saved.data) mem_free(g_saved.data);
  g_saved = {};
}

// Memory held while references move, given back before a failure puts
// them back, so that undoing what was done cannot itself run short.
class RefReserve {
 public:
  // The allocation may fail without any report, so callers test held() before they move the first
  // reference.
  RefReserve() : block_(mem_alloc(kRefReserve, 0)) {}
  ~RefReserve() { release(); }
  RefReserve(const RefReserve&) = delete;
  RefReserve& operator=(const RefReserve&) = delete;
  bool held() const { return block_ != win::HGLOBAL(); }
  // Clears the handle after freeing it, so a failure path may release early and the destructor
  // then does nothing.
  void release() {
    if (block_) mem_free(block_);
    block_ = {};
  }

 private:
  static constexpr uint32_t kRefReserve = 65536;
  win::HGLOBAL block_;
};

void notice(uint32_t kind, IconId icon) {
  uint8_t record[16];
  ex_edit_record_icon(record, icon, 0);
  ex_broadcast_edit(kind, record);
}

// The engine's notice that icons go: the record holds a set of them.
void notice_going(IconId icon) {
  // The set belongs to this function and is freed only after the broadcast, since the record
  // passed to the engine is built from it.
  KeySet set = set_create();
  if (set) set32_add(set, static_cast<int32_t>(icon));
  uint8_t record[16];
  ex_edit_record_set(record, set);
  ex_broadcast_edit(kNoticeGoing, record);
  set_free(set);
}

bool is_branching(IconId icon) {
  const int t = nd_icon_type(icon);
  return t == ND_INTERACTION || t == ND_DECISION;
}

// True only in the main list of an interaction or decision. A framework's pages give false, so
// callers do not copy response attributes onto them.
bool hangs_on_branching(IconId icon) {
  const IconId p = nd_parent(icon);
  return p && is_branching(p) && nd_child_list_of(p, icon) == ND_LIST_MAIN;
}

std::string title_of(IconId icon) {
  char t[ND_TITLE_MAX] = {};
  title_get(icon, t, sizeof t);
  return t;
}

std::string string_resource(int number) {
  char s[256] = {};
  str_load_resource(s, sizeof s, number, 0);
  return s;
}

win::HWND window_showing(IconId icon) {
  // An attached icon is looked up through its container. It needs its parent, so this must be
  // asked before the icon is unlinked.
  const IconId k = nd_is_attached(icon) ? nd_parent(icon) : icon;
  return map_window_of(nd_flowline_owner(k));
}

// The engine's per-icon flag word, while a piece runs.
void set_engine_branch_bits(IconId icon, int branch) {
  // The flag table covers only the running piece's own file; an icon of another file, such as a
  // library, has no entry to change.
  if (!icon || nd_id_file(icon) != cur_piece_file()) return;
  uint32_t size = 0;
  uint8_t* table = ex_icon_flags(&size);
  // Icon n's entry starts at byte 4 + 4n, so icon 3 is at byte 16. The next test covers the two
  // bytes changed here.
  const uint32_t at = 4 + 4u * nd_id_number(icon);
  if (!table || at + 2 > size) return;
  uint16_t w = static_cast<uint16_t>(table[at] | table[at + 1] << 8);
  // Bits 13 and 14 hold the branch, 0 to 3: branch 2 sets 0x4000 and clears 0x2000. The other bits
  // keep their values, and the word is stored low byte first.
  w = static_cast<uint16_t>((w & ~0x6000) | ((branch & 3) << 13));
  table[at] = static_cast<uint8_t>(w);
  table[at + 1] = static_cast<uint8_t>(w >> 8);
}

bool room_for_new_icon() {
  win::ULARGE_INTEGER free_bytes{};
  // A query that fails does not refuse the icon; one that succeeds must report more than kRoomDisk
  // bytes free.
  if (win::GetDiskFreeSpaceExA(nullptr, &free_bytes, nullptr, nullptr) && free_bytes.QuadPart <= kRoomDisk) {
    show_message(kMsgFull, kWordDisk);
    return false;
  }
  if (mem_get_available_for(kRoomMemory) < kRoomMemory) {
    show_message(kMsgFull, kWordMemory);
    return false;
  }
  return true;
}

// Deletes an unlinked icon and everything below it.
void delete_tree(IconId icon) {
  for (int list = ND_LIST_MAIN; list <= ND_LIST_EXIT; ++list) {
    // Each child is unlinked before it is deleted, so the next call finds its successor and the
    // loop ends when the list is empty. Descendants go before their parent.
    while (IconId c = nd_first_child_in(icon, list)) {
      nd_unlink_icon(c);
      delete_tree(c);
    }
  }
  map_forget_attached(icon);
  nd_delete_icon(icon);
}

// The title with its trailing digits replaced by the next free number.
std::string next_numbered_title(IconId icon) {
  std::string base = title_of(icon);
  while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
  // Counting starts from 1, not from the old number: "Page 12" tries "Page 1", then "Page 2",
  // until a title does not conflict.
  for (int n = 1; n < 100000; ++n) {
    std::string t = base + std::to_string(n);
    // The length must stay below ND_TITLE_MAX, which also counts the closing zero of the title
    // buffers.
    if (t.size() < ND_TITLE_MAX && !title_conflicts(icon, t.c_str())) return t;
  }
  // With no usable number the title comes back unchanged.
  return title_of(icon);
}

// The icons of a map's lists and their attached icons in flowline order.
void flow_order(IconId map, std::vector<IconId>* out) {
  // Attached icons come straight after their container. The contents of nested maps are not
  // visited, so an icon inside one is never found by first_in_flow.
  for (int list = map_first_list(map); list <= map_last_list(map); ++list) {
    for (IconId i = map_list_head(map, list); i; i = nd_next_sibling(i)) {
      out->push_back(i);
      if (map_is_container(i))
        for (IconId a = nd_first_child_in(i, ND_LIST_MAIN); a; a = nd_next_sibling(a)) out->push_back(a);
    }
  }
}

IconId first_in_flow(IconId map, const std::vector<IconId>& icons) {
  std::vector<IconId> order;
  flow_order(map, &order);
  // The set makes each lookup cheap; the order of the given icons plays no part, only their order
  // on the flowline.
  const std::unordered_set<IconId> in(icons.begin(), icons.end());
  for (IconId i : order) {
    if (in.contains(i)) return i;
  }
  return 0;
}

std::vector<IconId> set_icons(KeySet set) {
  std::vector<IconId> out;
  // Set entries are numbered from 1, the loop from 0.
  for (int i = 0, n = set_entry_count(set); i < n; ++i)
    out.push_back(static_cast<IconId>(set32_get(set, i + 1)));
  return out;
}

IconId active_map() {
  const MapView* v = map_view_of_window(map_active_window());
  return v ? v->map : 0;
}

// The selected icons shown in the active map window (not the map itself).
std::vector<IconId> active_selection() {
  const IconId map = active_map();
  std::vector<IconId> out;
  if (!map) return out;
  for (IconId i : map_selected_icons()) {
    const IconId k = nd_is_attached(i) ? nd_parent(i) : i;
    // An attached icon is judged by where its container stands. The map itself, and icons attached
    // directly to it, are left out.
    if (i != map && k != map && nd_flowline_owner(k) == map) out.push_back(i);
  }
  return out;
}

void place_linked(IconId placed, win::HWND window, bool at_point) {
  map_select_icon(placed);
  // A container gets its title list in the window before the icon is redrawn.
  if (map_is_container(placed)) map_list_add(window, placed);
  if (nd_is_attached(placed)) map_scroll_list_to_icon(window, placed);
  mark_icon_inserted(placed, at_point);
  map_redraw_icon(placed);
  nd_mark_changed(placed);
}

IconId place(win::HWND window, int position, IconId parent, int list, int16_t type, IconId* icon, bool record,
             bool at_point) {
  // Read before *icon is overwritten: zero means a new icon is to be made, anything else is an
  // existing icon to be linked. On success *icon holds the placed icon either way.
  const bool fresh = !*icon;
  if (fresh && !room_for_new_icon()) return 0;
  // Done before the link changes the layout, while the marks still stand where they were drawn.
  mark_invalidate_in(window);
  const IconId placed = map_create_icon_at(position, parent, list, type, *icon);
  if (!placed) return 0;
  *icon = placed;
  // An icon brought in from elsewhere may bear a title already used in this file, so it is renamed
  // to a unique one.
  if (!fresh) {
    const std::string t = title_of(placed);
    if (!t.empty() && title_conflicts(placed, t.c_str())) {
      char unique[ND_TITLE_MAX] = {};
      std::snprintf(unique, sizeof unique, "%s", t.c_str());
      title_unique(nd_id_file(placed), unique, sizeof unique);
      title_rename_icon(placed, unique);
    }
  }
  place_linked(placed, window, at_point);
  // A new icon is always recorded as an action; an existing one only when the caller asks, so a
  // caller that records its own action passes false.
  if (fresh || record) {
    EditAction a;
    a.kind = ACT_NEW_ICON;
    a.window = window;
    a.window_kind = MAP_WINDOW_KIND;
    const MapView* v = map_view_of_window(window);
    a.map = a.first_map = v ? v->map : 0;
    a.icon = placed;
    a.flags = ACT_FLAG_FILLED;
    // Under a framework that is not the window's own map, the action records the framework's
    // parent instead of the framework.
    IconId p = parent;
    if (nd_icon_type(p) == ND_FRAMEWORK && p != a.map) p = nd_parent(p);
    a.new_parent = p;
    cmd_do_action(&a);
  }
  return placed;
}

// A placed attached icon: a new response that needs its type asks for it
// (or tells the caller), any other copies its attributes from the icon
// before it. True when the type dialog was opened.
bool settle_attached(IconId placed, bool do_not_open, int* needs_type) {
  // Icons that are not attached have no such attributes, so nothing is done and the caller redraws
  // at once.
  if (!nd_is_attached(placed)) return false;
  const bool response = nd_icon_type(nd_parent(placed)) == ND_INTERACTION;
  bool opened = false;
  if (response && map_response_needs_type(placed)) {
    ans_reset_response_attrs(placed, 0);
    // The type is only reported here. The result stays false, so the caller still updates the
    // window.
    if (do_not_open) {
      if (needs_type) *needs_type = 1;
    } else {
      map_response_type_dialog(placed);
      opened = true;
    }
  } else if (IconId before = nd_prev_sibling(placed)) {
    // A new response thus behaves like its neighbour, for example with the same branch.
    ans_copy_attrs(before, placed);
  } else {
    ans_reset_response_attrs(placed, 0);
  }
  if (response) ex_default_response_area(placed, nd_icon_subtype(placed) == ANS_BUTTON_RESPONSE);
  // True tells the caller to skip its UpdateWindow, the type dialog having been opened.
  return opened;
}

}  // namespace

IconId map_create_icon_at(int position, IconId parent, int list, int16_t type, IconId icon) {
  // An icon passed in keeps its title and attributes and is only linked; a new one gets a title
  // and, once linked, its defaults.
  const bool fresh = !icon;
  if (fresh) {
    // Wait and navigate icons start with an empty title, all others with the untitled string.
    const std::string title = type == ND_WAIT || type == ND_NAVIGATE ? "" : string_resource(kStrUntitled);
    icon = nd_create_icon(nd_id_file(parent), type, title.c_str(), 0);
    if (!icon) {
      show_message(kMsgNoIcon);
      return 0;
    }
  }
  nd_link_at(icon, parent, list, position);
  if (fresh) map_new_icon_defaults(icon);
  return icon;
}

void map_new_icon_defaults(IconId icon) {
  struct Setting {
    IconAttrKey key;
    int32_t value;
  };
  // Every value goes to the icon passed in, so the switch below only lists key and value pairs.
  auto set = [icon](std::initializer_list<Setting> settings) {
    for (const Setting& s : settings) nd_set_attr(icon, s.key, s.value);
  };
  // Shared by display and sprite icons, the latter adding settings of its own first.
  auto display = [&] { set({{0x0000000A, 0}, {0x00000005, 5}}); };
  switch (nd_icon_type(icon)) {
    case ND_DISPLAY:
      display();
      break;
    case ND_INTERACTION:
      set({{0x00000005, 5},
           {0x02070204, 1},
           {0x00000007, 2},
           {0x02070308, 1},
           {0x02070102, 1},
           {0x00000004, 0},
           {0x02080780, 0},
           {0x02070001, 0},
           {0x0000000A, 0},
           {0x02080001, 0}});
      nd_put_str(icon, 10, string_resource(kStrReturn).c_str());
      break;
    case ND_WAIT:
      set({{0x02000780, 0}, {0x02000640, 1}, {0x02000520, 1}, {0x02000410, 0}});
      break;
    case ND_MOVIE:
      set({{0x00000005, 5},
           {0x02050318, 1},
           {0x0204000F, 1},
           {0x02050204, 0},
           {0x02060640, 0},
           {0x02060430, 0},
           {0x020505E0, 3},
           {0x02050102, 0}});
      map_set_expr_number(icon, 1017, 1);
      map_set_expr_number(icon, 1014, 1);
      break;
    case ND_SOUND:
      set({{0x02020430, 1}});
      map_set_expr_number(icon, 1022, 1);
      break;
    case ND_VIDEO:
      set({{0x02010338, 3},
           {0x020106C0, 1},
           {0x02000410, 1},
           {0x02000640, 1},
           {0x02000520, 1},
           {0x02000780, 1}});
      break;
    case ND_NAVIGATE:
      // The default depends on the icon's file: 1 in a library, 0 elsewhere.
      nd_set_attr(icon, kAttrNavigateLibrary, nd_file_is_library(nd_id_file(icon)) ? 1 : 0);
      break;
    case ND_SPRITE: {
      nd_set_attr(icon, 0x02070470, 4);
      const uint8_t zero[4] = {0, 0, 0, 0};
      const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0x00};
      nd_put_block(icon, 79, zero, sizeof zero);
      nd_put_block(icon, 80, white, sizeof white);
      display();
      break;
    }
    case ND_GUIDE:
      break;
    case 2:
    case ND_ERASE:
    case 5:
    case ND_MAP:
    case ND_CALC:
    case ND_FRAMEWORK:
      nd_set_attr(icon, 0x00000007, 1);
      break;
    default:
      break;
  }
}

bool map_response_needs_type(IconId icon) {
  const IconId k = nd_parent(icon);
  if (!k || nd_icon_type(k) != ND_INTERACTION || nd_child_list_of(k, icon) != ND_LIST_MAIN) return false;
  // Only the response in the first visible row counts: with the list scrolled by 3, that is
  // sibling 4. One whose subtype is already set never asks.
  return nd_sibling_index(icon) == map_attached_top(k) + 1 && nd_icon_subtype(icon) == 0;
}

IconId map_place_icon(win::HWND window, int position, IconId parent, int list, int16_t type, IconId* icon,
                      bool record) {
  return place(window, position, parent, list, type, icon, record, false);
}

IconId map_drop_at_point(win::HWND window, int16_t type, win::POINT point, IconId* icon, bool record) {
  const MapView* v = map_view_of_window(window);
  if (!v) return 0;
  // Clears the old selection first, so that afterwards only the dropped icon is selected. It stays
  // cleared even when the drop is refused.
  map_deselect_all(window);
  // A new icon does not exist yet, so its type is tested; an existing one is asked directly.
  const bool container =
      *icon ? map_is_container(*icon) : type == ND_INTERACTION || type == ND_DECISION || type == ND_FRAMEWORK;
  IconId parent = 0;
  int position = 0, list = 0;
  map_drop_place(*v, container, point, &parent, &position, &list);
  if (!parent) return 0;
  // A map dropped into itself would make a loop in the tree.
  if (*icon && (parent == *icon || nd_is_within(parent, *icon))) return 0;
  const IconId placed = place(window, position, parent, list, type, icon, record, false);
  if (!placed) return 0;
  if (!settle_attached(placed, false, nullptr)) win::UpdateWindow(window);
  return placed;
}

int map_drop_at_paste_hand(MapDropRequest* r) {
  IconId parent = 0;
  int list = 0;
  const int position = mark_get_place(MARK_PASTE, &parent, &list);
  win::HWND window = mark_window(MARK_PASTE);
  // Position 0 means there is no paste place; positions in a list count from 1.
  if (!position || !window) return 0;
  // As in map_drop_at_point, an icon may not go into itself or below itself, which would make a
  // loop in the tree.
  if (r->icon && (parent == r->icon || nd_is_within(parent, r->icon))) return 0;
  const bool fresh = !r->icon;
  const IconId placed = place(window, position, parent, list, r->type, &r->icon, r->record, true);
  if (!placed) return 0;
  if (!settle_attached(placed, r->do_not_open, r->needs_type)) win::UpdateWindow(window);
  if (fresh) map_new_icon_defaults(placed);
  return 1;
}

void map_cycle_branch(IconId icon) {
  const bool path = nd_is_decision_path(icon);
  // The highest value in the cycle: a decision path runs 0 to 1, a response 0 to 2, a perpetual
  // response 0 to 3.
  const int highest = path ? 1 : nd_get_attr(icon, kAttrPerpetual) ? 3 : 2;
  const int type = nd_icon_subtype(icon);
  int next = nd_get_attr(icon, kAttrBranch) + 1;
  // Hot spots and hot objects with a fixed area skip value 2. From 1 a perpetual one goes to 3;
  // one that is not perpetual passes its limit of 2 and wraps to 0.
  if (!path && (type == ANS_HOT_SPOT || type == ANS_HOT_OBJECT) && nd_get_attr(icon, kAttrFixedArea) &&
      next == 2)
    next = 3;
  if (next > highest) next = 0;
  nd_set_attr(icon, kAttrBranch, next);
  nd_mark_changed(icon);
  map_redraw_branches(nd_parent(icon));
  // A piece that is running takes up the new branch too, not only the stored icon.
  set_engine_branch_bits(icon, next);
  // The change is not recorded as an action, so an older Undo is dropped rather than run on top of
  // it.
  cmd_forget_undo();
}

void map_cycle_status(IconId icon) {
  const int type = nd_icon_subtype(icon);
  // Cycles 0, 1, 2 and back to 0.
  int next = (nd_get_attr(icon, kAttrStatus) + 1) % 3;
  // A fixed-area hot spot or hot object is held at status 0.
  if ((type == ANS_HOT_SPOT || type == ANS_HOT_OBJECT) && nd_get_attr(icon, kAttrFixedArea)) next = 0;
  nd_set_attr(icon, kAttrStatus, next);
  nd_mark_changed(icon);
  map_redraw_status_cell(icon);
  cmd_forget_undo();
}

void map_select_all_attached(IconId container) {
  for (IconId a = nd_first_child_in(container, ND_LIST_MAIN); a; a = nd_next_sibling(a)) map_select_icon(a);
}

bool map_confirm_attached_selection(int operation) {
  const MapView* view = map_view_of_window(map_command_window());
  const IconId map = view ? view->map : 0;
  // Without a map in the command window there is nothing to ask about, so the operation may go on.
  if (!map) return true;
  for (int list = map_first_list(map); list <= map_last_list(map); ++list) {
    for (IconId k = map_list_head(map, list); k; k = nd_next_sibling(k)) {
      if (!map_is_container(k)) continue;
      int total = 0, selected = 0, shown_unselected = 0;
      for (IconId a = nd_first_child_in(k, ND_LIST_MAIN); a; a = nd_next_sibling(a)) {
        ++total;
        if (map_icon_selected(a))
          ++selected;
        else if (map_attached_column(a))
          ++shown_unselected;
      }
      // Also passes over a container with no attached icons, where both counts are 0.
      if (selected == total) continue;
      // Here the container itself is selected, so its attached icons go with it: the user either
      // lets all of them be selected or the operation stops.
      if (operation != 2 && operation != 35 && map_icon_selected(k)) {
        if (show_message(kMsgCannotCut) != 1) return false;
        map_select_all_attached(k);
        continue;
      }
      // An unselected icon in view makes the partial selection plain, so no question is asked.
      if (shown_unselected > 0) continue;
      std::string t = title_of(k);
      // Long titles are cut for the message: 30 characters become the first 21 and "...".
      if (t.size() >= 21) t = t.substr(0, 21) + "...";
      const int type = nd_icon_type(k);
      const int kind = type == ND_INTERACTION ? 1 : type == ND_DECISION ? 2 : type == ND_FRAMEWORK ? 3 : 0;
      const int op = operation == 1 ? 4 : operation == 2 ? 5 : operation == 4 ? 6 : 7;
      const int answer = show_message(kMsgPartlySelected, kind, op, t.c_str(), total, selected);
      if (answer == 2) return false;  // Cancel
      // Any answer but 1 and 2 goes on with the selection as it stands.
      if (answer == 1) map_select_all_attached(k);
    }
  }
  return true;
}

void map_scroll_list_to_icon(win::HWND, IconId icon) {
  if (!nd_is_attached(icon)) return;
  const IconId k = nd_parent(icon);
  // The title list shows five rows, so with five icons or fewer there is nothing to scroll.
  if (!window_showing(k) || nd_child_list_count(k, ND_LIST_MAIN) <= 5) return;
  const int top = map_attached_top(k);
  // The icon's row in the list as scrolled now; 1 to 5 means it is already in view.
  const int c = nd_sibling_index(icon) - top;
  if (c >= 1 && c <= 5) return;
  // Scrolls just far enough. From top 0, icon 8 gives top 3 and lands in row 5; from top 6, icon 4
  // gives top 3 and lands in row 1.
  map_set_attached_top(k, top + (c > 5 ? c - 5 : c - 1));
  map_redraw_icon_symbol(win::HWND(), k);
}

void map_unlink_for_move(IconId icon) {
  // The engine hears of the icon while it is still linked in its old place.
  notice_going(icon);
  drop_saved();
  // The response's data and attributes are copied before the unlink, for map_undo_move. Other
  // icons leave the slot empty.
  if (nd_is_attached(icon)) {
    g_saved.icon = icon;
    g_saved.data = nd_data_copy(icon);
    g_saved.size = g_saved.data ? mem_get_size(g_saved.data) : 0;
    nd_save_response_attrs(icon, &g_saved.attrs);
  }
  // The redraw and the marks must come before the unlink: the window is found through the icon's
  // parent.
  map_redraw_icon(icon);
  mark_invalidate_in(window_showing(icon));
  if (nd_is_attached(icon)) {
    const IconId k = nd_parent(icon);
    const int n = nd_child_list_count(k, ND_LIST_MAIN);
    // Keeps the five rows filled after one icon goes. With 8 icons the top may be at most 2,
    // leaving the 7 that remain to show rows 3 to 7.
    map_set_attached_top(k, std::min(map_attached_top(k), std::max(n - 6, 0)));
  }
  nd_unlink_icon(icon);
}

namespace {
void link_moved(IconId icon, int position, IconId parent, int list, bool keep_attrs) {
  nd_link_at(icon, parent, list, position);
  nd_mark_changed(icon);
  // keep_attrs is true only when an undo has restored the saved attributes; copying from a
  // neighbour would overwrite them.
  if (!keep_attrs) {
    if (hangs_on_branching(icon)) {
      if (IconId before = nd_prev_sibling(icon))
        ans_copy_attrs(before, icon);
      else
        ans_reset_response_attrs(icon, 0);
    } else {
      // Off a branching container the icon has no use for response data, so it is deleted.
      ans_delete_icon_data(icon, 0);
    }
  }
  // Runs after the link, since the row is worked out from the icon's new place among its siblings.
  if (nd_is_attached(icon)) map_scroll_list_to_icon(win::HWND(), icon);
  map_redraw_icon(icon);
  if (map_response_needs_type(icon)) map_response_type_dialog(icon);
  notice(kNoticeChanged, icon);
}
}  // namespace

namespace {
// An icon's own back-pointer lists, as a target of references.
struct KeptLists {
  // Copies owned by this object, in the order of kTags; an empty handle means the icon had no such
  // list.
  win::HGLOBAL blocks[2] = {};
  static constexpr int16_t kTags[2] = {BK_TAG_ICON, BK_TAG_ICON_VARS};
  ~KeptLists() {
    for (win::HGLOBAL h : blocks)
      if (h) mem_free(h);
  }
  // An absent list is no failure; false means that a list exists but could not be copied. Call
  // once, before the icon's data is replaced.
  bool take(IconId icon) {
    for (int i = 0; i < 2; ++i)
      if (nd_get_len(icon, kTags[i]) > 0 && !(blocks[i] = nd_get_hand(icon, kTags[i]))) return false;
    return true;
  }
  bool put_back(IconId icon) {
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
      // A list that was absent when taken is deleted, so that an older one brought back with the
      // saved data does not stay.
      const int r =
          blocks[i] ? nd_put_hand(icon, kTags[i], blocks[i],
                                  static_cast<uint16_t>(std::min<uint32_t>(mem_get_size(blocks[i]), 0xFFFF)))
                    : nd_delete_block(icon, kTags[i]);
      if (r != 0) ok = false;
    }
    return ok;
  }
};

// The icons the moved icon referred to before (`before`) and now learn of
// the change. Should that stop part-way, the file's lists are made again
// from the icons themselves; false either way, so that the caller reports
// it rather than claim a clean move.
bool refresh_after_move(IconId icon, HandleArray* before) {
  const bool ok = bk_refresh_icon_refs(icon, before);
  // Freed on success and failure alike: the caller must not use or free it after this call.
  wbs_free(before);
  if (!ok) {
    // Made again from the icons, so the lists do not stay half changed after the failure.
    bk_rebuild_file(nd_id_file(icon));
    show_message(kMsgFull, kWordMemory);
  }
  return ok;
}
}  // namespace

void map_link_moved(IconId icon, int position, IconId parent, int list) {
  // The second half of a move begun with map_unlink_for_move. Attributes are copied from the new
  // neighbour, reset or deleted, never kept.
  link_moved(icon, position, parent, list, false);
}

int map_move_icon(EditAction* a) {
  const MapView* v = map_view_of_window(a->window);
  const IconId icon = a->icon;
  if (!v || !icon || !nd_parent(icon)) return 0;
  // The origin is recorded on the first run only; an action that already carries one keeps it, and
  // map_undo_move returns the icon there.
  if (!a->old_parent) {
    a->old_parent = nd_parent(icon);
    a->place[0] = static_cast<int16_t>(nd_child_list_of(a->old_parent, icon));
    a->place[1] = static_cast<int16_t>(nd_sibling_index(icon));
  }
  IconId parent = 0;
  int position = 0, list = 0;
  map_drop_place(*v, map_is_container(icon), a->point, &parent, &position, &list);
  if (!parent) return 0;
  // A map or framework moved into itself, or into a map within it, would
  // make a loop in the tree: the flowline stays as it was.
  if (parent == icon || nd_is_within(parent, icon)) return 0;
  // The drop place was found with the icon still in its list. Moving from 2 to 5 in one list, the
  // unlink shifts the later icons down, so it is linked at 4.
  if (parent == a->old_parent && list == a->place[0] && position > a->place[1]) --position;
  // A response moved off its interaction gives up its response data: the
  // icons that data referred to forget it.
  HandleArray before;
  // Collected before anything changes, so a failure here leaves the map as it was.
  if (!ref_collect_icon_refs(icon, &before)) return 0;
  map_unlink_for_move(icon);
  link_moved(icon, position, parent, list, false);
  const bool refreshed = refresh_after_move(icon, &before);
  a->new_parent = parent;
  a->new_list = static_cast<int16_t>(list);
  a->new_position = static_cast<int16_t>(position);
  mark_icon_moved(a->old_parent, a->place[0], a->place[1], parent, list, position);
  tbar_mark_stale(0);
  // When only the refresh fails the result is 0, yet the icon stays in its new place.
  return refreshed ? 1 : 0;
}

int map_undo_move(EditAction* a) {
  const IconId icon = a->icon;
  if (!icon || !a->old_parent || !nd_is_valid_icon(a->old_parent)) return 0;
  // The references it holds now, so that those its saved data brings back
  // are learnt again by the icons they name.
  HandleArray before;
  if (!ref_collect_icon_refs(icon, &before)) return 0;
  // Its back-pointer lists as they are now: the saved data holds them as
  // they were at the move, and referrers may have come or gone since.
  KeptLists lists;
  if (!lists.take(icon)) {
    wbs_free(&before);
    return 0;
  }
  // Takes ownership out of the global slot, because map_unlink_for_move below drops whatever the
  // slot holds.
  SavedResponse saved = g_saved;
  g_saved = {};
  // A record of some other icon is no use here; the icon then goes back with attributes copied
  // from its neighbour or reset.
  if (saved.icon != icon) {
    if (saved.data) mem_free(saved.data);
    saved = {};
  }
  const IconId from = nd_parent(icon);
  const int from_list = nd_child_list_of(from, icon), from_position = nd_sibling_index(icon);
  map_unlink_for_move(icon);
  // The unlink saved the response as it stood at the place being undone, which nothing needs.
  drop_saved();
  // Linked in its old place for a moment only, so that the data and response attributes are
  // restored under the old parent. link_moved then links it again with the redraw and notices.
  nd_link_at(icon, a->old_parent, a->place[0], a->place[1]);
  bool restored = false;
  if (saved.data) {
    // Both parts must succeed; otherwise link_moved sets the attributes afresh.
    restored = nd_data_store(icon, saved.data) == 0 && nd_restore_response_attrs(icon, saved.attrs);
    mem_free(saved.data);
  }
  // Must follow nd_data_store, whose saved data would otherwise leave the older lists in force.
  const bool lists_kept = lists.put_back(icon);
  nd_unlink_icon(icon);
  link_moved(icon, a->place[1], a->old_parent, a->place[0], restored);
  const bool refreshed = refresh_after_move(icon, &before);
  // The same report as in map_move_icon with the two ends exchanged.
  mark_icon_moved(from, from_list, from_position, a->old_parent, a->place[0], a->place[1]);
  tbar_mark_stale(0);
  if (lists_kept && refreshed) return 1;
  // The icon is back, but not cleanly: no Undo runs from this state.
  cmd_forget_undo();
  return 0;
}

void map_clear_icon(IconId icon) {
  map_deselect_icon(icon);
  // The marks are told while the icon still has its place on the flowline.
  mark_icons_deleted({icon});
  map_unlink_for_move(icon);
  // The icon is about to be deleted, so the response data saved by the unlink is of no use.
  drop_saved();
  delete_tree(icon);
}

void map_delete_moved_icon(IconId icon) {
  map_clear_icon(icon);
  cmd_forget_undo();
}

IconId map_can_group() {
  const std::vector<IconId> sel = active_selection();
  if (sel.empty()) return 0;
  // The first icon in flowline order is both the start of the run and the result.
  const IconId first = first_in_flow(active_map(), sel);
  // An attached icon can be grouped only by itself; with others selected the answer is no.
  if (nd_is_attached(first)) return sel.size() == 1 ? first : 0;
  // The run of selected siblings from the first must hold the whole
  // selection, less the attached icons of selected containers.
  size_t covered = 0;
  for (IconId i = first; i && map_icon_selected(i); i = nd_next_sibling(i)) {
    ++covered;
    if (!map_is_container(i)) continue;
    for (IconId a = nd_first_child_in(i, ND_LIST_MAIN); a; a = nd_next_sibling(a)) {
      // Selected attached icons are part of the selection and must be counted. An unselected one
      // refuses the group only if it shows in the title list.
      if (map_icon_selected(a)) {
        ++covered;
      } else if (map_attached_column(a)) {
        return 0;
      }
    }
  }
  // A gap stops the run early: with A and C selected but not B between them, 1 of 2 icons is
  // covered and the answer is 0.
  return covered == sel.size() ? first : 0;
}

IconId map_ungroup_target(const EditAction* a) {
  IconId first = 0;
  // An action's own saved set goes before the present selection, which may have changed since.
  if (a && a->saved && set_entry_count(a->saved)) {
    first = first_in_flow(a->map, set_icons(a->saved));
  } else {
    const std::vector<IconId> sel = active_selection();
    first = sel.empty() ? 0 : first_in_flow(active_map(), sel);
  }
  if (!first || nd_icon_type(first) != ND_MAP) return 0;
  // An attached map fills one place in its container, so exactly one icon must be able to replace
  // it: a calculation made from the map's own code, or a single child that is not a container.
  if (nd_is_attached(first)) {
    const int n = nd_child_count(first);
    const bool calc_only = n == 0 && nd_get_len(first, kTagCalc) > 0;
    const bool single = n == 1 && !map_is_container(nd_first_child(first));
    if (!calc_only && !single) return 0;
  }
  return first;
}

bool map_ungroup_is_empty(const EditAction* a) {
  const IconId t = map_ungroup_target(a);
  return t && !nd_first_child(t) && nd_get_len(t, kTagCalc) == 0;
}

int map_group(EditAction* a) {
  FlowlineMark marks[3];
  // A copy of the marks as they stand, which the failure path puts back.
  mark_copy_all(marks);
  const std::vector<IconId> icons = set_icons(a->saved);
  const IconId e = first_in_flow(a->map, icons);
  if (!e) return 0;
  // A structural edit: the windows' drawing waits for the layout to settle,
  // and the containers that go into the new map lose their title lists.
  MuEditBracket bracket(a);
  if (!bracket.open()) {
    show_message(kMsgFull, kWordMemory);
    cmd_forget_undo();
    return 0;
  }
  const IconId parent = nd_parent(e);
  const int list = nd_child_list_of(parent, e);
  const int position = nd_sibling_index(e);
  std::vector<IconId> run;
  const std::unordered_set<IconId> in(icons.begin(), icons.end());
  // The run ends at the first sibling not in the set, or after one icon when that icon is
  // attached.
  for (IconId i = e; i && in.contains(i); i = nd_next_sibling(i)) {
    run.push_back(i);
    if (nd_is_attached(i)) break;
  }
  auto fail = [&] {
    mark_restore_all(marks);
    cmd_forget_undo();
    return 0;
  };
  const IconId group = nd_create_icon(nd_id_file(e), ND_MAP, "", 0);
  if (!group) return fail();
  map_new_icon_defaults(group);
  // The new map takes e's place as a framework page: what led to the page
  // (navigation, links, jumps) leads to the new map.
  const bool page = nd_is_framework_page(e);
  // Read before the references move: their move clears the mark.
  const bool named = nd_get_attr(e, kAttrNamedRef) != 0;
  std::optional<RefReserve> reserve;
  std::vector<BkMoved> moved;
  // Undoes the steps in reverse. The reserve goes first to free memory for moving the references
  // back, and they must leave the group before it is deleted.
  auto unmake = [&] {
    if (reserve) reserve->release();
    bk_move_refs_back(moved, e);
    nd_delete_icon(group);
    return fail();
  };
  if (page) {
    // Held before the first reference moves, so that a failure can be undone.
    reserve.emplace();
    if (!reserve->held() || !bk_move_refs(e, group, &moved)) return unmake();
  }
  nd_mark_changed(e);
  // The icons are about to vanish into the new map, so they and their attached icons leave the
  // selection.
  for (IconId i : run) {
    map_deselect_icon(i);
    if (map_is_container(i))
      for (IconId c = nd_first_child_in(i, ND_LIST_MAIN); c; c = nd_next_sibling(c)) map_deselect_icon(c);
  }
  const int count = static_cast<int>(run.size());
  mark_icons_grouped(parent, list, group, position, count);
  if (nd_group_run(e, count, group) != 0) return unmake();
  // Nothing after this point calls unmake, so the memory is no longer needed.
  reserve.reset();
  // The response data belongs to the place on the container, now held by the group; e has become
  // an ordinary flowline icon and gives it up.
  if (hangs_on_branching(group)) {
    ans_copy_response(e, group);
    ans_delete_icon_data(e, 1);
    notice_going(e);
  }
  std::string title;
  // A title already in the action wins, such as the one map_ungroup stored there. Otherwise
  // several icons get the untitled string and a single one lends its title.
  if (a->old_text[0]) {
    title = a->old_text;
  } else if (count > 1) {
    title = string_resource(kStrUntitled);
  } else {
    title = title_of(e);
    // Renamed before the group takes the old title, so the two do not clash: "Quiz" becomes
    // "Quiz1" inside a map called "Quiz".
    if (named) title_rename_icon(e, next_numbered_title(e).c_str());
  }
  title_rename_icon(group, title.c_str());
  a->icon = group;
  a->count = static_cast<int16_t>(count);
  map_select_icon(group);
  notice(kNoticeChanged, group);
  // The title is edited in the window as it is drawn now.
  bracket.close();
  map_title_edit_selection();
  return 1;
}

namespace {
// Joins the map's calculation before the child's and stores it for the
// child, whose back-pointers then follow its new code; false on a compile
// error or when they cannot, the child's block unchanged.
bool merge_calculation(IconId map, IconId child) {
  auto text_of = [](IconId icon) {
    std::string out;
    win::HGLOBAL code = nd_get_hand(icon, kTagCalc);
    if (!code) return out;
    if (win::HGLOBAL text = ev_code_to_text(icon, code)) {
      // Copied into the string before the block is unlocked and freed.
      out = static_cast<const char*>(mem_lock(text));
      mem_unlock(text);
      mem_free(text);
    }
    mem_free(code);
    return out;
  };
  const std::string mine = text_of(map), theirs = text_of(child);
  std::string joined = mine;
  // The map's lines run first, then the child's, with a line break only when both have text.
  if (!theirs.empty()) joined += (joined.empty() ? "" : "\r\n") + theirs;
  return iprop_set_expression_text(child, joined.empty() ? nullptr : joined.c_str(), kTagCalc, 1) == 0;
}

// Gives the child the calculation it held before a merge, and its
// back-pointers follow: every entry is set from what it holds now, which
// also mends a refresh that stopped part-way.
void put_code_back(IconId child, win::HGLOBAL code, int32_t has_code) {
  HandleArray now;
  // Collected before the code changes, so the refresh can also reach icons that only the merged
  // code names.
  const bool collected = ref_collect_icon_refs(child, &now);
  // No block means the child had no calculation before the merge, so the merged one is deleted.
  if (code) {
    nd_put_hand(child, kTagCalc, code, static_cast<uint16_t>(std::min<uint32_t>(mem_get_size(code), 0xFFFF)));
  } else {
    nd_delete_block(child, kTagCalc);
  }
  nd_set_attr(child, 1, has_code);
  nd_set_attr(child, 2, 1);
  if (collected) {
    bk_refresh_icon_refs(child, &now);
    wbs_free(&now);
  }
}
}  // namespace

int map_ungroup(EditAction* a) {
  const IconId target = map_ungroup_target(a);
  if (!target) return 0;
  FlowlineMark marks[3];
  mark_copy_all(marks);
  // A structural edit: the windows' drawing waits for the layout to settle,
  // and the containers that come out of the map get their title lists.
  MuEditBracket bracket(a);
  if (!bracket.open()) {
    show_message(kMsgFull, kWordMemory);
    cmd_forget_undo();
    return 0;
  }
  // Kept in the action: an attached map's first child takes this title below, and map_group uses
  // it when it finds it there.
  std::snprintf(a->old_text, sizeof a->old_text, "%s", title_of(target).c_str());
  notice_going(target);
  nd_mark_changed(target);
  IconId made = 0;
  const bool calc = nd_get_len(target, kTagCalc) > 0;
  if (calc) {
    IconId first = nd_first_child(target);
    // The map's calculation needs a child to carry it. With none, or with a container first, a
    // calculation icon is made for it at position 1 and becomes the heir.
    if (!first || map_is_container(first)) {
      made = nd_create_icon(nd_id_file(target), ND_CALC, string_resource(kStrCalcsFromMap).c_str(), 0);
      if (!made) {
        cmd_forget_undo();
        return 0;
      }
      map_new_icon_defaults(made);
      nd_link_at(made, target, ND_LIST_MAIN, 1);
    }
  }
  // What refers to the map comes to refer to its first child, and what the
  // map holds is given up, before anything moves: a failure puts both back.
  const IconId heir = nd_first_child(target);
  std::vector<BkMoved> moved;
  // These tell fail which steps have begun, so that it undoes only those.
  bool refs_cleared = false, merged = false;
  win::HGLOBAL heir_code = nullptr;
  // Read before the merge can change it; put_code_back restores this value.
  const int32_t heir_has_code = heir ? nd_get_attr(heir, 1) : 0;
  RefReserve reserve;
  auto fail = [&] {
    // Frees the reserve first so that undoing has memory, then takes the steps back in reverse.
    // The made icon goes last, after its references have returned to the map.
    reserve.release();
    if (merged) put_code_back(heir, heir_code, heir_has_code);
    if (heir_code) mem_free(heir_code);
    if (refs_cleared) bk_add_icon_refs(target);
    bk_move_refs_back(moved, target);
    if (made) {
      nd_unlink_icon(made);
      nd_delete_icon(made);
    }
    mark_restore_all(marks);
    cmd_forget_undo();
    return 0;
  };
  if (!reserve.held()) return fail();
  if (heir && !bk_move_refs(target, heir, &moved)) return fail();
  // Set before the call, so that a removal which stops part-way is also put back.
  refs_cleared = true;
  if (!bk_remove_icon_refs(target)) return fail();
  if (calc) {
    // The child's code is copied before the merge overwrites it. A null heir_code afterwards means
    // that it had none.
    if (nd_get_len(heir, kTagCalc) > 0 && !(heir_code = nd_get_hand(heir, kTagCalc))) return fail();
    if (!merge_calculation(target, heir)) return fail();
    // Set before the next step can fail, so that fail gives the child its old code back.
    merged = true;
    // The map's code naming the map was compiled while the map still
    // existed: those references, now the child's, move onto the child.
    if (!bk_move_refs_in({heir}, target, heir)) return fail();
  }
  if (heir_code) mem_free(heir_code);
  // From here on nothing calls fail: the map is taken apart for good.
  reserve.release();
  // Windows open on the map or on maps inside it are closed while it is still in the tree.
  map_close_windows_within(target);
  map_redraw_icon(target);
  // The map's place is read now, before its children join the parent's list.
  const IconId parent = nd_parent(target);
  const int list = nd_child_list_of(parent, target);
  const int position = nd_sibling_index(target);
  const bool attached = hangs_on_branching(target);
  std::vector<IconId> children;
  // Listed beforehand: once ungrouped, following the siblings would run on into the parent's other
  // icons.
  for (IconId c = nd_first_child(target); c; c = nd_next_sibling(c)) children.push_back(c);
  map_deselect_icon(target);
  const IconId first = nd_ungroup_children(target);
  for (IconId c : children) mark_icon_inserted(c, false);
  mark_icons_ungrouped(target, parent, list, position + 1);
  mark_icons_deleted({target});
  if (first && attached) {
    // The first child takes over the map's place on its container, so it inherits the response and
    // the title. This must precede the map's deletion.
    ans_copy_response(target, first);
    title_rename_icon(first, a->old_text);
  }
  nd_unlink_icon(target);
  map_forget_attached(target);
  nd_delete_icon(target);
  for (IconId c : children) map_select_icon(c);
  // For an empty map this is 0 and the count is 0; the result is still 1.
  a->icon = first;
  a->count = static_cast<int16_t>(children.size());
  if (first && attached) notice(kNoticeAttachedChanged, first);
  return 1;
}
