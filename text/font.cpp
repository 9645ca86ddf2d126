// Text styles and stored font records: conversions, size rules, platform
// choice, metric accessors and the default fonts of the settings file.
#include "text/font.h"

#include <cstdio>
#include <cstring>

#include "frame/charmap.h"
#include "frame/flexmem.h"
#include "frame/ini_w.h"
#include "frame/le.h"
#include "store/ndhooks.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/fontmap.h"
#include "text/fonttab.h"
#include "text/fontw.h"
#include "text/pending.h"

namespace {

// Keeps a font as a TextStyle with a Windows and a Mac block of metrics, and converts it to and
// from stored records. Changes of face or size go through font_style_windows_changed, which drops
// the Mac size and has font_style_refresh measure the font again. Reading a record ends in the
// same refresh; writing gives a version 3 record without the face name, so the font name number
// has to be kept beside it. The flags decide which block the metric accessors use when the caller
// names no platform.
constexpr const char* kFontsSection = "Fonts";
constexpr const char* kDefaultFontKey = "DefaultFont";
constexpr const char* kDefaultButtonFontKey = "DefaultButtonFont";
constexpr const char* kDefaultFontValue = "System,10";
// Also used when the comma is followed by zero or by no digits.
constexpr int kSizeWithoutComma = 12;

// Offsets inside a stored record.
constexpr size_t kMacAt = 6;
// In version 1 the Mac block has 18 bytes, so the Windows block starts at 6 + 18 = 24. The later
// versions have 20 bytes there, which moves it to 26.
constexpr size_t kWinAtV1 = 24;
constexpr size_t kWinAtV23 = 26;

// Takes at most 31 characters and fills the rest of the 32 bytes with zeros, so dest is terminated
// and keeps nothing of an older name. A null src gives an empty face.
void copy_face(char* dest, const char* src) {
  size_t i = 0;
  if (src)
    for (; i < 31 && src[i]; ++i) dest[i] = src[i];
  for (; i < 32; ++i) dest[i] = 0;
}

// The character height for a size in points by the size rule.
int16_t height_for_points(int32_t points) {
  if (points <= 0) return -1;
  int32_t px = font_pixels_from_points(points);
  // The limit also keeps the cast below in range: 32767 points would come to about 43690 pixels,
  // more than 16 bits with a sign can hold. An ordinary 12 points gives 16 pixels and so a height
  // of -16.
  if (px >= FONT_MAX_PIXELS) return -FONT_MAX_PIXELS;
  return static_cast<int16_t>(-px);
}

// Mac block from 18 (version 1) or 20 bytes at p.
void read_mac_block(const uint8_t* p, size_t length, FontMacBlock* m) {
  m->size = le_get16s(p + 0);
  m->valid = p[2];
  m->bytes[0] = p[3];
  m->bytes[1] = p[4];
  m->bytes[2] = p[5];
  m->words[0] = le_get16s(p + 6);
  m->words[1] = le_get16s(p + 8);
  m->ascent = le_get16s(p + 10);
  m->descent = le_get16s(p + 12);
  m->leading = le_get16s(p + 14);
  m->word = le_get16s(p + 16);
  m->reserved = length >= 20 ? le_get16s(p + 18) : 0;
}

void write_mac_block(uint8_t* p, const FontMacBlock& m) {
  le_put16(p + 0, static_cast<uint16_t>(m.size));
  p[2] = m.valid;
  p[3] = m.bytes[0];
  p[4] = m.bytes[1];
  p[5] = m.bytes[2];
  le_put16(p + 6, static_cast<uint16_t>(m.words[0]));
  le_put16(p + 8, static_cast<uint16_t>(m.words[1]));
  le_put16(p + 10, static_cast<uint16_t>(m.ascent));
  le_put16(p + 12, static_cast<uint16_t>(m.descent));
  le_put16(p + 14, static_cast<uint16_t>(m.leading));
  le_put16(p + 16, static_cast<uint16_t>(m.word));
  le_put16(p + 18, static_cast<uint16_t>(m.reserved));
}

// Fields 10 to 29 from the 34 bytes at p (the point size is not read).
void read_win_block(const uint8_t* p, FontWinBlock* w) {
  w->char_height = le_get16s(p + 0);
  w->measured = p[2];
  w->outline_metrics = p[3];
  w->scalable = p[4];
  w->spare = p[5];
  w->probe_width = le_get16s(p + 6);
  w->bold_probe_width = le_get16s(p + 8);
  w->cell_height = le_get16s(p + 10);
  w->ascent = le_get16s(p + 12);
  w->descent = le_get16s(p + 14);
  w->internal_leading = le_get16s(p + 16);
  w->external_leading = le_get16s(p + 18);
  w->widest = le_get16s(p + 20);
  w->pitch_and_family = p[22];
  w->charset = p[23];
  w->overhang = le_get16s(p + 24);
  w->outline_size = le_get16s(p + 26);
  w->box_bottom = le_get16s(p + 28);
  w->outline_mac_ascent = le_get16s(p + 30);
  w->outline_mac_descent = le_get16s(p + 32);
}

// Writes 36 bytes, the point size at 34 included, so it fits only the version 3 layout, where 26 +
// 36 = 62.
void write_win_block(uint8_t* p, const FontWinBlock& w) {
  le_put16(p + 0, static_cast<uint16_t>(w.char_height));
  p[2] = w.measured;
  p[3] = w.outline_metrics;
  p[4] = w.scalable;
  p[5] = w.spare;
  le_put16(p + 6, static_cast<uint16_t>(w.probe_width));
  le_put16(p + 8, static_cast<uint16_t>(w.bold_probe_width));
  le_put16(p + 10, static_cast<uint16_t>(w.cell_height));
  le_put16(p + 12, static_cast<uint16_t>(w.ascent));
  le_put16(p + 14, static_cast<uint16_t>(w.descent));
  le_put16(p + 16, static_cast<uint16_t>(w.internal_leading));
  le_put16(p + 18, static_cast<uint16_t>(w.external_leading));
  le_put16(p + 20, static_cast<uint16_t>(w.widest));
  p[22] = w.pitch_and_family;
  p[23] = w.charset;
  le_put16(p + 24, static_cast<uint16_t>(w.overhang));
  le_put16(p + 26, static_cast<uint16_t>(w.outline_size));
  le_put16(p + 28, static_cast<uint16_t>(w.box_bottom));
  le_put16(p + 30, static_cast<uint16_t>(w.outline_mac_ascent));
  le_put16(p + 32, static_cast<uint16_t>(w.outline_mac_descent));
  le_put16(p + 34, static_cast<uint16_t>(w.point_size));
}

void swap16_at(uint8_t* p) {
  uint8_t t = p[0];
  p[0] = p[1];
  p[1] = t;
}

// A record too short to hold a version gives 0, which version_ok refuses.
int16_t read_version(const uint8_t* record, size_t size) {
  return size >= 2 ? le_get16s(record) : 0;
}

int version_ok(int v) {
  return v >= 1 && v <= 3;
}

// The character height from the Mac size, through the font map when one is
// loaded and the style names a font.
void need_height(TextStyle* style, int font_name) {
  int32_t size = style->mac.size;
  if (font_name != 0 && fmap_loaded()) {
    char mac_name[32] = {};
    tfn_get_name(font_name, FONT_PLATFORM_MAC, mac_name, sizeof mac_name);
    char win_name[32] = {};
    // Starts as the Mac size and may be changed by the font map. The Windows name that comes back
    // is not used here; only the size counts.
    int32_t mapped = size;
    int translate = 0;
    fmap_map_font(win_name, sizeof win_name, &mapped, &translate, FONT_PLATFORM_WIN, mac_name, size,
                  FONT_PLATFORM_MAC);
    size = mapped;
  }
  style->win.point_size = static_cast<int16_t>(size > FONT_MAX_PIXELS ? FONT_MAX_PIXELS : size);
  style->win.char_height = height_for_points(size);
}

}  // namespace

