// Operations over text styles: merging, comparing, matching, copying between
// files, stored styles brought in, names and descriptions, the fonts of
// styles, and the bookkeeping of references, change marks and font uses.
#include "text/tsmatch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "display/cursfile.h"
#include "display/pending.h"
#include "engine/exentry.h"
#include "frame/le.h"
#include "frame/str.h"
#include "shell/pending.h"
#include "shell/therm_w.h"
#include "store/backref.h"
#include "store/ndgroup.h"
#include "store/ref.h"
#include "text/font.h"
#include "text/fonttab.h"
#include "text/pending.h"
#include "win/gdi.h"
#include "win/kernel.h"

namespace {

// Works on the style slots that the style table keeps per file. Most functions take a copy of a
// slot through copy_of, so the table lock is not held while they compare or call elsewhere;
// changes go through a short lock of the slot itself. Copying and reading stored styles share one
// path: fill a new slot, let ts_match_style look for an equivalent, and release the new slot if
// one is found. Changes are marked on the style and on its file's table, and ts_reformat_changed
// turns the marks into a set of icons to reformat and clears them on success.
constexpr int kWords = 7324;  // the description words, + offset
// Offsets 1 to 10, not named here, are five on/off pairs that ts_describe_style works out from the
// style bit.
constexpr int kWordDefault = 0, kWordSuperscript = 11, kWordSubscript = 12, kWordColor = 13, kWordWhite = 14,
              kWordBlack = 15, kWordFormat = 16, kWordSeparator = 18;
constexpr int kTextLinkTitle = 7760;
constexpr int kTextPastedStyle = 7761;
// The reference kind under which uses of a style are looked up, together with the file and the
// style number.
constexpr int16_t kRefStyle = 4;

// A copy of a slot, with the table lock released at once; tab stops are
// the slot's own block (not copied).
bool copy_of(int style, int file, StyleSlot* out) {
  // For a missing style the output is left untouched, so callers either test the result or start
  // from an empty slot.
  if (!ts_style_exists(style, file)) return false;
  StyleSlot* s = ts_lock_slot(style, file);
  *out = *s;
  ts_unlock(file);
  return true;
}

win::HGLOBAL copy_tabs(const StyleSlot* s) {
  // Null means no tab stops as well as no memory; callers set the tab count to 0 in both cases,
  // which keeps count and block in agreement.
  if (!s->tabs || s->tab_count == 0) return nullptr;
  const uint32_t bytes = s->tab_count * 4u;
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes);
  if (!h) return nullptr;
  std::memcpy(win::GlobalLock(h), win::GlobalLock(s->tabs), bytes);
  win::GlobalUnlock(s->tabs);
  win::GlobalUnlock(h);
  return h;
}

// Copies each attribute that the source's mask sets.
void merge_slots(const StyleSlot* src, StyleSlot* t) {
  const uint32_t m = src->mask;
  // A font record stands for a face and size together. If the source sets only one of them, the
  // target's record no longer fits and is zeroed, and ts_style_font_record finds the right one
  // when next asked.
  if ((m & TS_FONT) && (m & TS_SIZE))
    t->font_record = src->font_record;
  else if (m & (TS_FONT | TS_SIZE))
    t->font_record = 0;
  if (m & TS_FONT) t->font_name = src->font_name;
  if (m & TS_SIZE) t->point_size = src->point_size;
  if (m & TS_TRIGGER) t->trigger = src->trigger;
  if (m & TS_NUMBER_FORMAT) t->number_format = src->number_format;
  if (m & TS_COLOR) t->color = src->color;
  if (m & TS_ALIGNMENT) t->alignment = src->alignment;
  if (m & TS_INDENT) t->indent = src->indent;
  if (m & TS_LEFT_MARGIN) t->left_margin = src->left_margin;
  if (m & TS_RIGHT_MARGIN) t->right_margin = src->right_margin;
  if (m & TS_CURSOR) t->cursor = src->cursor;
  if (m & TS_ICON) t->icon = src->icon;
  // Equal handles mean that a style is merged into itself; freeing the target's block would then
  // destroy the very tabs to be copied.
  if ((m & TS_TABS) && t->tabs != src->tabs) {
    if (t->tabs) win::GlobalFree(t->tabs);
    t->tabs = copy_tabs(src);
    t->tab_count = t->tabs ? src->tab_count : 0;
  }
  // Bits under the source's mask come from the source, the others stay: mask 3, source bits 1 and
  // target bits 6 give 1 | 4 = 5.
  t->style_bits = static_cast<uint16_t>((src->style_bits & m) | (t->style_bits & ~m));
  t->mask |= m;
}

