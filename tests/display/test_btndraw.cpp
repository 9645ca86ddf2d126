// Button layout, drawing and hit testing: sizes from content, labels beside
// images, strip rows and strip bitmaps, a transparent custom button's
// pixels and hits, scaled previews and the control's tracking.
#include "button_test_util.h"
#include "dib_test_util.h"
#include "display/btnclp.h"
#include "display/btndraw.h"
#include "display/btnwin.h"
#include "display/pigutil.h"
#include "display_test_util.h"
#include "text/fontstk.h"

namespace {

using button_test::ButtonTest;
using display_test::Canvas;

struct DrawTest : ButtonTest {
  void SetUp() override {
    ButtonTest::SetUp();
    piece(1, "a.q5");
    btn_file_opened(1, true);
  }
  // Widths of a text and a space in the standard button font.
  static void text_size(const char* text, int* lw, int* sw, int* lh) {
    Canvas c(4, 4);
    BtnLabelFont f;
    ASSERT_TRUE(btn_label_font(0, 0, 0, &f));
    FontHandleRecord prev{};
    fontw_select_font(&prev, c.dc, &f.font);
    win::SIZE a{}, b{};
    win::GetTextExtentPoint32A(c.dc, text, static_cast<int>(std::strlen(text)), &a);
    win::GetTextExtentPoint32A(c.dc, " ", 1, &b);
    FontMetrics m{};
    fontw_get_metrics(c.dc, &m);
    FontHandleRecord ignored{};
    fontw_select_font(&ignored, c.dc, &prev);
    btn_label_font_done(&f);
    *lw = a.cx;
    *sw = b.cx;
    *lh = m.ascent - m.descent - m.leading;
  }
  // A custom button of file 1 whose two states show the picture's rows:
  // a 10 x 8 image, white around a dark 4 x 4 square at (3, 2).
  ButtonId transparent_button() {
    const int W = 10, H = 8;
    std::vector<std::vector<win::COLORREF>> px(2 * H + 1, std::vector<win::COLORREF>(W, 0xFFFFFF));
    for (int y = 2; y < 6; ++y)
      for (int x = 3; x < 7; ++x) px[y][x] = 0x202020, px[H + 1 + y][x] = 0x2020A0;
    win::HGLOBAL bm = display_test::rgb_block(px);
    PigBitmapSpec spec{{0, 0, W, 2 * H + 1}, 1, 0, 0};
    PigPicture p = pig_from_bitmap(bm, &spec);
    mem_free(bm);
    EXPECT_TRUE(p.picture);
    const uint16_t n = rm_free_record_number(rm_make_id(1, 2));
    EXPECT_EQ(rm_put_record(rm_make_id(1, n), BTN_PICTURE_TYPE, p.picture, mem_get_size(p.picture)), 0);
    rm_release_record(rm_make_id(1, n), 0);
    ButtonRecord r = custom(W, H);
    r.flags |= BTN_TRANSPARENT;
    r.source = n;
    ButtonInfo i = info("t", 1);
    return btn_add_to_file(1, &r, &i);
  }
};

TEST_F(DrawTest, StandardPushButtonSizedFromItsLabel) {
  int lw, sw, lh;
  text_size("OK", &lw, &sw, &lh);
  const win::RECT big{0, 0, 200, 100};
  BtnLayout l;
  Canvas c(200, 100);
  btn_layout(c.dc, 0, btn_builtin_record(6), BTN_DRAW_SIZE, "OK", 0, &big, &l, 0);
  const int w = std::max(6 * sw + lw, 32), h = std::max(lh + 3 * lh / 2, 20);
  EXPECT_EQ(l.image.right - l.image.left, w);
  EXPECT_EQ(l.image.bottom - l.image.top, h);
  EXPECT_EQ(l.image.left, (200 - w) / 2) << "centred";
  EXPECT_EQ(l.image.top, (100 - h) / 2);
  // Without a label: 32 x 20.
  btn_layout(c.dc, 0, btn_builtin_record(6), BTN_DRAW_SIZE, "", 0, &big, &l, 0);
  ButtonRecord bare = *btn_builtin_record(6);
  bare.states[0].flags &= static_cast<uint8_t>(~BTN_LABEL_OWN);
  btn_layout(c.dc, 0, &bare, BTN_DRAW_SIZE, "", 0, &big, &l, 0);
  EXPECT_EQ(l.image.right - l.image.left, 32);
  EXPECT_EQ(l.image.bottom - l.image.top, 20);
  EXPECT_EQ(l.image.top, 40);
  // The Macintosh push button is 4 pixels larger on every side.
  BtnLayout win_l, mac_l;
  btn_layout(c.dc, 0, btn_builtin_record(6), BTN_DRAW_SIZE, "OK", 0, &big, &win_l, 0);
  btn_layout(c.dc, 0, btn_builtin_record(1), BTN_DRAW_SIZE, "OK", 0, &big, &mac_l, 0);
  EXPECT_EQ(mac_l.image.left, win_l.image.left - 4);
  EXPECT_EQ(mac_l.image.top, win_l.image.top - 4);
  EXPECT_EQ(mac_l.image.right, win_l.image.right + 4);
  EXPECT_EQ(mac_l.image.bottom, win_l.image.bottom + 4);
}

TEST_F(DrawTest, LabelBesideTheImageStartsOneSpaceRight) {
  int lw, sw, lh;
  text_size("Check", &lw, &sw, &lh);
  const win::RECT area{10, 10, 150, 40};
  Canvas c(200, 60);
  BtnLayout l;
  btn_draw(c.dc, 0, btn_builtin_record(7), BTN_DRAW_RESOLVE, "Check", 4, &area, &l, nullptr, 0);
  EXPECT_TRUE(l.has_label) << "Up Checked shows Up's label";
  EXPECT_EQ(l.image.left, 10);
  EXPECT_EQ(l.image.right, 23) << "the image cut to the record's width";
  EXPECT_EQ(l.label.left, 23 + sw) << "left aligned, one space right of the image";
  EXPECT_EQ(l.label.right - l.label.left, lw);
  // The check box is drawn centred in its 13-pixel column.
  const int y = 10 + (30 - 13) / 2;
  EXPECT_EQ(c.at(10, y), 0x808080u) << "the shadow corner";
}

TEST_F(DrawTest, StripRowsAndStripBitmaps) {
  ButtonRecord r{};
  r.width = 24;
  r.height = 22;
  struct Case {
    int row;
    win::RECT rect;
  };
  for (const Case& c : {Case{0, {0, 0, 24, 22}}, Case{1, {0, 23, 24, 45}}, Case{3, {0, 67, 24, 89}}}) {
    win::RECT got;
    btn_row_rect(&r, c.row, &got);
    EXPECT_EQ(display_test::str(got), display_test::str(c.rect)) << c.row;
  }
  // Built-in slot 12 in the Down state shows row 1 of its deep bitmap.
  win::HBITMAP art = win::LoadBitmapA(win::GetModuleHandleA(nullptr), win::MAKEINTRESOURCE(2212));
  ASSERT_NE(art, nullptr);
  Canvas ref(24, 88);
  win::HDC src = win::CreateCompatibleDC(ref.dc);
  win::HGDIOBJ old = win::SelectObject(src, art);
  win::BitBlt(ref.dc, 0, 0, 24, 88, src, 0, 0, win::SRCCOPY);
  win::SelectObject(src, old);
  win::DeleteDC(src);
  win::DeleteObject(art);
  Canvas c(30, 30, 0x0000FF);
  const win::RECT at{3, 4, 27, 26};
  btn_draw(c.dc, 1, btn_builtin_record(12), 0, "", 2, &at, nullptr, nullptr, 0);
  int same = 0;
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 24; ++x) same += c.at(3 + x, 4 + y) == ref.at(x, 22 + y);
  EXPECT_EQ(same, 24 * 22);
  EXPECT_EQ(c.at(2, 4), 0x0000FFu) << "nothing outside the image";
  // A record naming no strip resource draws nothing.
  ButtonRecord bad = *btn_builtin_record(12);
  bad.source = 300;
  Canvas none(30, 30, 0x0000FF);
  btn_draw(none.dc, 1, &bad, 0, "", 0, &at, nullptr, nullptr, 0);
  EXPECT_EQ(none.count(0x0000FF), 900);
}

