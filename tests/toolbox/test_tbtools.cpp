// The display editor's tools: constraint arithmetic for both types, signs
// and aspects, pen and drag rectangles for every handle, the dispatcher's
// routing of window messages to tool kinds in each drag state, the editing
// keys with their modifiers, and the icon area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/tbedit.h"
#include "toolbox/tbwind_w.h"
#include "toolbox_test_util.h"

namespace {

using toolbox_test::same;
using toolbox_test::ToolboxTest;

TEST(ToolConstraint, ProportionalAndFortyFiveDegreeStepsByAspect) {
  struct Case {
    double aspect;
    int type;
    win::POINT point;
    win::POINT want;
  } cases[] = {
      // type 1 without a reference: a square, whatever the quadrant
      {1.0, 1, {10, 4}, {10, 10}},
      {1.0, 1, {10, -4}, {10, -10}},
      {1.0, 1, {3, 8}, {8, 8}},
      {1.0, 1, {-3, 8}, {-8, 8}},
      {1.0, 1, {5, 5}, {5, 5}},
      {1.25, 1, {10, 4}, {10, 12}},
      {1.25, 1, {3, 8}, {6, 8}},
      // type 2: snapped to the axis or the diagonal
      {1.0, 2, {10, 3}, {10, 0}},
      {1.0, 2, {10, 6}, {10, 10}},
      {1.0, 2, {-10, 6}, {-10, 10}},
      {1.0, 2, {3, -10}, {0, -10}},
      {1.0, 2, {-7, -10}, {-10, -10}},
      {1.25, 2, {10, 6}, {10, 13}},
      {1.25, 2, {3, -10}, {0, -13}},
      // any other type leaves the point
      {1.0, 3, {7, 2}, {7, 2}},
  };
  for (const Case& c : cases) {
    tb_set_aspect(c.aspect);
    const win::POINT got = tb_constrain_point(nullptr, {0, 0}, c.point, c.type);
    EXPECT_EQ(got.x, c.want.x) << c.aspect << " " << c.type << " " << c.point.x << "," << c.point.y;
    EXPECT_EQ(got.y, c.want.y) << c.aspect << " " << c.type << " " << c.point.x << "," << c.point.y;
  }
  tb_set_aspect(1.0);
  const win::RECT reference{0, 0, 20, 10};
  const win::POINT got = tb_constrain_point(&reference, {100, 100}, {110, 102}, 1);
  EXPECT_EQ(got.x, 110);
  EXPECT_EQ(got.y, 105);  // the reference's 2:1 proportion
}

TEST(ToolRectangles, PenRectanglesAndDragRectanglesTrimmedByHandle) {
  EXPECT_TRUE(same(tb_pen_rect(1, 5, 7), {5, 7, 6, 8}));
  EXPECT_TRUE(same(tb_pen_rect(0, 5, 7), {5, 7, 6, 8}));
  EXPECT_TRUE(same(tb_pen_rect(4, 5, 7), {3, 5, 7, 9}));
  EXPECT_TRUE(same(tb_pen_rect(5, 5, 7), {3, 5, 8, 10}));

  const win::RECT thin[9] = {{10, 10, 21, 31}, {11, 11, 21, 31}, {10, 11, 20, 31},
                             {10, 11, 20, 31}, {10, 10, 20, 30}, {10, 10, 20, 30},
                             {10, 10, 20, 30}, {11, 10, 21, 30}, {11, 10, 21, 30}};
  const win::RECT wide[9] = {{8, 8, 22, 32},  {10, 10, 22, 32}, {8, 10, 22, 32},
                             {8, 10, 20, 32}, {8, 8, 20, 32},   {8, 8, 20, 30},
                             {8, 8, 22, 30},  {10, 8, 22, 30},  {10, 8, 22, 32}};
  for (int handle = 0; handle <= 8; ++handle) {
    tb_set_anchor(10, 10, 1);
    EXPECT_TRUE(same(tb_drag_rect(20, 30, 1, handle), thin[handle])) << "width 1, handle " << handle;
    tb_set_anchor(10, 10, 4);
    EXPECT_TRUE(same(tb_drag_rect(20, 30, 4, handle), wide[handle])) << "width 4, handle " << handle;
  }
  EXPECT_TRUE(same(tb_tool_state().prev_pen_rect, tb_pen_rect(4, 10, 10)));
}

// Tools that write down every kind they receive and answer as told.
std::vector<std::string> g_heard;
int g_answer_kind = -1;
int g_answer = 0;
int recording(ToolEvent* e, int kind) {
  g_heard.push_back(std::to_string(e->tool) + ":" + std::to_string(kind));
  if (kind == g_answer_kind) return g_answer;
  return tb_default_tool(e, kind);
}

struct DispatchTest : ToolboxTest {
  ToolHandler saved[TB_TOOL_COUNT] = {};
  IconId icon = 0;
  win::RECT first{};  // the first box as it was opened
  win::RECT moved(int dx, int dy) const {
    win::RECT r = first;
    win::OffsetRect(&r, dx, dy);
    return r;
  }
  void SetUp() override {
    ToolboxTest::SetUp();
    for (int i = 0; i < 8; ++i) saved[i] = tb_set_tool_handler(i, recording);
    icon = display("three", {{10, 10, 30, 30}, {40, 10, 60, 30}, {70, 10, 90, 30}});
    ASSERT_EQ(img_open_for_edit(icon, 1), 1);
    win::SetActiveWindow(tb_window_state().toolbox);
    ASSERT_EQ(tb_editor_current(), 1);
    ASSERT_EQ(edited().size(), 3u);
    first = edited()[0];
    g_heard.clear();
    g_answer_kind = -1;
  }
  void TearDown() override {
    for (int i = 0; i < 8; ++i) tb_set_tool_handler(i, saved[i]);
    ToolboxTest::TearDown();
  }
  static win::LPARAM at(int x, int y) { return static_cast<win::LPARAM>((y << 16) | (x & 0xFFFF)); }
  int filter(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    win::LRESULT r = 0;
    return tb_filter_message(stage, msg, &r, wp, lp);
  }
};

TEST_F(DispatchTest, WindowMessagesReachTheToolThatTheDragStateNames) {
  tb_tool_state().current = 5;
  struct Step {
    int16_t drag_state;
    win::UINT msg;
    std::vector<std::string> want;
    int16_t drag_after;
  } steps[] = {
      // no drag: the current tool hears the press (asked first whether it draws a shape)
      {0, win::WM_LBUTTONDOWN, {"5:15", "5:5"}, 0},
      {0, win::WM_MOUSEMOVE, {"5:7"}, 0},
      {0, win::WM_LBUTTONUP, {"5:8"}, 0},
      {0, win::WM_LBUTTONDBLCLK, {"5:6"}, 0},
      // a shape being dragged: the tool is asked how to constrain and to draw
      {1, win::WM_MOUSEMOVE, {"5:17", "5:15", "5:7"}, 1},
      {1, win::WM_LBUTTONUP, {"5:17", "5:15", "5:8"}, 1},
      // the pointer took over: it alone hears the move and the release
      {2, win::WM_MOUSEMOVE, {"0:7"}, 2},
      {2, win::WM_LBUTTONUP, {"0:8"}, 0},
  };
  for (const Step& s : steps) {
    tb_tool_state().drag_state = s.drag_state;
    tb_tool_state().anchor = {0, 0};
    tb_tool_state().cursor = TB_CROSS_CURSOR;
    g_heard.clear();
    filter(s.msg, 0, at(25, 33));
    EXPECT_EQ(g_heard, s.want) << "drag state " << s.drag_state << " message " << s.msg;
    EXPECT_EQ(tb_tool_state().drag_state, s.drag_after) << "message " << s.msg;
  }
  // A press on an object (the arrow shown) with a drawing tool current goes
  // to the pointer, and the drawing tool stays current.
  tb_tool_state().drag_state = 0;
  tb_tool_state().cursor = TB_ARROW_CURSOR;
  g_heard.clear();
  filter(win::WM_LBUTTONDOWN, 0, at(15, 15));
  EXPECT_EQ(g_heard, (std::vector<std::string>{"5:15", "0:5"}));
  EXPECT_EQ(tb_tool_state().drag_state, 2);
  EXPECT_EQ(tb_tool_state().current, 5);
}

TEST_F(DispatchTest, ShiftDragConstrainsWithTheToolsTypeAndAToolsDragRectangle) {
  tb_tool_state().current = 2;
  tb_tool_state().drag_state = 1;
  tb_tool_state().anchor = {100, 100};
  tb_tool_state().anchor_rect = {100, 100, 100, 100};
  tb_set_anchor(100, 100, 1);
  g_answer_kind = TK_CONSTRAINT_TYPE;
  g_answer = 2;
  filter(win::WM_MOUSEMOVE, 4 /* Shift */, at(110, 103));
  // the 45-degree type puts the point on the axis: no rectangle to draw then
  EXPECT_TRUE(same(tb_tool_state().drag_rect, {100, 100, 110, 100}));
  g_answer = 1;
  filter(win::WM_MOUSEMOVE, 4, at(110, 103));
  EXPECT_TRUE(same(tb_tool_state().drag_rect, {100, 100, 111, 111}));
  EXPECT_TRUE(same(tb_tool_state().prev_drag_rect, {100, 100, 110, 100}));
}

TEST_F(DispatchTest, KeysAndCharactersBecomeToolKindsAndTheEditingKeysRunWhenNoToolTakesThem) {
  filter(win::WM_CHAR, 'a', 0);
  filter(win::WM_KEYDOWN, win::VK_F5, 0);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"0:9", "0:10"}));
  g_heard.clear();
  filter(win::WM_KEYDOWN, 'A', 0);  // a character key: its character comes as WM_CHAR
  EXPECT_TRUE(g_heard.empty());

  tb_select_object(nth(0), 1);
  filter(win::WM_KEYDOWN, win::VK_RIGHT, 0);
  EXPECT_TRUE(same(edited()[0], moved(1, 0)));
  // a tool that takes the key keeps it from the editing keys
  g_answer_kind = TK_KEY;
  g_answer = 1;
  filter(win::WM_KEYDOWN, win::VK_RIGHT, 0);
  EXPECT_TRUE(same(edited()[0], moved(1, 0)));
  // and so does a drag
  g_answer_kind = -1;
  tb_tool_state().drag_state = 1;
  filter(win::WM_KEYDOWN, win::VK_RIGHT, 0);
  EXPECT_TRUE(same(edited()[0], moved(1, 0)));
}

