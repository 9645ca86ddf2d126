// The pending screen transition and the flush of the presentation window.
#include "engine/exwind.h"

#include <algorithm>
#include <vector>

#include "display/color_w.h"
#include "display/fx.h"
#include "display/fxplugin.h"
#include "display/fxset.h"
#include "display/pending.h"
#include "display/screen_w.h"
#include "engine/exasset.h"
#include "engine/exbutton.h"
#include "engine/exkernel.h"
#include "engine/exmove.h"
#include "engine/exobj.h"
#include "engine/experm.h"
#include "engine/exrec.h"
#include "engine/extrig.h"
#include "engine/exwmsg.h"
#include "engine/pending.h"
#include "frame/cache.h"
#include "frame/clk.h"
#include "frame/mem32_w.h"
#include "frame/wndpt.h"
#include "host/pending.h"
#include "host/voknotify.h"
#include "shell/scrpal.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/user.h"

namespace {

// Keeps the one pending screen transition and decides when changed areas are drawn, either through
// that transition or plainly. It also answers the engine messages for the presentation list. A
// save writes the list, the objects' own state blocks and an index of them into records, whose
// numbers go into the state block; a restore reads those numbers first, rebuilds the list, then
// lets the objects fetch their blocks. Keyboard focus and the frame-by-frame zoom live here too,
// the zoom drawing through ex_flush. Message rounds collect object ids first and look each one up
// again before using it.
struct Pending {
  int32_t number = -1;
  uint32_t icon = 0;
  int16_t tag = 0;
  bool held = false;
};
// EM_INIT puts this back to number -1, while EM_RESTORE and a clearing flush leave 0;
// ex_set_pending_transition treats the two differently.
Pending g_pending;

// What the transition copy of one update plays: the pending effect.
Pending g_playing;

// Reads g_playing, so ex_flush must fill that before installing this callback. Each rectangle is
// played separately, but all are given the same bounding area of the whole update.
void play_update(UpdateList list, win::HDC source, win::HDC dc, const win::RECT* /*screen*/) {
  win::RECT area{};
  rl_bounds(list, &area);
  win::RECT r{};
  for (UpdateList at = list; at;) {
    const UpdateList next = rl_first_rect(at, &r);
    fx_play_transition(dc, source, &r, &area, g_playing.number, g_playing.icon, g_playing.tag);
    at = next;
  }
}

// Numbers up to 2 update plainly. That includes the zooms 1 and 2, whose frames ex_zoom_object
// draws itself, each through an ordinary ex_flush.
bool real_effect(int32_t number) {
  return number > 2;
}

}  // namespace

