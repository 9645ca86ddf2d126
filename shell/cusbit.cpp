// The bitmap region controls: region lists, hit tests of rectangles and
// grid cells, tracking, notices and painting.
#include "shell/cusbit.h"

#include <cstring>

#include "display/color_w.h"
#include "frame/qnctl3d.h"
#include "frame/version.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel.h"

namespace {

using namespace win;

// The region list is a movable block: this header and the regions, each a
// run of 32-bit fields (48 bytes for "cusbit", 40 for "o_cusbit").
struct ListHeader {
  // The region last hit or chosen. It stays 0 while the list is empty, so readers test count()
  // before using it.
  int32_t current;  // 0-based
  int32_t last;     // index of the last region, -1 when none
  // Counted in regions, not bytes; add_region grows the block once last + 1 reaches it.
  int32_t capacity;
  int32_t width, height;  // of the window at creation
};
// Indexes into one region's run of fields. kKind is 1 for a grid and 0 for a rectangle. An
// "o_cusbit" region ends at kInsetOrGap, so the two pen fields must not be read from it.
// CBB_ADD_GRID fills the fields by position, so this order and its arrays must change together.
enum Field {
  kId,
  kKind,
  kSelected,
  kLeft,
  kTop,
  kRight,
  kBottom,
  kCellW,
  kCellH,
  kInsetOrGap,
  kPenW,
  kPenColour
};
constexpr int kGrowth = 10;

// Both classes share one window procedure, so the class name decides the region size, the gap and
// the way a selection is framed.
bool is_old(HWND w) {
  char name[16] = "";
  GetClassNameA(w, name, sizeof name);
  return std::strcmp(name, O_CUSBIT_CLASS) == 0;
}
int fields_of(bool old) {
  return old ? 10 : 12;
}

// The window bytes hold 0 until the first region is added, so a null handle means an empty list.
HGLOBAL regions_of(HWND w) {
  return HGLOBAL(static_cast<uint32_t>(GetWindowLongA(w, CUSBIT_REGIONS)));
}

// A locked view of the region list.
struct Regions {
  // The block stays locked for the life of this object, and pointers from at() are good only that
  // long.
  HGLOBAL block;
  ListHeader* header = nullptr;
  int32_t* first = nullptr;
  int fields = 12;
  explicit Regions(HWND w, bool old) : block(regions_of(w)), fields(fields_of(old)) {
    if (!block) return;
    header = static_cast<ListHeader*>(GlobalLock(block));
    // Regions start right behind the 20-byte header: region 2 of a "cusbit" list lies at byte 20 +
    // 2 * 48 = 116.
    if (header) first = reinterpret_cast<int32_t*>(header + 1);
  }
  ~Regions() {
    if (header) GlobalUnlock(block);
  }
  Regions(const Regions&) = delete;
  Regions& operator=(const Regions&) = delete;
  // Gives 0 for a missing block as well as for last = -1, so loops over the count never reach at()
  // with a null first.
  int count() const { return header ? header->last + 1 : 0; }
  int32_t* at(int i) const { return first + static_cast<ptrdiff_t>(i) * fields; }
};

int gap_of(const int32_t* r, bool old) {
  // The same field is an inset of the frame in "cusbit", whose cells therefore adjoin without a
  // gap.
  return old ? r[kInsetOrGap] : 0;
}
int columns_of(const int32_t* r, bool old) {
  const int gap = gap_of(r, old);
  const int step = r[kCellW] + gap;
  // A gap lies before every cell and one more after the last, hence the single gap taken off
  // first. A width of 100 with cells of 20 and a gap of 4 gives (100 - 4) / 24 = 4 columns. A step
  // of 0 or less yields no columns instead of a division by zero.
  return step > 0 ? (r[kRight] - r[kLeft] - gap) / step : 0;
}
int rows_of(const int32_t* r, bool old) {
  const int gap = gap_of(r, old);
  const int step = r[kCellH] + gap;
  return step > 0 ? (r[kBottom] - r[kTop] - gap) / step : 0;
}

// The cell under the point, from 1; 0 when the point is on no cell.
int cell_at(const int32_t* r, bool old, POINT p) {
  const int gap = gap_of(r, old);
  const int dx = p.x - r[kLeft] - gap, dy = p.y - r[kTop] - gap;
  // Must come before the divisions: they round toward zero, so -3 / 24 would name the first
  // column.
  if (dx < 0 || dy < 0) return 0;
  const int columns = columns_of(r, old);
  if (columns <= 0 || r[kCellH] + gap <= 0) return 0;
  // Dividing by the whole step counts the gap right of or below a cell as part of that cell: with
  // cells of 20 and a gap of 4, dx 20 to 23 is still column 0.
  const int column = dx / (r[kCellW] + gap), row = dy / (r[kCellH] + gap);
  // A point in the margin right of the last column is on no cell (it would
  // otherwise name a cell of the next row).
  if (column >= columns) return 0;
  // Cells run row by row: with 4 columns, row 1 and column 2 make cell 7.
  return row * columns + column + 1;
}

// The inverse of cell_at, for cells from 1. With 4 columns, cells of 20, a gap of 4 and a left
// edge of 0, cell 7 is in row 1, column 2, so its left is 0 + 4 + 2 * 24 = 52.
RECT cell_rect(const int32_t* r, bool old, int cell) {
  const int gap = gap_of(r, old);
  const int columns = columns_of(r, old);
  const int row = columns > 0 ? (cell - 1) / columns : 0, column = columns > 0 ? (cell - 1) % columns : 0;
  RECT c;
  c.left = r[kLeft] + gap + column * (r[kCellW] + gap);
  c.top = r[kTop] + gap + row * (r[kCellH] + gap);
  c.right = c.left + r[kCellW];
  c.bottom = c.top + r[kCellH];
  return c;
}

// The XOR frame of "o_cusbit" around a cell: drawing it twice removes it.
void xor_frame(HDC dc, const int32_t* r, int cell) {
  // The cell is widened by the gap and the pen is as wide as the gap, so PS_INSIDEFRAME puts the
  // frame wholly in the space around the cell. With no gap, a one-pixel frame falls on the cell's
  // own edge.
  const int gap = r[kInsetOrGap];
  RECT c = cell_rect(r, true, cell);
  InflateRect(&c, gap, gap);
  HPEN pen = CreatePen(PS_INSIDEFRAME, gap > 0 ? gap : 1, RGB(255, 255, 255));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  // The null brush keeps Rectangle from touching the inside of the cell.
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int old_rop = SetROP2(dc, R2_XORPEN);
  Rectangle(dc, c.left, c.top, c.right, c.bottom);
  SetROP2(dc, old_rop);
  SelectObject(dc, old_brush);
  // The pen has to leave the device context before it is deleted.
  SelectObject(dc, old_pen);
  DeleteObject(pen);
}

void select_cell(HWND w, bool old, int32_t* r, int cell) {
  // kSelected also records which cell has an XOR frame on screen. Without this return, choosing
  // the same cell again would draw its frame twice.
  if (cell == r[kSelected]) return;
  if (old) {
    HDC dc = GetDC(w);
    // Drawing over the former frame removes it, so this relies on kSelected still holding the old
    // cell; it is updated last.
    if (r[kSelected] > 0) xor_frame(dc, r, r[kSelected]);
    if (cell > 0) xor_frame(dc, r, cell);
    ReleaseDC(w, dc);
  } else {
    InvalidateRect(w, nullptr, TRUE);
  }
  r[kSelected] = cell;
}

// Tries the regions from the last added; the winner becomes current and a
// grid's cell under the point its selected cell. The id of the region hit,
// or -1 for none.
bool hit(HWND w, bool old, POINT p, int32_t* id) {
  Regions list(w, old);
  for (int i = list.count() - 1; i >= 0; --i) {
    int32_t* r = list.at(i);
    // PtInRect leaves out the right and bottom edges, so a region from 0 to 100 answers for 0 to
    // 99.
    const RECT area{r[kLeft], r[kTop], r[kRight], r[kBottom]};
    if (!PtInRect(&area, p)) continue;
    list.header->current = i;
    if (r[kKind] == 1) {
      const int cell = cell_at(r, old, p);
      // A point in the grid but on no cell keeps the earlier selection, yet the region still
      // counts as hit and its id is reported.
      if (cell > 0) select_cell(w, old, r, cell);
    }
    *id = r[kId];
    return true;
  }
  return false;
}

// While tracking, the point is kept within the current region; a grid's
// point stays on a cell at its edges.
POINT clamp(HWND w, bool old, POINT p) {
  Regions list(w, old);
  if (list.count() == 0) return p;
  const int32_t* r = list.at(list.header->current);
  // The upper limits are one less than the edges because hit would refuse a point on the right or
  // bottom edge itself.
  int lo_x = r[kLeft], hi_x = r[kRight] - 1, lo_y = r[kTop], hi_y = r[kBottom] - 1;
  if (r[kKind] == 1) {
    const int gap = gap_of(r, old);
    const int columns = columns_of(r, old), rows = rows_of(r, old);
    lo_x += gap;
    lo_y += gap;
    // The limit is the last pixel of the last column: with left 0, a gap of 4 and 4 cells of 20,
    // lo_x is 4 and hi_x is 4 + 4 * 24 - 4 - 1 = 95.
    if (columns > 0) hi_x = lo_x + columns * (r[kCellW] + gap) - gap - 1;
    if (rows > 0) hi_y = lo_y + rows * (r[kCellH] + gap) - gap - 1;
  }
  if (p.x < lo_x) p.x = lo_x;
  if (p.x > hi_x) p.x = hi_x;
  if (p.y < lo_y) p.y = lo_y;
  if (p.y > hi_y) p.y = hi_y;
  return p;
}

void notify(HWND w, int notice, int32_t id) {
  // Posted, so the parent handles it after the current input message is done. Only the low 16 bits
  // of the id fit into the message.
  PostMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(notice)),
               static_cast<LPARAM>(w.v));
}