TEST_F(DispatchTest, EditingKeysIgnoreCapsLockAndRefuseOtherModifiers) {
  tb_select_object(nth(0), 1);
  struct Case {
    int32_t code;
    int answer;
    int dx, dy;  // where the first box stands afterwards
  } cases[] = {
      {TB_KEY_NONCHAR | 0x27, 1, 1, 0},
      {TB_KEY_NONCHAR | 0x28 | TB_KEY_CAPS, 1, 1, 1},
      {TB_KEY_NONCHAR | 0x25 | TB_KEY_SHIFT, 0, 1, 1},
      {TB_KEY_NONCHAR | 0x26 | TB_KEY_CONTROL, 0, 1, 1},
      {TB_KEY_NONCHAR | 0x26 | TB_KEY_ALT, 0, 1, 1},
      {TB_KEY_NONCHAR | 0x25, 1, 0, 1},
      {TB_KEY_NONCHAR | 0x26, 1, 0, 0},
      {TB_KEY_NONCHAR | 0x2E | TB_KEY_SHIFT, 0, 0, 0},
      {'x', 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tb_edit_key(c.code), c.answer) << std::hex << c.code;
    ASSERT_EQ(edited().size(), 3u);
    EXPECT_TRUE(same(edited()[0], moved(c.dx, c.dy))) << std::hex << c.code;
  }
  EXPECT_EQ(img_is_changed(), 1);

  // Tab passes the selection on and comes round; Delete with Caps Lock deletes.
  EXPECT_EQ(tb_edit_key(9), 1);
  EXPECT_EQ(flags()[1] & DOBJ_SELECTED, DOBJ_SELECTED);
  EXPECT_EQ(flags()[0] & DOBJ_SELECTED, 0);
  tb_edit_key(9);
  tb_edit_key(9 | TB_KEY_CAPS);
  EXPECT_EQ(flags()[0] & DOBJ_SELECTED, DOBJ_SELECTED);
  EXPECT_EQ(tb_edit_key(TB_KEY_NONCHAR | 0x2E | TB_KEY_CAPS), 1);
  EXPECT_EQ(edited().size(), 2u);
  EXPECT_EQ(tb_edit_key(8), 1);  // Backspace with nothing selected deletes nothing
  EXPECT_EQ(edited().size(), 2u);
}

