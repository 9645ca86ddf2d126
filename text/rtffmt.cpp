// Rich text formatting onto styles.
#include "text/rtffmt.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "frame/str.h"
#include "text/edpack.h"
#include "text/edstyle.h"
#include "text/font.h"
#include "text/fontmap.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "win/gdi.h"
#include "win/user.h"

namespace {

// Keeps the formatting of a rich text import in styles and inserts text with the style in force.
// The top of the style stack belongs to the innermost open group: opening a group copies it,
// control words change it, closing releases it. Format words mark the style as pending and the
// next insertion applies it, so a row of words costs one application. The readers of the font,
// colour and style tables consume their group up to its closing brace and pop it themselves.
// rtf_format_begin has to come first and rtf_format_end last, as the latter releases the styles
// still held.
constexpr uint32_t kCharacterAttributes = 0xFF0FF7FF;
constexpr int kStoredMax = 32767;  // what a style's 16-bit fields hold
constexpr int kMaxPoints = 999;

int clamp_stored(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, -kStoredMax, kStoredMax));
}

// The style that control words act on. While the style sheet is read this is the entry being
// defined, so the same dispatch serves both the sheet and the text.
int current(const RtfImportState* s) {
  return s->in_sheet ? s->sheet_style : s->stack[s->top];
}

int platform_of(const RtfImportState* s) {
  return s->charset == 2 ? FONT_PLATFORM_MAC : FONT_PLATFORM_WIN;
}

uint32_t next(RtfImportState* s) {
  return rtf_next_token(&s->reader);
}

void set_points(RtfImportState* s, int style, int points) {
  ts_set_mapped_size(style, s->file, std::clamp(points, 1, kMaxPoints), platform_of(s));
}

bool found(int answer) {
  return answer == 1 || answer == 3;
}

// While the charset is 0, the face itself may settle the platform: if the font map knows it in one
// direction only, charset changes and stays so for later fonts and sizes. A face found both ways
// or not at all leaves it at 0, which platform_of treats as Windows.
void set_font_by_name(RtfImportState* s, int style, const char* face) {
  if (s->charset == 0 && fmap_loaded()) {
    char out[64];
    int32_t size = 12;
    int translate = 0;
    const bool as_win = found(
        fmap_map_font(out, sizeof out, &size, &translate, FONT_PLATFORM_MAC, face, 12, FONT_PLATFORM_WIN));
    // The first lookup gets size by address and may have changed it, so the second starts from 12
    // again.
    size = 12;
    const bool as_mac = found(
        fmap_map_font(out, sizeof out, &size, &translate, FONT_PLATFORM_WIN, face, 12, FONT_PLATFORM_MAC));
    if (as_mac && !as_win) s->charset = 2;
    if (as_win && !as_mac) s->charset = 1;
  }
  ts_set_font(style, s->file, face, platform_of(s));
}

const RtfFont* font_numbered(const RtfImportState* s, int32_t number) {
  for (int i = 0; i < s->font_count; ++i)
    if (s->fonts[i].number == number) return &s->fonts[i];
  return nullptr;
}

// The bound of the width limit for one paragraph measure: a value above it
// is cut to it (never below 0); smaller ones, negative ones included, stay.
int bounded(const RtfImportState* s, int value, int others) {
  if (s->width_limit < 0) return value;
  // With a limit of 400 and 100 pixels taken by the other measures the bound is 280: 300 is cut to
  // 280, while -30 stays.
  const int bound = std::max(0, s->width_limit - others - 20);
  return std::min(value, bound);
}

void set_indent(RtfImportState* s, int style, int px) {
  const int left = ts_style_left_margin(style, s->file), right = ts_style_right_margin(style, s->file);
  ts_set_indent(style, s->file, px == 0 ? 0 : bounded(s, px, left + right));
}
void set_left(RtfImportState* s, int style, int px) {
  // A negative first-line indent counts as 0, so a hanging indent gives the margin no extra room.
  // The other measures are taken as set so far, which makes the result depend on the order of the
  // control words.
  const int indent = std::max(0, ts_style_indent(style, s->file));
  ts_set_left_margin(style, s->file, bounded(s, px, indent + ts_style_right_margin(style, s->file)));
}
void set_right(RtfImportState* s, int style, int px) {
  const int indent = std::max(0, ts_style_indent(style, s->file));
  ts_set_right_margin(style, s->file, bounded(s, px, indent + ts_style_left_margin(style, s->file)));
}

