// The scrolling edit window library: ScrollEdit puts up a multi-line text
// window, either a modal dialog that returns its text when the user types
// one of the author's terminator characters, or a modeless window that the
// host adopts as a library-driven display object and then drives through
// QNVScrollEditProc. Terminators typed are reported by assigning their
// character code to the author's variable; errors go to ScrollEdit_Error.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "host/ucdtypes.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/kernel.h"
#include "win/resource.h"
#include "win/user.h"
#include "win/user_hooks.h"
#include "win/user_messages.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char kInfo[] = "scrolleditinfo";
constexpr const char kProcName[] = "QNVScrollEditProc";
constexpr int kDialog = 999;
constexpr uint8_t kModal = 1;
constexpr uint8_t kReadOnly = 2;
constexpr size_t kItemMax = 255;  // longest terminator or number item read

// Texts of the string table.
enum Text {
  kBadAttributes = 1,
  kBadRectangle = 2,
  kNoTerminators = 3,
  kErrorVar = 4,
  kDefaultFace = 5,
  kDefaultSize = 6,
  kPropText = 7,
  kPropLocation = 8,
  kPropLoc = 9,
  kPropSelect = 10,
  kPropVisible = 11,
  kTrue = 12,
  kFalse = 13,
  kTextCount = 13
};

struct Record {
  uint32_t self;  // its own memory handle
  uint32_t edit;  // the edit window
  char title[32];
  uint8_t flags;
  uint32_t object;  // the display object's id given by the host
  uint32_t terminators[16];
  const char* var;  // the variable receiving terminator codes, or null
  char face[32];
  uint16_t size;
  int32_t left, top, right, bottom;
  uint32_t host;  // the host window
  uint32_t spare;
  win::WNDPROC previous;  // the edit control's own procedure
  uint32_t var_block;     // the block of var, freed with a modeless record
  bool in_terminator;     // the edit is reporting a terminator to the dialog
};

win::HINSTANCE g_self;
char g_text[kTextCount + 1][200];
// Records that are alive: a handle not in the set (a record freed when its
// window died with its owner) is never dereferenced.
std::set<uint32_t>* g_live;

std::set<uint32_t>& live() {
  if (!g_live) g_live = new std::set<uint32_t>;
  return *g_live;
}

const char* text(int id) {
  return id >= 1 && id <= kTextCount ? g_text[id] : "";
}

bool same_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return *a == *b;
}

void copy_cut(char* out, size_t room, const char* in) {
  size_t n = in ? strnlen(in, room - 1) : 0;
  if (n) std::memcpy(out, in, n);
  out[n] = '\0';
}

Record* record_of(uint32_t handle) {
  if (!handle || !live().count(handle)) return nullptr;
  return static_cast<Record*>(win::GlobalDeref(win::HGLOBAL(handle)));
}

// A new zeroed record, kept locked (so it never moves) until freed.
Record* new_record() {
  const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, sizeof(Record));
  Record* r = h ? static_cast<Record*>(win::GlobalLock(h)) : nullptr;
  if (!r) {
    if (h) win::GlobalFree(h);
    return nullptr;
  }
  r->self = h.v;
  live().insert(h.v);
  return r;
}

// Frees a record once: later calls with its handle find it gone.
void free_record(uint32_t handle) {
  if (!live().erase(handle)) return;
  auto* r = static_cast<Record*>(win::GlobalDeref(win::HGLOBAL(handle)));
  if (r && r->var_block) win::GlobalFree(win::HGLOBAL(r->var_block));
  win::GlobalFree(win::HGLOBAL(handle));
}

}  // namespace

// ---- Parsing and conversion (exported for the library's tests) ----

