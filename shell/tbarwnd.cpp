// The authoring toolbar's window class, its shared drawing resources and
// the drawing of its buttons.
#include "shell/tbarwnd.h"

#include <cstring>
#include <vector>

#include "dialogs/dlgctl.h"
#include "shell/tbar.h"
#include "text/fontstk.h"
#include "win/controls.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace {

// Registers the toolbar's window class, passes its messages on to the tbar_ functions and paints
// buttons from one bitmap strip recoloured to the system's colours. The drawing resources live in
// g and are counted per window: tbw_create takes a share and tbw_destroy gives it back, the last
// one freeing everything. The strip is made when painting first needs it, so tbw_prepare_paint has
// to run before tbw_draw_button, which draws with whatever colours, strip and dither g holds at
// that moment.
constexpr int kStripWidth = 360, kStripHeight = 36;
// A checked button copies from mask point (2, 2) an area of its width and height less 3. The mask
// therefore covers buttons up to 29 by 27; larger ones need a larger mask.
constexpr int kMaskWidth = 28, kMaskHeight = 26;
// A ternary raster operation: where the source is white the brush is painted, where it is black
// the destination stays as it is.
constexpr uint32_t kDitherRop = 0xE20746;

struct Colours {
  win::COLORREF face, shadow, highlight, frame;
  bool operator!=(const Colours& o) const {
    return face != o.face || shadow != o.shadow || highlight != o.highlight || frame != o.frame;
  }
};

// Shared by every toolbar window and freed with the last of them.
struct Shared {
  // The count of shares taken; the handles below are valid while it is above zero.
  int windows = 0;
  win::HDC strip_dc{};  // holds the recoloured strip while painting
  win::HDC mask_dc{};   // holds the monochrome mask
  win::HBITMAP mask{};
  // What the DC held before the mask was selected. It goes back in before the clean-up, because
  // GDI does not delete a bitmap that is still selected into a DC.
  win::HGDIOBJ old_mask{};
  win::HBRUSH dither{};
  // Stays null until painting asks for it, and again after a colour change.
  win::HBITMAP strip{};
  win::HGDIOBJ old_strip{};
  // The colours that the dither and strip were made for; the buttons' faces and edges are drawn
  // with them too.
  Colours seen{};
};
Shared g;

Colours system_colours() {
  return {win::GetSysColor(win::COLOR_BTNFACE), win::GetSysColor(win::COLOR_BTNSHADOW),
          win::GetSysColor(win::COLOR_BTNHIGHLIGHT), win::GetSysColor(win::COLOR_WINDOWFRAME)};
}