namespace {

// The saved state: a tag, then four record numbers (the display list, the
// object-state index, the object-state data, the palette), the focus icon
// and object number, whether it is shown, and the display-object id
// counter.
constexpr uint16_t kStateTag = 22;
// The tag takes 2 bytes; the other 22 are four 2-byte record numbers (8), the focus icon (4), the
// object number (2), the shown flag (4) and the id counter (4).
constexpr int16_t kStateLength = 2 + 22;
constexpr uint32_t kIndexEntry = 16;  // {object id, key, offset, size}

// A record number of 0 counts as none and is skipped when records are emptied, released or read
// for the palette; a focus_icon of 0 means no object has the focus.
struct Manager {
  uint16_t list_record = 0, index_record = 0, data_record = 0, palette_record = 0;
  uint32_t focus_icon = 0;
  int16_t focus_number = 0;
  int32_t focus_shown = 0;
};
Manager g_m;

// Low byte first and one byte at a time, so p needs no alignment and get16 reads the value back
// the same on any machine.
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// The top byte is widened before its shift, because shifting a promoted int of 128 or more by 24
// would run into the sign bit.
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The offsets must stay in step with the reads in EM_RESTORE. Bytes 16-19 are not taken back
// there, as a restored focus starts out not shown.
void write_state(EngineMessage* m) {
  uint8_t* b = m->state;
  put16(b, kStateTag);
  put16(b + 2, g_m.list_record);
  put16(b + 4, g_m.index_record);
  put16(b + 6, g_m.data_record);
  put16(b + 8, g_m.palette_record);
  put32(b + 10, g_m.focus_icon);
  put16(b + 14, static_cast<uint16_t>(g_m.focus_number));
  put32(b + 16, static_cast<uint32_t>(g_m.focus_shown));
  // Kept so that objects added after a resume do not reuse an id that the stored list already
  // holds.
  put32(b + 20, dml_next_id());
  m->state_length = kStateLength;
}

// What the objects hand over with message 66, and what message 67 asks
// back for: the blocks one after another with an index entry for each.
struct States {
  uint32_t current = 0;  // the object being asked
  std::vector<uint8_t> index, data;
  bool failed = false;
};

// Objects call this through the state pointer of DM_SAVE_STATE. It copies the bytes and hands the
// block back unfreed; a null block adds neither data nor an index entry.
win::HGLOBAL keep_state(win::HGLOBAL block, int key, void* value) {
  auto* s = static_cast<States*>(value);
  if (!block) return win::HGLOBAL{};
  const uint32_t size = mem_get_size(block);
  const uint8_t* p = static_cast<const uint8_t*>(mem_lock(block));
  // Only a non-empty block that cannot be locked fails the save; an empty one still gets an index
  // entry, with size 0.
  if (!p && size) {
    s->failed = true;
    return block;
  }
  // Taken before the insert because it becomes the entry's offset: with 100 bytes already held, a
  // 300-byte block is indexed as offset 100, size 300, and the first reserve rounds 400 up to
  // 1024.
  const uint32_t at = static_cast<uint32_t>(s->data.size());
  // Grown in steps of 1024 bytes.
  if (s->data.capacity() < at + size) s->data.reserve((at + size + 1023) / 1024 * 1024);
  s->data.insert(s->data.end(), p, p + size);
  mem_unlock(block);
  uint8_t entry[kIndexEntry];
  put32(entry, s->current);
  put32(entry + 4, static_cast<uint32_t>(key));
  put32(entry + 8, at);
  put32(entry + 12, size);
  s->index.insert(s->index.end(), entry, entry + kIndexEntry);
  return block;
}

// The block of (current object, key), copied out of the data record; none
// when the index has no sound entry for it.
win::HGLOBAL fetch_state(win::HGLOBAL block, int key, void* value) {
  auto* s = static_cast<States*>(value);
  // A block the object passes in is returned untouched; the index is searched only when it brings
  // none.
  if (block) return block;
  for (size_t at = 0; at + kIndexEntry <= s->index.size(); at += kIndexEntry) {
    const uint8_t* e = s->index.data() + at;
    // The first matching entry wins, so a later duplicate of the same object and key is never
    // reached.
    if (get32(e) != s->current || get32(e + 4) != static_cast<uint32_t>(key)) continue;
    // The offset is tested first and the size is then compared with what remains, so a huge offset
    // plus size cannot wrap around. With 400 bytes of data, offset 300 and size 200, 200 is more
    // than the 100 left and no state is given.
    const uint32_t offset = get32(e + 8), size = get32(e + 12);
    // An entry that reaches outside the data record gives no state.
    if (offset > s->data.size() || size > s->data.size() - offset) return win::HGLOBAL{};
    win::HGLOBAL copy = mem_new_copy(s->data.data() + offset, size);
    // A failed copy is told apart from a missing entry: the flag makes restore_list answer 8,
    // while a missing entry just leaves the object without a saved block.
    if (!copy) s->failed = true;
    return copy;
  }
  return win::HGLOBAL{};
}

// A stored list whose objects' length words agree: each even and at least
// a head long, repeated after the object, inside the block, and the list
// ending with its 0 word.
bool list_is_whole(const std::vector<uint8_t>& b) {
  // For one object of 110 bytes the block is 2 + 110 + 2 + 2 = 116 bytes. The walk starts at 2,
  // finds 110 repeated at 112, moves on to 114, reads the 0 word there, and 114 + 2 matches the
  // size. The smallest whole list is two 0 words.
  if (b.size() < 4 || get16(b.data()) != 0) return false;
  size_t at = 2;
  while (at + 2 <= b.size()) {
    const uint32_t length = get16(b.data() + at);
    if (length == 0) return at + 2 == b.size();
    if ((length & 1) || length < sizeof(DisplayObject) || length > DML_MAX_OBJECT) return false;
    // The 2 bytes taken off the size keep room for the closing 0 word; the first half of the test
    // must pass before the repeated length is read.
    if (at + length + 2 > b.size() - 2 || get16(b.data() + at + length) != length) return false;
    at += length + 2;
  }
  return false;
}

// False means the record gave no handle. A record with no bytes is a success with an empty vector,
// which restore_list takes as an empty list.
bool read_record(uint16_t number, std::vector<uint8_t>* out) {
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(number, &size);
  if (!h) return false;
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  out->assign(p, p + (p ? size : 0));
  mem_unlock(h);
  mem_free(h);
  return true;
}

// A snapshot in list order. Callers can then send messages whose handlers change the list, looking
// each id up again and passing over those that are gone.
std::vector<uint32_t> object_ids() {
  std::vector<uint32_t> ids;
  DisplayList* list = scr_list();
  if (!dml_lock(list)) return ids;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) ids.push_back(uint32_t{o->id});
  dml_unlock(list);
  return ids;
}

