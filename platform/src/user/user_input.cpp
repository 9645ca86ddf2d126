// Keyboard and mouse input: key messages with the Windows lParam layout, the
// key state tables, the numeric keypad, mouse routing with hit testing,
// activation by click, double clicks, and the injection hooks for tests.
#include <cstdlib>
#include <cstring>

#include "backends/backend.h"
#include "gdi/gdi_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win::user {

namespace {

// Two views of the keyboard: async changes as soon as input arrives, sync only when
// apply_taken_input is called for an event. In each byte 0x80 means down and 0x01 is the toggle.
struct InputState {
  BYTE sync[256] = {};
  BYTE async[256] = {};
  UINT keypad_vk[128] = {};  // the key each keypad key went down as
};

InputState& in() {
  static InputState* s = new InputState;
  return *s;
}

struct ScanDef {
  UINT vk;
  UINT scan;
  bool extended;
};

// The usual scan code (set 1) of each key.
constexpr ScanDef kScans[] = {
    {VK_ESCAPE, 0x01, false},    {'1', 0x02, false},           {'2', 0x03, false},
    {'3', 0x04, false},          {'4', 0x05, false},           {'5', 0x06, false},
    {'6', 0x07, false},          {'7', 0x08, false},           {'8', 0x09, false},
    {'9', 0x0A, false},          {'0', 0x0B, false},           {VK_OEM_MINUS, 0x0C, false},
    {VK_OEM_PLUS, 0x0D, false},  {VK_BACK, 0x0E, false},       {VK_TAB, 0x0F, false},
    {'Q', 0x10, false},          {'W', 0x11, false},           {'E', 0x12, false},
    {'R', 0x13, false},          {'T', 0x14, false},           {'Y', 0x15, false},
    {'U', 0x16, false},          {'I', 0x17, false},           {'O', 0x18, false},
    {'P', 0x19, false},          {VK_OEM_4, 0x1A, false},      {VK_OEM_6, 0x1B, false},
    {VK_RETURN, 0x1C, false},    {VK_LCONTROL, 0x1D, false},   {VK_RCONTROL, 0x1D, true},
    {'A', 0x1E, false},          {'S', 0x1F, false},           {'D', 0x20, false},
    {'F', 0x21, false},          {'G', 0x22, false},           {'H', 0x23, false},
    {'J', 0x24, false},          {'K', 0x25, false},           {'L', 0x26, false},
    {VK_OEM_1, 0x27, false},     {VK_OEM_7, 0x28, false},      {VK_OEM_3, 0x29, false},
    {VK_LSHIFT, 0x2A, false},    {VK_OEM_5, 0x2B, false},      {'Z', 0x2C, false},
    {'X', 0x2D, false},          {'C', 0x2E, false},           {'V', 0x2F, false},
    {'B', 0x30, false},          {'N', 0x31, false},           {'M', 0x32, false},
    {VK_OEM_COMMA, 0x33, false}, {VK_OEM_PERIOD, 0x34, false}, {VK_OEM_2, 0x35, false},
    {VK_RSHIFT, 0x36, false},    {VK_MULTIPLY, 0x37, false},   {VK_LMENU, 0x38, false},
    {VK_RMENU, 0x38, true},      {VK_SPACE, 0x39, false},      {VK_CAPITAL, 0x3A, false},
    {VK_F1, 0x3B, false},        {VK_F2, 0x3C, false},         {VK_F3, 0x3D, false},
    {VK_F4, 0x3E, false},        {VK_F5, 0x3F, false},         {VK_F6, 0x40, false},
    {VK_F7, 0x41, false},        {VK_F8, 0x42, false},         {VK_F9, 0x43, false},
    {VK_F10, 0x44, false},       {VK_NUMLOCK, 0x45, true},     {VK_SCROLL, 0x46, false},
    {VK_NUMPAD7, 0x47, false},   {VK_NUMPAD8, 0x48, false},    {VK_NUMPAD9, 0x49, false},
    {VK_SUBTRACT, 0x4A, false},  {VK_NUMPAD4, 0x4B, false},    {VK_NUMPAD5, 0x4C, false},
    {VK_NUMPAD6, 0x4D, false},   {VK_ADD, 0x4E, false},        {VK_NUMPAD1, 0x4F, false},
    {VK_NUMPAD2, 0x50, false},   {VK_NUMPAD3, 0x51, false},    {VK_NUMPAD0, 0x52, false},
    {VK_DECIMAL, 0x53, false},   {VK_OEM_102, 0x56, false},    {VK_F11, 0x57, false},
    {VK_F12, 0x58, false},       {VK_DIVIDE, 0x35, true},      {VK_HOME, 0x47, true},
    {VK_UP, 0x48, true},         {VK_PRIOR, 0x49, true},       {VK_LEFT, 0x4B, true},
    {VK_CLEAR, 0x4C, false},     {VK_RIGHT, 0x4D, true},       {VK_END, 0x4F, true},
    {VK_DOWN, 0x50, true},       {VK_NEXT, 0x51, true},        {VK_INSERT, 0x52, true},
    {VK_DELETE, 0x53, true},     {VK_LWIN, 0x5B, true},        {VK_RWIN, 0x5C, true},
    {VK_APPS, 0x5D, true},       {VK_SNAPSHOT, 0x37, true},    {VK_PAUSE, 0x45, false},
    {VK_CANCEL, 0x46, true},
};

// The toggle flips only when a key goes from up to down, so repeats leave it alone. From 0x00 a
// press gives 0x81, a repeat 0x81 and the release 0x01; the next press gives 0x80 and its release
// 0x00.
void set_down(BYTE* keys, UINT vk, bool down) {
  if (down) {
    if (!(keys[vk] & 0x80)) keys[vk] ^= 0x01;
    keys[vk] |= 0x80;
  } else {
    keys[vk] &= static_cast<BYTE>(~0x80);
  }
}

// Keeps VK_SHIFT, VK_CONTROL and VK_MENU in step with their left and right
// keys.
void update_keys(BYTE* keys, UINT specific, UINT generic, bool down) {
  set_down(keys, specific, down);
  // The generic key is down while either side is. With both Shift keys held, releasing the left
  // one leaves VK_SHIFT down, and its toggle flips only when the first of the two goes down.
  if (generic != specific) {
    bool any = false;
    if (generic == VK_SHIFT) any = (keys[VK_LSHIFT] | keys[VK_RSHIFT]) & 0x80;
    if (generic == VK_CONTROL) any = (keys[VK_LCONTROL] | keys[VK_RCONTROL]) & 0x80;
    if (generic == VK_MENU) any = (keys[VK_LMENU] | keys[VK_RMENU]) & 0x80;
    if (any && !(keys[generic] & 0x80)) keys[generic] ^= 0x01;
    keys[generic] = static_cast<BYTE>((keys[generic] & 0x01) | (any ? 0x80 : 0));
  }
}

// The left or right key behind a generic modifier.
UINT specific_vk(UINT vk, bool extended, UINT scan) {
  // The two Shift keys differ by scan code, as neither is extended; Control and Alt share a scan
  // code and differ by the extended flag.
  switch (vk) {
    case VK_SHIFT:
      return scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
      return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
      return extended ? VK_RMENU : VK_LMENU;
    default:
      return vk;
  }
}

UINT generic_vk(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return vk;
  }
}