TEST_F(DispatchTest, TheIconAreaTakesClicksWithoutBecomingCurrentAndADoubleClickSelectsAll) {
  tb_set_tool_handler(TB_POINTER, saved[0]);
  const win::HWND toolbox = tb_window_state().toolbox;
  ToolEvent e{};
  e.x = 10;
  e.y = 20;
  tb_send_tool_message(toolbox, &e, TK_CLICK);
  EXPECT_EQ(tb_tool_state().current, TB_POINTER);
  tb_tool_state().current = 3;
  tb_send_tool_message(toolbox, &e, TK_DOUBLE_CLICK);
  EXPECT_EQ(tb_tool_state().current, TB_POINTER);
  for (uint16_t f : flags()) EXPECT_EQ(f & 0x11, 0x11);
  // A tool index outside the table hears nothing.
  e.tool = 9;
  EXPECT_EQ(tb_call_tool(&e, TK_CLICK), 0);
  e.tool = -1;
  EXPECT_EQ(tb_call_tool(&e, TK_CLICK), 0);
}

TEST_F(DispatchTest, ClicksOnAButtonOfferTheToolAndARefusalKeepsTheOldOne) {
  const win::HWND toolbox = tb_window_state().toolbox;
  ToolEvent e{};
  e.x = 50;  // the ellipse button
  e.y = 30;
  tb_send_tool_message(toolbox, &e, TK_CLICK);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"0:4", "4:3", "0:0", "4:0", "4:1"}));
  EXPECT_EQ(tb_tool_state().current, 4);
  g_heard.clear();
  g_answer_kind = TK_SELECT;
  g_answer = 1;
  e.x = 100;  // the rounded rectangle
  tb_send_tool_message(toolbox, &e, TK_CLICK);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"4:4", "6:3", "6:1"}));
  EXPECT_EQ(tb_tool_state().current, 4);
}

