// Each open file's text style table: slots, setters, getters, tab stops,
// paragraph fitting, and the stored record with its byte-order conversion.
#include "text/tstyle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "frame/flexmem.h"
#include "frame/le.h"
#include "frame/str.h"
#include "frame/wbs.h"
#include "store/ndgroup.h"
#include "store/ndheader.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "text/font.h"
#include "text/fonttab.h"
#include "text/pending.h"
#include "text/tsmatch.h"
#include "win/kernel.h"

namespace {

// One file's descriptor. A style's number is its position in slots, so slots are reused or
// appended but not removed while the table lives. Each slot owns its block of tab stops, and
// button_style holds a style number of this same table.
struct StyleTable {
  HandleArray slots;  // StyleSlot, numbered from 1
  uint16_t flags;     // bit 0: some slot carries a change mark
  uint16_t button_style;
};

StyleTable* g_tables = nullptr;  // ND_FILE_COUNT descriptors; 0 unused

// The gate for access to a table: null before ts_startup, for file numbers outside 1 to
// ND_FILE_COUNT - 1, and for files whose slots array has not been created. Callers rely on that
// null instead of checking the file number themselves.
StyleTable* table(int file) {
  if (!g_tables || file < 1 || file >= ND_FILE_COUNT) return nullptr;
  StyleTable* t = &g_tables[file];
  return wbs_is_valid(&t->slots) ? t : nullptr;
}

// The slot in place with the table locked; unlock with release().
StyleSlot* slot_at(int style, int file) {
  StyleTable* t = table(file);
  if (!t || style < 1 || static_cast<uint32_t>(style) > wbs_count(&t->slots)) return nullptr;
  // The lock is taken only after the number has been checked, so a null result means there is
  // nothing to release. A free slot is still returned here; used_slot filters those out.
  wbs_lock(&t->slots);
  return static_cast<StyleSlot*>(wbs_element(&t->slots, static_cast<uint32_t>(style)));
}
void release(int file) {
  if (StyleTable* t = table(file)) wbs_unlock(&t->slots);
}

// A slot in use, for the accessors: null for free slots and numbers outside
// the table (the lock is then not held).
StyleSlot* used_slot(int style, int file) {
  StyleSlot* s = slot_at(style, file);
  if (s && !(s->flags & TS_IN_USE)) {
    release(file);
    return nullptr;
  }
  return s;
}

// The font name number of a face, added when the table lacks it.
int font_number(const char* face, int platform) {
  const int number = tfn_find(platform, face);
  return number ? number : tfn_add(face, platform);
}

// The point size of a font table entry, as the table finds entries by it.
int entry_points(int record) {
  // Record 0 means no entry and gives 0 points, as does an entry that cannot be locked. The size
  // is read while the entry is locked.
  TextStyle* e = record ? tft_lock_entry(record) : nullptr;
  if (!e) return 0;
  const int points = font_style_point_size(e);
  tft_unlock(record);
  return points;
}

// Gives 0 while no hook is installed. File 0 has no table, so callers can pass the result straight
// to table().
int current_file() {
  const NdFileHooks& h = nd_file_hooks();
  return h.current_file ? h.current_file() : 0;
}

// Leaves the handle null and the count 0 together, so a second call on the same slot does nothing.
void free_tabs(StyleSlot* s) {
  if (s->tabs) win::GlobalFree(s->tabs);
  s->tabs = nullptr;
  s->tab_count = 0;
}

// Allocates count stops of 4 bytes each. With null values the contents are left unset and the
// caller has to fill the block, as ts_slot_from_stored does. The caller owns the handle until it
// is put into a slot.
win::HGLOBAL new_tabs(const int32_t* values, int count) {
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, static_cast<uint32_t>(count) * 4);
  if (!h) return nullptr;
  if (values) std::memcpy(win::GlobalLock(h), values, static_cast<size_t>(count) * 4), win::GlobalUnlock(h);
  return h;
}

void put_name(StyleSlot* s, const char* name) {
  // The whole field is cleared first because slot_to_stored writes all TS_NAME_SIZE bytes; without
  // this the tail of a longer earlier name would end up in the record. A null name leaves the
  // field empty.
  std::memset(s->name, 0, sizeof s->name);
  if (name) str_copy_bounded(s->name, name, TS_NAME_SIZE);
}

// Stored field offsets inside an entry (after its 2-byte style number).
constexpr size_t E_MASK = 2, E_COLOR = 6, E_FORMAT = 10, E_FLAGS = 14, E_KIND = 16, E_TRIGGER = 18,
                 E_SPARE = 19, E_WORDS = 20, E_TAB_COUNT = 30, E_NAME = 42, E_SPARE2 = 82;
// Eleven words of 2 bytes from offset 20 end at 42, where the name starts. The tab count is the
// sixth of them, at 20 + 2 * 5 = 30, which is E_TAB_COUNT.
constexpr int E_WORD_COUNT = 11;  // style bits through the font record number

// Writes the fixed part of an entry; ts_pack_styles appends the tab stops after it. The point size
// is not stored, since it is read back from the font record. With drop_icon the icon number
// becomes 0, but its mask bit is written as it is.
void slot_to_stored(const StyleSlot* s, int number, bool drop_icon, uint8_t* out) {
  le_put16(out, static_cast<uint16_t>(number));
  le_put32(out + E_MASK, s->mask);
  le_put32(out + E_COLOR, s->color);
  le_put32(out + E_FORMAT, s->number_format);
  le_put16(out + E_FLAGS, s->flags);
  le_put16(out + E_KIND, s->kind);
  out[E_TRIGGER] = s->trigger;
  out[E_SPARE] = s->spare;
  // The order here is the file format and has to agree with the offsets 0 to 20 that
  // slot_from_bytes reads, and with E_TAB_COUNT.
  const uint16_t words[E_WORD_COUNT] = {s->style_bits,
                                        static_cast<uint16_t>(s->alignment),
                                        static_cast<uint16_t>(s->indent),
                                        static_cast<uint16_t>(s->left_margin),
                                        static_cast<uint16_t>(s->right_margin),
                                        s->tab_count,
                                        static_cast<uint16_t>(s->cursor),
                                        s->spare_word,
                                        static_cast<uint16_t>(drop_icon ? 0 : s->icon),
                                        s->font_name,
                                        s->font_record};
  for (int i = 0; i < E_WORD_COUNT; ++i) le_put16(out + E_WORDS + 2 * i, words[i]);
  std::memcpy(out + E_NAME, s->name, TS_NAME_SIZE);
  le_put16(out + E_SPARE2, s->spare_word2);
}

