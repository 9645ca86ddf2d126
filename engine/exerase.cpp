// Erasing: erase icons' "all but the listed", automatic erase by erase
// option and level, feedback erased when a response matches again,
// redisplay after an edit, a moved object's place stored in its icon, and
// the drawing group that holds a calculation's shapes.
#include "engine/exerase.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/groupobj.h"
#include "display/screen_w.h"
#include "engine/exdata.h"
#include "engine/exdisp.h"
#include "engine/exkernel.h"
#include "engine/exmenu.h"
#include "engine/exobj.h"
#include "engine/exseq.h"
#include "engine/exwind.h"
#include "engine/pending.h"
#include "frame/set.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"

namespace {

constexpr int16_t kEraseListTag = 11;
constexpr int16_t kPlaceTag = 5;
constexpr int16_t kSizeTag = 75;
constexpr int kMenuObject = 7;
constexpr int kDrawingGroupObject = 10;
constexpr uint32_t kDrawingGroupKind = 6;

// A key packs a stamp in its upper 14 bits and an erase option in the lower two: stamp 5 with
// option 2 is 22, and 22 >> 2 gives 5 back. The cast to unsigned keeps stamps from 8192 up from
// coming out negative.
int key_stamp(int16_t key) {
  return static_cast<uint16_t>(key) >> 2;
}
int key_option(int16_t key) {
  return key & 3;
}
int16_t make_key(int stamp, int option) {
  return static_cast<int16_t>((stamp << 2) | (option & 3));
}

// A stamp counts as live when it is not zero, has already been given out (is below the counter)
// and is not recorded dead.
bool live(int stamp) {
  return stamp != 0 && stamp < ex_stamp_counter() && !ex_stamp_dead(stamp);
}

// The child of the container on the way to the icon (the icon itself when
// it is a child); 0 when the icon is not inside the container.
uint32_t child_holding(uint32_t container, uint32_t icon) {
  for (uint32_t at = icon; at; at = nd_parent(at))
    if (nd_parent(at) == container) return at;
  return 0;
}

// An icon inside a response or path is erased as the child holding it says:
// a display has no erase option of its own.
int effective_option(uint32_t container, uint32_t icon) {
  // A response child decides alone; otherwise the lower of the icon's and the child's options
  // wins, so an icon with option 2 inside a child with option 1 goes at level 1. For a direct
  // child both are the same icon.
  const uint32_t child = child_holding(container, icon);
  if (child && child != icon && ans_is_response(child)) return ex_erase_option(child);
  int option = ex_erase_option(icon);
  if (child) option = std::min<int>(option, ex_erase_option(child));
  return option;
}

std::vector<int16_t> display_set(uint32_t container) {
  // Asked first without a buffer for the count, then again to fill one of that size; a negative
  // count is taken as an empty set.
  std::vector<int16_t> keys(static_cast<size_t>(std::max(ex_rec_display_set(container, nullptr, 0), 0)));
  if (!keys.empty())
    ex_rec_display_set(container, reinterpret_cast<uint16_t*>(keys.data()), static_cast<int>(keys.size()));
  return keys;
}

void store_display_set(uint32_t container, const std::vector<int16_t>& keys) {
  ex_rec_set_display_set(container, reinterpret_cast<const uint16_t*>(keys.data()),
                         static_cast<int>(keys.size()));
}

// Erases the stamp range and records it dead.
void erase_range(int low, int high) {
  // Both ends belong to the range. The stamps are recorded dead as well, so that later passes skip
  // them.
  ex_erase_stamp_range(low, high);
  ex_add_dead_range(low, high);
}

struct WalkKeys {
  uint32_t container;
  KeySet keys;
  bool failed;
};

// Adds a key for an icon that has a stamp. It returns 1 even when the add fails, so the failure
// travels in the failed flag, which the caller must test after the walk.
int collect_icon_key(IconId icon, void* user) {
  auto* w = static_cast<WalkKeys*>(user);
  const int stamp = static_cast<int>(ex_icon_word(icon) & EXW_STAMP_MASK);
  if (stamp && !set16_add(w->keys, make_key(stamp, effective_option(w->container, icon)))) w->failed = true;
  return 1;
}

}  // namespace

