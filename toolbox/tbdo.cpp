// The display editor's undo buffer, its two callbacks and the undo of
// grouping and stacking changes (see tbdo.h).
#include "toolbox/tbdo.h"

#include <cstring>
#include <vector>

#include "display/groupobj.h"
#include "display/screen_w.h"
#include "engine/exwmsg.h"
#include "frame/mem32_w.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbgroup.h"
#include "toolbox/tbtools.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwind_w.h"

namespace {

// Keeps one undo step for the display editor and carries it out. Editing code adds entries through
// tb_record_undo and closes the step with tb_end_undo_step; tb_undo hands the log to undo_apply,
// which works through the two callbacks given here. Undoing an entry changes the object in place
// and records the opposite entry, so the same path serves redo. Entries name objects by id, and
// deleted or replaced objects stay in the edit list, merely hidden, until their entry is dropped.
UndoLog g_log{{}, 0, 0, 0, tb_undo_apply, tb_undo_free};
// Set when an entry of the open step could not be kept: the rest of the
// step is dropped too, so that no half step is left to undo.
bool g_step_failed = false;

// Yields 0 for a record too short to hold an id; Found and mark_erased both take 0 as no object.
uint32_t first_id(const void* data, uint16_t length) {
  uint32_t id = 0;
  if (length >= sizeof id) std::memcpy(&id, data, sizeof id);
  return id;
}

// The object of an entry: in the edit list (or a group inside it) first,
// else in the presentation's list. Both lists stay locked until release().
struct Found {
  DisplayObject* object = nullptr;
  DisplayList* lists[2] = {nullptr, nullptr};
  int locked = 0;
  explicit Found(uint32_t id) {
    lists[0] = &tb_window_state().edit_list;
    lists[1] = scr_list();
    for (DisplayList* l : lists) {
      if (!id || !l->memory || !dml_lock(l)) continue;
      ++locked;
      object = dml_find_deep(l, id);
      // Returns with the list still locked, because the object pointer points into it. The
      // presentation's list is tried only when the edit list gave nothing.
      if (object) return;
    }
  }
  ~Found() { release(); }
  void release() {
    for (int i = 0; i < locked; ++i) dml_unlock(lists[i]);
    locked = 0;
    object = nullptr;
  }
};

// Undoes both an addition and a deletion by switching flags, and records `kind_after` as the
// reverse. A bit in both masks ends up cleared. Undoing a deletion turns flags 0x04 into 0x04 |
// 0x11 = 0x15.
void set_flags(uint32_t id, uint16_t set, uint16_t clear, int kind_after) {
  Found f(id);
  if (!f.object) return;
  f.object->flags = static_cast<uint16_t>((f.object->flags | set) & ~clear);
  // A dead object is passed over by the screen's passes: what update lists
  // it still names are not the present pass's.
  if (set & DOBJ_VISIBLE) tb_clear_update_lists(f.object);
  dobj_send(f.object, DM_INVALIDATE, nullptr);
  // Sets the object pointer to null, so everything that needs the object has to come before this;
  // the reverse entry needs only the id.
  f.release();
  tb_record_undo(kind_after, &id, sizeof id);
}

void apply_geometry(void* data, uint16_t length) {
  const uint32_t id = first_id(data, length);
  tb_undo_select(id);
  Found f(id);
  if (!f.object) return;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  // The object is given the recorder's address and reports its present geometry through it. This
  // has to precede DM_RESTORE_BOUNDS, or the reverse entry would hold the restored geometry.
  a.pointer = reinterpret_cast<void*>(&tb_undo_recorder);
  dobj_send(f.object, DM_SAVE_BOUNDS, &a);
  dobj_clear_args(&a);
  a.pointer = data;
  dobj_send(f.object, DM_RESTORE_BOUNDS, &a);
}

void apply_attributes(void* data, uint16_t length) {
  if (length < sizeof(TbAttrUndo)) return;
  TbAttrUndo entry;
  std::memcpy(&entry, data, sizeof entry);
  tb_undo_select(entry.id);
  Found f(entry.id);
  if (!f.object) return;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.mask = entry.mask;
  // Sent before the old values go in, while the object still has the ones a redo needs; the mask
  // limits both messages to the attributes that were changed.
  dobj_send(f.object, DM_SAVE_ATTRIBUTES, &a);
  dobj_clear_args(&a);
  a.mask = entry.mask;
  a.pointer = entry.style;
  std::memcpy(a.room_c, entry.third, sizeof entry.third);
  dobj_send(f.object, DM_SET_ATTRIBUTES, &a);
}

void apply_text(void* data, uint16_t length) {
  const uint32_t id = first_id(data, length);
  tb_undo_select(id);
  Found f(id);
  if (!f.object) return;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.pointer = data;
  a.value2 = length;
  dobj_send(f.object, DM_UNDO_CHANGE, &a);
}

// An addition that is still an empty text being typed is undone by ending the typing, with an
// entry that carries no data; other objects are just hidden.
void apply_added(uint32_t id) {
  if (tb_editing_empty_text(id)) {
    tb_commit_text_edit();
    tb_record_undo(TB_UNDO_TEXT_AGAIN, nullptr, 0);
    return;
  }
  set_flags(id, 0, DOBJ_VISIBLE, TB_UNDO_DELETED);
}

// Marks an object of the edit list erased, so that the commit purges it.
void mark_erased(uint32_t id) {
  DisplayList* list = &tb_window_state().edit_list;
  if (!id || !list->memory || !dml_lock(list)) return;
  if (DisplayObject* o = dml_find(list, id)) o->flags = static_cast<uint16_t>(o->flags | DOBJ_ERASED);
  dml_unlock(list);
}

}  // namespace

