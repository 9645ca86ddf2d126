// The colour dialogs: the palette grid's geometry and bitmap, selecting and
// reading its cell, the swatch, and the picker, background and key colour
// handlers.
#include "dialogs/dlgcolor.h"

#include <algorithm>

#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "display/color.h"
#include "display/color_w.h"
#include "display/dispobj.h"
#include "frame/mem32_w.h"
#include "shell/cusbit.h"
#include "shell/scrpal.h"
#include "shell/wlist.h"
#include "store/ndworld.h"
#include "win/gdi_bitmap.h"

using namespace win;

namespace {

// The File Properties dialog and its two colour swatches.
constexpr int kFileProperties = 133;
constexpr int kFileBackgroundSwatch = 35, kFileKeySwatch = 37;
// The o_cusbit control's notice that a cell was chosen.
constexpr int kNotifyChanged = 4;
// Between cells, and round the grid inside its frame.
constexpr int kMargin = 2;

// The private work area of every colour dialog.
struct ColorWork {
  COLORREF* target;  // the picker's caller's colour
  int32_t n;         // cells a side
  int32_t pitch;     // cell pitch in pixels
  int32_t swatch_w, swatch_h;
  COLORREF remembered;  // the background colour at opening
  int32_t changed;      // the background was changed while open
};

// The picker's caller's colour, for the dialog being created (one picker
// at a time; a nested run puts the outer one back).
COLORREF* g_pick_target = nullptr;

ColorWork* work_of(HWND dialog) {
  return static_cast<ColorWork*>(dlg_get_work_area(dialog));
}

// The palette the grid shows: the installed one, else the default palette
// for the screen (made for the caller, who frees it).
HPALETTE grid_palette(bool* owned) {
  *owned = false;
  if (HPALETTE p = color_current_palette()) return p;
  HGLOBAL block = color_default_palette(pal_screen_bits());
  if (!block) return HPALETTE{};
  HPALETTE made = pal_create_from_block(block);
  mem_free(block);
  *owned = static_cast<bool>(made);
  return made;
}

struct GridPalette {
  bool owned = false;
  HPALETTE palette;
  GridPalette() : palette(grid_palette(&owned)) {}
  ~GridPalette() {
    if (owned) DeleteObject(palette);
  }
  GridPalette(const GridPalette&) = delete;
  GridPalette& operator=(const GridPalette&) = delete;
  int count() const { return palette ? pal_entry_count(palette) : 0; }
  int nearest(COLORREF c) const {
    if (!palette) return -1;
    const UINT i = GetNearestPaletteIndex(palette, c & 0xFFFFFF);
    return i == 0xFFFFFFFFu ? -1 : static_cast<int>(i);
  }
};

// Cell `i`'s filled part in grid-bitmap terms.
RECT cell_fill_rect(const ColorWork& w, int i) {
  const int left = 1 + kMargin + (i % w.n) * w.pitch, top = 1 + kMargin + (i / w.n) * w.pitch;
  return RECT{left, top, left + w.pitch - kMargin, top + w.pitch - kMargin};
}

// The grid bitmap: a white framed square, each cell filled with its palette
// entry, and the key colour's cell marked by inverting its top-left and
// bottom-right quarters.
HBITMAP make_grid_bitmap(const ColorWork& w) {
  const int side = w.pitch * w.n + 2 * kMargin;
  HDC screen = GetDC(HWND{});
  HBITMAP bitmap = CreateCompatibleBitmap(screen, side, side);
  ReleaseDC(HWND{}, screen);
  if (!bitmap) return bitmap;
  GridPalette pal;
  HDC mem = CreateCompatibleDC(HDC{});
  HGDIOBJ before = SelectObject(mem, bitmap);
  HPALETTE old_palette{};
  if (pal.palette) {
    old_palette = SelectPalette(mem, pal.palette, TRUE);
    RealizePalette(mem);
  }
  const RECT all{0, 0, side, side};
  FillRect(mem, &all, HBRUSH(GetStockObject(WHITE_BRUSH).v));
  FrameRect(mem, &all, HBRUSH(GetStockObject(BLACK_BRUSH).v));
  const int cells = std::min(w.n * w.n, pal.count());
  for (int i = 0; i < cells; ++i) {
    HBRUSH brush = CreateSolidBrush(PALETTEINDEX(static_cast<WORD>(i)));
    const RECT r = cell_fill_rect(w, i);
    FillRect(mem, &r, brush);
    DeleteObject(brush);
  }
  const int key = pal.nearest(color_file_key_color());
  if (key >= 0 && key < cells) {
    const RECT r = cell_fill_rect(w, key);
    const int half_w = (r.right - r.left) / 2, half_h = (r.bottom - r.top) / 2;
    const RECT top_left{r.left, r.top, r.left + half_w, r.top + half_h};
    const RECT bottom_right{r.right - half_w, r.bottom - half_h, r.right, r.bottom};
    InvertRect(mem, &top_left);
    InvertRect(mem, &bottom_right);
  }
  if (pal.palette) SelectPalette(mem, old_palette, TRUE);
  SelectObject(mem, before);
  DeleteDC(mem);
  return bitmap;
}

// The swatch: a bitmap of the swatch item's size in the chosen colour,
// white without a chosen cell.
void paint_swatch(HWND dialog) {
  ColorWork* w = work_of(dialog);
  HWND swatch = GetDlgItem(dialog, DLGCOLOR_SWATCH);
  if (!w || !swatch || w->swatch_w <= 0 || w->swatch_h <= 0) return;
  COLORREF colour = COLOR_WHITE;
  dlgcolor_selected_color(dialog, &colour);
  HDC screen = GetDC(HWND{});
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w->swatch_w, w->swatch_h);
  ReleaseDC(HWND{}, screen);
  if (!bitmap) return;
  HDC mem = CreateCompatibleDC(HDC{});
  HGDIOBJ before = SelectObject(mem, bitmap);
  color_realize_palette(mem);
  dlgcolor_fill_rect(mem, colour, RECT{0, 0, w->swatch_w, w->swatch_h}, true);
  SelectObject(mem, before);
  DeleteDC(mem);
  // The control frees the bitmap it showed before.
  SendMessageA(swatch, CBB_SET_BITMAP, bitmap.v, 0);
}

