// The text clipboard: copying a text object's selection puts plain text,
// the program's own format (the stored text record with its styles) and
// rich text on the system clipboard; pasting takes the richest form that
// applies. Also the system's input method switched with a text object's
// activation in double-byte mode, through a library bound at first use.
#pragma once

#include <cstdint>

#include "text/ed.h"

constexpr const char* ED_CLIP_FORMAT_NAME = "QNV 4 Text";
constexpr const char* ED_RTF_FORMAT_NAME = "Rich Text Format";
// What a paste of plain text may bring, and the message a cut shows.
constexpr int ED_PASTE_LIMIT = 32766;
constexpr int ED_PASTE_TOO_LONG_MESSAGE = 105;

// Nothing for an empty selection or a clipboard that cannot be opened.
void ed_copy(TextHandle object);
// Replaces the selection by the clipboard's contents; a clipboard that
// cannot be opened leaves the selection alone.
void ed_paste(TextHandle object);
// ed_paste, then the paragraph styles over the pasted text repaired.
void ed_paste_and_fix(TextHandle object);
// 1 when the input method entry is bound (bound at the first call); a
// failure is remembered and not retried.
int ed_bind_input_methods();
// Switches the input method on or off for a text object's activation.
void ed_switch_input_method(int active);
// Forgets the binding (program end, tests).
void ed_unbind_input_methods();
