// The attribute palettes (see tbwoid_w.h).
#include "toolbox/tbwoid_w.h"

#include <algorithm>
#include <cstring>

#include "display/color_w.h"
#include "fileops/open.h"
#include "fileops/respat.h"
#include "frame/main_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/cusbit.h"
#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/menu.h"
#include "shell/menustat.h"
#include "shell/mnwin.h"
#include "shell/scrpal.h"
#include "shell/symdim.h"
#include "shell/windoid.h"
#include "shell/wlist.h"
#include "store/fgroup.h"
#include "store/node.h"
#include "store/record.h"
#include "text/stylewin.h"
#include "toolbox/pending.h"
#include "toolbox/tbalign.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbtools.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwind_w.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/user_ime.h"

namespace {

// Opens, fills, restores and closes six floating palettes, all driven by the rows of kPalettes.
// tb_open_attribute_palette makes a window unless its kind is open already, and palette_proc finds
// the row and builds the contents. A click in a grid goes through apply_cell to the edited
// display; in the other direction tb_palette_update reads the selection and sends
// TB_MSG_SHOW_SELECTION, from which show_selection marks the cells. Positions go to a settings
// record as windows move, while open flags are written only by tb_close_palettes. Apply Styles
// shares the table but has its own message handler.
constexpr win::COLORREF kDarkBlue = 0x1F0000;
constexpr int kViewMenu = 3, kModifyMenu = 5, kTextMenu = 6, kWindowMenu = 9, kInspectorsPopup = 2;
// Cells count from 1 and entry n - 1 belongs to cell n, so the order has to follow the picture:
// cell 5 of kLineWidths is width 8, and cell 3 of kLineEnds is value 1. cell_of reads the tables
// the other way.
constexpr int kLineWidths[] = {0, 1, 2, 4, 8};
constexpr int kLineEnds[] = {0, 2, 1, 3};
constexpr int kModes[] = {4, 0, 1, 2, 3, 7};

// A row ties a window kind to its class, picture, stored settings and menu command. The two tags
// name stored data, so changing one loses what was kept under it. A mask of 0 means the palette is
// not filled from the selection when it opens.
struct Palette {
  int kind;
  const char* window_class;
  const char* title;
  int picture;  // the symbol bitmap
  uint32_t mask;
  int16_t position_tag, open_tag;
  int command;        // the command that toggles it
  int menu, submenu;  // where that command is
};
win::LRESULT palette_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
// The order matters: opening_place moves a palette 24 pixels further for every row above its own,
// and tb_reopen_palettes opens them from the top down.
const Palette kPalettes[] = {
    {TB_LINES_KIND, "lines", "Lines", 17, TB_LINES_MASK, 9, 8, 572, kWindowMenu, kInspectorsPopup},
    {TB_FILLS_KIND, "fills", "Fills", 15, TB_FILLS_MASK, 7, 6, 573, kWindowMenu, kInspectorsPopup},
    {TB_MODES_KIND, "modes", "Modes", 14, TB_MODES_MASK, 11, 10, 574, kWindowMenu, kInspectorsPopup},
    {TB_COLORS_KIND, "colors", "Colors", 27, TB_COLORS_MASK, 5, 4, 575, kWindowMenu, kInspectorsPopup},
    {TB_ALIGN_KIND, "align", "Align", 34, 0, 15, 14, 264, kModifyMenu, 0},
    {TB_STYLES_KIND, "styles", "Apply Styles", 0, 0, 13, 12, 488, kTextMenu, 0},
};

const Palette* palette_of_kind(int kind) {
  for (const Palette& p : kPalettes)
    if (p.kind == kind) return &p;
  return nullptr;
}
const Palette* palette_of_window(win::HWND w) {
  char name[16] = {};
  win::GetClassNameA(w, name, sizeof name);
  for (const Palette& p : kPalettes)
    if (std::strcmp(name, p.window_class) == 0) return &p;
  return nullptr;
}

bool g_registered = false;
// The kind whose window is being made (its WM_CREATE runs inside the call).
const Palette* g_creating = nullptr;
// The Colors palette: the current button and the index each one shows.
int g_colour_button = TB_COLOUR_FILL_BUTTON;
// Palette indexes for line, fill and background, in the order of the button ids; -1 stands for no
// colour to show, and the button is then white.
int g_colour_index[3] = {-1, -1, -1};

bool register_classes() {
  if (g_registered) return true;
  // The grid control the pictures are shown in.
  if (!cusbit_register(str_instance())) return false;
  for (const Palette& p : kPalettes) {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = palette_proc;
    wc.hInstance = str_instance();
    wc.hCursor = win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW);
    wc.hbrBackground = win::HBRUSH(static_cast<uint32_t>(win::COLOR_WINDOW + 1));
    wc.lpszClassName = p.window_class;
    // Align and Apply Styles keep a word of their own (the style list's data).
    wc.cbWndExtra = p.kind == TB_ALIGN_KIND || p.kind == TB_STYLES_KIND ? 4 : 0;
    win::WNDCLASSA known{};
    // Classes known from an attempt that failed partway are passed over, since registering a name
    // twice fails and would block every later attempt.
    if (!win::GetClassInfoA(str_instance(), p.window_class, &known) && !win::RegisterClassA(&wc))
      return false;
  }
  g_registered = true;
  return true;
}