void measure_swatch(HWND dialog) {
  ColorWork* w = work_of(dialog);
  if (!w) return;
  const RECT r = dlg_item_client_rect(dialog, DLGCOLOR_SWATCH);
  w->swatch_w = r.right - r.left;
  w->swatch_h = r.bottom - r.top;
}

void rebuild_grid(HWND dialog) {
  ColorWork* w = work_of(dialog);
  HWND grid = GetDlgItem(dialog, DLGCOLOR_GRID);
  if (!w || !grid || w->n <= 0) return;
  if (HBITMAP b = make_grid_bitmap(*w)) SendMessageA(grid, CBB_SET_BITMAP, b.v, 0);
}

// The events every colour dialog shares; -1 for the ones it leaves to the
// variant and the default handling.
int32_t common_event(int event, DialogEvent* record) {
  const HWND w = record->window;
  switch (event) {
    case DLGE_WORK_SIZE:
      return static_cast<int32_t>(sizeof(ColorWork));
    case DLGE_PLACE:
      measure_swatch(w);
      return -1;
    case DLGE_COMMAND:
      if (record->item == DLGCOLOR_GRID && record->notify == kNotifyChanged) paint_swatch(w);
      return -1;
    case DLGE_PALETTE_CHANGED:
      paint_swatch(w);
      rebuild_grid(w);
      return -1;
    default:
      return -1;
  }
}

int32_t finish(int event, DialogEvent* record, int32_t answer) {
  return answer >= 0 ? answer : dlg_default_event(event, record, nullptr);
}

IconId object_of(const DialogEvent* record) {
  return static_cast<IconId>(record->param);
}

