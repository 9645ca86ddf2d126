// Undoable edit actions.
#include "shell/cmdact.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/xv.h"
#include "fileops/clwin.h"
#include "fileops/models.h"
#include "fileops/pending.h"
#include "frame/cache.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/wnd_w.h"
#include "host/ixasset.h"
#include "host/pending.h"
#include "media/pending.h"
#include "shell/clip.h"
#include "shell/mapedit.h"
#include "shell/maplay.h"
#include "shell/maprtype.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/pending_clip.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "toolbox/pending.h"
#include "toolbox/tbdo.h"

namespace {

constexpr int kMsgFull = 22, kWordMemory = 2;
constexpr uint32_t kNoticeChanged = 3;

EditAction g_last;

bool gathers_before(int16_t kind) {
  return kind == ACT_CUT || kind == ACT_COPY || kind == ACT_CLEAR || kind == ACT_GROUP ||
         kind == ACT_UNGROUP || kind == ACT_PALETTE;
}

bool gathers_after(int16_t kind) {
  return kind == ACT_PASTE || (kind >= ACT_UNCUT && kind <= ACT_NEW_ICON) || kind == ACT_MODEL ||
         kind == 17 || kind == 19 || (kind >= 20 && kind <= 22) || kind == ACT_NEW_ICON_KEPT ||
         kind == ACT_MEDIA;
}

// Kinds whose Undo is a Clear (their paste hand stays where it is).
bool undone_by_clear(int16_t kind) {
  return kind == ACT_NEW_ICON || kind == 17 || kind == 19 || kind == 20 || kind == 21 || kind == 22 ||
         kind == ACT_NEW_ICON_KEPT;
}

void free_saved(EditAction* a) {
  if (a->saved) set_free(a->saved);
  if (a->saved2) mem_free(a->saved2);
  if (a->selection) mem_free(a->selection);
  a->saved = {};
  a->saved2 = {};
  a->selection = {};
}

void forget() {
  cb_drop_undo_store();
  free_saved(&g_last);
  g_last = EditAction{};
}

void select_only(const EditAction& a, KeySet set) {
  if (a.window) map_deselect_all(a.window);
  for (int i = 0, n = set_entry_count(set); i < n; ++i)
    map_select_icon(static_cast<IconId>(set32_get(set, i + 1)));
}

int rename(EditAction* a) {
  if (!a->icon || !nd_is_valid_icon(a->icon)) return 0;
  char now[ND_TITLE_MAX] = {};
  title_get(a->icon, now, sizeof now);
  if (title_rename_icon(a->icon, a->old_text) != 0) return 0;
  std::memcpy(a->old_text, now, sizeof now);
  return 1;
}

int perform(EditAction* a) {
  switch (a->kind) {
    case ACT_CUT:
    case ACT_COPY:
    case ACT_CLEAR:
      return cb_copy_selection(a);
    case ACT_UNCUT:
    case ACT_UNCLEAR:
      return cb_undo_remove(a);
    case ACT_PASTE:
      return cb_paste(a, nullptr);
    case ACT_MOVE:
      return map_move_icon(a);
    case ACT_RENAME:
      return rename(a);
    case ACT_GROUP:
      return map_group(a);
    case ACT_UNGROUP:
      if (map_ungroup_is_empty(a)) {
        a->kind = ACT_CLEAR;
        return cb_copy_selection(a);
      }
      return map_ungroup(a);
    case ACT_NEW_ICON:
    case ACT_NEW_ICON_KEPT: {
      uint8_t record[16];
      ex_edit_record_icon(record, a->icon, EX_EDIT_NEW);
      ex_broadcast_edit(kNoticeChanged, record);
      return 1;
    }
    case ACT_MODEL:
      return models_paste(a);
    case ACT_PALETTE:
      return map_palette_action(a);
    case ACT_SPRITE:
      return plugin_insert_sprite_action(a);
    case ACT_MEDIA:
      return medimp_import_action(a);
    default:
      if (a->kind >= ACT_LIB_FIRST && a->kind <= ACT_LIB_LAST) return cllib_carry_out_action(a);
      return 0;
  }
}

// Steps 5 to 7 of carrying out: keep the action as the last one with the
// marks, gather its selection, carry it out and gather what it made.
int keep_and_perform(EditAction* a) {
  // A new action replaces the last one's undo store; only the Undo of a Cut
  // or Clear still needs it.
  if (a->kind != ACT_UNCUT && a->kind != ACT_UNCLEAR) cb_drop_undo_store();
  if (g_last.saved && g_last.saved != a->saved) set_free(g_last.saved);
  if (g_last.saved2 && g_last.saved2 != a->saved2) mem_free(g_last.saved2);
  if (g_last.selection && g_last.selection != a->selection) mem_free(g_last.selection);
  mark_copy_all(a->marks);
  g_last = *a;
  a->saved = {};
  a->saved2 = {};
  a->selection = {};
  if (gathers_before(g_last.kind)) {
    KeySet s = cmd_gather_selection(g_last);
    if (!s) {
      show_message(kMsgFull, kWordMemory);
      forget();
      return 0;
    }
    if (g_last.saved) set_free(g_last.saved);
    g_last.saved = s;
  }
  // Plug-in icons' live instances write what they hold back to their icons
  // first, so that whatever the action copies or moves is up to date.
  ix_release_all();
  if (!perform(&g_last)) {
    forget();
    return 0;
  }
  if (gathers_after(g_last.kind)) {
    KeySet s = cmd_gather_selection(g_last);
    if (g_last.saved) set_free(g_last.saved);
    g_last.saved = s;
  }
  // Library windows of the file show what the action changed.
  const IconId where = g_last.map ? g_last.map : g_last.icon;
  if (nd_is_valid_icon(where)) clwnd_refresh_file(nd_id_file(where));
  const EditAction done = g_last;
  if (g_last.kind == ACT_COPY) forget();
  if (done.window) win::UpdateWindow(done.window);
  return 1;
}

void fill_window_fields(EditAction* a) {
  const int16_t k = a->kind;
  auto from_icon = [a] {
    const IconId owner = nd_flowline_owner(nd_is_attached(a->icon) ? nd_parent(a->icon) : a->icon);
    a->map = owner;
    a->window = map_window_of(owner);
    a->window_kind = a->window ? MAP_WINDOW_KIND : 0;
  };
  if (k == ACT_RENAME || k == ACT_RELINK || k == ACT_LIB_LINK_NAME || k == ACT_LIB_RENAME) {
    from_icon();
  } else if (k == ACT_RELINK_SWAPPED) {
    std::swap(a->icon, a->icon2);
    from_icon();
    a->kind = ACT_RELINK;
    a->window2 = a->window;
  } else if (k == ACT_LIB_FIRST || !(a->flags & ACT_FLAG_FILLED)) {
    if (!a->window) a->window = map_active_window();
    if (!a->map)
      if (const MapView* v = map_view_of_window(a->window)) a->map = v->map;
  }
  if (!a->first_map) a->first_map = a->map;
}

}  // namespace

