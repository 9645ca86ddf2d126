// Tests of the settled run of a group's shapes: which members it takes,
// when it no longer holds, which shapes an area is said to touch, and a
// group drawing shape after shape whose window matches a painter's model
// of the same shapes after every kind of update.
#include <gtest/gtest.h>

#include <vector>

#include "display/groupobj.h"
#include "display/objrect.h"
#include "display/shapeidx.h"
#include "screen_test_util.h"

using namespace screen_test;

namespace {

constexpr uint16_t kShown = DOBJ_LAYER_4 | DOBJ_VISIBLE;

ShapeStyle solid(uint32_t color) {
  ShapeStyle s = demo_style(color, color, 0);
  s.line_on = 0;
  return s;
}

uint32_t append_rect(DisplayList* list, win::RECT r, uint32_t color = 0xFF0000, uint16_t flags = kShown) {
  ShapeStyle s = solid(color);
  ShapeObject shape;
  dobj_init_rect(&shape, &r, &s, flags);
  return dml_append(list, &shape.head);
}

std::vector<uint32_t> offsets_of(DisplayList* list) {
  std::vector<uint32_t> out;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
    out.push_back(static_cast<uint32_t>(reinterpret_cast<uint8_t*>(o) - list->data));
  return out;
}

TEST(ShapeIndex, TheRunTakesSettledShapesAndAnswersThoseAnAreaTouches) {
  DisplayList list{};
  ASSERT_TRUE(dml_create(&list));
  append_rect(&list, {0, 0, 10, 10});
  append_rect(&list, {200, 200, 230, 220});
  append_rect(&list, {-500, 60, 2500, 70});  // over too many cells to file
  append_rect(&list, {60, 0, 70, 10});
  const uint32_t selected = append_rect(&list, {0, 0, 5, 5}, 0xFF0000, kShown | DOBJ_SELECTED);
  append_rect(&list, {0, 0, 5, 5});
  ASSERT_TRUE(dml_lock(&list));
  const std::vector<uint32_t> at = offsets_of(&list);
  EXPECT_EQ(shidx_settled_end(&list), 2u) << "nothing known yet";
  shidx_extend(&list);
  EXPECT_EQ(shidx_settled_end(&list), at[4]) << "a selected shape ends the run";

  struct Case {
    win::RECT area;
    std::vector<int> touched;  // members by position
  };
  const Case cases[] = {
      {{100, 100, 101, 101}, {2}},     // the wide shape is always offered
      {{205, 205, 206, 206}, {1, 2}},  // offsets ascending
      {{0, 0, 1, 1}, {0, 2, 3}},       // one cell holds the first and the fourth
      {{0, 0, 65, 1}, {0, 2, 3}},      // the fourth, in two cells, once
      {{5, 5, 5, 9}, {}},              // an empty area touches nothing
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got;
    ASSERT_TRUE(shidx_candidates(&list, c.area, &got));
    std::vector<uint32_t> want;
    for (int i : c.touched) want.push_back(at[i]);
    EXPECT_EQ(got, want) << c.area.left << "," << c.area.top;
  }
  std::vector<uint32_t> got;
  EXPECT_FALSE(shidx_candidates(&list, {-100000, -100000, 100000, 100000}, &got)) << "too wide to look up";

  // Once deselected the rest joins; a shape with an update list does not.
  dml_find(&list, selected)->flags &= static_cast<uint16_t>(~DOBJ_SELECTED);
  shidx_extend(&list);
  EXPECT_EQ(shidx_settled_end(&list), list.used - 2);
  dml_unlock(&list);
  append_rect(&list, {0, 0, 5, 5});
  dml_lock(&list);
  dml_last(&list)->invalid_list = 1;
  shidx_extend(&list);
  EXPECT_EQ(shidx_settled_end(&list), offsets_of(&list).back());

  // Bytes taken out inside the run: the run no longer holds.
  dml_last(&list)->invalid_list = 0;
  dml_remove_bytes(&list, at[1], at[2] - at[1]);
  EXPECT_EQ(shidx_settled_end(&list), 2u);
  shidx_extend(&list);
  EXPECT_EQ(shidx_settled_end(&list), list.used - 2) << "found again from the start";
  // Another list under the same block handle starts with another object.
  const uint32_t first_id = dml_first(&list)->id;
  dml_first(&list)->id = dml_next_id();
  EXPECT_EQ(shidx_settled_end(&list), 2u);
  dml_first(&list)->id = first_id;
  shidx_extend(&list);
  shidx_forget(&list);
  EXPECT_EQ(shidx_settled_end(&list), 2u);
  dml_unlock(&list);
  dml_free(&list);
}

class SettledGroup : public ScreenFixture {
 protected:
  struct Painted {
    win::RECT r;
    uint32_t rgb;
  };
  void SetUp() override {
    ScreenFixture::SetUp();
    GroupRecord record;
    GroupObject& g = record.init(kShown);
    g.head.message = grp_settled_message;
    g.head.bounds = ObjRect{0, 0, 200, 150};
    group_ = add_object(&g.head);
    scr_update();
    background_ = window_pixels(window_).at(199, 149);
  }
  // Appends a shape as a calculation does and shows it at once.
  void draw(win::RECT r, uint32_t color) {
    dml_lock(scr_list());
    DisplayObject* g = find(group_);
    DisplayList* members = dml_group_list(g);
    const uint32_t id = append_rect(members, r, color);
    dml_lock(members);
    dobj_send(dml_find(members, id), DM_REDRAW, nullptr);
    dml_unlock(members);
    dml_unlock(scr_list());
    painted_.push_back({r, rgb_of(color)});
    scr_update();
  }
  // The number of window pixels that differ from the shapes painted in order.
  int wrong_pixels() {
    Pixels px = window_pixels(window_);
    int wrong = 0;
    for (int y = 0; y < px.h; ++y)
      for (int x = 0; x < px.w; ++x) {
        uint32_t want = background_;
        for (const Painted& p : painted_)
          if (x >= p.r.left && x < p.r.right && y >= p.r.top && y < p.r.bottom) want = p.rgb;
        if (px.at(x, y) != want) ++wrong;
      }
    return wrong;
  }
  uint32_t settled_end() {
    dml_lock(scr_list());
    DisplayList* members = dml_group_list(find(group_));
    dml_lock(members);
    const uint32_t end = shidx_settled_end(members);
    dml_unlock(members);
    dml_unlock(scr_list());
    return end;
  }
  uint32_t group_ = 0;
  uint32_t background_ = 0;
  std::vector<Painted> painted_;
};

// Overlapping shapes drawn one after another, then parts of the window
// updated: a shape of the run under an updated area must be drawn again
// in its place in the stack, wherever in the grid it lies.
TEST_F(SettledGroup, EveryUpdateShowsTheShapesAsPaintedInOrder) {
  const uint32_t colors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF};
  for (int i = 0; i < 40; ++i) {
    const int x = i * 37 % 170, y = i * 53 % 120;
    draw({x, y, x + 30, y + 25}, colors[i % 5]);
  }
  draw({-50, 70, 400, 78}, 0x808080);  // over more cells than a shape is filed in
  draw({64, 64, 70, 70}, 0xFFFF00);
  EXPECT_EQ(wrong_pixels(), 0);
  EXPECT_GT(settled_end(), 2u) << "the shapes shown are settled";

  const win::RECT areas[] = {{50, 50, 90, 90}, {0, 0, 1, 1}, {120, 60, 200, 150}, {0, 0, 200, 150}};
  for (const win::RECT& r : areas) {
    scr_invalidate_rect(&r, DOBJ_LAYER_2);
    // Spoil the window where the update must draw, as an uncovered window is.
    win::HDC dc = win::GetDC(window_);
    win::HBRUSH b = win::CreateSolidBrush(0x123456);
    win::FillRect(dc, &r, b);
    win::DeleteObject(b);
    win::ReleaseDC(window_, dc);
    scr_update();
    EXPECT_EQ(wrong_pixels(), 0) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }

  // A message that may reach the members forgets the run; the next update
  // still draws them all.
  send(group_, DM_REDRAW);
  EXPECT_EQ(settled_end(), 2u);
  scr_update();
  EXPECT_EQ(wrong_pixels(), 0);
  draw({10, 10, 190, 140}, 0x0000FF);
  EXPECT_EQ(wrong_pixels(), 0);
}

}  // namespace
