// Picture drawing: shapes drawn from a picture against the same shapes drawn
// directly in every mode, placement and the window origin, clipping (items
// skipped, bitmaps cut to what shows), the raster operations of bitmaps by
// mode pixel for pixel, bitmaps without colour tables, bitmaps kept in
// records, the caller's drawers and comments, and the metafile form.
#include <gtest/gtest.h>

#include <functional>

#include "dib_test_util.h"
#include "display/gfxdrw_w.h"
#include "display/pigdraw.h"
#include "display_test_util.h"
#include "pig_test_util.h"
#include "store/store_test_util.h"
#include "win/user_testing.h"

namespace {

using namespace pig_test;
using display_test::Canvas;

constexpr int W = 48, H = 40;

// Stripes of four colours, so that every raster operation shows.
void stripes(Canvas& c) {
  const win::COLORREF colours[4] = {0xFFFFFF, 0x000000, 0x3060C0, 0xA0F020};
  for (int x = 0; x < c.w; ++x) {
    win::RECT r{x, 0, x + 1, c.h};
    win::HBRUSH b = win::CreateSolidBrush(colours[(x / 3) % 4]);
    win::FillRect(c.dc, &r, b);
    win::DeleteObject(b);
  }
}

void expect_same(const Canvas& a, const Canvas& b, const std::string& what) {
  int differ = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) differ += a.at(x, y) != b.at(x, y);
  EXPECT_EQ(differ, 0) << what;
}

int draw(win::HGLOBAL picture, win::HDC dc, int file = 0, const win::POINT* at = nullptr) {
  PigDrawRequest q{};
  q.device = dc;
  q.picture = picture;
  q.file = file;
  q.position = at;
  return pig_draw(&q);
}

class PigDraw : public store_test::StoreTest {
 protected:
  void SetUp() override {
    win::test::reset_user();
    StoreTest::SetUp();
  }
};

TEST_F(PigDraw, ShapesMatchTheDirectDrawingInEveryMode) {
  const win::POINT poly[4] = {{30, 2}, {46, 10}, {40, 30}, {28, 20}};
  for (uint8_t mode = 0; mode <= 4; ++mode) {
    Recorder r;
    Canvas direct(W, H), played(W, H);
    stripes(direct);
    stripes(played);
    // Each step sets the state, records the shape and draws it directly in
    // the state the recorder holds.
    auto step = [&](const std::function<void()>& set, const std::function<void(ShapeStyle*)>& shape) {
      set();
      ShapeStyle s = r.pending.style;
      shape(&s);
    };
    const win::COLORREF bg = pig_background();
    step(
        [&] {
          pig_set_mode(&r.c, mode);
          pig_set_fill_color(&r.c, 0x2040E0);
          pig_set_line_color(&r.c, 0x00A000);
          pig_set_pen_size(&r.c, 2, 2);
        },
        [&](ShapeStyle* s) {
          win::RECT box{2, 2, 20, 14};
          pig_record_rect(&r.c, &box);
          gfx_draw_shape_rect(direct.dc, s, 2, 2, 20, 14, bg);
        });
    step([&] { pig_set_fill_pattern(&r.c, GFX_PATTERN_CLEAR); },
         [&](ShapeStyle* s) {
           win::RECT box{4, 16, 26, 36};
           pig_record_oval(&r.c, &box);
           gfx_draw_shape_oval(direct.dc, s, &box, bg);
           pig_record_round_rect(&r.c, &box, 6, 6);
           gfx_draw_shape_roundrect(direct.dc, s, &box, 6, 6, bg);
         });
    step([&] { pig_set_arrows(&r.c, 3); },
         [&](ShapeStyle* s) {
           pig_record_line(&r.c, 2, 38, 44, 22);
           gfx_draw_line(direct.dc, s, {2, 38}, {44, 22}, bg);
         });
    step([&] { pig_clear_arrows(&r.c); },
         [&](ShapeStyle* s) {
           win::RECT bounds{28, 2, 46, 30};
           pig_record_polygon(&r.c, &bounds, 4, poly);
           gfx_draw_shape_poly(direct.dc, s, poly, 4, bg);
           win::RECT box{20, 20, 44, 38};
           pig_record_pie(&r.c, &box, 44, 20, 20, 38);
           gfx_draw_shape_pie(direct.dc, s, &box, {44, 20}, {20, 38}, bg);
           pig_record_arc(&r.c, &box, 20, 20, 44, 38);
           gfx_draw_shape_arc(direct.dc, s, &box, {20, 20}, {44, 38}, bg);
         });
    win::HGLOBAL h = r.close();
    ASSERT_TRUE(h);
    // Drawn at its own bounds: no offset against the direct drawing.
    EXPECT_EQ(draw(h, played.dc), 0);
    expect_same(direct, played, "mode " + std::to_string(mode));
    mem_free(h);
  }
}