void reset_paragraph(RtfImportState* s, int style) {
  set_indent(s, style, 0);
  ts_set_left_margin(style, s->file, 0);
  ts_set_right_margin(style, s->file, 0);
  ts_set_tabs(style, s->file, win::HGLOBAL(), 0);
  ts_set_alignment(style, s->file, 0);
}

// Gives the state after a character reset: 12 points, no style bits, black and the document's
// default font. The face stays as it is while that font is not in the table.
void reset_character(RtfImportState* s, int style) {
  set_points(s, style, 12);
  ts_set_style_bits(style, s->file, TS_STYLE_BITS, 0);
  ts_set_color(style, s->file, 0);
  if (s->default_font >= 0)
    if (const RtfFont* f = font_numbered(s, s->default_font)) set_font_by_name(s, style, f->face);
}

// Applies the current style in two halves through one temporary style, the paragraph attributes
// under the paragraph kind and the rest under the character kind. The second merge brings back the
// character attributes that the first half cleared.
void apply_current_style(RtfImportState* s) {
  const int cur = current(s);
  const int temp = ts_new_style(TS_KIND_EDIT_PARAGRAPH, s->file);
  if (temp <= 0) return;
  const uint32_t mask = ts_style_mask(cur, s->file);
  if (mask & TS_PARAGRAPH) {
    ts_merge_style(cur, temp, s->file);
    ts_clear_attributes(temp, s->file, kCharacterAttributes & ~TS_PARAGRAPH);
    ed_set_selection_style(s->text, temp);
  }
  if (mask & kCharacterAttributes & ~TS_PARAGRAPH) {
    ts_merge_style(cur, temp, s->file);
    ts_clear_attributes(temp, s->file, TS_PARAGRAPH);
    ts_set_kind(temp, s->file, TS_KIND_EDIT_CHAR);
    ed_set_selection_style(s->text, temp);
  }
  ts_release_style(temp, s->file);
}

// Applies the current style unless the text's end carries it already:
// documents reopen the same formatting group after group, and applying a
// style to a text object costs far more than comparing two.
void apply_if_changed(RtfImportState* s) {
  const int cur = current(s);
  // An empty text counts as changed, because it has no characters to carry the style applied
  // earlier.
  if (s->applied_valid && s->applied > 0 && ed_text_length(s->text) > 0 &&
      ts_compare_styles(cur, s->file, s->applied, s->file) == 0)
    return;
  apply_current_style(s);
  if (s->applied <= 0) s->applied = ts_new_style(TS_KIND_EDIT_CHAR, s->file);
  if (s->applied <= 0) return;
  // The copy is emptied before the merge; otherwise attributes missing from cur would linger from
  // the style applied before and spoil the next comparison.
  ts_clear_attributes(s->applied, s->file, 0xFFFFFFFF);
  ts_merge_style(cur, s->applied, s->file);
  s->applied_valid = 1;
}

void insert(RtfImportState* s, const char* bytes, int count) {
  // The style goes in before the characters so that they take it on. The flag is cleared
  // afterwards even when a full text object leaves no room for them.
  if (s->pending) apply_if_changed(s);
  // Never past what a text object holds.
  count = std::min(count, ED_MAX_TEXT - ed_text_length(s->text));
  if (count > 0) ed_insert_text(s->text, bytes, count);
  s->text_length = ed_text_length(s->text);
  s->pending = 0;
}

void insert_char(RtfImportState* s, uint8_t byte) {
  const char c = static_cast<char>(byte);
  insert(s, &c, 1);
}

int find_entry(const RtfImportState* s, int32_t number) {
  for (int i = 0; i < s->sheet_count; ++i)
    if (s->sheet[i].number == number) return i;
  return -1;
}

// Makes the sheet entry with this number the active one, at most one being active at a time. The
// previous entry is taken off first, and an unknown number leaves none active. The applied copy is
// no longer valid, as the style at the text's end changes here.
void apply_sheet_entry(RtfImportState* s, int32_t number) {
  s->applied_valid = 0;
  if (s->active_entry >= 0) {
    ed_remove_selection_style(s->text, s->sheet[s->active_entry].style);
    s->active_entry = -1;
  }
  const int e = find_entry(s, number);
  if (e < 0) return;
  ed_add_selection_style(s->text, s->sheet[e].style);
  s->active_entry = e;
}

