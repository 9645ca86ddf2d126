// File properties: the property objects (switches, options, strings,
// colours and the window size), the table of them, and the choice of a
// window size.
#include "expr/fileprop.h"

#include <cctype>
#include <cstring>

#include "display/color.h"
#include "display/color_w.h"
#include "display/dib.h"
#include "display/dispobj.h"
#include "display/screen_w.h"
#include "expr/list.h"
#include "fileops/open.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "shell/pending.h"
#include "shell/scrpal.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/tag.h"
#include "win/gdi.h"
#include "win/user.h"

namespace {

// Tb:lo-hi of the type area (for the root icon, its root area).
constexpr IconAttrKey root_bits(int b, int lo, int hi) {
  // Builds a key whose mask covers bits lo to hi of byte b. For root_bits(0, 4, 7) the width is 4
  // bits, so the mask is 15 << 4 = 0xF0; for a single bit such as root_bits(10, 3, 3) it is 1 << 3
  // = 8.
  return nd_attr_key(2, b, lo, ((1 << (hi - lo + 1)) - 1) << lo);
}

// These two are positions in the property table and must stay in step with kSwitches in
// make_property, since SwitchProperty uses them to find its partner.
constexpr int kTitleBar = 1;
constexpr int kTaskBar = 3;
constexpr int16_t kWindowRectTag = WND_PRESENTATION_RECT_TAG;
// Option numbers of the two property-list keys. They share one option list with the window kinds 0
// to 2, so the numbers must not overlap.
constexpr int kTypeOption = 3;
constexpr int kSizeOption = 4;

// Each row is kind, stored code, width, height. Kinds 1 and 2 have no size of their own here,
// because Get measures it. The code must fit the 4-bit attribute and be unique; codes 9 to 12 have
// no row, so Get fails on them.
const FpropWindowSize kWindowSizes[FPROP_WINDOW_SIZES] = {
    {1, 1, 0, 0},      {2, 2, 0, 0},      {0, 15, 1152, 870}, {0, 6, 1024, 768},
    {0, 13, 640, 870}, {0, 14, 832, 624}, {0, 5, 800, 600},   {0, 3, 640, 480},
    {0, 8, 640, 400},  {0, 4, 640, 350},  {0, 7, 512, 384},   {0, 0, 512, 342},
};

// Shared by all window-size changes. Each hook is tested before it is called, so an unset one is
// allowed.
FpropHooks g_hooks;
// Starts with null items, which fprop_build takes to mean not yet built.
FilePropertyTable g_table{};

// Whether the word begins with the name, ignoring case.
bool begins_with(const std::string& word, const char* name, size_t length) {
  // Keeps the loop inside the word. A length of 0 would match every word, so option_of turns away
  // empty names first.
  if (word.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(word[i])) !=
        std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  }
  return true;
}

bool is_integer(const ExprValue* v) {
  return v && v->kind == VK_INTEGER;
}

// Stores an attribute and checks that it took (a piece opened read-only
// keeps its bytes).
bool store_attr(IconId owner, IconAttrKey key, int32_t value) {
  nd_set_attr(owner, key, value);
  return nd_get_attr(owner, key) == value;
}

// ---- Switches ----
class SwitchProperty : public FilePropertyBase {
 public:
  // The table is kept so that a switch can reach its partner at the time of Set; the partner need
  // not exist yet while the table is being built.
  SwitchProperty(int index, IconAttrKey key, FilePropertyTable* table)
      : FilePropertyBase(index, key), table_(table) {}
  bool Get(ExprValue* out) override {
    ev_init_value(out);
    const IconId owner = valid_owner();
    if (!owner) return false;
    ev_set_integer(nd_get_attr(owner, where_) ? 1 : 0, out);
    return true;
  }
  bool Set(const ExprValue* in) override {
    const IconId owner = valid_owner();
    if (!owner || !is_integer(in)) return false;
    // Any non-zero integer counts as on, so the bit is only given 0 or 1.
    const int32_t value = ev_integer(in) != 0 ? 1 : 0;
    // Turning the title bar off is refused while the task bar is on, and also when the task bar's
    // state cannot be read.
    if (offset_ == kTitleBar && value == 0) {
      // The task bar needs the title bar.
      FilePropertyBase* task_bar = fprop_at(table_, kTaskBar);
      ExprValue on;
      if (!task_bar || !task_bar->Get(&on) || ev_integer(&on) != 0) return false;
    }
    if (!store_attr(owner, where_, value)) return false;
    // Turning the task bar on turns the title bar on too. The call does not loop back, because the
    // title bar looks at the task bar only when it is set to 0.
    if (offset_ == kTaskBar && value != 0) {
      FilePropertyBase* title_bar = fprop_at(table_, kTitleBar);
      return title_bar && title_bar->Set(in);
    }
    return true;
  }