// Reverses slot_to_stored for the fixed part only. It sets tab_count before any block of stops
// exists and leaves the font numbers as the file had them, so ts_slot_from_stored must finish the
// slot before it is used.
void slot_from_bytes(const uint8_t* in, StyleSlot* s) {
  s->mask = le_get32(in + E_MASK);
  s->color = le_get32(in + E_COLOR);
  s->number_format = le_get32(in + E_FORMAT);
  s->flags = le_get16(in + E_FLAGS);
  s->kind = le_get16(in + E_KIND);
  s->trigger = in[E_TRIGGER];
  s->spare = in[E_SPARE];
  const uint8_t* w = in + E_WORDS;
  s->style_bits = le_get16(w);
  s->alignment = le_get16s(w + 2);
  s->indent = le_get16s(w + 4);
  s->left_margin = le_get16s(w + 6);
  s->right_margin = le_get16s(w + 8);
  s->tab_count = le_get16(w + 10);
  s->cursor = le_get16s(w + 12);
  s->spare_word = le_get16(w + 14);
  s->icon = le_get16(w + 16);
  s->font_name = le_get16(w + 18);
  s->font_record = le_get16(w + 20);
  // A name from a file need not be terminated inside its field.
  std::memcpy(s->name, in + E_NAME, TS_NAME_SIZE);
  s->name[TS_NAME_SIZE - 1] = 0;
  s->spare_word2 = le_get16(in + E_SPARE2);
}

// The stored record's header, and where its parts lie.
struct RecordLayout {
  uint16_t count;
  uint16_t flags;
  uint16_t button_style;
  size_t entries_end;  // where the entries must end
  const uint8_t* fonts;
  size_t fonts_size;
  const uint8_t* names;
  size_t names_size;
  bool sound;  // the header's offsets and sizes lie inside the record
};

// Needs a complete header in this machine's byte order. The parts follow each other as header,
// entries, fonts, names: with offset 200, fonts 60 and names 40, the entries end at 200, the names
// start at 260, and the record needs at least 300 bytes.
RecordLayout layout_of(const uint8_t* r, size_t size) {
  RecordLayout l{};
  l.count = le_get16(r + 2);
  l.flags = le_get16(r + 4);
  l.button_style = le_get16(r + 18);
  // The three 32-bit values are widened to 64 bits so that their sum cannot wrap around and pass
  // the size check.
  const uint64_t offset = le_get32(r + 6), names = le_get32(r + 10), fonts = le_get32(r + 14);
  l.sound = offset >= TS_HEADER_SIZE && offset + fonts + names <= size;
  if (l.sound) {
    l.entries_end = static_cast<size_t>(offset);
    l.fonts = r + offset;
    l.fonts_size = static_cast<size_t>(fonts);
    l.names = r + offset + fonts;
    l.names_size = static_cast<size_t>(names);
  } else {
    // Without sound font blocks the styles are still read, their fonts left
    // to be chosen again.
    l.entries_end = size;
  }
  return l;
}

// The length of the entry at `at`, 0 when it does not fit before `end`.
size_t entry_length(const uint8_t* r, size_t at, size_t end, int swapped_count) {
  if (at + TS_ENTRY_SIZE > end) return 0;
  uint16_t tabs = le_get16(r + at + E_TAB_COUNT);
  // The count is still in the other byte order when a foreign record is measured: bytes that read
  // as 0x0300 mean 3 stops, which add 6 bytes to TS_ENTRY_SIZE.
  if (swapped_count) tabs = static_cast<uint16_t>(tabs >> 8 | tabs << 8);
  const size_t length = TS_ENTRY_SIZE + 2u * tabs;
  return at + length <= end ? length : 0;
}

int make_button_style(int file) {
  char face[64];
  const int points = font_read_default(face, sizeof face, 1);
  const int style = ts_new_style(TS_KIND_PROGRAM, file);
  if (!style) return 0;
  ts_set_font(style, file, face, FONT_PLATFORM_WIN);
  ts_set_size(style, file, points);
  // Indexing g_tables directly is possible because ts_new_style returns a number only when the
  // file has a table.
  g_tables[file].button_style = static_cast<uint16_t>(style);
  return style;
}

void free_table(int file) {
  StyleTable* t = table(file);
  if (!t) return;
  const uint32_t n = wbs_count(&t->slots);
  wbs_lock(&t->slots);
  // The slots hold only handles to their tab stops, so these blocks must be freed before the array
  // that names them.
  for (uint32_t i = 1; i <= n; ++i) free_tabs(static_cast<StyleSlot*>(wbs_element(&t->slots, i)));
  wbs_unlock(&t->slots);
  wbs_free(&t->slots);
  *t = StyleTable{};
}

bool make_table(int file) {
  if (!g_tables || file < 1 || file >= ND_FILE_COUNT) return false;
  // A file that already has a table loses it here, tab stops included, so opening or reading a
  // file again starts from an empty table.
  free_table(file);
  return wbs_create(&g_tables[file].slots, sizeof(StyleSlot), nullptr) != 0;
}

}  // namespace

// ---- Lifecycle and storage ----

int ts_startup() {
  // A repeated call keeps the existing tables and reports success.
  if (g_tables) return 1;
  g_tables = new (std::nothrow) StyleTable[ND_FILE_COUNT]();
  return g_tables ? 1 : 0;
}

void ts_shutdown() {
  if (!g_tables) return;
  for (int f = 1; f < ND_FILE_COUNT; ++f) free_table(f);
  delete[] g_tables;
  g_tables = nullptr;
}

bool ts_table_exists(int file) {
  return table(file) != nullptr;
}

// A table takes part in walks over all files only if it belongs to the current file or to a
// library.
bool ts_table_active(int file) {
  if (!table(file)) return false;
  return file == current_file() || nd_file_is_library(file);
}

uint16_t ts_table_flags(int file) {
  StyleTable* t = table(file);
  return t ? t->flags : 0;
}
void ts_set_table_flags(int file, uint16_t flags) {
  if (StyleTable* t = table(file)) t->flags = flags;
}

