// Rounded rectangle, arc, pie, polygon and bitmap display objects: each draws
// the pixels of the picture it is written into, hit tests on their own
// geometry, the limit on polygons and bitmaps made from one picture, and
// large bitmaps kept in records of the file and read back.
#include <gtest/gtest.h>

#include <functional>

#include "dib_test_util.h"
#include "display/color_w.h"
#include "display/dibmsk_w.h"
#include "display/objbmp.h"
#include "display/objpig.h"
#include "display/objrect.h"
#include "display/objshape.h"
#include "display/pigdraw.h"
#include "display/pigobjs.h"
#include "display_test_util.h"
#include "frame/le.h"
#include "frame/rect.h"
#include "pig_test_util.h"
#include "store/store_test_util.h"
#include "win/user_testing.h"

namespace {

using namespace pig_test;
using display_test::Canvas;
using display_test::differing;

constexpr uint16_t VIS = DOBJ_LAYER_4 | DOBJ_VISIBLE;
// The shapes and bitmaps drawn below must fit inside this canvas, since pixels beyond it are not
// compared. The widest polygon reaches x 55 and y 36.
constexpr int W = 60, H = 40;

// Fill, line and pen differ from what `gfx_shape_init` sets, and the line colour is fixed. It
// differs from the stripe colours and from the fills passed in, so outline and interior can be
// told apart in the pixels.
ShapeStyle style(uint8_t mode, uint32_t fill, int pen) {
  ShapeStyle s;
  gfx_shape_init(&s);
  s.mode = mode;
  s.fill_fg = fill;
  s.line_color = 0x804020;
  s.pen_width = s.pen_height = static_cast<int16_t>(pen);
  return s;
}

// Three ground colours bring out a mode whose result depends on what lies beneath. On one plain
// colour two different results could look equal.
void stripes(Canvas& c) {
  display_test::stripes(c, {0xFFFFFF, 0x000000, 0x3060C0}, 2);
}

// The object drawn by its own message function onto striped ground, and
// the picture it is written into drawn onto the same ground.
void expect_draws_as_its_picture(DisplayObject* o, const std::string& what) {
  // From here on the record found in the list is used, not `o`. The callers leave clean-up to this
  // helper: it sends `DM_REMOVE` to the list's record, so they must not send it to their own copy
  // as well.
  DisplayList list{};
  dml_init(&list);
  ASSERT_TRUE(dml_append(&list, o));
  Canvas direct(W, H), played(W, H);
  stripes(direct);
  stripes(played);
  dml_lock(&list);
  DisplayObject* in = dml_first(&list);
  win::RECT all{0, 0, W, H};
  // The update area spans the full W by H canvas, so clipping taken from it cannot hide a pixel
  // from the comparison with the picture, which is drawn without an update list.
  in->redraw_list = rl_add_rect(0, &all);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.dc = direct.dc;
  dobj_send(in, DM_DRAW, &a);
  // A null region takes off whatever clipping the draw left selected in the device context.
  win::SelectClipRgn(direct.dc, win::HRGN{});
  rl_release(in->redraw_list);
  // The field is zeroed along with the release, so the record does not go on naming a released
  // update list while it is converted and removed.
  in->redraw_list = 0;
  dml_unlock(&list);
  win::HGLOBAL h = pig_conv_objects(&list, 0, 0);
  ASSERT_TRUE(h);
  PigDrawRequest q{};
  q.device = played.dc;
  q.picture = h;
  ASSERT_EQ(pig_draw(&q), 0);
  EXPECT_LT(differing(direct, Canvas(W, H)), W * H) << what;  // something was drawn over the white
  EXPECT_EQ(differing(direct, played), 0) << what;
  mem_free(h);
  // The object must get `DM_REMOVE` while its list still exists and is locked, and the list is
  // freed afterwards. The update-list pool goes last, once the list taken from it has been
  // released.
  dml_lock(&list);
  dobj_send(dml_first(&list), DM_REMOVE, nullptr);
  dml_unlock(&list);
  dml_free(&list);
  rl_free_pool();
  color_forget_file_palette();  // made for the index map of 8-bit bitmaps
}

// The store fixture serves the large-bitmap test, which opens a file. The other tests use only the
// reset of window state, pool and palette done here.
class ObjShape : public store_test::StoreTest {
 protected:
  void SetUp() override {
    win::test::reset_user();
    // The update-list pool and the file palette are made on first use and
    // kept; the drawing below makes them again and frees them.
    rl_free_pool();
    color_forget_file_palette();
    StoreTest::SetUp();
  }
};

TEST_F(ObjShape, ShapesDrawAsTheirPicturesInEveryMode) {
  // Alternating 0xAA and 0x55 rows form a checkerboard, so a pattern origin that is one pixel off
  // in one of the two drawings swaps the colours across the fill instead of passing unnoticed.
  const uint8_t checks[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  for (uint8_t mode = 0; mode <= 4; ++mode) {
    ShapeStyle s = style(mode, 0x20C040, 2);
    std::memcpy(s.fill_pattern, checks, 8);
    const std::string m = " mode " + std::to_string(mode);
    RoundRectObject rr;
    win::RECT b{4, 4, 50, 34};
    dobj_init_round_rect(&rr, &b, 14, 10, &s, VIS);
    expect_draws_as_its_picture(&rr.head, "rounded rectangle" + m);
    for (int pie = 0; pie <= 1; ++pie) {
      ArcObject a;
      // The two points give directions from the centre and need not lie on the ellipse. Here they
      // are the top right and bottom left corners of `b`, so the sweep covers the upper left half.
      dobj_init_arc(&a, pie, &b, {50, 4}, {4, 34}, &s, VIS);
      expect_draws_as_its_picture(&a.head, (pie ? "pie" : "arc") + m);
    }
    PolygonObject p;
    const win::POINT pts[4] = {{5, 5}, {55, 12}, {40, 36}, {10, 30}};
    // Right and bottom lie one past the outermost points: the largest x is 55 and the largest y is
    // 36, giving 56 and 37.
    win::RECT pb{5, 5, 56, 37};
    ASSERT_TRUE(dobj_init_polygon(&p, &pb, pts, 4, &s, VIS));
    expect_draws_as_its_picture(&p.head, "polygon" + m);
  }
}

TEST_F(ObjShape, BitmapsDrawAsTheirPicturesInEveryMode) {
  const std::vector<std::vector<win::COLORREF>> rows = {{0xFFFFFF, 0x123456, 0x000000, 0xFFFFFF},
                                                        {0x00FF00, 0xFFFFFF, 0x654321, 0x0000FF}};
  for (uint8_t mode = 0; mode <= 4; ++mode) {
    const std::string m = " mode " + std::to_string(mode);
    win::RECT src{0, 0, 4, 2}, dst{3, 5, 43, 25};
    // Image and mask are built anew for each mode because the object made from them takes them
    // over, and they go when it is removed.
    win::HGLOBAL image = display_test::rgb_block(rows), mask = nullptr;
    ASSERT_EQ(dib_color_mask(image, &mask, 0xFFFFFF, DIB_MASK_POLARITY_WHITE), 0);
    BitmapObject masked;
    dobj_init_bitmap(&masked, &dst, &src, image, mode <= 1 ? mask : nullptr, mode, 0, 0, VIS);
    // In modes 2 to 4 the mask is not handed to the object, so it has to be freed here. In modes 0
    // and 1 freeing it here would release a block the object still holds.
    if (mode > 1) mem_free(mask);
    expect_draws_as_its_picture(&masked.head, "colour bitmap" + m);
    BitmapObject mono;
    dobj_init_bitmap(&mono, &dst, &src, display_test::mono_block({{0, 1, 1, 0}, {1, 0, 0, 1}}), nullptr, mode,
                     0x2040E0, 0xFFFFFF, VIS);
    expect_draws_as_its_picture(&mono.head, "two-colour bitmap" + m);
    BitmapObject indexed;
    // Only columns 1 and 2 of the four are shown, each stretched to 20 of the 40 destination
    // pixels. A source offset ignored by one of the two ways of drawing would show column 0 there.
    win::RECT part{1, 0, 3, 2};
    dobj_init_bitmap(
        &indexed, &dst, &part,
        display_test::indexed_block({0x000000, 0x0000FF, 0xFFFFFF}, {{0, 1, 2, 1}, {2, 2, 0, 0}}), nullptr,
        mode, 0, 0, VIS);
    expect_draws_as_its_picture(&indexed.head, "8-bit bitmap, part of it" + m);
  }
}

// The point is in the same coordinates as the object's bounds. The tests take -1 as a hit and
// anything else as a miss.
int32_t hit(DisplayObject* o, int x, int y) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.x = x;
  a.y = y;
  return dobj_send(o, DM_HIT, &a);
}

TEST_F(ObjShape, HitTestsFollowTheGeometry) {
  ShapeStyle s = style(4, 0, 1);
  // The ellipse has its centre at (50, 30) and half axes 50 and 30. Point (70, 20) gives 0.16 +
  // 0.11, well inside and within the wedge. Point (30, 40) gives the same sum but lies in the
  // opposite quarter, so only the wedge can rule it out.
  win::RECT b{0, 0, 100, 60};
  // A pie of the upper right quarter: from the right (100, 30) round to the top (50, 0).
  ArcObject pie;
  dobj_init_arc(&pie, 1, &b, {100, 30}, {50, 0}, &s, VIS);
  ArcObject arc;
  dobj_init_arc(&arc, 0, &b, {100, 30}, {50, 0}, &s, VIS);
  PolygonObject tri;
  // The long edge is x/100 + y/60 = 1. Point (20, 20) gives 0.53 and is inside; (80, 50) gives
  // 1.63 and is beyond the edge, though still within the bounding rectangle.
  const win::POINT pts[3] = {{0, 0}, {100, 0}, {0, 60}};
  ASSERT_TRUE(dobj_init_polygon(&tri, &b, pts, 3, &s, VIS));
  BitmapObject bm;
  win::RECT src{0, 0, 2, 2}, dst{10, 10, 20, 20};
  dobj_init_bitmap(&bm, &dst, &src, display_test::mono_block({{0, 1}, {1, 0}}), nullptr, 4, 0, 0xFFFFFF, VIS);
  struct Case {
    const char* what;
    DisplayObject* o;
    int x, y;
    bool hits;
  };
  const Case cases[] = {
      {"pie inside its wedge", &pie.head, 70, 20, true},
      {"pie inside the ellipse, outside the wedge", &pie.head, 30, 40, false},
      {"pie on a radius", &pie.head, 75, 30, true},
      {"arc on its curve", &arc.head, 50, 0, true},
      {"arc inside, not on its curve", &arc.head, 70, 20, false},
      {"arc's curve outside the sweep", &arc.head, 50, 60, false},
      {"filled triangle inside", &tri.head, 20, 20, true},
      {"filled triangle beyond its long edge", &tri.head, 80, 50, false},
      {"bitmap inside", &bm.head, 15, 15, true},
      {"bitmap 2 pixels beside", &bm.head, 8, 15, true},
      {"bitmap 3 pixels beside", &bm.head, 7, 15, false},
  };
  for (const Case& c : cases) EXPECT_EQ(hit(c.o, c.x, c.y) == -1, c.hits) << c.what;
  // The polygon holds a block of points and the bitmap its image, so these two must be told to let
  // go of them. The arc and the pie keep their geometry in the record itself.
  dobj_send(&tri.head, DM_REMOVE, nullptr);
  dobj_send(&bm.head, DM_REMOVE, nullptr);
}

TEST_F(ObjShape, PolygonShownInItsBoundsAfterAResize) {
  ShapeStyle s = style(4, 0, 1);
  PolygonObject p;
  const win::POINT pts[3] = {{0, 0}, {10, 0}, {0, 10}};
  win::RECT ref{0, 0, 11, 11};
  ASSERT_TRUE(dobj_init_polygon(&p, &ref, pts, 3, &s, VIS));
  // Twice as large and mirrored left to right.
  obj_rect_set(p.head.bounds, win::RECT{20, 20, 41, 41});
  // The reference is 11 wide and the new bounds 21, so offsets 0 to 10 spread over 0 to 20, a
  // factor of 2. Mirrored, x 0 lands on 20 + 20 = 40 and x 10 on 20, while y 0 and 10 become 20
  // and 40.
  p.flip = RECT_MAP_MIRROR_X;
  std::vector<win::POINT> shown = dobj_polygon_points(&p.head);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].x, 40);
  EXPECT_EQ(shown[0].y, 20);
  EXPECT_EQ(shown[1].x, 20);
  EXPECT_EQ(shown[2].y, 40);
  dobj_send(&p.head, DM_REMOVE, nullptr);
}

