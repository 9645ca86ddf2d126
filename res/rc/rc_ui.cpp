// The window kinds: accelerator tables, menus, icons and cursors.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "res/rc/rc.h"

namespace q5rc {
namespace {

// Flag bits of an accelerator entry. Virtual-key entries carry kAccVirtKey; character entries
// leave it out. kAccLast is not a user option: it marks the final entry of a table.
constexpr uint32_t kAccVirtKey = 0x01;
constexpr uint32_t kAccNoInvert = 0x02;
constexpr uint32_t kAccShift = 0x04;
constexpr uint32_t kAccControl = 0x08;
constexpr uint32_t kAccAlt = 0x10;
constexpr uint32_t kAccLast = 0x80;

// Flag bits of a menu item. kMenuPopup decides the layout of the stored item, and kMenuEnd marks
// the last item at its level. Both are set by the code, not by a flag word in the source.
constexpr uint32_t kMenuGrayed = 0x01;
constexpr uint32_t kMenuDisabled = 0x02;
constexpr uint32_t kMenuChecked = 0x08;
constexpr uint32_t kMenuPopup = 0x10;
constexpr uint32_t kMenuBarBreak = 0x20;
constexpr uint32_t kMenuBreak = 0x40;
constexpr uint32_t kMenuEnd = 0x80;
constexpr uint32_t kMenuSeparator = 0x800;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Windows virtual-key codes of the keys an accelerator may name.
int virtual_key(std::string_view name) {
  static const std::map<std::string, int> kKeys = {
      {"backspace", 0x08}, {"tab", 0x09},        {"clear", 0x0C},    {"enter", 0x0D}, {"return", 0x0D},
      {"pause", 0x13},     {"esc", 0x1B},        {"escape", 0x1B},   {"space", 0x20}, {"pgup", 0x21},
      {"pageup", 0x21},    {"pgdn", 0x22},       {"pagedown", 0x22}, {"end", 0x23},   {"home", 0x24},
      {"left", 0x25},      {"leftarrow", 0x25},  {"ltarrow", 0x25},  {"up", 0x26},    {"uparrow", 0x26},
      {"right", 0x27},     {"rightarrow", 0x27}, {"rtarrow", 0x27},  {"down", 0x28},  {"downarrow", 0x28},
      {"dnarrow", 0x28},   {"ins", 0x2D},        {"insert", 0x2D},   {"del", 0x2E},   {"delete", 0x2E},
      {"help", 0x2F},      {"num*", 0x6A},       {"num+", 0x6B},     {"num-", 0x6D},  {"num.", 0x6E},
      {"num/", 0x6F},      {"plus", 0xBB},       {";", 0xBA},        {"=", 0xBB},     {",", 0xBC},
      {"-", 0xBD},         {".", 0xBE},          {"/", 0xBF},        {"`", 0xC0},     {"[", 0xDB},
      {"\\", 0xDC},        {"]", 0xDD},          {"'", 0xDE},
  };
  // Names are compared in lower case, so the keys of the table above must be lower case as well.
  std::string n = lower(name);
  // The virtual-key codes of letters and digits are their ASCII codes, with letters in upper case:
  // k gives 0x4B.
  if (n.size() == 1 && ((n[0] >= 'a' && n[0] <= 'z') || (n[0] >= '0' && n[0] <= '9')))
    return std::toupper(static_cast<unsigned char>(n[0]));
  // The digits of the number pad run from 0x60, so num7 gives 0x67.
  if (n.size() == 4 && n.compare(0, 3, "num") == 0 && n[3] >= '0' && n[3] <= '9') return 0x60 + (n[3] - '0');
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f' && std::isdigit(static_cast<unsigned char>(n[1]))) {
    int f = std::stoi(n.substr(1));
    // F1 is 0x70, so f5 gives 0x74. Turning the number back into text refuses forms that stoi
    // would let through, such as f05 or f1a. Since n[1] is a digit and at most two characters are
    // passed, stoi can't throw.
    if (f >= 1 && f <= 24 && std::to_string(f) == n.substr(1)) return 0x6F + f;
  }
  if (n.size() > 2 && n.compare(0, 2, "0x") == 0) {
    int v = 0;
    for (size_t i = 2; i < n.size(); ++i) {
      int d = std::isdigit(static_cast<unsigned char>(n[i])) ? n[i] - '0'
              : (n[i] >= 'a' && n[i] <= 'f')                 ? n[i] - 'a' + 10
                                                             : -1;
      // Testing v before the multiplication stops long inputs early and keeps v far from overflow.
      // The final range is 1 to 0xFE, so 0xC0 gives 192 while 0x0 and 0xFF are refused.
      if (d < 0 || v > 0xFF) return -1;
      v = v * 16 + d;
    }
    return v >= 1 && v <= 0xFE ? v : -1;
  }
  auto it = kKeys.find(n);
  return it == kKeys.end() ? -1 : it->second;
}

// "Ctrl+Shift+K": the modifiers and the key, split at '+' (a trailing "++"
// names the '+' key itself, the same key as '=').
void parse_key(const Token& token, int line, uint32_t& flags, uint32_t& key) {
  // A quoted character is matched as a character and not as a key, so it takes no modifiers and no
  // kAccVirtKey. The text is already in code page 1252, where an accented letter such as é is one
  // byte and passes the length test.
  if (token.kind == Token::kText) {
    if (token.text.size() != 1 || token.text[0] == 0)
      throw SourceError(line, "a character accelerator is one quoted character");
    flags = 0;
    key = static_cast<unsigned char>(token.text[0]);
    return;
  }
  std::string t = token.text;
  flags = kAccVirtKey;
  std::string keyname;
  // Has to be tested before the general split, which would find an empty key name after the last
  // '+'. For Ctrl++ both signs are cut off, leaving Ctrl as the modifiers and plus as the key.
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, "++") == 0) {
    keyname = "plus";
    t.resize(t.size() - 2);
  } else if (t == "+") {
    keyname = "plus";
    t.clear();
  } else {
    // The part after the last '+' is the key and the part before it holds the modifiers.
    // Ctrl+Shift+K splits into K and Ctrl+Shift, which gives flags 0x01 | 0x08 | 0x04 = 0x0D and
    // key 0x4B.
    size_t plus = t.rfind('+');
    keyname = plus == std::string::npos ? t : t.substr(plus + 1);
    t = plus == std::string::npos ? "" : t.substr(0, plus);
  }
  size_t pos = 0;
  while (pos < t.size()) {
    size_t next = t.find('+', pos);
    if (next == std::string::npos) next = t.size();
    std::string mod = lower(t.substr(pos, next - pos));
    uint32_t bit = mod == "ctrl" || mod == "control" ? kAccControl
                   : mod == "shift"                  ? kAccShift
                   : mod == "alt"                    ? kAccAlt
                                                     : 0;
    if (bit == 0) throw SourceError(line, "'" + mod + "' is not Ctrl, Shift or Alt");
    // Compares bits and not words, so Ctrl+Control+K is caught as well.
    if (flags & bit) throw SourceError(line, "'" + mod + "' is given twice");
    flags |= bit;
    pos = next + 1;
  }
  int vk = virtual_key(keyname);
  if (vk < 0) throw SourceError(line, "'" + keyname + "' is not a key name");
  key = static_cast<uint32_t>(vk);
}

