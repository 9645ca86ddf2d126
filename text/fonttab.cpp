// The font name table and the font table: lookups, names filled in through
// the font map, and the stored forms read entry by entry, written and
// converted between byte orders.
#include "text/fonttab.h"

#include <cstring>

#include "frame/flexmem.h"
#include "frame/hashtbl.h"
#include "frame/le.h"
#include "frame/str.h"
#include "frame/wbs.h"
#include "text/font.h"
#include "text/pending.h"
#include "text/tsmatch.h"

namespace {

// One font under its names on both platforms. An empty name means that side is not known yet. Each
// hash belongs to the name before it and must be renewed whenever that name changes; tfn_find
// relies on it.
struct NameEntry {
  char mac[32];
  uint32_t mac_hash;
  char win[32];
  uint32_t win_hash;
  uint16_t flags;
  uint16_t uses;
  uint32_t referenced;
};

// A style together with the number, counted from 1, of its font in the name table.
struct FontEntry {
  TextStyle style;
  int16_t font_name;
};

// Both arrays are made by the first append and counted from 1, so 0 can stand for "none"
// throughout.
HandleArray g_names;
HandleArray g_fonts;

// Cuts the name at 31 characters and zeroes the rest, since tfn_write stores all 32 bytes. A null
// source gives an empty name.
void copy_name(char* dest, const char* src) {
  size_t i = 0;
  if (src)
    for (; i < 31 && src[i]; ++i) dest[i] = src[i];
  for (; i < 32; ++i) dest[i] = 0;
}

// Returns the length copied and ends the text with a zero: a buffer of 8 takes at most 7
// characters. A null name gives an empty string.
int out_name(const char* name, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int i = 0;
  for (; name && i < size - 1 && i < 31 && name[i]; ++i) buffer[i] = name[i];
  buffer[i] = 0;
  return i;
}

// Locked access to entry n, or null; release with unlock_names.
NameEntry* name_entry(int n) {
  // Nothing is locked when null comes back, so unlock_names belongs only after a successful call.
  if (!wbs_is_valid(&g_names) || n < 1 || static_cast<uint32_t>(n) > wbs_count(&g_names)) return nullptr;
  wbs_lock(&g_names);
  return static_cast<NameEntry*>(wbs_element(&g_names, static_cast<uint32_t>(n)));
}
void unlock_names() {
  wbs_unlock(&g_names);
}

FontEntry* font_entry(int n) {
  if (!wbs_is_valid(&g_fonts) || n < 1 || static_cast<uint32_t>(n) > wbs_count(&g_fonts)) return nullptr;
  wbs_lock(&g_fonts);
  return static_cast<FontEntry*>(wbs_element(&g_fonts, static_cast<uint32_t>(n)));
}
void unlock_fonts() {
  wbs_unlock(&g_fonts);
}

void swap16(uint8_t* p) {
  uint8_t t = p[0];
  p[0] = p[1];
  p[1] = t;
}

// Bytes 01 02 give 0x0201, or 0x0102 when other_order is set.
uint16_t read16(const uint8_t* p, int other_order) {
  uint16_t v = le_get16(p);
  return other_order ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
}

// The form of a stored font name table: its header and entry sizes, and
// the number of whole entries its bytes hold.
struct NameForm {
  size_t header, entry;
  int version;
  uint32_t count;
};
bool name_form(const uint8_t* b, size_t size, NameForm* f) {
  if (size < 4) return false;
  // The newer form starts with a marker; in the older one the first word is already the count. The
  // count is taken as the header states it, so tfn_read_entry still checks each entry against the
  // block's size.
  if (le_get16(b) == TFN_STORED_MARKER) {
    if (size < TFN_STORED_HEADER) return false;
    *f = {TFN_STORED_HEADER, TFN_STORED_ENTRY, 1, le_get16(b + 4)};
  } else {
    *f = {TFN_STORED_HEADER_V0, TFN_STORED_ENTRY_V0, 0, le_get16(b)};
  }
  return true;
}

// Called by ts_visit_font_uses for each use. A number without an entry is passed over, and one
// referenced use is enough to set the mark for good until the next count.
void visit_use(int font_name, int referenced, void*) {
  NameEntry* e = name_entry(font_name);
  if (!e) return;
  ++e->uses;
  if (referenced) e->referenced = 1;
  unlock_names();
}

}  // namespace

// ---- Font name table ----