// Builds a table with three styles: the default style in slot 1, a program style in slot 2 that
// takes over the default's attributes, and the button style. If a step fails after the table was
// made, the whole table is freed, so a file ends up with a complete table or none.
int ts_open_table(int file) {
  if (!g_tables || file < 1 || file >= ND_FILE_COUNT) return TS_ERR_MEMORY;
  // The font map is reset before file 1 opens its own map, so the reset cannot discard what that
  // call sets up.
  if (file == 1) fmap_reset();
  if (int r = fmap_open_for_file(file)) return r;
  if (!make_table(file)) return TS_ERR_MEMORY;
  const int current = current_file();
  StyleSlot first{};
  if (current != file && table(current) && ts_style_exists(1, current)) {
    // A file opened beside the current piece starts from its default style.
    StyleSlot* s = slot_at(1, current);
    first = *s;
    release(current);
    // The structure copy also copied the handle of the tab stops, which the current file's slot
    // still owns. Keeping it would make two slots free the same block.
    first.tabs = nullptr;
    first.tab_count = 0;
    first.cursor = 0;
  } else {
    char face[64];
    const int points = font_read_default(face, sizeof face, 0);
    first.kind = TS_KIND_DEFINED;
    first.flags = TS_IN_USE | TS_FONTS_ENTERED;
    first.mask = TS_FONT | TS_SIZE | TS_NUMBER_FORMAT | TS_LEFT_MARGIN | TS_RIGHT_MARGIN;
    first.number_format = 0x8802;
    first.left_margin = 5;
    first.right_margin = 5;
    first.font_name = static_cast<uint16_t>(font_number(face, FONT_PLATFORM_WIN));
    // Only name and size are known here. The font record stays 0 until the pair is resolved, at
    // the latest when ts_pack_styles writes the style.
    first.point_size = static_cast<int16_t>(points);
  }
  bool ok = wbs_append(&g_tables[file].slots, &first) != 0;
  const int program = ok ? ts_new_style(TS_KIND_PROGRAM, file) : 0;
  // A failed append leaves program at 0, so this one test covers both the first slot and the
  // second.
  ok = program != 0;
  if (program == 2) {
    if (StyleSlot* s = slot_at(1, file)) {
      // The mask of slot 1 is widened before the merge, so that fields still holding zero count as
      // set attributes when style 1 is merged into style 2.
      s->mask |= TS_DEFAULT_FULL_MASK;
      release(file);
    }
    ts_merge_style(1, 2, file);
  }
  if (ok) ok = make_button_style(file) != 0;
  if (!ok) {
    free_table(file);
    return TS_ERR_MEMORY;
  }
  return 0;
}

// Turns a stored entry into a usable slot: it adjusts the kind, translates font numbers, checks
// the icon link and unpacks the tab stops. On an error the slot may be only partly filled, and the
// caller has to dispose of it with free_tabs.
int ts_slot_from_stored(const uint8_t* entry, size_t length, const uint8_t* fonts, size_t fonts_size,
                        const uint8_t* names, size_t names_size, StyleSlot* s, int file) {
  *s = StyleSlot{};
  slot_from_bytes(entry, s);
  const bool paragraph = (s->mask & TS_PARAGRAPH) != 0;
  // The kind is brought into line with the attributes. A character style with paragraph attributes
  // becomes a paragraph style, and a program style that is kept but not referenced becomes a
  // character style. A paragraph style without paragraph attributes becomes a character style too,
  // unless its only mask bits lie within 0x00F00800.
  if (s->kind == TS_KIND_EDIT_CHAR && paragraph)
    s->kind = TS_KIND_EDIT_PARAGRAPH;
  else if (s->kind == TS_KIND_PROGRAM && (s->flags & TS_KEEP) && !(s->flags & TS_REFERENCED))
    s->kind = TS_KIND_EDIT_CHAR;
  else if (s->kind == TS_KIND_EDIT_PARAGRAPH && !paragraph && (s->mask & 0xFF0FF7FFu))
    s->kind = TS_KIND_EDIT_CHAR;
  s->point_size = 0;
  if (s->mask & (TS_FONT | TS_SIZE)) {
    // Font numbers in a record count within that record's own font blocks. The name is translated
    // first because reading the font entry needs the new name number; the point size then comes
    // from the entry that was found.
    s->font_name = static_cast<uint16_t>(tfn_read_entry(s->font_name, names, names_size));
    s->font_record = static_cast<uint16_t>(tft_read_entry(fonts, fonts_size, s->font_record, s->font_name));
    if (s->font_record) s->point_size = static_cast<int16_t>(entry_points(s->font_record));
  } else {
    s->font_name = 0;
    s->font_record = 0;
  }
  bool keep_icon = false;
  if (s->mask & TS_ICON) {
    // Files 24 and 25 keep the icon number as stored. For other files the link must be a valid
    // ND_NAVIGATE icon directly under icon 3 of the same file, and validity is tested before type
    // and parent are asked for.
    if (file == 24 || file == 25) {
      keep_icon = true;
    } else {
      const IconId link = nd_make_id(file, s->icon);
      keep_icon = s->icon != 0 && nd_is_valid_icon(link) && nd_icon_type(link) == ND_NAVIGATE &&
                  nd_parent(link) == nd_make_id(file, 3);
    }
  }
  if (!keep_icon) {
    s->icon = 0;
    s->mask &= ~TS_ICON;
  }
  const size_t tabs = s->tab_count;
  if (tabs != 0) {
    // The count comes from the file, so it is compared with the entry's real length before memory
    // is allocated or stops are read.
    if (length < TS_ENTRY_SIZE + 2 * tabs) return TS_ERR_DAMAGED;
    s->tabs = new_tabs(nullptr, static_cast<int>(tabs));
    if (!s->tabs) {
      s->tab_count = 0;
      return TS_ERR_MEMORY;
    }
    auto* out = static_cast<int32_t*>(win::GlobalLock(s->tabs));
    // Stops are stored as signed 16-bit values and widened to 32 bits. The sign must survive, as
    // it marks a decimal tab: 0xFFCE becomes -50, a decimal tab at 50.
    for (size_t i = 0; i < tabs; ++i) out[i] = le_get16s(entry + TS_ENTRY_SIZE + 2 * i);
    win::GlobalUnlock(s->tabs);
  }
  return 0;
}