// The pattern is blown up to a screen-compatible colour bitmap first, so the brush carries its two
// colours itself and does not depend on the text and background colours of the DC it later paints
// on.
win::HBRUSH make_dither(const Colours& c) {
  // A checkerboard of the face and highlight colours.
  const uint16_t rows[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  // CreateBitmap expects scan lines padded to 16 bits, hence one uint16_t for a row of 8 pixels;
  // the low byte holds the pixels.
  win::HBITMAP pattern = win::CreateBitmap(8, 8, 1, 1, rows);
  if (!pattern) return win::HBRUSH{};
  win::HDC screen = win::GetDC(win::HWND{});
  win::HDC dc = win::CreateCompatibleDC(screen);
  win::HBITMAP colour = win::CreateCompatibleBitmap(screen, 8, 8);
  win::ReleaseDC(win::HWND{}, screen);
  win::HDC src = win::CreateCompatibleDC(win::HDC{});
  const win::HGDIOBJ old_src = win::SelectObject(src, pattern);
  const win::HGDIOBJ old_dst = win::SelectObject(dc, colour);
  // Mono to colour: set bits take the background colour, clear bits the
  // text colour.
  win::SetBkColor(dc, c.highlight);
  win::SetTextColor(dc, c.face);
  win::BitBlt(dc, 0, 0, 8, 8, src, 0, 0, win::SRCCOPY);
  // Both bitmaps must leave their DCs before they are deleted or turned into a brush.
  win::SelectObject(src, old_src);
  win::SelectObject(dc, old_dst);
  win::DeleteDC(src);
  win::DeleteDC(dc);
  win::DeleteObject(pattern);
  win::HBRUSH brush = win::CreatePatternBrush(colour);
  // The pattern brush does not need the bitmap once it has been created.
  win::DeleteObject(colour);
  return brush;
}

// The strip with its colour table rewritten to the system's colours, in a
// bitmap compatible with the screen.
win::HBITMAP make_strip() {
  const win::HMODULE module = win::GetModuleHandleA(nullptr);
  // A bitmap resource is a DIB without the file header, so its bytes begin directly with the
  // BITMAPINFOHEADER.
  win::HRSRC r = win::FindResourceA(module, win::MAKEINTRESOURCE(TBAR_BITMAP), win::RT_BITMAP);
  if (!r) return win::HBITMAP{};
  const auto* bytes = static_cast<const uint8_t*>(win::LockResource(win::LoadResource(module, r)));
  const uint32_t size = win::SizeofResource(module, r);
  if (!bytes || size < sizeof(win::BITMAPINFOHEADER)) return win::HBITMAP{};
  win::BITMAPINFOHEADER head{};
  std::memcpy(&head, bytes, sizeof head);
  // The rest of the function counts on 16-colour pixels and the fixed strip size. A negative
  // height marks a top-down bitmap and is accepted as well.
  if (head.biSize < sizeof head || head.biBitCount != 4 || head.biWidth != kStripWidth ||
      (head.biHeight != kStripHeight && head.biHeight != -kStripHeight))
    return win::HBITMAP{};
  // Zero in biClrUsed means the full table, 16 entries at 4 bits a pixel.
  const uint32_t colours = head.biClrUsed ? head.biClrUsed : 16;
  const size_t table = head.biSize + 4 * static_cast<size_t>(colours);
  // Rows are padded to 4 bytes: 360 pixels of 4 bits are 1440 bits, or 180 bytes. With a 40-byte
  // header and 16 colours the pixels start at byte 104 and end at 6584, which the resource must
  // hold.
  const size_t stride = ((kStripWidth * 4 + 31) / 32) * 4;
  if (colours > 16 || table + stride * kStripHeight > size) return win::HBITMAP{};
  // The header and colour table are copied because the table gets rewritten and resource memory is
  // not for writing; the pixels are still read from the resource.
  std::vector<uint8_t> info(bytes, bytes + table);
  // The from values are 0xRRGGBB, so 0x0000FF is blue and 0xFF00FF magenta. Table colours not
  // listed here keep their own value.
  struct Swap {
    uint32_t from;
    int sys;
  } swaps[] = {{0x000000, win::COLOR_BTNTEXT},   {0x808080, win::COLOR_BTNSHADOW},
               {0xC0C0C0, win::COLOR_BTNFACE},   {0xFFFFFF, win::COLOR_BTNHIGHLIGHT},
               {0x0000FF, win::COLOR_HIGHLIGHT}, {0xFF00FF, win::COLOR_WINDOW}};
  for (uint32_t i = 0; i < colours; ++i) {
    uint8_t* q = info.data() + head.biSize + 4 * i;  // blue, green, red, 0
    const uint32_t rgb = (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
    for (const Swap& s : swaps) {
      if (rgb != s.from) continue;
      // A COLORREF has red in its low byte while the table has blue first, so the channels are
      // moved one at a time.
      const win::COLORREF c = win::GetSysColor(s.sys);
      q[0] = win::GetBValue(c);
      q[1] = win::GetGValue(c);
      q[2] = win::GetRValue(c);
      break;
    }
  }
  win::HDC screen = win::GetDC(win::HWND{});
  win::HBITMAP bitmap = win::CreateDIBitmap(
      screen, reinterpret_cast<const win::BITMAPINFOHEADER*>(info.data()), win::CBM_INIT, bytes + table,
      reinterpret_cast<const win::BITMAPINFO*>(info.data()), win::DIB_RGB_COLORS);
  win::ReleaseDC(win::HWND{}, screen);
  return bitmap;
}

// Gives back one share. The null tests let it also clear up after a take_shared that got only part
// of the way.
void release_shared() {
  if (--g.windows > 0) return;
  if (g.strip_dc) {
    if (g.old_strip) win::SelectObject(g.strip_dc, g.old_strip);
    win::DeleteDC(g.strip_dc);
  }
  if (g.mask_dc) {
    if (g.old_mask) win::SelectObject(g.mask_dc, g.old_mask);
    win::DeleteDC(g.mask_dc);
  }
  if (g.mask) win::DeleteObject(g.mask);
  if (g.dither) win::DeleteObject(g.dither);
  if (g.strip) win::DeleteObject(g.strip);
  // Back to the initial state, so the next take_shared starts from nothing.
  g = Shared{};
}

// The count goes up before anything is made, so on failure release_shared brings it from 1 to 0
// and frees what exists.
bool take_shared() {
  if (g.windows++ > 0) return true;
  g.strip_dc = win::CreateCompatibleDC(win::HDC{});
  g.mask_dc = win::CreateCompatibleDC(win::HDC{});
  g.mask = win::CreateBitmap(kMaskWidth, kMaskHeight, 1, 1, nullptr);
  if (!g.strip_dc || !g.mask_dc || !g.mask) {
    release_shared();
    return false;
  }
  g.old_mask = win::SelectObject(g.mask_dc, g.mask);
  g.seen = system_colours();
  g.dither = make_dither(g.seen);
  return true;
}

// The pointer sits in the window's extra bytes. It is null during CreateWindowExA and again from
// the start of tbw_destroy, which is why the window procedure tests it before each use.
Toolbar* toolbar_of(win::HWND w) {
  return reinterpret_cast<Toolbar*>(win::GetWindowLongPtrA(w, 0));
}

win::LRESULT tbw_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  Toolbar* t = toolbar_of(w);
  // The casts keep the sign: with the mouse captured, a point left of the window arrives as, say,
  // 0xFFFB and must become -5.
  const int x = static_cast<int16_t>(lp & 0xFFFF), y = static_cast<int16_t>((lp >> 16) & 0xFFFF);
  switch (msg) {
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps{};
      // BeginPaint runs even without a toolbar, since it validates the window; otherwise WM_PAINT
      // would keep coming.
      win::HDC dc = win::BeginPaint(w, &ps);
      if (t) tbar_paint(t, dc);
      win::EndPaint(w, &ps);
      return 0;
    }
    case win::WM_CREATE:
    case win::WM_DESTROY:
      return 0;
    case win::WM_COMMAND:
      // The high word carries the notification code.
      if (((wp >> 16) & 0xFFFF) == win::CBN_SELCHANGE && t) tbar_style_chosen(t);
      return 0;
    case win::WM_MOUSEMOVE:
      if (t)
        tbar_mouse_move(t, x, y,
                        (wp & (win::MK_LBUTTON | win::MK_RBUTTON | win::MK_MBUTTON | win::MK_SHIFT)) ? 1 : 0);
      return 0;
    case win::WM_LBUTTONDOWN:
      if (t) tbar_mouse_down(t, x, y);
      return 0;
    case win::WM_LBUTTONUP:
      if (t) tbar_mouse_up(t, x, y);
      return 0;
    // WM_CAPTURECHANGED also follows a window's own release of the capture, not just another
    // window taking it.
    case win::WM_CAPTURECHANGED:
    case win::WM_CANCELMODE:
      if (t) tbar_cancel_press(t);
      return 0;
    default:
      return win::DefWindowProcA(w, msg, wp, lp);
  }
}

