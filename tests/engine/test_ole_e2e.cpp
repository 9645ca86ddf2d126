// A piece whose display holds an OLE object (a compound file made by libgsf,
// its snapshot by ImageMagick) run by idle steps on a host without OLE: the
// window shows the snapshot at the object's bounds, a click changes nothing
// and says nothing, and the display read into the editor's objects and
// written back keeps the item byte for byte. The OLE functions find the
// object on screen (also inside a display of several objects) and warn the
// author, until told not to, that it is not interactive.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "display/dmlist.h"
#include "display/objpig.h"
#include "display/pigobjs.h"
#include "display_test_util.h"
#include "engine/exkernel.h"
#include "engine/exole.h"
#include "engine/exwind.h"
#include "media/olecont.h"
#include "media/oleobj.h"
#include "shell/help.h"
#include "toolbox/tbole.h"

namespace {

using engine_test::EngineTest;
using engine_test::Pixels;
using Bytes = std::vector<uint8_t>;

const std::string kFixtures = Q5_OLE_FIXTURES;
constexpr win::RECT kBounds{100, 50, 140, 80};  // the snapshot's own size
constexpr uint32_t kRedPx = 0xFF0000, kBluePx = 0x0000FF, kWhitePx = 0xFFFFFF;

Bytes ole_record(int16_t convert = 1) {
  Bytes image = engine_test::read_bytes(kFixtures + "/object.cfb");
  Bytes snap = engine_test::read_bytes(kFixtures + "/snapshot.bmp");
  EXPECT_GT(snap.size(), 54u);
  snap.erase(snap.begin(), snap.begin() + 14);
  const OleRecordFields f{kBounds, 1, -1, convert, 0};
  win::HGLOBAL h = ole_pack_record(f, image.data(), static_cast<uint32_t>(image.size()), snap.data(),
                                   static_cast<uint32_t>(snap.size()));
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  Bytes out(p, p + mem_get_size(h));
  mem_unlock(h);
  mem_free(h);
  return out;
}

// The data of every OLE item of a picture.
std::vector<Bytes> ole_items(win::HGLOBAL picture, int file) {
  static std::vector<Bytes>* seen;
  std::vector<Bytes> out;
  seen = &out;
  PigPlayContext play;
  EXPECT_EQ(pig_draw_begin(&play, picture, file), 0);
  play.table.entry[PIG_OLE_OBJECT] = [](PigContext* c) {
    seen->emplace_back(c->item + PIG_OLE_HEAD, c->item + c->item_length);
    return int32_t{0};
  };
  EXPECT_EQ(pig_draw_run(&play), 0);
  pig_draw_end(&play);
  return out;
}

struct OlePieceTest : EngineTest {
  IconId shown = 0;
  Bytes record;
  void SetUp() override {
    EngineTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    record = ole_record();
    shown = add(root(), ND_DISPLAY, "object");
    engine_test::Picture p;
    pig_set_mode(&p.r.c, 4);
    EXPECT_EQ(pig_record_ole(&p.r.c, &kBounds, record.data(), static_cast<uint32_t>(record.size())), 0);
    p.store(shown);
  }
  void step() {
    ex_tick();
    if (!ex_kernel_busy()) ex_flush_pending_update();
  }
};

TEST_F(OlePieceTest, ShowsTheSnapshotIgnoresClicksAndKeepsTheItem) {
  start();
  for (int i = 0; i < 50 && !ex_kernel_ended(); ++i) step();
  ex_flush_pending_update();
  Pixels p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(kBounds.left + 10, kBounds.top + 15), kRedPx);
  EXPECT_EQ(p.at(kBounds.left + 30, kBounds.top + 15), kBluePx);
  EXPECT_EQ(p.at(kBounds.left + 1, kBounds.top + 1), kWhitePx) << "the snapshot's own border";
  EXPECT_EQ(p.at(kBounds.right + 5, kBounds.top + 15), kWhitePx);
  const std::vector<uint32_t> before = p.rgb;