// Replaces the file's table with the one in the record. Another version returns 1 before any table
// is touched. A damaged record returns TS_ERR_DAMAGED but keeps the styles read up to the damage,
// while lack of memory discards the whole table.
int ts_read_record(int file, const uint8_t* r, size_t size) {
  if (!r || size < 2) return TS_ERR_DAMAGED;
  if (le_get16(r) != TS_VERSION) return 1;
  if (size < TS_HEADER_SIZE) return TS_ERR_DAMAGED;
  if (!make_table(file)) return TS_ERR_MEMORY;
  StyleTable* t = &g_tables[file];
  const RecordLayout l = layout_of(r, size);
  int result = l.sound ? 0 : TS_ERR_DAMAGED;
  uint16_t flags = 0;
  size_t at = TS_HEADER_SIZE;
  for (int i = 0; i < l.count; ++i) {
    const size_t length = entry_length(r, at, l.entries_end, 0);
    const int number = length ? le_get16s(r + at) : 0;
    // Numbers must rise and stay within what text runs can name.
    if (length == 0 || number <= static_cast<int>(wbs_count(&t->slots))) {
      result = TS_ERR_DAMAGED;
      break;
    }
    // Gaps in the numbering are filled so that each style lands on its stored number. With 3 slots
    // present and number 6 next, 6 - 1 - 3 = 2 fillers become slots 4 and 5, and the style is
    // appended as slot 6.
    const uint32_t missing = static_cast<uint32_t>(number) - 1 - wbs_count(&t->slots);
    if (missing && !wbs_append_many(&t->slots, missing, nullptr)) {
      result = TS_ERR_MEMORY;
      break;
    }
    StyleSlot s{};
    int e = ts_slot_from_stored(r + at, length, l.fonts, l.fonts_size, l.names, l.names_size, &s, file);
    // Style 1 drops the mask bits 0x17000000, whatever the record says.
    if (e == 0 && number == 1) s.mask &= 0xE8FFFFFFu;
    if (e == 0 && !wbs_append(&t->slots, &s)) e = TS_ERR_MEMORY;
    if (e) {
      // Until the append succeeds, the local slot is the only owner of its tab stops, so they must
      // be freed here.
      free_tabs(&s);
      result = e;
      break;
    }
    // Bit 0 of the table flags is worked out from the slots as well as taken from the header, so a
    // marked slot is noticed even if the stored flag is off.
    if (s.flags & (TS_CHANGED1 | TS_CHANGED2)) flags |= 1;
    at += length;
  }
  if (result == TS_ERR_MEMORY) {
    free_table(file);
    return result;
  }
  t->flags = static_cast<uint16_t>(l.flags | flags);
  t->button_style = l.button_style;
  // A button style the table does not hold is made again.
  if (!ts_style_exists(t->button_style, file) && !make_button_style(file)) {
    free_table(file);
    return TS_ERR_MEMORY;
  }
  return result;
}

int ts_load_table(int file) {
  if (int r = fmap_open_for_file(file)) return r;
  const uint16_t number = nd_open_file_header(file, NdHeaderRecord::StyleTable);
  const RecordId id = rm_make_id(file, number);
  win::HGLOBAL h = number ? rm_get_record(id) : nullptr;
  if (!h) {
    const int e = number ? rm_last_error() : 0;
    return e ? e : TS_ERR_DAMAGED;
  }
  // The smaller of the block's size and the record's size limits the reading, so neither slack in
  // the block nor an overstated record size is parsed.
  const size_t size = std::min<size_t>(win::GlobalSize(h), rm_record_size(id, 1));
  const auto* bytes = static_cast<const uint8_t*>(win::GlobalLock(h));
  int r = ts_read_record(file, bytes, size);
  win::GlobalUnlock(h);
  rm_release_record(id, 0);
  // The result 1 is a signal of ts_read_record alone; callers of this function get the
  // TS_ERR_VERSION code instead.
  return r == 1 ? TS_ERR_VERSION : r;
}

// Builds a record in the order header, entries, fonts, names. A null selection takes every style
// in use; with a selection only those styles are written and their icon links are dropped. The
// caller owns the returned block, and null means no table or no memory.
win::HGLOBAL ts_pack_styles(KeySet selection, int file, uint32_t* size) {
  if (size) *size = 0;
  StyleTable* t = table(file);
  if (!t) return nullptr;
  FlexBuffer buf;
  if (!flex_begin(&buf, wbs_count(&t->slots) * 168 + 48, 1024)) return nullptr;
  // A zeroed header reserves the space. Its offsets are known only after the other parts are
  // written, so the real header is copied over it at the end.
  uint8_t header[TS_HEADER_SIZE] = {};
  flex_append(&buf, header, sizeof header);
  uint16_t count = 0;
  for (int n = ts_next_style(0, file); n; n = ts_next_style(n, file)) {
    // The walk starts at slot 1 even when it is free.
    if (!ts_style_exists(n, file) || (selection && !set16_contains(selection, static_cast<int16_t>(n))))
      continue;
    StyleSlot* s = slot_at(n, file);
    // The entry stores a font record number and not the point size. A style whose font was changed
    // through ts_set_font or ts_set_size has record 0, and would lose its size on reading if it
    // were not resolved first.
    if ((s->mask & (TS_FONT | TS_SIZE)) && s->font_record == 0) ts_resolve_font(s);
    uint8_t entry[TS_ENTRY_SIZE];
    slot_to_stored(s, n, selection != nullptr, entry);
    flex_append(&buf, entry, sizeof entry);
    if (s->tab_count && s->tabs) {
      const auto* tabs = static_cast<const int32_t*>(win::GlobalLock(s->tabs));
      for (int i = 0; i < s->tab_count; ++i) {
        uint8_t v[2];
        le_put16(v, static_cast<uint16_t>(tabs[i]));
        flex_append(&buf, v, 2);
      }
      win::GlobalUnlock(s->tabs);
    }
    release(file);
    ++count;
  }
  const uint32_t fonts_at = buf.used;
  tft_write(&buf);
  const uint32_t names_at = buf.used;
  tfn_write(&buf);
  const uint32_t end = buf.used;
  // Failed appends are noticed once here, through the buffer's flag, and not after each append in
  // the loop.
  if (buf.failed) {
    flex_finish(&buf, nullptr);
    return nullptr;
  }
  le_put16(header, TS_VERSION);
  le_put16(header + 2, count);
  le_put16(header + 4, t->flags);
  // If the fonts start at 500, the names at 560 and the data ends at 600, the header gets offset
  // 500, names size 40 and fonts size 60. layout_of expects exactly this order of fields.
  le_put32(header + 6, fonts_at);
  le_put32(header + 10, end - names_at);
  le_put32(header + 14, names_at - fonts_at);
  le_put16(header + 18, t->button_style);
  uint32_t total = 0;
  win::HGLOBAL h = flex_finish(&buf, &total);
  if (!h) return nullptr;
  std::memcpy(win::GlobalLock(h), header, sizeof header);
  win::GlobalUnlock(h);
  if (size) *size = total;
  return h;
}