int tfn_add(const char* name, int platform) {
  if (!name || !name[0]) return 0;
  if (!wbs_is_valid(&g_names) && !wbs_create(&g_names, sizeof(NameEntry), nullptr)) return 0;
  NameEntry e{};
  if (platform == FONT_PLATFORM_MAC) {
    copy_name(e.mac, name);
    e.mac_hash = hash_name_nocase(e.mac);
    e.flags = TFN_FROM_MAC;
  } else {
    copy_name(e.win, name);
    e.win_hash = hash_name_nocase(e.win);
    e.flags = TFN_FROM_WIN;
  }
  return static_cast<int>(wbs_append(&g_names, &e));
}

void tfn_set_name(int number, int platform, const char* name, uint16_t flags) {
  NameEntry* e = name_entry(number);
  if (!e) return;
  if (platform == FONT_PLATFORM_MAC) {
    copy_name(e->mac, name);
    e->mac_hash = hash_name_nocase(e->mac);
  } else {
    copy_name(e->win, name);
    e->win_hash = hash_name_nocase(e->win);
  }
  // Flags of 0 mean "leave them as they are", so clearing them takes tfn_set_flags.
  if (flags) e->flags = flags;
  unlock_names();
}

void tfn_set_flags(int number, uint16_t flags) {
  NameEntry* e = name_entry(number);
  if (!e) return;
  e->flags = flags;
  unlock_names();
}

// Gives only what the entry holds; unlike tfn_get_name it never asks the font map and changes
// nothing.
int tfn_get_stored_name(int number, int platform, char* buffer, int size) {
  out_name("", buffer, size);
  NameEntry* e = name_entry(number);
  if (!e) return 0;
  int n = 0;
  if (platform == FONT_PLATFORM_WIN) n = out_name(e->win, buffer, size);
  if (platform == FONT_PLATFORM_MAC) n = out_name(e->mac, buffer, size);
  unlock_names();
  return n;
}

// Returns the platform's own name if the entry has one; otherwise maps the other platform's name
// and stores the result in the entry. A call that looks like a mere query can therefore change the
// table.
int tfn_get_name(int number, int platform, char* buffer, int size) {
  out_name("", buffer, size);
  NameEntry* e = name_entry(number);
  if (!e) return 0;
  if (platform != FONT_PLATFORM_WIN && platform != FONT_PLATFORM_MAC) {
    unlock_names();
    return 0;
  }
  const char* own = platform == FONT_PLATFORM_WIN ? e->win : e->mac;
  const char* other = platform == FONT_PLATFORM_WIN ? e->mac : e->win;
  if (own[0]) {
    int n = out_name(own, buffer, size);
    unlock_names();
    return n;
  }
  if (!other[0] || !fmap_loaded()) {
    unlock_names();
    return 0;
  }
  // The source name is copied so that the entry can be unlocked while the font map works.
  char source[32];
  copy_name(source, other);
  unlock_names();
  char mapped[32] = {};
  int32_t mapped_size = 0;
  int translate = 1;
  int from = platform == FONT_PLATFORM_WIN ? FONT_PLATFORM_MAC : FONT_PLATFORM_WIN;
  fmap_map_font(mapped, sizeof mapped, &mapped_size, &translate, platform, source, 0, from);
  // The earlier pointer ended with its lock, so the entry has to be fetched again.
  e = name_entry(number);
  if (!e) return 0;
  // The entry is marked as mapped and its translate flag follows the map's answer, even when no
  // name came back.
  e->flags = static_cast<uint16_t>((e->flags | TFN_MAPPED) & ~TFN_TRANSLATE);
  if (translate) e->flags |= TFN_TRANSLATE;
  unlock_names();
  // Once stored, the name is found directly next time. The 0 keeps the flags set just above; an
  // empty result is not stored, so the map is asked again on the next call.
  if (mapped[0]) tfn_set_name(number, platform, mapped, 0);
  return out_name(mapped, buffer, size);
}

uint16_t tfn_entry_flags(int number) {
  NameEntry* e = name_entry(number);
  if (!e) return 0;
  uint16_t f = e->flags;
  unlock_names();
  return f;
}

// The name is fetched only for its side effect: it settles the mapped and translate flags of an
// entry without a Windows name.
uint16_t tfn_flags(int number) {
  char name[32];
  tfn_get_name(number, FONT_PLATFORM_WIN, name, sizeof name);
  return tfn_entry_flags(number);
}

int tfn_count() {
  return wbs_is_valid(&g_names) ? static_cast<int>(wbs_count(&g_names)) : 0;
}

