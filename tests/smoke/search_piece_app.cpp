// The search course of the engine's end-to-end test in windows of its own.
// The program clicks the hot word twice and opens Find Word itself; then
// headless it types "lantern" into the field and presses Find through the
// dialog's messages, and with "wait" the learner does, with real keys and
// mouse. It prints "field X Y" and "find X Y" (the screen centres of the
// text field and the Find button) once Find Word is open, "found ..." with
// the listed pages, then goes to the second page found and writes the
// presentation window's pixels as a PNG file, printing "presentation X Y W
// H" (the client area's screen place and size) and "finished PAGE
// HIGHLIGHTED". With "wait" it then waits up to 10 seconds for the file
// OUT.png.done before it ends.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/search_piece_util.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

struct Piece : search_piece::SearchPieceTest {
  void TestBody() override {}
  // As the program's message loop: the window messages, then the engine.
  void pump() {
    win::test::pump_messages();
    ex_idle_pass(TASK_ALL_KINDS);
    if (!ex_kernel_busy()) ex_flush_pending_update();
  }
};

void centre(const char* name, win::HWND control) {
  win::RECT r{};
  win::GetWindowRect(control, &r);
  std::printf("%s %ld %ld\n", name, static_cast<long>((r.left + r.right) / 2),
              static_cast<long>((r.top + r.bottom) / 2));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: search_piece_app OUT.png [wait]\n");
    return 2;
  }
  const bool learner = argc > 2 && std::strcmp(argv[2], "wait") == 0;
  Piece p;
  p.SetUp();
  win::SetWindowTextA(p.stage, "Quillon 5 search piece");
  p.start();
  p.idle();
  p.click(search_piece::kHotBox.left + 4, search_piece::kHotBox.top + 6);
  p.click(search_piece::kHotBox.left + 4, search_piece::kHotBox.top + 6);
  if (p.page() != "Lynx") {
    std::fprintf(stderr, "the hot word did not go on (page \"%s\")\n", p.page().c_str());
    return 1;
  }
  p.click(285, 25);
  const win::HWND w = ex_find_word_window();
  if (!w) {
    std::fprintf(stderr, "Find Word did not open\n");
    return 1;
  }
  // Beside the presentation window, so that the screen shows both whole.
  win::SetWindowPos(w, win::HWND{}, 400, 20, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  p.pump();
  centre("field", win::GetDlgItem(w, 3));
  centre("find", win::GetDlgItem(w, 1));
  std::fflush(stdout);
  if (!learner) {
    win::SetDlgItemTextA(w, 3, "lantern");
    p.press(w, 1);
  }
  const win::HWND list = win::GetDlgItem(w, 4);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(learner ? 30 : 5);
  while ((ex_search_running() || win::SendMessageA(list, win::LB_GETCOUNT, 0, 0) < 3) &&
         std::chrono::steady_clock::now() < until) {
    p.pump();
    if (learner) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string found;
  for (const std::string& e : p.entries(list)) found += (found.empty() ? "" : ",") + e;
  std::printf("found %s\n", found.c_str());
  std::fflush(stdout);
  win::SendMessageA(list, win::LB_SETCURSEL, 1, 0);
  p.press(w, 5);
  p.idle();
  for (int i = 0; i < 20; ++i) p.pump();
  if (!win::test::save_window_png(p.stage, argv[1])) return 1;
  win::POINT origin{0, 0};
  win::ClientToScreen(p.stage, &origin);
  win::RECT client{};
  win::GetClientRect(p.stage, &client);
  std::printf("presentation %ld %ld %ld %ld\n", static_cast<long>(origin.x), static_cast<long>(origin.y),
              static_cast<long>(client.right), static_cast<long>(client.bottom));
  std::printf("finished %s %d\n", p.page().c_str(), p.highlighted() > 0 ? 1 : 0);
  std::fflush(stdout);
  if (learner) {
    const std::string done = std::string(argv[1]) + ".done";
    const auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < wait) {
      p.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  p.TearDown();
  return 0;
}