TEST_F(PigDraw, PlacedByPositionAndOriginRectangleWindowOriginRestored) {
  Recorder r;
  pig_set_fill_color(&r.c, 0x0000FF);
  win::RECT box{10, 10, 20, 16};
  pig_record_rect(&r.c, &box);
  win::HGLOBAL h = r.close();
  struct Case {
    const char* what;
    bool position;
    win::POINT at;
    win::RECT origin;  // left 0 right 0: as recorded
    win::RECT ink;
  };
  const Case cases[] = {
      // The device's own origin (1, 2), as a scrolled stage has it, still
      // holds: the ink lands one left and two up.
      {"no position", false, {}, {}, {9, 8, 19, 14}},
      {"moved", true, {30, 4}, {}, {29, 2, 39, 8}},
      {"origin rectangle moved", true, {30, 4}, {5, 5, 25, 25}, {34, 7, 44, 13}},
  };
  for (const Case& k : cases) {
    if (k.origin.right) {
      pig_set_recorded_bounds(h, 0, &k.origin);
    } else {
      pig_set_recorded_bounds(h, 0, &box);
    }
    Canvas c(W, H);
    win::SetWindowOrgEx(c.dc, 1, 2, nullptr);
    EXPECT_EQ(draw(h, c.dc, 0, k.position ? &k.at : nullptr), 0) << k.what;
    win::POINT o{};
    win::GetWindowOrgEx(c.dc, &o);
    EXPECT_EQ(o.x, 1) << k.what;
    EXPECT_EQ(o.y, 2) << k.what;
    win::SetWindowOrgEx(c.dc, 0, 0, nullptr);
    win::RECT ink = c.ink();
    EXPECT_EQ(ink.left, k.ink.left) << k.what;
    EXPECT_EQ(ink.top, k.ink.top) << k.what;
    EXPECT_EQ(ink.right, k.ink.right) << k.what;
    EXPECT_EQ(ink.bottom, k.ink.bottom) << k.what;
  }
  mem_free(h);
}

