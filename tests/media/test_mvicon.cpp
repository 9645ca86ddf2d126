// Driver movies imported into movie icons of a piece: the record under
// block 33, the file's path kept as an expression, the settings of a new
// movie and those an icon keeps when it had one, the empty driver record,
// and the files no driver takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "expr/ev_extrn.h"
#include "expr/evparse.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "host/xmomovie.h"
#include "media/impview.h"
#include "media/mvicon.h"
#include "media/xmodrv.h"
#include "media/xmoicon.h"
#include "media/xmoopen.h"
#include "shell/mapprev.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndlib.h"
#include "store/test_icon_util.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

struct MovieIconTest : icon_test::IconStoreTest {
  IpropHooks saved;
  void SetUp() override {
    IconStoreTest::SetUp();
    saved = iprop_hooks();
    ev_install_store_hooks();
    fs::copy_file(Q5_XMO_TEST_DRIVER, dir / "tstmovie.xmo");
    win::test::set_program_path((dir / "q5w32").string().c_str());
    xmo_free_table();
    ASSERT_EQ(create(1, "movies.q5"), 0);
  }
  void TearDown() override {
    xmo_free_table();
    win::test::set_program_path(nullptr);
    iprop_hooks() = saved;
    IconStoreTest::TearDown();
  }
  static std::vector<uint8_t> block(IconId icon, int16_t tag) {
    std::vector<uint8_t> b(nd_get_len(icon, tag));
    if (!b.empty()) nd_get_block(icon, tag, b.data(), static_cast<uint16_t>(b.size()));
    return b;
  }
};

const std::vector<uint8_t> kWalkRecord = {0x00, 0x20, 10, 0, 0, 0, 10, 0, 40, 0, 30, 0, 0, 0, 0, 0};

// A new movie icon takes the driver's record, the file's path and the
// settings of a new movie, and is marked as keeping its media outside.
TEST_F(MovieIconTest, ADriverMovieFillsANewIcon) {
  const IconId icon = nd_create_icon(1, ND_MOVIE, "walk", 0);
  double tempo = 0;
  ASSERT_EQ(mv_import_file(icon, "C:\\clips\\walk.tmv", 0, &tempo, 0, 0, 0), MV_OK);
  EXPECT_EQ(tempo, 10.0);
  EXPECT_EQ(block(icon, MV_TAG_DRIVER), kWalkRecord);
  EXPECT_EQ(mv_movie_format(icon), XMO_DRIVER_FORMAT);
  char path[260];
  ASSERT_EQ(xmo_icon_file_path(icon, path, sizeof path), 1);
  EXPECT_STREQ(path, "C:\\clips\\walk.tmv");
  EXPECT_GT(nd_get_len(icon, MV_TAG_PLAY), 0);
  EXPECT_EQ(nd_get_attr(icon, MV_ATTR_MODE), 3);
  EXPECT_EQ(nd_get_attr(icon, MV_ATTR_FULL_MODE), 1);
  EXPECT_EQ(nd_get_attr(icon, MV_ATTR_0102), 1);
  EXPECT_EQ(nd_get_attr(icon, MV_ATTR_0001), 1);
  EXPECT_EQ(nd_get_attr(icon, MV_ATTR_KIND_BIT), 0) << "the test driver's kind has bit 1 only";
  EXPECT_TRUE(nd_media_is_linked(icon));
}

