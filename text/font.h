// Text styles and stored font records: the one description of a font that
// the system passes around, its three stored versions, the size rules, the
// choice between the Windows and Mac metrics, and the default fonts kept in
// the settings file.
#pragma once

#include <cstddef>
#include <cstdint>

struct FlexBuffer;

// Font platforms.
constexpr int FONT_PLATFORM_WIN = 1;
constexpr int FONT_PLATFORM_MAC = 2;

// Style bits.
constexpr int16_t FONT_BOLD = 0x01;
constexpr int16_t FONT_ITALIC = 0x02;
constexpr int16_t FONT_UNDERLINE = 0x04;
constexpr int16_t FONT_OUTLINE = 0x08;
constexpr int16_t FONT_SHADOW = 0x10;
constexpr int16_t FONT_SUPERSCRIPT = 0x20;
constexpr int16_t FONT_SUBSCRIPT = 0x40;

// Flags: which block is authoritative.
constexpr int16_t FONT_FLAG_MAC = 0x10;
constexpr int16_t FONT_FLAG_WIN = 0x20;

// The highest character height magnitude and point size kept.
constexpr int16_t FONT_MAX_PIXELS = 0x4000;

// Metrics a file of the Mac platform brings along.
struct FontMacBlock {
  int16_t size;  // points; 0 = none
  uint8_t valid;
  uint8_t bytes[3];  // carried unchanged
  int16_t words[2];  // carried unchanged
  int16_t ascent;
  int16_t descent;
  int16_t leading;
  int16_t word;      // carried unchanged
  int16_t reserved;  // cleared when read from a stored record
};
static_assert(sizeof(FontMacBlock) == 20);

// Metrics measured on the display.
struct FontWinBlock {
  int16_t char_height;  // < 0 character height; 0 not set; -1 no size
  uint8_t measured;
  uint8_t outline_metrics;
  uint8_t scalable;
  uint8_t spare;
  int16_t probe_width;
  int16_t bold_probe_width;
  int16_t cell_height;
  int16_t ascent;
  int16_t descent;
  int16_t internal_leading;
  int16_t external_leading;
  int16_t widest;
  uint8_t pitch_and_family;
  uint8_t charset;
  int16_t overhang;
  int16_t outline_size;
  int16_t box_bottom;
  int16_t outline_mac_ascent;
  int16_t outline_mac_descent;
  int16_t point_size;  // 0 = not computed yet
};
static_assert(sizeof(FontWinBlock) == 36);

struct TextStyle {
  FontMacBlock mac;
  FontWinBlock win;
  int16_t style_bits;
  int16_t flags;
  char face[32];  // the Windows face name, NUL-terminated
};

// Stored records.
constexpr int FONT_STORED_VERSION = 3;
constexpr size_t FONT_STORED_SIZE_V3 = 62;
constexpr size_t FONT_STORED_SIZE_OLD = 60;

void font_style_init(TextStyle* style);
void font_set_face_name(TextStyle* style, const char* face);
void font_set_size(TextStyle* style, int16_t size);
void font_set_face_and_size(TextStyle* style, const char* face, int16_t size);
void font_set_style_bits(TextStyle* style, int16_t bits);
int16_t font_style_get_bits(const TextStyle* style);
char* font_style_face_name(const TextStyle* style, char* buffer, int size);
int16_t font_style_point_size(TextStyle* style);
void font_style_windows_changed(TextStyle* style);
void font_style_refresh(TextStyle* style, int font_name);

// Fills the style from a stored record of `size` bytes; 0 (style untouched)
// for a version other than 1 to 3 or a record shorter than its version's.
int font_style_from_stored(const uint8_t* record, size_t size, int font_name, TextStyle* style);
// Appends a version-3 record; the append's success.
int font_style_to_stored(const TextStyle* style, FlexBuffer* buffer);
size_t font_stored_size(int version);
int font_stored_version_ok(const uint8_t* record, size_t size);
// 0 for a record too short or of an unknown version.
int32_t font_stored_point_size(const uint8_t* record, size_t size, int* is_mac);
// Direction 1: the record is in the other byte order; 0: it is in this
// machine's and is to be converted. Gives the version, 0 (nothing changed)
// for an unknown version or a record too short for its version.
int font_swap_stored(uint8_t* record, size_t size, int direction);

void font_style_keep_platform(TextStyle* style, int platform);
int font_style_set_platform(TextStyle* style, int use_mac);
int font_style_not_windows(const TextStyle* style);
int font_style_platform(const TextStyle* style, int platform);
int16_t font_style_ascent(const TextStyle* style, int platform);
int16_t font_style_descent(const TextStyle* style, int platform);
int16_t font_style_leading(const TextStyle* style, int platform);
int font_style_line_height(const TextStyle* style, int platform);

int32_t font_points_from_pixels(int32_t pixels);
int32_t font_pixels_from_points(int32_t points);
int32_t font_block_points(const FontWinBlock* block);

// The default text (or button) font from the settings: the face name into
// the buffer; gives the size in points.
int font_read_default(char* buffer, int size, int for_buttons);
void font_write_default(const char* face, int size);
void font_default_style(TextStyle* style);

// Start-up and shut-down of the font records' module.
int font_init();
void font_shutdown();
