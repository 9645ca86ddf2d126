// Small drawing pieces of the editor's windows: the "BmpButt" symbol button
// class, raised and sunken 3-D frames, a bitmap blit that realises a
// palette, pattern brushes from 32-bit values, and selection handles.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/user.h"

// Style bits of a BmpButt window besides the standard ones.
constexpr uint32_t BMPBUTT_SYMBOL_MASK = 0x00FF;
constexpr uint32_t BMPBUTT_THIN_FRAME = 0x0800;
constexpr uint32_t BMPBUTT_STICKY = 0x1000;
constexpr uint32_t BMPBUTT_SYMBOL_BUTTON = 0x2000;
constexpr uint32_t BMPBUTT_PICTURE_ONLY = 0x4000;
constexpr uint32_t BMPBUTT_GROUPED = 0x8000;
// Messages: set and get the pressed state, set a symbol number.
constexpr uint32_t BMPBUTT_SET_STATE = 1224;
constexpr uint32_t BMPBUTT_GET_STATE = 1226;
constexpr uint32_t BMPBUTT_SET_SYMBOL = 1228;
// Symbol bitmaps are addressed as the symbol number plus this.
constexpr int BMPBUTT_SYMBOL_BASE = 800;

int bmpbutt_register(win::HINSTANCE instance);
win::LRESULT bmpbutt_window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

int bmp_blit(win::HDC dc, win::HBITMAP bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
             int32_t x, int32_t y, uint32_t rop, win::HPALETTE palette);
int bmp_blit_current_palette(win::HDC dc, win::HBITMAP bitmap, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, int32_t x, int32_t y, uint32_t rop);
void frame_3d(win::HDC dc, const win::RECT* r, int pressed, int width);
void button_face(win::HDC dc, const win::RECT* r, int pressed, int width);
win::HBRUSH pattern_brush(uint32_t pattern);

// Selection handles: operation 0 draws, 2 draws reversibly, 1 answers
// whether the point (x in the low 16 bits, y in the high) lies in the handle.
constexpr int DOBJ_HANDLE_DRAW = 0;
constexpr int DOBJ_HANDLE_HIT = 1;
constexpr int DOBJ_HANDLE_XOR = 2;
int dobj_handle_box(win::HDC dc, int32_t x, int32_t y, int op, uint32_t point, int white);
