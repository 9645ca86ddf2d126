// The display editing smoke tests' input played headless: the fixture's
// display (a red, a green and a blue box, and for the pointer a line)
// opened for editing in a
// presentation window of W x H. "keys": a double click on the Toolbox's
// icon area, then Tab, Right three times, Down twice, Tab and Delete as the
// edited window hands them to the editor. "pointer": the pointer session's
// clicks, drags, holds, marquee, grouping, undos, Shift corner drag,
// restacking, Delete and Undo, with its pauses on the driven clock. The
// presentation window's pixels are written as a PNG file
// ("tb_replay_app OUT.png W H [keys|pointer]").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/exwind.h"
#include "frame/task.h"
#include "toolbox/tbgroup.h"
#include "toolbox/tbwind_w.h"
#include "toolbox/toolbox_test_util.h"
#include "win/kernel_testing.h"

namespace {

struct Replay : toolbox_test::ToolboxTest {
  void TestBody() override {}
};

win::LPARAM at(int x, int y) {
  return static_cast<win::LPARAM>((y << 16) | (x & 0xFFFF));
}

// The message loop's hand-over of one message to the editor.
void hand(win::HWND stage, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  win::LRESULT result = 0;
  tb_filter_message(stage, msg, &result, wp, lp);
}

// Time passing as the session pauses: the toolbox's delays run out.
void pause(uint32_t ms) {
  win::test::advance_tick(ms);
  task_run_due(TASK_ALL_KINDS);
}

// The pointer at a point of the presentation window's client area, the
// left button held or not, Shift held or not.
struct Pointer {
  win::HWND stage;
  int x = 0, y = 0;
  bool shift = false, down = false;
  win::WPARAM keys() const { return (down ? win::MK_LBUTTON : 0) | (shift ? win::MK_SHIFT : 0); }
  void move(int to_x, int to_y) {
    x = to_x;
    y = to_y;
    hand(stage, win::WM_MOUSEMOVE, keys(), at(x, y));
  }
  void press() {
    down = true;
    hand(stage, win::WM_LBUTTONDOWN, keys(), at(x, y));
  }
  void release() {
    down = false;
    hand(stage, win::WM_LBUTTONUP, keys(), at(x, y));
  }
  void click(int to_x, int to_y) {
    move(to_x, to_y);
    press();
    release();
  }
  // Steps of (dx, dy), `ms` apart.
  void steps(int count, int dx, int dy, uint32_t ms) {
    for (int i = 0; i < count; ++i) {
      move(x + dx, y + dy);
      pause(ms);
    }
  }
};

void key(win::HWND stage, win::WPARAM k) {
  hand(stage, win::WM_KEYDOWN, k, 1);
  hand(stage, win::WM_KEYUP, k, static_cast<win::LPARAM>(0xC0000001u));
}

// The pointer session (q5w32_tb_pointer.sh) from its first click to the
// Undo after Delete; the View > Grid steps leave nothing and are left out.
void pointer_session(win::HWND stage) {
  Pointer p{stage};
  p.click(70, 70);  // the red box
  pause(600);
  p.shift = true;
  p.click(170, 70);  // the green box added
  p.shift = false;
  pause(600);
  // A quick drag of both: outlines, moved at the release.
  p.move(70, 70);
  p.press();
  p.steps(5, 6, 10, 40);
  p.release();
  pause(800);
  // The blue box held a second, then dragged live.
  p.move(270, 70);
  p.press();
  pause(1400);
  p.move(280, 70);
  pause(100);
  p.move(290, 70);
  pause(600);
  p.release();
  pause(800);
  // A marquee round the red and green boxes.
  p.move(60, 80);
  p.press();
  p.move(150, 120);
  pause(100);
  p.move(240, 160);
  pause(100);
  p.release();
  pause(400);
  p.move(400, 300);
  for (int command : {265, 127, 127}) {
    if (command == 265)
      tb_modify_command(command);
    else
      tb_edit_command(command);
    pause(500);
  }
  // The blue box's bottom-left handle dragged with Shift held.
  p.click(290, 70);
  pause(800);
  p.move(260, 100);
  p.shift = true;
  p.move(260, 100);
  p.press();
  p.steps(6, -10, 10, 40);
  p.release();
  p.shift = false;
  pause(600);
  // The group selected and brought to the front, deleted and brought back.
  p.click(100, 120);
  pause(600);
  tb_modify_command(267);
  pause(600);
  key(stage, win::VK_DELETE);
  pause(600);
  tb_edit_command(127);
  pause(600);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tb_replay_app OUT.png W H [keys|pointer]\n");
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  const bool pointer = argc > 4 && std::strcmp(argv[4], "pointer") == 0;
  if (width <= 0 || height <= 0 || (argc > 4 && !pointer && std::strcmp(argv[4], "keys") != 0)) return 2;
  Replay::SetUpTestSuite();
  Replay r;
  r.SetUp();
  // The stage's client area as large as the presentation window's.
  win::RECT outer{}, inner{};
  win::GetWindowRect(r.stage, &outer);
  win::GetClientRect(r.stage, &inner);
  win::SetWindowPos(r.stage, win::HWND{}, 0, 0, width + (outer.right - outer.left) - inner.right,
                    height + (outer.bottom - outer.top) - inner.bottom, win::SWP_NOZORDER | win::SWP_NOMOVE);
  win::ShowWindow(r.stage, win::SW_SHOW);
  scr_read_client_rect(r.stage);

  const IconId icon = r.add(Replay::root(), ND_DISPLAY, "Shapes");
  engine_test::Picture p;
  p.rect({40, 40, 100, 100}, 0x0000FF)
      .rect({140, 40, 200, 100}, 0x00FF00)
      .rect({240, 40, 300, 100}, 0xFF0000);
  if (pointer) {
    // The pointer session's fixture adds a line (tb_edit_app make-line).
    pig_set_line_on(&p.r.c);
    pig_set_line_color(&p.r.c, 0xFF00FF);
    pig_set_pen_size(&p.r.c, 3, 3);
    pig_record_line(&p.r.c, 40, 180, 300, 180);
  }
  p.store(icon);
  // The pointer's delays run on the driven clock.
  if (pointer) win::test::set_tick(100000);
  if (img_open_for_edit(icon, 1) != 1) {
    std::fprintf(stderr, "the display did not open for editing\n");
    return 1;
  }
  if (pointer) {
    win::SetActiveWindow(tb_window_state().toolbox);
    pointer_session(r.stage);
    ex_flush_display();
    const bool saved = win::test::save_window_png(r.stage, argv[1]);
    std::printf("objects %zu\n", Replay::edited().size());
    win::test::use_real_clock();
    r.TearDown();
    return saved ? 0 : 1;
  }
  // The Xvfb session double-clicks 18, 24 pixels into the Toolbox window.
  const win::HWND toolbox = tb_window_state().toolbox;
  win::RECT frame{};
  win::GetWindowRect(toolbox, &frame);
  win::POINT client{0, 0};
  win::ClientToScreen(toolbox, &client);
  const win::LPARAM area = at(18 - (client.x - frame.left), 24 - (client.y - frame.top));
  for (win::UINT m : {win::WM_LBUTTONDOWN, win::WM_LBUTTONUP, win::WM_LBUTTONDBLCLK, win::WM_LBUTTONUP})
    win::SendMessageA(toolbox, m, m == win::WM_LBUTTONUP ? 0 : 1, area);
  win::SetActiveWindow(toolbox);
  const win::WPARAM keys[] = {win::VK_TAB,  win::VK_RIGHT, win::VK_RIGHT, win::VK_RIGHT,
                              win::VK_DOWN, win::VK_DOWN,  win::VK_TAB,   win::VK_DELETE};
  // Each key as the message loop hands it on: its key-down, and for Tab the
  // character the translation adds.
  for (win::WPARAM k : keys) {
    win::LRESULT result = 0;
    tb_filter_message(r.stage, win::WM_KEYDOWN, &result, k, 1);
    if (k == win::VK_TAB) tb_filter_message(r.stage, win::WM_CHAR, &result, '\t', 1);
  }
  ex_flush_display();
  const bool saved = win::test::save_window_png(r.stage, argv[1]);
  std::printf("objects %zu\n", Replay::edited().size());
  r.TearDown();
  return saved ? 0 : 1;
}
