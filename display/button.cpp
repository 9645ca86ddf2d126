// The button library: built-in table, each file's button and information
// lists, numbering, copying between files, use counts and equality.
#include "display/button.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/btnclp.h"
#include "display/btnxv.h"
#include "display/pigutil.h"
#include "frame/charmap.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/swap.h"
#include "frame/version.h"
#include "store/ans.h"
#include "store/chunk.h"
#include "store/fgroup.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndheader.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"

namespace {

// Message group handed to show_message; the second argument at each call picks the text within it.
constexpr int kMsgButton = 117;
// String group of the standard buttons' names. The index within it is the slot's kind, not its
// position in the table.
constexpr int kNameBase = 1136;

// Built-in table, indexed by slot number and parallel to g_infos. btn_startup allocates both or
// neither, so code here that tests g_records may also use g_infos. Slots 12 to 51 are filled at
// startup, slots 0 to 11 when the current file is opened.
ButtonRecord* g_records = nullptr;
ButtonInfo* g_infos = nullptr;

// Template for one of the first twelve built-in slots. `kind` ends up in the record's `source` and
// also selects the name string, so slot number and kind must not be mixed up: slot 2 has kind 7.
struct StandardSlot {
  int kind;
  uint8_t flags;
  int size;  // 0 for push buttons
};
constexpr StandardSlot kStandard[12] = {
    {1, 0x0A, 0}, {2, 0x02, 0},  {7, 0x72, 13}, {9, 0x72, 12}, {8, 0x72, 13},  {10, 0x72, 12},
    {3, 0x0A, 0}, {4, 0x72, 13}, {5, 0x72, 12}, {6, 0x0A, 0},  {11, 0x72, 13}, {12, 0x72, 13},
};
// Order in which btn_enumerate shows the standard slots. The entries are slot numbers, so the walk
// meets kinds 2, 1, 3, 6 and so on. It has to stay a permutation of 0 to 11, or a slot would be
// shown twice or not at all.
constexpr int kEnumOrder[12] = {1, 0, 6, 9, 3, 2, 7, 10, 5, 4, 8, 11};

// A run of built-in slots, both ends included, whose strips share one cell size in pixels.
struct StripSize {
  int first, last, width, height;
};
// The runs follow on from the twelve standard slots without gaps, from 12 to 51. Slot 35, for
// example, falls in the second run and gets 43 by 26.
constexpr StripSize kStrips[] = {{12, 33, 24, 22}, {34, 41, 43, 26}, {42, 43, 24, 22},
                                 {44, 45, 16, 20}, {46, 49, 20, 19}, {50, 51, 16, 16}};

// A kind other than image or label is taken as sound, here and in same_bit. The own bit says that
// a state has its own item; the same bit says that it borrows one, as btn_resolve_state works out.
uint8_t own_bit(int kind) {
  return kind == BTN_KIND_IMAGE ? BTN_IMAGE_OWN : kind == BTN_KIND_LABEL ? BTN_LABEL_OWN : BTN_SOUND_OWN;
}
uint8_t same_bit(int kind) {
  return kind == BTN_KIND_IMAGE ? BTN_IMAGE_SAME : kind == BTN_KIND_LABEL ? BTN_LABEL_SAME : BTN_SOUND_SAME;
}
bool valid_state(int s) {
  return s >= 0 && s < BTN_STATE_COUNT;
}

// The range is tested first, so nd_file_is_open is asked only about slot numbers that exist.
bool file_ok(int file) {
  return file >= 1 && file <= RM_SLOT_COUNT && nd_file_is_open(file);
}

// Record ids of the lists, without making them.
RecordId list_of(int file, NdHeaderRecord which) {
  // 0 stands for both "file not open" and "file has no such list yet". Readers treat the two
  // alike, as a button that isn't there.
  if (!file_ok(file)) return 0;
  const uint16_t n = nd_open_file_header(file, which);
  return n ? rm_make_id(file, n) : 0;
}

// Finds the list through the file header, or makes an empty one. The header is set last, after the
// record has been stored, so a failure on the way leaves it without a reference to a record that
// doesn't exist.
RecordId get_or_create(int file, NdHeaderRecord which, int16_t type) {
  if (!file_ok(file)) return 0;
  if (RecordId id = list_of(file, which)) return id;
  const uint16_t n = rm_free_record_number(rm_make_id(file, 2));
  if (!n) return 0;
  win::HGLOBAL list = tag_new_list();
  if (!list) return 0;
  const RecordId id = rm_make_id(file, n);
  if (rm_put_record(id, type, list, tag_hand_size(list)) != 0) {
    // The record was not stored, so the list still belongs to this function and has to be freed
    // here.
    tag_free_list(list);
    return 0;
  }
  rm_release_record(id, 0);
  nd_set_open_file_header(file, which, n);
  return id;
}

// Fetches a file button by number. Numbers 0 and 1 are refused at once, and an entry whose length
// isn't exactly that of a ButtonRecord counts as absent. That includes a length of 0, so a missing
// number needs no test of its own.
bool read_record(RecordId list, int number, ButtonRecord* out) {
  if (!list || number < 2) return false;
  uint8_t buf[sizeof(ButtonRecord) + 2];
  const uint16_t len = fg_get_len(list, static_cast<int16_t>(number));
  if (len != sizeof(ButtonRecord)) return false;
  fg_get_block(list, static_cast<int16_t>(number), buf, sizeof buf);
  return btn_record_from_block(buf, len, out);
}

// As read_record, for information entries. `out` is written only once the length has matched, so a
// failed read leaves it as it was.
bool read_info(RecordId list, int number, ButtonInfo* out) {
  if (!list || number < 2) return false;
  if (fg_get_len(list, static_cast<int16_t>(number)) != sizeof(ButtonInfo)) return false;
  fg_get_block(list, static_cast<int16_t>(number), out, sizeof(ButtonInfo));
  // A name from a file is cut and terminated whatever it held.
  out->name[BTN_NAME_MAX] = 0;
  return true;
}

// Any entry with a length counts as taken, even one of the wrong size that read_record would
// refuse. A new button therefore can't overwrite it.
bool number_taken(RecordId list, int number) {
  return list && fg_get_len(list, static_cast<int16_t>(number)) != 0;
}

// Picture and bitmap records of a custom button's strip.
void delete_picture(int file, uint16_t number) {
  if (!file_ok(file) || !number) return;
  const RecordId id = rm_make_id(file, number);
  // The pass over the picture needs its data loaded, so it must come before the picture record
  // itself is deleted.
  if (win::HGLOBAL h = rm_get_record(id)) {
    pig_play_standard(h, file, 0);
    rm_release_record(id, 1);
  }
  rm_delete_record(id);
}

// Builds a chunk list from the bytes stored for state `s`, or answers null if there are none. The
// caller owns the result and must free it with chunk_list_free. That frees only the list in
// memory; the sound's records go through chunk_list_delete_records.
ChunkList read_sound_list(int file, RecordId data, int s) {
  if (!data) return nullptr;
  const int16_t tag = btn_sound_list_tag(data, s);
  uint16_t len = fg_get_len(data, tag);
  if (!len) return nullptr;
  win::HGLOBAL h = fg_get_hand_g(data, tag);
  if (!h) return nullptr;
  int error = 0;
  // The file number goes in the upper 16 bits, the same place where btn_id_file finds it in a
  // button id. File 3 gives 0x30000.
  ChunkList list = chunk_list_from_stored(static_cast<const uint8_t*>(mem_deref(h)), len,
                                          static_cast<uint32_t>(file) << 16, &error);
  mem_free(h);
  return list;
}

int write_sound_list(RecordId data, int16_t tag, ChunkList list) {
  const uint32_t size = chunk_list_data_size(list);
  // An entry's length is passed on as 16 bits. A list that is too long is refused here instead of
  // being stored with a shortened length.
  if (size > TAG_MAX_ENTRY) return RM_ERR_MEMORY;
  return fg_put_block(data, BTN_STATE_DATA_TYPE, tag, mem_deref(list), static_cast<uint16_t>(size));
}

// Drops the state data record once its last entry is gone, and clears the number in the button
// record. The caller has to write the button record back, or the file would keep a number with no
// record behind it.
void forget_state_data_if_empty(ButtonRecord* r, int file) {
  if (!r->state_data || !file_ok(file)) return;
  const RecordId id = rm_make_id(file, r->state_data);
  win::HGLOBAL h = rm_get_record(id);
  bool empty = true;
  if (h) {
    // The smaller of the memory block's size and the record's size is used, so that the tag walk
    // stays inside both.
    const uint32_t size = std::min<uint32_t>(mem_get_size(h), rm_record_size(id, 1));
    empty = tag_nth(static_cast<const uint8_t*>(mem_deref(h)), size, 1) == 0;
    rm_release_record(id, 0);
  }
  if (empty) {
    rm_delete_record(id);
    r->state_data = 0;
  }
}

// Rebuilds a standard slot from its template. `file` matters only for the label style, which is
// that file's button style, or 1 if there is none; this is why the slots are filled again when a
// file becomes current.
void fill_standard_slot(int slot, int file) {
  const StandardSlot& d = kStandard[slot];
  ButtonRecord* r = &g_records[slot];
  ButtonInfo* info = &g_infos[slot];
  std::memset(info, 0, sizeof *info);
  char name[80] = {};
  str_load_resource(name, sizeof name, kNameBase, d.kind);
  btn_info_set_name(info, name);
  std::memset(r, 0, sizeof *r);
  r->flags = d.flags & ~BTN_LABEL_DOWN;
  btn_reset_states(r, 0);
  r->source = static_cast<uint16_t>(d.kind);
  if (d.size) {
    r->width = r->height = static_cast<int16_t>(d.size);
    // Sized buttons, such as slot 2 at 13 by 13, have an image of their own in each of the eight
    // states, with the row equal to the state number.
    for (int s = 0; s < BTN_STATE_COUNT; ++s) {
      btn_set_state_has(r, 0, s, BTN_KIND_IMAGE, true);
      r->states[s].row = static_cast<uint8_t>(s);
    }
  } else {
    // Pairs of state and strip row for push buttons. States 1 and 5 are left out and keep their
    // same-as bit: state 1 resolves to state 0, and state 5, finding state 1 borrowed as well,
    // resolves to state 4, which is row 3.
    constexpr int own[6][2] = {{0, 0}, {2, 1}, {3, 2}, {4, 3}, {6, 4}, {7, 5}};
    for (const auto& o : own) {
      btn_set_state_has(r, 0, o[0], BTN_KIND_IMAGE, true);
      r->states[o[0]].row = static_cast<uint8_t>(o[1]);
    }
  }
  // Only state 0 gets a label; the other states still have the same-as bit from btn_reset_states
  // and show this one.
  btn_set_state_has(r, 0, 0, BTN_KIND_LABEL, true);
  r->states[0].align = d.size ? 1 : 0;
  const int style = file ? ts_button_style(file) : 0;
  r->states[0].style = static_cast<int16_t>(style > 0 ? style : 1);
  r->flags = d.flags;
}

void fill_strip_slots() {
  for (const StripSize& z : kStrips) {
    for (int slot = z.first; slot <= z.last; ++slot) {
      ButtonRecord* r = &g_records[slot];
      ButtonInfo* info = &g_infos[slot];
      std::memset(r, 0, sizeof *r);
      std::memset(info, 0, sizeof *info);
      // Bit 0 makes btn_info_hidden answer true for these slots.
      info->flags = 1;
      r->flags = BTN_STRIP;
      btn_reset_states(r, 0);
      // Pairs of state and strip row. The rest resolve through same-as: states 1 and 5 to rows 0
      // and 2, state 6 to state 2's row 1, and state 7 to state 3's row 3.
      constexpr int own[4][2] = {{0, 0}, {2, 1}, {4, 2}, {3, 3}};
      for (const auto& o : own) {
        btn_set_state_has(r, 0, o[0], BTN_KIND_IMAGE, true);
        r->states[o[0]].row = static_cast<uint8_t>(o[1]);
      }
      // For built-ins `source` is not a record number. Slot 12 gets 212, well clear of the kinds 1
      // to 12 used by the standard slots.
      r->source = static_cast<uint16_t>(200 + slot);
      r->width = static_cast<int16_t>(z.width);
      r->height = static_cast<int16_t>(z.height);
    }
  }
}

bool is_button_response(IconId icon) {
  return nd_is_valid_icon(icon) && ans_is_response(icon) && nd_icon_subtype(icon) == ANS_BUTTON_RESPONSE;
}

// The store's hooks.
bool change_button_hook(IconId icon, int old_number, int32_t button, int* width, int* height) {
  const int file = nd_id_file(icon);
  if (old_number) btn_release_use(btn_make_id(file, old_number));
  const ButtonId id = btn_make_id(file, button);
  if (button) btn_add_use(id);
  *width = *height = 0;
  if (ButtonRecord* r = btn_lock_record(id)) {
    *width = r->width;
    *height = r->height;
    btn_unlock_record(id, r, false);
  }
  return true;
}

// Gives the target icon the source's button. Within a file both icons share the number and the use
// count rises; across files btn_import finds or makes an equal button, and the target gets that
// number, or 0 if the import failed.
void copy_button_hook(IconId source, IconId target) {
  const int number = nd_get_attr(source, ANS_BUTTON);
  ButtonId id = btn_make_id(nd_id_file(source), number);
  if (nd_id_file(source) != nd_id_file(target)) id = number ? btn_import(nd_id_file(target), id) : 0;
  if (id) btn_add_use(btn_make_id(nd_id_file(target), btn_id_number(id)));
  nd_set_attr(target, ANS_BUTTON, btn_id_number(id));
}

// The hooks the cursor module shares: its half, installed before the
// buttons start, runs first and the button half after it.
void (*g_cursor_release)(IconId icon) = nullptr;
// Earlier holder of the copy hook, kept by btn_startup so that copy_icon_resources can call it and
// btn_shutdown can put it back.
int (*g_cursor_copy)(uint32_t source, uint32_t target) = nullptr;
void (*g_cursor_delete)(uint32_t icon) = nullptr;

// This and release_icon_resources may both run for the same icon. The second run releases nothing,
// because btn_icon_deleted sets the icon's button attribute to 0 after giving back the use.
void release_cursor_and_buttons(IconId icon) {
  if (g_cursor_release) g_cursor_release(icon);
  btn_release_icon_buttons(icon);
}
// A deleted response icon gives back its button's use as well as its cursor's.
void release_icon_resources(uint32_t icon) {
  if (g_cursor_delete) g_cursor_delete(icon);
  btn_release_icon_buttons(icon);
}
int copy_icon_resources(uint32_t source, uint32_t target) {
  if (g_cursor_copy) {
    // An error in the cursor half ends the copy before a button use is added, so the counts don't
    // include a copy that failed.
    if (int e = g_cursor_copy(source, target)) return e;
  }
  return btn_copy_icon_buttons(source, target);
}

// Kind 18 (font records) belongs to the text subsystem's converter.
int (*g_other_owner_entry)(int, uint16_t, void*, uint16_t, int) = nullptr;

// Routes stored entries to the right byte order converter: kind 16 is the button list, kind 17 the
// information list. Other kinds go to the handler that was installed before this one, or are left
// alone if there was none.
int swap_owner_entry(int kind, uint16_t tag, void* data, uint16_t length, int reading) {
  if (kind != 16 && kind != 17)
    return g_other_owner_entry ? g_other_owner_entry(kind, tag, data, length, reading) : 0;
  if (kind == 16) return btn_swap_list_block(static_cast<int16_t>(tag), data, length, reading);
  if (kind == 17) return btn_swap_info_block(static_cast<int16_t>(tag), data, length);
  return 0;
}

}  // namespace

