// Standard button looks, pixel by pixel: maps worked out by hand from the
// drawing rules of each look and state, the colour roles, the native
// buttons' choice of look, and labels.
#include "button_test_util.h"
#include "display/btnwin.h"
#include "display_test_util.h"
#include "store/ndattr.h"

namespace {

using button_test::ButtonTest;
using display_test::Canvas;

// Draws standard buttons into small canvases and compares the pixels with maps written as text.
// draw() fills a canvas with the ground colour, calls one of the three look functions over its
// whole area and passes it to map_of, which writes one letter per pixel; rows() puts the expected
// lines into the same form. The ground colour is one the looks do not use, so an r marks a pixel
// that was left unpainted. Two tests change the system colour or the reported system version and
// put it back before they end.
constexpr win::COLORREF kGround = 0x0000FF;

// '.' white, '#' black, 'f' face grey, 's' shadow grey, 'g' disabled grey,
// 'r' the untouched ground.
std::string map_of(const Canvas& c) {
  // Each row ends in a newline, so pixel (x, y) stands at y * (w + 1) + x. The substr calls below
  // rely on this: in a 13-pixel-wide map, row 3 starts at 3 * 14 = 42.
  std::string s;
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) {
      // Values are 0x00BBGGRR, so the ground 0x0000FF is red. The shadow 0x808080 and the disabled
      // grey 0x7F7F7F differ by one step and must match exactly; a colour outside the list becomes
      // a question mark and fails the comparison.
      const win::COLORREF p = c.at(x, y);
      s += p == 0xFFFFFF   ? '.'
           : p == 0        ? '#'
           : p == 0xC0C0C0 ? 'f'
           : p == 0x808080 ? 's'
           : p == 0x7F7F7F ? 'g'
           : p == kGround  ? 'r'
                           : '?';
    }
    s += '\n';
  }
  return s;
}
// Ends the last line with a newline too, as map_of does; without it equal pictures would compare
// unequal.
std::string rows(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\n";
  return s;
}

using Draw = void (*)(win::HDC, int, const win::RECT*, bool, int, int);
std::string draw(Draw f, int w, int h, int state, int style, bool default_look = false, int std_font = 0) {
  Canvas c(w, h, kGround);
  const win::RECT r{0, 0, w, h};
  f(c.dc, state, &r, default_look, style, std_font);
  return map_of(c);
}

TEST_F(ButtonTest, Windows31PushButtonUpHasUnpaintedCornersAndTwoPixelBevels) {
  // In 10 x 8 the frame takes one pixel and the bevel two on every side, which leaves a face of 4
  // x 2. Light and shadow meet on a diagonal at the top right and bottom left, so the shadow is
  // one pixel wide in row 1 and two in row 2.
  EXPECT_EQ(draw(btn_draw_win31, 10, 8, 0, 1), rows({
                                                   "r########r",
                                                   "#.......s#",
                                                   "#......ss#",
                                                   "#..ffffss#",
                                                   "#..ffffss#",
                                                   "#.sssssss#",
                                                   "#ssssssss#",
                                                   "r########r",
                                               }));
  // Down: a shadow line along the top and left, the face below and right.
  EXPECT_EQ(draw(btn_draw_win31, 10, 8, 2, 1), rows({
                                                   "r########r",
                                                   "#ssssssss#",
                                                   "#sfffffff#",
                                                   "#sfffffff#",
                                                   "#sfffffff#",
                                                   "#sfffffff#",
                                                   "#sfffffff#",
                                                   "r########r",
                                               }));
  // The dialog variant: a full outline through (R, B), so its right and
  // bottom lines fall just outside, and one-pixel bevels.
  EXPECT_EQ(draw(btn_draw_win31, 8, 6, 0, 1, false, 1), rows({
                                                            "########",
                                                            "#......s",
                                                            "#.ffffrs",
                                                            "#.ffffrs",
                                                            "#.rrrrrs",
                                                            "#ssssssr",
                                                        }));
}

// Up has its light edge at the top and left, and black with shadow inside it at the bottom and
// right. Pressing swaps the sides: black and shadow move to the top and left.
TEST_F(ButtonTest, WindowsPushButtonBevelsUpAndDown) {
  EXPECT_EQ(draw(btn_draw_win, 8, 6, 0, 3), rows({
                                                ".......#",
                                                ".fffffs#",
                                                ".fffffs#",
                                                ".fffffs#",
                                                ".ssssss#",
                                                "########",
                                            }));
  // State 6 is Down Checked; a push button draws it pressed.
  EXPECT_EQ(draw(btn_draw_win, 8, 6, 6, 3), rows({
                                                "#######.",
                                                "#sssssf.",
                                                "#sfffff.",
                                                "#sfffff.",
                                                "#ffffff.",
                                                "........",
                                            }));
  // The default look is a black outline around the same button.
  const std::string ring = draw(btn_draw_win, 10, 8, 0, 3, true);
  EXPECT_EQ(ring.substr(0, 11), "##########\n");
  // Rows are 11 characters here, so this is row 1: the outline, the 8-pixel button inside it, and
  // the outline again. The two black pixels at the end are the button's own right edge and the
  // outline.
  EXPECT_EQ(ring.substr(11, 11), "#.......##\n");
}

