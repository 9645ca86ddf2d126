// Tests of display objects and their messages: invalid areas with the
// selection margin, hit testing with handles first, handles of small
// rectangles, flags above an object, purging, restacking, working copies,
// layer changes and the background brush.
#include <gtest/gtest.h>

#include "display/dispobj.h"
#include "display/objrect.h"
#include "display/screen_w.h"
#include "display_test_util.h"
#include "screen_test_util.h"

using namespace screen_test;

namespace {

// Puts probe objects on the fixture's screen list, sends them messages and checks what comes back:
// fields of the listed objects, the probes' log of messages and draws, or pixels of the window.
// Adding an object already leaves work pending, so tests that look for new work call scr_update
// first. Object fields are read between dml_lock and dml_unlock, because pointers into the list
// hold only while its block is locked. Where an id must outlive the lock, it is copied out and the
// object is looked up again.
class DisplayObjects : public ScreenFixture {};

// Reduces an update list to its bounding rectangle, so that a test can compare it as one text.
win::RECT bounds_of_list(UpdateList list) {
  win::RECT r{};
  rl_bounds(list, &r);
  return r;
}

TEST_F(DisplayObjects, SelectedObjectsAreInvalidatedWithAMarginOfThree) {
  // Both objects are framed and equal in size; only the selected flag differs, so any margin comes
  // from the selection and not from the frame.
  uint32_t plain = add_probe(1, win::RECT{20, 20, 40, 40}, DOBJ_LAYER_4 | DOBJ_VISIBLE | DOBJ_FRAMED);
  uint32_t chosen =
      add_probe(2, win::RECT{60, 20, 80, 40}, DOBJ_LAYER_4 | DOBJ_VISIBLE | DOBJ_FRAMED | DOBJ_SELECTED);
  send(plain, DM_INVALIDATE);
  send(chosen, DM_INVALIDATE);
  dml_lock(scr_list());
  EXPECT_EQ(display_test::str(bounds_of_list(find(plain)->invalid_list)), "20,20,40,40");
  // The area 60,20,80,40 grows by 3 on each side: 60-3, 20-3, 80+3, 40+3.
  EXPECT_EQ(display_test::str(bounds_of_list(find(chosen)->invalid_list)), "57,17,83,43");
  dml_unlock(scr_list());
  EXPECT_TRUE(scr_update_pending());
}

TEST_F(DisplayObjects, InvalidAreasStopAtTheScreenEdge) {
  uint32_t id = add_probe(1, win::RECT{180, 140, 260, 200}, DOBJ_LAYER_2 | DOBJ_VISIBLE);
  dml_lock(scr_list());
  // The test sends no message first: adding the object is enough to fill redraw_list. Right 260
  // and bottom 200 are cut to the 200 by 150 screen.
  EXPECT_EQ(display_test::str(bounds_of_list(find(id)->redraw_list)), "180,140,200,150");
  // A rectangle wholly outside adds nothing.
  win::RECT outside{300, 300, 320, 320};
  EXPECT_EQ(dobj_invalidate_rect(find(id), &outside), 0);
  EXPECT_EQ(find(id)->invalid_list, 0);
  dml_unlock(scr_list());
}

TEST_F(DisplayObjects, AHandleOfASelectedObjectWinsOverABodyOnTop) {
  // Later entries of the list lie on top, so the second object covers the first one completely.
  uint32_t below = add_probe(1, win::RECT{20, 20, 60, 60}, DOBJ_LAYER_4 | DOBJ_VISIBLE | DOBJ_SELECTED);
  uint32_t above = add_probe(2, win::RECT{10, 10, 80, 80}, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.x = 60;  // the bottom-right handle of the lower object
  a.y = 60;
  // The result is the number of the handle hit, -1 for a body and 0 for nothing; the object's id
  // comes back in the arguments. The point 60,60 is also inside the upper body, so testing the
  // bodies first would give -1 here.
  EXPECT_EQ(dobj_hit_test(scr_list(), &a), 5);
  EXPECT_EQ(a.id, below);
  // Elsewhere the body on top is hit.
  dobj_clear_args(&a);
  // The centre of the lower object is away from its handles, so only the two bodies compete.
  a.x = 40;
  a.y = 40;
  EXPECT_EQ(dobj_hit_test(scr_list(), &a), -1);
  EXPECT_EQ(a.id, above);
  // The mask leaves out objects without its bits; nothing hit clears the id.
  dobj_clear_args(&a);
  a.x = 40;
  a.y = 40;
  // A value that fits no object is put in first, so that the 0 below shows the call wrote it.
  a.id = 99;
  a.selector = DOBJ_LAYER_8;
  EXPECT_EQ(dobj_hit_test(scr_list(), &a), 0);
  EXPECT_EQ(a.id, 0u);
}

TEST(DisplayHandles, NarrowRectanglesLeaveOutTheirTopAndBottomMiddles) {
  struct Case {
    int width;
    int handles;
  };
  // The limit lies between these widths: at 10 only six handles answer, at 11 all eight do.
  for (Case c : {Case{10, 6}, Case{11, 8}}) {
    win::RECT r{0, 0, c.width, 40};
    int found = 0;
    for (int h = 1; h <= 8; ++h) {
      win::POINT p = dobj_handle_point(&r, h);
      // The point travels as two 16-bit halves, x low and y high. Without the mask a negative x
      // would overwrite the y half.
      uint32_t packed = (static_cast<uint32_t>(p.x) & 0xFFFF) | (static_cast<uint32_t>(p.y) << 16);
      int answer = dobj_handle_op(win::HDC(), &r, DOBJ_HANDLES_HIT, packed);
      // A handle counts only if its own point answers with its own number, so a neighbour
      // answering in its place is not counted.
      found += answer == h;
    }
    EXPECT_EQ(found, c.handles) << "width " << c.width;
  }
  // Boxes reach 3 to the left and above, and stop short of 3 to the right.
  win::RECT r{0, 0, 40, 40};
  // The corner is at 40,40: 42 is 2 beyond it and hits, while x = 43 is 3 beyond and misses.
  EXPECT_EQ(dobj_handle_op(win::HDC(), &r, DOBJ_HANDLES_HIT, (42u << 16) | 42u), 5);
  EXPECT_EQ(dobj_handle_op(win::HDC(), &r, DOBJ_HANDLES_HIT, (42u << 16) | 43u), 0);
  // 0xFFFD is -3 as a signed 16-bit value, so the halves have to be read back with their sign.
  EXPECT_EQ(dobj_handle_op(win::HDC(), &r, DOBJ_HANDLES_HIT, (0xFFFDu << 16) | 0xFFFDu), 1);
}

TEST_F(DisplayObjects, FlagsAboveAnObjectReachOnlyTheObjectsAfterIt) {
  EXPECT_EQ(dobj_set_flags_above(scr_list(), DOBJ_FRAMED, 0), 0);  // empty list
  uint32_t a = add_probe(1, win::RECT{0, 0, 5, 5}, DOBJ_LAYER_2);
  uint32_t b = add_probe(2, win::RECT{0, 0, 5, 5}, DOBJ_LAYER_2);
  uint32_t c = add_probe(3, win::RECT{0, 0, 5, 5}, DOBJ_LAYER_2);
  auto framed = [&](uint32_t id) {
    dml_lock(scr_list());
    bool f = (find(id)->flags & DOBJ_FRAMED) != 0;
    dml_unlock(scr_list());
    return f;
  };
  // The last object has nothing after it, so no flag changes, yet the call still answers 1.
  EXPECT_EQ(dobj_set_flags_above(scr_list(), DOBJ_FRAMED, c), 1);
  EXPECT_FALSE(framed(a) || framed(b) || framed(c));
  dobj_set_flags_above(scr_list(), DOBJ_FRAMED, a);
  EXPECT_TRUE(!framed(a) && framed(b) && framed(c));
  // The two later objects already have the flag from the call before; only the first can show that
  // this call reached every object.
  dobj_set_flags_above(scr_list(), DOBJ_FRAMED, 12345);  // unknown id: every object
  EXPECT_TRUE(framed(a));
}

TEST_F(DisplayObjects, PurgingAListOfErasedObjectsEmptiesIt) {
  for (int forwards : {1, 0}) {
    probe_log().clear();
    uint32_t ids[3];
    for (int i = 0; i < 3; ++i)
      ids[i] = add_probe(10 + i, win::RECT{0, 0, 5, 5}, DOBJ_LAYER_4 | DOBJ_VISIBLE);
    // Erasing only marks the objects; their records stay in the list until the purge takes them
    // out.
    for (uint32_t id : ids) send(id, DM_ERASE);
    EXPECT_EQ(dobj_purge_list(scr_list(), forwards), 1);
    // An empty list still uses 4 bytes, its two zero length words.
    EXPECT_EQ(scr_list()->used, 4u);
    std::vector<std::pair<int, int>> tail;
    for (auto& m : probe_log().messages)
      if (m.second == DM_BEFORE_PURGE || m.second == DM_REMOVE) tail.push_back(m);
    // Each object gets both messages before the next object gets its first, in either direction.
    // The filter above lets through just these two numbers.
    std::vector<std::pair<int, int>> want =
        forwards
            ? std::vector<std::pair<int, int>>{{10, 37}, {10, 12}, {11, 37}, {11, 12}, {12, 37}, {12, 12}}
            : std::vector<std::pair<int, int>>{{12, 37}, {12, 12}, {11, 37}, {11, 12}, {10, 37}, {10, 12}};
    EXPECT_EQ(tail, want) << "forwards " << forwards;
  }
  // Nothing erased: nothing removed; a locked list is not purged.
  uint32_t kept = add_probe(1, win::RECT{0, 0, 5, 5}, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  EXPECT_EQ(dobj_purge_list(scr_list(), 1), 0);
  send(kept, DM_ERASE);
  dml_lock(scr_list());
  EXPECT_EQ(dobj_purge_list(scr_list(), 1), 0);
  dml_unlock(scr_list());
  // The same call succeeds once the lock is gone, so the lock alone held the purge back.
  EXPECT_EQ(dobj_purge_list(scr_list(), 1), 1);
}

// Runs of erased shapes go at once, and the objects between and after them
// stay in their order and still hear of the purge.
TEST_F(DisplayObjects, PurgingRunsOfErasedShapesKeepsTheRestInOrder) {
  ShapeStyle style;
  gfx_shape_init(&style);
  // The record is a local variable, so the list has to keep its own copy; only the id leaves the
  // lambda.
  auto shape = [&](int x) {
    ShapeObject s;
    const win::RECT r{x, 0, x + 5, 5};
    dobj_init_rect(&s, &r, &style, DOBJ_LAYER_4 | DOBJ_VISIBLE);
    return dml_append(scr_list(), &s.head);
  };
  probe_log().clear();
  // A braced list is evaluated from left to right, so the index here is also the position in the
  // list. The probe at index 3 separates two runs of shapes.
  const uint32_t ids[] = {shape(0),  shape(10), shape(20), add_probe(7, win::RECT{0, 0, 5, 5}, DOBJ_LAYER_4),
                          shape(30), shape(40), shape(50), shape(60)};
  // Indexes 0 and 1 form one run, 4 and 5 the next, and 7 stands alone at the end; 2 and 6 are
  // kept.
  const bool erase[] = {true, true, false, true, true, true, false, true};
  for (size_t i = 0; i < 8; ++i)
    if (erase[i]) send(ids[i], DM_ERASE);
  EXPECT_EQ(dobj_purge_list(scr_list(), 1), 1);
  std::vector<uint32_t> left;
  dml_lock(scr_list());
  for (DisplayObject* o = dml_first(scr_list()); o; o = dml_next(o)) left.push_back(o->id);
  dml_unlock(scr_list());
  EXPECT_EQ(left, (std::vector<uint32_t>{ids[2], ids[6]})) << "a run ends at the first shape kept";
  std::vector<std::pair<int, int>> heard;
  for (auto& m : probe_log().messages)
    if (m.second == DM_BEFORE_PURGE || m.second == DM_REMOVE) heard.push_back(m);
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{7, 37}, {7, 12}})) << "the probe between the runs";
}