// The numbering 0 left, 1 right, 2 middle follows the order of the button messages, which
// resolve_mouse relies on.
UINT button_vk(int button) {
  return button == 1 ? VK_RBUTTON : button == 2 ? VK_MBUTTON : VK_LBUTTON;
}

}  // namespace

// Hands out the live table, so writing through the pointer changes the key state itself.
BYTE* sync_keys() {
  return in().sync;
}
BYTE* async_keys() {
  return in().async;
}

UINT scan_code_of(UINT vk, bool* extended) {
  UINT v = vk;
  // kScans holds only the left and right modifiers, so a generic one is looked up as its left key.
  if (vk == VK_SHIFT) v = VK_LSHIFT;
  if (vk == VK_CONTROL) v = VK_LCONTROL;
  if (vk == VK_MENU) v = VK_LMENU;
  for (const ScanDef& d : kScans)
    if (d.vk == v) {
      if (extended) *extended = d.extended;
      return d.scan;
    }
  if (extended) *extended = false;
  return 0;
}

// The first match in table order wins: scan 0x4C gives VK_NUMPAD5 and not VK_CLEAR, which stands
// later with the same code.
UINT vk_of_scan(UINT scan, bool extended, bool specific) {
  for (const ScanDef& d : kScans)
    if (d.scan == scan && d.extended == extended) return specific ? d.vk : generic_vk(d.vk);
  // An extended code without an entry of its own falls back to the plain key: the keypad's Enter,
  // 0x1C extended, is found as VK_RETURN.
  if (extended)
    for (const ScanDef& d : kScans)
      if (d.scan == scan) return specific ? d.vk : generic_vk(d.vk);
  return 0;
}