// LineTo leaves out the end point. With w = 25, a line from x + 1 to x + w - 1 colours x + 1 to x
// + 23, which keeps the corner pixels clear.
void line(win::HDC dc, win::COLORREF c, int x0, int y0, int x1, int y1) {
  win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, c);
  const win::HGDIOBJ old = win::SelectObject(dc, pen);
  win::MoveToEx(dc, x0, y0, nullptr);
  win::LineTo(dc, x1, y1);
  win::SelectObject(dc, old);
  win::DeleteObject(pen);
}

void fill(win::HDC dc, win::COLORREF c, int x, int y, int w, int h) {
  win::HBRUSH b = win::CreateSolidBrush(c);
  const win::RECT r{x, y, x + w, y + h};
  win::FillRect(dc, &r, b);
  win::DeleteObject(b);
}

}  // namespace

win::HWND tbw_create(Toolbar* toolbar, win::HWND parent, int x, int y, int width, int height) {
  const win::HINSTANCE instance = win::GetModuleHandleA(nullptr);
  // Asked each time rather than remembered: the class can be unregistered
  // behind our back (a window system reset between sessions).
  win::WNDCLASSA existing{};
  if (!win::GetClassInfoA(instance, TBW_CLASS, &existing)) {
    win::WNDCLASSA wc{};
    // With CS_DBLCLKS the second press of a double click arrives as WM_LBUTTONDBLCLK and goes to
    // the default handling, not to tbar_mouse_down.
    wc.style = win::CS_DBLCLKS | win::CS_GLOBALCLASS;
    wc.lpfnWndProc = tbw_proc;
    wc.cbWndExtra = sizeof(Toolbar*);
    wc.hInstance = instance;
    wc.hCursor = win::LoadCursorA(win::HINSTANCE{}, win::IDC_ARROW);
    // A class background may be a system colour index plus one in place of a real brush.
    wc.hbrBackground = win::HBRUSH(static_cast<uint32_t>(win::COLOR_BTNFACE + 1));
    wc.lpszClassName = TBW_CLASS;
    if (!win::RegisterClassA(&wc)) return win::HWND{};
  }
  if (!take_shared()) return win::HWND{};
  win::HWND w = win::CreateWindowExA(
      0, TBW_CLASS, "", win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS | win::WS_BORDER, x, y, width,
      height, parent, win::HMENU(static_cast<uint32_t>(TBAR_CONTROL_ID)), instance, nullptr);
  if (!w) {
    release_shared();
    return win::HWND{};
  }
  // Stored after creation, so messages sent while the window is being made find no toolbar.
  win::SetWindowLongPtrA(w, 0, reinterpret_cast<win::LONG_PTR>(toolbar));
  return w;
}