// The list is locked and unlocked anew for each object. Objects added during the round are not in
// the snapshot and get no message.
void send_each(int32_t code, int16_t selector) {
  for (uint32_t id : object_ids()) {
    DisplayList* list = scr_list();
    if (!dml_lock(list)) return;
    if (DisplayObject* o = dml_find(list, id)) {
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      a.selector = selector;
      dobj_send(o, code, &a);
    }
    dml_unlock(list);
  }
}

int save_states() {
  States s;
  for (uint32_t id : object_ids()) {
    DisplayList* list = scr_list();
    if (!dml_lock(list)) break;
    if (DisplayObject* o = dml_find(list, id)) {
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      a.state = keep_state;
      a.pointer = &s;
      a.id = id;
      // Must be set before the send, since keep_state files each block it is handed under this id.
      s.current = id;
      dobj_send(o, DM_SAVE_STATE, &a);
      // An object reports that it could not save by leaving 8 in the selector, which was cleared
      // before the send.
      if (a.selector == 8) s.failed = true;
    }
    dml_unlock(list);
  }
  // Nothing has been written up to here, so an object that fails leaves the three records as they
  // were.
  if (s.failed) return 8;
  if (exrec_put_bytes(g_m.index_record, s.index.data(), static_cast<uint32_t>(s.index.size())) ||
      exrec_put_bytes(g_m.data_record, s.data.data(), static_cast<uint32_t>(s.data.size())))
    return 8;
  // The stored list names each engine object's handler by its kind.
  DisplayList* list = scr_list();
  // ex_objects_before_store changes the handlers in the list it is given, so it works on a copy
  // and the live list stays usable after the save.
  std::vector<uint8_t> copy;
  if (dml_lock(list)) {
    copy.assign(list->data, list->data + list->used);
    dml_unlock(list);
  }
  if (copy.empty()) return exrec_put_bytes(g_m.list_record, nullptr, 0) ? 8 : 0;
  DisplayList stored{};
  stored.memory = mem_new_copy(copy.data(), static_cast<uint32_t>(copy.size()));
  if (!stored.memory) return 8;
  stored.used = static_cast<uint32_t>(copy.size());
  ex_objects_before_store(&stored);
  const auto* p = static_cast<const uint8_t*>(mem_lock(stored.memory));
  const int r = exrec_put_bytes(g_m.list_record, p, stored.used);
  mem_unlock(stored.memory);
  mem_free(stored.memory);
  return r ? 8 : 0;
}

// All the 5002 answers come before the present objects are removed, so records that do not hold
// together leave the current list standing. An answer of 8 means memory ran out.
int restore_list() {
  std::vector<uint8_t> bytes, index, data;
  if (!read_record(g_m.list_record, &bytes)) return 5002;
  const bool have_index = read_record(g_m.index_record, &index);
  const bool have_data = read_record(g_m.data_record, &data);
  if (!bytes.empty() && !list_is_whole(bytes)) return 5002;
  if (!have_index || !have_data || index.size() % kIndexEntry) return 5002;
  DisplayList* list = scr_list();
  // The objects get their removal message while the list still exists; freeing the list first
  // would leave nobody to tell.
  dobj_broadcast(list, 0, DM_REMOVE, nullptr);
  dml_free(list);
  if (bytes.empty()) {
    dml_init(list);
  } else {
    list->memory = mem_new_copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!list->memory) return 8;
    // The new block has not been locked yet, so the old data pointer and lock count must not carry
    // over.
    list->data = nullptr;
    list->used = static_cast<uint32_t>(bytes.size());
    list->lock_count = 0;
    // Has to run before any message is sent, because the stored objects name their handlers by
    // kind and cannot be called as they are.
    ex_objects_after_load(list);
  }
  // The index is trusted only as far as it agrees with the data record and
  // with the list: each entry inside the data, for an object the list holds.
  States s;
  s.data = std::move(data);
  // Taken from the list just loaded, so index entries are matched against restored objects and not
  // the removed ones.
  const std::vector<uint32_t> ids = object_ids();
  for (size_t at = 0; at < index.size(); at += kIndexEntry)
    if (std::find(ids.begin(), ids.end(), get32(index.data() + at)) != ids.end())
      s.index.insert(s.index.end(), index.begin() + static_cast<long>(at),
                     index.begin() + static_cast<long>(at + kIndexEntry));
  for (uint32_t id : ids) {
    if (!dml_lock(list)) break;
    if (DisplayObject* o = dml_find(list, id)) {
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      a.state = fetch_state;
      a.pointer = &s;
      a.id = id;
      // fetch_state looks blocks up under this id, so it is set before each send.
      s.current = id;
      dobj_send(o, DM_RESTORE_STATE, &a);
    }
    dml_unlock(list);
  }
  scr_mark_pending();
  return s.failed ? 8 : 0;
}

