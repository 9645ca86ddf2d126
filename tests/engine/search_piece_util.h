// The course of twenty framework pages that the search end-to-end test and
// its smoke program run: each page's hot word "Next" goes to the next page;
// the framework's entry pane holds hot spots whose navigate icons open Find
// Word and Recent Pages; three pages hold "lantern".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../display/pig_test_util.h"
#include "dialogs/dlgrun.h"
#include "display_test_util.h"
#include "engine/exerase.h"
#include "engine/exhsdlg.h"
#include "engine/exhylk.h"
#include "engine/exkey.h"
#include "engine/exresp.h"
#include "engine/exsearch.h"
#include "engine/exwind.h"
#include "engine/exwmsg.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "nav_window_util.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/title.h"
#include "text/edcaret.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/hyper.h"
#include "text/tstyle.h"
#include "win/controls.h"
#include "win/dialogs.h"

namespace search_piece {

using engine_test::EngineTest;
using Names = std::vector<std::string>;

// Builds the twenty-page course in the icon store and drives it as a learner would. SetUp starts
// the window list, dialogs and text styles, then creates the pages and records two texts on each,
// made by text_record() with the fixture's two styles. A test clicks at stage points, which also
// runs the engine on, then checks the current page with page(), the windows' lists with entries()
// and the found words with highlighted(). TearDown closes the navigation windows while the
// services they use are still running, then shuts those down in reverse order.
constexpr int kPages = 20;
constexpr win::RECT kHotBox{20, 150, 300, 250};
// The second text starts 30 pixels below the first. The boxes overlap from 180 to 250, so each
// text has to stay short enough to keep to its first line.
constexpr win::RECT kWordBox{20, 180, 300, 280};
// Out of flow order, so that title order shows.
inline const char* const kTitles[kPages] = {"Otter", "Heron", "Lynx",   "Badger", "Mole",  "Kestrel", "Adder",
                                            "Wren",  "Vole",  "Stoat",  "Crane",  "Finch", "Newt",    "Pike",
                                            "Toad",  "Egret", "Gannet", "Ibis",   "Jay",   "Quail"};
// The pages holding "lantern": Lynx, Adder and Finch.
inline bool has_word(int i) {
  // Indices count from 0 in flow order. The three come as Lynx, Adder, Finch in the flow but as
  // Adder, Finch, Lynx by title, so a result list shows which order it uses.
  return i == 2 || i == 6 || i == 11;
}

struct SearchPieceTest : EngineTest {
  win::HWND main{};
  // pages runs parallel to kTitles, in flow order.
  IconId frame = 0, pages[kPages] = {};
  // Style numbers from the table SetUp opens; text_record() needs both, so they are made before
  // the pages' texts.
  int plain = 0, hot = 0;

