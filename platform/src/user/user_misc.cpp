// Icons and cursors, message boxes, system colours and metrics, rectangle
// helpers and the test hooks that reset the window services.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "backends/backend.h"
#include "dialogs/dialog_internal.h"
#include "kernel/kernel_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace win::user {

namespace {

// Records only what a picture is, not its pixels. An object loaded by number has `id` set and an
// empty `name`; one loaded by name has `id` 0 and the upper-cased text. A null `module` marks a
// system picture.
struct Icon {
  bool cursor = false;
  HMODULE module;
  uint32_t id = 0;
  std::string name;
};

// `table` owns the objects and `loaded` maps cursor flag, module value, number and name to the
// handle given out earlier, so loading the same picture twice yields the same handle. The two must
// be cleared together, or `loaded` would keep returning handles the table no longer knows.
struct Icons {
  HandleTable<Icon> table;
  std::map<std::tuple<bool, uint32_t, uint32_t, std::string>, HICON> loaded;
};

// The object is never deleted, so no destructor runs at exit and the order of static destruction
// cannot matter to late callers.
Icons& icons() {
  static Icons* s = new Icons;
  return *s;
}

// The Windows Standard colour scheme.
constexpr COLORREF kDefaultColors[COLOR_COUNT] = {
    RGB(192, 192, 192),  // COLOR_SCROLLBAR
    RGB(0, 128, 128),    // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(192, 192, 192),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),        // COLOR_3DDKSHADOW
    RGB(223, 223, 223),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(180, 180, 180),  // 25 (unused)
    RGB(0, 0, 255),      // COLOR_HOTLIGHT
    RGB(16, 132, 208),   // COLOR_GRADIENTACTIVECAPTION
    RGB(181, 181, 181),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 0, 128),      // COLOR_MENUHILIGHT
    RGB(192, 192, 192),  // COLOR_MENUBAR
};

// The two arrays run in parallel by COLOR_ index. A brush is made only when GetSysColorBrush first
// asks for it.
struct Colors {
  COLORREF value[COLOR_COUNT];
  HBRUSH brush[COLOR_COUNT];
};

// The lambda runs on the first call only, so the values hold the default scheme before anyone can
// read them.
Colors& colors() {
  static Colors* c = [] {
    auto* x = new Colors;
    std::memcpy(x->value, kDefaultColors, sizeof x->value);
    return x;
  }();
  return *c;
}

// Once set it stays set, even through reset_user, so sizes assigned later by the test hooks are
// not overwritten from the environment.
bool g_screen_read = false;

}  // namespace

Screen& screen() {
  static Screen s;
  if (!g_screen_read) {
    // Set before parsing, so a malformed value is not tried again on later calls.
    g_screen_read = true;
    if (const char* env = std::getenv("Q5W_SCREEN")) {
      int w = 0, h = 0;
      // "800x600" converts two numbers and is taken. "800" converts only one and "100x100" is
      // below the minimum, so both leave the built-in size.
      if (std::sscanf(env, "%dx%d", &w, &h) == 2 && w >= 320 && h >= 200 && w <= 16384 && h <= 16384) {
        s.width = w;
        s.height = h;
        s.work = {0, 0, w, h};
      }
    }
  }
  return s;
}

// Only forgets the brush handles; it deletes no brush. GetSysColorBrush makes new ones on demand.
void reset_sys_colors() {
  Colors& c = colors();
  std::memcpy(c.value, kDefaultColors, sizeof c.value);
  for (HBRUSH& b : c.brush) b = HBRUSH();
}

void reset_icons() {
  icons().table.clear();
  icons().loaded.clear();
}

// The object does not enter `loaded`, so each call gives a distinct handle, unlike load_icon. Its
// `id` stays 0, so stock_cursor_id returns 0 for it.
HICON new_icon(bool cursor) {
  auto obj = std::make_unique<Icon>();
  obj->cursor = cursor;
  return HICON(icons().table.add(std::move(obj)));
}