bool names_equal(const char* a, const char* b) {
  return str_compare_nocase(a, b) == 0;
}

}  // namespace

// ---- Merging and comparing ----

void ts_merge_style(int source, int target, int file) {
  StyleSlot src{};
  // The source is copied out before the target is locked, so only one slot is locked at a time.
  // The copy's tab handle still belongs to the source slot and must not be freed.
  if (!copy_of(source, file, &src) || !ts_style_exists(target, file)) return;
  StyleSlot* t = ts_lock_slot(target, file);
  merge_slots(&src, t);
  ts_unlock(file);
}

void ts_merge_list(KeySet styles, int target, int file) {
  // Order matters: where two styles set the same attribute, the later one wins.
  for (int i = 1; i <= set_entry_count(styles); ++i) ts_merge_style(set16_get(styles, i), target, file);
}

bool ts_tabs_equal(const StyleSlot* a, const StyleSlot* b) {
  if (a->tab_count != b->tab_count) return false;
  // With no tab stops the handles do not matter, so a slot that kept an unused block equals one
  // without.
  if (a->tab_count == 0) return true;
  if (!a->tabs || !b->tabs) return a->tabs == b->tabs;
  const bool same = std::memcmp(win::GlobalLock(a->tabs), win::GlobalLock(b->tabs), a->tab_count * 4u) == 0;
  win::GlobalUnlock(a->tabs);
  win::GlobalUnlock(b->tabs);
  return same;
}

uint32_t ts_compare_slots(const StyleSlot* l, const StyleSlot* r) {
  // An attribute set on one side only is a difference, and one set on neither side is ignored
  // whatever its field holds. Masks of font and size against font alone, with the same font, give
  // just TS_SIZE. Names, kinds, flags and font records are not compared.
  uint32_t diff = l->mask ^ r->mask;
  const uint32_t both = l->mask & r->mask;
  auto differ = [&](uint32_t bit, bool unequal) {
    if ((both & bit) && unequal) diff |= bit;
  };
  differ(TS_FONT, l->font_name != r->font_name);
  differ(TS_SIZE, l->point_size != r->point_size);
  differ(TS_TRIGGER, l->trigger != r->trigger);
  differ(TS_NUMBER_FORMAT, l->number_format != r->number_format);
  differ(TS_COLOR, l->color != r->color);
  differ(TS_ALIGNMENT, l->alignment != r->alignment);
  differ(TS_INDENT, l->indent != r->indent);
  differ(TS_LEFT_MARGIN, l->left_margin != r->left_margin);
  differ(TS_RIGHT_MARGIN, l->right_margin != r->right_margin);
  differ(TS_CURSOR, l->cursor != r->cursor);
  differ(TS_TABS, !ts_tabs_equal(l, r));
  differ(TS_ICON, l->icon != r->icon);
  diff |= both & TS_STYLE_BITS & (l->style_bits ^ r->style_bits);
  return diff;
}

uint32_t ts_compare_styles(int a, int file_a, int b, int file_b) {
  StyleSlot l, r{};
  // A missing style differs in every bit, so it cannot pass for equal even where the caller
  // ignores the icon bit.
  if (!copy_of(a, file_a, &l) || !copy_of(b, file_b, &r)) return 0xFFFFFFFFu;
  uint32_t diff = ts_compare_slots(&l, &r);
  // Icon numbers of different files name different icons: not a difference.
  if (file_a != file_b && (l.mask & TS_ICON) && (r.mask & TS_ICON)) diff &= ~TS_ICON;
  return diff;
}

// ---- Matching ----

int ts_find_equal(int style, int file) {
  StyleSlot s{};
  if (!copy_of(style, file, &s)) return 0;
  const int button = ts_button_style(file);
  for (int n = ts_next_style(0, file); n; n = ts_next_style(n, file)) {
    // The style itself would always match, and the button style is never offered as a substitute.
    if (n == style || n == button) continue;
    StyleSlot o{};
    copy_of(n, file, &o);
    // Styles being edited are passed over, as their attributes may still change. Unequal masks
    // could not compare equal anyway, so testing them here just saves the full comparison.
    if ((o.flags & TS_EDIT) || o.kind != s.kind || o.mask != s.mask) continue;
    if (ts_compare_slots(&s, &o) == 0) return n;
  }
  return 0;
}