// The file whose settings record keeps the palettes: the edited display's.
int settings_file() {
  const uint32_t icon = tb_window_state().icon;
  return icon ? nd_id_file(icon) : cur_piece_file();
}

// No file, no record, a missing block and a block shorter than the flag all read as closed.
bool stored_open(const Palette& p) {
  const int file = settings_file();
  const uint16_t number = file ? tb_settings_record(file, 0) : 0;
  int16_t flag = 0;
  return number && fg_get_block(rm_make_id(file, number), p.open_tag, &flag, sizeof flag) == sizeof flag &&
         flag != 0;
}

// The settings are written only when they change: a display only looked
// at leaves the piece as it was.
void store_open_flag(const Palette& p, bool open) {
  // A flag never stored reads as closed.
  if (stored_open(p) == open) return;
  const int file = settings_file();
  const uint16_t number = file ? tb_settings_record(file, 1) : 0;
  if (!number) return;
  const int16_t flag = open ? 1 : 0;
  fg_put_block(rm_make_id(file, number), TB_SETTINGS_TYPE, p.open_tag, &flag, sizeof flag);
}

// Where a palette opens: its kept place, else below the Toolbox, each kind
// a step further down and right.
win::POINT opening_place(const Palette& p) {
  const int file = settings_file();
  const uint16_t number = file ? tb_settings_record(file, 0) : 0;
  int32_t x = 0, y = 0;
  if (number && fg_get_point(rm_make_id(file, number), p.position_tag, &x, &y))
    return wnd_point_from_work_area(win::POINT{x, y}, 0);
  win::RECT r{};
  // The row number comes from pointer subtraction, so p must be the row inside kPalettes and not a
  // copy. Modes is row 2 and steps 48: below a Toolbox with left 100 and bottom 200 it opens at
  // 148, 252.
  const int step = 24 * (&p - kPalettes);
  if (win::HWND toolbox = tb_window_state().toolbox; toolbox && win::GetWindowRect(toolbox, &r))
    return win::POINT{r.left + step, r.bottom + 4 + step};
  return win::POINT{8 + step, 60 + step};
}

void store_place(const Palette& p, win::HWND w) {
  win::RECT r{};
  if (!win::GetWindowRect(w, &r)) return;
  const win::POINT at = wnd_point_to_work_area(win::POINT{r.left, r.top}, 0);
  // A place an i16 cannot hold is not kept.
  if (at.x < INT16_MIN || at.x > INT16_MAX || at.y < INT16_MIN || at.y > INT16_MAX) return;
  const int file = settings_file();
  int32_t x = 0, y = 0;
  const uint16_t known = file ? tb_settings_record(file, 0) : 0;
  if (known && fg_get_point(rm_make_id(file, known), p.position_tag, &x, &y) && x == at.x && y == at.y)
    return;
  const uint16_t number = file ? tb_settings_record(file, 1) : 0;
  if (number) fg_put_point(rm_make_id(file, number), TB_SETTINGS_TYPE, p.position_tag, at.x, at.y);
}

// The Apply Styles window keeps its whole rectangle (work-area terms).
void store_styles_rect(const Palette& p, win::HWND w) {
  win::RECT r{};
  if (!win::GetWindowRect(w, &r)) return;
  const win::POINT a = wnd_point_to_work_area(win::POINT{r.left, r.top}, 0);
  const win::POINT b = wnd_point_to_work_area(win::POINT{r.right, r.bottom}, 0);
  const int file = settings_file();
  const FgRect kept{a.x, a.y, b.x, b.y};
  FgRect before{};
  const uint16_t known = file ? tb_settings_record(file, 0) : 0;
  if (known && fg_get_rect(rm_make_id(file, known), p.position_tag, &before) && before.left == kept.left &&
      before.top == kept.top && before.right == kept.right && before.bottom == kept.bottom)
    return;
  const uint16_t number = file ? tb_settings_record(file, 1) : 0;
  // A rectangle an i16 cannot hold is not kept (fg_put_rect refuses it).
  if (number) fg_put_rect(rm_make_id(file, number), TB_SETTINGS_TYPE, p.position_tag, &kept);
}