// Appends a region, growing the list by ten; a failed growth frees the list.
LRESULT add_region(HWND w, bool old, const int32_t* fields) {
  const int n = fields_of(old);
  HGLOBAL block = regions_of(w);
  if (!block) {
    // Room for ten regions: 20 + 48 * 10 = 500 bytes, or 420 for "o_cusbit".
    block = GlobalAlloc(GHND, sizeof(ListHeader) + sizeof(int32_t) * static_cast<size_t>(n) * kGrowth);
    if (!block) return 0;
    auto* h = static_cast<ListHeader*>(GlobalLock(block));
    RECT c;
    GetClientRect(w, &c);
    *h = ListHeader{0, -1, kGrowth, c.right, c.bottom};
    GlobalUnlock(block);
    SetWindowLongA(w, CUSBIT_REGIONS, static_cast<LONG>(block.v));
  }
  auto* h = static_cast<ListHeader*>(GlobalLock(block));
  // With last = 9 and capacity 10 the list is full, and the block grows to hold 20.
  if (h->last + 1 >= h->capacity) {
    const int capacity = h->capacity + kGrowth;
    // A locked block cannot be moved, so the lock is given up before growing.
    GlobalUnlock(block);
    HGLOBAL grown = GlobalReAlloc(
        block, sizeof(ListHeader) + sizeof(int32_t) * static_cast<size_t>(n) * capacity, GMEM_MOVEABLE);
    // GlobalReAlloc leaves the old block allocated when it fails. It is freed here and the window
    // bytes are cleared, so no later message finds a stale handle.
    if (!grown) {
      GlobalFree(block);
      SetWindowLongA(w, CUSBIT_REGIONS, 0);
      return 0;
    }
    block = grown;
    SetWindowLongA(w, CUSBIT_REGIONS, static_cast<LONG>(block.v));
    // The block may have moved, which makes the earlier header pointer useless; it is taken again
    // from the new handle.
    h = static_cast<ListHeader*>(GlobalLock(block));
    h->capacity = capacity;
  }
  h->last += 1;
  int32_t* r = reinterpret_cast<int32_t*>(h + 1) + static_cast<ptrdiff_t>(h->last) * n;
  std::memcpy(r, fields, sizeof(int32_t) * static_cast<size_t>(n));
  GlobalUnlock(block);
  return 1;
}