// An icon that had a movie loses its frames and media element, keeps its
// settings, and with keep_size the size of the record it had.
TEST_F(MovieIconTest, AnIconWithAMovieKeepsItsSettingsAndOnRequestItsSize) {
  const IconId icon = nd_create_icon(1, ND_MOVIE, "walk", 0);
  ASSERT_EQ(mv_new_driver_record(icon), 0);
  std::vector<uint8_t> old = block(icon, MV_TAG_DRIVER);
  ASSERT_EQ(old.size(), static_cast<size_t>(XMO_RECORD_SIZE));
  EXPECT_EQ(old[0] | old[1] << 8, XMO_DRIVER_FORMAT);
  EXPECT_EQ(std::vector<uint8_t>(old.begin() + 2, old.end()), std::vector<uint8_t>(XMO_RECORD_SIZE - 2, 0));
  NdPoint at{};
  ASSERT_EQ(nd_get_point(icon, MV_TAG_POSITION, &at), 1);
  EXPECT_EQ(at.x, 20);
  EXPECT_EQ(at.y, 20);
  old[8] = 200;  // the author's size: 200 x 100
  old[10] = 100;
  ASSERT_EQ(nd_put_block(icon, MV_TAG_DRIVER, old.data(), static_cast<uint16_t>(old.size())), 0);
  const uint8_t element[4] = {1, 2, 3, 4};
  ASSERT_EQ(nd_put_block(icon, MV_TAG_ELEMENT, element, sizeof element), 0);
  nd_set_attr(icon, MV_ATTR_MODE, 1);
  nd_set_attr(icon, MV_ATTR_ERASE, 3);

  ASSERT_EQ(mv_import_file(icon, "C:\\clips\\walk.tmv", 0, nullptr, 0, 0, 1), MV_OK);
  std::vector<uint8_t> want = kWalkRecord;
  want[8] = 200;
  want[10] = 100;
  EXPECT_EQ(block(icon, MV_TAG_DRIVER), want);
  EXPECT_EQ(nd_get_len(icon, MV_TAG_ELEMENT), 0);
  EXPECT_EQ(nd_get_attr(icon, MV_ATTR_MODE), 1) << "the icon's own setting stays";
  EXPECT_EQ(nd_get_attr(icon, MV_ATTR_ERASE), 0);

  ASSERT_EQ(mv_import_file(icon, "C:\\clips\\walk.tmv", 0, nullptr, 0, 0, 0), MV_OK);
  EXPECT_EQ(block(icon, MV_TAG_DRIVER), kWalkRecord);
}

// A file no driver takes changes nothing: without movie importers beside
// the program the answer says they are missing.
TEST_F(MovieIconTest, AFileNoDriverTakesIsRefused) {
  const IconId icon = nd_create_icon(1, ND_MOVIE, "none", 0);
  EXPECT_EQ(mv_file_kind("C:\\clips\\walk.tmv"), MV_KIND_DRIVER);
  EXPECT_EQ(mv_file_kind("C:\\clips\\walk.wav"), MV_KIND_NONE);
  EXPECT_EQ(mv_file_kind("C:\\clips\\walk"), MV_KIND_NONE);
  EXPECT_EQ(mv_import_file(icon, "C:\\clips\\walk.wav", 0, nullptr, 0, 0, 0), MV_ERR_NO_IMPORTERS);
  EXPECT_EQ(mv_movie_format(icon), 0);
  EXPECT_EQ(nd_get_len(icon, MV_TAG_LOCATION), 0);
}

// A path with quotes and backslashes reads back as it was stored.
TEST_F(MovieIconTest, StoredPathsReadBackWhole) {
  const IconId icon = nd_create_icon(1, ND_MOVIE, "q", 0);
  ASSERT_EQ(xmo_store_icon_file(icon, "C:\\odd \"name\"\\clip.tmv"), 0);
  char path[260];
  ASSERT_EQ(xmo_icon_file_path(icon, path, sizeof path), 1);
  EXPECT_STREQ(path, "C:\\odd \"name\"\\clip.tmv");
}

