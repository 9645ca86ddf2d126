// Icon previews: the icon a preview shows, the proxy window with the
// icon's picture drawn at a scale and its percentage label, and the filter
// the map and library windows pass every message through first, which ends
// the preview on a click or character key and swallows the double-click of
// a closing click.
#include "shell/mapprev.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/dispobj.h"
#include "display/dmlist.h"
#include "display/fmovie.h"
#include "display/pigdraw.h"
#include "display/pigfmt.h"
#include "display/pigobjs.h"
#include "engine/exsound.h"
#include "fileops/cldisp.h"
#include "fileops/cllink.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "media/impview.h"
#include "media/medsound.h"
#include "media/xmodrv.h"
#include "media/xmoicon.h"
#include "shell/maplay.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/ref.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

using namespace win;

namespace {

struct PreviewState {
  IconId icon = 0;
  HWND window;
  int movie_kind = 0;  // 0 none, 1 a driver movie file, 5 frames kept in the piece
  bool sound = false;
  RecordId record = 0;
  HGLOBAL loaded{};
  win::RECT bounds{};
  int scale = 100;
  bool swallow = false;
  // The left release of the press that ended the preview is taken too.
  bool eat_release = false;
};
PreviewState g;

int screen_w() {
  return GetSystemMetrics(SM_CXSCREEN);
}
int screen_h() {
  return GetSystemMetrics(SM_CYSCREEN);
}

void release_record() {
  if (g.record && g.loaded) rm_release_record(g.record, 0);
  g.record = 0;
  g.loaded = {};
}

// A press ended the preview (or none was showing): its double-click, and
// for the left button its release, go no further.
void closing_press(bool ended, bool left) {
  g.swallow = ended;
  g.eat_release = ended && left;
}

// Keys that type something: letters, digits, the keypad's and the
// punctuation keys, and the space bar.
bool is_character_key(WPARAM vk) {
  return vk == 0x20 || (vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A) ||
         (vk >= 0x60 && vk <= 0x6F) || (vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDF) || vk == 0xE2;
}

void paint_proxy(HWND w, HDC dc) {
  if (!g.loaded) return;
  RECT client;
  GetClientRect(w, &client);
  const int bw = g.bounds.right, bh = g.bounds.bottom;
  if (bw <= 0 || bh <= 0) return;
  // The picture at its full size off the screen, then shrunk into the
  // window.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bits = CreateCompatibleBitmap(dc, bw, bh);
  HGDIOBJ old = SelectObject(mem, bits);
  RECT all{0, 0, bw, bh};
  FillRect(mem, &all, HBRUSH(GetStockObject(WHITE_BRUSH).v));
  RECT at = g.bounds;
  pig_draw_to_dc(g.loaded, nd_id_file(g.icon), mem, 0, g.icon, 0, &at);
  const int w_out = bw * g.scale / 100, h_out = bh * g.scale / 100;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, 0, 0, std::max(1, w_out), std::max(1, h_out), mem, 0, 0, bw, bh, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bits);
  DeleteDC(mem);
  if (g.scale >= 100) return;
  char label[16];
  std::snprintf(label, sizeof label, "%d%%", g.scale);
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SIZE text{};
  GetTextExtentPoint32A(dc, label, int(std::strlen(label)), &text);
  RECT box{2, 2, 2 + text.cx + 6, 2 + tm.tmHeight + 4};
  FillRect(dc, &box, HBRUSH(GetStockObject(WHITE_BRUSH).v));
  FrameRect(dc, &box, HBRUSH(GetStockObject(BLACK_BRUSH).v));
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  TextOutA(dc, 4, tm.tmAscent + 2, label, int(std::strlen(label)));
  SetTextAlign(dc, TA_TOP | TA_LEFT);
  SelectObject(dc, old_font);
}

