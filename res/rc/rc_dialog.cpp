// The dialog kind: DIALOG and DIALOGEX templates in their binary layouts.
//
// dialogs: blocks
//   dialog ID X, Y, CX, CY               (or: dialogex ID X, Y, CX, CY [, HELPID])
//     style EXPR                         (replaces WS_POPUP | WS_BORDER | WS_SYSMENU)
//     exstyle EXPR
//     caption "TEXT"                     (adds WS_CAPTION)
//     font SIZE, "FACE" [, WEIGHT, ITALIC, CHARSET]   (adds DS_SETFONT; the last three in dialogex only)
//     menu ID
//     class "NAME" | NUMBER
//   begin                                (optional)
//     controls, one a line (below)
//   end
// Controls (the style given is added to the statement's own; "NOT NAME"
// takes a bit away; every control has WS_CHILD | WS_VISIBLE):
//   LTEXT | RTEXT | CTEXT "TEXT", ID, X, Y, CX, CY [, STYLE [, EXSTYLE]]
//   PUSHBUTTON | DEFPUSHBUTTON | PUSHBOX | CHECKBOX | AUTOCHECKBOX | STATE3 |
//   AUTO3STATE | RADIOBUTTON | AUTORADIOBUTTON | GROUPBOX "TEXT", ID, X, Y, CX, CY [, STYLE [, EXSTYLE]]
//   EDITTEXT | LISTBOX | COMBOBOX | SCROLLBAR ID, X, Y, CX, CY [, STYLE [, EXSTYLE]]
//   ICON ICONID, ID, X, Y [, CX, CY [, STYLE [, EXSTYLE]]]
//   CONTROL "TEXT", ID, CLASS, STYLE, X, Y, CX, CY [, EXSTYLE]
// In dialogex a help id may follow the extended style of any control. Any
// control line may end with "data B B ...": bytes of creation data. EXPR is
// names and numbers joined by '|'. IDs of controls are -1 or 0 to 65535.
#include <cctype>
#include <map>

#include "res/rc/rc.h"