win::HGLOBAL ts_pack_table(int file, uint32_t* size) {
  return ts_pack_styles(nullptr, file, size);
}

// The first save of a file creates the record and notes its number in the open file's header;
// later saves reuse that number.
int ts_save_table(int file) {
  uint32_t size = 0;
  win::HGLOBAL h = ts_pack_table(file, &size);
  if (!h) return TS_ERR_MEMORY;
  uint16_t number = nd_open_file_header(file, NdHeaderRecord::StyleTable);
  if (number == 0) {
    number = rm_new_record(rm_make_id(file, 2), TS_RECORD_TYPE);
    if (number == 0) {
      win::GlobalFree(h);
      return TS_ERR_NO_NUMBER;
    }
    nd_set_open_file_header(file, NdHeaderRecord::StyleTable, number);
  }
  const RecordId id = rm_make_id(file, number);
  if (int r = rm_put_record(id, TS_RECORD_TYPE, h, size)) {
    // The block is freed here only because the store did not accept it; after a successful put it
    // must not be freed.
    win::GlobalFree(h);
    return r;
  }
  rm_release_record(id, 0);
  return 0;
}

void ts_close_table(int file) {
  free_table(file);
  for (int f = 1; f < ND_FILE_COUNT; ++f)
    if (table(f)) return;
  // Font names and font entries are shared by the tables of all files, so they can go only when no
  // file has a table left.
  tfn_free();
  tft_free();
}

// Converts a record in place. Direction 1 brings a foreign record into this machine's order, and
// other values convert away from it. The result is 0 with the bytes unchanged if the version or
// layout does not fit, and 1 once everything is converted.
int ts_swap_record(uint8_t* r, size_t size, int direction) {
  if (!r || size < TS_HEADER_SIZE) return 0;
  auto swap16 = [](uint8_t* p) { std::swap(p[0], p[1]); };
  auto swap32 = [](uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  };
  uint16_t version = le_get16(r);
  if (direction == 1) version = static_cast<uint16_t>(version >> 8 | version << 8);
  if (version != TS_VERSION) return 0;
  // The layout is read in this machine's order: before converting into it,
  // from a converted copy of the header.
  uint8_t header[TS_HEADER_SIZE];
  std::memcpy(header, r, sizeof header);
  auto swap_header = [&](uint8_t* h) {
    for (size_t at : {0, 2, 4}) swap16(h + at);
    for (size_t at : {6, 10, 14}) swap32(h + at);
    for (size_t at : {18, 20, 22}) swap16(h + at);
  };
  if (direction == 1) swap_header(header);
  const RecordLayout l = layout_of(header, size);
  if (!l.sound) return 0;
  // Every entry must fit before anything is converted.
  size_t at = TS_HEADER_SIZE;
  for (int i = 0; i < l.count; ++i) {
    const size_t length = entry_length(r, at, l.entries_end, direction == 1);
    if (length == 0) return 0;
    at += length;
  }
  swap_header(r);
  at = TS_HEADER_SIZE;
  for (int i = 0; i < l.count; ++i) {
    // The length must be taken before the words are swapped, since the tab count it depends on is
    // one of them. Single bytes and the name have no byte order and stay as they are.
    const size_t length = entry_length(r, at, l.entries_end, direction == 1);
    uint8_t* e = r + at;
    swap16(e);
    for (size_t f : {E_MASK, E_COLOR, E_FORMAT}) swap32(e + f);
    swap16(e + E_FLAGS);
    swap16(e + E_KIND);
    for (int w = 0; w < E_WORD_COUNT; ++w) swap16(e + E_WORDS + 2 * w);
    for (size_t v = TS_ENTRY_SIZE; v < length; v += 2) swap16(e + v);
    at += length;
  }
  // The layout was computed on the header copy, so its pointers count from there. The differences
  // are offsets, which are applied to the real record.
  uint8_t* fonts = r + (l.fonts - header);
  uint8_t* names = r + (l.names - header);
  tft_swap(fonts, l.fonts_size, direction);
  tfn_swap(names, l.names_size, direction);
  return 1;
}

// ---- Slots ----

int ts_new_style(int kind, int file) {
  StyleTable* t = table(file);
  if (!t) return 0;
  StyleSlot fresh{};
  fresh.flags = TS_IN_USE | TS_FONTS_ENTERED;
  fresh.kind = static_cast<uint16_t>(kind);
  const uint32_t n = wbs_count(&t->slots);
  for (uint32_t i = 1; i <= n; ++i) {
    StyleSlot* s = slot_at(static_cast<int>(i), file);
    const bool free_slot = !(s->flags & TS_IN_USE);
    if (free_slot) {
      // A free slot may still own tab stops, for instance when it was read from a record without
      // the in-use flag. Overwriting it would lose the handle.
      free_tabs(s);
      *s = fresh;
    }
    release(file);
    if (free_slot) return static_cast<int>(i);
  }
  // Style numbers are 16-bit values in text runs.
  if (n >= 32767) return 0;
  return static_cast<int>(wbs_append(&t->slots, &fresh));
}

int ts_new_edit_style(int kind, int file) {
  const int n = ts_new_style(kind, file);
  if (n) ts_set_edit_flag(n, file, true);
  return n;
}

// Frees the tab stops and clears the flags but leaves the slot in place, so the numbers of the
// styles after it do not shift.
void ts_release_style(int style, int file) {
  if (StyleSlot* s = slot_at(style, file)) {
    free_tabs(s);
    s->flags = 0;
    release(file);
  }
}

bool ts_style_exists(int style, int file) {
  StyleSlot* s = used_slot(style, file);
  if (!s) return false;
  release(file);
  return true;
}

int ts_slot_count(int file) {
  StyleTable* t = table(file);
  return t ? static_cast<int>(wbs_count(&t->slots)) : 0;
}

// Steps through the styles in use and ends with 0. With slots 1, 2 and 5 in use, starting at 0
// gives 1, 2, 5, 0. The first step returns 1 without looking at the slot, so callers have to check
// that one themselves.
int ts_next_style(int style, int file) {
  if (!table(file)) return 0;
  if (style <= 0) return 1;
  const int n = ts_slot_count(file);
  for (int i = style + 1; i <= n; ++i)
    if (ts_style_exists(i, file)) return i;
  return 0;
}

