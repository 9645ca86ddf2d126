// A piece of display, erase and decision icons run by idle steps: after
// each step the icons entered and the presentation window's pixels, with
// bitmaps made by ImageMagick shown as it decodes them and a text drawn in
// a Liberation face.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "display/dib.h"
#include "display_test_util.h"
#include "engine/exerase.h"
#include "engine/exkernel.h"
#include "engine/exnodes.h"
#include "engine/exwind.h"
#include "text/ed.h"
#include "text/edpack.h"
#include "text/scroll.h"
#include "text/tstyle.h"

namespace {

using engine_test::EngineTest;
using engine_test::Picture;
using engine_test::Pixels;

const std::string kData = Q5_ENGINE_TEST_DATA;
// A COLORREF keeps red in its lowest byte, so red is recorded as 0x0000FF and read back from the
// window as 0xFF0000; green alone looks the same in both forms.
constexpr win::COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kYellow = 0x00FFFF;
// Window pixels are 0x00RRGGBB.
constexpr uint32_t kRedPx = 0xFF0000, kBluePx = 0x0000FF, kGreenPx = 0x00FF00, kYellowPx = 0xFFFF00,
                   kWhitePx = 0xFFFFFF;
// Recorded at the window's corner but expected elsewhere: the X and Y expressions stored in
// build() move the text to kTextCentre.
constexpr win::RECT kTextLayout{0, 0, 80, 30};
constexpr win::POINT kTextCentre{220, 30};
// Both bitmaps are 40 x 30, so they fill y 60 to 90, clear of the shapes above (ending at 40) and
// the cover below (starting at 120).
constexpr win::POINT kBitmap24{10, 60}, kBitmap8{70, 60};

// Global because the handler is a plain function with no fixture to reach; SetUp sets it back to 0
// for each test.
int decision_passes = 0;
// The decision icons of this piece: the first pass enters the first
// child, the next one lets the walk go on past the decision.
int decision_node(NodeMessage* m) {
  // The code is tested first, so messages other than NM_PASS do not use up the first pass. On the
  // second pass the counter is already 1 and nothing is entered.
  if (m->code == NM_PASS && decision_passes++ == 0)
    if (const uint32_t child = nd_first_child(m->icon)) ex_enter_child(m->icon, child, 0);
  return 0;
}

struct DisplayPieceTest : EngineTest {
  static void SetUpTestSuite() { ssb_min_height(); }
  NodeHandler kept = nullptr;
  int style = 0;
  IconId shapes = 0, text = 0, bitmaps = 0, eraser = 0, cover = 0, decision = 0, branch = 0, inner = 0;

  void SetUp() override {
    EngineTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    ASSERT_EQ(txtstyle_init(), 1);
    ASSERT_EQ(ts_open_table(1), 0);
    // The style has to exist before build(), since stored_text() writes its number into the text
    // it packs.
    style = ts_new_style(TS_KIND_DEFINED, 1);
    ts_set_font(style, 1, "Liberation Sans", 1);
    ts_set_size(style, 1, 14);
    decision_passes = 0;
    // The handler table outlives the test, so the previous handler is held here and put back in
    // TearDown.
    kept = ex_set_node_handler(ND_DECISION, decision_node);
    // A failed ASSERT inside build() returns from build() alone, but googletest then skips the
    // test body.
    build();
  }
  void TearDown() override {
    // What is shown goes first, while the piece's decision handler and the style table are still
    // in place.
    ex_erase_all();
    ex_set_node_handler(ND_DECISION, kept);
    ts_close_table(1);
    txtstyle_shutdown();
    EngineTest::TearDown();
  }

