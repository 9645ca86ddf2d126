// The icon palette: its windows by screen depth and height, the cell and
// chip hit tables, drag cells and cursors, presses and their refusals, the
// drop decided by the window under the mouse, moving a map into itself, the
// framework model, a capture taken away mid-drag and the flag cells' look.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fileops/pending.h"
#include "frame/wnd_w.h"
#include "map_test_util.h"
#include "shell/clip.h"
#include "shell/cmdact.h"
#include "shell/mapmouse.h"
#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/palette.h"
#include "shell/pending.h"
#include "shell/pending_mouse.h"
#include "shell/symdim.h"
#include "shell/tbar.h"
#include "shell/tooltip.h"
#include "store/ndlib.h"
#include "store/title.h"
#include "toolbox/pending.h"
#include "toolbox/te_w.h"
#include "win/clipboard.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user_messages.h"
#include "win/user_testing.h"

namespace {

using namespace map_test;

// Set to 1 on an icon before its title is edited. With it set, the press test expects the title
// "UNTITLED" to be refused and "moved" to be accepted.
constexpr IconAttrKey kReferencedByName = 3;

// Holds copies, not the pointers handed to the hook, so an entry can still be read after the drop
// that produced it has returned. SetUp empties it, and a test that loops over cases clears it
// again for each one.
std::vector<EditAction> g_actions;
// Reports success (1) without carrying the edit out. While it is hooked in, a recorded move leaves
// the icon tree as it was, so one set of icons can serve a whole table of drops.
int record_action(EditAction* a) {
  g_actions.push_back(*a);
  return 1;
}
// The answer given by the library hit-test hook: the icon under the mouse in a library window, or
// 0 for none. A test sets it before the drag moves.
IconId g_entry = 0;

// Fixture around one main window. SetUp gives a 1024 by 768 screen of 24 bits and an open piece
// but no palette; a test makes the palette itself, through pal_init() or windows(), after any
// change to screen or depth.
struct PaletteTest : MapPiece {
  void SetUp() override {
    ut_has_v4_shell();
    MapPiece::SetUp();
    win::test::set_screen(1024, 768);
    win::test::set_display(24);
    win::test::clear_message_boxes();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    // Windows of these classes get the default procedure and so have no behaviour of their own.
    // That is enough for a drop target, and it leaves the palette to decide what a drop on them
    // means.
    for (const char* name : {"PalTestMain", QNV_CLIB_CLASS, QNV_GDPAL_CLASS, "PalTestPlain"}) {
      wc.lpszClassName = name;
      win::RegisterClassA(&wc);
    }
    // Covers 0 to 1000 by 0 to 720, which leaves a strip at the right and bottom of the screen
    // outside it. The drop table uses (1020, 760) in that strip as a point over no window.
    main_ = win::CreateWindowExA(0, "PalTestMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                 1000, 720, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    // Marks, undo, mouse and palette state live outside the fixture object, so they are reset
    // here; otherwise a test would start from what the one before it left.
    mark_reset();
    cmd_forget_undo();
    map_mouse_reset();
    map_mouse_placeholders_reset();
    pal_reset();
    open_set_piece_open(1);
    g_actions.clear();
    g_entry = 0;
  }
  void TearDown() override {
    // The palette goes first, then the hooks go back to their defaults so that no later test
    // reaches record_action or a lambda of this one. The main window is destroyed last of the
    // windows, after it has been deregistered.
    pal_shutdown();
    pal_hooks() = PalHooks{};
    tb_editor_hooks() = TbEditorHooks{};
    open_set_piece_open(0);
    cmd_forget_undo();
    map_mouse_reset();
    map_reset_for_close();
    map_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    win::test::set_program_path(nullptr);
    MapPiece::TearDown();
  }
  // x and y count from the client area of main_, not from the screen; middle() and on() do the
  // conversion when a test needs a screen point.
  win::HWND child(const char* cls, int x, int y, int w, int h) {
    return win::CreateWindowExA(0, cls, "", win::WS_CHILD | win::WS_VISIBLE, x, y, w, h, main_, win::HMENU(),
                                win::HINSTANCE(), nullptr);
  }
  win::HWND open_map(IconId m, int x, int y) {
    win::HWND w = map_open_window(m, win::HWND());
    // A fixed size and place keep the drop points predictable. With maps at x 60 and 400, each 300
    // wide, the first ends at 360 and the two do not overlap.
    win::MoveWindow(w, x, y, 300, 280, 1);
    return w;
  }
  // The windows of the drop table: two map windows, two library windows,
  // the model palette and a window of no known class (the toolbar's place).
  void windows() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the handles and
    // icons below would then stay unset.
    ASSERT_EQ(pal_init(), 1);
    pal_hooks().do_action = record_action;
    // Reads g_entry at each call, so a test can change the answer between drags without installing
    // the hook again.
    pal_hooks().library_entry_at = [](win::HWND, win::POINT) { return g_entry; };
    moved = add(map, ND_CALC, "moved");
    other = add(root, ND_MAP, "Other");
    linked = add(other, ND_CALC, "linked");
    lib_icon = add(root, ND_CALC, "library icon");
    a_ = open_map(map, 60, 40);
    b_ = open_map(other, 400, 40);
    lib_ = child(QNV_CLIB_CLASS, 60, 360, 250, 150);
    lib2_ = child(QNV_CLIB_CLASS, 60, 530, 250, 150);
    // Only the two library windows are given a kind here. gdpal_ and plain_ are created without
    // one, which makes them the targets that take no drop.
    wl_register_window(lib_, WK_LIBRARY, 1);
    wl_register_window(lib2_, WK_LIBRARY, 1);
    gdpal_ = child(QNV_GDPAL_CLASS, 400, 360, 200, 150);
    plain_ = child("PalTestPlain", 650, 360, 200, 150);
  }
  static win::POINT middle(win::HWND w) {
    win::RECT r;
    // A client rectangle starts at (0, 0), so half of right and bottom is its centre. For a 200 by
    // 150 child that is (100, 75), then turned into screen coordinates.
    win::GetClientRect(w, &r);
    win::POINT p{r.right / 2, r.bottom / 2};
    win::ClientToScreen(w, &p);
    return p;
  }
  static win::POINT on(win::HWND w, win::POINT client) {
    win::ClientToScreen(w, &client);
    return client;
  }
  // Packs each coordinate into 16 bits. A point above or to the left of the palette is negative in
  // its client coordinates and travels as a signed 16-bit value.
  static win::LPARAM at(win::POINT p) { return win::MAKELPARAM(p.x, p.y); }
  // Mouse messages reach the palette window, which holds the capture.
  win::LPARAM in_palette(win::POINT screen) {
    win::ScreenToClient(pal_window(0), &screen);
    return at(screen);
  }
  // Takes palette client coordinates, unlike move_to() and release_at(), which take screen points.
  // The press lands halfway down the cell: a cell from 0 to 24 is pressed at y 12.
  void press_cell(int cell, int x = 14) {
    const win::RECT r = pal_cell_rect(cell);
    win::SendMessageA(pal_window(0), win::WM_LBUTTONDOWN, win::MK_LBUTTON, at({x, (r.top + r.bottom) / 2}));
  }
  void move_to(win::POINT screen, win::WPARAM keys = win::MK_LBUTTON) {
    win::SendMessageA(pal_window(0), win::WM_MOUSEMOVE, keys, in_palette(screen));
  }
  // The keys are those held at the moment of release. The default of 0 is a plain drop, and
  // MK_CONTROL asks for a copy where the drop has one.
  void release_at(win::POINT screen, win::WPARAM keys = 0) {
    win::SendMessageA(pal_window(0), win::WM_LBUTTONUP, keys, in_palette(screen));
  }
  std::vector<IconId> children(IconId of) {
    std::vector<IconId> out;
    // Walks the main list only, in sibling order, so icons held in another list of the same parent
    // are not counted.
    for (IconId i = nd_first_child_in(of, ND_LIST_MAIN); i; i = nd_next_sibling(i)) out.push_back(i);
    return out;
  }
  uint32_t pixel(win::HWND w, int x, int y) {
    // Paints what is pending first, so the pixel shows the current state and not the last painted
    // one.
    win::UpdateWindow(w);
    std::vector<uint32_t> rgb;
    int width = 0, height = 0;
    EXPECT_TRUE(win::test::window_pixels(w, &rgb, &width, &height));
    // A point outside the window gives a value with its top byte set. It can equal no real colour,
    // since those are masked to 24 bits below.
    if (x >= width || y >= height) return 0xFFFFFFFFu;
    return rgb[static_cast<size_t>(y * width + x)] & 0xFFFFFF;
  }