int ts_find_by_name(int file, const char* name, int skip) {
  if (!name) return 0;
  char word[64];
  str_load_resource(word, sizeof word, kWords, kWordDefault);
  // The word for the default style always means style 1, whatever skip says, so a defined style of
  // that name is never the one found.
  if (names_equal(name, word)) return 1;
  for (int n = ts_next_style(0, file); n; n = ts_next_style(n, file)) {
    if (n == skip) continue;
    StyleSlot o{};
    copy_of(n, file, &o);
    // Only defined styles own their names; other kinds may carry the same text without a clash.
    if (o.kind == TS_KIND_DEFINED && names_equal(o.name, name)) return n;
  }
  return 0;
}

void ts_next_name(char* name, int size) {
  if (!name || size < 2) return;
  if (!name[0]) str_load_resource(name, size, kTextPastedStyle, 0);
  // The digits at the end, found by character so that the trail byte of a
  // double-byte character is never taken for one.
  const char* digits = nullptr;
  for (const char* p = name; *p; p = str_next_char(p)) {
    const bool digit = str_is_single_byte(p) && *p >= '0' && *p <= '9';
    if (digit && !digits) digits = p;
    // Any other character ends the run, so that only digits at the very end count: for A1b2 the
    // number is 2, not 1.
    if (!digit) digits = nullptr;
  }
  long n = 0;
  size_t cut = std::strlen(name);
  if (digits) {
    cut = static_cast<size_t>(digits - name);
    // Reading stops once n has reached 100000000, so n is at most 999999999 and n + 1 still fits a
    // 32-bit long.
    for (const char* p = digits; *p && n < 100000000; ++p) n = n * 10 + (*p - '0');
  }
  char number[16];
  // A name without a number, or with 0, goes on with 2: Note gives Note2, Note9 gives Note10, and
  // Note007 loses its zeros and gives Note8.
  std::snprintf(number, sizeof number, "%ld", n > 0 ? n + 1 : 2);
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t digits_length = std::strlen(number);
  // The number always fits: the rest is cut first, on a character boundary.
  if (cut + digits_length > room) {
    // For a buffer of 8 bytes, Chapter fills all 7 places; the number 2 needs one, so 6 bytes are
    // kept and the name becomes Chapte2.
    size_t keep = room > digits_length ? room - digits_length : 0;
    cut = static_cast<size_t>(str_prefix_bytes(name, static_cast<int>(keep) + 1));
  }
  name[cut] = 0;
  str_copy_bounded(name + cut, number, static_cast<int>(room - cut + 1));
}

int ts_match_style(int style, int file, int mode) {
  StyleSlot s{};
  if (!copy_of(style, file, &s)) return 0;
  // Unnamed styles are matched by their attributes alone, whatever the mode.
  if (s.kind != TS_KIND_DEFINED) return ts_find_equal(style, file);
  int other = ts_find_by_name(file, s.name, style);
  if (!other) return 0;
  // Mode 1 trusts the name: the style found is used even if its attributes differ.
  if (mode == 1) return other;
  // Under the same name, a difference in the icon alone does not make a different style.
  if ((ts_compare_styles(other, file, style, file) & ~TS_ICON) == 0) return other;
  char name[TS_NAME_SIZE];
  std::memcpy(name, s.name, sizeof name);
  // Each round changes the name, and no more names than styles can clash.
  for (int round = 0; round <= ts_slot_count(file) + 1; ++round) {
    ts_next_name(name, sizeof name);
    other = ts_find_by_name(file, name, style);
    if (!other) {
      // The style keeps its attributes but takes the first free name. If Note clashes with a
      // different Note and there is no Note2, it becomes Note2 and 0 tells the caller to keep it;
      // an equal Note2 would be returned instead.
      ts_set_name(style, file, name);
      return 0;
    }
    if ((ts_compare_styles(other, file, style, file) & ~TS_ICON) == 0) return other;
  }
  return 0;
}

bool ts_defined_styles_conflict(int source, int target) {
  for (int n = ts_next_style(1, source); n; n = ts_next_style(n, source)) {
    StyleSlot s{};
    copy_of(n, source, &s);
    if (s.kind != TS_KIND_DEFINED) continue;
    const int other = ts_find_by_name(target, s.name, 0);
    // Equal names with equal attributes are no conflict, as the target's style can stand in.
    // Nothing is changed in either file.
    if (other && ts_compare_styles(n, source, other, target) != 0) return true;
  }
  return false;
}

