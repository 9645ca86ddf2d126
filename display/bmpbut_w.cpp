// The "BmpButt" symbol button class, 3-D frames and button faces, palette
// blits, pattern brushes and selection handles.
#include "display/bmpbut_w.h"

#include <cstring>
#include <initializer_list>

#include "display/color_w.h"
#include "shell/pending.h"
#include "shell/symdim.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/gdi_text.h"

namespace {

// Implements a button window class that keeps its symbols and pressed state in window words, along
// with the drawing helpers it and other windows use. Creation reads the symbol from the style's
// low byte and sizes the window or centres the symbol; mouse and state messages go through
// set_pressed, which invalidates the window, and the paint message draws from the stored words.
// The style bits decide whether a click springs back, stays down or clears the rest of its group.
// Frames and faces are built from the plain rectangle fill.
constexpr char kClass[] = "BmpButt";
// Window data: words 0 and 2 the normal and pressed symbols, word 4 the
// state (bit 15 pressed), the 32-bit symbol offset at byte 6.
constexpr int kNormal = 0;
constexpr int kPressed = 2;
constexpr int kState = 4;
constexpr int kOffset = 6;
constexpr uint16_t kDown = 0x8000;

uint32_t style_of(win::HWND w) {
  return static_cast<uint32_t>(win::GetWindowLongA(w, win::GWL_STYLE));
}

bool pressed(win::HWND w) {
  return (win::GetWindowWord(w, kState) & kDown) != 0;
}

// Other state bits are kept, and an unchanged state returns early, so tracking the mouse does not
// repaint on every move. The invalidation asks for no erase, as the painting covers the old look.
void set_pressed(win::HWND w, bool on) {
  uint16_t s = win::GetWindowWord(w, kState);
  uint16_t n = on ? static_cast<uint16_t>(s | kDown) : static_cast<uint16_t>(s & ~kDown);
  if (n == s) return;
  win::SetWindowWord(w, kState, n);
  win::InvalidateRect(w, nullptr, win::FALSE);
}

int frame_width(uint32_t style) {
  return (style & BMPBUTT_THIN_FRAME) ? 1 : 2;
}

void fill(win::HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, win::COLORREF c) {
  win::RECT rr{l, t, r, b};
  // Empty or inverted rectangles are dropped before a brush is made, so callers may pass edges
  // that cross in very small windows.
  if (l >= r || t >= b) return;
  win::HBRUSH br = win::CreateSolidBrush(c);
  win::FillRect(dc, &rr, br);
  win::DeleteObject(br);
}

// The other buttons of the button's dialog group.
void clear_group(win::HWND w) {
  win::HWND parent = win::GetParent(w);
  if (!parent) return;
  // Both ways round, so that the whole group is met whether or not the
  // group walk wraps at its ends.
  for (win::BOOL back : {win::FALSE, win::TRUE}) {
    // The limit of 1000 ends the walk if it never comes back to this button or to null.
    int guard = 0;
    for (win::HWND o = win::GetNextDlgGroupItem(parent, w, back); o && o != w && guard < 1000; ++guard) {
      win::SendMessageA(o, BMPBUTT_SET_STATE, 0, 0);
      o = win::GetNextDlgGroupItem(parent, o, back);
    }
  }
}

// The high word of the parameter stays 0, which is the BN_CLICKED code, so the parent sees an
// ordinary button click.
void send_command(win::HWND w) {
  win::HWND parent = win::GetParent(w);
  if (parent)
    win::SendMessageA(parent, win::WM_COMMAND, static_cast<win::WPARAM>(win::GetDlgCtrlID(w)),
                      static_cast<win::LPARAM>(w.v));
}

bool point_inside(win::HWND w, win::LPARAM lp) {
  win::RECT c;
  win::GetClientRect(w, &c);
  // The coordinates are signed: with the mouse captured, a point one pixel left of the window
  // arrives as 0xFFFF and must read as -1, not 65535.
  win::POINT p{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
  return win::PtInRect(&c, p) != 0;
}

void on_create(win::HWND w) {
  uint32_t style = style_of(w);
  uint16_t symbol = static_cast<uint16_t>(style & BMPBUTT_SYMBOL_MASK);
  win::SetWindowWord(w, kNormal, symbol);
  win::SetWindowWord(w, kPressed, symbol);
  win::SetWindowWord(w, kState, 0);
  // Without a symbol the window keeps its given size, and there is no offset to work out.
  if (!symbol) return;
  win::HDC dc = win::GetDC(w);
  int sw = 0, sh = 0;
  sym_bitmap_size(dc, symbol + BMPBUTT_SYMBOL_BASE, &sw, &sh);
  win::ReleaseDC(w, dc);
  if (!(style & (BMPBUTT_SYMBOL_BUTTON | BMPBUTT_PICTURE_ONLY))) {
    win::RECT c;
    win::GetClientRect(w, &c);
    // Centres the symbol in the client area: 40 wide with a symbol of 16 gives an x of 12. Both
    // offsets are packed into one long, x low and y high, and may be negative when the symbol is
    // larger than the window.
    int16_t ox = static_cast<int16_t>((c.right - sw) / 2), oy = static_cast<int16_t>((c.bottom - sh) / 2);
    win::SetWindowLongA(w, kOffset,
                        static_cast<win::LONG>(static_cast<uint16_t>(ox) |
                                               static_cast<uint32_t>(static_cast<uint16_t>(oy)) << 16));
  } else {
    // These kinds take their size from the bitmap instead: a symbol button adds room for the edge
    // at the right and bottom, a picture takes the bitmap's size exactly.
    int extra = (style & BMPBUTT_SYMBOL_BUTTON) ? frame_width(style) : 0;
    win::SetWindowPos(w, win::HWND(), 0, 0, sw + extra, sh + extra,
                      win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  }
}

void paint(win::HWND w, win::HDC dc) {
  uint32_t style = style_of(w);
  bool down = pressed(w);
  int symbol = win::GetWindowWord(w, down ? kPressed : kNormal);
  win::RECT c;
  win::GetClientRect(w, &c);
  int width = frame_width(style);
  if (style & BMPBUTT_PICTURE_ONLY) {
    if (symbol) sym_blit_masked(dc, symbol + BMPBUTT_SYMBOL_BASE, 0, 0, SYM_MODE_COPY);
  } else if (style & BMPBUTT_SYMBOL_BUTTON) {
    // Pressing shifts the bitmap one pixel right and down, over the place of the black edge, which
    // is drawn only while the button is up. With an edge of 2 in a 26 by 26 window the bottom
    // strip covers x 2 to 26 and y 24 to 26.
    sym_blit(dc, symbol + BMPBUTT_SYMBOL_BASE, down ? 1 : 0, down ? 1 : 0, 3);
    if (!down) {
      fill(dc, width, c.bottom - width, c.right, c.bottom, 0);
      fill(dc, c.right - width, width, c.right, c.bottom, 0);
    }
  } else {
    button_face(dc, &c, down, width);
    // The text sits on one line, centred, or along the bottom under a
    // symbol; text and symbol move one pixel when pressed.
    char text[65] = {};
    int n = win::GetWindowTextA(w, text, sizeof text);
    if (n > 0) {
      win::RECT r = c;
      if (down) win::OffsetRect(&r, 1, 1);
      // The button stores no font of its own and asks its parent for one; with a null answer the
      // device context keeps its current font.
      auto font = win::handle_from<win::HGDIOBJ>(
          static_cast<uint32_t>(win::SendMessageA(win::GetParent(w), win::WM_GETFONT, 0, 0)));
      win::HGDIOBJ old_font = font ? win::SelectObject(dc, font) : win::HGDIOBJ();
      win::COLORREF old_colour = win::SetTextColor(dc, win::GetSysColor(win::COLOR_BTNTEXT));
      int old_mode = win::SetBkMode(dc, win::TRANSPARENT);
      win::DrawTextA(dc, text, n, &r,
                     win::DT_CENTER | win::DT_SINGLELINE | (symbol ? win::DT_BOTTOM : win::DT_VCENTER));
      win::SetBkMode(dc, old_mode);
      win::SetTextColor(dc, old_colour);
      if (old_font) win::SelectObject(dc, old_font);
    }
    if (symbol) {
      uint32_t off = static_cast<uint32_t>(win::GetWindowLongA(w, kOffset));
      // The cast to 16 bits restores the sign of a negative offset before the pressed shift is
      // added.
      int32_t ox = static_cast<int16_t>(off & 0xFFFF) + (down ? 1 : 0);
      int32_t oy = static_cast<int16_t>(off >> 16) + (down ? 1 : 0);
      sym_blit_masked(dc, symbol + BMPBUTT_SYMBOL_BASE, ox, oy, SYM_MODE_COPY);
    }
  }
  if (style & win::WS_BORDER) {
    win::HBRUSH black = win::CreateSolidBrush(0);
    win::FrameRect(dc, &c, black);
    win::DeleteObject(black);
  }
  // Comes last so that the pattern lies over the finished button. The brush is selected out before
  // it is deleted, since a selected object cannot be deleted properly.
  if (!win::IsWindowEnabled(w)) {
    win::HBRUSH checker = pattern_brush(0x55AA55AA);
    win::HGDIOBJ old = win::SelectObject(dc, checker);
    win::PatBlt(dc, 0, 0, 128, 128, 0x00AF0229);
    win::SelectObject(dc, old);
    win::DeleteObject(checker);
  }
}

void erase(win::HWND w, win::HDC dc) {
  win::RECT c;
  win::GetClientRect(w, &c);
  win::HWND parent = win::GetParent(w);
  uintptr_t brush = parent ? win::GetClassLongPtrA(parent, win::GCLP_HBRBACKGROUND) : 0;
  // No parent, no class brush or the value 1 falls back to the window colour.
  if (brush <= 1) {
    brush = win::COLOR_WINDOW + 1;
  }
  // A small number names a system colour plus one.
  win::FillRect(dc, &c, win::handle_from<win::HBRUSH>(static_cast<uint32_t>(brush)));
}

}  // namespace

int bmpbutt_register(win::HINSTANCE instance) {
  win::WNDCLASSA existing{};
  // Registering a name twice would fail, so a class already present counts as success.
  if (win::GetClassInfoA(instance, kClass, &existing)) return 1;
  win::WNDCLASSA wc{};
  // Without this style the second press of a fast pair would come as a plain button-down; with it
  // a double-click message comes, handled below in the same way.
  wc.style = win::CS_DBLCLKS;
  wc.lpfnWndProc = bmpbutt_window_proc;
  // Bytes 0 to 9 are in use: three words and the 32-bit offset.
  wc.cbWndExtra = 16;
  wc.hInstance = instance;
  wc.hCursor = win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW);
  wc.lpszClassName = kClass;
  return win::RegisterClassA(&wc) ? 1 : 0;
}

win::LRESULT bmpbutt_window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  uint32_t style = style_of(w);
  bool picture_only = (style & BMPBUTT_PICTURE_ONLY) != 0;
  bool sticky = (style & BMPBUTT_STICKY) != 0;
  bool grouped = (style & BMPBUTT_GROUPED) != 0;
  switch (msg) {
    case win::WM_CREATE:
      on_create(w);
      return 0;
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps;
      win::HDC dc = win::BeginPaint(w, &ps);
      if (dc) paint(w, dc);
      win::EndPaint(w, &ps);
      return 0;
    }
    case win::WM_ERASEBKGND:
      // A picture is drawn masked over what lies beneath, so its background is left alone. The
      // answer is 1 either way, to keep the system from erasing.
      if (!picture_only) erase(w, win::handle_from<win::HDC>(static_cast<uint32_t>(wp)));
      return 1;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
      if (picture_only) return 0;
      // The group is cleared first and the walk skips this button, so its own press below is not
      // undone.
      if (sticky || grouped) clear_group(w);
      // A sticky button outside a group acts on the press and takes no capture; the parent gets
      // the command before the button turns pressed.
      if (sticky && !grouped) send_command(w);
      if (!sticky || grouped) win::SetCapture(w);
      set_pressed(w, true);
      return 0;
    case win::WM_MOUSEMOVE:
      // While captured, a button that springs back shows as pressed only with the mouse over it,
      // which lets the user slide off to cancel.
      if (!sticky && win::GetCapture() == w) set_pressed(w, point_inside(w, lp));
      return 0;
    case win::WM_LBUTTONUP: {
      if (picture_only) return 0;
      bool had_capture = win::GetCapture() == w;
      // Sticky buttons stay down on release. Others come up, and send their command only if the
      // press began here and ended inside.
      if (!sticky) {
        set_pressed(w, false);
        if (had_capture && point_inside(w, lp)) {
          // The capture is given up before the parent is told, so whatever the command starts has
          // the mouse free.
          win::ReleaseCapture();
          send_command(w);
          return 0;
        }
      }
      if (had_capture) win::ReleaseCapture();
      return 0;
    }
    case BMPBUTT_SET_STATE:
    case win::BM_SETCHECK:
      set_pressed(w, wp != 0);
      return 0;
    case BMPBUTT_GET_STATE:
    case win::BM_GETCHECK:
      return pressed(w) ? 1 : 0;
    case BMPBUTT_SET_SYMBOL:
      // A value above 0xFFFF sets both symbols. Below that, 0 picks the normal one and any other
      // the pressed one: 0x10000 changes both, 1 only the pressed.
      if (static_cast<uint64_t>(lp) > 0xFFFF) {
        win::SetWindowWord(w, kNormal, static_cast<uint16_t>(wp));
        win::SetWindowWord(w, kPressed, static_cast<uint16_t>(wp));
      } else {
        win::SetWindowWord(w, (lp & 0xFFFF) ? kPressed : kNormal, static_cast<uint16_t>(wp));
      }
      win::InvalidateRect(w, nullptr, win::FALSE);
      return 0;
    default:
      return win::DefWindowProcA(w, msg, wp, lp);
  }
}

