// Edit and Modify states, grouping and the stacking commands (see tbgroup.h).
#include "toolbox/tbgroup.h"

#include <cstring>
#include <vector>

#include "display/groupobj.h"
#include "frame/flexmem.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "media/medprops.h"
#include "media/medshow.h"
#include "media/pending.h"
#include "toolbox/pending.h"
#include "toolbox/tbclip.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbole.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbwind.h"
#include "win/clipboard.h"

namespace {

constexpr uint16_t kGroupFlags = 0x15;

DisplayList* edit_list() {
  return &tb_window_state().edit_list;
}

bool selected_live(const DisplayObject* o) {
  return (o->flags & TB_SELECTED_LIVE) == TB_SELECTED_LIVE;
}

std::vector<uint32_t> selected_ids(DisplayList* list) {
  std::vector<uint32_t> ids;
  if (!list->memory || !dml_lock(list)) return ids;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
    if (selected_live(o)) ids.push_back(uint32_t{o->id});  // a copy: objects sit at 2-byte alignment
  dml_unlock(list);
  return ids;
}

// An object's bytes, taken out before the list it lives in grows.
std::vector<uint8_t> bytes_of(DisplayList* list, uint32_t id) {
  std::vector<uint8_t> out;
  if (!dml_lock(list)) return out;
  if (DisplayObject* o = dml_find(list, id)) {
    const auto* p = reinterpret_cast<const uint8_t*>(o);
    out.assign(p, p + o->length);
  }
  dml_unlock(list);
  return out;
}

// A copy about to enter a list: the update lists it carries name parts of
// the screen's update pool that belong to the object it was copied from.
DisplayObject* record_of(std::vector<uint8_t>& bytes) {
  auto* o = reinterpret_cast<DisplayObject*>(bytes.data());
  tb_clear_update_lists(o);
  return o;
}

// What an object left behind keeps: no message function of its own (its
// copy owns what the object owned), not live, no update lists.
void leave_behind(DisplayObject* o) {
  o->message = dobj_default_message;
  o->flags = static_cast<uint16_t>(o->flags & ~DOBJ_VISIBLE);
  tb_clear_update_lists(o);
  o->saved_bounds = ObjRect{};
}

void invalidate_id(DisplayList* list, uint32_t id) {
  if (!dml_lock(list)) return;
  if (DisplayObject* o = dml_find(list, id)) dobj_send(o, DM_INVALIDATE, nullptr);
  dml_unlock(list);
}

bool clipboard_has(const char* name) {
  const win::UINT format = win::RegisterClipboardFormatA(name);
  return format && win::IsClipboardFormatAvailable(format);
}

bool clipboard_can_paste() {
  // Whatever a paste accepts: the editor's own objects, text, and what the
  // media services take (rich text among them).
  uint32_t formats[TB_PASTE_FORMATS_ROOM];
  const int n = tb_paste_formats_list(formats, TB_PASTE_FORMATS_ROOM);
  for (int i = 0; i < n; ++i)
    if (win::IsClipboardFormatAvailable(formats[i])) return true;
  if (!ole_is_available()) return false;
  return clipboard_has("Embedded Object") || clipboard_has("Embed Source") || clipboard_has("Link Source");
}

int group_ids(uint32_t* ids, uint32_t length, bool end_step) {
  const uint32_t n = length / 4;
  if (n < 2) return 1;
  DisplayList* list = edit_list();
  GroupRecord record;
  GroupObject& group = record.init(kGroupFlags);
  DisplayList* members = &group.members;
  win::RECT bounds{};
  for (uint32_t i = 1; i < n; ++i) {
    std::vector<uint8_t> copy = bytes_of(list, ids[i]);
    if (copy.empty()) {
      dml_free(members);
      return 0;
    }
    // The group shows one set of handles: its members are not selected.
    record_of(copy)->flags = static_cast<uint16_t>(record_of(copy)->flags & ~DOBJ_SELECTED);
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    dobj_send(record_of(copy), DM_GET_BOUNDS, &a);
    if (!dml_append(members, record_of(copy))) {
      dml_free(members);
      return 0;
    }
    win::RECT joined{};
    win::UnionRect(&joined, &bounds, &a.rect);
    bounds = joined;
  }
  obj_rect_set(group.head.bounds, bounds);
  const uint32_t group_id = dml_insert_before(list, ids[n - 1], &group.head);
  if (!group_id) {
    dml_free(members);
    return 0;
  }
  if (dml_lock(list)) {
    for (uint32_t i = 1; i < n; ++i)
      if (DisplayObject* o = dml_find(list, ids[i])) leave_behind(o);
    dml_unlock(list);
  }
  invalidate_id(list, group_id);
  ids[0] = group_id;
  tb_record_undo(TB_UNDO_GROUPED, ids, n * 4);
  if (end_step) tb_end_undo_step(1);
  return 1;
}

// Bring to Front and Send to Back: every selected live object is copied to
// the front (after the last object) or the back (before the first), in list
// order, and the old one left behind.
void restack(bool to_front) {
  tb_forget_undo();
  DisplayList* list = edit_list();
  if (!list->memory || !dml_lock(list)) return;
  DisplayObject* first = dml_first(list);
  DisplayObject* last = dml_last(list);
  const uint32_t first_id = first ? first->id : 0;
  std::vector<uint32_t> ids;
  for (DisplayObject* o = first; o; o = dml_next(o)) {
    if (selected_live(o)) ids.push_back(uint32_t{o->id});  // a copy: objects sit at 2-byte alignment
    if (to_front && o == last) break;
  }
  dml_unlock(list);
  if (!first_id) return;
  for (uint32_t id : ids) {
    std::vector<uint8_t> copy = bytes_of(list, id);
    const uint32_t new_id = copy.empty() ? 0
                            : to_front   ? dml_append(list, record_of(copy))
                                         : dml_insert_before(list, first_id, record_of(copy));
    if (!new_id) {
      // Half a restacking is worse than none: what was done goes back.
      undo_apply(tb_undo_log());
      tb_forget_undo();
      show_message(46);
      return;
    }
    if (dml_lock(list)) {
      if (DisplayObject* o = dml_find(list, id)) leave_behind(o);
      dml_unlock(list);
    }
    invalidate_id(list, new_id);
    const uint32_t entry[2] = {id, new_id};
    tb_record_undo(TB_UNDO_RESTACKED, entry, sizeof entry);
  }
  tb_end_undo_step(1);
}

}  // namespace

