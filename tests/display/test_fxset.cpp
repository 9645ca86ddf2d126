// Transition settings of icons (by icon type, with defaults and clamps),
// the built-in defaults and names, and the transition properties that the
// icon store reads through the display's hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "display/fxplugin.h"
#include "display/fxset.h"
#include "display/screen_w.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "host/pending_vok.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/test_icon_util.h"
#include "win/user.h"

namespace {

using icon_test::IconStoreTest;

// Expression values by (icon, tag); NaN stands for a value that is no number.
std::map<std::pair<IconId, int16_t>, double>& values() {
  static std::map<std::pair<IconId, int16_t>, double> v;
  return v;
}

struct FxSettingsTest : IconStoreTest {
  void SetUp() override {
    IconStoreTest::SetUp();
    ASSERT_EQ(sd_init(), 0);
    ASSERT_EQ(register_icon_properties(), 1);
    ASSERT_EQ(create(1, "fx.q5"), 0);
    values().clear();
    fx_hooks() = FxHooks{};
    fx_hooks().eval_real = [](IconId icon, int16_t tag, double* v) {
      auto it = values().find({icon, tag});
      if (it == values().end() || std::isnan(it->second)) return false;
      *v = it->second;
      return true;
    };
    vok_registry_clear();
    fx_service_init(fx_service());
    ASSERT_EQ(fx_service_start(fx_service()), 0);
  }
  void TearDown() override {
    fx_service_stop(fx_service());
    fx_hooks() = FxHooks{};
    iprop_release();
    sd_shutdown();
    IconStoreTest::TearDown();
  }
  IconId attach(int16_t type) {
    IconId i = nd_create_icon(1, type, "x", 0);
    nd_link_icon(i, nd_make_id(1, 1), ND_LIST_MAIN);
    return i;
  }
};

TEST_F(FxSettingsTest, EachIconRowReadsItsKeysAndTags) {
  struct Row {
    int16_t type;
    int16_t name_tag;
    IconAttrKey number, area;
    int16_t duration, smoothness;
  };
  const Row rows[] = {
      {ND_DISPLAY, 63, 0x04020001, 0x02060308, 1047, 1048},
      {ND_SPRITE, 63, 0x04020001, 0x02060308, 1047, 1048},
      {ND_ERASE, 63, 0x04000001, 0x02010410, 1047, 1048},
      {ND_INTERACTION, 63, 0x04020001, 0x02080204, 1047, 1048},
      {ND_INTERACTION, 67, 0x04060001, 0x02080308, 1049, 1050},
      {ND_FRAMEWORK, 63, 0x04040001, 0x02050780, 1047, 1048},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("type " + std::to_string(r.type) + " tag " + std::to_string(r.name_tag));
    const IconId icon = attach(r.type);
    nd_set_attr(icon, r.number, FX_IRIS_IN);
    nd_set_attr(icon, r.area, 0);
    values()[{icon, r.duration}] = 1.25;
    values()[{icon, r.smoothness}] = 20.7;
    TransitionSettings s{};
    EXPECT_EQ(fx_icon_settings(icon, r.name_tag, &s), 0) << "Changing Area Only";
    EXPECT_EQ(s.duration, 1250);
    EXPECT_EQ(s.chunk, 20);
    EXPECT_EQ(s.valid, 1);
    nd_set_attr(icon, r.area, 1);
    EXPECT_EQ(fx_icon_settings(icon, r.name_tag, &s), 1);
    // The other tag pair is not this row's.
    const int16_t other = r.duration == 1047 ? 1049 : 1047;
    values().erase({icon, r.duration});
    values()[{icon, other}] = 3;
    fx_icon_settings(icon, r.name_tag, &s);
    EXPECT_EQ(s.duration, 500) << "the default of Iris In";
  }
  // The file's first icon keeps its transition behind its type area and is
  // always "Entire Window".
  const IconId root = nd_make_id(1, 1);
  IconAttrKey key = 0;
  ASSERT_TRUE(iprop_transition_attrs(root, nullptr, &key, 0));
  nd_set_attr(root, key, FX_BUILD_UP);
  values()[{root, 1047}] = 2;
  values()[{root, 1048}] = 100;
  TransitionSettings s{};
  EXPECT_EQ(fx_icon_settings(root, 63, &s), 1);
  EXPECT_EQ(s.duration, 2000);
  EXPECT_EQ(s.chunk, 100);
}

// Missing values take the built-in's defaults and its default area; a
// plug-in's become 0; durations and smoothness are clamped; a value that is
// no number counts as missing and an infinite one takes the clamp.
TEST_F(FxSettingsTest, DefaultsAndClamps) {
  const IconId icon = attach(ND_DISPLAY);
  const IconAttrKey number = 0x04020001, area = 0x02060308;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const int32_t height = scr_screen_rect().bottom - scr_screen_rect().top;
  struct Case {
    int transition;
    double duration, smoothness;  // NaN: no value
    int area;
    int32_t want_duration, want_chunk;
    int want_area;
  };
  const Case cases[] = {
      {FX_SPIRAL, nan, nan, 0, 2000, 112, 0},   // Spiral's defaults: 0xCE chooses Changing Area Only
      {FX_BUILD_UP, 1.5, nan, 0, 1500, 64, 0},  // only the missing one
      {FX_VENETIAN, 1, -3, 0, 1000, 128 - height / 10, 1},  // 0xCD: "Entire Window" by default
      {FX_FADE_IN, 45, 50, 0, 30000, 50, 0},                // 45 s is 30000 ms
      {FX_FADE_IN, 0.5, 400, 1, 500, 128, 1},               // smoothness above 128
      {FX_FADE_IN, inf, 10, 1, 30000, 10, 1},               // infinity takes the clamp
      {FX_FADE_IN, -inf, 10, 1, 500, 10, 0},                // negative: the defaults
      {FX_PLUGIN, nan, 12, 1, 0, 12, 0},                    // a plug-in: zeros and area 0
      {FX_PLUGIN, 2, 12, 1, 2000, 12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("transition " + std::to_string(c.transition) + " duration " + std::to_string(c.duration));
    nd_set_attr(icon, number, c.transition);
    nd_set_attr(icon, area, c.area);
    values()[{icon, 1047}] = c.duration;
    values()[{icon, 1048}] = c.smoothness;
    TransitionSettings s{};
    EXPECT_EQ(fx_icon_settings(icon, 63, &s), c.want_area);
    EXPECT_EQ(s.duration, c.want_duration);
    EXPECT_EQ(s.chunk, c.want_chunk);
  }
  EXPECT_EQ(fx_setting_value(nan, 1000, 30000), -1);
  EXPECT_EQ(fx_setting_value(0.0009, 1000, 30000), 0);
  EXPECT_EQ(fx_setting_value(1e300, 1000, 30000), 30000);
}

TEST_F(FxSettingsTest, DefaultsAndNamesOfTheBuiltins) {
  struct Builtin {
    int number;
    int32_t smoothness, duration;
    uint8_t caps;
  };
  const Builtin table[] = {{0, 0, 0, 0},        {1, 73, 500, 0xCA},  {6, 112, 2000, 0xCE},
                           {13, 65, 500, 0xCE}, {16, 48, 500, 0xCE}, {18, 96, 500, 0xCE},
                           {20, 0, 500, 0x8E},  {21, 0, 0, 0xCA},    {3, 0, 0, 0},
                           {7, 0, 0, 0},        {200, 0, 0, 0}};
  for (const Builtin& b : table) {
    int32_t chunk = -1, duration = -1;
    EXPECT_EQ(fx_default_settings(b.number, &chunk, &duration), b.caps) << b.number;
    EXPECT_EQ(chunk, b.smoothness) << b.number;
    EXPECT_EQ(duration, b.duration) << b.number;
  }
  // The blinds take a tenth of the presentation window's size as their chunk.
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "FxSettingsStage";
  win::RegisterClassA(&wc);
  win::HWND stage = win::CreateWindowExA(0, "FxSettingsStage", "", win::WS_POPUP, 0, 0, 305, 207, win::HWND(),
                                         win::HMENU(), win::HINSTANCE(), nullptr);
  scr_attach_window(stage);
  int32_t chunk = 0, duration = 0;
  EXPECT_EQ(fx_default_settings(FX_VERTICAL, &chunk, &duration), 0xCD);
  EXPECT_EQ(fx_chunk_of(chunk), 30);
  EXPECT_EQ(duration, 1000);
  EXPECT_EQ(fx_default_settings(FX_VENETIAN, &chunk, &duration), 0xCD);
  EXPECT_EQ(fx_chunk_of(chunk), 20);
  scr_reset_for_test();
  win::DestroyWindow(stage);

  struct Name {
    int list, number;
    const char* name;
  };
  const Name names[] = {{7860, 0, "None"},      {7860, 1, "Zoom from Point"}, {7860, 17, "Barn Door Open"},
                        {7860, 18, "Fade In"},  {7861, 21, "Smooth Change"},  {7861, 18, "Fade Out"},
                        {7862, 8, "Remove Up"}, {7862, 2, "Zoom to Line"},    {7862, 14, "Venetian Blind"}};
  for (const Name& n : names) {
    char buffer[32] = {};
    EXPECT_TRUE(fx_list_name(n.list, n.number, buffer, sizeof buffer)) << n.list << " " << n.number;
    EXPECT_STREQ(buffer, n.name);
  }
  char buffer[32] = "untouched";
  EXPECT_FALSE(fx_list_name(7861, 1, buffer, sizeof buffer)) << "no zoom for framework pages";
  EXPECT_FALSE(fx_list_name(7860, 21, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "untouched");

  // Names by icon: the icon's own list; a number outside it leaves the buffer.
  const IconId erase = attach(ND_ERASE), frame = attach(ND_FRAMEWORK), inter = attach(ND_INTERACTION);
  nd_set_attr(erase, 0x04000001, 9);
  nd_set_attr(frame, 0x04040001, 21);
  nd_set_attr(inter, 0x04060001, 11);
  nd_set_attr(inter, 0x04020001, 1);
  const struct {
    IconId icon;
    int erase;
    const char* name;
  } by_icon[] = {{erase, 0, "Remove Down"},
                 {frame, 0, "Smooth Change"},
                 {inter, 1, "Remove to Left"},
                 {inter, 0, "Zoom from Point"}};
  for (const auto& b : by_icon) {
    char text[32] = {};
    fx_transition_name(b.icon, b.erase, text, sizeof text);
    EXPECT_STREQ(text, b.name);
  }
  nd_set_attr(frame, 0x04040001, 1);
  char text[32] = "kept";
  fx_transition_name(frame, 0, text, sizeof text);
  EXPECT_STREQ(text, "kept");
}

// The icon store reads a built-in transition's name, category and defaults
// through the hooks the service fills.
TEST_F(FxSettingsTest, TransitionPropertiesReadBackThroughTheStore) {
  const IconId display = attach(ND_DISPLAY);
  nd_set_attr(display, 0x04020001, FX_BARN_OPEN);
  PropValue got{};
  ASSERT_TRUE(iprop_entry(23)->getter(display, &got));
  win::HGLOBAL h{got.value};
  const auto* t = static_cast<const TransitionValue*>(mem_deref(h));
  EXPECT_EQ(t->number, FX_BARN_OPEN);
  EXPECT_STREQ(t->name, "Barn Door Open");
  mem_free(h);
  int32_t area = -1, chunk = -1, duration = -1;
  IconAttrKey key = 0;
  ASSERT_TRUE(iprop_transition_attrs(display, nullptr, &key, 0));
  EXPECT_EQ(iprop_transition_caps(display, key, &area, &chunk, &duration, 0), 0xCE);
  EXPECT_EQ(chunk, 48);
  EXPECT_EQ(duration, 500);
  EXPECT_EQ(area, 1) << "0x02: Changing Area Only by default";
}

}  // namespace