int ts_copy_style(int style, int source, int target, int mode, bool* made_new) {
  if (made_new) *made_new = false;
  StyleSlot s{};
  if (style <= 0 || !copy_of(style, source, &s)) return 0;
  // The kind given here is only a placeholder, overwritten with the rest of the slot by the
  // assignment below.
  const int n = ts_new_style(TS_KIND_EDIT_CHAR, target);
  if (!n) return 0;
  StyleSlot* t = ts_lock_slot(n, target);
  *t = s;
  // After the assignment both slots hold the same tab block; the new one needs its own, or
  // changing or freeing the tabs of one style would hit the other.
  t->tabs = copy_tabs(&s);
  if (!t->tabs) t->tab_count = 0;
  ts_unlock(target);
  int result = n;
  // Mode 0 keeps the new slot without looking for an equivalent. Otherwise a match releases the
  // new slot and its number is returned, and made_new is set only when no match turns up.
  if (mode != 0) {
    if (int r = ts_match_style(n, target, mode)) {
      ts_release_style(n, target);
      result = r;
    } else if (made_new) {
      *made_new = true;
    }
  }
  if (s.mask & TS_CURSOR) {
    // A file's own cursor goes with the style into another file; within the
    // file the number stands as it is.
    const CursorRef ref = curs_ref_from_number(source, s.cursor);
    const int cursor = source == target ? s.cursor : curs_copy_to_file(ref.kind, ref.value, source, target);
    // The cursor is settled last because the result may be a style that was already in the target;
    // it is written only if it differs.
    if (cursor != ts_style_cursor(result, target)) ts_set_cursor(result, target, cursor);
  }
  if (s.flags & TS_KEEP) ts_set_keep(result, target, true);
  return result;
}

KeySet ts_merge_record(const uint8_t* r, size_t size, int file) {
  if (!r || size < TS_HEADER_SIZE || le_get16(r) != TS_VERSION || !ts_table_exists(file)) return nullptr;
  KeySet map = set_create();
  if (!map) return nullptr;
  const uint16_t count = le_get16(r + 2);
  const uint64_t offset = le_get32(r + 6), names = le_get32(r + 10), fonts = le_get32(r + 14);
  // The entries end at offset, followed by the font block and then the name block. The sum is
  // taken in 64 bits, so large stored sizes cannot wrap round and pass. If it does not fit,
  // entries are still read, up to the end of the record, but without names and fonts.
  const bool sound = offset >= TS_HEADER_SIZE && offset + fonts + names <= size;
  const size_t end = sound ? static_cast<size_t>(offset) : size;
  const uint8_t* font_block = sound ? r + offset : nullptr;
  const uint8_t* name_block = sound ? r + offset + fonts : nullptr;
  size_t at = TS_HEADER_SIZE;
  for (int i = 0; i < count; ++i) {
    // The fixed part of an entry must fit before its word at 30 can be read; that word adds two
    // bytes per unit, so 3 makes the entry 6 bytes longer.
    if (at + TS_ENTRY_SIZE > end) break;
    const size_t length = TS_ENTRY_SIZE + 2u * le_get16(r + at + 30);
    const int stored = static_cast<int16_t>(le_get16(r + at));
    if (at + length > end || stored <= 0) break;
    const int n = ts_new_style(TS_KIND_EDIT_CHAR, file);
    if (!n) break;
    StyleSlot s{};
    const int e = ts_slot_from_stored(r + at, length, font_block, sound ? static_cast<size_t>(fonts) : 0,
                                      name_block, sound ? static_cast<size_t>(names) : 0, &s, file);
    StyleSlot* t = ts_lock_slot(n, file);
    *t = s;
    ts_unlock(file);
    // A bad entry ends the reading but not the call: the styles read before it stay, and the map
    // returned covers just those.
    if (e) {
      ts_release_style(n, file);
      break;
    }
    int used = n;
    if (int m = ts_match_style(n, file, 2)) {
      ts_release_style(n, file);
      used = m;
    } else if (s.flags & (TS_CHANGED1 | TS_CHANGED2)) {
      // ts_reformat_changed skips tables without this flag, so marks that come in with a stored
      // style would go unnoticed without it.
      ts_set_table_flags(file, ts_table_flags(file) | 1);
    }
    // The map leads from the number in the record to the style now used for it, be it new or
    // matched.
    set32_put(map, stored, used);
    at += length;
  }
  return map;
}

int ts_map_get(KeySet map, int stored) {
  // A stored number with no place in the map gives 0, no style, just as a null map does.
  if (!map || stored <= 0 || stored > set_entry_count(map)) return 0;
  return set32_get(map, stored);
}

// ---- Names and descriptions ----