// The numbers of a comma-separated list: each a decimal integer with
// leading blanks and a sign allowed (blanks may follow it). False unless
// exactly count numbers are given and each fits a 32-bit integer.
EXPORT bool scroltxt_parse_numbers(const char* s, int count, int32_t* out) {
  if (!s) return false;
  int n = 0;
  const char* p = s;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + (*p++ - '0');
      if (v > INT32_MAX) return false;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (n == count) return false;
    out[n++] = static_cast<int32_t>(negative ? -v : v);
    if (*p == '\0') break;
    if (*p != ',') return false;
    ++p;
  }
  return n == count;
}

// The terminator set of a comma-separated list: each item an optional sign
// followed by characters that each add their low four bits as a decimal
// digit; the code's low eight bits select the bit. Empty items and items
// longer than 255 characters give nothing. Answers the number of codes set.
EXPORT int scroltxt_parse_terminators(const char* s, uint32_t* set) {
  std::memset(set, 0, 16 * sizeof(uint32_t));
  if (!s) return 0;
  int count = 0;
  const char* p = s;
  for (;;) {
    const char* end = std::strchr(p, ',');
    if (!end) end = p + std::strlen(p);
    const size_t length = static_cast<size_t>(end - p);
    if (length > 0 && length <= kItemMax) {
      const char* q = p;
      bool negative = false;
      if (*q == '+' || *q == '-') negative = *q++ == '-';
      if (q < end) {
        uint32_t v = 0;
        for (; q < end; ++q) v = v * 10 + (static_cast<unsigned char>(*q) & 0xF);
        const uint32_t code = (negative ? 0u - v : v) & 0xFF;
        uint32_t& word = set[code / 16];
        if (!(word & (1u << (code % 16)))) ++count;
        word |= 1u << (code % 16);
      }
    }
    if (*end == '\0') break;
    p = end + 1;
  }
  return count;
}

// Every CR not followed by LF made CR LF; false when nothing needs it.
EXPORT bool scroltxt_to_window(const char* in, std::string* out) {
  out->clear();
  bool changed = false;
  for (const char* p = in; p && *p; ++p) {
    out->push_back(*p);
    if (*p == '\r' && p[1] != '\n') {
      out->push_back('\n');
      changed = true;
    }
  }
  return changed;
}

// Lines end in CR alone: every LF that follows a CR is dropped.
EXPORT void scroltxt_from_window(const char* in, std::string* out) {
  out->clear();
  for (const char* p = in; p && *p; ++p)
    if (!(*p == '\n' && p != in && p[-1] == '\r')) out->push_back(*p);
}

namespace {

bool is_terminator(const Record* r, uint32_t c) {
  return c < 256 && (r->terminators[c / 16] & (1u << (c % 16)));
}

void post_variable(uint32_t host, const char* name, const char* value) {
  if (!host || !name || !name[0]) return;
  UcdVarRequest q{};
  q.name = name;
  q.value.form = UCD_FORM_STRING;
  q.value.text = value;
  // A variable the host cannot assign is dropped.
  win::SendMessageA(win::HWND(host), UCD_HM_SET_VARIABLE, 0, reinterpret_cast<win::LPARAM>(&q));
}

void report_error(uint32_t host, int id) {
  post_variable(host, text(kErrorVar), text(id));
}

void post_terminator(const Record* r, uint32_t c) {
  if (!r->var || !r->var[0]) return;
  char code[12];
  std::snprintf(code, sizeof code, "%u", c);
  post_variable(r->host, r->var, code);
}

uint32_t text_block(const std::string& s) {
  const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, s.size() + 1);
  char* p = h ? static_cast<char*>(win::GlobalLock(h)) : nullptr;
  if (!p) {
    if (h) win::GlobalFree(h);
    return 0;
  }
  std::memcpy(p, s.c_str(), s.size() + 1);
  win::GlobalUnlock(h);
  return h.v;
}

