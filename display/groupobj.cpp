// Group display objects: passing messages to the members of the nested list,
// drawing and collecting their areas, resizing them with mirroring, and
// saving and restoring the members (groups inside groups included) with the
// engine's state.
#include "display/groupobj.h"

#include <cstring>
#include <vector>

#include "display/objbmp.h"
#include "display/objrect.h"
#include "display/objshape.h"
#include "display/screen_w.h"
#include "display/shapeidx.h"
#include "engine/extext.h"
#include "frame/mem32_w.h"
#include "frame/rect.h"
#include "host/pending.h"
#include "host/ucdobj.h"
#include "media/medshow.h"
#include "media/pending.h"
#include "toolbox/pending.h"
#include "toolbox/tbole.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbwind.h"

namespace {

// The message functions members are saved by. Groups come after the first
// kinds, so that a group inside a group is carried over as a group; the
// kinds added later follow, so that the earlier positions stay.
const DisplayMessageFn kFunctions[] = {
    dobj_line_message,       dobj_rect_message,     ucd_object_message, dobj_oval_message,
    ex_text_object_message,  ole_display_message,   med_object_proc,    grp_message,
    dobj_round_rect_message, dobj_arc_message,      dobj_pie_message,   dobj_polygon_message,
    dobj_bitmap_message,     tb_ole_object_message, tb_text_message,    nullptr,
};
// Counts the entries before the closing nullptr. It must grow with the table, or grp_function_at
// answers the default function for the new positions.
constexpr int kFunctionCount = 15;

DisplayList* members_of(DisplayObject* group) {
  return dml_group_list(group);
}

bool has_block(const DisplayList* list) {
  return list->memory.v != 0;
}

win::RECT bounds_of(const DisplayObject* o) {
  ObjRect r = o->bounds;
  return obj_rect_get(r);
}

bool erased(const DisplayObject* o) {
  return (o->flags & DOBJ_ERASED) != 0;
}

// Asks the members first to last until one answers non-zero.
int32_t ask_members(DisplayObject* group, int32_t code, DisplayMessageArgs* a) {
  DisplayList* list = members_of(group);
  // A list that can't be locked answers 0, just as if no member had responded.
  if (!dml_lock(list)) return 0;
  int32_t answer = 0;
  for (DisplayObject* m = dml_first(list); m && !answer; m = dml_next(m)) answer = dobj_send(m, code, a);
  dml_unlock(list);
  return answer;
}

void broadcast(DisplayObject* group, int32_t code, DisplayMessageArgs* a) {
  DisplayList* list = members_of(group);
  if (has_block(list)) dobj_broadcast(list, 0, code, a);
}

bool has_members(DisplayObject* group) {
  DisplayList* list = members_of(group);
  // An empty list still takes 4 bytes, a 2-byte word at each end, so only a larger size means
  // there are members.
  return has_block(list) && list->used > 4;
}

// Writes the position over the bytes of the message pointer, which is why the two must have the
// same size. Such a record can't be sent messages until restore_list has turned the position back
// into a function.
void put_position(DisplayObject* o, intptr_t position) {
  static_assert(sizeof(DisplayMessageFn) == sizeof(intptr_t));
  std::memcpy(reinterpret_cast<uint8_t*>(o) + offsetof(DisplayObject, message), &position, sizeof(position));
}
intptr_t get_position(const DisplayObject* o) {
  intptr_t position;
  std::memcpy(&position, reinterpret_cast<const uint8_t*>(o) + offsetof(DisplayObject, message),
              sizeof(position));
  return position;
}

// A text member's record names its text by handle: the saved form holds
// none, and a restored member never takes the text of the object it was
// saved from (the two would draw, refresh and destroy one text).
void forget_text(DisplayObject* record, DisplayMessageFn fn) {
  if (fn == ex_text_object_message) txo_set_text(record, TextHandle());
}

// The saved form of a member list: the list's bytes with each member's
// message function replaced by its position, followed, for each member
// that is a group, by the 32-bit size and the saved form of its own list.
bool save_list(DisplayList* list, std::vector<uint8_t>* out) {
  if (!dml_lock(list)) return false;
  size_t start = out->size();
  out->insert(out->end(), list->data, list->data + list->used);
  std::vector<DisplayObject*> groups;
  for (DisplayObject* m = dml_first(list); m; m = dml_next(m)) {
    // The list was copied byte for byte, so a member's copy lies at the same offset from start as
    // the member does in the locked block. This pointer into out holds only until out grows, so
    // nothing is appended during this loop.
    auto* copy =
        reinterpret_cast<DisplayObject*>(out->data() + start + (reinterpret_cast<uint8_t*>(m) - list->data));
    forget_text(copy, m->message);
    put_position(copy, grp_function_index(m->message));
    // The nested forms wait until all members are done, since appending may move the storage. They
    // follow in member order, which is the order restore_list reads them in.
    if (m->message == grp_message) groups.push_back(m);
  }
  bool ok = true;
  for (DisplayObject* g : groups) {
    DisplayList* nested = members_of(g);
    std::vector<uint8_t> sub;
    // A group without a block writes size 0, which restores as an empty list. A failure is
    // remembered while the loop goes on, and makes the whole save fail.
    if (has_block(nested) && !save_list(nested, &sub)) ok = false;
    uint32_t size = static_cast<uint32_t>(sub.size());
    const auto* p = reinterpret_cast<const uint8_t*>(&size);
    out->insert(out->end(), p, p + 4);
    out->insert(out->end(), sub.begin(), sub.end());
  }
  dml_unlock(list);
  return ok;
}

// Whether `used` bytes at `data` are a sound member list: end markers,
// lengths that fit and agree with their trailing copies.
bool sound_list(const uint8_t* data, uint32_t used) {
  // After a 2-byte leading word, each member starts with its own length and is followed by a copy
  // of it; a zero word ends the list. An empty list is thus 4 bytes, and one member of length L
  // makes L + 6.
  if (used < 4) return false;
  uint16_t w;
  std::memcpy(&w, data, 2);
  uint32_t at = 2;
  for (;;) {
    if (at + 2 > used) return false;
    std::memcpy(&w, data + at, 2);
    // The end marker must fall exactly at the end of the bytes: neither a list cut short nor one
    // with bytes left over passes.
    if (w == 0) return at + 2 == used;
    // The length must cover at least a DisplayObject because restore_list writes fields of that
    // record in each member. The last test also leaves room for the trailing length.
    if ((w & 1) || w < sizeof(DisplayObject) || at + w + 2 > used) return false;
    uint16_t trailing;
    std::memcpy(&trailing, data + at + w, 2);
    if (trailing != w) return false;
    at += w + 2;
  }
}

// Restores a member list from its saved form; `used` is the size the
// group's record gives. Answers the bytes read, 0 when the form is damaged.
size_t restore_list(DisplayList* list, uint32_t used, const uint8_t* data, size_t size) {
  // The list starts anew before anything can fail, because in a copied group record it still names
  // the block of the object that was saved. For the same reason the size comes in as a parameter.
  dml_init(list);
  if (used > size || !sound_list(data, used)) return 0;
  win::HGLOBAL block = mem_new_copy(data, used);
  if (!block) return 0;
  list->memory = block;
  list->used = used;
  size_t read = used;
  if (!dml_lock(list)) return 0;
  bool ok = true;
  for (DisplayObject* m = dml_first(list); m; m = dml_next(m)) {
    // A position outside the table becomes dobj_default_message, so each member ends up with a
    // function that can be called.
    DisplayMessageFn fn = grp_function_at(static_cast<int>(get_position(m)));
    m->message = fn;
    forget_text(m, fn);
    // These lists belong to the update that was running when the member was saved, so a restored
    // member starts without them.
    m->redraw_list = 0;
    m->invalid_list = 0;
    m->spare_list = 0;
    if (fn != grp_message) continue;
    DisplayList* nested = members_of(m);
    // Taken now because dml_init, here or at the start of the nested restore_list, resets the list
    // that holds it.
    uint32_t nested_used = nested->used;
    uint32_t sub = 0;
    // After a failure the loop goes on instead of leaving: the remaining groups still hold handles
    // copied from the saved bytes, and free_tree would otherwise free blocks that belong to
    // others.
    if (!ok || read + 4 > size) {
      ok = false;
      dml_init(nested);
      continue;
    }
    std::memcpy(&sub, data + read, 4);
    read += 4;
    // Since read never exceeds size here, the subtraction can't wrap, as a sum of read and sub
    // could.
    if (sub > size - read) {
      ok = false;
      dml_init(nested);
      continue;
    }
    if (sub == 0) {
      dml_init(nested);
    } else if (!restore_list(nested, nested_used, data + read, sub)) {
      ok = false;
    }
    // Moves on by the recorded size, whatever the nested call read, so that the next group's size
    // is found in its place.
    read += sub;
  }
  dml_unlock(list);
  // A sound list has at least 4 bytes, so 0 can stand for failure. What was built so far stays in
  // the list for the caller to free.
  return ok ? read : 0;
}

// Frees a restored list and the lists of the groups inside it.
void free_tree(DisplayList* list) {
  if (dml_lock(list)) {
    // The nested blocks are named only in the members' records, so they must go before the block
    // that holds those records.
    for (DisplayObject* m = dml_first(list); m; m = dml_next(m))
      if (m->message == grp_message) free_tree(members_of(m));
    dml_unlock(list);
  }
  dml_free(list);
}

void resize(DisplayObject* group, DisplayMessageArgs* a) {
  ObjRect saved_r = group->saved_bounds;
  win::RECT saved = obj_rect_get(saved_r);
  int handle = a->selector;
  // Handles run from 1 to 8 around the rectangle, so the opposite one is four away: 3 pairs with
  // 7, and 8 with 4. That point stays put while the handle is dragged.
  int opposite = handle > 4 ? handle - 4 : handle + 4;
  win::POINT anchor = dobj_handle_point(&saved, opposite);
  // Along a side the coordinate of that side is all that counts.
  if (opposite == 2 || opposite == 6) anchor.x = 0;
  if (opposite == 4 || opposite == 8) anchor.y = 0;
  uint32_t flags = 0;
  if (anchor.x != 0) {
    // Opposite handles 1, 7 and 8 lie on the left side, so the group flips once the pointer passes
    // to the left of them. With the anchor at x = 100, dragging handle 4 to x = 80 mirrors.
    if ((opposite == 1 || opposite == 7 || opposite == 8) && a->x < anchor.x) flags |= RECT_MAP_MIRROR_X;
    // Handles 3, 4 and 5 lie on the right side; here the pointer flips the group as soon as it
    // reaches the anchor.
    if ((opposite == 3 || opposite == 4 || opposite == 5) && !(a->x < anchor.x)) flags |= RECT_MAP_MIRROR_X;
  }
  if (anchor.y != 0) {
    if ((opposite == 5 || opposite == 6 || opposite == 7) && a->y > anchor.y) flags |= RECT_MAP_MIRROR_Y;
    if ((opposite == 1 || opposite == 2 || opposite == 3) && !(a->y > anchor.y)) flags |= RECT_MAP_MIRROR_Y;
  }
  win::RECT target = a->rect;
  DisplayList* list = members_of(group);
  if (dml_lock(list)) {
    for (DisplayObject* m = dml_first(list); m; m = dml_next(m)) {
      // Mapping starts from the saved bounds, not the current ones, so rounding doesn't pile up
      // over the steps of a drag. DM_SAVE_BOUNDS must therefore have gone to the group and its
      // members beforehand.
      ObjRect ms = m->saved_bounds;
      win::RECT r = obj_rect_get(ms);
      rect_map(&r, &saved, &target, flags);
      // Each member gets its own copy of the arguments, which leaves the group's target rectangle
      // in a as it was.
      DisplayMessageArgs b = *a;
      b.rect = r;
      dobj_send(m, DM_SET_BOUNDS, &b);
    }
    dml_unlock(list);
  }
  // The group's bounds come from what the members now report, which may differ from the target
  // rectangle.
  grp_update_bounds(group);
}

}  // namespace