 private:
  FilePropertyTable* table_;
};

// ---- Options ----
class OptionProperty : public FilePropertyBase {
 public:
  OptionProperty(int index, IconAttrKey key) : FilePropertyBase(index, key) {}
  bool Get(ExprValue* out) override {
    ev_init_value(out);
    const IconId owner = valid_owner();
    if (!owner) return false;
    // The attribute's value is itself the option number, so an unlisted value has no symbol and
    // the read fails.
    const uint32_t symbol = symbol_of(nd_get_attr(owner, where_));
    if (!symbol) return false;
    ev_set_symbol(static_cast<int32_t>(symbol), out);
    return true;
  }
  bool Set(const ExprValue* in) override {
    const IconId owner = valid_owner();
    int number = 0;
    if (!owner || !in || in->kind != VK_SYMBOL) return false;
    // The symbol may be an abbreviation, as option_of matches on the start of the word.
    if (!option_of(static_cast<uint32_t>(ev_integer(in)), &number)) return false;
    return store_attr(owner, where_, number);
  }
};

// ---- Strings ----
class StringProperty : public FilePropertyBase {
 public:
  // Going through uint16_t keeps a negative tag from spreading its sign over the upper bits of
  // where_; Get and Set cast it back.
  StringProperty(int index, int16_t tag) : FilePropertyBase(index, static_cast<uint16_t>(tag)) {}
  bool Get(ExprValue* out) override {
    ev_init_value(out);
    const IconId owner = valid_owner();
    if (!owner) return false;
    const int16_t tag = static_cast<int16_t>(where_);
    uint32_t size = 0;
    const uint8_t* list = nd_data_ptr(owner, &size);
    // Looks for the tag first, so that an absent entry answers false while a stored empty text
    // answers true.
    if (!list || !tag_find(list, size, tag)) return false;
    // One byte more than the entry, filled with zeros, so the text ends in a NUL even if the
    // stored bytes have none.
    std::vector<char> text(nd_get_len(owner, tag) + 1u, 0);
    nd_get_block(owner, tag, text.data(), static_cast<uint16_t>(text.size() - 1));
    // On a memory failure ev_set_string leaves a cut-off text in the cell, so the cell is emptied
    // before false is returned.
    if (ev_set_string(out, text.data())) return true;
    ev_free_value(out);
    ev_init_value(out);
    return false;
  }
  bool Set(const ExprValue* in) override {
    const IconId owner = valid_owner();
    if (!owner || !in || in->kind != VK_STRING) return false;
    const char* text = ex_lock_value_text(in);
    const size_t n = std::strlen(text);
    // Stays as the result when the text with its NUL exceeds TAG_MAX_ENTRY; nothing is stored
    // then, and the unlock below still runs.
    int r = RM_ERR_MEMORY;
    if (n + 1 <= TAG_MAX_ENTRY)
      r = nd_put_block(owner, static_cast<int16_t>(where_), text, static_cast<uint16_t>(n + 1));
    ex_unlock_value_text(in);
    return r == 0;
  }
};

