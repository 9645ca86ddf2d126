// The display open for editing: opening, loading, committing, storing,
// suspending and the state queries (see image.h).
#include "toolbox/image.h"

#include <cstring>
#include <vector>

#include "display/objpig.h"
#include "display/pigdraw.h"
#include "display/pigfmt.h"
#include "display/pigobjs.h"
#include "display/pigutil.h"
#include "display/rlist.h"
#include "display/screen_w.h"
#include "display/sim.h"
#include "engine/exedit.h"
#include "engine/exerase.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/exwind.h"
#include "expr/embed.h"
#include "fileops/cldisp.h"
#include "fileops/cllink.h"
#include "fileops/clupdate.h"
#include "fileops/oserr.h"
#include "fileops/pending.h"
#include "frame/cache.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/wbs.h"
#include "media/medstored.h"
#include "shell/cmdact.h"
#include "shell/debug.h"
#include "shell/maputil.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/ref.h"
#include "toolbox/pending.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbshape.h"
#include "toolbox/tbtools.h"
#include "toolbox/tbwind.h"

namespace {

constexpr int16_t kPlaceTag = 5;
constexpr int16_t kSizeTag = 75;
constexpr int16_t kMediaTag = 2000;
constexpr int16_t kMediaCompanion = 2000;  // a media block's companion is at tag + 2000
// Media locations are kept under the icon's free tags.
constexpr int16_t kFreeTagFirst = 1700;
constexpr int16_t kFreeTagLast = 1999;
constexpr IconAttrKey kPictureFlag = 0x2030308;
constexpr int16_t kPictureRecordType = 52;
constexpr int32_t kEditorLayer = 0x100000;
// Error numbers shown in message 44 and 92.
constexpr int kErrMemory = 8;
constexpr int kErrWrite = 112;

#pragma pack(push, 2)
// The one object that stands for a display linked to a library entry.
struct LinkedPlaceholder {
  DisplayObject head;
  uint32_t icon;
  uint32_t library_icon;
  RecordId record;
  uint8_t spare[10];
};
#pragma pack(pop)
static_assert(sizeof(LinkedPlaceholder) == 76);

ImgEditState g{};
SimSavedState g_saved_view{};
HandleArray g_refs{};
bool g_refs_made = false;
std::vector<ExObjectState> g_saved_states;
// The corner of the suspended display's recorded bounds as the edit left
// it, and how far that corner had moved when the edit resumed (an import
// reaching above or left of the display's objects moves it).
bool g_suspended_corner_known = false;
win::POINT g_suspended_corner{};
win::POINT g_resume_shift{};

void clear_state() {
  const int16_t count = g.suspend_count;
  const uint32_t suspended = g.suspended;
  const bool reshow = g.reshow;
  g = ImgEditState{};
  g.suspend_count = count;
  g.suspended = suspended;
  g.reshow = reshow;
  if (g_refs_made) wbs_free(&g_refs);
  g_refs_made = false;
}

uint32_t shown_icon_for(uint32_t icon) {
  const uint32_t showing = ex_current_icon();
  if (showing && showing != icon && cl_linked_library_icon(showing) == icon) return showing;
  return icon;
}

bool in_library(uint32_t icon) {
  return nd_is_within(icon, nd_make_id(nd_id_file(icon), 2));
}

bool read_point(uint32_t icon, int16_t tag, win::POINT* out) {
  NdPoint p{};
  if (!nd_get_len(icon, tag) || !nd_get_point(icon, tag, &p)) return false;
  *out = win::POINT{p.x, p.y};
  return true;
}

void send_all(DisplayList* list, int32_t code, DisplayMessageArgs* args) {
  if (!list->memory || !dml_lock(list)) return;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) dobj_send(o, code, args);
  dml_unlock(list);
}

void free_edit_objects(DisplayList* list) {
  send_all(list, DM_REMOVE, nullptr);
  dml_free(list);
  *list = DisplayList{};
}

// Loading failed: everything made is dropped and the author told why.
int fail_open(int word, const char* text) {
  clear_state();
  tb_destroy_toolbox();
  if (word == 1)
    show_message(44, 1, text ? text : "");
  else
    show_message(44, word);
  return 0;
}