int grp_function_index(DisplayMessageFn fn) {
  for (int i = 0; kFunctions[i]; ++i)
    if (kFunctions[i] == fn) return i;
  return 0;
}

DisplayMessageFn grp_function_at(int position) {
  // Unknown positions answer the default function rather than null, so callers needn't test the
  // result.
  if (position < 0 || position >= kFunctionCount) return dobj_default_message;
  return kFunctions[position];
}

void grp_init(GroupObject* group, uint16_t flags) {
  // The record may be plain storage that was never constructed, so it is cleared as bytes. A
  // zeroed member list has no block and counts as empty.
  std::memset(static_cast<void*>(group), 0, sizeof(*group));
  group->head.length = sizeof(GroupObject);
  group->head.message = grp_message;
  group->head.flags = flags;
}

void grp_update_bounds(DisplayObject* group) {
  win::RECT u{};
  DisplayList* list = members_of(group);
  if (dml_lock(list)) {
    for (DisplayObject* m = dml_first(list); m; m = dml_next(m)) {
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      dobj_send(m, DM_GET_BOUNDS, &a);
      win::RECT joined{};
      // UnionRect ignores empty rectangles, so the zero start doesn't pull the union toward the
      // origin. With no members, or a list that can't be locked, the bounds become empty.
      win::UnionRect(&joined, &u, &a.rect);
      u = joined;
    }
    dml_unlock(list);
  }
  obj_rect_set(group->bounds, u);
}