  // Builds a text with the editor, gives it the test's style and returns it packed; the caller
  // frees the block.
  win::HGLOBAL stored_text(const char* chars) {
    const win::RECT display{kTextLayout.left, kTextLayout.top, kTextLayout.right, ED_OPEN_HEIGHT};
    TextHandle t = ed_create(&display, &kTextLayout, 1, win::HWND{});
    ed_insert_text(t, chars, static_cast<int>(std::strlen(chars)));
    TextObject* r = static_cast<TextObject*>(win::GlobalLock(t));
    ed_lock_tables(r);
    // The runs are reached only between locking and unlocking the tables, and r itself only until
    // GlobalUnlock.
    r->runs[0].style = static_cast<int16_t>(style);
    ed_unlock_tables(r);
    win::GlobalUnlock(t);
    uint32_t size = 0;
    // The range from 0 to ED_MAX_TEXT takes in the whole text. It is packed before ed_destroy; the
    // size reported here is not used, as build() asks the block for it.
    win::HGLOBAL block = ed_pack_range(t, 0, ED_MAX_TEXT, 0, &size);
    ed_destroy(t);
    return block;
  }
  // A bitmap file's packed bitmap (header, colours, bits) in a block.
  static win::HGLOBAL bitmap_block(const std::string& name) {
    const std::vector<uint8_t> file = engine_test::read_bytes(kData + "/" + name);
    // 54 is the 14-byte file header plus a 40-byte info header; a usable file has colours or bits
    // after them.
    EXPECT_GT(file.size(), 54u);
    // Leaving out the 14-byte file header puts the info header first, as a packed DIB needs. The
    // caller frees the block.
    win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(file.size() - 14), MEM_MOVABLE);
    std::memcpy(mem_lock(h), file.data() + 14, file.size() - 14);
    mem_unlock(h);
    return h;
  }

  // The order of the add() calls is the order of the walk, which the test checks at its end. The
  // eraser needs the number of shapes, so shapes must be made before it.
  void build() {
    shapes = add(root(), ND_DISPLAY, "shapes");
    Picture().rect({10, 10, 60, 40}, kRed).rect({70, 10, 120, 40}, kBlue).store(shapes);

    text = add(root(), ND_DISPLAY, "text");
    {
      Picture p;
      win::HGLOBAL t = stored_text("Qq");
      const uint32_t size = mem_get_size(t);
      EXPECT_EQ(pig_record_text(&p.r.c, &kTextLayout, mem_lock(t), size), 0);
      mem_unlock(t);
      mem_free(t);
      p.store(text);
    }
    ASSERT_EQ(ex_store_icon_expr(text, 1044, "3", 0), 0);
    // 110 * 2 gives 220, which with the 30 below is kTextCentre; change them together, because
    // text_box() works out the expected place from that constant.
    ASSERT_EQ(ex_store_icon_expr(text, 1025, "110 * 2", 0), 0);
    ASSERT_EQ(ex_store_icon_expr(text, 1026, "30", 0), 0);

    bitmaps = add(root(), ND_DISPLAY, "bitmaps");
    {
      Picture p;
      pig_set_mode(&p.r.c, 4);
      for (auto [name, at] :
           {std::pair{"display_grad24.bmp", kBitmap24}, std::pair{"display_grad8.bmp", kBitmap8}}) {
        win::HGLOBAL bm = bitmap_block(name);
        // Source and destination are the same size, so nothing is scaled and expect_bitmap() can
        // compare pixel for pixel.
        const win::RECT src{0, 0, 40, 30}, dst{at.x, at.y, at.x + 40, at.y + 30};
        EXPECT_EQ(pig_record_bitmap(&p.r.c, bm, win::HGLOBAL(), &src, &dst), 0) << name;
        mem_free(bm);
      }
      p.store(bitmaps);
    }

    eraser = add(root(), ND_ERASE, "erase shapes");
    // The icon's number goes in low byte first, followed by two zero bytes: number 258 would give
    // 2, 1, 0, 0.
    const uint8_t list[4] = {static_cast<uint8_t>(nd_id_number(shapes)),
                             static_cast<uint8_t>(nd_id_number(shapes) >> 8), 0, 0};
    ASSERT_EQ(nd_put_block(eraser, 11, list, 4), 0);

    cover = add(root(), ND_DISPLAY, "cover");
    Picture().rect({10, 120, 60, 150}, kGreen).store(cover);
    nd_set_attr(cover, 0x2030001, 1);  // Erase Previous Content

    decision = add(root(), ND_DECISION, "decide");
    branch = add(decision, ND_MAP, "branch");
    inner = add(branch, ND_DISPLAY, "inner");
    Picture().rect({150, 120, 200, 150}, kYellow).store(inner);
  }

