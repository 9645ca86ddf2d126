// Keyboard layouts ("us" and "us-intl" with its dead keys) and the calls
// that turn keys into characters: TranslateMessage, ToAscii, VkKeyScanA,
// MapVirtualKeyA.
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/kernel_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win::user {

// A character of 0 means the key types nothing in that state. The letter entries of the AltGr
// table keep normal and shifted at 0, because plain_char answers letters before it looks at the
// table. The dead flags cover only the normal and shifted columns, so an AltGr character is never
// taken for an accent.
struct KeyDef {
  UINT vk;
  unsigned char normal;
  unsigned char shifted;
  bool dead_normal;
  bool dead_shifted;
  unsigned char altgr;
  unsigned char altgr_shifted;
};

// The names and key tables are static constants, so a Layout pointer stays valid for the whole run
// and can be kept or compared freely. With has_altgr false, Ctrl+Alt types nothing and the AltGr
// columns are not searched.
struct Layout {
  const char* name;
  const KeyDef* keys;
  size_t count;
  bool has_altgr;
};

namespace {

// Letters are handled apart (case follows Shift and Caps Lock).
constexpr KeyDef kUs[] = {
    {'0', '0', ')', false, false, 0, 0},           {'1', '1', '!', false, false, 0, 0},
    {'2', '2', '@', false, false, 0, 0},           {'3', '3', '#', false, false, 0, 0},
    {'4', '4', '$', false, false, 0, 0},           {'5', '5', '%', false, false, 0, 0},
    {'6', '6', '^', false, false, 0, 0},           {'7', '7', '&', false, false, 0, 0},
    {'8', '8', '*', false, false, 0, 0},           {'9', '9', '(', false, false, 0, 0},
    {VK_OEM_1, ';', ':', false, false, 0, 0},      {VK_OEM_PLUS, '=', '+', false, false, 0, 0},
    {VK_OEM_COMMA, ',', '<', false, false, 0, 0},  {VK_OEM_MINUS, '-', '_', false, false, 0, 0},
    {VK_OEM_PERIOD, '.', '>', false, false, 0, 0}, {VK_OEM_2, '/', '?', false, false, 0, 0},
    {VK_OEM_3, '`', '~', false, false, 0, 0},      {VK_OEM_4, '[', '{', false, false, 0, 0},
    {VK_OEM_5, '\\', '|', false, false, 0, 0},     {VK_OEM_6, ']', '}', false, false, 0, 0},
    {VK_OEM_7, '\'', '"', false, false, 0, 0},     {VK_OEM_102, '\\', '|', false, false, 0, 0},
    {VK_SPACE, ' ', ' ', false, false, 0, 0},
};

// The international variant: ' ` ~ ^ " are dead keys, and AltGr (right Alt,
// seen as Ctrl+Alt) types the Latin-1 letters and signs.
constexpr KeyDef kUsIntl[] = {
    {'0', '0', ')', false, false, 0x92, 0},
    {'1', '1', '!', false, false, 0xA1, 0xB9},
    {'2', '2', '@', false, false, 0xB2, 0},
    {'3', '3', '#', false, false, 0xB3, 0},
    {'4', '4', '$', false, false, 0xA4, 0xA3},
    {'5', '5', '%', false, false, 0x80, 0},
    {'6', '6', '^', false, true, 0xBC, 0},
    {'7', '7', '&', false, false, 0xBD, 0},
    {'8', '8', '*', false, false, 0xBE, 0},
    {'9', '9', '(', false, false, 0x91, 0},
    {VK_OEM_1, ';', ':', false, false, 0xB6, 0xB0},
    {VK_OEM_PLUS, '=', '+', false, false, 0xD7, 0xF7},
    {VK_OEM_COMMA, ',', '<', false, false, 0xE7, 0xC7},
    {VK_OEM_MINUS, '-', '_', false, false, 0xA5, 0},
    {VK_OEM_PERIOD, '.', '>', false, false, 0, 0},
    {VK_OEM_2, '/', '?', false, false, 0xBF, 0},
    {VK_OEM_3, '`', '~', true, true, 0, 0},
    {VK_OEM_4, '[', '{', false, false, 0xAB, 0},
    {VK_OEM_5, '\\', '|', false, false, 0xAC, 0xA6},
    {VK_OEM_6, ']', '}', false, false, 0xBB, 0},
    {VK_OEM_7, '\'', '"', true, true, 0xB4, 0xA8},
    {VK_OEM_102, '\\', '|', false, false, 0, 0},
    {VK_SPACE, ' ', ' ', false, false, 0, 0},
    {'Q', 0, 0, false, false, 0xE4, 0xC4},
    {'W', 0, 0, false, false, 0xE5, 0xC5},
    {'E', 0, 0, false, false, 0xE9, 0xC9},
    {'R', 0, 0, false, false, 0xAE, 0},
    {'T', 0, 0, false, false, 0xFE, 0xDE},
    {'Y', 0, 0, false, false, 0xFC, 0xDC},
    {'U', 0, 0, false, false, 0xFA, 0xDA},
    {'I', 0, 0, false, false, 0xED, 0xCD},
    {'O', 0, 0, false, false, 0xF3, 0xD3},
    {'P', 0, 0, false, false, 0xF6, 0xD6},
    {'A', 0, 0, false, false, 0xE1, 0xC1},
    {'S', 0, 0, false, false, 0xDF, 0xA7},
    {'D', 0, 0, false, false, 0xF0, 0xD0},
    {'L', 0, 0, false, false, 0xF8, 0xD8},
    {'Z', 0, 0, false, false, 0xE6, 0xC6},
    {'C', 0, 0, false, false, 0xA9, 0xA2},
    {'N', 0, 0, false, false, 0xF1, 0xD1},
    {'M', 0, 0, false, false, 0xB5, 0},
};

// The first entry is the default that current_layout and set_layout fall back to, so its place
// matters.
constexpr Layout kLayouts[] = {
    {"us", kUs, sizeof kUs / sizeof kUs[0], false},
    {"us-intl", kUsIntl, sizeof kUsIntl / sizeof kUsIntl[0], true},
};

// The pairs string is read two bytes at a time up to its closing zero, so it must hold an even
// number of bytes. It is searched by base in compose and by result in char_to_keys.
struct Compose {
  unsigned char accent;
  const char* pairs;  // base, result, base, result ... (code page 1252)
};

// Each pair is a string literal of its own because a hex escape takes in every hex digit after it:
// "\xE1e" would be read as one overlong escape, not as 0xE1 followed by 'e'.
constexpr Compose kCompose[] = {
    {'\'',
     "a\xE1"
     "e\xE9"
     "i\xED"
     "o\xF3"
     "u\xFA"
     "y\xFD"
     "A\xC1"
     "E\xC9"
     "I\xCD"
     "O\xD3"
     "U\xDA"
     "Y\xDD"
     "c\xE7"
     "C\xC7"},
    {'`',
     "a\xE0"
     "e\xE8"
     "i\xEC"
     "o\xF2"
     "u\xF9"
     "A\xC0"
     "E\xC8"
     "I\xCC"
     "O\xD2"
     "U\xD9"},
    {'^',
     "a\xE2"
     "e\xEA"
     "i\xEE"
     "o\xF4"
     "u\xFB"
     "A\xC2"
     "E\xCA"
     "I\xCE"
     "O\xD4"
     "U\xDB"},
    {'~',
     "a\xE3"
     "o\xF5"
     "n\xF1"
     "A\xC3"
     "O\xD5"
     "N\xD1"},
    {'"',
     "a\xE4"
     "e\xEB"
     "i\xEF"
     "o\xF6"
     "u\xFC"
     "y\xFF"
     "A\xC4"
     "E\xCB"
     "I\xCF"
     "O\xD6"
     "U\xDC"
     "Y\x9F"},
};

// Null until the layout is first needed or set; read it through current_layout, which fills it in.
const Layout* g_layout = nullptr;
// One accent at most, 0 for none. TranslateMessage and ToAscii share it, so a ToAscii call can use
// up or replace an accent that typing left pending.
unsigned char g_dead = 0;  // the pending accent

// Gives 0 when the two do not combine, which key_to_chars takes as a sign to type them separately.
// The casts matter where char is signed: 0xE9 would otherwise compare and convert as a negative
// number.
unsigned char compose(unsigned char accent, unsigned char base) {
  for (const Compose& c : kCompose) {
    if (c.accent != accent) continue;
    for (const char* p = c.pairs; p[0] && p[1]; p += 2)
      if (static_cast<unsigned char>(p[0]) == base) return static_cast<unsigned char>(p[1]);
  }
  return 0;
}

// Null is an ordinary answer: Shift, the function keys and, in the "us" table, the letters have no
// entry.
const KeyDef* find_key(const Layout* l, UINT vk) {
  for (size_t i = 0; i < l->count; ++i)
    if (l->keys[i].vk == vk) return &l->keys[i];
  return nullptr;
}

// The character of a key without dead-key handling; `dead` tells a dead key.
unsigned char plain_char(const Layout* l, UINT vk, bool shift, bool caps, bool* dead) {
  *dead = false;
  // Caps Lock reverses Shift for letters only: with both on, 'A' (65) gives 'a' (65 + 32 = 97).
  // The other keys ignore Caps Lock.
  if (vk >= 'A' && vk <= 'Z') return static_cast<unsigned char>((shift != caps) ? vk : vk + 32);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<unsigned char>('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_DECIMAL:
      return '.';
    case VK_MULTIPLY:
      return '*';
    case VK_ADD:
      return '+';
    case VK_SUBTRACT:
      return '-';
    case VK_DIVIDE:
      return '/';
    case VK_RETURN:
      return '\r';
    case VK_BACK:
      return 8;
    case VK_TAB:
      return '\t';
    case VK_ESCAPE:
      return 27;
    case VK_CANCEL:
      return 3;
    default:
      break;
  }
  const KeyDef* k = find_key(l, vk);
  if (!k) return 0;
  *dead = shift ? k->dead_shifted : k->dead_normal;
  return shift ? k->shifted : k->normal;
}

// The control character for Ctrl without Alt, 0 for none. Letters ignore Shift, so 'C' gives 67 -
// 65 + 1 = 3 either way, while the signs need the Shift state their character is typed with: 30
// comes from Ctrl+Shift+6, where '^' sits.
unsigned char ctrl_char(UINT vk, bool shift) {
  if (vk >= 'A' && vk <= 'Z') return static_cast<unsigned char>(vk - 'A' + 1);
  switch (vk) {
    case VK_OEM_4:
      return shift ? 0 : 27;
    case VK_OEM_5:
      return shift ? 0 : 28;
    case VK_OEM_6:
      return shift ? 0 : 29;
    case '6':
      return shift ? 30 : 0;
    case VK_OEM_MINUS:
      return shift ? 31 : 0;
    case VK_RETURN:
      return 10;
    case VK_BACK:
      return 127;
    case VK_SPACE:
      return ' ';
    case VK_CANCEL:
      return 3;
    case VK_ESCAPE:
      return 27;
    default:
      return 0;
  }
}

}  // namespace

// Null for a null or unknown name, so the result of getenv can be passed straight in.
const Layout* layout_by_name(const char* name) {
  if (!name) return nullptr;
  for (const Layout& l : kLayouts)
    if (equal_nocase(l.name, name)) return &l;
  return nullptr;
}

const Layout* current_layout() {
  if (!g_layout) {
    // The environment is consulted only while no layout is set; a set_layout call made earlier
    // takes its place. An unset or unknown name gives "us".
    const char* env = std::getenv("Q5W_KEYBOARD");
    g_layout = layout_by_name(env);
    if (!g_layout) g_layout = &kLayouts[0];
  }
  return g_layout;
}

// Null selects the default. The pending accent is dropped so that an accent typed on the old
// layout does not combine with a key of the new one.
void set_layout(const Layout* l) {
  g_layout = l ? l : &kLayouts[0];
  g_dead = 0;
}

void reset_dead_key() {
  g_dead = 0;
}

// Every path that returns 0 leaves the pending accent alone. That is what lets an accent survive
// the Shift key pressed before a capital: ' then Shift then E still gives 0xC9 on "us-intl". In
// the key table, bit 0x80 means held down and bit 0x01 means toggled on.
int key_to_chars(UINT vk, const BYTE* keys, bool, unsigned char out[2]) {
  const Layout* l = current_layout();
  bool shift = (keys[VK_SHIFT] & 0x80) != 0;
  bool ctrl = (keys[VK_CONTROL] & 0x80) != 0;
  bool alt = (keys[VK_MENU] & 0x80) != 0;
  bool caps = (keys[VK_CAPITAL] & 0x01) != 0;
  unsigned char c = 0;
  bool dead = false;
  // Must be tested before Ctrl alone, or AltGr+E would become control character 5 and not 0xE9.
  // Alt alone goes to the last branch and gives the plain character, which TranslateMessage posts
  // as WM_SYSCHAR.
  if (ctrl && alt) {
    if (!l->has_altgr) return 0;
    const KeyDef* k = find_key(l, vk);
    if (!k) return 0;
    bool upper = (vk >= 'A' && vk <= 'Z') ? shift != caps : shift;
    c = upper ? k->altgr_shifted : k->altgr;
    if (!c) return 0;
  } else if (ctrl) {
    c = ctrl_char(vk, shift);
    if (!c) return 0;
    // A control character discards the pending accent and does not combine with it.
    g_dead = 0;
    out[0] = c;
    return 1;
  } else {
    c = plain_char(l, vk, shift, caps, &dead);
    if (!c) return 0;
  }
  if (dead) {
    if (g_dead) {
      // A second accent: both are typed.
      out[0] = g_dead;
      out[1] = c;
      g_dead = 0;
      return 2;
    }
    // The accent is also handed out, so that the caller can report it in WM_DEADCHAR, but it
    // counts as typed only once the next key settles it.
    g_dead = c;
    out[0] = c;
    return -1;
  }
  // With ' pending, e gives the single 0xE9, while x, which has no composed form, gives ' and x as
  // two characters. The accent is cleared first, as it is used up in each case.
  if (g_dead) {
    unsigned char accent = g_dead;
    g_dead = 0;
    if (unsigned char composed = compose(accent, c)) {
      out[0] = composed;
      return 1;
    }
    // Space after an accent types the accent alone; without this step the space would follow it as
    // a second character.
    if (c == ' ') {
      out[0] = accent;
      return 1;
    }
    out[0] = accent;
    out[1] = c;
    return 2;
  }
  out[0] = c;
  return 1;
}

// Tries the simplest way first: one key, then AltGr, then dead key and letter, then dead key and
// Space. So on "us-intl" 0xE9 is AltGr+E (mods 6), not ' then e, while 0xE0, which has no AltGr
// key, is ` then A. Caps Lock is taken to be off. The outputs mean something only when the result
// is true.
bool char_to_keys(unsigned char ch, UINT* vk, int* mods, UINT* dead_vk, int* dead_mods) {
  const Layout* l = current_layout();
  *dead_vk = 0;
  *dead_mods = 0;
  // Finds one key, with or without Shift. With allow_dead false, a key that would only leave an
  // accent pending does not count as typing the character.
  auto direct = [&](unsigned char want, UINT* out_vk, int* out_mods, bool allow_dead) -> bool {
    if (want >= 'a' && want <= 'z') {
      *out_vk = want - 32u;
      *out_mods = 0;
      return true;
    }
    if (want >= 'A' && want <= 'Z') {
      *out_vk = want;
      *out_mods = 1;
      return true;
    }
    // The first match wins, so the table order decides between keys with the same character: the
    // backslash comes from VK_OEM_5, which stands before VK_OEM_102.
    for (size_t i = 0; i < l->count; ++i) {
      const KeyDef& k = l->keys[i];
      if (k.normal == want && (allow_dead || !k.dead_normal)) {
        *out_vk = k.vk;
        *out_mods = 0;
        return true;
      }
      if (k.shifted == want && (allow_dead || !k.dead_shifted)) {
        *out_vk = k.vk;
        *out_mods = 1;
        return true;
      }
    }
    return false;
  };
  if (direct(ch, vk, mods, false)) return true;
  if (l->has_altgr) {
    for (size_t i = 0; i < l->count; ++i) {
      const KeyDef& k = l->keys[i];
      if (k.altgr == ch || k.altgr_shifted == ch) {
        *vk = k.vk;
        *mods = 6 | (k.altgr == ch ? 0 : 1);
        return true;
      }
    }
  }
  // A composed character: its accent's dead key, then the letter.
  for (const Compose& c : kCompose) {
    for (const char* p = c.pairs; p[0] && p[1]; p += 2) {
      if (static_cast<unsigned char>(p[1]) != ch) continue;
      if (direct(c.accent, dead_vk, dead_mods, true) &&
          direct(static_cast<unsigned char>(p[0]), vk, mods, false)) {
        // The accent's key must really be dead in this layout. On "us" the ' key is found too, but
        // it types ' at once, so ' then e would give two characters and not 0xE9.
        bool d;
        plain_char(l, *dead_vk, (*dead_mods & 1) != 0, false, &d);
        if (d) return true;
      }
    }
  }
  // An accent that only a dead key types: the dead key, then Space.
  if (direct(ch, dead_vk, dead_mods, true)) {
    *vk = VK_SPACE;
    *mods = 0;
    return true;
  }
  *dead_vk = 0;
  return false;
}

}  // namespace win::user

