// The About box and the start-up splash.
#include "shell/about.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frame/str.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "win/dialogs.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_text.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace {

constexpr char kClass[] = "QNAbout";
constexpr int kProductNameString = 10;
constexpr uint32_t kFrameGrey = 0x7E7E7E;

// State of the single box that can be open. open_box resets and fills it, paint and scroll_credits
// read it, and free_box releases what it owns and resets it. The layout's credit_lines points into
// the loaded resource, so the resource has to stay loaded as long as the layout is used.
struct Box {
  win::HWND window;
  bool splash = false;
  AboutLayout layout;
  win::HGLOBAL resource;
  uint32_t opened = 0;
  win::HDC credits_dc;
  win::HBITMAP credits_bitmap;
  win::HGDIOBJ credits_old;
  int credits_height = 0;
  // Rows scrolled so far; -1 until scroll_credits starts.
  int scroll = -1;
};

Box g_box;
// One-shot flag that carries the splash choice into WM_CREATE. A parameter given to
// DialogBoxParamA would arrive only with WM_INITDIALOG, after open_box has already needed it.
int g_next_splash = 0;
bool g_registered = false;
std::vector<int> g_shown;

// Index counts 16-bit words, not bytes. The value is signed, so a word with its top bit set reads
// as negative; memcpy avoids relying on the alignment of the data.
int16_t word_at(const uint8_t* p, int index) {
  int16_t v;
  std::memcpy(&v, p + index * 2, 2);
  return v;
}

std::string version_line() {
  char name[64] = "";
  str_load_resource(name, sizeof name, kProductNameString, 0);
  char version[128] = "";
  ut_program_version_text(version, sizeof version);
  std::string line = name;
  if (version[0]) line += std::string(" ") + version;
  return line;
}

win::HFONT text_font() {
  return win::HFONT(win::GetStockObject(win::ANSI_VAR_FONT).v);
}