int ts_style_name(int style, int file, char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = 0;
  StyleSlot s{};
  if (!copy_of(style, file, &s)) return 0;
  if (style == 1) return str_load_resource(buffer, size, kWords, kWordDefault);
  // Kinds in this range have names of their own; the others are described by their attributes.
  if (s.kind >= TS_KIND_PROGRAM && s.kind <= TS_KIND_EDIT_PARAGRAPH)
    return str_copy_bounded(buffer, s.name, size), static_cast<int>(std::strlen(buffer));
  return ts_describe_style(&s, buffer, size);
}

int ts_describe_style(const StyleSlot* s, char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = 0;
  if (!s) return 0;
  std::string out;
  char word[64];
  auto add = [&](const char* text) {
    out += text;
    // A separator follows each part, and the last one is cut off at the end, so no part needs to
    // know whether another comes after it.
    str_load_resource(word, sizeof word, kWords, kWordSeparator);
    out += word;
  };
  auto add_word = [&](int offset) {
    str_load_resource(word, sizeof word, kWords, offset);
    add(std::string(word).c_str());
  };
  const uint32_t m = s->mask;
  if ((m & TS_FONT) && s->font_name) {
    char face[64];
    tfn_get_name(s->font_name, FONT_PLATFORM_WIN, face, sizeof face);
    add(face);
  }
  if (m & TS_SIZE) add(std::to_string(s->point_size).c_str());
  for (int b = 0; b < 5; ++b) {
    const uint32_t bit = 1u << b;
    // Each bit has a word for on and one for off: bit 0 gives offset 1 when on and 2 when off, bit
    // 4 gives 9 or 10. A bit outside the mask is not mentioned.
    if (m & bit) add_word(1 + 2 * b + ((s->style_bits & bit) ? 0 : 1));
  }
  // Superscript and subscript have no word for off, so a style that sets them to off shows nothing
  // here.
  if ((m & TS_SUPERSCRIPT) && (s->style_bits & TS_SUPERSCRIPT)) add_word(kWordSuperscript);
  if ((m & TS_SUBSCRIPT) && (s->style_bits & TS_SUBSCRIPT)) add_word(kWordSubscript);
  if (m & TS_COLOR) {
    // The top byte is dropped, so that it cannot keep black or white from being recognized.
    const uint32_t c = s->color & 0xFFFFFFu;
    add_word(c == 0 ? kWordBlack : c == 0xFFFFFFu ? kWordWhite : kWordColor);
  }
  if (m & TS_NUMBER_FORMAT) add_word(kWordFormat);
  str_load_resource(word, sizeof word, kWords, kWordSeparator);
  const size_t separator = std::strlen(word);
  if (out.size() >= separator) out.resize(out.size() - separator);
  str_copy_bounded(buffer, out.c_str(), size);
  return static_cast<int>(std::strlen(buffer));
}

int ts_link_title(IconId icon, char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  const int file = nd_id_file(icon);
  const int number = nd_id_number(icon);
  char name[TS_NAME_SIZE] = {};
  for (int n = ts_next_style(0, file); n; n = ts_next_style(n, file)) {
    StyleSlot s{};
    copy_of(n, file, &s);
    // The first defined style linking to the icon gives the name; with none the name stays empty
    // and the title is made without it.
    if (s.kind == TS_KIND_DEFINED && (s.mask & TS_ICON) && s.icon == number) {
      std::memcpy(name, s.name, sizeof name);
      break;
    }
  }
  char format[64];
  str_load_resource(format, sizeof format, kTextLinkTitle, 0);
  // The format is the program's own text with one %s.
  std::string title = format;
  // The name is put in by replacement, not by a formatting call, so a percent sign in it is plain
  // text.
  const size_t at = title.find("%s");
  if (at != std::string::npos) title.replace(at, 2, name);
  str_copy_bounded(buffer, title.c_str(), size);
  return static_cast<int>(std::strlen(buffer));
}

// ---- Fonts of styles ----

int ts_style_font_name_number(int style, int file) {
  StyleSlot s{};
  if (!copy_of(style, file, &s)) return 0;
  return (s.mask & TS_FONT) ? s.font_name : 0;
}

// Writes the record, and perhaps the size, back into the slot passed, so a caller that wants to
// keep them must pass the locked slot and not a copy.
int ts_resolve_font(StyleSlot* s) {
  int points = s->point_size;
  int record = tft_find(s->font_name, static_cast<int16_t>(points));
  if (!record && points == 0) {
    // A style without a size takes the smallest one, so that the size it
    // reads back with matches its font.
    points = 1;
    // The mask is not touched: the style still counts as having no size of its own.
    s->point_size = 1;
    record = tft_find(s->font_name, 1);
  }
  if (!record) record = tft_add_font(s->font_name, static_cast<int16_t>(points));
  s->font_record = static_cast<uint16_t>(record);
  return record;
}