TbEditStates tb_edit_states() {
  TbEditStates s;
  s.can_undo = tb_can_undo() != 0;
  TbWindowState& w = tb_window_state();
  s.not_locked = !w.locked;
  if (!tb_editing()) return s;
  if (tb_text_tool_active()) {
    s.can_paste = win::IsClipboardFormatAvailable(win::CF_TEXT) != 0;
    s.has_selection = tb_text_object_has_selection() != 0;
    s.has_objects = true;
    return s;
  }
  if (!s.not_locked) return s;
  s.can_paste = clipboard_can_paste();
  DisplayList* list = edit_list();
  int selected = 0;
  if (list->memory && dml_lock(list)) {
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
      if (!(o->flags & DOBJ_VISIBLE)) continue;
      s.has_objects = true;
      if (!(o->flags & DOBJ_SELECTED)) continue;
      ++selected;
      if (o->message == grp_message) s.can_ungroup = true;
      if (selected >= 2 && s.can_ungroup) break;
    }
    dml_unlock(list);
  }
  s.has_selection = s.any_selected = selected >= 1;
  s.can_group = selected >= 2;
  return s;
}

uint32_t tb_single_selected(DisplayMessageFn fn) {
  DisplayList* list = edit_list();
  if (!list->memory || !dml_lock(list)) return 0;
  DisplayObject* one = nullptr;
  bool several = false;
  for (DisplayObject* o = dml_first(list); o && !several; o = dml_next(o)) {
    if (!selected_live(o)) continue;
    if (one) several = true;
    one = o;
  }
  const uint32_t id = !several && one && one->message == fn ? one->id : 0;
  dml_unlock(list);
  return id;
}

