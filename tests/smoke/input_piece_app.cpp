// The learner-input piece of the engine's end-to-end test in a window of
// its own. The learner's turn begins with the focus away from the field.
// Headless, the program plays the learner itself through the window's
// messages (Tab, a wrong answer and F5, the toggle clicked, F8 pasting the
// clipboard's text, End, Backspace and "s" typed after it, Enter, then
// Ctrl+Q); with "wait" it takes the
// learner's real keys and mouse, and the clipboard is the desktop's.
// Before the learner's turn it prints "presentation X Y W H" (the client
// area's screen place and size); when the default button has finished the
// piece, the window's pixels are written as a PNG file and "finished" is
// printed with the answer; when Ctrl+Q has quit, "quit" and the engine's
// trace, one "trace" line each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "engine/input_piece_util.h"

namespace {

struct Piece : input_piece::InputPieceTest {
  void TestBody() override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: input_piece_app OUT.png [wait]\n");
    return 2;
  }
  const bool learner = argc > 2 && std::strcmp(argv[2], "wait") == 0;
  Piece::SetUpTestSuite();
  Piece p;
  p.SetUp();
  p.start();
  for (int i = 0; i < 200 && !(ex_current_icon() == p.quiz && ex_kernel_state() == EXK_WAIT); ++i) p.idle(1);
  if (ex_current_icon() != p.quiz) {
    std::fprintf(stderr, "the piece did not reach its interaction\n");
    return 1;
  }
  win::POINT origin{0, 0};
  win::ClientToScreen(p.window, &origin);
  win::RECT client{};
  win::GetClientRect(p.window, &client);
  std::printf("presentation %ld %ld %ld %ld\n", static_cast<long>(origin.x), static_cast<long>(origin.y),
              static_cast<long>(client.right), static_cast<long>(client.bottom));
  std::fflush(stdout);
  ex_set_focus_object(0, 0);
  if (!learner) {
    p.put_clipboard("parisian");
    p.key(win::VK_TAB);
    p.keys("rome");
    p.key(win::VK_F5);
    p.click(160, 192);
    p.key(win::VK_F8);
    p.key(win::VK_END);
    p.key(win::VK_BACK);
    p.keys("s");
    p.key(win::VK_RETURN);
  }
  bool judged = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(learner ? 60 : 5);
  while (Piece::value("finished") != "1" && std::chrono::steady_clock::now() < until) {
    p.idle(1);
    if (!judged && Piece::value("toggled") == "1") {
      judged = true;
      std::printf("toggled\n");
      std::fflush(stdout);
    }
    if (learner) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (Piece::value("finished") != "1") {
    std::fprintf(stderr, "the piece did not finish (field \"%s\")\n", p.field_text().c_str());
    return 1;
  }
  ex_flush_pending_update();
  p.idle(2);
  if (!win::test::save_window_png(p.window, argv[1])) return 1;
  std::printf("finished %s %s\n", Piece::value("answer").c_str(), p.entry_text().c_str());
  std::fflush(stdout);
  auto quit = [&p] { return std::find(p.trace.begin(), p.trace.end(), "quit 0") != p.trace.end(); };
  if (!learner) {
    win::test::key_event(win::VK_CONTROL, true);
    win::test::key_press('Q');
    win::test::key_event(win::VK_CONTROL, false);
  }
  // Meanwhile the screenshot is taken and the learner presses Ctrl+Q.
  const auto wait_quit = std::chrono::steady_clock::now() + std::chrono::seconds(learner ? 60 : 5);
  while (!quit() && std::chrono::steady_clock::now() < wait_quit) {
    p.idle(1);
    if (learner) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool quitted = quit();
  if (quitted) std::printf("quit\n");
  for (const std::string& line : p.trace) std::printf("trace %s\n", line.c_str());
  std::fflush(stdout);
  p.TearDown();
  return quitted ? 0 : 1;
}