// Reads tokens to the close of a group already opened; the last kind.
uint32_t skip_nested(RtfImportState* s) {
  int depth = 1;
  uint32_t k = RTF_END;
  while (depth > 0) {
    k = next(s);
    if (k == RTF_END) break;
    if (k == RTF_GROUP_OPEN) ++depth;
    if (k == RTF_GROUP_CLOSE) --depth;
  }
  return k;
}

// The skip swallows the brace that closes the group, so the caller will not see it. With pop_after
// the stack entry of the group is popped here; without it that is left to the caller.
int skip_group(RtfImportState* s, int pop_after) {
  const uint32_t k = skip_nested(s);
  if (pop_after) rtf_pop_group(s);
  return static_cast<int>(k);
}

// Text up to a trailing ";", cut to size - 1 bytes.
void name_of(const RtfReader& r, char* out, int size) {
  int n = r.text_count;
  if (n > 0 && r.text[n - 1] == ';') --n;
  n = std::min(n, size - 1);
  std::memcpy(out, r.text, static_cast<size_t>(n));
  out[n] = 0;
}

int read_font_table(RtfImportState* s) {
  s->font_count = 0;
  if (next(s) == RTF_END) return RTF_END;  // the first entry's brace
  for (;;) {
    // The array has one slot more than the table keeps. Entries past the 49th are read into it in
    // turn, so parsing goes on and a default font among them is still noticed, but font_count
    // never covers that slot.
    RtfFont& e = s->fonts[std::min(s->font_count, RTF_FONTS_KEPT)];
    e = RtfFont{};
    bool named = false;
    for (;;) {
      const uint32_t k = next(s);
      if (k == RTF_END) return RTF_END;
      if (k == RTF_GROUP_CLOSE) break;
      if (k == RTF_CONTROL && s->reader.code == 40) {
        e.number = s->reader.parameter;
      } else if (k == RTF_GROUP_OPEN) {
        // Groups inside an entry are skipped whole; otherwise their text could be taken for the
        // face name or their brace for the end of the entry.
        if (skip_nested(s) == RTF_END) return RTF_END;
      } else if (k == RTF_TEXT && !named) {
        name_of(s->reader, e.face, RTF_FACE_SIZE);
        named = true;
      }
    }
    if (s->default_font >= 0 && e.number == s->default_font) {
      // The base style, and the groups open around the table that set no
      // face of their own (the document's group at least, copied from the
      // base before the table was read).
      set_font_by_name(s, s->stack[0], e.face);
      for (int i = 1; i <= s->top; ++i)
        if (!(ts_style_mask(s->stack[i], s->file) & TS_FONT)) set_font_by_name(s, s->stack[i], e.face);
    }
    if (s->font_count < RTF_FONTS_KEPT) ++s->font_count;
    // After an entry comes either the brace that opens the next one, which is consumed here, or
    // the one that closes the table.
    const uint32_t k = next(s);
    if (k == RTF_END) return RTF_END;
    if (k == RTF_GROUP_CLOSE) break;
  }
  rtf_pop_group(s);
  return RTF_GROUP_CLOSE;
}

int read_color_table(RtfImportState* s) {
  s->colour_count = 0;
  RtfColour c{};
  uint32_t k;
  while ((k = next(s)) != RTF_END && k != RTF_GROUP_CLOSE) {
    if (k == RTF_CONTROL) {
      const auto v = static_cast<uint8_t>(std::clamp(s->reader.parameter, 0, 255));
      if (s->reader.code == 26) c.red = v;
      if (s->reader.code == 25) c.green = v;
      if (s->reader.code == 24) c.blue = v;
    } else if (k == RTF_TEXT) {
      // One text token may hold several semicolons, and each ends an entry. An entry without
      // components is black: a lone semicolon followed by red 255 and another gives index 0 black
      // and index 1 red. Entries past the table size are dropped.
      for (int i = 0; i < s->reader.text_count; ++i) {
        if (s->reader.text[i] != ';') continue;
        if (s->colour_count < RTF_COLOURS) {
          c.index = s->colour_count;
          s->colours[s->colour_count++] = c;
        }
        c = RtfColour{};
      }
    }
  }
  rtf_pop_group(s);
  return static_cast<int>(k);
}