// The sum is kept as bytes in little-endian order and has to go through this pair of functions; in
// the stored layout it isn't aligned for a direct 32-bit read.
uint32_t btn_info_sound_sum(const ButtonInfo* info, int s) {
  return le_get32(info->states[s].sound_sum);
}
void btn_info_set_sound_sum(ButtonInfo* info, int s, uint32_t sum) {
  le_put32(info->states[s].sound_sum, sum);
}

// Null before btn_startup, after btn_shutdown and for a slot outside the table. The pointer leads
// into the shared table, so a change made through it is seen by all users of that slot.
ButtonRecord* btn_builtin_record(int slot) {
  return g_records && slot >= 0 && slot < BTN_BUILTIN_COUNT ? &g_records[slot] : nullptr;
}
ButtonInfo* btn_builtin_info(int slot) {
  return g_infos && slot >= 0 && slot < BTN_BUILTIN_COUNT ? &g_infos[slot] : nullptr;
}

int btn_current_file() {
  return nd_file_hooks().current_file ? nd_file_hooks().current_file() : 0;
}

// The upper 16 bits hold the file. If they are 0 the id means the current file, so the same id can
// lead to another file once a different one is current.
int btn_id_file(ButtonId id) {
  const int f = static_cast<int>(id >> 16);
  return f ? f : btn_current_file();
}

// Looks at the number alone. A built-in id is the same button whichever file its upper half names.
bool btn_is_builtin(ButtonId id) {
  return btn_id_number(id) < BTN_BUILTIN_COUNT;
}

bool btn_id_is_valid(ButtonId id) {
  if (btn_is_builtin(id)) return true;
  ButtonRecord r;
  return read_record(btn_list_id(btn_id_file(id)), btn_id_number(id), &r);
}