// Created on first use and kept for later boxes, so callers must not delete it. If creation fails,
// the plain text font stands in and the next call tries again.
win::HFONT heading_font() {
  static win::HFONT font;
  if (!font) font = win::CreateFontA(-12, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  return font ? font : text_font();
}

// The credits drawn one line below the other on an off-screen surface as
// wide as the credits rectangle.
void prepare_credits(Box* b) {
  const AboutLayout& l = b->layout;
  const int width = l.credits.right - l.credits.left;
  // Leaving here keeps credits_dc null, which draw_credits takes as "show plain white".
  if (width <= 0 || !l.credit_lines) return;
  win::HDC screen = win::GetDC(win::HWND{});
  struct Line {
    const char* text;
    size_t length;  // as measured: the last line may have no NUL
    bool heading;
  };
  std::vector<Line> lines;
  // First pass: measure each line in its own font, because the bitmap's height must be known
  // before it can be created.
  int total = 0;
  const char* p = l.credit_lines;
  const char* end = l.credit_lines + l.credit_bytes;
  win::HGDIOBJ old = win::SelectObject(screen, text_font());
  while (p < end) {
    const size_t n = strnlen(p, static_cast<size_t>(end - p));
    // One empty line between others is kept as a blank row; only an empty line followed by another
    // NUL, or by the end of the data, stops the loop. With "AB", NUL, NUL, "C" the lines are "AB",
    // a blank and "C".
    if (n == 0 && (p + 1 >= end || p[1] == 0)) break;  // the empty line that ends them
    // A leading space marks a heading. It selects the bold font here and is skipped when the text
    // is drawn.
    const bool heading = n > 0 && p[0] == ' ';
    win::SelectObject(screen, heading ? heading_font() : text_font());
    win::TEXTMETRICA tm{};
    win::GetTextMetricsA(screen, &tm);
    lines.push_back({p, n, heading});
    total += tm.tmHeight;
    p += n + 1;
  }
  win::SelectObject(screen, old);
  b->credits_height = total + 16;
  b->credits_dc = win::CreateCompatibleDC(screen);
  // Made compatible with the screen, not with credits_dc: a new memory DC holds a monochrome
  // bitmap, and a bitmap made from it would be monochrome too.
  b->credits_bitmap = win::CreateCompatibleBitmap(screen, width, b->credits_height);
  win::ReleaseDC(win::HWND{}, screen);
  if (!b->credits_dc || !b->credits_bitmap) return;
  b->credits_old = win::SelectObject(b->credits_dc, b->credits_bitmap);
  // A new bitmap's contents are undefined, so it is whitened before the text goes on.
  win::RECT all{0, 0, width, b->credits_height};
  win::FillRect(b->credits_dc, &all, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
  win::SetBkMode(b->credits_dc, win::TRANSPARENT);
  int y = 0;
  for (const Line& line : lines) {
    win::SelectObject(b->credits_dc, line.heading ? heading_font() : text_font());
    win::TEXTMETRICA tm{};
    win::GetTextMetricsA(b->credits_dc, &tm);
    const char* shown = line.heading ? line.text + 1 : line.text;
    const size_t length = line.heading ? line.length - 1 : line.length;
    win::TextOutA(b->credits_dc, 4, y, shown, static_cast<int>(length));
    y += tm.tmHeight;
  }
}

void free_box(Box* b) {
  if (b->window) win::KillTimer(b->window, 1);
  if (b->credits_dc) {
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first
    // and the DC goes before the bitmap.
    if (b->credits_old) win::SelectObject(b->credits_dc, b->credits_old);
    win::DeleteDC(b->credits_dc);
  }
  if (b->credits_bitmap) win::DeleteObject(b->credits_bitmap);
  if (b->resource) win::FreeResource(b->resource);
  *b = Box{};
}

// The inside of the credits rectangle with the surface copied in from
// `offset` pixels down.
void draw_credits(win::HDC dc, const Box& b, int offset) {
  const win::RECT& r = b.layout.credits;
  // One pixel is left out on each side so that scroll steps don't overwrite the frame paint draws.
  const int w = r.right - r.left - 2, h = r.bottom - r.top - 2;
  win::RECT inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  win::FillRect(dc, &inside, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
  if (!b.credits_dc) return;
  // Before the text starts and after it has passed, the rectangle is white.
  const int source = offset - h;
  // With h = 100, offset 30 gives source -70: the top 70 rows stay white and the first 30 credit
  // rows appear at the bottom. At offset 130 the copy starts at credit row 30 and fills from the
  // top.
  int dy = 0, sy = source;
  if (sy < 0) {
    dy = -sy;
    sy = 0;
  }
  if (dy < h && sy < b.credits_height)
    win::BitBlt(dc, r.left + 1, r.top + 1 + dy, w, h - dy, b.credits_dc, 0, sy, win::SRCCOPY);
}

void paint(win::HWND w) {
  win::PAINTSTRUCT ps;
  win::HDC dc = win::BeginPaint(w, &ps);
  win::RECT client;
  win::GetClientRect(w, &client);
  win::FillRect(dc, &client, win::HBRUSH(win::GetStockObject(win::LTGRAY_BRUSH).v));
  const AboutLayout& l = g_box.layout;
  // Displays with fewer than 8 bits per pixel get the 16-colour picture over a white area that
  // runs from the fill point to the lower right corner.
  const bool deep = win::GetDeviceCaps(dc, win::BITSPIXEL) >= 8;
  if (!deep) {
    win::RECT white{l.fill.x, l.fill.y, client.right, client.bottom};
    win::FillRect(dc, &white, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
  }
  win::HBITMAP picture =
      win::LoadBitmapA(str_instance(), win::MAKEINTRESOURCE(deep ? ABOUT_BITMAP_256 : ABOUT_BITMAP_16));
  if (picture) {
    win::BITMAP info{};
    win::GetObjectA(picture, sizeof info, &info);
    win::HDC source = win::CreateCompatibleDC(dc);
    win::HGDIOBJ old = win::SelectObject(source, picture);
    win::BitBlt(dc, (client.right - info.bmWidth) / 2, (client.bottom - info.bmHeight) / 2, info.bmWidth,
                info.bmHeight, source, 0, 0, win::SRCCOPY);
    win::SelectObject(source, old);
    win::DeleteDC(source);
    win::DeleteObject(picture);
  }
  const std::string version = version_line();
  win::SetBkMode(dc, win::TRANSPARENT);
  win::HGDIOBJ old_font = win::SelectObject(dc, text_font());
  win::TextOutA(dc, l.version.x, l.version.y, version.c_str(), static_cast<int>(version.size()));
  win::RECT text = l.text;
  // DT_NOPREFIX draws an ampersand as itself instead of underlining the next letter.
  win::DrawTextA(dc, version.c_str(), -1, &text, win::DT_WORDBREAK | win::DT_NOPREFIX);
  win::SelectObject(dc, old_font);
  if (!g_box.splash) {
    win::HBRUSH grey = win::CreateSolidBrush(kFrameGrey);
    win::FrameRect(dc, &l.credits, grey);
    win::DeleteObject(grey);
    // Offset 0 leaves the rectangle white until scrolling begins; later repaints use the current
    // offset, so the text doesn't jump.
    draw_credits(dc, g_box, g_box.scroll < 0 ? 0 : g_box.scroll);
  }
  win::EndPaint(w, &ps);
}

bool keeps_scrolling(uint32_t msg) {
  return msg == win::WM_KEYUP || msg == win::WM_CHAR || msg == win::WM_TIMER || msg == win::WM_MOUSEMOVE ||
         msg == win::WM_PAINT;
}

// Scrolls the credits one pixel a step until a message other than those
// that keep it going arrives; then the box closes.
void scroll_credits(win::HWND w) {
  const int visible = g_box.layout.credits.bottom - g_box.layout.credits.top - 2;
  g_box.scroll = 0;
  for (;;) {
    win::MSG m;
    bool stop = false;
    while (win::PeekMessageA(&m, win::HWND{}, 0, 0, win::PM_REMOVE)) {
      if (m.message == win::WM_QUIT) {
        // PeekMessageA has taken the quit message off the queue, so it is posted again for the
        // outer message loops.
        win::PostQuitMessage(static_cast<int>(m.wParam));
        stop = true;
        break;
      }
      // The message that stops the scroll is dropped, not dispatched; the box is closed by the
      // EndDialog below.
      if (!keeps_scrolling(m.message)) {
        stop = true;
        break;
      }
      win::TranslateMessage(&m);
      win::DispatchMessageA(&m);
    }
    // A dispatched message may have destroyed the window, in which case g_box has been reset.
    if (stop || !win::IsWindow(w)) break;
    ++g_box.scroll;
    // With credits_height 216 and 100 visible rows, offset 316 has moved the last row out of view;
    // 317 wraps to 0.
    if (g_box.scroll > g_box.credits_height + visible) g_box.scroll = 0;  // from the bottom again
    win::HDC dc = win::GetDC(w);
    draw_credits(dc, g_box, g_box.scroll);
    win::ReleaseDC(w, dc);
    win::Sleep(ABOUT_SCROLL_PAUSE);
  }
  if (win::IsWindow(w)) win::EndDialog(w, 0);
}

// The layout's client size plus the dialog frame on each side, centred on
// the screen.
void place_box(win::HWND w) {
  const int fx = win::GetSystemMetrics(win::SM_CXDLGFRAME), fy = win::GetSystemMetrics(win::SM_CYDLGFRAME);
  // A 400-pixel layout with a 3-pixel frame makes a 406-pixel window, placed at x = 197 on an
  // 800-pixel screen.
  const int cx = g_box.layout.width + 2 * fx, cy = g_box.layout.height + 2 * fy;
  win::SetWindowPos(w, win::HWND{}, (win::GetSystemMetrics(win::SM_CXSCREEN) - cx) / 2,
                    (win::GetSystemMetrics(win::SM_CYSCREEN) - cy) / 2, cx, cy, win::SWP_NOZORDER);
}

bool open_box(win::HWND w) {
  g_box = Box{};
  g_box.window = w;
  g_box.splash = g_next_splash != 0;
  // Cleared at once, so the next box is an About box unless the flag is set again.
  g_next_splash = 0;
  win::HINSTANCE module = str_instance();
  win::HRSRC found = win::FindResourceA(module, win::MAKEINTRESOURCE(ABOUT_LAYOUT_NAME),
                                        win::MAKEINTRESOURCE(ABOUT_LAYOUT_TYPE));
  g_box.resource = found ? win::LoadResource(module, found) : win::HGLOBAL{};
  const void* data = g_box.resource ? win::LockResource(g_box.resource) : nullptr;
  if (!data || !about_parse_layout(data, win::SizeofResource(module, found), &g_box.layout)) {
    win::MessageBeep(0);
    return false;
  }
  place_box(w);
  char name[64] = "";
  str_load_resource(name, sizeof name, kProductNameString, 0);
  win::SetWindowTextA(w, (std::string("About ") + name).c_str());
  win::SetTimer(w, 1, ABOUT_TIMER_PERIOD, nullptr);
  g_box.opened = win::GetTickCount();
  if (!g_box.splash) {
    // Needs the parsed layout for the width and the credit text.
    prepare_credits(&g_box);
    win::SetFocus(w);
  }
  return true;
}

}  // namespace

// The resource is 25 words followed by the credit text, so 60 bytes leave 10 for credits. Nothing
// is copied from the text: the result points into data. On failure *out is left unchanged.
bool about_parse_layout(const void* data, uint32_t size, AboutLayout* out) {
  constexpr uint32_t kWords = 25;
  if (!data || size < kWords * 2) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  AboutLayout l;
  l.width = word_at(p, 0);
  l.height = word_at(p, 1);
  l.fill = {word_at(p, 2), word_at(p, 3)};
  l.version = {word_at(p, 4), word_at(p, 5)};
  l.text = {word_at(p, 14), word_at(p, 15), word_at(p, 16), word_at(p, 17)};
  l.credits = {word_at(p, 18), word_at(p, 19), word_at(p, 20), word_at(p, 21)};
  l.splash_seconds = word_at(p, 22);
  l.credit_lines = reinterpret_cast<const char*>(p + kWords * 2);
  l.credit_bytes = size - kWords * 2;
  if (l.width <= 0 || l.height <= 0) return false;
  *out = l;
  return true;
}

bool about_register_class() {
  if (g_registered) return true;
  win::WNDCLASSA wc{};
  if (win::GetClassInfoA(str_instance(), kClass, &wc)) {
    g_registered = true;
    return true;
  }
  // Clears whatever the failed query may have left in the structure.
  wc = win::WNDCLASSA{};
  wc.lpfnWndProc = about_window_proc;
  wc.hInstance = str_instance();
  wc.hCursor = win::LoadCursorA(win::HINSTANCE{}, win::IDC_ARROW);
  wc.hbrBackground = win::handle_from<win::HBRUSH>(win::COLOR_WINDOW + 1);
  // DefDlgProcA keeps its dialog state in these extra window bytes.
  wc.cbWndExtra = win::DLGWINDOWEXTRA;
  wc.lpszClassName = kClass;
  if (!win::RegisterClassA(&wc)) {
    win::MessageBeep(0);
    return false;
  }
  g_registered = true;
  return true;
}

void about_set_next_splash(int splash) {
  g_next_splash = splash;
}

void about_show(int splash) {
  if (!about_register_class()) return;
  // Logged before the dialog runs, so a box that then fails to open is still listed.
  g_shown.push_back(splash);
  about_set_next_splash(splash);
  const win::INT_PTR r = win::DialogBoxParamA(str_instance(), win::MAKEINTRESOURCE(ABOUT_TEMPLATE),
                                              wnd_main_window(), nullptr, 0);
  if (r == -1) win::MessageBeep(0);
}

const std::vector<int>& about_show_log() {
  return g_shown;
}
void about_show_log_clear() {
  g_shown.clear();
}

int about_scroll_offset() {
  return g_box.window ? g_box.scroll : -1;
}

win::HWND about_window() {
  return g_box.window;
}

win::LRESULT about_window_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp) {
  switch (msg) {
    case win::WM_CREATE:
      // Returning -1 cancels the window's creation.
      return open_box(w) ? 0 : -1;
    case win::WM_INITDIALOG:
      // Placed again now that the desktop shows the window: a size set
      // while it was being made reaches only the window itself.
      if (g_box.window == w) place_box(w);
      break;
    case win::WM_ERASEBKGND:
      // paint fills the whole client area itself, so erasing first would only flicker.
      return 1;
    case win::WM_PAINT:
      paint(w);
      return 0;
    case win::WM_TIMER:
      if (wp != 1) break;
      if (g_box.splash) {
        // Checked once per timer tick, so 4 seconds of splash last until the second tick, at about
        // 6. The unsigned subtraction stays right when the tick count wraps.
        if (win::GetTickCount() - g_box.opened >= static_cast<uint32_t>(g_box.layout.splash_seconds) * 1000u)
          win::EndDialog(w, 0);
      } else {
        // scroll_credits dispatches timer messages from its own loop; a live timer would enter it
        // a second time.
        win::KillTimer(w, 1);
        scroll_credits(w);
      }
      return 0;
    case win::WM_GETDLGCODE:
      // Keeps the dialog manager from using up keys such as Tab, Enter and Escape, so they arrive
      // as WM_KEYDOWN and close the box.
      return win::DLGC_WANTALLKEYS;
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN:
    case win::WM_COMMAND:
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN:
    case win::WM_MBUTTONDOWN:
      win::EndDialog(w, 0);
      return 0;
    case win::WM_DESTROY:
      if (g_box.window == w) free_box(&g_box);
      break;
    default:
      break;
  }
  return win::DefDlgProcA(w, msg, wp, lp);
}
