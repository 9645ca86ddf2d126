// A display editing fixture: a piece built through the icon store whose
// display icons hold recorded boxes, the edit list's objects read back, and
// a display record read back as objects.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "display/pigobjs.h"
#include "engine/display_test_util.h"
#include "engine/exwind.h"
#include "fileops/cldisp.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/record.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbtools.h"
#include "toolbox/tbwind.h"
#include "win/dialogs_testing.h"
#include "win/user_testing.h"

namespace toolbox_test {

struct ToolboxTest : engine_test::EngineTest {
  void SetUp() override {
    // The window list comes first: its first start keeps a block for good.
    ASSERT_EQ(wl_init(), 1);
    EngineTest::SetUp();
    win::test::set_message_box_dialogs(false);
    win::test::clear_message_boxes();
    start();
    tool_init();
    tb_set_aspect(1.0);
  }
  void TearDown() override {
    if (tb_editing()) img_commit_edit();
    tb_style_hooks() = {};
    tb_editor_hooks() = {};
    tbwind_shutdown();
    ex_erase_all();
    EngineTest::TearDown();
    wl_shutdown();
  }
  // A display icon holding one box per rectangle.
  IconId display(const char* title, const std::vector<win::RECT>& boxes) {
    const IconId icon = add(root(), ND_DISPLAY, title);
    engine_test::Picture p;
    for (const win::RECT& b : boxes) p.rect(b, 0x0000FF);
    p.store(icon);
    return icon;
  }
  // Opens the icon's display, deletes every object and commits.
  static void delete_everything(IconId icon) {
    ASSERT_EQ(img_open_for_edit(icon, 1), 1);
    win::SetActiveWindow(tb_window_state().toolbox);
    tb_select_list(tb_edit_list(), 1);
    tb_edit_key(8);
    ASSERT_EQ(img_commit_edit(), 1);
  }
  // The rectangles of the edit list's objects (live ones only, unless all).
  static std::vector<win::RECT> edited(bool all = false) {
    std::vector<win::RECT> out;
    DisplayList* list = tb_edit_list();
    if (!list->memory || !dml_lock(list)) return out;
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
      if (all || (o->flags & DOBJ_VISIBLE)) out.push_back(obj_rect_get(o->bounds));
    dml_unlock(list);
    return out;
  }
  static DisplayObject* nth(int n) {
    DisplayList* list = tb_edit_list();
    DisplayObject* o = dml_lock(list) ? dml_first(list) : nullptr;
    for (; o && n > 0; --n) o = dml_next(o);
    dml_unlock(list);
    return o;  // the list's block stays where it is while nothing is added
  }
  static std::vector<uint16_t> flags() {
    std::vector<uint16_t> out;
    DisplayList* list = tb_edit_list();
    if (!dml_lock(list)) return out;
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) out.push_back(o->flags);
    dml_unlock(list);
    return out;
  }
  // The display record of the icon read back as objects' rectangles (none
  // when the icon has no record).
  static std::vector<win::RECT> stored(IconId icon) {
    std::vector<win::RECT> out;
    const RecordId record = cl_display_record(icon);
    if (!record) return out;
    win::HGLOBAL picture = rm_get_record(record);
    if (!picture) return out;
    DisplayList list{};
    dml_init(&list);
    EXPECT_TRUE(dml_create(&list));
    EXPECT_EQ(pig_to_display_objects(picture, rm_id_slot(record), &list, icon, nullptr, 0), 0);
    rm_release_record(record, 0);
    if (dml_lock(&list)) {
      for (DisplayObject* o = dml_first(&list); o; o = dml_next(o)) out.push_back(obj_rect_get(o->bounds));
      for (DisplayObject* o = dml_first(&list); o; o = dml_next(o)) dobj_send(o, DM_REMOVE, nullptr);
      dml_unlock(&list);
    }
    dml_free(&list);
    return out;
  }
  static int messages_numbered(const char* start) {
    int n = 0;
    for (const auto& m : win::test::message_boxes())
      if (m.text.rfind(start, 0) == 0) ++n;
    return n;
  }
  static bool layer_object_in_presentation() {
    DisplayList* list = scr_list();
    bool found = false;
    if (!dml_lock(list)) return false;
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
      if (tb_is_layer_object(o) && !(o->flags & DOBJ_ERASED)) found = true;
    dml_unlock(list);
    return found;
  }
};

inline bool same(const win::RECT& a, const win::RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace toolbox_test
