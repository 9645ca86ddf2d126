// The standard controls' shared parts: registration of the system classes,
// the per-control state, notifications, metrics and classic drawing.
#include <cctype>
#include <unordered_map>
#include <vector>

#include "controls/controls_internal.h"
#include "dialogs/dialog_internal.h"
#include "user/user_internal.h"
#include "win/gdi_bitmap.h"

namespace win::ctl {
namespace {

// Metrics by font handle (handles are never reused for another font).
std::unordered_map<uint32_t, Metrics>& metrics_cache() {
  static std::unordered_map<uint32_t, Metrics> m;
  return m;
}

// The map owns each state through a unique_ptr, so a pointer from find_state stays good while
// other windows are added. It ends when the window's entry is dropped or replaced.
std::unordered_map<uint32_t, std::unique_ptr<ControlState>>& states() {
  static std::unordered_map<uint32_t, std::unique_ptr<ControlState>> m;
  return m;
}

void add_system_class(const char* name, WNDPROC proc, UINT style, int wnd_extra, LPCSTR cursor,
                      HBRUSH background) {
  user::State& s = user::st();
  // Each class takes the next free atom and is marked CS_GLOBALCLASS and system; ensure_classes
  // looks for that system mark to tell whether its work is done.
  auto c = std::make_unique<user::WndClass>();
  c->name = name;
  c->atom = s.next_atom++;
  c->style = style | CS_GLOBALCLASS;
  c->proc = proc;
  c->wnd_extra = wnd_extra;
  c->cursor = LoadCursorA(HINSTANCE(), cursor);
  c->background = background;
  c->system = true;
  s.classes.push_back(std::move(c));
}

}  // namespace

ControlState* find_state(HWND w) {
  auto it = states().find(w.v);
  return it == states().end() ? nullptr : it->second.get();
}

void set_state(HWND w, std::unique_ptr<ControlState> state) {
  // Replacing an entry destroys the earlier state, so pointers to it must not be used afterwards.
  states()[w.v] = std::move(state);
}

void drop_state(HWND w) {
  states().erase(w.v);
}

void ensure_classes() {
  // "Button" stands for the whole set, because the classes are added together below. When it is
  // found, nothing is cleared and live controls keep their state.
  for (const auto& c : user::st().classes)
    if (c->system && c->name == "Button") return;
  // Every window from before a reset is gone: so is every state.
  states().clear();
  metrics_cache().clear();
  reset_scroll_state();
  dlg::reset_dialogs();
  constexpr UINT kRedraw = CS_HREDRAW | CS_VREDRAW;
  add_system_class("Button", button_proc, kRedraw | CS_DBLCLKS | CS_PARENTDC, 8, IDC_ARROW, HBRUSH());
  add_system_class("Edit", edit_proc, CS_DBLCLKS | CS_PARENTDC, 8, IDC_IBEAM, HBRUSH());
  add_system_class("Static", static_proc, CS_DBLCLKS | CS_PARENTDC, 8, IDC_ARROW, HBRUSH());
  add_system_class("ListBox", listbox_proc, CS_DBLCLKS | CS_PARENTDC, 8, IDC_ARROW, HBRUSH());
  // The drop-down list shares the list box procedure but saves the bits beneath it, as it pops up
  // over other windows.
  add_system_class("ComboLBox", listbox_proc, CS_DBLCLKS | CS_SAVEBITS, 8, IDC_ARROW, HBRUSH());
  add_system_class("ComboBox", combobox_proc, kRedraw | CS_DBLCLKS | CS_PARENTDC, 8, IDC_ARROW, HBRUSH());
  add_system_class("ScrollBar", scrollbar_proc, kRedraw | CS_DBLCLKS | CS_PARENTDC, 8, IDC_ARROW, HBRUSH());
  add_system_class("tooltips_class32", tooltip_proc, CS_DBLCLKS | CS_SAVEBITS, 8, IDC_ARROW,
                   sys_color_brush_value(COLOR_INFOBK));
  add_system_class("MDICLIENT", mdiclient_proc, 0, 8, IDC_ARROW, HBRUSH());
  add_system_class("#32770", DefDlgProcA, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, IDC_ARROW, HBRUSH());
}

void notify(HWND control, WORD code) {
  // The message is sent, not posted: the parent's handler has finished when this returns, and it
  // may have changed or destroyed the control by then. The id goes in the low word and the code in
  // the high word.
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
               static_cast<LPARAM>(control.v));
}