LRESULT proxy_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      paint_proxy(w, dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_CHAR:
      map_end_preview();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // With the capture here, the press may have been over the map: its
      // double-click and release do nothing there either.
      closing_press(map_end_preview(), msg == WM_LBUTTONDOWN);
      return 0;
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      if (g.window == w) {
        release_record();
        g = PreviewState{};
      }
      return 0;
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

bool register_proxy_class() {
  WNDCLASSA probe;
  if (GetClassInfoA(str_instance(), MAP_PROXY_CLASS, &probe)) return true;
  WNDCLASSA c{};
  c.lpfnWndProc = proxy_proc;
  c.hInstance = str_instance();
  c.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
  c.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH).v);
  c.lpszClassName = MAP_PROXY_CLASS;
  return RegisterClassA(&c) != 0;
}

// Puts the rectangle onto the screen without resizing it.
void onto_screen(RECT* r) {
  const int rw = r->right - r->left, rh = r->bottom - r->top;
  r->left = std::max(0, std::min<int>(r->left, screen_w() - rw));
  r->top = std::max(0, std::min<int>(r->top, screen_h() - rh));
  r->right = r->left + rw;
  r->bottom = r->top + rh;
}

// The icon holding a movie icon's movie: a library-linked one keeps it in
// its library's icon (0 when the link is broken).
IconId movie_holder(IconId icon) {
  return cl_resolve_library_link(icon);
}

// The movie viewer's own procedure, kept while the preview's stands in
// front of it.
WNDPROC g_viewer_proc;

// With the mouse held by the viewer, its presses are the clicks that end
// the preview, as the proxy's are; everything else goes to the viewer.
LRESULT viewer_hold_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (g.window == w) {
    switch (msg) {
      case WM_CHAR:
        map_end_preview();
        return 0;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        closing_press(map_end_preview(), msg == WM_LBUTTONDOWN);
        return 0;
      default:
        break;
    }
  }
  return CallWindowProcA(g_viewer_proc, w, msg, wp, lp);
}

// The frame movie kept in the piece for the icon, when it has frames:
// its size.
bool frame_movie_size(IconId holder, int* w, int* h) {
  uint8_t record[FM_MOVIE_RECORD_SIZE] = {};
  FmMovieFields f{};
  if (!holder || nd_get_len(holder, MAP_TAG_INTERNAL_MOVIE) != FM_MOVIE_RECORD_SIZE ||
      nd_get_block(holder, MAP_TAG_INTERNAL_MOVIE, record, sizeof record) != FM_MOVIE_RECORD_SIZE ||
      !fm_movie_fields(record, sizeof record, &f) || f.frames == 0 || f.width == 0 || f.height == 0)
    return false;
  *w = f.width;
  *h = f.height;
  return true;
}

// Creates the viewer window beside the source icon with room for a movie
// of w by h.
HWND open_viewer(HWND window, IconId source, int w, int h) {
  POINT at{};
  map_icon_screen_point(window, source, &at);
  RECT r{at.x, at.y, at.x + w + 2, at.y + h + 2};
  if (h <= 0) r = RECT{};
  onto_screen(&r);
  if (!med_register_movie_viewer_class()) return HWND();
  HWND viewer = CreateWindowExA(WS_EX_TOOLWINDOW, MED_MOVIE_VIEWER_CLASS, "",
                                WS_POPUP | WS_BORDER | WS_DISABLED, r.left, r.top, r.right - r.left + 1,
                                r.bottom - r.top + 1, wnd_main_window(), HMENU(), str_instance(), nullptr);
  if (viewer) {
    g_viewer_proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(viewer, GWLP_WNDPROC));
    SetWindowLongPtrA(viewer, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&viewer_hold_proc));
  }
  return viewer;
}