// The palette the piece was showing, in the palette's own saved form.
bool save_palette() {
  // Stored whatever the screen's depth, since the state may be resumed on another screen;
  // restore_palette decides whether to use it. False makes EM_SAVE answer 8 before the objects are
  // asked.
  uint32_t size = 0;
  win::HGLOBAL state = color_save_state(&size);
  if (!state) return false;
  const void* p = mem_lock(state);
  const bool stored = p && exrec_put_bytes(g_m.palette_record, p, size) == 0;
  mem_unlock(state);
  mem_free(state);
  return stored;
}

// Only a screen of at most 256 colours shows the piece through its
// palette; on others the palette changes nothing the learner sees.
bool palette_screen() {
  // 8 bits per pixel are 256 colours; a depth of 0 or less does not count as a palette screen.
  const int bits = pal_screen_bits();
  return bits > 0 && bits <= 8;
}

// A record that is empty or cannot be read (a state saved before the
// palette was kept) gives the file's palette.
void restore_palette() {
  if (!palette_screen()) return;
  uint32_t size = 0;
  // With record number 0 nothing is read and color_restore_state gets a null handle, the case that
  // falls back to the file's palette.
  win::HGLOBAL state = g_m.palette_record ? exrec_read_copy(g_m.palette_record, &size) : win::HGLOBAL{};
  color_restore_state(state);
  if (state) mem_free(state);
}

void take_records() {
  g_m.list_record = exrec_new_record();
  g_m.index_record = exrec_new_record();
  g_m.data_record = exrec_new_record();
  g_m.palette_record = exrec_new_record();
}

void empty_records() {
  // The palette record is left out, so its contents stay until the next save overwrites them.
  for (uint16_t r : {g_m.list_record, g_m.index_record, g_m.data_record})
    if (r) exrec_put_bytes(r, nullptr, 0);
}

}  // namespace

int exwind_manager(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      ex_clear_default_button();
      g_pending = Pending{};
      g_m = Manager{};
      // The records are taken after g_m is reset, which would otherwise wipe their numbers, and
      // before write_state puts those numbers into the state block.
      take_records();
      if (palette_screen()) color_install_file_palette();
      ex_erase_all();
      empty_records();
      if (m->state) write_state(m);
      return 0;
    case EM_RESTORE: {
      // The length must match exactly and the tag must agree before any field is read, so a
      // refused block changes nothing here.
      if (!m->state || m->state_length != kStateLength || get16(m->state) != kStateTag)
        return EX_ERR_STATE_LENGTH;
      const uint8_t* b = m->state;
      g_m.list_record = get16(b + 2);
      g_m.index_record = get16(b + 4);
      g_m.data_record = get16(b + 6);
      g_m.palette_record = get16(b + 8);
      g_m.focus_icon = get32(b + 10);
      g_m.focus_number = static_cast<int16_t>(get16(b + 14));
      // Starting from not shown lets the next EM_ACTIVATE pass the change test in ex_show_focus
      // and tell the object it has the focus.
      g_m.focus_shown = 0;
      dml_set_next_id(get32(b + 20));
      g_pending.number = 0;
      g_pending.icon = 0;
      g_pending.tag = 0;
      restore_palette();
      return restore_list();
    }
    case EM_SAVE:
      if (!m->state || m->state_length < kStateLength) return EX_ERR_STATE_LENGTH;
      // Outstanding changes are drawn before the list is stored. The transition is not part of the
      // state block, and a restore starts with none.
      ex_flush_display();
      write_state(m);
      if (!save_palette()) return 8;
      return save_states();
    case EM_FREE:
      ex_free_runtime_buttons();
      // The order matters: objects are told to go, the list is freed, and only then are the sprite
      // instances that objects may have used released.
      dobj_broadcast(scr_list(), 0, DM_REMOVE, nullptr);
      dml_free(scr_list());
      cache_clear();
      ex_sprite_release_all();
      for (uint16_t r : {g_m.list_record, g_m.index_record, g_m.data_record, g_m.palette_record})
        if (r) exrec_release_record(r);
      return 0;
    // Unlike EM_FREE, this keeps the record numbers: the records are emptied and can be written
    // again by a later save.
    case EM_RESET:
      ex_free_runtime_buttons();
      ex_erase_all();
      cache_clear();
      empty_records();
      ex_sprite_release_all();
      return 0;
    case EM_PAUSE:
      send_each(DM_PAUSE_RESUME, 0);
      ex_motion_stop();
      return 0;
    case EM_RESUME:
      send_each(DM_PAUSE_RESUME, 1);
      // Motion restarts only when there is a window; otherwise EM_WINDOW_SHOWN starts it, provided
      // the engine is not paused by then.
      if (ex_window_exists()) ex_motion_start();
      return 0;
    case EM_ACTIVATE:
    case EM_DEACTIVATE:
      ex_show_focus(m->code == EM_ACTIVATE ? 1 : 0);
      return 0;
    case EM_EDIT:
      if (m->notice_kind == EX_EDIT_BUTTONS_CHANGED) {
        ex_refresh_file_buttons(get16(m->notice), get16(m->notice + 10));
        return 0;
      }
      if (m->notice_kind == EX_EDIT_ICONS_DELETED && scr_list()->memory) {
        // The objects of icons that are gone go with them.
        std::vector<uint32_t> ids;
        // The walk only gathers ids and the erasing follows it, so the list does not change under
        // the walk.
        ex_for_each_object(
            [](DisplayObject* o, EngineObjectTail* t, void* data) {
              if (!nd_is_valid_icon(t->owner.icon))
                static_cast<std::vector<uint32_t>*>(data)->push_back(uint32_t{o->id});
              return 1;
            },
            &ids, nullptr, nullptr);
        ex_erase_object_ids(ids);
      }
      ex_flush_display();
      if (m->notice_kind == EX_EDIT_ICONS_DELETED) {
        // An instance kept for a deleted icon would serve a new icon that
        // takes its number.
        const KeySet gone = ex_sprite_deleted_icons();
        ex_sprite_drop_icons(gone);
        set_free(gone);
      }
      return 0;
    case EM_WINDOW_SHOWN:
      if (!ex_is_paused()) ex_motion_start();
      send_each(DM_WINDOW_SHOWN, 0);
      vok_notify(EXW_SHOWN_NOTICE);
      return 0;
    case EM_WINDOW_DESTROYED:
      vok_notify(EXW_GONE_NOTICE);
      // The window's own handling has told the objects (message 39).
      dobj_purge_list(scr_list(), 1);
      // Only once the sprites have let their actors go.
      ex_sprite_release_all();
      ex_motion_stop();
      return 0;
    default:
      return 0;
  }
}