// ---- Colours ----
// The current palette's colours: the installed palette, else the default
// one a palette screen would take.
std::vector<PaletteEntry> palette_colors() {
  std::vector<PaletteEntry> colors;
  if (win::HPALETTE installed = color_current_palette()) {
    win::PALETTEENTRY entries[256];
    const win::UINT n = win::GetPaletteEntries(installed, 0, 256, entries);
    for (win::UINT i = 0; i < n; ++i)
      colors.push_back(PaletteEntry{entries[i].peRed, entries[i].peGreen, entries[i].peBlue, 0});
    // An installed palette that yields no entries falls through to the default one.
    if (!colors.empty()) return colors;
  }
  const int bits = pal_screen_bits();
  // Screens under 8 bits are treated as 8-bit ones. The block belongs to this function, which
  // frees it once the entries are copied.
  win::HGLOBAL block = color_default_palette(bits >= 8 ? bits : 8);
  if (!block) return colors;
  const uint32_t count = color_palette_count(block);
  const auto* p = static_cast<const uint8_t*>(mem_lock(block));
  colors.resize(count);
  // The colours follow the header directly and are copied as 4-byte entries.
  if (count) std::memcpy(colors.data(), p + sizeof(LogPaletteHead), 4u * count);
  mem_unlock(block);
  mem_free(block);
  return colors;
}

