// Help pages in the desktop's browser: the topic map, the context setter
// page in the per-user help folder, F1, Shift+F1 and context-help mode.
#include "shell/help.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/fs2_w.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "host/browser.h"
#include "host/pending.h"
#include "shell/maplay.h"
#include "shell/palette.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "shell/tooltip.h"
#include "shell/wlist.h"
#include "win/kernel.h"
#include "win/user_hooks.h"

namespace {

// Turns a request for help into a context number, the number into a topic and the topic into a
// page in the browser. Requests come from F1, from calls for a window, or from clicks and commands
// caught by the two filters while help mode is on; they meet in hh_show_context. That remaps the
// number, readies the per-user folder, writes the setter page there from the topic map and opens
// the frame page beside it. The state in g holds the found source folder, the mode and the map,
// and check_available fills in the folder before a page is shown.
constexpr int kFolderString = 800, kFramePageString = 802, kMapString = 803, kSetterString = 804,
              kSetterTemplate = 805;
// A map line that does not fit in one block with its line break is skipped by hh_read_map.
constexpr size_t kBlock = 2048;
constexpr size_t kTopicLimit = 260;
constexpr int kFileDialogKind = 228;
constexpr int kMapWindowKind = 1, kPaletteKind = 2, kToolboxKind = 4, kLibraryKind = 5, kToolbarKind = 14;

// shown_in_mode tells that help mode has already shown its page, so that the next fitting message
// ends the mode. last_asked holds the number as the caller gave it, last_shown the remapped one
// whose page was written (-1: none yet).
struct State {
  bool checked = false;
  bool available = false;
  std::string source;      // the help pages' folder, ending in '\'
  std::string looked_for;  // the frame page's path, for message 114
  bool mode = false;
  bool shown_in_mode = false;
  bool trace = false;
  bool trace_only = false;
  win::HHOOK hook;
  int last_asked = 0;
  int last_shown = -1;
  HelpMap map;
};
State g;
std::string g_source_for_test;

std::string load(int id) {
  char text[512] = "";
  str_load_resource(text, sizeof text, id, 0);
  return text;
}

bool file_exists(const std::string& path) {
  const win::DWORD a = win::GetFileAttributesA(path.c_str());
  return a != win::INVALID_FILE_ATTRIBUTES && !(a & win::FILE_ATTRIBUTE_DIRECTORY);
}

std::string program_folder() {
  char self[win::MAX_PATH] = "";
  win::GetModuleFileNameA(win::HMODULE{}, self, sizeof self);
  std::string s = self;
  const size_t cut = s.find_last_of('\\');
  return cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
}

// The answer is kept until checked is cleared, so a help folder that turns up later is not noticed
// before then. looked_for keeps the first place tried even when the search below finds the page
// elsewhere, and message 114 names that place.
void check_available() {
  if (g.checked) return;
  g.checked = true;
  g.source = g_source_for_test.empty() ? program_folder() + load(kFolderString) : g_source_for_test;
  if (!g.source.empty() && g.source.back() != '\\') g.source += '\\';
  const std::string page = load(kFramePageString);
  g.looked_for = g.source + page;
  g.available = file_exists(g.looked_for);
  if (g.available || !g_source_for_test.empty()) return;
  // The usual search: the open piece's folder, the program's, the Windows
  // and system folders.
  FilePath* name = nullptr;
  if (fsp_new_from_text(page.c_str(), &name) != 0) return;
  FilePath* found = nullptr;
  if (fs_search_file(name, &found) && found) {
    char folder[win::MAX_PATH] = "";
    if (fsp_get_folder(found, folder, sizeof folder) == 0 && folder[0]) {
      g.source = folder;
      if (g.source.back() != '\\') g.source += '\\';
      g.available = file_exists(g.source + page);
    }
    fsp_free(found);
  }
  fsp_free(name);
}

// The per-user help folder: its entries are links to the help pages'
// entries, made again when missing; only the context setter page is our
// own file there.
bool prepare_user_folder(std::string* folder) {
  char windows[win::MAX_PATH] = "";
  if (!win::GetWindowsDirectoryA(windows, sizeof windows)) return false;
  std::string f = windows;
  if (f.empty() || f.back() != '\\') f += '\\';
  f += load(kFolderString);
  // The result is not looked at because the folder usually exists already; the attributes read
  // next decide whether there is a folder to work in.
  win::CreateDirectoryA(f.c_str(), nullptr);
  const win::DWORD a = win::GetFileAttributesA(f.c_str());
  if (a == win::INVALID_FILE_ATTRIBUTES || !(a & win::FILE_ATTRIBUTE_DIRECTORY)) return false;
  const std::string setter = load(kSetterString);
  win::WIN32_FIND_DATAA data;
  win::HANDLE find = win::FindFirstFileA((g.source + "*").c_str(), &data);
  if (find != win::INVALID_HANDLE_VALUE) {
    do {
      const std::string entry = data.cFileName;
      // The setter page is passed over whatever the case of its name: write_setter puts the user's
      // own file there, and a link would stand for the source folder's copy instead.
      if (entry == "." || entry == ".." || str_compare_nocase(entry.c_str(), setter.c_str()) == 0) continue;
      const std::string link = f + entry;
      if (win::GetFileAttributesA(link.c_str()) != win::INVALID_FILE_ATTRIBUTES) continue;
      win::DeleteFileA(link.c_str());  // a link whose entry has gone
      const bool is_folder = (data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
      win::CreateSymbolicLinkA(link.c_str(), (g.source + entry).c_str(),
                               is_folder ? win::SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    } while (win::FindNextFileA(find, &data));
    win::FindClose(find);
  }
  *folder = f;
  return true;
}

struct FileReader {
  win::HANDLE file;
};
// A failed read gives 0, which hh_read_map takes for the end of the text; the lines read before it
// stay in the map.
size_t read_file(void* user, char* buffer, size_t size) {
  win::DWORD got = 0;
  if (!win::ReadFile(static_cast<FileReader*>(user)->file, buffer, static_cast<win::DWORD>(size), &got,
                     nullptr))
    return 0;
  return got;
}

bool write_text(const std::string& path, const std::string& text) {
  // A link left at the page's name is removed, never written through.
  win::DeleteFileA(path.c_str());
  win::HANDLE f = win::CreateFileA(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                   win::FILE_ATTRIBUTE_NORMAL, win::HANDLE{});
  if (f == win::INVALID_HANDLE_VALUE) return false;
  win::DWORD put = 0;
  // A short write counts as a failure. Empty text needs no write, since CREATE_ALWAYS has already
  // left a file of length 0.
  const bool ok =
      text.empty() || (win::WriteFile(f, text.data(), static_cast<win::DWORD>(text.size()), &put, nullptr) &&
                       put == text.size());
  win::CloseHandle(f);
  return ok;
}

// Writes the context setter page for the context into the user's folder:
// 0 when written with a topic, HH_NOT_MAPPED when the id has none (the
// page is left empty) or its topic is refused, else an error.
int write_setter(const std::string& folder, int context) {
  win::HANDLE f =
      win::CreateFileA((g.source + load(kMapString)).c_str(), win::GENERIC_READ, win::FILE_SHARE_READ,
                       nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE{});
  // The map is read again for each page. If the file cannot be opened, the topics of the last
  // reading stay in use.
  if (f != win::INVALID_HANDLE_VALUE) {
    FileReader r{f};
    // The map as the file holds it now, not added to the last reading.
    g.map.clear();
    hh_read_map(read_file, &r, &g.map);
    win::CloseHandle(f);
  }
  const std::string path = folder + load(kSetterString);
  const HelpTopic* t = hh_find_topic(g.map, static_cast<uint32_t>(context));
  std::string url;
  if (!t || !hh_topic_url(t->topic, &url)) {
    // The page of an earlier request may still be there; emptying it keeps the frame from showing
    // that old topic for this context.
    write_text(path, std::string());
    return HH_NOT_MAPPED;
  }
  const std::string format = load(kSetterTemplate);
  const std::string quoted = hh_script_string(url);
  std::string page;
  // The URL is put in by hand rather than by a printf call, so that the % signs of its escapes,
  // and others in the template, stay as they are. Just the first %s is replaced; a template
  // without one is written unchanged.
  const size_t at = format.find("%s");
  page = at == std::string::npos ? format : format.substr(0, at) + quoted + format.substr(at + 2);
  return write_text(path, page) ? 0 : 8;
}

// "file:///" and the path with ':' as '|' and '\' as '/'.
std::string file_url(const std::string& path) {
  if (path.rfind("file://", 0) == 0) return path;
  std::string url = "file:///";
  for (char c : path) url += c == ':' ? '|' : c == '\\' ? '/' : c;
  return url;
}

// shown_in_mode is cleared in both directions, so a new turn of the mode does not end at once
// because of the page shown in the last one.
void set_mode(bool on) {
  g.mode = on;
  g.shown_in_mode = false;
  win::SetCursor(on ? win::LoadCursorA(str_instance(), win::MAKEINTRESOURCE(HH_HELP_CURSOR))
                    : win::LoadCursorA(win::HINSTANCE{}, win::IDC_ARROW));
}

void end_mode() {
  if (g.mode) set_mode(false);
}

int kind_context(win::HWND w) {
  // The nearest window with a kind decides. Kinds 1000 to 1199 lie 9000 higher, so 1004 gives
  // 10004; a file dialog adds its window data to 9000, and other kinds add 5000, so 1 gives 5001.
  // With no kind up to the top, context 1 is used.
  for (win::HWND h = w; h; h = win::GetParent(h)) {
    const int kind = wl_window_kind(h);
    if (!kind) continue;
    if (kind == kFileDialogKind) return 9000 + static_cast<int>(wl_window_data(h));
    if (kind >= 1000 && kind <= 1199) return 9000 + kind;
    return 5000 + kind;
  }
  return 1;
}

void show_in_mode(int context) {
  hh_show_context(context);
  g.shown_in_mode = true;
}

// A dialog box runs its own message loop, so F1 pressed in one is caught here and posted to the
// main window as WM_Q5_HELP. The key itself is still passed on to the next hook.
win::LRESULT hook_proc(int code, win::WPARAM wp, win::LPARAM lp) {
  const auto* m = reinterpret_cast<const win::MSG*>(lp);
  if (code == win::MSGF_DIALOGBOX && m && m->message == win::WM_KEYDOWN && m->wParam == win::VK_F1)
    win::PostMessageA(wnd_main_window(), WM_Q5_HELP, static_cast<win::WPARAM>(m->hwnd.v), m->lParam);
  return win::CallNextHookEx(g.hook, code, wp, lp);
}

// A character that is no hex digit counts as 0 and still takes a place. That makes a 0x prefix
// harmless in the map: "0x10" reads as 0, 0, 1, 0 and gives 16.
uint32_t hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  return 0;
}

// Code page 1252's letters 0x80 to 0x9F as Unicode (0: unused).
constexpr uint16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one to three bytes, which is enough because the callers pass a byte or an entry of the
// 16-bit table. 0x20AC becomes E2 82 AC.
void append_utf8(std::string* out, uint32_t u) {
  if (u < 0x80) {
    *out += static_cast<char>(u);
  } else if (u < 0x800) {
    *out += static_cast<char>(0xC0 | (u >> 6));
    *out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (u >> 12));
    *out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

// ---- The topic map ----

void hh_parse_map_lines(const char* text, size_t size, HelpMap* map) {
  size_t i = 0;
  while (i < size) {
    size_t end = i;
    while (end < size && text[end] != '\n') ++end;
    size_t stop = end;
    if (stop > i && text[stop - 1] == '\r') --stop;
    const char* line = text + i;
    const size_t n = stop - i;
    i = end + 1;
    // Empty lines and lines that begin with '|' carry no topic.
    if (n == 0 || line[0] == '|') continue;
    size_t p = 0;
    // The id is hexadecimal without any mark: the line "1388 intro.htm" gives id 5000 and topic
    // intro.htm.
    uint32_t id = 0;
    while (p < n && line[p] != ' ' && line[p] != '\t') id = id * 16 + hex_digit(line[p++]);
    // A line that begins with a blank has no id and is dropped, as is a line with an id and no
    // topic further down.
    if (p == 0) continue;
    while (p < n && (line[p] == ' ' || line[p] == '\t')) ++p;
    size_t q = p;
    while (q < n && line[q] != ' ' && line[q] != '\t' && line[q] != '|') ++q;
    if (q == p) continue;
    HelpTopic t;
    t.id = id;
    t.topic.assign(line + p, std::min(q - p, kTopicLimit));
    // Inserting at the lower bound keeps the map sorted by id, which the binary search in
    // hh_find_topic depends on.
    auto at = std::lower_bound(map->begin(), map->end(), id,
                               [](const HelpTopic& e, uint32_t v) { return e.id < v; });
    if (at != map->end() && at->id == id) continue;  // the first topic stays
    map->insert(at, std::move(t));
  }
}

// Reads block by block and hands whole lines to hh_parse_map_lines, carrying an unfinished line
// over to the next block. The map is added to, not cleared, so the caller clears it when it wants
// a fresh reading.
void hh_read_map(size_t (*read)(void* user, char* buffer, size_t size), void* user, HelpMap* map) {
  std::vector<char> block(kBlock);
  size_t held = 0;
  bool skipping = false;  // inside a line longer than a block
  for (;;) {
    // A whole block, or what is left of the text.
    bool at_end = false;
    // The reader may return less than asked for, so it is called until the block is full or it
    // returns 0. A full block therefore does not tell whether the text has ended; the next round
    // finds out.
    while (held < kBlock) {
      const size_t got = read(user, block.data() + held, kBlock - held);
      if (got == 0) {
        at_end = true;
        break;
      }
      held += got;
    }
    if (held == 0) return;
    size_t start = 0;
    // The rest of an overlong line is thrown away up to its line break, and parsing starts after
    // it. Without this its tail would be read as a line of its own.
    if (skipping) {
      const char* nl = static_cast<const char*>(std::memchr(block.data(), '\n', held));
      if (!nl) {
        held = 0;
        if (at_end) return;
        continue;
      }
      start = static_cast<size_t>(nl - block.data()) + 1;
      skipping = false;
    }
    size_t cut = held;
    // Before the end of the text, the block is cut after its last line break, as the line behind
    // it may go on in the next block. At the end everything left is parsed, with or without a
    // final break.
    if (!at_end) {
      while (cut > start && block[cut - 1] != '\n') --cut;
      if (cut == start) {
        // No line break in a whole block: that line is skipped.
        if (start == 0) {
          skipping = true;
          held = 0;
          continue;
        }
        // After the end of a skipped line there is just part of a line here. Nothing is parsed
        // this round; the part moves to the front, and because start is above 0 the next read has
        // room to complete it.
        cut = start;
      }
    }
    hh_parse_map_lines(block.data() + start, cut - start, map);
    // With a full block of 2048 bytes whose last break is at 1999, cut is 2000 and the 48 bytes
    // behind it move to the front. The areas can overlap, hence memmove.
    std::memmove(block.data(), block.data() + cut, held - cut);
    held -= cut;
    if (at_end) return;
  }
}

const HelpTopic* hh_find_topic(const HelpMap& map, uint32_t id) {
  auto at =
      std::lower_bound(map.begin(), map.end(), id, [](const HelpTopic& e, uint32_t v) { return e.id < v; });
  return at != map.end() && at->id == id ? &*at : nullptr;
}

// ---- Contexts ----

int hh_remap_context(int c) {
  struct Row {
    int shown, first, last;
  };
  static constexpr Row kRows[] = {
      {0, 13001, 13001},    {0, 13013, 13013},    {0, 13015, 13015},    {1, 1000, 1000},
      {1, 2000, 2006},      {1, 4100, 4100},      {1, 4103, 4103},      {1, 4999, 4999},
      {1, 5001, 5001},      {1, 5003, 5003},      {1, 5166, 5166},      {1, 5223, 5223},
      {1, 5227, 5227},      {1, 5229, 5229},      {1, 6000, 6003},      {1, 6006, 6006},
      {1, 6018, 6019},      {1, 9000, 9000},      {1, 9011, 9011},      {1, 10004, 10004},
      {1, 10009, 10009},    {1, 10011, 10011},    {1, 10015, 10017},    {1, 10021, 10023},
      {4000, 4200, 4200},   {4000, 4300, 4300},   {4006, 4104, 4104},   {4007, 4400, 4400},
      {4007, 4412, 4412},   {4013, 4106, 4106},   {4014, 4107, 4107},   {5002, 9018, 9018},
      {5005, 4609, 4612},   {5104, 4108, 4108},   {5108, 9004, 9004},   {5182, 5183, 5183},
      {7103, 9001, 9001},   {7104, 9005, 9005},   {7104, 9008, 9008},   {7107, 9006, 9007},
      {7111, 5167, 5167},   {7113, 5148, 5148},   {7113, 9009, 9010},   {7116, 5221, 5221},
      {7118, 5224, 5224},   {7128, 13002, 13002}, {7129, 13003, 13003}, {7132, 13004, 13004},
      {7133, 13014, 13014}, {7136, 5154, 5154},   {7149, 5163, 5163},   {7251, 13005, 13005},
      {7252, 13006, 13006}, {7253, 13007, 13007}, {7254, 13008, 13008}, {7255, 5157, 5157},
      {7255, 13009, 13009}, {7256, 5160, 5160},   {7256, 13010, 13010}, {7257, 13011, 13011},
      {7258, 5161, 5161},   {7258, 13012, 13012}, {7260, 5133, 5133},   {7262, 5134, 5134},
      {7262, 5159, 5159},   {7264, 5013, 5013},   {7271, 5156, 5156},   {7271, 7469, 7469},
      {7471, 7472, 7478},   {7479, 7480, 7482},   {7486, 5147, 5147},   {7488, 5010, 5010},
      {7489, 5170, 5170},   {7490, 5155, 5155},   {7490, 7555, 7557},   {7566, 5153, 5153},
      {7567, 5187, 5187},   {7569, 5192, 5192},   {7572, 5006, 5006},   {7573, 5007, 5007},
      {7574, 5008, 5008},   {7575, 5009, 5009},   {7578, 5144, 5145},   {7578, 5225, 5225},
      {7579, 5141, 5141},   {7579, 5143, 5143},   {7581, 5168, 5169},   {7581, 9017, 9017},
      {7741, 10000, 10000}, {7749, 7750, 7750},   {7751, 5142, 5142},   {7752, 5226, 5226},
      {7752, 9019, 9020},   {9099, 9014, 9015},   {10001, 7149, 7149},  {11050, 5135, 5138},
  };
  // The first matching row wins, and its result is not looked up again: 5163 gives 7149 and stays
  // there, although 7149 asked for directly gives 10001.
  for (const Row& r : kRows)
    if (c >= r.first && c <= r.last) return r.shown;
  // An icon's symbol and its title lead to the same page. hh_filter_pointer makes 4202 for the
  // symbol of an icon of type 3 and 4302 for its title; both take entry 1 here, 4002.
  if ((c >= 4201 && c <= 4212) || (c >= 4301 && c <= 4312)) {
    static constexpr int kByType[12] = {4001, 4002, 4007, 4006, 4009, 4003,
                                        4008, 4010, 4011, 4012, 4005, 4004};
    return kByType[c - (c >= 4301 ? 4301 : 4201)];
  }
  return c;
}

int hh_menu_context(int id) {
  // Ranges of ids that share a page come first: 122 gives 7121. Ids 5000 to 5999 move up by 8000,
  // so 5003 gives 13003, which hh_remap_context turns into 7129. The rest add 7000.
  if (id >= 121 && id <= 126) return 7121;
  if (id >= 271 && id <= 469) return 7271;
  if (id >= 490 && id <= 554) return 7490;
  if (id >= 584 && id <= 633) return 7583;
  if (id >= 634 && id <= 683) return 7633;
  if (id >= 684 && id <= 733) return 7683;
  if (id >= 5000 && id <= 5999) return id + 8000;
  return id + 7000;
}

// ---- URLs and the page ----

bool hh_topic_url(const std::string& topic, std::string* url) {
  if (topic.empty()) return false;
  std::string path;
  for (char c : topic) path += c == '\\' ? '/' : c;
  // A topic must stay relative to the html folder: a leading slash is refused, and so is a colon
  // anywhere, as in a drive letter or a URL scheme.
  if (path[0] == '/' || path.find(':') != std::string::npos) return false;
  size_t i = 0;
  // The bound includes the end of the path, so that a trailing slash yields one more, empty part:
  // "a/" is refused just like "a//b" and "a/../b".
  while (i <= path.size()) {
    const size_t slash = std::min(path.find('/', i), path.size());
    const std::string part = path.substr(i, slash - i);
    if (part == ".." || part.empty()) return false;
    i = slash + 1;
  }
  std::string out = "html/";
  static const char kHex[] = "0123456789ABCDEF";
  // Each byte is read as code page 1252, turned into UTF-8 and then escaped unless it is plain.
  // 0x80 becomes %E2%82%AC through the table. From 0xA0 up the byte equals its Unicode number, so
  // 0xE9 becomes %C3%A9. An unused byte refuses the whole topic, and url is left untouched.
  for (char ch : path) {
    const auto b = static_cast<uint8_t>(ch);
    std::string utf8;
    if (b >= 0x80 && b < 0xA0) {
      if (!kHigh1252[b - 0x80]) return false;
      append_utf8(&utf8, kHigh1252[b - 0x80]);
    } else {
      append_utf8(&utf8, b);
    }
    for (char u : utf8) {
      const auto v = static_cast<uint8_t>(u);
      const bool plain = (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') || (v >= '0' && v <= '9') ||
                         v == '-' || v == '.' || v == '_' || v == '~' || v == '/';
      if (plain) {
        out += static_cast<char>(v);
      } else {
        out += '%';
        out += kHex[v >> 4];
        out += kHex[v & 15];
      }
    }
  }
  *url = out;
  return true;
}

std::string hh_script_string(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == '"' || c == '\'') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      // In an HTML page "</" could close the script element even inside a string. "<\/" means the
      // same to the script and does not; the slash is consumed here so it is not added twice.
      out += "\\r";
    } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
      out += "<\\/";
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// ---- The module ----

int hh_init() {
  check_available();
  // A second call must not install the hook again, as the first handle would be lost and never
  // removed. The hook covers this thread's messages alone.
  if (!g.hook)
    g.hook =
        win::SetWindowsHookExA(win::WH_MSGFILTER, hook_proc, win::HINSTANCE{}, win::GetCurrentThreadId());
  return 1;
}

void hh_shutdown() {
  if (g.hook) win::UnhookWindowsHookEx(g.hook);
  g.hook = win::HHOOK{};
  g.mode = false;
  g.shown_in_mode = false;
}

int hh_available() {
  check_available();
  return g.available ? 1 : 0;
}

void hh_show_context(int context) {
  // Kept before the availability check and the remapping, so hh_last_help_context answers with the
  // caller's number even when no page can be shown.
  g.last_asked = context;
  if (!hh_available()) return;
  context = hh_remap_context(context);
  if (g.trace) {
    char line[64];
    std::snprintf(line, sizeof line, "help_context(%d : x%x)", context, static_cast<unsigned>(context));
    dlgtrace_write(line);
    if (g.trace_only) return;
  }
  std::string folder;
  if (!prepare_user_folder(&folder)) {
    show_message(279);
    return;
  }
  const int written = write_setter(folder, context);
  if (written == 8) {
    show_message(8);
    return;
  }
  if (written != 0) return;  // no topic: no page
  // Set once the setter page is written and before the browser is asked, so it holds even if the
  // browser then fails to open.
  g.last_shown = context;
  const std::string url = file_url(folder + load(kFramePageString));
  if (browser_open_own_page(url.c_str()) != 0) show_message(279);
}

void hh_show_contents() {
  if (!hh_available()) {
    // hh_show_context is not reached on this path, so the number asked for is recorded here.
    g.last_asked = 1;
    show_message(114, g.looked_for.c_str());
    return;
  }
  hh_show_context(1);
}

void hh_help_for_window(win::HWND window, int context) {
  if (!hh_available()) {
    g.last_asked = context;
    show_message(114, g.looked_for.c_str());
    return;
  }
  if (context) {
    hh_show_context(context);
    return;
  }
  // A context given by the caller has won already. Here the window's own kind counts; unlike
  // kind_context, parents are not searched, and a window without a kind gets the contents page.
  const int kind = window ? wl_window_kind(window) : 0;
  if (!kind) {
    hh_show_contents();
    return;
  }
  hh_show_context(kind == kFileDialogKind ? 9000 + static_cast<int>(wl_window_data(window)) : 5000 + kind);
}

void hh_toggle_help_mode() {
  if (!hh_available()) {
    show_message(114, g.looked_for.c_str());
    return;
  }
  set_mode(!g.mode);
}

int hh_help_mode() {
  return g.mode ? 1 : 0;
}

void hh_mode_cursor() {
  if (g.mode) win::SetCursor(win::LoadCursorA(str_instance(), win::MAKEINTRESOURCE(HH_HELP_CURSOR)));
}

int hh_filter_message(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* answer) {
  (void)w;
  // Tested before the mode, because F1 works whether or not help mode is on. With Shift held, the
  // window that has the focus picks the context; otherwise the contents open.
  if (msg == WM_Q5_HELP) {
    if (win::GetKeyState(win::VK_SHIFT) < 0)
      hh_show_context(kind_context(win::GetFocus()));
    else
      hh_show_contents();
    *answer = 0;
    return 1;
  }
  if (!g.mode) return 0;
  const bool button_down = win::GetKeyState(win::VK_LBUTTON) < 0;
  switch (msg) {
    case win::WM_ACTIVATE:
    case win::WM_CANCELMODE:
    case win::WM_NCACTIVATE:
    case win::WM_MOUSEMOVE:
      // The click that showed the page may still be held down. The mode ends at the first of these
      // messages that arrives with the left button up, so that the release does not act on the
      // window underneath.
      if (g.shown_in_mode && !button_down) end_mode();
      return 0;
    case win::WM_SETCURSOR:
      hh_mode_cursor();
      *answer = 1;
      return 1;
    case win::WM_MOUSEACTIVATE: {
      // The low word is a hit-test code, read as signed because some codes are negative. Hits on
      // the menus go through so that a command can still be chosen; elsewhere the click does not
      // activate the window.
      const int hit = static_cast<int16_t>(win::LOWORD(static_cast<win::DWORD>(lp)));
      if (hit == win::HTSYSMENU || hit == win::HTMENU) return 0;
      *answer = win::MA_NOACTIVATE;
      return 1;
    }
    case win::WM_SYSCOMMAND: {
      // The system uses the low four bits of the command for itself, so they are masked off before
      // comparing.
      const win::WPARAM c = wp & 0xFFF0;
      if (c == win::SC_SIZE || c == win::SC_MOVE || c == win::SC_MINIMIZE || c == win::SC_MAXIMIZE ||
          c == win::SC_CLOSE || c == win::SC_RESTORE || c == win::SC_TASKLIST) {
        // Bits 4 to 11 number the command: SC_CLOSE, 0xF060, gives 6006. hh_remap_context then
        // leads the numbers of all seven commands listed here to context 1.
        show_in_mode(6000 + static_cast<int>((wp >> 4) & 0xff));
        end_mode();
        *answer = 0;
        return 1;
      }
      return 0;
    }
    case win::WM_COMMAND:
      // A menu choice has 0 in the high word and no control handle. Accelerators carry 1 there and
      // controls send their handle, so both go on to their usual handling.
      if (win::HIWORD(static_cast<win::DWORD>(wp)) == 0 && lp == 0) {
        show_in_mode(hh_menu_context(win::LOWORD(static_cast<win::DWORD>(wp))));
        end_mode();
        *answer = 0;
        return 1;
      }
      return 0;
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONUP:
      // The release that belongs to the click which showed the page is swallowed along with the
      // mode; before a page was shown, it passes.
      if (g.shown_in_mode) {
        end_mode();
        *answer = 0;
        return 1;
      }
      return 0;
    case win::WM_CAPTURECHANGED:
      end_mode();
      return 0;
    default:
      return 0;
  }
}

int hh_filter_pointer(const win::MSG* m) {
  if (!g.mode || !m) return 0;
  if (m->message == win::WM_KEYDOWN && m->wParam == win::VK_ESCAPE) {
    end_mode();
    g.checked = false;  // set up again at the next use
    return 1;
  }
  const uint32_t msg = m->message;
  const bool client = msg == win::WM_LBUTTONDOWN || msg == win::WM_LBUTTONDBLCLK;
  const bool frame = msg == win::WM_NCLBUTTONDOWN || msg == win::WM_NCLBUTTONDBLCLK;
  if (!client && !frame) return 0;
  // Clicks on the menu bar and the system menu are let through, so that the menu opens and the
  // chosen command reaches hh_filter_message.
  if (frame && (m->wParam == static_cast<win::WPARAM>(win::HTSYSMENU) ||
                m->wParam == static_cast<win::WPARAM>(win::HTMENU)))
    return 0;
  tt_hide();
  win::HWND w = m->hwnd;
  int kind = 0;
  // The click counts for the nearest window up the chain that has a kind. With none, w stays the
  // window clicked and the context becomes 1000.
  for (win::HWND h = w; h; h = win::GetParent(h)) {
    if ((kind = wl_window_kind(h)) != 0) {
      w = h;
      break;
    }
  }
  win::POINT p{static_cast<int16_t>(win::LOWORD(static_cast<win::DWORD>(m->lParam))),
               static_cast<int16_t>(win::HIWORD(static_cast<win::DWORD>(m->lParam)))};
  // Frame messages carry screen coordinates and client messages those of the window clicked. Both
  // are brought to the client area of w, which the hit tests below expect; the words are read as
  // signed since positions can be negative.
  if (frame) {
    win::ScreenToClient(w, &p);
  } else if (w != m->hwnd) {
    win::ClientToScreen(m->hwnd, &p);
    win::ScreenToClient(w, &p);
  }
  int context = kind ? 5000 + kind : 1000;
  if (client && kind == kMapWindowKind) {
    MapHit hit;
    map_hit_test(w, p.x, p.y, &hit);
    // A hit on an icon is numbered by its type, as 4199 plus type for the symbol. Another region
    // of the map gives 4100 plus its number, and a click on no region keeps the map window's own
    // 5001.
    if (hit.icon && hit.region == MAP_HIT_SYMBOL)
      context = 4199 + nd_icon_type(hit.icon);
    else if (hit.icon && hit.region == MAP_HIT_TITLE)
      context = 4299 + nd_icon_type(hit.icon);
    else if (hit.region != MAP_HIT_NONE)
      context = 4100 + hit.region;
  } else if (client && kind == kPaletteKind) {
    const int cell = pal_cell_at(p.y);
    // A click on the palette outside its cells, where the cell is negative, has a page of its own.
    context = cell >= 0 ? 4000 + cell : 4015;
  } else if (client && kind == kToolbarKind) {
    tbar_help_at(w, p.x, p.y);
    // The toolbar shows its own help instead of going through show_in_mode, so the flag that lets
    // the mode end is set here.
    g.shown_in_mode = true;
    return 1;
  }
  (void)kToolboxKind;
  (void)kLibraryKind;
  show_in_mode(context);
  return 1;
}

void hh_set_trace(int trace, int show) {
  g.trace = trace != 0;
  // trace_only makes hh_show_context stop after the trace line, without writing or opening a page.
  // It needs the trace on: with trace 0, pages are shown whatever show says.
  g.trace_only = trace != 0 && !show;
}

int hh_menu_help_available() {
  return 1;
}

void hh_main_window_destroyed() {}

int hh_last_help_context() {
  return g.last_asked;
}

int hh_last_shown_context() {
  return g.last_shown;
}

void hh_forget_for_test() {
  // The hook has to go before the state is wiped, since its handle is kept in g.
  hh_shutdown();
  g = State{};
}

// Gives the path that prepare_user_folder works in, without creating the folder or its links.
std::string hh_user_folder() {
  char windows[win::MAX_PATH] = "";
  win::GetWindowsDirectoryA(windows, sizeof windows);
  std::string f = windows;
  if (f.empty() || f.back() != '\\') f += '\\';
  return f + load(kFolderString);
}

void hh_set_source_folder_for_test(const char* folder) {
  g_source_for_test = folder ? folder : "";
  // Makes the next use look again. Null or empty text goes back to the program's folder and the
  // usual search.
  g.checked = false;
}