UndoLog* tb_undo_log() {
  return &g_log;
}

int tb_can_undo() {
  if (!undo_has_data(&g_log)) return 0;
  return ex_window_is_active(scr_window()) || tb_editor_current() ? 1 : 0;
}

void tb_undo() {
  // Entries select the objects they bring back or change, so the old selection is cleared first to
  // leave just those selected. An active text tool keeps its selection.
  if (!tb_text_tool_active()) tb_deselect_all();
  undo_apply(&g_log);
  g_step_failed = false;
  img_mark_changed();
  tb_post_palette_update();
}

void tb_forget_undo() {
  undo_forget(&g_log);
  g_step_failed = false;
}

int tb_record_undo(int kind, const void* data, uint32_t length) {
  // If the second of three entries fails, the first is forgotten with the log, the third is
  // refused here, and tb_end_undo_step makes recording possible again.
  if (g_log.step_open && g_step_failed) return 0;
  if (!g_log.step_open) g_step_failed = false;
  const int done = undo_record(&g_log, static_cast<uint16_t>(kind), data, length);
  if (!done) {
    undo_forget(&g_log);
    // The step counts as open until the operation ends it, so that what the
    // operation still records is dropped with it.
    g_log.step_open = 1;
    g_step_failed = true;
  }
  return done;
}

void tb_undo_recorder(int kind, const void* data, uint32_t length) {
  tb_record_undo(kind, data, length);
}

void tb_end_undo_step(int mark_changed) {
  if (mark_changed) img_mark_changed();
  undo_end_step(&g_log);
  g_step_failed = false;
}

// A null block is stored as zeros. Non-null blocks must supply 48, 48 and 12 readable bytes, since
// the sizes come from the entry and not from the caller.
int tb_record_attr_undo(uint32_t mask, const void* style, const void* text, const void* third, uint32_t id) {
  TbAttrUndo entry{};
  entry.id = id;
  entry.mask = mask;
  if (style) std::memcpy(entry.style, style, sizeof entry.style);
  if (text) std::memcpy(entry.text, text, sizeof entry.text);
  if (third) std::memcpy(entry.third, third, sizeof entry.third);
  return tb_record_undo(TB_UNDO_ATTRS, &entry, sizeof entry);
}

// Sets the flag directly, without DM_SELECT, and does nothing for an unknown id.
void tb_undo_select(uint32_t id) {
  Found f(id);
  if (f.object) f.object->flags = static_cast<uint16_t>(f.object->flags | DOBJ_SELECTED);
}

void tb_undo_apply(uint16_t kind, void* data, uint16_t length, int) {
  switch (kind) {
    case TB_UNDO_ADDED:
      apply_added(first_id(data, length));
      break;
    case TB_UNDO_DELETED:
      set_flags(first_id(data, length), TB_SELECTED_LIVE, 0, TB_UNDO_ADDED);
      break;
    case TB_UNDO_GEOMETRY:
      apply_geometry(data, length);
      break;
    case TB_UNDO_ATTRS:
      apply_attributes(data, length);
      break;
    case TB_UNDO_TEXT:
      apply_text(data, length);
      break;
    case TB_UNDO_GROUPED:
      tb_undo_group(static_cast<const uint32_t*>(data), length);
      break;
    case TB_UNDO_UNGROUPED: {
      // The array is the buffer's own: grouping writes the new group's id
      // into a copy.
      std::vector<uint32_t> ids(length / sizeof(uint32_t));
      if (!ids.empty()) std::memcpy(ids.data(), data, ids.size() * sizeof(uint32_t));
      tb_group_ids_in_step(ids.data(), static_cast<uint32_t>(ids.size() * sizeof(uint32_t)));
      break;
    }
    case TB_UNDO_RESTACKED:
      if (length >= 8) {
        uint32_t ids[2];
        std::memcpy(ids, data, sizeof ids);
        tb_undo_restack(ids[0], ids[1]);
      }
      break;
    case TB_UNDO_TEXT_AGAIN:
      // The entry has no position of its own, so typing restarts at the text tool's current
      // anchor.
      tb_text_edit_at(tb_tool_state().anchor.x, tb_tool_state().anchor.y, 0);
      break;
    default:
      break;
  }
}