int tfn_find(int platform, const char* name) {
  if (!wbs_is_valid(&g_names) || !name) return 0;
  int count = tfn_count();
  // Fills in missing Windows names first, so an entry known only by its Mac name can be found by
  // its mapped Windows name. There is no such step for missing Mac names.
  for (int i = 1; i <= count; ++i) tfn_flags(i);
  char want[32];
  // Cut like the stored names, so that a name longer than 31 characters still matches its own
  // entry.
  copy_name(want, name);
  uint32_t hash = hash_name_nocase(want);
  for (int i = 1; i <= count; ++i) {
    NameEntry* e = name_entry(i);
    const char* have = platform == FONT_PLATFORM_MAC ? e->mac : e->win;
    uint32_t h = platform == FONT_PLATFORM_MAC ? e->mac_hash : e->win_hash;
    // An empty name never matches. The hash sorts out most entries before the slower comparison,
    // which then decides.
    bool same = have[0] && h == hash && str_compare_nocase_plain(have, want) == 0;
    unlock_names();
    if (same) return i;
  }
  return 0;
}

// Clears the old counts first, so calling it repeatedly does not add them up.
void tfn_count_uses() {
  int count = tfn_count();
  for (int i = 1; i <= count; ++i) {
    NameEntry* e = name_entry(i);
    e->uses = 0;
    e->referenced = 0;
    unlock_names();
  }
  ts_visit_font_uses(visit_use, nullptr);
}

int tfn_use_count(int number) {
  NameEntry* e = name_entry(number);
  if (!e) return 0;
  int n = e->uses;
  unlock_names();
  return n;
}

// Start with 0, which also takes a fresh count, then pass back each result until 0 returns. With
// use counts 0, 2, 0, 1 the calls give 2, 4 and 0. Later steps rely on the count taken at the
// start.
int tfn_next_used(int number) {
  if (number == 0) tfn_count_uses();
  for (int i = number + 1; i <= tfn_count(); ++i)
    if (tfn_use_count(i) >= 1) return i;
  return 0;
}

void tfn_keep_platform_all(int platform) {
  int count = tfn_count();
  for (int i = 1; i <= count; ++i) {
    NameEntry* e = name_entry(i);
    if (platform == FONT_PLATFORM_MAC && e->mac[0]) {
      std::memset(e->win, 0, sizeof e->win);
      e->win_hash = 0;
      e->flags = TFN_FROM_MAC;
    } else if (platform == FONT_PLATFORM_WIN && e->win[0]) {
      std::memset(e->mac, 0, sizeof e->mac);
      e->mac_hash = 0;
      e->flags = TFN_FROM_WIN;
    } else {
      // The entry has no name on the wanted platform, so its other name stays, or the font would
      // be left nameless. Only the marks of an earlier mapping go.
      e->flags = static_cast<uint16_t>(e->flags & ~(TFN_TRANSLATE | TFN_MAPPED));
    }
    unlock_names();
  }
}

// Writes a header of marker, version, count and entry size, then for each entry the Mac name at 0,
// the Windows name at 32 and the flags at 64. The hashes and use counts are not stored.
int tfn_write(FlexBuffer* buffer) {
  int count = tfn_count();
  uint8_t header[TFN_STORED_HEADER] = {};
  le_put16(header, TFN_STORED_MARKER);
  le_put16(header + 2, 1);
  le_put16(header + 4, static_cast<uint16_t>(count));
  le_put16(header + 6, TFN_STORED_ENTRY);
  int ok = flex_append(buffer, header, sizeof header);
  for (int i = 1; i <= count; ++i) {
    NameEntry* e = name_entry(i);
    // An entry without an origin counts as a Windows font; this changes the table itself, not only
    // the stored copy.
    if (!(e->flags & (TFN_FROM_MAC | TFN_FROM_WIN))) e->flags |= TFN_FROM_WIN;
    uint8_t rec[TFN_STORED_ENTRY] = {};
    std::memcpy(rec, e->mac, 32);
    std::memcpy(rec + 32, e->win, 32);
    le_put16(rec + 64, e->flags);
    unlock_names();
    // The append stands before "&& ok" so that it still runs after an earlier failure, which the
    // result remembers.
    ok = flex_append(buffer, rec, sizeof rec) && ok;
  }
  return ok;
}