// The script functions' instances: an icon's movie opens once and stays
// in the table until shut-down; a missing file whose Locate dialog the
// author cancels leaves nothing open.
TEST_F(MovieIconTest, IconInstancesOpenOnceAndACancelledLocateOpensNone) {
  int rounds = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    if (rounds++ == 0) win::test::key_press(win::VK_ESCAPE);
    return rounds < 200;
  });
  // The first file dialog of the process keeps a block for its life; the
  // blocks are counted from after it.
  char none[260] = "R:\\none.tmv";
  const size_t before = win::test::live_block_count();
  ASSERT_EQ(xmo_locate_icon_file(none, sizeof none), 0);
  live_blocks += win::test::live_block_count() - before;
  std::ofstream(host("walk.tmv")) << "movie";
  const IconId walk = nd_create_icon(1, ND_MOVIE, "walk", 0);
  ASSERT_EQ(xmo_store_icon_file(walk, win_path("walk.tmv").c_str()), 0);
  ASSERT_EQ(xmo_open_for_icon(walk), 1);
  ASSERT_EQ(xmo_open_for_icon(walk), 1);
  EXPECT_EQ(xmo_icon_instance_count(), 1);
  EXPECT_EQ(xmo_kind_table()->front().use_count, 1);
  EXPECT_GT(xmo_query_icon(walk), 0) << "the number the test driver gave the movie";

  const IconId gone = nd_create_icon(1, ND_MOVIE, "gone", 0);
  ASSERT_EQ(xmo_store_icon_file(gone, win_path("gone.tmv").c_str()), 0);
  rounds = 0;
  EXPECT_EQ(xmo_open_for_icon(gone), 0);
  win::test::set_idle_hook(nullptr);
  EXPECT_GT(rounds, 0) << "the Locate dialog was shown";
  EXPECT_EQ(xmo_icon_instance_count(), 1);
  EXPECT_EQ(xmo_kind_table()->front().use_count, 1);

  xmo_shutdown();
  EXPECT_EQ(xmo_icon_instance_count(), 0);
  EXPECT_EQ(xmo_kind_table(), nullptr);
}

// The viewer's preview: a tick while the pass runs does nothing, one at
// rest starts the pass again; paint shows the driver's frame; a driver
// that refuses the target stops the preview.
TEST_F(MovieIconTest, PreviewTicksRoundAgainAtRestAndStopWhenRefused) {
  XmoPreview p;
  std::memcpy(p.record, kWalkRecord.data(), XMO_RECORD_SIZE);
  win::test::set_tick(1000);
  ASSERT_EQ(xmo_preview_start(win::HWND{}, &p, "C:\\clips\\walk.tmv"), 1);
  EXPECT_EQ(xmo_preview_tick(win::HWND{}, &p), 1);
  EXPECT_EQ(p.ticks, 1) << "at rest: the pass starts";
  win::test::set_tick(1300);
  EXPECT_EQ(xmo_preview_tick(win::HWND{}, &p), 1);
  EXPECT_EQ(p.ticks, 1) << "playing: nothing to do";
  win::HDC dc = win::CreateCompatibleDC(win::HDC{});
  win::BITMAPINFO info{};
  info.bmiHeader.biWidth = 40;
  info.bmiHeader.biHeight = -30;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  win::HBITMAP bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &bits, win::HANDLE{}, 0);
  win::HGDIOBJ old = win::SelectObject(dc, bitmap);
  ASSERT_EQ(xmo_preview_paint(win::HWND{}, &p, dc), 1);
  EXPECT_EQ(static_cast<uint8_t*>(bits)[0], 20 + 20 * 3) << "frame 3 at 0.3 s";
  win::SelectObject(dc, old);
  win::DeleteObject(bitmap);
  win::DeleteDC(dc);
  win::test::set_tick(3000);
  EXPECT_EQ(xmo_preview_tick(win::HWND{}, &p), 1);
  EXPECT_EQ(p.ticks, 2) << "the pass is over: it starts again";
  xmo_preview_stop(win::HWND{}, &p);
  EXPECT_EQ(p.movie, nullptr);
  EXPECT_EQ(xmo_kind_table()->front().use_count, 0);
  win::test::use_real_clock();

  // A driver whose answer to the target stops the preview.
  static int closed = 0;
  closed = 0;
  auto* m = new XmoInstance;
  m->entry = [](void**, int16_t message, intptr_t) -> int16_t {
    if (message == 6) ++closed;
    return message == 20 || message == 22 ? 1 : 0;
  };
  XmoPreview refusing;
  refusing.movie = m;
  EXPECT_EQ(xmo_preview_tick(win::HWND{}, &refusing), 0);
  EXPECT_EQ(refusing.movie, nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(xmo_preview_tick(win::HWND{}, &refusing), 0);
}

