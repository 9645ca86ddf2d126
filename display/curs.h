// Cursors by number: the seven standard cursors, the custom cursors of each
// open file, the cursor on screen and the one the running piece chose, the
// hide count, and small previews of cursors for dialogs.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/user.h"

// Numbers 0 to 6 are the standard cursors; from 51 up a file's own (its
// custom cursor index + 50).
enum : int {
  CURS_ARROW = 0,
  CURS_IBEAM = 1,
  CURS_CROSS = 2,
  CURS_PLUS = 3,
  CURS_BLANK = 4,
  CURS_WAIT = 5,
  CURS_HAND = 6,
  CURS_STANDARD_COUNT = 7,
  CURS_CUSTOM_BASE = 50,
};
// The program's bitmap drawn as the preview of the arrow.
constexpr int CURS_ARROW_PREVIEW_BITMAP = 16;

// Kind 0 standard (value: the number) or 1 custom (value: file index in the
// high half, the cursor's index in the file from 1 in the low half).
struct CursorRef {
  int32_t kind = 0;
  int32_t value = 0;
};
static_assert(sizeof(CursorRef) == 8);

int curs_number_from_index(int32_t kind, int32_t value);
CursorRef curs_ref_from_number(int file, int number);
bool curs_same_ref(CursorRef a, CursorRef b);

int curs_init();
void curs_shutdown();

int curs_set_cursor(int number);
CursorRef curs_set_ref(int32_t kind, int32_t value);
CursorRef curs_current_ref();
CursorRef curs_set_chosen(int32_t kind, int32_t value);
CursorRef curs_chosen_ref();
void curs_restore();
void curs_hide();
void curs_show();
void curs_reset_hidden();
int curs_hide_count();
// The bodies of the system functions ShowCursor and SetCursor.
int32_t curs_fn_show_cursor(int32_t argument);
int32_t curs_fn_set_cursor(int32_t argument);
int curs_set_resource(int id);
win::HCURSOR curs_set_handle(int id, win::HCURSOR handle);

win::HCURSOR curs_handle(int32_t kind, int32_t value);
bool curs_is_standard(int number);
void curs_load_file_cursors(int file);
void curs_free_file_cursors(int file);
void curs_reload_file_cursors(int file);
// The callback answers 0 to stop.
using CursVisit = int (*)(int32_t kind, int32_t value, win::HCURSOR handle, void* user);
CursorRef curs_for_each(CursVisit visit, void* user, bool custom, int file);

// A cursor handle made from a stored cursor item (hot spot, size, bits per
// pixel, AND mask then XOR image); none when the item's sizes do not fit
// its length.
win::HCURSOR curs_item_handle(const uint8_t* item, uint32_t length);

void curs_draw_preview(win::HDC dc, int32_t kind, int32_t value, const win::RECT* rect);
void curs_draw_handle(win::HDC dc, win::HCURSOR handle, const win::RECT* rect);
// The AND mask and XOR image, each rows of width/8 bytes from the top.
void curs_draw_item(win::HDC dc, const uint8_t* and_bits, const uint8_t* xor_bits, int width, int height,
                    int bits, const win::RECT* rect);