TEST_F(DisplayObjects, RestackingKeepsTheIdAndDrawsOnlyWhenCovered) {
  uint32_t low = add_probe(1, win::RECT{10, 10, 30, 30}, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  uint32_t apart = add_probe(2, win::RECT{100, 100, 120, 120}, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  scr_update();
  EXPECT_FALSE(scr_update_pending());
  // Nothing between the two places touches it: nothing to draw.
  EXPECT_EQ(dobj_move_in_stack(scr_list(), low, 0), low);
  EXPECT_FALSE(scr_update_pending());
  scr_update();  // purges the old entry
  dml_lock(scr_list());
  DisplayObject* last = dml_last(scr_list());
  // The unary plus makes a copy, because EXPECT_EQ binds its arguments by reference and the
  // record's fields are only 2-byte aligned.
  EXPECT_EQ(+last->id, low);
  EXPECT_EQ(+dml_first(scr_list())->id, apart);
  EXPECT_EQ(dml_next(dml_first(scr_list())), last);
  dml_unlock(scr_list());
  // Under an object that covers it: moved to the top, it is redrawn.
  uint32_t cover = add_probe(3, win::RECT{0, 0, 50, 50}, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  scr_update();
  probe_log().clear();
  EXPECT_EQ(dobj_move_in_stack(scr_list(), low, 0), low);
  EXPECT_TRUE(scr_update_pending());
  scr_update();
  // Drawing goes from the bottom up: the cover first, then the object that was moved above it.
  EXPECT_EQ(probe_log().draws, (std::vector<int>{3, 1}));
  Pixels px = window_pixels(window_);
  EXPECT_EQ(px.at(15, 15), 0xFF0000u);  // the probe's red over the cover
  (void)cover;
  EXPECT_EQ(dobj_move_in_stack(scr_list(), 9999, 0), 0u);
}

TEST_F(DisplayObjects, WorkingCopiesLeaveAPlaceholderThatDrawsNothing) {
  uint32_t id = add_probe(1, win::RECT{10, 10, 30, 30}, DOBJ_LAYER_4 | DOBJ_VISIBLE | DOBJ_SELECTED);
  scr_update();
  // The last argument 0 makes the copy, and 1 further down puts it back. The copy comes with the
  // list locked, and the caller has to release that hold.
  DisplayObject* copy = dobj_working_copy(scr_list(), id, 0);
  ASSERT_TRUE(copy);
  // The id is kept because the pointer is of no use after the unlock.
  uint32_t copy_id = copy->id;
  ObjRect moved{40, 40, 60, 60};
  copy->bounds = moved;
  dobj_send(copy, DM_REDRAW, nullptr);
  dml_unlock(scr_list());  // the caller's hold
  EXPECT_EQ(scr_list()->lock_count, 0);
  EXPECT_EQ(dobj_working_copy(scr_list(), id, 0), nullptr);  // one at a time
  EXPECT_EQ(send(id, DM_IS_PLACEHOLDER), 3);
  dml_lock(scr_list());
  EXPECT_FALSE(find(id)->flags & DOBJ_VISIBLE);
  dml_unlock(scr_list());
  probe_log().clear();
  scr_update();
  // Copy and placeholder would both be logged under tag 1, so a count of 2 would mean that the
  // placeholder was drawn too.
  EXPECT_EQ(probe_log().draws_of(1), 1);  // the copy only: the placeholder is not visible

  DisplayObject* back = dobj_working_copy(scr_list(), copy_id, 1);
  ASSERT_TRUE(back);
  dml_lock(scr_list());
  DisplayObject* edited = find(id);
  // The original id now has the bounds given to the copy, together with its old flags and message
  // procedure. The copy's own record is merely marked erased.
  ObjRect b = edited->bounds;
  EXPECT_EQ(b.left, 40);
  EXPECT_TRUE(edited->flags & DOBJ_SELECTED);
  EXPECT_EQ(+edited->message, probe_message);
  EXPECT_TRUE(find(copy_id)->flags & DOBJ_ERASED);
  dml_unlock(scr_list());
}

TEST_F(DisplayObjects, RaisingALayerSpoilsTheOldLayersAndRedraws) {
  uint32_t id = add_probe(1, win::RECT{10, 10, 30, 30}, DOBJ_LAYER_2 | DOBJ_VISIBLE);
  scr_update();
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.selector = DOBJ_LAYER_8;
  EXPECT_EQ(send(id, DM_SET_LAYER, &a), 1);
  EXPECT_NE(scr_surface(SCR_BACKGROUND)->update, 0);
  dml_lock(scr_list());
  // Masking with all layer bits shows that the old layer bit is gone and not just joined by the
  // new one.
  EXPECT_EQ(find(id)->flags & DOBJ_LAYERS, DOBJ_LAYER_8);
  EXPECT_NE(find(id)->redraw_list, 0);
  dml_unlock(scr_list());
  scr_update();
  // Lowered again, a see-through object invalidates its area.
  a.selector = DOBJ_LAYER_4;
  send(id, DM_SET_LAYER, &a);
  dml_lock(scr_list());
  // Raising fills redraw_list, while lowering fills invalid_list and leaves redraw_list empty.
  EXPECT_NE(find(id)->invalid_list, 0);
  EXPECT_EQ(find(id)->redraw_list, 0);
  dml_unlock(scr_list());
}

TEST_F(DisplayObjects, SendToIdAndFindReachTheAddressedObject) {
  add_probe(1, win::RECT{0, 0, 5, 5}, DOBJ_LAYER_4);
  uint32_t b = add_probe(2, win::RECT{0, 0, 7, 9}, DOBJ_LAYER_4);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  EXPECT_EQ(dobj_send_to_id(b, DM_PEN_WIDTH, &a), 1);
  // The answer is 0 although the message worked; the bounds come back in the arguments.
  EXPECT_EQ(dobj_send_to_id(b, DM_GET_BOUNDS, &a), 0);
  EXPECT_EQ(a.rect.bottom, 9);
  EXPECT_EQ(dobj_send_to_id(777, DM_PEN_WIDTH, &a), 0);
  auto tall = [](DisplayObject* o, void* min) -> int32_t {
    ObjRect r = o->bounds;
    return r.bottom >= *static_cast<int*>(min) ? 1 : 0;
  };
  int min = 8;
  // With no list given, the screen's own objects are searched. The bottom 5 fails the limit of 8
  // and 9 passes, so the second object is found.
  EXPECT_EQ(dobj_find_in_list(nullptr, tall, &min), b);
  min = 100;
  EXPECT_EQ(dobj_find_in_list(nullptr, tall, &min), 0u);
}

TEST_F(DisplayObjects, TheSameBackgroundColourMakesTheBrushOnce) {
  dobj_set_background_color(0x102030);
  dobj_set_background_color(0x102030);
  EXPECT_EQ(dobj_background_brush_count(), 1);
  EXPECT_NE(scr_surface(SCR_BACKGROUND)->update, 0);  // the whole screen is drawn again
  scr_update();
  // The colour is given as 0xBBGGRR and the pixel is read as 0xRRGGBB, so 0x102030 appears as
  // 0x302010.
  EXPECT_EQ(window_pixels(window_).at(5, 5), 0x302010u);
  dobj_set_background_color(0xFFFFFF);
  EXPECT_EQ(dobj_background_brush_count(), 2);
}

TEST_F(DisplayObjects, FramedObjectsDrawAGreyFrameByDefault) {
  DisplayObject plain{};
  plain.length = sizeof(DisplayObject);
  plain.message = dobj_default_message;
  plain.flags = DOBJ_LAYER_8 | DOBJ_VISIBLE | DOBJ_FRAMED;
  ObjRect b{20, 20, 40, 40};
  plain.bounds = b;
  add_object(&plain);
  scr_update();
  Pixels px = window_pixels(window_);
  // Grey as the device shows 127, 127, 127.
  uint32_t outline = px.at(20, 30);
  EXPECT_EQ(outline & 0xFF, (outline >> 8) & 0xFF);
  EXPECT_NEAR(static_cast<int>(outline & 0xFF), 127, 2);
  EXPECT_EQ(px.at(10, 10), 0xFFFFFFu);
  int grey = 0;
  // Of the 16 pixels inside the frame on this row, a checkerboard colours about 8; the limits
  // exclude both an empty and a solid fill.
  for (int x = 22; x < 38; ++x) grey += px.at(x, 30) == outline;
  EXPECT_GT(grey, 4);  // the checkerboard fill
  EXPECT_LT(grey, 12);
}

}  // namespace