void grp_save_members(DisplayObject* group, DisplayMessageArgs* a) {
  std::vector<uint8_t> saved;
  win::HGLOBAL copy{};
  if (save_list(members_of(group), &saved))
    copy = mem_new_copy(saved.data(), static_cast<uint32_t>(saved.size()));
  // A list that couldn't be saved and a block that couldn't be allocated both end here; selector 8
  // reports the failure.
  if (!copy) {
    a->selector = 8;
    return;
  }
  if (a->state) a->state(copy, 1, a->pointer);
  // The block still belongs to this function after the callback, which must have taken what it
  // needs by the time it returns.
  mem_free(copy);
}

void grp_restore_members(DisplayObject* group, DisplayMessageArgs* a) {
  DisplayList* list = members_of(group);
  // Both values come from the group's restored record and must be read before the list is reset:
  // they tell whether members were saved and how many bytes their list took.
  bool had_list = has_block(list);
  uint32_t used = list->used;
  win::HGLOBAL block = a->state ? a->state(win::HGLOBAL{}, 1, a->pointer) : win::HGLOBAL{};
  if (!block) {
    dml_init(list);
    // Getting no block is an error only when the record says there was a list; a group saved
    // without one simply ends up empty.
    if (had_list) a->selector = 8;
    return;
  }
  uint32_t size = mem_get_size(block);
  auto* data = static_cast<const uint8_t*>(mem_lock(block));
  size_t read = data ? restore_list(list, used, data, size) : 0;
  mem_unlock(block);
  // The block handed over by the callback is freed here on success and failure alike, since
  // restore_list made its own copy.
  mem_free(block);
  if (!read) {
    // A damaged saved form: nothing of it is trusted.
    free_tree(list);
    a->selector = 8;
  }
}