// One node of the menu tree. The id stays 0 for separators and pop-ups, and `items` is filled for
// pop-ups alone.
struct MenuItem {
  uint32_t flags = 0;
  uint32_t id = 0;
  std::string text;
  std::vector<MenuItem> items;  // of a pop-up
};

uint32_t item_flags(const Line& l, size_t from) {
  static const struct {
    const char* word;
    uint32_t bit;
  } kFlags[] = {{"grayed", kMenuGrayed},
                {"disabled", kMenuDisabled},
                {"checked", kMenuChecked},
                {"menubreak", kMenuBreak},
                {"menubarbreak", kMenuBarBreak}};
  uint32_t flags = 0;
  for (size_t k = from; k < l.tokens.size(); ++k) {
    // Zero can stand for "no match" because none of the flags in the table is zero. Giving the
    // same flag twice has no further effect.
    uint32_t bit = 0;
    for (const auto& f : kFlags)
      if (l.tokens[k].is_word(f.word)) bit = f.bit;
    if (bit == 0) throw SourceError(l.number, "'" + l.tokens[k].text + "' is not a menu item flag");
    flags |= bit;
  }
  return flags;
}

// Builds the items of one level and calls itself for the body of each pop-up. `ids` maps a command
// to the line that first used it. It is shared by all levels, so a command must be unique in the
// whole menu and not just within its pop-up.
std::vector<MenuItem> parse_menu_items(const std::vector<Line>& lines, std::map<uint32_t, int>& ids) {
  std::vector<MenuItem> items;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const Token& what = l.tokens[0];
    MenuItem item;
    if (what.is_word("separator")) {
      if (l.tokens.size() != 1) throw SourceError(l.number, "nothing may follow 'separator'");
      // A separator keeps the id 0 and the empty text, but it is still written with the same
      // fields as a normal item.
      item.flags = kMenuSeparator;
    } else if (what.is_word("item")) {
      if (l.tokens.size() < 3 || l.tokens[1].kind != Token::kText)
        throw SourceError(l.number, "expected 'item \"TEXT\" ID [flags]'");
      item.text = l.tokens[1].text;
      item.id = static_cast<uint32_t>(parse_number(l.tokens[2], l.number, 1, 65535));
      item.flags = item_flags(l, 3);
      // emplace leaves an existing entry as it is, so on a duplicate `at` refers to the first use
      // and the message can name that line.
      auto [at, fresh] = ids.emplace(item.id, l.number);
      if (!fresh)
        throw SourceError(l.number, "command " + std::to_string(item.id) + " is already used at line " +
                                        std::to_string(at->second));
    } else if (what.is_word("popup")) {
      if (l.tokens.size() < 2 || l.tokens[1].kind != Token::kText)
        throw SourceError(l.number, "expected 'popup \"TEXT\" [flags]'");
      item.text = l.tokens[1].text;
      item.flags = item_flags(l, 2) | kMenuPopup;
      // Passing "popup" as the nested word makes block_body skip the 'end' lines of inner pop-ups.
      // It moves i to this pop-up's own 'end', while `l` still refers to the popup line.
      std::vector<Line> body = block_body(lines, i, "the pop-up", "popup");
      // An empty pop-up would have no item to carry kMenuEnd, so its level could not be closed in
      // the stored data.
      if (body.empty()) throw SourceError(l.number, "a pop-up needs at least one item");
      item.items = parse_menu_items(body, ids);
    } else {
      throw SourceError(l.number, "expected item, separator, popup or end, not '" + what.text + "'");
    }
    if (item.text.find('\0') != std::string::npos)
      throw SourceError(l.number, "a menu text may not hold NUL");
    items.push_back(std::move(item));
  }
  return items;
}