int open_failure_word(int result, const char** text) {
  switch (result) {
    case 14:
    case PIG_ERR_TOO_MANY:
      return 2;
    case 15:
      if (rm_last_error()) {
        *text = oserr_error_text(rm_last_error());
        return 1;
      }
      return 3;
    case 23:
    case 24:
      *text = oserr_error_text(8008);
      return 1;
    case 25:
      *text = oserr_error_text(8011);
      return 1;
    default:
      *text = oserr_error_text(kErrMemory);
      return 1;
  }
}

void prepare_objects(DisplayList* list, uint32_t icon) {
  // Shapes are edited through the shape tools' message functions: their
  // own handles, feedback, attributes and undo records.
  tb_install_edit_messages(list);
  // The objects come from the picture selected, as pasted ones do; a
  // display opens with nothing selected.
  if (list->memory && dml_lock(list)) {
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
      o->flags = static_cast<uint16_t>(o->flags & ~DOBJ_SELECTED);
    dml_unlock(list);
  }
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.id = icon;
  send_all(list, DM_EDIT_BEGIN, &a);
  dobj_clear_args(&a);
  a.id = icon;
  send_all(list, DM_CONTENT_CHANGED, &a);
  bool empty = true;
  if (list->memory && dml_lock(list)) {
    empty = !dml_first(list);
    dml_unlock(list);
  }
  if (empty && nd_get_len(icon, kMediaTag)) g.changed = true;
}

// Writes the picture as the icon's record (img_store_objects); when it is
// not written and `kept_data` is given, the icon's data goes back to it.
int store_picture(uint32_t icon, win::HGLOBAL picture, int file, const win::RECT* offset,
                  win::HGLOBAL kept_data);

// Every text takes what it names by the icon's block numbers into memory,
// where the icon's data no longer matters to it.
void reload_named_blocks(DisplayList* list, uint32_t icon) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.id = icon;
  a.selector = IMG_EDIT_RELOAD;
  send_all(list, DM_EDIT_BEGIN, &a);
}

// Every object is offered the next media number from 2000 on; the blocks
// above the last number taken are stale. Objects whose media kind does not
// take a number (their element is not loaded) keep every block. A text
// stores the code of its embedded expressions under as many numbers as it
// has expressions and hands back the next free one.
bool renumber_media(DisplayList* list, uint32_t icon) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.id = icon;
  send_all(list, DM_CONTENT_CHANGED, &a);
  // The pass below writes from the first number again, over blocks a text
  // may still name by number (one pasted from a display stored before, or
  // one whose numbers could not be put back after a failed store).
  reload_named_blocks(list, icon);
  int32_t number = kMediaTag;
  int media_objects = 0, taken = 0;
  bool stored = true;
  if (list->memory && dml_lock(list)) {
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
      if (pig_conv_kind(o->message) == PIG_KIND_MEDIA) ++media_objects;
      dobj_clear_args(&a);
      a.id = icon;
      a.value2 = number;
      if (dobj_send(o, DM_EDIT_END, &a) > 0) {
        ++number;
        ++taken;
      } else if (a.value2 > number) {
        number = a.value2;
      }
      if (a.selector == IMG_EDIT_NOT_STORED) stored = false;
    }
    dml_unlock(list);
  }
  if (!stored) return false;
  if (taken < media_objects) return true;
  for (int32_t n = number; n <= 0x7FFF - kMediaCompanion && nd_get_len(icon, static_cast<int16_t>(n)); ++n) {
    nd_delete_block(icon, static_cast<int16_t>(n));
    nd_delete_block(icon, static_cast<int16_t>(n + kMediaCompanion));
  }
  return true;
}

// A store of a display that stays open is undone: its texts take their
// blocks into memory again and the icon's data goes back to `kept_data`,
// as its picture knows it.
void undo_store(DisplayList* list, uint32_t icon, win::HGLOBAL kept_data) {
  reload_named_blocks(list, icon);
  if (kept_data) nd_data_store(icon, kept_data);
}

// Frees the icon's picture record that `kept` now replaces. The edit list's
// media objects carried the old items' stored blocks into the new picture,
// so releasing the old one's media would discard the data and location
// blocks the new one shows: those stay.
void free_replaced_record(uint32_t icon, RecordId kept) {
  const RecordId old = nd_graphics_record(icon);
  if (!old || old == kept) return;
  win::HGLOBAL was = rm_get_record(old);
  win::HGLOBAL now = rm_get_record(kept);
  if (was) {
    pig_play_standard_except(was, rm_id_slot(old), icon, now);
    rm_release_record(old, 0);
  }
  if (now) rm_release_record(kept, 0);
  rm_delete_record(old);
  nd_set_attr(icon, ND_ATTR_GRAPHICS_RECORD, 0);
}

