// Windows by kind and the saved window layout of a piece.
#include "shell/wind_a.h"

#include <vector>

#include "dialogs/dlgrun.h"
#include "dialogs/pending.h"
#include "display/sim.h"
#include "engine/exprinsp.h"
#include "fileops/open.h"
#include "frame/le.h"
#include "frame/main2_w.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "host/pending.h"
#include "shell/mapwin.h"
#include "shell/mnwin.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/fgroup.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/tag.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbwoid_w.h"

namespace {

// Opens windows by kind and carries a piece's window layout from one session to the next. Opening
// looks for an existing window first and makes a new one only when none is found. Saving walks the
// child windows and stores each restorable one as a tagged 8-byte entry in a record, whose number
// sits in an index slot of the file; restoring reads the entries from the highest tag down,
// reopens each behind the one before, and then deletes the record unless the file is read-only.
// The slot is the only link to the record, so both must change together.
WindOpenFake g_fake = nullptr;

// What step 3 opens for a kind, with the window it gives.
win::HWND open_new(int kind, uint32_t data, const win::POINT* position, win::HWND behind) {
  // When a fake is set it takes every kind, so none of the real openers below run.
  if (g_fake) return g_fake(kind, data, position, behind);
  switch (kind) {
    case WK_MAP:
      return map_open_window(data, behind);
    case WK_PRESENTATION:
      sim_open_window(behind);
      return sim_window();
    case WK_TOOLBOX:
      img_open_for_edit(data, 1);
      // A null handle here does not mean failure: this opener, like some others below, reports no
      // window, so callers can neither place nor move it.
      return win::HWND{};
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 13:
      // The palette opener gives no handle, so the window is looked up by kind afterwards.
      tb_open_attribute_palette(kind, data);
      return wl_first_window_of_kind(kind);
    case WK_GUIDE_WIZARD:
      wiz_run_for_icon(data);
      return win::HWND{};
    case WK_EXPR_INSPECTOR:
      exprinsp_show(g_instance);
      return exprinsp_window();
    case WK_SPRITE_EDITOR:
      xasset_open_editor(data);
      return win::HWND{};
    case WK_GUIDE_OBJECTS:
      // The Guide Objects window has no dialog of its own yet: opening it
      // (as every new piece does) must not tell the author that memory is
      // full or the program damaged.
      return win::HWND{};
    default:
      if (kind >= WK_FIRST_DIALOG && kind <= WK_LAST_DIALOG)
        return dlg_open_modeless_behind(kind, static_cast<int32_t>(data), position, 0, behind);
      return win::HWND{};
  }
}

bool saved_kind(int kind) {
  return kind == WK_MAP || kind == WK_PRESENTATION || kind == WK_CALC_EDITOR || kind == WK_VARIABLES ||
         kind == WK_FUNCTIONS;
}

RecordId layout_record_id(int file) {
  return rm_make_id(file, wind_layout_record(file));
}

// Deletes a file's layout record and clears its directory entry; the file's
// changed state is kept, so that a piece only opened is not asked to be saved.
void delete_layout(int file) {
  const uint16_t number = wind_layout_record(file);
  if (!number) return;
  // Read before the deletion and put back at the end, so whatever the two calls between do to the
  // changed state is undone.
  const bool changed = nd_file_is_changed(file);
  rm_delete_record(rm_make_id(file, number));
  nd_set_index_slot(file, WIND_LAYOUT_INDEX_SLOT, 0);
  nd_file_set_changed(file, changed);
}

struct SaveWalk {
  int file;
  int count;
};

int save_one(win::HWND window, int kind, uint32_t data, void* user) {
  auto* walk = static_cast<SaveWalk*>(user);
  // Every path returns 1, so a window that is skipped or cannot be stored is answered like a
  // stored one.
  if (!saved_kind(kind)) return 1;
  win::RECT r{};
  wnd_get_rect(window, &r);
  // Only the low 16 bits of the data are kept; for an icon, restore_entry rebuilds the full id
  // from this number and the file.
  const WindowLayoutEntry e{static_cast<uint16_t>(data & 0xFFFF), static_cast<uint16_t>(kind),
                            static_cast<int16_t>(r.left), static_cast<int16_t>(r.top)};
  // The record number is taken at the first window worth saving, so a piece with none of them open
  // keeps slot 0.
  if (!wind_layout_record(walk->file)) {
    const uint16_t number = rm_free_record_number(rm_make_id(walk->file, 2));
    if (!number) return 1;
    nd_set_index_slot(walk->file, WIND_LAYOUT_INDEX_SLOT, number);
  }
  uint8_t bytes[WIND_LAYOUT_ENTRY_SIZE];
  wind_layout_entry_write(e, bytes);
  // The count moves on only after a successful write, so tags run 1, 2, 3 without gaps. If the
  // second write fails, the next window takes tag 2; a gap would make wind_layout_read stop there.
  const int tag = walk->count + 1;
  if (fg_put_block(layout_record_id(walk->file), WIND_LAYOUT_RECORD_TYPE, static_cast<int16_t>(tag), bytes,
                   WIND_LAYOUT_ENTRY_SIZE) == 0)
    walk->count = tag;
  return 1;
}

bool has_own_flowline(IconId icon) {
  const int type = nd_icon_type(icon);
  return type == ND_MAP || type == ND_FRAMEWORK || type == ND_GUIDE;
}

// A restored window kept reachable on this screen: the layout may come from
// another one.
void keep_reachable(win::HWND window) {
  if (!window || !win::IsWindow(window)) return;
  win::RECT r{};
  wnd_get_rect(window, &r);
  const win::RECT before = r;
  wnd_keep_reachable(&r, 0);
  // Moves only when the position was corrected, so a window already reachable stays untouched.
  if (r.left != before.left || r.top != before.top) wnd_move(window, r.left, r.top);
}

win::HWND restore_entry(int file, const WindowLayoutEntry& e, int keep_closed, win::HWND behind) {
  const win::POINT at{e.x, e.y};
  switch (e.kind) {
    case WK_MAP:
    case WK_CALC_EDITOR: {
      const IconId icon = nd_make_id(file, e.icon);
      // The saved icon may no longer exist in the file, so it is checked before a window is opened
      // for it.
      if (!e.icon || !nd_is_valid_icon(icon)) return win::HWND{};
      if (e.kind == WK_MAP && !has_own_flowline(icon)) return win::HWND{};
      return wind_open_placed(e.kind, icon, &at, behind);
    }
    case WK_PRESENTATION:
      // keep_closed holds back the presentation window alone; the other kinds are restored
      // regardless.
      return keep_closed ? win::HWND{} : wind_open_placed(WK_PRESENTATION, e.icon, &at, behind);
    case WK_VARIABLES:
    case WK_FUNCTIONS:
      return wind_open_placed(e.kind, e.icon, &at, behind);
    default:
      return win::HWND{};
  }
}

}  // namespace