namespace win {
using namespace win::user;

// The characters are posted with the key message's own lParam. A failed composition such as ' then
// x posts two messages, in typing order. A dead key also returns TRUE, although no character is
// typed yet.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  bool sys = msg->message == WM_SYSKEYDOWN;
  unsigned char out[2] = {0, 0};
  // Uses the key state that goes with the messages taken from the queue, not the asynchronous one,
  // so keys pressed since then do not change the character.
  int n = key_to_chars(static_cast<UINT>(msg->wParam), sync_keys(), sys, out);
  if (n == 0) return FALSE;
  if (n < 0) {
    PostMessageA(msg->hwnd, sys ? WM_SYSDEADCHAR : WM_DEADCHAR, out[0], msg->lParam);
    return TRUE;
  }
  for (int i = 0; i < n; ++i) PostMessageA(msg->hwnd, sys ? WM_SYSCHAR : WM_CHAR, out[i], msg->lParam);
  return TRUE;
}

// Bit 0x8000 of the scan code marks a release, which types nothing and leaves the pending accent
// as it is. Two characters are packed with the first in the low byte: ' then x gives 0x7827. For a
// dead key the result is -1 and the word holds the accent.
int ToAscii(UINT vk, UINT scan, const BYTE* state, WORD* out, UINT) {
  if (!state || !out || (scan & 0x8000)) return 0;
  unsigned char c[2] = {0, 0};
  int n = key_to_chars(vk, state, false, c);
  if (n == 0) return 0;
  *out = static_cast<WORD>(c[0] | (n == 2 ? c[1] << 8 : 0));
  return n;
}

