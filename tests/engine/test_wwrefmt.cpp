// The presentation after stored text was reformatted: a display on screen
// shown again from its rewritten record, one off screen left off, displays
// linked to a reformatted library icon shown again from the library's new
// record, and the walk for them passing over every object but an icon's
// display and over icons that are not linked.
#include <gtest/gtest.h>

#include "display_test_util.h"
#include "engine/exdisp.h"
#include "engine/exobj.h"
#include "engine/exwind.h"
#include "engine/wwrefmt.h"
#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "store/ndlib.h"

namespace {

using engine_test::EngineTest;
using engine_test::Picture;

constexpr win::COLORREF kRed = 0x0000FF, kBlue = 0xFF0000;
constexpr uint32_t kRedPx = 0xFF0000, kBluePx = 0x0000FF;

struct RefreshTest : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    start();
  }
  void TearDown() override {
    ex_erase_all();
    EngineTest::TearDown();
  }
  uint32_t at(int x, int y) {
    ex_flush_pending_update();
    return engine_test::stage_pixels(stage).at(x, y);
  }
};

TEST_F(RefreshTest, AnIconOnScreenIsShownAgainFromItsNewRecordAndOneOffScreenIsNot) {
  const IconId shown = add(root(), ND_DISPLAY, "shown");
  Picture().rect({10, 10, 60, 40}, kRed).store(shown);
  const IconId away = add(root(), ND_DISPLAY, "away");
  Picture().rect({100, 10, 150, 40}, kRed).store(away);
  ex_display_icon(shown, 0);
  ASSERT_EQ(at(30, 20), kRedPx);

  // The records rewritten, as the reformat stores them.
  Picture().rect({10, 10, 60, 40}, kBlue).store(shown);
  Picture().rect({100, 10, 150, 40}, kBlue).store(away);
  EXPECT_EQ(at(30, 20), kRedPx) << "the old display until it is refreshed";
  KeySet set = set_create();
  set32_add(set, static_cast<int32_t>(shown));
  set32_add(set, static_cast<int32_t>(away));
  ww_refresh_reformatted(set);
  set_free(set);
  EXPECT_EQ(at(30, 20), kBluePx);
  EXPECT_TRUE(ex_object_exists(shown, 0));
  EXPECT_FALSE(ex_object_exists(away, 0)) << "not on screen, so not shown";
  EXPECT_NE(at(120, 20), kBluePx);
}

TEST_F(RefreshTest, DisplaysLinkedToAReformattedLibraryIconAreShownAgain) {
  ASSERT_EQ(clib_init(), 1);
  ASSERT_EQ(create(2, "library.q5"), 0);
  const IconId library = nd_create_icon(2, ND_DISPLAY, "library box", 0);
  Picture().rect({10, 10, 60, 40}, kRed).store(library);
  LibraryLink l;
  l.flags = CLIB_LINK_RESOLVED;
  l.library = static_cast<uint16_t>(cl_new_entry(0, 2, nullptr));
  l.icon = static_cast<uint16_t>(nd_id_number(library));
  l.type = ND_DISPLAY;
  const int link = clib_add_link(1, l, "library box");
  ASSERT_GT(link, 0);
  const IconId linked = add(root(), ND_DISPLAY, "linked");
  nd_set_library_link(linked, static_cast<uint16_t>(link));
  const IconId own = add(root(), ND_DISPLAY, "own");
  Picture().rect({100, 10, 150, 40}, kRed).store(own);
  ex_display_icon(linked, 0);
  ex_display_icon(own, 0);
  ASSERT_EQ(at(30, 20), kRedPx) << "the linked display draws the library icon's record";

  // Only the library icon's record was rewritten; the piece's display of
  // its own, rewritten too, is not in the request.
  Picture().rect({10, 10, 60, 40}, kBlue).store(library);
  Picture().rect({100, 10, 150, 40}, kBlue).store(own);
  KeySet set = set_create();
  set32_add(set, static_cast<int32_t>(library));
  ww_refresh_reformatted(set);
  set_free(set);
  EXPECT_EQ(at(30, 20), kBluePx) << "the linked display shows the new record";
  EXPECT_EQ(at(120, 20), kRedPx) << "a display not linked to the request stays as it was";
  ex_erase_all();
  clib_shutdown();
}

TEST_F(RefreshTest, OnlyLinkedDisplaysOfTheRequestAreCollected) {
  const IconId shown = add(root(), ND_DISPLAY, "shown");
  Picture().rect({10, 10, 60, 40}, kRed).store(shown);
  ex_display_icon(shown, 0);
  WwLinkedCollect c{set_create(), set_create()};
  set32_add(c.request, static_cast<int32_t>(shown));
  DisplayObject* o = ex_find_object(shown, 0);
  ASSERT_TRUE(o);
  EngineObjectTail tail = *ex_object_tail(o);
  ex_unlock_objects();
  EXPECT_EQ(ww_collect_linked_objects(nullptr, &tail, &c), 1);
  EXPECT_EQ(set_entry_count(c.result), 0) << "an icon of the request itself is not linked to it";
  tail.owner.number = 1;
  EXPECT_EQ(ww_collect_linked_objects(nullptr, &tail, &c), 1);
  EXPECT_EQ(set_entry_count(c.result), 0) << "object 1 is never collected";
  set_free(c.request);
  set_free(c.result);
}

}  // namespace