int ts_style_font_record(int style, int file) {
  if (!ts_style_exists(style, file)) return 0;
  StyleSlot* s = ts_lock_slot(style, file);
  int record = 0;
  // The record is looked up only once and then kept in the slot; merge_slots zeroes it when face
  // or size changes. This query may therefore add a font to the table.
  if (s->mask & TS_FONT) record = s->font_record ? s->font_record : ts_resolve_font(s);
  ts_unlock(file);
  return record;
}

bool ts_style_maps_chars(int style, int file, bool fallback) {
  const int font = ts_style_font_name_number(style, file);
  // A style that sets no font has no say about translation, so the caller's fallback decides.
  if (!(ts_style_mask(style, file) & TS_FONT)) return fallback;
  return (tfn_flags(font) & TFN_TRANSLATE) != 0;
}

int ts_create_font(int style, int file, FontHandleRecord* out) {
  *out = FontHandleRecord{};
  const int record = ts_style_font_record(style, file);
  if (!record) return 0;
  TextStyle* entry = tft_lock_entry(record);
  if (!entry) return 0;
  // The style bits go into a copy, because the font table entry is shared by every style with this
  // face and size.
  TextStyle copy = *entry;
  tft_unlock(record);
  font_set_style_bits(&copy, static_cast<int16_t>(ts_style_bits(style, file)));
  return fontw_create_font(&copy, out);
}

void ts_text_out(win::HDC dc, int style, int file, int x, int y, const char* text, int length) {
  const win::COLORREF old = win::GetTextColor(dc);
  const uint32_t c = ts_style_color(style, file);
  // The color is stored with red in the high byte, the reverse of a COLORREF: 0xFF8000 becomes red
  // 255, green 128, blue 0.
  win::SetTextColor(dc, win::PALETTERGB(static_cast<win::BYTE>(c >> 16), static_cast<win::BYTE>(c >> 8),
                                        static_cast<win::BYTE>(c)));
  FontHandleRecord font, previous{};
  // If the style has no font or none can be made, the text is drawn with the font already selected
  // in the device context.
  const bool selected = ts_create_font(style, file, &font) && font.font;
  if (selected) fontw_select_font(&previous, dc, &font);
  fontw_text_out(dc, x, y, text, length);
  if (selected) {
    // The old font goes back first, since GDI must not be asked to delete a font that is still
    // selected.
    win::SelectObject(dc, previous.font);
    fontw_delete_font(&font);
  }
  win::SetTextColor(dc, old);
}

int ts_text_width(win::HDC dc, int style, int file, const char* text, int length) {
  FontHandleRecord font, previous{};
  // Selects the font just as ts_text_out does, so that the width measured is that of the text
  // drawn, the context's own font included when the style has none.
  const bool selected = ts_create_font(style, file, &font) && font.font;
  if (selected) fontw_select_font(&previous, dc, &font);
  const int width = fontw_text_width(dc, text, length);
  if (selected) {
    win::SelectObject(dc, previous.font);
    fontw_delete_font(&font);
  }
  return width;
}

namespace {

template <typename F>
int metric(int style, int file, F get) {
  const int record = ts_style_font_record(style, file);
  TextStyle* entry = record ? tft_lock_entry(record) : nullptr;
  // A style without a font measures 0, so callers have to take their line height from elsewhere.
  if (!entry) return 0;
  const int v = get(entry);
  tft_unlock(record);
  return v;
}

}  // namespace

int ts_style_ascent(int style, int file, int platform) {
  return metric(style, file, [&](TextStyle* t) { return font_style_ascent(t, platform); });
}
int ts_style_descent(int style, int file, int platform) {
  return metric(style, file, [&](TextStyle* t) { return font_style_descent(t, platform); });
}
int ts_style_leading(int style, int file, int platform) {
  return metric(style, file, [&](TextStyle* t) { return font_style_leading(t, platform); });
}

bool ts_font_record_in_use(int record, bool need_size) {
  int file = 1;
  for (int n = ts_next_style_any(0, &file); n; n = ts_next_style_any(n, &file)) {
    const uint32_t m = ts_style_mask(n, file);
    // With need_size, styles that leave the size open do not count as users of the record.
    if (!(m & TS_FONT) || (need_size && !(m & TS_SIZE))) continue;
    if (ts_style_font_record(n, file) == record) return true;
  }
  return false;
}