// The low byte is the key, the high byte the modifiers: 1 Shift, 2 Ctrl, 4 Alt. So 'A' gives
// 0x141, and 0xE9 on "us-intl" gives 0x645. Unlike char_to_keys, dead keys are not told apart: '~'
// is reported as Shift+VK_OEM_3 there as well.
SHORT VkKeyScanA(CHAR ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  const Layout* l = current_layout();
  if (c >= 'a' && c <= 'z') return static_cast<SHORT>(c - 32);
  if (c >= 'A' && c <= 'Z') return static_cast<SHORT>(0x100 | c);
  for (size_t i = 0; i < l->count; ++i) {
    if (l->keys[i].normal == c) return static_cast<SHORT>(l->keys[i].vk);
    if (l->keys[i].shifted == c) return static_cast<SHORT>(0x100 | l->keys[i].vk);
  }
  if (l->has_altgr)
    for (size_t i = 0; i < l->count; ++i) {
      if (l->keys[i].altgr == c) return static_cast<SHORT>(0x600 | l->keys[i].vk);
      if (l->keys[i].altgr_shifted == c) return static_cast<SHORT>(0x700 | l->keys[i].vk);
    }
  switch (c) {
    case '\r':
      return VK_RETURN;
    case '\t':
      return VK_TAB;
    case 8:
      return VK_BACK;
    case 27:
      return VK_ESCAPE;
    default:
      break;
  }
  if (c >= 1 && c <= 26) return static_cast<SHORT>(0x200 | ('A' + c - 1));
  return -1;
}