// ---- Units ----

int32_t font_points_from_pixels(int32_t pixels) {
  // Multiplies by 0xC000 / 0x10000, which is 3/4, and rounds: 13 pixels give 9.75 and so 10
  // points. Only the low 18 bits enter, so a negative character height has to be negated first, as
  // font_set_size does.
  int64_t x = static_cast<int64_t>(static_cast<uint32_t>(pixels) & 0x3FFFFu);
  return static_cast<int32_t>((x * 0xC000 + 0x8000) >> 16);
}

// The factor 87381 / 65536 is 4/3, rounded to the nearest pixel: 10 points give 13.33 and so 13
// pixels.
int32_t font_pixels_from_points(int32_t points) {
  return static_cast<int32_t>((static_cast<int64_t>(points) * 87381 + 0x8000) >> 16);
}

// The character height is the cell without its internal leading: a cell of 16 with a leading of 3
// leaves 13 pixels, or 10 points.
int32_t font_block_points(const FontWinBlock* block) {
  return font_points_from_pixels(block->cell_height - block->internal_leading);
}

// ---- The style ----

void font_style_init(TextStyle* style) {
  std::memset(style, 0, sizeof *style);
  style->flags = FONT_FLAG_WIN;
}

void font_set_face_name(TextStyle* style, const char* face) {
  copy_face(style->face, face);
  font_style_windows_changed(style);
}