// End to end through the FFmpeg driver: a clip ffmpeg makes imports into
// a movie icon with its frame count, tempo and size, and plays from the
// path the icon keeps by idle steps on the driven clock.
TEST_F(MovieIconTest, AClipImportsThroughTheFfmpegDriverAndPlaysFromTheIcon) {
  fs::copy_file(Q5_FFMOVIE_DRIVER, dir / "ffmovie.xmo");
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=10 -t 3 -c:v libx264 "
      "-pix_fmt yuv420p '" +
      host("clip.mp4").string() + "' > /dev/null 2>&1";
  ASSERT_EQ(::system(command.c_str()), 0);
  const IconId icon = nd_create_icon(1, ND_MOVIE, "clip", 0);
  ASSERT_EQ(mv_import_file(icon, win_path("clip.mp4").c_str(), 0, nullptr, 0, 0, 0), MV_OK);
  const std::vector<uint8_t> want = {0x00, 0x20, 30, 0, 0, 0, 10, 0, 96, 0, 64, 0, 0, 0, 0, 0};
  EXPECT_EQ(block(icon, MV_TAG_DRIVER), want);
  char path[260];
  ASSERT_EQ(xmo_icon_file_path(icon, path, sizeof path), 1);
  XmoMovieState s;
  xmo_state_init(&s, icon);
  ASSERT_EQ(xmo_open_for_object(&s, path), 1);
  s.range_start = 0;
  s.range_end = s.frames - 1;
  win::test::set_tick(1000);
  xmo_idle_tick(&s, 0);
  for (int k : {0, 7, 29}) {
    win::test::set_tick(1000 + static_cast<uint32_t>(k * 100));
    EXPECT_EQ(xmo_idle_tick(&s, 0), 0);
    EXPECT_EQ(xmo_get_frame(&s), k);
  }
  xmo_close_object(&s);
  win::test::use_real_clock();
}

// A clip imported from beside the piece is kept relative to it, and it is
// found and opened there whatever the current folder is: the path the
// search found is the one that opens.
TEST_F(MovieIconTest, AClipBesideThePiecePlaysFromAnotherCurrentFolder) {
  fs::copy_file(Q5_FFMOVIE_DRIVER, dir / "ffmovie.xmo");
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=10 -t 1 -c:v libx264 "
      "-pix_fmt yuv420p '" +
      host("beside.mp4").string() + "' > /dev/null 2>&1";
  ASSERT_EQ(::system(command.c_str()), 0);
  // The fixture's piece is the open one.
  const FspPieceHooks saved_hooks = fsp_piece_hooks();
  fsp_piece_hooks().is_open = [] { return 1; };
  fsp_piece_hooks().display_path = [](char* out, int size) {
    return std::snprintf(out, static_cast<size_t>(size), "%s", "R:\\movies.q5") > 0 ? 1 : 0;
  };
  FilePath* const saved_piece = open_current_piece().path;
  open_current_piece().path = nullptr;
  ASSERT_EQ(fsp_new_from_text(win_path("movies.q5").c_str(), &open_current_piece().path), 0);
  const IconId icon = nd_create_icon(1, ND_MOVIE, "beside", 0);
  const int imported = mv_import_file(icon, win_path("beside.mp4").c_str(), 0, nullptr, 0, 0, 0);
  std::string source;
  if (win::HGLOBAL code = nd_get_hand(icon, MV_TAG_LOCATION); code && code != TAG_NO_MEMORY) {
    if (win::HGLOBAL text = ev_code_to_text(icon, code)) {
      source = static_cast<const char*>(mem_lock(text));
      mem_unlock(text);
      mem_free(text);
    }
    mem_free(code);
  }
  // The current folder is one the clip is not in: the stored relative text
  // is still taken from the piece's folder.
  fs::create_directories(dir / "elsewhere");
  char saved[260] = "";
  win::GetCurrentDirectoryA(sizeof saved, saved);
  ASSERT_TRUE(win::SetCurrentDirectoryA(win_path("elsewhere").c_str()));
  char stored[260] = "";
  xmo_icon_file_path(icon, stored, sizeof stored);
  XmoMovieState relative;
  xmo_state_init(&relative, icon);
  const int stored_opens = xmo_open_for_object(&relative, stored);
  if (stored_opens) xmo_close_object(&relative);
  char found[260];
  const int was_found = xmo_icon_file_found(icon, found, sizeof found);
  XmoMovieState s;
  xmo_state_init(&s, icon);
  const int opened = was_found ? xmo_open_for_object(&s, found) : 0;
  int32_t frames = 0;
  if (opened) {
    s.range_start = 0;
    s.range_end = s.frames - 1;
    win::test::set_tick(1000);
    xmo_idle_tick(&s, 0);
    win::test::set_tick(1500);
    xmo_idle_tick(&s, 0);
    frames = s.frames;
    EXPECT_EQ(xmo_get_frame(&s), 5);
    xmo_close_object(&s);
  }
  // Too small a place for the found path: not found, nothing written past it.
  char small[4] = {'x', 'x', 'x', 'x'};
  const int small_found = xmo_icon_file_found(icon, small, 3);
  win::test::use_real_clock();
  win::SetCurrentDirectoryA(saved);
  fsp_free(open_current_piece().path);
  open_current_piece().path = saved_piece;
  fsp_piece_hooks() = saved_hooks;
  ASSERT_EQ(imported, MV_OK);
  EXPECT_EQ(source, "\"beside.mp4\"") << "kept relative";
  EXPECT_STREQ(stored, win_path("beside.mp4").c_str());
  EXPECT_EQ(stored_opens, 1);
  ASSERT_EQ(was_found, 1);
  EXPECT_STREQ(found, win_path("beside.mp4").c_str());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(frames, 10);
  EXPECT_EQ(small_found, 0);
  EXPECT_EQ(small[3], 'x');
}

}  // namespace