HBRUSH parent_brush(HWND control, HDC dc, UINT msg) {
  // The colours the control draws its text in unless the parent sets others.
  bool window_colors = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  // The defaults go into the DC before the parent is asked, so a handler that sets only one colour
  // leaves the other valid.
  SetTextColor(dc, GetSysColor(window_colors ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
  SetBkColor(dc, GetSysColor(window_colors ? COLOR_WINDOW : COLOR_3DFACE));
  HWND parent = GetParent(control);
  LRESULT r = parent
                  ? SendMessageA(parent, msg, static_cast<WPARAM>(dc.v), static_cast<LPARAM>(control.v))
                  : DefWindowProcA(control, msg, static_cast<WPARAM>(dc.v), static_cast<LPARAM>(control.v));
  // Zero means no brush was given, and the system brush matching the default background is used
  // instead.
  if (r) return HBRUSH(static_cast<uint32_t>(r));
  return GetSysColorBrush(msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW : COLOR_3DFACE);
}

DWORD style_of(HWND w) {
  // Read from the window at each call, so a style changed through SetWindowLong takes effect at
  // once.
  return static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
}

bool redraw_on(HWND w) {
  // A handle without a window counts as drawing off.
  user::Window* win = user::wnd(w);
  return win && win->redraw;
}

void repaint(HWND w) {
  if (redraw_on(w)) InvalidateRect(w, nullptr, TRUE);
}

namespace {

// A DC for measuring with a control's font (the dialog face when none).
// One memory DC serves every measurement; it is made again when a reset of
// the drawing layer took it.
HDC& measuring_dc() {
  static HDC dc;
  return dc;
}

// Selects the font into the shared DC for the lifetime of the object and puts the earlier one back
// at the end, so a font is not left selected after a measurement.
struct Measure {
  HDC dc;
  HGDIOBJ old;
  explicit Measure(HFONT font) {
    HDC& shared = measuring_dc();
    // The kept handle is tested by its object type, since after a reset it is non-null but no
    // longer names a memory DC.
    if (!shared || GetObjectType(HGDIOBJ(shared.v)) != OBJ_MEMDC) shared = CreateCompatibleDC(HDC());
    dc = shared;
    old = SelectObject(dc, font ? HGDIOBJ(font) : GetStockObject(DEFAULT_GUI_FONT));
  }
  ~Measure() { SelectObject(dc, old); }
};

}  // namespace

Metrics metrics(HFONT font) {
  auto& cache = metrics_cache();
  auto it = cache.find(font.v);
  // A cached entry is used only while its font still exists. For a deleted font the measurement is
  // tried again.
  if (it != cache.end() && GetObjectType(font ? HGDIOBJ(font) : GetStockObject(DEFAULT_GUI_FONT)) == OBJ_FONT)
    return it->second;
  Measure m(font);
  TEXTMETRICA tm;
  Metrics out;
  if (GetTextMetricsA(m.dc, &tm)) {
    out.avg_width = tm.tmAveCharWidth;
    out.height = tm.tmHeight;
    out.ascent = tm.tmAscent;
    // The cache is emptied as a whole once it holds more than 256 fonts; entries are simply
    // measured again when needed.
    if (cache.size() > 256) cache.clear();
    cache[font.v] = out;
  }
  // When measuring fails, the defaults of Metrics are returned and not cached, so the next call
  // tries again.
  return out;
}

int text_width(HFONT font, const char* text, size_t n) {
  Measure m(font);
  // Starts at zero, so a failed measurement gives a width of 0.
  SIZE sz{};
  GetTextExtentPoint32A(m.dc, text, static_cast<int>(n), &sz);
  return sz.cx;
}

size_t char_at(HFONT font, const char* text, size_t n, int x) {
  if (x <= 0 || n == 0) return 0;
  Measure m(font);
  std::vector<int> ends(n);
  // Fills ends[i] with the width of the first i + 1 characters; with no fit count asked for, the
  // maximum width plays no part.
  GetTextExtentExPointA(m.dc, text, static_cast<int>(n), -1, nullptr, ends.data(), nullptr);
  // The boundary nearest to x.
  int prev = 0;
  for (size_t i = 0; i < n; ++i) {
    // With ends of 6, 12 and 18, x = 8 is 2 past one boundary and 4 before the next, which gives
    // 1. At x = 9 the distances are equal and the later boundary, 2, wins.
    if (x < ends[i]) return (x - prev < ends[i] - x) ? i : i + 1;
    prev = ends[i];
  }
  return n;
}

void fill(HDC dc, const RECT& r, int sys_color) {
  FillRect(dc, &r, sys_color_brush_value(sys_color));
}

void fill_brush(HDC dc, const RECT& r, HBRUSH brush) {
  FillRect(dc, &r, brush);
}

void frame(HDC dc, const RECT& r, int tl, int br) {
  // An empty or inverted rectangle would otherwise give lines outside it.
  if (r.right <= r.left || r.bottom <= r.top) return;
  // The top and left lines stop one pixel short, so the top-right and bottom-left corners belong
  // to the `br` colour.
  fill(dc, {r.left, r.top, r.right - 1, r.top + 1}, tl);
  fill(dc, {r.left, r.top, r.left + 1, r.bottom - 1}, tl);
  fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, br);
  fill(dc, {r.right - 1, r.top, r.right, r.bottom}, br);
}

void raised_edge(HDC dc, RECT r) {
  frame(dc, r, COLOR_3DHIGHLIGHT, COLOR_3DDKSHADOW);
  // The rectangle is passed by value, so shrinking it for the inner frame leaves the caller's
  // alone.
  InflateRect(&r, -1, -1);
  frame(dc, r, COLOR_3DLIGHT, COLOR_3DSHADOW);
}

void sunken_edge(HDC dc, RECT r) {
  frame(dc, r, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
  InflateRect(&r, -1, -1);
  frame(dc, r, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

void focus_rect(HDC dc, const RECT& r) {
  // A dotted frame: every other pixel in the text colour.
  for (int x = r.left; x < r.right; x += 2) {
    SetPixel(dc, x, r.top, GetSysColor(COLOR_WINDOWTEXT));
    SetPixel(dc, x, r.bottom - 1, GetSysColor(COLOR_WINDOWTEXT));
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    SetPixel(dc, r.left, y, GetSysColor(COLOR_WINDOWTEXT));
    SetPixel(dc, r.right - 1, y, GetSysColor(COLOR_WINDOWTEXT));
  }
}

bool bitmap_size(HANDLE bitmap, SIZE* out) {
  HGDIOBJ obj(bitmap.v);
  if (!bitmap || GetObjectType(obj) != OBJ_BITMAP) return false;
  BITMAP bm;
  // Works for any bitmap handle; a negative height is turned positive below so callers get a plain
  // size.
  if (!GetObjectA(obj, sizeof bm, &bm)) return false;
  *out = {bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight};
  return true;
}

void draw_bitmap(HDC dc, HANDLE bitmap, int x, int y) {
  SIZE size;
  if (!bitmap_size(bitmap, &size)) return;
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, HGDIOBJ(bitmap.v));
  BitBlt(dc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
  // The bitmap is selected out before the DC goes, because a bitmap can be selected into only one
  // DC at a time.
  SelectObject(mem, old);
  DeleteDC(mem);
}

void draw_text(HDC dc, HFONT font, const RECT& r, const std::string& text, UINT format, int sys_color) {
  // Font, background mode and text colour are saved here and restored in reverse after drawing, so
  // the caller's DC comes back as it was.
  HGDIOBJ old = SelectObject(dc, font ? HGDIOBJ(font) : GetStockObject(DEFAULT_GUI_FONT));
  int mode = SetBkMode(dc, TRANSPARENT);
  COLORREF color = SetTextColor(dc, GetSysColor(sys_color));
  // A copy, because DrawText may write to its rectangle under some formats.
  RECT box = r;
  DrawTextA(dc, text.data(), static_cast<int>(text.size()), &box, format);
  SetTextColor(dc, color);
  SetBkMode(dc, mode);
  SelectObject(dc, old);
}

bool nc_message(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCPAINT:
      nc_paint(w);
      return true;
    case WM_PAINT:
      // The frame is drawn with every paint too: the window services ask
      // for it only when it changes, and the parent's painting may have
      // covered it.
      nc_paint(w);
      // Reported as not handled so that the control goes on to paint its client area.
      return false;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      return nc_scroll_click(w, wp, lp);
    default:
      return false;
  }
}

char mnemonic_of(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // "&&" is a literal ampersand, so both characters are skipped: "Save && E&xit" gives 'x'. A
    // lone '&' at the end has nothing after it and is not reached by the loop.
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

}  // namespace win::ctl
