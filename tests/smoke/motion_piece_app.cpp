// The motion piece of the engine's end-to-end test in a window of its own:
// the motion runs under the hand-driven clock, then the piece waits in its
// interaction. Headless, the program plays the learner itself (the drag
// onto the target, the click on the hot spot); with "wait" it takes the
// learner's real mouse. When the target matched, the state is saved and
// resumed; when the piece has ended, the window's pixels are written as a
// PNG file and "finished" is printed. Before the learner's turn it prints
// "presentation X Y W H": the client area's screen place and size.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/motion_piece_util.h"

namespace {

struct Piece : motion_piece::MotionPieceTest {
  void TestBody() override {}
  // One turn of the loop: messages, an idle pass, 16 ms of the clock.
  void turn() {
    idle(1);
    win::test::advance_tick(16);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: motion_piece_app OUT.png [wait]\n");
    return 2;
  }
  const bool learner = argc > 2 && std::strcmp(argv[2], "wait") == 0;
  Piece::SetUpTestSuite();
  Piece p;
  p.SetUp();
  win::SetWindowTextA(p.window, "Quillon 5 motion piece");
  p.start();
  for (int i = 0; i < 200 && !(ex_current_icon() == p.quiz && ex_kernel_state() == EXK_WAIT); ++i) p.turn();
  if (ex_current_icon() != p.quiz) {
    std::fprintf(stderr, "the piece did not reach its interaction (at %u, state %d)\n", ex_current_icon(),
                 ex_kernel_state());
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
    p.move(20, 200);
    p.button(true, 20, 200);
    p.idle(2);
    p.move(100, 150);
    p.idle(2);
    p.move(220, 215);
    p.button(false, 220, 215);
    p.idle();
  }
  bool resumed = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(learner ? 60 : 5);
  while (Piece::value("finished") != "1" && std::chrono::steady_clock::now() < until) {
    if (!resumed && ex_last_match(p.quiz) == p.target) {
      resumed = true;
      if (ex_save_state(1) != 0) return 1;
      ex_stop();
      if (ex_resume_records(Piece::records_path().c_str(), 1) != 0) return 1;
      std::printf("resumed\n");
      std::fflush(stdout);
      if (!learner) {
        p.move(130, 120);
        p.button(true, 130, 120);
        p.idle(1);
        p.button(false, 130, 120);
      }
    }
    p.turn();
    if (learner) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (Piece::value("finished") != "1") {
    std::fprintf(stderr, "the piece did not finish (resumed %d)\n", resumed ? 1 : 0);
    return 1;
  }
  ex_flush_pending_update();
  p.idle(2);
  if (!win::test::save_window_png(p.window, argv[1])) return 1;
  std::printf("finished\n");
  std::fflush(stdout);
  if (learner)
    for (int i = 0; i < 500; ++i) {  // the screenshot is taken meanwhile
      p.idle(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!win::IsWindow(p.window)) break;
    }
  p.TearDown();
  return 0;
}