TEST_F(ButtonTest, WindowsCheckBoxCheckedInEveryCheckedState) {
  // Kept in one string because states 4 and 5 must give exactly the same picture.
  const std::string checked = rows({
      "ssssssssssss.",
      "s##########f.",
      "s#.........f.",
      "s#.......#.f.",
      "s#......##.f.",
      "s#.#...###.f.",
      "s#.##.###..f.",
      "s#.#####...f.",
      "s#..###....f.",
      "s#...#.....f.",
      "s#.........f.",
      "sfffffffffff.",
      ".............",
  });
  EXPECT_EQ(draw(btn_draw_win, 13, 13, 4, 4), checked);
  EXPECT_EQ(draw(btn_draw_win, 13, 13, 5, 4), checked) << "Over Checked shows the box checked";
  // Pressed: the inside takes the face colour.
  const std::string down = draw(btn_draw_win, 13, 13, 2, 4);
  // Row 2 of an unchecked box: columns 2 to 10 are the inside in the face colour, and the f in
  // column 11 belongs to the frame.
  EXPECT_EQ(down.substr(2 * 14, 14), "s#ffffffffff.\n");
}

TEST_F(ButtonTest, MacintoshRadioButtonDiscs) {
  // The corners keep the ground because just the discs are painted. The dot covers columns and
  // rows 3 to 8, six pixels centred in twelve.
  EXPECT_EQ(draw(btn_draw_mac, 12, 12, 4, 10), rows({
                                                   "rrrr####rrrr",
                                                   "rr##....##rr",
                                                   "r#........#r",
                                                   "r#..####..#r",
                                                   "#..######..#",
                                                   "#..######..#",
                                                   "#..######..#",
                                                   "#..######..#",
                                                   "r#..####..#r",
                                                   "r#........#r",
                                                   "rr##....##rr",
                                                   "rrrr####rrrr",
                                               }));
  // Disabled: the same discs in grey.
  const std::string grey = draw(btn_draw_mac, 12, 12, 7, 10);
  EXPECT_EQ(grey.substr(0, 13), "rrrrggggrrrr\n");
  // Row 4 at 13 characters a row: outline and dot turn to the disabled grey while the white
  // between them stays.
  EXPECT_EQ(grey.substr(4 * 13, 13), "g..gggggg..g\n");
}

TEST_F(ButtonTest, MacintoshCheckBoxCrossesItsBox) {
  // The cross joins the corners of the frame: row i is black at columns i and 11 - i, so the arms
  // meet side by side at columns 5 and 6 in rows 5 and 6.
  EXPECT_EQ(draw(btn_draw_mac, 12, 12, 4, 9), rows({
                                                  "############",
                                                  "##........##",
                                                  "#.#......#.#",
                                                  "#..#....#..#",
                                                  "#...#..#...#",
                                                  "#....##....#",
                                                  "#....##....#",
                                                  "#...#..#...#",
                                                  "#..#....#..#",
                                                  "#.#......#.#",
                                                  "##........##",
                                                  "############",
                                              }));
}

TEST_F(ButtonTest, Windows31CheckBoxAndRadioButton) {
  // Checked: a cross of 2 x 2 blocks in the window-text colour.
  const std::string box = draw(btn_draw_win31, 13, 13, 4, 7);
  // Row 3 is the top of the cross, with its blocks at columns 3 to 4 and 8 to 9.
  EXPECT_EQ(box.substr(3 * 14, 14), "s#.##...##.f.\n") << box;
  EXPECT_EQ(box.substr(0, 14), "ssssssssssssf\n") << "shadow row, then the face left in the corner";
  // Disabled checked: the highlight copy one pixel right and down under the shadow one.
  const std::string off = draw(btn_draw_win31, 13, 13, 7, 7);
  // The highlight copy starts one row lower than the shadow cross, so row 3 shows shadow alone on
  // the face colour.
  EXPECT_EQ(off.substr(3 * 14, 14), "s#fssfffssff.\n");
  // Here the shadow covers columns 4 to 8 and the shifted highlight shows past it at columns 9 and
  // 10. Drawn in the opposite order, the highlight would cover part of the shadow.
  EXPECT_EQ(off.substr(5 * 14, 14), "s#ffsssss..f.\n") << off;
  // Radio, checked: the centre dot in the window-text colour.
  const std::string radio = draw(btn_draw_win31, 13, 13, 4, 8);
  // Column 6 of row 6 is the exact centre of the 13 x 13 square.
  EXPECT_EQ(radio[6 * 14 + 6], '#');
  EXPECT_EQ(radio[6 * 14 + 3], 's') << "the dot's shadow arms";
  EXPECT_EQ(radio[0 * 14 + 4], 's');
  EXPECT_EQ(radio[12 * 14 + 4], '.') << "highlight row under the circle";
}

