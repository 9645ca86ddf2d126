// Tests of writing display lists out as pictures and of turning pictures
// back into display objects: the state items written only where they
// change, selection, arrowheads, objects of unknown kinds counted, groups
// (nested, left open, too deep), placement, and the round trip of every
// kind kept byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "dib_test_util.h"
#include "display/dibmsk_w.h"
#include "display/groupobj.h"
#include "display/objbmp.h"
#include "display/objpig.h"
#include "display/objrect.h"
#include "display/objshape.h"
#include "display/pigdraw.h"
#include "display/pigobjs.h"
#include "display_test_util.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "media/medshow.h"
#include "pig_test_util.h"
#include "toolbox/tbole.h"
#include "toolbox/textobj.h"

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

// A text display object made from a stored text record shown in `box`.
void text_object(TxoTextObject* t, const Bytes& record, const win::RECT& box, uint16_t flags = VIS) {
  txo_init(t, txo_message, flags);
  obj_rect_set(t->head.bounds, box);
  ASSERT_TRUE(txo_unpack_text(record.data(), static_cast<uint32_t>(record.size()), 0, win::HWND{}, t));
  txo_place_text(&t->head, 0, 0);
}

std::string bytes_text(win::HGLOBAL h) {
  if (!h) return "none";
  std::string out;
  for (uint8_t b : bytes_of(h)) out += std::to_string(b) + ".";
  return out;
}