  // main_ is set by SetUp, the others only by windows(). A test that calls pal_init() directly
  // must not use them.
  win::HWND main_, a_, b_, lib_, lib2_, gdpal_, plain_;
  IconId moved = 0, other = 0, linked = 0, lib_icon = 0;
};

TEST_F(PaletteTest, WindowsFollowTheScreenDepthAndHeight) {
  struct Case {
    int bits, screen_height;
    int height;
    bool chips, second;
  };
  // The rows pin both limits. Chips appear from 4 bits up and make the window 389 high instead of
  // 350; the second palette appears at a screen height of 399 but not at 400.
  for (const Case& k : std::vector<Case>{{1, 768, 350, false, false},
                                         {4, 768, 389, true, false},
                                         {8, 768, 389, true, false},
                                         {24, 399, 389, true, true},
                                         {1, 400, 350, false, false}}) {
    // Gives each row its own number in a failure: 24 bits at height 399 reads 24399, and 1 bit at
    // 400 reads 1400.
    SCOPED_TRACE(k.bits * 1000 + k.screen_height);
    win::test::set_display(k.bits);
    win::test::set_screen(1024, k.screen_height);
    // Must follow the depth and height set above, since the size, the chips and the second window
    // are expected to match them as soon as it returns.
    ASSERT_EQ(pal_init(), 1);
    win::HWND w = pal_window(0);
    char cls[32] = {};
    win::GetClassNameA(w, cls, sizeof cls);
    EXPECT_STREQ(cls, QNV_PAL_CLASS);
    win::RECT client;
    win::GetClientRect(w, &client);
    EXPECT_EQ(client.right, PAL_WIDTH);
    EXPECT_EQ(client.bottom, k.height);
    EXPECT_EQ(pal_has_chips(), k.chips);
    EXPECT_EQ(wl_window_kind(w), WK_ICON_PALETTE);
    EXPECT_EQ(pal_is_small_screen(), k.second);
    win::RECT outer;
    win::GetWindowRect(w, &outer);
    const win::POINT origin = wnd_point_to_work_area({outer.left, outer.top}, 1);
    EXPECT_EQ(origin.x, 4);
    EXPECT_EQ(origin.y, 4);
    ASSERT_EQ(pal_window(1) != win::HWND{}, k.second);
    if (k.second) {
      win::RECT second_client, second;
      win::GetClientRect(pal_window(1), &second_client);
      EXPECT_EQ(second_client.right, 100);
      EXPECT_EQ(second_client.bottom, 22);
      win::GetWindowRect(pal_window(1), &second);
      // The second palette hangs 8 pixels below the outer edge of the first, frame included, not
      // below its client area.
      EXPECT_EQ(second.top, outer.bottom + 8);
      EXPECT_EQ(wl_window_kind(pal_window(1)), WK_ICON_PALETTE);
    }
    pal_show_palettes(false);
    EXPECT_FALSE(win::IsWindowVisible(w));
    pal_show_palettes(true);
    EXPECT_TRUE(win::IsWindowVisible(w));
    // Ends each row with the windows gone, so the next pal_init() builds them anew for its own
    // depth and height.
    pal_shutdown();
    EXPECT_FALSE(win::IsWindow(w));
  }
}

TEST_F(PaletteTest, CellsAndChipsByPoint) {
  // A result of -1 means no cell or no chip at that point. chip_with applies to a palette of 4
  // bits or more, chip_without to the 1-bit one.
  struct Case {
    int x, y;
    int cell, chip_with, chip_without;
  };
  // Cells by their bounds (each y from a bound to the next one less 1); chips
  // in two columns of 11 from (3, 352), only on palettes that show them.
  const std::vector<Case> cases = {
      {14, 0, 0, -1, -1},    {14, 23, 0, -1, -1},   {14, 24, 1, -1, -1},   {0, 70, 2, -1, -1},
      {28, 71, 3, -1, -1},   {14, 112, 4, -1, -1},  {14, 113, 5, -1, -1},  {14, 204, 8, -1, -1},
      {14, 205, 9, -1, -1},  {14, 296, 12, -1, -1}, {14, 297, 13, -1, -1}, {14, 322, 13, -1, -1},
      {14, 323, 14, -1, -1}, {14, 349, 14, -1, -1}, {14, 350, -1, -1, -1}, {3, 352, -1, 0, -1},
      {13, 362, -1, 0, -1},  {14, 352, -1, 1, -1},  {24, 362, -1, 1, -1},  {25, 362, -1, -1, -1},
      {3, 363, -1, 2, -1},   {14, 374, -1, 5, -1},  {24, 384, -1, 5, -1},  {14, 385, -1, -1, -1},
      {2, 360, -1, -1, -1},  {14, -1, -1, -1, -1},
  };
  for (int bits : {4, 1}) {
    win::test::set_display(bits);
    ASSERT_EQ(pal_init(), 1);
    for (const Case& k : cases) {
      SCOPED_TRACE(std::to_string(bits) + " bits at " + std::to_string(k.x) + "," + std::to_string(k.y));
      // Cells depend on y alone, so x 0 and x 28 still hit, and the answer is the same at both
      // depths. Only the chip lookup changes with the depth.
      EXPECT_EQ(pal_cell_at(k.y), k.cell);
      EXPECT_EQ(pal_chip_at(k.x, k.y), bits >= 4 ? k.chip_with : k.chip_without);
    }
    pal_shutdown();
  }
  // Asked after the palette has been shut down, so the rectangles must not depend on a window.
  // Chip 5 is in column 1 of row 2: left is 3 + 11 = 14 and top is 352 + 2 * 11 = 374.
  const win::RECT chip5 = pal_chip_rect(5);
  EXPECT_EQ(chip5.left, 14);
  EXPECT_EQ(chip5.top, 374);
  // Cell 13 starts at y 297 and ends before 323. The inner rectangle begins 4 pixels below its
  // top, at 301, and stops at 313, leaving 10 pixels free under it.
  const win::RECT inner = pal_cell_inner_rect(13);
  EXPECT_EQ(inner.left, 4);
  EXPECT_EQ(inner.top, 301);
  EXPECT_EQ(inner.right, 25);
  EXPECT_EQ(inner.bottom, 313);
}

TEST_F(PaletteTest, TooltipsNameTheCellOrTheChips) {
  // Returns 0 on success, the reverse of pal_init() and map_init(), which return 1.
  ASSERT_EQ(tt_startup(), 0);
  ASSERT_EQ(pal_init(), 1);
  win::HWND w = pal_window(0);
  struct Case {
    int x, y;
    const char* text;
    int top, bottom;  // the tool's region
  };
  for (const Case& k : std::vector<Case>{{14, 10, "Display", 0, 24},
                                         {14, 210, "Map", 205, 228},
                                         {14, 340, "Stop", 323, 350},
                                         {20, 380, "Icon Color", 352, 385}}) {
    SCOPED_TRACE(k.text);
    win::SendMessageA(w, win::WM_MOUSEMOVE, 0, at({k.x, k.y}));
    ASSERT_TRUE(tt_manager()->flags() & TooltipManager::Tracking);
    EXPECT_STREQ(tt_manager()->text(), k.text);
    // The region has the bounds of the hit cell, so moving within one cell stays in one tool. The
    // chips share a single region from 352 to 385, whichever chip the mouse is on.
    EXPECT_EQ(tt_manager()->region().top, k.top);
    EXPECT_EQ(tt_manager()->region().bottom, k.bottom);
  }
  // A button or Shift held hides the tip.
  win::SendMessageA(w, win::WM_MOUSEMOVE, win::MK_SHIFT, at({14, 10}));
  // The point is the one that showed "Display" in the first row, so only the key held can have
  // stopped the tracking.
  EXPECT_FALSE(tt_manager()->flags() & TooltipManager::Tracking);
  tt_shutdown();
}

TEST_F(PaletteTest, DragCellsCursorsAndTypes) {
  struct Case {
    // The two lookups are not exact inverses. A sprite is dragged with cell 17, yet cell 17 makes
    // type 0, while the guide maps to 18 and back.
    int type, cell;
    int16_t made;
  };
  for (const Case& k : std::vector<Case>{{ND_DISPLAY, 0, ND_DISPLAY},
                                         {ND_MOTION, 1, ND_MOTION},
                                         {ND_ERASE, 2, ND_ERASE},
                                         {ND_WAIT, 3, ND_WAIT},
                                         {ND_NAVIGATE, 4, ND_NAVIGATE},
                                         {ND_FRAMEWORK, 5, ND_FRAMEWORK},
                                         {ND_DECISION, 6, ND_DECISION},
                                         {ND_INTERACTION, 7, ND_INTERACTION},
                                         {ND_CALC, 8, ND_CALC},
                                         {ND_MAP, 9, ND_MAP},
                                         {ND_MOVIE, 10, ND_MOVIE},
                                         {ND_SOUND, 11, ND_SOUND},
                                         {ND_VIDEO, 12, ND_VIDEO},
                                         {ND_SPRITE, 17, 0},
                                         {ND_GUIDE, 18, ND_GUIDE}}) {
    SCOPED_TRACE(k.type);
    EXPECT_EQ(pal_drag_cell_for_type(k.type), k.cell);
    EXPECT_EQ(pal_type_for_cell(k.cell), k.made);
  }
  EXPECT_EQ(pal_type_for_cell(PAL_CELL_START), 0);
  // Tip strings run in cell order from 8083, so cell 14 has 8083 + 14 = 8097.
  EXPECT_EQ(pal_cell_tip(0), 8083);
  EXPECT_EQ(pal_cell_tip(14), 8097);

  windows();
  win::HMODULE module = win::GetModuleHandleA(nullptr);
  for (const int cell : {0, 8, 12, 17, 18}) {
    SCOPED_TRACE(cell);
    // Cell 17 must have its type written out, because pal_type_for_cell(17) gives 0 and no icon
    // could be added from that.
    const int16_t type = cell == 17   ? int16_t{ND_SPRITE}
                         : cell == 18 ? int16_t{ND_GUIDE}
                                      : pal_type_for_cell(cell);
    const IconId icon = add(map, type, "i");
    pal_begin_drag(a_, cell, icon);
    EXPECT_EQ(win::GetCapture(), pal_window(0));
    // Cursor resources are numbered from 1, so cell 0 uses resource 1 and cell 18 uses resource
    // 19. Resource 0 would be a null name.
    const win::HCURSOR want = win::LoadCursorA(module, win::MAKEINTRESOURCE(cell + 1));
    ASSERT_TRUE(want);
    EXPECT_EQ(win::GetCursor(), want) << "the sprite has no cursor of its own without plug-ins";
    // plain_ takes no drop, so this ends the drag without an edit and lets the arrow come back
    // before the next cell is tried.
    release_at(on(plain_, {5, 5}));
    EXPECT_FALSE(pal_dragging());
    EXPECT_EQ(win::GetCursor(), win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW));
  }
}