// A 24-bit picture of distinct colours, `scale` times larger on screen.
win::HGLOBAL gradient_picture(int scale, int file = 0, int w = 12, int h = 10) {
  std::vector<std::vector<win::COLORREF>> rows(h, std::vector<win::COLORREF>(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[y][x] = static_cast<win::COLORREF>(x * 20 | (y * 25) << 8 | 0x400000);
  win::HGLOBAL bm = display_test::rgb_block(rows);
  Recorder r(file);
  pig_set_mode(&r.c, 4);
  win::RECT src{0, 0, w, h}, dst{2, 3, 2 + w * scale, 3 + h * scale};
  EXPECT_EQ(pig_record_bitmap(&r.c, bm, win::HGLOBAL(), &src, &dst), 0);
  win::RECT box{30, 30, 40, 38};
  pig_record_rect(&r.c, &box);
  mem_free(bm);
  return r.close();
}

int32_t refuse_all(const win::RECT*, intptr_t calls, win::RECT*) {
  ++*reinterpret_cast<int*>(calls);
  return 0;
}

TEST_F(PigDraw, ClippingSkipsItemsAndCutsBitmapsToWhatShows) {
  win::HGLOBAL h = gradient_picture(2);
  {
    Canvas c(W, H);
    int calls = 0;
    PigDrawRequest q{};
    q.device = c.dc;
    q.picture = h;
    q.clip = refuse_all;
    q.clip_value = reinterpret_cast<intptr_t>(&calls);
    EXPECT_EQ(pig_draw(&q), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(c.count(0xFFFFFF), W * H);
  }
  // Cut to a clip rectangle: inside it the pixels of the whole drawing,
  // outside nothing; the doubled bitmap is cut before stretching.
  for (win::RECT clip : {win::RECT{5, 6, 17, 15}, win::RECT{0, 0, 9, 40}, win::RECT{33, 0, 48, 40}}) {
    Canvas whole(W, H), cut(W, H);
    ASSERT_EQ(draw(h, whole.dc), 0);
    win::RECT at{2, 3, 26, 38};
    PigDrawRequest q{};
    ASSERT_EQ(pig_draw_clipped(cut.dc, h, 0, &at, &clip, &q), 0);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        wrong += cut.at(x, y) != (inside ? whole.at(x, y) : 0xFFFFFF);
      }
    EXPECT_EQ(wrong, 0) << clip.left << "," << clip.top;
    EXPECT_EQ(q.position, nullptr);
  }
  // The offset form: the placement in the frame's coordinates.
  {
    Canvas c(W, H);
    win::RECT frame{10, 10, 40, 40}, placement{12, 13, 36, 48};
    PigDrawRequest q{};
    ASSERT_EQ(pig_draw_clipped_offset(c.dc, h, 0, &frame, &placement, &q), 0);
    win::RECT ink = c.ink();
    EXPECT_EQ(ink.left, 10);
    EXPECT_EQ(ink.top, 10);
    EXPECT_EQ(c.at(2, 3), 0xFFFFFFu);
  }
  mem_free(h);
}

// A device clipped to a small area (as a screen update of a few pixels
// is): the shapes wholly outside it are passed over, and inside it the
// pixels are those of the whole drawing, also where a thick pen, a line's
// arrowheads or a placed picture reach into it from a shape outside.
TEST_F(PigDraw, ADeviceClipShowsInsideItWhatTheWholeDrawingShows) {
  Recorder r;
  pig_set_mode(&r.c, 4);
  pig_set_fill_color(&r.c, 0x2040E0);
  pig_set_line_color(&r.c, 0x00A000);
  pig_set_pen_size(&r.c, 6, 6);
  for (int i = 0; i < 12; ++i) {
    const win::RECT box{(i * 7) % 40, (i * 5) % 30, (i * 7) % 40 + 9, (i * 5) % 30 + 8};
    if (i % 3 == 0) pig_record_rect(&r.c, &box);
    if (i % 3 == 1) pig_record_oval(&r.c, &box);
    if (i % 3 == 2) pig_record_round_rect(&r.c, &box, 4, 4);
  }
  pig_set_arrows(&r.c, 3);
  pig_record_line(&r.c, 2, 38, 44, 22);
  win::HGLOBAL h = r.close();
  ASSERT_TRUE(h);
  struct Case {
    win::RECT a, b;  // the clip region: one or two rectangles
    win::POINT at;
  };
  for (const Case& k : {Case{{20, 12, 24, 16}, {}, {0, 0}}, Case{{0, 0, 3, 40}, {}, {0, 0}},
                        Case{{30, 30, 34, 33}, {5, 2, 8, 6}, {0, 0}}, Case{{14, 10, 19, 14}, {}, {5, 4}}}) {
    Canvas whole(W, H), cut(W, H);
    stripes(whole);
    stripes(cut);
    // Drawn at its own bounds, or placed.
    const win::POINT* at = k.at.x || k.at.y ? &k.at : nullptr;
    ASSERT_EQ(draw(h, whole.dc, 0, at), 0);
    win::HRGN clip = win::CreateRectRgn(k.a.left, k.a.top, k.a.right, k.a.bottom);
    if (k.b.right > k.b.left) {
      win::HRGN more = win::CreateRectRgn(k.b.left, k.b.top, k.b.right, k.b.bottom);
      win::CombineRgn(clip, clip, more, win::RGN_OR);
      win::DeleteObject(more);
    }
    win::SelectClipRgn(cut.dc, clip);
    ASSERT_EQ(draw(h, cut.dc, 0, at), 0);
    win::SelectClipRgn(cut.dc, win::HRGN{});
    Canvas plain(W, H);
    stripes(plain);
    int wrong = 0, inked = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool inside = win::PtInRegion(clip, x, y);
        wrong += cut.at(x, y) != (inside ? whole.at(x, y) : plain.at(x, y));
        inked += inside && whole.at(x, y) != plain.at(x, y);
      }
    win::DeleteObject(clip);
    EXPECT_EQ(wrong, 0) << k.a.left << "," << k.a.top;
    EXPECT_GT(inked, 0) << "the clip area shows part of the drawing: " << k.a.left << "," << k.a.top;
  }
  mem_free(h);
}

// Drawn scaled down (a picture shown small), a line a few picture units
// left of the clipped area still rounds onto its edge pixels: those show
// as in the whole drawing.
TEST_F(PigDraw, AScaledDownDrawingClippedShowsALineThatRoundsIntoTheClip) {
  Recorder r;
  pig_set_mode(&r.c, 0);
  pig_set_line_color(&r.c, 0x00A000);
  pig_set_pen_size(&r.c, 1, 1);
  pig_record_line(&r.c, 1000, 0, 1002, 1500);
  win::HGLOBAL h = r.close();
  ASSERT_TRUE(h);
  // 40 picture units to the pixel; the clip's left edge is 200 units in.
  auto scaled = [](win::HDC dc) {
    win::SetMapMode(dc, win::MM_ANISOTROPIC);
    win::SetWindowExtEx(dc, 400, 400, nullptr);
    win::SetViewportExtEx(dc, 10, 10, nullptr);
  };
  int reached = 0;
  for (int d = 1; d < 40; ++d) {
    Canvas whole(W, H), cut(W, H), plain(W, H);
    for (Canvas* c : {&whole, &cut, &plain}) stripes(*c);
    scaled(whole.dc);
    scaled(cut.dc);
    // The line placed d units left of the clip.
    const win::POINT at{200 - d, 0};
    ASSERT_EQ(draw(h, whole.dc, 0, &at), 0);
    win::HRGN clip = win::CreateRectRgn(5, 0, 9, H);
    win::SelectClipRgn(cut.dc, clip);
    ASSERT_EQ(draw(h, cut.dc, 0, &at), 0);
    // Pixels are read unclipped, in the device's own terms.
    win::SelectClipRgn(cut.dc, win::HRGN{});
    for (Canvas* c : {&whole, &cut}) win::SetMapMode(c->dc, win::MM_TEXT);
    int wrong = 0, inked = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool inside = win::PtInRegion(clip, x, y);
        wrong += cut.at(x, y) != (inside ? whole.at(x, y) : plain.at(x, y));
        inked += inside && whole.at(x, y) != plain.at(x, y);
      }
    win::DeleteObject(clip);
    reached += inked > 0;
    EXPECT_EQ(wrong, 0) << d << " units left of the clip";
  }
  EXPECT_GT(reached, 10) << "lines that round into the clip";
  mem_free(h);
}