// A copy is made instead of a cast, so `data` needs no particular alignment.
bool btn_record_from_block(const uint8_t* data, uint32_t length, ButtonRecord* out) {
  if (!data || length != sizeof(ButtonRecord)) return false;
  std::memcpy(out, data, sizeof *out);
  return true;
}

bool btn_read_file_record(int file, int number, ButtonRecord* out) {
  return read_record(btn_list_id(file), number, out);
}
bool btn_read_file_info(int file, int number, ButtonInfo* out) {
  return read_info(btn_info_list_id(file), number, out);
}
// Writes to the existing list only, while btn_write_file_info makes its list when there is none;
// that lets an information entry be written for a file that has lost the whole list.
int btn_write_file_record(int file, int number, const ButtonRecord* record) {
  return fg_put_block(btn_list_id(file), BTN_LIST_TYPE, static_cast<int16_t>(number), record, sizeof *record);
}
int btn_write_file_info(int file, int number, const ButtonInfo* info) {
  const RecordId list = btn_info_list_get_or_create(file);
  return list ? fg_put_block(list, BTN_INFO_TYPE, static_cast<int16_t>(number), info, sizeof *info)
              : RM_ERR_MEMORY;
}

// Answers the table entry itself for a built-in and a heap copy for a file's button. Each
// successful call must be matched by btn_unlock_record with the same id, which decides from that
// id whether there is a copy to free. Two locks on one button are two separate copies, and the
// last one unlocked as changed wins.
ButtonRecord* btn_lock_record(ButtonId id) {
  const int n = btn_id_number(id);
  if (n < BTN_BUILTIN_COUNT) return btn_builtin_record(n);
  auto* r = new ButtonRecord;
  if (!read_record(btn_list_id(btn_id_file(id)), n, r)) {
    delete r;
    return nullptr;
  }
  return r;
}

// Writes a file button back if `changed` is set, then frees the copy, so the pointer is dead
// afterwards. A null record is accepted. For a built-in nothing is done, as edits already went
// straight into the table.
void btn_unlock_record(ButtonId id, ButtonRecord* record, bool changed) {
  if (!record || btn_is_builtin(id)) return;
  const int file = btn_id_file(id);
  if (changed) {
    fg_put_block(btn_list_id(file), BTN_LIST_TYPE, static_cast<int16_t>(btn_id_number(id)), record,
                 sizeof *record);
    btn_forget_empty_lists(file);
  }
  delete record;
}

// Same contract as btn_lock_record, for the information entry. A file button can have a record and
// no information, so null here doesn't mean that the button is missing.
ButtonInfo* btn_lock_info(ButtonId id) {
  const int n = btn_id_number(id);
  if (n < BTN_BUILTIN_COUNT) return btn_builtin_info(n);
  auto* info = new ButtonInfo;
  if (!read_info(btn_info_list_id(btn_id_file(id)), n, info)) {
    delete info;
    return nullptr;
  }
  return info;
}

void btn_unlock_info(ButtonId id, ButtonInfo* info, bool changed) {
  if (!info || btn_is_builtin(id)) return;
  const int file = btn_id_file(id);
  if (changed) {
    fg_put_block(btn_info_list_id(file), BTN_INFO_TYPE, static_cast<int16_t>(btn_id_number(id)), info,
                 sizeof *info);
    btn_forget_empty_lists(file);
  }
  delete info;
}

// The caller owns the returned block. Unlike btn_copy_info, this answers null for a built-in
// button.
win::HGLOBAL btn_copy_record(ButtonId id) {
  ButtonRecord r;
  if (btn_is_builtin(id) || !read_record(btn_list_id(btn_id_file(id)), btn_id_number(id), &r)) return nullptr;
  win::HGLOBAL h = mem_alloc(sizeof r, MEM_MOVABLE_ZERO);
  if (h) std::memcpy(mem_deref(h), &r, sizeof r);
  return h;
}

win::HGLOBAL btn_copy_info(ButtonId id) {
  ButtonInfo* info = btn_lock_info(id);
  if (!info) return nullptr;
  win::HGLOBAL h = mem_alloc(sizeof *info, MEM_MOVABLE_ZERO);
  if (h) std::memcpy(mem_deref(h), info, sizeof *info);
  btn_unlock_info(id, info, false);
  return h;
}

RecordId btn_list_id(int file) {
  return list_of(file, NdHeaderRecord::ButtonList);
}
RecordId btn_info_list_id(int file) {
  return list_of(file, NdHeaderRecord::ButtonInfo);
}
RecordId btn_list_get_or_create(int file) {
  return get_or_create(file, NdHeaderRecord::ButtonList, BTN_LIST_TYPE);
}
RecordId btn_info_list_get_or_create(int file) {
  return get_or_create(file, NdHeaderRecord::ButtonInfo, BTN_INFO_TYPE);
}

// Clears the header's reference to a list that has no size by either measure of rm_record_size.
// The next get_or_create then starts a new list instead of using an empty record.
void btn_forget_empty_lists(int file) {
  for (NdHeaderRecord which : {NdHeaderRecord::ButtonList, NdHeaderRecord::ButtonInfo}) {
    const RecordId id = list_of(file, which);
    if (id && rm_record_size(id, 1) == 0 && rm_record_size(id, 0) == 0)
      nd_set_open_file_header(file, which, 0);
  }
}

// Fills `out` with the file's button numbers in stored order, at most `max` of them, and answers
// how many. The entry at BTN_BASE_TAG holds the numbering data and is left out. Tags are signed
// 16-bit values, so the cast turns -32768 back into button 32768.
int btn_list_numbers(int file, uint16_t* out, int max) {
  const RecordId id = btn_list_id(file);
  if (!id) return 0;
  win::HGLOBAL h = rm_get_record(id);
  if (!h) return 0;
  const uint32_t size = std::min<uint32_t>(mem_get_size(h), rm_record_size(id, 1));
  const auto* list = static_cast<const uint8_t*>(mem_deref(h));
  int count = 0;
  for (int i = 1; count < max; ++i) {
    const int16_t tag = tag_nth(list, size, i);
    if (tag == 0) break;
    if (tag != BTN_BASE_TAG) out[count++] = static_cast<uint16_t>(tag);
  }
  rm_release_record(id, 0);
  // The walk normally ends by asking for an entry past the last one, so the tag error state is
  // cleared before returning.
  g_tag_error = 0;
  return count;
}

// Slot 6, which has kind 3, when the version 4 shell is present; otherwise slot 0, which has kind
// 1.
int btn_builtin_default() {
  return ut_has_v4_shell() ? 6 : 0;
}

// Reads the default button from the file's root icon, which is icon 1. `out` is not touched when
// the root has no such entry, so the caller must set it beforehand. A stored number that no longer
// leads to a button is replaced by the built-in default, in the file as well as in the answer.
void btn_file_default_button(int file, ButtonId* out) {
  const IconId root = nd_make_id(file, 1);
  if (!nd_is_valid_icon(root) || nd_get_len(root, BTN_DEFAULT_TAG) < 2) return;
  uint8_t buf[4] = {};
  nd_get_block(root, BTN_DEFAULT_TAG, buf, sizeof buf);
  int number = le_get16(buf);
  if (!btn_id_is_valid(btn_make_id(file, number))) {
    number = btn_builtin_default();
    le_put16(buf, static_cast<uint16_t>(number));
    le_put16(buf + 2, static_cast<uint16_t>(file));
    nd_put_block(root, BTN_DEFAULT_TAG, buf, sizeof buf);
  }
  *out = btn_make_id(file, number);
}

// An icon whose attribute is 0 gives an id with number 0, which is built-in slot 0. The answer 0
// is for an icon that isn't valid.
ButtonId btn_icon_button_id(IconId icon) {
  if (!nd_is_valid_icon(icon)) return 0;
  return btn_make_id(nd_id_file(icon), nd_get_attr(icon, ANS_BUTTON));
}

// Calls `callback` for one button after another until it answers 0, and then answers that button's
// id; 0 means that the walk reached the end. btn_find_identical uses this as a search. File
// buttons are passed as temporary copies, so changes made by the callback are not stored and the
// pointers must not be kept.
ButtonId btn_enumerate(int file, BtnEnumProc callback, void* context, bool builtin) {
  if (builtin) {
    if (!g_records) return 0;
    auto visit = [&](int slot) {
      const ButtonId id = btn_make_id(file, slot);
      return callback(id, g_records[slot].flags, &g_records[slot], &g_infos[slot], 0, context) ? 0u : id;
    };
    for (int slot : kEnumOrder)
      if (ButtonId id = visit(slot)) return id;
    for (int slot = 12; slot <= 50; ++slot)
      if (ButtonId id = visit(slot)) return id;
    return 0;
  }
  // The numbers are collected before the first callback, so the list may change during the walk.
  // There is room for each possible 16-bit number, on the heap because 128 KB is a lot for a
  // stack.
  std::vector<uint16_t> numbers(65536);
  const int count = btn_list_numbers(file, numbers.data(), static_cast<int>(numbers.size()));
  for (int i = 0; i < count; ++i) {
    const ButtonId id = btn_make_id(file, numbers[i]);
    ButtonRecord r;
    // Skips entries of the wrong size and buttons that an earlier callback deleted.
    if (!read_record(btn_list_id(file), numbers[i], &r)) continue;
    ButtonInfo* info = btn_lock_info(id);
    const int keep = callback(id, r.flags, &r, info, info ? info->uses : 0, context);
    btn_unlock_info(id, info, false);
    if (!keep) return id;
  }
  return 0;
}