// Copies the part of the bitmap from left, top up to but not including right, bottom to x, y at
// its own size. The result is 0 when the bitmap could not be selected, for instance because
// another device context holds it.
int bmp_blit(win::HDC dc, win::HBITMAP bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
             int32_t x, int32_t y, uint32_t rop, win::HPALETTE palette) {
  win::HDC mem = win::CreateCompatibleDC(dc);
  if (!mem) return 0;
  win::HGDIOBJ old = win::SelectObject(mem, bitmap);
  if (!old) {
    win::DeleteDC(mem);
    return 0;
  }
  win::HPALETTE old_palette{};
  if (palette) {
    old_palette = win::SelectPalette(mem, palette, color_background_count() != 0);
    win::RealizePalette(mem);
  }
  win::BitBlt(dc, x, y, right - left, bottom - top, mem, left, top, rop);
  // Palette and bitmap go back before the memory context is deleted, so that neither is still
  // selected in it and the caller may free both.
  if (palette) win::SelectPalette(mem, old_palette, win::TRUE);
  win::SelectObject(mem, old);
  win::DeleteDC(mem);
  return 1;
}

int bmp_blit_current_palette(win::HDC dc, win::HBITMAP bitmap, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, int32_t x, int32_t y, uint32_t rop) {
  return bmp_blit(dc, bitmap, left, top, right, bottom, x, y, rop, color_current_palette());
}

