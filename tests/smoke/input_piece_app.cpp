// The learner-input piece of the engine's end-to-end test in a window of
// its own. Headless, the program plays the learner itself through the
// window's messages (a wrong answer and F5, the toggle clicked, the right
// answer and Enter); with "wait" it takes the learner's real keys and
// mouse. Before the learner's turn it prints "presentation X Y W H" (the
// client area's screen place and size); when the default button has
// finished the piece, the window's pixels are written as a PNG file and
// "finished" is printed with the answer.
#include <chrono>
#include <cstdio>
#include <cstring>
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
  if (!learner) {
    p.keys("rome");
    p.key(win::VK_F5);
    p.click(160, 192);
    p.keys("paris");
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
  if (learner)
    for (int i = 0; i < 500; ++i) {  // the screenshot is taken meanwhile
      p.idle(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!win::IsWindow(p.main)) break;
    }
  p.TearDown();
  return 0;
}
