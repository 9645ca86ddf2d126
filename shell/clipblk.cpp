// The icon clipboard block: its header and tables as stored, the format,
// and the block file in slot 24.
#include <algorithm>
#include <cstring>
#include <span>

#include "frame/clp.h"
#include "frame/fsp.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "shell/clip.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/utils.h"
#include "win/clipboard.h"

namespace {

// Zero means not registered: it stays so until cb_startup succeeds and becomes so again in
// cb_shutdown, and cb_clipboard_has_icons answers false meanwhile.
uint32_t g_format = 0;

// Appends one entry: two bytes of tag, two of length, then the data. The length field holds the
// unpadded size; the padding after the data is the zero fill of the resize. Only 16 bits of length
// are stored, so the caller must bound it first.
void put_tag(std::vector<uint8_t>* out, int16_t tag, const uint8_t* data, uint32_t length) {
  const size_t at = out->size();
  out->resize(at + 4 + tag_padded(length), 0);
  le_put16(out->data() + at, static_cast<uint16_t>(tag));
  le_put16(out->data() + at + 2, static_cast<uint16_t>(length));
  // An empty table's vector may give a null pointer, which memcpy must not get.
  if (length) std::memcpy(out->data() + at + 4, data, length);
}

// The entry of a tag in a checked walk; false when absent or the list is
// damaged before it.
bool find_tag(const uint8_t* list, uint32_t size, int16_t tag, const uint8_t** data, uint16_t* length) {
  uint32_t at = 0;
  // Two bytes are enough here because the closing zero tag has no length field; any other tag
  // needs four, checked below.
  while (at + 2 <= size) {
    const int16_t t = le_get16s(list + at);
    if (t == 0) return false;
    if (at + 4 > size) return false;
    const uint16_t n = le_get16(list + at + 2);
    // The padded size is what the walk advances by, so an entry whose padding is cut off counts as
    // damage even when its data is whole.
    if (at + 4 + tag_padded(n) > size) return false;
    if (t == tag) {
      *data = list + at + 4;
      *length = n;
      return true;
    }
    at += 4 + tag_padded(n);
  }
  return false;
}

// Opens the record file in slot 24 and makes it an icon file; a failure
// takes back the memory file's bytes, which the file layer would keep.
template <typename Make>
int attach(const RecordFileOpen* request, Make make) {
  if (int r = rm_open_file(request)) return r;
  // Taken while the slot is still open, because the failure path needs the handle after
  // rm_close_file has given up the slot.
  const RmFileHandle handle = rm_file_handle(CB_FILE);
  const int r = make();
  if (r) {
    rm_close_file(CB_FILE);
    fs_take_memory_data(handle, nullptr, nullptr);
  }
  return r;
}

}  // namespace

// Writes each field at a fixed offset, little-endian, so the stored form doesn't depend on the
// struct's layout. The length written is CB_HEADER_SIZE whatever h.length says.
void cb_header_pack(const ClipHeader& h, uint8_t out[CB_HEADER_SIZE]) {
  std::memset(out, 0, CB_HEADER_SIZE);
  le_put32(out + 0, h.signature);
  le_put32(out + 4, CB_HEADER_SIZE);
  le_put32(out + 8, h.date);
  le_put32(out + 12, h.tick);
  le_put32(out + 16, static_cast<uint32_t>(h.version));
  le_put16(out + 20, h.attached);
  le_put32(out + 22, h.stamp);
  // The 31 bytes fill offsets 26 to 56; byte 57 stays zero from the memset and ends the text.
  std::memcpy(out + 26, h.description, 31);
  out[58] = h.charset;
  le_put16(out + 60, static_cast<uint16_t>(h.multiple));
  le_put16(out + 62, static_cast<uint16_t>(h.first_type));
  le_put32(out + 64, static_cast<uint32_t>(h.symbol));
  le_put16(out + 68, h.locked);
  le_put32(out + 70, h.colour);
}

bool cb_header_unpack(const uint8_t* data, uint32_t size, ClipHeader* out) {
  // A longer entry is accepted and its extra bytes ignored; a shorter one would put the fixed
  // offsets below out of bounds.
  if (!data || size < CB_HEADER_SIZE) return false;
  // The reader covers the unbroken run at the front: five 32-bit fields, one 16-bit and one more
  // 32-bit make 26 bytes, just where the description starts. The fields after it are read by
  // offset.
  LeReader r(std::span<const uint8_t>(data, CB_HEADER_SIZE));
  ClipHeader h;
  h.signature = r.u32();
  h.length = r.u32();
  h.date = r.u32();
  h.tick = r.u32();
  h.version = r.s32();
  h.attached = r.u16();
  h.stamp = r.u32();
  std::memcpy(h.description, data + 26, 31);
  h.description[31] = '\0';
  h.charset = data[58];
  h.multiple = le_get16s(data + 60);
  h.first_type = le_get16s(data + 62);
  h.symbol = le_get32s(data + 64);
  h.locked = le_get16(data + 68);
  h.colour = le_get32(data + 70);
  *out = h;
  return r.ok();
}