// Erases, or with erase 0 hides, every object not in the list. The targets are gathered first
// because removing objects while walking them would change what is being walked.
void ex_erase_all_but(uint32_t erase_icon, const EraseListEntry* list, int16_t count, int16_t erase) {
  struct Target {
    uint32_t icon;
    int object;
  };
  std::vector<Target> targets;
  const int file = nd_id_file(erase_icon);
  ex_for_each_object(
      [](DisplayObject*, EngineObjectTail* t, void* data) {
        static_cast<std::vector<Target>*>(data)->push_back({t->owner.icon, t->owner.number});
        return 1;
      },
      &targets, nullptr, nullptr);
  for (const Target& t : targets) {
    bool kept = false;
    // The list holds icon numbers without a file, so it can only keep objects from the erase
    // icon's own file. A null list keeps nothing.
    if (nd_id_file(t.icon) == file)
      for (int16_t i = 0; i < count && list && !kept; ++i)
        kept = list[i].icon_number == nd_id_number(t.icon) && list[i].object == t.object;
    if (kept) continue;
    // A menu is taken down through its interaction, whether the others are erased or hidden.
    if (t.object == kMenuObject)
      ex_menu_remove_interaction(t.icon);
    else if (erase)
      ex_erase_object(t.icon, t.object);
    else
      ex_hide_object(t.icon, t.object);
  }
}

void ex_erase_all_but_listed(uint32_t erase_icon) {
  std::vector<EraseListEntry> entries;
  uint16_t length = 0;
  if (uint8_t* block = nd_lock_block(erase_icon, kEraseListTag, &length)) {
    // Each entry is four bytes, low byte first: 05 01 02 00 is icon 261, object 2. An incomplete
    // entry at the end is ignored, and without a block the list stays empty, so nothing is kept.
    for (uint16_t at = 0; at + 4u <= length; at += 4)
      entries.push_back({static_cast<uint16_t>(block[at] | (block[at + 1] << 8)),
                         static_cast<int16_t>(block[at + 2] | (block[at + 3] << 8))});
    nd_unlock_block(erase_icon, kEraseListTag, 0, block);
  }
  ex_erase_all_but(erase_icon, entries.data(), static_cast<int16_t>(entries.size()), 1);
}

int16_t ex_erase_option(uint32_t icon) {
  if (!icon) return 0;
  const uint32_t parent = nd_parent(icon);
  // A framework's children take their option from the list they stand in, 1 for the main list and
  // 2 for any other, and their own attribute is not read.
  if (parent && nd_icon_type(parent) == ND_FRAMEWORK)
    return nd_child_list_of(parent, icon) == ND_LIST_MAIN ? 1 : 2;
  return static_cast<int16_t>(nd_get_attr(icon, 7) & 3);
}

void ex_note_done_display(uint32_t container, uint32_t icon) {
  const int stamp = static_cast<int>(ex_icon_word(icon) & EXW_STAMP_MASK);
  if (live(stamp)) {
    // The erase value has one bit per option present, so option 2 sets the bit worth 4.
    // ex_erase_displays tests these bits before it does any work.
    ex_rec_set_erase_value(container, ex_rec_erase_value(container) | (1 << ex_erase_option(icon)));
  } else if (stamp) {
    // The stamp is no longer live, so it is wiped from the icon word and cannot be taken for a
    // display later.
    ex_icon_word_set(icon, EXW_STAMP_MASK, 0);
  }
}

void ex_add_display_key(uint32_t container, int stamp, int option) {
  std::vector<int16_t> keys = display_set(container);
  const int16_t key = make_key(stamp, option);
  // The same stamp and option is stored once, but the bit below is set in either case.
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  store_display_set(container, keys);
  ex_rec_set_erase_value(container, ex_rec_erase_value(container) | (1 << (option & 3)));
}