// The outputs are written only when the handle is known, and the pointers are not checked for
// null.
bool icon_identity(HICON h, bool* cursor, HMODULE* module, uint32_t* id, std::string* name) {
  Icon* i = icons().table.get(h.v);
  if (!i) return false;
  *cursor = i->cursor;
  *module = i->module;
  *id = i->id;
  *name = i->name;
  return true;
}

// 0 means "not a system cursor": an unknown handle, an icon, or a cursor from a module. It cannot
// clash with a real number, since load_icon accepts system pictures only from 32512 up.
int stock_cursor_id(HCURSOR c) {
  Icon* i = icons().table.get(c.v);
  return i && i->cursor && !i->module ? static_cast<int>(i->id) : 0;
}

}  // namespace win::user

namespace win {
using namespace win::user;

namespace {

// Settles first whether the picture comes from the module or the system, then looks it up in
// `loaded` and creates an entry only if there is none. Icons and cursors share this path and
// differ only by the flag.
HICON load_icon(HINSTANCE instance, LPCSTR name, bool cursor) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HICON();
  }
  Icons& ic = icons();
  // A numeric name carries its number in the pointer value. Null was rejected above, so `id` 0 can
  // only mean a real string.
  uint32_t id = IS_INTRESOURCE(name) ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name)) : 0;
  std::string text;
  // Upper-casing gives "Arrow" and "ARROW" one cache key. The cast to unsigned char keeps bytes
  // above 127 from turning negative before conversion.
  if (!id)
    for (const char* p = name; *p; ++p)
      text += static_cast<char>(cp1252_upper(static_cast<unsigned char>(*p)));
  bool stock = !instance;
  // A picture asked for by text has `id` 0, so when the module lacks it the range test below ends
  // the search. That exit sets no error code of its own.
  if (!stock && !FindResourceA(instance, name, cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON)) {
    // A module without the picture still gets the system's one by number.
    if (id < 32512 || id > 32651) return HICON();
    stock = true;
  }
  if (stock) {
    // The accepted numbers have gaps: 32600 passes the wider range test above but is refused here,
    // and 32517 is known as an icon but not as a cursor.
    bool known =
        cursor ? (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651) : (id >= 32512 && id <= 32518);
    if (!known) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return HICON();
    }
    // Dropping the module makes a system picture reached through a module share its entry with one
    // loaded with a null instance. It also keeps the null-module mark that stock_cursor_id relies
    // on.
    instance = HINSTANCE();
  }
  // The cursor flag has to be in the key because the numbers overlap: IDI_APPLICATION and
  // IDC_ARROW are both 32512.
  auto key = std::make_tuple(cursor, instance.v, id, text);
  auto it = ic.loaded.find(key);
  if (it != ic.loaded.end()) return it->second;
  auto obj = std::make_unique<Icon>();
  obj->cursor = cursor;
  obj->module = instance;
  obj->id = id;
  obj->name = text;
  HICON h(ic.table.add(std::move(obj)));
  ic.loaded[key] = h;
  return h;
}

const char* answer_name(int a) {
  switch (a) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "Abort";
    case IDRETRY:
      return "Retry";
    case IDIGNORE:
      return "Ignore";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    default:
      return "?";
  }
}

}  // namespace

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  return load_icon(instance, name, false);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  return load_icon(instance, name, true);
}

