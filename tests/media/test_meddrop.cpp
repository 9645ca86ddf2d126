// Files dropped from the desktop onto the main window (a piece is opened in
// place of the open one), onto a library window (new library icons, one
// edit action) and onto the presentation window while a display is open
// for editing there (the files join that display at the point).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../fileops/libraries_fixture.h"
#include "display/pigengine.h"
#include "display/screen_w.h"
#include "expr/sysvar.h"
#include "fileops/close.h"
#include "fileops/clwin.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "fileops/save.h"
#include "frame/le.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "host/running_host.h"
#include "media/meddrop.h"
#include "media/medfmt.h"
#include "media/medimp.h"
#include "shell/cmdact.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ndworld.h"
#include "store/store_test_util.h"
#include "store/title.h"
#include "toolbox/toolbox_test_util.h"
#include "win/dialogs_testing.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;

// A one-pixel PNG.
const uint8_t kDot[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                        0xDA, 0x63, 0x64, 0x60, 0xF8, 0x5F, 0x0F, 0x00, 0x02, 0x87, 0x01, 0x80, 0xEB, 0x47,
                        0xBA, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A 16-bit mono wave file of 100 silent samples.
std::string wave() {
  std::string s(44 + 200, '\0');
  auto* p = reinterpret_cast<uint8_t*>(s.data());
  std::memcpy(p, "RIFF", 4);
  le_put32(p + 4, 36 + 200);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  le_put32(p + 16, 16);
  le_put16(p + 20, 1);
  le_put16(p + 22, 1);
  le_put32(p + 24, 11025);
  le_put32(p + 28, 22050);
  le_put16(p + 32, 2);
  le_put16(p + 34, 16);
  std::memcpy(p + 36, "data", 4);
  le_put32(p + 40, 200);
  return s;
}

void write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Drops the files at a point of the window's client area.
void drop(win::HWND w, win::POINT at, const std::vector<fs::path>& files) {
  win::ClientToScreen(w, &at);
  std::vector<std::string> names;
  for (const fs::path& f : files) names.push_back(f.string());
  win::test::drop_files(w, at.x, at.y, names);
  win::test::pump_messages();
}

struct PieceDropTest : store_test::StoreTest {
  win::HWND main_ = nullptr;
  OpenEngineHooks saved_hooks_;
  void SetUp() override {
    ut_has_v4_shell();  // its system record is kept for the whole run
    StoreTest::SetUp();
    ASSERT_EQ(nd_files_init(), 1);
    win::test::reset_user();
    win::test::set_screen(1024, 768);
    win::test::set_message_box_dialogs(false);
    win::test::clear_message_boxes();
    ASSERT_EQ(wl_init(), 1);
    ASSERT_TRUE(map_sel_start());
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "PieceDropMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "PieceDropMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                 800, 600, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    ASSERT_EQ(fileops_install_hooks(), 1);
    OpenEngineHooks& h = open_engine_hooks();
    saved_hooks_ = h;
    h.restore = [](const char*, int) { return 0; };
    h.start = [](const char*) { return 0; };
    h.reset = [] {};
    h.finish = [](int) { return 0; };
    target_ = meddrop_register(main_);
    ASSERT_TRUE(target_);
    ASSERT_FALSE(meddrop_target_for(main_)->registered) << "no media services here";
  }
  void TearDown() override {
    meddrop_revoke(target_);
    if (open_piece_is_open()) cl_close_current_piece(0);
    save_forget_last_target();
    open_engine_hooks() = saved_hooks_;
    map_reset_for_close();
    map_shutdown();
    map_sel_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    wl_shutdown();
    nd_files_shutdown();
    StoreTest::TearDown();
  }
  static IconId root() { return nd_make_id(1, 1); }
  // A piece on disk holding one icon of this title, closed again.
  void make_piece(const std::string& name, const char* icon) {
    ASSERT_EQ(open_new_piece(win_path(name).c_str()), 0);
    nd_link_at(nd_create_icon(1, ND_CALC, icon, 0), root(), ND_LIST_MAIN, 1);
    ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
    cl_close_current_piece(0);
  }
  static std::string first_title() {
    char t[256] = "";
    nd_get_title(nd_nth_child_in(1, root(), ND_LIST_MAIN), t, sizeof t);
    return t;
  }

 private:
  void* target_ = nullptr;
};

// A piece dropped on the main window is opened in place of the open one;
// other files, and pieces while a blocking window is open, are refused.
// A window destroyed before its registrant revokes takes its target with
// it; the registrant's late revoke must not reach a window registered
// since, whatever memory the new registration reuses.
TEST_F(PieceDropTest, ALateRevokeLeavesAnotherWindowsTarget) {
  const auto window = [] {
    return win::CreateWindowExA(0, "PieceDropMain", "", win::WS_OVERLAPPED, 0, 0, 10, 10, win::HWND(),
                                win::HMENU(), win::HINSTANCE(), nullptr);
  };
  const win::HWND gone = window();
  void* stale = meddrop_register(gone);
  ASSERT_NE(stale, nullptr);
  win::DestroyWindow(gone);
  ASSERT_EQ(meddrop_target_for(gone), nullptr);
  const win::HWND w = window();
  const win::LONG_PTR own = win::GetWindowLongPtrA(w, win::GWLP_WNDPROC);
  void* live = meddrop_register(w);
  ASSERT_NE(live, nullptr);
  EXPECT_NE(live, stale);
  meddrop_revoke(stale);
  EXPECT_NE(meddrop_target_for(w), nullptr) << "the other window keeps its target";
  EXPECT_NE(win::GetWindowLongPtrA(w, win::GWLP_WNDPROC), own);
  meddrop_revoke(live);
  EXPECT_EQ(meddrop_target_for(w), nullptr);
  EXPECT_EQ(win::GetWindowLongPtrA(w, win::GWLP_WNDPROC), own);
  win::DestroyWindow(w);
}

TEST_F(PieceDropTest, APieceDroppedOnTheMainWindowIsOpened) {
  make_piece("first.q5p", "One");
  make_piece("SECOND.Q5P", "Two");
  write(host("notes.txt"), "text");
  ASSERT_EQ(open_path(win_path("first.q5p").c_str()), 1);
  ASSERT_EQ(first_title(), "One");
  drop(main_, {300, 300}, {host("notes.txt")});
  EXPECT_EQ(first_title(), "One") << "a file that is not a piece is refused";
  // Dragged over the main window, a piece shows its symbol; another file
  // is refused as it enters.
  {
    VokDropTarget t{};
    t.window = main_;
    DroppedFileList files;
    files.names = {host_test::win_path(host("SECOND.Q5P"))};
    uint32_t effect = 0;
    const win::POINT at{300, 300};
    ASSERT_EQ(meddrop_drag_enter(&t, &files, 0, at, &effect), 0u);
    ASSERT_EQ(meddrop_drag_over(&t, 0, at, &effect), 0u);
    EXPECT_EQ(effect, MEDDROP_EFFECT_COPY);
    EXPECT_TRUE(meddrop_has_symbol_feedback(&t));
    EXPECT_EQ(t.symbol, MEDDROP_SYMBOL_PIECE);
    meddrop_drag_leave(&t);
    EXPECT_FALSE(meddrop_has_symbol_feedback(&t));
    files.names = {host_test::win_path(host("notes.txt"))};
    ASSERT_EQ(meddrop_drag_enter(&t, &files, 0, at, &effect), 0u);
    ASSERT_EQ(meddrop_drag_over(&t, 0, at, &effect), 0u);
    EXPECT_EQ(effect, MEDDROP_EFFECT_NONE);
    EXPECT_EQ(meddrop_drop(&t, &files, 0, at, &effect), MEDDROP_S_CANCELLED);
  }
  // A changed piece asks to be saved first; Cancel keeps it open.
  nd_file_set_changed(1, true);
  win::test::answer_message_boxes({2});
  drop(main_, {300, 300}, {host("SECOND.Q5P")});
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(win::test::message_boxes()[0].text, "Save changes to \"first\" ?");
  EXPECT_EQ(first_title(), "One") << "the author kept the piece";
  nd_file_set_changed(1, false);
  win::test::clear_message_boxes();
  drop(main_, {300, 300}, {host("SECOND.Q5P"), host("first.q5p")});
  ASSERT_TRUE(open_piece_is_open());
  EXPECT_EQ(first_title(), "Two") << "the first file dropped, its extension in any case";
  char path[260] = "";
  ASSERT_EQ(open_piece_display_path(path, sizeof path), 1);
  EXPECT_NE(std::string(path).find("SECOND.Q5P"), std::string::npos) << path;
  EXPECT_TRUE(win::test::message_boxes().empty());
}

// A dropped file named as a piece that is none (text, or empty), its name
// full of format directives: the author is told so in plain words, the
// name shown as it is, before anything is closed: the open piece stays
// open, unchanged and with its changes, and is not asked about.
TEST_F(PieceDropTest, ADroppedFileThatIsNoPieceLeavesTheOpenPiece) {
  make_piece("first.q5p", "One");
  ASSERT_EQ(open_path(win_path("first.q5p").c_str()), 1);
  nd_file_set_changed(1, true);
  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{"%s%n%x bad.q5p", "text, not a piece"}, {"empty.q5p", ""}}) {
    write(host(name), bytes);
    drop(main_, {300, 300}, {host(name)});
    ASSERT_EQ(win::test::message_boxes().size(), 1u) << name;
    EXPECT_EQ(win::test::message_boxes()[0].text.find("The file \"" + name + "\" cannot be opened"), 0u)
        << win::test::message_boxes()[0].text;
    win::test::clear_message_boxes();
    ASSERT_TRUE(open_piece_is_open()) << name;
    EXPECT_EQ(first_title(), "One");
    EXPECT_TRUE(nd_file_is_changed(1)) << "its changes are still there to be saved";
  }
  nd_file_set_changed(1, false);
}