// A positive size is in points, a negative one is a character height in pixels, so 12 and -16 both
// start from a height of -16 and 12 points. With 0 both are cleared, and the refresh, finding no
// Mac size either, sets the height to -1.
void font_set_size(TextStyle* style, int16_t size) {
  if (size > 0) {
    style->win.point_size = size;
    style->win.char_height = height_for_points(size);
  } else if (size < 0) {
    style->win.char_height = size;
    int32_t pt = font_points_from_pixels(-static_cast<int32_t>(size));
    style->win.point_size = static_cast<int16_t>(pt > FONT_MAX_PIXELS ? FONT_MAX_PIXELS : pt);
  } else {
    style->win.char_height = 0;
    style->win.point_size = 0;
  }
  font_style_windows_changed(style);
}

// Copies the face directly instead of calling font_set_face_name, so that the font is measured
// once, with both values in place.
void font_set_face_and_size(TextStyle* style, const char* face, int16_t size) {
  copy_face(style->face, face);
  font_set_size(style, size);
}

// Nothing is measured here; the Windows block keeps its values until the next font_style_refresh.
void font_set_style_bits(TextStyle* style, int16_t bits) {
  style->style_bits = bits;
}

int16_t font_style_get_bits(const TextStyle* style) {
  return style->style_bits;
}

// Cuts the name to fit and terminates it. A null buffer or a size of 0 or less is returned
// untouched.
char* font_style_face_name(const TextStyle* style, char* buffer, int size) {
  if (!buffer || size <= 0) return buffer;
  int i = 0;
  for (; i < size - 1 && i < 31 && style->face[i]; ++i) buffer[i] = style->face[i];
  buffer[i] = 0;
  return buffer;
}

// Works out a missing point size from the measured block and keeps it in the style, which is why
// the style is not const. A height of -1 means no size, and the result stays 0.
int16_t font_style_point_size(TextStyle* style) {
  if (style->win.point_size == 0 && style->win.char_height != -1)
    style->win.point_size = static_cast<int16_t>(font_block_points(&style->win));
  return style->win.point_size;
}

// The Mac size no longer fits after a change on the Windows side. It is cleared before the
// refresh, or need_height could bring the old size back for a height of 0.
void font_style_windows_changed(TextStyle* style) {
  style->mac.size = 0;
  style->mac.valid = 0;
  font_style_refresh(style, 0);
}

void font_style_refresh(TextStyle* style, int font_name) {
  uint8_t pitch = 0, charset = 0;
  fontw_face_info(style->face, &pitch, &charset);
  style->win.pitch_and_family = pitch;
  style->win.charset = charset;
  if (style->win.char_height == 0) need_height(style, font_name);
  if (style->win.char_height == 0) style->win.char_height = -1;
  FontWinBlock measured;
  if (fontw_measure_style(style, &measured)) {
    // Measuring replaces the whole block, so the point size is saved before and put back after,
    // along with the pitch and character set found above. If measuring fails, the earlier metrics
    // stay.
    int16_t points = style->win.point_size;
    style->win = measured;
    style->win.point_size = points;
    style->win.pitch_and_family = pitch;
    style->win.charset = charset;
  }
}

// ---- Stored records ----

size_t font_stored_size(int version) {
  // Any other number gives the version 3 size, so callers check the version first.
  return (version == 1 || version == 2) ? FONT_STORED_SIZE_OLD : FONT_STORED_SIZE_V3;
}

int font_stored_version_ok(const uint8_t* record, size_t size) {
  return version_ok(read_version(record, size));
}

