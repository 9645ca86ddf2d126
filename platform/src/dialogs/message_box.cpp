// Message boxes as dialogs of the layer: the text, the icon of the MB_ICON*
// kind, the buttons of the MB_* set with the default one, Escape answering
// the cancelling choice, and the modality the type asks for.
#include <algorithm>
#include <cstring>
#include <vector>

#include "backends/backend.h"
#include "controls/controls_internal.h"
#include "dialogs/dialog_internal.h"
#include "user/user_internal.h"
#include "win/dialogs_testing.h"

namespace win::dlg {
namespace {

bool g_headless_dialogs = false;

struct Box {
  UINT type = 0;
  int buttons[3] = {IDOK, 0, 0};
  int count = 1;
  int def = IDOK;
};

bool has(const Box& b, int id) {
  return std::find(b.buttons, b.buttons + b.count, id) != b.buttons + b.count;
}

// The answer Escape and the close box give: Cancel when there is one, OK
// when it is the only button; none for Yes/No and Abort/Retry/Ignore.
int cancel_answer(const Box& b) {
  if (has(b, IDCANCEL)) return IDCANCEL;
  if (b.count == 1 && b.buttons[0] == IDOK) return IDOK;
  return 0;
}

const char* label(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "&Abort";
    case IDRETRY:
      return "&Retry";
    case IDIGNORE:
      return "&Ignore";
    case IDYES:
      return "&Yes";
    case IDNO:
      return "&No";
    default:
      return "";
  }
}

LPCSTR icon_of(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return IDI_HAND;
    case MB_ICONQUESTION:
      return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
      return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
      return IDI_ASTERISK;
    default:
      return nullptr;
  }
}

INT_PTR box_proc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(d, DWLP_USER, lp);
      const Box* b = reinterpret_cast<const Box*>(lp);
      if (!cancel_answer(*b)) {
        // No cancelling choice: the close box and Escape do nothing.
        if (HMENU m = GetSystemMenu(d, FALSE))
          EnableMenuItem(m, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED);
      }
      if (HWND def = GetDlgItem(d, b->def)) SendMessageA(d, WM_NEXTDLGCTL, static_cast<WPARAM>(def.v), TRUE);
      if (b->type & (MB_SYSTEMMODAL | MB_TOPMOST))
        SetWindowPos(d, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      const Box* b = reinterpret_cast<const Box*>(GetWindowLongPtrA(d, DWLP_USER));
      if (!b || HIWORD(wp) != BN_CLICKED) return FALSE;
      int id = LOWORD(wp);
      if (id == IDCANCEL && !has(*b, IDCANCEL)) id = cancel_answer(*b);
      if (id && has(*b, id)) EndDialog(d, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// The text's size in dialog units: lines broken at '\n' and wrapped at
// `wrap` characters.
void text_size(const std::string& text, int wrap, int* cx, int* cy) {
  int lines = 0, widest = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    int len = static_cast<int>(end - start);
    if (len > 0 && text[end - 1] == '\r') --len;
    int rows = std::max(1, (len + wrap - 1) / wrap);
    lines += rows;
    widest = std::max(widest, std::min(len, wrap));
    start = end + 1;
  }
  *cx = widest * 4;
  *cy = lines * 8;
}

TemplateItem item(WORD cls, DWORD style, int id, int x, int y, int cx, int cy, const std::string& title) {
  TemplateItem it;
  it.class_ordinal = cls;
  it.style = WS_CHILD | WS_VISIBLE | style;
  it.id = static_cast<DWORD>(id);
  it.x = static_cast<short>(x);
  it.y = static_cast<short>(y);
  it.cx = static_cast<short>(cx);
  it.cy = static_cast<short>(cy);
  it.title = title;
  return it;
}

}  // namespace

int run_message_box(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  // Only where someone can answer: on a host, or in a test driving the
  // headless backend that asked for it.
  bool headless = std::strcmp(backend::current().name, "headless") == 0;
  if (headless && !g_headless_dialogs) return 0;
  Box b;
  b.type = type;
  b.count = backend::box_buttons(type, b.buttons);
  b.def = backend::box_default(type);

  const int margin = 7, button_cx = 50, button_cy = 14, gap = 4;
  LPCSTR icon = icon_of(type);
  int icon_du = icon ? 22 : 0;  // 32 pixels in dialog units of the 8-point face
  int wrap = std::max(20, GetSystemMetrics(SM_CXSCREEN) * 2 / 3 / 6);
  int tcx = 0, tcy = 0;
  text_size(text, wrap, &tcx, &tcy);
  int text_x = margin + (icon ? icon_du + margin : 0);
  int buttons_cx = b.count * button_cx + (b.count - 1) * gap;
  int cx = std::max(text_x + tcx + margin, buttons_cx + 2 * margin);
  int body = std::max(tcy, icon ? 20 : 0);
  int cy = margin + body + margin + button_cy + margin;

  Template t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_NOIDLEMSG;
  t.has_font = true;
  t.point_size = 8;
  t.face = "Helv";
  t.caption = caption;
  t.cx = static_cast<short>(cx);
  t.cy = static_cast<short>(cy);
  if (icon) {
    TemplateItem i = item(0x82, SS_ICON, -1, margin, margin, 0, 0, "");
    i.title_ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(icon));
    t.items.push_back(i);
  }
  t.items.push_back(
      item(0x82, SS_LEFT | SS_NOPREFIX, 0xFFFF, text_x, margin + (body - tcy) / 2, tcx + 1, tcy, text));
  int x = (cx - buttons_cx) / 2;
  for (int k = 0; k < b.count; ++k) {
    DWORD style =
        WS_TABSTOP | (b.buttons[k] == b.def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (k == 0 ? WS_GROUP : 0);
    t.items.push_back(item(0x80, style, b.buttons[k], x, cy - margin - button_cy, button_cx, button_cy,
                           label(b.buttons[k])));
    x += button_cx + gap;
  }

  // A task-modal box without an owner holds every window of the program.
  std::vector<HWND> held;
  if (!owner && (type & MB_MODEMASK) != MB_APPLMODAL) {
    for (HWND top : user::top_levels())
      if (IsWindowEnabled(top) && IsWindowVisible(top)) {
        EnableWindow(top, FALSE);
        held.push_back(top);
      }
  }
  INT_PTR r = dialog_box(HINSTANCE(), t, owner, box_proc, reinterpret_cast<LPARAM>(&b));
  for (HWND h : held)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  return r > 0 ? static_cast<int>(r) : 0;
}

}  // namespace win::dlg

namespace win {

BOOL AnswerBoxUnshown(HWND owner, LPCSTR caption, LPCSTR text, UINT type, int default_answer, int* answer) {
  user::State& s = user::st();
  int a = 0;
  if (!s.box_answers.empty()) {
    a = s.box_answers.front();
    s.box_answers.pop_front();
  } else if (std::strcmp(backend::current().name, "headless") == 0 && !dlg::g_headless_dialogs) {
    a = default_answer;
  } else {
    return FALSE;
  }
  test::MessageBoxRecord rec;
  rec.owner = owner;
  rec.caption = caption ? caption : "";
  rec.text = text ? text : "";
  rec.type = type;
  rec.answer = a;
  s.boxes.push_back(rec);
  if (answer) *answer = a;
  return TRUE;
}

}  // namespace win

namespace win::test {
void set_message_box_dialogs(bool on) {
  dlg::g_headless_dialogs = on;
}
}  // namespace win::test
