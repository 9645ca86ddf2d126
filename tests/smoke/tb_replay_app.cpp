// The display editing smoke test's input played headless: the fixture's
// display (a red, a green and a blue box) opened for editing in a
// presentation window of W x H, a double click on the Toolbox's icon area,
// then Tab, Right three times, Down twice, Tab and Delete as the edited
// window hands them to the editor. The presentation window's pixels are
// written as a PNG file ("tb_replay_app OUT.png W H").
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/exwind.h"
#include "toolbox/tbwind_w.h"
#include "toolbox/toolbox_test_util.h"

namespace {

struct Replay : toolbox_test::ToolboxTest {
  void TestBody() override {}
};

win::LPARAM at(int x, int y) {
  return static_cast<win::LPARAM>((y << 16) | (x & 0xFFFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tb_replay_app OUT.png W H\n");
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  if (width <= 0 || height <= 0) return 2;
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
  p.store(icon);
  if (img_open_for_edit(icon, 1) != 1) {
    std::fprintf(stderr, "the display did not open for editing\n");
    return 1;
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
