// Transitions end to end through the screen update, headless with the
// driven clock: the window shows image A, the update draws image B and
// copies it through the pending transition; every wait of the transition
// shows exactly the geometry's cover of B so far. A few frames are kept as
// images beside the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "display/fx.h"
#include "display/fxplugin.h"
#include "display/fxset.h"
#include "display/rlist.h"
#include "fx_test_util.h"
#include "host/pending_vok.h"
#include "screen_test_util.h"
#include "win/user_messages.h"

namespace {

using namespace fx_test;
using screen_test::ScreenFixture;

constexpr int kW = 200, kH = 150;

// A display object that shows the current image over the whole window.
Surface*& shown_image() {
  static Surface* s = nullptr;
  return s;
}

int32_t image_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  ObjRect ob = o->bounds;
  win::RECT b = obj_rect_get(ob);
  if (code == DM_DRAW) {
    if (a && shown_image() && rl_clip_to_list(o->redraw_list, &b, a->dc))
      win::BitBlt(a->dc, b.left, b.top, b.right - b.left, b.bottom - b.top, shown_image()->dc, b.left, b.top,
                  win::SRCCOPY);
    return 0;
  }
  if (code == DM_IS_OPAQUE) return 1;
  return dobj_default_message(o, code, a);
}

int g_number = 0;

void play_each(UpdateList list, win::HDC source, win::HDC dc, const win::RECT* screen) {
  for (UpdateList at = list; at;) {
    win::RECT r{};
    at = rl_first_rect(at, &r);
    fx_play_transition(dc, source, &r, screen, g_number, 0, 0);
  }
}

struct FxScreenTest : ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    win::SetFocus(window_);
    fx_hooks() = FxHooks{};
    fx_reset_pacing();
    vok_registry_clear();
    fx_service_init(fx_service());
    ASSERT_EQ(fx_service_start(fx_service()), 0);
    win::test::set_tick(500000);
    a_ = std::make_unique<Surface>(kW, kH, false);
    b_ = std::make_unique<Surface>(kW, kH, true);
    // The window shows A, drawn by a plain update.
    shown_image() = a_.get();
    screen_test::ProbeObject p =
        screen_test::make_probe(1, win::RECT{0, 0, kW, kH}, DOBJ_VISIBLE | DOBJ_LAYER_4 | DOBJ_OPAQUE);
    p.head.message = image_message;
    id_ = screen_test::add_object(&p.head);
    scr_set_transition_copy(nullptr);
    scr_update();
  }
  void TearDown() override {
    scr_set_transition_copy(nullptr);
    shown_image() = nullptr;
    fx_service_stop(fx_service());
    fx_hooks() = FxHooks{};
    win::test::use_real_clock();
    ScreenFixture::TearDown();
  }
  uint32_t pixel(const screen_test::Pixels& p, int x, int y) const { return p.at(x, y); }
  // Runs transition `number` from the pending record through one update.
  void run(int number, int32_t smoothness, int32_t duration, const std::function<void()>& look) {
    PendingTransition* pending = nullptr;
    ASSERT_EQ(fx_pending_lock(&pending), 1);
    pending->pending = 1;
    pending->smoothness = smoothness;
    pending->duration = duration;
    fx_pending_unlock();
    g_number = number;
    shown_image() = b_.get();
    send(id_, DM_REDRAW);
    scr_set_transition_copy(play_each);
    WaitObserver observer(look);
    scr_update();
    calls_ = observer.calls;
  }
  void fresh() {
    TearDown();
    SetUp();
  }
  static bool key_down_waiting() {
    win::MSG m{};
    return win::PeekMessageA(&m, win::HWND(), win::WM_KEYDOWN, win::WM_KEYDOWN, win::PM_NOREMOVE) != 0;
  }
  std::unique_ptr<Surface> a_, b_;
  uint32_t id_ = 0;
  int calls_ = 0;
};