UINT MapVirtualKeyA(UINT code, UINT type) {
  switch (type) {
    case MAPVK_VK_TO_VSC:
      return scan_code_of(code, nullptr);
    case MAPVK_VSC_TO_VK:
      return vk_of_scan(code & 0xFF, false, false);
    case MAPVK_VSC_TO_VK_EX:
      // A high byte of 0xE0 marks an extended key: 0xE01D is looked up as scan code 0x1D with the
      // extended flag.
      return vk_of_scan(code & 0xFF, (code & 0xFF00) == 0xE000, true);
    case MAPVK_VK_TO_CHAR: {
      // Letters are answered here in upper case, as plain_char without Shift would give lower
      // case.
      if (code >= 'A' && code <= 'Z') return code;
      bool dead = false;
      unsigned char c = plain_char(current_layout(), code, false, false, &dead);
      // The top bit marks a dead key: VK_OEM_7 gives 0x80000027 on "us-intl" and 0x27 on "us".
      return c | (dead ? 0x80000000u : 0);
    }
    default:
      return 0;
  }
}

int GetKeyNameTextA(LONG lparam, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // The layout of a key message's lParam: the scan code in bits 16 to 23, the extended flag in bit
  // 24.
  UINT scan = (static_cast<uint32_t>(lparam) >> 16) & 0xFF;
  bool ext = (static_cast<uint32_t>(lparam) >> 24) & 1;
  // Asks for the specific key, since the table below lists VK_LSHIFT and VK_RSHIFT but not
  // VK_SHIFT.
  UINT vk = vk_of_scan(scan, ext, true);
  std::string name;
  struct Name {
    UINT vk;
    const char* text;
  };
  static constexpr Name names[] = {
      {VK_ESCAPE, "Esc"},       {VK_BACK, "Backspace"},
      {VK_TAB, "Tab"},          {VK_RETURN, "Enter"},
      {VK_LCONTROL, "Ctrl"},    {VK_RCONTROL, "Right Ctrl"},
      {VK_LSHIFT, "Shift"},     {VK_RSHIFT, "Right Shift"},
      {VK_LMENU, "Alt"},        {VK_RMENU, "Right Alt"},
      {VK_SPACE, "Space"},      {VK_CAPITAL, "Caps Lock"},
      {VK_NUMLOCK, "Num Lock"}, {VK_SCROLL, "Scroll Lock"},
      {VK_HOME, "Home"},        {VK_UP, "Up"},
      {VK_PRIOR, "Page Up"},    {VK_LEFT, "Left"},
      {VK_RIGHT, "Right"},      {VK_END, "End"},
      {VK_DOWN, "Down"},        {VK_NEXT, "Page Down"},
      {VK_INSERT, "Insert"},    {VK_DELETE, "Delete"},
      {VK_MULTIPLY, "Num *"},   {VK_SUBTRACT, "Num -"},
      {VK_ADD, "Num +"},        {VK_DIVIDE, "Num /"},
      {VK_DECIMAL, "Num Del"},  {VK_CLEAR, "Num 5"},
  };
  for (const Name& n : names)
    if (n.vk == vk) name = n.text;
  if (name.empty() && vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    static constexpr const char* pad[] = {"Num 0", "Num 1", "Num 2", "Num 3", "Num 4",
                                          "Num 5", "Num 6", "Num 7", "Num 8", "Num 9"};
    name = pad[vk - VK_NUMPAD0];
    if (ext) name.clear();
  }
  if (name.empty() && vk >= VK_F1 && vk <= VK_F24) name = "F" + std::to_string(vk - VK_F1 + 1);
  // Last resort: the character the key types without Shift, letters in upper case, so the name
  // follows the current layout. Control characters and the space are left out, having no visible
  // form.
  if (name.empty() && vk) {
    bool dead = false;
    unsigned char c = plain_char(current_layout(), vk, false, false, &dead);
    if (c > ' ') name = std::string(1, static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c));
  }
  return static_cast<int>(copy_out(name, buffer, static_cast<DWORD>(size)));
}

namespace test {

// A null or unknown name gives false and changes neither the layout nor the pending accent.
bool set_keyboard_layout(const char* name) {
  const Layout* l = layout_by_name(name);
  if (!l) return false;
  set_layout(l);
  return true;
}

}  // namespace test

}  // namespace win
