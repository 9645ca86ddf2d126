// Button layout, drawing and hit testing: where a state's image and label
// go in the caller's rectangle, drawing them (standard looks, strip bitmaps
// with their masks, custom picture rows), the bounds a button needs, scaled
// previews, the custom button control's tracking and hit tests.
#pragma once

#include <cstdint>

#include "display/button.h"
#include "display/pigdraw.h"
#include "win/gdi.h"

// Draw flags.
constexpr uint8_t BTN_DRAW_RESOLVE = 0x01, BTN_DRAW_SIZE = 0x02, BTN_DRAW_LABEL_ONLY = 0x04,
                  BTN_DRAW_OFFSCREEN = 0x08, BTN_DRAW_DEFAULT = 0x10, BTN_DRAW_CALLBACKS = 0x20,
                  BTN_DRAW_SIZE_NO_SHIFT = 0x40;
// Tracking flags of a custom button control.
constexpr uint8_t BTN_TRACK_OVER = 0x01, BTN_TRACK_DOWN = 0x02, BTN_TRACK_CHECKED = 0x04,
                  BTN_TRACK_INSIDE = 0x08, BTN_TRACK_SOUNDS = 0x10;

struct BtnLayout {
  bool has_image;
  win::RECT image;
  bool has_label;
  win::RECT label;
};

// The callers' picture drawing (draw flag 0x20): the request is filled with
// the device, picture, file and position; the callbacks are the caller's.
struct BtnCallbacks {
  PigDrawRequest request;
};

void btn_row_rect(const ButtonRecord* record, int row, win::RECT* out);
void btn_normal_shift(const ButtonRecord* record, int* sx, int* sy);
void btn_draw(win::HDC dc, int file, const ButtonRecord* record, uint8_t flags, const char* text, int state,
              const win::RECT* rect, BtnLayout* out, const BtnCallbacks* callbacks, int std_font);
// Lays out without drawing.
void btn_layout(win::HDC dc, int file, const ButtonRecord* record, uint8_t flags, const char* text, int state,
                const win::RECT* rect, BtnLayout* out, int std_font);
void btn_draw_at(win::HDC dc, ButtonId id, const char* text, int state, const win::RECT* rect, uint8_t flags,
                 const BtnCallbacks* callbacks);
int btn_standard_state(int base, bool enabled, bool checked);
void btn_draw_state_standard(win::HDC dc, ButtonId id, const char* text, int base, const win::RECT* rect,
                             bool enabled, bool checked, uint8_t flags, int std_font);
void btn_draw_image(const ButtonRecord* record, int file, win::HDC dc, const win::RECT* rect, uint8_t flags,
                    int row, int state, int std_font, const BtnCallbacks* callbacks);
bool btn_state_geometry(ButtonId id, int state, bool resolve, win::RECT* row, int* sx, int* sy);
void btn_bounds(ButtonId id, const char* text, const win::RECT* rect, bool in_place, win::RECT* out);
// The natural rectangle for the label with its top-left at the rectangle's.
void btn_natural_rect(ButtonId id, const char* text, const win::RECT* rect, win::RECT* out);
int btn_draw_scaled(win::HDC dc, ButtonId id, const char* text, int state, const win::RECT* rect,
                    bool resolve);
int btn_set_state_if_changed(int* variable, int state);
int btn_track_mouse(ButtonId id, int* state, uint8_t* flags, win::POINT point, const win::RECT* rect);
int btn_hit_test(ButtonId id, int state, const win::RECT* rect, win::POINT point);
void btn_set_label_rect(ButtonRecord* record, int state, int x0, int y0, const win::RECT* rect);
// The state sound player the tracking calls (installed by the sound module).
extern void (*g_btn_play_sound)(ButtonId id, int state);
