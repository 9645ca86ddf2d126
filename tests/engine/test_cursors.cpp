// Cursors while a piece runs: the cursor a hot spot asks for when the
// mouse is over it, zones whose condition is false, responses matched by
// the cursor entering their area (once per entry, again for another
// object of a hot-object response), nothing while paused, and the zone
// and area arrays refused when their records are damaged.
#include <gtest/gtest.h>

#include "display/curs.h"
#include "display_test_util.h"
#include "engine/excurs.h"
#include "engine/exdata.h"
#include "engine/exinter.h"
#include "engine/exobj.h"
#include "engine/exqueue.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "engine/exwmsg.h"
#include "engine/xv.h"
#include "expr/evparse.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::EngineTest;
using engine_test::Picture;

struct CursorTest : EngineTest {
  IconId piece = 0, other = 0, quiz = 0, spot = 0, dark = 0, hot = 0;
  void SetUp() override {
    EngineTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    declare("n");
    declare("m");
    piece = shape("piece", {10, 150, 30, 170});
    other = shape("other", {40, 150, 60, 170});
    add(root(), ND_CALC, "init", "n := 0\rm := 0");
    quiz = add(root(), ND_INTERACTION, "quiz");
    spot = response(ANS_HOT_SPOT, "spot", {10, 10, 50, 50}, "n := n + 1");
    nd_set_attr(spot, ANS_CURSOR, CURS_HAND);
    // A zone whose condition is false: its cursor never shows.
    dark = response(ANS_HOT_SPOT, "dark", {100, 10, 140, 50}, "n := n + 100");
    nd_set_attr(dark, ANS_CURSOR, CURS_CROSS);
    EXPECT_EQ(ex_store_icon_expr(dark, RT_ACTIVE_IF, "0", 0), 0);
    hot = response(ANS_HOT_OBJECT, "hot", {0, 0, 0, 0}, "m := m + 1");
    const uint8_t objects[8] = {static_cast<uint8_t>(nd_id_number(piece)), 0, 0, 0,
                                static_cast<uint8_t>(nd_id_number(other)), 0, 0, 0};
    EXPECT_EQ(nd_put_block(hot, RT_HOT_OBJECTS, objects, 8), 0);
  }
  void TearDown() override {
    ex_erase_all();
    EngineTest::TearDown();
  }
  IconId shape(const char* title, win::RECT r) {
    const IconId icon = add(root(), ND_DISPLAY, title);
    Picture().rect(r, 0x0000FF).store(icon);
    return icon;
  }
  IconId response(int16_t type, const char* title, NdRect area, const char* calc) {
    const IconId r = add(quiz, ND_MAP, title);
    ans_set_type(r, type);
    nd_set_attr(r, RO_PERPETUAL, 0);
    nd_set_attr(r, RO_BRANCH, 0);  // try again
    nd_set_attr(r, RO_IN_AREA, 1);
    nd_set_attr(r, RO_DOUBLE_CLICK, 0);
    nd_set_response_rect(r, &area);
    add(r, ND_CALC, "count", calc);
    return r;
  }
  void settle() {
    for (int i = 0; i < 300; ++i) {
      if (ex_current_icon() == quiz && ex_kernel_state() == EXK_WAIT) break;
      ex_tick();
      if (!ex_kernel_busy()) ex_flush_pending_update();
    }
  }
  void run_to_quiz() {
    start();
    settle();
    ASSERT_EQ(ex_current_icon(), quiz);
    ASSERT_EQ(ex_kernel_state(), EXK_WAIT);
  }
  // A mouse move as the presentation window routes it (the mouse is where
  // the move says), then the flow runs.
  void move(int x, int y) {
    win::POINT p{x, y};
    win::ClientToScreen(stage, &p);
    win::SetCursorPos(p.x, p.y);
    ex_route_mouse(win::WM_MOUSEMOVE, x, y);
    settle();
  }
};

TEST_F(CursorTest, AHotSpotShowsItsCursorAndMatchesOncePerEntry) {
  run_to_quiz();
  EXPECT_EQ(ex_cursor_zone_count(), 3);
  struct Step {
    const char* what;
    int x, y;
    win::HCURSOR cursor;
    const char* n;
  };
  const Step steps[] = {
      {"entering the spot", 20, 20, curs_handle(0, CURS_HAND), "1"},
      {"moving within it", 30, 30, curs_handle(0, CURS_HAND), "1"},
      {"leaving it", 200, 100, curs_handle(0, CURS_ARROW), "1"},
      {"entering it again", 12, 40, curs_handle(0, CURS_HAND), "2"},
      {"a zone whose condition is false", 120, 20, curs_handle(0, CURS_ARROW), "2"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    move(s.x, s.y);
    EXPECT_EQ(win::GetCursor(), s.cursor);
    EXPECT_EQ(value("n"), s.n);
  }
}

TEST_F(CursorTest, AnotherObjectOfAHotObjectResponseMatchesAgain) {
  run_to_quiz();
  move(15, 155);
  EXPECT_EQ(value("m"), "1");
  move(20, 160);
  EXPECT_EQ(value("m"), "1") << "within the same object";
  move(45, 160);
  EXPECT_EQ(value("m"), "2") << "onto the other object of the response";
}

TEST_F(CursorTest, NothingIsChosenOrMatchedWhilePaused) {
  run_to_quiz();
  move(200, 100);
  ex_set_running(0);
  move(20, 20);
  EXPECT_EQ(value("n"), "0");
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_ARROW));
  ex_set_running(1);
  move(21, 21);
  EXPECT_EQ(value("n"), "1");
}

