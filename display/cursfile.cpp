// Custom cursors in piece files (see cursfile.h): reading cursor files,
// the two containers, use counts and copies between files.
#include "display/cursfile.h"

#include <algorithm>
#include <cstring>

#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "store/ans.h"
#include "store/iconprop.h"
#include "store/itemcont.h"
#include "store/ndattr.h"
#include "store/ndheader.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "win/controls.h"
#include "win/dialogs.h"

namespace {

// Word numbers that report() passes along with CURS_MESSAGE, one for each kind of failure.
enum : int {
  kWordAdd = 2,
  kWordCopy = 3,
  kWordCreate = 4,
  kWordCrossPlatform = 5,
  kWordInternal = 6,
};

void report(int word) {
  show_message(CURS_MESSAGE, word);
}

// The shift is done unsigned so that a file index with its top bit set does not come back
// negative. The value 131075 is file 2, cursor 3: 131075 >> 16 is 2, and index_of keeps the low
// half, 3.
int file_of(int32_t value) {
  return static_cast<int>(static_cast<uint32_t>(value) >> 16);
}
int index_of(int32_t value) {
  return value & 0xFFFF;
}

// Returns the file's container record of the given kind, creating it on first use and storing its
// number in the file header so that later calls find the same one. The result is 0 when the file
// is not open or no record could be made.
RecordId make(int file, NdHeaderRecord which, int16_t type) {
  if (!nd_file_is_open(file)) return 0;
  uint16_t number = nd_open_file_header(file, which);
  if (number == 0) {
    number = rm_new_record(rm_make_id(file, 2), type);
    if (number == 0) return 0;
    nd_set_open_file_header(file, which, number);
  }
  return rm_make_id(file, number);
}

// By kind alone, as the store's copies do: a copy is placed on its
// interaction after its content is copied, and a deleted icon is unlinked
// first.
bool is_cursor_response(IconId icon) {
  if (!nd_is_valid_icon(icon)) return false;
  const int16_t t = nd_icon_subtype(icon);
  return t == ANS_HOT_SPOT || t == ANS_BUTTON_RESPONSE || t == ANS_HOT_OBJECT;
}

}  // namespace

// Looks up without creating. With the file closed or no container in its header yet, the id is
// built from record number 0; curs_make_container is the call for code about to add a cursor.
RecordId curs_container(int file) {
  return rm_make_id(file, nd_file_is_open(file) ? nd_open_file_header(file, NdHeaderRecord::CursorsMono) : 0);
}
RecordId curs_xp_container(int file) {
  return rm_make_id(file,
                    nd_file_is_open(file) ? nd_open_file_header(file, NdHeaderRecord::CursorsColor) : 0);
}
RecordId curs_make_container(int file) {
  return make(file, NdHeaderRecord::CursorsMono, CURS_RECORD_TYPE);
}
RecordId curs_make_xp_container(int file) {
  return make(file, NdHeaderRecord::CursorsColor, CURS_XP_RECORD_TYPE);
}

// On entry *length is the size of data alone; on success it becomes the size of the whole item,
// head included. A null length makes an item of just the head. On failure the user is told and
// *length keeps its old value.
win::HGLOBAL curs_make_item(int hot_x, int hot_y, int width, int height, int bits, const void* data,
                            uint32_t* length) {
  const uint32_t size = (length ? *length : 0) + CURS_ITEM_HEAD;
  win::HGLOBAL h = mem_alloc(size, 0);
  if (!h) {
    report(kWordCreate);
    return h;
  }
  auto* p = static_cast<uint8_t*>(mem_lock(h));
  le_put16(p, static_cast<uint16_t>(hot_x));
  le_put16(p + 2, static_cast<uint16_t>(hot_y));
  le_put16(p + 4, static_cast<uint16_t>(width));
  le_put16(p + 6, static_cast<uint16_t>(height));
  le_put16(p + 8, static_cast<uint16_t>(bits));
  if (size > CURS_ITEM_HEAD && data) std::memcpy(p + CURS_ITEM_HEAD, data, size - CURS_ITEM_HEAD);
  mem_unlock(h);
  if (length) *length = size;
  return h;
}