TEST_F(DispatchTest, TheFilterRoutesActivationNoticesAndTheComingForwardQuestion) {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "ToolboxTestOther";
  win::RegisterClassA(&wc);
  auto window_of_kind = [](int kind) {
    win::HWND w = win::CreateWindowExA(0, "ToolboxTestOther", "", win::WS_VISIBLE, 0, 0, 10, 10, win::HWND{},
                                       win::HMENU{}, win::HINSTANCE{}, nullptr);
    wl_register_window(w, kind, 0);
    return w;
  };
  const win::HWND variables = window_of_kind(141);
  const win::HWND map = window_of_kind(2);

  // Activation while another window is in front reaches the current tool;
  // while the editor is in charge it does not.
  win::SetActiveWindow(map);
  ASSERT_EQ(tb_editor_current(), 0);
  filter(TB_MSG_ACTIVATED, 1, 0);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"0:11"}));
  win::SetActiveWindow(tb_window_state().toolbox);
  g_heard.clear();
  filter(TB_MSG_ACTIVATED, 1, 0);
  EXPECT_TRUE(g_heard.empty());
  EXPECT_TRUE(win::IsWindowVisible(tb_window_state().toolbox));

  g_answer_kind = TK_NOTICE;
  g_answer = 1;
  win::LRESULT r = 0;
  EXPECT_EQ(tb_filter_message(stage, TB_MSG_NOTICE_A, &r, 0, 0), 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"0:12"}));

  // Another window asking to come forward: the Variables and Functions
  // windows keep the display open; while the Image dialog is open others
  // are refused; any other commits the display first.
  const win::HWND image = window_of_kind(189);
  EXPECT_EQ(tb_query_activation(stage, variables), 1);
  EXPECT_EQ(tb_filter_message(stage, TB_MSG_COME_FORWARD, &r, variables.v, 0), 0);
  EXPECT_EQ(tb_filter_message(stage, TB_MSG_COME_FORWARD, &r, map.v, 0), 1);  // refused: Image dialog open
  EXPECT_EQ(tb_editing(), 1);
  wl_unregister_window(image);
  win::DestroyWindow(image);
  EXPECT_EQ(tb_filter_message(stage, TB_MSG_COME_FORWARD, &r, map.v, 0), 0);
  EXPECT_EQ(tb_editing(), 0);  // committed and closed
  EXPECT_EQ(tb_query_activation(stage, map), 1);
  for (win::HWND w : {variables, map}) {
    wl_unregister_window(w);
    win::DestroyWindow(w);
  }
}