  std::vector<std::string> entered() const {
    std::vector<std::string> out;
    // The trace holds the whole run so far; only lines that begin with "enter " count.
    for (const std::string& line : trace)
      if (line.rfind("enter ", 0) == 0) out.push_back(line);
    return out;
  }
  std::string enter_line(IconId icon) const {
    return "enter " + std::to_string(nd_id_number(icon)) + " " + std::to_string(nd_icon_type(icon));
  }
  // One idle step: the kernel moves on, and what changed is drawn when the
  // engine has nothing more to do at once.
  void step() {
    ex_tick();
    // While the kernel is busy nothing is flushed, so changes from several ticks can appear
    // together.
    if (!ex_kernel_busy()) ex_flush_pending_update();
  }
  // Steps until the icon has been entered (and has done its work).
  void step_past(IconId icon) {
    const std::string line = enter_line(icon);
    // The limit ends the wait for an icon that is never reached; the caller's pixel checks then
    // tell. The trace is looked at before the ended test, so an icon entered in the last step
    // still counts.
    for (int i = 0; i < 50; ++i) {
      step();
      const auto e = entered();
      if (std::find(e.begin(), e.end(), line) != e.end()) break;
      if (ex_kernel_ended()) return;
    }
    // Entered in one step, its node runs in the next.
    while (ex_current_icon() == icon && !ex_kernel_ended()) {
      step();
      // Stopping here lets the caller look at this icon's work before the walk goes on to the
      // next.
      if (ex_kernel_state() == EXK_ADVANCE || ex_kernel_state() == EXK_DONE) break;
    }
  }

  static bool box_is(const Pixels& p, win::RECT r, uint32_t colour) {
    // Samples every third pixel: for the red box x runs 10, 13 to 58 and y 10 to 37. The last
    // pixel, (59, 39), would be missed, so it is checked separately.
    for (int y = r.top; y < r.bottom; y += 3)
      for (int x = r.left; x < r.right; x += 3)
        if (p.at(x, y) != colour) return false;
    return p.at(r.right - 1, r.bottom - 1) == colour;
  }
  static void expect_bitmap(const Pixels& p, win::POINT at, const std::string& ppm) {
    const Pixels want = engine_test::read_ppm(kData + "/" + ppm);
    ASSERT_EQ(want.w, 40);
    int differ = 0;
    // Differences are counted and reported once, so a misplaced bitmap gives one failure and not
    // up to 1200.
    for (int y = 0; y < want.h; ++y)
      for (int x = 0; x < want.w; ++x) differ += p.at(at.x + x, at.y + y) != want.at(x, y);
    EXPECT_EQ(differ, 0) << ppm;
  }
  // The text's box: its layout rectangle centred on the X and Y values.
  static win::RECT text_box() {
    const int w = kTextLayout.right - kTextLayout.left, h = kTextLayout.bottom - kTextLayout.top;
    // With an 80 x 30 layout centred on (220, 30) this is {180, 15, 260, 45}. The right edge is
    // the left plus w, which keeps the full width even if w is odd.
    return {kTextCentre.x - w / 2, kTextCentre.y - h / 2, kTextCentre.x - w / 2 + w,
            kTextCentre.y - h / 2 + h};
  }
  static int ink_in(const Pixels& p, win::RECT r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += p.at(x, y) != kWhitePx;
    return n;
  }
};

