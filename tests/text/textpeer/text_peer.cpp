// A second running copy for the text clipboard test: it waits until the
// clipboard offers the program's text format, pastes into an empty text
// object of its own file as the display editor does, and shows
// "pasted|TEXT|RUNS" as its window title until it is closed, each run as
// "start:face:points:bits" of the style it now has in this copy's table.
#include <cstdio>
#include <string>

#include "frame/clp.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "text/ed.h"
#include "text/edclip.h"
#include "text/tstyle.h"
#include "toolbox/pending.h"
#include "win/clipboard.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/user_testing.h"

using namespace win;

namespace {

LRESULT proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    DestroyWindow(w);
    return 0;
  }
  if (msg == WM_DESTROY || msg == WM_TIMER) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

std::string paste() {
  RECT display{0, 0, 300, ED_OPEN_HEIGHT}, layout{0, 0, 300, 100};
  TextHandle t = ed_create(&display, &layout, 1, HWND());
  if (!t) return "no object";
  ed_paste(t);
  std::string text(static_cast<size_t>(ed_text_length(t)) + 1, '\0');
  text.resize(static_cast<size_t>(ed_copy_text_into(t, 0, ed_text_length(t), text.data())));
  std::string title = "pasted|" + text + "|";
  for (int i = 0; i < ed_run_count(t); ++i) {
    TextRun run{};
    ed_get_run(t, i, &run);
    char face[64] = {};
    ts_style_font_name(run.style, 1, face, sizeof face);
    char part[128];
    std::snprintf(part, sizeof part, "%s%d:%s:%d:%u", i ? "," : "", run.start, face,
                  ts_style_size(run.style, 1),
                  static_cast<unsigned>(ts_style_bits(run.style, 1) & TS_STYLE_BITS));
    title += part;
  }
  ed_destroy(t);
  return title;
}

}  // namespace

// Arguments: the runtime folder shared with the test.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  test::set_runtime_folder(argv[1]);
  str_init_text("E");
  if (!ts_startup() || ts_open_table(1) != 0) return 4;
  // The display editor is in charge: the program's own form is taken.
  tb_editor_hooks().current = [] { return 1; };
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "Q5TextPeer";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "Q5TextPeer", "waiting", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  if (!w) return 3;
  wnd_set_main_window(w);
  const UINT format = clp_register_format(ED_CLIP_FORMAT_NAME);
  SetTimer(w, 1, 10000, nullptr);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 8000 && !IsClipboardFormatAvailable(format)) Sleep(20);
  SetWindowTextA(w, paste().c_str());
  MSG m;
  while (GetMessageA(&m, HWND(), 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}