// Walks the styles of all active tables, with the file variable as part of the position; the
// caller must pass both back unchanged. Going on to another file resets style to 0, so that file
// starts at slot 1.
int ts_next_style_any(int style, int* file) {
  if (!file) return 0;
  if (style <= 0) *file = 1;
  for (; *file >= 1 && *file < ND_FILE_COUNT; ++*file, style = 0) {
    if (!ts_table_active(*file)) continue;
    if (int n = ts_next_style(style, *file)) return n;
  }
  return 0;
}

int ts_style_count(int file) {
  int count = 0;
  for (int i = 1; i <= ts_slot_count(file); ++i) count += ts_style_exists(i, file) ? 1 : 0;
  return count;
}

// Also returns free slots. Call ts_unlock once for each non-null result, and not after null,
// because no lock is held then.
StyleSlot* ts_lock_slot(int style, int file) {
  return slot_at(style, file);
}
void ts_unlock(int file) {
  release(file);
}

// ---- Setters ----

namespace {

// Runs a change on a slot in use while the table is locked, and does nothing for other numbers. A
// change may return early, as the fitting functions do, because the release happens out here.
template <typename F>
void edit(int style, int file, F change) {
  if (StyleSlot* s = used_slot(style, file)) {
    change(s);
    release(file);
  }
}

}  // namespace

void ts_set_font(int style, int file, const char* face, int platform) {
  const int number = font_number(face, platform == 0 ? FONT_PLATFORM_WIN : platform);
  edit(style, file, [&](StyleSlot* s) {
    s->font_name = static_cast<uint16_t>(number);
    // A font record stands for one pair of face and size. Changing either half makes the old
    // record wrong, so it is set to 0 to be resolved again; ts_set_size does the same.
    s->font_record = 0;
    s->mask |= TS_FONT;
  });
}
void ts_set_font_name(int style, int file, const char* face) {
  ts_set_font(style, file, face, FONT_PLATFORM_WIN);
}
void ts_set_size(int style, int file, int points) {
  edit(style, file, [&](StyleSlot* s) {
    s->point_size = static_cast<int16_t>(points);
    s->font_record = 0;
    s->mask |= TS_SIZE;
  });
}
// Sizes from another platform are mapped through the style's present font, looked up by its Mac
// name. The font must therefore be set before the size.
void ts_set_mapped_size(int style, int file, int points, int platform) {
  if (platform != 0 && platform != FONT_PLATFORM_WIN) {
    char mac[64] = {}, win_name[64] = {};
    const int font = ts_style_font_name_number(style, file);
    tfn_get_name(font, FONT_PLATFORM_MAC, mac, sizeof mac);
    int32_t mapped = points;
    int translate = 0;
    fmap_map_font(win_name, sizeof win_name, &mapped, &translate, FONT_PLATFORM_WIN, mac, points, platform);
    points = mapped;
  }
  ts_set_size(style, file, points);
}
void ts_set_font_record(int style, int file, int record) {
  // Name and size are read from the font tables before the slot is locked, and all three fields
  // are set together so that they describe the same font.
  const int font = tft_font_name(record);
  const int points = entry_points(record);
  edit(style, file, [&](StyleSlot* s) {
    s->font_record = static_cast<uint16_t>(record);
    s->font_name = static_cast<uint16_t>(font);
    s->point_size = static_cast<int16_t>(points);
    s->mask |= TS_FONT | TS_SIZE;
  });
}
void ts_set_style_bits(int style, int file, uint32_t bits, uint32_t values) {
  bits &= TS_STYLE_BITS;
  edit(style, file, [&](StyleSlot* s) {
    // Only the bits named in bits change. With style bits 0x6, bits 0x3 and values 0x1, the result
    // is 0x4 | 0x1 = 0x5, provided both bits belong to TS_STYLE_BITS. The same positions are then
    // marked in the mask, also for bits switched off.
    s->style_bits = static_cast<uint16_t>((s->style_bits & ~bits) | (values & bits));
    s->mask |= bits;
  });
}
void ts_set_color(int style, int file, uint32_t color) {
  edit(style, file, [&](StyleSlot* s) {
    s->color = color;
    s->mask |= TS_COLOR;
  });
}
void ts_set_number_format(int style, int file, uint32_t format) {
  edit(style, file, [&](StyleSlot* s) {
    s->number_format = format;
    s->mask |= TS_NUMBER_FORMAT;
  });
}
void ts_set_trigger(int style, int file, int trigger) {
  edit(style, file, [&](StyleSlot* s) {
    s->trigger = static_cast<uint8_t>(trigger);
    s->mask |= TS_TRIGGER;
  });
}
void ts_set_auto_highlight(int style, int file) {
  edit(style, file, [&](StyleSlot* s) { s->mask |= TS_AUTO_HIGHLIGHT; });
}
void ts_set_cursor(int style, int file, int cursor) {
  edit(style, file, [&](StyleSlot* s) {
    s->cursor = static_cast<int16_t>(cursor);
    s->mask |= TS_CURSOR;
  });
}
void ts_set_style_icon(int style, int file, int icon) {
  edit(style, file, [&](StyleSlot* s) {
    s->icon = static_cast<uint16_t>(icon);
    s->mask |= TS_ICON;
  });
}
void ts_set_alignment(int style, int file, int alignment) {
  edit(style, file, [&](StyleSlot* s) {
    s->alignment = static_cast<int16_t>(alignment);
    s->mask |= TS_ALIGNMENT;
  });
}
void ts_set_indent(int style, int file, int pixels) {
  edit(style, file, [&](StyleSlot* s) {
    s->indent = static_cast<int16_t>(pixels);
    s->mask |= TS_INDENT;
  });
}
void ts_set_left_margin(int style, int file, int pixels) {
  edit(style, file, [&](StyleSlot* s) {
    s->left_margin = static_cast<int16_t>(pixels);
    s->mask |= TS_LEFT_MARGIN;
  });
}
void ts_set_right_margin(int style, int file, int pixels) {
  edit(style, file, [&](StyleSlot* s) {
    s->right_margin = static_cast<int16_t>(pixels);
    s->mask |= TS_RIGHT_MARGIN;
  });
}
// Takes ownership of the block in every case. The stops must be in rising order of place, because
// ts_add_tab finds its position by that order.
void ts_set_tabs(int style, int file, win::HGLOBAL tabs, int count) {
  StyleSlot* s = used_slot(style, file);
  if (!s) {
    // The slot would have owned the block.
    if (tabs) win::GlobalFree(tabs);
    return;
  }
  // The block the slot already holds may be passed in again, for instance with a new count, and
  // must not be freed then.
  if (s->tabs != tabs) free_tabs(s);
  s->tabs = tabs;
  s->tab_count = static_cast<uint16_t>(tabs ? std::max(count, 0) : 0);
  s->mask |= TS_TABS;
  release(file);
}

