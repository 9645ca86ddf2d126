// The running piece's menu bar in a presentation window of its own: an
// interaction whose menu responses make the pull-down "Lesson" beside the
// default File menu; "Count" (Ctrl+K) counts and goes on waiting, "Red"
// leaves the interaction for a display of a red square. Once the piece
// waits for the learner it prints "title X Y" (the centre of the Lesson
// title on the screen), "item X Y" (the centre of the pull-down's first
// item, Red, once it is open) and "bar X Y W H" (the bar's place and
// size); "counted" once Count ran and "red" once the square is shown.
// It then keeps the window up for its screenshot until it is ended (after
// 20 seconds it ends by itself); without both choices within 40 seconds
// it ends with code 1.
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/display_test_util.h"
#include "engine/exmenu.h"
#include "engine/exwmsg.h"
#include "engine/input_test_util.h"
#include "engine/smenu.h"
#include "engine/smenu_w.h"
#include "frame/wnd_w.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

struct Piece : engine_test::InputTest {
  win::HWND main = nullptr, window = nullptr;
  IconId quiz = 0, red = 0, count = 0, square = 0;

  static void register_classes() {
    win::WNDCLASSA wc{};
    wc.style = win::CS_DBLCLKS;
    wc.lpfnWndProc = ex_window_proc;
    wc.lpszClassName = "Q5MenuPieceStage";
    win::RegisterClassA(&wc);
    win::WNDCLASSA frame{};
    frame.lpfnWndProc = win::DefWindowProcA;
    frame.lpszClassName = "Q5MenuPieceMain";
    win::RegisterClassA(&frame);
  }
  void TestBody() override {}
  void SetUp() override {
    // Keys reach the engine while its window is the top child of the
    // active main window, which covers the screen.
    main = win::CreateWindowExA(0, "Q5MenuPieceMain", "Quillon 5 menu piece", win::WS_POPUP, 0, 0, 1024, 768,
                                nullptr, nullptr, nullptr, nullptr);
    win::ShowWindow(main, win::SW_SHOW);
    window = win::CreateWindowExA(0, "Q5MenuPieceStage", "", win::WS_CHILD | win::WS_VISIBLE, 40, 40, 320,
                                  240, main, nullptr, nullptr, nullptr);
    InputTest::SetUp();
    scr_detach_window();
    wnd_set_main_window(main);
    win::SetActiveWindow(main);
    win::SetFocus(window);
    scr_attach_window(window);
    scr_read_client_rect(window);
    win::test::set_tick(50000);
    nd_set_attr(root(), nd_attr_key(2, 0, 2, 0x04), 1);  // the piece shows its menu bar
    declare("n");
    add(root(), ND_CALC, "init", "n := 0");
    quiz = add(root(), ND_INTERACTION, "Lesson");
    red = response(quiz, ANS_MENU, "Red", 1);  // leaves the interaction
    count = response(quiz, ANS_MENU, "Count");
    set_keys(count, "k");
    add(count, ND_CALC, "count", "n := n + 1");
    square = add(root(), ND_DISPLAY, "square");
    engine_test::Picture().rect({100, 80, 160, 140}, win::RGB(255, 0, 0)).store(square);
  }
  void TearDown() override {
    ex_menu_message(EM_WINDOW_DESTROYED);
    ex_erase_all();
    ex_stop();
    scr_detach_window();
    wnd_set_main_window(nullptr);
    scr_attach_window(stage);
    InputTest::TearDown();
    if (main) win::DestroyWindow(main);
  }
  void idle(int n) {
    for (int i = 0; i < n; ++i) {
      win::test::pump_messages();
      ex_idle_pass(TASK_ALL_KINDS);
      win::test::advance_tick(16);
    }
    win::test::pump_messages();
  }
};

}  // namespace

int main() {
  Piece::register_classes();
  Piece p;
  p.SetUp();
  p.start();
  for (int i = 0; i < 200 && !(ex_current_icon() == p.quiz && ex_kernel_state() == EXK_WAIT); ++i) p.idle(1);
  ex_menu_message(EM_WINDOW_SHOWN);
  p.idle(2);
  const win::HWND bar = smenu_bar_window();
  const SmenuItem* title =
      bar ? smenu_find(ex_menu_model(), static_cast<int>(nd_id_number(p.quiz)), 0) : nullptr;
  if (ex_current_icon() != p.quiz || !title) {
    std::fprintf(stderr, "the piece did not show its menu bar at its interaction\n");
    return 1;
  }
  win::POINT centre{(title->left + title->right) / 2, (smenu_bar_height() - 1) / 2};
  win::ClientToScreen(bar, &centre);
  // The pull-down opens below the title's left edge; its items start
  // inside its frame.
  win::POINT item{title->left + 1 + 20,
                  smenu_bar_height() - 1 + 3 + (win::GetSystemMetrics(win::SM_CYMENU) - 1) / 2};
  win::ClientToScreen(bar, &item);
  win::RECT r{};
  win::GetWindowRect(bar, &r);
  std::printf("title %ld %ld\nitem %ld %ld\nbar %ld %ld %ld %ld\n", static_cast<long>(centre.x),
              static_cast<long>(centre.y), static_cast<long>(item.x), static_cast<long>(item.y),
              static_cast<long>(r.left), static_cast<long>(r.top), static_cast<long>(r.right - r.left),
              static_cast<long>(r.bottom - r.top));
  std::fflush(stdout);
  bool red = false, counted = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (!(red && counted) && std::chrono::steady_clock::now() < until) {
    p.idle(1);
    if (!red && p.entered(p.square) > 0) {
      red = true;
      p.idle(4);
      std::printf("red\n");
      std::fflush(stdout);
    }
    if (!counted && Piece::value("n") == "1") {
      counted = true;
      std::printf("counted\n");
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto linger = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (red && counted && std::chrono::steady_clock::now() < linger) {
    p.idle(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  p.TearDown();
  return red && counted ? 0 : 1;
}