// Picks the palette entry with the smallest squared distance over red, green and blue. With only
// black and pure red to choose from, 0x0000F0 (red 240) is 57600 from black and 225 from red, so
// the answer is 0x0000FF.
win::COLORREF nearest_color(win::COLORREF c) {
  const std::vector<PaletteEntry> colors = palette_colors();
  // With no palette at all the colour is kept, less its top byte.
  if (colors.empty()) return c & 0xFFFFFF;
  const int r = static_cast<int>(c & 0xFF), g = static_cast<int>((c >> 8) & 0xFF),
            b = static_cast<int>((c >> 16) & 0xFF);
  size_t best = 0;
  long best_distance = -1;
  for (size_t i = 0; i < colors.size(); ++i) {
    const long dr = colors[i].red - r, dg = colors[i].green - g, db = colors[i].blue - b;
    const long d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the earliest of equally near entries.
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return static_cast<win::COLORREF>(colors[best].red) | static_cast<win::COLORREF>(colors[best].green) << 8 |
         static_cast<win::COLORREF>(colors[best].blue) << 16;
}

// Reads go through the colour layer's own functions, while writes go to the tag held in where_;
// the tag also tells the background from the key colour.
class ColorProperty : public FilePropertyBase {
 public:
  ColorProperty(int index, int16_t tag) : FilePropertyBase(index, static_cast<uint16_t>(tag)) {}
  bool Get(ExprValue* out) override {
    ev_init_value(out);
    if (!valid_owner()) return false;
    const bool background = static_cast<int16_t>(where_) == COLOR_TAG_BACKGROUND;
    ev_set_integer(static_cast<int32_t>(background ? color_file_background() : color_file_key_color()), out);
    return true;
  }
  bool Set(const ExprValue* in) override {
    const IconId owner = valid_owner();
    if (!owner || !is_integer(in)) return false;
    // The palette colour is what gets stored, so a later read may differ from the integer passed
    // in.
    const win::COLORREF color = nearest_color(static_cast<win::COLORREF>(ev_integer(in)));
    if (nd_put_long(owner, static_cast<int16_t>(where_), static_cast<int32_t>(color)) != 0) return false;
    // Runs after the store, because it reads the file's background back to hand it to the display.
    if (static_cast<int16_t>(where_) == COLOR_TAG_BACKGROUND)
      dobj_set_background_color(color_file_background());
    return true;
  }
};

// ---- The window size ----
int screen_width() {
  return win::GetSystemMetrics(win::SM_CXSCREEN);
}
int screen_height() {
  return win::GetSystemMetrics(win::SM_CYSCREEN);
}

class WindowSizeProperty : public FilePropertyBase {
 public:
  // The attribute is the upper four bits of byte 0, room for codes 0 to 15.
  explicit WindowSizeProperty(int index) : FilePropertyBase(index, root_bits(0, 4, 7)) {}

  bool Get(ExprValue* out) override {
    ev_init_value(out);
    const IconId owner = valid_owner();
    if (!owner) return false;
    const int code = nd_get_attr(owner, where_);
    int entry = -1;
    for (int i = 0; i < FPROP_WINDOW_SIZES; ++i)
      if (kWindowSizes[i].code == code) entry = i;
    if (entry < 0) return false;
    const FpropWindowSize& e = kWindowSizes[entry];
    int32_t size[2] = {e.width, e.height};
    if (e.kind == 1) {
      size[0] = screen_width();
      size[1] = screen_height();
    } else if (e.kind == 2) {
      // Stays zero when there is no window; each side that is zero is then filled from the
      // presentation's content rectangle separately.
      win::RECT client{};
      if (win::HWND w = scr_window()) win::GetClientRect(w, &client);
      size[0] = client.right - client.left;
      size[1] = client.bottom - client.top;
      if (size[0] == 0 || size[1] == 0) {
        win::RECT content{};
        wnd_presentation_content_rect(&content);
        if (size[0] == 0) size[0] = content.right;
        if (size[1] == 0) size[1] = content.bottom;
      }
    }
    // All symbols are looked up before the list is made, so a missing one leaves nothing to free.
    const uint32_t type_name = symbol_of(kTypeOption), size_name = symbol_of(kSizeOption),
                   kind_word = symbol_of(e.kind);
    if (!type_name || !size_name || !kind_word) return false;
    ExprValue list, name, value;
    ev_init_value(&list);
    if (!list_new_object(VK_PROPLIST, 0, &list)) return false;
    ev_set_symbol(static_cast<int32_t>(type_name), &name);
    ev_set_symbol(static_cast<int32_t>(kind_word), &value);
    bool ok = list_prop_append(&list, &name, &value) == 0;
    // The cell held a symbol, which owns no storage, so it can be reused without freeing it.
    ev_init_value(&value);
    ListObjectBase* point = list_new_object(VK_POINT, 0, &value);
    if (point) static_cast<FixedList*>(point)->SetAll(size);
    ev_set_symbol(static_cast<int32_t>(size_name), &name);
    ok = ok && point && list_prop_append(&list, &name, &value) == 0;
    ev_free_value(&value);
    // On success the list's bytes move to out, which then owns it; it is therefore freed only on
    // this failing path.
    if (!ok) {
      ev_free_value(&list);
      return false;
    }
    *out = list;
    return true;
  }

  // Accepts a property list with a type and, depending on the type, a size. The list is read into
  // local cells, checked as a whole, and only then applied.
  bool Set(const ExprValue* in) override {
    const IconId owner = valid_owner();
    if (!owner || !in || in->kind != VK_PROPLIST || !list_object(in)) return false;
    auto* props = static_cast<PropList*>(list_object(in));
    ExprValue type, size;
    bool have_type = false, have_size = false;
    // Positions count from 1 and are walked from the last to the first, so of duplicate keys the
    // last one in the list wins.
    for (int i = props->Count(); i >= 1; --i) {
      ExprValue name, value;
      ev_init_value(&name);
      ev_init_value(&value);
      if (props->GetPropAt(i, &name, &value) == 0 && name.kind == VK_SYMBOL) {
        // Stays -1 when the name matches no option, and the pair is then ignored.
        int option = -1;
        option_of(static_cast<uint32_t>(ev_integer(&name)), &option);
        if (option == kTypeOption && !have_type) {
          // The bytes move into type, which now owns the value. Only the name is freed, and the
          // continue skips freeing the value.
          type = value;
          have_type = true;
          ev_free_value(&name);
          continue;
        }
        if (option == kSizeOption && !have_size) {
          size = value;
          have_size = true;
          ev_free_value(&name);
          continue;
        }
      }
      ev_free_value(&name);
      ev_free_value(&value);
    }
    int kind = -1;
    int32_t wanted[2] = {0, 0};
    // The order matters: type is filled only when have_type is set. The range check rejects option
    // words that are not kinds, such as the two keys themselves.
    bool sound = have_type && type.kind == VK_SYMBOL &&
                 option_of(static_cast<uint32_t>(ev_integer(&type)), &kind) && kind >= 0 && kind <= 2;
    if (sound && have_size) {
      if (size.kind == VK_POINT && list_object(&size))
        static_cast<FixedList*>(list_object(&size))->GetAll(wanted);
      else
        sound = false;
    }
    // Both cells are released before the checks can return, so refused input leaks nothing; wanted
    // already has its own numbers.
    if (have_type) ev_free_value(&type);
    if (have_size) ev_free_value(&size);
    // Kind 0 picks from the fixed sizes and so needs a size. Kinds 1 and 2 work without one.
    if (!sound || (kind == 0 && !have_size)) return false;
    return apply(owner, kind, have_size, wanted[0], wanted[1]);
  }

 private:
  bool apply(IconId owner, int kind, bool have_size, int width, int height) {
    const int entry = fprop_choose_window_size(kind, width, height);
    if (entry < 0) return false;
    const win::HWND window = wnd_presentation_window();
    bool resized = false;
    if (kind == 2 && have_size) {
      // Limits each side to 0 through the screen's size: on a screen 1920 wide, 5000 becomes 1920
      // and -5 becomes 0.
      width = width < 0 ? 0 : (width > screen_width() ? screen_width() : width);
      height = height < 0 ? 0 : (height > screen_height() ? screen_height() : height);
      if (window) {
        // A set hook takes the place of resize_open altogether, including its storing of the
        // window rectangle.
        if (g_hooks.resize_presentation) {
          if (!g_hooks.resize_presentation(width, height)) return false;
        } else if (!resize_open(owner, window, width, height)) {
          return false;
        }
        resized = true;
      } else if (!store_rect(owner, width, height)) {
        return false;
      }
    }
    // The code is stored last, so a failed resize or rectangle store leaves the old choice in
    // place.
    if (!store_attr(owner, where_, kWindowSizes[entry].code)) return false;
    // A window that was just resized already shows the new size and is not reopened.
    if (window && !resized && g_hooks.reopen_presentation) g_hooks.reopen_presentation();
    return true;
  }

  // The open window's content takes the size; its place and new size are
  // stored as the window's rectangle (left, top below the toolbar, width,
  // height).
  static bool resize_open(IconId owner, win::HWND window, int width, int height) {
    win::RECT outer{}, client{};
    wnd_get_rect(window, &outer);
    win::GetClientRect(window, &client);
    // Adds the frame, outer size less client size, to the wanted content. With an outer width of
    // 816 and a client width of 800, a wanted 640 gives 640 + 816 - 800 = 656.
    wnd_resize(window, width + (outer.right - outer.left) - (client.right - client.left),
               height + (outer.bottom - outer.top) - (client.bottom - client.top));
    // Place and size are read back after the resize, so what is stored is what the window really
    // took.
    const win::POINT at = wnd_get_origin(window);
    const win::SIZE size = wnd_get_client_size(window);
    const int16_t v[4] = {static_cast<int16_t>(at.x), static_cast<int16_t>(at.y - wnd_toolbar_height()),
                          static_cast<int16_t>(size.cx), static_cast<int16_t>(size.cy)};
    return put_rect(owner, v);
  }

  static bool put_rect(IconId owner, const int16_t v[4]) {
    // Four 16-bit values, low byte first: -2 is 0xFFFE and is written as FE FF. store_rect reads
    // them back in the same order.
    uint8_t bytes[8];
    for (int i = 0; i < 4; ++i) {
      bytes[2 * i] = static_cast<uint8_t>(v[i]);
      bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v[i]) >> 8);
    }
    return nd_put_block(owner, kWindowRectTag, bytes, sizeof bytes) == 0;
  }

  // The stored window rectangle takes the size and is moved onto the screen.
  static bool store_rect(IconId owner, int width, int height) {
    uint8_t bytes[8] = {};
    int16_t v[4] = {0, 0, 0, 0};
    // An entry of another length is ignored and the window starts from 0, 0.
    if (nd_get_len(owner, kWindowRectTag) == sizeof bytes) {
      nd_get_block(owner, kWindowRectTag, bytes, sizeof bytes);
      for (int i = 0; i < 4; ++i) v[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    // Only left and top of the old rectangle are used; its width and height give way to the new
    // ones.
    win::RECT r{v[0], v[1], v[0] + width, v[1] + height};
    wnd_fit_on_screen(&r);
    const int16_t out[4] = {static_cast<int16_t>(r.left), static_cast<int16_t>(r.top),
                            static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top)};
    return put_rect(owner, out);
  }
};