// Writes the tree depth first, with the items of a pop-up straight after its text. There are no
// counts or lengths, so kMenuEnd on the last item of a level is the one sign that the level ends.
// A menu holding just popup "F" with item "A" 5 gives 90 00 46 00, then 80 00 05 00 41 00.
void put_menu_items(std::vector<unsigned char>& out, const std::vector<MenuItem>& items) {
  for (size_t k = 0; k < items.size(); ++k) {
    const MenuItem& item = items[k];
    uint32_t flags = item.flags | (k + 1 == items.size() ? kMenuEnd : 0);
    put_u16(out, flags);
    // A pop-up has no id field. Writing one would shift its text and everything after it.
    if (!(flags & kMenuPopup)) put_u16(out, item.id);
    put_text(out, item.text, true);
    if (flags & kMenuPopup) put_menu_items(out, item.items);
  }
}

// Returns the colour as 0xRRGGBBAA. `none` gives 0, a pixel with zero alpha, and is tested before
// the length check that would refuse its four letters.
uint32_t parse_color(const Token& t, int line) {
  if (t.is_word("none")) return 0;
  auto bad = [&] { return SourceError(line, "a colour is RRGGBB, RRGGBBAA or none, not '" + t.text + "'"); };
  if (t.kind != Token::kWord || (t.text.size() != 6 && t.text.size() != 8)) throw bad();
  uint32_t v = 0;
  for (char c : t.text) {
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                        : -1;
    if (d < 0) throw bad();
    v = v * 16 + static_cast<uint32_t>(d);
  }
  // Six digits mean full opacity: FF8000 becomes 0xFF8000FF. Eight digits already hold the alpha
  // and fill the 32 bits exactly.
  return t.text.size() == 6 ? (v << 8) | 0xFF : v;  // RRGGBBAA
}

}  // namespace