// Each object's kind, bounds and kind data (groups by their members), so
// that two lists compare whatever their ids and flags. A line draws no fill:
// with `line_fill` false its fill fields (and a colour bitmap's fill
// colours), which it takes from whatever the picture set last, are left out.
std::string describe(DisplayList* list, bool line_fill = true) {
  std::string out;
  if (!dml_lock(list)) return out;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    int kind = pig_conv_kind(o->message);
    out += "k" + std::to_string(kind) + "[" + std::to_string(o->bounds.left) + "," +
           std::to_string(o->bounds.top) + "," + std::to_string(o->bounds.right) + "," +
           std::to_string(o->bounds.bottom) + "]";
    if (kind == PIG_KIND_TEXT) {
      // The text by the bytes it packs to, not by its block.
      uint32_t size = 0;
      win::HGLOBAL packed = txo_pack_text(o, &size);
      const auto* p = packed ? static_cast<const uint8_t*>(mem_lock(packed)) : nullptr;
      for (uint32_t i = 0; p && i < size; ++i) out += std::to_string(p[i]) + ".";
      if (p) mem_unlock(packed);
      mem_free(packed);
    } else if (kind == PIG_KIND_GROUP) {
      out += "{" + describe(dml_group_list(o), line_fill) + "}";
    } else if (kind == PIG_KIND_POLYGON || kind == PIG_KIND_BITMAP || kind == PIG_KIND_OLE ||
               kind == PIG_KIND_MEDIA) {
      // The record's bytes but its block handles, then the blocks' bytes.
      std::vector<std::pair<size_t, win::HGLOBAL>> blocks;
      auto* p = reinterpret_cast<uint8_t*>(o);
      auto handle_at = [&](size_t at) {
        win::HGLOBAL h{};
        std::memcpy(&h, p + at, sizeof h);
        blocks.emplace_back(at, h);
      };
      if (kind == PIG_KIND_POLYGON) handle_at(offsetof(PolygonObject, points));
      if (kind == PIG_KIND_BITMAP) {
        handle_at(offsetof(BitmapObject, image));
        handle_at(offsetof(BitmapObject, mask));
      }
      if (kind == PIG_KIND_OLE) handle_at(offsetof(OleDisplayObject, kept));
      if (kind == PIG_KIND_MEDIA) handle_at(offsetof(MedElementObject, data));
      // A colour bitmap has no use for the fill colours: it takes whatever the
      // picture set last, as a line does.
      const bool skip_fill =
          !line_fill && kind == PIG_KIND_BITMAP && reinterpret_cast<const BitmapObject*>(o)->depth_class != 2;
      for (size_t i = sizeof(DisplayObject); i < o->length; ++i) {
        if (skip_fill && i >= offsetof(BitmapObject, fill_fg) && i < offsetof(BitmapObject, source)) continue;
        bool in_handle = false;
        for (auto& [at, h] : blocks) in_handle |= i >= at && i < at + sizeof(win::HGLOBAL);
        if (!in_handle) out += std::to_string(p[i]) + ".";
      }
      for (auto& [at, h] : blocks) out += "|" + bytes_text(h);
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
  TxoTextObject t;
  text_object(&t, text, {0, 100, 60, 120});
  dml_append(&l.list, &t.head);
  // The kinds with geometry of their own.
  RoundRectObject rr;
  win::RECT rrb{160, 0, 200, 30};
  dobj_init_round_rect(&rr, &rrb, 12, 8, &red, VIS);
  dml_append(&l.list, &rr.head);
  ShapeStyle thick = style(0x00FFFF, 3);
  for (int pie = 0; pie <= 1; ++pie) {
    ArcObject a;
    win::RECT ab{160, 40 + 40 * pie, 200, 70 + 40 * pie};
    dobj_init_arc(&a, pie, &ab, {200, 40}, {160, 70 + 40 * pie}, &thick, VIS);
    dml_append(&l.list, &a.head);
  }
  PolygonObject poly;
  const win::POINT pts[5] = {{210, 10}, {250, 20}, {240, 60}, {215, 40}, {210, 10}};
  win::RECT pb{210, 10, 251, 61};
  ASSERT_TRUE(dobj_init_polygon(&poly, &pb, pts, 5, &no_line, VIS));
  dml_append(&l.list, &poly.head);
  // Bitmaps: two 8-bit ones of one colour table (written once), a masked
  // colour one and a two-colour one in the fill colours.
  for (int i = 0; i < 2; ++i) {
    win::HGLOBAL img = display_test::indexed_block({0x000000, 0x0000FF, 0x00FF00}, {{0, 1, 2}, {2, 1, 0}});
    BitmapObject b;
    win::RECT d{260, 10 + 20 * i, 266, 14 + 20 * i}, src{0, 0, 3, 2};
    dobj_init_bitmap(&b, &d, &src, img, nullptr, static_cast<uint8_t>(2 * i), 0, 0xFFFFFF, VIS);
    dml_append(&l.list, &b.head);
  }
  win::HGLOBAL rgb = display_test::rgb_block({{0xFFFFFF, 0x123456}, {0x654321, 0xFFFFFF}});
  win::HGLOBAL mask = nullptr;
  ASSERT_EQ(dib_color_mask(rgb, &mask, 0xFFFFFF, DIB_MASK_POLARITY_WHITE), 0);
  BitmapObject masked;
  win::RECT md{260, 60, 264, 64}, msrc{0, 0, 2, 2};
  dobj_init_bitmap(&masked, &md, &msrc, rgb, mask, 0, 0, 0xFFFFFF, VIS);
  dml_append(&l.list, &masked.head);
  BitmapObject mono;
  win::RECT mnd{270, 60, 278, 62}, mns{0, 0, 4, 1};
  dobj_init_bitmap(&mono, &mnd, &mns, display_test::mono_block({{0, 1, 1, 0}}), nullptr, 4, 0x0080FF,
                   0x00FFFF, VIS);
  dml_append(&l.list, &mono.head);
  // OLE objects (here one whose record cannot be read) and media elements
  // keep their data as it came.
  OleDisplayObject ole;
  win::RECT olb{280, 0, 300, 20};
  ASSERT_TRUE(tb_ole_from_stored(&ole, "ole data", 8, &olb, 4, 0x0008 | DOBJ_VISIBLE));
  dml_append(&l.list, &ole.head);
  MedElementObject media;
  win::RECT meb{280, 30, 320, 60}, mes{0, 0, 10, 10};
  ASSERT_TRUE(med_element_from_stored(&media, 3, &meb, &mes, "movie", 6, 0, VIS));
  media.mode = 1;
  media.fill_fg = 0x00FF00;
  dml_append(&l.list, &media.head);

  Bytes first = convert(&l.list);
  // The 8-bit bitmaps' shared colour table is written once, the
  // two-colour one's once.
  const std::vector<uint16_t> ops = opcodes(first);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), PIG_COLOR_TABLE), 2);
  List back;
  win::HGLOBAL h = block_of(first);
  PigToObjectsResult made{};
  ASSERT_EQ(pig_to_display_objects(h, 0, &back.list, 0, nullptr, 0, &made), 0);
  mem_free(h);
  EXPECT_EQ(made.made, 11 + 10);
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
  TxoTextObject t;  // neither a text nor the bytes of one
  txo_init(&t, txo_message, VIS);
  obj_rect_set(t.head.bounds, win::RECT{0, 0, 10, 10});
  dml_append(&l.list, &t.head);
  EXPECT_FALSE(pig_conv_objects(&l.list, 0, 0));
}

