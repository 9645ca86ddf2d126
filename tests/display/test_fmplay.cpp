// Playing frame movies: the frames applied for each move of the current
// frame, the changed area, drawing an imported bitmap sequence into a
// window over a background in the four display modes (forward, after a
// jump back and around the loop), printing a frame, and stored movies that
// do not fit their records.
#include <gtest/gtest.h>

#include <deque>

#include "display/color_w.h"
#include "display/fmplay.h"
#include "engine/xv.h"
#include "fm_test_util.h"
#include "win/user_testing.h"

namespace {

using namespace fm_test;

// There is no wrap here: the largest movie has ten frames, whose last square covers columns 9 to
// 11 of 16. The last argument changes with the frame too, so a wrong frame shows by its grey
// values as well as by its place.
TestMovie squares(int count, int w = 16, int h = 8) {
  TestMovie m;
  m.width = w;
  m.height = h;
  for (int i = 0; i < count; ++i)
    m.frames.push_back(square_frame(w, h, i, 2, 3, 200, static_cast<uint8_t>(10 + i)));
  return m;
}

// The fixture gives each test a bare popup window of 100 x 80 pixels, its device context and one
// FmPlay. The player keeps the last applied frame between draws, so the order of the calls of show
// matters within a test.
class FmPlayTest : public FmPiece {
 protected:
  void SetUp() override {
    win::test::reset_user();
    // The depth is set before the window and its context exist. A derived fixture must therefore
    // change bits_ before it calls this SetUp.
    ASSERT_TRUE(win::test::set_display(bits_));
    FmPiece::SetUp();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "FmStage";
    win::RegisterClassA(&wc);
    window_ = win::CreateWindowExA(0, "FmStage", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, kW, kH,
                                   win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    ASSERT_TRUE(window_);
    dc_ = win::GetDC(window_);
    ex_clear_problem_flags();
    win::test::clear_message_boxes();
  }
  void TearDown() override {
    // The player is stopped first, while the context and the store it was started with are still
    // there. This also runs for tests that have stopped it already.
    fm_stop(&play_);
    win::ReleaseDC(window_, dc_);
    win::DestroyWindow(window_);
    FmPiece::TearDown();
    win::test::reset_user();
  }
  static constexpr int kW = 100, kH = 80;
  static constexpr int kX = 10, kY = 12;
  // Stripes 3 pixels wide repeat every 15 columns. Because the ground varies, a pixel that should
  // be transparent can't be right by chance over a whole frame.
  static win::COLORREF stripe(int x) {
    static const win::COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0x000000};
    return colours[(x / 3) % 5];
  }
  // A COLORREF has red in the low byte, while the window's pixels have it in the high one:
  // 0x0000FF becomes 0xFF0000.
  static uint32_t rgb(win::COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }
  void background() {
    for (int x = 0; x < kW; ++x) {
      win::RECT r{x, 0, x + 1, kH};
      win::HBRUSH b = win::CreateSolidBrush(stripe(x));
      win::FillRect(dc_, &r, b);
      win::DeleteObject(b);
    }
  }
  std::vector<uint32_t> pixels() {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(win::test::window_pixels(window_, &px, &w, &h));
    EXPECT_EQ(w, kW);
    return px;
  }
  // Shows frame n over a fresh background; the window's pixels.
  std::vector<uint32_t> show(IconId icon, int n) {
    // Painting the ground again removes the previous frame, so parts left undrawn show stripes.
    // Clearing the list of applied frames, but not the player's position, leaves exactly the
    // frames that this draw had to apply.
    background();
    play_.current = n;
    play_.applied.clear();
    fm_draw(icon, &play_, dc_, 1);
    return pixels();
  }
  // The player is overwritten with a new one, so a test that already has a movie open calls
  // fm_stop first. The result is that of fm_start: 1 when the movie can play, 0 when it was
  // refused.
  int start(IconId icon, int w, int h) {
    play_ = FmPlay{};
    play_.rect = win::RECT{kX, kY, kX + w, kY + h};
    return fm_start(icon, &play_, dc_, win::HPALETTE());
  }
  // The grey-ramp frames' pixels as 0xRRGGBB rows from the top.
  static std::vector<uint32_t> ramp_pixels(const Frame& f, int w, int h) {
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Stored rows run from the bottom up, the result from the top down. A ramp index is its
        // own grey level, so 200 becomes 0xC8C8C8.
        const uint8_t v = f.bits[stride(w) * static_cast<size_t>(h - 1 - y) + x];
        out.push_back(static_cast<uint32_t>(v) * 0x010101u);
      }
    return out;
  }
  bool shows(const std::vector<uint32_t>& window, const std::vector<uint32_t>& frame, int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (window[static_cast<size_t>(kY + y) * kW + kX + x] != frame[static_cast<size_t>(y) * w + x])
          return false;
    return true;
  }
  int bits_ = 32;  // of the display
  win::HWND window_{};
  win::HDC dc_{};
  FmPlay play_;
};