// The new object is asked first, and if it refuses or is not on display the old one keeps the
// focus and 0 is returned. Otherwise the old one is told it has lost the focus, its answer
// ignored. Icon 0 asks nobody and simply takes the focus away.
int ex_set_focus_object(uint32_t icon, int16_t number) {
  if (icon == g_m.focus_icon && number == g_m.focus_number) {
    // Asking again for the same object sends it no message and only brings the keyboard back to
    // the window; sprites are left out here as below.
    if (icon && nd_icon_type(icon) != ND_SPRITE && scr_window()) win::SetFocus(scr_window());
    return 1;
  }
  auto ask = [](uint32_t i, int16_t n, int16_t value) -> int32_t {
    DisplayObject* o = i ? ex_find_object(i, n) : nullptr;
    if (!o) return 0;
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.selector = value;
    const int32_t answer = dobj_send(o, DM_FOCUS_CHANGE, &a);
    // A successful ex_find_object leaves the objects locked, so the unlock belongs to the found
    // case only.
    ex_unlock_objects();
    return answer;
  };
  if (icon && !ask(icon, number, 1)) return 0;
  ask(g_m.focus_icon, g_m.focus_number, 0);
  g_m.focus_icon = icon;
  g_m.focus_number = number;
  g_m.focus_shown = icon && ex_window_is_active(scr_window()) ? 1 : 0;
  // Notified after the fields are set, so whatever runs from it and calls ex_get_focus_object sees
  // the new object.
  ex_notify_trigger(9, 0);
  if (g_m.focus_shown && nd_icon_type(icon) != ND_SPRITE) win::SetFocus(scr_window());
  return 1;
}

void ex_get_focus_object(uint32_t* icon, int16_t* number) {
  if (icon) *icon = g_m.focus_icon;
  if (number) *number = g_m.focus_number;
}

void ex_show_focus(int32_t shown) {
  if (shown == g_m.focus_shown || !g_m.focus_icon) return;
  DisplayObject* o = ex_find_object(g_m.focus_icon, g_m.focus_number);
  // The flag stays unchanged when the object cannot be found, so a later call tries again.
  if (!o) return;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.selector = static_cast<int16_t>(shown);
  dobj_send(o, DM_FOCUS_CHANGE, &a);
  ex_unlock_objects();
  g_m.focus_shown = shown;
}

// Forgets the focus without telling the object, unlike ex_set_focus_object with icon 0.
void ex_clear_focus_and_selection() {
  g_m.focus_icon = 0;
  g_m.focus_number = 0;
  g_m.focus_shown = 0;
  ex_select_for_editing(0, 0);
}

