// The display editor's attribute palettes: the Lines, Fills, Modes,
// Colors and Align windows beside the Toolbox, each a picture with a cell
// grid that marks what the selection shares and applies the cell clicked,
// and the Apply Styles window with the file's style list; the filter
// they share with the Toolbox window; following the selection; their
// places and open states kept in the file's toolbox settings record.
#pragma once

#include <cstdint>

#include "display/gfxutil.h"
#include "toolbox/tbattrib.h"
#include "win/user.h"

// Window kinds of the window list.
enum : int {
  TB_LINES_KIND = 6,
  TB_FILLS_KIND = 7,
  TB_MODES_KIND = 8,
  TB_COLORS_KIND = 9,
  TB_STYLES_KIND = 10,
  TB_ALIGN_KIND = 13,
};

// Sent to a palette (lParam: a TbPaletteAttrs) to show what the selection
// shares; the same number asks the Toolbox window for a palette update.
constexpr win::UINT TB_MSG_SHOW_SELECTION = win::WM_USER + 112;
struct TbPaletteAttrs {
  uint32_t mask;  // the attributes the selection shares
  ShapeStyle shape;
  TextAttrs text;
};

// The attributes each palette shows.
constexpr uint32_t TB_LINES_MASK = TBA_LINE_WIDTH | TBA_LINE_ENDS;
constexpr uint32_t TB_FILLS_MASK = TBA_FILL_KIND | TBA_FILL_PATTERN;
constexpr uint32_t TB_MODES_MASK = TBA_MODE;
constexpr uint32_t TB_COLORS_MASK = TBA_LINE_COLOUR | TBA_LINE_BACK | TBA_FILL_COLOUR | TBA_FILL_BACK;

// Settings record tags: a palette's place (two i16, work-area terms) and
// whether it was open (i16).
struct TbPaletteTags {
  int16_t position, open;
};
TbPaletteTags tb_palette_tags(int kind);

// The cell grid child of a palette (null when none).
constexpr int TB_PALETTE_GRID_ID = 1;
win::HWND tb_palette_grid(win::HWND palette);
// The Colors palette's buttons: 2 line colour, 3 fill colour, 4 background.
constexpr int TB_COLOUR_LINE_BUTTON = 2, TB_COLOUR_FILL_BUTTON = 3, TB_COLOUR_BACK_BUTTON = 4;
int tb_colour_button_current();
// The palette index a colour button shows; -1 when the selection's colours
// differ.
int tb_colour_button_index(int button);

// Opened by wind_open for their kinds: made at the place the file keeps
// (beside the Toolbox when none), registered, and shown the selection.
void tb_open_lines_palette(uint32_t data);
void tb_open_fills_palette(uint32_t data);
void tb_open_modes_palette(uint32_t data);
void tb_open_colors_palette(uint32_t data);
void tb_open_align_palette(uint32_t data);
void tb_open_styles_palette(uint32_t data);
// The palette of a kind 6 to 10 or 13.
void tb_open_attribute_palette(int kind, uint32_t data);

// The first step of the palettes' and the Toolbox window's procedures: 1
// when the message is handled (*result its answer).
int tb_palette_filter(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result);
// Opens again the palettes the file keeps as open, while the floating
// panels are shown; with `only_enabled`, only those whose Window command
// is enabled too.
void tb_reopen_palettes(int only_enabled = 0);
// Keeps in the file whether each palette is open, and closes it.
void tb_close_palettes();
// The palette update the Toolbox window runs: the selection's attributes
// the open palettes show, sent to each of them.
void tb_palette_update();
// View > Floating Panels: the palettes closed with their open states kept,
// and opened again.
void tb_close_attribute_palettes();
void tb_show_attribute_palettes();
