// Linked icons updated from their library icons, and the Undo recording.
#include "fileops/clupdate.h"

#include <cstring>

#include "engine/exobj.h"
#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "fileops/open.h"
#include "frame/mem32_w.h"
#include "shell/cmdact.h"
#include "shell/mapdraw.h"
#include "store/itext.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/tag.h"

namespace {

// In the lists below the mask is written in place and the shift is the position of its lowest bit,
// as in 0x18 with 3.
constexpr IconAttrKey k(int area, int offset, int shift, int mask) {
  return nd_attr_key(area, offset, shift, mask);
}
// The attributes a linked icon takes from its library icon, by icon type.
const std::vector<IconAttrKey> kDisplay = {
    1, 2, k(4, 2, 0, 1), 9, k(2, 3, 5, 0x20), k(2, 3, 0, 0x01), k(2, 3, 2, 0x04), 5, 10};
// Starts with the nine keys of kDisplay in the same order and adds eight more.
const std::vector<IconAttrKey> kInteraction = {1,
                                               2,
                                               k(4, 2, 0, 1),
                                               9,
                                               k(2, 3, 5, 0x20),
                                               k(2, 3, 0, 0x01),
                                               k(2, 3, 2, 0x04),
                                               5,
                                               10,
                                               k(2, 7, 3, 0x08),
                                               k(2, 7, 2, 0x04),
                                               k(2, 7, 1, 0x02),
                                               k(2, 7, 0, 0x01),
                                               k(2, 8, 7, 0x80),
                                               k(4, 6, 0, 1),
                                               7,
                                               4};
// The order matters in each list: values are kept without their keys and matched by position. Key
// 1 has to stay first, because clib_swap_update_record compares values[0] to decide on a redraw.
const std::vector<IconAttrKey> kMovie = {1,
                                         2,
                                         9,
                                         k(2, 3, 5, 0x20),
                                         k(2, 3, 0, 0x01),
                                         k(2, 3, 2, 0x04),
                                         5,
                                         k(2, 6, 6, 0x40),
                                         k(2, 5, 1, 0x02),
                                         k(2, 5, 0, 0x01),
                                         k(2, 4, 0, 0x0F),
                                         k(2, 5, 3, 0x18),
                                         k(2, 5, 5, 0xE0),
                                         k(2, 6, 4, 0x30),
                                         k(2, 5, 2, 0x04),
                                         10};
const std::vector<IconAttrKey> kSound = {1, 2, k(2, 2, 4, 0x30), k(2, 2, 6, 0xC0), k(2, 2, 3, 0x08)};
const std::vector<IconAttrKey> kSprite = {1, 2, 10};
// Icon types without a list of their own transfer just these two.
const std::vector<IconAttrKey> kOther = {1, 2};
constexpr int kSpriteType = 14;

const std::vector<IconAttrKey>& keys_of(int type) {
  switch (type) {
    case ND_DISPLAY:
      return kDisplay;
    case ND_INTERACTION:
      return kInteraction;
    case ND_MOVIE:
      return kMovie;
    case ND_SOUND:
      return kSound;
    case kSpriteType:
      return kSprite;
    default:
      return kOther;
  }
}

bool in(int tag, int lo, int hi) {
  return tag >= lo && tag <= hi;
}
// The tags a linked icon keeps of its own.
bool own_tag(int tag) {
  // These two ranges lie inside 1000 to 4999, so they are accepted before that range is refused:
  // 1010 is kept, 1020 is not.
  if (in(tag, 1008, 1011) || in(tag, 1035, 1043)) return true;
  static const int content[] = {5, 10, 13, 15, 16, 17, 25, 28, 33, 34, 35, 54, 73, 75, 86, 87, 88, 1700};
  for (int c : content)
    if (tag == c) return false;
  return !in(tag, 1000, 4999);
}
// The tags it takes from the library icon.
bool content_tag(int tag) {
  static const int content[] = {5, 10, 13, 15, 16, 17, 34, 63, 64, 65, 67, 68, 70, 75, 83};
  for (int c : content)
    if (tag == c) return true;
  // The exceptions are taken out before the range test, so 1020 comes from the library icon while
  // 1010 and 1700 do not.
  if (in(tag, 1008, 1011) || in(tag, 1035, 1043) || tag == 1700) return false;
  return in(tag, 1000, 4999);
}
// Tags that linked icons read from their library icon at run time.
bool run_time_tag(int tag) {
  // Some of these also pass content_tag: 2000 is copied and then deleted again, while 3000 is
  // copied and stays.
  return tag == 25 || tag == 28 || tag == 33 || tag == 35 || tag == 54 || tag == 73 || in(tag, 1600, 2998) ||
         in(tag, 3600, 4998);
}

// Carries the target list and filter through the walk; failed stays set after the first write that
// does not succeed.
struct Pick {
  win::HGLOBAL into;
  bool (*keep)(int tag);
  bool failed;
};
int pick(int16_t tag, uint8_t* data, uint16_t length, void* user, TagEnumContext*) {
  Pick& p = *static_cast<Pick*>(user);
  if (p.keep(tag) && !tag_write(p.into, tag, data, length, true)) p.failed = true;
  return p.failed ? 0 : 1;
}
// Adds to the target list without emptying it, so one list can be gathered from several icons.
bool copy_tags(IconId icon, win::HGLOBAL into, bool (*keep)(int)) {
  Pick p{into, keep, false};
  nd_data_walk(icon, pick, &p);
  return !p.failed;
}
bool keep_all(int) {
  return true;
}
// Both own_tag and content_tag refuse these three, so without a separate pass the linked icon
// would lose them.
bool keep_link_tags(int tag) {
  return tag == 86 || tag == 87 || tag == 88;
}

// Holds the former state of each updated icon and owns the data handles in it until they are
// swapped or freed.
std::vector<LinkedPropertySet> g_recording;
bool g_recording_on = false;
bool g_just_recorded = false;

// The handle is cleared after freeing, so a second call on the same set does nothing.
void free_set(LinkedPropertySet& s) {
  if (s.data) mem_free(s.data);
  s.data = {};
}

}  // namespace