// Accepts one form only: the first image of the file, 32 by 32, one bit per pixel, uncompressed.
// Everything else returns false with item left empty. Callers rely on that fixed size.
bool curs_read_cursor_bytes(const uint8_t* bytes, size_t size, std::vector<uint8_t>* item) {
  item->clear();
  // Header: reserved, type 2 (a cursor), image count; then 16-byte entries.
  if (!bytes || size < 6 + 16 || le_get16(bytes + 2) != 2 || le_get16(bytes + 4) < 1) return false;
  const uint8_t* entry = bytes + 6;
  // A size byte of 0 stands for 256 in this format, so such an entry is turned down by the 32 by
  // 32 test below.
  const int width = entry[0] ? entry[0] : 256, height = entry[1] ? entry[1] : 256;
  const int colors = entry[2];
  const int hot_x = le_get16(entry + 4), hot_y = le_get16(entry + 6);
  const uint32_t byte_size = le_get32(entry + 8), offset = le_get32(entry + 12);
  if (width != 32 || height != 32 || (colors != 2 && colors != 0)) return false;
  // Offset is tested first so that size - offset cannot wrap; adding offset and byte_size instead
  // could overflow 32 bits and let a bad entry through.
  if (offset > size || byte_size > size - offset) return false;
  const uint8_t* image = bytes + offset;
  constexpr uint32_t kHead = 40, kTable = 8, kPlanes = 256;
  // The least image is 40 bytes of header, 8 of colour table and 256 of planes, 304 in all. Past
  // this test the fixed reads below stay inside the buffer.
  if (byte_size < kHead + kTable + kPlanes || le_get32(image) != kHead) return false;
  const int32_t bw = le_get32s(image + 4), bh = le_get32s(image + 8);
  const int planes = le_get16(image + 12), bpp = le_get16(image + 14);
  const uint32_t compression = le_get32(image + 16), used = le_get32(image + 32);
  // The bitmap height counts both planes, so a cursor 32 rows high has 64 here.
  if (bw != 32 || bh != 64 || planes != 1 || bpp != 1 || compression != 0 || (used != 0 && used != 2))
    return false;
  // XOR image then AND mask, each bottom row first: reversing the 64 rows
  // gives the AND mask then the XOR image, top row first.
  const uint8_t* rows = image + kHead + kTable;
  std::vector<uint8_t> bits(kPlanes);
  // Each row is 4 bytes. Row 0 of the result comes from stored row 63, the top of the AND mask,
  // and row 32 from stored row 31, the top of the XOR image.
  for (int r = 0; r < 64; ++r) std::memcpy(bits.data() + 4 * r, rows + 4 * (63 - r), 4);
  item->resize(CURS_ITEM_HEAD + kPlanes);
  uint8_t* p = item->data();
  le_put16(p, static_cast<uint16_t>(hot_x));
  le_put16(p + 2, static_cast<uint16_t>(hot_y));
  le_put16(p + 4, 32);
  le_put16(p + 6, 32);
  le_put16(p + 8, 1);
  std::memcpy(p + CURS_ITEM_HEAD, bits.data(), kPlanes);
  return true;
}

// Reads the whole file into memory and converts it. *length is 0 unless a handle is returned. The
// file is left open for the caller. A file that is empty, over 1 MiB or not an accepted cursor
// gives no handle and no message.
win::HGLOBAL curs_read_cursor_file(FsFile file, uint32_t* length) {
  if (length) *length = 0;
  const int32_t size = fs_get_length(file);
  if (size <= 0 || size > (1 << 20)) return win::HGLOBAL();
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (fs_read_file(file, bytes.data(), static_cast<uint32_t>(size), 0, 0) != size) return win::HGLOBAL();
  std::vector<uint8_t> item;
  if (!curs_read_cursor_bytes(bytes.data(), bytes.size(), &item)) return win::HGLOBAL();
  win::HGLOBAL h = mem_new_copy(item.data(), static_cast<uint32_t>(item.size()));
  if (!h) {
    report(kWordCreate);
    return h;
  }
  if (length) *length = static_cast<uint32_t>(item.size());
  return h;
}