uint32_t tb_single_image_selected() {
  // A locked display is not changed, so its items' properties stay shut.
  if (!tb_editor_current() || tb_window_state().locked) return 0;
  return tb_single_selected(med_object_proc);
}

void tb_clear_update_lists(DisplayObject* o) {
  o->redraw_list = o->invalid_list = o->spare_list = 0;
}

int tb_locked_in_charge() {
  return tb_editor_current() && tb_window_state().locked ? 1 : 0;
}

int tb_group_ids(uint32_t* ids, uint32_t length) {
  return group_ids(ids, length, true);
}
int tb_group_ids_in_step(uint32_t* ids, uint32_t length) {
  return group_ids(ids, length, false);
}

void tb_group() {
  tb_forget_undo();
  FlexBuffer buffer{};
  win::HGLOBAL block{};
  uint32_t size = 0;
  if (flex_begin(&buffer, 64, 256)) {
    const uint32_t placeholder = 0;
    flex_append(&buffer, &placeholder, sizeof placeholder);
    for (uint32_t id : selected_ids(edit_list())) flex_append(&buffer, &id, sizeof id);
    block = flex_finish(&buffer, &size);
  }
  auto* ids = block ? static_cast<uint32_t*>(mem_lock(block)) : nullptr;
  const int grouped = ids ? tb_group_ids(ids, size) : 0;
  if (ids) mem_unlock(block);
  if (block) mem_free(block);
  if (!grouped) show_message(40);
}

int tb_ungroup_one(uint32_t group_id) {
  DisplayList* list = edit_list();
  // The members' bytes, taken out before the list grows under them.
  std::vector<std::vector<uint8_t>> copies;
  if (!dml_lock(list)) return 0;
  if (DisplayObject* g = dml_find(list, group_id); g && g->message == grp_message) {
    DisplayList* members = dml_group_list(g);
    if (members->memory.v && dml_lock(members)) {
      for (DisplayObject* m = dml_first(members); m; m = dml_next(m)) {
        const auto* p = reinterpret_cast<const uint8_t*>(m);
        copies.emplace_back(p, p + m->length);
      }
      dml_unlock(members);
    }
  }
  dml_unlock(list);
  FlexBuffer buffer{};
  if (!flex_begin(&buffer, static_cast<uint32_t>(4 * (copies.size() + 1)), 64)) {
    show_message(40);
    return 0;
  }
  flex_append(&buffer, &group_id, sizeof group_id);
  int ok = 1;
  for (std::vector<uint8_t>& copy : copies) {
    record_of(copy)->flags = static_cast<uint16_t>(record_of(copy)->flags | DOBJ_SELECTED);
    const uint32_t id = dml_insert_before(list, group_id, record_of(copy));
    if (!id) {
      ok = 0;
      break;
    }
    invalidate_id(list, id);
    flex_append(&buffer, &id, sizeof id);
  }
  uint32_t size = 0;
  win::HGLOBAL block = flex_finish(&buffer, &size);
  if (!block) {
    show_message(40);
    return 0;
  }
  if (!ok) {
    mem_free(block);
    return 0;
  }
  bool found = false;
  if (dml_lock(list)) {
    if (DisplayObject* g = dml_find(list, group_id); g && g->message == grp_message) {
      found = true;
      // The members live on as the new objects: the group keeps none.
      dml_free(dml_group_list(g));
      g->message = dobj_default_message;
      tb_clear_update_lists(g);
      dobj_send(g, DM_ERASE, nullptr);
    }
    dml_unlock(list);
  }
  if (!found) {
    show_message(216, 1);
    mem_free(block);
    return 0;
  }
  if (void* ids = mem_lock(block)) {
    tb_record_undo(TB_UNDO_UNGROUPED, ids, size);
    mem_unlock(block);
  }
  mem_free(block);
  return 1;
}