std::string window_text(win::HWND w) {
  const int n = win::GetWindowTextLengthA(w);
  std::string s(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  const int got = win::GetWindowTextA(w, s.data(), static_cast<int>(s.size()));
  s.resize(got > 0 ? static_cast<size_t>(got) : 0);
  std::string out;
  scroltxt_from_window(s.c_str(), &out);
  return out;
}

void set_window_text(win::HWND w, const char* t) {
  std::string converted;
  if (scroltxt_to_window(t, &converted))
    win::SetWindowTextA(w, converted.c_str());
  else
    win::SetWindowTextA(w, t ? t : "");
}

win::LRESULT edit_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  const uint32_t handle = win::GetPropA(w, kInfo).v;
  Record* r = record_of(handle);
  if (!r) return win::DefWindowProcA(w, msg, wp, lp);
  switch (msg) {
    case win::WM_GETDLGCODE:
      return win::DLGC_WANTALLKEYS;
    case win::WM_CHAR: {
      if (r->flags & kReadOnly) return 0;
      const uint32_t c = static_cast<uint32_t>(wp);
      if (!is_terminator(r, c)) break;
      if (r->flags & kModal) {
        r->in_terminator = true;
        win::SendMessageA(win::GetParent(w), win::WM_COMMAND, win::IDOK, static_cast<win::LPARAM>(c));
        // The dialog may have ended and freed the record.
        if ((r = record_of(handle)) != nullptr) r->in_terminator = false;
      } else {
        post_terminator(r, c);
      }
      return 0;
    }
    case win::WM_DESTROY: {
      const win::WNDPROC previous = r->previous;
      const win::HFONT font(static_cast<uint32_t>(win::SendMessageA(w, win::WM_GETFONT, 0, 0)));
      win::SendMessageA(w, win::WM_SETFONT, win::GetStockObject(win::SYSTEM_FONT).v, 0);
      if (font) win::DeleteObject(font);
      win::RemovePropA(w, kInfo);
      win::SetWindowLongPtrA(w, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(previous));
      free_record(handle);
      return win::CallWindowProcA(previous, w, msg, wp, lp);
    }
    default:
      break;
  }
  return win::CallWindowProcA(r->previous, w, msg, wp, lp);
}

// Makes the record's edit window (a child of parent, or a top-level window
// owned by it), subclassed and given the record's font.
win::HWND make_edit(Record* r, win::DWORD style, const char* title, int x, int y, int cx, int cy,
                    win::HWND parent) {
  const win::HWND w =
      win::CreateWindowExA(0, "edit", title, style, x, y, cx, cy, parent, win::HMENU(), g_self, nullptr);
  if (!w) return w;
  r->edit = w.v;
  win::SetPropA(w, kInfo, win::HANDLE(r->self));
  r->previous = reinterpret_cast<win::WNDPROC>(
      win::SetWindowLongPtrA(w, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&edit_proc)));
  win::SetWindowTextA(w, "");
  const char* face = r->face[0] ? r->face : text(kDefaultFace);
  int size = r->size;
  if (!size)
    for (const char* p = text(kDefaultSize); *p >= '0' && *p <= '9'; ++p) size = size * 10 + (*p - '0');
  win::BYTE charset = 0;
  const win::HDC ic = win::CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  if (ic) {
    win::TEXTMETRICA tm{};
    if (win::GetTextMetricsA(ic, &tm)) charset = tm.tmCharSet;
    win::DeleteDC(ic);
  }
  const win::HFONT font =
      win::CreateFontA(-size, 0, 0, 0, win::FW_NORMAL, 0, 0, 0, charset, 0, 0, win::DEFAULT_QUALITY, 0, face);
  if (font) win::SendMessageA(w, win::WM_SETFONT, font.v, 0);
  return w;
}