TEST_F(DrawTest, TransparentCustomButtonDrawsAndHitsByItsPixels) {
  const ButtonId id = transparent_button();
  ASSERT_NE(id, 0u);
  Canvas c(20, 20, 0x00FF00);
  const win::RECT at{5, 5, 15, 13};
  btn_draw_at(c.dc, id, "", 0, &at, 0, nullptr);
  EXPECT_EQ(c.at(5 + 4, 5 + 3), 0x202020u) << "row 0";
  btn_draw_at(c.dc, id, "", 2, &at, 0, nullptr);
  EXPECT_EQ(c.at(5 + 4, 5 + 3), 0x2020A0u) << "row 1 for the Down state";
  // Hits: a drawn pixel and one beside it do, a transparent pixel far from
  // any does not, and neither does a point outside the rectangle.
  EXPECT_EQ(btn_hit_test(id, 0, &at, win::POINT{5 + 4, 5 + 3}), 1);
  EXPECT_EQ(btn_hit_test(id, 0, &at, win::POINT{5 + 2, 5 + 3}), 1) << "one pixel away";
  EXPECT_EQ(btn_hit_test(id, 0, &at, win::POINT{5 + 0, 5 + 0}), 0);
  EXPECT_EQ(btn_hit_test(id, 0, &at, win::POINT{5 + 9, 5 + 7}), 0);
  EXPECT_EQ(btn_hit_test(id, 0, &at, win::POINT{2, 2}), 0);
  // An opaque record hits its whole image; a built-in one its rectangle.
  ButtonRecord* r = btn_lock_record(id);
  r->flags &= static_cast<uint8_t>(~BTN_TRANSPARENT);
  btn_unlock_record(id, r, true);
  EXPECT_EQ(btn_hit_test(id, 0, &at, win::POINT{5, 5}), 1);
  EXPECT_EQ(btn_hit_test(btn_make_id(1, 6), 0, &at, win::POINT{5, 5}), 1);
  EXPECT_EQ(btn_hit_test(btn_make_id(1, 999), 0, &at, win::POINT{5, 5}), 1) << "an unreadable button hits";
}