// accelerators: blocks
//   accelerators ID
//     KEY COMMAND [noinvert]
//   end
// KEY is modifiers and a key joined by '+', for example Ctrl+Shift+S, Del,
// F1, Ctrl+UpArrow, Ctrl+[ or Ctrl+0xC0 (a virtual-key code), or a quoted
// character for a character accelerator.
void parse_accelerators(const std::vector<Line>& lines, const Sink& out) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& head = lines[i];
    if (!head.tokens[0].is_word("accelerators") || head.tokens.size() != 2)
      throw SourceError(head.number, "expected 'accelerators ID'");
    Resource r;
    r.key.type = kTypeAccelerator;
    r.line = head.number;
    parse_id(head.tokens[1], head.number, r.key);
    std::vector<Line> body = block_body(lines, i, "the accelerator table");
    // Without entries nothing could carry kAccLast, the mark that ends the table.
    if (body.empty()) throw SourceError(head.number, "the accelerator table is empty");
    std::map<std::pair<uint32_t, uint32_t>, int> seen;
    for (size_t k = 0; k < body.size(); ++k) {
      const Line& l = body[k];
      if (l.tokens.size() < 2 || l.tokens.size() > 3)
        throw SourceError(l.number, "expected 'KEY COMMAND [noinvert]'");
      uint32_t flags = 0, key = 0;
      parse_key(l.tokens[0], l.number, flags, key);
      // Command 0 is accepted here, unlike in a menu, where the ids start at 1.
      uint32_t cmd = static_cast<uint32_t>(parse_number(l.tokens[1], l.number, 0, 65535));
      if (l.tokens.size() == 3) {
        if (!l.tokens[2].is_word("noinvert"))
          throw SourceError(l.number, "'" + l.tokens[2].text + "' is not noinvert");
        flags |= kAccNoInvert;
      }
      // noinvert is left out of the comparison, so the same key with and without it is a
      // duplicate. Two spellings of one key also collide: Ctrl+= and Ctrl++ are both Ctrl with
      // 0xBB. The quoted character "K" and the key K don't collide, as kAccVirtKey differs.
      auto [at, fresh] = seen.emplace(std::make_pair(flags & ~kAccNoInvert, key), l.number);
      if (!fresh)
        throw SourceError(l.number, "this key is already given at line " + std::to_string(at->second));
      // An entry is eight bytes: flags, key, command and a zero word. Ctrl+Shift+K with command
      // 100 as the last entry has flags 0x0D | 0x80 and is stored as 8D 00 4B 00 64 00 00 00.
      put_u16(r.data, flags | (k + 1 == body.size() ? kAccLast : 0));
      put_u16(r.data, key);
      put_u16(r.data, cmd);
      put_u16(r.data, 0);
    }
    out(std::move(r));
  }
}

// menus: blocks
//   menu ID
//     popup "TEXT" [flags]
//       item "TEXT" COMMAND [flags]
//       separator
//       popup ... end
//     end
//   end
// flags: grayed, disabled, checked, menubreak, menubarbreak. Each command id
// appears once in a menu.
void parse_menus(const std::vector<Line>& lines, const Sink& out) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& head = lines[i];
    if (!head.tokens[0].is_word("menu") || head.tokens.size() != 2)
      throw SourceError(head.number, "expected 'menu ID'");
    Resource r;
    r.key.type = kTypeMenu;
    r.line = head.number;
    parse_id(head.tokens[1], head.number, r.key);
    // The nested word is needed here too, or the 'end' of the first pop-up would close the menu.
    std::vector<Line> body = block_body(lines, i, "the menu", "popup");
    if (body.empty()) throw SourceError(head.number, "the menu is empty");
    // A new map for each menu, so two menus may use the same command.
    std::map<uint32_t, int> ids;
    std::vector<MenuItem> items = parse_menu_items(body, ids);
    // Two zero words come before the items, which puts the flags of the first item at offset 4.
    put_u16(r.data, 0);
    put_u16(r.data, 0);
    put_menu_items(r.data, items);
    out(std::move(r));
  }
}