int read_style_sheet(RtfImportState* s) {
  s->sheet_count = 0;
  // From here until it is cleared, current returns sheet_style, and control words that insert
  // text, read tables or set the page do nothing.
  s->in_sheet = 1;
  uint32_t k = next(s);
  while (k != RTF_END && k != RTF_GROUP_CLOSE) {
    if (k != RTF_GROUP_OPEN) {
      k = next(s);
      continue;
    }
    const int made = ts_new_style(TS_KIND_EDIT_CHAR, s->file);
    // An entry without a number of its own keeps 0, and -1 means that it names no next style.
    RtfSheetEntry entry{0, made, -1};
    s->sheet_style = made;
    if (made > 0) reset_character(s, made);
    bool named = false;
    while ((k = next(s)) != RTF_END && k != RTF_GROUP_CLOSE) {
      if (k == RTF_CONTROL) {
        if (s->reader.code == 99)
          entry.number = s->reader.parameter;
        else if (s->reader.code == 98)
          entry.next = s->reader.parameter;
        else if (s->reader.code != 96 && made > 0 && rtf_control_word(s, 0) == RTF_END)
          k = RTF_END;
        s->reader.parameter = 0;
        if (k == RTF_END) break;
      } else if (k == RTF_GROUP_OPEN) {
        if (skip_nested(s) == RTF_END) {
          k = RTF_END;
          break;
        }
      } else if (k == RTF_TEXT && !named && made > 0) {
        char name[TS_NAME_SIZE];
        name_of(s->reader, name, sizeof name);
        named = true;
        const int existing = ts_find_by_name(s->file, name, made);
        // A style of the same name already in the file wins: the new one is released and the entry
        // refers to the existing one, whose attributes stay as they are.
        if (existing > 0) {
          ts_release_style(made, s->file);
          entry.style = existing;
        } else {
          // Attributes that equal those of style 1 are cleared, so the named style sets only what
          // differs from it.
          const uint32_t differ = ts_compare_styles(made, s->file, 1, s->file);
          ts_clear_attributes(made, s->file, ~differ);
          ts_set_kind(made, s->file, TS_KIND_DEFINED);
          ts_set_name(made, s->file, name);
        }
      }
    }
    s->sheet_style = 0;
    // When an existing style took its place, made has been released already. It is released below
    // only while the entry still refers to it, that is for an unnamed entry or a full sheet.
    const bool own = entry.style == made;
    if (made > 0 && named && s->sheet_count < RTF_SHEET_SIZE)
      s->sheet[s->sheet_count++] = entry;
    else if (made > 0 && own)
      ts_release_style(made, s->file);
    if (k == RTF_END) break;
    k = next(s);
  }
  s->in_sheet = 0;
  if (k == RTF_END) return RTF_END;
  rtf_pop_group(s);
  return static_cast<int>(k);
}

void set_bit(RtfImportState* s, uint32_t bit) {
  // A word without a parameter or with one other than 0 turns the bit on; an explicit 0 turns it
  // off.
  const bool on = !(s->reader.has_parameter && s->reader.parameter == 0);
  ts_set_style_bits(current(s), s->file, bit, on ? bit : 0);
}

void set_page(RtfImportState* s, RtfPageField field) {
  s->page[field] = s->reader.parameter;
  // The flag tells a value of 0 given by the document from one never given.
  s->page_set[field] = 1;
}

}  // namespace

int rtf_read_resolution() {
  win::HDC dc = win::GetDC(win::HWND());
  const int ppi = dc ? win::GetDeviceCaps(dc, win::LOGPIXELSX) : 0;
  if (dc) win::ReleaseDC(win::HWND(), dc);
  return ppi > 0 ? ppi : 96;
}

int rtf_twips_to_pixels(int32_t twips, int resolution) {
  // The product is formed in 64 bits because it can exceed 32 before the division. 720 twips at 96
  // pixels per inch give 48, and results beyond what a style can store are cut to plus or minus
  // 32767.
  return clamp_stored(static_cast<int64_t>(twips) * resolution / 1440);
}

uint32_t rtf_color_at(const RtfImportState* s, int32_t index) {
  if (s->colour_count <= 0 || index < 0) return 0;
  const RtfColour& c = s->colours[std::min(index, s->colour_count - 1)];
  return c.red | static_cast<uint32_t>(c.green) << 8 | static_cast<uint32_t>(c.blue) << 16;
}

void rtf_base_style(RtfImportState* s) {
  const int style = ts_new_style(TS_KIND_EDIT_CHAR, s->file);
  // Stored before the test, since rtf_format_begin reads stack[0] to learn whether the style could
  // be made.
  s->stack[0] = style;
  if (style <= 0) return;
  set_points(s, style, 12);
  ts_set_style_bits(style, s->file, TS_STYLE_BITS, 0);
  ts_set_color(style, s->file, 0);
  reset_paragraph(s, style);
}