// The generic Shift and Control entries are read, so either side sets the flag; update_keys keeps
// them right.
WPARAM mouse_key_flags(const BYTE* keys) {
  WPARAM f = 0;
  if (keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

// Updates the async table, packs the lParam and queues one KEY event; the target window is chosen
// later by resolve_key. For 'A' with scan 0x1E the press gives lParam 0x001E0001 and the release
// 0xC01E0001.
void input_key(UINT vk, bool down, bool extended, UINT scan) {
  // Keeps the code inside the 256-entry tables and leaves out 0 and 0xFF.
  if (vk == 0 || vk > 0xFE) return;
  bool default_ext = false;
  UINT default_scan = scan_code_of(specific_vk(vk, extended, scan), &default_ext);
  // Without a scan code the usual one is taken, along with its extended flag: VK_LEFT becomes
  // 0x4B, extended.
  if (!scan) {
    scan = default_scan;
    extended = extended || default_ext;
  }
  // Right Shift is known by its scan code alone, so that code is set whatever the caller passed.
  if (vk == VK_RSHIFT) scan = 0x36;
  UINT specific = specific_vk(vk, extended, scan);
  UINT generic = generic_vk(specific);
  if (vk == VK_RCONTROL || vk == VK_RMENU) extended = true;
  BYTE* keys = in().async;
  // Must be read before update_keys changes the entry; it tells a repeat from a first press.
  bool was_down = (keys[specific] & 0x80) != 0;
  update_keys(keys, specific, generic, down);
  // Read after the update, so the release of Alt itself already counts as Alt up.
  bool alt = (keys[VK_MENU] & 0x80) != 0;
  bool ctrl = (keys[VK_CONTROL] & 0x80) != 0;
  uint32_t lp = 1 | ((scan & 0xFF) << 16);
  if (extended) lp |= 1u << 24;
  if (alt) lp |= 1u << 29;
  // Bit 30 is the previous state: set for a repeat and for every release.
  if (!down || was_down) lp |= 1u << 30;
  if (!down) lp |= 1u << 31;
  InputEvent e;
  e.kind = InputEvent::KEY;
  e.vk = generic;
  // The step through int32_t extends the sign, so a release, with bit 31 set, stays negative where
  // LPARAM is wider than 32 bits.
  e.lparam = static_cast<LPARAM>(static_cast<int32_t>(lp));
  e.down = down;
  // The test for VK_MENU keeps the release of Alt a system key although alt is already false by
  // then. With Control held the keys are ordinary ones, so Ctrl+Alt combinations arrive as
  // WM_KEYDOWN.
  e.sys = ((alt || generic == VK_MENU) && !ctrl) || generic == VK_F10;
  // The message carries the generic key; the left or right one is kept for the sync table.
  e.state_vk = specific;
  e.time = GetTickCount();
  post_input(e);
}

// Marks a key as down in both tables without queuing an event, so no window gets a message for it.
void input_key_held(UINT vk, bool extended) {
  if (vk == 0 || vk > 0xFE) return;
  UINT specific = specific_vk(vk, extended, scan_code_of(vk, nullptr));
  for (BYTE* keys : {in().async, in().sync}) update_keys(keys, specific, generic_vk(specific), true);
}

// Each entry gives the key with NumLock on and off. The scan code stays the same and is not
// extended: '7' with NumLock off is VK_HOME with scan 0x47 unextended, which tells it from the
// separate Home key.
void input_keypad(char key, bool down) {
  struct Pad {
    char key;
    UINT on;
    UINT off;
    UINT scan;
    bool ext;
  };
  static constexpr Pad pads[] = {
      {'0', VK_NUMPAD0, VK_INSERT, 0x52, false},    {'1', VK_NUMPAD1, VK_END, 0x4F, false},
      {'2', VK_NUMPAD2, VK_DOWN, 0x50, false},      {'3', VK_NUMPAD3, VK_NEXT, 0x51, false},
      {'4', VK_NUMPAD4, VK_LEFT, 0x4B, false},      {'5', VK_NUMPAD5, VK_CLEAR, 0x4C, false},
      {'6', VK_NUMPAD6, VK_RIGHT, 0x4D, false},     {'7', VK_NUMPAD7, VK_HOME, 0x47, false},
      {'8', VK_NUMPAD8, VK_UP, 0x48, false},        {'9', VK_NUMPAD9, VK_PRIOR, 0x49, false},
      {'.', VK_DECIMAL, VK_DELETE, 0x53, false},    {'*', VK_MULTIPLY, VK_MULTIPLY, 0x37, false},
      {'-', VK_SUBTRACT, VK_SUBTRACT, 0x4A, false}, {'+', VK_ADD, VK_ADD, 0x4E, false},
      {'/', VK_DIVIDE, VK_DIVIDE, 0x35, true},      {'\r', VK_RETURN, VK_RETURN, 0x1C, true},
  };
  for (const Pad& p : pads) {
    if (p.key != key) continue;
    // The mask keeps the index inside the 128 entries.
    UINT& remembered = in().keypad_vk[static_cast<unsigned char>(key) & 0x7F];
    UINT vk;
    if (down) {
      bool numlock = (in().async[VK_NUMLOCK] & 0x01) != 0;
      vk = numlock ? p.on : p.off;
      remembered = vk;
    } else {
      // The release names the key that went down, even if NumLock changed in between: '7' pressed
      // as VK_NUMPAD7 is released as VK_NUMPAD7. Released as VK_HOME, it would leave VK_NUMPAD7
      // marked down. Without a remembered press the NumLock-on key is used.
      vk = remembered ? remembered : p.on;
      remembered = 0;
    }
    input_key(vk, down, p.ext, p.scan);
    return;
  }
}

void input_mouse_move(POINT p) {
  // Held inside the rectangle ClipCursor set; the real pointer follows.
  if (gdi::clip_cursor_point(&p) && backend::current().warp_pointer) backend::current().warp_pointer(p);
  // The position is stored at once, so GetCursorPos gives the new point before the queued move is
  // handled.
  st().mouse.pos = p;
  InputEvent e;
  e.kind = InputEvent::MOUSE_MOVE;
  e.pt = p;
  e.key_flags = mouse_key_flags(in().async);
  e.time = GetTickCount();
  post_input(e);
}

void input_mouse_button(int button, bool down, POINT p) {
  if (button < 0 || button > 2) return;
  // Clipped before the comparison below, so that two points already held inside the rectangle are
  // compared.
  gdi::clip_cursor_point(&p);
  // A press or release at a new place first queues a move there, so the program sees the pointer
  // arrive before the button acts.
  if (p.x != st().mouse.pos.x || p.y != st().mouse.pos.y) input_mouse_move(p);
  UINT vk = button_vk(button);
  // Set before the flags are built: a press carries its own button in key_flags, a release no
  // longer does.
  set_down(in().async, vk, down);
  InputEvent e;
  e.kind = down ? InputEvent::MOUSE_DOWN : InputEvent::MOUSE_UP;
  e.button = button;
  e.pt = p;
  e.key_flags = mouse_key_flags(in().async);
  e.time = GetTickCount();
  post_input(e);
}

// The wheel changes neither a key table nor the stored pointer position.
void input_mouse_wheel(int delta, POINT p) {
  gdi::clip_cursor_point(&p);
  InputEvent e;
  e.kind = InputEvent::MOUSE_WHEEL;
  e.wheel = delta;
  e.pt = p;
  e.key_flags = mouse_key_flags(in().async);
  e.time = GetTickCount();
  post_input(e);
}

// Builds the message for a queued key. The target is the focus at the time of this call, not at
// the time of the press. Answers false, with no message made, when there is no live window to take
// it.
bool resolve_key(InputEvent& e) {
  State& s = st();
  HWND target = s.focus;
  bool sys = e.sys;
  if (!target) {
    // Without a focus the active window gets the keys as system keys.
    target = s.active;
    sys = true;
  }
  if (!target || !wnd(target)) return false;
  UINT msg = e.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  e.msg = MSG{target, msg, e.vk, e.lparam, e.time, s.mouse.pos};
  return true;
}

// Finds the window and builds the message for a queued mouse event; false means that none is to be
// delivered. The order matters: the target is found first, then a press may activate its window,
// then the cursor is set, and last the message is made. Each step sends messages that can destroy
// the target, hence the repeated wnd checks.
bool resolve_mouse(InputEvent& e) {
  State& s = st();
  MouseState& m = s.mouse;
  POINT p = e.pt;
  LPARAM screen_lp = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
  if (e.kind == InputEvent::MOUSE_WHEEL) {
    // The wheel goes to the focus and not to the window under the pointer. A negative turn is kept
    // as 16 bits in the high word: -120 becomes 0xFF88.
    HWND target = s.focus ? s.focus : s.active;
    if (!target) return false;
    e.msg = MSG{target,
                WM_MOUSEWHEEL,
                MAKEWPARAM(static_cast<WORD>(e.key_flags), static_cast<WORD>(static_cast<SHORT>(e.wheel))),
                screen_lp,
                e.time,
                p};
    return true;
  }
  HWND target;
  LRESULT hit = HTCLIENT;
  // A capture takes the mouse without a hit test. hit stays HTCLIENT, so the window gets client
  // messages even for points outside it, with coordinates that may be negative.
  if (s.capture) {
    target = s.capture;
  } else {
    target = own_window_from_point(p);
    // The guard ends the search after 64 steps, so windows that keep answering HTTRANSPARENT
    // cannot hold it forever.
    for (int guard = 0; target && guard < 64; ++guard) {
      hit = send(target, WM_NCHITTEST, 0, screen_lp);
      if (!wnd(target)) return false;
      if (hit != HTTRANSPARENT) break;
      // The window lets the mouse through to what lies beneath it.
      Window* w = wnd(target);
      HWND next = HWND();
      if (Window* par = wnd(w->parent)) {
        auto& sib = par->children;
        bool after = false;
        // Siblings after the target in the list lie beneath it. The first one that is visible,
        // enabled and holds the point is tried next.
        for (HWND c : sib) {
          if (c == target) {
            after = true;
            continue;
          }
          Window* cw = wnd(c);
          if (!after || !cw || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED)) continue;
          RECT r = screen_rect(cw);
          if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
            next = c;
            break;
          }
        }
        // With no sibling there, the parent itself is tried, but never the desktop; in that case
        // the search ends without a target.
        if (!next && par->hwnd != s.desktop) next = par->hwnd;
      }
      target = next;
    }
    if (!target) return false;
  }
  Window* w = wnd(target);
  if (!w) return false;
  Window* top = top_level_of(w);
  bool client = hit == HTCLIENT;
  UINT base = WM_MOUSEMOVE;
  // The messages of the buttons lie three apart: the middle button, 2, gives 0x201 + 6 = 0x207,
  // WM_MBUTTONDOWN.
  if (e.kind == InputEvent::MOUSE_DOWN) base = WM_LBUTTONDOWN + 3 * static_cast<UINT>(e.button);
  if (e.kind == InputEvent::MOUSE_UP) base = WM_LBUTTONUP + 3 * static_cast<UINT>(e.button);

  // A disabled top-level window gets no mouse message, only WM_SETCURSOR with HTERROR, on which
  // the default handling beeps for a press. A capture passes this test by.
  if (!s.capture && top && (top->style & WS_DISABLED)) {
    send(target, WM_SETCURSOR, static_cast<WPARAM>(target.v), MAKELPARAM(static_cast<WORD>(HTERROR), base));
    return false;
  }
  if (e.kind == InputEvent::MOUSE_DOWN) {
    // A double click needs the same window, button and kind of area, within the set time and half
    // the system distance each way: with a distance of 4, up to 2 pixels. After a double click the
    // next press counts as a first one, so three quick presses give down, double, down.
    bool dbl = !m.last_was_double && m.last_click_wnd == target && m.last_click_button == e.button &&
               m.last_click_hit == (client ? HTCLIENT : HTNOWHERE) &&
               e.time - m.last_click_time <= m.dbl_time &&
               std::abs(p.x - m.last_click_pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(p.y - m.last_click_pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // In the client area the class must ask for double clicks with CS_DBLCLKS; on the frame they
    // are made for each class.
    if (dbl && client && !(w->cls && (w->cls->style & CS_DBLCLKS))) dbl = false;
    if (dbl) {
      base = WM_LBUTTONDBLCLK + 3 * static_cast<UINT>(e.button);
      m.last_was_double = true;
    } else {
      m.last_was_double = false;
      m.last_click_wnd = target;
      m.last_click_button = e.button;
      m.last_click_time = e.time;
      m.last_click_pt = p;
      // Frame hits are all stored as HTNOWHERE, so for this test a caption and a border count as
      // the same area.
      m.last_click_hit = client ? HTCLIENT : HTNOWHERE;
    }
    // Only the active window itself is not asked; a child inside it is asked on each press.
    if (!s.capture && top && target != s.active) {
      LRESULT ma = send(target, WM_MOUSEACTIVATE, static_cast<WPARAM>(top->hwnd.v),
                        MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(base)));
      if (!wnd(target)) return false;
      if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) && wnd(top->hwnd) && s.active != top->hwnd)
        activate(top->hwnd, WA_CLICKACTIVE);
      // The "eat" answers use the press up: the window may be activated, but no button message
      // follows.
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return false;
      if (!wnd(target)) return false;
    }
  }
  // The high word carries the mouse message, by which set_cursor tells a press from a move. A
  // captured mouse leaves the cursor alone.
  if (!s.capture) {
    send(target, WM_SETCURSOR, static_cast<WPARAM>(target.v),
         MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(base)));
    if (!wnd(target)) return false;
  }
  if (client) {
    POINT c = p;
    ScreenToClient(target, &c);
    e.msg =
        MSG{target, base, e.key_flags, MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)), e.time, p};
  } else {
    // Frame messages lie at the same distances as client ones: WM_LBUTTONDOWN gives 0x201 - 0x200
    // + 0xA0 = 0xA1, WM_NCLBUTTONDOWN. They carry the hit code in wParam and screen coordinates.
    e.msg = MSG{target, base - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), screen_lp, e.time, p};
  }
  return true;
}

