// Engine display objects: one per (icon, object number), layer order,
// erasing by stamp range and layer, hit testing from a start object, and
// the fall-back for objects restored from a damaged state.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/exobj.h"
#include "engine_test_util.h"
#include "frame/qap.h"
#include "store/iconprop.h"

namespace {

using engine_test::EngineTest;

struct ObjectTest : EngineTest {
  std::vector<IconId> icons;
  void SetUp() override {
    EngineTest::SetUp();
    for (int i = 0; i < 6; ++i) icons.push_back(add(root(), ND_DISPLAY, "d"));
  }
  static DisplayObject record(int32_t left = 0, int32_t top = 0, int32_t right = 10, int32_t bottom = 10) {
    DisplayObject o{};
    o.length = sizeof(DisplayObject);
    o.message = dobj_default_message;
    o.bounds = ObjRect{left, top, right, bottom};
    return o;
  }
  uint32_t put(IconId icon, int32_t layer, int object = 0, int stamp = 0, bool erasable = true) {
    DisplayObject r = record();
    const uint32_t id = ex_add_object(&r, 1, icon, object, 0, layer);
    if (DisplayObject* o = ex_find_object(icon, object)) {
      ex_object_tail(o)->stamp = static_cast<int16_t>(stamp);
      ex_object_tail(o)->erasable = erasable;
      ex_unlock_objects();
    }
    return id;
  }
  // The owning icons' indexes, bottom to top.
  std::vector<int> order() {
    std::vector<int> out;
    ex_for_each_object_up(
        [](DisplayObject*, EngineObjectTail* t, void* data) {
          auto* self = static_cast<ObjectTest*>(data);
          for (size_t i = 0; i < self->icons.size(); ++i)
            if (self->icons[i] == t->owner.icon)
              self->seen.push_back(static_cast<int>(i) * 10 + t->owner.number);
          return 1;
        },
        this, nullptr, nullptr);
    out.swap(seen);
    return out;
  }
  std::vector<int> seen;
};

TEST_F(ObjectTest, OneObjectPerIconAndNumber) {
  EXPECT_NE(put(icons[0], 5), 0u);
  EXPECT_EQ(put(icons[0], 5), 0u);
  EXPECT_NE(put(icons[0], 5, 4), 0u);  // another object number of the same icon
  DisplayObject r = record();
  EXPECT_EQ(ex_add_object(&r, 1, 0, 0, 0, 1), 0u);  // no icon
  EXPECT_EQ(ex_display_object_count(), 2);
  EXPECT_TRUE(ex_object_shown(icons[0], 4));
}

TEST_F(ObjectTest, CodeInTheProcessCountsAndListsTheShownObjects) {
  put(icons[0], 5, 0, 3);
  put(icons[1], 2, 4, 6);
  put(icons[2], 7, 0, 9);
  ex_hide_object(icons[2], 0);
  EXPECT_EQ(qap_request(4, nullptr) & 0xFFFF, 2);
  uint32_t entries[4][3];
  std::memset(entries, 0xEE, sizeof entries);
  ASSERT_EQ(qap_request(5, entries), 1);
  // List order (the layers'), three words each: icon, number | stamp << 16,
  // layer; nothing for the hidden one.
  EXPECT_EQ(entries[0][0], icons[1]);
  EXPECT_EQ(entries[0][1], 4u | 6u << 16);
  EXPECT_EQ(entries[0][2], 2u);
  EXPECT_EQ(entries[1][0], icons[0]);
  EXPECT_EQ(entries[1][1], 3u << 16);
  EXPECT_EQ(entries[1][2], 5u);
  EXPECT_EQ(entries[2][0], 0xEEEEEEEEu);
  EXPECT_EQ(qap_request(5, nullptr), 0);
}

TEST_F(ObjectTest, TheStoreAsksWhereAnIconsDisplayIsOnScreen) {
  put(icons[0], 1);
  NdRect r{};
  ASSERT_TRUE(iprop_hooks().object_rect);
  ASSERT_TRUE(iprop_hooks().object_rect(icons[0], &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 10);
  win::POINT centre{};
  ASSERT_TRUE(ex_object_position(icons[0], 0, &centre));
  EXPECT_EQ(centre.x, 5);
  EXPECT_EQ(centre.y, 5);
  EXPECT_FALSE(iprop_hooks().object_rect(icons[1], &r));  // nothing shown
  ex_hide_object(icons[0], 0);
  EXPECT_FALSE(iprop_hooks().object_rect(icons[0], &r));
  EXPECT_TRUE(ex_object_rect(icons[0], 0, nullptr));  // still there, hidden
}

TEST_F(ObjectTest, NewObjectsGoInLayerOrder) {
  put(icons[0], 5);
  put(icons[1], 5);
  put(icons[2], 5);  // equal layers: after both
  EXPECT_EQ(order(), (std::vector<int>{0, 10, 20}));
  put(icons[3], 4);  // between the earlier objects and the layer-5 run
  EXPECT_EQ(order(), (std::vector<int>{30, 0, 10, 20}));
  put(icons[4], EXO_LAYER_TOP);
  put(icons[5], 9);  // in front of the run whose layers exceed 9: below the top object
  EXPECT_EQ(order(), (std::vector<int>{30, 0, 10, 20, 50, 40}));
  ex_set_object_layer(icons[4], 0, 1, 2);
  EXPECT_EQ(order(), (std::vector<int>{40, 30, 0, 10, 20, 50}));
}

TEST_F(ObjectTest, ErasingByStampRangeAndLayer) {
  put(icons[0], 1, 0, 3);
  put(icons[1], 1, 0, 5);
  put(icons[2], 1, 0, 7, false);  // not erasable
  put(icons[3], 8, 0, 9);
  ex_erase_stamp_range(6, 4);  // low above high: nothing
  EXPECT_EQ(ex_display_object_count(), 4);
  ex_erase_stamp_range(4, 9);
  EXPECT_EQ(order(), (std::vector<int>{0, 20}));
  put(icons[4], 3, 0, 11);
  ex_erase_below_layer(2);
  EXPECT_EQ(order(), (std::vector<int>{20, 40}));
  ex_erase_object(icons[4], 0);
  EXPECT_FALSE(ex_object_exists(icons[4], 0));
}

// A display-icon kind that is hit inside its bounds.
int32_t bounds_kind(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code == DM_HIT && a)
    return a->x >= o->bounds.left && a->x < o->bounds.right && a->y >= o->bounds.top &&
           a->y < o->bounds.bottom;
  return dobj_default_message(o, code, a);
}

TEST_F(ObjectTest, HitTestFromTheTopAndBelowAStartObject) {
  ex_set_object_kind_handler(1, bounds_kind);
  const uint32_t low = put(icons[0], 1);
  const uint32_t high = put(icons[1], 2);
  uint32_t icon = 0;
  int object = -1;
  EXPECT_EQ(ex_hit_test(5, 5, 0, &icon, &object), high);
  EXPECT_EQ(icon, icons[1]);
  EXPECT_EQ(ex_hit_test(5, 5, high, &icon, &object), low);
  EXPECT_EQ(icon, icons[0]);
  EXPECT_EQ(ex_hit_test(5, 5, low, nullptr, nullptr), 0u);
  EXPECT_EQ(ex_hit_test(50, 50, 0, nullptr, nullptr), 0u);
  ex_hide_object(icons[1], 0);
  EXPECT_EQ(ex_hit_test(5, 5, 0, nullptr, nullptr), low);  // hidden objects are not hit
  ex_show_object(icons[1], 0);
  EXPECT_EQ(ex_hit_test(5, 5, 0, nullptr, nullptr), high);
  // Class 8 is asked before class 2, wherever it lies on screen.
  ex_set_drawing_class(icons[0], 0, 8);
  EXPECT_EQ(ex_hit_test(5, 5, 0, &icon, nullptr), low);
  EXPECT_EQ(icon, icons[0]);
  ex_set_object_kind_handler(1, nullptr);
}

int g_redraws = 0;
int32_t counting_kind(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code == DM_REDRAW) ++g_redraws;
  return dobj_default_message(o, code, a);
}