bool rtf_format_begin(RtfImportState* s, TextHandle text, const void* data, int32_t size, int width_limit) {
  *s = RtfImportState{};
  rtf_reader_init(&s->reader, data, size);
  s->text = text;
  s->file = ed_file_number(text);
  s->page_limit = RTF_PAGE_LIMIT;
  s->text_length = ed_text_length(text);
  // Both start at -1 for none, as 0 is a valid entry index and a valid font number.
  s->active_entry = -1;
  s->default_font = -1;
  // Set at the start so that the first insertion applies the base style even if no control word
  // comes before it.
  s->pending = 1;
  s->width_limit = width_limit;
  s->resolution = rtf_read_resolution();
  rtf_base_style(s);
  return s->stack[0] > 0;
}

// Groups left open, as in a document that ends early, are popped before the base style goes. The
// handles are set to 0, so a second call releases nothing twice.
void rtf_format_end(RtfImportState* s) {
  while (s->top > 0) rtf_pop_group(s);
  if (s->stack[0] > 0) ts_release_style(s->stack[0], s->file);
  s->stack[0] = 0;
  if (s->applied > 0) ts_release_style(s->applied, s->file);
  s->applied = 0;
}

// Starts a group with a copy of the style around it, so changes inside end with the group. Returns
// the new depth, or -1 with the stack untouched when all 30 levels are taken or no style can be
// made.
int rtf_push_group(RtfImportState* s) {
  if (s->top >= RTF_STACK_SIZE - 1) return -1;
  const int style = ts_new_style(TS_KIND_EDIT_CHAR, s->file);
  if (style <= 0) return -1;
  ts_clear_attributes(style, s->file, 0xFFFFFFFF);
  ts_merge_style(s->stack[s->top], style, s->file);
  s->stack[++s->top] = style;
  return s->top;
}

int rtf_pop_group(RtfImportState* s) {
  if (s->top <= 0) return -1;
  ts_release_style(s->stack[s->top], s->file);
  --s->top;
  // The style around the group is in force again and may differ from the one applied inside it.
  s->pending = 1;
  return s->top;
}

void rtf_flush_text(RtfImportState* s) {
  insert(s, s->reader.text, s->reader.text_count);
}

