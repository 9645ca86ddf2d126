// The Find Word and Recent Pages windows' texts and rectangles: labels the
// piece may replace under tags of its root icon (each with a default
// string), and each window's last screen rectangle kept there too.
#pragma once

#include <cstdint>

constexpr int EX_DIALOG_FIND = 100;
constexpr int EX_DIALOG_FIND_CONTEXT = 101;
constexpr int EX_DIALOG_RECENT = 102;

// The tags of the labels.
enum : int16_t {
  EX_TEXT_RECENT_TITLE = 42,
  EX_TEXT_FIND_TITLE = 43,
  EX_TEXT_WORD = 44,
  EX_TEXT_PAGES = 45,
  EX_TEXT_FIND = 46,
  EX_TEXT_GO_TO_PAGE = 47,
  EX_TEXT_CANCEL = 48,
  EX_TEXT_NOT_LOADED = 49,
  EX_TEXT_PAUSE = 57,
  EX_TEXT_RESUME = 58,
};

// The label for a tag of the file's root icon, or its default string: 1
// when the piece had a text of its own. The piece's text is read only within
// its tag's length, always ended and cut at whole characters.
int ex_nav_text(int file, int16_t tag, char* buffer, int size);
// A window's remembered rectangle (left, top, width, height): 1 and the
// rectangle, or 0 and a zero rectangle when none (or no usable one) is kept.
int ex_window_rect_get(int file, int dialog, int32_t rect[4]);
// Remembers it; a zero width or height forgets it. 0 when stored.
int ex_window_rect_put(int file, int dialog, const int32_t rect[4]);