// A movie icon's frames kept in the piece, played in a viewer window
// beside the source icon at the movie's size.
bool frame_movie_preview(HWND window, IconId linked, IconId source) {
  int w = 0, h = 0;
  if (!frame_movie_size(movie_holder(linked), &w, &h)) return false;
  HWND viewer = open_viewer(window, source, w, h);
  if (!viewer) return false;
  g.window = viewer;
  g.movie_kind = 5;
  ShowWindow(viewer, SW_SHOWNOACTIVATE);
  if (!med_movie_viewer_play_frames(viewer, linked)) {
    g.window = HWND();
    g.movie_kind = 0;
    DestroyWindow(viewer);
    return false;
  }
  UpdateWindow(viewer);
  return true;
}

// A movie icon's driver movie file, played in a viewer window beside the
// source icon at the movie's stored size; a movie kept in the piece plays
// its frames instead.
bool movie_preview(HWND window, IconId linked, IconId source) {
  const IconId icon = movie_holder(linked);
  if (!icon) return false;
  if (nd_get_len(icon, MAP_TAG_INTERNAL_MOVIE) != 0) return frame_movie_preview(window, linked, source);
  uint8_t record[XMO_RECORD_SIZE] = {};
  if (nd_get_len(icon, MAP_TAG_MOVIE_RECORD) < XMO_RECORD_SIZE ||
      nd_get_block(icon, MAP_TAG_MOVIE_RECORD, record, XMO_RECORD_SIZE) < XMO_RECORD_SIZE)
    return false;
  // Where the file is found (its stored path, the search path or beside
  // the piece) rather than a relative path taken from the current folder;
  // else the stored path, for the driver to judge.
  char path[MAX_PATH * 2] = "";
  if (xmo_icon_file_found(icon, path, sizeof path) != 1 &&
      (xmo_icon_file_path(icon, path, sizeof path) != 1 || !path[0]))
    return false;
  const int w = int16_t(record[8] | record[9] << 8), h = int16_t(record[10] | record[11] << 8);
  HWND viewer = open_viewer(window, source, w, h);
  if (!viewer) return false;
  g.window = viewer;
  g.movie_kind = 1;
  ShowWindow(viewer, SW_SHOWNOACTIVATE);
  if (!med_movie_viewer_play(viewer, path)) {
    g.window = HWND();
    g.movie_kind = 0;
    DestroyWindow(viewer);
    return false;
  }
  return true;
}

// Where a picture's objects reach, for a picture whose header records no
// bounds (an imported one): false when it has none.
bool drawn_extent(HGLOBAL picture, IconId icon, RECT* out) {
  DisplayList list{};
  dml_init(&list);
  pig_to_display_objects(picture, nd_id_file(icon), &list, icon, nullptr, 0);
  RECT all{};
  bool any = false;
  if (dml_lock(&list)) {
    for (DisplayObject* o = dml_first(&list); o; o = dml_next(o)) {
      const RECT r = obj_rect_get(o->bounds);
      if (r.right > r.left && r.bottom > r.top) {
        all = any ? RECT{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                         std::max(all.bottom, r.bottom)}
                  : r;
        any = true;
      }
      dobj_send(o, DM_REMOVE, nullptr);
    }
    dml_unlock(&list);
  }
  dml_free(&list);
  if (!any) return false;
  *out = RECT{0, 0, all.right, all.bottom};
  return true;
}