// Checks the handle and keeps the object. Loaded handles are shared through `loaded`, so removing
// one here would break other holders and later loads of the same picture.
BOOL DestroyIcon(HICON icon) {
  if (!icons().table.get(icon.v)) {
    SetLastError(ERROR_INVALID_ICON_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) {
  if (!icons().table.get(cursor.v)) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  State& s = st();
  HCURSOR old = s.cursor;
  // The backend hears only of real changes, so a program may set the same cursor on every mouse
  // move at little cost.
  if (cursor == old) return old;
  s.cursor = cursor;
  backend::current().cursor_changed(cursor, s.cursor_count >= 0);
  return old;
}

HCURSOR GetCursor() {
  return st().cursor;
}

// The cursor shows while the count is 0 or more, so hides and shows must balance. From 0, two
// hides give -1 and -2, and it takes two shows to see it again.
int ShowCursor(BOOL show) {
  State& s = st();
  s.cursor_count += show ? 1 : -1;
  // Visibility flips only between 0 and -1, so other counts need no report. Reaching 0 from 1, or
  // -1 from -2, reports a state the backend already has.
  if (s.cursor_count == 0 || s.cursor_count == -1)
    backend::current().cursor_changed(s.cursor, s.cursor_count >= 0);
  return s.cursor_count;
}

// The answer comes from the first source that has one: the answers queued by a test, the layer's
// own dialog, then the backend. Whatever the source, the box is recorded with its final answer.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  State& s = st();
  test::MessageBoxRecord rec;
  rec.owner = owner;
  rec.caption = caption ? caption : "Error";
  rec.text = text ? text : "";
  rec.type = type;
  int def = backend::box_default(type);
  int answer = 0;
  // Queued answers are used front to back, one per box, and the box is then not shown at all.
  if (!s.box_answers.empty()) {
    answer = s.box_answers.front();
    s.box_answers.pop_front();
  } else if ((answer = dlg::run_message_box(owner, rec.text, rec.caption, type)) > 0) {
    // Answered in a dialog of the layer.
  } else {
    // The host's own box runs on its own: nothing else is dispatched meanwhile.
    answer = backend::current().message_box(owner, rec.text.c_str(), rec.caption.c_str(), type, def);
    // Zero or less means that the backend gave no answer, so the default button's answer stands
    // and the box goes to stderr. Line breaks become spaces to keep each box on one line.
    if (answer <= 0) {
      answer = def;
      std::string line = cp1252_to_utf8(rec.caption) + ": " + cp1252_to_utf8(rec.text);
      for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
      std::fprintf(stderr, "[message box] %s -> %s\n", line.c_str(), answer_name(answer));
      std::fflush(stderr);
    }
  }
  rec.answer = answer;
  // Recorded only after the answer is known, so a box opened while this one waits comes earlier in
  // the list.
  s.boxes.push_back(rec);
  return answer;
}

namespace {
// reset_user does not touch this count; clear_beep_count sets it to zero.
int g_beeps = 0;
}  // namespace

BOOL MessageBeep(UINT) {
  // No sound device: the beep is counted so that tests can hear it.
  ++g_beeps;
  return TRUE;
}

// ---------------------------------------------------------------------------
// System colours and metrics

DWORD GetSysColor(int index) {
  // An index out of range gives 0, which the caller cannot tell from black.
  if (index < 0 || index >= COLOR_COUNT) return 0;
  return colors().value[index];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= COLOR_COUNT) return HBRUSH();
  Colors& c = colors();
  // The second test catches a cached handle whose GDI object has gone, in which case a new brush
  // replaces it.
  if (!c.brush[index] || !gdi::object(c.brush[index]))
    c.brush[index] = gdi::make_sys_brush(index, c.value[index]);
  return c.brush[index];
}