TEST_F(FmPlayTest, OnlyTheFramesBetweenTheLastAppliedAndTheCurrentAreApplied) {
  TestMovie m = squares(10);
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon), 0);
  ASSERT_EQ(start(icon, 16, 8), 1);
  struct Step {
    int frame;
    std::vector<int> applied;
  };
  // Each step goes on from where the one before it ended. From 5 back to 3 the player applies 6 to
  // 9, then the loop frame 10, which gives the picture of frame 0, and then 1 to 3; frame 0 itself
  // is not applied again.
  const Step steps[] = {
      {3, {0, 1, 2, 3}},
      {5, {4, 5}},
      {3, {6, 7, 8, 9, 10, 1, 2, 3}},  // back: forward around the loop
      {3, {}},
      {9, {4, 5, 6, 7, 8, 9}},
      {0, {10}},  // the loop frame alone
      {2, {1, 2}},
      {7, {3, 4, 5, 6, 7}},
      {2, {8, 9, 10, 1, 2}},  // back: forward around the loop
  };
  for (const Step& s : steps) {
    const auto px = show(icon, s.frame);
    EXPECT_EQ(play_.applied, s.applied) << "frame " << s.frame;
    EXPECT_TRUE(shows(px, ramp_pixels(m.frames[static_cast<size_t>(s.frame)], 16, 8), 16, 8)) << s.frame;
  }
  EXPECT_TRUE(win::test::message_boxes().empty());

  // Without a loop frame, going back starts again from the first.
  TestMovie n = squares(10);
  // The importer refuses a loop frame, so the movie is coded against previous frames but has no
  // way round from the last to the first.
  n.clear_loop = true;
  IconId open = 0;
  ASSERT_EQ(import(n, &open), 0);
  EXPECT_EQ(le_get16(&movie_record(open)[20]), 0);
  fm_stop(&play_);
  ASSERT_EQ(start(open, 16, 8), 1);
  show(open, 5);
  const auto px = show(open, 3);
  // Frame 3 lies before frame 5 and only frame 0 stands alone, so the range has to begin there.
  EXPECT_EQ(play_.applied, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(shows(px, ramp_pixels(n.frames[3], 16, 8), 16, 8));
}