TEST_F(PaletteTest, DropDecidedByTheWindowUnderTheMouse) {
  windows();
  enum Source { PALETTE, MAP, LIBRARY };
  // FOREIGN: the second map's place, where another program's window lies
  // above it.
  enum Target { MAP_B, LIB, LIB2, GDPAL, PLAIN, CAPTION, NOWHERE, FOREIGN };
  struct Case {
    const char* name;
    Source source;
    Target target;
    bool control, highlight;
    int kind;  // 0: no edit action
  };
  // Control changes nothing between two maps, which stays ACT_MOVE. Where a library is involved it
  // turns a move into a copy whose kind is 4 higher (16 to 20, 17 to 21, 18 to 22), and it also
  // overrides a relink.
  const std::vector<Case> cases = {
      {"map icon into another map", MAP, MAP_B, false, false, ACT_MOVE},
      {"map icon into another map, Control", MAP, MAP_B, true, false, ACT_MOVE},
      {"map icon into the library", MAP, LIB, false, false, 16},
      {"map icon copied into the library", MAP, LIB, true, false, 20},
      {"map icon onto a highlighted library icon", MAP, LIB, false, true, ACT_RELINK_SWAPPED},
      {"map icon onto a highlighted library icon, Control", MAP, LIB, true, true, 20},
      {"map icon onto the model palette", MAP, GDPAL, false, false, 0},
      {"map icon over the toolbar", MAP, PLAIN, false, false, 0},
      {"map icon over a map window's caption", MAP, CAPTION, false, false, 0},
      {"map icon outside every window", MAP, NOWHERE, false, false, 0},
      {"library icon into a map", LIBRARY, MAP_B, false, false, 17},
      {"library icon copied into a map", LIBRARY, MAP_B, true, false, 21},
      {"library icon onto a highlighted linked icon", LIBRARY, MAP_B, false, true, ACT_RELINK},
      {"library icon onto a highlighted linked icon, Control", LIBRARY, MAP_B, true, true, 21},
      {"library icon into another library", LIBRARY, LIB2, false, false, 18},
      {"library icon copied into another library", LIBRARY, LIB2, true, false, 22},
      {"library icon over the toolbar", LIBRARY, PLAIN, false, false, 0},
      {"palette cell into a library", PALETTE, LIB, false, false, 0},
      {"palette cell onto the model palette", PALETTE, GDPAL, false, false, 0},
      {"palette cell over the toolbar", PALETTE, PLAIN, false, false, 0},
      {"map icon over another program's window above a map", MAP, FOREIGN, false, false, 0},
      {"library icon over another program's window above a linked icon", LIBRARY, FOREIGN, false, true, 0},
      {"palette cell over another program's window above a map", PALETTE, FOREIGN, false, false, 0},
  };
  win::RECT linked_rect;
  map_symbol_rect(linked, &linked_rect);
  const win::POINT over_linked = on(b_, centre(linked_rect));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    g_actions.clear();
    const size_t before = children(other).size();
    // Both links are set or cleared for every row, because the icons are shared and a link left
    // over from the row before would allow a relink where none is expected.
    nd_set_library_link(linked, k.highlight ? 1 : 0);
    nd_set_library_link(moved, k.source == MAP && k.highlight ? 1 : 0);
    g_entry = k.highlight ? lib_icon : 0;
    win::HWND source = k.source == PALETTE ? pal_window(0) : k.source == MAP ? a_ : lib_;
    const IconId icon = k.source == PALETTE ? 0 : k.source == MAP ? moved : lib_icon;
    // Starts the drag directly, without a press, so the source window and icon can be chosen
    // freely. A palette drag carries icon 0, as its icon does not exist yet.
    pal_begin_drag(source, k.source == PALETTE ? 8 : pal_drag_cell_for_type(ND_CALC), icon);
    // A library icon may always relink; a map icon may only when it is itself linked to a library.
    // Palette cells never do.
    EXPECT_EQ(pal_drag_state().may_relink, k.source == LIBRARY || (k.source == MAP && k.highlight));
    win::POINT drop{};
    switch (k.target) {
      case MAP_B:
        drop = k.highlight ? over_linked : on(b_, {150, 150});
        break;
      case LIB:
        drop = middle(lib_);
        break;
      case LIB2:
        drop = middle(lib2_);
        break;
      case GDPAL:
        drop = middle(gdpal_);
        break;
      case PLAIN:
        drop = middle(plain_);
        break;
      case CAPTION: {
        win::RECT r;
        win::GetWindowRect(b_, &r);
        // Three pixels below the top of the window frame is outside the client area, so the point
        // is over the map's window but not over the map.
        drop = {(r.left + r.right) / 2, r.top + 3};
        break;
      }
      case NOWHERE:
        drop = {1020, 760};
        break;
      case FOREIGN: {
        // The same points as for MAP_B, which do accept a drop. Only the other program's window
        // laid over all of b_ makes the difference.
        drop = k.highlight ? over_linked : on(b_, {150, 150});
        win::RECT r;
        win::GetWindowRect(b_, &r);
        win::test::set_foreign_windows({r});
        break;
      }
    }
    // The relink target is found while moving, so the move has to come before the release and is
    // checked before it.
    move_to(drop);
    const bool highlighted = k.highlight && k.target != FOREIGN;
    EXPECT_EQ(pal_drag_state().target, highlighted ? (k.source == MAP ? lib_icon : linked) : 0);
    release_at(drop, k.control ? win::MK_CONTROL : 0);
    // Cleared after the release but before the checks, so an ASSERT that leaves the test early
    // cannot leave the covering window in place.
    win::test::set_foreign_windows({});
    EXPECT_FALSE(pal_dragging());
    EXPECT_EQ(win::GetCapture(), win::HWND{});
    if (!k.kind) {
      EXPECT_TRUE(g_actions.empty());
    } else {
      ASSERT_EQ(g_actions.size(), 1u);
      const EditAction& a = g_actions[0];
      EXPECT_EQ(a.kind, k.kind);
      EXPECT_EQ(a.icon, icon);
      if (k.highlight && !k.control) {
        EXPECT_EQ(a.icon2, k.source == MAP ? lib_icon : linked);
      }
      // Rows for any other target, lib2_ included, fall through to the last choice. That is
      // harmless, since only rows that expect an action get here.
      win::HWND target = k.target == MAP_B ? b_ : k.target == LIB ? lib_ : lib2_;
      if (k.kind == ACT_MOVE) {
        EXPECT_EQ(a.window, b_);
        EXPECT_EQ(a.old_parent, map);
        EXPECT_EQ(a.place[0], ND_LIST_MAIN);
        // The old place is recorded as list and sibling index beside the old parent, and it can be
        // compared with the present index because the recorder has not moved the icon.
        EXPECT_EQ(a.place[1], nd_sibling_index(moved));
        win::POINT client = drop;
        win::ScreenToClient(b_, &client);
        // The action carries the drop point in client coordinates of the map it lands in, whereas
        // the drag itself worked from palette coordinates.
        EXPECT_EQ(a.point.x, client.x);
        EXPECT_EQ(a.point.y, client.y);
      } else if (k.source == MAP || k.source == LIBRARY) {
        // The map side and the library side of the library commands.
        EXPECT_EQ(a.window, k.source == MAP ? a_ : target == b_ ? b_ : lib_);
        // A map window goes in window and a library in window2, whichever way the icon travels:
        // map to library gives a_ and lib_, library to map gives b_ and lib_. Between two
        // libraries the source comes first, so lib_ then lib2_.
        EXPECT_EQ(a.window2, k.source == MAP ? target : target == b_ ? lib_ : target);
      }
    }
    EXPECT_EQ(children(other).size(), before) << "no icon was made";
  }
}