  // The object's trigger is a single click: it answers, and nothing runs.
  win::test::clear_message_boxes();
  DisplayObject* o = ex_find_object(shown, 0);
  ASSERT_TRUE(o);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.x = kBounds.left + 10;
  a.y = kBounds.top + 10;
  dobj_send(o, DM_ACTIVATE, &a);
  ex_unlock_objects();
  for (int i = 0; i < 5; ++i) step();
  ex_flush_pending_update();
  EXPECT_EQ(engine_test::stage_pixels(stage).rgb, before);
  EXPECT_TRUE(win::test::message_boxes().empty());

  // Read into the editor's objects and written back: the same item.
  const RecordId id = nd_graphics_record(shown);
  win::HGLOBAL stored = rm_get_record(id);
  ASSERT_TRUE(stored);
  DisplayList list{};
  dml_init(&list);
  EXPECT_EQ(pig_to_display_objects(stored, 1, &list, shown, nullptr, 0), 0);
  rm_release_record(id, 0);
  win::HGLOBAL written = pig_conv_objects(&list, 1, 0);
  ASSERT_TRUE(written);
  const std::vector<Bytes> items = ole_items(written, 1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], record);
  mem_free(written);
  if (dml_lock(&list)) {
    for (DisplayObject* d = dml_first(&list); d; d = dml_next(d)) dobj_send(d, DM_REMOVE, nullptr);
    dml_unlock(&list);
  }
  dml_free(&list);
}

std::string boxes() {
  std::string s;
  for (const auto& b : win::test::message_boxes()) s += b.text + "\n";
  return s;
}

TEST_F(OlePieceTest, TheOleFunctionsFindTheShownObjectAndWarnUntilDisabled) {
  // Beside a box, the object is a member of the display's group.
  const IconId mixed = add(root(), ND_DISPLAY, "A title longer than twenty bytes");
  {
    engine_test::Picture p;
    p.rect({10, 10, 40, 40}, 0x0000FF);
    pig_set_mode(&p.r.c, 4);
    ASSERT_EQ(pig_record_ole(&p.r.c, &kBounds, record.data(), static_cast<uint32_t>(record.size())), 0);
    p.store(mixed);
  }
  const IconId live = add(root(), ND_DISPLAY, "live");
  {
    engine_test::Picture p;
    pig_set_mode(&p.r.c, 4);
    const Bytes packaged = ole_record(0);
    ASSERT_EQ(pig_record_ole(&p.r.c, &kBounds, packaged.data(), static_cast<uint32_t>(packaged.size())), 0);
    p.store(live);
  }
  ole_start();
  win::test::clear_message_boxes();
  uint32_t id = 7;
  EXPECT_EQ(ex_find_ole_object(shown, &id), 0) << "nothing on screen yet";
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(ex_ole_object_view(shown), nullptr);
  EXPECT_EQ(boxes(), "");

  start();
  for (int i = 0; i < 50 && !ex_kernel_ended(); ++i) step();
  ASSERT_TRUE(ex_object_exists(mixed, 0));
  win::test::answer_message_boxes({3});
  ASSERT_EQ(ex_find_ole_object(mixed, &id), 1);
  DisplayObject* group = ex_find_object(mixed, 0);
  ASSERT_TRUE(group);
  EXPECT_NE(id, uint32_t{group->id}) << "the member, not the group";
  ex_unlock_objects();
  EXPECT_EQ(
      boxes(),
      "The icon \"A title longer than \" contains a non-interactive OLE object that is referenced by an "
      "OLE system function.\nCheck \"Package as OLE Object\" in the Object Attributes dialog to make the "
      "object interactive.\n")
      << "the title cut at 20 bytes";
  EXPECT_EQ(hh_last_help_context(), EX_OLE_WARNING_HELP) << "Help";

  // Packaged as an OLE object, it is interactive: no warning.
  ASSERT_TRUE(ex_object_exists(live, 0));
  win::test::clear_message_boxes();
  EXPECT_EQ(ex_find_ole_object(live, &id), 1);
  EXPECT_EQ(boxes(), "");

  // Disabled, the warning stays away for the rest of the run.
  win::test::answer_message_boxes({2});
  ASSERT_NE(ex_ole_object_view(mixed), nullptr);
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_FALSE(ole_warning_enabled());
  EXPECT_NE(ex_ole_object_view(mixed), nullptr);
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(ex_ole_object_view(mixed)->verb_count(), 0) << "no OLE runtime: no verbs";
  ole_start();
}

}  // namespace