void wind_layout_entry_write(const WindowLayoutEntry& e, uint8_t out[WIND_LAYOUT_ENTRY_SIZE]) {
  le_put16(out, e.icon);
  le_put16(out + 2, e.kind);
  // Coordinates can be negative and travel as unsigned 16-bit values: x = -20 is stored as 0xFFEC,
  // bytes EC FF, and the cast in the reader brings back -20.
  le_put16(out + 4, static_cast<uint16_t>(e.x));
  le_put16(out + 6, static_cast<uint16_t>(e.y));
}

WindowLayoutEntry wind_layout_entry_read(const uint8_t in[WIND_LAYOUT_ENTRY_SIZE]) {
  return {le_get16(in), le_get16(in + 2), static_cast<int16_t>(le_get16(in + 4)),
          static_cast<int16_t>(le_get16(in + 6))};
}

std::vector<WindowLayoutEntry> wind_layout_read(const uint8_t* list, uint32_t avail) {
  std::vector<WindowLayoutEntry> out;
  if (!list || tag_check(list, avail) != 0) return out;
  // One walk: the entries by tag (a later duplicate is not looked at, as a
  // search by tag finds the first).
  struct Found {
    std::vector<const uint8_t*> data;
    std::vector<int> length;
  } found;
  // The walk hands out writable pointers, so it runs over a copy. The pointers in found lead into
  // this copy, which must live until the entries have been read.
  std::vector<uint8_t> copy(list, list + avail);
  tag_enum(
      copy.data(), avail,
      [](int16_t tag, uint8_t* data, uint16_t length, void* user, TagEnumContext*) {
        auto* f = static_cast<Found*>(user);
        if (tag <= 0) return 1;
        const size_t t = static_cast<size_t>(tag);
        // The tag is used directly as the index, so the lists grow to tag + 1 and index 0 stays
        // empty.
        if (f->data.size() <= t) {
          f->data.resize(t + 1, nullptr);
          f->length.resize(t + 1, -1);
        }
        if (!f->data[t]) {
          f->data[t] = data;
          f->length[t] = length;
        }
        return 1;
      },
      &found, nullptr);
  // Counts the unbroken run of tags from 1: tags 1, 2 and 4 give 2, and entry 4 is dropped.
  size_t count = 0;
  while (count + 1 < found.data.size() && found.data[count + 1]) ++count;
  // Goes from the highest tag down, the order in which windows are stacked on restoring. An entry
  // of the wrong length is left out but does not end the run. Stopping at 1 keeps the unsigned
  // counter from wrapping.
  for (size_t tag = count; tag >= 1; --tag) {
    if (found.length[tag] == WIND_LAYOUT_ENTRY_SIZE) out.push_back(wind_layout_entry_read(found.data[tag]));
  }
  return out;
}

