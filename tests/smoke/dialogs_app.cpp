// A small program for the dialogs' smoke test: it asks a question in a
// message box, then asks for a file name in the Save As dialog started in
// the folder given as its argument, and prints both answers.
#include <cstdio>
#include <cstring>

#include "win/dialogs.h"
#include "win/kernel.h"

int main(int argc, char** argv) {
  using namespace win;
  if (argc < 2) return 2;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hbrBackground = sys_color_brush_value(COLOR_APPWORKSPACE);
  wc.lpszClassName = "SmokeOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, "SmokeOwner", "Smoke Owner", WS_OVERLAPPEDWINDOW, 40, 40, 500, 400, HWND(),
                               HMENU(), HINSTANCE(), nullptr);
  ShowWindow(owner, SW_SHOW);
  UpdateWindow(owner);
  int answer = MessageBoxA(owner, "Save the changes?", "Question", MB_YESNOCANCEL | MB_ICONQUESTION);
  std::printf("answer %d\n", answer);
  char file[MAX_PATH] = "";
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  o.hwndOwner = owner;
  o.lpstrFilter = "Text files\0*.txt\0";
  o.lpstrFile = file;
  o.nMaxFile = sizeof file;
  o.lpstrInitialDir = argv[1];
  o.lpstrDefExt = "txt";
  o.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  BOOL ok = GetSaveFileNameA(&o);
  std::printf("saved %d %s\n", ok, file);
  std::fflush(stdout);
  DestroyWindow(owner);
  return 0;
}