void clib_get_linked_props(uint32_t icon, int type, std::vector<int16_t>& out) {
  out.clear();
  for (IconAttrKey key : keys_of(type)) out.push_back(nd_get_attr(icon, key));
}

// Values are paired with keys by position, and the loop stops at the end of the shorter list.
void clib_set_linked_props(uint32_t icon, int type, const std::vector<int16_t>& values) {
  const std::vector<IconAttrKey>& keys = keys_of(type);
  for (size_t i = 0; i < keys.size() && i < values.size(); ++i) nd_set_attr(icon, keys[i], values[i]);
}

int clib_update_linked_icon(uint32_t library_icon, uint32_t linked_icon) {
  const int file = nd_id_file(linked_icon);
  const int link = nd_library_link(linked_icon);
  LibraryLink l;
  // The link must still lead to this very library icon: same icon number, and a library entry
  // whose open file is the icon's file.
  if (!link || !clib_get_link(file, link, &l) || l.icon != nd_id_number(library_icon) ||
      cl_open_file_id(l.library) != nd_id_file(library_icon))
    return 0;
  uint32_t own_length = 0, lib_length = 0;
  nd_data_ptr(linked_icon, &own_length);
  nd_data_ptr(library_icon, &lib_length);
  // Neither icon has data beyond the size of an empty list, so there is nothing to merge or
  // record.
  if (own_length <= tag_empty_size() && lib_length <= tag_empty_size()) {
    nd_mark_changed(linked_icon);
    map_redraw_icon(linked_icon);
    return 1;
  }
  // The lists and the backup are gathered before the icon is changed, so running out of memory
  // here leaves it as it was.
  win::HGLOBAL own = tag_new_list();
  win::HGLOBAL content = tag_new_list();
  LinkedPropertySet before;
  before.icon = linked_icon;
  before.data = nd_data_copy(linked_icon);
  bool ok = own && content && before.data && copy_tags(linked_icon, own, own_tag) &&
            copy_tags(library_icon, content, content_tag) && copy_tags(linked_icon, content, keep_link_tags);
  if (ok) {
    clib_get_linked_props(linked_icon, nd_icon_type(linked_icon), before.values);
    if (g_recording_on) {
      // The recording takes over the data handle; clearing it here keeps free_set below from
      // freeing it.
      g_recording.push_back(before);
      before.data = {};
    }
    std::vector<int16_t> values;
    clib_get_linked_props(library_icon, nd_icon_type(library_icon), values);
    clib_set_linked_props(linked_icon, nd_icon_type(linked_icon), values);
    ok = nd_data_store(linked_icon, content) == 0;
  }
  if (ok) {
    // The tags are collected first, so that no block is deleted while the walk is still going
    // through the data.
    std::vector<int16_t> present;
    nd_data_walk(
        linked_icon,
        [](int16_t tag, uint8_t*, uint16_t, void* user, TagEnumContext*) {
          static_cast<std::vector<int16_t>*>(user)->push_back(tag);
          return 1;
        },
        &present);
    for (int16_t tag : present)
      if (run_time_tag(tag)) nd_delete_block(linked_icon, tag);
    ok = itext_copy(library_icon, linked_icon, 1) == 0;
  }
  // The store above replaced the icon's data with the library content. That content is now added
  // to the tags set aside in own, and the joined list is stored.
  if (ok) ok = copy_tags(linked_icon, own, keep_all) && nd_data_store(linked_icon, own) == 0;
  if (own) tag_free_list(own);
  if (content) tag_free_list(content);
  free_set(before);
  if (!ok) return 0;
  nd_mark_changed(linked_icon);
  map_redraw_icon(linked_icon);
  return 1;
}