// A picture that was not written is dropped with what only it holds: its
// media items came from the icon's stored picture, which the icon keeps, so
// whatever that picture still names stays (all of it when it cannot be read).
void release_unwritten(uint32_t icon, win::HGLOBAL picture, int file) {
  const RecordId old = nd_graphics_record(icon);
  if (!old) {
    pig_play_standard(picture, file, icon);
    return;
  }
  win::HGLOBAL was = rm_get_record(old);
  pig_play_standard_except(picture, file, icon, was);
  if (was) rm_release_record(old, 0);
}

bool has_live_objects(DisplayList* list) {
  if (!list->memory || !dml_lock(list)) return false;
  bool live = false;
  for (DisplayObject* o = dml_first(list); o && !live; o = dml_next(o)) live = (o->flags & DOBJ_VISIBLE) != 0;
  dml_unlock(list);
  return live;
}

// The list is locked by the caller.
DisplayObject* placeholder_object(DisplayList* list) {
  if (!g.placeholder || !list->memory) return nullptr;
  return dml_find(list, g.placeholder);
}

}  // namespace

const ImgEditState& img_edit_state() {
  return g;
}

uint32_t img_current_icon() {
  if (tb_editor_hooks().open_icon) return tb_editor_hooks().open_icon();
  return g.icon;
}
void img_mark_changed() {
  g.changed = true;
}
int img_is_changed() {
  return g.changed ? 1 : 0;
}
void img_keep_closed() {
  g.reshow = false;
}
void img_forget_saved_view() {
  g.reshow = false;
}

void img_forget_edit() {
  clear_state();
  g = ImgEditState{};
  g_saved_states.clear();
}

int img_open_for_edit(uint32_t icon, int show_toolbox) {
  cmd_forget_undo();
  if (!tb_editing()) {
    sim_save_state(&g_saved_view);
    g.suspend_count = 0;
    g.reshow = true;
  } else if (!img_store_edit()) {
    return 0;
  }
  SimSavedState view = g_saved_view;
  view.was_open = 1;
  view.behind = win::HWND{};
  // Paused for authoring: only then do the presentation window's messages
  // reach the editor.
  view.running = 0;
  view.edit_kind = nd_icon_type(icon) == ND_INTERACTION ? 3 : 2;
  view.edit_icon = icon;
  view.editor_icon = img_current_icon();
  view.caption_hidden = 1;
  (void)show_toolbox;
  sim_restore_state(&view);
  return img_load_for_edit(icon, show_toolbox);
}