// The one place where a window's share is given back: WM_DESTROY releases nothing, so every
// successful tbw_create needs one call here.
void tbw_destroy(win::HWND window) {
  if (!window) return;
  // Cleared first, so that messages sent during the destruction no longer reach the toolbar.
  win::SetWindowLongPtrA(window, 0, 0);
  win::DestroyWindow(window);
  release_shared();
}

void tbw_show(win::HWND window, bool show) {
  if (window) win::ShowWindow(window, show ? win::SW_SHOWNA : win::SW_HIDE);
}

win::HWND tbw_create_style_box(win::HWND window, const win::RECT& rect, int drop_height) {
  if (!dlg_register_tt_combobox()) return win::HWND{};
  // The height passed is drop_height and not the rectangle's, because a drop-down combo box counts
  // its open list in its window height. The box is created hidden and shown once its font is set.
  win::HWND box = win::CreateWindowExA(
      0, "QNttCOMBOBOX", "", win::WS_CHILD | win::WS_BORDER | win::CBS_DROPDOWNLIST, rect.left, rect.top,
      rect.right - rect.left, drop_height, window, win::HMENU(static_cast<uint32_t>(TBAR_CONTROL_ID)),
      win::GetModuleHandleA(nullptr), nullptr);
  if (!box) return box;
  if (win::HFONT font = fstk_font_handle(8)) win::SendMessageA(box, win::WM_SETFONT, font.v, 0);
  win::ShowWindow(box, win::SW_SHOWNA);
  return box;
}

void tbw_prepare_paint(win::HDC) {
  const Colours now = system_colours();
  if (now != g.seen) {
    g.seen = now;
    if (g.dither) win::DeleteObject(g.dither);
    g.dither = make_dither(now);
    if (g.strip) {
      // The strip has to leave its DC before it can be deleted.
      if (g.old_strip) win::SelectObject(g.strip_dc, g.old_strip);
      g.old_strip = win::HGDIOBJ{};
      win::DeleteObject(g.strip);
      g.strip = win::HBITMAP{};
    }
  }
  // After a failed load the strip stays null and is tried again at the next call; buttons are then
  // drawn without images.
  if (!g.strip) {
    g.strip = make_strip();
    if (g.strip && g.strip_dc) g.old_strip = win::SelectObject(g.strip_dc, g.strip);
  }
}

// The bitmap still belongs to g: the caller must not delete it, and a colour change or the last
// window's end makes the handle invalid.
win::HBITMAP tbw_strip() {
  tbw_prepare_paint(win::HDC{});
  return g.strip;
}

