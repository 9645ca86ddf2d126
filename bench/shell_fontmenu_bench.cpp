// The Font menu rebuilt from an injected list of faces: the full list of
// 199 faces, then 300 faces, which never fit the ids and give the recent
// fonts, each pass once; beside the enumeration of the installed faces
// alone, which every rebuild pays first.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frame/ini_w.h"
#include "frame/wbs.h"
#include "shell/menu.h"
#include "shell/mndyn.h"
#include "text/fontw.h"
#include "win/kernel_testing.h"
#include "win/user_menu.h"
#include "win/user_testing.h"

namespace {

std::vector<std::string> g_many;  // 300 faces
std::vector<std::string> g_fit;   // the first 199 of them
const std::vector<std::string>* g_faces = &g_many;
int g_screen_height = 768;

struct Setup {
  win::HWND main;
  Setup() {
    // The recent fonts are saved to a settings file of the bench's own.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("q5fontmenu-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    win::test::set_windows_folder(dir.string().c_str());
    ini_open();
    win::test::reset_user();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "FontMenuBenchMain";
    win::RegisterClassA(&wc);
    main = win::CreateWindowExA(0, "FontMenuBenchMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                win::HWND(), win::LoadMenuA(win::HINSTANCE(), win::MAKEINTRESOURCE(1)),
                                win::HINSTANCE(), nullptr);
    MenuDynHooks& h = menu_dyn_hooks();
    h.list_faces = [](std::vector<std::string>* out) {
      *out = *g_faces;
      return true;
    };
    h.screen_height = [] { return g_screen_height; };
    h.item_height = [] { return 1; };
  }
};

void start_over(Setup& s) {
  menu_stop();
  if (!win::GetMenu(s.main)) win::SetMenu(s.main, win::LoadMenuA(win::HINSTANCE(), win::MAKEINTRESOURCE(1)));
  menu_start_for(s.main);
}

void BM_FontMenuFrom300Faces(benchmark::State& state) {
  static Setup s;
  for (int i = 0; i < 300; ++i) g_many.push_back("Face number " + std::to_string(i));
  g_fit.assign(g_many.begin(), g_many.begin() + 199);
  g_screen_height = 100000;
  g_faces = &g_many;
  start_over(s);  // recent mode: 300 faces never fit the ids
  for (auto _ : state) {
    // To the full list of 199 faces (the recent list saved first), and back
    // to the recent list read from the settings.
    g_faces = &g_fit;
    menu_build_fonts();
    g_faces = &g_many;
    menu_build_fonts();
  }
  menu_stop();
}
BENCHMARK(BM_FontMenuFrom300Faces);

// The limit: the installed faces enumerated once.
void BM_EnumerateInstalledFaces(benchmark::State& state) {
  for (auto _ : state) {
    HandleArray faces{};
    benchmark::DoNotOptimize(fontw_list_faces(&faces));
    wbs_free(&faces);
  }
}
BENCHMARK(BM_EnumerateInstalledFaces);

}  // namespace