void ex_record_display(uint32_t container, uint32_t icon) {
  const int stamp = ex_live_stamp(icon);
  if (!live(stamp)) return;
  ex_add_display_key(container, stamp, effective_option(container, icon));
}

void ex_clear_erase_state(uint32_t container) {
  ex_rec_set_erase_value(container, 0);
  store_display_set(container, {});
}

// Erases what the container holds with options 0 to level, and keeps the display set and the erase
// value in step with what is left.
void ex_erase_displays(uint32_t container, int level) {
  if (!container) return;
  if (const uint32_t playing = ex_playing_sound_icon()) {
    // The sound is judged by the container's child that holds it, so one playing elsewhere goes
    // on.
    const uint32_t child = child_holding(container, playing);
    if (child && ex_erase_option(child) <= level) ex_stop_sound();
  }
  int bits = ex_rec_erase_value(container);
  // Level 1 gives (2 << 1) - 1 = 3, the bits of options 0 and 1.
  const int low_mask = (2 << level) - 1;  // options 0..level
  if (bits & low_mask) {
    const int stamp = ex_live_stamp(container);
    // When no higher option is present, the container was not called and its own stamp is live,
    // everything stamped after it can go in one range. With stamp 12 and counter 20 that is 13 to
    // 19; the container's own display stays.
    if (!(bits & ~low_mask & 0xF) && !ex_rec_called(container) && live(stamp)) {
      ex_clear_transition();
      erase_range(stamp + 1, ex_stamp_counter() - 1);
      bits = 0;
    } else {
      KeySet erase = set_create();
      KeySet keep = set_create();
      WalkKeys walked{container, set_create(), false};
      if (!erase || !keep || !walked.keys) {
        set_free(erase);
        set_free(keep);
        set_free(walked.keys);
        ex_report_icon_error(container, 8);
        return;  // the erase byte stays as it was
      }
      const int transition = nd_icon_type(container) == ND_FRAMEWORK ? nd_get_attr(container, 0x4040001) : 0;
      ex_walk_icons(container, 1, collect_icon_key, &walked);
      std::vector<int16_t> set = display_set(container);
      std::vector<int16_t> keys;
      for (int i = 1; i <= set_entry_count(walked.keys); ++i) keys.push_back(set16_get(walked.keys, i));
      // The stored set is merged in because keys can be added by stamp alone, which the icon walk
      // need not find. Keys already collected are not repeated.
      for (int16_t k : set)
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
      std::sort(keys.begin(), keys.end(), [](int16_t a, int16_t b) { return key_stamp(a) < key_stamp(b); });
      bool failed = walked.failed;
      for (int16_t k : keys) {
        // Live keys above the level go to keep and the others to erase, where each clears its
        // option's bit in the local copy.
        if (ex_stamp_dead(key_stamp(k))) continue;
        if (key_option(k) > level) {
          failed |= !set16_add(keep, k);
        } else {
          failed |= !set16_add(erase, k);
          bits &= ~(1 << key_option(k));
        }
      }
      set_free(walked.keys);
      // No display has been erased yet at this point, so giving up here leaves the display set and
      // the erase value as they were.
      if (failed) {
        set_free(erase);
        set_free(keep);
        ex_report_icon_error(container, 8);
        return;
      }
      for (int i = 1; i <= set_entry_count(erase); ++i) {
        const int s = key_stamp(set16_get(erase, i));
        // An earlier range may already have covered this stamp.
        if (ex_stamp_dead(s)) continue;
        int k = 0;
        // Finds the nearest live stamp to keep at or after s, which bounds the range. With 5 and
        // 15 to erase, 12 to keep and counter 20, the ranges are 5 to 11 and 15 to 19.
        for (int j = 1; j <= set_entry_count(keep); ++j) {
          const int t = key_stamp(set16_get(keep, j));
          if (t >= s && !ex_stamp_dead(t) && (k == 0 || t < k)) k = t;
        }
        ex_set_pending_transition(transition, container, 63);
        erase_range(s, k ? k - 1 : ex_stamp_counter() - 1);
      }
      // Erased keys leave the stored set; those of higher options stay for a later call.
      std::vector<int16_t> left;
      for (int16_t key : set)
        if (!set16_contains(erase, key)) left.push_back(key);
      store_display_set(container, left);
      set_free(erase);
      set_free(keep);
    }
  }
  ex_rec_set_erase_value(container, bits);
  // From level 2 up the whole record is emptied, including keys of option 3 that were just kept.
  if (level >= 2) ex_clear_erase_state(container);
}