// Draws nested one-pixel rings inward, ring i lying i pixels inside the rectangle. Bottom and
// right are filled after top and left, so the two corners they share take the dark colour.
void frame_3d(win::HDC dc, const win::RECT* r, int pressed_flag, int width) {
  win::COLORREF shadow = win::GetSysColor(win::COLOR_BTNSHADOW);
  win::COLORREF light = pressed_flag ? shadow : 0xFFFFFF;
  win::COLORREF dark = pressed_flag ? 0xFFFFFF : shadow;
  // A sunken frame is one ring whatever width was asked for, with the two colours exchanged.
  int n = pressed_flag ? 1 : width;
  for (int i = 0; i < n; ++i) {
    fill(dc, r->left + i, r->top + i, r->right - i, r->top + i + 1, light);       // top
    fill(dc, r->left + i, r->top + i, r->left + i + 1, r->bottom - i, light);     // left
    fill(dc, r->left + i, r->bottom - 1 - i, r->right - i, r->bottom - i, dark);  // bottom
    fill(dc, r->right - 1 - i, r->top + i, r->right - i, r->bottom - i, dark);    // right
  }
}

void button_face(win::HDC dc, const win::RECT* r, int pressed_flag, int width) {
  win::HBRUSH black = win::CreateSolidBrush(0);
  win::FrameRect(dc, r, black);
  win::DeleteObject(black);
  // The black outline takes one pixel on each side, so face and frame are drawn inside it.
  win::RECT in{r->left + 1, r->top + 1, r->right - 1, r->bottom - 1};
  fill(dc, in.left, in.top, in.right, in.bottom, win::GetSysColor(win::COLOR_BTNFACE));
  frame_3d(dc, &in, pressed_flag, width);
}