namespace q5rc {
namespace {

// Style names and their Windows values.
const std::map<std::string, uint32_t>& style_names() {
  // The lookup goes by name alone, so the same bits may stand under several names (WS_GROUP and
  // WS_MINIMIZEBOX are both 0x00020000), and no check ties a BS_ or ES_ name to the class of
  // control it is used on. Some names hold several bits: LBS_STANDARD is 0x00A00003, that is
  // WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY.
  static const std::map<std::string, uint32_t> kNames = {
      // Windows
      {"WS_OVERLAPPED", 0x00000000},
      {"WS_POPUP", 0x80000000},
      {"WS_CHILD", 0x40000000},
      {"WS_MINIMIZE", 0x20000000},
      {"WS_VISIBLE", 0x10000000},
      {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000},
      {"WS_CLIPCHILDREN", 0x02000000},
      {"WS_MAXIMIZE", 0x01000000},
      {"WS_CAPTION", 0x00C00000},
      {"WS_BORDER", 0x00800000},
      {"WS_DLGFRAME", 0x00400000},
      {"WS_VSCROLL", 0x00200000},
      {"WS_HSCROLL", 0x00100000},
      {"WS_SYSMENU", 0x00080000},
      {"WS_THICKFRAME", 0x00040000},
      {"WS_GROUP", 0x00020000},
      {"WS_TABSTOP", 0x00010000},
      {"WS_MINIMIZEBOX", 0x00020000},
      {"WS_MAXIMIZEBOX", 0x00010000},
      {"WS_OVERLAPPEDWINDOW", 0x00CF0000},
      {"WS_POPUPWINDOW", 0x80880000},
      {"WS_EX_DLGMODALFRAME", 0x00000001},
      {"WS_EX_NOPARENTNOTIFY", 0x00000004},
      {"WS_EX_TOPMOST", 0x00000008},
      {"WS_EX_ACCEPTFILES", 0x00000010},
      {"WS_EX_TRANSPARENT", 0x00000020},
      {"WS_EX_TOOLWINDOW", 0x00000080},
      {"WS_EX_WINDOWEDGE", 0x00000100},
      {"WS_EX_CLIENTEDGE", 0x00000200},
      {"WS_EX_CONTEXTHELP", 0x00000400},
      {"WS_EX_RIGHT", 0x00001000},
      {"WS_EX_CONTROLPARENT", 0x00010000},
      {"WS_EX_STATICEDGE", 0x00020000},
      // Dialogs
      {"DS_ABSALIGN", 0x01},
      {"DS_SYSMODAL", 0x02},
      {"DS_LOCALEDIT", 0x20},
      {"DS_SETFONT", 0x40},
      {"DS_MODALFRAME", 0x80},
      {"DS_NOIDLEMSG", 0x100},
      {"DS_SETFOREGROUND", 0x200},
      {"DS_3DLOOK", 0x0004},
      {"DS_FIXEDSYS", 0x0008},
      {"DS_NOFAILCREATE", 0x0010},
      {"DS_CONTROL", 0x0400},
      {"DS_CENTER", 0x0800},
      {"DS_CENTERMOUSE", 0x1000},
      {"DS_CONTEXTHELP", 0x2000},
      {"DS_SHELLFONT", 0x0048},
      // Buttons
      {"BS_PUSHBUTTON", 0x0},
      {"BS_DEFPUSHBUTTON", 0x1},
      {"BS_CHECKBOX", 0x2},
      {"BS_AUTOCHECKBOX", 0x3},
      {"BS_RADIOBUTTON", 0x4},
      {"BS_3STATE", 0x5},
      {"BS_AUTO3STATE", 0x6},
      {"BS_GROUPBOX", 0x7},
      {"BS_USERBUTTON", 0x8},
      {"BS_AUTORADIOBUTTON", 0x9},
      {"BS_PUSHBOX", 0xA},
      {"BS_OWNERDRAW", 0xB},
      {"BS_LEFTTEXT", 0x20},
      {"BS_TEXT", 0x0},
      {"BS_ICON", 0x40},
      {"BS_BITMAP", 0x80},
      {"BS_LEFT", 0x100},
      {"BS_RIGHT", 0x200},
      {"BS_CENTER", 0x300},
      {"BS_TOP", 0x400},
      {"BS_BOTTOM", 0x800},
      {"BS_VCENTER", 0xC00},
      {"BS_PUSHLIKE", 0x1000},
      {"BS_MULTILINE", 0x2000},
      {"BS_NOTIFY", 0x4000},
      {"BS_FLAT", 0x8000},
      // Edits
      {"ES_LEFT", 0x0},
      {"ES_CENTER", 0x1},
      {"ES_RIGHT", 0x2},
      {"ES_MULTILINE", 0x4},
      {"ES_UPPERCASE", 0x8},
      {"ES_LOWERCASE", 0x10},
      {"ES_PASSWORD", 0x20},
      {"ES_AUTOVSCROLL", 0x40},
      {"ES_AUTOHSCROLL", 0x80},
      {"ES_NOHIDESEL", 0x100},
      {"ES_OEMCONVERT", 0x400},
      {"ES_READONLY", 0x800},
      {"ES_WANTRETURN", 0x1000},
      {"ES_NUMBER", 0x2000},
      // Statics
      {"SS_LEFT", 0x0},
      {"SS_CENTER", 0x1},
      {"SS_RIGHT", 0x2},
      {"SS_ICON", 0x3},
      {"SS_BLACKRECT", 0x4},
      {"SS_GRAYRECT", 0x5},
      {"SS_WHITERECT", 0x6},
      {"SS_BLACKFRAME", 0x7},
      {"SS_GRAYFRAME", 0x8},
      {"SS_WHITEFRAME", 0x9},
      {"SS_USERITEM", 0xA},
      {"SS_SIMPLE", 0xB},
      {"SS_LEFTNOWORDWRAP", 0xC},
      {"SS_OWNERDRAW", 0xD},
      {"SS_BITMAP", 0xE},
      {"SS_ENHMETAFILE", 0xF},
      {"SS_ETCHEDHORZ", 0x10},
      {"SS_ETCHEDVERT", 0x11},
      {"SS_ETCHEDFRAME", 0x12},
      {"SS_NOPREFIX", 0x80},
      {"SS_NOTIFY", 0x100},
      {"SS_CENTERIMAGE", 0x200},
      {"SS_RIGHTJUST", 0x400},
      {"SS_REALSIZEIMAGE", 0x800},
      {"SS_SUNKEN", 0x1000},
      {"SS_ENDELLIPSIS", 0x4000},
      {"SS_PATHELLIPSIS", 0x8000},
      // List boxes
      {"LBS_NOTIFY", 0x1},
      {"LBS_SORT", 0x2},
      {"LBS_NOREDRAW", 0x4},
      {"LBS_MULTIPLESEL", 0x8},
      {"LBS_OWNERDRAWFIXED", 0x10},
      {"LBS_OWNERDRAWVARIABLE", 0x20},
      {"LBS_HASSTRINGS", 0x40},
      {"LBS_USETABSTOPS", 0x80},
      {"LBS_NOINTEGRALHEIGHT", 0x100},
      {"LBS_MULTICOLUMN", 0x200},
      {"LBS_WANTKEYBOARDINPUT", 0x400},
      {"LBS_EXTENDEDSEL", 0x800},
      {"LBS_DISABLENOSCROLL", 0x1000},
      {"LBS_NODATA", 0x2000},
      {"LBS_NOSEL", 0x4000},
      {"LBS_STANDARD", 0x00A00003},
      // Combo boxes
      {"CBS_SIMPLE", 0x1},
      {"CBS_DROPDOWN", 0x2},
      {"CBS_DROPDOWNLIST", 0x3},
      {"CBS_OWNERDRAWFIXED", 0x10},
      {"CBS_OWNERDRAWVARIABLE", 0x20},
      {"CBS_AUTOHSCROLL", 0x40},
      {"CBS_OEMCONVERT", 0x80},
      {"CBS_SORT", 0x100},
      {"CBS_HASSTRINGS", 0x200},
      {"CBS_NOINTEGRALHEIGHT", 0x400},
      {"CBS_DISABLENOSCROLL", 0x800},
      {"CBS_UPPERCASE", 0x2000},
      {"CBS_LOWERCASE", 0x4000},
      // Scroll bars
      {"SBS_HORZ", 0x0},
      {"SBS_VERT", 0x1},
      {"SBS_TOPALIGN", 0x2},
      {"SBS_LEFTALIGN", 0x2},
      {"SBS_BOTTOMALIGN", 0x4},
      {"SBS_RIGHTALIGN", 0x4},
      {"SBS_SIZEBOXTOPLEFTALIGN", 0x2},
      {"SBS_SIZEBOXBOTTOMRIGHTALIGN", 0x4},
      {"SBS_SIZEBOX", 0x8},
      {"SBS_SIZEGRIP", 0x10},
  };
  return kNames;
}

// The bits the parser adds by itself. They repeat values from style_names(), and the two must
// agree, or "NOT WS_BORDER" would no longer take away the border a control statement brings.
constexpr uint32_t kWsPopup = 0x80000000, kWsChild = 0x40000000, kWsVisible = 0x10000000;
constexpr uint32_t kWsCaption = 0x00C00000, kWsBorder = 0x00800000, kWsSysMenu = 0x00080000;
constexpr uint32_t kWsGroup = 0x00020000, kWsTabStop = 0x00010000, kDsSetFont = 0x40;

// The ordinals of the predefined control classes.
int class_ordinal(const std::string& name) {
  // The names are in lower case because class_ordinal lowers just the caller's text before
  // comparing. The ordinals start at 0x80, which leaves 0 free to mean "not a predefined class".
  static const struct {
    const char* name;
    int ordinal;
  } kClasses[] = {{"button", 0x80},  {"edit", 0x81},      {"static", 0x82},
                  {"listbox", 0x83}, {"scrollbar", 0x84}, {"combobox", 0x85}};
  for (const auto& c : kClasses) {
    bool same = name.size() == std::char_traits<char>::length(c.name);
    // The length test above comes first, so the loop never indexes past the end of c.name and a
    // mere prefix such as "edi" does not match.
    for (size_t i = 0; same && i < name.size(); ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) == c.name[i];
    if (same) return c.ordinal;
  }
  return 0;
}

// The tokens of a line with ',' and '|' as tokens of their own.
std::vector<Token> split(const Line& l) {
  // The tokenizer may leave "10,20" as one word; here it becomes "10" "," "20". Args depends on
  // this, since it compares whole tokens with "," and "|".
  std::vector<Token> out;
  for (const Token& t : l.tokens) {
    // A quoted text is passed on whole, so the comma in "Yes, all" does not separate arguments.
    if (t.kind == Token::kText) {
      out.push_back(t);
      continue;
    }
    std::string cur;
    for (char c : t.text) {
      if (c == ',' || c == '|') {
        // No empty words are made: ",," gives two comma tokens and nothing between them, which the
        // reader of the next argument then refuses.
        if (!cur.empty()) out.push_back({Token::kWord, cur});
        cur.clear();
        out.push_back({Token::kWord, std::string(1, c)});
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) out.push_back({Token::kWord, cur});
  }
  return out;
}

// Reads comma-separated arguments; a style expression is one argument made
// of several tokens.
class Args {
 public:
  // The tokens are held by value and never changed afterwards, so a reference that next() returns
  // stays valid as long as the Args object, even after more arguments have been read.
  Args(std::vector<Token> t, size_t from, int line) : t_(std::move(t)), i_(from), line_(line) {}
  // The word "data" ends the argument list as the end of the line does. Optional arguments are
  // tested with this before they are read, and creation_data() or end() then deals with what is
  // left.
  bool done() const { return i_ >= t_.size() || t_[i_].is_word("data"); }
  // Expects a ',' before every argument but the first.
  void comma() {
    // The first argument follows a keyword or an id directly, as in "style WS_POPUP", so no comma
    // is looked for there.
    if (first_) {
      first_ = false;
      return;
    }
    if (i_ >= t_.size() || !t_[i_].is_word(",")) throw SourceError(line_, "a ',' is expected");
    ++i_;
  }
  const Token& next(const char* what) {
    comma();
    if (i_ >= t_.size()) throw SourceError(line_, std::string("expected ") + what);
    return t_[i_++];
  }
  // The value passes through int. A range that reaches 0xFFFFFFFF relies on the caller casting
  // back to uint32_t: 0xFFFFFFFF is held as -1 and becomes 0xFFFFFFFF again.
  int number(const char* what, int64_t min, int64_t max) {
    return static_cast<int>(parse_number(next(what), line_, min, max));
  }
  std::string text(const char* what) {
    const Token& t = next(what);
    if (t.kind != Token::kText)
      throw SourceError(line_, std::string("expected ") + what + " as a quoted text");
    return t.text;
  }
  // NAME | NUMBER | NOT NAME ...; `set` and `clear` receive the bits.
  void style(uint32_t& set, uint32_t& clear) {
    // An argument cannot be left empty to reach the next one: "8, , WS_EX_RIGHT" fails with "a
    // style is expected". To give an extended style without a style, write 0 for the style.
    comma();
    bool any = false;
    // The loop stops at the comma without consuming it, because the next argument's comma()
    // expects to find it there.
    while (i_ < t_.size() && !t_[i_].is_word(",") && !t_[i_].is_word("data")) {
      if (any) {
        if (!t_[i_].is_word("|")) throw SourceError(line_, "style names are joined by '|'");
        ++i_;
        if (i_ >= t_.size()) throw SourceError(line_, "a style name is expected after '|'");
      }
      bool negate = false;
      // NOT covers the one name after it. In "NOT WS_BORDER | WS_GROUP" the border goes to `clear`
      // and the group bit to `set`.
      if (t_[i_].is_word("not")) {
        negate = true;
        if (++i_ >= t_.size()) throw SourceError(line_, "a style name is expected after NOT");
      }
      // A name of several bits is added or cleared as a whole: NOT BS_CENTER (0x300) clears both
      // BS_LEFT and BS_RIGHT, while NOT with a zero name such as SS_LEFT changes nothing.
      uint32_t v = value(t_[i_++]);
      (negate ? clear : set) |= v;
      any = true;
    }
    if (!any) throw SourceError(line_, "a style is expected");
  }
  // For expressions that have no base style to change. NOT can take bits just from names in the
  // same expression, so "NOT WS_BORDER" alone gives 0.
  uint32_t style_value() {
    uint32_t set = 0, clear = 0;
    style(set, clear);
    // Clearing comes last, so a NOT wins wherever it stands: "NOT WS_GROUP | WS_GROUP" is 0.
    return set & ~clear;
  }
  // "data B B ..." at the end of the line.
  std::vector<unsigned char> creation_data() {
    std::vector<unsigned char> out;
    if (i_ < t_.size() && t_[i_].is_word("data")) {
      // The bytes are separated by blanks. A comma among them reaches parse_number as a token of
      // its own and is refused as not being a number.
      for (++i_; i_ < t_.size(); ++i_)
        out.push_back(static_cast<unsigned char>(parse_number(t_[i_], line_, 0, 255)));
      if (out.empty()) throw SourceError(line_, "'data' needs at least one byte");
    }
    // This also serves as the end-of-line check for controls, with or without data. It is what
    // refuses a help id in a plain dialog: the argument is left unread and its comma is reported
    // here.
    if (i_ < t_.size()) throw SourceError(line_, "'" + t_[i_].text + "' is not expected here");
    return out;
  }
  // The end check for lines that take no creation data; here a trailing "data" is an error too,
  // although done() treats it as the end of the arguments.
  void end() {
    if (i_ < t_.size()) throw SourceError(line_, "'" + t_[i_].text + "' is not expected here");
  }

 private:
  uint32_t value(const Token& t) {
    // A leading digit decides between number and name, so 0x50 and 80 are read as numbers, while
    // "-1" is looked up as a name and refused.
    if (t.kind == Token::kWord && !t.text.empty() && (std::isdigit(static_cast<unsigned char>(t.text[0]))))
      return static_cast<uint32_t>(parse_number(t, line_, 0, 0xFFFFFFFFll));
    std::string up = upper_name(t.text);
    auto it = style_names().find(up);
    if (t.kind != Token::kWord || it == style_names().end())
      throw SourceError(line_, "'" + t.text + "' is not a style name");
    return it->second;
  }
  std::vector<Token> t_;
  size_t i_;
  int line_;
  bool first_ = true;
};

// A name or ordinal field: 0xFFFF and the number, or a NUL-terminated text.
struct NameOrOrdinal {
  // A default-constructed value means the field is absent, which is how a dialog without a menu or
  // class line is written.
  bool present = false;
  bool ordinal = false;
  uint32_t number = 0;
  std::string text;
};

// One control as parsed, in a form that serves both layouts. The fields are narrowed to the widths
// of DIALOG or DIALOGEX when parse_dialog writes them, so an id of -1 is kept as -1 here.
struct Item {
  uint32_t style = 0, exstyle = 0, help = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  NameOrOrdinal cls, title;
  std::vector<unsigned char> data;
};

// The closing zero word is the sole mark of the text's length, so a NUL inside the text would cut
// it short and shift the fields after it. The functions that supply the text refuse NUL
// beforehand.
void put_wide(std::vector<unsigned char>& out, const std::string& cp1252) {
  // Code page 1252 to UTF-16 code units: 0x80-0x9F through the code page's
  // table, the rest as they are.
  static constexpr uint16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  // Going through unsigned char keeps bytes from 0x80 up positive for the table index. For example
  // 0x93 takes kHigh[19], which is 0x201C, while 0xE9 is written as 0x00E9.
  for (unsigned char c : cp1252) put_u16(out, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
  put_u16(out, 0);
}

void put_name(std::vector<unsigned char>& out, const NameOrOrdinal& n) {
  // An absent field and an empty text both come out as a single zero word. The 0xFFFF marker
  // cannot be mistaken for text, since no code page 1252 character converts to it.
  if (!n.present) {
    put_u16(out, 0);
  } else if (n.ordinal) {
    put_u16(out, 0xFFFF);
    put_u16(out, n.number);
  } else {
    put_wide(out, n.text);
  }
}

// Pads relative to the start of the resource data, so the buffer must hold nothing ahead of the
// template. A size of 26 grows to 28; a multiple of 4 stays as it is.
void align4(std::vector<unsigned char>& out) {
  while (out.size() % 4) out.push_back(0);
}

// Unlike parse_id, this keeps a quoted "#12" as text and leaves the letter case alone; only a bare
// number becomes an ordinal.
NameOrOrdinal name_or_number(const Token& t, int line) {
  NameOrOrdinal n;
  n.present = true;
  if (t.kind == Token::kText) {
    if (t.text.find('\0') != std::string::npos) throw SourceError(line, "a name may not hold NUL");
    n.text = t.text;
  } else {
    n.ordinal = true;
    n.number = static_cast<uint32_t>(parse_number(t, line, 0, 65535));
  }
  return n;
}

// The result is marked present even for an empty text, and it is always text: a caption of "12"
// stays two characters and does not become ordinal 12.
NameOrOrdinal text_title(const std::string& text, int line) {
  if (text.find('\0') != std::string::npos) throw SourceError(line, "a control text may not hold NUL");
  NameOrOrdinal n;
  n.present = true;
  n.text = text;
  return n;
}

NameOrOrdinal ordinal(uint32_t v) {
  NameOrOrdinal n;
  n.present = true;
  n.ordinal = true;
  n.number = v;
  return n;
}

// The rest of a control line after its id: X, Y, CX, CY [, STYLE [, EXSTYLE [, HELPID]]].
void rect_and_styles(Args& a, Item& it, bool ex, uint32_t base) {
  // Positions and sizes are written as 16-bit words, hence the signed 16-bit range. Negative sizes
  // are accepted for controls, whereas parse_dialog requires the dialog's own size to be 0 or
  // more.
  it.x = a.number("X", -32768, 32767);
  it.y = a.number("Y", -32768, 32767);
  it.cx = a.number("CX", -32768, 32767);
  it.cy = a.number("CY", -32768, 32767);
  uint32_t set = 0, clear = 0;
  if (!a.done()) a.style(set, clear);
  // The base bits are joined before the clearing, so NOT can remove them. EDITTEXT starts from
  // 0x50810000, and "NOT WS_BORDER" leaves 0x50010000.
  it.style = (base | set) & ~clear;
  if (!a.done()) it.exstyle = a.style_value();
  // The optional arguments depend on their order: a help id can be given only after both a style
  // and an extended style.
  if (ex && !a.done()) it.help = static_cast<uint32_t>(a.number("HELPID", 0, 0xFFFFFFFFll));
  it.data = a.creation_data();
}

// Reads one control statement. The keyword picks the class ordinal and base style, and the
// arguments are then taken from `a` strictly in the order written, so the order of the calls in
// each branch is the syntax of that statement.
Item parse_control(const Line& l, bool ex) {
  std::vector<Token> t = split(l);
  std::string what = upper_name(t[0].text);
  Args a(t, 1, l.number);
  Item it;
  const uint32_t kChild = kWsChild | kWsVisible;
  // The low digit is the button type, a number and not a set of flags, so a type named in the
  // STYLE argument is combined with it bit by bit. RADIOBUTTON, AUTORADIOBUTTON and GROUPBOX do
  // not get WS_TABSTOP by themselves.
  static const std::map<std::string, uint32_t> kButtons = {
      {"PUSHBUTTON", 0x0 | kWsTabStop},
      {"DEFPUSHBUTTON", 0x1 | kWsTabStop},
      {"CHECKBOX", 0x2 | kWsTabStop},
      {"AUTOCHECKBOX", 0x3 | kWsTabStop},
      {"RADIOBUTTON", 0x4},
      {"STATE3", 0x5 | kWsTabStop},
      {"AUTO3STATE", 0x6 | kWsTabStop},
      {"GROUPBOX", 0x7},
      {"AUTORADIOBUTTON", 0x9},
      {"PUSHBOX", 0xA | kWsTabStop},
  };
  static const std::map<std::string, uint32_t> kTexts = {
      {"LTEXT", 0x0 | kWsGroup}, {"CTEXT", 0x1 | kWsGroup}, {"RTEXT", 0x2 | kWsGroup}};
  // Statements without a text argument: their line starts with the id, and they are given an empty
  // title. The pair is the class ordinal and the base style.
  static const std::map<std::string, std::pair<int, uint32_t>> kPlain = {
      {"EDITTEXT", {0x81, kWsBorder | kWsTabStop}},
      {"LISTBOX", {0x83, kWsBorder | 0x1}},
      {"COMBOBOX", {0x85, 0x1 | kWsTabStop}},
      {"SCROLLBAR", {0x84, 0x0}},
  };
  auto id = [&] {
    // The id is a 32-bit field in DIALOGEX and a 16-bit one in DIALOG, so the accepted range
    // follows the layout. Ids above 0x7FFFFFFF turn negative in the int and get their value back
    // when written.
    it.id = ex ? static_cast<int>(a.number("ID", -1, 0xFFFFFFFFll)) : a.number("ID", -1, 65535);
  };
  if (auto b = kButtons.find(what); b != kButtons.end()) {
    it.title = text_title(a.text("the text"), l.number);
    id();
    it.cls = ordinal(0x80);
    rect_and_styles(a, it, ex, kChild | b->second);
  } else if (auto s = kTexts.find(what); s != kTexts.end()) {
    it.title = text_title(a.text("the text"), l.number);
    id();
    it.cls = ordinal(0x82);
    rect_and_styles(a, it, ex, kChild | s->second);
  } else if (auto p = kPlain.find(what); p != kPlain.end()) {
    id();
    it.cls = ordinal(static_cast<uint32_t>(p->second.first));
    it.title = text_title("", l.number);
    rect_and_styles(a, it, ex, kChild | p->second.second);
  } else if (what == "ICON") {
    // The icon is carried in the title field, by number or by name; the control itself is a static
    // (0x82) with SS_ICON, the 0x3 added to the style below.
    it.title = name_or_number(a.next("the icon"), l.number);
    id();
    it.cls = ordinal(0x82);
    it.x = a.number("X", -32768, 32767);
    it.y = a.number("Y", -32768, 32767);
    uint32_t set = 0, clear = 0;
    // CX and CY are given together or not at all; without them the size stays 0 by 0. A style can
    // follow only when the size is present.
    if (!a.done()) {
      it.cx = a.number("CX", -32768, 32767);
      it.cy = a.number("CY", -32768, 32767);
      if (!a.done()) a.style(set, clear);
      if (!a.done()) it.exstyle = a.style_value();
      if (ex && !a.done()) it.help = static_cast<uint32_t>(a.number("HELPID", 0, 0xFFFFFFFFll));
    }
    it.style = (kChild | 0x3 | set) & ~clear;
    it.data = a.creation_data();
  } else if (what == "CONTROL") {
    const Token& title = a.next("the text");
    // An unquoted title must be a number and is stored as an ordinal, which lets a static control
    // name an icon or bitmap resource by its id.
    it.title =
        title.kind == Token::kText ? text_title(title.text, l.number) : name_or_number(title, l.number);
    id();
    const Token& cls = a.next("the class");
    if (cls.kind == Token::kText) {
      // An empty class text would be written as one zero word, the same as no class at all.
      if (cls.text.empty()) throw SourceError(l.number, "a class name may not be empty");
      int ord = class_ordinal(cls.text);
      // A quoted predefined name is stored as its ordinal too, so "Button" and BUTTON give the
      // same bytes. Any other quoted name is kept as written.
      it.cls = ord ? ordinal(static_cast<uint32_t>(ord)) : name_or_number(cls, l.number);
    } else {
      // A bare word must be one of the six predefined names; a number such as 0x80 is refused
      // here.
      int ord = class_ordinal(cls.text);
      if (!ord)
        throw SourceError(l.number, "'" + cls.text + "' is not a predefined class; quote a class name");
      it.cls = ordinal(static_cast<uint32_t>(ord));
    }
    uint32_t set = 0, clear = 0;
    // The style is required in this statement and comes before the rectangle, so rect_and_styles
    // cannot be used. WS_CHILD and WS_VISIBLE are still added unless NOT removes them.
    a.style(set, clear);
    it.style = (kChild | set) & ~clear;
    it.x = a.number("X", -32768, 32767);
    it.y = a.number("Y", -32768, 32767);
    it.cx = a.number("CX", -32768, 32767);
    it.cy = a.number("CY", -32768, 32767);
    if (!a.done()) it.exstyle = a.style_value();
    if (ex && !a.done()) it.help = static_cast<uint32_t>(a.number("HELPID", 0, 0xFFFFFFFFll));
    it.data = a.creation_data();
  } else {
    throw SourceError(l.number, "'" + t[0].text + "' is not a control statement");
  }
  // The length is written as a 16-bit word, so 65535 bytes is the most it can state.
  if (it.data.size() > 0xFFFF) throw SourceError(l.number, "too much creation data");
  return it;
}

// Parses one dialog block that starts at lines[i], collects all of it, then writes the template.
// Nothing can be written while reading, because the final style and the number of controls come
// before the controls in the layout. On return i is at the block's "end" line.
void parse_dialog(const std::vector<Line>& lines, size_t& i, const Sink& out) {
  const Line& head = lines[i];
  bool ex = head.tokens[0].is_word("dialogex");
  if (!ex && !head.tokens[0].is_word("dialog"))
    throw SourceError(head.number, "expected 'dialog ID X, Y, CX, CY' or 'dialogex ID X, Y, CX, CY'");
  std::vector<Token> t = split(head);
  if (t.size() < 2) throw SourceError(head.number, "the dialog needs an id");
  Resource r;
  r.key.type = kTypeDialog;
  r.line = head.number;
  parse_id(t[1], head.number, r.key);
  // Arguments start after the id, and no comma stands between the id and X: "dialog 100 10, 20,
  // 200, 80".
  Args a(t, 2, head.number);
  int x = a.number("X", -32768, 32767), y = a.number("Y", -32768, 32767);
  int cx = a.number("CX", 0, 32767), cy = a.number("CY", 0, 32767);
  uint32_t help = 0;
  if (ex && !a.done()) help = static_cast<uint32_t>(a.number("HELPID", 0, 0xFFFFFFFFll));
  // Refuses a fifth number on a plain dialog, whose layout has no help id.
  a.end();

  // The default is 0x80880000, the value of WS_POPUPWINDOW. A style line replaces it entirely, so
  // bits that are still wanted must be named again.
  uint32_t style = kWsPopup | kWsBorder | kWsSysMenu, exstyle = 0;
  bool style_given = false, has_caption = false;
  NameOrOrdinal menu, cls, caption;
  // A size of -1 means that no font line was seen. Weight, italic and character set keep these
  // defaults when a dialogex font line gives just size and face; 1 is DEFAULT_CHARSET.
  int font_size = -1, weight = 0, italic = 0, charset = 1;
  std::string face;
  std::vector<Item> items;
  bool in_controls = false;
  // block_body moves i to the "end" line before the first pass of this loop, so i must not be used
  // for the current line in here. "begin" opens no inner block: a single "end" closes the dialog.
  for (const Line& l : block_body(lines, i, "the dialog")) {
    const Token& w = l.tokens[0];
    // Matches an option line and also enforces the order: once controls have begun, an option word
    // is reported as misplaced and never reaches parse_control.
    auto option = [&](const char* name) {
      if (!w.is_word(name)) return false;
      if (in_controls)
        throw SourceError(l.number, std::string("'") + name + "' must come before the controls");
      return true;
    };
    if (w.is_word("begin")) {
      if (in_controls || l.tokens.size() != 1) throw SourceError(l.number, "'begin' stands alone, once");
      in_controls = true;
    } else if (option("style")) {
      Args s(split(l), 1, l.number);
      style = s.style_value();
      s.end();
      style_given = true;
    } else if (option("exstyle")) {
      Args s(split(l), 1, l.number);
      exstyle = s.style_value();
      s.end();
    } else if (option("caption")) {
      Args s(split(l), 1, l.number);
      caption = text_title(s.text("the caption"), l.number);
      s.end();
      has_caption = true;
    } else if (option("font")) {
      Args s(split(l), 1, l.number);
      font_size = s.number("the point size", 1, 0xFFFF);
      face = s.text("the face name");
      if (face.empty() || face.find('\0') != std::string::npos)
        throw SourceError(l.number, "the face name may not be empty or hold NUL");
      // The three extras come as a set: once a weight is given, the italic flag and the character
      // set are required as well.
      if (!s.done()) {
        if (!ex) throw SourceError(l.number, "weight, italic and character set need dialogex");
        weight = s.number("the weight", 0, 1000);
        italic = s.number("the italic flag", 0, 1);
        charset = s.number("the character set", 0, 255);
      }
      s.end();
    } else if (option("menu")) {
      if (l.tokens.size() != 2) throw SourceError(l.number, "expected 'menu ID'");
      menu = name_or_number(l.tokens[1], l.number);
    } else if (option("class")) {
      if (l.tokens.size() != 2) throw SourceError(l.number, "expected 'class \"NAME\"' or 'class NUMBER'");
      cls = name_or_number(l.tokens[1], l.number);
      // An empty name would be written exactly like a missing class line, so it is refused here.
      if (!cls.ordinal && cls.text.empty()) throw SourceError(l.number, "a class name may not be empty");
    } else {
      // Any other line is taken as a control and opens the controls section even without "begin".
      // A "begin" after it is then an error.
      in_controls = true;
      items.push_back(parse_control(l, ex));
      // The template holds the number of controls in a 16-bit word.
      if (items.size() > 0xFFFF) throw SourceError(l.number, "too many controls");
    }
  }
  (void)style_given;
  // Added after all lines are read, so the caption and style lines may come in either order. It
  // also means "NOT WS_CAPTION" in the style line does not remove the bit when a caption is given.
  if (has_caption) style |= kWsCaption;
  if (font_size >= 0) style |= kDsSetFont;
  // The bit tells the loader that font fields follow the title, so it must not be set without
  // them. DS_SHELLFONT (0x48) contains the bit and therefore needs a font line too.
  if ((style & kDsSetFont) && font_size < 0) throw SourceError(head.number, "DS_SETFONT needs a 'font' line");
  std::vector<unsigned char>& d = r.data;
  if (ex) {
    // The words 1 and 0xFFFF are the version and signature by which an extended template is
    // recognised. The order of the two styles also differs between the layouts: the extended one
    // puts exstyle first.
    put_u16(d, 1);
    put_u16(d, 0xFFFF);
    put_u32(d, help);
    put_u32(d, exstyle);
    put_u32(d, style);
  } else {
    put_u32(d, style);
    put_u32(d, exstyle);
  }
  put_u16(d, static_cast<uint32_t>(items.size()));
  // The mask keeps the low 16 bits of a negative coordinate: -5 is written as 0xFFFB.
  for (int v : {x, y, cx, cy}) put_u16(d, static_cast<uint32_t>(v) & 0xFFFF);
  put_name(d, menu);
  put_name(d, cls);
  if (has_caption)
    put_name(d, caption);
  else
    put_u16(d, 0);
  // The check above ensures that font_size and face are set whenever this bit is.
  if (style & kDsSetFont) {
    put_u16(d, static_cast<uint32_t>(font_size));
    if (ex) {
      put_u16(d, static_cast<uint32_t>(weight));
      d.push_back(static_cast<unsigned char>(italic));
      d.push_back(static_cast<unsigned char>(charset));
    }
    put_wide(d, face);
  }
  for (const Item& it : items) {
    // Item headers start on a 4-byte boundary. Padding goes before an item and not after it, so
    // the data of the last control ends the resource without filling.
    align4(d);
    if (ex) {
      put_u32(d, it.help);
      put_u32(d, it.exstyle);
      put_u32(d, it.style);
    } else {
      put_u32(d, it.style);
      put_u32(d, it.exstyle);
    }
    for (int v : {it.x, it.y, it.cx, it.cy}) put_u16(d, static_cast<uint32_t>(v) & 0xFFFF);
    // An id of -1 becomes 0xFFFFFFFF in the extended layout and 0xFFFF in the plain one.
    if (ex)
      put_u32(d, static_cast<uint32_t>(it.id));
    else
      put_u16(d, static_cast<uint32_t>(it.id) & 0xFFFF);
    put_name(d, it.cls);
    put_name(d, it.title);
    // The size word counts the bytes of creation data that follow it; they
    // start on the 16-bit boundary the word ends on.
    put_u16(d, static_cast<uint32_t>(it.data.size()));
    d.insert(d.end(), it.data.begin(), it.data.end());
  }
  // The resource is handed over only when the whole block was read without error; dialogs earlier
  // in the same file have been delivered by then.
  out(std::move(r));
}

}  // namespace

void parse_dialogs(const std::vector<Line>& lines, const Sink& out) {
  // parse_dialog leaves i at the "end" line, and the loop's own step moves on to the next dialog's
  // first line.
  for (size_t i = 0; i < lines.size(); ++i) parse_dialog(lines, i, out);
}

}  // namespace q5rc