void free_shown(HWND w) {
  const uint32_t handle = static_cast<uint32_t>(GetWindowLongA(w, CUSBIT_HANDLE));
  // A shown bitmap belongs to the control and is deleted with its replacement or the window; an
  // icon is left alone.
  if (handle && !GetWindowLongA(w, CUSBIT_IS_ICON)) DeleteObject(HBITMAP(handle));
}

void show(HWND w, bool old, uint32_t handle, bool icon) {
  // Runs before the window bytes change, as it reads both the former handle and its is-icon flag
  // from them.
  free_shown(w);
  SetWindowLongA(w, CUSBIT_HANDLE, static_cast<LONG>(handle));
  SetWindowLongA(w, CUSBIT_IS_ICON, icon ? 1 : 0);
  if (!icon && !old && handle && (GetWindowLongA(w, GWL_STYLE) & CUSBIT_SIZE_TO_BITMAP)) {
    BITMAP bm;
    if (GetObjectA(HBITMAP(handle), sizeof bm, &bm))
      SetWindowPos(w, HWND(), 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(w, nullptr, TRUE);
}

void paint(HWND w, bool old) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  const uint32_t handle = static_cast<uint32_t>(GetWindowLongA(w, CUSBIT_HANDLE));
  if (handle && GetWindowLongA(w, CUSBIT_IS_ICON)) {
    DrawIcon(dc, 0, 0, HICON(handle));
  } else if (handle) {
    HBITMAP bitmap(handle);
    BITMAP bm;
    GetObjectA(bitmap, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    color_realize_palette(dc);
    color_realize_palette(mem);
    // Copying a monochrome bitmap to a colour device turns its 0 bits into the text colour and its
    // 1 bits into the background colour, so both are set before BitBlt.
    if (bm.bmBitsPixel == 1) {
      const bool face = !old && (ctl3d_active() || ut_has_v4_shell());
      SetTextColor(dc, GetSysColor(face ? COLOR_BTNTEXT : COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(face ? COLOR_BTNFACE : COLOR_WINDOW));
    }
    HGDIOBJ before = SelectObject(mem, bitmap);
    BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    // A bitmap can be in only one device context at a time and cannot be deleted while in one, so
    // it is taken out again.
    SelectObject(mem, before);
    DeleteDC(mem);
  }
  // The frames come after the bitmap, which would cover them. BeginPaint limits drawing to the
  // invalid area, so an XOR frame meets only freshly redrawn pixels and is not cancelled by an
  // earlier one.
  Regions list(w, old);
  for (int i = 0; i < list.count(); ++i) {
    const int32_t* r = list.at(i);
    if (r[kKind] != 1 || r[kSelected] <= 0) continue;
    if (old) {
      xor_frame(dc, r, r[kSelected]);
      continue;
    }
    RECT c = cell_rect(r, false, r[kSelected]);
    // Negative amounts shrink the rect: a cell 20 wide with an inset of 2 gets a frame 16 wide.
    InflateRect(&c, -r[kInsetOrGap], -r[kInsetOrGap]);
    HPEN pen = CreatePen(PS_INSIDEFRAME, r[kPenW], static_cast<COLORREF>(r[kPenColour]));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, c.left, c.top, c.right, c.bottom);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
  }
  EndPaint(w, &ps);
}

LRESULT proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  const bool old = is_old(w);
  const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_PAINT:
      paint(w, old);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      int32_t id = 0;
      if (!hit(w, old, pt, &id)) return 0;
      // With tracking, notice 2 goes out on the press and on moves, and the release ends it.
      // Without it, notice 1 is posted at once and nothing is captured.
      if (GetWindowLongA(w, GWL_STYLE) & CUSBIT_TRACK) {
        SetCapture(w);
        SetWindowLongA(w, CUSBIT_TRACKING, 1);
        notify(w, 2, id);
      } else {
        notify(w, 1, id);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!GetWindowLongA(w, CUSBIT_TRACKING)) return 0;
      int32_t id = 0;
      // The captured mouse may be outside the window, so the point is first brought back into the
      // current region.
      if (hit(w, old, clamp(w, old, pt), &id)) notify(w, 2, id);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!GetWindowLongA(w, CUSBIT_TRACKING)) return 0;
      const POINT p = clamp(w, old, pt);
      SetWindowLongA(w, CUSBIT_TRACKING, 0);
      ReleaseCapture();
      int32_t id = 0;
      if (hit(w, old, p, &id)) notify(w, old ? 2 : 1, id);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture ends tracking without a final notice; the cell selected last stays
      // selected.
      SetWindowLongA(w, CUSBIT_TRACKING, 0);
      return 0;
    case CBB_SET_BITMAP:
      show(w, old, static_cast<uint32_t>(wp), false);
      return 0;
    case CBB_LOAD_BITMAP: {
      HBITMAP b = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(static_cast<WORD>(wp)));
      // A failed load also replaces what was shown: the handle becomes 0 and the control goes
      // blank.
      show(w, old, b.v, false);
      return b ? 1 : 0;
    }
    case CBB_SET_ICON:
      show(w, old, static_cast<uint32_t>(wp), true);
      return 0;
    case CBB_LOAD_ICON: {
      HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(static_cast<WORD>(wp)));
      show(w, old, icon.v, true);
      return icon ? 1 : 0;
    }
    case CBB_GET_HANDLE: {
      const uint32_t handle = static_cast<uint32_t>(GetWindowLongA(w, CUSBIT_HANDLE));
      // Only the low 16 bits are returned, so 0x12345 comes back as 0x2345; 1 is the answer when
      // nothing is shown.
      return handle ? (handle & 0xFFFF) : 1;
    }
    case CBB_REPLACE_BITMAP:
      // Unlike show, this neither deletes the former bitmap nor resizes the window, and it
      // repaints before returning.
      SetWindowLongA(w, CUSBIT_HANDLE, static_cast<LONG>(wp));
      SetWindowLongA(w, CUSBIT_IS_ICON, 0);
      InvalidateRect(w, nullptr, TRUE);
      UpdateWindow(w);
      return 0;
    case CBB_ADD_RECT: {
      const auto* r = reinterpret_cast<const RECT*>(lp);
      if (!r) return 0;
      int32_t f[12] = {static_cast<int32_t>(wp), 0, 0, r->left, r->top, r->right, r->bottom};
      return add_region(w, old, f);
    }
    case CBB_ADD_GRID: {
      if (!lp) return 0;
      int32_t f[12] = {static_cast<int32_t>(wp), 1, 0};
      if (old) {
        const auto* g = reinterpret_cast<const OCusbitGrid*>(lp);
        // These seven values fill fields 3 to 9, which completes the 10 of "o_cusbit"; the nine
        // values of the other branch fill 3 to 11.
        const int32_t rest[] = {g->area.left,  g->area.top,    g->area.right, g->area.bottom,
                                g->cell_width, g->cell_height, g->gap};
        std::memcpy(f + 3, rest, sizeof rest);
      } else {
        const auto* g = reinterpret_cast<const CusbitGrid*>(lp);
        const int32_t rest[] = {g->area.left,   g->area.top,   g->area.right,
                                g->area.bottom, g->cell_width, g->cell_height,
                                g->inset,       g->pen_width,  static_cast<int32_t>(g->pen_colour)};
        std::memcpy(f + 3, rest, sizeof rest);
      }
      return add_region(w, old, f);
    }
    case CBB_GET_VALUE: {
      Regions list(w, old);
      if (list.count() == 0) return 0;
      const int32_t* r = list.at(list.header->current);
      // A grid answers with its selected cell, 0 when none is; a rectangle answers with its id.
      return r[kKind] == 1 ? r[kSelected] : r[kId];
    }
    case CBB_SELECT: {
      Regions list(w, old);
      if (list.count() == 0) return 0;
      // Searched from the last added, as in hit. An id that matches nothing leaves 0 here, so the
      // first region becomes current.
      int found = 0;
      for (int i = list.count() - 1; i >= 0; --i) {
        if (list.at(i)[kId] == static_cast<int32_t>(wp)) {
          found = i;
          break;
        }
      }
      list.header->current = found;
      int32_t* r = list.at(found);
      if (r[kKind] == 1 && r[kSelected] != static_cast<int32_t>(lp)) {
        // Set without select_cell: the whole window is repainted, which draws the new frame for
        // either class. No notice is posted.
        r[kSelected] = static_cast<int32_t>(lp);
        InvalidateRect(w, nullptr, TRUE);
      }
      return 1;
    }
    case WM_DESTROY: {
      free_shown(w);
      SetWindowLongA(w, CUSBIT_HANDLE, 0);
      HGLOBAL block = regions_of(w);
      if (block) GlobalFree(block);
      SetWindowLongA(w, CUSBIT_REGIONS, 0);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

int cusbit_register(HINSTANCE instance) {
  // A start-up run again in the same process finds the class there.
  WNDCLASSA known{};
  if (GetClassInfoA(instance, CUSBIT_CLASS, &known)) return 1;
  WNDCLASSA wc{};
  // Needed for WM_LBUTTONDBLCLK to arrive; the second press of a quick pair is then handled like
  // the first.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  // Four 32-bit values at offsets 0, 4, 8 and 12. Windows clears them, so a new control starts
  // with no handle, no regions and no tracking.
  wc.cbWndExtra = 16;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
  wc.hbrBackground = sys_color_brush_value(ctl3d_active() ? COLOR_BTNFACE : COLOR_WINDOW);
  wc.lpszClassName = CUSBIT_CLASS;
  if (!RegisterClassA(&wc)) return 0;
  // The rest of the class record is used again; "o_cusbit" keeps the window colour even when ctl3d
  // is active.
  wc.hbrBackground = sys_color_brush_value(COLOR_WINDOW);
  wc.lpszClassName = O_CUSBIT_CLASS;
  return RegisterClassA(&wc) ? 1 : 0;
}

int cusbit_region_count(HWND w) {
  Regions list(w, is_old(w));
  return list.count();
}