TEST_F(ObjShape, AtMost2000PolygonsAndBitmapsFromOnePicture) {
  Bytes poly = {PIG_POLYGON, 0};
  // The item's size is a 32-bit field: its low word is written here and the resize to 6 bytes
  // fills the high word with zeros. The 8 is two points of 4 bytes each.
  add16(poly, PIG_POLYGON_HEAD + 8);
  poly.resize(6, 0);
  add_rect(poly, 0, 0, 10, 10);
  add16(poly, 2);
  add16(poly, 0);
  add16(poly, 0);
  add16(poly, 10);
  add16(poly, 10);
  std::vector<Bytes> items(PIG_MAX_HEAVY_OBJECTS, poly);
  // A rectangle (0, 0, 5, 5) placed after the limit is reached shows that plain shapes do not
  // count towards it. Only the polygon that follows makes the conversion fail.
  items.push_back({PIG_RECT, 0, 0, 0, 0, 0, 5, 0, 5, 0});
  items.push_back(poly);
  win::HGLOBAL h = block_of(picture(items));
  DisplayList list{};
  dml_init(&list);
  PigToObjectsResult res{};
  EXPECT_EQ(pig_to_display_objects(h, 0, &list, 0, nullptr, 0, &res), PIG_ERR_TOO_MANY);
  // Every polygon up to the limit and the rectangle stay.
  EXPECT_EQ(res.made, PIG_MAX_HEAVY_OBJECTS + 1);
  dml_lock(&list);
  // `DM_REMOVE` lets an object drop what it holds but leaves its record in the list, so the walk
  // can go on from it.
  for (DisplayObject* o = dml_first(&list); o; o = dml_next(o)) dobj_send(o, DM_REMOVE, nullptr);
  dml_unlock(&list);
  dml_free(&list);
  mem_free(h);
}