void tb_ungroup() {
  tb_forget_undo();
  DisplayList* list = edit_list();
  std::vector<uint32_t> groups;
  uint32_t room = 0;
  if (list->memory && dml_lock(list)) {
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
      if (!selected_live(o) || o->message != grp_message) continue;
      groups.push_back(uint32_t{o->id});
      DisplayList* members = dml_group_list(o);
      if (!members->memory.v || !dml_lock(members)) continue;  // .v: a group's list sits unaligned
      for (DisplayObject* m = dml_first(members); m; m = dml_next(m)) room += m->length + 2u;
      dml_unlock(members);
    }
    dml_unlock(list);
  }
  if (groups.empty()) return;
  if (!dml_make_room(list, room)) {
    show_message(46);
    return;
  }
  for (uint32_t id : groups) {
    if (!tb_ungroup_one(id)) {
      tb_forget_undo();
      break;
    }
  }
  tb_end_undo_step(1);
}

void tb_bring_to_front() {
  restack(true);
}
void tb_send_to_back() {
  restack(false);
}

int tb_edit_command(int command) {
  // While a text is being typed, Paste, Clear and Select All work on its
  // characters: the objects, the typed text's own among them, stay.
  if (tb_text_tool_active()) {
    switch (command) {
      case 130:
        tb_text_paste_or_clear(TB_TEXT_PASTE);
        return 1;
      case 132:
        tb_text_paste_or_clear(TB_TEXT_CLEAR);
        return 1;
      case 133:
        tb_select_all_text();
        return 1;
      default:
        break;
    }
  }
  switch (command) {
    case 127:
      tb_undo();
      return 1;
    case 132:
      if (tb_window_state().locked) return 0;
      tb_delete_selected(edit_list());
      tb_end_undo_step(1);
      return 1;
    case 133:
      if (tb_window_state().locked) return 0;
      return tb_select_list(edit_list(), 1) ? 1 : 0;
    case 128:
      if (tb_window_state().locked) return 0;
      if (!tb_copy(1)) return 1;
      if (tb_text_tool_active()) {
        tb_text_paste_or_clear(TB_TEXT_CLEAR);
      } else {
        tb_delete_selected(edit_list());
        tb_end_undo_step(1);
      }
      return 1;
    case 129:
      // The dispatcher's Cut clears only what was copied.
      return tb_copy(0);
    case 130:
    case 131:
      if (tb_window_state().locked) return 0;
      tb_paste(command == 131 ? 1 : 0);
      return 1;
    default:
      return 0;
  }
}

namespace {

// The first selected OLE object of the edited display, or none.
DisplayObject* selected_ole_object() {
  DisplayList* list = edit_list();
  if (!dml_lock(list)) return nullptr;
  DisplayObject* found = nullptr;
  for (DisplayObject* o = dml_first(list); o && !found; o = dml_next(o))
    if (selected_live(o) && o->message == tb_ole_object_message) found = o;
  dml_unlock(list);
  return found;
}

}  // namespace

int tb_modify_command(int command) {
  if (!tb_editor_current() || tb_window_state().locked) return 0;
  switch (command) {
    // Insert > OLE Object..., Edit > OLE Object Links... and Convert...:
    // the host has no OLE, so each says so once and changes nothing.
    case 149:
      ole_insert_object(win::POINT{});
      return 1;
    case 150:
      ole_edit_links();
      return 1;
    case 152:
      ole_convert_object(selected_ole_object());
      return 1;
    case 153:
      tb_make_static_selected();
      return 1;
    case 250:
      // The modeless properties of the one selected picture item.
      if (const uint32_t id = tb_single_image_selected()) {
        DisplayList* list = edit_list();
        DisplayObject* o = nullptr;
        if (dml_lock(list)) {
          o = dml_find(list, id);
          dml_unlock(list);
        }
        if (o) med_props_open(o);
      }
      return 1;
    case 265:
      tb_group();
      return 1;
    case 266:
      tb_ungroup();
      return 1;
    case 267:
      tb_bring_to_front();
      return 1;
    case 270:
      tb_send_to_back();
      return 1;
    default:
      return 0;
  }
}