// Where the Apply Styles window opens and how large: the kept rectangle,
// else the default place at 150 by 120; at least 20 pixels inside the work
// area's right and bottom edges, and never smaller than 20 by 20.
win::RECT styles_opening_rect(const Palette& p) {
  const int file = settings_file();
  const uint16_t number = file ? tb_settings_record(file, 0) : 0;
  FgRect kept{};
  win::RECT r{};
  if (number && fg_get_rect(rm_make_id(file, number), p.position_tag, &kept)) {
    const win::POINT a = wnd_point_from_work_area(win::POINT{kept.left, kept.top}, 0);
    const win::POINT b = wnd_point_from_work_area(win::POINT{kept.right, kept.bottom}, 0);
    r = win::RECT{a.x, a.y, b.x, b.y};
  } else {
    const win::POINT at = opening_place(p);
    r = win::RECT{at.x, at.y, at.x, at.y};
  }
  int width = r.right - r.left, height = r.bottom - r.top;
  // Zero means no size was kept, as with the default place, and becomes 150 by 120; anything else
  // is raised to at least 20. A kept width of 12 gives 20, and so does a negative one.
  width = width == 0 ? 150 : std::max(width, 20);
  height = height == 0 ? 120 : std::max(height, 20);
  win::RECT work{};
  wnd_work_area(&work);
  // The work area's width and height, taken as a point in work-area terms, give its right and
  // bottom edges on the screen. With the right edge at 1024 a left of 1100 becomes 1004; the size
  // was taken before, so the window moves without shrinking.
  const win::POINT corner =
      wnd_point_from_work_area(win::POINT{work.right - work.left, work.bottom - work.top}, 0);
  r.left = std::min<long>(r.left, corner.x - 20);
  r.top = std::min<long>(r.top, corner.y - 20);
  return win::RECT{r.left, r.top, r.left + width, r.top + height};
}

// Handled cases return from inside the switch; those that break also go on to
// windoid_default_proc, because handled is set back to false at the end.
win::LRESULT styles_message(win::HWND w, const Palette& p, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            bool* handled) {
  *handled = true;
  switch (msg) {
    case win::WM_CREATE:
      win::CreateWindowExA(0, "SCROLLBAR", "", 0x54000005, 0, 0, 20, 100, w,
                           win::HMENU(static_cast<uint32_t>(STW_SCROLL_BAR_ID)), str_instance(), nullptr);
      // An answer of -1 to WM_CREATE makes CreateWindowExA fail, so tb_open_attribute_palette gets
      // a null handle and registers nothing.
      return stw_layout(w) ? 0 : -1;
    case win::WM_SIZE:
      stw_layout(w);
      store_styles_rect(p, w);
      return 0;
    case win::WM_MOVE:
      store_styles_rect(p, w);
      break;
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps{};
      win::HDC dc = win::BeginPaint(w, &ps);
      stw_paint(w, dc);
      win::EndPaint(w, &ps);
      return 0;
    }
    case win::WM_VSCROLL:
      stw_scroll(w, win::HWND(static_cast<uint32_t>(lp)), static_cast<int16_t>((wp >> 16) & 0xFFFF),
                 static_cast<int>(wp & 0xFFFF));
      return 0;
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
      stw_mouse(w, static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF), msg);
      return 0;
    case win::WM_GETMINMAXINFO:
      if (lp) {
        auto* mm = reinterpret_cast<win::MINMAXINFO*>(lp);
        mm->ptMinTrackSize.x = 100;
        // Windows sends the first WM_GETMINMAXINFO before WM_CREATE, so stw_min_height is also
        // asked about a window that stw_layout has not seen yet.
        mm->ptMinTrackSize.y = stw_min_height(w);
      }
      return 0;
    case win::WM_DESTROY:
      stw_destroy(w);
      break;
    default:
      break;
  }
  *handled = false;
  return 0;
}

// The Colors grid: n by n cells of c pixels.
int colour_columns() {
  return pal_screen_bits() == 4 ? 4 : 16;
}
int colour_cell() {
  return pal_screen_bits() == 4 ? 44 : 11;
}

