// End to end: a piece made through the store with a transparent custom
// button from two ImageMagick images, a standard Macintosh push button and
// a strip button on button responses, committed and reopened; every state
// of each drawn headless and compared with the images kept beside the test,
// hit tests, a response copied into a second file, and a state image copied
// here and read by a second running copy of the program.
#include <chrono>
#include <fstream>
#include <thread>

#include "button_test_util.h"
#include "display/btnclp.h"
#include "display/btndraw.h"
#include "display/pigutil.h"
#include "display_test_util.h"
#include "store/ndcopy.h"
#include "toolbox/pending.h"
#include "win/clipboard.h"
#include "win/shell.h"

namespace {

using button_test::ButtonTest;
using display_test::Canvas;
using Bytes = std::vector<uint8_t>;

constexpr win::COLORREF kGround = 0x00A000;
constexpr int kCanvasW = 48, kCanvasH = 32;

std::string data_path(const std::string& name) {
  return std::string(Q5_DISPLAY_TEST_DATA) + "/" + name;
}
Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// A BMP file's bitmap as a block (the 14-byte file header dropped).
win::HGLOBAL bmp_block(const std::string& name) {
  Bytes b = read_file(data_path(name));
  EXPECT_GT(b.size(), 54u) << name;
  if (b.size() <= 14) return nullptr;
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(b.size() - 14), MEM_MOVABLE_ZERO);
  std::memcpy(mem_deref(h), b.data() + 14, b.size() - 14);
  return h;
}

// The pixels of a 24-bit BMP file, top row first, as 0x00BBGGRR.
std::vector<std::vector<win::COLORREF>> bmp_pixels(const std::string& name, int* w, int* h) {
  Bytes b = read_file(data_path(name));
  *w = static_cast<int>(le_get32(&b[18]));
  *h = static_cast<int>(le_get32(&b[22]));
  const uint32_t bits = le_get32(&b[10]), stride = ((*w * 3) + 3) & ~3u;
  std::vector<std::vector<win::COLORREF>> px(*h, std::vector<win::COLORREF>(*w));
  for (int y = 0; y < *h; ++y)
    for (int x = 0; x < *w; ++x) {
      const uint8_t* p = &b[bits + (*h - 1 - y) * stride + 3 * x];
      px[y][x] = win::RGB(p[2], p[1], p[0]);
    }
  return px;
}

// What a transparent image shows over the ground: white reachable from its
// border is the ground, every other pixel its own colour.
std::vector<std::vector<win::COLORREF>> over_ground(std::vector<std::vector<win::COLORREF>> px) {
  const int h = static_cast<int>(px.size()), w = static_cast<int>(px[0].size());
  std::vector<std::pair<int, int>> todo;
  for (int x = 0; x < w; ++x) todo.push_back({x, 0}), todo.push_back({x, h - 1});
  for (int y = 0; y < h; ++y) todo.push_back({0, y}), todo.push_back({w - 1, y});
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= w || y >= h || px[y][x] != 0xFFFFFF) continue;
    px[y][x] = kGround;
    todo.push_back({x + 1, y}), todo.push_back({x - 1, y}), todo.push_back({x, y + 1}),
        todo.push_back({x, y - 1});
  }
  return px;
}

// Binary PPM of a canvas, and its pixels back.
Bytes ppm_of(const Canvas& c) {
  std::string head = "P6\n" + std::to_string(c.w) + " " + std::to_string(c.h) + "\n255\n";
  Bytes out(head.begin(), head.end());
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const win::COLORREF p = c.at(x, y);
      out.push_back(static_cast<uint8_t>(p)), out.push_back(static_cast<uint8_t>(p >> 8)),
          out.push_back(static_cast<uint8_t>(p >> 16));
    }
  return out;
}

struct EndToEnd : ButtonTest {
  ButtonId custom_id = 0;
  IconId responses[3] = {};
  const char* kinds[3] = {"custom", "macpush", "strip"};

  void SetUp() override {
    button_test::private_clipboard();
    ButtonTest::SetUp();
  }
  void TearDown() override {
    tb_free_clip_data();
    if (win::OpenClipboard(win::HWND())) {
      win::EmptyClipboard();
      win::CloseClipboard();
    }
    ButtonTest::TearDown();
  }

  void make_piece() {
    piece(1, "e2e.q5");
    btn_file_opened(1, true);
    ButtonRecord r{};
    r.flags = BTN_CUSTOM;
    btn_reset_states(&r, 1);
    ButtonInfo info{};
    btn_info_set_name(&info, "Ring");
    for (auto [state, name] : {std::pair{0, "button_up.bmp"}, std::pair{2, "button_down.bmp"}}) {
      win::HGLOBAL bm = bmp_block(name);
      PigBitmapSpec spec{{0, 0, 30, 20}, 1, 4, 0};
      PigPicture p = pig_from_bitmap(bm, &spec);
      mem_free(bm);
      btn_build_images(&r, &info, 1, false, true, true, p.picture, 1, state);
      mem_free(p.picture);
    }
    ASSERT_TRUE(r.flags & BTN_TRANSPARENT);
    custom_id = btn_add_to_file(1, &r, &info);
    ASSERT_EQ(custom_id, btn_make_id(1, 100));
    const ButtonId ids[3] = {custom_id, btn_make_id(1, 1), btn_make_id(1, 12)};
    for (int k = 0; k < 3; ++k) {
      responses[k] = button_response(1);
      btn_set_icon_button(responses[k], ids[k]);
    }
    save_and_reopen(1, "e2e.q5");
    ts_open_table(1);
    btn_file_opened(1, false);
  }
  // The response's button drawn in a state.
  void draw(Canvas& c, int k, int state) {
    const win::RECT at = k == 1 ? win::RECT{2, 2, 46, 30} : win::RECT{4, 4, 34, 24};
    const ButtonId id = btn_icon_button_id(responses[k]);
    btn_draw_at(c.dc, id, k == 1 ? "Go" : "", state, &at, BTN_DRAW_RESOLVE, nullptr);
  }
  std::string expected_name(int k, int state) const {
    return data_path("buttons/" + std::string(kinds[k]) + "_" + std::to_string(state) + ".ppm");
  }
};