TEST_F(PaletteTest, PaletteCellsMakeIconsAndFlags) {
  ASSERT_EQ(pal_init(), 1);
  win::HWND w = open_map(map, 60, 40);
  const int stale = tbar_stale_count();
  press_cell(0);
  EXPECT_TRUE(pal_dragging());
  EXPECT_EQ(win::GetCapture(), pal_window(0));
  // Five moves from (20, 30) to (140, 70) in map coordinates; the last one is the point of
  // release.
  for (int step = 0; step <= 4; ++step) move_to(on(w, {20 + step * 30, 30 + step * 10}));
  release_at(on(w, {140, 70}));
  std::vector<IconId> made = children(map);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(nd_icon_type(made[0]), ND_DISPLAY);
  char title[ND_TITLE_MAX] = {};
  title_get(made[0], title, sizeof title);
  EXPECT_STREQ(title, "Untitled");
  EXPECT_GT(tbar_stale_count(), stale);
  // This test does not install record_action, so the edit is really carried out and becomes the
  // last action.
  EXPECT_EQ(cmd_last_action().kind, ACT_NEW_ICON);

  // The start flag goes on the flowline, and its cell shows it is in use.
  const win::RECT inner = pal_cell_inner_rect(PAL_CELL_START);
  // A spot inside the picture of the flag cell, 2 pixels below the inner top, whose colour tells
  // the picture from a bare button face.
  const int cloth_x = 12, cloth_y = inner.top + 2;
  const uint32_t face = win::GetSysColor(win::COLOR_BTNFACE) & 0xFFFFFF;
  const uint32_t free_look = pixel(pal_window(0), cloth_x, cloth_y);
  EXPECT_NE(free_look, face) << "the flag's picture shows while it is not placed";
  press_cell(PAL_CELL_START);
  release_at(on(w, {140, 120}));
  EXPECT_GT(mark_get_place(MARK_START, nullptr, nullptr), 0);
  // No redraw is asked for here: placing the flag by a drop must itself bring the cell up to date.
  EXPECT_EQ(pixel(pal_window(0), cloth_x, cloth_y), face);
  // Clearing the place directly bypasses the drop, so the cell has to be told to redraw before its
  // picture can return.
  mark_set_place(MARK_START, 0, 0, 0);
  pal_redraw_flags();
  EXPECT_EQ(pixel(pal_window(0), cloth_x, cloth_y), free_look);

  // Released outside every map window a cell makes nothing.
  win::HWND plain = child("PalTestPlain", 650, 360, 200, 150);
  press_cell(1);
  release_at(middle(plain));
  EXPECT_EQ(children(map).size(), 1u);
}