int16_t cmd_inverse_kind(int16_t kind) {
  switch (kind) {
    case ACT_CUT:
      return ACT_UNCUT;
    case ACT_PASTE:
    case ACT_UNCUT:
      return ACT_CUT;
    // Icons a model or a media import put in did not come from the
    // clipboard: taking them away as a Cut would put them there in place of
    // what the author holds. A Clear keeps them for Undo just the same.
    case ACT_MODEL:
    case ACT_MEDIA:
      return ACT_CLEAR;
    case ACT_CLEAR:
      return ACT_UNCLEAR;
    case ACT_MOVE:
    case ACT_RENAME:
    case 18:
    case ACT_LIB_LINK_NAME:
    case ACT_LIB_RENAME:
      return kind;
    case ACT_UNCLEAR:
    case 17:
    case 19:
    case 20:
    case 21:
    case 22:
    case ACT_NEW_ICON:
    case ACT_NEW_ICON_KEPT:
      return ACT_CLEAR;
    case ACT_GROUP:
      return ACT_UNGROUP;
    case ACT_UNGROUP:
      return ACT_GROUP;
    case 16:
      return 27;
    case 27:
      return 16;
    case ACT_RELINK_SWAPPED:
    case ACT_RELINK:
      return 28;
    case 28:
      return ACT_RELINK;
    case ACT_LIB_UPDATE_RECORDED:
      return ACT_LIB_UPDATE;
    case ACT_LIB_UPDATE:
      return ACT_LIB_UPDATE_RECORDED;
    default:
      return 0;  // Copy, Select All, palette changes, sprite insertion
  }
}