win::INT_PTR dialog_proc(win::HWND d, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  switch (msg) {
    case win::WM_INITDIALOG: {
      const uint32_t handle = static_cast<uint32_t>(lp);
      Record* r = record_of(handle);
      if (!r) return win::TRUE;
      win::SetPropA(d, kInfo, win::HANDLE(handle));
      win::MoveWindow(d, r->left, r->top, r->right - r->left, r->bottom - r->top, win::FALSE);
      win::RECT c{};
      win::GetClientRect(d, &c);
      const win::HWND edit = make_edit(r,
                                       win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER | win::WS_VSCROLL |
                                           win::ES_MULTILINE | win::ES_AUTOVSCROLL,
                                       "", 0, 0, c.right - c.left, c.bottom - c.top, d);
      if (edit) win::SetFocus(edit);
      return win::FALSE;
    }
    case win::WM_COMMAND: {
      const uint32_t handle = win::GetPropA(d, kInfo).v;
      Record* r = record_of(handle);
      // Only a terminator typed in the edit ends the dialog: the dialog
      // manager's own OK and Cancel (Return, Escape, a close) are ignored.
      if (!r || (wp & 0xFFFF) != win::IDOK || !r->in_terminator) return win::TRUE;
      post_terminator(r, static_cast<uint32_t>(lp));
      if (r->flags & kModal) {
        const uint32_t result = text_block(window_text(win::HWND(r->edit)));
        win::EndDialog(d, static_cast<win::INT_PTR>(result));
      }
      return win::TRUE;
    }
    case win::WM_CLOSE:
    case win::WM_QUERYENDSESSION:
      return win::TRUE;
    case win::WM_DESTROY:
      win::RemovePropA(d, kInfo);
      return win::TRUE;
    default:
      return win::FALSE;
  }
}

// A rectangle the host's 16-bit coordinates hold.
bool fits16(int64_t v) {
  return v >= INT16_MIN && v <= INT16_MAX;
}

bool parse_rectangle(const char* location, int grow, int32_t* rect) {
  if (!scroltxt_parse_numbers(location, 4, rect)) return false;
  if (rect[2] <= rect[0] || rect[3] <= rect[1]) return false;
  for (int i = 0; i < 4; ++i)
    if (!fits16(static_cast<int64_t>(rect[i]) + (i < 2 ? -grow : grow))) return false;
  for (int i = 0; i < 4; ++i) rect[i] += i < 2 ? -grow : grow;
  return true;
}

std::string own_file_name() {
  char path[win::MAX_PATH + 1] = "";
  const win::DWORD n = win::GetModuleFileNameA(win::HMODULE(g_self.v), path, win::MAX_PATH);
  return std::string(path, n <= win::MAX_PATH ? n : 0);
}

}  // namespace

EXPORT win::BOOL DllMain(win::HINSTANCE self, win::DWORD reason, void*) {
  if (reason == win::DLL_PROCESS_ATTACH) {
    g_self = self;
    for (int id = 1; id <= kTextCount; ++id)
      if (win::LoadStringA(self, static_cast<win::UINT>(id), g_text[id], sizeof g_text[id]) <= 0)
        g_text[id][0] = 0;
  }
  if (reason == win::DLL_PROCESS_DETACH) {
    // Windows still alive lose the library's procedure before its code goes.
    if (g_live) {
      const std::set<uint32_t> records = *g_live;
      for (uint32_t handle : records) {
        Record* r = record_of(handle);
        const win::HWND w(r ? r->edit : 0);
        if (r && win::IsWindow(w) && win::GetPropA(w, kInfo).v == win::HANDLE(handle).v) {
          win::RemovePropA(w, kInfo);
          win::SetWindowLongPtrA(w, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(r->previous));
          const win::HFONT font(static_cast<uint32_t>(win::SendMessageA(w, win::WM_GETFONT, 0, 0)));
          win::DestroyWindow(w);
          if (font) win::DeleteObject(font);
        }
        free_record(handle);
      }
      delete g_live;
      g_live = nullptr;
    }
    g_self = win::HINSTANCE();
  }
  return win::TRUE;
}

