// Key codes and key names: the name tables, parsing and formatting, key
// codes from virtual keys and key messages, key state, translation between
// the platforms' key codes, and the folder-listing order.
#include "engine/keynames.h"

#include <cstring>
#include <string>
#include <string_view>

#include "engine/exkernel.h"
#include "frame/fs2_w.h"
#include "frame/fsp.h"
#include "frame/str.h"
#include "win/user.h"

namespace {

// Offsets of the names in the string table.
constexpr int kShiftName = 0;
constexpr int kAltName = 2;
constexpr int kFunctionName = 3;
constexpr int kCtrlName = 26;

struct NameBit {
  int offset;
  KeyCode bit;
};
// Modifier prefixes in the order they are tried.
constexpr NameBit kModifiers[] = {
    {kCtrlName, KEY_CTRL}, {kAltName, KEY_ALT}, {kShiftName, KEY_SHIFT}, {24, KEY_CTRL},  // Cmd
    {1, KEY_ALT},                                                                         // Opt
    {27, KEY_CTRL},                                                                       // Control
};

// Named keys; where two share a code the first gives its name.
constexpr NameBit kNamedKeys[] = {
    {4, 0x8},      {5, 0x9},      {6, 0xC},      {10, 0x1001B}, {11, 0x10021}, {12, 0x10022}, {13, 0x10023},
    {14, 0x10024}, {15, 0x10025}, {16, 0x10027}, {17, 0x10026}, {18, 0x10028}, {20, 0x1002D}, {21, 0x1002E},
    {22, 0x101},   {7, 0xD},      {25, 0xD},     {8, 0x30013},  {23, 0x10013}, {19, 0x3002A}, {9, 0x1002A},
};

constexpr KeyCode kFirstFunctionKey = 0x10070;  // F1; F16 is 0x1007F
constexpr KeyCode kKeyPart = 0x1FFFF;           // the key without its modifiers

std::string key_text(int offset) {
  char buffer[32];
  str_load_resource(buffer, sizeof buffer, KEY_NAME_TEXT, offset);
  return buffer;
}

std::string upper_text(std::string text) {
  str_upper(text.data());
  return text;
}

// The byte as the system's upper-case conversion maps it.
unsigned char upper_byte(unsigned char c) {
  char b[2] = {static_cast<char>(c), '\0'};
  str_upper(b);
  return static_cast<unsigned char>(b[0]);
}
unsigned char lower_byte(unsigned char c) {
  char b[2] = {static_cast<char>(c), '\0'};
  str_lower(b);
  return static_cast<unsigned char>(b[0]);
}
bool is_letter(unsigned char c) {
  return upper_byte(c) != lower_byte(c);
}

// The text into out and the answer, or 0 (and the empty text) when it does
// not fit.
int put_text(const std::string& text, char* out, int size, int answer = 1) {
  if (!out || size < 1) return 0;
  if (text.size() + 1 > static_cast<size_t>(size)) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return answer;
}

// The character the keyboard layout types with the key, with or without
// Shift; 0 when none does.
unsigned char layout_character(uint32_t vk, bool shift) {
  const int wanted = static_cast<int>(vk) | (shift ? 0x100 : 0);
  for (int c = 32; c < 256; ++c) {
    if (c == 127) continue;
    const int found = win::VkKeyScanA(static_cast<char>(c));
    if (found != -1 && (found & 0x7FF) == wanted) return static_cast<unsigned char>(c);
  }
  return 0;
}

// Pairs of {the other platform's code, this platform's code}; a lookup takes
// the first pair whose source side matches.
constexpr KeyCode kPlatformKeys[][2] = {
    {0x10033, 0x8},     {0x10030, 0x9},     {0x10024, 0xD},     {0x10047, 0xC},     {0x7F, 0x7F},
    {0x10038, 0x10010}, {0x1003B, 0x10011}, {0x10047, 0x10090}, {0x10039, 0x10014}, {0x10037, 0x1005F},
    {0x1003A, 0x10012}, {0x1007B, 0x10025}, {0x1007C, 0x10027}, {0x1007E, 0x10026}, {0x1007D, 0x10028},
    {0x10073, 0x10024}, {0x10077, 0x10023}, {0x10074, 0x10021}, {0x10079, 0x10022}, {0x10072, 0x1002D},
    {0x10075, 0x1002E}, {0x30071, 0x10013}, {0x10035, 0x1001B}, {0x30069, 0x1002A}, {0x1007A, 0x10070},
    {0x10078, 0x10071}, {0x10063, 0x10072}, {0x10076, 0x10073}, {0x10060, 0x10074}, {0x10061, 0x10075},
    {0x10062, 0x10076}, {0x10064, 0x10077}, {0x10065, 0x10078}, {0x1006D, 0x10079}, {0x10067, 0x1007A},
    {0x1006F, 0x1007B}, {0x10069, 0x1007C}, {0x1006B, 0x1007D}, {0x10071, 0x1007E}, {0x1004C, 0xD},
    {0x10072, 0x101},   {0x10035, 0x1001B},
};

}  // namespace