namespace {

// A movie icon's driver movie previews in a viewer window of its stored
// size beside the icon, advancing with the clock until the preview ends.
TEST_F(MovieIconTest, AMovieIconPreviewsInAViewerWindow) {
  const IconId icon = nd_create_icon(1, ND_MOVIE, "walk", 0);
  EXPECT_FALSE(map_can_preview(icon)) << "no movie yet";
  ASSERT_EQ(mv_import_file(icon, "C:\\clips\\walk.tmv", 0, nullptr, 0, 0, 0), MV_OK);
  EXPECT_TRUE(map_can_preview(icon));
  win::test::set_tick(5000);
  ASSERT_TRUE(map_preview_icon(win::HWND(), icon));
  EXPECT_EQ(map_previewed_icon(), icon);
  win::HWND viewer = map_preview_window();
  ASSERT_TRUE(viewer);
  char cls[32] = "";
  win::GetClassNameA(viewer, cls, sizeof cls);
  EXPECT_STREQ(cls, MED_MOVIE_VIEWER_CLASS);
  win::RECT r;
  win::GetWindowRect(viewer, &r);
  EXPECT_EQ(r.right - r.left, 40 + 3);
  EXPECT_EQ(r.bottom - r.top, 30 + 3);
  ASSERT_NE(med_movie_viewer_state(viewer), nullptr);
  for (int i = 0; i < 10; ++i) {
    win::test::advance_tick(100);
    win::test::pump_messages();
  }
  EXPECT_GT(med_movie_viewer_state(viewer)->ticks, 0) << "the movie advanced";
  EXPECT_TRUE(map_end_preview());
  win::test::pump_messages();
  EXPECT_FALSE(win::IsWindow(viewer));
  EXPECT_EQ(map_previewed_icon(), 0u);
  // Shown again, it holds the mouse as a picture's does: a click far from
  // it ends it and leaves the mouse free.
  ASSERT_TRUE(map_preview_icon(win::HWND(), icon));
  viewer = map_preview_window();
  ASSERT_TRUE(viewer);
  EXPECT_EQ(win::GetCapture(), viewer);
  win::test::mouse_button(0, true, r.right + 50, r.bottom + 50);
  win::test::mouse_button(0, false, r.right + 50, r.bottom + 50);
  win::test::pump_messages();
  EXPECT_EQ(map_previewed_icon(), 0u);
  EXPECT_FALSE(win::IsWindow(viewer));
  EXPECT_EQ(win::GetCapture(), win::HWND());
  win::test::use_real_clock();
}

}  // namespace