// Makes the property for a table index; the caller owns it. The index also selects the resource
// text that gives its name and options, so properties cannot be reordered here alone. Above 21
// there is none.
FilePropertyBase* make_property(int i, FilePropertyTable* table) {
  // The switches' places, by index.
  static const IconAttrKey kSwitches[14] = {
      root_bits(8, 7, 7),  root_bits(0, 1, 1),  root_bits(0, 2, 2),  root_bits(10, 3, 3), root_bits(1, 6, 6),
      root_bits(10, 4, 4), root_bits(10, 5, 5), root_bits(10, 2, 2), root_bits(1, 2, 2),  root_bits(10, 1, 1),
      root_bits(10, 0, 0), root_bits(11, 7, 7), root_bits(11, 6, 6), root_bits(11, 5, 5),
  };
  if (i < 14) return new SwitchProperty(i, kSwitches[i], table);
  switch (i) {
    case 14:
      return new OptionProperty(i, root_bits(0, 3, 3));
    case 15:
      return new OptionProperty(i, root_bits(10, 7, 7));
    case 16:
      return new OptionProperty(i, root_bits(10, 6, 6));
    case 17:
      return new WindowSizeProperty(i);
    case 18:
      return new StringProperty(i, 38);
    case 19:
      return new StringProperty(i, 22);
    case 20:
      return new ColorProperty(i, COLOR_TAG_BACKGROUND);
    case 21:
      return new ColorProperty(i, COLOR_TAG_KEY);
    default:
      return nullptr;
  }
}

}  // namespace