int font_style_from_stored(const uint8_t* r, size_t size, int font_name, TextStyle* s) {
  int v = read_version(r, size);
  if (!version_ok(v) || size < font_stored_size(v)) return 0;
  tfn_get_name(font_name, FONT_PLATFORM_WIN, s->face, sizeof s->face);
  s->face[31] = 0;
  s->style_bits = le_get16s(r + 2);
  s->flags = le_get16s(r + 4);
  // Version 1 has only 18 bytes here, so the last word read belongs to its Windows block. That
  // does no harm because reserved is cleared below for each version.
  read_mac_block(r + kMacAt, 20, &s->mac);
  size_t w = v == 1 ? kWinAtV1 : kWinAtV23;
  read_win_block(r + w, &s->win);
  if (v == 3) {
    s->win.point_size = le_get16s(r + w + 34);
  } else {
    // Versions 1 and 2 store no point size. It comes from the cell height and leading if the block
    // was measured, else it stays 0.
    s->win.point_size = s->win.measured ? static_cast<int16_t>(font_block_points(&s->win)) : 0;
  }
  s->mac.reserved = 0;
  // Runs last because it needs the face and both blocks. A stored height of 0 is then worked out
  // from the Mac size.
  font_style_refresh(s, font_name);
  return 1;
}

int font_style_to_stored(const TextStyle* s, FlexBuffer* buffer) {
  uint8_t r[FONT_STORED_SIZE_V3] = {};
  le_put16(r + 0, FONT_STORED_VERSION);
  le_put16(r + 2, static_cast<uint16_t>(s->style_bits));
  // Keeps the platform flags 0x10 and 0x20 with the two bits above them; the low four bits and the
  // high byte are not stored.
  le_put16(r + 4, static_cast<uint16_t>(s->flags & 0xF0));
  write_mac_block(r + kMacAt, s->mac);
  write_win_block(r + kWinAtV23, s->win);
  return flex_append(buffer, r, sizeof r);
}

// Reads the size straight from the record without building a style or measuring. The Mac flag
// picks the Mac size; otherwise version 3 has its own field, and older records go by cell height
// less leading, as in font_block_points.
int32_t font_stored_point_size(const uint8_t* r, size_t size, int* is_mac) {
  int v = read_version(r, size);
  if (is_mac) *is_mac = 0;
  if (!version_ok(v) || size < font_stored_size(v)) return 0;
  int mac = (le_get16(r + 4) & FONT_FLAG_MAC) != 0;
  if (is_mac) *is_mac = mac;
  if (mac) return le_get16s(r + kMacAt);
  size_t w = v == 1 ? kWinAtV1 : kWinAtV23;
  if (v == 3) return le_get16s(r + w + 34);
  int32_t diff = static_cast<int32_t>(le_get16s(r + w + 10)) - le_get16s(r + w + 16);
  return static_cast<int32_t>((static_cast<int64_t>(diff) * 0xC000 + 0x8000) >> 16);
}

int font_swap_stored(uint8_t* r, size_t size, int direction) {
  if (size < 2) return 0;
  uint16_t raw = le_get16(r);
  // The version has to be known before anything is swapped, since it sets the layout. In the other
  // byte order version 3 reads as 0x0300 and is turned to 3 here; all checks come before the first
  // change.
  int v = direction == 1 ? static_cast<int16_t>((raw >> 8) | (raw << 8)) : static_cast<int16_t>(raw);
  if (!version_ok(v) || size < font_stored_size(v)) return 0;
  swap16_at(r);
  // Lists only 16-bit fields; single bytes need no swap. Offset 24 is left out because in version
  // 1 it starts the Windows block and would be swapped twice; in later versions it is the reserved
  // word, which reading clears.
  static const size_t kHeader[] = {2, 4, 6, 12, 14, 16, 18, 20, 22};
  for (size_t at : kHeader) swap16_at(r + at);
  size_t w = v == 1 ? kWinAtV1 : kWinAtV23;
  static const size_t kWin[] = {0, 6, 8, 10, 12, 14, 16, 18, 20, 24, 26, 28, 30, 32};
  for (size_t at : kWin) swap16_at(r + w + at);
  if (v == 3) swap16_at(r + w + 34);
  return v;
}

// ---- Platforms ----

void font_style_keep_platform(TextStyle* s, int platform) {
  // The other block is dropped only if the one to keep is usable; otherwise the style stays as it
  // is. Keeping the Mac side sets the height to 0, so that the next refresh works it out from the
  // Mac size.
  if (platform == FONT_PLATFORM_MAC) {
    if (s->mac.valid && s->mac.size > 0) {
      s->win.char_height = 0;
      s->win.measured = 0;
      s->win.point_size = 0;
      s->flags = FONT_FLAG_MAC;
    }
  } else if (platform == FONT_PLATFORM_WIN) {
    if (s->win.measured && s->win.char_height != 0 && s->win.point_size > 0) {
      s->mac.size = 0;
      s->mac.valid = 0;
      s->mac.reserved = 0;
      s->flags = FONT_FLAG_WIN;
    }
  }
}

