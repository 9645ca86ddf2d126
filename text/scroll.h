// Scrolling text: a text object whose layout rectangle grows to the height
// of its text while a fixed visible height shows, with a custom scroll bar
// at its right edge; scrolling by the bar, by pages, by lines and to reveal
// the caret. Also the small accessors other subsystems read and set a text
// object through.
#pragma once

#include <cstdint>

#include "shell/ssb.h"
#include "text/ed.h"
#include "win/gdi.h"

constexpr int32_t ED_SCROLL_BAR_WIDTH = 16;
constexpr int32_t ED_SCROLL_LINE_STEP = 5;
constexpr int32_t ED_SCROLL_PAGE_STEP = 30;

struct TextScrollState {
  ScrollBar bar;
  // The visible frame's bottom is the layout rectangle's bottom plus this;
  // negative when the text is taller than what shows.
  int32_t adjustment;
  int32_t stored;
  int32_t position;  // the position last applied to the text, in pixels
  int32_t reveal;    // the caret is to be scrolled into view at the next layout
};

// The scroll fields of a stored text record.
struct EdStoredScroll {
  int32_t adjustment;
  int32_t stored;
  int32_t position;
};

// The scroll state of a locked record, or null.
TextScrollState* ed_scroll_state(TextObject* record);
// The layout rectangle with its bottom moved by the adjustment.
win::RECT ed_visible_frame(const TextObject* record);
// Refreshes the bar's range after a layout changed the text's height from
// the layout rectangle's to `new_bottom` (content coordinates).
void ed_refresh_scroll_range(TextObject* record, int32_t new_bottom);

// Destroys the bar and frees the state of a locked record (its destruction).
void ed_free_scroll_state(TextObject* record);

// 1 when made.
int ed_make_scrolling(TextHandle object, int32_t visible_height, const EdStoredScroll* stored);
void ed_remove_scrolling(TextHandle object);
void ed_set_scroll_state(TextHandle object, int32_t visible_height, int on);
void ed_set_scrolling(TextHandle object, int on);
int ed_is_scrolling(TextHandle object);
void ed_set_visible_height(TextHandle object, int32_t height, int snap, int snap_up);
void ed_place_scroll_bar(TextHandle object);
void ed_set_scroll_pos(TextHandle object, int32_t value);
int32_t ed_get_scroll_adjustment(TextHandle object);
int32_t ed_scroll_bar_width(TextHandle object);
int ed_needs_scroll_bar(TextHandle object);
int ed_shows_scroll_bar(TextHandle object);
int32_t ed_scroll_bar_area(TextHandle object);
int ed_has_scroll_state(TextHandle object);
int ed_is_editor_text(TextHandle object);
int32_t ed_scroll_position(TextHandle object);
void ed_scroll_to(TextHandle object, int32_t position, int redraw);
void ed_draw_scroll_bar(TextHandle object, win::HDC dc);
int ed_scroll_bar_mouse(TextHandle object, win::HDC dc, int x, int y);
void ed_scroll_bar_rect(TextHandle object, win::RECT* out);
ScrollBar ed_scroll_bar(TextHandle object);
void ed_request_reveal(TextHandle object);
// 1 when the text scrolled.
int ed_reveal_caret(TextHandle object);
// On a locked record.
void ed_scroll_to_line(TextObject* record, int line);
// Scrolls by whole visible heights; gives the first character of the first
// fully visible line, where the caller puts the caret.
int ed_scroll_pages(TextObject* record, int pages);
void ed_visible_lines(TextObject* record, int* first, int* last);
// The scroll state's part of the needs-a-bar test on a locked record.
int edc_needs_scroll_bar(TextObject* record);

// Accessors.
win::HGLOBAL ed_copy_text_range(TextHandle object, int start, int end);
void ed_set_layout_rect(TextHandle object, const win::RECT* rect);
void ed_get_layout_rect(TextHandle object, win::RECT* out);
void ed_get_display_rect(TextHandle object, win::RECT* out);
void ed_set_display_rect(TextHandle object, const win::RECT* rect);
win::HDC ed_get_dc(TextHandle object);
int ed_get_border(TextHandle object);
void ed_set_border(TextHandle object, int border);
void ed_outer_bounds(TextHandle object, win::RECT* out);
int ed_selection_alignment(TextHandle object);
int32_t ed_selection_indent(TextHandle object);
int32_t ed_selection_left(TextHandle object);
int32_t ed_selection_right(TextHandle object);
int ed_is_active(TextHandle object);
int ed_has_selection(TextHandle object);
int ed_line_at_y(TextObject* record, int32_t y);
int ed_line_of_char(TextObject* record, int position);
int ed_run_end(TextHandle object, int position);
void ed_set_window(TextHandle object, win::HWND window);
// On a locked record: the presentation window stands in for a window that
// is gone (also for the bar); true when there is a window.
bool ed_check_window(TextObject* record);
void ed_invalidate_layout(TextHandle object);
void ed_get_content_rect(TextHandle object, win::RECT* out);
void ed_set_content_rect(TextHandle object, const win::RECT* rect);
void ed_set_line_spacing(TextHandle object, int spacing);
void ed_set_back_color(TextHandle object, int32_t colour);
int32_t ed_get_back_color(TextHandle object);
void ed_set_redraw_callback(TextHandle object, EdRedrawCallback callback, void* context);
void ed_set_redraw_context(TextHandle object, void* context);
int ed_uses_own_metrics(TextHandle object);
void ed_set_own_metrics(TextHandle object, int on);
int ed_can_edit(TextHandle object);