void tb_undo_free(uint16_t kind, void* data, uint16_t length, int mode) {
  if (kind == TB_UNDO_TEXT) {
    // The record's text block is the text tool's to free, undone or not.
    tb_free_text_undo(data, length);
    return;
  }
  // Only mode 0 gives the hidden objects up for purging; in other modes they keep their flags.
  if (mode != 0) return;
  if (kind == TB_UNDO_DELETED || kind == TB_UNDO_RESTACKED) {
    mark_erased(first_id(data, length));
  } else if (kind == TB_UNDO_GROUPED) {
    const auto* ids = static_cast<const uint8_t*>(data);
    // Starts at 4 to skip the group's own id, since the group is the live object here: with 12
    // bytes the ids at 4 and 8 are marked.
    for (uint32_t at = 4; at + 4 <= length; at += 4) mark_erased(first_id(ids + at, 4));
  }
}

// Dissolves a group by copying each member's record back over the hidden original it was made
// from. Ids and members are paired by position, so the array must follow the order of the group's
// list.
int tb_undo_group(const uint32_t* ids_in, uint32_t length) {
  const uint32_t n = length / 4;
  if (n < 2) return 0;
  std::vector<uint32_t> ids(ids_in, ids_in + n);
  DisplayList* list = &tb_window_state().edit_list;
  if (!dml_lock(list)) return 0;
  DisplayObject* group = dml_find(list, ids[0]);
  // A group already dissolved has lost grp_message, so it is turned down here.
  if (!group || group->message != grp_message) {
    dml_unlock(list);
    return 0;
  }
  DisplayList* members = dml_group_list(group);
  int ok = 1;
  if (dml_lock(members)) {
    DisplayObject* m = dml_first(members);
    for (uint32_t i = 1; i < n && m && ok; ++i, m = dml_next(m)) {
      DisplayObject* target = dml_find(list, ids[i]);
      // The record is overwritten in place in the list, so both must have the same length.
      if (!target || target->length != m->length) {
        ok = 0;
        break;
      }
      std::memcpy(static_cast<void*>(target), m, m->length);
      tb_clear_update_lists(target);
      // The copy brought the member's id and update lists along; the original needs its own id
      // back so that entries naming it still find it.
      target->id = ids[i];
      target->flags = static_cast<uint16_t>(target->flags | DOBJ_SELECTED);
      dobj_send(target, DM_INVALIDATE, nullptr);
    }
    dml_unlock(members);
  }
  if (!ok) {
    dml_unlock(list);
    return 0;
  }
  // The members now live on in the edit list; the group keeps none.
  dml_free(members);
  // The members are already freed, so DM_ERASE must reach the default handler and not the group's.
  group->message = dobj_default_message;
  tb_clear_update_lists(group);
  dobj_send(group, DM_ERASE, nullptr);
  dml_unlock(list);
  tb_record_undo(TB_UNDO_UNGROUPED, ids.data(), n * 4);
  return 1;
}

// Moves the object's present state back into its old place in the stacking order and hides the
// newer record. With old 7 and new 12, 12 is copied over 7 and {12, 7} is recorded; the next undo
// copies 7 over 12.
int tb_undo_restack(uint32_t old_id, uint32_t new_id) {
  DisplayList* list = &tb_window_state().edit_list;
  if (!dml_lock(list)) return 0;
  DisplayObject* old_object = dml_find(list, old_id);
  DisplayObject* new_object = dml_find(list, new_id);
  if (!old_object || !new_object || old_object->length != new_object->length) {
    dml_unlock(list);
    return 0;
  }
  std::memcpy(static_cast<void*>(old_object), new_object, new_object->length);
  tb_clear_update_lists(old_object);
  old_object->id = old_id;
  old_object->flags = static_cast<uint16_t>(old_object->flags | DOBJ_SELECTED);
  dobj_send(old_object, DM_INVALIDATE, nullptr);
  // Must follow the copy, which takes the working message handler over to the old record. A redo
  // copies it back the same way.
  new_object->message = dobj_default_message;
  new_object->flags = static_cast<uint16_t>(new_object->flags & ~DOBJ_VISIBLE);
  tb_clear_update_lists(new_object);
  dml_unlock(list);
  // The hidden object goes first, the place from which tb_undo_free takes the id to mark erased.
  const uint32_t reverse[2] = {new_id, old_id};
  tb_record_undo(TB_UNDO_RESTACKED, reverse, sizeof reverse);
  return 1;
}