// Builds the 16 by 16 form kept in the second container from the top left corner of the item;
// nothing is scaled. Items narrower or lower than 16, or whose width is not a whole number of
// bytes, are refused with out left empty.
bool curs_xp_form(const uint8_t* item, uint32_t length, std::vector<uint8_t>* out) {
  out->clear();
  if (!item || length < CURS_ITEM_HEAD) return false;
  const int width = le_get16s(item + 4), height = le_get16s(item + 6);
  if (width < 16 || height < 16 || width % 8 != 0) return false;
  const size_t row = static_cast<size_t>(width) / 8, plane = row * static_cast<size_t>(height);
  // The head was already checked, so the subtraction cannot wrap. A 32 by 32 item has 4 bytes a
  // row and 128 a plane, and so needs 256 bytes after its head.
  if (length - CURS_ITEM_HEAD < 2 * plane) return false;
  const uint8_t* and_plane = item + CURS_ITEM_HEAD;
  const uint8_t* xor_plane = and_plane + plane;
  // The 68 bytes are 32 of image, 32 of mask and 4 of hot spot. The hot spot fields in the head
  // stay zero, as the position is written at the end.
  out->assign(CURS_ITEM_HEAD + 68, 0);
  uint8_t* p = out->data();
  le_put16(p + 4, 16);
  le_put16(p + 6, 16);
  le_put16(p + 8, 1);
  uint8_t* bits = p + CURS_ITEM_HEAD;
  for (int y = 0; y < 16; ++y) {
    for (int b = 0; b < 2; ++b) {
      const uint8_t a = and_plane[row * static_cast<size_t>(y) + static_cast<size_t>(b)];
      const uint8_t x = xor_plane[row * static_cast<size_t>(y) + static_cast<size_t>(b)];
      // Worked per pixel: AND 0 with XOR 0 (black) gives image 1, mask 1; AND 0 with XOR 1 (white)
      // gives 0, 1; AND 1 with XOR 0 (see-through) gives 0, 0; AND 1 with XOR 1 (inverted) gives
      // 1, 0.
      bits[2 * y + b] = static_cast<uint8_t>(~x ^ a);   // image
      bits[32 + 2 * y + b] = static_cast<uint8_t>(~a);  // mask
    }
  }
  // The hot spot in the other platform's byte order.
  const int hot_x = std::min<int>(le_get16s(item), 16), hot_y = std::min<int>(le_get16s(item + 2), 16);
  bits[64] = static_cast<uint8_t>(hot_x >> 8);
  bits[65] = static_cast<uint8_t>(hot_x);
  bits[66] = static_cast<uint8_t>(hot_y >> 8);
  bits[67] = static_cast<uint8_t>(hot_y);
  return true;
}

// Adds the cursor to both containers under one number, with a use count of 1 that stands for the
// file itself. An empty reference means failure, already reported.
CursorRef curs_import(int file, const uint8_t* item, uint32_t length) {
  const RecordId c = curs_make_container(file);
  const int number = c ? ic_add(c, CURS_RECORD_TYPE, item, length, 1) : 0;
  if (!number) {
    report(kWordAdd);
    return {};
  }
  std::vector<uint8_t> xp;
  // ic_add_at must use the number that ic_add chose, since a reference holds a single index for
  // both containers. If the second form cannot be made or stored, the first is deleted again so
  // that neither container has a cursor the other lacks.
  const RecordId x = curs_make_xp_container(file);
  if (!curs_xp_form(item, length, &xp) || !x ||
      ic_add_at(x, CURS_XP_RECORD_TYPE, number, xp.data(), static_cast<uint32_t>(xp.size()), 1) != 0) {
    report(kWordCrossPlatform);
    ic_delete(c, CURS_RECORD_TYPE, number);
    return {};
  }
  curs_reload_file_cursors(file);
  return {1, file * 65536 + number};
}

