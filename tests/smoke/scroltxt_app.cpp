// A small host for the scrolling edit library's smoke test. Its window
// prints every variable the library sets and answers display-object
// requests with an id.
//   scroltxt_app LIB M [headless OUT.png]: a modal window ended by Return
//     or Escape; prints the result's bytes. Headless, it types the same
//     input itself and saves the window before Return.
//   scroltxt_app LIB R|E: a read-only (or editable) modeless window with a
//     text, shown; a "q" typed in the host window prints the window's text
//     and ends.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/ucdtypes.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using namespace win;

using ScrollEditFn = uint32_t (*)(const UcdHostBlock*, const char*, const char*, const char*, const char*,
                                  const char*, const char*, uint16_t);
using ProcFn = int32_t (*)(UcdObjectCall*, int32_t);

ProcFn g_proc;
uint32_t g_record;  // the attached data of the modeless window
HWND g_host;

void print_text(const char* label, uint32_t handle) {
  std::printf("%s", label);
  if (const char* p = handle ? static_cast<const char*>(GlobalLock(HGLOBAL(handle))) : nullptr) {
    for (; *p; ++p) std::printf(" %02x", static_cast<unsigned char>(*p));
    GlobalUnlock(HGLOBAL(handle));
    GlobalFree(HGLOBAL(handle));
  } else {
    std::printf(" none");
  }
  std::printf("\n");
  std::fflush(stdout);
}

int32_t request(int32_t code, uint32_t value = 0) {
  UcdObjectCall call{};
  call.size = sizeof call;
  call.id = 1;
  call.window = g_host.v;
  call.value = value;
  call.data = &g_record;
  call.data_length = sizeof g_record;
  call.name = "Notes";
  call.version = 1;
  return g_proc(&call, code);
}

LRESULT host_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == UCD_HM_SET_VARIABLE) {
    auto* r = reinterpret_cast<const UcdVarRequest*>(lp);
    std::printf("set %s %s\n", r->name, r->value.text);
    std::fflush(stdout);
    return 0;
  }
  if (msg == UCD_HM_NEW_OBJECT) {
    auto* r = reinterpret_cast<const UcdObjectRequest*>(lp);
    std::memcpy(&g_record, r->data, sizeof g_record);
    std::printf("object %s %s\n", r->procedure, r->name);
    std::fflush(stdout);
    return 1;
  }
  if (msg == WM_CHAR && wp == 'q') {
    print_text("text", static_cast<uint32_t>(request(3)));
    request(1);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

void ctrl_return() {
  test::key_event(VK_CONTROL, true);
  test::key_press(VK_RETURN);
  test::key_event(VK_CONTROL, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const HMODULE lib = LoadLibraryA(argv[1]);
  const auto edit = lib ? reinterpret_cast<ScrollEditFn>(GetProcAddress(lib, "ScrollEdit")) : nullptr;
  g_proc = lib ? reinterpret_cast<ProcFn>(GetProcAddress(lib, "QNVScrollEditProc")) : nullptr;
  if (!edit || !g_proc) return 3;
  WNDCLASSA wc{};
  wc.lpfnWndProc = host_proc;
  wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH).v);
  wc.lpszClassName = "ScrollHost";
  RegisterClassA(&wc);
  g_host = CreateWindowExA(0, "ScrollHost", "ScrollHost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 600, 500,
                           HWND(), HMENU(), HINSTANCE(), nullptr);
  if (!g_host) return 4;
  const UcdHostBlock block{20, g_host.v, 1, 0, 0};
  const bool headless = argc > 4 && std::strcmp(argv[3], "headless") == 0;

  if (std::strcmp(argv[2], "M") == 0) {
    int rounds = 0;
    if (headless) {
      const char* png = argv[4];
      test::set_idle_hook([&rounds, png](WPARAM*) {
        const HWND focus = GetFocus();
        if (rounds == 0) {
          test::type_text("first line");
          ctrl_return();
          test::type_text("second");
        } else if (rounds == 1) {
          if (!test::save_window_png(GetParent(focus), png)) return false;
          test::key_press(VK_RETURN);
        }
        return ++rounds < 20;
      });
    }
    const uint32_t result = edit(&block, "M", "", "150,150,450,350", "13,27", "key", "", 0);
    test::set_idle_hook(nullptr);
    print_text("result", result);
    return 0;
  }

  // Modeless: the host shows it.
  edit(&block, std::strcmp(argv[2], "R") == 0 ? "R" : "", "Notes", "150,150,450,350", "13", "key", "", 0);
  if (!g_record) return 5;
  const char* text = "read\ronly";
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
  std::strcpy(static_cast<char*>(GlobalLock(h)), text);
  GlobalUnlock(h);
  request(4, h.v);
  request(0);
  std::printf("shown\n");
  std::fflush(stdout);
  MSG m;
  while (GetMessageA(&m, HWND(), 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  DestroyWindow(g_host);
  FreeLibrary(lib);
  return 0;
}