// Every built-in at its default settings over the whole window.
TEST_F(FxScreenTest, EveryBuiltinShowsItsCoverAtEachWaitAndEndsOnB) {
  screen_test::Pixels before = screen_test::window_pixels(window_);
  ASSERT_EQ(before.w, kW);
  ASSERT_EQ(before.at(17, 33), image_a(17, 33));
  for (int number : kBuiltins) {
    SCOPED_TRACE("transition " + std::to_string(number));
    fresh();
    int32_t smoothness = 0, duration = 0;
    fx_default_settings(number, &smoothness, &duration);
    const int chunk = fx_chunk_of(smoothness);
    const uint32_t first = seed_fade(4242, fade_m(chunk));
    const win::RECT all{0, 0, kW, kH};
    const std::vector<Copy> copies = model(number, all, chunk, static_cast<uint32_t>(duration), first);
    const uint32_t start = win::GetTickCount();
    int bad = 0;
    std::string where;
    run(number, smoothness, duration, [&] {
      screen_test::Pixels p = screen_test::window_pixels(window_);
      const Mask m = cover_before(copies, win::GetTickCount() - start, kW, kH);
      if (mismatches([&](int x, int y) { return p.at(x, y); }, m, &where)) ++bad;
    });
    EXPECT_EQ(bad, 0) << where;
    EXPECT_GT(calls_, 1);
    screen_test::Pixels after = screen_test::window_pixels(window_);
    Mask full(kW, kH);
    full.add(all);
    where.clear();
    EXPECT_EQ(mismatches([&](int x, int y) { return after.at(x, y); }, full, &where), 0) << where;
    // Within the duration and one step.
    size_t steps = 0;
    for (const Copy& c : copies) steps += c.due != kAfterAll;
    EXPECT_LE(win::GetTickCount() - start,
              static_cast<uint32_t>(duration) + duration / std::max<size_t>(steps - 1, 1));
    PendingTransition* pending = nullptr;
    ASSERT_EQ(fx_pending_lock(&pending), 1);
    EXPECT_EQ(pending->pending, 0) << "the record is used once";
    fx_pending_unlock();
  }
}

// Escape in the middle copies the rest at once and takes the key.
TEST_F(FxScreenTest, EscapeMidwayCopiesTheRestAtOnce) {
  for (int number : {FX_BUILD_DOWN, FX_SPIRAL, FX_FADE_IN, FX_PATTERN, FX_IRIS_OUT}) {
    SCOPED_TRACE("transition " + std::to_string(number));
    fresh();
    int32_t smoothness = 0, duration = 0;
    fx_default_settings(number, &smoothness, &duration);
    int looks = 0;
    uint32_t pressed_at = 0;
    run(number, smoothness, duration, [&] {
      if (++looks == 2) {
        win::test::key_event(win::VK_ESCAPE, true);
        pressed_at = win::GetTickCount();
      }
    });
    EXPECT_GE(looks, 2);
    screen_test::Pixels after = screen_test::window_pixels(window_);
    Mask full(kW, kH);
    full.add(win::RECT{0, 0, kW, kH});
    EXPECT_EQ(mismatches([&](int x, int y) { return after.at(x, y); }, full, nullptr), 0);
    EXPECT_FALSE(key_down_waiting());
    // The rest came at once: the clock stood still after the key, but for
    // the cells of the ring that was under way.
    if (number != FX_SPIRAL) {
      EXPECT_EQ(win::GetTickCount(), pressed_at);
    }
  }
}

// Frames kept beside the test: Spiral part way, Fade In with a seeded
// random part way, Pattern after step 2.
std::string data_path(const char* name) {
  return std::string(Q5_DISPLAY_TEST_DATA) + "/" + name;
}

void expect_image(const screen_test::Pixels& p, const char* name) {
  const std::string path = data_path(name);
  std::ifstream in(path, std::ios::binary);
  std::string ppm = "P6\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
  std::string body;
  for (uint32_t c : p.rgb) {
    body += static_cast<char>((c >> 16) & 0xFF);
    body += static_cast<char>((c >> 8) & 0xFF);
    body += static_cast<char>(c & 0xFF);
  }
  if (!in) {
    std::ofstream(path, std::ios::binary) << ppm << body;
    ADD_FAILURE() << "wrote " << path << " as the expected frame; look at it and keep it";
    return;
  }
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(kept.size(), ppm.size() + body.size()) << name;
  EXPECT_EQ(kept.substr(0, ppm.size()), ppm) << name;
  size_t differ = 0;
  for (size_t i = 0; i < body.size(); ++i) differ += kept[ppm.size() + i] != body[i];
  EXPECT_EQ(differ, 0u) << name;
}

TEST_F(FxScreenTest, KeptFrames) {
  struct Frame {
    int number;
    int look;  // which wait shows the frame
    const char* name;
  };
  const Frame frames[] = {{FX_SPIRAL, 90, "fx_spiral.ppm"},
                          {FX_FADE_IN, 300, "fx_fade_in.ppm"},
                          {FX_PATTERN, 3, "fx_pattern_step2.ppm"}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    fresh();
    int32_t smoothness = 0, duration = 0;
    fx_default_settings(f.number, &smoothness, &duration);
    seed_fade(99, fade_m(fx_chunk_of(smoothness)));
    int looks = 0;
    screen_test::Pixels frame;
    run(f.number, smoothness, duration, [&] {
      if (++looks == f.look) frame = screen_test::window_pixels(window_);
    });
    ASSERT_EQ(frame.w, kW);
    expect_image(frame, f.name);
  }
}

}  // namespace