TEST_F(ButtonTest, ColourRolesFollowStandardAppearance) {
  // The attribute that switches the colour source is stored in a file, so one has to be open.
  piece(1, "a.q5");
  const int idx[] = {win::COLOR_BTNFACE};
  const win::COLORREF blue[] = {0xFF0000}, grey[] = {0xC0C0C0};
  win::SetSysColors(1, idx, blue);
  const std::string fixed = draw(btn_draw_win, 8, 6, 0, 3);
  // The attribute is not set yet, so the face stays grey although the system's button face is now
  // blue.
  EXPECT_EQ(fixed.substr(9, 9), ".fffffs#\n") << "the fixed colours whatever the scheme";
  nd_set_attr(nd_make_id(1, 1), BTN_STANDARD_APPEARANCE_ATTR, 1);
  BtnColors c;
  // Asks for the colour roles directly, so the check does not depend on any look's drawing.
  btn_system_colors(nullptr, &c);
  EXPECT_EQ(c.face, 0xFF0000u);
  // The system colour outlives the test, so grey is put back. The checks above are EXPECTs, which
  // do not leave the function, so this line is reached even after a failure.
  win::SetSysColors(1, idx, grey);
}

TEST_F(ButtonTest, NativeButtonsFollowTheShell) {
  ButtonRecord r{};
  r.flags = BTN_STANDARD;
  OsVersion old{}, v4{};
  v4.nt = 1;
  v4.major = 4;
  // The three numbers are the styles expected for sources 6, 11 and 12. With the zeroed version
  // they become 1, 7 and 8, the styles drawn by btn_draw_win31 above; with NT 4 they become 3, 4
  // and 5, those of btn_draw_win.
  for (auto [version, push, box, radio] : {std::tuple{&old, 1, 7, 8}, std::tuple{&v4, 3, 4, 5}}) {
    ut_os_version_set_for_test(version);
    r.source = 6;
    EXPECT_EQ(btn_drawing_style(&r), push);
    r.source = 11;
    EXPECT_EQ(btn_drawing_style(&r), box);
    r.source = 12;
    EXPECT_EQ(btn_drawing_style(&r), radio);
  }
  // Removes the override, so later tests see the real version again.
  ut_os_version_set_for_test(nullptr);
  r.source = 9;
  // Source 9 names a fixed look and is returned unchanged.
  EXPECT_EQ(btn_drawing_style(&r), 9);
}

TEST_F(ButtonTest, NarrowPushButtonsStillDraw) {
  for (int w : {0, 1, 2, 3}) {
    Canvas c(6, 6, kGround);
    // The rectangle starts at (1, 1) in a canvas of 36 ground pixels, so a count below 36 means
    // that something was painted. Width 0 makes its left and right sides equal.
    const win::RECT r{1, 1, 1 + w, 5};
    btn_draw_win31(c.dc, 0, &r, false, 1, 0);
    EXPECT_LT(c.count(kGround), 36) << "the frame lines are drawn at width " << w;
    if (w == 3) {
      EXPECT_EQ(c.at(1, 2), 0u) << "the left frame line";
      EXPECT_EQ(c.at(1, 1), kGround) << "the corner stays unpainted";
    }
    // These calls have no expectation of their own; they have to come back from rectangles too
    // narrow for their insets. The Macintosh default look puts its outline four pixels in, so at
    // width 3 the left side would be at 5 and the right at 0. They come last because they paint
    // over the pixels checked above.
    btn_draw_win(c.dc, 0, &r, true, 3, 0);
    btn_draw_mac(c.dc, 2, &r, true, 2, 0);
  }
}

TEST_F(ButtonTest, MacintoshPushButtonPressedIsFilledBlack) {
  // The points are read at half height, away from the rounded corners. From the left the default
  // look gives the ring at columns 0 and 2, a gap of ground at 3 and the button's outline at 4.
  Canvas up(40, 24, kGround), down(40, 24, kGround);
  const win::RECT r{0, 0, 40, 24};
  btn_draw_mac(up.dc, 0, &r, true, 2, 0);
  btn_draw_mac(down.dc, 2, &r, false, 2, 0);
  EXPECT_EQ(up.at(20, 12), 0xFFFFFFu);
  EXPECT_EQ(up.at(4, 12), 0u) << "the inner outline four pixels in";
  EXPECT_EQ(up.at(0, 12), 0u) << "the default ring";
  EXPECT_EQ(up.at(2, 12), 0u);
  EXPECT_EQ(up.at(3, 12), kGround);
  EXPECT_EQ(down.at(20, 12), 0u);
  EXPECT_EQ(down.at(0, 12), kGround) << "no ring without the default look";
}

}  // namespace