void wind_set_open_fake(WindOpenFake fake) {
  g_fake = fake;
}

win::HWND wind_open(int kind, uint32_t data, const win::POINT* position) {
  return wind_open_placed(kind, data, position, win::HWND{});
}

// The position and behind window matter only for a new window; one that is found is brought to the
// front where it stands.
win::HWND wind_open_placed(int kind, uint32_t data, const win::POINT* position, win::HWND behind) {
  if (win::HWND w = wl_find_window(kind, data)) {
    wnd_bring_to_front(w);
    return w;
  }
  // A second search with data 0 comes before anything is opened; for data 0 the first search was
  // already that one.
  if (data) {
    if (win::HWND w = wl_find_window(kind, 0)) {
      wnd_bring_to_front(w);
      return w;
    }
  }
  return open_new(kind, data, position, behind);
}

int wind_kind_for_icon(uint32_t icon) {
  if (!icon || !nd_is_valid_icon(icon)) return 0;
  // Indexed by icon type; 0 means no window. Types 1 and 4 share kind 4.
  static constexpr int kKinds[16] = {0, 4, 111, 103, 4, 105, 1, 106, 107, 108, 109, 110, 1, 158, 174, 12};
  const int type = nd_icon_type(icon);
  // Sprites are decided before the table is used, since their kind depends on the icon and not on
  // its type alone.
  if (type == ND_SPRITE) return xasset_has_editor(icon) ? WK_SPRITE_EDITOR : 174;
  return type >= 0 && type < 16 ? kKinds[type] : 0;
}

int wind_properties_dialog_for_icon(uint32_t icon) {
  if (!icon || !nd_is_valid_icon(icon)) return 0;
  // A separate table because the numbers differ from the window kinds for some types: type 6 gives
  // window kind 1 but dialog 175, while type 3 gives 103 in both.
  static constexpr int kDialogs[16] = {0,   127, 111, 103, 104, 105, 175, 106,
                                       201, 108, 109, 110, 128, 158, 174, 130};
  const int type = nd_icon_type(icon);
  return type >= 0 && type < 16 ? kDialogs[type] : 0;
}

void wind_open_icon_editor(uint32_t icon) {
  if (const int kind = wind_kind_for_icon(icon)) wind_open(kind, icon, nullptr);
}

uint16_t wind_layout_record(int file) {
  return static_cast<uint16_t>(nd_index_slot(file, WIND_LAYOUT_INDEX_SLOT));
}

void wind_save_layout() {
  const int file = cur_piece_file();
  if (!file || !nd_file_is_open(file)) return;
  if (const uint16_t number = wind_layout_record(file)) rm_delete_record(rm_make_id(file, number));
  // Must be 0 before the walk, because save_one takes a new record number only when it finds none.
  // Unlike delete_layout, this does not restore the file's changed state.
  nd_set_index_slot(file, WIND_LAYOUT_INDEX_SLOT, 0);
  SaveWalk walk{file, 0};
  wl_enum_child_windows(save_one, &walk);
}

void wind_restore_layout(int restore, int keep_closed) {
  const int file = cur_piece_file();
  if (!file || !nd_file_is_open(file)) return;
  if (restore && wind_layout_record(file)) {
    std::vector<WindowLayoutEntry> entries;
    const RecordId record = layout_record_id(file);
    if (win::HGLOBAL held = rm_get_record(record)) {
      // The entries are copied out as values, so the record can be unlocked and released before
      // any window opens.
      entries = wind_layout_read(static_cast<const uint8_t*>(mem_lock(held)), mem_get_size(held));
      mem_unlock(held);
      rm_release_record(record, 0);
    }
    // The first window restored becomes topmost, and each later one goes behind the last that
    // opened. An entry that gives no window leaves behind as it was, so the chain continues.
    win::HWND behind{}, topmost{};
    for (const WindowLayoutEntry& e : entries) {
      win::HWND w = restore_entry(file, e, keep_closed, behind);
      if (!w) continue;
      keep_reachable(w);
      if (!topmost) topmost = w;
      behind = w;
    }
    // The guide window goes to the back of the restored stack, and the topmost window is raised
    // again afterwards in case showing the guide put it in front.
    if (dlggds_was_open()) {
      if (win::HWND guide = menu_show_window_kind(WK_GUIDE_OBJECTS, 0)) {
        if (behind) wnd_place_behind(guide, behind);
        if (topmost) wnd_bring_to_front(topmost);
      }
    }
  }
  // A read-only piece keeps its layout: it cannot be written back.
  if (!rm_is_read_only(file)) delete_layout(file);
}