// The current palette's entries painted into the Colors picture's grid.
void paint_colour_cells(win::HBITMAP picture) {
  win::HPALETTE palette = color_current_palette();
  const int n = colour_columns(), c = colour_cell();
  const int count = palette ? pal_entry_count(palette) : 0;
  win::HDC mem = win::CreateCompatibleDC(win::HDC());
  win::HGDIOBJ before = win::SelectObject(mem, picture);
  // Cells run row by row, and those past the palette's entries keep what the picture shows. With
  // 16 columns of 11, entry 17 is column 1, row 1, and fills 16 to 27 both ways. The offset of 5
  // has to match the grid area added in create_palette.
  for (int i = 0; i < n * n && i < count; ++i) {
    const win::RECT cell{5 + (i % n) * c, 5 + (i / n) * c, 5 + (i % n + 1) * c, 5 + (i / n + 1) * c};
    win::HBRUSH brush = win::CreateSolidBrush(pal_get_entry_rgb(palette, i) & 0xFFFFFF);
    win::FillRect(mem, &cell, brush);
    win::DeleteObject(brush);
  }
  win::SelectObject(mem, before);
  win::DeleteDC(mem);
}

// WM_CREATE: the picture in a grid control sized to it, the window sized
// to the picture. False when the picture or the grid cannot be made.
bool create_palette(win::HWND w, const Palette& p) {
  win::HDC dc = win::GetDC(w);
  bool owned = true;
  win::HBITMAP picture = sym_load_bitmap(dc, p.picture, &owned);
  win::ReleaseDC(w, dc);
  win::BITMAP bm{};
  if (!picture || !win::GetObjectA(picture, sizeof bm, &bm)) {
    if (picture && owned) win::DeleteObject(picture);
    return false;
  }
  if (p.kind == TB_COLORS_KIND) paint_colour_cells(picture);
  // Placed at -1 and made one pixel smaller, the control hides the picture's outermost pixels: a
  // picture 80 wide gets a grid of 79, and the window size set below leaves 78 between the
  // borders. The left column is cut by the offset and the right one by the width.
  win::HWND grid =
      win::CreateWindowExA(0, CUSBIT_CLASS, "", 0x54000001, -1, -1, bm.bmWidth - 1, bm.bmHeight - 1, w,
                           win::HMENU(TB_PALETTE_GRID_ID), str_instance(), nullptr);
  if (!grid) {
    if (owned) win::DeleteObject(picture);
    return false;
  }
  win::SendMessageA(grid, CBB_SET_BITMAP, picture.v, 0);
  const auto add = [&](int id, win::RECT area, int cw, int ch, int inset, win::COLORREF colour) {
    CusbitGrid g{area, cw, ch, inset, 2, colour};
    win::SendMessageA(grid, CBB_ADD_GRID, static_cast<win::WPARAM>(id), reinterpret_cast<win::LPARAM>(&g));
  };
  switch (p.kind) {
    case TB_LINES_KIND:
      // The cell counts have to agree with the tables and the limits in apply_cell: 70 / 14 makes
      // 5 widths, and 56 / 14 in group 2 makes 4 line ends.
      add(1, {3, 3, 51, 73}, 48, 14, 0, kDarkBlue);
      add(2, {3, 80, 51, 136}, 48, 14, 0, kDarkBlue);
      break;
    case TB_FILLS_KIND:
      add(1, {7, 7, 79, 223}, 24, 18, 0, kDarkBlue);
      break;
    case TB_MODES_KIND:
      add(1, {1, 1, 62, 259}, 61, 43, 2, kDarkBlue);
      break;
    case TB_ALIGN_KIND:
      add(1, {2, 2, 80, 146}, 39, 36, 1, kDarkBlue);
      break;
    case TB_COLORS_KIND: {
      const int n = colour_columns(), c = colour_cell();
      add(1, {5, 5, 5 + n * c, 5 + n * c}, c, c, 0, 0xFFFFFF);
      struct Button {
        int id, x, y;
      };
      for (const Button& b : {Button{TB_COLOUR_LINE_BUTTON, 48, 194}, Button{TB_COLOUR_FILL_BUTTON, 131, 189},
                              Button{TB_COLOUR_BACK_BUTTON, 140, 197}})
        win::CreateWindowExA(0, "button", "", 0x5400000B, b.x, b.y, 32, 29, w,
                             win::HMENU(static_cast<uint32_t>(b.id)), str_instance(), nullptr);
      g_colour_button = TB_COLOUR_FILL_BUTTON;
      break;
    }
    default:
      break;
  }
  // The window was created at 100 by 100 only as a start; its real size is known once the picture
  // is loaded. Fitting comes after sizing, so it works on the final rectangle, and SWP_NOACTIVATE
  // leaves the activation where it is.
  win::RECT r{};
  win::GetWindowRect(w, &r);
  r.right = r.left + bm.bmWidth + 2 * wnd_palette_side_border() - 2;
  r.bottom = r.top + bm.bmHeight + 2 * wnd_palette_bottom_border() + wnd_small_caption_height() - 2;
  wnd_fit_on_screen(&r);
  win::SetWindowPos(w, win::HWND{}, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  return true;
}

// Answers the cell counted from 1, or 0 when no cell holds the value: in kLineWidths width 4 is
// cell 4 and width 3 is 0, which select_cell passes on to clear the mark.
int cell_of(const int* values, int count, int value) {
  for (int i = 0; i < count; ++i)
    if (values[i] == value) return i + 1;
  return 0;
}

void select_cell(win::HWND w, int group, int cell) {
  if (win::HWND grid = tb_palette_grid(w)) win::SendMessageA(grid, CBB_SELECT, group, cell);
}

void repaint_colour_buttons(win::HWND w) {
  for (int id = TB_COLOUR_LINE_BUTTON; id <= TB_COLOUR_BACK_BUTTON; ++id)
    if (win::HWND b = win::GetDlgItem(w, id)) win::InvalidateRect(b, nullptr, 1);
}

// Finds the closest entry, so a colour the palette lacks still gets an index. The mask drops the
// top byte, which could otherwise make Windows read the value as something other than plain red,
// green and blue.
int nearest_index(uint32_t colour) {
  win::HPALETTE palette = color_current_palette();
  if (!palette) return -1;
  const win::UINT i = win::GetNearestPaletteIndex(palette, colour & 0xFFFFFF);
  return i == 0xFFFFFFFFu ? -1 : static_cast<int>(i);
}

void show_selection(win::HWND w, const Palette& p, const TbPaletteAttrs& a) {
  const ShapeStyle& s = a.shape;
  switch (p.kind) {
    case TB_LINES_KIND:
      select_cell(w, 1, (a.mask & TBA_LINE_WIDTH) ? cell_of(kLineWidths, 5, s.pen_width) : 0);
      select_cell(w, 2, (a.mask & TBA_LINE_ENDS) ? cell_of(kLineEnds, 4, s.arrowheads & 3) : 0);
      break;
    case TB_FILLS_KIND: {
      int cell = 0;
      // An unfilled shape is cell 1 whatever its pattern bytes say; otherwise pattern i is cell i
      // + 1. The loop runs down from 35 without a break, so a later match replaces an earlier one:
      // patterns 20 and 3 both matching give cell 4.
      if ((a.mask & TBA_FILL_KIND) && s.fill_on == 0) {
        cell = 1;
      } else if ((a.mask & TBA_FILL_KIND) && (a.mask & TBA_FILL_PATTERN)) {
        // The lowest pattern that matches names the cell: all ones shows as
        // pattern 3, never as the unfilled pattern 0.
        for (int i = 35; i >= 1; --i) {
          uint8_t bytes[8];
          if (res_pattern(i, bytes) && std::memcmp(bytes, s.fill_pattern, 8) == 0) cell = i + 1;
        }
      }
      select_cell(w, 1, cell);
      break;
    }
    case TB_MODES_KIND:
      select_cell(w, 1, (a.mask & TBA_MODE) ? cell_of(kModes, 6, s.mode) : 0);
      break;
    case TB_COLORS_KIND: {
      g_colour_index[0] = (a.mask & TBA_LINE_COLOUR) ? nearest_index(s.line_color) : -1;
      g_colour_index[1] = (a.mask & TBA_FILL_COLOUR) ? nearest_index(s.fill_fg) : -1;
      g_colour_index[2] = (a.mask & TBA_FILL_BACK) ? nearest_index(s.fill_bg) : -1;
      repaint_colour_buttons(w);
      select_cell(w, 1, g_colour_index[g_colour_button - TB_COLOUR_LINE_BUTTON] + 1);
      break;
    }
    default:
      break;
  }
}

// Only notice 1 changes the display; the Colors palette also takes 2, which just shows the colour
// in the current button. Cell 0 and cells past a table's end are dropped before they can index it.
void apply_cell(win::HWND w, const Palette& p, int group, int notice, int cell) {
  ShapeStyle s{};
  tb_current_attrs(&s, nullptr);
  switch (p.kind) {
    case TB_LINES_KIND:
      if (notice != 1 || cell <= 0) return;
      if (group == 1 && cell <= 5) {
        s.pen_width = s.pen_height = static_cast<int16_t>(kLineWidths[cell - 1]);
        tb_apply_attrs(TBA_LINE_WIDTH, &s, nullptr, nullptr);
      } else if (group == 2 && cell <= 4) {
        s.arrowheads = static_cast<uint8_t>(kLineEnds[cell - 1]);
        tb_apply_attrs(TBA_LINE_ENDS, &s, nullptr, nullptr);
      }
      break;
    case TB_FILLS_KIND:
      if (notice != 1 || cell <= 0 || cell > 36) return;
      // Cell 1 is pattern 0 and turns the fill off; cell 2 is pattern 1 and turns it on, and so on
      // up to cell 36 with pattern 35. A pattern that cannot be read leaves the selection as it
      // was.
      s.fill_on = cell >= 2 ? 1 : 0;
      s.spare_color = 0;
      if (!res_pattern(cell - 1, s.fill_pattern)) return;
      tb_apply_attrs(TBA_FILL_KIND | TBA_FILL_PATTERN, &s, nullptr, nullptr);
      break;
    case TB_MODES_KIND:
      if (notice != 1 || cell <= 0 || cell > 6) return;
      s.mode = static_cast<uint8_t>(kModes[cell - 1]);
      tb_apply_attrs(TBA_MODE, &s, nullptr, nullptr);
      break;
    case TB_ALIGN_KIND:
      // The cell's alignment runs; the grid keeps no cell marked.
      if (notice != 1 || cell <= 0 || cell > TB_SPREAD_DOWN) return;
      tb_align(cell);
      select_cell(w, 1, 0);
      break;
    case TB_COLORS_KIND: {
      // A cell past the current palette's entries (a piece's palette may be
      // short) shows white and holds no colour.
      win::HPALETTE palette = color_current_palette();
      if ((notice != 1 && notice != 2) || cell <= 0 || !palette || cell > pal_entry_count(palette)) return;
      const int button = g_colour_button;
      // Set before the notice is tested, so notice 2 already shows the colour in the button. With
      // a palette of 20 entries, cell 20 sets index 19, while cell 21 has returned above.
      g_colour_index[button - TB_COLOUR_LINE_BUTTON] = cell - 1;
      if (win::HWND b = win::GetDlgItem(w, button)) win::InvalidateRect(b, nullptr, 1);
      if (notice != 1) return;
      const uint32_t colour = pal_get_entry_rgb(palette, cell - 1) & 0xFFFFFF;
      tb_set_colour(colour, button - TB_COLOUR_LINE_BUTTON);
      break;
    }
    default:
      break;
  }
}

void draw_colour_button(const win::DRAWITEMSTRUCT& d) {
  const int id = static_cast<int>(d.CtlID);
  if (id < TB_COLOUR_LINE_BUTTON || id > TB_COLOUR_BACK_BUTTON) return;
  win::HDC dc = d.hDC;
  // PALETTEINDEX below counts in the palette of this device context, so the palette has to be
  // realized before the brush is used.
  color_realize_palette(dc);
  win::RECT r = d.rcItem;
  win::HBRUSH black = win::CreateSolidBrush(0);
  win::FrameRect(dc, &r, black);
  win::InflateRect(&r, -1, -1);
  // The current button gets a second black frame and a white one: a 32 by 29 button keeps 26 by 23
  // for the colour, the others 30 by 27.
  if (id == g_colour_button) {
    win::FrameRect(dc, &r, black);
    win::InflateRect(&r, -1, -1);
    win::HBRUSH white = win::CreateSolidBrush(0xFFFFFF);
    win::FrameRect(dc, &r, white);
    win::DeleteObject(white);
    win::InflateRect(&r, -1, -1);
  }
  win::DeleteObject(black);
  const int index = g_colour_index[id - TB_COLOUR_LINE_BUTTON];
  win::HBRUSH inside = win::CreateSolidBrush(index < 0 ? win::COLORREF(0xFFFFFF)
                                                       : win::PALETTEINDEX(static_cast<uint16_t>(index)));
  win::FillRect(dc, &r, inside);
  win::DeleteObject(inside);
}

// The record is on the stack, so it is sent and not posted. Its mask is the answer of
// tb_get_selection_attrs, not the mask asked for, and tells show_selection which fields to show.
void send_selection(win::HWND w, uint32_t mask) {
  TbPaletteAttrs a{};
  a.mask = tb_get_selection_attrs(mask, &a.shape, &a.text, nullptr);
  win::SendMessageA(w, TB_MSG_SHOW_SELECTION, 0, reinterpret_cast<win::LPARAM>(&a));
}

win::LRESULT palette_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  win::LRESULT result = 0;
  if (tb_palette_filter(w, msg, wp, lp, &result)) return result;
  // WM_CREATE and the size question during creation take the row from g_creating; at other times
  // it is found by the class name.
  const Palette* p = (msg == win::WM_CREATE || msg == win::WM_GETMINMAXINFO) && g_creating
                         ? g_creating
                         : palette_of_window(w);
  if (!p) return windoid_default_proc(w, msg, wp, lp);
  if (p->kind == TB_STYLES_KIND) {
    bool handled = false;
    const win::LRESULT answer = styles_message(w, *p, msg, wp, lp, &handled);
    if (handled) return answer;
    return windoid_default_proc(w, msg, wp, lp);
  }
  switch (msg) {
    case win::WM_CREATE:
      return create_palette(w, *p) ? 0 : -1;
    case TB_MSG_SHOW_SELECTION:
      if (lp) show_selection(w, *p, *reinterpret_cast<const TbPaletteAttrs*>(lp));
      return 0;
    case win::WM_COMMAND: {
      const int id = static_cast<int>(wp & 0xFFFF), notice = static_cast<int>((wp >> 16) & 0xFFFF);
      win::HWND grid = tb_palette_grid(w);
      // The sender is told by its handle, because the low word of wp is a group number from the
      // grid but a control id from a button.
      if (grid && static_cast<uint32_t>(lp) == grid.v) {
        apply_cell(w, *p, id, notice, static_cast<int>(win::SendMessageA(grid, CBB_GET_VALUE, 0, 0)));
      } else if (p->kind == TB_COLORS_KIND && id >= TB_COLOUR_LINE_BUTTON && id <= TB_COLOUR_BACK_BUTTON) {
        g_colour_button = id;
        repaint_colour_buttons(w);
        select_cell(w, 1, g_colour_index[id - TB_COLOUR_LINE_BUTTON] + 1);
      }
      return 0;
    }
    case win::WM_DRAWITEM:
      if (lp) draw_colour_button(*reinterpret_cast<const win::DRAWITEMSTRUCT*>(lp));
      return 1;
    case win::WM_MOVE:
      store_place(*p, w);
      break;
    default:
      break;
  }
  return windoid_default_proc(w, msg, wp, lp);
}