// The bitmap's colours and its 1-bit mask, recorded in a mode, drawn over
// the stripes; compared with the raster operation worked out per pixel.
TEST_F(PigDraw, BitmapRasterOperationsByMode) {
  const std::vector<std::vector<win::COLORREF>> image = {
      {0xFFFFFF, 0x123456, 0x000000, 0xFFFFFF, 0x80FF00, 0x0000FF},
      {0x00FF00, 0xFFFFFF, 0x654321, 0xFFFFFF, 0x000000, 0xFFFFFF}};
  // Mask: 1 (white) at even columns.
  auto mask_white = [](int x, int) { return x % 2 == 0; };
  win::HGLOBAL bm = display_test::rgb_block(image);
  const int mw = 6, mh = 2;
  uint32_t stride = dib_row_bytes(mw, 1);
  win::HGLOBAL mask = mem_alloc(48 + stride * mh, MEM_MOVABLE_ZERO);
  {
    auto* p = static_cast<uint8_t*>(mem_lock(mask));
    DibHeader hd{40, mw, mh, 1, 1, 0, 0, 0, 0, 2, 0};
    std::memcpy(p, &hd, 40);
    dib_rgb_to_quad(0, p + 40);
    dib_rgb_to_quad(0xFFFFFF, p + 44);
    for (int y = 0; y < mh; ++y) p[48 + y * stride] = 0xA8;  // columns 0, 2, 4
    mem_unlock(mask);
  }
  using Op = std::function<win::COLORREF(win::COLORREF d, win::COLORREF s, bool m)>;
  const std::pair<uint8_t, Op> modes[] = {
      {0, [](auto d, auto s, bool m) { return (d | (m ? 0xFFFFFFu : 0u)) & s; }},
      {1, [](auto d, auto s, bool m) { return (d | (m ? 0xFFFFFFu : 0u)) & s; }},
      {2, [](auto d, auto s, bool) { return ~(d ^ s) & 0xFFFFFFu; }},
      {3, [](auto d, auto s, bool) { return (~s | d) & 0xFFFFFFu; }},
      {4, [](auto, auto s, bool) { return s; }},
      {7, [](auto, auto s, bool) { return s; }},
  };
  const int scale = 3, x0 = 4, y0 = 5;
  for (const auto& [mode, op] : modes) {
    Recorder r;
    pig_set_mode(&r.c, mode);
    win::RECT src{0, 0, mw, mh}, dst{x0, y0, x0 + mw * scale, y0 + mh * scale};
    ASSERT_EQ(pig_record_bitmap(&r.c, bm, mode <= 1 ? mask : win::HGLOBAL(), &src, &dst), 0);
    win::HGLOBAL h = r.close();
    Canvas before(W, H), c(W, H);
    stripes(before);
    stripes(c);
    ASSERT_EQ(draw(h, c.dc), 0);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        win::COLORREF want = before.at(x, y);
        if (x >= dst.left && x < dst.right && y >= dst.top && y < dst.bottom) {
          int bx = (x - x0) / scale, by = (y - y0) / scale;
          want = op(want, image[by][bx], mask_white(bx, by));
        }
        wrong += c.at(x, y) != want;
      }
    EXPECT_EQ(wrong, 0) << "mode " << int(mode);
    mem_free(h);
  }
  mem_free(bm);
  mem_free(mask);
}

