// The motion piece of the end-to-end test and the smoke test: a motion
// icon drives a display along a path, a display movable on its path, an
// interaction with a target area and a hot spot with highlight on match,
// in a presentation window of its own.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "display/curve.h"
#include "display_test_util.h"
#include "engine/exclick.h"
#include "engine/exdata.h"
#include "engine/exinter.h"
#include "engine/exkernel.h"
#include "engine/exmove.h"
#include "engine/exresp.h"
#include "engine/exwind.h"
#include "engine/exwmsg.h"
#include "engine/xv.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace motion_piece {

using engine_test::EngineTest;
using engine_test::Picture;

using engine_test::EngineTest;
using engine_test::Picture;

// Builds a small course in which a motion icon drives a green square along a path, and a red
// square waits to be dragged along its own path into a target area. The fixture swaps the base
// fixture's stage for a window whose messages go to ex_window_proc, then creates the icons in flow
// order. A test sends mouse input with move() and button(), lets the engine act on it with idle(),
// and reads the outcome from story(), moved() and pixels(). TearDown hands the stage back before
// the base fixture ends.
constexpr win::COLORREF kRed = 0x0000FF, kGreen = 0x00FF00;
// The same colours as pixels() reports them: a COLORREF keeps red in its lowest byte, a pixel here
// in its highest, so red is 0x0000FF when drawn and 0xFF0000 when read back.
constexpr uint32_t kRedPx = 0xFF0000, kGreenPx = 0x00FF00, kWhitePx = 0xFFFFFF;

// Stores a curve through the points as the icon's block 15. The exported memory has to stay locked
// while nd_put_block reads it, and it is freed here, as is the curve itself.
inline void put_path(IconId icon, std::vector<win::POINT> points) {
  MotionPath c{};
  curve_init(&c);
  int i = 1;
  for (win::POINT p : points) curve_insert_point(&c, i++, p.x, p.y, 0);
  curve_update(&c);
  uint32_t size = 0;
  win::HGLOBAL h = curve_export_points(&c, &size);
  nd_put_block(icon, 15, mem_lock(h), static_cast<uint16_t>(size));
  mem_unlock(h);
  mem_free(h);
  curve_free(&c);
}

struct MotionPieceTest : EngineTest {
  win::HWND window = nullptr;
  IconId car = 0, piece = 0, drive = 0, quiz = 0, target = 0, spot = 0, done = 0;

  static void SetUpTestSuite() {
    win::WNDCLASSA wc{};
    wc.style = win::CS_DBLCLKS;
    wc.lpfnWndProc = ex_window_proc;
    wc.lpszClassName = "Q5MotionPieceStage";
    win::RegisterClassA(&wc);
    // One window of the class is shown and destroyed before the first SetUp, so what happens only
    // on a first showing falls outside the tests' own set-up and tear-down.
    const win::HWND once = win::CreateWindowExA(0, "Q5MotionPieceStage", "", win::WS_POPUP, 0, 0, 10, 10,
                                                nullptr, nullptr, nullptr, nullptr);
    win::ShowWindow(once, win::SW_SHOW);
    win::DestroyWindow(once);
  }

  // The base fixture comes first because it attaches its own stage, which is then detached to make
  // room for this window. The clock starts at a fixed 50000.
  void SetUp() override {
    EngineTest::SetUp();
    scr_detach_window();
    window = win::CreateWindowExA(0, "Q5MotionPieceStage", "", win::WS_POPUP, 0, 0, 320, 240, nullptr,
                                  nullptr, nullptr, nullptr);
    win::ShowWindow(window, win::SW_SHOW);
    scr_attach_window(window);
    scr_read_client_rect(window);
    win::test::set_tick(50000);
    ex_reset_tracking();
    declare("finished");

    car = add(root(), ND_DISPLAY, "car");
    // The square's centre, (20, 20), is the first point of the path that "drive" moves it along.
    Picture().rect({10, 10, 30, 30}, kGreen).store(car);
    piece = add(root(), ND_DISPLAY, "piece");
    Picture().rect({10, 190, 30, 210}, kRed).store(piece);
    nd_set_attr(piece, 5, 2);  // positioned on a path
    put_path(piece, {{20, 200}, {220, 200}});
    ex_store_icon_expr(piece, 1027, "0", 0);
    ex_store_icon_expr(piece, 1029, "100", 0);
    ex_store_icon_expr(piece, 1025, "0", 0);
    nd_set_attr(piece, 0x20306C0, 2);  // movable on its path
    drive = add(root(), ND_MOTION, "drive");
    const uint8_t settings[2] = {EXM_PATH_TO_END << 4, 0};
    nd_set_attr_bytes(drive, nd_attr_key(4, 0, 0, 2), settings);
    // The object to move is named by its icon number, low byte first, in the first two of eight
    // bytes.
    const uint16_t n = nd_id_number(car);
    const uint8_t object[8] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0, 0, 0, 0, 0};
    nd_put_block(drive, 12, object, 8);
    put_path(drive, {{20, 20}, {220, 20}});
    ex_store_icon_expr(drive, 1012, "2", 0);