// Returns 1 on success and 0 when the format could not be registered; the conflicts dialog is
// installed either way.
int cb_startup() {
  g_format = clp_register_format(CB_FORMAT_NAME);
  cb_install_conflicts_dialog();
  return g_format ? 1 : 0;
}

// Dropping the caches also settles the pending references of their referrers, but only in files
// that are still open, so this belongs before those files are closed.
void cb_shutdown() {
  cb_drop_caches();
  g_format = 0;
}

uint32_t cb_format() {
  return g_format;
}

bool cb_clipboard_has_icons() {
  return g_format && win::IsClipboardFormatAvailable(g_format & 0xFFFF);
}

// On success the caller owns *out and ends it with cb_close_block_file; on failure *out is null
// and the memory file is already destroyed.
int cb_create_block_file(uint32_t kind, uint32_t capacity, MemoryFile** out) {
  *out = nullptr;
  MemoryFile* file = MemoryFile::Create();
  if (!file) return RM_ERR_MEMORY;
  // The file starts as an empty block of the estimated size.
  if (file->SetData(win::HGLOBAL(), 0, capacity) != 0 || file->Recreate() != 0) {
    file->Destroy(1);
    return RM_ERR_MEMORY;
  }
  RecordFileOpen request{file, CB_FILE, RM_OPEN_WRITE, ut_record_file_header, kind, 1};
  if (int r = attach(&request, [] { return nd_file_new(CB_FILE, false); })) {
    file->Destroy(1);
    return r;
  }
  *out = file;
  return 0;
}

int cb_open_block_file(win::HGLOBAL data, uint32_t length, uint32_t kind, MemoryFile** out) {
  *out = nullptr;
  // The handle may be larger than the file, since Windows can round allocations up, but a length
  // beyond it would make the file read past its memory.
  if (!data || length > mem_get_size(data)) return RM_ERR_DAMAGED;
  MemoryFile* file = MemoryFile::Create();
  if (!file) return RM_ERR_MEMORY;
  if (file->SetData(data, length, length) != 0) {
    file->Destroy(1);
    return RM_ERR_MEMORY;
  }
  RecordFileOpen request{file, CB_FILE, RM_OPEN_WRITE, ut_record_file_header, kind, 0};
  if (int r = attach(&request, [] { return nd_file_open_slot(CB_FILE, false); })) {
    file->Destroy(1);
    return r;
  }
  *out = file;
  return 0;
}

// Closes the slot and hands the file's bytes to the caller through take, or frees them when take
// is null. Both outputs are cleared first, so a null *take tells the caller that no bytes came
// back.
void cb_close_block_file(MemoryFile* file, win::HGLOBAL* take, uint32_t* length) {
  if (take) *take = win::HGLOBAL();
  if (length) *length = 0;
  // Must come before the close below, after which the slot no longer leads to the bytes.
  const RmFileHandle handle = rm_file_handle(CB_FILE);
  // The variables' look-up tables of the block go with it.
  vars_release_file(CB_FILE);
  ut_name_table_drop(CB_FILE);
  // A slot that never became an icon file has only its record file to close.
  if (nd_file_is_open(CB_FILE)) {
    nd_file_close(CB_FILE);
  } else {
    rm_close_file(CB_FILE);
  }
  win::HGLOBAL data{};
  uint32_t n = 0;
  if (handle.handle && fs_take_memory_data(handle, &data, &n) == 0 && data) {
    if (take) {
      // The clipboard gets the file's exact length.
      if (n && n < mem_get_size(data)) mem_set_size(data, n, 0);
      *take = data;
      if (length) *length = n;
    } else {
      mem_free(data);
    }
  }
  if (file) file->Destroy(1);
}