// Parses a resource text of pieces split by '|', each with optional leading digits and then a
// word. A made-up "3abc|4def" gives option 3 with word abc and option 4 with word def. Words
// become symbols, and name_ is set only when the whole text was read.
FilePropertyBase::FilePropertyBase(int index, uint32_t where) : offset_(index), where_(where) {
  char text[512] = {};
  if (str_load_resource(text, sizeof text, text_base_, offset_) <= 0) return;
  uint32_t name = 0;
  for (const char* p = text; *p;) {
    const char* end = std::strchr(p, '|');
    const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    Option o{-1, {}, 0};
    size_t at = 0;
    while (at < length && p[at] >= '0' && p[at] <= '9') {
      // The first digit replaces the -1 that marks a missing number; "12" runs 1, then 1 * 10 + 2
      // = 12.
      o.number = (o.number < 0 ? 0 : o.number * 10) + (p[at] - '0');
      ++at;
    }
    o.word.assign(p + at, length - at);
    if (!o.word.empty()) {
      o.symbol = symdict_intern(o.word.c_str(), 0);
      if (!o.symbol) return;
      // The first word numbered FPROP_NAME_OPTION names the property itself; option_of and
      // symbol_of leave that number out of the values.
      if (o.number == FPROP_NAME_OPTION && !name) name = o.symbol;
    }
    options_.push_back(o);
    p += length;
    if (*p == '|') ++p;
  }
  name_ = name;
}

FilePropertyBase::~FilePropertyBase() = default;

bool FilePropertyBase::Get(ExprValue* out) {
  ev_init_value(out);
  return false;
}

bool FilePropertyBase::Set(const ExprValue*) {
  return false;
}

// Worked out on each call, so the properties follow whichever piece is current and hold no id that
// could go out of date.
IconId FilePropertyBase::Owner() {
  return nd_make_id(cur_piece_file(), 1);
}

// Answers 0 unless the file is open and the icon valid. The file is tested first, so the icon is
// looked up only in an open file.
IconId FilePropertyBase::valid_owner() {
  const IconId owner = Owner();
  const int file = nd_id_file(owner);
  return file > 0 && nd_file_is_open(file) && nd_is_valid_icon(owner) ? owner : 0;
}