// ---- Creating, copying and deleting ----

win::HGLOBAL btn_new_record(int file) {
  win::HGLOBAL h = mem_alloc(sizeof(ButtonRecord), MEM_MOVABLE_ZERO);
  if (!h) return nullptr;
  auto* r = static_cast<ButtonRecord*>(mem_deref(h));
  r->flags = BTN_CUSTOM;
  btn_reset_states(r, file);
  return h;
}

win::HGLOBAL btn_new_info() {
  return mem_alloc(sizeof(ButtonInfo), MEM_MOVABLE_ZERO);
}

// Puts a record into its plain starting state: state 0 has nothing of its own and states 1 to 7
// borrow all three kinds. Own bits are cleared for state 0 alone, so the record should be zeroed
// first, as the callers here do.
void btn_reset_states(ButtonRecord* record, int file) {
  for (int kind = 0; kind < 3; ++kind) {
    btn_set_state_has(record, file, 0, kind, false);
    for (int s = 1; s < BTN_STATE_COUNT; ++s) btn_set_same_as(record, s, kind, true);
  }
}

// Stores a new button with its information and answers its id, or 0 if no record was stored. The
// picture and state data named by `record` must already be in this file; btn_copy_data_to_file
// sees to that. On 0 they still belong to the caller, which has to delete them.
ButtonId btn_add_to_file(int file, const ButtonRecord* record, const ButtonInfo* info) {
  if (!record || !info || !file_ok(file)) return 0;
  const RecordId list = btn_list_get_or_create(file);
  const RecordId infos = btn_info_list_get_or_create(file);
  if (!list || !infos) return 0;
  uint8_t base[4] = {};
  const uint16_t base_len = fg_get_len(list, BTN_BASE_TAG);
  int number;
  uint16_t version = BTN_VERSION;
  if (base_len == 0) {
    number = BTN_FIRST_NUMBER;
    le_put16(base, BTN_VERSION);
    le_put16(base + 2, BTN_FIRST_NUMBER);
    if (fg_put_block(list, BTN_LIST_TYPE, BTN_BASE_TAG, base, 4) != 0) {
      show_message(kMsgButton, 1);
      return 0;
    }
  } else {
    fg_get_block(list, BTN_BASE_TAG, base, sizeof base);
    // The numbering entry holds the list's version and the last number given out, 16 bits each.
    // One shorter than 4 bytes counts as version 1 with no last number. The version is written
    // back unchanged, so adding a button doesn't pass an older list off as current.
    version = base_len >= 4 ? le_get16(base) : 1;
    int last = base_len >= 4 ? le_get16(base + 2) : 0;
    if (last < BTN_FIRST_NUMBER) last = BTN_FIRST_NUMBER;
    // Counting goes on from the last number instead of filling gaps, so a number that was just
    // deleted isn't given to the next button while icons may still refer to it. If the last number
    // is 300 and 301 is taken, the new button gets 302.
    number = last == 65535 ? BTN_FIRST_NUMBER : last + 1;
    while (number_taken(list, number)) {
      if (++number >= 65535) {
        show_message(kMsgButton, 5);
        return 0;
      }
    }
  }
  const auto tag = static_cast<int16_t>(number);
  if (fg_put_block(list, BTN_LIST_TYPE, tag, record, sizeof *record) != 0) {
    show_message(kMsgButton, 1);
    return 0;
  }
  ButtonInfo stored = *info;
  // A new button starts without users, even when its information was copied from one in use. The
  // code that attaches it to an icon adds the use.
  stored.uses = 0;
  stored.name[BTN_NAME_MAX] = 0;
  if (fg_put_block(infos, BTN_INFO_TYPE, tag, &stored, sizeof stored) != 0) show_message(kMsgButton, 1);
  le_put16(base, version);
  le_put16(base + 2, static_cast<uint16_t>(number));
  if (fg_put_block(list, BTN_LIST_TYPE, BTN_BASE_TAG, base, 4) != 0) show_message(kMsgButton, 1);
  return btn_make_id(file, number);
}

// Replaces an existing file button's entries; a null argument leaves that entry as it is.
// Built-ins and unknown numbers give RM_ERR_MISSING, so this never creates a button. The
// information is written only if the record was stored.
int btn_store(ButtonId id, const ButtonRecord* record, const ButtonInfo* info) {
  const int file = btn_id_file(id);
  const auto tag = static_cast<int16_t>(btn_id_number(id));
  if (btn_is_builtin(id) || !number_taken(btn_list_id(file), tag)) return RM_ERR_MISSING;
  int r = record ? fg_put_block(btn_list_id(file), BTN_LIST_TYPE, tag, record, sizeof *record) : 0;
  if (!r && info) r = fg_put_block(btn_info_list_get_or_create(file), BTN_INFO_TYPE, tag, info, sizeof *info);
  return r;
}

// Removes a button together with its picture and sounds. Icons that refer to it are not changed
// here, nor is the use count looked at, so both are up to the caller.
void btn_delete(ButtonId id) {
  if (btn_is_builtin(id)) return;
  const int file = btn_id_file(id);
  const auto tag = static_cast<int16_t>(btn_id_number(id));
  ButtonRecord r;
  // The data goes first, since the record about to be deleted is what tells where it is.
  if (read_record(btn_list_id(file), tag, &r)) btn_free_data(&r, file);
  if (RecordId list = btn_list_id(file)) fg_delete_block(list, tag);
  if (RecordId infos = btn_info_list_id(file)) fg_delete_block(infos, tag);
  btn_forget_empty_lists(file);
}

// Deletes the picture and sounds that the record owns in `file`. The record in memory is updated
// but not stored.
void btn_free_data(ButtonRecord* record, int file) {
  if (!record) return;
  if ((record->flags & BTN_CUSTOM) && record->source) {
    // Only a custom button's `source` is a record number. For a built-in it is a kind or strip
    // number, and deleting by it would hit an unrelated record. It is set to 0 so that clearing
    // the image states below doesn't delete the picture again.
    delete_picture(file, record->source);
    record->source = 0;
  }
  for (int s = 0; s < BTN_STATE_COUNT; ++s) {
    if (record->states[s].flags & BTN_SOUND_OWN) btn_set_state_has(record, file, s, BTN_KIND_SOUND, false);
    if (record->states[s].flags & BTN_IMAGE_OWN) btn_set_state_has(record, file, s, BTN_KIND_IMAGE, false);
  }
}

