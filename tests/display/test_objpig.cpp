// Tests of writing display lists out as pictures and of turning pictures
// back into display objects: the state items written only where they
// change, selection, arrowheads, objects of unknown kinds counted, groups
// (nested, left open, too deep), placement, and the round trip kept byte
// for byte.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "display/groupobj.h"
#include "display/objpig.h"
#include "display/objrect.h"
#include "display/pigobjs.h"
#include "display_test_util.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "pig_test_util.h"
#include "toolbox/pending_text.h"

using namespace pig_test;

namespace {

constexpr uint16_t VIS = DOBJ_LAYER_4 | DOBJ_VISIBLE;

ShapeStyle style(uint32_t fill, int pen, bool filled = true) {
  ShapeStyle s;
  gfx_shape_init(&s);
  s.fill_fg = fill;
  s.pen_width = static_cast<int16_t>(pen);
  s.pen_height = static_cast<int16_t>(pen);
  s.fill_on = filled ? 1 : 0;
  return s;
}

struct List {
  DisplayList list{};
  List() { dml_init(&list); }
  ~List() {
    if (dml_lock(&list)) {
      for (DisplayObject* o = dml_first(&list); o; o = dml_next(o)) dobj_send(o, DM_REMOVE, nullptr);
      dml_unlock(&list);
    }
    dml_free(&list);
  }
  uint32_t rect(win::RECT r, const ShapeStyle& s, uint16_t flags = VIS, bool oval = false) {
    ShapeObject o;
    if (oval)
      dobj_init_oval(&o, &r, &s, flags);
    else
      dobj_init_rect(&o, &r, &s, flags);
    return dml_append(&list, &o.head);
  }
  uint32_t line(win::POINT a, win::POINT b, const ShapeStyle& s, uint16_t flags = VIS) {
    LineObject o;
    dobj_init_line(&o, a, b, &s, flags);
    return dml_append(&list, &o.head);
  }
};

// Each object's kind, bounds and kind data (groups by their members), so
// that two lists compare whatever their ids and flags. A line draws no fill:
// with `line_fill` false its fill fields, which it takes from whatever the
// picture set last, are left out.
std::string describe(DisplayList* list, bool line_fill = true) {
  std::string out;
  if (!dml_lock(list)) return out;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    int kind = pig_conv_kind(o->message);
    out += "k" + std::to_string(kind) + "[" + std::to_string(o->bounds.left) + "," +
           std::to_string(o->bounds.top) + "," + std::to_string(o->bounds.right) + "," +
           std::to_string(o->bounds.bottom) + "]";
    if (kind == PIG_KIND_TEXT) {
      // The text's record by its bytes, not by its block.
      auto* t = reinterpret_cast<TbTextObject*>(o);
      const auto* p = static_cast<const uint8_t*>(mem_lock(tb_text_record(o)));
      for (uint32_t i = 0; i < t->size; ++i) out += std::to_string(p[i]) + ".";
      mem_unlock(tb_text_record(o));
    } else if (kind == PIG_KIND_GROUP) {
      out += "{" + describe(dml_group_list(o), line_fill) + "}";
    } else {
      const auto* p = reinterpret_cast<const uint8_t*>(o);
      const uint32_t fill_from = sizeof(DisplayObject) + offsetof(ShapeStyle, fill_on);
      const uint32_t fill_to = sizeof(DisplayObject) + offsetof(ShapeStyle, line_on);
      for (uint32_t i = sizeof(DisplayObject); i < o->length; ++i) {
        if (!line_fill && kind == PIG_KIND_LINE && i >= fill_from && i < fill_to) continue;
        out += std::to_string(p[i]) + ".";
      }
    }
    out += " ";
  }
  dml_unlock(list);
  return out;
}

Bytes convert(DisplayList* list, uint32_t flags = 0, int32_t* left_out = nullptr) {
  win::HGLOBAL h = pig_conv_objects(list, 0, flags, left_out);
  EXPECT_TRUE(h);
  Bytes b = bytes_of(h);
  mem_free(h);
  return b;
}

std::vector<uint16_t> drawing_ops(const Bytes& b) {
  std::vector<uint16_t> ops = opcodes(b);
  ops.erase(ops.begin());  // the header
  return ops;
}

TEST(ObjectsToPicture, EmptyListIsHeaderOnly) {
  List l;
  Bytes b = convert(&l.list);
  ASSERT_EQ(b.size(), 42u);
  EXPECT_EQ(std::memcmp(&b[PIG_HDR_SIGNATURE], "PIG", 4), 0);
  EXPECT_EQ(std::memcmp(&b[PIG_HDR_PLATFORM], "WIN", 4), 0);
  EXPECT_EQ(std::memcmp(&b[PIG_HDR_VERSION], "001", 4), 0);
  EXPECT_EQ(le_get32(&b[PIG_HDR_ITEM_COUNT]), 1u);
  EXPECT_EQ(le_get32(&b[PIG_HDR_DATA_SIZE]), 42u);
}