void ex_erase_feedback(uint32_t interaction) {
  ex_clear_transition();
  uint32_t container = 0;
  // The container is the nearest icon above the current one that has attached icons.
  for (uint32_t at = nd_parent(ex_current_icon()); at; at = nd_parent(at)) {
    if (nd_has_attached_icons(at)) {
      container = at;
      break;
    }
  }
  if (!container || nd_id_number(container) == 1 || nd_icon_type(container) == ND_FRAMEWORK) return;
  int highest = 0;
  ex_walk_icons(
      interaction, 9,
      [](IconId icon, void* user) {
        int* h = static_cast<int*>(user);
        *h = std::max(*h, static_cast<int>(ex_icon_word(icon) & EXW_STAMP_MASK));
        return 1;
      },
      &highest);
  std::vector<int16_t> keys = display_set(container);
  const int16_t wanted = make_key(highest, 1);
  auto found = std::find(keys.begin(), keys.end(), wanted);
  // Goes on only if the newest stamp found under the interaction is in the container's set with
  // option 1.
  if (!highest || found == keys.end()) return;
  int end = ex_stamp_dead(highest) ? 0 : highest;
  for (int16_t k : keys) {
    const int s = key_stamp(k);
    if (s >= highest && !ex_stamp_dead(s) && (end == 0 || s < end)) end = s;
  }
  erase_range(highest, end ? end : highest);
  keys.erase(std::find(keys.begin(), keys.end(), wanted));
  store_display_set(container, keys);
}

void ex_redisplay_icon(uint32_t icon) {
  if (DisplayObject* o = ex_find_object(icon, 0)) {
    ex_unlock_objects();
    ex_clear_transition();
    // Looked up again because the pointer from the first lookup must not be used once the objects
    // are unlocked.
    if ((o = ex_find_object(icon, 0))) {
      ex_refit_icon_display(o, icon);
      ex_unlock_objects();
    }
  } else {
    ex_display_icon(icon, 0);
  }
}

void ex_store_object_geometry(DisplayObject* object) {
  EngineObjectTail* t = ex_object_tail(object);
  if (!t) return;
  const uint32_t icon = t->owner.icon;
  const int type = nd_icon_type(icon);
  if (type != ND_DISPLAY && type != ND_INTERACTION && type != ND_MOVIE && type != ND_SPRITE) return;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(object, DM_GET_BOUNDS, &a);
  // The place is the top left corner and the size is the difference of the edges: 10, 20, 110, 70
  // stores 10, 20 and 100, 50.
  const NdPoint place{a.rect.left, a.rect.top};
  const NdPoint size{a.rect.right - a.rect.left, a.rect.bottom - a.rect.top};
  nd_put_point(icon, kPlaceTag, &place);
  nd_put_point(icon, kSizeTag, &size);
}

// ---------------------------------------------------------------------------
// The drawing group.

namespace {

#pragma pack(push, 2)
// The group must stay the first member, since the record is handled through a GroupObject pointer.
struct DrawingGroup {
  GroupObject group;
  uint32_t hit;  // room for the member that last answered a hit test
};
#pragma pack(pop)

DisplayList* members(DisplayObject* o) {
  return dml_group_list(o);
}

// Id of the member that accepted the last DM_ACTIVATE, 0 for none. The mouse messages go to that
// member.
uint32_t g_last_hit = 0;

}  // namespace