bool panels_shown() {
  return menu_item_checked(kViewMenu, MENU_FLOATING_PANELS) != 0;
}

}  // namespace

TbPaletteTags tb_palette_tags(int kind) {
  if (const Palette* p = palette_of_kind(kind)) return {p->position_tag, p->open_tag};
  if (kind == TB_STYLES_KIND) return {13, 12};
  return {0, 0};
}

win::HWND tb_palette_grid(win::HWND palette) {
  return palette ? win::GetDlgItem(palette, TB_PALETTE_GRID_ID) : win::HWND{};
}

int tb_colour_button_current() {
  return g_colour_button;
}
int tb_colour_button_index(int button) {
  if (button < TB_COLOUR_LINE_BUTTON || button > TB_COLOUR_BACK_BUTTON) return -1;
  return g_colour_index[button - TB_COLOUR_LINE_BUTTON];
}

void tb_open_attribute_palette(int kind, uint32_t data) {
  const Palette* p = palette_of_kind(kind);
  if (!p) return;
  // An open palette of this kind is left as it is, so repeated calls make no second window.
  if (wl_first_window_of_kind(kind) || !register_classes()) return;
  g_creating = p;
  win::HWND w{};
  if (kind == TB_STYLES_KIND) {
    const win::RECT r = styles_opening_rect(*p);
    w = tb_create_palette_window(wnd_main_window(), p->window_class, p->title, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, 1, 1);
  } else {
    const win::POINT at = opening_place(*p);
    w = tb_create_palette_window(wnd_main_window(), p->window_class, p->title, at.x, at.y, 100, 100, 1, 0);
  }
  // Cleared at once, or a later WM_GETMINMAXINFO for another palette would be answered with this
  // row.
  g_creating = nullptr;
  if (!w) return;
  wl_register_window(w, kind, data);
  if (p->mask) send_selection(w, p->mask);
}