namespace {
struct UpdateAll {
  uint32_t library_icon;
  int count;
};
// Returns 1 even for icons that are not linked or fail to update, so one of them does not end the
// walk; the count takes in successful updates only.
int update_visit(IconId icon, void* user) {
  UpdateAll& u = *static_cast<UpdateAll*>(user);
  if (cl_linked_library_icon(icon) == u.library_icon)
    u.count += clib_update_linked_icon(u.library_icon, icon);
  return 1;
}
}  // namespace

// Without a current piece there is nothing to walk and the count is 0.
int clib_update_all_linked(uint32_t library_icon) {
  const int piece = cur_piece_file();
  if (!piece) return 0;
  UpdateAll u{library_icon, 0};
  nd_walk(nd_make_id(piece, 1), 1, update_visit, &u);
  return u.count;
}

void clib_update_after_edit(uint32_t edited_icon, uint32_t library_icon) {
  const int type = nd_icon_type(library_icon);
  if (edited_icon && library_icon && (type == ND_DISPLAY || type == ND_INTERACTION || type == ND_MOVIE)) {
    // Editing through the link showed the library icon's content as its
    // own: what the presentation window shows is the edited icon's again.
    const uint32_t icons[2] = {library_icon, edited_icon};
    ex_for_each_object(
        [](DisplayObject*, EngineObjectTail* tail, void* data) {
          const uint32_t* pair = static_cast<const uint32_t*>(data);
          // pair[0] is the library icon and pair[1] the edited one. The owner's icon and mark are
          // tested separately, since either may name the library icon alone.
          if (tail->owner.icon == pair[0]) tail->owner.icon = pair[1];
          if (tail->owner.mark == pair[0]) tail->owner.mark = pair[1];
          return 1;
        },
        const_cast<uint32_t*>(icons), nullptr, nullptr);
  }
  nd_mark_changed(edited_icon);
  clib_update_all_linked(library_icon);
}

// Does nothing for icon 0 or for an icon without a library icon.
void cl_refresh_instance(uint32_t icon) {
  if (const uint32_t library_icon = icon ? cl_linked_library_icon(icon) : 0)
    clib_update_after_edit(icon, library_icon);
}

// Freeing the old recording also switches recording off, so the flag has to be set after it.
void clib_begin_update_record() {
  clib_free_update_record();
  g_recording_on = true;
}
bool clib_is_recording() {
  return g_recording_on;
}
size_t clib_recorded_count() {
  return g_recording.size();
}

// Recording stops first, whatever follows. Returns 0 when no icon was recorded or when the action
// was not accepted.
int clib_end_update_record() {
  g_recording_on = false;
  if (g_recording.empty()) return 0;
  EditAction action;
  action.kind = ACT_LIB_UPDATE_RECORDED;
  action.icon = g_recording.front().icon;
  // The icons were updated already: handing the action over only keeps it.
  g_just_recorded = true;
  const int r = cmd_do_action(&action);
  g_just_recorded = false;
  return r ? 1 : 0;
}

void clib_swap_update_record() {
  for (LinkedPropertySet& s : g_recording) {
    // An icon that no longer exists is passed over; its recorded state stays in the list.
    if (!nd_is_valid_icon(s.icon)) continue;
    const int type = nd_icon_type(s.icon);
    LinkedPropertySet now;
    now.data = nd_data_copy(s.icon);
    clib_get_linked_props(s.icon, type, now.values);
    // Without a copy of the present state the swap could not be reversed, so the icon is left
    // alone.
    if (!now.data) continue;
    // values[0] belongs to key 1, which heads each key list; the map is redrawn only when it
    // differs.
    const bool shown_changed = !s.values.empty() && !now.values.empty() && s.values[0] != now.values[0];
    // On failure the new copy is dropped and the recorded one kept, so the set can still be
    // swapped later.
    if (nd_data_store(s.icon, s.data) != 0) {
      mem_free(now.data);
      continue;
    }
    clib_set_linked_props(s.icon, type, s.values);
    mem_free(s.data);
    // The recording now holds the state the icon had before: an icon in state B with A recorded
    // ends in A with B recorded, ready for the next swap.
    s.data = now.data;
    s.values = now.values;
    nd_mark_changed(s.icon);
    if (shown_changed) map_redraw_icon(s.icon);
  }
}

void clib_free_update_record() {
  for (LinkedPropertySet& s : g_recording) free_set(s);
  g_recording.clear();
  g_recording_on = false;
}

// Returns 1 when the action was dealt with and 0 for null, another kind or an empty recording.
// Both kinds do the same exchange, so undo and redo take one path.
int clib_carry_out_update(EditAction* action) {
  if (!action) return 0;
  if (action->kind != ACT_LIB_UPDATE_RECORDED && action->kind != ACT_LIB_UPDATE) return 0;
  // Tested before the swap: during clib_end_update_record the icons already show their new state,
  // and swapping would put the old one back.
  if (g_just_recorded) return 1;
  if (g_recording.empty()) return 0;
  clib_swap_update_record();
  return 1;
}