TEST_F(PaletteTest, AMapCannotMoveIntoItself) {
  windows();
  // Builds map, Inner, Deeper, each inside the one before. The two drops then cover the map itself
  // and a map further down within it.
  const IconId inner = add(map, ND_MAP, "Inner");
  const IconId deeper = add(inner, ND_MAP, "Deeper");
  win::HWND in_inner = open_map(inner, 400, 360);
  win::HWND in_deeper = open_map(deeper, 650, 40);
  for (win::HWND target : {in_inner, in_deeper}) {
    win::test::clear_message_boxes();
    g_actions.clear();
    pal_begin_drag(a_, pal_drag_cell_for_type(ND_MAP), inner);
    release_at(middle(target));
    EXPECT_TRUE(g_actions.empty());
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    EXPECT_NE(win::test::message_boxes()[0].text.find("\"Inner\" cannot move into map icon"),
              std::string::npos);
    // The name of the moved icon already stands at the start of the message, so finding "Inner"
    // alone would prove nothing for the drop on itself. The word after it pins the second mention;
    // "Deeper" occurs only as the target.
    EXPECT_NE(
        win::test::message_boxes()[0].text.find(target == in_inner ? "\"Inner\" because" : "\"Deeper\""),
        std::string::npos);
  }
  // A container with attached icons is only shown again.
  const IconId decision = add(map, ND_DECISION, "Decide");
  add(decision, ND_MAP, "path");
  win::test::clear_message_boxes();
  // b_ is no descendant of the decision icon, so the refusal here is a different one from that
  // above, and it comes without a message.
  pal_begin_drag(a_, pal_drag_cell_for_type(ND_DECISION), decision);
  release_at(middle(b_));
  EXPECT_TRUE(g_actions.empty());
  EXPECT_TRUE(win::test::message_boxes().empty());
}