bool graphic_preview(HWND window, IconId icon, IconId source) {
  const RecordId record = cl_display_record(icon);
  if (!record) return false;
  HGLOBAL loaded = rm_get_record(record);
  if (!loaded) return false;
  RECT bounds{};
  if (!pig_get_recorded_bounds(loaded, nd_id_file(icon), &bounds) ||
      ((bounds.right <= 0 || bounds.bottom <= 0) && !drawn_extent(loaded, icon, &bounds)) ||
      bounds.right <= 0 || bounds.bottom <= 0) {
    rm_release_record(record, 0);
    return false;
  }
  // The presentation's content, cut to where the picture's objects reach.
  int content_w = screen_w(), content_h = screen_h();
  if (HWND p = wnd_presentation_window()) {
    RECT c;
    GetClientRect(p, &c);
    if (c.right > 0 && c.bottom > 0) {
      content_w = c.right;
      content_h = c.bottom;
    }
  }
  int w = 0, h = 0, scale = 100;
  map_preview_size(content_w, content_h, bounds.right, bounds.bottom, screen_w(), screen_h(), &w, &h, &scale);
  POINT at{};
  map_icon_screen_point(window, source, &at);
  RECT r{at.x, at.y, at.x + std::max(w, 20) + 1, at.y + std::max(h, 20) + 1};
  onto_screen(&r);
  r.right += 2;
  r.bottom += 2;
  register_proxy_class();
  g.record = record;
  g.loaded = loaded;
  g.bounds = RECT{0, 0, std::min<LONG>(bounds.right, content_w), std::min<LONG>(bounds.bottom, content_h)};
  g.scale = scale;
  HWND proxy = CreateWindowExA(WS_EX_TOOLWINDOW, MAP_PROXY_CLASS, "", WS_POPUP | WS_BORDER, r.left, r.top,
                               r.right - r.left + 2, r.bottom - r.top + 2, wnd_main_window(), HMENU(),
                               str_instance(), nullptr);
  if (!proxy) {
    release_record();
    g = PreviewState{};
    return false;
  }
  g.window = proxy;
  ShowWindow(proxy, SW_SHOWNOACTIVATE);
  UpdateWindow(proxy);
  return true;
}

}  // namespace

void map_preview_size(int content_w, int content_h, int pic_w, int pic_h, int screen_w, int screen_h, int* w,
                      int* h, int* scale) {
  int width = std::max(1, std::min(content_w, pic_w));
  int height = std::max(1, std::min(content_h, pic_h));
  int s = 100;
  // Stops at one pixel, so that a screen of no size cannot keep it going.
  while ((width >= screen_w || height > screen_h) && (width > 1 || height > 1)) {
    width = (width + 1) / 2;
    height = (height + 1) / 2;
    s /= 2;
  }
  if (2LL * width * height > int64_t(screen_w) * screen_h && (width > 1 || height > 1)) {
    width = (width + 1) / 2;
    height = (height + 1) / 2;
    s /= 2;
  }
  *w = width;
  *h = height;
  *scale = s;
}

IconId map_preview_target(IconId icon, IconId* source) {
  for (int guard = 0; guard < 16 && icon; ++guard) {
    if (!nd_is_valid_icon(icon)) return 0;
    switch (nd_icon_type(icon)) {
      case ND_NAVIGATE: {
        if (nd_get_attr(icon, MAP_ATTR_NAVIGATE_SELF) != 0) return 0;
        const uint16_t n = ref_hooks().navigate_target ? ref_hooks().navigate_target(icon) : 0;
        icon = n ? nd_make_id(nd_id_file(icon), n) : 0;
        continue;
      }
      case ND_MOTION: {
        uint8_t b[2] = {};
        if (nd_get_len(icon, MAP_TAG_MOVED_ICON) < 2 || nd_get_block(icon, MAP_TAG_MOVED_ICON, b, 2) < 2)
          return 0;
        if (source) *source = icon;
        icon = nd_make_id(nd_id_file(icon), uint32_t(b[0] | b[1] << 8));
        continue;
      }
      case ND_ERASE: {
        const uint16_t n = nd_get_len(icon, MAP_TAG_ERASE_LIST);
        std::vector<uint8_t> list(n);
        if (n) nd_get_block(icon, MAP_TAG_ERASE_LIST, list.data(), n);
        IconId found = 0;
        for (size_t i = 0; i + 4 <= list.size() && !found; i += 4) {
          const uint16_t number = uint16_t(list[i] | list[i + 1] << 8);
          const uint16_t flag = uint16_t(list[i + 2] | list[i + 3] << 8);
          const IconId erased = nd_make_id(nd_id_file(icon), number);
          if (flag == 0 && nd_is_valid_icon(erased)) found = erased;
        }
        if (!found) return 0;
        if (source) *source = icon;
        icon = found;
        continue;
      }
      case ND_DISPLAY:
      case ND_INTERACTION:
      case ND_MOVIE:
      case ND_SOUND:
        return icon;
      default:
        return 0;
    }
  }
  return 0;
}