TEST_F(PigDraw, OneBitBitmapsTakeTheFillColours) {
  // Columns alternate set and clear bits; the table is black (0), white (1).
  const int w = 8, hgt = 2;
  uint32_t stride = dib_row_bytes(w, 1);
  win::HGLOBAL bm = mem_alloc(48 + stride * hgt, MEM_MOVABLE_ZERO);
  {
    auto* p = static_cast<uint8_t*>(mem_lock(bm));
    DibHeader hd{40, w, hgt, 1, 1, 0, 0, 0, 0, 2, 0};
    std::memcpy(p, &hd, 40);
    dib_rgb_to_quad(0, p + 40);
    dib_rgb_to_quad(0xFFFFFF, p + 44);
    for (int y = 0; y < hgt; ++y) p[48 + y * stride] = 0xAA;  // bit set at even columns
    mem_unlock(bm);
  }
  const win::COLORREF fg = 0x0000FF, bg = 0x00FF00;
  using Want = std::function<win::COLORREF(win::COLORREF d, bool set)>;
  const std::pair<uint8_t, Want> modes[] = {
      // Opaque: set bits in the fill foreground, clear ones in the background.
      {0, [&](auto, bool set) { return set ? fg : bg; }},
      // The white entry (1) keeps the screen for the AND with the foreground;
      // the other is whitened and takes the background.
      {1, [&](auto d, bool set) { return set ? (d & fg) : bg; }},
      // Only the mask pass: clear bits whitened.
      {3, [&](auto d, bool set) { return set ? d : 0xFFFFFFu; }},
      {4, [&](auto, bool set) { return set ? fg : bg; }},
  };
  for (const auto& [mode, want] : modes) {
    Recorder r;
    pig_set_mode(&r.c, mode);
    pig_set_fill_color(&r.c, fg);
    pig_set_fill_back_color(&r.c, bg);
    win::RECT src{0, 0, w, hgt}, dst{1, 1, 1 + w, 1 + hgt};
    ASSERT_EQ(pig_record_bitmap(&r.c, bm, win::HGLOBAL(), &src, &dst), 0);
    win::HGLOBAL h = r.close();
    Canvas before(12, 4), c(12, 4);
    stripes(before);
    stripes(c);
    ASSERT_EQ(draw(h, c.dc), 0);
    for (int y = 1; y < 1 + hgt; ++y)
      for (int x = 1; x < 1 + w; ++x)
        EXPECT_EQ(c.at(x, y), want(before.at(x, y), (x - 1) % 2 == 0)) << int(mode) << " at " << x;
    EXPECT_EQ(c.at(0, 0), before.at(0, 0));
    mem_free(h);
  }
  mem_free(bm);
}

