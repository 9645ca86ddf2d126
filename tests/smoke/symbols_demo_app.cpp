// Icon symbols on screen at an emulated colour depth: every symbol drawn at
// its hot spot plainly (through its mask) and with each of the four blit
// modes over a grey band, then an icon of every type through the store, not
// selected and selected, each with its title fitted into a narrow width. The
// main window's client area is written as a PNG file and where it lies in
// the window is printed (its size). With "wait" it then runs until the window is closed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "shell/maputil.h"
#include "shell/symdim.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "text/hyper.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

constexpr int kColumns = 25, kCellW = 36, kCellH = 28, kBand = 4 * kCellH + 6;
constexpr int kIconW = 60;
const char* const kTitles[] = {"Display", "Motion path", "Erase all",   "Interaction", "Decision",
                               "Map",     "Wait",        "Calculation", "Movie",       "Sound",
                               "Video",   "Framework",   "Navigate",    "Sprite",      "Guide object"};
std::vector<IconId> g_icons;

void paint(win::HDC dc) {
  win::RECT all{0, 0, 2000, 2000};
  win::FillRect(dc, &all, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
  win::HBRUSH grey = win::CreateSolidBrush(win::RGB(128, 128, 128));
  // Band 0: sym_draw; bands 1 to 4: the modes AND, merge-paint, XNOR, copy.
  for (int band = 0; band < 5; ++band) {
    const int top = band * kBand;
    win::RECT strip{0, top + kCellH * 2, kColumns * kCellW, top + kCellH * 4};
    win::FillRect(dc, &strip, grey);
    for (int s = 0; s < SYM_COUNT; ++s) {
      const int x = (s % kColumns) * kCellW + 14, y = top + (s / kColumns) * kCellH + 12;
      if (band == 0)
        sym_draw(dc, s, x, y);
      else
        sym_blit(dc, SYM_BITMAP_BASE + s, x - sym_hotspot_x(s), y - sym_hotspot_y(s), band - 1);
    }
  }
  win::DeleteObject(grey);
  // Icons of every type, not selected and selected, titles fitted.
  const int top = 5 * kBand;
  win::SetBkMode(dc, win::TRANSPARENT);
  for (size_t i = 0; i < g_icons.size(); ++i) {
    for (int selected = 0; selected < 2; ++selected) {
      const int x = static_cast<int>(i) * kIconW + 20, y = top + selected * 40;
      map_draw_icon_symbol(dc, g_icons[i], selected, x, y, 0);
      char title[64];
      std::snprintf(title, sizeof title, "%s", kTitles[i]);
      map_draw_text_fitted_sz(dc, title, win::RECT{x - 18, y + 22, x - 18 + kIconW - 8, y + 36});
    }
  }
}

win::LRESULT main_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  switch (msg) {
    case win::WM_CREATE:
      wnd_main_on_create(w);
      break;
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps{};
      win::HDC dc = win::BeginPaint(w, &ps);
      paint(dc);
      win::EndPaint(w, &ps);
      return 0;
    }
    case win::WM_DESTROY:
      win::PostQuitMessage(0);
      return 0;
    default:
      break;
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
  if (argc < 4) {
    std::fprintf(stderr, "usage: symbols_demo_app FOLDER OUT.png BITS [wait]\n");
    return 2;
  }
  const bool wait = argc > 4 && std::strcmp(argv[4], "wait") == 0;
  const int bits = std::atoi(argv[3]);
  if (!win::test::set_display(bits)) return 2;
  win::test::map_drive('M', argv[1]);
  mem_set_budget();
  if (rm_startup() != 1 || nd_files_init() != 1) return 1;
  FilePath* path = nullptr;
  fsp_new_from_text("M:\\symbols.q5", &path);
  RecordFileOpen r{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  if (nd_file_create(&r, 1) != 0) return 1;
  fsp_free(path);
  cur_piece_set_file(1);
  const IconId root = nd_make_id(1, 1);
  for (int type = ND_DISPLAY; type <= ND_GUIDE; ++type) {
    IconId i = nd_create_icon(1, static_cast<int16_t>(type), kTitles[type - 1], 0);
    nd_link_at(i, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
    g_icons.push_back(i);
  }
  // The navigate icon goes to the first icon, so it shows its linked symbol.
  hyper_set_link_target(g_icons[ND_NAVIGATE - ND_DISPLAY], static_cast<int>(nd_id_number(g_icons[0])));

  win::WNDCLASSA wc{};
  wc.lpfnWndProc = main_proc;
  wc.lpszClassName = "SymbolsDemoMain";
  win::RegisterClassA(&wc);
  win::HWND main = win::CreateWindowA(
      "SymbolsDemoMain", "Quillon 5 symbols demo", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
      kColumns * kCellW + 20, 740, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!main) return 1;
  win::InvalidateRect(main, nullptr, true);
  pump();
  if (!win::test::save_window_png(main, argv[2])) return 1;
  win::RECT client{};
  win::GetClientRect(main, &client);
  std::printf("client %ld %ld\n", static_cast<long>(client.right), static_cast<long>(client.bottom));
  std::fflush(stdout);
  if (!wait) {
    win::DestroyWindow(main);
    return 0;
  }
  win::MSG m{};
  while (win::GetMessageA(&m, win::HWND{}, 0, 0) > 0) {
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
  return 0;
}
