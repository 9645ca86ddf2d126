// Media files imported into a library window: each becomes a new library
// icon of its type named after the file, and one that fails to import
// leaves no library icon behind.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fileops/clcmd.h"
#include "fileops/clwnd.h"
#include "frame/le.h"
#include "host/running_host.h"
#include "libraries_fixture.h"
#include "media/medimp.h"
#include "media/sndhead.h"
#include "shell/clip.h"
#include "shell/cmdact.h"

namespace {

// Runs sound files through the real import path into an open library window and checks the icons
// that result. The fixture adds a running host to the library set-up; its helpers open the window,
// write files, import one at a time and list the library's icons. One ImportContext spans the
// whole import, from begin to end, and carries the first and last icons made.
struct LibraryImportTest : LibrariesTest, host_test::RunningHost {
  win::HWND window_ = nullptr;
  // Sounds are written through the host's memory streams.
  void SetUp() override {
    LibrariesTest::SetUp();
    start();
    ASSERT_EQ(cb_startup(), 1);
  }
  // Undo state, caches and clipboard are cleared while the host still runs; stop() and the base
  // teardown come last, the reverse of SetUp.
  void TearDown() override {
    cmd_forget_undo();
    cb_drop_caches();
    // Undo's Cut leaves the icons on the clipboard.
    if (win::OpenClipboard(win::HWND())) {
      win::EmptyClipboard();
      win::CloseClipboard();
    }
    stop();
    LibrariesTest::TearDown();
  }
  win::HWND show_library(int entry) {
    window_ = clwnd_open(entry, win::HWND());
    return window_;
  }
  // Icons come back in sibling order, so comparing two of these lists checks order as well as
  // membership.
  static std::vector<IconId> library_icons(int entry) {
    std::vector<IconId> out;
    const IconId root = nd_make_id(cl_open_file_id(entry), CLIB_ROOT_ICON);
    for (IconId i = nd_first_child_in(root, ND_LIST_MAIN); i; i = nd_next_sibling(i)) out.push_back(i);
    return out;
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(host(name), std::ios::binary) << bytes;
  }
  int import(win::HWND w, const std::string& name, ImportContext* c) {
    FilePath* p = path_of(win_path(name));
    ImportOneRequest q;
    q.window = w;
    q.path = p;
    q.category = MED_CAT_SOUND;
    // The result is held so that the path, which this helper owns, is freed on failure too.
    const int r = med_import_one(c, &q);
    fsp_free(p);
    return r;
  }
};

// Builds a silent mono 16-bit WAV of n samples: a 44-byte header, then 2 * n zero bytes. For n =
// 500 the string is 1044 bytes, the RIFF size 1036 and the data size 1000.
std::string wave(uint32_t n) {
  std::string s(44 + 2 * n, '\0');
  auto* p = reinterpret_cast<uint8_t*>(s.data());
  std::memcpy(p, "RIFF", 4);
  le_put32(p + 4, 36 + 2 * n);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  le_put32(p + 16, 16);
  le_put16(p + 20, 1);
  le_put16(p + 22, 1);
  le_put32(p + 24, 11025);
  le_put32(p + 28, 22050);
  le_put16(p + 32, 2);
  le_put16(p + 34, 16);
  std::memcpy(p + 36, "data", 4);
  le_put32(p + 40, 2 * n);
  return s;
}

TEST_F(LibraryImportTest, AFileBecomesALibraryIconAndAFailureLeavesNone) {
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  win::HWND w = show_library(entry);
  write("tone.wav", wave(500));
  // Has the RIFF and WAVE marks but no format or data chunk.
  write("bad.wav", "RIFF....WAVEjunk");
  ImportContext c;
  med_import_begin(&c, w);
  ASSERT_EQ(import(w, "tone.wav", &c), 0);
  std::vector<IconId> icons = library_icons(entry);
  ASSERT_EQ(icons.size(), 2u);
  const IconId made = c.first;
  ASSERT_NE(made, 0u);
  EXPECT_EQ(nd_id_file(made), cl_open_file_id(entry));
  EXPECT_EQ(nd_icon_type(made), ND_SOUND);
  EXPECT_EQ(title(made), "tone.wav");
  EXPECT_EQ(nd_get_len(made, SND_TAG_HEADER), SND_HEADER_SIZE);
  EXPECT_NE(import(w, "bad.wav", &c), 0);
  EXPECT_EQ(library_icons(entry), icons) << "the failed import's library icon is gone";
  // A failed import must not move the context's last icon.
  EXPECT_EQ(c.last, made);
  // The import is one edit action, and Undo takes the new library icon away.
  med_import_end(&c, w);
  EXPECT_EQ(cmd_last_action().kind, ACT_MEDIA);
  ASSERT_TRUE(cmd_can_undo());
  cmd_undo();
  EXPECT_EQ(library_icons(entry).size(), 1u);
  EXPECT_EQ(title(library_icons(entry)[0]), "Old");
  cmd_forget_undo();
}

}  // namespace