// Input-method entries that answer a composition result as a test sets it.
win::LONG g_length = 0;
const char* g_result = "";
win::HIMC fake_context(win::HWND) {
  return win::HIMC(7u);
}
win::LONG fake_string(win::HIMC, win::DWORD, void* buffer, win::DWORD size) {
  if (!buffer) return g_length;
  const win::LONG n =
      std::min<win::LONG>(static_cast<win::LONG>(std::strlen(g_result)), static_cast<win::LONG>(size));
  std::memcpy(buffer, g_result, static_cast<size_t>(n));
  return n;
}
win::BOOL fake_release(win::HWND, win::HIMC) {
  return 1;
}
win::BOOL fake_notify(win::HIMC, win::DWORD, win::DWORD, win::DWORD) {
  return 1;
}
std::vector<std::string> g_texts;
int text_tool(ToolEvent* e, int kind) {
  if (kind == TK_COMPOSITION) g_texts.push_back(e->text ? e->text : "(none)");
  return kind == TK_COMPOSITION ? 1 : tb_default_tool(e, kind);
}

TEST_F(DispatchTest, ACompositionResultReachesTheToolUnlessItsLengthIsOutsideTheLimit) {
  tb_set_tool_handler(TB_POINTER, text_tool);
  tb_ime_use_entries({fake_context, fake_string, fake_release, fake_notify});
  struct Case {
    win::LONG length;
    const char* text;
    int handled;
  } cases[] = {
      {5, "h\xe9llo", 1},
      {0, "", 1},
      {win::IMM_ERROR_GENERAL, "x", 0},
      {win::IMM_ERROR_NODATA, "x", 0},
      {TB_IME_MAX_LENGTH + 1, "x", 0},
  };
  std::vector<std::string> want;
  for (const Case& c : cases) {
    g_length = c.length;
    g_result = c.text;
    win::LRESULT r = 0;
    EXPECT_EQ(tb_filter_message(stage, win::WM_IME_COMPOSITION, &r, 0, win::GCS_RESULTSTR), c.handled)
        << c.length;
    if (c.handled) want.push_back(c.text);
  }
  EXPECT_EQ(g_texts, want);
  // A composition still in progress is no result.
  win::LRESULT r = 0;
  EXPECT_EQ(tb_filter_message(stage, win::WM_IME_COMPOSITION, &r, 0, win::GCS_COMPSTR), 0);
  tb_ime_unload();
  EXPECT_EQ(tb_ime_state(), 0);
}

TEST_F(DispatchTest, TheInputMethodIsBoundByNameOnFirstUse) {
  tb_ime_unload();
  win::SetFocus(stage);
  win::test::ime_compose("\xc3\xa9t\xc3\xa9");
  ASSERT_TRUE(win::test::ime_commit("\xc3\xa9t\xc3\xa9"));
  tb_set_tool_handler(TB_POINTER, text_tool);
  g_texts.clear();
  win::LRESULT r = 0;
  EXPECT_EQ(tb_filter_message(stage, win::WM_IME_COMPOSITION, &r, 0, win::GCS_RESULTSTR), 1);
  EXPECT_EQ(tb_ime_state(), 2);
  EXPECT_EQ(g_texts, (std::vector<std::string>{"\xe9t\xe9"}));  // code page 1252
  tb_ime_unload();
}

}  // namespace