TEST(ObjectsToPicture, StateItemsOnlyWhereTheyChange) {
  List l;
  ShapeStyle red = style(0x0000FF, 2);
  l.rect({0, 0, 10, 10}, red);
  l.rect({20, 0, 30, 10}, red);
  ShapeStyle unfilled = red;
  unfilled.fill_on = 0;
  l.rect({40, 0, 50, 10}, unfilled, VIS, true);
  Bytes b = convert(&l.list);
  EXPECT_EQ(drawing_ops(b), (std::vector<uint16_t>{PIG_MODE, PIG_FILL_COLOR, PIG_PEN_SIZE, PIG_RECT, PIG_RECT,
                                                   PIG_FILL_OFF, PIG_OVAL}));
  EXPECT_EQ(le_get32(&b[PIG_HDR_ITEM_COUNT]), 8u);
  EXPECT_EQ(le_get32(&b[PIG_HDR_DATA_SIZE]), b.size());
  // The header's bounds and origin are the union of the objects' bounds.
  EXPECT_EQ(pig_get_rect(&b[PIG_HDR_BOUNDS]).left, 0);
  EXPECT_EQ(pig_get_rect(&b[PIG_HDR_BOUNDS]).right, 50);
  EXPECT_EQ(pig_get_rect(&b[PIG_HDR_ORIGIN]).right, 50);
}

TEST(ObjectsToPicture, LineWithArrowheadsAndSecondKind) {
  List l;
  ShapeStyle s = style(0, 1);
  s.arrowheads = 3;
  l.line({0, 0}, {40, 20}, s);
  ShapeStyle b_kind = style(0, 1);
  b_kind.attr_b = 1;
  l.line({0, 30}, {40, 30}, b_kind);
  EXPECT_EQ(drawing_ops(convert(&l.list)),
            (std::vector<uint16_t>{PIG_MODE, PIG_ARROWS, PIG_LINE, PIG_NO_ARROWS, PIG_ATTR_B_ON, PIG_LINE,
                                   PIG_ATTR_B_OFF}));
}

TEST(ObjectsToPicture, SelectedOnlyKeepsWholeGroups) {
  List l;
  ShapeStyle s = style(0, 1);
  l.rect({0, 0, 5, 5}, s);  // not selected
  GroupRecord g;
  GroupObject& group = g.init(VIS | DOBJ_SELECTED);
  ShapeObject member;
  win::RECT mr{10, 10, 20, 20};
  dobj_init_rect(&member, &mr, &s, VIS);  // a member that is not selected itself
  dml_append(&group.members, &member.head);
  grp_update_bounds(&group.head);
  dml_append(&l.list, &group.head);
  l.line({0, 0}, {9, 9}, s, VIS | DOBJ_SELECTED);
  l.rect({0, 0, 5, 5}, s, DOBJ_LAYER_4 | DOBJ_SELECTED);  // selected but hidden
  EXPECT_EQ(drawing_ops(convert(&l.list, PIG_CONV_SELECTED)),
            (std::vector<uint16_t>{PIG_GROUP_BEGIN, PIG_MODE, PIG_RECT, PIG_GROUP_END, PIG_LINE}));
}

TEST(ObjectsToPicture, UnknownKindsAreCountedNotLost) {
  List l;
  ShapeStyle s = style(0, 1);
  l.rect({0, 0, 5, 5}, s);
  ShapeObject other;
  win::RECT r{50, 50, 60, 60};
  dobj_init_rect(&other, &r, &s, VIS);
  other.head.message = dobj_placeholder_message;
  dml_append(&l.list, &other.head);
  dml_append(&l.list, &other.head);
  int32_t left_out = -1;
  Bytes b = convert(&l.list, 0, &left_out);
  EXPECT_EQ(left_out, 2);
  EXPECT_EQ(drawing_ops(b), (std::vector<uint16_t>{PIG_MODE, PIG_RECT}));
  // What was left out does not widen the picture's bounds.
  EXPECT_EQ(pig_get_rect(&b[PIG_HDR_BOUNDS]).right, 5);
}