int img_load_for_edit(uint32_t icon, int show) {
  const RecordId record = cl_display_record(icon);
  cache_remove_key(static_cast<int32_t>(record));
  clear_state();
  g.shown = shown_icon_for(icon);
  g.icon = icon;
  g.suspended = 0;
  g_refs_made = ref_collect_icon_refs(icon, &g_refs);

  if (in_library(g.shown)) {
    g.layer = 0;
    g_saved_states = ex_save_object_states(g.shown);
  } else {
    ex_clear_transition();
    g.layer = 0;
    if (!in_library(icon)) {
      if (DisplayObject* o = ex_find_object(g.shown, 0)) {
        const EngineObjectTail* t = ex_object_tail(o);
        g.layer = t ? t->layer : 0;
        g.place = obj_rect_get(o->bounds);
        // The object shows the picture as it was before the suspension.
        win::OffsetRect(&g.place, g_resume_shift.x, g_resume_shift.y);
        g.place_known = true;
        if (t && t->owner.mark) g.shown = t->owner.mark;
        DisplayObject* next = dml_next(o);
        g.following = next ? next->id : 0;
        ex_unlock_objects();
        ex_erase_object(g.shown, 0);
      }
    }
  }

  g_rm_error = 0;
  win::HGLOBAL picture = record ? rm_get_record(record) : win::HGLOBAL{};
  if (rm_last_error()) {
    const int error = rm_last_error();
    if (picture) rm_release_record(record, 0);
    return fail_open(1, oserr_error_text(error));
  }
  const int file = rm_id_slot(record);
  win::POINT position{};
  if (picture && mem_get_size(picture) && pig_get_recorded_bounds(picture, file, &g.recorded_bounds) &&
      pig_get_bounds(picture, file, &g.current_bounds)) {
    g.bounds_known = true;
    if (g.place_known)
      position = win::POINT{g.place.left, g.place.top};
    else if (!read_point(g.shown, kPlaceTag, &position))
      position = win::POINT{g.recorded_bounds.left, g.recorded_bounds.top};
  }

  DisplayList edit{};
  dml_init(&edit);
  if (!dml_create(&edit)) {
    if (picture) rm_release_record(record, 0);
    return fail_open(1, oserr_error_text(kErrMemory));
  }
  const uint32_t library = cl_resolve_library_link(icon);
  if (library != icon) {
    LinkedPlaceholder p{};
    p.head.length = sizeof p;
    p.head.message = img_linked_display_message;
    p.head.flags = DOBJ_VISIBLE | DOBJ_LAYER_4;
    const int32_t width = g.current_bounds.right - g.current_bounds.left;
    const int32_t height = g.current_bounds.bottom - g.current_bounds.top;
    p.head.bounds = ObjRect{position.x, position.y, position.x + width, position.y + height};
    p.icon = icon;
    p.library_icon = library;
    p.record = record;
    g.placeholder = dml_append(&edit, &p.head);
    if (picture) rm_release_record(record, 0);
    if (!g.placeholder) {
      free_edit_objects(&edit);
      return fail_open(1, oserr_error_text(kErrMemory));
    }
  } else if (picture && mem_get_size(picture)) {
    const int result = pig_to_display_objects(picture, file, &edit, icon, &position, 0);
    rm_release_record(record, 0);
    if (result) {
      free_edit_objects(&edit);
      const char* text = nullptr;
      const int word = open_failure_word(result, &text);
      return fail_open(word, text);
    }
  } else if (picture) {
    rm_release_record(record, 0);
  }
  const bool changed = g.changed;
  prepare_objects(&edit, icon);
  g.changed = g.changed || changed;

  char title[50] = {};
  clib_entry_title(icon, title, sizeof title);
  ex_refresh_top_objects(4);
  const uint32_t insertion = ex_top_layer_object(kEditorLayer, 0, 0);
  const int error = tb_open_editor(sim_window(), icon, title, scr_list(), &edit, insertion, show);
  if (error) {
    free_edit_objects(&edit);
    return fail_open(1, oserr_error_text(error));
  }
  tbar_mark_stale(1);
  dbg_set_panel_refresh(1);
  return 1;
}