void repaint_file_properties_item(int item) {
  if (HWND props = wl_first_window_of_kind(kFileProperties)) dlg_invalidate_item(props, item, true);
}

// The background colour made the piece's (written to tag 26 or, for
// white, no tag) and shown in the presentation window.
void store_background(IconId object, COLORREF colour, bool delete_white) {
  if (!object) return;
  colour &= 0xFFFFFF;
  if (delete_white && colour == COLOR_WHITE)
    nd_delete_block(object, COLOR_TAG_BACKGROUND);
  else
    nd_put_long(object, COLOR_TAG_BACKGROUND, static_cast<int32_t>(colour));
  dobj_set_background_color(color_file_background());
}

}  // namespace

int dlgcolor_template_for_screen(int large, int small) {
  return pal_screen_bits() == 4 ? small : large;
}

int32_t dlgcolor_work_size() {
  return static_cast<int32_t>(sizeof(ColorWork));
}

void dlgcolor_rebuild_grid(HWND dialog) {
  rebuild_grid(dialog);
}

int dlgcolor_setup_grid(HWND dialog, int item, bool selectable) {
  ColorWork* w = work_of(dialog);
  HWND grid = GetDlgItem(dialog, item);
  const int bits = pal_screen_bits();
  if (!w || !grid || bits <= 3) return 0;
  w->n = bits == 4 ? 4 : 16;
  const RECT client = dlg_item_client_rect(dialog, item);
  const int smaller = std::min(client.right - client.left, client.bottom - client.top);
  w->pitch = (smaller - 4) / w->n;
  // A cell needs a pixel of colour inside its margin.
  if (w->pitch <= kMargin) return 0;
  const int side = w->pitch * w->n + 4;
  SetWindowPos(grid, HWND{}, 0, 0, side, side, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HBITMAP bitmap = make_grid_bitmap(*w);
  if (!bitmap) return 0;
  SendMessageA(grid, CBB_SET_BITMAP, bitmap.v, 0);
  if (!selectable) return 1;
  OCusbitGrid cells{RECT{1, 1, side - 1, side - 1}, w->pitch - kMargin, w->pitch - kMargin, kMargin};
  // The region takes the item's number: the control reports clicks by it.
  SendMessageA(grid, CBB_ADD_GRID, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cells));
  return 1;
}

void dlgcolor_select_color(HWND dialog, COLORREF colour, bool none) {
  ColorWork* w = work_of(dialog);
  HWND grid = GetDlgItem(dialog, DLGCOLOR_GRID);
  if (!w || !grid) return;
  int cell = 0;
  if (!none) {
    GridPalette pal;
    const int i = pal.nearest(colour);
    if (i >= 0 && i < std::min(w->n * w->n, pal.count())) cell = i + 1;
  }
  SendMessageA(grid, CBB_SELECT, DLGCOLOR_GRID, cell);
  paint_swatch(dialog);
}

bool dlgcolor_selected_color(HWND dialog, COLORREF* colour) {
  *colour = COLOR_WHITE;
  ColorWork* w = work_of(dialog);
  HWND grid = GetDlgItem(dialog, DLGCOLOR_GRID);
  if (!w || !grid) return false;
  const int cell = static_cast<int>(SendMessageA(grid, CBB_GET_VALUE, 0, 0));
  GridPalette pal;
  // A cell past a short palette's entries names no colour.
  if (cell <= 0 || cell > std::min(w->n * w->n, pal.count())) return false;
  *colour = pal_get_entry_rgb(pal.palette, cell - 1) & 0xFFFFFF;
  return true;
}

void dlgcolor_fill_rect(HDC dc, COLORREF colour, const RECT& r, bool no_outline) {
  const COLORREF solid = (colour & 0x01000000)
                             ? PALETTEINDEX(static_cast<WORD>(colour & 0xFFFF))
                             : PALETTERGB(GetRValue(colour), GetGValue(colour), GetBValue(colour));
  HBRUSH brush = CreateSolidBrush(solid);
  if (no_outline) {
    FillRect(dc, &r, brush);
  } else {
    HGDIOBJ before = SelectObject(dc, brush);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, before);
  }
  DeleteObject(brush);
}

