// The fixture of the library tests: the store, the open-files table, a main
// window and the map, with helpers that make and open library files and link
// the piece's icons to them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/bmpbut_w.h"
#include "fileops/cldisp.h"
#include "fileops/cllibs.h"
#include "fileops/cllink.h"
#include "fileops/close.h"
#include "fileops/cltable.h"
#include "fileops/clupdate.h"
#include "fileops/clwin.h"
#include "fileops/open.h"
#include "fileops/save.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/le.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/cmdact.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/stdfil_w.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/store_test_util.h"
#include "store/title.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

// Three file numbers keep the helpers apart: 1 is the piece, 20 the library being made, 21 a
// closed file being read back. Libraries that a test opens are known by their open-files entry,
// and cl_open_file_id turns that entry into a file number.
struct LibrariesTest : store_test::StoreTest {
  win::HWND main_ = nullptr;

  void SetUp() override {
    ut_has_v4_shell();  // its system record is kept for the whole run
    StoreTest::SetUp();
    ASSERT_EQ(nd_files_init(), 1);
    ASSERT_EQ(clib_init(), 1);
    win::test::reset_user();
    win::test::set_screen(1024, 768);
    win::test::set_message_box_dialogs(false);
    // Emptied for each test, because tests assert exact counts such as one box after a refused
    // link name.
    win::test::clear_message_boxes();
    ASSERT_EQ(wl_init(), 1);
    ASSERT_TRUE(map_sel_start());
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "LibrariesTestMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "LibrariesTestMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                 win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    ASSERT_EQ(bmpbutt_register(win::HINSTANCE()), 1);
    ASSERT_EQ(clwnd_register(), 1);
    // The hooks are shared by the whole process, so the full set is copied before four of them are
    // replaced by stubs. TearDown writes the copy back; without that the stubs would stay in place
    // for later tests.
    saved_ = open_engine_hooks();
    open_engine_hooks().restore = [](const char*, int) { return 0; };
    open_engine_hooks().start = [](const char*) { return 0; };
    open_engine_hooks().reset = [] {};
    open_engine_hooks().finish = [](int) { return 0; };
  }
  void TearDown() override {
    // The piece and the libraries are closed first, while the map, the window list and the main
    // window they were used with still exist. The store, set up first, goes last.
    if (open_piece_is_open()) cl_close_current_piece(0);
    clib_close_all();
    clwnd_unregister();
    save_forget_last_target();
    open_engine_hooks() = saved_;
    map_reset_for_close();
    map_shutdown();
    map_sel_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    wl_shutdown();
    clib_shutdown();
    nd_files_shutdown();
    StoreTest::TearDown();
  }

  // The caller owns the returned path; open_library, for one, releases it with fsp_free.
  static FilePath* path_of(const std::string& text) {
    FilePath* p = nullptr;
    fsp_new_from_text(text.c_str(), &p);
    return p;
  }

  // A library file holding display icons with these titles and link names
  // (an empty link name leaves the icon without one), saved and closed; the
  // icons hang on the given root icon.
  void make_library(const std::string& name, const std::vector<std::pair<const char*, const char*>>& icons,
                    uint16_t root_icon = CLIB_ROOT_ICON) {
    CurrentPieceRecord record;
    record.path = path_of(win_path(name));
    record.file = 20;
    ASSERT_EQ(open_create_record_file(&record, 1), 0);
    const IconId root = nd_make_id(20, root_icon);
    for (auto [title, link_name] : icons) {
      IconId icon = nd_create_icon(20, ND_DISPLAY, title, 0);
      // Count plus one appends, so the icons keep the order of the argument: the first goes to
      // position 1, the third to position 3.
      nd_link_at(icon, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
      if (*link_name) nd_set_alt_name(icon, link_name);
    }
    ASSERT_EQ(nd_file_save(20, 0), 0);
    // Closing gives file number 20 back, so a test can make several libraries one after another.
    cl_close_file_record(&record);
  }

  // Opens a library beside the current piece through a new entry.
  static int open_library(const std::string& name) {
    const int entry = cl_new_entry(0, 0, nullptr);
    FilePath* p = path_of(win_path(name));
    cl_set_entry_path(entry, p, 1);
    const int r = clib_open_library(1, p, entry, 0, 0);
    fsp_free(p);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function returning a value. The
    // entry is returned even when the opening failed.
    EXPECT_EQ(r, 0);
    return entry;
  }
  // The title must match exactly, case included. Of several icons with the same title the first in
  // the list is returned, and 0 when none matches.
  static IconId library_icon(int entry, const char* title) {
    const IconId root = nd_make_id(cl_open_file_id(entry), CLIB_ROOT_ICON);
    for (IconId i = nd_first_child_in(root, ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
      char t[256] = "";
      nd_get_title(i, t, sizeof t);
      if (std::string(t) == title) return i;
    }
    return 0;
  }
  // A display icon of the piece linked to a library icon.
  static IconId linked_icon(const char* title, int entry, IconId target) {
    const IconId root = nd_make_id(1, 1);
    IconId icon = nd_create_icon(1, ND_DISPLAY, title, 0);
    nd_link_at(icon, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
    LibraryLink l;
    l.flags = CLIB_LINK_RESOLVED;
    // The link names the library by its open-files entry, not by its file number.
    l.library = static_cast<uint16_t>(entry);
    l.icon = nd_id_number(target);
    l.type = static_cast<uint16_t>(nd_icon_type(target));
    char name[256] = "";
    nd_get_alt_name(target, name, sizeof name);
    // An icon without a link name is linked under its title: {"Beta", "b"} gives "b", {"One", ""}
    // gives "One".
    if (!*name) nd_get_title(target, name, sizeof name);
    const int n = clib_add_link(1, l, name);
    EXPECT_GT(n, 0);
    // The icon stores only the number of the link, so the link has to be added first. No use of
    // the library is counted here; tests that need one call cl_add_use themselves.
    nd_set_library_link(icon, static_cast<uint16_t>(n));
    return icon;
  }
  static std::string title(IconId icon) {
    char t[256] = "";
    nd_get_title(icon, t, sizeof t);
    return t;
  }
  // Positions count from 1, so piece_child(1) is the first icon on the piece's root.
  static IconId piece_child(int n) { return nd_nth_child_in(n, nd_make_id(1, 1), ND_LIST_MAIN); }
  void save_and_close() {
    // A failed save leaves only this helper, with the piece still open; TearDown then closes it.
    ASSERT_EQ(save_file(1, 0, 0, 1, 0, 1), 0);
    cl_close_current_piece(0);
  }
  // The bytes of a record of a closed file, through its directory slot.
  store_test::Bytes stored_record(const std::string& name, int ix) {
    EXPECT_EQ(open(21, name, 0, RM_SIG_ANY), 0);
    store_test::Bytes index = get(rm_make_id(21, 1));
    // Record 1 is read as an array of 16-bit record numbers, indexed from 0: slot 3 lies at byte
    // 6. A number of 0 means the slot has no record and gives empty bytes.
    const uint16_t number = store_test::get16(index, static_cast<size_t>(2 * ix));
    store_test::Bytes b = number ? get(rm_make_id(21, number)) : store_test::Bytes{};
    rm_close_file(21);
    return b;
  }

 private:
  OpenEngineHooks saved_;
};

}  // namespace