// icons and cursors: blocks
//   icon ID | cursor ID
//     color C RRGGBB|RRGGBBAA|none     (C: one character standing for the colour, not # | or ")
//     hotspot X Y                      (cursors only; the point of the pointer, 0 0 by default)
//     |ROW|                            (one line per row of pixels, top first)
//   end
// An icon is {u16 width, u16 height, BGRA pixels}; a cursor has its hot
// spot (u16 x, u16 y) after the size.
namespace {

// Reads both kinds of picture; `cursor` decides the head word, the resource type, whether a
// hotspot line is accepted and whether the hot spot is stored. Colours and rows are just collected
// while the block is read and are matched up afterwards, so a colour may be defined below the rows
// that use it.
void parse_pictures(const std::vector<Line>& lines, const Sink& out, bool cursor) {
  const char* kind = cursor ? "cursor" : "icon";
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& head = lines[i];
    if (!head.tokens[0].is_word(kind) || head.tokens.size() != 2)
      throw SourceError(head.number, std::string("expected '") + kind + " ID'");
    Resource r;
    r.key.type = cursor ? kTypeGroupCursor : kTypeGroupIcon;
    r.line = head.number;
    parse_id(head.tokens[1], head.number, r.key);
    std::map<char, uint32_t> colors;
    std::vector<std::pair<int, std::string>> rows;
    int hot_x = 0, hot_y = 0, hot_line = 0;
    for (const Line& l : block_body(lines, i, std::string("the ") + kind)) {
      const Token& what = l.tokens[0];
      if (what.is_word("color")) {
        // '|' is refused as a colour character because it frames the rows. Colour characters are
        // case-sensitive, so a and A are two colours.
        if (l.tokens.size() != 3 || l.tokens[1].kind != Token::kWord || l.tokens[1].text.size() != 1 ||
            l.tokens[1].text[0] == '|')
          throw SourceError(l.number, "expected 'color C VALUE' with one character C other than '|'");
        if (!colors.emplace(l.tokens[1].text[0], parse_color(l.tokens[2], l.number)).second)
          throw SourceError(l.number, "colour '" + l.tokens[1].text + "' is given twice");
      } else if (cursor && what.is_word("hotspot")) {
        // Line numbers start at 1, so a zero hot_line means that no hot spot was given.
        if (hot_line) throw SourceError(l.number, "the hot spot is given twice");
        if (l.tokens.size() != 3) throw SourceError(l.number, "expected 'hotspot X Y'");
        hot_x = static_cast<int>(parse_number(l.tokens[1], l.number, 0, 255));
        hot_y = static_cast<int>(parse_number(l.tokens[2], l.number, 0, 255));
        hot_line = l.number;
      } else if (what.kind == Token::kWord && what.text.size() >= 2 && what.text.front() == '|' &&
                 what.text.back() == '|' && l.tokens.size() == 1) {
        // The row is stored without its frame but with its line number, so that a wrong width or
        // unknown colour can be reported where it stands. A row must be a single word, so a blank
        // can't serve as a pixel.
        rows.emplace_back(l.number, what.text.substr(1, what.text.size() - 2));
      } else {
        throw SourceError(l.number, cursor ? "expected 'color C VALUE', 'hotspot X Y' or a row |...|"
                                           : "expected 'color C VALUE' or a row |...|");
      }
    }
    if (rows.empty()) throw SourceError(head.number, std::string("the ") + kind + " has no rows");
    // The first row sets the width that the others must match. A row written as || gives width 0
    // and is refused here.
    size_t width = rows[0].second.size();
    if (width < 1 || width > 256 || rows.size() > 256)
      throw SourceError(head.number,
                        std::string(cursor ? "a cursor" : "an icon") + " is 1 to 256 pixels wide and high");
    // Can be checked only now that the size is known. The default 0 0 lies inside any picture that
    // got this far, so when this fails a hotspot line was given and hot_line is valid.
    if (cursor && (static_cast<size_t>(hot_x) >= width || static_cast<size_t>(hot_y) >= rows.size()))
      throw SourceError(hot_line, "the hot spot lies outside the cursor");
    put_u16(r.data, static_cast<uint32_t>(width));
    put_u16(r.data, static_cast<uint32_t>(rows.size()));
    if (cursor) {
      put_u16(r.data, static_cast<uint32_t>(hot_x));
      put_u16(r.data, static_cast<uint32_t>(hot_y));
    }
    for (const auto& [at, row] : rows) {
      if (row.size() != width)
        throw SourceError(at, "every row is " + std::to_string(width) + " pixels wide");
      for (char c : row) {
        auto it = colors.find(c);
        if (it == colors.end()) throw SourceError(at, std::string("colour '") + c + "' is not given");
        // The colour is held as 0xRRGGBBAA and stored as blue, green, red, alpha: 0xFF8000FF
        // becomes 00 80 FF FF. At four bytes per pixel, a 2 by 2 icon takes 4 + 16 bytes and a
        // cursor of that size 8 + 16.
        uint32_t rgba = it->second;
        r.data.push_back(static_cast<unsigned char>((rgba >> 8) & 0xFF));   // blue
        r.data.push_back(static_cast<unsigned char>((rgba >> 16) & 0xFF));  // green
        r.data.push_back(static_cast<unsigned char>((rgba >> 24) & 0xFF));  // red
        r.data.push_back(static_cast<unsigned char>(rgba & 0xFF));          // alpha
      }
    }
    out(std::move(r));
  }
}

}  // namespace

void parse_icons(const std::vector<Line>& lines, const Sink& out) {
  // With `cursor` false, a hotspot line in an icon block matches no case and is an error.
  parse_pictures(lines, out, false);
}

void parse_cursors(const std::vector<Line>& lines, const Sink& out) {
  parse_pictures(lines, out, true);
}

}  // namespace q5rc