    quiz = add(root(), ND_INTERACTION, "quiz");
    // The area's centre is (220, 200), the far end of the piece's path, so a piece dragged all the
    // way lands in the middle of it.
    target = response(ANS_TARGET_AREA, "target", {180, 180, 260, 220}, 0);
    const uint8_t targets[4] = {static_cast<uint8_t>(nd_id_number(piece)), 0, 0, 0};
    nd_put_block(target, RT_TARGETS, targets, 4);
    spot = response(ANS_HOT_SPOT, "spot", {100, 100, 160, 140}, 1);
    nd_set_attr(spot, RO_HIGHLIGHT, 1);
    nd_set_attr(spot, RO_IN_AREA, 0);
    done = add(root(), ND_CALC, "done", "finished := 1");
  }
  // Tracking is reset and the objects erased while the window is still attached; the window is
  // detached before it is destroyed.
  void TearDown() override {
    ex_reset_tracking();
    ex_erase_all();
    scr_detach_window();
    if (window) win::DestroyWindow(window);
    scr_attach_window(stage);
    EngineTest::TearDown();
  }
  // Adds to quiz, so quiz must have been created before the first call.
  IconId response(int16_t type, const char* title, NdRect area, int branch) {
    const IconId r = add(quiz, ND_MAP, title);
    ans_set_type(r, type);
    nd_set_attr(r, RO_PERPETUAL, 0);
    nd_set_attr(r, RO_BRANCH, branch);
    nd_set_response_rect(r, &area);
    return r;
  }
  // Idle passes as the message loop runs them, the window's messages
  // delivered between them.
  void idle(int n = 20) {
    // Messages are pumped before each pass and once more at the end, so those left by the last
    // pass are delivered too. The loop does not advance the clock itself.
    for (int i = 0; i < n; ++i) {
      win::test::pump_messages();
      ex_idle_pass(TASK_ALL_KINDS);
    }
    win::test::pump_messages();
  }
  // The learner's mouse at points of the window's client area.
  win::POINT screen(int x, int y) const {
    win::POINT p{x, y};
    win::ClientToScreen(window, &p);
    return p;
  }
  // Like button(), this runs no idle pass; the test calls idle() for the engine to respond.
  void move(int x, int y) {
    const win::POINT p = screen(x, y);
    win::test::mouse_move(p.x, p.y);
  }
  void button(bool down, int x, int y) {
    const win::POINT p = screen(x, y);
    win::test::mouse_button(0, down, p.x, p.y);
  }
  engine_test::Pixels pixels() {
    // Changes still waiting to be drawn would otherwise be missing from the pixels.
    ex_flush_pending_update();
    return engine_test::stage_pixels(window);
  }
  // Turns the trace into icon names in the order things happened, leaving out lines about other
  // icons. Whole lines are compared: if spot had number 7, "match 7" would give "matched spot",
  // but "match 71" would not.
  std::vector<std::string> story() const {
    const std::vector<std::pair<IconId, std::string>> names = {
        {car, "car"},       {piece, "piece"}, {drive, "drive"}, {quiz, "quiz"},
        {target, "target"}, {spot, "spot"},   {done, "done"}};
    std::vector<std::string> out;
    for (const std::string& l : trace)
      for (const auto& [icon, name] : names) {
        const std::string number = std::to_string(nd_id_number(icon));
        if (l == "enter " + number + " " + std::to_string(nd_icon_type(icon))) out.push_back(name);
        if (l == "match " + number) out.push_back("matched " + name);
      }
    return out;
  }
  static std::string moved() {
    ExprValue v;
    ev_init_value(&v);
    ex_get_variable(expr_test::kContext, sysvar_lookup("ObjectMoved"), 0, &v);
    // The text is copied out before the value is freed.
    const std::string s = text_of(v);
    ev_free_value(&v);
    return s;
  }
};

}  // namespace motion_piece