// Changes the content under an existing number, so icons showing that number need no change. The
// second form is built before anything is written; an item that cannot be converted leaves both
// containers as they were.
int curs_replace(int file, int number, const uint8_t* item, uint32_t length) {
  const RecordId c = curs_container(file), x = curs_xp_container(file);
  std::vector<uint8_t> xp;
  if (!curs_xp_form(item, length, &xp)) {
    report(kWordCrossPlatform);
    return RM_ERR_BAD_ARGUMENT;
  }
  if (int r = ic_replace(c, CURS_RECORD_TYPE, number, item, length)) {
    report(kWordInternal);
    return r;
  }
  if (int r = ic_replace(x, CURS_XP_RECORD_TYPE, number, xp.data(), static_cast<uint32_t>(xp.size()))) {
    report(kWordCrossPlatform);
    return r;
  }
  curs_reload_file_cursors(file);
  return 0;
}

int curs_find_same_in(RecordId container, const uint8_t* item, uint32_t length) {
  return item ? ic_find_same(container, item, length) : 0;
}

// The empty result is kind 0, value 0, which also reads as the standard arrow. Test for kind 1 to
// learn whether a match was found.
CursorRef curs_find_same(int file, const uint8_t* item, uint32_t length) {
  const int n = curs_find_same_in(curs_container(file), item, length);
  if (!n) return {};
  return {1, file * 65536 + n};
}

// Searches the file named by the current_file hook, or file 0 when that hook is not set. A block
// smaller than length is refused before it is locked, so the comparison cannot read past its end.
CursorRef curs_find_same_current(win::HGLOBAL item, uint32_t length) {
  const NdFileHooks& h = nd_file_hooks();
  const int file = h.current_file ? h.current_file() : 0;
  if (!item || mem_get_size(item) < length) return {};
  const CursorRef r = curs_find_same(file, static_cast<const uint8_t*>(mem_lock(item)), length);
  mem_unlock(item);
  return r;
}

// Moves the counts in both containers by the same amount to keep them in step. Standard cursors
// and files that are not open have no counts here and are passed over.
void curs_adjust_ref(int32_t kind, int32_t value, int delta) {
  if (kind != 1 || !nd_file_is_open(file_of(value))) return;
  const int file = file_of(value), index = index_of(value);
  ic_adjust(curs_container(file), CURS_RECORD_TYPE, index, delta);
  ic_adjust(curs_xp_container(file), CURS_XP_RECORD_TYPE, index, delta);
}

void curs_add_ref(int32_t kind, int32_t value) {
  curs_adjust_ref(kind, value, 1);
}

void curs_release_ref(int32_t kind, int32_t value) {
  // The file's own use stays: only removing the cursor ends it.
  if (curs_use_count(kind, value) > 1) curs_adjust_ref(kind, value, -1);
}

int curs_use_count(int32_t kind, int32_t value) {
  if (kind != 1 || !nd_file_is_open(file_of(value))) return 0;
  uint16_t count = 0;
  if (!ic_read(curs_container(file_of(value)), index_of(value), nullptr, &count)) return 0;
  return count;
}

// Returns the count when something besides the file still uses the cursor. Otherwise the answer is
// 0, whether the cursor was deleted just now or there was none to delete.
int curs_remove_if_unused(int32_t kind, int32_t value) {
  const int count = curs_use_count(kind, value);
  if (count > 1) return count;
  if (kind != 1 || count == 0) return 0;
  const int file = file_of(value), index = index_of(value);
  // Both forms go together, and the file's handles are then reloaded so that they follow the
  // changed container.
  ic_delete(curs_container(file), CURS_RECORD_TYPE, index);
  ic_delete(curs_xp_container(file), CURS_XP_RECORD_TYPE, index);
  curs_reload_file_cursors(file);
  return 0;
}