// Copies what a record refers to from file `from` into file `to` and rewrites the numbers in
// `record` to match. Until this has succeeded the record must not be stored in the new file, where
// its old numbers would name other records.
int btn_copy_data_to_file(ButtonRecord* record, int from, int to, bool with_styles) {
  if (!record || !file_ok(to)) return RM_ERR_BAD_ARGUMENT;
  const uint16_t old_picture = record->source, old_data = record->state_data;
  auto fail = [&]() {
    // Read before the cleanup below, whose own calls could replace it.
    int e = rm_last_error();
    btn_free_data(record, to);
    if (record->state_data && record->state_data != old_data)
      rm_delete_record(rm_make_id(to, record->state_data));
    record->source = old_picture;
    record->state_data = old_data;
    return e ? e : RM_ERR_MEMORY;
  };
  if ((record->flags & BTN_CUSTOM) && !(record->flags & BTN_STANDARD) && record->source) {
    const RecordId src = rm_make_id(from, record->source);
    if (file_ok(from) && rm_record_size(src, 1) != 0) {
      const RecordId copy = pig_copy_to_file(src, to);
      if (!copy) {
        record->source = old_picture;
        const int e = rm_last_error();
        return e ? e : RM_ERR_MEMORY;
      }
      record->source = rm_id_number(copy);
    } else {
      // The source's picture can't be found, so the copy goes on without one; this is not treated
      // as an error.
      record->source = 0;
    }
  }
  if (record->state_data) {
    const RecordId src = rm_make_id(from, record->state_data);
    win::HGLOBAL h = file_ok(from) ? rm_get_record(src) : nullptr;
    if (!h) {
      record->state_data = 0;
    } else {
      const uint32_t size = std::min<uint32_t>(mem_get_size(h), rm_record_size(src, 1));
      win::HGLOBAL dup = mem_alloc(size, MEM_MOVABLE_ZERO);
      if (dup) std::memcpy(mem_deref(dup), mem_deref(h), size);
      rm_release_record(src, 0);
      const uint16_t n = rm_free_record_number(rm_make_id(to, 2));
      if (!dup || !n) {
        if (dup) mem_free(dup);
        if (!n) {
          btn_free_data(record, to);
          record->source = old_picture;
          record->state_data = old_data;
          return RM_ERR_NO_NUMBER;
        }
        return fail();
      }
      const RecordId target = rm_make_id(to, n);
      if (rm_put_record(target, BTN_STATE_DATA_TYPE, dup, size) != 0) {
        mem_free(dup);
        return fail();
      }
      rm_release_record(target, 0);
      record->state_data = n;
      // The copy's sound tags name the source's chunks: they go before
      // anything can fail, so that unwinding frees only chunks made here.
      int16_t tags[BTN_STATE_COUNT];
      for (int s = 0; s < BTN_STATE_COUNT; ++s) {
        // The tags come from the source, because the choice for state 7 depends on which entries
        // exist. Asked of the copy after its entry was deleted, btn_sound_list_tag would answer 8,
        // the tag that also serves state 0's format block.
        tags[s] = btn_sound_list_tag(src, s);
        if (record->states[s].flags & BTN_SOUND_OWN) fg_delete_block(target, tags[s]);
      }
      for (int s = 0; s < BTN_STATE_COUNT; ++s) {
        if (!(record->states[s].flags & BTN_SOUND_OWN)) continue;
        ChunkList list = read_sound_list(from, src, s);
        if (!list) continue;
        ChunkList copied = nullptr;
        const int e = chunk_list_copy(list, to, &copied);
        chunk_list_free(list);
        if (e || !copied) return fail();
        if (write_sound_list(target, tags[s], copied) != 0) {
          // The copied sound records exist but no stored list names them yet, so the general
          // cleanup could not find them. They have to be deleted here, and before the list itself
          // is freed.
          chunk_list_delete_records(copied);
          chunk_list_free(copied);
          return fail();
        }
        chunk_list_free(copied);
      }
    }
  }
  // Label styles are numbered per file, so each own label gets the number its style received in
  // the target. A style that is missing in the source, or a copy that answers 0, leaves the old
  // number in place.
  if (with_styles && file_ok(from)) {
    for (int s = 0; s < BTN_STATE_COUNT; ++s) {
      ButtonState& st = record->states[s];
      if (!(st.flags & BTN_LABEL_OWN) || st.style <= 0) continue;
      if (!ts_style_exists(st.style, from)) continue;
      const int n = ts_copy_style(st.style, from, to, 1, nullptr);
      if (n) st.style = static_cast<int16_t>(n);
    }
  }
  return 0;
}

// On success `out` holds a block that the caller owns, with a record fit for file `to` but not yet
// in its list. The records made for it in that file must be either taken over through
// btn_add_to_file or freed with btn_free_data.
int btn_duplicate_into_file(int to, ButtonId id, win::HGLOBAL* out) {
  *out = nullptr;
  ButtonRecord r;
  const int n = btn_id_number(id);
  if (n < BTN_BUILTIN_COUNT) {
    if (!g_records) return RM_ERR_MISSING;
    r = g_records[n];
  } else if (!read_record(btn_list_id(btn_id_file(id)), n, &r)) {
    return RM_ERR_MISSING;
  }
  if (int e = btn_copy_data_to_file(&r, btn_id_file(id), to, true)) return e;
  win::HGLOBAL h = mem_alloc(sizeof r, MEM_MOVABLE_ZERO);
  if (!h) {
    btn_free_data(&r, to);
    return RM_ERR_MEMORY;
  }
  std::memcpy(mem_deref(h), &r, sizeof r);
  *out = h;
  return 0;
}

// Copies the data first and adds the button second. If adding fails, the copied picture and sounds
// are deleted again so that no unreferenced records stay in the target file.
ButtonId btn_copy_into_file(int to, ButtonId id, const ButtonInfo* info) {
  win::HGLOBAL h = nullptr;
  if (btn_duplicate_into_file(to, id, &h) != 0 || !h) return 0;
  auto* r = static_cast<ButtonRecord*>(mem_deref(h));
  ButtonInfo empty{};
  const ButtonId made = btn_add_to_file(to, r, info ? info : &empty);
  if (!made) btn_free_data(r, to);
  mem_free(h);
  return made;
}

// Tells whether two buttons, possibly from different files, look and sound the same. Record
// numbers differ between files, so pictures and sounds are compared through the sums in the
// information entries. Names and use counts play no part.
bool btn_equal(const ButtonRecord* a, const ButtonInfo* ai, int afile, const ButtonRecord* b,
               const ButtonInfo* bi, int bfile) {
  if (a->flags != b->flags || a->width != b->width || a->height != b->height) return false;
  if (a->flags & BTN_CUSTOM) {
    if (a->source || b->source) {
      if (!a->source || !b->source) return false;
      // A sum of 0 counts as unknown and never matches. The worst result is an extra copy of a
      // button, not two different ones being taken for the same.
      if (!ai || !bi || ai->image_sum != bi->image_sum || ai->image_sum == 0) return false;
    }
  } else if (a->source != b->source) {
    return false;
  }
  for (int s = 0; s < BTN_STATE_COUNT; ++s) {
    const ButtonState &x = a->states[s], &y = b->states[s];
    if (x.flags != y.flags || x.row != y.row || std::memcmp(x.offset, y.offset, 4) != 0) return false;
    if (x.flags & BTN_LABEL_OWN) {
      if (x.align != y.align || std::memcmp(x.label, y.label, 8) != 0) return false;
      // Equal style numbers within one file need no further look. Otherwise the styles' contents
      // are compared, and if one of them doesn't exist only equal numbers pass.
      if (x.style != y.style || afile != bfile) {
        if (!ts_style_exists(x.style, afile) || !ts_style_exists(y.style, bfile)) {
          if (x.style != y.style) return false;
        } else if (ts_compare_styles(x.style, afile, y.style, bfile) != 0) {
          return false;
        }
      }
    }
    if (x.flags & BTN_SOUND_OWN) {
      if (!ai || !bi) return false;
      const uint32_t sa = btn_info_sound_sum(ai, s);
      if (sa == 0 || sa != btn_info_sound_sum(bi, s)) return false;
    }
  }
  return true;
}

// Answers the first file button equal to `record`, or 0. The callback's answer is the reverse of
// the comparison, because 0 is what stops btn_enumerate.
ButtonId btn_find_identical(int to, const ButtonRecord* record, const ButtonInfo* info, int source_file) {
  struct Ctx {
    const ButtonRecord* record;
    const ButtonInfo* info;
    int source, to;
  } ctx{record, info, source_file, to};
  return btn_enumerate(
      to,
      [](ButtonId, uint8_t, ButtonRecord* r, ButtonInfo* i, int, void* c) {
        auto* x = static_cast<Ctx*>(c);
        return btn_equal(x->record, x->info, x->source, r, i, x->to) ? 0 : 1;
      },
      &ctx, false);
}

// Gives file `to` a button equal to `id`, reusing one that is already there, so repeated copying
// of icons doesn't pile up duplicates. A built-in id comes back unchanged and may still name the
// source file; callers therefore take only its number and build the id again for the target. No
// use is added here.
ButtonId btn_import(int to, ButtonId id) {
  if (btn_is_builtin(id)) return id;
  const int from = btn_id_file(id);
  ButtonRecord r;
  if (!read_record(btn_list_id(from), btn_id_number(id), &r)) return 0;
  ButtonInfo* info = btn_lock_info(id);
  ButtonId found = btn_find_identical(to, &r, info, from);
  if (!found) found = btn_copy_into_file(to, id, info);
  btn_unlock_info(id, info, false);
  return found;
}

// ---- Use and references ----

void btn_add_use(ButtonId id) {
  if (btn_is_builtin(id)) return;
  if (ButtonInfo* info = btn_lock_info(id)) {
    // The count stops at 32767, the largest 16-bit signed value, instead of wrapping to a negative
    // one; btn_release_use in turn stops at 0.
    if (info->uses < 32767) ++info->uses;
    btn_unlock_info(id, info, true);
  }
}

void btn_release_use(ButtonId id) {
  if (btn_is_builtin(id)) return;
  if (ButtonInfo* info = btn_lock_info(id)) {
    const bool changed = info->uses > 0;
    if (changed) --info->uses;
    btn_unlock_info(id, info, changed);
  }
}