EXPORT uint32_t ScrollEdit(const UcdHostBlock* block, const char* type, const char* title,
                           const char* location, const char* terminators, const char* changed_var,
                           const char* font_name, uint16_t font_size) {
  const uint32_t host = block ? block->window : 0;
  const char* t = type ? type : "";
  if (std::strlen(t) > 1 || (t[0] && !std::strchr("MRmr", t[0]))) {
    report_error(host, kBadAttributes);
    return 0;
  }
  uint32_t var_block = 0;
  const char* var = nullptr;
  if (changed_var && changed_var[0]) {
    const size_t n = std::strlen(changed_var) + 1;
    const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, n);
    char* p = h ? static_cast<char*>(win::GlobalLock(h)) : nullptr;
    if (p) {
      std::memcpy(p, changed_var, n);
      var = p;
      var_block = h.v;
    } else if (h) {
      win::GlobalFree(h);
    }
  }
  const auto free_var = [&] {
    if (var_block) win::GlobalFree(win::HGLOBAL(var_block));
  };
  int32_t rect[4];
  if (t[0] == 'M' || t[0] == 'm') {
    Record* r = new_record();
    if (!r) {
      free_var();
      return 0;
    }
    const uint32_t handle = r->self;
    r->host = host;
    r->var = var;
    if (!scroltxt_parse_terminators(terminators, r->terminators)) {
      report_error(host, kNoTerminators);
      free_record(handle);
      free_var();
      return 0;
    }
    copy_cut(r->face, sizeof r->face, font_name);
    r->size = font_size;
    r->flags = kModal;
    if (!parse_rectangle(location, 8, rect)) {
      report_error(host, kBadRectangle);
      free_record(handle);
      free_var();
      return 0;
    }
    r->left = rect[0];
    r->top = rect[1];
    r->right = rect[2];
    r->bottom = rect[3];
    const win::INT_PTR result = win::DialogBoxParamA(g_self, win::MAKEINTRESOURCE(kDialog), win::HWND(host),
                                                     &dialog_proc, static_cast<win::LPARAM>(handle));
    // A dialog that could not open leaves the record behind.
    free_record(handle);
    free_var();
    return result > 0 ? static_cast<uint32_t>(result) : 0;
  }

  if (!parse_rectangle(location, 1, rect)) {
    report_error(host, kBadRectangle);
    free_var();
    return 0;
  }
  Record* r = new_record();
  if (!r) {
    free_var();
    return 0;
  }
  const uint32_t handle = r->self;
  copy_cut(r->title, sizeof r->title, title);
  r->var = var;
  r->var_block = var_block;
  scroltxt_parse_terminators(terminators, r->terminators);
  copy_cut(r->face, sizeof r->face, font_name);
  r->size = font_size;
  r->host = host;
  r->left = rect[0];
  r->top = rect[1];
  r->right = rect[2];
  r->bottom = rect[3];
  if (t[0] == 'R' || t[0] == 'r') r->flags = kReadOnly;
  win::DWORD style =
      win::WS_POPUP | win::WS_BORDER | win::WS_VSCROLL | win::ES_MULTILINE | win::ES_AUTOVSCROLL;
  if (r->flags & kReadOnly) style |= win::ES_READONLY;
  const win::HWND edit =
      make_edit(r, style, r->title, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1], win::HWND(host));
  if (!edit) {
    free_record(handle);
    return 0;
  }
  win::POINT corner{rect[0], rect[1]}, far{rect[2], rect[3]};
  win::ScreenToClient(win::HWND(host), &corner);
  win::ScreenToClient(win::HWND(host), &far);
  const std::string file = own_file_name();
  UcdObjectRequest q{};
  q.size = sizeof q;
  q.library = file.c_str();
  q.procedure = kProcName;
  q.left = corner.x;
  q.top = corner.y;
  q.right = far.x;
  q.bottom = far.y;
  q.kind = 0;
  q.data = &r->self;
  q.data_length = sizeof r->self;
  q.name = r->title;
  const win::LRESULT id =
      win::SendMessageA(win::HWND(host), UCD_HM_NEW_OBJECT, 0, reinterpret_cast<win::LPARAM>(&q));
  if ((r = record_of(handle)) != nullptr) r->object = static_cast<uint32_t>(id);
  return 0;
}