int img_store_edit() {
  if (g.storing || !tb_editing()) return 0;
  g.storing = true;
  g.shown = shown_icon_for(g.icon) == g.icon ? g.shown : shown_icon_for(g.icon);
  if (!tb_end_tool()) {
    g.storing = false;
    tb_hide_palettes(1);
    return 0;
  }
  tb_forget_undo();
  const uint32_t icon = g.icon;
  const int file = nd_id_file(icon);
  const bool linked = cl_resolve_library_link(icon) != icon;
  win::HGLOBAL picture{};
  win::HGLOBAL kept_data{};
  if (g.changed) {
    DisplayList list{};
    tb_get_edit_list(&list);
    dobj_purge_list(&list, 1);
    tb_window_state().edit_list = list;
    if (!linked) {
      // The texts' code goes under new numbers before the picture is made
      // and written; when either fails the icon keeps its old picture,
      // which names the old numbers, so its data goes back to this copy.
      // Without one the store cannot be undone and is not begun.
      kept_data = nd_data_copy(icon);
      if (!kept_data) {
        show_message(54);
        g.storing = false;
        tb_hide_palettes(1);
        return 0;
      }
    }
    const bool numbered = renumber_media(&list, icon);
    if (!numbered || has_live_objects(&list)) {
      if (!linked) {
        picture = numbered ? pig_conv_objects(&list, file, PIG_CONV_RECORDS) : win::HGLOBAL{};
        if (!picture) {
          // Nothing is lost: the display stays open with its edits.
          undo_store(&list, icon, kept_data);
          mem_free(kept_data);
          show_message(54);
          g.storing = false;
          tb_hide_palettes(1);
          return 0;
        }
      } else if (dml_lock(&list)) {
        if (DisplayObject* p = placeholder_object(&list)) {
          g.place = obj_rect_get(p->bounds);
          g.place_known = true;
        }
        dml_unlock(&list);
      }
    }
  } else if (linked) {
    DisplayList* list = &tb_window_state().edit_list;
    if (list->memory && dml_lock(list)) {
      if (DisplayObject* p = placeholder_object(list)) {
        g.place = obj_rect_get(p->bounds);
        g.place_known = true;
      }
      dml_unlock(list);
    }
  }

  DisplayList edit{};
  tb_close_edit_layer(scr_list(), &edit);
  free_edit_objects(&edit);
  // The edited texts' expressions are in the icon's data now (or were
  // never changed there): their compiled code in memory goes. Their link
  // blocks stay in the pending store, which hands no number out twice
  // while it keeps them, so a text copied from this display still names
  // its own.
  embed_codes_free_all();

  bool store_failed = false;
  if (g.changed && !linked) {
    const win::RECT offset{
        g.recorded_bounds.left - g.current_bounds.left, g.recorded_bounds.top - g.current_bounds.top,
        g.recorded_bounds.right - g.current_bounds.right, g.recorded_bounds.bottom - g.current_bounds.bottom};
    store_failed = !store_picture(icon, picture, file, g.bounds_known ? &offset : nullptr, kept_data);
  }
  if (kept_data) mem_free(kept_data);
  win::POINT position{};
  bool position_known = false;
  win::POINT size{};
  bool size_known = false;
  if (g.place_known) {
    position = win::POINT{g.place.left, g.place.top};
    size = win::POINT{g.place.right - g.place.left, g.place.bottom - g.place.top};
    position_known = size_known = true;
  } else {
    position_known = read_point(g.shown, kPlaceTag, &position);
    size_known = read_point(g.shown, kSizeTag, &size);
  }

  if (in_library(g.shown)) {
    ex_restore_object_states(g_saved_states);
    g_saved_states.clear();
    nd_delete_block(icon, kPlaceTag);
    nd_delete_block(icon, kSizeTag);
  } else if (cl_display_record(icon) && ex_has_display(g.shown)) {
    const uint32_t id = ex_reshow_icon(g.shown, g.layer, position_known ? &position : nullptr);
    if (g.shown == icon) {
      if (position_known) {
        const NdPoint p{position.x, position.y};
        nd_put_point(icon, kPlaceTag, &p);
      } else {
        nd_delete_block(icon, kPlaceTag);
      }
      if (size_known) {
        const NdPoint s{size.x, size.y};
        nd_put_point(icon, kSizeTag, &s);
      } else {
        nd_delete_block(icon, kSizeTag);
      }
    } else if (g.bounds_known) {
      if (!nd_get_len(icon, kPlaceTag)) {
        const NdPoint p{g.current_bounds.left, g.current_bounds.top};
        nd_put_point(icon, kPlaceTag, &p);
      }
      if (!nd_get_len(icon, kSizeTag)) {
        const NdPoint s{g.current_bounds.right - g.current_bounds.left,
                        g.current_bounds.bottom - g.current_bounds.top};
        nd_put_point(icon, kSizeTag, &s);
      }
    }
    if (DisplayObject* o = id ? ex_find_object_by_id(id) : nullptr) {
      ex_store_object_geometry(o);
      ex_unlock_objects();
      uint32_t before = g.following;
      if (before) {
        DisplayList* shown = scr_list();
        bool still_there = false;
        if (dml_lock(shown)) {
          still_there = dml_find(shown, before) != nullptr;
          dml_unlock(shown);
        }
        if (!still_there) before = 0;
      }
      if (!before) before = ex_top_layer_object(kEditorLayer, 4, g.shown);
      if (before) dobj_move_in_stack(scr_list(), id, before);
    }
  }

  if (g.changed) {
    if (g.shown != icon) cl_refresh_instance(g.shown);
    if (!store_failed) {
      nd_mark_changed(icon);
      bk_refresh_icon_refs(icon, g_refs_made ? &g_refs : nullptr);
      map_scroll_to_icon(icon);
      img_drop_stale_media(g.shown);
    }
  }
  clear_state();
  tbar_mark_stale(1);
  dbg_set_panel_refresh(1);
  return 1;
}

int img_commit_edit() {
  if (!tb_editing()) return 1;
  if (!img_store_edit()) return 0;
  tb_destroy_toolbox();
  ex_refresh_top_objects(0);
  // Stored for an import, the display comes back open for editing at once:
  // the presentation stays as the editor left it.
  if (g.reshow && !g.suspended) sim_restore_state(&g_saved_view);
  return 1;
}