struct LibraryDropTest : LibrariesTest, host_test::RunningHost {
  void SetUp() override {
    LibrariesTest::SetUp();
    start();
    fs::copy_file(Q5_VIEWER_P32, host_dir / "MORXS" / "Lumisrv.p32");
    vok_host_stop();
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
  }
  void TearDown() override {
    cmd_forget_undo();
    medfmt_shutdown();
    stop();
    LibrariesTest::TearDown();
  }
  // The titles of the library's icons, sorted.
  static std::vector<std::string> titles(int entry) {
    std::vector<std::string> out;
    const IconId root = nd_make_id(cl_open_file_id(entry), CLIB_ROOT_ICON);
    for (IconId i = nd_first_child_in(root, ND_LIST_MAIN); i; i = nd_next_sibling(i)) out.push_back(title(i));
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Files dropped on an empty place of a library window become library icons
// of their types, as one edit action whose Undo takes back those icons
// alone.
TEST_F(LibraryDropTest, FilesDroppedOnALibraryBecomeItsIcons) {
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  win::HWND w = clwnd_open(entry, win::HWND());
  ASSERT_TRUE(w);
  write(host_dir / "tone.wav", wave());
  write(host_dir / "dot.png", std::string(reinterpret_cast<const char*>(kDot), sizeof kDot));
  win::RECT client{};
  win::GetClientRect(w, &client);
  const win::POINT empty{client.right / 2, client.bottom - 10};
  ASSERT_EQ(clwnd_entry_at(w, empty), 0u) << "no entry under the point";
  drop(w, empty, {host_dir / "tone.wav", host_dir / "dot.png"});
  EXPECT_EQ(titles(entry), (std::vector<std::string>{"Old", "dot.png", "tone.wav"}));
  const IconId sound = library_icon(entry, "tone.wav"), picture = library_icon(entry, "dot.png");
  ASSERT_TRUE(sound && picture);
  EXPECT_EQ(nd_icon_type(sound), ND_SOUND);
  EXPECT_EQ(nd_icon_type(picture), ND_DISPLAY);
  EXPECT_EQ(cmd_last_action().kind, ACT_MEDIA);
  // Another sound dragged over the sound's entry highlights it, over the
  // picture's it does not.
  auto point_on = [&](IconId icon) {
    for (int y = 0; y < client.bottom; y += 2)
      for (int x = 0; x < client.right; x += 2)
        if (clwnd_entry_at(w, {x, y}) == icon) return win::POINT{x, y};
    ADD_FAILURE() << "no point on the entry";
    return win::POINT{};
  };
  VokDropTarget t{};
  t.window = w;
  DroppedFileList files;
  files.names = {host_test::win_path(host_dir / "tone.wav")};
  uint32_t effect = 0;
  auto screen = [&](win::POINT p) {
    win::ClientToScreen(w, &p);
    return p;
  };
  ASSERT_EQ(meddrop_drag_enter(&t, &files, 0, screen(empty), &effect), 0u);
  ASSERT_EQ(meddrop_drag_over(&t, 0, screen(point_on(sound)), &effect), 0u);
  EXPECT_EQ(t.highlighted, sound);
  EXPECT_TRUE(map_icon_selected(sound));
  EXPECT_EQ(effect, MEDDROP_EFFECT_COPY);
  ASSERT_EQ(meddrop_drag_over(&t, 0, screen(point_on(picture)), &effect), 0u);
  EXPECT_EQ(t.highlighted, 0u);
  EXPECT_FALSE(map_icon_selected(sound));
  EXPECT_TRUE(meddrop_has_symbol_feedback(&t));
  meddrop_drag_leave(&t);
  ASSERT_TRUE(cmd_can_undo());
  cmd_undo();
  EXPECT_EQ(titles(entry), std::vector<std::string>{"Old"}) << "Undo takes the new icons and no other";
}

struct DisplayDropTest : toolbox_test::ToolboxTest {
  host_test::RunningHost host_run;
  void SetUp() override {
    // What earlier tests left started goes before the blocks are counted
    // (the system variables' table keeps the values it was asked for).
    medfmt_shutdown();
    sysvar_table_free();
    ToolboxTest::SetUp();
    pig_init();
    host_run.start();
    fs::copy_file(Q5_VIEWER_P32, host_run.host_dir / "MORXS" / "Lumisrv.p32");
    vok_host_stop();
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    // The presentation window takes drops as it enters the window list.
    if (!wl_first_window_of_kind(WK_PRESENTATION)) wl_register_window(scr_window(), WK_PRESENTATION, 0);
  }
  void TearDown() override {
    if (tb_editing()) img_commit_edit();
    medfmt_shutdown();
    host_run.stop();
    ToolboxTest::TearDown();
    pig_shutdown();
  }
};

// With the media services there, a window's target is registered through
// their drop services (the drops of the tests here take that road); a
// piece's main window without them replaces its own procedure instead.
TEST_F(DisplayDropTest, TargetsAreRegisteredThroughTheDropServices) {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "DropServicesWindow";
  win::RegisterClassA(&wc);
  const win::HWND w = win::CreateWindowExA(0, "DropServicesWindow", "", win::WS_OVERLAPPED, 0, 0, 10, 10,
                                           win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  const win::LONG_PTR own = win::GetWindowLongPtrA(w, win::GWLP_WNDPROC);
  void* registration = meddrop_register(w);
  ASSERT_NE(registration, nullptr);
  VokDropTarget* t = meddrop_target_for(w);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->face, nullptr) << "an instance of the registry's class";
  EXPECT_EQ(meddrop_target_of(t->face), t);
  EXPECT_NE(win::GetWindowLongPtrA(w, win::GWLP_WNDPROC), own) << "the drop services serve the window";
  meddrop_revoke(registration);
  EXPECT_EQ(meddrop_target_for(w), nullptr);
  EXPECT_EQ(win::GetWindowLongPtrA(w, win::GWLP_WNDPROC), own) << "revoked, it has its own procedure back";
  // The host's stop takes its memory, the instance with it: the target
  // carries on as the program's own, taking drops through the window's
  // procedure, and its registrant's handle still revokes it.
  void* again = meddrop_register(w);
  ASSERT_NE(again, nullptr);
  vok_host_stop();
  VokDropTarget* kept = meddrop_target_for(w);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->face, nullptr);
  EXPECT_EQ(kept->window, w);
  EXPECT_NE(win::GetWindowLongPtrA(w, win::GWLP_WNDPROC), own);
  meddrop_revoke(again);
  EXPECT_EQ(meddrop_target_for(w), nullptr);
  EXPECT_EQ(win::GetWindowLongPtrA(w, win::GWLP_WNDPROC), own);
  ASSERT_EQ(vok_host_start_all(), VOK_OK);
  win::DestroyWindow(w);
}

// Pictures dropped on the presentation window join the display open there,
// their top-left corner at the drop point; a sound is refused, and so is
// everything while no display is open.
TEST_F(DisplayDropTest, PicturesDroppedOnThePresentationJoinTheOpenDisplay) {
  const IconId icon = display("d", {{10, 10, 30, 30}});
  const fs::path dot = host_run.host_dir / "dot.png", other = host_run.host_dir / "other.png";
  write(dot, std::string(reinterpret_cast<const char*>(kDot), sizeof kDot));
  write(other, std::string(reinterpret_cast<const char*>(kDot), sizeof kDot));
  const fs::path tone = host_run.host_dir / "tone.wav";
  write(tone, wave());
  const win::HWND stage = scr_window();
  drop(stage, {100, 60}, {dot});
  EXPECT_FALSE(tb_editing()) << "no display is open: nothing happens";
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  drop(stage, {100, 60}, {dot, other});
  ASSERT_TRUE(tb_editing()) << "the display is open again";
  const std::vector<win::RECT> after = edited(true);
  ASSERT_EQ(after.size(), 3u) << "the box and the two pictures";
  EXPECT_EQ(after[0].left, 10) << "the display's objects stay where they were";
  EXPECT_EQ(after[0].top, 10);
  for (size_t i = 1; i < after.size(); ++i) {
    EXPECT_EQ(after[i].left, 100);
    EXPECT_EQ(after[i].top, 60);
  }
  drop(stage, {150, 80}, {tone});
  EXPECT_EQ(edited(true).size(), 3u) << "a sound does not go into a display";
  ASSERT_EQ(img_commit_edit(), 1);
}

// A 24-bit BMP of a size, all red.
std::string red_bmp(int w, int h) {
  const uint32_t row = uint32_t(w * 3 + 3) / 4 * 4, size = 54 + row * uint32_t(h);
  std::string s(size, '\0');
  auto* p = reinterpret_cast<uint8_t*>(s.data());
  p[0] = 'B';
  p[1] = 'M';
  le_put32(p + 2, size);
  le_put32(p + 10, 54);
  le_put32(p + 14, 40);
  le_put32(p + 18, uint32_t(w));
  le_put32(p + 22, uint32_t(h));
  le_put16(p + 26, 1);
  le_put16(p + 28, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[54 + uint32_t(y) * row + uint32_t(x) * 3 + 2] = 0xFF;
  return s;
}

// While a picture is dragged over the open display its place is outlined
// at its own size centred on the pointer, moved with it and taken away at
// the leave; dropped, the picture lies where the outline was. A sound gets
// no outline and no effect.
TEST_F(DisplayDropTest, ADraggedPictureIsOutlinedAtThePointer) {
  const IconId icon = display("d", {{10, 10, 30, 30}});
  const fs::path box = host_run.host_dir / "box.bmp", tone = host_run.host_dir / "tone.wav";
  write(box, red_bmp(40, 20));
  write(tone, wave());
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  const win::HWND stage = scr_window();
  VokDropTarget t{};
  t.window = stage;
  ASSERT_EQ(meddrop_family(&t), MedDropFamily::kPresentation);
  // Shown, as the presentation window is while an author edits in it.
  win::ShowWindow(stage, win::SW_SHOW);
  win::UpdateWindow(stage);
  win::HDC dc = win::GetDC(stage);
  const win::POINT a{200, 150}, b{240, 170};
  // The left edges of the outlines, and the middle of the first.
  const win::POINT edge_a{a.x - 20, a.y}, edge_b{b.x - 20, b.y};
  auto pixel = [&](win::POINT p) { return win::GetPixel(dc, p.x, p.y); };
  const win::COLORREF at_a = pixel(edge_a), at_b = pixel(edge_b), middle = pixel(a);
  auto screen = [&](win::POINT p) {
    win::ClientToScreen(stage, &p);
    return p;
  };
  DroppedFileList files;
  files.names = {box.string()};
  uint32_t effect = 0;
  ASSERT_EQ(meddrop_drag_enter(&t, &files, 0, screen(a), &effect), 0u);
  ASSERT_EQ(meddrop_drag_over(&t, 0, screen(a), &effect), 0u);
  EXPECT_EQ(effect, MEDDROP_EFFECT_COPY);
  EXPECT_EQ(t.drag_width, 40);
  EXPECT_EQ(t.drag_height, 20);
  EXPECT_NE(pixel(edge_a), at_a) << "outlined at the picture's size";
  EXPECT_EQ(pixel(a), middle) << "an outline only";
  ASSERT_EQ(meddrop_drag_over(&t, 0, screen(b), &effect), 0u);
  EXPECT_EQ(pixel(edge_a), at_a) << "the old place as it was";
  EXPECT_NE(pixel(edge_b), at_b);
  meddrop_drag_leave(&t);
  EXPECT_EQ(pixel(edge_b), at_b);
  files.names = {tone.string()};
  ASSERT_EQ(meddrop_drag_enter(&t, &files, 0, screen(a), &effect), 0u);
  ASSERT_EQ(meddrop_drag_over(&t, 0, screen(a), &effect), 0u);
  EXPECT_EQ(effect, MEDDROP_EFFECT_NONE);
  EXPECT_EQ(pixel(edge_a), at_a);
  EXPECT_EQ(meddrop_drop(&t, &files, 0, screen(a), &effect), MEDDROP_S_CANCELLED);
  // Dropped where the outline showed it.
  files.names = {box.string()};
  ASSERT_EQ(meddrop_drag_enter(&t, &files, 0, screen(b), &effect), 0u);
  ASSERT_EQ(meddrop_drag_over(&t, 0, screen(b), &effect), 0u);
  ASSERT_EQ(meddrop_drop(&t, &files, 0, screen(b), &effect), 0u);
  win::ReleaseDC(stage, dc);
  const std::vector<win::RECT> after = edited(true);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1].left, b.x - 20);
  EXPECT_EQ(after[1].top, b.y - 10);
  ASSERT_EQ(img_commit_edit(), 1);
}

}  // namespace