// ---- The zoom ----

namespace {

struct Zoom {
  win::HDC dc{};
  win::HBITMAP bitmap{};
  win::HGDIOBJ old{};
  int32_t w = 0, h = 0;
};
Zoom g_zoom;

// The temporary object draws the captured image stretched into its
// rectangle.
int32_t zoom_image_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code == DM_DRAW && a && g_zoom.dc) {
    const win::RECT r = obj_rect_get(o->bounds);
    win::StretchBlt(a->dc, r.left, r.top, r.right - r.left, r.bottom - r.top, g_zoom.dc, 0, 0, g_zoom.w,
                    g_zoom.h, win::SRCCOPY);
    return 0;
  }
  return dobj_default_message(o, code, a);
}

// A false result can leave a DC or bitmap behind, so release_capture must follow either way, as
// ex_zoom_object does.
bool capture(DisplayObject* o, const win::RECT& r) {
  g_zoom = Zoom{};
  g_zoom.w = r.right - r.left;
  g_zoom.h = r.bottom - r.top;
  if (g_zoom.w <= 0 || g_zoom.h <= 0) return false;
  win::HDC screen = win::GetDC(win::HWND{});
  g_zoom.dc = win::CreateCompatibleDC(screen);
  // Made from the screen's DC, because a fresh memory DC holds a monochrome bitmap and one
  // compatible with it would lose the colours.
  g_zoom.bitmap = win::CreateCompatibleBitmap(screen, g_zoom.w, g_zoom.h);
  win::ReleaseDC(win::HWND{}, screen);
  if (!g_zoom.dc || !g_zoom.bitmap) return false;
  g_zoom.old = win::SelectObject(g_zoom.dc, g_zoom.bitmap);
  const win::RECT all{0, 0, g_zoom.w, g_zoom.h};
  win::FillRect(g_zoom.dc, &all, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
  // Moves the object's corner to the bitmap's origin: for an object at left 100, its x of 100
  // lands on column 0. It is set back after the draw because zoom_image_message copies from 0, 0.
  win::SetViewportOrgEx(g_zoom.dc, -r.left, -r.top, nullptr);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.dc = g_zoom.dc;
  a.rect = r;
  dobj_send(o, DM_DRAW, &a);
  win::SetViewportOrgEx(g_zoom.dc, 0, 0, nullptr);
  return true;
}

void release_capture() {
  if (g_zoom.dc) {
    // GDI does not delete a bitmap that is still selected into a DC, so the former one goes back
    // first.
    if (g_zoom.old) win::SelectObject(g_zoom.dc, g_zoom.old);
    win::DeleteDC(g_zoom.dc);
  }
  if (g_zoom.bitmap) win::DeleteObject(g_zoom.bitmap);
  g_zoom = Zoom{};
}

void set_flag_shown(uint32_t icon, int object, bool shown) {
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return;
  o->flags = static_cast<uint16_t>(shown ? (o->flags | EXO_SHOWN) : (o->flags & ~EXO_SHOWN));
  dobj_send(o, shown ? DM_REDRAW : DM_INVALIDATE, nullptr);
  ex_unlock_objects();
}

void place_temporary(uint32_t id, const win::RECT& r, int zoom_in) {
  DisplayList* list = scr_list();
  if (!dml_lock(list)) return;
  if (DisplayObject* t = dml_find(list, id)) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.rect = r;
    // A growing rectangle covers the previous one and needs only a redraw. A shrinking one
    // uncovers a border, so the old bounds are invalidated before they are replaced.
    if (zoom_in) {
      dobj_send(t, DM_SET_BOUNDS, &a);
      dobj_send(t, DM_REDRAW, nullptr);
    } else {
      dobj_send(t, DM_INVALIDATE, nullptr);
      dobj_send(t, DM_SET_BOUNDS, &a);
      dobj_send(t, DM_REDRAW, nullptr);
    }
  }
  dml_unlock(list);
}

}  // namespace