namespace {

// The top-left corner of the icon's recorded bounds: false without a
// readable picture.
bool recorded_corner(uint32_t icon, win::POINT* out) {
  const RecordId record = cl_display_record(icon);
  win::HGLOBAL picture = record ? rm_get_record(record) : win::HGLOBAL{};
  if (!picture) return false;
  win::RECT r{};
  const bool known = mem_get_size(picture) && pig_get_recorded_bounds(picture, rm_id_slot(record), &r);
  rm_release_record(record, 0);
  if (known) *out = win::POINT{r.left, r.top};
  return known;
}

}  // namespace

int img_suspend_edit() {
  if (g.suspended) {
    ++g.suspend_count;
    return 1;
  }
  if (g.suspend_count == 0 && tb_editing()) {
    const uint32_t icon = g.icon;
    g.suspended = icon;
    if (!img_commit_edit()) {
      g.suspended = 0;
      return 0;
    }
    g.suspended = icon;
    g.suspend_count = 1;
    g_suspended_corner_known = recorded_corner(icon, &g_suspended_corner);
  }
  return 1;
}

int img_resume_edit() {
  if (!g.suspended) return 0;
  if (--g.suspend_count > 0) return 0;
  g.suspend_count = 0;
  // The display is placed by its bounds' corner: when what was done while
  // suspended moved the corner, its place moves with it, or the editor
  // would open every object that much further on.
  win::POINT now{};
  if (g_suspended_corner_known && recorded_corner(g.suspended, &now))
    g_resume_shift = win::POINT{now.x - g_suspended_corner.x, now.y - g_suspended_corner.y};
  g_suspended_corner_known = false;
  const uint32_t placed = g.shown ? g.shown : g.suspended;
  NdPoint place{};
  if ((g_resume_shift.x || g_resume_shift.y) && nd_get_len(placed, kPlaceTag) &&
      nd_get_point(placed, kPlaceTag, &place)) {
    place.x += g_resume_shift.x;
    place.y += g_resume_shift.y;
    nd_put_point(placed, kPlaceTag, &place);
  }
  const int opened = img_load_for_edit(g.suspended, 1);
  g_resume_shift = win::POINT{};
  if (opened) return 1;
  // The display did not open again: the presentation the editor kept for
  // it goes back to what it was before editing.
  if (g.reshow) sim_restore_state(&g_saved_view);
  return 0;
}

void img_end_suspend() {
  g.suspend_count = 0;
  g.suspended = 0;
  g_suspended_corner_known = false;
  tb_destroy_toolbox();
  if (g.reshow) sim_restore_state(&g_saved_view);
}

int img_store_objects(uint32_t icon, win::HGLOBAL picture, int file, const win::RECT* offset) {
  return store_picture(icon, picture, file, offset, win::HGLOBAL{});
}