void grp_forget_redraw_lists(DisplayObject* group) {
  // Objects that aren't groups return here, so the loop below can call this for each member
  // without testing its kind, and the recursion ends.
  if (!group || group->message != grp_message || !has_members(group)) return;
  DisplayList* list = members_of(group);
  if (!dml_lock(list)) return;
  for (DisplayObject* m = dml_first(list); m; m = dml_next(m)) {
    m->redraw_list = 0;
    grp_forget_redraw_lists(m);
  }
  dml_unlock(list);
}

int32_t grp_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  switch (code) {
    case DM_DRAW: {
      if (!a) return 0;
      DisplayList* list = members_of(o);
      if (!dml_lock(list)) return 0;
      int32_t answer =
          dobj_draw_layer(list, static_cast<uint16_t>(a->selector & DOBJ_LAYERS), o->redraw_list, a->dc);
      dml_unlock(list);
      return answer;
    }
    case DM_HIT:
    case DM_ACTIVATE:
      return erased(o) ? 0 : ask_members(o, code, a);
    case DM_UNDER_MOUSE:
      if (!a || a->selector != 0 || erased(o)) return 0;
      return ask_members(o, code, a);
    case DM_MOUSE_DOWN:
    case DM_MOUSE_UP:
    case DM_SAVE_BOUNDS:
    case DM_EDIT_BEGIN:
    case DM_EDIT_END:
    case DM_GET_ATTRIBUTES:
    case DM_SAVE_ATTRIBUTES:
    case DM_BOUNDS_CHANGED:
    case DM_ERASE:
    case DM_WINDOW_SHOWN:
    case DM_WINDOW_DESTROYED:
    case DM_NAVIGATION:
    case DM_SET_LAYER:
      // Members hear the message before the group's own handling. An erased group keeps it from
      // them but still handles it itself.
      if (!erased(o)) broadcast(o, code, a);
      return dobj_default_message(o, code, a);
    case DM_SET_ATTRIBUTES: {
      // Every member is offered the change; the group took part when any
      // member did.
      int32_t taken = 0;
      DisplayList* list = members_of(o);
      if (!erased(o) && has_block(list) && dml_lock(list)) {
        for (DisplayObject* m = dml_first(list); m; m = dml_next(m))
          if (dobj_send(m, code, a)) taken = 1;
        dml_unlock(list);
      }
      // The group's own answer is dropped: only the members decide what is returned.
      dobj_default_message(o, code, a);
      return taken;
    }
    case DM_SET_PROPERTY:
    case DM_GET_PROPERTY:
    case DM_CALL: {
      // A window request is answered by the member that holds the named
      // window: its answer is the group's, so the walk stops there.
      int32_t answer = 0;
      DisplayList* list = members_of(o);
      if (!erased(o) && has_block(list) && dml_lock(list)) {
        for (DisplayObject* m = dml_first(list); m && !answer; m = dml_next(m))
          answer = dobj_send(m, code, a);
        dml_unlock(list);
      }
      return answer ? answer : dobj_default_message(o, code, a);
    }
    case DM_DRAW_HANDLES:
      if (a && (o->flags & DOBJ_SELECTED)) {
        win::RECT b = bounds_of(o);
        dobj_draw_handles(a->dc, &b, tb_editor_current() ? 1 : 0);
      }
      return 0;
    case DM_REDRAW:
    case DM_INVALIDATE:
      // A selected or erased group is redrawn as one object. Otherwise the members mark their own
      // areas, and the default handling for the group is left out.
      if ((o->flags & DOBJ_SELECTED) || erased(o)) return dobj_default_message(o, code, a);
      broadcast(o, code, a);
      scr_mark_pending();
      return 0;
    case DM_GIVE_INVALID: {
      int32_t own = dobj_default_message(o, code, a);
      if (!has_members(o)) return own;
      UpdateList given = own ? static_cast<UpdateList>(own) : (a ? a->update : 0);
      // The group keeps a copy, because given itself goes on to the members. DM_DRAW later draws
      // the members against this list, so gathering must come before drawing.
      o->redraw_list = rl_join(o->redraw_list, rl_copy(given));
      return dobj_collect_invalid(members_of(o), DOBJ_LAYERS, given, a ? a->dc : win::HDC{});
    }
    case DM_SET_BOUNDS:
      if (a && !erased(o)) resize(o, a);
      return 0;
    case DM_REMOVE: {
      // The members must get DM_REMOVE while their records still exist, so the block is freed only
      // afterwards.
      broadcast(o, code, a);
      DisplayList* list = members_of(o);
      if (has_block(list)) dml_free(list);
      return dobj_default_message(o, code, a);
    }
    case DM_FORWARD: {
      // The group's own handling has the first say, and the members are asked only if it answers
      // 0. Any non-zero answer comes out as 1.
      if (dobj_default_message(o, code, a)) return 1;
      return ask_members(o, code, a) ? 1 : 0;
    }
    case DM_CONTENT_CHANGED:
    case DM_ERASE_NOTICE:
      if (!erased(o)) {
        broadcast(o, code, a);
        // The bounds are gathered after the members have reacted, since their areas may have
        // changed, and before the group's own handling.
        grp_update_bounds(o);
      }
      return dobj_default_message(o, code, a);
    case DM_NOT_DRAWN:
      broadcast(o, code, a);
      return dobj_default_message(o, code, a);
    case DM_TEST:
    case DM_SELECT:
    case DM_DESELECT: {
      int32_t answer = dobj_default_message(o, code, a);
      return answer ? answer : ask_members(o, code, a);
    }
    case DM_SAVE_STATE:
      if (a && has_block(members_of(o))) grp_save_members(o, a);
      return 0;
    case DM_RESTORE_STATE:
      if (a) grp_restore_members(o, a);
      return 0;
    default:
      return dobj_default_message(o, code, a);
  }
}

