// A properties dialog on a display icon of a piece built through the store:
// the header items and a page with a check box, a radio pair, an
// expression field linked to the second radio button, a list and a string
// field, described by an item table; its handler sits in an empty entry of
// the handler table, passes every event through the properties layers and
// prints the events it is sent. The places the test clicks are printed in
// the main window's client terms.
//
// The author's script: click the check box, type a faulty expression and
// press OK (refused), select all and type a correct one, press OK; the
// dialog opens again, the check box is clicked and Cancel pressed. With
// "wait" the script comes from the window system (xdotool); without it the
// program plays the same script itself, headless.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgitm.h"
#include "dialogs/dlgprop.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "expr/evparse.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

constexpr int kDialog = 197;  // the test properties template (tests/dialogs/res)
constexpr win::UINT kReopen = win::WM_APP + 1;
constexpr IconAttrKey kErase = 0x2030001;
constexpr IconAttrKey kMovable = 0x20306C0;
constexpr IconAttrKey kTransition = 0x4020001;
constexpr int16_t kExprTag = 1700;
constexpr int16_t kStringTag = 4000;
enum Item : int { kCheck = 20, kFixed = 21, kMoving = 22, kExpr = 23, kList = 24, kString = 25 };

DialogItemEntry g_table[] = {
    {DIK_CHECK, kCheck, static_cast<int32_t>(kErase), 0, 1},
    {DIK_RADIO, kFixed, static_cast<int32_t>(kMovable), 0, 2},
    {DIK_RADIO, kMoving, static_cast<int32_t>(kMovable), 1, 2},
    {DIK_EXPRESSION, kExpr, kExprTag, kMoving, 5},
    {DIK_LIST, kList, static_cast<int32_t>(kTransition), 0, 6},
    {DIK_STRING, kString, kStringTag, 0, 12},
    {DIK_TITLE, 4, 0, 0, 13},
    {DIK_END, 0, 0, 0, 0},
};

win::HWND g_main;
IconId g_icon = 0;
int g_closings = 0;
std::vector<uint8_t> g_before;

void say(const char* format, int a = 0, int b = 0, int c = 0, int d = 0) {
  std::printf(format, a, b, c, d);
  std::printf("\n");
  std::fflush(stdout);
}

std::vector<uint8_t> node_data() {
  uint32_t n = 0;
  const uint8_t* p = nd_data_ptr(g_icon, &n);
  return std::vector<uint8_t>(p, p + n);
}

void say_item(const char* what, win::HWND d, int item) {
  win::HWND c = win::GetDlgItem(d, item);
  win::RECT r{};
  win::GetWindowRect(c, &r);
  win::POINT a{r.left, r.top}, b{r.right, r.bottom};
  win::ScreenToClient(g_main, &a);
  win::ScreenToClient(g_main, &b);
  std::printf("%s %d %d %d %d\n", what, static_cast<int>((a.x + b.x) / 2), static_cast<int>((a.y + b.y) / 2),
              static_cast<int>(b.x - a.x), static_cast<int>(b.y - a.y));
  std::printf("%sbox %d %d\n", what, static_cast<int>(a.x), static_cast<int>(a.y));
  std::fflush(stdout);
}

void say_stored() {
  std::string text;
  if (win::HGLOBAL code = nd_get_hand(g_icon, kExprTag)) {
    if (win::HGLOBAL t = ev_code_to_text(g_icon, code)) {
      text = static_cast<const char*>(mem_lock(t));
      mem_unlock(t);
      mem_free(t);
    }
    mem_free(code);
  }
  std::printf("stored erase %d movable %d expr %s\n", nd_get_attr(g_icon, kErase),
              nd_get_attr(g_icon, kMovable), text.c_str());
  std::fflush(stdout);
}

int32_t handler(int event, DialogEvent* r) {
  if (event == DLGE_ITEM_TABLE) {
    r->data = g_table;
    return 1;
  }
  // Painting and sizing (the picture box, the symbol box) come as the
  // window system draws; they are left out of the trace too.
  const bool traced =
      !(event == DLGE_MOVED || event == DLGE_SIZED || event == DLGE_MIN_SIZE || event == DLGE_MAX_SIZE ||
        event == DLGE_MOUSE_MOVE || event == DLGE_BUTTON_DOWN || event == DLGE_BUTTON_UP ||
        event == DLGE_MOUSE_OVER_BELOW || event == DLGE_ACTIVATION || event == DLGE_OPENED_OR_CLOSED ||
        event == DLGE_HANDLES_TAB || event == DLGE_MODALITY || event == DLGE_WORK_SIZE ||
        event == DLGE_DRAW_PICTURE || event == DLGE_MOVES_SYMBOL ||
        (event >= DLGE_USER_FIRST && event <= DLGE_USER_LAST) ||
        (event == DLGE_COMMAND && (r->notify == 5 || r->notify == 6 || r->notify == 9)));
  if (traced) say("event %d item %d notify %d", event, r->item, r->notify);
  const int32_t answer = dlgprop_header_event(event, r, dlg_get_item_table(r->window));
  if (event == DLGE_MAY_ACT && !answer) say("refused");
  if (event == DLGE_END) {
    ++g_closings;
    if (g_closings == 1) say_stored();
    if (g_closings == 2) say("same bytes %d", node_data() == g_before ? 1 : 0);
    win::PostMessageA(g_main, kReopen, 0, 0);
  }
  return answer;
}