CursorRef curs_icon_ref(IconId icon) {
  if (!is_cursor_response(icon)) return {};
  return curs_ref_from_number(nd_id_file(icon), nd_get_attr(icon, CURS_ICON_ATTR));
}

void curs_icon_set(IconId icon, int32_t kind, int32_t value) {
  if (!is_cursor_response(icon)) return;
  const CursorRef old = curs_icon_ref(icon);
  // Setting the same cursor again must not touch the counts.
  if (curs_same_ref(old, {kind, value})) return;
  // The old reference was read from the attribute, so the release has to use it before the
  // attribute is overwritten. Releasing first cannot delete a cursor, as the count stops at 1.
  curs_release_ref(old.kind, old.value);
  curs_add_ref(kind, value);
  nd_set_attr(icon, CURS_ICON_ATTR, curs_number_from_index(kind, value));
}

void curs_icon_removed(IconId icon) {
  if (!is_cursor_response(icon)) return;
  const CursorRef old = curs_icon_ref(icon);
  curs_release_ref(old.kind, old.value);
  // With the attribute back at the arrow, a second call for the same icon finds a standard cursor
  // and releases nothing, so two release hooks may both reach one icon without counting twice.
  nd_set_attr(icon, CURS_ICON_ATTR, 0);
}

// Returns the cursor's number in the target file, with one use added there for the icon that will
// show it. 0 means failure for a custom cursor, but is also the arrow's number, so a caller must
// know the kind before reading 0 as an error.
int curs_copy_to_file(int32_t kind, int32_t value, int from, int to) {
  if (kind != 1) return curs_number_from_index(kind, value);
  const int index = index_of(value);
  // Within one file nothing is copied; only the count rises. Index 3 comes back as number 53.
  if (from == to) {
    curs_add_ref(1, to * 65536 + index);
    return index + CURS_CUSTOM_BASE;
  }
  std::vector<uint8_t> item, xp;
  if (!ic_read(curs_container(from), index, &item, nullptr)) {
    report(kWordInternal);
    return 0;
  }
  // An identical cursor already in the target file is shared, so pasting several icons with one
  // cursor does not store it again each time.
  if (const int same = ic_find_same(curs_container(to), item.data(), static_cast<uint32_t>(item.size()))) {
    curs_add_ref(1, to * 65536 + same);
    return same + CURS_CUSTOM_BASE;
  }
  // The stored second form is preferred; it is rebuilt from the item only when the source file has
  // none to read.
  if (!ic_read(curs_xp_container(from), index, &xp, nullptr) &&
      !curs_xp_form(item.data(), static_cast<uint32_t>(item.size()), &xp)) {
    report(kWordInternal);
    return 0;
  }
  // One use for the file; the pasted icon's is added below, so the cursor
  // goes with the last icon that shows it.
  const RecordId c = curs_make_container(to), x = curs_make_xp_container(to);
  const int number = c ? ic_add(c, CURS_RECORD_TYPE, item.data(), static_cast<uint32_t>(item.size()), 1) : 0;
  if (!number) {
    report(kWordCopy);
    return 0;
  }
  if (!x || ic_add_at(x, CURS_XP_RECORD_TYPE, number, xp.data(), static_cast<uint32_t>(xp.size()), 1) != 0) {
    // Takes back the first half, so that the target file does not keep a cursor with only one
    // form.
    ic_delete(c, CURS_RECORD_TYPE, number);
    report(kWordCopy);
    return 0;
  }
  curs_reload_file_cursors(to);
  curs_add_ref(1, to * 65536 + number);
  return number + CURS_CUSTOM_BASE;
}