// Changes only the choice and leaves both blocks and the other flag bits alone, so it can be
// reversed. Mac is refused while there is no Mac size.
int font_style_set_platform(TextStyle* s, int use_mac) {
  if (use_mac && s->mac.size == 0) return 0;
  int16_t keep = static_cast<int16_t>(s->flags & ~(FONT_FLAG_MAC | FONT_FLAG_WIN));
  s->flags = static_cast<int16_t>(keep | (use_mac ? FONT_FLAG_MAC : FONT_FLAG_WIN));
  return 1;
}

int font_style_not_windows(const TextStyle* s) {
  return (s->flags & FONT_FLAG_WIN) == 0;
}

// Platform 0 leaves the choice to the flags. Mac wins if both are set, and Windows is taken if
// neither is.
int font_style_platform(const TextStyle* s, int platform) {
  if (platform != 0) return platform;
  return (s->flags & FONT_FLAG_MAC) ? FONT_PLATFORM_MAC : FONT_PLATFORM_WIN;
}

int16_t font_style_ascent(const TextStyle* s, int platform) {
  switch (font_style_platform(s, platform)) {
    case FONT_PLATFORM_WIN:
      return s->win.ascent;
    case FONT_PLATFORM_MAC:
      return s->mac.ascent;
    default:
      return 0;
  }
}

int16_t font_style_descent(const TextStyle* s, int platform) {
  switch (font_style_platform(s, platform)) {
    case FONT_PLATFORM_WIN:
      return s->win.descent;
    case FONT_PLATFORM_MAC:
      return s->mac.descent;
    default:
      return 0;
  }
}

int16_t font_style_leading(const TextStyle* s, int platform) {
  switch (font_style_platform(s, platform)) {
    case FONT_PLATFORM_WIN:
      return s->win.external_leading;
    case FONT_PLATFORM_MAC:
      return s->mac.leading;
    default:
      return 0;
  }
}

// A platform number other than 0, 1 or 2 makes all three parts 0. The sum is formed as int, so
// three 16-bit values cannot overflow it.
int font_style_line_height(const TextStyle* s, int platform) {
  return font_style_ascent(s, platform) + font_style_descent(s, platform) + font_style_leading(s, platform);
}

// ---- Default fonts ----

int font_read_default(char* buffer, int size, int for_buttons) {
  char text[128] = {};
  ini_read_string(text, sizeof text, kFontsSection, for_buttons ? kDefaultButtonFontKey : kDefaultFontKey,
                  "");
  // An empty entry writes the fallback under both keys, whichever was asked for, and goes on with
  // that text.
  if (text[0] == 0) {
    ini_write_string(kFontsSection, kDefaultFontKey, kDefaultFontValue);
    ini_write_string(kFontsSection, kDefaultButtonFontKey, kDefaultFontValue);
    std::snprintf(text, sizeof text, "%s", kDefaultFontValue);
  }
  char* comma = std::strchr(text, ',');
  int points = kSizeWithoutComma;
  if (comma) {
    *comma = 0;
    const char* p = comma + 1;
    while (*p == ' ' || *p == '\t') ++p;
    // Digits are taken only while n is below 100000, so it ends at 999999 at most and cannot
    // overflow. "Arial, 14" gives 14, while a minus sign stops the loop at once and gives 12.
    int32_t n = 0;
    while (*p >= '0' && *p <= '9' && n < 100000) n = n * 10 + (*p++ - '0');
    points = n == 0 ? kSizeWithoutComma : static_cast<int>(n);
  }
  if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
  return points;
}

void font_write_default(const char* face, int size) {
  char text[64];
  // The face is cut to 31 characters; with the comma, a number of up to 11 characters and the
  // terminator that makes 44, well within 64.
  std::snprintf(text, sizeof text, "%.31s,%d", face ? face : "", size);
  ini_write_string(kFontsSection, kDefaultFontKey, text);
}

void font_default_style(TextStyle* style) {
  font_style_init(style);
  char face[32];
  int size = font_read_default(face, sizeof face, 0);
  // The settings may give up to 999999 points, which would wrap in 16 bits and could turn
  // negative, and font_set_size would then read it as a pixel height.
  font_set_face_and_size(style, face, static_cast<int16_t>(size > 0x7FFF ? 0x7FFF : size));
}

// ---- Start-up ----

int font_init() {
  nd_file_hooks().fontmap_save = fmap_save_to_file;
  ed_stored_install_hooks();
  return fmap_startup();
}

void font_shutdown() {
  fmap_shutdown();
  ed_release_renderer_font();
}