TEST_F(DrawTest, ScaledPreviewOfAWideButton) {
  const ButtonId id = transparent_button();  // 10 x 8
  Canvas c(20, 20, 0x00FF00);
  const win::RECT half{0, 0, 5, 20};
  EXPECT_EQ(btn_draw_scaled(c.dc, id, "", 0, &half, false), 50);
  // 5 x 4, centred vertically: rows 8 to 11.
  EXPECT_EQ(c.at(2, 7), 0x00FF00u);
  EXPECT_NE(c.at(2, 9), 0x00FF00u);
  EXPECT_EQ(c.at(2, 12), 0x00FF00u);
  const win::RECT room{0, 0, 20, 20};
  EXPECT_EQ(btn_draw_scaled(c.dc, id, "", 0, &room, false), 100);
}

TEST_F(DrawTest, TrackingACheckedControl) {
  struct Case {
    uint8_t flags;
    win::POINT point;
    int state;
  };
  const win::RECT rect{0, 0, 20, 10};
  const Case cases[] = {
      {BTN_TRACK_DOWN | BTN_TRACK_CHECKED, {5, 5}, 6},
      {BTN_TRACK_DOWN | BTN_TRACK_CHECKED, {30, 5}, 4},
      {BTN_TRACK_DOWN, {5, 5}, 2},
      {BTN_TRACK_OVER, {5, 5}, 1},
      {BTN_TRACK_OVER | BTN_TRACK_CHECKED, {5, 5}, 5},
      {BTN_TRACK_OVER, {25, 5}, 0},
      {BTN_TRACK_CHECKED, {5, 5}, 4},
      {0, {5, 5}, 0},
  };
  for (const Case& c : cases) {
    int state = 3;
    uint8_t flags = c.flags;
    EXPECT_EQ(btn_track_mouse(0, &state, &flags, c.point, &rect), 1);
    EXPECT_EQ(state, c.state) << int(c.flags);
    EXPECT_EQ((flags & BTN_TRACK_INSIDE) != 0, c.point.x < 20);
    EXPECT_EQ(btn_track_mouse(0, &state, &flags, c.point, &rect), 0) << "no change the second time";
  }
  // Sounds play on a change when asked.
  static int played = -1;
  g_btn_play_sound = [](ButtonId, int s) { played = s; };
  int state = 0;
  uint8_t flags = BTN_TRACK_DOWN | BTN_TRACK_SOUNDS;
  btn_track_mouse(0, &state, &flags, win::POINT{1, 1}, &rect);
  EXPECT_EQ(played, 2);
  g_btn_play_sound = nullptr;
  EXPECT_EQ(btn_standard_state(2, true, true), 6);
  EXPECT_EQ(btn_standard_state(4, true, false), 0);
  EXPECT_EQ(btn_standard_state(6, true, false), 2);
  EXPECT_EQ(btn_standard_state(1, false, true), 7);
  EXPECT_EQ(btn_standard_state(1, false, false), 3);
}

TEST_F(DrawTest, BoundsUniteTheStatesAndCentreOnTheRectangle) {
  ButtonRecord r = custom(20, 10);
  btn_set_image_offset(&r, 2, 6, 4);  // Down moves right and down
  ButtonInfo i = info("b");
  const ButtonId id = btn_add_to_file(1, &r, &i);
  win::RECT got;
  const win::RECT area{100, 100, 140, 130};
  btn_bounds(id, "", &area, true, &got);
  EXPECT_EQ(got.right - got.left, 26);
  EXPECT_EQ(got.bottom - got.top, 14);
  EXPECT_EQ((got.left + got.right) / 2, 120);
  EXPECT_TRUE(btn_is_composite(&r)) << "two image offsets differ";
  btn_natural_rect(id, "", &area, &got);
  EXPECT_EQ(got.left, 100);
  EXPECT_EQ(got.top, 100);
  // An id of the current file by its high half 0: the rectangle itself.
  btn_bounds(btn_make_id(0, btn_id_number(id)), "", &area, true, &got);
  EXPECT_EQ(display_test::str(got), display_test::str(area));
}

}  // namespace