// True means there was nothing to do or the copy worked. The target's former number is overwritten
// without a release, so the target must not hold a counted use when this is called.
bool curs_icon_copied(IconId source, IconId target) {
  if (!is_cursor_response(source) || !is_cursor_response(target)) return true;
  const CursorRef ref = curs_icon_ref(source);
  // Standard numbers mean the same in every file, so the target's attribute is left alone. This
  // also removes the double meaning of 0 from the call below.
  if (ref.kind != 1) return true;
  const int number = curs_copy_to_file(ref.kind, ref.value, nd_id_file(source), nd_id_file(target));
  if (!number) {
    nd_set_attr(target, CURS_ICON_ATTR, 0);
    return false;
  }
  nd_set_attr(target, CURS_ICON_ATTR, number);
  return true;
}

// Copies one item between container records and carries its use count along, a count of 0 becoming
// 1. The item takes the target record's own type when that can be read. Only this one container is
// written, and no handles are reloaded.
int curs_copy_item(int number, RecordId source, RecordId target, CursorRef* out) {
  if (out) *out = CursorRef{};
  std::vector<uint8_t> item;
  uint16_t count = 0;
  if (!ic_read(source, number, &item, &count)) return RM_ERR_MISSING;
  RecordInfo info{};
  const int16_t type = rm_record_info(target, &info) ? info.type : CURS_RECORD_TYPE;
  const int n = ic_add(target, type, item.data(), static_cast<uint32_t>(item.size()), count ? count : 1);
  if (!n) return RM_ERR_MEMORY;
  if (out) *out = {1, static_cast<int32_t>(rm_id_slot(target)) * 65536 + n};
  return 0;
}

// The items are read into a local list before the first call, so the pointers handed to visit last
// only as long as the walk. A zero answer from visit ends it.
void curs_for_each_item(int file, CursItemVisit visit, void* user) {
  std::vector<IcItem> items;
  if (!visit || !ic_read_all(curs_container(file), &items)) return;
  for (const IcItem& item : items) {
    if (!visit(item.number, item.data.data(), static_cast<uint32_t>(item.data.size()), item.count, user))
      return;
  }
}

void curs_for_each_stored(int file, CursStoredVisit visit, void* user) {
  std::vector<IcItem> items;
  if (!visit || !ic_read_all(curs_container(file), &items)) return;
  for (const IcItem& item : items) {
    // An item shorter than its head has no fields to read and would make the length passed below
    // wrap around, so it is skipped and the walk goes on.
    if (item.data.size() < CURS_ITEM_HEAD) continue;
    const uint8_t* p = item.data.data();
    if (!visit(1, item.number, le_get16s(p), le_get16s(p + 2), le_get16s(p + 4), le_get16s(p + 6),
               le_get16s(p + 8), p + CURS_ITEM_HEAD, static_cast<uint32_t>(item.data.size() - CURS_ITEM_HEAD),
               item.count, user))
      return;
  }
}

namespace {

// The cursor of the file the dialog's name box names, drawn centred.
void draw_named_cursor(win::HWND dialog, win::HDC dc, const win::RECT* rect) {
  char name[264] = {};
  // At most 255 characters and the terminator are read, which leaves room in the 264 bytes for the
  // extension added below.
  win::GetDlgItemTextA(dialog, win::edt1, name, 256);
  if (!name[0]) return;
  const char* base = std::strrchr(name, '\\');
  // The dot is looked for after the last backslash only, so a folder such as a.b does not count as
  // an extension: a.b\hand becomes a.b\hand.cur.
  if (!std::strchr(base ? base : name, '.')) std::strcat(name, ".cur");
  FilePath* path = nullptr;
  if (fsp_new_from_text(name, &path) != 0 || !path) return;
  if (fs_file_exists(path)) {
    FsFile f = fs_open_file(path, 0);
    std::vector<uint8_t> bytes;
    const int32_t size = fs_get_length(f);
    if (size > 0 && size <= (1 << 20)) {
      bytes.resize(static_cast<size_t>(size));
      // After a short read the buffer is emptied, and the size test in curs_read_cursor_bytes then
      // turns it down, so nothing is drawn.
      if (fs_read_file(f, bytes.data(), static_cast<uint32_t>(size), 0, 0) != size) bytes.clear();
    }
    fs_close_file(f);
    std::vector<uint8_t> item;
    if (curs_read_cursor_bytes(bytes.data(), bytes.size(), &item)) {
      const uint8_t* bits = item.data() + CURS_ITEM_HEAD;
      // The XOR image starts 128 bytes in, after the 32 mask rows of 4 bytes each.
      curs_draw_item(dc, bits, bits + 128, 32, 32, 1, rect);
    }
  }
  fsp_free(path);
}

}  // namespace