TEST_F(EndToEnd, EveryStateOfEachButtonDrawsAsKeptAndTheCustomOneHitsByPixels) {
  make_piece();
  EXPECT_EQ(btn_use_count(custom_id), 1) << "counted before the save, read back after";
  int w, h;
  const auto up = over_ground(bmp_pixels("button_up.bmp", &w, &h));
  const auto down = over_ground(bmp_pixels("button_down.bmp", &w, &h));
  for (int k = 0; k < 3; ++k) {
    for (int state = 0; state < 8; ++state) {
      SCOPED_TRACE(std::string(kinds[k]) + " state " + std::to_string(state));
      Canvas c(kCanvasW, kCanvasH, kGround);
      draw(c, k, state);
      EXPECT_EQ(ppm_of(c), read_file(expected_name(k, state)));
      if (k != 0) continue;
      // The custom button from the images themselves: Down and Down Checked
      // show the Down image, every other state resolves to Up.
      const auto& image = (state == 2 || state == 6) ? down : up;
      int same = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) same += c.at(4 + x, 4 + y) == image[y][x];
      EXPECT_EQ(same, w * h);
    }
  }
  const win::RECT at{4, 4, 34, 24};
  EXPECT_EQ(btn_hit_test(custom_id, 0, &at, win::POINT{4 + 4, 4 + 9}), 1) << "on the ring";
  EXPECT_EQ(btn_hit_test(custom_id, 0, &at, win::POINT{4 + 0, 4 + 0}), 0) << "the transparent corner";
  EXPECT_EQ(btn_hit_test(custom_id, 0, &at, win::POINT{4 + 15, 4 + 10}), 1) << "white enclosed by the ring";
}

TEST_F(EndToEnd, AResponseCopiedIntoAnotherFileImportsItsButtonOnce) {
  make_piece();
  piece(2, "other.q5");
  const IconId c1 = button_response(2), c2 = button_response(2);
  ASSERT_EQ(nd_copy_icon(responses[0], c1, ND_COPY_DEEP), 0);
  ASSERT_EQ(nd_copy_icon(responses[0], c2, ND_COPY_DEEP), 0);
  uint16_t numbers[4];
  ASSERT_EQ(btn_list_numbers(2, numbers, 4), 1) << "one button in the other file";
  const ButtonId copied = btn_make_id(2, numbers[0]);
  EXPECT_EQ(nd_get_attr(c1, ANS_BUTTON), numbers[0]);
  EXPECT_EQ(nd_get_attr(c2, ANS_BUTTON), numbers[0]) << "the second copy found it identical";
  EXPECT_EQ(btn_use_count(copied), 2);
  ButtonRecord* r = btn_lock_record(copied);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(rm_record_size(rm_make_id(2, r->source), 1), 0u) << "its picture lives in the other file";
  btn_unlock_record(copied, r, false);
  // It draws as the original does.
  Canvas a(kCanvasW, kCanvasH, kGround), b(kCanvasW, kCanvasH, kGround);
  const win::RECT at{4, 4, 34, 24};
  btn_draw_at(a.dc, custom_id, "", 2, &at, BTN_DRAW_RESOLVE, nullptr);
  btn_draw_at(b.dc, copied, "", 2, &at, BTN_DRAW_RESOLVE, nullptr);
  EXPECT_EQ(display_test::differing(a, b), 0);
}

TEST_F(EndToEnd, AStateImageCopiedHereIsPastedInASecondRunningCopy) {
  make_piece();
  ButtonRecord* r = btn_lock_record(custom_id);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(btn_copy_state_image(r, 2, 1), 0);
  btn_unlock_record(custom_id, r, false);
  // The Down image's fill at its middle.
  const std::string line =
      std::string("\"") + Q5_BUTTON_PEER + "\" \"" + button_test::private_clipboard() + "\" ZUD4 15 10";
  ASSERT_GT(win::WinExec(line.c_str(), win::SW_HIDE), 31u);
  const std::string expected = "picture|30|20|E0A020";
  win::HWND peer{};
  for (int i = 0; i < 400 && !peer; ++i) {
    win::test::pump_messages();
    peer = win::FindWindowA("Q5ButtonPeer", expected.c_str());
    if (!peer) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  char title[64] = {};
  if (win::HWND any = win::FindWindowA("Q5ButtonPeer", nullptr)) {
    win::GetWindowTextA(any, title, sizeof title);
    win::PostMessageA(any, win::WM_CLOSE, 0, 0);
  }
  EXPECT_TRUE(peer) << "the second copy showed \"" << title << "\"";
}

// Writes the kept images (run with --gtest_also_run_disabled_tests after a
// change of the looks, and look at them before committing).
TEST_F(EndToEnd, DISABLED_WriteKeptImages) {
  make_piece();
  for (int k = 0; k < 3; ++k)
    for (int state = 0; state < 8; ++state) {
      Canvas c(kCanvasW, kCanvasH, kGround);
      draw(c, k, state);
      const Bytes b = ppm_of(c);
      std::ofstream(expected_name(k, state), std::ios::binary)
          .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
}

}  // namespace