void tbw_draw_button(win::HDC dc, int x, int y, int w, int h, int image, uint8_t state) {
  const Colours& c = g.seen;
  const bool pressed = (state & TBAR_PRESSED) != 0, checked = (state & TBAR_CHECKED) != 0;
  const bool enabled = (state & TBAR_ENABLED) != 0;
  fill(dc, c.face, x, y, w, h);
  // The outline without its corner pixels.
  line(dc, c.frame, x + 1, y, x + w - 1, y);
  line(dc, c.frame, x + 1, y + h - 1, x + w - 1, y + h - 1);
  line(dc, c.frame, x, y + 1, x, y + h - 1);
  line(dc, c.frame, x + w - 1, y + 1, x + w - 1, y + h - 1);
  // A pressed button gets just a shadow along the top and left; a raised one gets a highlight
  // there and a shadow two pixels thick at the bottom and right.
  if (pressed) {
    line(dc, c.shadow, x + 1, y + 1, x + 1, y + h - 1);
    line(dc, c.shadow, x + 1, y + 1, x + w - 1, y + 1);
  } else {
    line(dc, c.highlight, x + 1, y + 1, x + 1, y + 1 + h - 3);
    line(dc, c.highlight, x + 1, y + 1, x + 1 + w - 3, y + 1);
    line(dc, c.shadow, x + w - 2, y + 1, x + w - 2, y + h - 1);
    line(dc, c.shadow, x + 1, y + h - 2, x + w - 1, y + h - 2);
    line(dc, c.shadow, x + w - 3, y + 2, x + w - 3, y + 2 + h - 4);
    line(dc, c.shadow, x + 2, y + h - 3, x + 2 + w - 4, y + h - 3);
  }
  const bool in = pressed || checked;
  const int wi = in ? w : w - 2;
  // Pressed and checked images sit lower and, depending on the width, further right. For w = 25 a
  // raised image lands at x + 2, y + 3 and a pressed one at x + 3, y + 4.
  const int ix = x + (wi - 23) / 2 + 2, iy = y + (in ? 4 : 3);
  // The strip's lower 18 rows hold the greyed images.
  const int sy = enabled ? 0 : TBW_IMAGE_HEIGHT;
  if (image >= 0 && g.strip)
    win::BitBlt(dc, ix, iy, TBW_IMAGE_WIDTH, TBW_IMAGE_HEIGHT, g.strip_dc, image * TBW_IMAGE_WIDTH, sy,
                win::SRCCOPY);
  if (!checked || !g.strip) return;
  // The checked face: the dither wherever the image shows face or
  // highlight, and an inset outline.
  win::PatBlt(g.mask_dc, 0, 0, kMaskWidth, kMaskHeight, win::WHITENESS);
  const int mx = ix - x, my = iy - y;
  // Copying colour to monochrome turns pixels of the source's background colour white and all
  // others black. The first pass marks the face pixels; the second, with SRCPAINT, adds the
  // highlight pixels.
  win::SetBkColor(g.strip_dc, c.face);
  win::BitBlt(g.mask_dc, mx, my, TBW_IMAGE_WIDTH, TBW_IMAGE_HEIGHT, g.strip_dc, image * TBW_IMAGE_WIDTH, sy,
              win::SRCCOPY);
  win::SetBkColor(g.strip_dc, c.highlight);
  win::BitBlt(g.mask_dc, mx, my, TBW_IMAGE_WIDTH, TBW_IMAGE_HEIGHT, g.strip_dc, image * TBW_IMAGE_WIDTH, sy,
              win::SRCPAINT);
  const int dh = (in ? h : h - 2) - 3;
  const win::HGDIOBJ old_brush = win::SelectObject(dc, g.dither);
  // Black text and white background turn the mask's bits into pure 0s and 1s, which the raster
  // operation needs to choose cleanly between brush and destination.
  const win::COLORREF old_text = win::SetTextColor(dc, win::RGB(0, 0, 0));
  const win::COLORREF old_back = win::SetBkColor(dc, win::RGB(255, 255, 255));
  win::BitBlt(dc, x + 2, y + 2, wi - 3, dh, g.mask_dc, 2, 2, kDitherRop);
  win::SetBkColor(dc, old_back);
  win::SetTextColor(dc, old_text);
  win::SelectObject(dc, old_brush);
  // These four lines cover the raised edge drawn above with a sunken one.
  line(dc, c.shadow, x + 1, y + h - 2, x + 1, y + 1);
  line(dc, c.shadow, x + 1, y + 1, x + w - 1, y + 1);
  line(dc, c.highlight, x + 1, y + h - 2, x + w - 2, y + h - 2);
  line(dc, c.highlight, x + w - 2, y + h - 2, x + w - 2, y + 1);
}