// The framework cell with the model this build writes beside the program,
// then with that file damaged, then missing.
TEST_F(PaletteTest, FrameworkModelPresentDamagedOrMissing) {
  namespace fs = std::filesystem;
  ASSERT_EQ(pal_init(), 1);
  ASSERT_EQ(cb_startup(), 1);
  const fs::path folder = fs::temp_directory_path() /
                          ("q5pal" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(folder);
  const fs::path model = folder / PAL_FRAMEWORK_MODEL;
  ASSERT_TRUE(fs::exists(Q5_FRAMEWORK_MODEL_FILE)) << "the build writes the framework model";
  // Overwriting lets the copy succeed when the folder still holds a model from an earlier run that
  // did not reach its end.
  fs::copy_file(Q5_FRAMEWORK_MODEL_FILE, model, fs::copy_options::overwrite_existing);
  // Only the folder of this path matters, since no file named q5w32 is put there: the palette
  // looks for the model beside the program. TearDown sets the path back.
  win::test::set_program_path((folder / "q5w32").string().c_str());
  win::HWND w = open_map(map, 60, 40);
  auto framework = [&] {
    press_cell(5);
    release_at(on(w, {140, 60}));
  };
  auto title = [](IconId i) {
    char t[ND_TITLE_MAX] = {};
    title_get(i, t, sizeof t);
    return std::string(t);
  };

  // Put in through the paste mark as one undoable model insertion: one
  // new framework, no message, the paste mark gone again.
  framework();
  EXPECT_TRUE(win::test::message_boxes().empty());
  std::vector<IconId> made = children(map);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(nd_icon_type(made[0]), ND_FRAMEWORK);
  EXPECT_EQ(title(made[0]), "Untitled");
  EXPECT_EQ(cmd_last_action().kind, ACT_MODEL);
  EXPECT_EQ(mark_get_place(MARK_PASTE, nullptr, nullptr), 0);
  // Undo takes it away and leaves what the author has on the clipboard;
  // Undo again puts it back.
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  // Puts text of the test's own on the clipboard between the insertion and its undo. Undoing and
  // redoing the insertion must work without replacing it.
  win::EmptyClipboard();
  {
    // Six bytes are the five letters of "notes" and the closing zero that CF_TEXT needs.
    win::HGLOBAL text = win::GlobalAlloc(win::GMEM_MOVEABLE, 6);
    std::memcpy(win::GlobalLock(text), "notes", 6);
    win::GlobalUnlock(text);
    // Once this succeeds the clipboard owns the memory, so the test must not free it.
    win::SetClipboardData(win::CF_TEXT, text);
  }
  win::CloseClipboard();
  cmd_undo();
  EXPECT_TRUE(children(map).empty());
  EXPECT_TRUE(win::IsClipboardFormatAvailable(win::CF_TEXT)) << "the author's clipboard is kept";
  cmd_undo();
  ASSERT_EQ(children(map).size(), 1u);
  EXPECT_EQ(nd_icon_type(children(map)[0]), ND_FRAMEWORK);
  EXPECT_TRUE(win::IsClipboardFormatAvailable(win::CF_TEXT));
  // The third call takes the framework away again, which leaves the map empty for the counts that
  // follow.
  cmd_undo();
  EXPECT_TRUE(children(map).empty());

  // A damaged model is taken as missing: a plain framework, nothing of the
  // file put in, and the paste mark not left behind.
  {
    std::vector<char> bytes(fs::file_size(model));
    std::FILE* f = std::fopen(model.string().c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    // Overwrites the second half and keeps the first half and the length, so the file still opens
    // and begins correctly. For 100 bytes, 50 to 99 are replaced.
    for (size_t i = bytes.size() / 2; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5);
    // Standard C requires a reposition between reading and writing on one stream, and this one
    // also makes the write start at the first byte.
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const uint16_t icons = nd_count_icons(1);
  framework();
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
  // Counting all icons, not just those of the map, also catches anything from the model that was
  // left elsewhere in the tree.
  EXPECT_EQ(nd_count_icons(1), icons + 1);
  made = children(map);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(nd_icon_type(made[0]), ND_FRAMEWORK);
  EXPECT_EQ(nd_child_count(made[0]), 0) << "a plain framework";
  EXPECT_EQ(mark_get_place(MARK_PASTE, nullptr, nullptr), 0);

  // Missing: message 20 once per run, then plain frameworks.
  pal_reset();
  // The message for the damaged file is removed here, so the count below covers the two drops that
  // follow and nothing before them.
  win::test::clear_message_boxes();
  fs::remove(model);
  framework();
  framework();
  ASSERT_EQ(win::test::message_boxes().size(), 1u) << "once per run";
  EXPECT_NE(win::test::message_boxes()[0].text.find("framewrk.q5d\" does not exist"), std::string::npos);
  made = children(map);
  // One framework from the damaged model and two from the drops just made.
  ASSERT_EQ(made.size(), 3u);
  for (IconId i : made) {
    EXPECT_EQ(nd_icon_type(i), ND_FRAMEWORK);
    EXPECT_EQ(nd_child_count(i), 0) << "a plain framework";
  }
  // Drops the undo record first, then empties the clipboard, and only then shuts the clipboard
  // code down.
  cmd_forget_undo();
  if (win::OpenClipboard(win::HWND())) {
    win::EmptyClipboard();
    win::CloseClipboard();
  }
  cb_shutdown();
  fs::remove_all(folder);
}

TEST_F(PaletteTest, PressesRefusedPausedAndChips) {
  windows();
  // The display editor refusing to close keeps the palette from starting.
  tb_editor_hooks().open_icon = [] { return uint32_t{1}; };
  // With open_icon reporting icon 1 as open, a press has to close the editor first. An answer of 0
  // refuses and stops the press, 1 lets it go on to a drag.
  pal_hooks().close_editor = [] { return 0; };
  press_cell(0);
  EXPECT_FALSE(pal_dragging());
  pal_hooks().close_editor = [] { return 1; };
  press_cell(0);
  EXPECT_TRUE(pal_dragging());
  release_at(middle(plain_));
  tb_editor_hooks() = TbEditorHooks{};

  // A title being edited that is refused.
  map_activate(a_, true);
  map_select_icon(moved);
  nd_set_attr(moved, kReferencedByName, 1);
  map_begin_title_edit(moved);
  ASSERT_TRUE(map_title_editing());
  te_set_text(map_title_state().edit, "UNTITLED");
  // The text was set by a call, not typed, so the test marks the edit as changed itself.
  te_set_modified(map_title_state().edit, true);
  press_cell(0);
  EXPECT_FALSE(pal_dragging());
  EXPECT_FALSE(win::test::message_boxes().empty());
  // Puts the old title back so that the edit can end; left open, it would refuse every press that
  // follows.
  te_set_text(map_title_state().edit, "moved");
  ASSERT_TRUE(map_end_title_edit(nullptr));

  // A press removes the paste hand and clears the map's selection.
  const win::POINT p{150, 250};
  mark_place(a_, MARK_PASTE, &p);
  map_select_icon(moved);
  // Both effects are checked before the release, so they belong to the press and do not wait for a
  // drop.
  press_cell(3);
  EXPECT_EQ(mark_get_place(MARK_PASTE, nullptr, nullptr), 0);
  EXPECT_FALSE(map_icon_selected(moved));
  release_at(middle(plain_));

  // Chips colour the selected icons; without a selection nothing happens.
  g_actions.clear();
  // Chip 3 is in column 1 of row 1, at left 14 and top 363, so adding 5 each way presses its
  // centre at (19, 368).
  const win::RECT chip = pal_chip_rect(3);
  win::SendMessageA(pal_window(0), win::WM_LBUTTONDOWN, win::MK_LBUTTON, at({chip.left + 5, chip.top + 5}));
  EXPECT_TRUE(g_actions.empty());
  map_select_icon(moved);
  win::SendMessageA(pal_window(0), win::WM_LBUTTONDOWN, win::MK_LBUTTON, at({chip.left + 5, chip.top + 5}));
  ASSERT_EQ(g_actions.size(), 1u);
  EXPECT_EQ(g_actions[0].kind, ACT_PALETTE);
  // For this kind of action count carries the number of the chip.
  EXPECT_EQ(g_actions[0].count, 3);
  EXPECT_FALSE(pal_dragging());

  // Without an open piece a press does nothing.
  open_set_piece_open(0);
  press_cell(0);
  EXPECT_FALSE(pal_dragging());
}

TEST_F(PaletteTest, ACaptureTakenAwayEndsTheDrag) {
  windows();
  for (bool cancel_mode : {false, true}) {
    SCOPED_TRACE(cancel_mode ? "WM_CANCELMODE" : "capture taken");
    press_cell(PAL_CELL_START);
    ASSERT_TRUE(pal_dragging());
    if (cancel_mode) {
      win::SendMessageA(pal_window(0), win::WM_CANCELMODE, 0, 0);
    } else {
      // Giving the capture to another window makes the system tell the palette it has lost it,
      // with no cancel message.
      win::SetCapture(plain_);
    }
    EXPECT_FALSE(pal_dragging());
    EXPECT_EQ(win::GetCursor(), win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW));
    // The release that follows is no drop.
    release_at(on(a_, {150, 200}));
    // The release was over a map, where the start flag would have been placed had the drag still
    // been running.
    EXPECT_EQ(mark_get_place(MARK_START, nullptr, nullptr), 0);
    EXPECT_TRUE(children(map).size() == 1u) << "only the icon of the fixture";
    // In the pass with SetCapture, plain_ still holds the capture; it is let go before the next
    // press.
    win::ReleaseCapture();
  }
  // A map icon's drag ends the same way and nothing moves on release.
  pal_begin_drag(a_, pal_drag_cell_for_type(ND_CALC), moved);
  win::SetCapture(plain_);
  win::ReleaseCapture();
  release_at(middle(b_));
  EXPECT_TRUE(g_actions.empty());
  EXPECT_EQ(nd_parent(moved), map);
}

}  // namespace

namespace {

// A map icon's symbol is cleared from its window while it is dragged and
// drawn there again whatever ends the drag: a drop on no target, a capture
// taken away, a refused move.
TEST_F(PaletteTest, ADraggedIconsPlaceIsClearedUntilTheDragEnds) {
  windows();
  win::UpdateWindow(a_);
  const int32_t x = map_icon_x(moved), top = map_icon_y(moved);
  const int height = sym_height(map_icon_symbol(moved));
  ASSERT_GT(height, 8);
  // Counts the pixels that are not white in a box 17 wide, centred on the icon and as high as its
  // symbol. A point outside the window would count as drawn, so the icon must lie fully inside a_.
  auto drawn = [&] {
    win::UpdateWindow(a_);
    int n = 0;
    for (int dy = 0; dy < height; ++dy) {
      for (int dx = -8; dx <= 8; ++dx) n += pixel(a_, x + dx, top + dy) != 0xFFFFFF;
    }
    return n;
  };
  const int before = drawn();
  ASSERT_GT(before, 20) << "the symbol is drawn";
  // The ends are plain function pointers, so the lambdas can capture nothing and get the fixture
  // as an argument.
  struct Case {
    const char* name;
    void (*end)(PaletteTest* t);
  };
  for (const Case& k : std::vector<Case>{
           {"dropped on no target", [](PaletteTest* t) { t->release_at(middle(t->plain_)); }},
           {"capture taken away", [](PaletteTest* t) { win::SetCapture(t->plain_); }},
           {"a move that changes nothing", [](PaletteTest* t) { t->release_at(middle(t->a_)); }},
       }) {
    SCOPED_TRACE(k.name);
    pal_begin_drag(a_, pal_drag_cell_for_type(ND_CALC), moved);
    EXPECT_EQ(drawn(), 0) << "cleared while dragged";
    k.end(this);
    // Frees the capture that plain_ holds after the second row; in the other rows the drag has
    // already given it up.
    win::ReleaseCapture();
    // The exact count is compared, so a symbol drawn back only in part fails too.
    EXPECT_EQ(drawn(), before) << "drawn again";
  }
}

}  // namespace