namespace {

TEST_F(DrawTest, FieldsThatNameNothingDrawNothing) {
  const ButtonId ring = transparent_button();  // 10 x 8, rows 0 and 1
  ButtonRecord* locked = btn_lock_record(ring);
  ASSERT_NE(locked, nullptr);
  const ButtonRecord good = *locked;
  btn_unlock_record(ring, locked, false);
  struct Case {
    const char* what;
    ButtonRecord record;
  };
  std::vector<Case> cases;
  ButtonRecord r = *btn_builtin_record(6);
  r.source = 0;
  cases.push_back({"standard kind 0", r});
  r.source = 13;
  cases.push_back({"standard kind 13", r});
  r = *btn_builtin_record(12);
  r.source = 211;
  cases.push_back({"strip resource 211", r});
  r = *btn_builtin_record(12);
  r.height = 40;  // four rows of 40 lie past the 88-line bitmap
  r.states[2].row = 3;
  cases.push_back({"strip row past the bitmap", r});
  r = *btn_builtin_record(12);
  r.width = -24;
  cases.push_back({"negative strip width", r});
  r = good;
  r.states[2].row = 7;
  cases.push_back({"custom row past the picture", r});
  r = good;
  r.height = 0;
  cases.push_back({"custom height 0", r});
  r = good;
  r.width = 200;
  cases.push_back({"custom wider than its picture", r});
  for (const Case& c : cases) {
    Canvas canvas(40, 40, 0x00FF00);
    const win::RECT at{2, 2, 38, 38};
    btn_draw(canvas.dc, 1, &c.record, 0, "", 2, &at, nullptr, nullptr, 0);
    EXPECT_EQ(canvas.count(0x00FF00), 1600) << c.what;
  }
  // A label style the file does not hold: the file's button style.
  ButtonRecord labelled = good;
  labelled.states[2].flags |= BTN_LABEL_OWN;
  labelled.states[2].style = 999;
  Canvas a(80, 40, 0xFFFFFF), b(80, 40, 0xFFFFFF);
  const win::RECT at{2, 2, 78, 38};
  btn_draw(a.dc, 1, &labelled, BTN_DRAW_LABEL_ONLY, "Go", 2, &at, nullptr, nullptr, 0);
  labelled.states[2].style = static_cast<int16_t>(ts_button_style(1));
  btn_draw(b.dc, 1, &labelled, BTN_DRAW_LABEL_ONLY, "Go", 2, &at, nullptr, nullptr, 0);
  EXPECT_GT(a.count(0), 0) << "the label is drawn";
  EXPECT_EQ(display_test::differing(a, b), 0);
}

}  // namespace

namespace {

TEST_F(DrawTest, StripBitmapsFollowTheScreenDepth) {
  // The Up row's mark: navy from the 8-bit variant, maroon from the 4-bit one.
  struct Case {
    int bits;
    win::COLORREF mark;
  };
  for (const Case& c : {Case{32, 0x800000}, Case{8, 0x800000}, Case{4, 0x000080}}) {
    Canvas canvas(24, 22, 0xFFFFFF, c.bits);
    const win::RECT at{0, 0, 24, 22};
    btn_draw(canvas.dc, 1, btn_builtin_record(12), 0, "", 0, &at, nullptr, nullptr, 0);
    EXPECT_EQ(canvas.at(12, 11), c.mark) << c.bits << " bits";
  }
}

}  // namespace

namespace {

// Found by fuzzing: a record's size from a file sized the preview's
// offscreen surface (30000 x 30000 pixels).
TEST_F(DrawTest, AHugeButtonFromAFileIsNotDrawnAtFullSize) {
  ButtonRecord r = custom(30000, 30000);
  ButtonInfo i = info("huge", 1);
  const ButtonId id = btn_add_to_file(1, &r, &i);
  Canvas c(40, 40, 0x00FF00);
  const win::RECT at{0, 0, 40, 40};
  EXPECT_EQ(btn_draw_scaled(c.dc, id, "", 0, &at, false), 0);
  EXPECT_EQ(c.count(0x00FF00), 1600);
  // Nor is a strip of that size built.
  ButtonInfo big{};
  big.states[0].width = big.states[0].height = 30000;
  big.states[2].width = big.states[2].height = 30000;
  btn_build_images(&r, &big, 1, false, false, false, nullptr, 0, 0);
  EXPECT_EQ(r.source, 0);
  EXPECT_EQ(btn_count_states(&r, BTN_IMAGE_OWN), 0);
}

}  // namespace
