// Reformatting stored text: the displays of a set of icons copied picture
// by picture with every text item unpacked, laid out again with the fonts
// as they are now and packed again, under a progress dialog the author may
// stop.
#pragma once

#include <cstdint>

#include "frame/set.h"
#include "store/ref.h"
#include "win/kernel.h"

// Flag: the texts' styles are resolved again and the icons' references
// kept up to date.
constexpr int ED_REFORMAT_STYLES = 0x02;

// Strings and messages.
constexpr int ED_REFORMAT_TEXT = 7705;    // the progress dialog's message
constexpr int ED_REFORMAT_STATUS = 7706;  // "%d of %d icons"
constexpr int ED_REFORMAT_STOP_MESSAGE = 214;

// 1 when every icon of the set was reformatted, 0 when the author stopped
// or an icon failed (the icons before it stay reformatted, the rest as they
// were). With `progress` the progress dialog is shown.
int ed_reformat_icons(KeySet icons, int flags, int progress);
// 1 when the icon's display was rewritten or it has none; 0 when its
// picture could not be read or copied (its record is then kept).
int ed_reformat_icon(uint32_t icon, int flags);
// 1 when every text item of the icon's display uses the default style or
// none (also when it holds no text); 0 when one names another style, or
// when the display cannot be read.
int ed_icon_texts_in_default_style(uint32_t icon);
// The references of the texts of an icon's display, for the reference
// walk: each style range's number is visited as a style key of the icon's
// file and each hot-text link to an icon as an icon key, and what the
// visitor changed is written back to the display. 0 when every text was walked (a damaged
// picture as far as it reads, a missing one as holding none), 1 when the
// visitor stopped, 4 when memory failed or the display could not be read or
// written.
int ed_display_text_refs(uint32_t icon, RefVisit visit, void* user);
// A new picture of the file made from the picture with every text item laid
// out again; bitmap records are named, not copied. 1 with the picture and
// its size, else 0 (nothing made).
int ed_reformat_picture(win::HGLOBAL picture, int file, win::HGLOBAL* out, uint32_t* size, int flags);

// Called before each icon of the set is taken (index from 1), so that a test
// can act as the author does while the dialog is up (press its Cancel).
struct EdReformatHooks {
  void (*before_icon)(int index, int count) = nullptr;
};
EdReformatHooks& ed_reformat_hooks();