win::HWND open_dialog() {
  const win::POINT at{40, 20};
  win::HWND d = dlg_open_modeless(kDialog, static_cast<int32_t>(g_icon), &at, 0);
  if (!d) return d;
  win::SendMessageA(d, WM_Q5_ACTIVATE_CHILD, 1, 0);
  say_item("check", d, kCheck);
  say_item("expr", d, kExpr);
  say_item("ok", d, win::IDOK);
  say_item("cancel", d, win::IDCANCEL);
  const win::COLORREF h = win::GetSysColor(win::COLOR_HIGHLIGHT);
  say("highlight %d %d %d", win::GetRValue(h), win::GetGValue(h), win::GetBValue(h));
  return d;
}

// The script played by the program itself, headless.
void click(win::HWND d, int item) {
  win::SendMessageA(win::GetDlgItem(d, item), win::BM_CLICK, 0, 0);
}
void type(win::HWND d, int item, const char* text) {
  win::HWND e = win::GetDlgItem(d, item);
  win::SetFocus(e);
  for (const char* c = text; *c; ++c) win::SendMessageA(e, win::WM_CHAR, static_cast<win::WPARAM>(*c), 0);
}

win::LRESULT main_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_CREATE) wnd_main_on_create(w);
  if (msg == kReopen) {
    if (g_closings == 1) {
      g_before = node_data();
      if (!open_dialog()) win::DestroyWindow(w);
      say("reopened");
    } else {
      win::DestroyWindow(w);
    }
    return 0;
  }
  if (msg == win::WM_DESTROY) {
    win::PostQuitMessage(0);
    return 0;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

void pump() {
  win::MSG m{};
  while (win::PeekMessageA(&m, win::HWND{}, 0, 0, win::PM_REMOVE)) {
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: props_app FOLDER OUT-PREFIX [wait]\n");
    return 2;
  }
  const bool wait = argc > 3 && std::strcmp(argv[3], "wait") == 0;
  win::test::map_drive('M', argv[1]);
  mem_set_budget();
  if (rm_startup() != 1 || nd_files_init() != 1) return 1;
  FilePath* path = nullptr;
  fsp_new_from_text("M:\\props.q5", &path);
  RecordFileOpen r{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  if (nd_file_create(&r, 1) != 0) return 1;
  fsp_free(path);
  if (!wl_init() || !dlg_init()) return 1;
  dlg_set_handler(kDialog, handler);

  win::WNDCLASSA wc{};
  wc.lpfnWndProc = main_proc;
  wc.lpszClassName = "PropsDemoMain";
  wc.hbrBackground = win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v);
  win::RegisterClassA(&wc);
  g_main = win::CreateWindowA("PropsDemoMain", "Quillon 5 properties demo",
                              win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE | win::WS_CLIPCHILDREN, 0, 0, 700,
                              500, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!g_main) return 1;
  wnd_set_main_window(g_main);
  g_icon = nd_create_icon(1, ND_DISPLAY, "Title screen", 0);
  nd_link_at(g_icon, nd_make_id(1, 1), ND_LIST_MAIN, 1);
  win::HWND d = open_dialog();
  if (!d) return 1;
  pump();
  if (!wait) {
    click(d, kCheck);
    type(d, kExpr, "2 + Nothing");
    click(d, win::IDOK);
    const std::string name = std::string(argv[2]) + "-refused.png";
    if (!win::test::save_window_png(d, name.c_str())) return 1;
    type(d, kExpr,
         "\x01"
         "2 + 30");
    click(d, win::IDOK);
    pump();
    d = wl_first_window_of_kind(kDialog);
    if (!d) return 1;
    click(d, kCheck);
    click(d, win::IDCANCEL);
    pump();
    return 0;
  }
  win::MSG m{};
  while (win::GetMessageA(&m, win::HWND{}, 0, 0) > 0) {
    win::HWND top = dlg_current_modeless();
    const bool key = m.message >= win::WM_KEYFIRST && m.message <= win::WM_KEYLAST;
    if (key && top && !(m.wParam == win::VK_TAB && dlg_handles_tab(top)) && win::IsDialogMessageA(top, &m))
      continue;
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
  return 0;
}
