// The icons of a file of the earlier layout brought into the current form:
// interaction headers and flags, the reference lists of expressions, the
// sounds' chunks and the flags of text objects in pictures.
#pragma once

#include "store/node.h"

struct ConvertStep;

// The word at byte 74 of every text object record a display or
// interaction icon's picture carries, and of an interaction's block 17, set
// to 0; the picture is stored again when it held such an object. 0; 5000
// for a picture that does not read (left as it is); the record manager's
// error.
int q4_clear_picture_flags(IconId icon);
// One icon: an interaction's stored header made full size and its flag
// 0x02080001 cleared; its expressions' reference lists rebuilt; its sound
// cut again into chunks of 4096 bytes; its text objects' flags cleared. 0,
// or 8006 (header or expressions), 5000, or the record manager's error.
int q4_convert_icon(IconId icon);
// Every icon of the file from the root down, with progress and Cancel
// (8015). 0 or the first error.
int q4_convert_icons(int file, ConvertStep* progress);