// For a 200 by 100 rectangle at 0, 0 with transition 1, zooming in at smoothness 64, k is 64, the
// first rectangle is inset by 49 to (49, 49, 151, 51), the step is (32 + 300) / 64 = 5, so dx and
// dy are -5, and frames is 100 / 10 + 1 = 11.
ExZoomPlan ex_zoom_plan(const win::RECT& r, int transition, int zoom_in, int32_t smoothness) {
  ExZoomPlan p{};
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  // The clamp keeps k between 1 and 128, so it can be divided by; a higher smoothness makes k
  // smaller and the steps larger.
  const int32_t k = std::max<int32_t>(1, 128 - std::clamp<int32_t>(smoothness, 0, 128));
  p.first = r;
  if (zoom_in) {
    const int32_t ix = transition == 1 ? std::min(w, h) / 2 - 1 : 0;
    const int32_t iy = transition == 1 ? std::min(w, h) / 2 - 1 : h / 2 - 1;
    win::InflateRect(&p.first, -std::max(ix, 0), -std::max(iy, 0));
  }
  const int32_t d = zoom_in ? -1 : 1;
  const int32_t step = std::max<int32_t>(1, (k / 2 + h + w) / k);
  p.dy = step * d;
  // Transition 2 keeps the full width and moves only the top and bottom edges.
  p.dx = transition == 1 ? step * d : 0;
  p.frames = h / (2 * std::abs(p.dy)) + 1;
  return p;
}

void ex_zoom_object(uint32_t icon, int object, int zoom_in) {
  const int32_t transition = ex_pending_transition();
  if (object != 0 || (transition != 1 && transition != 2)) return;
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return;
  if (!(o->flags & EXO_SHOWN)) {
    ex_unlock_objects();
    return;
  }
  // The object is hidden first so that only the temporary image shows while the zoom runs. After
  // zooming out it stays hidden; after zooming in the flag is set again at the end.
  o->flags = static_cast<uint16_t>(o->flags & ~EXO_SHOWN);
  dobj_send(o, DM_INVALIDATE, nullptr);
  DisplayMessageArgs b;
  dobj_clear_args(&b);
  dobj_send(o, DM_GET_BOUNDS, &b);
  const win::RECT r = b.rect;
  const bool captured = capture(o, r);
  // Let go before the frames run, since ex_flush and the append below work on the same list.
  ex_unlock_objects();
  if (captured) {
    TransitionSettings settings{};
    fx_icon_settings(ex_pending_transition_icon(), zoom_in ? 63 : 67, &settings);
    const ExZoomPlan plan = ex_zoom_plan(r, transition, zoom_in, settings.chunk);
    const uint32_t start = clk_get_millis();
    uint8_t bytes[110] = {};
    auto* head = reinterpret_cast<DisplayObject*>(bytes);
    head->length = sizeof bytes;
    head->message = zoom_image_message;
    head->flags = 0x14;
    const win::POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    obj_rect_set(head->bounds, zoom_in ? win::RECT{c.x, c.y, c.x, c.y} : r);
    const uint32_t id = dml_append(scr_list(), head);
    win::RECT work = plan.first;
    // An id of 0 means the temporary object could not be added, and the loop is skipped.
    for (int i = 1; id; ++i) {
      // The frames are paced as the transitions are: the wait takes the
      // window's messages and ends under a hand-driven clock too.
      const bool cancelled =
          ex_stop_pending() || !fx_pace(start, static_cast<uint32_t>(settings.duration), plan.frames, i);
      ex_poll_sound();
      win::InflateRect(&work, -plan.dx, -plan.dy);
      // Cancelling or overshooting jumps to the full rectangle, which also ends the loop below. In
      // the 200 by 100 example the tenth frame reaches bottom 101 and is cut back to 100. Zooming
      // out ends when the rectangle has no height left.
      if (cancelled || work.bottom > r.bottom) work = r;
      place_temporary(id, work, zoom_in);
      ex_flush(0);
      if (work.bottom <= work.top || work.bottom == r.bottom) break;
    }
    if (id) {
      DisplayList* list = scr_list();
      if (dml_lock(list)) {
        if (DisplayObject* t = dml_find(list, id)) {
          dobj_send(t, DM_INVALIDATE, nullptr);
          dobj_erase(t);
        }
        dml_unlock(list);
      }
      dobj_purge_list(scr_list(), 1);
    }
  }
  // Only after the temporary object is gone, because it draws from the captured DC.
  release_capture();
  if (zoom_in) {
    set_flag_shown(icon, object, true);
    ex_flush(0);
  }
}

void ex_objects_idle() {
  std::vector<uint32_t> ids;
  ex_for_each_object(
      [](DisplayObject* o, EngineObjectTail*, void* data) {
        static_cast<std::vector<uint32_t>*>(data)->push_back(uint32_t{o->id});
        return 1;
      },
      &ids, nullptr, nullptr);
  for (uint32_t id : ids) {
    DisplayObject* o = ex_find_object_by_id(id);
    if (!o) continue;
    dobj_send(o, DM_KERNEL_NOTICE, nullptr);
    ex_unlock_objects();
  }
}