int btn_use_count(ButtonId id) {
  if (btn_is_builtin(id)) return 0;
  ButtonInfo* info = btn_lock_info(id);
  const int n = info ? info->uses : 0;
  btn_unlock_info(id, info, false);
  return n;
}

// Sets an icon's button. For icon 1 this is the file's default, which isn't counted as a use. For
// a button response it moves the use count, stores the number and may adjust the response's area.
// Other icons are left alone. Only the number of `id` is used, so the button must already be in
// the icon's own file.
void btn_set_icon_button(IconId icon, ButtonId id) {
  if (!nd_is_valid_icon(icon)) return;
  const int file = nd_id_file(icon);
  const int number = btn_id_number(id);
  if (nd_id_number(icon) == 1) {
    uint8_t buf[4];
    le_put16(buf, static_cast<uint16_t>(number));
    le_put16(buf + 2, static_cast<uint16_t>(file));
    nd_put_block(icon, BTN_DEFAULT_TAG, buf, sizeof buf);
    // The paused presentation shows the new default.
    if (ans_hooks().engine_notice) ans_hooks().engine_notice(6, icon);
    return;
  }
  if (!is_button_response(icon)) return;
  const ButtonId old = btn_make_id(file, nd_get_attr(icon, ANS_BUTTON));
  if (btn_id_number(old)) btn_release_use(old);
  const ButtonId now = btn_make_id(file, number);
  if (number) btn_add_use(now);
  nd_set_attr(icon, ANS_BUTTON, number);
  NdRect area{};
  if (!nd_get_response_rect(icon, &area)) return;
  bool new_mac = false, old_mac = false, plain = false;
  if (ButtonRecord* r = btn_lock_record(now)) {
    new_mac = btn_is_mac_push(r);
    plain = btn_is_standard(r) || r->source == 0;
    btn_unlock_record(now, r, false);
  }
  if (ButtonRecord* r = btn_lock_record(old)) {
    old_mac = btn_is_mac_push(r);
    btn_unlock_record(old, r, false);
  }
  // The area changes only when exactly one of the two buttons is the Mac push button. Choosing it
  // widens the area by 4 on each side, so (10, 10, 90, 30) becomes (6, 6, 94, 34); leaving it
  // takes the same 4 off again.
  if (!plain || new_mac == old_mac) return;
  const int d = new_mac ? 4 : -4;
  area.left -= d;
  area.top -= d;
  area.right += d;
  area.bottom += d;
  nd_set_response_rect(icon, &area);
  nd_mark_changed(icon);
}

// Gives back the icon's use of its button. Setting the attribute to 0 makes a second call
// harmless, which matters because two release hooks lead here.
void btn_icon_deleted(IconId icon) {
  if (!is_button_response(icon)) return;
  const int number = nd_get_attr(icon, ANS_BUTTON);
  if (number) btn_release_use(btn_make_id(nd_id_file(icon), number));
  nd_set_attr(icon, ANS_BUTTON, 0);
}

// For a copy into another file: the button is imported and the target's attribute rewritten, since
// the source's number could mean a different button there. A failed import leaves 0.
void btn_icon_copied(IconId from, IconId to) {
  if (!is_button_response(from) || !nd_is_valid_icon(to)) return;
  const int number = nd_get_attr(from, ANS_BUTTON);
  ButtonId made = number ? btn_import(nd_id_file(to), btn_make_id(nd_id_file(from), number)) : 0;
  if (made) btn_add_use(btn_make_id(nd_id_file(to), btn_id_number(made)));
  nd_set_attr(to, ANS_BUTTON, btn_id_number(made));
}

// Within one file the button number stays right as it is, so only the use count has to rise. The
// answer is 0 even if an import failed.
int btn_copy_icon_buttons(uint32_t source, uint32_t target) {
  if (nd_id_file(source) != nd_id_file(target)) {
    btn_icon_copied(source, target);
  } else if (is_button_response(source)) {
    const int number = nd_get_attr(source, ANS_BUTTON);
    if (number) btn_add_use(btn_make_id(nd_id_file(target), number));
  }
  return 0;
}

void btn_release_icon_buttons(IconId icon) {
  btn_icon_deleted(icon);
}

// ---- State data ----

bool btn_state_flag(const ButtonRecord* record, int s, int kind) {
  return valid_state(s) && (record->states[s].flags & own_bit(kind));
}
bool btn_state_same_as(const ButtonRecord* record, int s, int kind) {
  return valid_state(s) && (record->states[s].flags & same_bit(kind));
}
// State 0 is where borrowing ends, so it can't be set to borrow. The own bit is not touched here.
void btn_set_same_as(ButtonRecord* record, int s, int kind, bool on) {
  if (!valid_state(s) || (s == 0 && on)) return;
  if (on) {
    record->states[s].flags |= same_bit(kind);
  } else {
    record->states[s].flags &= static_cast<uint8_t>(~same_bit(kind));
  }
}

// Finds the state whose item is really shown. States 1 to 4 borrow from state 0; states 5 to 7 try
// their counterpart four lower, then state 4, then state 0. With 6 and 2 borrowing and 4 not,
// state 6 gives 4. The answer is always a valid index, so callers may use it without a check.
int btn_resolve_state(const ButtonRecord* record, int s, int kind) {
  if (!valid_state(s)) return 0;
  if (!btn_state_same_as(record, s, kind)) return s;
  if (s >= 5) {
    if (!btn_state_same_as(record, s - 4, kind)) return s - 4;
    if (!btn_state_same_as(record, 4, kind)) return 4;
  }
  return 0;
}

// Turns a state's own item on or off. Turning on also ends borrowing. Turning off deletes the
// stored data behind the item, so `file` must be the file that holds the record's data, and the
// changed record has to be stored afterwards.
void btn_set_state_has(ButtonRecord* record, int file, int s, int kind, bool on) {
  if (!valid_state(s)) return;
  ButtonState& st = record->states[s];
  if (on) {
    btn_set_same_as(record, s, kind, false);
    st.flags |= own_bit(kind);
    if (kind == BTN_KIND_LABEL && st.style == 0) st.style = 1;
    return;
  }
  // The states share one picture strip, so it is deleted only when the last state with an image of
  // its own gives it up.
  if (kind == BTN_KIND_IMAGE && (st.flags & BTN_IMAGE_OWN) && !(st.flags & BTN_IMAGE_SAME) &&
      btn_count_states(record, BTN_IMAGE_OWN) == 1 && (record->flags & BTN_CUSTOM) && record->source) {
    delete_picture(file, record->source);
    record->source = 0;
  }
  if (kind == BTN_KIND_SOUND && (st.flags & BTN_SOUND_OWN) && record->state_data && file_ok(file)) {
    const RecordId data = rm_make_id(file, record->state_data);
    // The tag is looked up while the entries still exist, as the answer for state 7 depends on
    // them. The sound records are deleted before the entry that lists them, for without it they
    // could no longer be found.
    const int16_t tag = btn_sound_list_tag(data, s);
    if (ChunkList list = read_sound_list(file, data, s)) {
      chunk_list_delete_records(list);
      chunk_list_free(list);
    }
    fg_delete_block(data, tag);
    // Tag 8 is state 0's format block unless state 7's list still lies there.
    const bool tag8_is_state7 =
        s == 0 && (record->states[7].flags & BTN_SOUND_OWN) && !fg_get_len(data, BTN_STATE7_SOUND_TAG);
    if (!tag8_is_state7) fg_delete_block(data, static_cast<int16_t>(s + 8));
    forget_state_data_if_empty(record, file);
  }
  st.flags &= static_cast<uint8_t>(~own_bit(kind));
}

// A state's sound list lies at tag s + 1 and its format block at s + 8, so state 7's list and
// state 0's format block would both be at 8. State 7 therefore has a tag of its own, and 8 is the
// answer only when nothing is stored there.
int16_t btn_sound_list_tag(RecordId state_data, int s) {
  if (s == 7 && state_data && fg_get_len(state_data, BTN_STATE7_SOUND_TAG)) return BTN_STATE7_SOUND_TAG;
  return static_cast<int16_t>(s + 1);
}