// The mouse stays over a spot whose condition changes: the cursor follows
// the condition without waiting for a move.
TEST_F(CursorTest, TheCursorFollowsAZonesConditionWithoutAMove) {
  declare("dim");
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  ASSERT_EQ(ev_compile(spot, "dim = 0", &code, nullptr, 0, '.', ',', 0, &position, &length), 0);
  ASSERT_EQ(nd_put_hand(spot, RT_ACTIVE_IF, code, static_cast<uint16_t>(mem_get_size(code))), 0);
  win::HGLOBAL refs = nullptr;
  int16_t size = 0;
  ASSERT_EQ(ex_collect_expr_refs(code, spot, &refs, &size), 0);
  mem_free(code);
  ASSERT_EQ(nd_put_hand(spot, static_cast<int16_t>(RT_ACTIVE_IF + 2000), refs, static_cast<uint16_t>(size)),
            0);
  mem_free(refs);
  nd_set_attr(spot, RO_IN_AREA, 0);  // only its cursor: no match when the mouse is in it
  run_to_quiz();
  move(20, 20);
  ASSERT_EQ(win::GetCursor(), curs_handle(0, CURS_HAND));
  const auto set_dim = [&](int v) {
    ExprValue value = num(v);
    ex_set_variable(0, ut_find_user_variable(nd_make_id(1, 0), "dim"), 0, &value);
    for (int k = 0; k < 5; ++k) {
      ex_tick();
      task_run_due(TASK_ALL_KINDS);
    }
  };
  set_dim(1);
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_ARROW));
  set_dim(0);
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_HAND));
}

// Feedback of a spot matched by the cursor entering it, to be erased
// "before next entry", stays while the cursor is inside after the try and
// goes as soon as the cursor leaves the spot.
TEST_F(CursorTest, HeldFeedbackGoesWhenTheCursorLeaves) {
  nd_set_attr(spot, 7, 0);
  const IconId shown = add(spot, ND_DISPLAY, "shown");
  Picture().rect({300, 100, 320, 120}, 0x0000FF).store(shown);
  run_to_quiz();
  move(20, 20);
  ASSERT_EQ(value("n"), "1");
  EXPECT_TRUE(ex_object_exists(shown, 0));
  move(30, 30);
  EXPECT_TRUE(ex_object_exists(shown, 0)) << "kept while the cursor is in the spot";
  move(200, 100);
  EXPECT_FALSE(ex_object_exists(shown, 0)) << "erased once it left";
}

TEST_F(CursorTest, ZonesGoWhenTheInteractionIsLeft) {
  run_to_quiz();
  ex_jump_to_icon(root(), 3);
  EXPECT_EQ(ex_cursor_zone_count(), 0);
}

TEST_F(CursorTest, DamagedArraysAreRefused) {
  run_to_quiz();
  const uint16_t zones = exrec_new_record(), areas = exrec_new_record();
  uint8_t zone[CZ_ZONE_BYTES] = {};
  le_put16(zone, CZ_AREA_MATCH | CZ_ENABLED | CZ_ACTIVE);
  le_put32(zone + 2, nd_id_number(spot));
  struct Case {
    const char* what;
    int16_t tag;
    uint32_t stored;  // bytes of the zone record
    int32_t count;
    uint16_t area_record;
    int answer;
  };
  const Case cases[] = {
      {"whole elements", CZ_STATE_TAG, CZ_ZONE_BYTES, 1, areas, 0},
      {"another state tag", 25, CZ_ZONE_BYTES, 1, areas, EX_ERR_STATE_LENGTH},
      {"a part of an element", CZ_STATE_TAG, CZ_ZONE_BYTES - 1, 1, areas, EX_ERR_STATE_LENGTH},
      {"fewer elements than counted", CZ_STATE_TAG, CZ_ZONE_BYTES, 2, areas, EX_ERR_STATE_LENGTH},
      {"a missing record", CZ_STATE_TAG, CZ_ZONE_BYTES, 1, 999, 8},
  };
  exrec_put_bytes(areas, "", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exrec_put_bytes(zones, zone, c.stored);
    uint8_t state[CZ_STATE_LENGTH] = {};
    le_put16(state, static_cast<uint16_t>(c.tag));
    le_put16(state + 2, zones);
    le_put32(state + 4, static_cast<uint32_t>(c.count));
    le_put16(state + 8, c.area_record);
    EngineMessage m;
    m.code = EM_RESTORE;
    m.state = state;
    m.state_length = CZ_STATE_LENGTH;
    EXPECT_EQ(ex_cursor_module(&m), c.answer);
    if (c.answer == 0) {
      EXPECT_EQ(ex_cursor_zone_count(), 1);
    }
  }
}

}  // namespace