KeyCode key_named_code(const char* upper_name) {
  if (!upper_name || !*upper_name) return 0;
  for (const NameBit& key : kNamedKeys) {
    const std::string name = upper_text(key_text(key.offset));
    if (!name.empty() && name == upper_name) return key.bit;
  }
  const std::string f = upper_text(key_text(kFunctionName));
  if (f.empty() || !std::string_view(upper_name).starts_with(f)) return 0;
  const char* digits = upper_name + f.size();
  const size_t n = std::strlen(digits);
  if (n < 1 || n > 2 || digits[0] == '0') return 0;
  int number = 0;
  for (size_t i = 0; i < n; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return 0;
    number = number * 10 + (digits[i] - '0');
  }
  if (number > 16) return 0;
  return kFirstFunctionKey + static_cast<KeyCode>(number - 1);
}

KeyCode key_parse_name(const char* text) {
  if (!text || !*text) return 0;
  // Names are matched upper-cased; a character is taken as it was written.
  const std::string written = text;
  const std::string up = upper_text(written);
  KeyCode bits = 0;
  size_t pos = 0;
  for (bool matched = true; matched;) {
    matched = false;
    for (const NameBit& m : kModifiers) {
      const std::string name = upper_text(key_text(m.offset));
      if (!name.empty() && up.compare(pos, name.size(), name) == 0) {
        bits |= m.bit;
        pos += name.size();
        matched = true;
        break;
      }
    }
  }
  const size_t rest = up.size() - pos;
  if (rest == 1) {
    auto c = static_cast<unsigned char>(written[pos]);
    if (bits & (KEY_CTRL | KEY_ALT)) c = upper_byte(c);
    return c | bits;
  }
  if (rest == 2 && str_double_byte() && !str_is_single_byte(written.c_str() + pos)) {
    return static_cast<unsigned char>(written[pos]) |
           static_cast<KeyCode>(static_cast<unsigned char>(written[pos + 1])) << 8;
  }
  const KeyCode named = key_named_code(up.c_str() + pos);
  return named ? named | bits : 0;
}

KeyCode key_name_to_code(const char* text) {
  return key_parse_name(text);
}

int key_base_name(int options, KeyCode code, char* out, int size) {
  if (out && size > 0) out[0] = '\0';
  if (code == KEY_ANY) return put_text("?", out, size);
  const KeyCode key = code & kKeyPart;
  for (const NameBit& named : kNamedKeys) {
    if (key == named.bit) return put_text(key_text(named.offset), out, size);
    // Keys whose own code holds Shift: the name already shows it.
    if ((code & KEY_SHIFT) && (key | KEY_SHIFT) == named.bit)
      return put_text(key_text(named.offset), out, size, 3);
  }
  if (key >= kFirstFunctionKey && key <= kFirstFunctionKey + 15)
    return put_text(key_text(kFunctionName) + std::to_string(key - kFirstFunctionKey + 1), out, size);
  if (key & KEY_VIRTUAL) return 0;
  const KeyCode c = key & 0xFFFF;
  const bool printable = (c >= 32 && c < 127) || (str_japanese_mode() && c >= 160 && c <= 223);
  if (printable) {
    auto ch = static_cast<unsigned char>(c);
    if ((options & KEY_NAME_JOINED) && c < 128 && ch != upper_byte(ch)) ch = upper_byte(ch);
    return put_text(std::string(1, static_cast<char>(ch)), out, size, 3);
  }
  if ((options & KEY_NAME_RAW) && c >= 128 && c < 256 && !str_double_byte())
    return put_text(std::string(1, static_cast<char>(c)), out, size, 7);
  return 0;
}

int key_format_name(int options, KeyCode code, char* out, int size) {
  if (out && size > 0) out[0] = '\0';
  char base[64];
  const int answer = key_base_name(options, code, base, sizeof base);
  if (!answer) return 0;
  const std::string separator = (options & KEY_NAME_JOINED) ? "+" : "";
  std::string text;
  if (code & KEY_CTRL) text += key_text(kCtrlName) + separator;
  if (code & KEY_ALT) text += key_text(kAltName) + separator;
  if ((code & KEY_SHIFT) && answer != 3) text += key_text(kShiftName) + separator;
  return put_text(text + base, out, size);
}