TEST_F(FmPlayTest, KeyFramesStartTheRangeAndTheChangedAreaIsTheUnion) {
  TestMovie m = squares(6);
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon, 0, 0, 1), 0);
  ASSERT_EQ(start(icon, 16, 8), 1);
  show(icon, 5);
  // Each frame of a plain movie is a key frame, so a jump in either direction applies the target
  // and nothing else.
  EXPECT_EQ(play_.applied, std::vector<int>{5});
  show(icon, 3);
  EXPECT_EQ(play_.applied, std::vector<int>{3});

  TestMovie d = squares(6);
  IconId delta = 0;
  ASSERT_EQ(import(d, &delta), 0);
  fm_stop(&play_);
  ASSERT_EQ(start(delta, 16, 8), 1);
  show(delta, 2);
  // Only the target is set here. fm_changed_rect reports what the next draw would change and
  // applies nothing itself.
  play_.current = 4;
  win::RECT changed{};
  fm_changed_rect(&play_, &changed);
  // Frames 3 and 4 move the square from x 2 to x 4 (3 wide, rows 2-4).
  EXPECT_EQ(changed.left, 2);
  EXPECT_EQ(changed.right, 7);
  EXPECT_EQ(changed.top, 2);
  EXPECT_EQ(changed.bottom, 5);
  // The target is the frame already applied, so the area is empty. This also shows that the call
  // above did not move the player on to frame 4.
  play_.current = 2;
  fm_changed_rect(&play_, &changed);
  EXPECT_TRUE(changed.left == 0 && changed.right == 0) << "nothing to apply";
}

TEST_F(FmPlayTest, WithoutTheWholeFlagOnlyThePendingAreaIsDrawn) {
  TestMovie m = squares(2);
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon), 0);
  ASSERT_EQ(start(icon, 16, 8), 1);
  background();
  const auto before = pixels();
  // The clip is undone before the pixels are compared, so it limits this one draw and no later
  // one.
  const int saved = win::SaveDC(dc_);
  // The pending area is a box of 5 x 4 pixels inside the frame: columns 14 to 18 and rows 14 to 17
  // of the window.
  win::IntersectClipRect(dc_, kX + 4, kY + 2, kX + 9, kY + 6);
  play_.current = 1;
  fm_draw(icon, &play_, dc_, 0);
  win::RestoreDC(dc_, saved);
  const auto after = pixels();
  const auto frame = ramp_pixels(m.frames[1], 16, 8);
  int changed_outside = 0, wrong_inside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y) * kW + x;
      // Inside the box each pixel must be that of frame 1; everywhere else, the rest of the
      // frame's own rectangle included, the stripes must be untouched.
      if (x >= kX + 4 && x < kX + 9 && y >= kY + 2 && y < kY + 6)
        wrong_inside += after[i] != frame[static_cast<size_t>(y - kY) * 16 + (x - kX)];
      else
        changed_outside += after[i] != before[i];
    }
  EXPECT_EQ(wrong_inside, 0);
  EXPECT_EQ(changed_outside, 0);
}

TEST_F(FmPlayTest, OpaqueMoviesNeedNoMaskAndTransparentOnesDo) {
  TestMovie m = squares(2);
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon), 0);
  ASSERT_EQ(start(icon, 16, 8), 1);
  EXPECT_FALSE(play_.mask);
  EXPECT_TRUE(play_.mask_cache.empty());
  EXPECT_FALSE(play_.image_cache.empty());
  // The mode is read from the icon when the movie starts, so the change takes effect with the next
  // start.
  nd_set_attr(icon, FM_ATTR_MODE, FM_MODE_TRANSPARENT);
  fm_stop(&play_);
  ASSERT_EQ(start(icon, 16, 8), 1);
  EXPECT_TRUE(play_.mask);
  EXPECT_FALSE(play_.mask_cache.empty());
  // Here the mode is changed in the running player, and rebuilding the caches is enough without a
  // new start.
  play_.mode = FM_MODE_OPAQUE;
  ASSERT_EQ(fm_build_caches(&play_, win::HPALETTE()), 1);
  EXPECT_FALSE(play_.mask) << "switching to opaque drops the mask";
}

// The imported bitmap sequence, played in each display mode over stripes.
struct SequenceCase {
  const char* what;
  // The raw flag is for the test itself, which then decodes the frames before the import. The
  // other four are handed to the import.
  int matte, plain, raw, mode, black;
};

// GoogleTest finds this function by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.what;
}

class FmSequence : public FmPlayTest, public ::testing::WithParamInterface<SequenceCase> {};