// Brings stored entry n into the table and returns its number there, which can differ from n.
// Callers must use the returned number from then on; 0 means the entry could not be read or added.
int tfn_read_entry(int n, const uint8_t* block, size_t size) {
  NameForm f;
  if (n <= 0 || !block || !name_form(block, size, &f)) return 0;
  if (static_cast<uint32_t>(n) > f.count) return 0;
  // Entry 3 starts two whole entries behind the header. The check below needs 64 bytes for the two
  // names, or 66 where flags follow them.
  size_t at = f.header + static_cast<size_t>(n - 1) * f.entry;
  size_t need = f.version == 1 ? 66 : 64;
  if (at + need > size) return 0;
  char mac[32], win[32];
  copy_name(mac, reinterpret_cast<const char*>(block + at));
  copy_name(win, reinterpret_cast<const char*>(block + at + 32));
  uint16_t flags = f.version == 1 ? le_get16(block + at + 64) : 0;
  const char* name;
  const char* other;
  int platform;
  // The Windows name leads if there is one; a record with only a Mac name is entered as a Mac
  // font, whatever its stored flags say.
  if (win[0]) {
    name = win;
    other = mac;
    platform = FONT_PLATFORM_WIN;
  } else {
    name = mac;
    other = win;
    platform = FONT_PLATFORM_MAC;
    flags = TFN_FROM_MAC;
  }
  // A font already in the table is used as it stands; the stored second name and flags are then
  // ignored.
  int found = tfn_find(platform, name);
  if (found) return found;
  int added = tfn_add(name, platform);
  if (!added) return 0;
  // The second name goes in along with the flags. The older form has none, and the 0 then keeps
  // the origin that tfn_add set.
  if (other[0])
    tfn_set_name(added, platform == FONT_PLATFORM_WIN ? FONT_PLATFORM_MAC : FONT_PLATFORM_WIN, other, flags);
  else
    tfn_set_flags(added, flags);
  return added;
}

int tfn_swap(uint8_t* b, size_t size, int direction) {
  if (!b || size < 4) return 0;
  // The marker is tested as it stands for both directions and is never swapped. Without it only
  // the two header words change, as the older entries are plain text.
  if (le_get16(b) != TFN_STORED_MARKER) {
    swap16(b);
    swap16(b + 2);
    return 1;
  }
  if (size < TFN_STORED_HEADER) return 0;
  // The count must be read in the order the bytes have now: the other order for direction 1, this
  // machine's otherwise.
  uint32_t count = read16(b + 4, direction == 1);
  size_t entries = (size - TFN_STORED_HEADER) / TFN_STORED_ENTRY;
  // Refused before the first swap, so a block that fails here is left untouched.
  if (count > entries) return 0;
  swap16(b + 2);
  swap16(b + 4);
  swap16(b + 6);
  // The names are bytes and have no order; only the flags word behind them is swapped.
  for (uint32_t i = 0; i < count; ++i) swap16(b + TFN_STORED_HEADER + i * TFN_STORED_ENTRY + 64);
  return 1;
}

void tfn_free() {
  wbs_free(&g_names);
  // Back to the unmade state, from which the next tfn_add creates the array again.
  g_names = HandleArray{};
}

// ---- Font table ----

int tft_append(int font_name, const TextStyle* style) {
  if (!wbs_is_valid(&g_fonts) && !wbs_create(&g_fonts, sizeof(FontEntry), nullptr)) return 0;
  FontEntry e{};
  e.style = *style;
  e.font_name = static_cast<int16_t>(font_name);
  return static_cast<int>(wbs_append(&g_fonts, &e));
}

// Builds the style from the Windows face, which tfn_get_name may first have to map from the Mac
// name.
int tft_add_font(int font_name, int16_t points) {
  TextStyle s;
  font_style_init(&s);
  char face[32];
  tfn_get_name(font_name, FONT_PLATFORM_WIN, face, sizeof face);
  font_set_face_and_size(&s, face, points);
  return tft_append(font_name, &s);
}

int tft_count() {
  return wbs_is_valid(&g_fonts) ? static_cast<int>(wbs_count(&g_fonts)) : 0;
}

int tft_find(int font_name, int16_t points) {
  for (int i = 1; i <= tft_count(); ++i) {
    FontEntry* e = font_entry(i);
    bool match = e->font_name == font_name && font_style_point_size(&e->style) == points;
    unlock_fonts();
    if (match) return i;
  }
  return 0;
}

// Compares the Mac size field, where tft_find compares the point size; tft_read_entry picks
// between them by the kind of stored record.
int tft_find_mac(int font_name, int16_t mac_size) {
  for (int i = 1; i <= tft_count(); ++i) {
    FontEntry* e = font_entry(i);
    bool match = e->font_name == font_name && e->style.mac.size == mac_size;
    unlock_fonts();
    if (match) return i;
  }
  return 0;
}

int tft_size(int number, int platform) {
  FontEntry* e = font_entry(number);
  if (!e) return 0;
  int size = platform == FONT_PLATFORM_WIN ? e->style.win.point_size : e->style.mac.size;
  unlock_fonts();
  return size;
}