TEST_F(ObjectTest, ShowAllShowsTheHiddenEngineObjectsOnly) {
  ex_set_object_kind_handler(1, counting_kind);
  put(icons[0], 1);
  put(icons[1], 2);
  put(icons[2], 3);
  ex_hide_object(icons[0], 0);
  ex_hide_object(icons[2], 0);
  // A plain object beside them, neither shown nor an engine object.
  DisplayObject plain = record();
  plain.flags = 0;
  dml_append(scr_list(), &plain);
  g_redraws = 0;
  ex_show_all();
  EXPECT_EQ(g_redraws, 2);  // the one already shown is not drawn again
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ex_object_shown(icons[i], 0)) << i;
  EXPECT_EQ(ex_display_object_count(), 3);
  dml_lock(scr_list());
  EXPECT_FALSE(dml_last(scr_list())->flags & EXO_SHOWN);
  dml_unlock(scr_list());
  g_redraws = 0;
  ex_show_all();  // nothing hidden: nothing to do
  EXPECT_EQ(g_redraws, 0);
  ex_set_object_kind_handler(1, nullptr);
}

TEST_F(ObjectTest, StoredListGetsItsHandlersBackOrFallsBack) {
  put(icons[0], 1);
  DisplayList* list = scr_list();
  // A plain object without a tail beside the engine object.
  DisplayObject plain = record();
  plain.message = nullptr;
  dml_append(list, &plain);
  ex_objects_before_store(list);
  dml_lock(list);
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
    EXPECT_EQ(DisplayMessageFn{o->message}, nullptr);
  // A damaged kind index in the tail.
  DisplayObject* first = dml_first(list);
  auto* stored = reinterpret_cast<EngineObjectTail*>(reinterpret_cast<uint8_t*>(first) + first->length -
                                                     sizeof(EngineObjectTail));
  const uintptr_t bad_index = 77;
  std::memcpy(&stored->owner.kind_message, &bad_index, sizeof bad_index);
  dml_unlock(list);
  ex_objects_after_load(list);
  EXPECT_TRUE(ex_object_exists(icons[0], 0));
  DisplayObject* o = ex_find_object(icons[0], 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(DisplayMessageFn{ex_object_tail(o)->owner.kind_message},
            ex_object_kind_handler(0));  // the default handler
  ex_unlock_objects();
  EXPECT_EQ(ex_display_object_count(), 1);  // the tail-less one is no engine object
  dml_lock(list);
  DisplayObject* last = dml_last(list);
  EXPECT_TRUE(last->flags & EXO_NOT_ENGINE);
  EXPECT_EQ(DisplayMessageFn{last->message}, dobj_default_message);
  dml_unlock(list);
}

TEST_F(ObjectTest, DrawingClassAndLayerFromTheLayerExpression) {
  put(icons[0], 5);
  put(icons[1], 3);
  ex_set_drawing_class(icons[1], 0, 4);
  DisplayObject* o = ex_find_object(icons[1], 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->flags & EXO_CLASS_MASK, DOBJ_LAYER_4);
  ex_unlock_objects();
  // The icon's Layer expression moves its display above the other one.
  ASSERT_EQ(ex_store_icon_expr(icons[1], 1044, "2 * 4", 0), 0);
  ex_update_icon_layer(icons[1], 0);
  EXPECT_EQ(order(), (std::vector<int>{0, 10}));
  o = ex_find_object(icons[1], 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(int32_t{ex_object_tail(o)->layer}, 8);
  ex_unlock_objects();
  EXPECT_EQ(ex_has_display(icons[0]), 0);  // no display record
}

}  // namespace
