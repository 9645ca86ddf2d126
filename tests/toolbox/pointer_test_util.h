// A display open for editing with the pointer current, driven by tool
// events as the edited window hands them on, and the edit list read back
// as selections and rectangles.
#pragma once

#include <vector>

#include "display/screen_w.h"
#include "frame/clk.h"
#include "frame/task.h"
#include "toolbox/tbarrow.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox_test_util.h"
#include "win/kernel_testing.h"

namespace toolbox_test {

struct EditingTest : ToolboxTest {
  IconId icon = 0;
  void open(const std::vector<win::RECT>& boxes) {
    // The pointer's delays run on the driven clock.
    win::test::set_tick(100000);
    icon = display("boxes", boxes);
    ASSERT_EQ(img_open_for_edit(icon, 1), 1);
    win::SetActiveWindow(tb_window_state().toolbox);
    ASSERT_EQ(tb_editor_current(), 1);
    ASSERT_EQ(edited().size(), boxes.size());
  }
  void TearDown() override {
    win::test::use_real_clock();
    ToolboxTest::TearDown();
  }
  // The indexes (in list order, dead objects counted) of the selected live objects.
  static std::vector<int> selection() {
    std::vector<int> out;
    const std::vector<uint16_t> f = flags();
    for (int i = 0; i < static_cast<int>(f.size()); ++i)
      if ((f[i] & TB_SELECTED_LIVE) == TB_SELECTED_LIVE) out.push_back(i);
    return out;
  }
  static void select_only(const std::vector<int>& which) {
    tb_deselect_all();
    for (int i : which) tb_select_object(nth(i), 1);
  }
  static uint32_t id_of(int n) { return nth(n)->id; }
  static int send(int kind, int x, int y, int shift = 0, int control = 0) {
    ToolEvent e{};
    e.x = e.raw_x = x;
    e.y = e.raw_y = y;
    e.shift = shift;
    e.control = control;
    e.buttons = kind == TK_RELEASE ? 0 : 1;
    return tb_send_tool_message(scr_window(), &e, kind);
  }
  static void drag(win::POINT from, win::POINT to, int shift = 0) {
    send(TK_PRESS, from.x, from.y, shift);
    send(TK_MOVE, to.x, to.y, shift);
    send(TK_RELEASE, to.x, to.y, shift);
  }
  // Lets the toolbox's delay run out on the driven clock.
  static void wait(uint32_t ms) {
    win::test::advance_tick(ms);
    task_run_due(TASK_ALL_KINDS);
  }
};

}  // namespace toolbox_test