namespace {

// A component transition is pending by its registry number, found by the
// symbol the icon keeps under the tag after the name; one that is not
// registered is reported by the name it is shown by and stays 255.
int32_t resolve_component(int32_t number, uint32_t icon, int16_t tag) {
  // A plug-in number is looked up only when an icon is given. With FX_PLUGIN at 255, a component
  // registered as 3 becomes 258, so two different components count as different transitions.
  if (number != FX_PLUGIN || !icon) return number;
  char symbol[32] = {}, name[64] = {};
  nd_get_str(icon, static_cast<int16_t>(tag + 1), symbol, sizeof symbol);
  symbol[sizeof symbol - 1] = 0;
  if (const int n = fx_find_plugin(symbol)) return FX_PLUGIN + n;
  nd_get_str(icon, tag, name, sizeof name);
  name[sizeof name - 1] = 0;
  fx_report_missing(name[0] ? name : symbol);
  return FX_PLUGIN;
}

}  // namespace

void ex_set_pending_transition(int32_t number, uint32_t icon, int16_t tag) {
  number = resolve_component(number, icon, tag);
  // Setting the number already pending changes nothing, so the icon and tag given first stay in
  // force.
  if (number == g_pending.number) return;
  if (g_pending.number == -1) {
    g_pending = Pending{number, icon, tag, g_pending.held};
    return;
  }
  // A hold stops only the change to no transition; another effect still replaces the pending one.
  if (number == 0 && g_pending.held) return;
  // Changes made so far are drawn through the old transition before the new one takes over: with 5
  // pending, setting 0 plays them through 5 first. The zooms skip this, and the 0 argument keeps
  // the hold.
  if (g_pending.number != 1 && g_pending.number != 2) ex_flush(0);
  g_pending.number = number;
  g_pending.icon = icon;
  g_pending.tag = tag;
}

void ex_clear_transition() {
  ex_set_pending_transition(0, 0, 0);
}

int32_t ex_pending_transition() {
  return g_pending.number;
}
uint32_t ex_pending_transition_icon() {
  return g_pending.icon;
}
int16_t ex_pending_transition_tag() {
  return g_pending.tag;
}
// Sets the number alone, with no flush, hold check or component lookup; icon and tag stay as they
// were.
void ex_put_pending_transition(int32_t number) {
  g_pending.number = number;
}
// Drops the transition without drawing anything through it, and leaves the hold in place.
void ex_reset_transition() {
  g_pending.number = 0;
  g_pending.icon = 0;
  g_pending.tag = 0;
}
void ex_hold_transition(int hold) {
  g_pending.held = hold != 0;
}
int ex_transition_held() {
  return g_pending.held ? 1 : 0;
}

void ex_flush(int clear) {
  // Returning early also skips the clearing, so a transition set before anything changed waits for
  // the first flush that has something to draw. During an object walk nothing is drawn at all.
  if (ex_object_walk_depth() > 0 || !scr_update_pending()) return;
  ex_sync_reached(1, ND_DISPLAY, 0);
  ex_sync_reached(1, ND_ERASE, 0);
  if (real_effect(g_pending.number)) {
    // A copy, so a change to the pending transition while the update plays does not affect the
    // rectangles still to come.
    g_playing = g_pending;
    scr_set_transition_copy(play_update);
    scr_update();
    scr_set_transition_copy(nullptr);
  } else {
    scr_update();
  }
  if (clear) {
    g_pending.number = 0;
    g_pending.icon = 0;
    g_pending.tag = 0;
    g_pending.held = false;
  }
  ex_sync_reached(2, ND_DISPLAY, 0);
  ex_sync_reached(2, ND_ERASE, 0);
}

void ex_flush_display() {
  ex_flush(1);
}

void ex_flush_pending_update() {
  if (scr_update_pending() && ex_window_exists()) ex_flush_display();
}

int ex_update_pending() {
  return scr_update_pending();
}

// Without a window the rectangle comes from the presentation's content area; with one, the client
// area is converted to scene coordinates.
void ex_stage_rect(win::RECT* out) {
  if (!out) return;
  if (const win::HWND w = scr_window()) {
    win::GetClientRect(w, out);
    scr_rect_to_scene(out);
  } else {
    wnd_presentation_content_rect(out);
  }
}

void ex_invalidate_stage() {
  win::RECT r{};
  ex_stage_rect(&r);
  scr_invalidate_rect(&r, DOBJ_LAYER_2);
}

void ex_erase_all() {
  // Focus and selection are dropped first, so neither still points at an object that is about to
  // be erased.
  ex_clear_focus_and_selection();
  std::vector<uint32_t> ids;
  ex_for_each_object(
      [](DisplayObject* o, EngineObjectTail*, void* data) {
        static_cast<std::vector<uint32_t>*>(data)->push_back(uint32_t{o->id});
        return 1;
      },
      &ids, nullptr, nullptr);
  ex_erase_object_ids(ids);
}