// Acts on the control word just read. The result is 0 when reading can simply go on,
// RTF_RESULT_PAGE_BREAK after a page break, or the kind of the last token when the word made it
// read further, so that the caller sees the end of the data or a closed group.
int rtf_control_word(RtfImportState* s, int pop_after_skip) {
  const uint32_t code = s->reader.code;
  const int32_t p = s->reader.parameter;
  const int style = current(s);
  const bool outside = !s->in_sheet;
  const int was_pending = s->pending;
  // These codes change no formatting, so a style already applied does not have to be looked at
  // again.
  if (code != 0 && code != RTF_CODE_INFO && code != RTF_CODE_IGNORABLE && code != RTF_CODE_STARRED)
    s->pending = 1;
  auto px = [&] { return rtf_twips_to_pixels(p, s->resolution); };
  auto line_end = [&] {
    // The word that ends a line set pending itself though it formats nothing. With the earlier
    // value back, the break applies a style only if a format word before it was still waiting; the
    // text after it is checked anew.
    s->pending = was_pending;
    insert_char(s, '\r');
    s->pending = 1;
  };
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
      // Stored alignments are 0 left, 1 centred, 2 right and 3 justified, the order the writer
      // uses, so the codes need this mapping.
      if (outside) ts_set_alignment(style, s->file, code == 1 ? 1 : code == 2 ? 3 : code == 3 ? 0 : 2);
      break;
    case 6:
      ed_set_pack_platform(1);
      // The charset stays at 0 here, which lets set_font_by_name still decide from the faces; the
      // next two cases settle it.
      s->charset = 0;
      break;
    case 72:
      ed_set_pack_platform(2);
      s->charset = 2;
      break;
    case 80:
      ed_set_pack_platform(1);
      s->charset = 1;
      break;
    case 8:
      set_bit(s, TS_BOLD);
      break;
    case 64:
      set_bit(s, TS_ITALIC);
      break;
    case 75:
      set_bit(s, TS_OUTLINE);
      break;
    case 91:
      set_bit(s, TS_SHADOW);
      break;
    case 102:
    case 123:
      set_bit(s, TS_SUBSCRIPT);
      break;
    case 103:
    case 122:
      set_bit(s, TS_SUPERSCRIPT);
      break;
    case 117:
      set_bit(s, TS_UNDERLINE);
      break;
    case 115:
      ts_set_style_bits(style, s->file, TS_UNDERLINE, 0);
      break;
    case 28:
      ts_set_color(style, s->file, rtf_color_at(s, p));
      break;
    case 29:
      if (outside) return read_color_table(s);
      break;
    case 42:
      if (outside) return read_font_table(s);
      break;
    case 101:
      if (outside) return read_style_sheet(s);
      break;
    case 30:
    case 76:
      if (outside) {
        line_end();
        return RTF_RESULT_PAGE_BREAK;
      }
      break;
    case 78:
      if (outside) {
        line_end();
        if (s->active_entry >= 0) {
          // After a paragraph end the entry named as next takes over. Without one, or when it
          // names itself, the active entry stays and is not taken off and put back.
          const int e = find_entry(s, s->sheet[s->active_entry].next);
          if (e >= 0 && e != s->active_entry) apply_sheet_entry(s, s->sheet[e].number);
        }
      }
      break;
    case 39:
      // The number is only noted; the face is set when the font table reaches that entry.
      if (outside) s->default_font = p;
      break;
    case 40:
      if (const RtfFont* f = font_numbered(s, p)) set_font_by_name(s, style, f->face);
      break;
    case 41:
      // The parameter is in half points: 25 gives 12, and 0 is raised to 1 by set_points.
      set_points(s, style, p / 2);
      break;
    case RTF_CODE_IGNORABLE:
    case RTF_CODE_STARRED:
      if (outside) return skip_group(s, pop_after_skip);
      break;
    case 57:
      if (outside) set_indent(s, style, px());
      break;
    case 58:
      if (outside) set_left(s, style, px());
      break;
    case 59:
      if (outside) set_right(s, style, px());
      break;
    case 79:
      if (outside) reset_paragraph(s, style);
      break;
    case 83:
      reset_character(s, style);
      break;
    case 99:
      if (outside) apply_sheet_entry(s, p);
      break;
    case 104:
      if (outside) insert_char(s, 9);
      break;
    case 106:
      if (outside) s->decimal_pending = 1;
      break;
    case 109:
      if (outside && p != 0) {
        // At 96 pixels per inch a position of 1440 becomes 96, or -96 after a decimal mark, since
        // negative stops are decimal ones. A position that rounds to 0, such as 7, adds no stop
        // but still uses up the mark.
        const int at = px();
        if (at != 0) ts_add_tab(style, s->file, s->decimal_pending ? -at : at);
        s->decimal_pending = 0;
      }
      break;
    case 127:
      // This case and the ones below insert fixed byte values, the same for any charset of the
      // document.
      if (outside) insert_char(s, 149);
      break;
    case 128:
      if (outside) insert_char(s, 151);
      break;
    case 129:
      if (outside) insert_char(s, 150);
      break;
    case 130:
      if (outside) insert_char(s, 147);
      break;
    case 131:
      if (outside) insert_char(s, 146);
      break;
    case 132:
      if (outside) insert_char(s, 145);
      break;
    case 133:
      if (outside) insert_char(s, 148);
      break;
    case 134:
      if (outside) set_page(s, RTF_PAPER_W);
      break;
    case 135:
      if (outside) set_page(s, RTF_PAPER_H);
      break;
    case 136:
      if (outside) set_page(s, RTF_MARGIN_T);
      break;
    case 137:
      if (outside) set_page(s, RTF_MARGIN_B);
      break;
    case 138:
      if (outside) set_page(s, RTF_MARGIN_L);
      break;
    case 139:
      if (outside) set_page(s, RTF_MARGIN_R);
      break;
    case 140:
      if (outside) {
        // The title's text is read here, so it goes into the state and not into the document.
        const uint32_t k = next(s);
        if (k == RTF_TEXT) {
          str_copy_bounded(s->title, s->reader.text, RTF_TITLE_SIZE);
          s->title_set = 1;
        }
        // A brace read in place of the title still opens or closes its group.
        if (k == RTF_GROUP_OPEN) rtf_push_group(s);
        if (k == RTF_GROUP_CLOSE) rtf_pop_group(s);
        return static_cast<int>(k);
      }
      break;
    default:
      break;
  }
  return 0;
}