namespace {

// A tab stop's place: a negative stop is a decimal tab at the same place
// (the most negative value too, which has no positive twin in 32 bits).
int64_t tab_place(int32_t t) {
  return t < 0 ? -static_cast<int64_t>(t) : t;
}

}  // namespace

// Keeps the stops sorted by place with one stop per place. Adding 120 to 50, -100, 150 gives 50,
// -100, 120, 150; adding 100 changes nothing, since the decimal tab at 100 already holds that
// place.
void ts_add_tab(int style, int file, int32_t t) {
  StyleSlot* s = used_slot(style, file);
  if (!s) return;
  const int64_t at = tab_place(t);
  if (!s->tabs || s->tab_count == 0) {
    free_tabs(s);
    s->tabs = new_tabs(&t, 1);
    if (s->tabs) {
      s->tab_count = 1;
      s->mask |= TS_TABS;
    }
    release(file);
    return;
  }
  const int n = s->tab_count;
  auto* stops = static_cast<int32_t*>(win::GlobalLock(s->tabs));
  int place = n;
  bool present = false;
  for (int i = 0; i < n; ++i) {
    const int64_t a = tab_place(stops[i]);
    if (a == at) {
      present = true;
      break;
    }
    if (a > at) {
      place = i;
      break;
    }
  }
  win::GlobalUnlock(s->tabs);
  // The count is a 16-bit field, so 65535 stops is the limit. The block was unlocked before
  // growing because it may move, and its address is fetched again afterwards.
  if (!present && n < 0xFFFF) {
    if (win::GlobalReAlloc(s->tabs, static_cast<uint32_t>(n + 1) * 4, win::GMEM_MOVEABLE)) {
      stops = static_cast<int32_t*>(win::GlobalLock(s->tabs));
      std::memmove(stops + place + 1, stops + place, static_cast<size_t>(n - place) * 4);
      stops[place] = t;
      win::GlobalUnlock(s->tabs);
      ++s->tab_count;
    }
    s->mask |= TS_TABS;
  }
  release(file);
}

// Finds the stop by place, so asking for 100 also removes a decimal tab stored as -100. Returns
// the stop as it was stored, or 0 when none was there. Removing the last stop frees the block but
// leaves TS_TABS in the mask.
int32_t ts_remove_tab(int style, int file, int32_t t) {
  StyleSlot* s = used_slot(style, file);
  if (!s) return 0;
  int32_t removed = 0;
  const int64_t at = tab_place(t);
  if (s->tabs && s->tab_count) {
    const int n = s->tab_count;
    auto* stops = static_cast<int32_t*>(win::GlobalLock(s->tabs));
    int found = -1;
    for (int i = 0; i < n && found < 0; ++i)
      if (tab_place(stops[i]) == at) found = i;
    if (found >= 0) {
      removed = stops[found];
      std::memmove(stops + found, stops + found + 1, static_cast<size_t>(n - found - 1) * 4);
    }
    win::GlobalUnlock(s->tabs);
    if (found >= 0) {
      if (n == 1) {
        free_tabs(s);
      } else {
        win::GlobalReAlloc(s->tabs, static_cast<uint32_t>(n - 1) * 4, win::GMEM_MOVEABLE);
        --s->tab_count;
      }
    }
  }
  release(file);
  return removed;
}

void ts_set_kind(int style, int file, int kind) {
  edit(style, file, [&](StyleSlot* s) { s->kind = static_cast<uint16_t>(kind); });
}
void ts_set_name(int style, int file, const char* name) {
  edit(style, file, [&](StyleSlot* s) { put_name(s, name); });
}
// Style 0 stands for all styles of the file, and only for clearing; switching the flag on for
// style 0 does nothing.
void ts_set_keep(int style, int file, bool on) {
  if (style == 0) {
    if (on) return;
    for (int i = 1; i <= ts_slot_count(file); ++i) ts_set_keep(i, file, false);
    return;
  }
  edit(style, file, [&](StyleSlot* s) {
    s->flags = static_cast<uint16_t>(on ? s->flags | TS_KEEP : s->flags & ~TS_KEEP);
  });
}
void ts_set_edit_flag(int style, int file, bool on) {
  edit(style, file, [&](StyleSlot* s) {
    s->flags = static_cast<uint16_t>(on ? s->flags | TS_EDIT : s->flags & ~TS_EDIT);
  });
}
// Takes attributes out of the mask. Apart from tab stops and font numbers the old values stay in
// the slot, and getters such as ts_style_color still return them, so the mask decides whether a
// value counts.
void ts_clear_attributes(int style, int file, uint32_t bits) {
  edit(style, file, [&](StyleSlot* s) {
    s->mask &= ~bits;
    if (bits & TS_TABS) free_tabs(s);
    if (bits & TS_FONT) s->font_name = s->font_record = 0;
  });
}

// ---- Getters ----

namespace {

// Reads a value under the lock. A style not in use gives the type's zero value, which callers
// cannot tell from a stored zero.
template <typename T, typename F>
T read(int style, int file, F get) {
  StyleSlot* s = used_slot(style, file);
  if (!s) return T{};
  T v = get(s);
  release(file);
  return v;
}

}  // namespace

