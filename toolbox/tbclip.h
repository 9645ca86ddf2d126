// The toolbox clipboard: Cut, Copy, Paste and Paste Special of the display
// open for editing, the delayed forms of a copy, and the paste point where
// the next paste is centred (the pointer sets it to every press point,
// opening a display and Cut unset it, and each paste moves it on).
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/kernel.h"

// (-1, -1): unset.
constexpr win::POINT TB_PASTE_POINT_UNSET{-1, -1};

void tb_set_paste_point(win::POINT point);
void tb_reset_paste_point();
// The point as kept (TB_PASTE_POINT_UNSET when unset).
win::POINT tb_kept_paste_point();
// When unset, the centre of the presentation window's stage.
void tb_default_paste_point();
// 16 pixels right and down; unset again once past the stage's width or
// height.
void tb_advance_paste_point();
// The paste point, defaulted first.
win::POINT tb_paste_point();

// ---------------------------------------------------------------------------
// Cut, Copy and Paste of the display open for editing. Objects travel
// through the clipboard as a display picture under the editor's own format
// ("ZUD4"); the bitmap, metafile and DIB forms are rendered only when
// another program asks for them.

constexpr const char* TB_CLIP_FORMAT_NAME = "ZUD4";
// Room of the list of formats a paste accepts (63 formats and the end).
constexpr int TB_PASTE_FORMATS_ROOM = 64;

// Registers the editor's format and keeps its number: nonzero on success.
int tb_clip_init();
// The start-up table's name for it.
inline int tb_register_clip_format() {
  return tb_clip_init();
}
uint32_t tb_clip_format();

// Edit > Copy (0) and Cut (1, which also unsets the paste point): the text
// being typed, or the selected objects. Nonzero when something was copied.
int tb_copy(int reset_paste_point);
// Edit > Paste (0) and Paste Special (1): the typed text's own paste while a
// text is being typed, else the clipboard's first acceptable format (or the
// one Paste Special chose) goes into the display; the paste point moves on.
// Nonzero when something was pasted.
int tb_paste(int special);
// The formats a paste accepts, in the order they are offered, ending in 0:
// the editor's format, text, then the formats the media services take from
// the clipboard. Their number.
int tb_paste_formats_list(uint32_t* out, int room);
// Appends the picture's items as objects centred on the paste point (the
// centre of its recorded bounds when the point is unset), selected, each
// one an undo entry: 0 or the conversion's error. `source_icon` is the
// icon whose media blocks the picture's media items name (0: none known).
int tb_paste_picture(win::HGLOBAL picture, uint32_t source_icon = 0);
// The picture's items appended to the edit list as objects with the
// picture's origin at `position`, selected, each an undo entry (the undo
// step stays open): 0 or the conversion's error. With a `source_icon`,
// the media items get copies of that icon's media data of their own.
int tb_add_picture_objects(win::HGLOBAL picture, win::POINT position, uint32_t source_icon = 0);

// Delayed rendering of the kept copy: WM_RENDERFORMAT, WM_RENDERALLFORMATS,
// and the copy freed (WM_DESTROYCLIPBOARD, closing a file).
void tb_render_format(uint32_t format);
int tb_render_all();
void tb_free_clip_data();
// The kept copy from which the delayed formats are rendered: replaced by a
// copy of the picture (of that file; none frees it). False when the copy
// cannot be made.
bool tb_keep_clip_picture(win::HGLOBAL picture, int file);
win::HGLOBAL tb_kept_clip_picture();