// A bitmap item written without the colour items the recorder puts first.
win::HGLOBAL bare_bitmap_picture(int bits) {
  Recorder r;
  DibHeader h{40, 2, 2, 1, static_cast<uint16_t>(bits), 0, 0, 0, 0, 0, 0};
  uint8_t pixels[16];
  std::memset(pixels, 0x40, sizeof pixels);
  PigBitmapParts parts{};
  parts.header = &h;
  parts.bits = pixels;
  parts.bits_size = bits == 8 ? 8 : 16;
  win::RECT src{0, 0, 2, 2}, dst{3, 3, 5, 5};
  EXPECT_EQ(pig_write_bitmap_item(&r.c, &parts, &src, &dst), 0);
  return r.close();
}

TEST_F(PigDraw, PalettedBitmapWithoutColourTableFailsTrueColourDraws) {
  Canvas c(8, 8);
  win::HGLOBAL eight = bare_bitmap_picture(8), rgb = bare_bitmap_picture(24);
  EXPECT_EQ(draw(eight, c.dc), PIG_ERR_MEMORY);
  EXPECT_EQ(c.count(0xFFFFFF), 64);
  EXPECT_EQ(draw(rgb, c.dc), 0);
  EXPECT_EQ(c.at(3, 3), 0x404040u);
  mem_free(eight);
  mem_free(rgb);
}

TEST_F(PigDraw, BitmapsInRecordsDrawLikeInlineOnesAndMissingRecordsFail) {
  ASSERT_EQ(open(1, "draw.q5"), 0);
  // 40 by 40 true colour is above the inline limit: kept in a record.
  win::HGLOBAL in_file = gradient_picture(1, 1, 40, 40), inline_one = gradient_picture(1, 0, 40, 40);
  Bytes b = bytes_of(in_file);
  ASSERT_EQ(opcodes(b)[2], PIG_BITMAP_RECORD);
  Canvas a(W, H), c(W, H);
  ASSERT_EQ(draw(inline_one, a.dc), 0);
  ASSERT_EQ(draw(in_file, c.dc, 1), 0);
  expect_same(a, c, "record");
  ASSERT_EQ(rm_delete_record(rm_make_id(1, le_get32(&b[42 + 4 + 10]))), 0);
  EXPECT_EQ(draw(in_file, c.dc, 1), PIG_ERR_RECORD);
  mem_free(in_file);
  mem_free(inline_one);
  EXPECT_EQ(rm_close_file(1), 0);
}

struct Drawn {
  std::vector<uint16_t> kinds;  // comment kinds
  int text = 0, ole = 0, media = 0;
};

int32_t count_text(PigContext* c) {
  ++reinterpret_cast<Drawn*>(pig_draw_context(c)->clip_value)->text;
  return 0;
}
int32_t count_ole(PigContext* c) {
  ++reinterpret_cast<Drawn*>(pig_draw_context(c)->clip_value)->ole;
  return 0;
}
int32_t media_fails(PigContext* c) {
  ++reinterpret_cast<Drawn*>(pig_draw_context(c)->clip_value)->media;
  return pig_media_result(8009);
}
int32_t note_comment(const uint8_t*, uint16_t kind, intptr_t value, PigClipCallback) {
  reinterpret_cast<Drawn*>(value)->kinds.push_back(kind);
  return 0;
}