// Border-connected white (4-neighbours) of a frame: the matte's transparent part.
std::vector<bool> outside_white(const std::vector<uint32_t>& px, int w, int h) {
  std::vector<bool> out(px.size(), false);
  std::deque<std::pair<int, int>> todo;
  // A pixel is marked when it is queued, not when it is taken out, so none enters the queue twice.
  // The corners, which both border loops visit, are dropped here the second time.
  auto push = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const size_t i = static_cast<size_t>(y) * w + x;
    if (out[i] || px[i] != 0xFFFFFF) return;
    out[i] = true;
    todo.emplace_back(x, y);
  };
  // The search starts from white pixels on the four edges and spreads sideways, up and down. White
  // enclosed by other colours, even if it touches the outside at a corner, is not reached.
  for (int x = 0; x < w; ++x) push(x, 0), push(x, h - 1);
  for (int y = 0; y < h; ++y) push(0, y), push(w - 1, y);
  while (!todo.empty()) {
    auto [x, y] = todo.front();
    todo.pop_front();
    push(x + 1, y), push(x - 1, y), push(x, y + 1), push(x, y - 1);
  }
  return out;
}

TEST_P(FmSequence, EveryFrameShowsItsSourceCompositedAsTheModeSays) {
  const SequenceCase c = GetParam();
  TestMovie m;
  std::vector<std::vector<uint32_t>> sources;
  int w = 0, h = 0;
  for (int i = 0; i < 6; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%02d", i);
    Frame f;
    // Each frame comes twice: the bitmap goes through the import, and the PPM of the same name
    // gives the expected pixels, so the comparison does not depend on the bitmap code.
    ASSERT_TRUE(read_bmp(fixture(std::string(name) + ".bmp"), &m, &f)) << name;
    ASSERT_TRUE(f.coded) << "ImageMagick writes run-length frames";
    if (c.raw) {
      // The picture starts as zeros because run-length data may skip pixels, which then keep what
      // was there.
      Bytes pic(stride(m.width) * static_cast<size_t>(m.height), 0);
      DibHeader dh{40, m.width, m.height, 1, 8, DIB_RLE8, 0, 0, 0, 256, 0};
      ASSERT_EQ(dib_rle_decode(f.bits.data(), static_cast<uint32_t>(f.bits.size()), pic.data(),
                               static_cast<uint32_t>(pic.size()), &dh),
                1);
      f.bits = pic;
      f.coded = false;
    }
    m.frames.push_back(f);
    sources.push_back(read_ppm(fixture(std::string(name) + ".ppm"), &w, &h));
  }
  ASSERT_EQ(w, m.width);
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon, c.matte, c.black, c.plain, c.mode), 0);
  // A plain movie has no loop frame, so its record says 0.
  EXPECT_EQ(le_get16(&movie_record(icon)[20]), c.plain ? 0 : 1);
  ASSERT_EQ(start(icon, w, h), 1);
  // Black and white read the same in either byte order, so this COLORREF can be compared with the
  // 0xRRGGBB source pixels.
  const win::COLORREF key = c.black ? 0x000000 : 0xFFFFFF;
  // The order covers playing forward from 0 to 5, a jump back from 5 to 2, and the step from 5 to
  // 0 round the loop.
  for (const int n : {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 0, 1, 2}) {
    const auto px = show(icon, n);
    const auto& src = sources[static_cast<size_t>(n)];
    const auto outside = outside_white(src, w, h);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Outside the movie's rectangle the stripe must still be there, so drawing past the edges
        // counts as wrong too.
        const uint32_t bg = rgb(stripe(x));
        uint32_t want = bg;
        if (x >= kX && x < kX + w && y >= kY && y < kY + h) {
          const size_t i = static_cast<size_t>(y - kY) * w + (x - kX);
          const uint32_t s = src[i];
          switch (c.mode) {
            case FM_MODE_OPAQUE:
              want = s;
              break;
            case FM_MODE_TRANSPARENT:
              // Each pixel of the key colour shows the ground, also when it is enclosed by other
              // colours. This is where the mode differs from the matted one.
              want = s == key ? bg : s;
              break;
            case FM_MODE_MATTED:
              want = outside[i] ? bg : s;
              break;
            default:
              // White leaves the ground and black inverts it. Over red, 0xFF0000, a white pixel
              // gives 0xFF0000 and a black one 0x00FFFF.
              want = ~(s ^ bg) & 0xFFFFFF;
              break;
          }
        }
        wrong += px[static_cast<size_t>(y) * kW + x] != want;
      }
    EXPECT_EQ(wrong, 0) << c.what << ", frame " << n;
  }
  // The white inside the square shows the ground in transparent mode only.
  EXPECT_TRUE(win::test::message_boxes().empty());

  // A printed frame equals its source, also after going around the loop.
  FmPlay print;
  // Printing uses a player of its own, so the frames asked for here do not move the one in the
  // window.
  ASSERT_EQ(fm_print_open(&print, icon), 1);
  for (const int n : {3, 5, 0, 4}) {
    print.current = n;
    win::HGLOBAL copy{};
    // With no context and no rectangle, the frame comes back as a new memory block that the caller
    // unlocks and frees.
    ASSERT_EQ(fm_print_frame(&print, nullptr, nullptr, &copy), 1);
    ASSERT_TRUE(copy);
    const auto* b = static_cast<const uint8_t*>(mem_lock(copy));
    const auto* table = reinterpret_cast<const DibQuad*>(b + 40);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The block is a packed bitmap: 40 bytes of header and 256 x 4 of colours put the pixels
        // at 1064. They are indices, looked up in the block's own table.
        const DibQuad q = table[b[1064 + stride(w) * static_cast<size_t>(h - 1 - y) + x]];
        const uint32_t got =
            static_cast<uint32_t>(q.red) << 16 | static_cast<uint32_t>(q.green) << 8 | q.blue;
        wrong += got != sources[static_cast<size_t>(n)][static_cast<size_t>(y) * w + x];
      }
    mem_unlock(copy);
    mem_free(copy);
    EXPECT_EQ(wrong, 0) << "printed frame " << n;
  }
  // Printed into a context, stretched to twice the size.
  background();
  print.current = 1;
  const win::RECT to{0, 0, 2 * w, 2 * h};
  ASSERT_EQ(fm_print_frame(&print, dc_, &to, nullptr), 1);
  const auto px = pixels();
  // Source pixel (9, 7) covers columns 18-19 and rows 14-15 at twice the size; the one at (19, 15)
  // is compared.
  EXPECT_EQ(px[static_cast<size_t>(2 * 7 + 1) * kW + 2 * 9 + 1], sources[1][7 * static_cast<size_t>(w) + 9]);
  // A frame past the entries is none to print: nothing is read for it.
  for (const int n : {static_cast<int>(print.view.entries), 40000, -1}) {
    print.current = n;
    win::HGLOBAL copy{};
    EXPECT_EQ(fm_print_frame(&print, nullptr, nullptr, &copy), 0) << n;
    EXPECT_FALSE(copy) << n;
  }
  fm_print_close(&print);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FmSequence,
    ::testing::Values(SequenceCase{"opaque", 0, 0, 0, FM_MODE_OPAQUE, 0},
                      SequenceCase{"transparent", 0, 0, 0, FM_MODE_TRANSPARENT, 0},
                      SequenceCase{"matted", 1, 0, 0, FM_MODE_MATTED, 0},
                      SequenceCase{"inverse", 0, 0, 0, FM_MODE_INVERSE, 0},
                      SequenceCase{"matted, raw frames", 1, 0, 1, FM_MODE_MATTED, 0},
                      SequenceCase{"plain, transparent", 0, 1, 1, FM_MODE_TRANSPARENT, 0},
                      SequenceCase{"plain, opaque", 0, 1, 0, FM_MODE_OPAQUE, 0},
                      SequenceCase{"transparent, black", 0, 0, 0, FM_MODE_TRANSPARENT, 1}),
    [](const ::testing::TestParamInfo<SequenceCase>& i) {
      // Test names may hold letters, digits and underscores, so other characters are replaced:
      // "matted, raw frames" becomes "matted__raw_frames". The cast is needed because isalnum is
      // undefined for negative char values.
      std::string s = i.param.what;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST_F(FmPlayTest, AMovieThatDoesNotFitItsRecordsPlaysNothingAndReportsError8) {
  struct Case {
    const char* what;
    void (*spoil)(IconId icon);
    bool starts;  // the damage shows only when a frame is applied
  };
  const Case cases[] = {
      {"no movie record", [](IconId icon) { nd_delete_block(icon, FM_TAG_MOVIE); }, false},
      {"another format",
       [](IconId icon) {
         Bytes mr(46, 0);
         nd_get_block(icon, FM_TAG_MOVIE, mr.data(), 46);
         // A movie written by the import has format 4098, so the player must refuse this one by
         // its number.
         le_put16(mr.data(), 4097);
         nd_put_block(icon, FM_TAG_MOVIE, mr.data(), 46);
       },
       false},
      {"more frames than entries",
       [](IconId icon) {
         Bytes mr(46, 0);
         nd_get_block(icon, FM_TAG_MOVIE, mr.data(), 46);
         // Four plain frames make four entries, so a count of 7 would lead the player past the
         // last one.
         le_put32(mr.data() + 2, 7);
         nd_put_block(icon, FM_TAG_MOVIE, mr.data(), 46);
       },
       false},
      {"no chunk list", [](IconId icon) { nd_chunks_replace(icon, ChunkList{}, 1); }, false},
      {"header cut short",
       [](IconId icon) {
         Bytes h = chunk_bytes(icon, 1);
         // The index tables are the last part of the header, so the cut leaves them 10 bytes
         // short.
         h.resize(h.size() - 10);
         put_chunk(icon, 1, h, FM_HEADER_TYPE);
       },
       false},
      {"entry count past the record",
       [](IconId icon) {
         Bytes h = chunk_bytes(icon, 1);
         // 500 entries would need 48 + 500 x 32 = 16048 bytes, far more than the record has.
         le_put16(&h[0], 500);
         put_chunk(icon, 1, h, FM_HEADER_TYPE);
       },
       false},
      {"a data record cut short",
       [](IconId icon) {
         Bytes d = chunk_bytes(icon, 2);
         // The header stays sound, so the movie starts. Stored whole one after another, the four
         // frames take 1200 bytes each; half of that ends near 2400, and frame 3 would begin at
         // 3600.
         d.resize(d.size() / 2);
         put_chunk(icon, 2, d, FM_DATA_TYPE);
       },
       true},
  };
  for (const Case& c : cases) {
    TestMovie m = squares(4, 40, 30);
    for (auto& f : m.frames) f.bits = store_test::noise(f.bits.size(), 7);  // stored uncoded
    m.frames[1].bits = store_test::noise(m.frames[1].bits.size(), 8);
    IconId icon = 0;
    // The plain flag makes each frame a key frame, so drawing frame 3 reads its own data and not
    // that of the frames before it.
    ASSERT_EQ(import(m, &icon, 0, 0, 1), 0);
    c.spoil(icon);
    ex_clear_problem_flags();
    // Boxes are cleared after the import and the damage, so that the one counted below comes from
    // this case's start or draw.
    win::test::clear_message_boxes();
    fm_stop(&play_);
    EXPECT_EQ(start(icon, 40, 30), c.starts ? 1 : 0) << c.what;
    const auto before = pixels();
    play_.current = 3;
    // The draw is made even when the start was refused. Both calls together must give one message
    // box, not one each.
    fm_draw(icon, &play_, dc_, 1);
    if (c.starts) {
      EXPECT_EQ(pixels(), before) << c.what << ": nothing drawn from a failed frame";
    }
    ASSERT_EQ(win::test::message_boxes().size(), 1u) << c.what;
    EXPECT_NE(win::test::message_boxes()[0].text.find("error 8"), std::string::npos) << c.what;
    fm_stop(&play_);
  }
}

}  // namespace