// Each edit of the name box only invalidates the preview; the drawing happens when the owner-drawn
// item asks for it, and the name is read afresh then. Returning 0 leaves a message to the dialog's
// own handling, 1 says it was dealt with.
win::UINT_PTR curs_file_dialog_hook(win::HWND dialog, win::UINT message, win::WPARAM wp, win::LPARAM lp) {
  if (message == win::WM_COMMAND && win::LOWORD(wp) == win::edt1 && win::HIWORD(wp) == win::EN_CHANGE) {
    if (win::HWND preview = win::GetDlgItem(dialog, CURS_PREVIEW_ITEM))
      win::InvalidateRect(preview, nullptr, 1);
    return 0;
  }
  if (message == win::WM_DRAWITEM && lp) {
    const auto* d = reinterpret_cast<const win::DRAWITEMSTRUCT*>(lp);
    if (d->CtlID != CURS_PREVIEW_ITEM) return 0;
    draw_named_cursor(dialog, d->hDC, &d->rcItem);
    return 1;
  }
  return 0;
}

namespace {

// The store's hooks for cursors. The release and copy hooks also carry the
// buttons of responses: each half is a call of its own.
void release_cursor_and_buttons(IconId icon) {
  curs_icon_removed(icon);
}

void release_icon_resources(uint32_t icon) {
  curs_icon_removed(icon);
}

// The store wants 0 for success, so any failed copy, whatever its cause, is passed on as
// RM_ERR_MEMORY.
int copy_icon_resources(uint32_t source, uint32_t target) {
  return curs_icon_copied(source, target) ? 0 : RM_ERR_MEMORY;
}

void copy_cursor(IconId source, IconId target) {
  // The result is dropped because this hook has no way to return it; after a failure the target
  // has already been set to the arrow.
  curs_icon_copied(source, target);
}

// Checks the choice, moves the use counts and hands the new number back through number; the icon's
// attribute is not written here. When the answer is false, neither the counts nor *number have
// changed.
bool change_cursor(IconId icon, int old_number, int custom, int32_t cursor, int* number) {
  const int file = nd_id_file(icon);
  const CursorRef old = curs_ref_from_number(file, old_number);
  CursorRef now{};
  if (custom) {
    // A use count of 0 means the file has no such cursor. For file 2 and cursor 3 the lookup is
    // 131075 and the number handed back is 53.
    if (cursor < 1 || cursor > 2047 || curs_use_count(1, file * 65536 + cursor) == 0) return false;
    now = {1, file * 65536 + cursor};
  } else {
    if (cursor < 0 || cursor > CURS_HAND) return false;
    now = {0, cursor};
  }
  if (!curs_same_ref(old, now)) {
    curs_release_ref(old.kind, old.value);
    curs_add_ref(now.kind, now.value);
  }
  *number = curs_number_from_index(now.kind, now.value);
  return true;
}

}  // namespace

void curs_install_file_hooks() {
  NdFileHooks& f = nd_file_hooks();
  f.cursors_load = curs_load_file_cursors;
  f.cursors_release = curs_free_file_cursors;
  f.copy_icon_resources = copy_icon_resources;
  f.release_icon_resources = release_icon_resources;
  AnsHooks& a = ans_hooks();
  a.copy_cursor = copy_cursor;
  a.release_cursor_and_buttons = release_cursor_and_buttons;
  iprop_hooks().change_cursor = change_cursor;
}