bool grp_keeps_settled_run(int32_t code) {
  switch (code) {
    case DM_DRAW:
    case DM_GIVE_INVALID:
    case DM_BEFORE_PURGE:
    case DM_GET_BOUNDS:
    case DM_GET_BOUNDS_TOO:
    case DM_IS_OPAQUE:
    case DM_HIT:  // a shape answers a hit test without changing
    case DM_UNDER_MOUSE:
    case DM_KERNEL_NOTICE:  // the engine's idle notice, which a group keeps to itself
      return true;
    // Codes not listed count as changing the members, which costs no more than building the run
    // again. Listing a code that does change them would leave a run that no longer fits the list.
    default:
      return false;
  }
}

void grp_forget_settled_run(DisplayObject* group) {
  shidx_forget(members_of(group));
}

int32_t grp_settled_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  DisplayList* list = members_of(o);
  if (!grp_keeps_settled_run(code) || erased(o)) {
    // The run is forgotten before the message is passed on, so no handler works on changed members
    // with the old run in place.
    shidx_forget(list);
    return grp_message(o, code, a);
  }
  switch (code) {
    case DM_GIVE_INVALID: {
      int32_t own = dobj_default_message(o, code, a);
      if (!has_members(o)) return own;
      UpdateList given = own ? static_cast<UpdateList>(own) : (a ? a->update : 0);
      o->redraw_list = rl_join(o->redraw_list, rl_copy(given));
      if (!dml_lock(list)) return given;
      // Offset where the settled run ends; the walk takes it so that it can pass over the members
      // before it.
      const uint32_t stop = shidx_settled_end(list);
      UpdateList answer = dobj_collect_invalid(list, DOBJ_LAYERS, given, a ? a->dc : win::HDC{}, stop);
      dml_unlock(list);
      return answer;
    }
    case DM_DRAW: {
      if (!a) return 0;
      if (!dml_lock(list)) return 0;
      const uint16_t layers = static_cast<uint16_t>(a->selector & DOBJ_LAYERS);
      const uint32_t end = shidx_settled_end(list);
      std::vector<uint32_t> touched;
      win::RECT area{};
      // The bounds of the group's redraw list, which DM_GIVE_INVALID filled, are the area for
      // which settled members are looked up.
      rl_bounds(o->redraw_list, &area);
      int32_t answer;
      // Members start at offset 2, so an end of 2 means nothing is settled. In that case, or when
      // the index gives no candidates list, the whole layer is walked as in grp_message.
      if (end > 2 && shidx_candidates(list, area, &touched))
        answer =
            dobj_draw_layer_settled(list, layers, o->redraw_list, a->dc, end, touched.data(), touched.size());
      else
        answer = dobj_draw_layer(list, layers, o->redraw_list, a->dc);
      dml_unlock(list);
      return answer;
    }
    case DM_BEFORE_PURGE: {
      // If the list can't be locked, the purge starts at the first member, as if nothing were
      // settled.
      uint32_t from = 2;
      if (dml_lock(list)) {
        from = shidx_settled_end(list);
        dml_unlock(list);
      }
      // The purge runs with the list unlocked and begins after the settled run. The run is
      // extended only afterwards, so that members the purge takes out don't enter it.
      dobj_purge_list(list, 1, from);
      if (dml_lock(list)) {
        shidx_extend(list);
        dml_unlock(list);
      }
      return grp_message(o, code, a);
    }
    default:
      return grp_message(o, code, a);
  }
}
