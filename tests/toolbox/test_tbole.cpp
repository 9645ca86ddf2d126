// The display editor's Make Static of the selected OLE objects: each
// becomes a bitmap of its snapshot in its place, undoably, and the display
// is stored without it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/dmlist.h"
#include "display/objpig.h"
#include "display/pigfmt.h"
#include "display/screen_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "media/oleobj.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbgroup.h"
#include "toolbox/tbole.h"
#include "toolbox_test_util.h"
#include "win/kernel_testing.h"

namespace {

using toolbox_test::ToolboxTest;

constexpr win::RECT kOleBounds{60, 20, 100, 50};

// A 4 by 3 red snapshot as a packed bitmap.
std::vector<uint8_t> red_snapshot() {
  std::vector<uint8_t> dib(40 + 3 * 12, 0);
  le_put32(dib.data(), 40);
  le_put32(dib.data() + 4, 4);
  le_put32(dib.data() + 8, 3);
  le_put16(dib.data() + 12, 1);
  le_put16(dib.data() + 14, 24);
  for (size_t at = 40; at + 2 < dib.size(); at += 3) dib[at + 2] = 0xFF;
  return dib;
}

struct EditorMakeStaticTest : ToolboxTest {
  IconId icon = 0;
  void SetUp() override {
    ToolboxTest::SetUp();
    tb_editor_hooks().current = [] { return tb_editing(); };
    icon = add(root(), ND_DISPLAY, "ole");
    engine_test::Picture p;
    p.rect({10, 10, 30, 30}, 0x00FF00);
    const std::vector<uint8_t> snapshot = red_snapshot();
    const char image[] = "a stored object's image";
    const OleRecordFields f{kOleBounds, 1, -1, 1, 0};
    win::HGLOBAL record = ole_pack_record(f, image, sizeof image, snapshot.data(), uint32_t(snapshot.size()));
    ASSERT_TRUE(record);
    pig_set_mode(&p.r.c, 4);
    ASSERT_EQ(pig_record_ole(&p.r.c, &kOleBounds, mem_lock(record), mem_get_size(record)), 0);
    mem_unlock(record);
    mem_free(record);
    p.store(icon);
  }
  // The kinds of the live objects of the edit list.
  static std::vector<int> kinds() {
    std::vector<int> out;
    DisplayList* list = tb_edit_list();
    if (!dml_lock(list)) return out;
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
      if (o->flags & DOBJ_VISIBLE) out.push_back(pig_conv_kind(o->message));
    dml_unlock(list);
    return out;
  }
};

TEST_F(EditorMakeStaticTest, TheSelectedObjectBecomesABitmapInItsPlace) {
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  EXPECT_EQ(tb_selected_ole_count(), 0);
  EXPECT_EQ(tb_make_static_selected(), 0) << "nothing selected";
  ASSERT_EQ(kinds(), (std::vector<int>{PIG_KIND_RECT, PIG_KIND_OLE}));
  tb_select_list(tb_edit_list(), 1);
  EXPECT_EQ(tb_selected_ole_count(), 1);
  ASSERT_EQ(tb_modify_command(153), 1);
  EXPECT_EQ(kinds(), (std::vector<int>{PIG_KIND_RECT, PIG_KIND_BITMAP}));
  EXPECT_TRUE(toolbox_test::same(edited().back(), kOleBounds)) << "in the object's place";
  EXPECT_EQ(tb_selected_ole_count(), 0);
  tb_undo();
  EXPECT_EQ(kinds(), (std::vector<int>{PIG_KIND_RECT, PIG_KIND_OLE})) << "undone";
  tb_select_list(tb_edit_list(), 1);
  ASSERT_EQ(tb_make_static_selected(), 1);
  ASSERT_EQ(img_commit_edit(), 1);
  // Stored without the OLE item: opened again, the bitmap is there.
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  EXPECT_EQ(kinds(), (std::vector<int>{PIG_KIND_RECT, PIG_KIND_BITMAP}));
}

// A selected object of the presentation that runs memory out on its
// `at`-th deselection: Make Static clears the selection once before it
// starts and again once the object's bitmap is made, just ahead of adding
// it. It stays selected, so that it is asked each time.
int g_deselections = 0, g_run_out_at = 0;
int32_t runs_memory_out(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code != DM_DESELECT) return dobj_default_message(o, code, a);
  if (++g_deselections == g_run_out_at) win::test::set_available_memory(0);
  return 0;
}

// Memory running out as the bitmap is added leaves the object in place
// and the step closed: Make Static done afterwards is undone back to the
// object alone.
TEST_F(EditorMakeStaticTest, AFailedAddLeavesTheObjectInPlace) {
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  DisplayObject trap{};
  trap.length = sizeof trap;
  trap.message = runs_memory_out;
  trap.flags = DOBJ_VISIBLE | DOBJ_SELECTED;
  const uint32_t trap_id = dml_append(scr_list(), &trap);
  ASSERT_NE(trap_id, 0u);
  g_deselections = 0;
  g_run_out_at = 2;
  tb_select_list(tb_edit_list(), 1);
  const int done = tb_make_static_selected();
  win::test::clear_available_memory();
  ASSERT_EQ(g_deselections, 2) << "memory ran out after the bitmap was made";
  EXPECT_EQ(done, 0);
  EXPECT_EQ(kinds(), (std::vector<int>{PIG_KIND_RECT, PIG_KIND_OLE})) << "the object stays";

  g_run_out_at = 0;
  tb_select_list(tb_edit_list(), 1);
  ASSERT_EQ(tb_make_static_selected(), 1);
  EXPECT_EQ(kinds(), (std::vector<int>{PIG_KIND_RECT, PIG_KIND_BITMAP}));
  tb_undo();
  EXPECT_EQ(kinds(), (std::vector<int>{PIG_KIND_RECT, PIG_KIND_OLE})) << "undone to the object";
  if (dml_lock(scr_list())) {
    if (DisplayObject* o = dml_find(scr_list(), trap_id)) o->flags = 0;
    dml_unlock(scr_list());
  }
}

}  // namespace