// Start with 0; a result of 0 ends the walk.
int tft_next(int number) {
  return number + 1 <= tft_count() ? number + 1 : 0;
}

int tft_font_name(int number) {
  FontEntry* e = font_entry(number);
  if (!e) return 0;
  int f = e->font_name;
  unlock_fonts();
  return f;
}

int16_t tft_flags(int number) {
  FontEntry* e = font_entry(number);
  if (!e) return 0;
  int16_t f = e->style.flags;
  unlock_fonts();
  return f;
}

// The entry stays locked while the caller uses the style, and tft_unlock with the same number must
// follow. Null means nothing was locked.
TextStyle* tft_lock_entry(int number) {
  FontEntry* e = font_entry(number);
  return e ? &e->style : nullptr;
}

void tft_unlock(int number) {
  // The same range test as in font_entry, so a number that locked nothing unlocks nothing.
  if (number >= 1 && number <= tft_count()) unlock_fonts();
}

void tft_keep_platform_all(int platform) {
  for (int i = 1; i <= tft_count(); ++i) {
    FontEntry* e = font_entry(i);
    font_style_keep_platform(&e->style, platform);
    unlock_fonts();
  }
}

int tft_write(FlexBuffer* buffer) {
  uint8_t header[4];
  le_put16(header, static_cast<uint16_t>(tft_count()));
  le_put16(header + 2, TFT_STORED_ENTRY);
  int ok = flex_append(buffer, header, sizeof header);
  for (int i = 1; i <= tft_count(); ++i) {
    FontEntry* e = font_entry(i);
    uint8_t number[2];
    le_put16(number, static_cast<uint16_t>(e->font_name));
    // Works on a copy so that the lock is gone before the buffer grows.
    TextStyle copy = e->style;
    unlock_fonts();
    ok = flex_append(buffer, number, sizeof number) && ok;
    font_style_to_stored(&copy, buffer);
  }
  return ok;
}

// The font name number inside the record is skipped: the caller passes the number valid in the
// present table, as tfn_read_entry returned numbers may differ from the stored ones.
int tft_read_entry(const uint8_t* block, size_t size, int n, int font_name) {
  if (!block || size < 4 || n <= 0) return 0;
  uint32_t count = le_get16(block);
  size_t stride = le_get16(block + 2);
  if (static_cast<uint32_t>(n) > count || stride < 2) return 0;
  // Entries lie at the header's stride: with a stride of 50, entry 3 starts at 4 + 2 * 50 = 104,
  // and its style 2 bytes later.
  size_t at = 4 + static_cast<size_t>(n - 1) * stride;
  if (at + 2 > size) return 0;
  const uint8_t* rec = block + at + 2;
  size_t room = size - at - 2;
  int is_mac = 0;
  int32_t points = font_stored_point_size(rec, room, &is_mac);
  if (!font_stored_version_ok(rec, room) || room < font_stored_size(le_get16(rec))) return 0;
  // The size is compared on the platform the record was made for, so a font already present is
  // reused instead of added twice.
  int found = is_mac ? tft_find_mac(font_name, static_cast<int16_t>(points))
                     : tft_find(font_name, static_cast<int16_t>(points));
  if (found) return found;
  TextStyle s;
  font_style_init(&s);
  if (!font_style_from_stored(rec, room, font_name, &s)) return 0;
  // A style that names no platform counts as a Windows one.
  if (!(s.flags & (FONT_FLAG_MAC | FONT_FLAG_WIN))) s.flags |= FONT_FLAG_WIN;
  return tft_append(font_name, &s);
}

int tft_swap(uint8_t* b, size_t size, int direction) {
  if (!b || size < 4) return 0;
  uint32_t count = read16(b, direction == 1);
  if (direction == 1) {
    swap16(b);
    swap16(b + 2);
  }
  size_t at = 4;
  for (uint32_t i = 0; i < count && at + 2 <= size; ++i) {
    swap16(b + at);
    uint8_t* rec = b + at + 2;
    size_t room = size - at - 2;
    // The version must be read before the record is swapped, in the order its bytes have now; it
    // gives the record's length and so the place of the next entry.
    int v = direction == 1 ? read16(rec, 1) : le_get16(rec);
    font_swap_stored(rec, room, direction);
    at += 2 + font_stored_size(v);
  }
  // When writing, the header is turned last, after the entries.
  if (direction == 0) {
    swap16(b);
    swap16(b + 2);
  }
  return 1;
}

void tft_free() {
  wbs_free(&g_fonts);
  g_fonts = HandleArray{};
}