int32_t dlgcolor_pick_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  switch (event) {
    case DLGE_CREATE:
      if (ColorWork* work = work_of(w)) work->target = g_pick_target;
      break;
    case DLGE_LOAD:
      if (!dlgcolor_setup_grid(w, DLGCOLOR_GRID)) return 0;
      dlgcolor_select_color(w, static_cast<COLORREF>(record->param), false);
      return 1;
    case DLGE_CLOSING:
      if (record->item == IDOK) {
        ColorWork* work = work_of(w);
        COLORREF chosen = COLOR_WHITE;
        dlgcolor_selected_color(w, &chosen);
        if (work && work->target) *work->target = chosen;
      }
      return 0;
    default:
      break;
  }
  return finish(event, record, common_event(event, record));
}

int32_t dlgcolor_background_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  ColorWork* work = work_of(w);
  switch (event) {
    case DLGE_LOAD:
      if (!dlgcolor_setup_grid(w, DLGCOLOR_GRID)) return 0;
      if (work) work->remembered = color_file_stored_background();
      dlgcolor_select_color(w, color_file_stored_background(), false);
      return 1;
    case DLGE_COMMAND:
      // The author sees each colour tried at once.
      if (record->item == DLGCOLOR_GRID && record->notify == kNotifyChanged) {
        COLORREF chosen = COLOR_WHITE;
        if (dlgcolor_selected_color(w, &chosen)) {
          store_background(object_of(record), chosen, false);
          if (work) work->changed = 1;
        }
      }
      break;
    case DLGE_CLOSING: {
      COLORREF chosen = COLOR_WHITE;
      if (record->item == IDOK) {
        if (dlgcolor_selected_color(w, &chosen)) store_background(object_of(record), chosen, true);
        repaint_file_properties_item(kFileBackgroundSwatch);
      } else if (work && work->changed) {
        store_background(object_of(record), work->remembered, true);
      }
      return 0;
    }
    default:
      break;
  }
  return finish(event, record, common_event(event, record));
}

int32_t dlgcolor_key_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  switch (event) {
    case DLGE_LOAD:
      if (!dlgcolor_setup_grid(w, DLGCOLOR_GRID)) return 0;
      dlgcolor_select_color(w, color_file_key_color(), false);
      return 1;
    case DLGE_CLOSING:
      if (record->item == IDOK) {
        COLORREF chosen = COLOR_WHITE;
        if (dlgcolor_selected_color(w, &chosen) && object_of(record))
          nd_put_long(object_of(record), COLOR_TAG_KEY, static_cast<int32_t>(chosen));
        repaint_file_properties_item(kFileKeySwatch);
      }
      return 0;
    default:
      break;
  }
  return finish(event, record, common_event(event, record));
}

int dlgcolor_pick(COLORREF* colour) {
  if (!colour) return -1;
  COLORREF* outer = g_pick_target;
  g_pick_target = colour;
  const int result = dlg_run_modal(dlgcolor_template_for_screen(DLGCOLOR_PICK_LARGE, DLGCOLOR_PICK_SMALL),
                                   static_cast<int32_t>(*colour), nullptr, 0);
  g_pick_target = outer;
  return result;
}

void dlgcolor_register() {
  dlg_set_handler(DLGCOLOR_PICK_SMALL, dlgcolor_pick_event);
  dlg_set_handler(DLGCOLOR_PICK_LARGE, dlgcolor_pick_event);
  dlg_set_handler(DLGCOLOR_BACKGROUND_LARGE, dlgcolor_background_event);
  dlg_set_handler(DLGCOLOR_BACKGROUND_SMALL, dlgcolor_background_event);
  dlg_set_handler(DLGCOLOR_KEY_LARGE, dlgcolor_key_event);
  dlg_set_handler(DLGCOLOR_KEY_SMALL, dlgcolor_key_event);
}
