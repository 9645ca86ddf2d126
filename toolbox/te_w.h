// In-place edit controls: a single-line edit child laid over another
// window (icon titles in map windows, fields of the find dialog), whose
// Tab, Enter and Alt keys reach the owner, with a program-wide flag that
// records whether the author typed or clicked in it since it was made.
#pragma once

#include <cstdint>

#include "win/user.h"

// The rectangle is inclusive: (10, 10, 109, 29) makes a 100 by 20 control.
// 0 when the control cannot be made.
win::HWND te_create_edit(const win::RECT& r, int16_t id, const char* text, int16_t limit, int font,
                         win::HWND parent);
bool te_destroy_edit(win::HWND edit);
void te_set_selection(win::HWND edit, int16_t start, int16_t end);
void te_get_selection(win::HWND edit, int16_t* start, int16_t* end);
win::LRESULT te_undo(win::HWND edit);
win::LRESULT te_cut(win::HWND edit);
win::LRESULT te_copy(win::HWND edit);
win::LRESULT te_clear(win::HWND edit);
win::LRESULT te_paste(win::HWND edit);
int te_get_text(win::HWND edit, char* buffer, uint16_t size);
win::LRESULT te_set_text(win::HWND edit, const char* text);
bool te_is_modified(win::HWND edit);
win::LRESULT te_set_modified(win::HWND edit, bool flag);
bool te_invalidate(win::HWND edit, const win::RECT* r);
bool te_can_paste(int unused);
int32_t te_get_touched();
int32_t te_set_touched(int32_t value);
void te_set_state(win::HWND edit, int flag);
