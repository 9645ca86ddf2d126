// The Find Word and Recent Pages windows' texts and rectangles: labels the
// piece may replace under tags of its root icon (each with a default
// string), and each window's last screen rectangle kept there too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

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

// Copies the characters of `text` (of `length` bytes, ended at a NUL inside
// them or at their end) that fit in `size` bytes with the NUL, never half a
// double-byte character.
void ex_cut_chars(char* out, int size, const char* text, size_t length);

// ---- The windows ----
struct HyperLink;
// Opens (or brings forward) the Find Word window for a navigate record of
// kind 8 (template 101 when it shows results in context, else 100), and the
// Recent Pages window for one of kind 7.
void ex_open_find_word(const HyperLink* record);
void ex_open_recent_pages(const HyperLink* record);
// Fills the Recent Pages list newest first, the piece's count of pages (all
// when 0); with `resize` the list fills the window.
void ex_fill_recent(win::HWND window, win::HWND list, int resize);
// A page was shown: an open Recent Pages list is filled again.
void ex_recent_page_shown();
// The engine starts afresh: both windows close.
void ex_close_nav_windows();
win::HWND ex_find_word_window();
win::HWND ex_recent_pages_window();