// Turns a symbol into an option number. The name may shorten the option's word, and the first
// match in list order wins: with words abcd and abef, "ab" picks abcd.
bool FilePropertyBase::option_of(uint32_t symbol, int* number) const {
  char name[256] = {};
  if (!symbol || !symdict_name(symbol, name, sizeof name) || !name[0]) return false;
  const size_t length = std::strlen(name);
  for (const Option& o : options_) {
    if (o.number < 0 || o.number == FPROP_NAME_OPTION) continue;
    if (begins_with(o.word, name, length)) {
      if (number) *number = o.number;
      return true;
    }
  }
  return false;
}

// The reverse of option_of: the first word listed for a number is the one reported, so further
// words for it are accepted as input only.
uint32_t FilePropertyBase::symbol_of(int number) const {
  if (number == FPROP_NAME_OPTION) return 0;
  for (const Option& o : options_)
    if (o.number == number && o.symbol) return o.symbol;
  return 0;
}

FilePropertyTable& fprop_table() {
  return g_table;
}

bool fprop_build(FilePropertyTable* table) {
  if (!table) return false;
  for (int i = 0; i < FPROP_COUNT; ++i) {
    // Slots already filled are kept, so calling again is harmless, and after a failure a new call
    // goes on from the first empty slot.
    if (table->items[i]) continue;
    FilePropertyBase* p = make_property(i, table);
    if (!p || !p->usable()) {
      delete p;
      return false;
    }
    table->items[i] = p;
  }
  return true;
}

FilePropertyBase* fprop_find(FilePropertyTable* table, uint32_t symbol) {
  if (!table || !symbol) return nullptr;
  for (FilePropertyBase* p : table->items)
    if (p && p->name() == symbol) return p;
  return nullptr;
}

FilePropertyBase* fprop_at(FilePropertyTable* table, int index) {
  if (!table || index < 0 || index >= FPROP_COUNT) return nullptr;
  return table->items[index];
}

// Drops the pointers without deleting the objects; fprop_destroy is the one that frees them.
void fprop_clear(FilePropertyTable* table) {
  if (table) std::memset(table->items, 0, sizeof table->items);
}

void fprop_destroy(FilePropertyTable* table) {
  if (!table) return;
  for (FilePropertyBase*& p : table->items) {
    delete p;
    // Nulling the slot makes a second call harmless and lets fprop_build fill the table again.
    p = nullptr;
  }
}

const FpropWindowSize& fprop_window_size(int i) {
  // An index out of range gives the first row, so the reference is valid for any input.
  return kWindowSizes[i >= 0 && i < FPROP_WINDOW_SIZES ? i : 0];
}

// Answers a row of kWindowSizes, or -1 for an unknown kind. For kind 0 an exact size wins, then
// the smallest area that holds both sides: 700 by 500 gives row 6, 800 by 600, as 640 by 870 is
// too narrow.
int fprop_choose_window_size(int kind, int width, int height) {
  if (kind == 1 || kind == 2) {
    for (int i = 0; i < FPROP_WINDOW_SIZES; ++i)
      if (kWindowSizes[i].kind == kind) return i;
    return -1;
  }
  if (kind != 0) return -1;
  int best = -1, first = -1;
  long best_area = 0;
  for (int i = 0; i < FPROP_WINDOW_SIZES; ++i) {
    const FpropWindowSize& e = kWindowSizes[i];
    if (e.kind != 0) continue;
    if (first < 0) first = i;
    if (e.width == width && e.height == height) return i;
    if (e.width >= width && e.height >= height) {
      const long area = static_cast<long>(e.width) * e.height;
      if (best < 0 || area < best_area) {
        best = i;
        best_area = area;
      }
    }
  }
  // When nothing is large enough, as for 2000 by 2000, the first fixed size is taken, which is row
  // 2, 1152 by 870.
  return best >= 0 ? best : first;
}

// Gives out the live hooks, so a change made through the reference takes effect at the next
// window-size change.
FpropHooks& fprop_hooks() {
  return g_hooks;
}