bool ts_font_name_in_use(int font_name) {
  int file = 1;
  // The font name must not be 0, as a style without a font also gives 0 and would match.
  for (int n = ts_next_style_any(0, &file); n; n = ts_next_style_any(n, &file))
    if (ts_style_font_name_number(n, file) == font_name) return true;
  return false;
}

void ts_visit_font_uses(void (*visit)(int, int, void*), void* context) {
  for (int f = 1; f < ND_FILE_COUNT; ++f) {
    for (int n = ts_next_style(0, f); n; n = ts_next_style(n, f)) {
      StyleSlot s{};
      copy_of(n, f, &s);
      if ((s.mask & TS_FONT) && s.font_name)
        visit(s.font_name, s.kind != TS_KIND_DEFINED && (s.flags & TS_REFERENCED), context);
    }
  }
}

// ---- References and change marks ----

namespace {

int count_refs(int style, int file) {
  RefRecord key{};
  ref_key_init_file(&key, kRefStyle, file, static_cast<int16_t>(style));
  return bk_count_referrers(&key);
}

void set_flag(int style, int file, uint16_t flag, bool on) {
  // A missing style is passed over silently, so callers need not test for it.
  if (StyleSlot* s = ts_style_exists(style, file) ? ts_lock_slot(style, file) : nullptr) {
    s->flags = static_cast<uint16_t>(on ? s->flags | flag : s->flags & ~flag);
    ts_unlock(file);
  }
}

// Link icons (children of icon 3) that no style in use links to any more.
void drop_stale_links(int file) {
  const IconId container = nd_make_id(file, 3);
  if (!nd_is_valid_icon(container)) return;
  IconId child = nd_first_child(container);
  while (child) {
    // The next sibling is fetched before the child may be freed, after which it could no longer be
    // asked.
    const IconId next = nd_next_sibling(child);
    bool linked = false;
    for (int n = ts_next_style(0, file); n && !linked; n = ts_next_style(n, file))
      linked = ts_style_icon(n, file) == nd_id_number(child);
    if (!linked) {
      bk_remove_icon_refs(child);
      nd_unlink_icon(child);
      nd_free_icon(child);
    }
    child = next;
  }
}

}  // namespace

void ts_mark_references(int file) {
  if (!ts_table_exists(file) || ex_entry_field_in_state2()) return;
  const int button = ts_button_style(file);
  // Styles 1 and 2 are never released here; style 2 just gets its flag below. The button style and
  // defined styles stay whether or not anything refers to them.
  for (int n = 3; n <= ts_slot_count(file); ++n) {
    if (!ts_style_exists(n, file) || n == button || ts_style_kind(n, file) == TS_KIND_DEFINED) continue;
    // Three outcomes: a referenced style is flagged, an unreferenced one marked to be kept loses
    // the flag, and any other is released.
    const bool referenced = count_refs(n, file) > 0;
    if (referenced)
      set_flag(n, file, TS_REFERENCED, true);
    else if (ts_style_keep(n, file))
      set_flag(n, file, TS_REFERENCED, false);
    else
      ts_release_style(n, file);
  }
  set_flag(2, file, TS_REFERENCED, count_refs(2, file) > 0);
  // Runs after the releases, because a style just released may have been the last one linking to
  // an icon.
  drop_stale_links(file);
}

void ts_mark_references_all() {
  for (int f = 1; f < ND_FILE_COUNT; ++f)
    if (ts_table_active(f)) ts_mark_references(f);
}

void ts_mark_changed(int style, int file, int bits) {
  if (!ts_style_exists(style, file) || !(bits & 3)) return;
  if (bits & 1) set_flag(style, file, TS_CHANGED1, true);
  if (bits & 2) set_flag(style, file, TS_CHANGED2, true);
  // The table flag lets ts_clear_changed and ts_reformat_changed skip files without changes, so it
  // has to go along with the style's own marks.
  ts_set_table_flags(file, ts_table_flags(file) | 1);
}

int ts_change_bits(int style, int file) {
  StyleSlot s{};
  if (!copy_of(style, file, &s)) return 0;
  return ((s.flags & TS_CHANGED1) ? 1 : 0) | ((s.flags & TS_CHANGED2) ? 2 : 0);
}