uint32_t ts_style_mask(int style, int file) {
  return read<uint32_t>(style, file, [](StyleSlot* s) { return s->mask; });
}
int ts_style_kind(int style, int file) {
  return read<int>(style, file, [](StyleSlot* s) { return s->kind; });
}
uint32_t ts_style_color(int style, int file) {
  return read<uint32_t>(style, file, [](StyleSlot* s) { return s->color; });
}
uint32_t ts_style_number_format(int style, int file) {
  return read<uint32_t>(style, file, [](StyleSlot* s) { return s->number_format; });
}
int ts_style_trigger(int style, int file) {
  return read<int>(style, file, [](StyleSlot* s) { return s->trigger; });
}
uint32_t ts_style_bits(int style, int file) {
  return read<uint32_t>(style, file, [](StyleSlot* s) { return s->style_bits; });
}
int ts_style_size(int style, int file) {
  return read<int>(style, file, [](StyleSlot* s) { return s->point_size; });
}
int ts_style_alignment(int style, int file) {
  return read<int>(style, file, [](StyleSlot* s) { return s->alignment; });
}
int ts_style_indent(int style, int file) {
  return read<int>(style, file, [](StyleSlot* s) { return s->indent; });
}
int ts_style_left_margin(int style, int file) {
  return read<int>(style, file, [](StyleSlot* s) { return s->left_margin; });
}
int ts_style_right_margin(int style, int file) {
  return read<int>(style, file, [](StyleSlot* s) { return s->right_margin; });
}
// The slot keeps ownership of the returned block: callers must not free it, and it may go away
// with the next change to the style's tabs.
win::HGLOBAL ts_style_tabs(int style, int file, int* count) {
  StyleSlot* s = used_slot(style, file);
  if (count) *count = s ? s->tab_count : 0;
  if (!s) return nullptr;
  win::HGLOBAL h = s->tabs;
  release(file);
  return h;
}
int ts_style_icon(int style, int file) {
  return read<int>(style, file, [](StyleSlot* s) { return (s->mask & TS_ICON) ? s->icon : 0; });
}
int ts_style_cursor(int style, int file) {
  return read<int>(style, file, [](StyleSlot* s) { return (s->mask & TS_CURSOR) ? s->cursor : 0; });
}
bool ts_style_keep(int style, int file) {
  return read<bool>(style, file, [](StyleSlot* s) { return (s->flags & TS_KEEP) != 0; });
}
// Defined styles report false here even when their flag is set.
bool ts_style_referenced(int style, int file) {
  return read<bool>(style, file,
                    [](StyleSlot* s) { return s->kind != TS_KIND_DEFINED && (s->flags & TS_REFERENCED); });
}
// A style not in use gives false as well, so false does not prove that the flag is set.
bool ts_style_unflagged(int style, int file) {
  return read<bool>(style, file, [](StyleSlot* s) { return !(s->flags & TS_FLAGGED); });
}
int ts_button_style(int file) {
  StyleTable* t = table(file);
  return t ? t->button_style : 0;
}
int ts_style_font_name(int style, int file, char* buffer, int size) {
  const int font = read<int>(style, file, [](StyleSlot* s) { return s->font_name; });
  return tfn_get_name(font, FONT_PLATFORM_WIN, buffer, size);
}

// ---- Paragraph fitting ----

namespace {

// The fitting functions change a style only if it sets all three of these attributes, as each one
// is fitted against the other two.
constexpr uint32_t kFitMask = TS_INDENT | TS_LEFT_MARGIN | TS_RIGHT_MARGIN;

}  // namespace

void ts_fit_indent(int style, int file, int x0, int w) {
  edit(style, file, [&](StyleSlot* s) {
    if ((s->mask & kFitMask) != kFitMask) return;
    const int l = s->left_margin, r = x0 + w - s->right_margin;
    // Keeps the first line from starting left of x0 and leaves it 20 units before the right
    // margin. With x0 0, width 200 and both margins 10, an indent of 300 becomes 190 - 10 - 20 =
    // 160, and one of -40 becomes -10.
    s->indent = static_cast<int16_t>(std::max(x0 - l, std::min<int>(s->indent, r - l - 20)));
  });
}

void ts_fit_left_margin(int style, int file, int x0, int w) {
  edit(style, file, [&](StyleSlot* s) {
    if ((s->mask & kFitMask) != kFitMask) return;
    const int i = s->indent, l = s->left_margin, r = x0 + w - s->right_margin;
    // With x0 0, width 200, right margin 10, indent 30 and left margin 180, the limit is 190 - 30
    // - 20 = 140, which becomes the margin. A negative indent pushes the margin right instead:
    // indent -30 needs at least 30. The upper bound is raised to 0 because clamp requires ordered
    // bounds.
    const int f = std::clamp(r - (i > 0 ? i : 0) - 20, 0, std::max(l, 0));
    s->left_margin = static_cast<int16_t>(std::min(w, std::max(f, x0 - (i < 0 ? i : 0))));
  });
}

void ts_fit_right_margin(int style, int file, int x0, int w) {
  edit(style, file, [&](StyleSlot* s) {
    if ((s->mask & kFitMask) != kFitMask) return;
    const int i = s->indent, l = s->left_margin, r = x0 + w - s->right_margin;
    int f = (i > 0 ? l + i : l) + 20;
    // The text's right edge stays at least 20 units past the left margin or a positive indent, and
    // not beyond w. With x0 0, width 200, left margin 50, indent 10 and right margin 160, the edge
    // moves from 40 to 80 and the margin becomes 120.
    f = std::min(std::max({f, r, x0}), w);
    s->right_margin = static_cast<int16_t>(x0 + w - f);
  });
}

// ---- The icon store's per-file hooks ----

int txtstyle_init() {
  // The hooks are installed only once the descriptors exist, so a failed start leaves the icon
  // store without style hooks.
  if (!ts_startup()) return 0;
  NdFileHooks& nd = nd_file_hooks();
  nd.styles_new = txtstyle_file_new;
  nd.styles_load = txtstyle_load_file;
  nd.styles_save = txtstyle_save_file;
  nd.styles_release = txtstyle_release_file;
  return 1;
}

void txtstyle_shutdown() {
  // The hooks are taken out first, so the icon store cannot call into tables that are being freed.
  // The shared font tables go last, after the styles that refer to them.
  NdFileHooks& nd = nd_file_hooks();
  nd.styles_new = nullptr;
  nd.styles_load = nullptr;
  nd.styles_save = nullptr;
  nd.styles_release = nullptr;
  ts_shutdown();
  tfn_free();
  tft_free();
}

void txtstyle_file_new(int file) {
  // A new file without a table still opens; its texts then use no styles.
  ts_open_table(file);
}

int txtstyle_load_file(int file) {
  // A file saved before it had a style table gets a new one.
  if (nd_open_file_header(file, NdHeaderRecord::StyleTable) == 0) return ts_open_table(file);
  return ts_load_table(file);
}

int txtstyle_save_file(int file) {
  // Unused styles are not dropped here: the icons' references to styles are
  // not collected from their texts yet, so every style would look unused.
  if (!ts_table_exists(file)) return 0;
  return ts_save_table(file);
}

void txtstyle_release_file(int file) {
  ts_close_table(file);
}