// Display objects to picture to display objects keeps every object, and a
// second round gives the same picture byte for byte.
TEST(PictureRoundTrip, EveryKindKept) {
  List l;
  ShapeStyle red = style(0x0000FF, 2);
  std::memcpy(red.fill_pattern, "\x55\xAA\x55\xAA\x55\xAA\x55\xAA", 8);
  red.fill_bg = 0x00FF00;
  l.rect({5, 5, 40, 30}, red);
  ShapeStyle no_line = style(0x123456, 0);
  no_line.line_on = 0;
  no_line.pen_width = no_line.pen_height = 0;
  l.rect({0, 50, 30, 70}, no_line, VIS, true);
  ShapeStyle arrows = style(0, 3);
  arrows.arrowheads = 2;
  arrows.line_color = 0x808080;
  l.line({60, 10}, {10, 60}, arrows);
  ShapeStyle b_kind = style(0, 1);
  b_kind.attr_b = 1;
  l.line({0, 80}, {50, 80}, b_kind);
  // A group holding a rectangle and a group of a line and an oval.
  ShapeStyle plain = style(0xFFFFFF, 1);
  GroupRecord inner;
  GroupObject& in = inner.init(VIS);
  LineObject il;
  dobj_init_line(&il, {100, 100}, {120, 110}, &plain, VIS);
  dml_append(&in.members, &il.head);
  ShapeObject io;
  win::RECT ob{110, 90, 130, 120};
  dobj_init_oval(&io, &ob, &plain, VIS);
  dml_append(&in.members, &io.head);
  grp_update_bounds(&in.head);
  GroupRecord outer;
  GroupObject& out = outer.init(VIS);
  ShapeObject orr;
  win::RECT orb{90, 90, 95, 95};
  dobj_init_rect(&orr, &orb, &red, VIS);
  dml_append(&out.members, &orr.head);
  dml_append(&out.members, &in.head);
  grp_update_bounds(&out.head);
  dml_append(&l.list, &out.head);
  l.rect({140, 0, 150, 10}, plain);
  Bytes text = stored_text({0, 100, 60, 120}, 0, 0, 0, "Hello");
  TbTextObject t;
  win::RECT tr{0, 100, 60, 120};
  ASSERT_TRUE(tb_text_from_stored(&t, text.data(), static_cast<uint32_t>(text.size()), &tr, 0, VIS));
  dml_append(&l.list, &t.head);

  Bytes first = convert(&l.list);
  List back;
  win::HGLOBAL h = block_of(first);
  PigToObjectsResult made{};
  ASSERT_EQ(pig_to_display_objects(h, 0, &back.list, 0, nullptr, 0, &made), 0);
  mem_free(h);
  EXPECT_EQ(made.made, 11);
  EXPECT_EQ(made.left_out, 0);
  EXPECT_EQ(describe(&back.list, false), describe(&l.list, false));
  Bytes second = convert(&back.list);
  EXPECT_EQ(second, first);
  // From the second round on the objects themselves repeat byte for byte.
  List again;
  h = block_of(second);
  ASSERT_EQ(pig_to_display_objects(h, 0, &again.list, 0, nullptr, 0), 0);
  mem_free(h);
  EXPECT_EQ(describe(&again.list), describe(&back.list));
}

TEST(ObjectsToPicture, TextThatCannotBePackedFails) {
  List l;
  Bytes short_record(20, 0);  // shorter than a stored text record's header
  TbTextObject t;
  win::RECT tr{0, 0, 10, 10};
  ASSERT_TRUE(tb_text_from_stored(&t, short_record.data(), 20, &tr, 0, VIS));
  dml_append(&l.list, &t.head);
  EXPECT_FALSE(pig_conv_objects(&l.list, 0, 0));
}

TEST(PictureToObjects, StateBecomesStyleAfterExistingObjects) {
  List l;
  uint32_t existing = l.rect({0, 0, 1, 1}, style(0, 1));
  Bytes fill_red = {PIG_FILL_COLOR, 0};
  add32(fill_red, 0x0000FF);
  add16(fill_red, 0);
  Bytes off = {PIG_LINE_OFF, 0};
  Bytes r = {PIG_RECT, 0};
  add_rect(r, 10, 10, 30, 20);
  win::HGLOBAL h = block_of(picture({fill_red, off, r}));
  ASSERT_EQ(pig_to_display_objects(h, 0, &l.list, 0, nullptr, 0), 0);
  mem_free(h);
  dml_lock(&l.list);
  DisplayObject* first = dml_first(&l.list);
  EXPECT_EQ(+first->id, existing);
  auto* o = reinterpret_cast<ShapeObject*>(dml_next(first));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->head.message, dobj_rect_message);
  EXPECT_GT(+o->head.id, existing);
  EXPECT_EQ(o->head.flags & 0x15, 0x15);
  EXPECT_EQ(+o->style.fill_on, 1);
  EXPECT_EQ(+o->style.fill_fg, 0x0000FFu);
  EXPECT_EQ(+o->style.line_on, 0);
  EXPECT_EQ(+o->style.pen_width, 0);
  EXPECT_EQ(+o->head.bounds.right, 30);
  EXPECT_FALSE(dml_next(&o->head));
  dml_unlock(&l.list);
}