TEST_F(PigDraw, DrawersCommentsAndTheMetafileForm) {
  Recorder r;
  win::RECT box{1, 1, 30, 20};
  Bytes text = stored_text(box, 0, 0, 0, "hello");
  ASSERT_EQ(pig_record_comment(&r.c, 2, 77, "ab"), 0);
  ASSERT_EQ(pig_record_text(&r.c, &box, text.data(), static_cast<uint32_t>(text.size())), 0);
  ASSERT_EQ(pig_record_ole(&r.c, &box, "ole", 3), 0);
  win::HGLOBAL with_media = nullptr;
  {
    Recorder m;
    ASSERT_EQ(pig_record_media(&m.c, &box, 1, &box, "media", 5), 0);
    with_media = m.close();
  }
  win::HGLOBAL h = r.close();
  Canvas c(W, H);
  Drawn seen;
  PigDrawRequest q{};
  q.device = c.dc;
  q.picture = h;
  q.text_drawer = count_text;
  q.ole_drawer = count_ole;
  q.comment = note_comment;
  q.clip_value = reinterpret_cast<intptr_t>(&seen);
  EXPECT_EQ(pig_draw(&q), 0);
  EXPECT_EQ(seen.text, 1);
  EXPECT_EQ(seen.ole, 1);
  EXPECT_EQ(seen.kinds, std::vector<uint16_t>{77});

  // The shared table holds no drawer after the call.
  PigDrawRequest plain = q;
  plain.text_drawer = plain.ole_drawer = nullptr;
  EXPECT_EQ(pig_draw(&plain), 0);
  EXPECT_EQ(seen.text, 1);
  EXPECT_EQ(seen.ole, 1);

  // Recording a metafile: text left out, the window origin left as set.
  win::SetWindowOrgEx(c.dc, 5, 5, nullptr);
  q.metafile = 1;
  EXPECT_EQ(pig_draw(&q), 0);
  EXPECT_EQ(seen.text, 1);
  EXPECT_EQ(seen.ole, 2);
  win::POINT o{};
  win::GetWindowOrgEx(c.dc, &o);
  EXPECT_EQ(o.x, 0);  // the origin rectangle's corner at the bounds: 0
  win::SetWindowOrgEx(c.dc, 0, 0, nullptr);

  // A media drawer's failure ends the drawing with its translated result.
  PigDrawRequest mq{};
  mq.device = c.dc;
  mq.picture = with_media;
  mq.media_drawer = media_fails;
  mq.clip_value = reinterpret_cast<intptr_t>(&seen);
  EXPECT_EQ(pig_draw(&mq), PIG_ERR_MEDIA_8009);
  EXPECT_EQ(seen.media, 1);
  // The standard drawers draw nothing of these (the OLE record cannot be
  // read, the media item's block is damaged) and report no failure.
  EXPECT_EQ(pig_draw_to_dc(h, 0, c.dc, 0, 5, 0, &box), 0);
  EXPECT_EQ(pig_draw_to_dc(with_media, 0, c.dc, 0, 5, 0, nullptr), 0);
  mem_free(h);
  mem_free(with_media);
}

TEST(PigDrawResults, MediaResultsBothWays) {
  const std::pair<int32_t, int32_t> table[] = {{0, 0}, {8, 4}, {8008, 23}, {8009, 24}, {8011, 25}, {2, 26}};
  for (auto [code, result] : table) {
    EXPECT_EQ(pig_media_result(code), result) << code;
    EXPECT_EQ(pig_media_code(result), code) << result;
  }
  EXPECT_EQ(pig_media_result(12345), PIG_ERR_MEMORY);
  win::COLORREF old = pig_set_background(0x123456);
  EXPECT_EQ(pig_background(), 0x123456u);
  EXPECT_EQ(pig_set_background(old), 0x123456u);
}

}  // namespace
