// The display editor's Make Static of the selected OLE objects: each
// becomes a bitmap of its snapshot in its place, undoably, and the display
// is stored without it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/objpig.h"
#include "display/pigfmt.h"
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

// Memory running out anywhere in Make Static never loses the object:
// either the bitmap has taken its place or the object is still there, and
// the step is closed (undoing goes back to the object, never past it).
TEST_F(EditorMakeStaticTest, RunningOutOfMemoryLeavesTheObjectInPlace) {
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  const std::vector<int> before{PIG_KIND_RECT, PIG_KIND_OLE};
  bool failed = false, made = false;
  for (uint64_t budget = 0; budget <= 64 * 1024 && !made; budget += 64) {
    SCOPED_TRACE(budget);
    tb_select_list(tb_edit_list(), 1);
    win::test::set_available_memory(budget);
    const int done = tb_make_static_selected();
    win::test::clear_available_memory();
    tb_deselect_all();
    if (done) {
      made = true;
      EXPECT_EQ(kinds(), (std::vector<int>{PIG_KIND_RECT, PIG_KIND_BITMAP}));
      tb_undo();
      EXPECT_EQ(kinds(), before) << "undone";
    } else {
      failed = true;
      ASSERT_EQ(kinds(), before) << "the object stays";
    }
  }
  EXPECT_TRUE(failed) << "some budget was too small";
  EXPECT_TRUE(made) << "some budget was enough";
}

}  // namespace
