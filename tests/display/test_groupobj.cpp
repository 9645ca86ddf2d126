// Tests of group, line, rectangle and oval objects: group resizing with
// mirroring, selected groups, forwarding into groups, saving and restoring
// members (groups inside groups too), line bounds, handles and resizing,
// hit tests of outlines and fills, and opaqueness.
#include <gtest/gtest.h>

#include <map>

#include "display/groupobj.h"
#include "display/objrect.h"
#include "display/objshape.h"
#include "display_test_util.h"
#include "frame/mem32_w.h"
#include "screen_test_util.h"

using namespace screen_test;
using display_test::str;

namespace {

class Shapes : public ScreenFixture {};

// Starts from the shared demo style and overrides just the fill switch and the mode, so tests can
// vary pen, fill and mode while the colours stay fixed.
ShapeStyle outline_style(int pen, bool filled, uint8_t mode = GFX_MODE_OPAQUE) {
  ShapeStyle s = demo_style(0x00FF00, 0x000000, pen);
  s.fill_on = filled ? 1 : 0;
  s.mode = mode;
  return s;
}

// A group of two rectangles side by side, their saved bounds kept.
uint32_t add_pair_group(win::RECT left, win::RECT right) {
  GroupRecord record;
  GroupObject& g = record.init(DOBJ_LAYER_4 | DOBJ_VISIBLE);
  ShapeStyle s = outline_style(1, true);
  ShapeObject a, b;
  dobj_init_rect(&a, &left, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  dobj_init_rect(&b, &right, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  // The saved bounds are what a group resize scales from, so they must be set before the members
  // are appended: a and b end with this function, while the group lives on under the returned id.
  a.head.saved_bounds = a.head.bounds;
  b.head.saved_bounds = b.head.bounds;
  dml_append(&g.members, &a.head);
  dml_append(&g.members, &b.head);
  // Runs after both appends so that the group's bounds cover both members, and before the next
  // line, which saves those bounds as the group's own starting frame.
  grp_update_bounds(&g.head);
  g.head.saved_bounds = g.head.bounds;
  return add_object(&g.head);
}

// Lists the members' bounds in list order as text, so the result stays usable after the list is
// unlocked. The caller keeps the screen list locked meanwhile, because the group pointer comes
// from there.
std::vector<std::string> member_bounds(DisplayObject* group) {
  std::vector<std::string> out;
  DisplayList* list = dml_group_list(group);
  dml_lock(list);
  for (DisplayObject* m = dml_first(list); m; m = dml_next(m)) {
    ObjRect r = m->bounds;
    out.push_back(str(obj_rect_get(r)));
  }
  dml_unlock(list);
  return out;
}

TEST_F(Shapes, ResizingAGroupPastItsLeftEdgeMirrorsTheMembers) {
  uint32_t id = add_pair_group(win::RECT{10, 10, 30, 30}, win::RECT{30, 10, 50, 30});
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.selector = 5;  // bottom-right handle, dragged left of the left edge
  a.x = 0;
  a.y = 40;
  // This rectangle is already in order, left before right, so it cannot show that the group was
  // flipped. The pointer position does: a.x = 0 lies left of the group's left edge at 10.
  a.rect = win::RECT{0, 10, 10, 40};
  send(id, DM_SET_BOUNDS, &a);
  dml_lock(scr_list());
  DisplayObject* g = find(id);
  // The left member now lies on the right and the right one on the left.
  EXPECT_EQ(member_bounds(g), (std::vector<std::string>{"5,10,10,40", "0,10,5,40"}));
  ObjRect gb = g->bounds;
  EXPECT_EQ(str(obj_rect_get(gb)), "0,10,10,40");
  dml_unlock(scr_list());
  // Dragged without passing the edge, nothing is mirrored.
  dobj_clear_args(&a);
  a.selector = 5;
  a.x = 90;
  a.y = 50;
  a.rect = win::RECT{10, 10, 90, 50};
  send(id, DM_SET_BOUNDS, &a);
  dml_lock(scr_list());
  // Scaling starts from the saved bounds, not from the mirrored result above: the first member, 10
  // to 30 within 10 to 50, doubles to 10 to 50 within 10 to 90. Repeated resizes during a drag
  // thus do not add up rounding or flips.
  EXPECT_EQ(member_bounds(find(id)), (std::vector<std::string>{"10,10,50,50", "50,10,90,50"}));
  dml_unlock(scr_list());
}

TEST_F(Shapes, ASelectedGroupInvalidatesItsOwnBoundsOnly) {
  uint32_t id = add_pair_group(win::RECT{10, 10, 30, 30}, win::RECT{30, 10, 50, 30});
  scr_update();
  dml_lock(scr_list());
  DisplayObject* g = find(id);
  g->flags = static_cast<uint16_t>(g->flags | DOBJ_SELECTED);
  dobj_send(g, DM_INVALIDATE, nullptr);
  win::RECT r{};
  rl_bounds(g->invalid_list, &r);
  // The group's bounds 10,10,50,30 grown by 3 on all sides.
  EXPECT_EQ(str(r), "7,7,53,33");
  DisplayList* members = dml_group_list(g);
  dml_lock(members);
  // One region on the group stands for the whole selection, so no member may have a list of its
  // own here.
  for (DisplayObject* m = dml_first(members); m; m = dml_next(m)) EXPECT_EQ(m->invalid_list, 0);
  dml_unlock(members);
  // Not selected: the members invalidate themselves.
  g->flags = static_cast<uint16_t>(g->flags & ~DOBJ_SELECTED);
  // Reset by hand, so that the check after the second message sees just what that message adds and
  // not the region left by the first.
  g->invalid_list = 0;
  dobj_send(g, DM_INVALIDATE, nullptr);
  EXPECT_EQ(g->invalid_list, 0);
  dml_lock(members);
  EXPECT_NE(dml_first(members)->invalid_list, 0);
  dml_unlock(members);
  dml_unlock(scr_list());
}

TEST_F(Shapes, MessagesForwardedByIdReachMembersOfGroups) {
  GroupRecord outer_record;
  GroupObject& outer = outer_record.init(DOBJ_LAYER_4 | DOBJ_VISIBLE);
  ShapeStyle s = outline_style(4, true);
  ShapeObject r;
  win::RECT rb{5, 5, 15, 15};
  dobj_init_rect(&r, &rb, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  // dml_append returns the id the member got inside the group's own list. The member is never
  // added to the screen list itself, so the messages below must search the group to find it.
  uint32_t member = dml_append(&outer.members, &r.head);
  add_object(&outer.head);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  // The answer 4 is the pen given to outline_style, which shows that the rectangle replied and not
  // the group around it.
  EXPECT_EQ(dobj_send_to_id(member, DM_PEN_WIDTH, &a), 4);
  // Hit testing a group answers its member's hit.
  dobj_clear_args(&a);
  a.x = 10;
  a.y = 10;
  EXPECT_EQ(dobj_hit_test(scr_list(), &a), -1);
  // The unary plus makes a temporary value of the field, so that EXPECT_EQ, which takes its
  // arguments by reference, does not bind to the field itself. The same is done for other object
  // fields in these tests.
  EXPECT_EQ(+static_cast<DisplayObject*>(a.pointer)->id, member);
}

// The engine's side of saving state: it keeps a copy of what it is given.
std::map<void*, std::vector<uint8_t>> g_kept;
// Works in both directions. With a block it stores the bytes under the address in value and
// returns a null handle; with a null block it returns a new block holding those bytes, or a null
// handle if nothing was kept. Since the returned block is a fresh copy, its later use cannot
// change the kept bytes.
win::HGLOBAL keep_state(win::HGLOBAL block, int /*what*/, void* value) {
  if (block) {
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    g_kept[value].assign(p, p + mem_get_size(block));
    mem_unlock(block);
    return win::HGLOBAL();
  }
  auto it = g_kept.find(value);
  if (it == g_kept.end()) return win::HGLOBAL();
  return mem_new_copy(it->second.data(), static_cast<uint32_t>(it->second.size()));
}

TEST_F(Shapes, GroupsInsideGroupsComeBackFromTheirSavedStateAsGroups) {
  g_kept.clear();
  GroupRecord inner_record;
  GroupObject& inner = inner_record.init(DOBJ_LAYER_4 | DOBJ_VISIBLE);
  ShapeStyle s = outline_style(1, true);
  LineObject line;
  dobj_init_line(&line, win::POINT{0, 0}, win::POINT{10, 10}, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  dml_append(&inner.members, &line.head);
  ShapeObject oval;
  win::RECT ob{20, 20, 40, 30};
  dobj_init_oval(&oval, &ob, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  dml_append(&inner.members, &oval.head);
  // Bounds are worked out from the inside out: the inner group needs its own before it joins the
  // outer one, whose bounds are then built from its direct members.
  grp_update_bounds(&inner.head);
  GroupRecord outer_record;
  GroupObject& outer = outer_record.init(DOBJ_LAYER_4 | DOBJ_VISIBLE);
  dml_append(&outer.members, &inner.head);
  ShapeObject rect;
  win::RECT rb{50, 50, 60, 60};
  dobj_init_rect(&rect, &rb, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  dml_append(&outer.members, &rect.head);
  RoundRectObject round;
  win::RECT rrb{50, 0, 60, 10};
  dobj_init_round_rect(&round, &rrb, 4, 4, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  dml_append(&outer.members, &round.head);
  grp_update_bounds(&outer.head);
  uint32_t id = add_object(&outer.head);

  // Its address serves as the key under which keep_state files the saved block; the number stored
  // in it is not read there.
  int value = 1;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.pointer = &value;
  a.state = keep_state;
  send(id, DM_SAVE_STATE, &a);
  ASSERT_EQ(g_kept.count(&value), 1u);
  // The selector carries the result back: 0 when saving or restoring worked, 8 for the cut-off
  // block further down.
  EXPECT_EQ(a.selector, 0);

  // The engine makes the object anew from its own copy and restores it.
  dml_lock(scr_list());
  GroupRecord copy_record;
  GroupObject& copy = *copy_record.get();
  // The raw bytes include the list header of the live group. grp_restore_members has to give the
  // copy a list of its own before its members are walked or removed, or both groups would share
  // one.
  std::memcpy(static_cast<void*>(&copy), find(id), sizeof(copy));
  dml_unlock(scr_list());
  dobj_clear_args(&a);
  a.pointer = &value;
  a.state = keep_state;
  grp_restore_members(&copy.head, &a);
  EXPECT_EQ(a.selector, 0);
  DisplayList* members = &copy.members;
  ASSERT_TRUE(dml_lock(members));
  DisplayObject* first = dml_first(members);
  ASSERT_TRUE(first);
  // The message function tells what kind an object is, so comparing pointers shows that the member
  // came back as a group and not as a plain object.
  EXPECT_EQ(+first->message, grp_message);
  DisplayObject* second = dml_next(first);
  EXPECT_EQ(+second->message, dobj_rect_message);
  // Kinds added after the group keep their own functions too.
  EXPECT_EQ(+dml_next(second)->message, dobj_round_rect_message);
  DisplayList* nested = dml_group_list(first);
  ASSERT_TRUE(dml_lock(nested));
  DisplayObject* leaf = dml_first(nested);
  ASSERT_TRUE(leaf);
  EXPECT_EQ(+leaf->message, dobj_line_message);
  EXPECT_EQ(+dml_next(leaf)->message, dobj_oval_message);
  // The cast to LineObject relies on the message check above, which has shown that this member is
  // a line.
  EXPECT_EQ(+reinterpret_cast<LineObject*>(leaf)->end_x, 10);
  dml_unlock(nested);
  dml_unlock(members);
  // The restored copy answers for the whole tree; freeing it frees both lists.
  grp_update_bounds(&copy.head);
  ObjRect cb = copy.head.bounds;
  EXPECT_EQ(str(obj_rect_get(cb)), "0,0,60,60");
  dobj_send(&copy.head, DM_REMOVE, nullptr);

  // A damaged saved form is refused as a whole.
  g_kept[&value].resize(10);
  std::memcpy(static_cast<void*>(&copy), &outer, sizeof(copy));
  dml_lock(scr_list());
  // The copy claims as much used space as the live group's list, which the 10 bytes now kept
  // cannot supply, so the restore has a mismatch to detect.
  copy.members.used = find(id) ? dml_group_list(find(id))->used : 0;
  dml_unlock(scr_list());
  dobj_clear_args(&a);
  a.pointer = &value;
  a.state = keep_state;
  grp_restore_members(&copy.head, &a);
  EXPECT_EQ(a.selector, 8);
  // After a refusal the list has no memory handle at all, so neither a half-filled list nor the
  // handle copied from outer is left behind.
  EXPECT_EQ(+copy.members.memory.v, 0u);
}

// The positions are written as plain numbers, so reordering the function table fails here.
// Position 0 belongs to the line and is also the answer for dobj_default_message, so 0 alone does
// not identify a line. Positions outside the table give the default function.
TEST(GroupFunctions, PositionsOfTheMessageFunctions) {
  EXPECT_EQ(grp_function_index(dobj_line_message), 0);
  EXPECT_EQ(grp_function_index(dobj_rect_message), 1);
  EXPECT_EQ(grp_function_index(dobj_oval_message), 3);
  EXPECT_EQ(grp_function_index(grp_message), 7);
  EXPECT_EQ(grp_function_index(dobj_default_message), 0);
  EXPECT_EQ(grp_function_at(3), dobj_oval_message);
  EXPECT_EQ(grp_function_index(dobj_polygon_message), 11);
  EXPECT_EQ(grp_function_at(11), dobj_polygon_message);
  EXPECT_EQ(grp_function_at(15), dobj_default_message);
  EXPECT_EQ(grp_function_at(-1), dobj_default_message);
}

TEST_F(Shapes, AThickLineWithArrowsReportsItsPenAndArrowRoom) {
  ShapeStyle s = outline_style(5, false);
  s.arrowheads = GFX_ARROW_START | GFX_ARROW_END;
  LineObject line;
  dobj_init_line(&line, win::POINT{50, 60}, win::POINT{100, 80}, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  uint32_t id = add_object(&line.head);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  send(id, DM_GET_BOUNDS, &a);
  // Pen 5 widens the points' box 50,60,100,80 to 48,58,103,83; the arrowheads then add (5 * 5 +
  // 20) / 4 = 11 on all sides.
  EXPECT_EQ(str(a.rect), "37,47,114,94");
  EXPECT_EQ(send(id, DM_PEN_WIDTH), 5);
}

TEST_F(Shapes, DraggingTheEndHandleMovesOnlyTheEnd) {
  ShapeStyle s = outline_style(1, false);
  LineObject line;
  dobj_init_line(&line, win::POINT{50, 50}, win::POINT{80, 70}, &s,
                 DOBJ_LAYER_4 | DOBJ_VISIBLE | DOBJ_SELECTED);
  uint32_t id = add_object(&line.head);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.x = 80;
  a.y = 70;
  EXPECT_EQ(dobj_hit_test(scr_list(), &a), DOBJ_LINE_END_HANDLE);
  a.x = 50;
  // One pixel off the start point at 50,50: a handle is an area around its point, not a single
  // pixel.
  a.y = 49;
  EXPECT_EQ(dobj_hit_test(scr_list(), &a), DOBJ_LINE_START_HANDLE);
  dobj_clear_args(&a);
  a.selector = DOBJ_LINE_END_HANDLE;
  a.x = 20;
  a.y = 30;
  // With a handle in the selector, the pointer position sets the new end and the cleared rectangle
  // plays no part.
  send(id, DM_SET_BOUNDS, &a);
  dml_lock(scr_list());
  auto* l = reinterpret_cast<LineObject*>(find(id));
  EXPECT_EQ(+l->start_x, 50);
  EXPECT_EQ(+l->start_y, 50);
  EXPECT_EQ(+l->end_x, 20);
  EXPECT_EQ(l->direction, 5);  // left and above
  ObjRect b = l->head.bounds;
  // The bounds are kept in order although the line now runs up and to the left; the direction
  // field is what remembers which corner is the start.
  EXPECT_EQ(str(obj_rect_get(b)), "20,30,50,50");
  dml_unlock(scr_list());
  // A new frame keeps the direction: the start at its corner.
  dobj_clear_args(&a);
  a.rect = win::RECT{0, 0, 40, 20};
  send(id, DM_SET_BOUNDS, &a);
  dml_lock(scr_list());
  // Looked up again, because the earlier pointer belonged to a lock that has since been released.
  l = reinterpret_cast<LineObject*>(find(id));
  // The start was the lower right corner of the old frame, so it takes the lower right corner of
  // the new one, 40,20, and the end goes to 0,0.
  EXPECT_EQ(+l->start_x, 40);
  EXPECT_EQ(+l->start_y, 20);
  EXPECT_EQ(+l->end_x, 0);
  EXPECT_EQ(+l->end_y, 0);
  dml_unlock(scr_list());
}

TEST_F(Shapes, OutlinesAreHitOnTheirBandAndFillsAnywhere) {
  win::RECT rb{20, 20, 80, 80};
  struct Case {
    bool oval, filled;
    int x, y;
    bool hit;
  };
  // The last case tells an oval from its frame: 22,22 lies inside the rectangle 20..80, but about
  // 40 from the centre 50,50, beyond the radius of 30.
  for (Case c :
       {Case{false, false, 50, 50, false}, Case{false, false, 21, 50, true}, Case{false, true, 50, 50, true},
        Case{false, true, 90, 50, false}, Case{true, false, 50, 50, false}, Case{true, false, 50, 21, true},
        Case{true, true, 50, 50, true}, Case{true, true, 22, 22, false}}) {
    ShapeStyle s = outline_style(2, c.filled);
    ShapeObject o;
    if (c.oval)
      dobj_init_oval(&o, &rb, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
    else
      dobj_init_rect(&o, &rb, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.x = c.x;
    a.y = c.y;
    // Sent straight to the object without any list, so this tests the shape's own geometry.
    // Answers are compared as zero or non-zero, since the exact value of a hit does not matter
    // here.
    EXPECT_EQ(dobj_send(&o.head, DM_HIT, &a) != 0, c.hit)
        << (c.oval ? "oval " : "rect ") << c.filled << " at " << c.x << "," << c.y;
  }
}

// An opaque object must cover its whole bounds. An oval leaves the corners open even when filled,
// an unfilled rectangle leaves its inside open, and the transparent mode rules out a filled one.
// The objects are created without DOBJ_VISIBLE, so the answer does not depend on visibility.
TEST(ShapeObjects, OnlyFilledCopyingRectanglesAreOpaque) {
  win::RECT rb{0, 0, 10, 10};
  struct Case {
    bool oval, filled;
    uint8_t mode;
    int opaque;
  };
  for (Case c : {Case{false, true, GFX_MODE_OPAQUE, 1}, Case{false, true, GFX_MODE_COPY, 1},
                 Case{false, true, GFX_MODE_TRANSPARENT, 0}, Case{false, false, GFX_MODE_OPAQUE, 0},
                 Case{true, true, GFX_MODE_OPAQUE, 0}}) {
    ShapeStyle s = outline_style(1, c.filled, c.mode);
    ShapeObject o;
    if (c.oval)
      dobj_init_oval(&o, &rb, &s, DOBJ_LAYER_4);
    else
      dobj_init_rect(&o, &rb, &s, DOBJ_LAYER_4);
    EXPECT_EQ(dobj_send(&o.head, DM_IS_OPAQUE, nullptr), c.opaque) << c.oval << c.filled << int(c.mode);
    EXPECT_EQ(dobj_send(&o.head, DM_SHAPED_RESIZE, nullptr), 1);
    EXPECT_EQ(dobj_send(&o.head, DM_NO_PEN_MARGIN, nullptr), 0);
  }
}

}  // namespace

namespace {

TEST_F(Shapes, RestackingAMemberTakesItOutOfItsGroupWithoutADuplicate) {
  GroupRecord record;
  GroupObject& g = record.init(DOBJ_LAYER_4 | DOBJ_VISIBLE);
  ShapeStyle s = outline_style(1, true);
  ShapeObject r;
  win::RECT rb{5, 5, 15, 15};
  dobj_init_rect(&r, &rb, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  uint32_t member = dml_append(&g.members, &r.head);
  uint32_t group = add_object(&g.head);
  scr_update();
  // The member keeps its id through the move, and the position 0 puts it last in the screen list,
  // as checked below.
  EXPECT_EQ(dobj_move_in_stack(scr_list(), member, 0), member);
  scr_update();
  dml_lock(scr_list());
  DisplayObject* moved = dml_last(scr_list());
  EXPECT_EQ(+moved->id, member);
  EXPECT_EQ(+moved->message, dobj_rect_message);
  DisplayList* members = dml_group_list(find(group));
  dml_lock(members);
  DisplayObject* left = dml_first(members);
  ASSERT_TRUE(left);
  // The old entry is still in the group's list after the update, but marked erased and no longer
  // visible, so the rectangle counts once although two lists hold a record of it.
  EXPECT_TRUE(left->flags & DOBJ_ERASED);
  EXPECT_FALSE(left->flags & DOBJ_VISIBLE);
  dml_unlock(members);
  dml_unlock(scr_list());
}

}  // namespace

namespace {

// Every kind answers every code, with a cleared block or, for the codes
// usually sent without one, with none; the default's fixed answers hold.
TEST_F(Shapes, EveryKindAnswersEveryMessage) {
  ShapeStyle s = outline_style(2, true);
  win::RECT rb{10, 10, 40, 30};
  ShapeObject rect, oval;
  dobj_init_rect(&rect, &rb, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  dobj_init_oval(&oval, &rb, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  LineObject line;
  dobj_init_line(&line, win::POINT{10, 10}, win::POINT{40, 30}, &s, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  // A bare header has no init function here, so length, message, flags and bounds are set by hand.
  // Its length covers the header alone, and the default function answers for it.
  DisplayObject plain{};
  plain.length = sizeof(plain);
  plain.message = dobj_default_message;
  plain.flags = DOBJ_LAYER_4 | DOBJ_VISIBLE;
  plain.bounds = ObjRect{10, 10, 40, 30};
  // The order matters: the plain object is at index 3, which the table of fixed answers uses
  // further down.
  uint32_t ids[] = {add_object(&rect.head), add_object(&oval.head), add_object(&line.head),
                    add_object(&plain), add_pair_group(win::RECT{50, 50, 60, 60}, win::RECT{60, 50, 70, 60})};
  const int no_block[] = {7, 8, 12, 15, 23, 26, 27, 32, 36, 37, 49};
  for (uint32_t id : ids) {
    for (int code = 0; code <= 90; ++code) {
      // Removing or erasing here would take the object away while later codes still have to be
      // sent to it.
      if (code == DM_REMOVE || code == DM_SET_BOUNDS || code == DM_ERASE) continue;  // at the end
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      // A real device context is supplied because some codes may draw. It is fetched and released
      // on each pass, so the 91 codes per object do not pile up contexts.
      a.dc = win::GetDC(window_);
      int32_t answer = send(id, code, &a);
      win::ReleaseDC(window_, a.dc);
      // These codes must answer 0 for all five objects. For the others the answer is not checked
      // in this loop; it is enough that the object handles the message.
      if (code >= 86 || code == 31) {
        EXPECT_EQ(answer, 0) << id << " code " << code;
      }
      for (int nb : no_block) {
        if (nb == code) send(id, code, nullptr);
      }
    }
  }
  // The fixed answers of the default.
  struct Case {
    int code, answer;
  };
  for (Case c : {Case{41, 1}, Case{42, 0}, Case{43, 1}, Case{44, 0}, Case{45, 1}, Case{46, 1}, Case{49, 0},
                 Case{57, 1}, Case{86, 0}}) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    EXPECT_EQ(send(ids[3], c.code, &a), c.answer) << c.code;
  }
  for (uint32_t id : ids) {
    // Erasing comes before removing, since a removed object could no longer be reached by its id.
    // The update at the end then runs with all five gone.
    send(id, DM_ERASE, nullptr);
    send(id, DM_REMOVE, nullptr);
  }
  scr_update();
}

}  // namespace
