// The change notifier as a sprite uses it: rectangles invalidated and
// redrawn on its display object, and the flag the sprite update reads.
#include <gtest/gtest.h>

#include "display/display_test_util.h"
#include "display/screen_test_util.h"
#include "host/vokchngc.h"
#include "host/vokfdata.h"
#include "host/vokhost.h"
#include "host/xtoolreg.h"

namespace {

// Drives one notifier object through two of its faces: init takes the display object, inv takes
// the rectangles. SetUp brings a host up in order (create, start, add the built-in entry points,
// finish) before asking it for an instance. The test then checks two outcomes, a flag read through
// free functions and the lists on the display object. TearDown drops both faces before the host
// goes, and the null checks cover a SetUp that stopped early.
struct ChangeNotifierTest : screen_test::ScreenFixture {
  VokHost* host = nullptr;
  VokInterface* init = nullptr;
  VokInterface* inv = nullptr;
  void SetUp() override {
    ScreenFixture::SetUp();
    ASSERT_EQ(vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host), VOK_OK);
    ASSERT_EQ(vok_host_start(host), VOK_OK);
    ASSERT_EQ(vok_host_add_builtin(host, vok_host_entry_points()), VOK_OK);
    ASSERT_EQ(vok_host_finish(host, nullptr, nullptr), VOK_OK);
    ASSERT_EQ(plugin_create_instance(host, &CLSID_VokChangeNotifier, &IID_IVokSpriteInvalidateInit, &init),
              VOK_OK);
    ASSERT_EQ(vok_unk_query(init, &IID_IVokSpriteInvalidate, &inv), VOK_OK);
  }
  void TearDown() override {
    if (inv) vok_unk_release(inv);
    if (init) vok_unk_release(init);
    vok_host_destroy(&host);
    ScreenFixture::TearDown();
  }
  // Valid for inv alone; init has a different table and needs its own cast.
  const VokSpriteInvalidateOps* ops() { return reinterpret_cast<const VokSpriteInvalidateOps*>(inv->ops); }
  static std::string bounds(UpdateList list) {
    win::RECT r{};
    rl_bounds(list, &r);
    return display_test::str(r);
  }
};

TEST_F(ChangeNotifierTest, RectanglesReachTheAttachedDisplayObject) {
  const uint32_t id = screen_test::add_probe(1, win::RECT{0, 0, 100, 100}, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  dml_lock(scr_list());
  DisplayObject* o = find(id);
  // Emptied so that the bounds read later come from this test's rectangles.
  o->invalid_list = 0;
  o->redraw_list = 0;
  vok_change_notifier_clear();
  // Before a display object is attached the flag is still set.
  const VokRect r{10, 20, 30, 40};
  EXPECT_EQ(ops()->invalidate_rect(inv, &r), VOK_OK);
  EXPECT_TRUE(vok_change_notifier_invalidated());
  // Cleared again so the next check proves that the second call sets the flag itself.
  vok_change_notifier_clear();
  ASSERT_EQ(reinterpret_cast<const VokSpriteInvalidateInitOps*>(init->ops)->attach_display_object(init, o),
            VOK_OK);
  EXPECT_EQ(ops()->invalidate_rect(inv, &r), VOK_OK);
  EXPECT_TRUE(vok_change_notifier_invalidated());
  EXPECT_EQ(bounds(o->invalid_list), "20,10,40,30") << "left 20, top 10, right 40, bottom 30";
  vok_change_notifier_clear();
  // The low 16 bits count, and a redraw is clipped to the screen.
  const VokRect wide{0x10000 + 5, 0x20000 + 6, 0x30000 + 500, 0x40000 + 300};
  // Top 0x10005 becomes 5 and left 0x20006 becomes 6; bottom 500 and right 300 are then cut to 150
  // and 200.
  EXPECT_EQ(ops()->redraw_rect(inv, &wide), VOK_OK);
  EXPECT_TRUE(vok_change_notifier_invalidated());
  EXPECT_EQ(bounds(o->redraw_list), "6,5,200,150");
  EXPECT_TRUE(scr_update_pending());
  dml_unlock(scr_list());
}

}  // namespace