// Finds or makes the icon's drawing group and moves an existing one to the layer asked for. The
// object is returned as ex_find_object leaves it, so the caller has to unlock the objects; null
// means it could not be made.
DisplayObject* ex_drawing_group(uint32_t icon, int16_t drawing_class, int32_t layer) {
  if (ex_object_kind_handler(kDrawingGroupKind) != ex_drawing_group_message)
    ex_set_object_kind_handler(kDrawingGroupKind, ex_drawing_group_message);
  if (DisplayObject* o = ex_find_object(icon, kDrawingGroupObject)) {
    EngineObjectTail* t = ex_object_tail(o);
    // Copied before the unlock, because the tail belongs to the locked object.
    const int32_t old = t->layer;
    ex_unlock_objects();
    if (old != layer) {
      ex_set_object_layer(icon, kDrawingGroupObject, layer, 2);
      // The class is worked out from the layer before the move: an old layer of 3 implies 4, so
      // the message is sent unless drawing_class is 4.
      const int implied = old > 0 ? 4 : 2;
      if (implied != drawing_class) ex_object_message77(icon, kDrawingGroupObject, drawing_class);
    }
    return ex_find_object(icon, kDrawingGroupObject);
  }
  alignas(8) uint8_t bytes[sizeof(DrawingGroup)] = {};
  auto* g = reinterpret_cast<GroupObject*>(bytes);
  grp_init(g, 0);
  // The length covers the whole record, including the room after the group.
  g->head.length = sizeof(DrawingGroup);
  if (!ex_add_object(&g->head, kDrawingGroupKind, icon, kDrawingGroupObject, drawing_class, layer))
    return nullptr;
  // The record built above lives on the stack, so the object handed out must be the one looked up
  // here.
  DisplayObject* o = ex_find_object(icon, kDrawingGroupObject);
  if (o) ex_object_tail(o)->erasable = nd_get_attr(icon, 9) ? 0 : 1;
  return o;
}

int32_t ex_drawing_group_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  DisplayList* list = members(o);
  // Shapes are only ever appended to the group, so the run of those already
  // shown costs an update nothing unless its area touches them; any message
  // that may reach the members forgets that run first.
  if (!grp_keeps_settled_run(code)) grp_forget_settled_run(o);
  switch (code) {
    case DM_MOUSE_DOWN:
    case DM_MOUSE_UP: {
      if (!g_last_hit || !dml_lock(list)) return 0;
      int32_t answer = 0;
      // Found by id and not by a kept pointer, so a member that has gone simply gives the answer
      // 0.
      if (DisplayObject* m = dml_find(list, g_last_hit)) answer = dobj_send(m, code, a);
      dml_unlock(list);
      return answer;
    }
    case DM_ACTIVATE: {
      // Cleared first, so that an activation no member accepts leaves no target for later mouse
      // messages.
      g_last_hit = 0;
      if (!dml_lock(list)) return 0;
      int32_t answer = 0;
      // Runs from the last member back, so the shape added latest is asked first. The first one
      // hit ends the search even if it then answers 0.
      for (DisplayObject* m = dml_last(list); m; m = dml_prev(m)) {
        if (!dobj_send(m, DM_HIT, a)) continue;
        answer = dobj_send(m, DM_ACTIVATE, a);
        if (answer) g_last_hit = m->id;
        break;
      }
      dml_unlock(list);
      return answer;
    }
    case DM_REDRAW:
    case DM_INVALIDATE:
      dobj_default_message(o, code, a);
      scr_mark_pending();
      return grp_message(o, code, a);
    case DM_MOVIE:
    case DM_WINDOW_SHOWN:
    case DM_WINDOW_DESTROYED:
      if (dml_lock(list)) {
        // These go to every member, whatever each one answers.
        for (DisplayObject* m = dml_last(list); m; m = dml_prev(m)) dobj_send(m, code, a);
        dml_unlock(list);
      }
      return 0;
    default:
      return grp_settled_message(o, code, a);
  }
}
