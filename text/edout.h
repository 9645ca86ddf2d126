// Text output: the entry points that lay out and draw a text object, the
// draw modes, and the lowest step that puts one piece of one run on the
// device (plain, through an inverting mask, or smoothed by a text renderer).
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "text/fontw.h"
#include "win/gdi.h"
#include "win/types.h"

constexpr int16_t ED_DRAW_MODE_DEFAULT = 4;
constexpr int16_t ED_DRAW_MODE_INVERSE = 2;
constexpr int16_t ED_DRAW_MODE_BACKGROUND = 3;

// The style of a piece as a text renderer sees it.
struct EdStyleRef {
  int16_t style;
  int16_t file;
};

// Selects the font of the style at the renderer's scale into dc; gives the
// font selected before (null font when the style has none).
using EdRendererFontCallback = FontHandleRecord (*)(win::HDC dc, double scale, const EdStyleRef* style);

// A text renderer component, found and installed by the extension host.
// Every operation gives 0 on success.
struct EdTextRenderer {
  int (*create_draw_context)(win::HDC dc, void** context) = nullptr;
  void (*release_draw_context)(void* context) = nullptr;
  int (*get_drawer)(void** drawer) = nullptr;
  void (*release_drawer)(void* drawer) = nullptr;
  int (*draw)(void* drawer, void* context, int32_t x, int32_t y, const char* chars, int count,
              EdRendererFontCallback font, const EdStyleRef* style, int32_t* width, int mode,
              win::COLORREF background) = nullptr;
};

// Services higher subsystems install: the file's background colour (white
// when unset) and the loaded text renderer (none when null).
struct EdOutHooks {
  win::COLORREF (*file_background)() = nullptr;
  const EdTextRenderer* renderer = nullptr;
};
EdOutHooks& ed_out_hooks();

// Lays out with dc (the screen's when null); gives the bottom of the text.
int32_t ed_layout(TextHandle object, win::HDC dc, win::RECT* update, int refresh, int full,
                  int refresh_scroll);
void ed_draw(TextHandle object, win::HDC dc, const win::RECT* clip);

struct EdDrawState {
  int saved_dc = 0;
  int caret_hidden = 0;
};
TextObject* ed_begin_draw(TextHandle object, win::HDC dc, EdDrawState* state);
void ed_end_draw(TextHandle object, EdDrawState* state);

int32_t ed_draw_segment(TextObject* record, int32_t x, int32_t baseline, const char* chars, int count,
                        int run);
void ed_set_text_color(win::HDC dc, uint32_t rgb);
void ed_fill_rect(TextObject* record, const win::RECT* rect, uint32_t rgb);
void ed_draw_rule(win::HDC dc, uint32_t rgb, int unused, int32_t x1, int32_t x2, int32_t y);

void ed_set_draw_mode(TextHandle object, int mode);
int ed_get_draw_mode(TextHandle object);
void ed_set_smoothing(TextHandle object, int on);
int ed_get_smoothing(TextHandle object);

// Inverts the selection's area (the highlight); nothing for an empty one.
void ed_invert_selection(TextObject* record);

// The renderer's font callback (kept program-wide with its cache), and the
// release of its cached font at shut-down.
FontHandleRecord ed_renderer_font(win::HDC dc, double scale, const EdStyleRef* style);
void ed_release_renderer_font();