// The caller owns the brush and must delete it; it is null when the bitmap cannot be made.
win::HBRUSH pattern_brush(uint32_t pattern) {
  // Four copies of the value, read as eight rows of 16 bits.
  uint8_t rows[16];
  for (int i = 0; i < 4; ++i) std::memcpy(rows + 4 * i, &pattern, 4);
  win::HBITMAP bm = win::CreateBitmap(8, 8, 1, 1, rows);
  if (!bm) return win::HBRUSH();
  win::HBRUSH b = win::CreatePatternBrush(bm);
  // A pattern brush keeps its own copy of the bitmap, so the bitmap can go at once.
  win::DeleteObject(bm);
  return b;
}

int dobj_handle_box(win::HDC dc, int32_t x, int32_t y, int op, uint32_t point, int white) {
  // The box reaches three pixels each way with right and bottom excluded: at x 10 it covers 7 to
  // 12, for the hit test as well as for drawing.
  win::RECT r{x - 3, y - 3, x + 3, y + 3};
  if (op == DOBJ_HANDLE_HIT) {
    int32_t px = static_cast<int16_t>(point & 0xFFFF), py = static_cast<int16_t>(point >> 16);
    return px >= r.left && px < r.right && py >= r.top && py < r.bottom ? 1 : 0;
  }
  if (op != DOBJ_HANDLE_DRAW && op != DOBJ_HANDLE_XOR) return 0;
  // With the reversible mode, drawing the same handle again at the same place restores what was
  // there.
  int old_rop = win::SetROP2(dc, op == DOBJ_HANDLE_XOR ? win::R2_NOTXORPEN : win::R2_COPYPEN);
  win::HGDIOBJ old_pen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
  win::HGDIOBJ old_brush =
      win::SelectObject(dc, win::GetStockObject(white ? win::WHITE_BRUSH : win::LTGRAY_BRUSH));
  win::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  win::SelectObject(dc, old_brush);
  win::SelectObject(dc, old_pen);
  win::SetROP2(dc, old_rop);
  return 0;
}
