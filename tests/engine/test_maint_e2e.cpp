// A piece run by idle steps on the emulated 8-bit palette display: a
// calculation sets the palette from an 8-bit bitmap (the window then shows
// its colours, which it could not before), reports and reads a
// score through a recording tracking provider, and fills and counts
// records with BackDoor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/color_w.h"
#include "display_test_util.h"
#include "engine/exkernel.h"
#include "engine/exwind.h"
#include "frame/wnd_w.h"
#include "host/cmi.h"
#include "host/pending.h"
#include "win/user_testing.h"

namespace {

using engine_test::EngineTest;

struct Provided {
  int function;
  int kind;
  std::string text;
};
std::vector<Provided> g_provided;

void provider(ExprValue* out, int argc, int function, const ExprValue* args) {
  g_provided.push_back({function, argc ? args[0].kind : -1, argc ? ev_value_as_text(&args[0]) : ""});
  if (function == 5) ev_set_string(out, "75");
}

struct MaintenanceRunTest : EngineTest {
  void SetUp() override {
    ASSERT_TRUE(win::test::set_display(8));
    EngineTest::SetUp();
    ASSERT_EQ(color_init(), 1);
    color_activate();  // the presentation window is the active one
    wnd_set_presentation_window(stage);
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    g_provided.clear();
    cmi_set_test_provider(provider);
  }
  void TearDown() override {
    cmi_set_test_provider(nullptr);
    wnd_set_presentation_window(nullptr);
    color_deactivate();
    color_free_palettes();
    EngineTest::TearDown();
    win::test::set_display(32);
  }
  // Fills a box with each of the bitmap's 16 colours (red i * 16, green
  // 100, blue 255 - i * 16) through the window's realised palette and
  // counts the boxes whose pixels came out as that colour.
  int shown_exactly() {
    const win::HDC dc = win::GetDC(stage);
    color_realize_palette(dc);
    int exact = 0;
    for (int i = 0; i < 16; ++i) {
      const auto red = uint8_t(i * 16), blue = uint8_t(255 - i * 16);
      const win::HBRUSH brush = win::CreateSolidBrush(win::PALETTERGB(red, 100, blue));
      const win::RECT box{i * 10, 0, i * 10 + 10, 10};
      win::FillRect(dc, &box, brush);
      win::DeleteObject(brush);
      exact += (win::GetPixel(dc, i * 10 + 5, 5) & 0xFFFFFF) == win::RGB(red, 100, blue);
    }
    win::ReleaseDC(stage, dc);
    return exact;
  }
};

TEST_F(MaintenanceRunTest, PaletteScoreAndRecordsThroughOneCalculation) {
  for (const char* name : {"pal", "score", "before", "after"}) declare(name);
  const std::string bitmap = std::string(Q5_TEST_PALETTES) + "/netpbm8_16.bmp";
  const std::string calc = "pal := SetPalette(\"" + bitmap +
                           "\", 0, 0, 1)\rCMISetScore(\"75\")\rscore := CMIGetScore()\r"
                           "before := BackDoor(22, 1)\rBackDoor(24, 1, 100, 10)\rafter := BackDoor(22, 1)";
  add(root(), ND_CALC, "Act", calc.c_str());
  start();
  EXPECT_LT(shown_exactly(), 16) << "the system palette lacks some of the bitmap's colours";
  run_to_end();
  ex_flush_pending_update();

  EXPECT_EQ(value("pal"), "0");
  // The installed palette holds the bitmap's sixteen colours.
  win::HPALETTE installed = color_current_palette();
  const win::UINT n = win::GetPaletteEntries(installed, 0, 0, nullptr);
  std::vector<win::PALETTEENTRY> e(n);
  win::GetPaletteEntries(installed, 0, n, e.data());
  for (int i = 0; i < 16; ++i) {
    const bool held = std::any_of(e.begin(), e.end(), [&](const win::PALETTEENTRY& x) {
      return x.peRed == i * 16 && x.peGreen == 100 && x.peBlue == 255 - i * 16;
    });
    EXPECT_TRUE(held) << "colour " << i;
  }

  // What the window shows of the bitmap's colours, drawn as the displays
  // draw, relative to the palette realised in the window.
  EXPECT_EQ(shown_exactly(), 16) << "the window shows every colour of the bitmap";

  ASSERT_EQ(g_provided.size(), 2u);
  EXPECT_EQ(g_provided[0].function, 15);
  EXPECT_EQ(g_provided[0].kind, VK_INTEGER);
  EXPECT_EQ(g_provided[0].text, "75");
  EXPECT_EQ(g_provided[1].function, 5);
  EXPECT_EQ(value("score"), "75");

  EXPECT_EQ(std::stoi(value("after")), std::stoi(value("before")) + 10);
}

}  // namespace