EXPORT int32_t QNVScrollEditProc(UcdObjectCall* call, int32_t request) {
  if (!call) return 0;
  uint32_t handle = 0;
  if (call->data && call->data_length >= sizeof handle) std::memcpy(&handle, call->data, sizeof handle);
  Record* r = record_of(handle);
  if (!r) {
    // The text handed over with request 4 is ours to free, record or not.
    if (request == 4 && call->value) win::GlobalFree(win::HGLOBAL(call->value));
    return 0;
  }
  r->host = call->window;
  const win::HWND w(r->edit);
  const bool alive = win::IsWindow(w) && win::GetPropA(w, kInfo).v == handle;
  switch (request) {
    case 0:
      if (alive) win::ShowWindow(w, win::SW_SHOW);
      return 0;
    case 1:
      if (alive)
        win::DestroyWindow(w);
      else
        free_record(handle);
      return 0;
    case 2:
      if (alive) win::InvalidateRect(w, nullptr, win::TRUE);
      return 0;
    case 3:
      return alive ? static_cast<int32_t>(text_block(window_text(w))) : 0;
    case 4: {
      const win::HGLOBAL block(call->value);
      if (const char* p = block ? static_cast<const char*>(win::GlobalLock(block)) : nullptr) {
        if (alive) set_window_text(w, p);
        win::GlobalUnlock(block);
      }
      if (block) win::GlobalFree(block);
      return 0;
    }
    case 8:
      if (alive) win::ShowWindow(w, win::SW_SHOWNOACTIVATE);
      return 0;
    case 9:
      if (alive) win::ShowWindow(w, win::SW_HIDE);
      return 0;
    case 10: {
      const auto* p = reinterpret_cast<const UcdProperty*>(static_cast<uintptr_t>(call->argument));
      if (!alive || !p || !p->name) return 0;
      const char* value = p->value ? p->value : "";
      if (same_nocase(p->name, text(kPropText))) {
        set_window_text(w, value);
      } else if (same_nocase(p->name, text(kPropSelect))) {
        win::SetFocus(w);
      } else if (same_nocase(p->name, text(kPropLocation)) || same_nocase(p->name, text(kPropLoc))) {
        int32_t xy[2];
        if (scroltxt_parse_numbers(value, 2, xy) && fits16(int64_t{xy[0]} - 1) && fits16(int64_t{xy[1]} - 1))
          win::SetWindowPos(w, win::HWND(), xy[0] - 1, xy[1] - 1, 0, 0,
                            win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
        else
          report_error(r->host, kBadAttributes);
      } else if (same_nocase(p->name, text(kPropVisible))) {
        win::ShowWindow(w, same_nocase(value, text(kTrue)) ? win::SW_SHOWNOACTIVATE : win::SW_HIDE);
      }
      return 0;
    }
    case 11: {
      const auto* p = reinterpret_cast<const UcdProperty*>(static_cast<uintptr_t>(call->argument));
      if (!alive || !p || !p->name) return 0;
      if (same_nocase(p->name, text(kPropText))) return static_cast<int32_t>(text_block(window_text(w)));
      if (same_nocase(p->name, text(kPropLocation)) || same_nocase(p->name, text(kPropLoc))) {
        win::RECT b{};
        win::GetWindowRect(w, &b);
        char s[32];
        std::snprintf(s, sizeof s, "%d,%d", static_cast<int>(b.left + 1), static_cast<int>(b.top + 1));
        return static_cast<int32_t>(text_block(s));
      }
      if (same_nocase(p->name, text(kPropVisible)))
        return static_cast<int32_t>(text_block(text(win::IsWindowVisible(w) ? kTrue : kFalse)));
      return 0;
    }
    default:
      return 0;
  }
}