namespace {

int store_picture(uint32_t icon, win::HGLOBAL picture, int file, const win::RECT* offset,
                  win::HGLOBAL kept_data) {
  if (!picture) {
    nd_free_graphics_record(icon);
    nd_delete_block(icon, kPlaceTag);
    nd_delete_block(icon, kSizeTag);
    return 1;
  }
  const uint16_t number = rm_new_record(rm_make_id(file, 2), kPictureRecordType);
  const RecordId id = rm_make_id(file, number);
  if (offset) {
    win::RECT recorded{};
    if (pig_get_recorded_bounds(picture, file, &recorded)) {
      recorded.left += offset->left;
      recorded.top += offset->top;
      recorded.right += offset->right;
      recorded.bottom += offset->bottom;
      pig_set_recorded_bounds(picture, file, &recorded);
    }
  }
  const int flag = pig_is_opaque(picture, file) ? 1 : 0;
  bool written = false;
  for (;;) {
    if (number && rm_put_record(id, kPictureRecordType, picture, mem_get_size(picture)) == 0) {
      written = true;
      break;
    }
    if (show_message(92, oserr_error_text(kErrWrite)) != 1) break;
  }
  if (!written) {
    if (number) rm_delete_record(id);
    // The data first, so that what the unwritten picture alone held is let
    // go from the data the old picture names.
    if (kept_data) nd_data_store(icon, kept_data);
    release_unwritten(icon, picture, file);
    mem_free(picture);
    return 0;
  }
  // The record keeps the block it was given.
  free_replaced_record(icon, id);
  rm_release_record(id, 0);
  nd_set_attr(icon, ND_ATTR_GRAPHICS_RECORD, number);
  nd_set_attr(icon, kPictureFlag, flag);
  return 1;
}

// What one walk over an icon's picture learnt of its media items.
struct MediaUse {
  uint32_t icon = 0;
  HandleArray* keys = nullptr;
  bool linked = false;
  bool unreadable = false;  // an item that did not load, or a key not kept
};

void note_media_item(void* user, const uint8_t* block, uint32_t size) {
  auto* use = static_cast<MediaUse*>(user);
  int16_t tag = 0;
  bool linked = false;
  if (med_stored_location(use->icon, block, size, &tag, &linked) != 0) {
    use->unreadable = true;
    return;
  }
  use->linked = use->linked || linked;
  if (tag && !wbs_insert_sorted(use->keys, &tag, nullptr, wbs_key(2, 0))) use->unreadable = true;
}

// Plays the icon's stored picture into `use`; false when the picture could
// not be read (a missing record is no picture, and reads as none used).
bool collect_media_use(uint32_t icon, MediaUse* use) {
  use->icon = icon;
  const RecordId record = cl_display_record(icon);
  if (!record) return true;
  g_rm_error = 0;
  win::HGLOBAL picture = rm_get_record(record);
  if (!picture) return rm_last_error() == 0;
  const int result = pig_for_each_media(picture, rm_id_slot(record), note_media_item, use);
  rm_release_record(record, 0);
  return result == 0;
}

}  // namespace

void img_collect_media(uint32_t icon, HandleArray* list) {
  if (!list || (!wbs_is_valid(list) && !wbs_create(list, sizeof(int16_t), nullptr))) return;
  MediaUse use;
  use.keys = list;
  collect_media_use(icon, &use);
}

void img_drop_stale_media(uint32_t icon) {
  HandleArray keys{};
  if (!wbs_create(&keys, sizeof(int16_t), nullptr)) return;
  MediaUse use;
  use.keys = &keys;
  // Only what is known unused goes: a picture or an item that could not be
  // read may name any of the blocks, so then every block stays.
  if (collect_media_use(icon, &use) && !use.unreadable) {
    for (int16_t tag = kFreeTagFirst; tag <= kFreeTagLast; ++tag) {
      if (!nd_get_len(icon, tag)) continue;
      int16_t key = tag;
      if (wbs_search_sorted(&keys, &key, nullptr, wbs_key(2, 0))) continue;
      nd_delete_block(icon, tag);
      nd_delete_block(icon, static_cast<int16_t>(tag + kMediaCompanion));
    }
    nd_set_media_linked(icon, use.linked);
  }
  wbs_free(&keys);
}

int32_t img_linked_display_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  int32_t answer = 0;
  if (ex_fixed_object_filter(o, code, a, &answer)) return answer;
  auto* p = reinterpret_cast<LinkedPlaceholder*>(o);
  switch (code) {
    case DM_HIT: {
      if (!a) return 0;
      const win::RECT square{a->x - 2, a->y - 2, a->x + 3, a->y + 3};
      const win::RECT r = obj_rect_get(o->bounds);
      win::RECT meet{};
      if (!win::IntersectRect(&meet, &square, &r)) return 0;
      a->pointer = o;
      a->id = o->id;
      return 1;
    }
    case DM_DRAW: {
      if (!a) return 0;
      win::RECT r = obj_rect_get(o->bounds);
      if (!rl_clip_to_list(o->redraw_list, &r, a->dc)) return 0;
      win::HGLOBAL picture = rm_get_record(p->record);
      if (!picture) return 0;
      const int result = pig_draw_to_dc(picture, rm_id_slot(p->record), a->dc, 0, p->icon, 0, &r);
      rm_release_record(p->record, 0);
      if (result && result != 26) scr_report_draw_failure(result == 4 ? kErrMemory : result);
      return 0;
    }
    case DM_DRAW_HANDLES:
      if (a && (o->flags & DOBJ_SELECTED)) {
        win::RECT r = obj_rect_get(o->bounds);
        dobj_draw_handles(a->dc, &r, 0);
      }
      return 0;
    default:
      return dobj_default_message(o, code, a);
  }
}