void tb_open_lines_palette(uint32_t data) {
  tb_open_attribute_palette(TB_LINES_KIND, data);
}
void tb_open_fills_palette(uint32_t data) {
  tb_open_attribute_palette(TB_FILLS_KIND, data);
}
void tb_open_modes_palette(uint32_t data) {
  tb_open_attribute_palette(TB_MODES_KIND, data);
}
void tb_open_colors_palette(uint32_t data) {
  tb_open_attribute_palette(TB_COLORS_KIND, data);
}
void tb_open_align_palette(uint32_t data) {
  tb_open_attribute_palette(TB_ALIGN_KIND, data);
}
void tb_open_styles_palette(uint32_t data) {
  tb_open_attribute_palette(TB_STYLES_KIND, data);
}

// Shared by the Toolbox and the palettes, and run before their own handling. A nonzero answer
// means the message ends here with *result; 0 lets the caller go on, as after WM_DESTROY. With no
// edited window, keys stay with the palette.
int tb_palette_filter(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result) {
  const win::HWND edited = tb_window_state().edited;
  switch (msg) {
    case win::WM_DESTROY:
      wl_unregister_window(w);
      return 0;
    case win::WM_CLOSE:
    case win::WM_LBUTTONDOWN: {
      // A title being typed in a map or library window ends first; one that
      // cannot be taken, or a press that ended one, goes no further.
      const bool editing = map_title_editing();
      if (!map_end_title_edit(nullptr) || (msg == win::WM_LBUTTONDOWN && editing)) {
        *result = 0;
        return 1;
      }
      return 0;
    }
    case win::WM_MOUSEMOVE:
    case win::WM_NCMOUSEMOVE: {
      // The Toolbox's tooltips follow the pointer over its buttons.
      if (w == tb_window_state().toolbox) {
        // A non-client move's point is in screen terms.
        win::LPARAM at = lp;
        if (msg == win::WM_NCMOUSEMOVE) {
          win::POINT p{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
          win::ScreenToClient(w, &p);
          // Both halves are masked to 16 bits so that a negative x cannot spill into y; the point
          // 10, -10, above the client area, packs to 0xFFF6000A.
          at = static_cast<win::LPARAM>((static_cast<uint32_t>(p.y) & 0xFFFF) << 16 |
                                        (static_cast<uint32_t>(p.x) & 0xFFFF));
        }
        ToolEvent e{};
        // For a non-client move wp is a hit-test code and not the key state, so 0 is passed
        // instead.
        tb_fill_mouse_record(msg == win::WM_NCMOUSEMOVE ? 0 : wp, at, &e);
        tb_track_tooltip(w, &e);
      }
      return 0;
    }
    case win::WM_KEYDOWN:
    case win::WM_CHAR:
      if (tb_modal_dialog_running()) return 0;
      return edited && tb_filter_message(edited, msg, result, wp, lp);
    case win::WM_IME_COMPOSITION:
      return edited && tb_filter_message(edited, msg, result, wp, lp);
    case win::WM_SYSCOMMAND:
      if ((wp & 0xFFF0) != 0xF100) return 0;
      // Alt shortcuts open the main window's menus.
      if (win::HWND main = wnd_main_window()) {
        // Activation comes first because it can move the focus; the edited window is given the
        // focus after that, before the menu opens.
        win::SetActiveWindow(main);
        if (edited) win::SetFocus(edited);
        win::SendMessageA(main, msg, wp, lp);
      }
      *result = 1;
      return 1;
    default:
      return 0;
  }
}

void tb_reopen_palettes(int only_enabled) {
  if (!panels_shown()) return;
  menu_update_states();
  for (const Palette& p : kPalettes) {
    if (!stored_open(p) || wl_first_window_of_kind(p.kind)) continue;
    if (only_enabled && !menu_nested_item_enabled(p.menu, p.submenu, p.command)) continue;
    // Opened for the display being edited, as the Toolbox is; without one,
    // for the piece.
    const uint32_t icon = tb_window_state().icon;
    tb_open_attribute_palette(p.kind, icon ? icon : static_cast<uint32_t>(cur_piece_file()) << 16);
  }
}

void tb_close_palettes() {
  for (const Palette& p : kPalettes) {
    win::HWND w = wl_first_window_of_kind(p.kind);
    // Written for palettes that are not open too, so one the user closed during editing does not
    // come back the next time.
    store_open_flag(p, w != win::HWND{});
    if (w) win::DestroyWindow(w);
  }
}

void tb_palette_update() {
  uint32_t mask = 0;
  win::HWND open[sizeof kPalettes / sizeof kPalettes[0]] = {};
  int n = 0;
  for (const Palette& p : kPalettes) {
    if (win::HWND w = wl_first_window_of_kind(p.kind)) {
      open[n++] = w;
      mask |= p.mask;
    }
  }
  // One question with all masks joined serves every open palette, since show_selection looks only
  // at the bits of its own kind. With just Align or Apply Styles open the mask is 0 and the
  // selection is not read.
  if (mask) {
    TbPaletteAttrs a{};
    a.mask = tb_get_selection_attrs(mask, &a.shape, &a.text, nullptr);
    for (int i = 0; i < n; ++i)
      win::SendMessageA(open[i], TB_MSG_SHOW_SELECTION, 0, reinterpret_cast<win::LPARAM>(&a));
  }
  tb_notify_styles(0);
  tb_window_state().palette_update_pending = false;
}

void tb_close_attribute_palettes() {
  // With no display open there is nothing to close, and the open states the
  // file keeps from the last editing stay as they are.
  if (tb_window_state().toolbox) tb_close_palettes();
}

void tb_show_attribute_palettes() {
  if (tb_window_state().toolbox) tb_reopen_palettes(1);
}