KeySet cmd_gather_selection(const EditAction& a) {
  KeySet set = set_create();
  if (!set) return set;
  const IconId map = a.first_map ? a.first_map : a.map;
  // An action on a library's icons gathers that library's selection.
  const int file = map ? nd_id_file(map) : 0;
  std::vector<IconId> selected;
  if (file && nd_file_is_library(file)) {
    KeySet library = map_selection_set(file);
    for (int i = 1, n = library ? set_entry_count(library) : 0; i <= n; ++i)
      selected.push_back(nd_make_id(file, set16_get(library, i)));
  } else {
    selected = map_selected_icons();
  }
  for (IconId i : selected) {
    const IconId k = nd_is_attached(i) ? nd_parent(i) : i;
    if (i == map || k == map || (map && nd_flowline_owner(k) != map)) continue;
    if (!set32_add(set, static_cast<int32_t>(i))) {
      set_free(set);
      return KeySet();
    }
  }
  return set;
}

int cmd_do_action(EditAction* a) {
  cache_clear();
  tb_forget_undo();
  const bool selection_kind = a->kind == ACT_CUT || a->kind == ACT_COPY || a->kind == ACT_CLEAR;
  if (!(a->flags & ACT_FLAG_FILLED)) {
    // With a library window in front the editing commands act on that
    // library's icons, not on the map that was last active behind it.
    const bool edit_kind = selection_kind || a->kind == ACT_PASTE || a->kind == ACT_SELECT_ALL;
    const win::HWND front = edit_kind && !a->window ? wnd_top_child() : win::HWND();
    const int library = front && cl_is_library_window(front) ? clwnd_file_of_window(front) : 0;
    if (library) {
      a->window = front;
      a->window_kind = 0;
      a->map = nd_make_id(library, MAP_LIBRARY_ROOT);
      if (a->kind == ACT_SELECT_ALL) {
        map_set_selection_library(library);
        map_select_all(front);
        return 1;
      }
    } else {
      a->window_kind = map_command_window() ? MAP_WINDOW_KIND : 0;
      if (selection_kind && a->window_kind == MAP_WINDOW_KIND && !map_confirm_attached_selection(a->kind))
        return 0;
    }
  } else if (selection_kind && a->first_map) {
    const std::vector<uint32_t> selected = map_selected_icons();
    for (IconId i : selected) {
      if (nd_parent(i) == a->first_map && map_is_container(i)) map_select_all_attached(i);
    }
  }
  fill_window_fields(a);
  if (a->kind == ACT_SELECT_ALL) {
    map_select_all(map_active_window());
    return 1;
  }
  return keep_and_perform(a);
}

void cmd_undo() {
  if (!g_last.kind) return;
  EditAction a = g_last;
  a.sign = -128;
  cache_clear();
  const int16_t kind = a.kind;
  if (kind != ACT_LIB_UPDATE_RECORDED && kind != ACT_LIB_UPDATE && a.window_kind == MAP_WINDOW_KIND &&
      a.map && nd_is_valid_icon(a.map))
    a.window = map_open_window(a.map, win::HWND());
  FlowlineMark marks[3];
  std::copy(std::begin(a.marks), std::end(a.marks), marks);
  if (kind == ACT_MOVE) {
    ix_release_all();
    if (!map_undo_move(&a)) return;
    // Undo again puts the move back: the record now runs the other way.
    std::swap(a.old_parent, a.new_parent);
    std::swap(a.place[0], a.new_list);
    std::swap(a.place[1], a.new_position);
    mark_restore_all(marks);
    mark_copy_all(a.marks);
    g_last = a;
    return;
  }
  const int16_t inverse = cmd_inverse_kind(kind);
  if (!inverse) return;
  a.kind = inverse;
  if (gathers_before(inverse)) select_only(a, a.saved);
  if (!keep_and_perform(&a)) return;
  if (undone_by_clear(kind)) {
    FlowlineMark now[3];
    mark_copy_all(now);
    marks[MARK_PASTE] = now[MARK_PASTE];
  }
  mark_restore_all(marks);
}

bool cmd_can_undo() {
  return g_last.kind != 0;
}

void cmd_forget_undo() {
  forget();
}

const EditAction& cmd_last_action() {
  return g_last;
}