bool map_preview_icon(HWND window, IconId icon, IconId source) {
  map_end_preview();
  IconId from = source ? source : icon;
  const IconId target = map_preview_target(icon, &from);
  if (!target) return false;
  g = PreviewState{};
  g.icon = target;
  bool shown = false;
  switch (nd_icon_type(target)) {
    case ND_MOVIE:
      shown = movie_preview(window, target, from);
      break;
    case ND_SOUND:
      // Heard, not shown: the sound player's preview.
      shown = g.sound = ex_preview_sound(target);
      break;
    default:
      shown = graphic_preview(window, target, from);
      break;
  }
  if (!shown) {
    g = PreviewState{};
    return false;
  }
  // A click anywhere ends a preview shown in a window.
  map_preview_capture();
  return true;
}

bool map_can_preview(IconId icon) {
  const IconId target = map_preview_target(icon, nullptr);
  if (!target) return false;
  if (nd_icon_type(target) == ND_SOUND) return med_sound_source(target) != 0;
  if (nd_icon_type(target) == ND_MOVIE) {
    const IconId holder = movie_holder(target);
    char path[MAX_PATH * 2] = "";
    int w = 0, h = 0;
    if (holder && nd_get_len(holder, MAP_TAG_INTERNAL_MOVIE) != 0) return frame_movie_size(holder, &w, &h);
    return holder && nd_get_len(holder, MAP_TAG_INTERNAL_MOVIE) == 0 &&
           nd_get_len(holder, MAP_TAG_MOVIE_RECORD) != 0 &&
           xmo_icon_file_path(holder, path, sizeof path) == 1;
  }
  return cl_display_record(target) != 0;
}

IconId map_previewed_icon() {
  return g.icon;
}

bool map_end_preview() {
  if (!g.window) {
    const bool had = g.sound;
    g = PreviewState{};
    if (had) ex_stop_sound();
    return had;
  }
  wnd_release_capture();
  HWND w = g.window;
  ShowWindow(w, SW_HIDE);
  release_record();
  g = PreviewState{};
  PostMessageA(w, WM_CLOSE, 0, 0);
  return true;
}

bool map_end_preview_of_file(int file) {
  if (!file || !((g.icon && nd_id_file(g.icon) == file) || (g.record && rm_id_slot(g.record) == file)))
    return false;
  return map_end_preview();
}

void map_end_sound_preview() {
  if (g.sound && !g.window) g = PreviewState{};
}

void map_preview_capture() {
  if (g.window)
    wnd_set_capture(g.window);
  else
    wnd_release_capture();
}

bool map_preview_filter(HWND, UINT msg, WPARAM wp, LPARAM) {
  bool ended = false;
  switch (msg) {
    case WM_CLOSE:
      map_end_preview();
      return false;
    case WM_NCACTIVATE:
      if (wp) wnd_restore_capture();
      return false;
    case WM_KEYDOWN:
      if (!is_character_key(wp)) return false;
      ended = map_end_preview();
      break;
    case WM_CHAR:
      ended = map_end_preview();
      break;
    case WM_LBUTTONDOWN:
      ended = map_end_preview();
      closing_press(ended, true);
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      if (g.swallow) {
        g.swallow = false;
        g.eat_release = msg == WM_LBUTTONDBLCLK;
        return true;
      }
      ended = map_end_preview();
      break;
    case WM_LBUTTONUP:
      if (!g.eat_release) return false;
      g.eat_release = false;
      return true;
    case WM_RBUTTONDOWN:
      // The press goes on to the window.
      closing_press(map_end_preview(), false);
      return false;
    default:
      return false;
  }
  if (ended) wnd_release_capture();
  return ended;
}

HWND map_preview_window() {
  return g.window;
}

int map_preview_scale() {
  return g.scale;
}