BOOL SetSysColors(int count, const int* indexes, const COLORREF* values) {
  // A count of 0 is valid even with null arrays; the notice and the repaint below still happen.
  if (count < 0 || (count && (!indexes || !values))) return FALSE;
  Colors& c = colors();
  for (int i = 0; i < count; ++i) {
    int k = indexes[i];
    // An unknown index is skipped and the remaining pairs still apply.
    if (k < 0 || k >= COLOR_COUNT) continue;
    // The top byte of a COLORREF is not part of the colour: 0x02C0C0C0 is stored as 0x00C0C0C0.
    c.value[k] = values[i] & 0x00FFFFFF;
    // The brush is recoloured in place, so handles that programs already hold stay valid and paint
    // in the new colour.
    if (c.brush[k] && gdi::object(c.brush[k])) gdi::set_sys_brush_color(c.brush[k], c.value[k]);
  }
  // Windows are told before anything is invalidated, so a procedure can refresh colours it has
  // cached before its repaint. No painting is forced here; it comes with later WM_PAINT messages.
  for (HWND t : top_levels()) SendMessageA(t, WM_SYSCOLORCHANGE, 0, 0);
  RedrawWindow(HWND(), nullptr, HRGN(), RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return TRUE;
}

int GetSystemMetrics(int index) {
  const Screen& s = screen();
  // The size of the work area, which set_screen can make smaller than the screen.
  int ww = s.work.right - s.work.left, wh = s.work.bottom - s.work.top;
  switch (index) {
    case SM_CXSCREEN:
      return s.width;
    case SM_CYSCREEN:
      return s.height;
    case SM_CXVSCROLL:
    case SM_CXHSCROLL:
    case SM_CXHTHUMB:
      return s.scroll_w;
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CYVTHUMB:
      return s.scroll_h;
    case SM_CYCAPTION:
      return s.caption_h + 1;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CYMENU:
      return s.menu_h + 1;
    case SM_CXFULLSCREEN:
      return ww;
    case SM_CYFULLSCREEN:
      // What a maximized window keeps below its caption. With a work area 600 high and `caption_h`
      // 18 this is 600 - 19 = 581.
      return wh - (s.caption_h + 1);
    case SM_CYKANJIWINDOW:
      return 0;
    case SM_MOUSEPRESENT:
      return 1;
    case SM_DEBUG:
      return 0;
    case SM_SWAPBUTTON:
      return 0;
    case SM_CXMIN:
      return 112;
    case SM_CYMIN:
      return 27;
    case SM_CXSIZE:
      return s.caption_w;
    case SM_CYSIZE:
      return s.caption_h;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return s.border_width + 3;
    case SM_CXMINTRACK:
      return 112;
    case SM_CYMINTRACK:
      return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
      return 75;
    case SM_MENUDROPALIGNMENT:
      return 0;
    case SM_PENWINDOWS:
      return 0;
    case SM_DBCSENABLED:
      return 0;
    case SM_CMOUSEBUTTONS:
      return 3;
    case SM_SECURE:
      return 0;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXMINSPACING:
      return 160;
    case SM_CYMINSPACING:
      return 24;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYSMCAPTION:
      return s.sm_caption_h + 1;
    case SM_CXSMSIZE:
      return s.sm_caption_w;
    case SM_CYSMSIZE:
      return s.sm_caption_h;
    case SM_CXMENUSIZE:
      return s.menu_w;
    case SM_CYMENUSIZE:
      return s.menu_h;
    case SM_ARRANGE:
      return 8;
    case SM_CXMINIMIZED:
      return 160;
    case SM_CYMINIMIZED:
      return 24;
    case SM_CXMAXTRACK:
      return s.width + 12;
    case SM_CYMAXTRACK:
      return s.height + 12;
    case SM_CXMAXIMIZED:
      // A maximized window is larger than the work area so that its frame falls outside. The 8
      // equals two sizing frames when `border_width` is 1: 2 * (1 + 3).
      return ww + 8;
    case SM_CYMAXIMIZED:
      return wh + 8;
    case SM_NETWORK:
      return 1;
    case SM_CLEANBOOT:
      return 0;
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_SHOWSOUNDS:
      return 0;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 13;
    case SM_SLOWMACHINE:
      return 0;
    case SM_MIDEASTENABLED:
      return 0;
    case SM_MOUSEWHEELPRESENT:
      return 1;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CXVIRTUALSCREEN:
      return s.width;
    case SM_CYVIRTUALSCREEN:
      return s.height;
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT:
      return 1;
    default:
      // Unknown indexes give 0, the same as metrics whose real value is 0.
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Rectangles

BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = {left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT* r) {
  return SetRect(r, 0, 0, 0, 0);
}

BOOL CopyRect(RECT* dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

// Null and inverted rectangles count as empty too.
BOOL IsRectEmpty(const RECT* r) {
  return !r || r->right <= r->left || r->bottom <= r->top;
}

// The right and bottom sides are outside: {0, 0, 10, 10} holds (9, 9) but not (10, 9).
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  *r = gdi::rect_offset(*r, dx, dy);
  return TRUE;
}

// Negative amounts shrink, and nothing stops the sides from crossing: {0, 0, 4, 4} by -3 becomes
// {3, 3, 1, 1}, which IsRectEmpty calls empty.
BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Worked out in a local first, so `dst` may be the same rectangle as `a` or `b`.
  RECT r = gdi::rect_intersect(*a, *b);
  if (gdi::rect_empty(r)) {
    *dst = {};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty input must not stretch the result: {0, 0, 0, 0} with {5, 5, 10, 10} gives {5, 5, 10,
  // 10}, not a rectangle starting at 0.
  bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
  if (ea && eb) {
    *dst = {};
    return FALSE;
  }
  *dst = ea ? *b : eb ? *a : gdi::rect_union(*a, *b);
  return TRUE;
}

// Compares coordinates only, so two empty rectangles with different corners are not equal.
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// ---------------------------------------------------------------------------
// Test hooks

namespace test {

// The order matters. The idle hook goes first so that it cannot run during the teardown, the
// headless backend is in place before windows are destroyed, and windows go before the classes
// they point to. Brush handles are forgotten after the GDI reset, so none from before it stays
// cached.
void reset_user() {
  State& s = st();
  s.idle_hook = nullptr;
  backend::force_headless();
  backend::headless_set_foreign_windows({});
  destroy_all_windows();
  reset_queue();
  reset_menus();
  reset_accels();
  reset_hooks();
  reset_peers();
  reset_clipboard();
  reset_ime();
  // Tests see no other running copies unless they choose a folder.
  disable_peers();
  reset_classes();
  reset_icons();
  gdi::reset();
  reset_sys_colors();
  reset_input();
  set_layout(layout_by_name("us"));
  Screen& scr = screen();
  // Assigns into the shared object. The environment has been read by now and is not read again, so
  // tests start from the built-in size whatever Q5W_SCREEN says.
  scr = Screen{};
  if (Window* d = wnd(s.desktop)) d->rect = d->client = {0, 0, scr.width, scr.height};
  s.boxes.clear();
  s.box_answers.clear();
  s.cursor = HCURSOR();
  s.cursor_count = 0;
  s.cascade = 0;
  s.in_menu_keys = false;
}

void set_foreign_windows(const std::vector<RECT>& rects) {
  backend::headless_set_foreign_windows(rects);
}

// Also moves the desktop window to the new size. A null or empty `work` makes the whole screen the
// work area. No message is sent to the windows.
void set_screen(int width, int height, const RECT* work) {
  Screen& s = screen();
  s.width = width;
  s.height = height;
  s.work = (work && !IsRectEmpty(work)) ? *work : RECT{0, 0, width, height};
  if (Window* d = wnd(st().desktop)) d->rect = d->client = {0, 0, width, height};
}

void set_idle_hook(std::function<bool(WPARAM*)> hook) {
  st().idle_hook = std::move(hook);
}

// Refers to the live list: another box or a clear changes it, so copy it to keep a snapshot.
const std::vector<MessageBoxRecord>& message_boxes() {
  return st().boxes;
}

int beep_count() {
  return g_beeps;
}
void clear_beep_count() {
  g_beeps = 0;
}
void clear_message_boxes() {
  st().boxes.clear();
}

// Replaces answers left over from an earlier call instead of adding to them.
void answer_message_boxes(std::vector<int> answers) {
  st().box_answers.assign(answers.begin(), answers.end());
}

int cursor_show_count() {
  return st().cursor_count;
}

// Runs until the queue has nothing to give and returns how many messages were dispatched. A
// handler that keeps posting keeps it running.
int pump_messages() {
  int n = 0;
  MSG m;
  while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // The quit message was removed by the peek, so it is posted again for an outer loop to see.
      // It is not counted: three messages and then a quit return 3.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
    ++n;
  }
  return n;
}

}  // namespace test

}  // namespace win