// The getters for labels and offsets follow same-as, while the setters write to the state itself.
// A value set on a borrowing state isn't seen until that state stops borrowing.
int btn_label_style(const ButtonRecord* record, int s) {
  return record->states[btn_resolve_state(record, s, BTN_KIND_LABEL)].style;
}
void btn_set_label_style(ButtonRecord* record, int s, int style) {
  if (valid_state(s)) record->states[s].style = static_cast<int16_t>(style);
}
int btn_label_align(const ButtonRecord* record, int s) {
  return record->states[btn_resolve_state(record, s, BTN_KIND_LABEL)].align;
}
void btn_set_label_align(ButtonRecord* record, int s, int align) {
  if (valid_state(s)) record->states[s].align = static_cast<uint8_t>(align);
}
void btn_label_rect(const ButtonRecord* record, int s, win::RECT* out) {
  const ButtonState& st = record->states[btn_resolve_state(record, s, BTN_KIND_LABEL)];
  *out = {st.label[0], st.label[1], st.label[2], st.label[3]};
}
void btn_image_offset(const ButtonRecord* record, int s, int* x, int* y) {
  const ButtonState& st = record->states[btn_resolve_state(record, s, BTN_KIND_IMAGE)];
  *x = st.offset[0];
  *y = st.offset[1];
}
void btn_set_image_offset(ButtonRecord* record, int s, int x, int y) {
  if (!valid_state(s)) return;
  record->states[s].offset[0] = static_cast<int16_t>(x);
  record->states[s].offset[1] = static_cast<int16_t>(y);
  // The composite flag depends on where images lie, so it is worked out again after each move.
  btn_update_composite(record);
}
void btn_size(const ButtonRecord* record, int* width, int* height) {
  *width = record->width;
  *height = record->height;
}

// Copies the borrowed values into the state as a starting point for its own. The same-as bit stays
// set until btn_set_state_has or btn_set_same_as clears it, so this must run before them. Sounds
// are not copied, as they are in the state data record and not in the state.
void btn_copy_state_from_same_as(ButtonRecord* record, int s, int kind) {
  if (!btn_state_same_as(record, s, kind)) return;
  const ButtonState& from = record->states[btn_resolve_state(record, s, kind)];
  ButtonState& to = record->states[s];
  if (kind == BTN_KIND_IMAGE) {
    to.row = from.row;
    std::memcpy(to.offset, from.offset, sizeof to.offset);
  } else if (kind == BTN_KIND_LABEL) {
    std::memcpy(to.label, from.label, sizeof to.label);
    to.align = from.align;
    to.style = from.style;
    to.flags = static_cast<uint8_t>((to.flags & ~BTN_SMOOTH_LABEL) | (from.flags & BTN_SMOOTH_LABEL));
  }
}

void btn_set_smooth_label(ButtonRecord* record, int s, bool on) {
  if (!valid_state(s)) return;
  if (on) {
    record->states[s].flags |= BTN_SMOOTH_LABEL;
  } else {
    record->states[s].flags &= static_cast<uint8_t>(~BTN_SMOOTH_LABEL);
  }
}
// Answers for the state's own label only; unlike the style and alignment getters it doesn't follow
// same-as.
bool btn_smooth_label(const ButtonRecord* record, int s) {
  if (!valid_state(s)) return false;
  const uint8_t f = record->states[s].flags;
  return (f & BTN_LABEL_OWN) && !(f & BTN_LABEL_SAME) && (f & BTN_SMOOTH_LABEL);
}

uint32_t btn_label_color(const ButtonRecord* record, int file, int s) {
  return ts_style_color(btn_label_style(record, s), file);
}

// The name is emptied first, so it is a valid string even if no font is found. At most 32 bytes of
// `face` are offered, however large the buffer.
void btn_label_font_info(const ButtonRecord* record, int file, int s, char* face, int face_size, int* points,
                         uint32_t* bits) {
  const int style = btn_label_style(record, s);
  if (face_size > 0) face[0] = 0;
  ts_style_font_name(style, file, face, std::min(face_size, 32));
  *points = ts_style_size(style, file);
  *bits = ts_style_bits(style, file);
}

void btn_set_toggle(uint8_t* flags, bool on) {
  *flags = on ? static_cast<uint8_t>(*flags | BTN_TOGGLE) : static_cast<uint8_t>(*flags & ~BTN_TOGGLE);
}

// Tells whether another state with an own image uses the same strip row, in which case changing
// that row's picture would change both.
bool btn_row_shared(const ButtonRecord* record, int s) {
  if (!valid_state(s)) return false;
  for (int t = 0; t < BTN_STATE_COUNT; ++t)
    if (t != s && (record->states[t].flags & BTN_IMAGE_OWN) && record->states[t].row == record->states[s].row)
      return true;
  return false;
}
int btn_count_states(const ButtonRecord* record, uint8_t bits) {
  int n = 0;
  for (const ButtonState& st : record->states) n += (st.flags & bits) != 0;
  return n;
}

bool btn_test_flag0(const ButtonRecord* r) {
  return r->flags & BTN_CUSTOM;
}
bool btn_is_standard(const ButtonRecord* r) {
  return r->flags & BTN_STANDARD;
}
bool btn_is_toggle(const ButtonRecord* r) {
  return r->flags & BTN_TOGGLE;
}
bool btn_is_composite(const ButtonRecord* r) {
  return r->flags & BTN_COMPOSITE;
}
bool btn_has_picture(const ButtonRecord* r) {
  return r->source != 0;
}
bool btn_has_state_data(const ButtonRecord* r) {
  return r->state_data != 0;
}
bool btn_is_mac_push(const ButtonRecord* r) {
  return btn_is_standard(r) && r->source == 2;
}
// Kinds 11 and 12 stand for a different look depending on the shell: with version 4 they act as 4
// and 5, otherwise as 7 and 8. Only 4 and 5 count here, so the answer for the same button can
// differ between systems.
bool btn_is_win95_toggle(const ButtonRecord* r) {
  if (!btn_is_standard(r)) return false;
  int style = r->source;
  if (style == 11) style = ut_has_v4_shell() ? 4 : 7;
  if (style == 12) style = ut_has_v4_shell() ? 5 : 8;
  return style == 4 || style == 5;
}

// Recomputes BTN_COMPOSITE from scratch. It is set for a transparent button, for own images at
// different offsets, and for an own label that reaches outside its image or has none. Call it
// after changing offsets, label rectangles, sizes or own and same-as bits.
void btn_update_composite(ButtonRecord* r) {
  if (r->flags & BTN_TRANSPARENT) {
    r->flags |= BTN_COMPOSITE;
    return;
  }
  r->flags &= static_cast<uint8_t>(~BTN_COMPOSITE);
  auto inside = [&](const ButtonState& label, const ButtonState& image) {
    // The image covers the button's size from its offset on. With a width of 40 and an offset of 5
    // it ends at 45, so a label ending at 46 is outside.
    const int l = image.offset[0], t = image.offset[1], rr = l + r->width, b = t + r->height;
    return label.label[0] >= l && label.label[1] >= t && label.label[2] <= rr && label.label[3] <= b;
  };
  const ButtonState* first_image = nullptr;
  for (int s = 0; s < BTN_STATE_COUNT; ++s) {
    const ButtonState& st = r->states[s];
    const bool own_image = st.flags & BTN_IMAGE_OWN, own_label = st.flags & BTN_LABEL_OWN;
    bool composite = false;
    if (own_image) {
      if (own_label && !inside(st, st)) composite = true;
      if (first_image && std::memcmp(first_image->offset, st.offset, 4) != 0) composite = true;
      if (!first_image) first_image = &st;
    } else if ((st.flags & BTN_IMAGE_SAME) && (r->flags & BTN_CUSTOM) && r->source) {
      // The label is the state's own but the image is borrowed, so it is measured against the
      // state that supplies the image.
      if (own_label && !inside(st, r->states[btn_resolve_state(r, s, BTN_KIND_IMAGE)])) composite = true;
    } else if (own_label) {
      composite = true;
    }
    if (composite) {
      r->flags |= BTN_COMPOSITE;
      return;
    }
  }
}

// Writes the text for what a state shows and answers which choices make sense: 1 for an image of a
// button that isn't custom, 2 for state 0, which can't borrow, and 0 otherwise. `has` is not set
// for 1, and `same_as` is set only for 0.
int btn_state_choice_text(const ButtonRecord* record, int s, int kind, char* buffer, int size, bool* has,
                          bool* same_as) {
  if (size > 0) buffer[0] = 0;
  if (kind == BTN_KIND_IMAGE && !(record->flags & BTN_CUSTOM)) {
    str_load_resource(buffer, size, 7513, 0);
    return 1;
  }
  if (has) *has = btn_state_flag(record, s, kind);
  if (s == 0) return 2;
  if (same_as) *same_as = btn_state_same_as(record, s, kind);
  // The texts run Up, Down, Over, Disabled and then their checked twins.
  static constexpr int kText[8] = {0, 2, 1, 3, 4, 6, 5, 7};
  // Named after the state that supplies the item: state 5 borrowing from state 1 gets text 2,
  // "Over".
  str_load_resource(buffer, size, 7504, kText[btn_resolve_state(record, s, kind)]);
  return 0;
}

void btn_own_choice_text(int kind, char* buffer, int size) {
  str_load_resource(buffer, size, kind == BTN_KIND_LABEL ? 7514 : 7512, 0);
}