// Stores the header and four tables as one tagged list. An empty table still gets an entry of
// length 0, because cb_read_record treats a missing one as damage.
int cb_write_record(const ClipHeader& header, const ClipTables& t) {
  const size_t sizes[4] = {t.icons.size() * 4, t.variables.size() * 8, t.functions.size() * 4,
                           t.styles.size() * 4};
  // Checked before anything is built, so an oversized table leaves the block file untouched. Three
  // variables, for example, take 24 bytes.
  for (size_t s : sizes) {
    if (s > TAG_MAX_ENTRY) return CB_ERR_TOO_MANY;
  }
  std::vector<uint8_t> list;
  uint8_t h[CB_HEADER_SIZE];
  cb_header_pack(header, h);
  put_tag(&list, CB_TAG_HEADER, h, CB_HEADER_SIZE);
  std::vector<uint8_t> b;
  b.reserve(sizes[0]);
  for (const ClipIconMapEntry& e : t.icons) {
    b.resize(b.size() + 4);
    le_put16(&b[b.size() - 4], e.source);
    le_put16(&b[b.size() - 2], e.copy);
  }
  put_tag(&list, CB_TAG_ICONS, b.data(), static_cast<uint32_t>(b.size()));
  b.clear();
  for (const ClipVariableEntry& e : t.variables) {
    b.resize(b.size() + 8);
    // Taken after the resize, which may move the buffer.
    uint8_t* p = &b[b.size() - 8];
    le_put16(p, e.variable);
    le_put16(p + 2, e.owner);
    le_put16(p + 4, e.copy_variable);
    le_put16(p + 6, e.copy_owner);
  }
  put_tag(&list, CB_TAG_VARIABLES, b.data(), static_cast<uint32_t>(b.size()));
  for (const auto* table : {&t.functions, &t.styles}) {
    b.clear();
    for (const ClipNumberEntry& e : *table) {
      b.resize(b.size() + 4);
      le_put16(&b[b.size() - 4], e.source);
      le_put16(&b[b.size() - 2], e.copy);
    }
    put_tag(&list, table == &t.functions ? CB_TAG_FUNCTIONS : CB_TAG_STYLES, b.data(),
            static_cast<uint32_t>(b.size()));
  }
  // These two bytes are the zero tag at which find_tag stops.
  list.push_back(0);
  list.push_back(0);
  // The index slot remembers the record's number, so a second write replaces the same record
  // instead of adding another.
  uint16_t number = static_cast<uint16_t>(nd_index_slot(CB_FILE, CB_IX_RECORD));
  if (!number) {
    number = rm_new_record(rm_make_id(CB_FILE, 2), CB_RECORD_TYPE);
    if (!number) return rm_last_error() == RM_ERR_MEMORY ? RM_ERR_MEMORY : RM_ERR_NO_NUMBER;
    nd_set_index_slot(CB_FILE, CB_IX_RECORD, number);
  }
  win::HGLOBAL block = mem_new_copy(list.data(), static_cast<uint32_t>(list.size()));
  if (!block) return RM_ERR_MEMORY;
  // After a successful put the block is no longer ours to free. Its size may exceed the list's,
  // which does no harm because readers stop at the zero tag.
  if (int r = rm_put_record(rm_make_id(CB_FILE, number), CB_RECORD_TYPE, block, mem_get_size(block))) {
    mem_free(block);
    return r;
  }
  return 0;
}

// With null tables only the header is read. The outputs may be partly filled when an error is
// returned, so they count only on 0.
int cb_read_record(ClipHeader* header, ClipTables* tables) {
  const uint16_t number = static_cast<uint16_t>(nd_index_slot(CB_FILE, CB_IX_RECORD));
  if (!number) return RM_ERR_DAMAGED;
  const RecordId id = rm_make_id(CB_FILE, number);
  win::HGLOBAL h = rm_get_record(id);
  // Falls back to a damage code so that a missing record is never returned as 0, which means
  // success.
  if (!h) return rm_last_error() ? rm_last_error() : RM_ERR_DAMAGED;
  const uint32_t size = mem_get_size(h);
  const auto* list = static_cast<const uint8_t*>(mem_lock(h));
  int result = 0;
  const uint8_t* data = nullptr;
  uint16_t n = 0;
  if (!find_tag(list, size, CB_TAG_HEADER, &data, &n) || !cb_header_unpack(data, n, header)) {
    result = RM_ERR_DAMAGED;
  } else if (tables) {
    // Every table is there and holds whole elements: the block may come
    // from another program.
    *tables = ClipTables{};
    const struct {
      int16_t tag;
      uint16_t size;
    } wanted[] = {{CB_TAG_ICONS, 4}, {CB_TAG_VARIABLES, 8}, {CB_TAG_FUNCTIONS, 4}, {CB_TAG_STYLES, 4}};
    for (const auto& w : wanted) {
      // A variable entry of 12 bytes is refused, as 12 % 8 leaves 4; length 0 passes and gives an
      // empty table.
      if (!find_tag(list, size, w.tag, &data, &n) || n % w.size != 0) {
        result = RM_ERR_DAMAGED;
        break;
      }
      // The sum is computed as int, so it doesn't wrap for a table near 65535 bytes.
      for (uint16_t i = 0; i + w.size <= n; i += w.size) {
        const uint8_t* p = data + i;
        if (w.tag == CB_TAG_ICONS) {
          tables->icons.push_back({le_get16(p), le_get16(p + 2)});
        } else if (w.tag == CB_TAG_VARIABLES) {
          tables->variables.push_back({le_get16(p), le_get16(p + 2), le_get16(p + 4), le_get16(p + 6)});
        } else {
          (w.tag == CB_TAG_FUNCTIONS ? tables->functions : tables->styles)
              .push_back({le_get16(p), le_get16(p + 2)});
        }
      }
    }
  }
  // Errors above set result and fall through to here, so the lock and the record are released on
  // every path that obtained them.
  mem_unlock(h);
  rm_release_record(id, 0);
  return result;
}