TEST_F(ObjShape, BitmapsWithoutPlaneCountsAreKept) {
  // Pictures accept bitmap headers without a plane count (older writers
  // left it 0): their objects take one plane, so they draw and can be
  // written out again, as the bitmap was before.
  const std::vector<std::vector<win::COLORREF>> rows = {{0xFFFFFF, 0x123456, 0x000000, 0xFFFFFF},
                                                        {0x00FF00, 0xFFFFFF, 0x654321, 0x0000FF}};
  win::HGLOBAL image = display_test::rgb_block(rows), mask = nullptr;
  ASSERT_EQ(dib_color_mask(image, &mask, 0xFFFFFF, DIB_MASK_POLARITY_WHITE), 0);
  BitmapObject b;
  win::RECT src{0, 0, 4, 2}, dst{3, 5, 43, 25};
  dobj_init_bitmap(&b, &dst, &src, image, mask, 1, 0, 0, VIS);
  DisplayList list{};
  dml_init(&list);
  ASSERT_TRUE(dml_append(&list, &b.head));
  win::HGLOBAL written = pig_conv_objects(&list, 0, 0);
  ASSERT_TRUE(written);
  Bytes old = bytes_of(written);
  // Every 4 by 2 header (the image's and the mask's) loses its plane count.
  int headers = 0;
  // The scan goes byte by byte, as the headers have no fixed place in the picture. It looks for
  // size 40, width 4 and height 2; the plane count is the 16-bit field at offset 12.
  for (size_t i = PIG_HEADER_SIZE; i + 14 <= old.size(); ++i)
    if (le_get32(&old[i]) == 40 && le_get32(&old[i + 4]) == 4 && le_get32(&old[i + 8]) == 2) {
      le_put16(&old[i + 12], 0);
      ++headers;
    }
  // Exactly two matches prove that image and mask were both changed and that no other bytes
  // happened to look like a header.
  ASSERT_EQ(headers, 2);
  win::HGLOBAL h = block_of(old);
  Canvas direct(W, H), played(W, H);
  stripes(direct);
  stripes(played);
  PigDrawRequest q{};
  // The reference drawing uses the untouched picture. `old` is a copy, so clearing the counts did
  // not alter `written`.
  q.device = direct.dc;
  q.picture = written;
  ASSERT_EQ(pig_draw(&q), 0);
  DisplayList back{};
  dml_init(&back);
  ASSERT_EQ(pig_to_display_objects(h, 0, &back, 0, nullptr, 0), 0);
  win::HGLOBAL again = pig_conv_objects(&back, 0, 0);
  ASSERT_TRUE(again);
  q.device = played.dc;
  q.picture = again;
  ASSERT_EQ(pig_draw(&q), 0);
  EXPECT_LT(differing(direct, Canvas(W, H)), W * H);
  EXPECT_EQ(differing(direct, played), 0);
  // Equal bytes mean the plane count is back to one in both headers, not merely that the drawing
  // looks right.
  EXPECT_EQ(bytes_of(again), bytes_of(written));
  mem_free(again);
  mem_free(written);
  mem_free(h);
  for (DisplayList* l : {&list, &back}) {
    dml_lock(l);
    dobj_send(dml_first(l), DM_REMOVE, nullptr);
    dml_unlock(l);
    dml_free(l);
  }
}