  void SetUp() override {
    // The dialogs' templates ask the system's version, kept once asked:
    // asked before the blocks are counted.
    ut_os_version();
    EngineTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "SearchE2eMain";
    win::RegisterClassA(&wc);
    main = win::CreateWindowExA(0, "SearchE2eMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 900, 700,
                                win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    ASSERT_EQ(wl_init(), 1);
    ASSERT_EQ(dlg_init(), 1);
    ASSERT_EQ(txtstyle_init(), 1);
    ASSERT_EQ(ts_open_table(1), 0);
    plain = ts_new_style(TS_KIND_DEFINED, 1);
    ts_set_size(plain, 1, 12);
    hot = ts_new_style(TS_KIND_DEFINED, 1);
    ts_set_size(hot, 1, 12);
    ts_set_trigger(hot, 1, 0);
    ex_search_reset();
    // Found words are highlighted.
    nd_set_attr(root(), nd_attr_key(2, 8, 4, 0x10), 1);

    frame = add(root(), ND_FRAMEWORK, "Course");
    const IconId menu = add_in(frame, ND_INTERACTION, "menu", ND_LIST_ENTRY);
    spot(menu, "find", {270, 10, 300, 40}, HYPER_SEARCH);
    spot(menu, "recent", {270, 50, 300, 80}, HYPER_RECENT);
    // All pages are created before any text, because each "Next" stores the icon of the page after
    // it. The last wraps round: for i = 19, (19 + 1) % 20 is 0, so Quail leads back to Otter.
    for (int i = 0; i < kPages; ++i) pages[i] = add(frame, ND_MAP, kTitles[i]);
    for (int i = 0; i < kPages; ++i) {
      const IconId d = add(pages[i], ND_DISPLAY, (std::string(kTitles[i]) + " text").c_str());
      pig_test::Recorder r(1);
      const std::vector<uint8_t> a = text_record("Next", kHotBox, pages[(i + 1) % kPages]);
      const std::vector<uint8_t> b =
          text_record(has_word(i) ? "the lantern shines" : "nothing here", kWordBox, 0);
      EXPECT_EQ(pig_record_text(&r.c, &kHotBox, a.data(), static_cast<uint32_t>(a.size())), 0);
      EXPECT_EQ(pig_record_text(&r.c, &kWordBox, b.data(), static_cast<uint32_t>(b.size())), 0);
      win::HGLOBAL h = r.close();
      ASSERT_TRUE(h);
      const RecordId id = nd_new_graphics_record(d);
      ASSERT_EQ(rm_put_record(id, 52, h, mem_get_size(h)), 0);
      rm_release_record(id, 0);
    }
  }
  void TearDown() override {
    ex_close_nav_windows();
    ex_erase_all();
    ex_search_reset();
    ts_close_table(1);
    txtstyle_shutdown();
    dlg_shutdown();
    wl_shutdown();
    wnd_set_main_window(win::HWND{});
    win::DestroyWindow(main);
    EngineTest::TearDown();
  }
  static IconId add_in(IconId parent, int16_t type, const char* title, int list) {
    const IconId id = nd_create_icon(1, type, title, 0);
    // Position 10000 lies past the end of the lists built here, so the icon is linked last.
    nd_link_at(id, parent, list, 10000);
    return id;
  }
  // Perpetual, so that the spot remains available after it is used. The link in its navigate icon
  // gets a type but no target, since it opens a window instead of naming a page.
  void spot(IconId menu, const char* title, NdRect area, int16_t kind) {
    const IconId r = add(menu, ND_MAP, title);
    ans_set_type(r, ANS_HOT_SPOT);
    nd_set_attr(r, RO_PERPETUAL, 1);
    nd_set_attr(r, RO_BRANCH, 3);
    nd_set_attr(r, RO_IN_AREA, 0);
    nd_set_response_rect(r, &area);
    const IconId n = add(r, ND_NAVIGATE, (std::string("go ") + title).c_str());
    HyperLink link;
    link.type = kind;
    hyper_link_to_icon(n, &link);
  }
  // A text record in the plain style; with a target the whole text is hot
  // and navigates there.
  std::vector<uint8_t> text_record(const std::string& chars, const win::RECT& layout, IconId target) {
    // The layout keeps the box's height, while the display rectangle reaches down to
    // ED_OPEN_HEIGHT.
    const win::RECT display{layout.left, layout.top, layout.right, ED_OPEN_HEIGHT};
    TextHandle t = ed_create(&display, &layout, 1, win::HWND{});
    ed_insert_text(t, chars.data(), static_cast<int>(chars.size()));
    // Both the style and the link apply to the selection, so it must span the whole text: 0 to 4
    // for "Next".
    ed_set_selection(t, win::HDC{}, 0, static_cast<int>(chars.size()));
    ed_apply_style_to_selection(t, target ? hot : plain);
    // The hot style carries the trigger and the link carries the destination; a hot word needs
    // both.
    if (target) {
      HyperLink link;
      link.type = HYPER_ANYWHERE;
      link.target = target;
      hyper_set_link_at_selection(t, &link);
    }
    uint32_t size = 0;
    win::HGLOBAL block = ed_pack_range(t, 0, ED_MAX_TEXT, 0, &size);
    const auto* p = static_cast<const uint8_t*>(mem_lock(block));
    // The bytes are copied out before the block is freed and the editor destroyed, so the result
    // depends on neither.
    std::vector<uint8_t> out(p, p + size);
    mem_unlock(block);
    mem_free(block);
    ed_destroy(t);
    return out;
  }
  // Runs all n passes unless the flow ends first; it does not stop early when the flow waits.
  // Updates are drawn only between busy stretches, and once more at the end so that pixels can be
  // read straight away.
  void idle(int n = 300) {
    for (int i = 0; i < n && !ex_kernel_ended(); ++i) {
      ex_idle_pass(TASK_ALL_KINDS);
      if (!ex_kernel_busy()) ex_flush_pending_update();
    }
    ex_flush_pending_update();
  }
  // The cursor is placed in screen coordinates, while the engine is given the stage's own. The
  // three messages go straight to its mouse routing with no idle pass between press and release.
  void click(int x, int y) {
    win::POINT screen{x, y};
    win::ClientToScreen(stage, &screen);
    win::SetCursorPos(screen.x, screen.y);
    ex_route_mouse(win::WM_MOUSEMOVE, x, y);
    ex_route_mouse(win::WM_LBUTTONDOWN, x, y);
    ex_route_mouse(win::WM_LBUTTONUP, x, y);
    idle();
  }
  std::string page() {
    char title[64] = "";
    nd_get_title(ex_framework_current_page(frame), title, sizeof title);
    return title;
  }
  static Names entries(win::HWND list) { return nav_window_test::entries(list); }
  static void press(win::HWND w, int item) { nav_window_test::press(w, item); }
  // Pixels of the highlight colour in the box of the page's second text.
  int highlighted() {
    const engine_test::Pixels p = engine_test::stage_pixels(stage);
    int n = 0;
    // Looks at 200 by 20 pixels from the box's top left corner, x 20 to 219 and y 180 to 199,
    // clipped to the stage. The result is 0 when nothing is highlighted.
    for (int y = kWordBox.top; y < kWordBox.top + 20 && y < p.h; ++y)
      for (int x = kWordBox.left; x < kWordBox.left + 200 && x < p.w; ++x) n += p.at(x, y) == 0x00FF00;
    return n;
  }
};

}  // namespace search_piece