TEST(PictureToObjects, PositionMovesEveryObject) {
  List src;
  src.rect({10, 10, 20, 20}, style(0, 1));
  src.line({15, 30}, {25, 40}, style(0, 1));
  Bytes b = convert(&src.list);
  List l;
  win::HGLOBAL h = block_of(b);
  win::POINT at{100, 100};
  ASSERT_EQ(pig_to_display_objects(h, 0, &l.list, 0, &at, 0), 0);
  mem_free(h);
  dml_lock(&l.list);
  DisplayObject* r = dml_first(&l.list);
  EXPECT_EQ(+r->bounds.left, 100);
  EXPECT_EQ(+r->bounds.top, 100);
  auto* line = reinterpret_cast<LineObject*>(dml_next(r));
  EXPECT_EQ(+line->start_x, 105);
  EXPECT_EQ(+line->end_y, 130);
  dml_unlock(&l.list);
}

TEST(PictureToObjects, GroupsOpenTooDeepAndLeftOut) {
  Bytes begin = {PIG_GROUP_BEGIN, 0};
  Bytes end = {PIG_GROUP_END, 0};
  Bytes r = {PIG_RECT, 0};
  add_rect(r, 0, 0, 10, 10);
  Bytes round = {PIG_ROUND_RECT, 0};
  add_rect(round, 0, 0, 10, 10);
  add16(round, 2);
  add16(round, 2);
  struct Case {
    const char* name;
    std::vector<Bytes> items;
    std::string expect;  // kinds and nesting only
    int32_t left_out;
  };
  std::vector<Bytes> deep;
  for (int i = 0; i < PIG_MAX_GROUP_DEPTH + 2; ++i) deep.push_back(begin);
  deep.push_back(r);
  for (int i = 0; i < PIG_MAX_GROUP_DEPTH + 2; ++i) deep.push_back(end);
  deep.push_back(r);
  std::string nested;
  for (int i = 0; i < PIG_MAX_GROUP_DEPTH; ++i) nested += "9{";
  nested += "1";
  for (int i = 0; i < PIG_MAX_GROUP_DEPTH; ++i) nested += "}";
  const Case cases[] = {
      {"closed group", {begin, r, r, end, r}, "9{11}1", 0},
      {"left open", {r, begin, r}, "19{1}", 0},
      {"stray end", {end, r}, "1", 0},
      {"round rectangle has no kind", {round, r}, "1", 1},
      {"too deep flattens", deep, nested + "1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List l;
    win::HGLOBAL h = block_of(picture(c.items));
    PigToObjectsResult res{};
    ASSERT_EQ(pig_to_display_objects(h, 0, &l.list, 0, nullptr, 0, &res), 0);
    mem_free(h);
    std::string kinds = describe(&l.list), got;
    // Keep the kind digits and braces of the description.
    for (size_t i = 0; i < kinds.size(); ++i) {
      if (kinds[i] == 'k') got += kinds[++i];
      if (kinds[i] == '{' || kinds[i] == '}') got += kinds[i];
    }
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(res.left_out, c.left_out);
  }
}

TEST(PictureToObjects, DamagedPictureRefused) {
  List l;
  Bytes b = picture({});
  b.resize(20);
  win::HGLOBAL h = block_of(b);
  EXPECT_EQ(pig_to_display_objects(h, 0, &l.list, 0, nullptr, 0), PIG_ERR_DAMAGED);
  mem_free(h);
  EXPECT_EQ(pig_to_display_objects(nullptr, 0, &l.list, 0, nullptr, 0), PIG_ERR_DAMAGED);
}

}  // namespace

namespace {

TEST(TextObjects, DrawTheirStoredTextWithinTheirBounds) {
  Bytes text = stored_text({4, 4, 80, 30}, 1, 0, 0, "Hello");
  TbTextObject t;
  win::RECT tr{4, 4, 80, 30};
  ASSERT_TRUE(tb_text_from_stored(&t, text.data(), static_cast<uint32_t>(text.size()), &tr, 0, VIS));
  display_test::Canvas c(100, 40, win::RGB(0, 0, 255));
  DisplayMessageArgs a{};
  a.dc = c.dc;
  EXPECT_EQ(tb_text_message(&t.head, DM_DRAW, &a), 0);
  int ink = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) {
      const win::COLORREF p = win::GetPixel(c.dc, x, y);
      const bool in = x >= 4 && x < 80 && y >= 4 && y < 30;
      if (in && p != win::RGB(255, 255, 255) && p != win::RGB(0, 0, 255)) ++ink;
      if (!in && p != win::RGB(0, 0, 255)) ++outside;
    }
  EXPECT_GT(ink, 0) << "the characters are drawn";
  EXPECT_EQ(outside, 0);
  tb_text_message(&t.head, DM_REMOVE, nullptr);
}

}  // namespace
