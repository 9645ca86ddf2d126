// The font layer: the one place where the text subsystem talks to the
// platform's font functions. Fonts made from text styles, styles measured on
// the display, fonts selected the one way the program draws text (baseline
// alignment, transparent background), strings drawn and measured, and the
// installed faces and their sizes listed.
#pragma once

#include <cstdint>

#include "frame/set.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

struct HandleArray;
struct TextStyle;
struct FontWinBlock;

// The metric part of a font handle record, also passed alone.
struct FontMetrics {
  int32_t ascent;
  int32_t descent;
  int32_t widest;
  int32_t leading;  // external leading
  int32_t line_height;
};

struct FontHandleRecord {
  win::HFONT font;  // for a record made by selecting: the font selected before
  int32_t owned;    // 1 when the record must delete the font
  FontMetrics metrics;
};
static_assert(sizeof(FontHandleRecord) == 28);

// The text whose width the measured probe widths hold.
constexpr const char* FONTW_PROBE_TEXT = "MMMMMMMMMMi Dravitec";

int fontw_create_font(const TextStyle* style, FontHandleRecord* out);
int fontw_delete_font(FontHandleRecord* record);
void fontw_select_font(FontHandleRecord* previous, win::HDC dc, const FontHandleRecord* record);
void fontw_font_metrics(const FontHandleRecord* record, FontMetrics* out);
void fontw_get_metrics(win::HDC dc, FontMetrics* out);
int fontw_text_out(win::HDC dc, int x, int y, const char* text, int length);
int fontw_text_width(win::HDC dc, const char* text, int length);
int fontw_extent(win::HDC dc, const char* text, int length);
int fontw_face_info(const char* face, uint8_t* pitch_and_family, uint8_t* charset);
int fontw_face_exists(const char* face);
int fontw_measure_style(const TextStyle* style, FontWinBlock* out);
// Elements of 32 bytes: face names, NUL-padded, sorted bytewise.
int fontw_list_faces(HandleArray* faces);
KeySet fontw_list_sizes(const char* face);
KeySet fontw_standard_sizes();
// Copies a font resource (five 16-bit values, eight bytes, the face name
// to the resource's end) of `size` bytes into a logical font.
int fontw_font_from_resource(const void* resource, uint32_t size, win::LOGFONTA* out);

// The weight a style's font gets: 400, or for bold 700 (900 for "System").
int fontw_weight(const char* face, int bold);
