// A small program for the file dialogs' and progress window's smoke test:
// a Save As request for a graphics file (default extension, folder kind 6),
// two Open requests of the same kind, then a progress dialog over 2,000
// slices of work that waits at the middle for a Cancel. It prints where each
// dialog started, what it answered, the remembered folder, where the bar
// and the Cancel button are, and the cancels the work loop saw.
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/str.h"
#include "shell/pending.h"
#include "shell/stdfil_w.h"
#include "shell/therm_w.h"
#include "win/dialogs.h"
#include "win/kernel.h"

namespace {

using namespace win;

const char* g_label = "";

// Prints the folder a dialog starts in, then behaves as the default.
INT_PTR start_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    char folder[MAX_PATH + 1];
    stdfil_current_folder(w, folder, sizeof folder);
    std::printf("start %s %s\n", g_label, folder);
    std::fflush(stdout);
  }
  return stdfil_dialog_proc(w, msg, wp, lp);
}

std::string remembered() {
  char b[MAX_PATH * 2];
  ini_read_string_res(b, sizeof b, STDFIL_FOLDER_BASE, 0, 6, "");
  return b;
}

std::string text_of(FilePath* p) {
  char b[MAX_PATH * 2] = "";
  if (p) fsp_get_text(p, b, sizeof b);
  return b;
}

int run(const char* label, int save) {
  g_label = label;
  FilePath* chosen = nullptr;
  FileDialogRequest r;
  r.title_text = save ? "Save Graphic" : "Open Graphic";
  r.filter_text = "Pieces|*.q5p|All files|*.*|";
  r.folder_kind = 6;
  r.use_default_ext = 1;
  r.default_ext_number = 0;
  r.dialog_proc = start_proc;
  r.result = &chosen;
  const int answer = save ? stdfil_save_dialog(&r) : stdfil_open_dialog(&r);
  std::printf("%s %d %s\n", label, answer, text_of(chosen).c_str());
  std::printf("graphics %s\n", remembered().c_str());
  std::fflush(stdout);
  if (answer == 1 && save) {
    // Saved as a real save would: the file is made.
    HANDLE f = CreateFileA(text_of(chosen).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, HANDLE());
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  }
  fsp_free(chosen);
  return answer;
}

void progress() {
  if (!therm_open("Packaging the piece", 0, 2000, 1, THERM_TEMPLATE_PLAIN)) {
    std::printf("no progress dialog\n");
    return;
  }
  HWND d = therm_dialog();
  int cancels = 0;
  for (int slice = 0; slice < 2000; ++slice) {
    therm_set_pos(slice, "Slice %d", slice);
    cancels += therm_pump();
    if (slice == 1000) {
      RECT bar, button;
      GetClientRect(therm_bar(), &bar);
      MapWindowPoints(therm_bar(), d, reinterpret_cast<POINT*>(&bar), 2);
      GetClientRect(GetDlgItem(d, THERM_ITEM_CANCEL), &button);
      MapWindowPoints(GetDlgItem(d, THERM_ITEM_CANCEL), d, reinterpret_cast<POINT*>(&button), 2);
      const COLORREF c = GetSysColor(COLOR_HIGHLIGHT);
      std::printf("bar %ld %ld %ld %ld\n", static_cast<long>(bar.left), static_cast<long>(bar.top),
                  static_cast<long>(bar.right - bar.left), static_cast<long>(bar.bottom - bar.top));
      std::printf("blue %02X%02X%02X\n", static_cast<unsigned>(c & 0xFF),
                  static_cast<unsigned>((c >> 8) & 0xFF), static_cast<unsigned>((c >> 16) & 0xFF));
      std::printf("cancel %ld %ld\n", static_cast<long>((button.left + button.right) / 2),
                  static_cast<long>((button.top + button.bottom) / 2));
      std::printf("middle\n");
      std::fflush(stdout);
      // The work waits here (answering the screen) until the author cancels.
      int waited = 0;
      int seen = 0;
      while (!(seen = therm_pump()) && waited < 60000) {
        Sleep(10);
        waited += 10;
      }
      cancels += seen;
    }
  }
  therm_close();
  std::printf("cancels %d\n", cancels);
  std::fflush(stdout);
}

}  // namespace

int main() {
  str_init_text("E");
  if (!wl_init()) return 2;
  therm_register(GetModuleHandleA(nullptr));
  char ini[MAX_PATH + 1];
  ini_locate_text(ini, sizeof ini);
  std::printf("settings %s\n", ini);
  std::fflush(stdout);
  run("save", 1);
  const int opened = run("open", 0);
  run("open2", 0);
  progress();
  if (opened) {
    // The file the save made is removed again.
    char folder[MAX_PATH + 1];
    ut_program_folder(folder, sizeof folder, 1);
    DeleteFileA((std::string(folder) + "stdfilsmoke.q5p").c_str());
  }
  return 0;
}