namespace {

// On a palette screen the caches hold palette indices: the stored index
// tables when they were made for the installed palette.
class FmPaletteScreen : public FmPlayTest {
 protected:
  void SetUp() override {
    // The base SetUp reads the depth, so it has to be set first.
    bits_ = 8;
    FmPlayTest::SetUp();
    // The colour module starts once the 8-bit display is there, and the palette is installed
    // before a test imports or plays anything.
    ASSERT_EQ(color_init(), 1);
    ASSERT_EQ(color_install_palette(nullptr, 1), 1);
  }
  void TearDown() override {
    // The palettes go before the base fixture takes down the window. The display is put back to 32
    // bits last, after the base has reset the windowing state.
    color_deactivate();
    color_free_palettes();
    FmPlayTest::TearDown();
    win::test::set_display(32);
  }
};

TEST_F(FmPaletteScreen, FramesShowTheNearestPaletteColours) {
  const win::HPALETTE palette = color_current_palette();
  ASSERT_TRUE(palette);
  TestMovie m = squares(4);
  IconId icon = 0;
  ASSERT_EQ(import(m, &icon), 0);
  // The import stored the hash of the palette its index tables were made for. As it equals the
  // installed palette's hash, the stored tables fit this screen.
  EXPECT_EQ(le_get32(&chunk_bytes(icon, 1)[26]), color_current_palette_hash());
  // The palette is selected and realized in the context before the start, so that the indices
  // drawn mean the colours read back below.
  win::SelectPalette(dc_, palette, win::FALSE);
  win::RealizePalette(dc_);
  ASSERT_EQ(start(icon, 16, 8), 1);
  EXPECT_EQ(play_.palette_indices, 1);
  // Two bytes for each colour, as in the stored index tables of 256 entries and 512 bytes.
  EXPECT_EQ(play_.color_bytes, 2);
  // Called without a buffer, GetPaletteEntries returns the number of entries, which sizes the
  // vector for the second call.
  std::vector<win::PALETTEENTRY> entries(win::GetPaletteEntries(palette, 0, 0, nullptr));
  win::GetPaletteEntries(palette, 0, static_cast<win::UINT>(entries.size()), entries.data());
  // The expected colour is the entry with the smallest sum of squared differences. Of equally near
  // entries the first is kept, because a later one must be strictly nearer. The starting distance
  // of 1 << 30 is above the largest possible one, 3 x 255 x 255 = 195075.
  auto nearest = [&](uint32_t grey) {
    const int v = static_cast<int>(grey & 0xFF);
    uint32_t best = 0;
    int best_d = 1 << 30;
    for (const auto& e : entries) {
      const int d =
          (e.peRed - v) * (e.peRed - v) + (e.peGreen - v) * (e.peGreen - v) + (e.peBlue - v) * (e.peBlue - v);
      if (d < best_d) {
        best_d = d;
        best = static_cast<uint32_t>(e.peRed) << 16 | static_cast<uint32_t>(e.peGreen) << 8 | e.peBlue;
      }
    }
    return best;
  };
  // The order skips a frame going forward and ends with a jump back from 3 to 1, so frames applied
  // round the loop are checked on this screen as well.
  for (const int n : {0, 2, 3, 1}) {
    const auto px = show(icon, n);
    const auto want = ramp_pixels(m.frames[static_cast<size_t>(n)], 16, 8);
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        wrong +=
            px[static_cast<size_t>(kY + y) * kW + kX + x] != nearest(want[static_cast<size_t>(y) * 16 + x]);
    EXPECT_EQ(wrong, 0) << "frame " << n;
  }
}

}  // namespace