// Each step_past() goes on from where the last one stopped, so the checks depend on the order of
// the piece.
TEST_F(DisplayPieceTest, StepsShowEraseAndEraseAutomatically) {
  start();
  const win::RECT red{10, 10, 60, 40}, blue{70, 10, 120, 40}, green{10, 120, 60, 150},
      yellow{150, 120, 200, 150};

  step_past(shapes);
  Pixels p = engine_test::stage_pixels(stage);
  EXPECT_TRUE(box_is(p, red, kRedPx));
  EXPECT_TRUE(box_is(p, blue, kBluePx));
  // The middle of the ten-pixel gap between the two shapes.
  EXPECT_EQ(p.at(65, 25), kWhitePx);

  step_past(text);
  p = engine_test::stage_pixels(stage);
  const win::RECT box = text_box();
  EXPECT_GT(ink_in(p, box), 20) << "the text's glyphs";
  EXPECT_EQ(ink_in(p, {box.right, box.top, box.right + 20, box.bottom}), 0);
  // The shapes start at 10, so ink in this corner could only come from text drawn where it was
  // recorded.
  EXPECT_EQ(ink_in(p, {0, 0, 1, 1}) + ink_in(p, {kTextLayout.left, kTextLayout.top, 5, 5}), 0)
      << "not at the text's recorded place";

  step_past(bitmaps);
  p = engine_test::stage_pixels(stage);
  expect_bitmap(p, kBitmap24, "display_grad24.ppm");
  expect_bitmap(p, kBitmap8, "display_grad8.ppm");
  {
    // This picture is written by the disabled test below, which stops at the same point, after the
    // bitmaps; it hides the fixture's handler of the same name.
    const Pixels kept = engine_test::read_png(kData + "/display_window.png");
    // The sizes must agree first, because the loop indexes both pictures by the length of one.
    ASSERT_EQ(kept.w, p.w) << "tests/engine/data/display_window.png";
    ASSERT_EQ(kept.h, p.h);
    int differ = 0;
    for (size_t i = 0; i < p.rgb.size(); ++i) differ += p.rgb[i] != kept.rgb[i];
    EXPECT_EQ(differ, 0) << "the whole window";
  }

  step_past(eraser);
  p = engine_test::stage_pixels(stage);
  EXPECT_TRUE(ex_update_pending()) << "an erase appears with the next flush";
  EXPECT_EQ(p.at(30, 25), kRedPx);
  expect_bitmap(p, kBitmap24, "display_grad24.ppm");

  step_past(cover);
  p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(30, 25), kWhitePx) << "the erased shapes";
  EXPECT_EQ(p.at(90, 25), kWhitePx);
  EXPECT_TRUE(box_is(p, green, kGreenPx));
  EXPECT_EQ(p.at(kBitmap24.x + 5, kBitmap24.y + 5), kWhitePx) << "previous content of layer 0 erased";
  EXPECT_EQ(p.at(kBitmap8.x + 5, kBitmap8.y + 5), kWhitePx);
  EXPECT_GT(ink_in(p, box), 20) << "the text of layer 3 stays";

  // Passes through the decision and its branch on the way, by the handler's first pass.
  step_past(inner);
  p = engine_test::stage_pixels(stage);
  EXPECT_TRUE(box_is(p, yellow, kYellowPx));

  for (int i = 0; i < 50 && !ex_kernel_ended(); ++i) step();
  ex_flush_pending_update();
  p = engine_test::stage_pixels(stage);
  EXPECT_TRUE(ex_kernel_ended());
  EXPECT_EQ(p.at(175, 135), kWhitePx) << "the decision's branch erased as the walk left it";
  EXPECT_TRUE(box_is(p, green, kGreenPx)) << "shown outside the decision";
  // The full list is compared, so an icon entered twice or out of order fails too.
  EXPECT_EQ(entered(),
            (std::vector<std::string>{enter_line(root()), enter_line(shapes), enter_line(text),
                                      enter_line(bitmaps), enter_line(eraser), enter_line(cover),
                                      enter_line(decision), enter_line(branch), enter_line(inner)}));
}

// Writes the kept whole-window picture again after the piece changed, and
// the display fuzzer's seeds (the fixture's pictures behind positioning
// tags): run with --gtest_also_run_disabled_tests.
TEST_F(DisplayPieceTest, DISABLED_WriteWindowPicture) {
  const std::string seeds = kData + "/../../../fuzz/corpus/display_fuzz/";
  int n = 0;
  for (IconId icon : {shapes, text, bitmaps, cover}) {
    const RecordId record = nd_graphics_record(icon);
    win::HGLOBAL h = rm_get_record(record);
    ASSERT_TRUE(h);
    // On a line between (0, 0) and (200, 100), then the picture.
    std::vector<uint8_t> seed = {
        static_cast<uint8_t>(n % 2 ? 3 : 0x0C), 3, 8, 0, 0, 0, 0, 200, 0, 100, 0, 0xFF};
    const auto* p = static_cast<const uint8_t*>(mem_lock(h));
    // The bytes are copied while the block is locked, before the record is released.
    seed.insert(seed.end(), p, p + mem_get_size(h));
    mem_unlock(h);
    rm_release_record(record, 0);
    std::ofstream out(seeds + "seed" + std::to_string(n++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  }
  start();
  step_past(shapes);
  step_past(text);
  step_past(bitmaps);
  ASSERT_TRUE(win::test::save_window_png(stage, (kData + "/display_window.png").c_str()));
}

}  // namespace