KeyCode key_from_virtual(uint32_t vk, KeyCode flags) {
  flags &= KEY_MODIFIER_BITS;
  if (vk >= 8 && vk <= 13) return vk | flags;
  if (vk == 32) return ' ' | flags;
  if (vk >= 96 && vk <= 105) return ('0' + (vk - 96)) | flags;
  switch (vk) {
    case 106:
      return '*' | flags;
    case 107:
      return '+' | flags;
    case 109:
      return '-' | flags;
    case 110:
      return '.' | flags;
    case 111:
      return '/' | flags;
    default:
      break;
  }
  if (vk < 48 || key_is_control(vk)) return vk | KEY_VIRTUAL | flags;
  unsigned char c = layout_character(vk, (flags & KEY_SHIFT) != 0);
  if (c == 0) return 0;
  if ((flags & KEY_CAPS_LOCK) && is_letter(c)) c = c == upper_byte(c) ? lower_byte(c) : upper_byte(c);
  // Ctrl and Alt keys are named by their capitals, whatever Caps Lock says.
  if (flags & (KEY_CTRL | KEY_ALT)) c = upper_byte(c);
  return c | flags;
}

KeyCode key_modifiers() {
  KeyCode m = 0;
  if (win::GetKeyState(win::VK_SHIFT) < 0) m |= KEY_SHIFT;
  if (win::GetKeyState(win::VK_CONTROL) < 0) m |= KEY_CTRL;
  if (win::GetKeyState(win::VK_MENU) < 0) m |= KEY_ALT;
  if (win::GetKeyState(win::VK_CAPITAL) & 1) m |= KEY_CAPS_LOCK;
  return m;
}

int key_event_from_message(uint32_t message, win::WPARAM key, win::LPARAM key_data, ExKeyEvent* event) {
  if (!event) return 0;
  const auto vk = static_cast<uint32_t>(key) & 0xFFu;
  int32_t repeat = 0, character = 0;
  switch (message) {
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN:
      event->kind = 1;
      event->flags = static_cast<int32_t>(key_from_virtual(vk, key_modifiers()));
      repeat = static_cast<int32_t>((static_cast<uint64_t>(key_data) >> 30) & 1);
      break;
    case win::WM_KEYUP:
    case win::WM_SYSKEYUP:
      event->kind = 0;
      event->flags = static_cast<int32_t>(key_from_virtual(vk, 0));
      break;
    case win::WM_CHAR:
    case win::WM_SYSCHAR:
      event->kind = 2;
      character = static_cast<int32_t>(key & 0xFFFF);
      event->flags = character;
      break;
    default:
      return 0;
  }
  std::memcpy(event->data, &repeat, 4);
  std::memcpy(event->data + 4, &character, 4);
  return 1;
}

int key_is_down(KeyCode code) {
  if ((code & kKeyPart) == (KEY_VIRTUAL | win::VK_CAPITAL)) return win::GetKeyState(win::VK_CAPITAL) & 1;
  const KeyCode vk = code & 0xFFFF;
  if (vk == 0 || vk > 255) return 0;
  return (win::GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) != 0;
}

int key_is_modifier(KeyCode code) {
  switch (code & kKeyPart) {
    case KEY_VIRTUAL | win::VK_SHIFT:
    case KEY_VIRTUAL | win::VK_CONTROL:
    case KEY_VIRTUAL | win::VK_MENU:
    case KEY_VIRTUAL | win::VK_CAPITAL:
    case KEY_VIRTUAL | win::VK_NUMLOCK:
      return 1;
    default:
      return 0;
  }
}

int key_is_control(uint32_t vk) {
  return vk <= 47 || (vk >= 112 && vk <= 127) || vk == 144;
}

KeyCode key_strip_char(KeyCode code) {
  return (code & KEY_VIRTUAL) ? code & ~0xFFu : code;
}

int key_codes_equal(KeyCode a, KeyCode b) {
  const auto letter = [](KeyCode c) -> unsigned char {
    if ((c & KEY_VIRTUAL) || (c & 0xFFFF) > 255) return 0;
    const auto ch = static_cast<unsigned char>(c);
    return is_letter(ch) ? upper_byte(ch) : 0;
  };
  const unsigned char la = letter(a), lb = letter(b);
  if (la && lb) return la == lb && (a & ~0xFFFFu) == (b & ~0xFFFFu);
  return a == b;
}

KeyCode key_translate(KeyCode code, int from, int to) {
  const auto known = [](int p) { return p == KEY_PLATFORM_THIS || p == KEY_PLATFORM_OTHER; };
  if (from == to || !known(from) || !known(to)) return code;
  const int source = from == KEY_PLATFORM_OTHER ? 0 : 1;
  for (const auto& pair : kPlatformKeys)
    if (pair[source] == code) return pair[1 - source];
  // A key held with modifiers keeps them: both platforms write them alike.
  const KeyCode key = code & kKeyPart;
  if (key == code) return code;
  for (const auto& pair : kPlatformKeys)
    if (pair[source] == key) return pair[1 - source] | (code & ~kKeyPart);
  return code;
}

int ks_compare_folder_entries(const FilePathBase* a, const FilePathBase* b) {
  if (!a || !b) return 0;
  const int ka = file_kind_from_extension(a), kb = file_kind_from_extension(b);
  if (ka != kb) return ka < kb ? -1 : 1;
  char na[262] = "", nb[262] = "";
  a->GetName(na, sizeof na);
  b->GetName(nb, sizeof nb);
  return str_compare(na, nb);
}