// Brings the sync table up to an event that was taken, so GetKeyState agrees with the message
// being handled and not with keys pressed since.
void apply_taken_input(const InputEvent& e) {
  BYTE* keys = in().sync;
  if (e.kind == InputEvent::KEY) {
    // Without a stored left or right key, the message's own key is used.
    UINT specific = e.state_vk ? e.state_vk : e.vk;
    update_keys(keys, specific, e.vk, e.down);
  } else if (e.kind == InputEvent::MOUSE_DOWN || e.kind == InputEvent::MOUSE_UP) {
    set_down(keys, button_vk(e.button), e.kind == InputEvent::MOUSE_DOWN);
  }
}

void reset_input() {
  InputState& s = in();
  std::memset(s.sync, 0, sizeof s.sync);
  std::memset(s.async, 0, sizeof s.async);
  std::memset(s.keypad_vk, 0, sizeof s.keypad_vk);
  // This also puts the double click time and the memory of the last click back to their initial
  // values.
  st().mouse = MouseState{};
  reset_dead_key();
}

}  // namespace win::user

namespace win {
using namespace win::user;

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE b = in().sync[vk];
  // Down sets 0xFF80, which makes the result negative, and the toggle is the lowest bit: 0x81 in
  // the table gives 0xFF81.
  return static_cast<SHORT>(((b & 0x80) ? 0xFF80 : 0) | (b & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  // Only the down bit is reported; the lowest bit is always 0.
  return static_cast<SHORT>((in().async[vk] & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* state) {
  if (!state) return FALSE;
  std::memcpy(state, in().sync, 256);
  return TRUE;
}

// The sync table is replaced whole, while the async one takes only the toggles and keeps its own
// down bits, which follow the input events.
BOOL SetKeyboardState(const BYTE* state) {
  if (!state) return FALSE;
  std::memcpy(in().sync, state, 256);
  // The toggles are the keyboard's lights: the input side follows them.
  for (int i = 0; i < 256; ++i) in().async[i] = static_cast<BYTE>((in().async[i] & 0x80) | (state[i] & 0x01));
  return TRUE;
}

UINT GetDoubleClickTime() {
  return st().mouse.dbl_time;
}

BOOL SetDoubleClickTime(UINT ms) {
  // A time of 0 restores 500 milliseconds.
  st().mouse.dbl_time = ms ? ms : 500;
  return TRUE;
}

BOOL GetCursorPos(POINT* out) {
  if (!out) return FALSE;
  *out = st().mouse.pos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Goes the way of real input, so it is held inside the clip rectangle and queues a mouse move as
  // well.
  input_mouse_move({x, y});
  return TRUE;
}

namespace test {

void key_event(UINT vk, bool down, bool extended, UINT scan) {
  input_key(vk, down, extended, scan);
}

void key_press(UINT vk, bool extended) {
  // The scan code 0 lets input_key fill in the usual one.
  input_key(vk, true, extended, 0);
  input_key(vk, false, extended, 0);
}

void key_held_on_focus(UINT vk, bool extended) {
  input_key_held(vk, extended);
}

void keypad_event(char key, bool down) {
  input_keypad(key, down);
}

void keypad_press(char key) {
  input_keypad(key, true);
  input_keypad(key, false);
}

namespace {
// The bits of mods are 1 Shift, 2 Control, 4 Alt. Control together with Alt uses the extended,
// right Alt, as AltGr does; Control goes down first, so that Alt press is not a system key.
void with_mods(int mods, bool down) {
  if (mods & 1) input_key(VK_SHIFT, down, false, 0);
  if (mods & 2) input_key(VK_CONTROL, down, false, 0);
  if (mods & 4) input_key(VK_MENU, down, (mods & 2) != 0, 0);
}
void press_with(UINT vk, int mods) {
  with_mods(mods, true);
  input_key(vk, true, false, 0);
  input_key(vk, false, false, 0);
  with_mods(mods, false);
}
}  // namespace

// Types through the key events a user would cause. Stops with false at the first character no key
// can make; the ones before it have been queued by then. "\r\n" gives Return twice.
bool type_text(const char* text) {
  if (!text) return true;
  for (const char* p = text; *p; ++p) {
    unsigned char ch = static_cast<unsigned char>(*p);
    if (ch == '\n' || ch == '\r') {
      press_with(VK_RETURN, 0);
      continue;
    }
    if (ch == '\t') {
      press_with(VK_TAB, 0);
      continue;
    }
    UINT vk = 0, dead_vk = 0;
    int mods = 0, dead_mods = 0;
    if (!char_to_keys(ch, &vk, &mods, &dead_vk, &dead_mods)) return false;
    // A character made with a dead key needs that key pressed and released before its base key.
    if (dead_vk) press_with(dead_vk, dead_mods);
    press_with(vk, mods);
  }
  return true;
}

void mouse_move(int x, int y) {
  input_mouse_move({x, y});
}

void mouse_button(int button, bool down, int x, int y) {
  input_mouse_button(button, down, {x, y});
}

void mouse_click(int x, int y, int button) {
  // If the pointer is elsewhere, this first queues a move to the point.
  input_mouse_button(button, true, {x, y});
  input_mouse_button(button, false, {x, y});
}

void mouse_wheel(int delta, int x, int y) {
  input_mouse_wheel(delta, {x, y});
}

POINT client_to_screen_point(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  return p;
}

void mouse_click_client(HWND w, int x, int y, int button) {
  // The injected mouse works in screen coordinates, so the client point is converted at the
  // window's present position.
  POINT p = client_to_screen_point(w, x, y);
  mouse_click(p.x, p.y, button);
}

}  // namespace test

}  // namespace win