// A text item whose record the text engine refuses does not stop the
// display from opening: its object keeps the bytes, is flagged as failed
// (drawn as the grey frame) and writes the same bytes back.
TEST(PictureToObjects, AnUnreadableTextKeepsItsBytesAndIsWrittenBack) {
  Bytes damaged = stored_text({0, 0, 60, 20}, 1, 0, 0, "Hello");
  le_put32(&damaged[38], 4000);  // more characters than the record holds
  Recorder rec;
  win::RECT box{5, 6, 65, 26};
  ASSERT_EQ(pig_record_text(&rec.c, &box, damaged.data(), static_cast<uint32_t>(damaged.size())), 0);
  win::RECT shape{70, 0, 90, 20};
  ASSERT_EQ(pig_record_rect(&rec.c, &shape), 0);
  win::HGLOBAL picture = rec.close();
  ASSERT_TRUE(picture);
  List l;
  PigToObjectsResult made{};
  ASSERT_EQ(pig_to_display_objects(picture, 0, &l.list, 0, nullptr, 0, &made), 0);
  mem_free(picture);
  EXPECT_EQ(made.made, 2) << "the shape after the text is still made";
  ASSERT_TRUE(dml_lock(&l.list));
  DisplayObject* o = dml_first(&l.list);
  ASSERT_TRUE(o);
  EXPECT_EQ(pig_conv_kind(o->message), PIG_KIND_TEXT);
  EXPECT_TRUE(o->flags & DOBJ_FRAMED);
  EXPECT_FALSE(txo_text(o));
  EXPECT_EQ(obj_rect_get(o->bounds).left, 5);
  uint32_t size = 0;
  EXPECT_TRUE(txo_kept_bytes(o, &size));
  EXPECT_EQ(size, damaged.size());
  dml_unlock(&l.list);
  const Bytes out = convert(&l.list);
  EXPECT_NE(std::search(out.begin(), out.end(), damaged.begin(), damaged.end()), out.end())
      << "the same bytes are written back";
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

TEST(PictureToObjects, APenWithoutSizeIsNoLine) {
  // A line drawn after a pen of negative width: the writer takes such a pen
  // as no line, so the object has none either, and its bounds (and the
  // picture's) do not grow by it.
  Bytes pen = {PIG_PEN_SIZE, 0};
  add16(pen, -3000);
  add16(pen, 2);
  Bytes line = {PIG_LINE, 0};
  add_rect(line, 10, 10, 40, 20);
  List l;
  win::HGLOBAL h = block_of(picture({pen, line}));
  ASSERT_EQ(pig_to_display_objects(h, 0, &l.list, 0, nullptr, 0), 0);
  mem_free(h);
  dml_lock(&l.list);
  auto* o = reinterpret_cast<LineObject*>(dml_first(&l.list));
  ASSERT_TRUE(o);
  EXPECT_EQ(+o->style.line_on, 0);
  EXPECT_EQ(+o->style.pen_width, 0);
  dml_unlock(&l.list);
  Bytes b = convert(&l.list);
  EXPECT_EQ(pig_get_rect(&b[PIG_HDR_BOUNDS]).left, 10);
  EXPECT_EQ(pig_get_rect(&b[PIG_HDR_BOUNDS]).right, 40);
}

TEST(PictureToObjects, PolygonsClosedByAttributeStayClosed) {
  // Attribute A bit 3 closes an open polygon when it is drawn: its object,
  // and the picture written from it, draw the closing edge too.
  Bytes attr = {PIG_ATTR_A, 0, 8, 0};
  Bytes fill_off = {PIG_FILL_OFF, 0};
  Bytes poly = {PIG_POLYGON, 0};
  add32(poly, PIG_POLYGON_HEAD + 4 * 3);
  add_rect(poly, 5, 5, 51, 36);
  add16(poly, 3);
  for (int v : {5, 5, 50, 10, 20, 35}) add16(poly, v);
  win::HGLOBAL h = block_of(picture({attr, fill_off, poly}));
  List l;
  ASSERT_EQ(pig_to_display_objects(h, 0, &l.list, 0, nullptr, 0), 0);
  win::HGLOBAL again = pig_conv_objects(&l.list, 0, 0);
  ASSERT_TRUE(again);
  display_test::Canvas direct(60, 40), played(60, 40);
  PigDrawRequest q{};
  q.device = direct.dc;
  q.picture = h;
  ASSERT_EQ(pig_draw(&q), 0);
  q.device = played.dc;
  q.picture = again;
  ASSERT_EQ(pig_draw(&q), 0);
  EXPECT_TRUE(direct.at(12, 20) != 0xFFFFFFu || direct.at(13, 20) != 0xFFFFFFu);  // the closing edge
  EXPECT_EQ(display_test::differing(direct, played), 0);
  mem_free(again);
  mem_free(h);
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

TEST(PictureToObjects, GroupsOpenAndTooDeep) {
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
      {"closed group", {begin, r, r, end, r}, "9{11}1"},
      {"left open", {r, begin, r}, "19{1}"},
      {"stray end", {end, r}, "1"},
      {"round rectangle in a group", {begin, round, end, r}, "9{2}1"},
      {"too deep flattens", deep, nested + "1"},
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
    EXPECT_EQ(res.made, static_cast<int32_t>(std::count(got.begin(), got.end(), '1') +
                                             std::count(got.begin(), got.end(), '2') +
                                             std::count(got.begin(), got.end(), '9')));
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
  TxoTextObject t;
  text_object(&t, text, {4, 4, 80, 30});
  display_test::Canvas c(100, 40, win::RGB(0, 0, 255));
  DisplayMessageArgs a{};
  a.dc = c.dc;
  EXPECT_EQ(txo_message(&t.head, DM_DRAW, &a), 0);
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
  txo_message(&t.head, DM_REMOVE, nullptr);
}

}  // namespace