TEST_F(ObjShape, BitmapsOfFormsNoBlockHoldsAreDamaged) {
  // Code 3 is bit-field masks for deep images and the packed form for 1-bit
  // ones: neither draws, and no bitmap block holds either as it stands, so
  // an object of one could never be written out. The conversion stops
  // there with 11, keeping the objects before.
  struct Case {
    const char* name;
    win::HGLOBAL image;
  };
  const Case cases[] = {
      {"1 bit", display_test::mono_block({{0, 1, 1, 0}, {1, 0, 0, 1}})},
      {"24 bits", display_test::rgb_block({{0xFFFFFF, 0x123456, 0x000000, 0xFFFFFF}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The header is copied before the object takes over the image, because its sizes are needed
    // later to find the bitmap in the picture.
    const DibHeader dh = display_test::header_of(c.image);
    DisplayList list{}, back{};
    dml_init(&list);
    dml_init(&back);
    ShapeObject r;
    win::RECT rb{0, 0, 5, 5};
    ShapeStyle s = style(0, 0x000000, 1);
    dobj_init_rect(&r, &rb, &s, VIS);
    ASSERT_TRUE(dml_append(&list, &r.head));
    BitmapObject b;
    win::RECT src{0, 0, 4, dh.height}, dst{0, 0, 4, dh.height};
    dobj_init_bitmap(&b, &dst, &src, c.image, nullptr, 4, 0, 0xFFFFFF, VIS);
    ASSERT_TRUE(dml_append(&list, &b.head));
    win::HGLOBAL written = pig_conv_objects(&list, 0, 0);
    ASSERT_TRUE(written);
    Bytes coded = bytes_of(written);
    mem_free(written);
    // The bitmap was appended last, so its bits end the picture and its header stands directly
    // before them. For the 24-bit row of 4 pixels that is 12 + 40 = 52 bytes from the end. The
    // check for 40 guards against patching the wrong place.
    const size_t at = coded.size() - pig_dib_bits_size(&dh) - sizeof(DibHeader);
    ASSERT_EQ(le_get32(&coded[at]), 40u);
    le_put32(&coded[at + offsetof(DibHeader, compression)], 3);
    le_put32(&coded[at + offsetof(DibHeader, image_size)], 4);
    win::HGLOBAL h = block_of(coded);
    PigToObjectsResult res{};
    EXPECT_EQ(pig_to_display_objects(h, 0, &back, 0, nullptr, 0, &res), PIG_ERR_DAMAGED);
    EXPECT_EQ(res.made, 1);
    mem_free(h);
    for (DisplayList* l : {&list, &back}) {
      dml_lock(l);
      for (DisplayObject* o = dml_first(l); o; o = dml_next(o)) dobj_send(o, DM_REMOVE, nullptr);
      dml_unlock(l);
      dml_free(l);
    }
  }
}

TEST_F(ObjShape, LargeBitmapsGoIntoRecordsAndComeBack) {
  ASSERT_EQ(open(1, "objects.q5"), 0);
  std::vector<std::vector<win::COLORREF>> rows(40, std::vector<win::COLORREF>(40));
  // Each pixel gets its own colour, the largest component being 39 * 6 = 234, so a shifted or
  // swapped row cannot compare equal.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) rows[y][x] = static_cast<win::COLORREF>(x * 6 | (y * 6) << 8);
  for (uint8_t mode : {uint8_t{0}, uint8_t{4}}) {
    DisplayList list{};
    dml_init(&list);
    BitmapObject b;
    win::RECT src{0, 0, 40, 40}, dst{0, 0, 40, 40};
    win::HGLOBAL image = display_test::rgb_block(rows);
    // The bytes are kept now because the object owns the image from the next step on; they are
    // what the image read back from the record must equal.
    const Bytes image_bytes = bytes_of(image);
    dobj_init_bitmap(&b, &dst, &src, image, nullptr, mode, 0, 0, VIS);
    dml_append(&list, &b.head);
    // Only with records asked for, and then in a record of the file.
    win::HGLOBAL in_line = pig_conv_objects(&list, 1, 0);
    win::HGLOBAL in_record = pig_conv_objects(&list, 1, PIG_CONV_RECORDS);
    ASSERT_TRUE(in_line && in_record);
    EXPECT_EQ(opcodes(bytes_of(in_line)).back(), PIG_BITMAP);
    EXPECT_EQ(opcodes(bytes_of(in_record)).back(), PIG_BITMAP_RECORD);
    // The bits alone take 40 rows of 120 bytes, 4800 in all, so a picture below 1000 bytes cannot
    // contain them.
    EXPECT_LT(bytes_of(in_record).size(), 1000u);
    DisplayList back{};
    dml_init(&back);
    ASSERT_EQ(pig_to_display_objects(in_record, 1, &back, 0, nullptr, 0), 0);
    dml_lock(&back);
    DisplayObject* o = dml_first(&back);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->message, dobj_bitmap_message);
    EXPECT_EQ(bytes_of(dobj_bitmap_image(o)), image_bytes) << +mode;
    dobj_send(o, DM_REMOVE, nullptr);
    dml_unlock(&back);
    dml_free(&back);
    // Without the file the record cannot be read.
    EXPECT_EQ(pig_to_display_objects(in_record, 0, &back, 0, nullptr, 0), PIG_ERR_RECORD);
    dml_free(&back);
    mem_free(in_line);
    mem_free(in_record);
    dml_lock(&list);
    dobj_send(dml_first(&list), DM_REMOVE, nullptr);
    dml_unlock(&list);
    dml_free(&list);
  }
  EXPECT_EQ(rm_close_file(1), 0);
}

}  // namespace