void ts_collect_icons(int style, int file, KeySet icons) {
  if (style == 1) {
    // The default style reaches every text of the file.
    for (int n = ts_next_style(1, file); n; n = ts_next_style(n, file)) ts_collect_icons(n, file, icons);
    return;
  }
  RefRecord key{};
  ref_key_init_file(&key, kRefStyle, file, static_cast<int16_t>(style));
  BkList list;
  bk_list_init(&list, &key);
  if (bk_list_load(&list)) {
    for (uint32_t i = 1; i <= bk_list_count(&list); ++i) {
      BkEntry e{};
      bk_list_entry(&list, i, &e);
      const IconId icon = nd_make_id(file, e.icon);
      // References may name icons that are gone, so each is tested. Adding to a set keeps an icon
      // that uses several changed styles from being listed twice.
      if (nd_is_valid_icon(icon)) set32_add(icons, static_cast<int32_t>(icon));
    }
  }
  bk_list_free(&list);
}

void ts_clear_changed() {
  for (int f = 1; f < ND_FILE_COUNT; ++f) {
    if (!ts_table_active(f) || !(ts_table_flags(f) & 1)) continue;
    ts_set_table_flags(f, ts_table_flags(f) & ~1);
    for (int n = ts_next_style(0, f); n; n = ts_next_style(n, f)) {
      set_flag(n, f, TS_CHANGED1, false);
      set_flag(n, f, TS_CHANGED2, false);
    }
  }
}

int ts_reformat_changed(bool force) {
  KeySet icons = set_create();
  if (!icons) return 0;
  int bits = 0;
  for (int f = 1; f < ND_FILE_COUNT; ++f) {
    if (!ts_table_active(f)) continue;
    // If anything refers to the file's default style, that style is marked as changed on every
    // call, before the table flag is tested, so its file is not skipped.
    if (count_refs(1, f) > 0) ts_mark_changed(1, f, 3);
    if (!(ts_table_flags(f) & 1)) continue;
    for (int n = ts_next_style(0, f); n; n = ts_next_style(n, f)) {
      if (int b = ts_change_bits(n, f)) {
        ts_collect_icons(n, f, icons);
        // The kinds of change are pooled over all styles: one style with 1 and another with 2 give
        // 3 for the whole set of icons.
        bits |= b;
      }
    }
  }
  int result = 1;
  // With nothing to reformat the call succeeds at once; force passes even an empty set on.
  if (set_entry_count(icons) > 0 || force) {
    result = ed_reformat_icons(icons, bits, 1);
    // If reformatting fails, the marks stay, so that a later call collects the same icons again.
    if (result) ts_clear_changed();
  }
  set_free(icons);
  return result;
}

namespace {

// Enters a face pair (and a size pair) in both directions as rules from a
// file's styles, characters not translated.
int enter_pair(const char* win_name, const char* mac_name, int points, int mac_size) {
  // An error from the first direction is returned at once, and the second is then not entered.
  if (int e = fmap_add_rule(mac_name, mac_size, FONT_PLATFORM_MAC, win_name, points, FONT_PLATFORM_WIN, false,
                            true))
    return e;
  return fmap_add_rule(win_name, points, FONT_PLATFORM_WIN, mac_name, mac_size, FONT_PLATFORM_MAC, false,
                       true);
}

}  // namespace

int ts_register_fonts(int file, bool advance_thermometer) {
  int error = 0;
  for (int n = ts_next_style(0, file); n && !error; n = ts_next_style(n, file)) {
    set_flag(n, file, TS_FONTS_ENTERED, true);
    StyleSlot s{};
    copy_of(n, file, &s);
    if (s.mask & TS_FONT) {
      char win_name[64], mac_name[64];
      // A rule needs the face name stored for both platforms; a font known on only one gets none.
      const bool both = tfn_get_stored_name(s.font_name, FONT_PLATFORM_WIN, win_name, sizeof win_name) > 0 &&
                        tfn_get_stored_name(s.font_name, FONT_PLATFORM_MAC, mac_name, sizeof mac_name) > 0;
      if (both) {
        // Sizes of 0 enter the pair of faces without a size; the pair with sizes follows only if
        // the style sets one and both platforms have it.
        error = enter_pair(win_name, mac_name, 0, 0);
        const int record = (s.mask & TS_SIZE) && !error ? ts_style_font_record(n, file) : 0;
        const int mac = record ? tft_size(record, FONT_PLATFORM_MAC) : 0;
        const int points = record ? tft_size(record, FONT_PLATFORM_WIN) : 0;
        if (mac && points) error = enter_pair(win_name, mac_name, points, mac);
      }
    }
    // The thermometer moves once per style, with or without a font, so its total can be the number
    // of styles.
    if (advance_thermometer) therm_step(1);
  }
  return error;
}