// Maps a name in the Mac character set to the Windows one, in place, and marks it as mapped so
// that it happens once. The caller must unlock the information as changed if the result is to be
// kept. Without a character map the name is answered as stored.
const char* btn_info_name(ButtonInfo* info) {
  info->name[BTN_NAME_MAX] = 0;
  if (info->charset > 1 && g_charmap) {
    cmap_map_text(g_charmap, info->name, CMAP_MAC, CMAP_WIN);
    info->charset = 1;
  }
  return info->name;
}

// Cuts the text at BTN_NAME_MAX bytes; null gives an empty name. The zeroed buffer provides the
// terminator. The character set is marked only if there is a byte above 127, because plain ASCII
// is the same in both sets.
void btn_info_set_name(ButtonInfo* info, const char* text) {
  std::memset(info->name, 0, sizeof info->name);
  bool high = false;
  for (int i = 0; text && text[i] && i < BTN_NAME_MAX; ++i) {
    info->name[i] = text[i];
    high = high || static_cast<unsigned char>(text[i]) > 127;
  }
  info->charset = high && g_charmap ? 1 : 0;
}

bool btn_info_hidden(const ButtonInfo* info) {
  return !info || (info->flags & 1);
}

// Adds up the record, its picture, its state data and its sounds, plus a flat 82 bytes for each
// state with an own label; three such labels add 246. A built-in or unreadable button counts as
// the bare record.
uint32_t btn_stored_size(ButtonId id) {
  uint32_t size = sizeof(ButtonRecord);
  if (btn_is_builtin(id)) return size;
  const int file = btn_id_file(id);
  ButtonRecord r;
  if (!read_record(btn_list_id(file), btn_id_number(id), &r)) return size;
  if ((r.flags & BTN_CUSTOM) && r.source) size += pig_stored_size(rm_make_id(file, r.source), 0);
  if (r.state_data) {
    const RecordId data = rm_make_id(file, r.state_data);
    size += rm_record_size(data, 0);
    for (int s = 0; s < BTN_STATE_COUNT; ++s) {
      if (!(r.states[s].flags & BTN_SOUND_OWN)) continue;
      if (ChunkList list = read_sound_list(file, data, s)) {
        size += chunk_list_total_size(list, 0);
        chunk_list_free(list);
      }
    }
  }
  size += 82u * static_cast<uint32_t>(btn_count_states(&r, BTN_LABEL_OWN));
  return size;
}

// ---- Byte order ----

int btn_swap_list_block(int16_t tag, void* block, uint16_t length, int reading) {
  auto* p = static_cast<uint8_t*>(block);
  if (tag == BTN_BASE_TAG) {
    if (length != 4) {
      show_message(kMsgButton, 12);
      return 0;
    }
    // The version is tested in native order in both directions: after the swap when reading and
    // before it when writing.
    if (reading) swap_int16_array(p, 2);
    if (le_get16(p) != BTN_VERSION) show_message(kMsgButton, 12);
    if (!reading) swap_int16_array(p, 2);
    return 0;
  }
  if (length != sizeof(ButtonRecord)) {
    show_message(kMsgButton, 11);
    return 0;
  }
  auto head = [&] { swap_int16_array(p + 2, 4); };
  if (reading) head();
  for (int s = 0; s < BTN_STATE_COUNT; ++s) {
    // State `s` starts at 10 + 18 * s, so state 7 is at 136. The offsets are fixed here and must
    // change along with the stored layout.
    uint8_t* st = p + 10 + 18 * s;
    // Swapped as 32-bit units, which also exchanges the two 16-bit halves of each: 01 02 03 04
    // becomes 04 03 02 01. Swapping them as 16-bit values would put the halves in the wrong
    // places.
    swap_int32_array(st + 4, 3);
    swap_int16(st + 16);
  }
  if (!reading) head();
  return 0;
}

// Nothing here depends on a field's value and each swap undoes itself, so reading and writing need
// no distinction. States start at 88 + 10 * s, which puts state 7 at 158.
int btn_swap_info_block(int16_t tag, void* block, uint16_t length) {
  if (tag == BTN_BASE_TAG || length != sizeof(ButtonInfo)) return 0;
  auto* p = static_cast<uint8_t*>(block);
  swap_int16(p + 2);
  swap_int32(p + 84);
  for (int s = 0; s < BTN_STATE_COUNT; ++s) {
    uint8_t* st = p + 88 + 10 * s;
    swap_int16_array(st + 2, 2);
    swap_int32(st + 6);
  }
  return 0;
}

// ---- Life cycle ----

namespace {
// Fits btn_file_opened to the one-argument load hook, with the upgrade always on.
void file_loaded(int file) {
  btn_file_opened(file, false);
}
}  // namespace

// Makes the built-in table and connects this module to the store; answers 0 if memory runs out.
// The cursor module has to be installed first, because its hooks are saved here and called from
// this module's own.
int btn_startup() {
  g_records = new (std::nothrow) ButtonRecord[BTN_BUILTIN_COUNT]();
  g_infos = new (std::nothrow) ButtonInfo[BTN_BUILTIN_COUNT]();
  if (!g_records || !g_infos) {
    btn_shutdown();
    return 0;
  }
  fill_strip_slots();
  btnclp_install();
  NdFileHooks& h = nd_file_hooks();
  h.buttons_new = btn_file_new;
  h.buttons_load = file_loaded;
  // A hook is saved only if it isn't already this module's own. Otherwise a second startup would
  // store the function as its own predecessor, and it would call itself without end. The same test
  // guards the other chained hooks.
  if (h.copy_icon_resources != copy_icon_resources) g_cursor_copy = h.copy_icon_resources;
  h.copy_icon_resources = copy_icon_resources;
  if (h.release_icon_resources != release_icon_resources) g_cursor_delete = h.release_icon_resources;
  h.release_icon_resources = release_icon_resources;
  ans_hooks().copy_button = copy_button_hook;
  if (ans_hooks().release_cursor_and_buttons != release_cursor_and_buttons)
    g_cursor_release = ans_hooks().release_cursor_and_buttons;
  ans_hooks().release_cursor_and_buttons = release_cursor_and_buttons;
  iprop_hooks().change_button = change_button_hook;
  if (swap_hooks().owner_entry != swap_owner_entry) g_other_owner_entry = swap_hooks().owner_entry;
  swap_hooks().owner_entry = swap_owner_entry;
  return 1;
}

// Takes a hook back only if it still points here, so one that another module installed later
// stays. This also makes it fit for a startup that failed before any hook was set.
void btn_shutdown() {
  // The store's hooks go with the module: a piece made or opened after it
  // ended gets no button records of its making.
  NdFileHooks& h = nd_file_hooks();
  if (h.buttons_new == btn_file_new) h.buttons_new = nullptr;
  if (h.buttons_load == file_loaded) h.buttons_load = nullptr;
  if (ans_hooks().copy_button == copy_button_hook) ans_hooks().copy_button = nullptr;
  if (iprop_hooks().change_button == change_button_hook) iprop_hooks().change_button = nullptr;
  if (swap_hooks().owner_entry == swap_owner_entry) swap_hooks().owner_entry = g_other_owner_entry;
  // The saved pointers are cleared only after they have been put back; the other way round the
  // earlier handlers would be lost.
  g_other_owner_entry = nullptr;
  if (nd_file_hooks().copy_icon_resources == copy_icon_resources)
    nd_file_hooks().copy_icon_resources = g_cursor_copy;
  if (nd_file_hooks().release_icon_resources == release_icon_resources)
    nd_file_hooks().release_icon_resources = g_cursor_delete;
  g_cursor_delete = nullptr;
  if (ans_hooks().release_cursor_and_buttons == release_cursor_and_buttons)
    ans_hooks().release_cursor_and_buttons = g_cursor_release;
  g_cursor_copy = nullptr;
  g_cursor_release = nullptr;
  delete[] g_records;
  delete[] g_infos;
  g_records = nullptr;
  g_infos = nullptr;
}

// The upgrade comes first, so that label styles are taken from current data. The standard slots
// exist once for the whole program, so they are rebuilt only when the opened file is the current
// one.
void btn_file_opened(int file, bool skip_upgrade) {
  if (!skip_upgrade) btn_upgrade_file(file);
  if (file == btn_current_file() && g_records) {
    for (int slot = 0; slot < 12; ++slot) fill_standard_slot(slot, file);
    btn_mark_label_styles(file);
  }
}

// Stores the built-in default button in the new file's root icon, as number and file in 16 bits
// each, the form that btn_file_default_button reads. No button list is made until the first button
// is added.
void btn_file_new(int file) {
  const IconId root = nd_make_id(file, 1);
  uint8_t buf[4];
  le_put16(buf, static_cast<uint16_t>(btn_builtin_default()));
  le_put16(buf + 2, static_cast<uint16_t>(file));
  nd_put_block(root, BTN_DEFAULT_TAG, buf, sizeof buf);
}
