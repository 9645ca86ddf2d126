// File > Package from the menu, driven through the dialogs' controls: the
// Package File dialog's options on the root icon and its runtime pictures,
// the broken-links question, the output file asked for or taken by default
// name (never the piece itself), each library's question or its default
// packaged file, the Find Packaged Library dialog's Package button, and a
// library packaged alone from its window. The packages made open as
// packaged record files.
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgpack.h"
#include "dialogs/dlgrun.h"
#include "fileops/pkgrt.h"
#include "frame/str.h"
#include "libraries_fixture.h"
#include "shell/cmddisp.h"
#include "shell/pending.h"
#include "store/record.h"

namespace {

using namespace win;

struct PackageDialogTest : LibrariesTest {
  std::vector<std::function<void(HWND)>> steps_;
  size_t at_ = 0;
  std::vector<std::string> captions_;
  std::string saved_dir_;

  void SetUp() override {
    char cur[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof cur, cur);
    saved_dir_ = cur;
    LibrariesTest::SetUp();
    // The file layer keeps what its first search for a missing file loads
    // for the rest of the run: looked up once here, it is not counted.
    const size_t before = test::live_block_count();
    FilePath* none = nullptr;
    open_locate_file(win_path("NONE.Q5L").c_str(), &none);
    fsp_free(none);
    live_blocks += test::live_block_count() - before;
    ASSERT_EQ(dlg_init(), 1);
    pkg_set_finish_pause_for_test(0);
  }
  void TearDown() override {
    pkg_set_finish_pause_for_test(1000);
    test::set_idle_hook(nullptr);
    dlg_shutdown();
    SetCurrentDirectoryA(saved_dir_.c_str());  // the file dialogs move it
    ini_close();                               // the folder they remembered
    LibrariesTest::TearDown();
  }
  // What the author does in each window that comes up in turn; a window
  // left over after the steps is cancelled with Escape.
  void script(std::vector<std::function<void(HWND)>> steps) {
    steps_ = std::move(steps);
    at_ = 0;
    captions_.clear();
    test::set_idle_hook([this](WPARAM*) {
      HWND d = GetActiveWindow();
      if (!d || d == main_) return true;
      char t[64] = "";
      GetWindowTextA(d, t, sizeof t);
      captions_.push_back(t);
      if (at_ < steps_.size())
        steps_[at_++](d);
      else
        test::key_press(VK_ESCAPE);
      return true;
    });
  }
  static void click(HWND d, int item) { SendMessageA(GetDlgItem(d, item), BM_CLICK, 0, 0); }
  static void ok(HWND d) { click(d, IDOK); }
  // The Save or Open dialog takes a typed name.
  static std::function<void(HWND)> type_name(const std::string& name) {
    return [name](HWND d) {
      SetDlgItemTextA(d, edt1, name.c_str());
      SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
  }
  static std::function<void(HWND)> check_then_ok(std::vector<int> items) {
    return [items](HWND d) {
      for (int item : items) click(d, item);
      ok(d);
    };
  }
  // The part a file dialog's template adds below the system's own.
  static HWND custom_part(HWND d, int item) {
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (GetDlgItem(c, item)) return c;
    return HWND{};
  }
  int open_packaged(const std::string& name, uint32_t signature) {
    const int r = open(21, name, 0, signature);
    if (r == 0) rm_close_file(21);
    return r;
  }
  void new_piece() {
    ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
    const IconId calc = nd_create_icon(1, ND_CALC, "Work", 0);
    nd_link_at(calc, nd_make_id(1, 1), ND_LIST_MAIN, 1);
    ASSERT_EQ(save_file(1, 0, 0, 1, 0, 1), 0);
  }
  static IconId root() { return nd_make_id(1, 1); }
  std::vector<std::string> message_texts() const {
    std::vector<std::string> t;
    for (const auto& m : test::message_boxes()) t.push_back(m.text);
    return t;
  }
};

// The dialog's check boxes become the root icon's options; with default
// names the package is the piece's name with "q5r"; without, the Save
// dialog asks (its OK reads "&Package"), and the piece itself is refused.
TEST_F(PackageDialogTest, TheFileDialogsOptionsChooseWhereThePackageGoes) {
  new_piece();
  script({check_then_ok({DPK_DEFAULT_NAMES, DPK_KEEP_LINK_NAMES})});
  cmd_dispatch(CMD_PACKAGE);
  EXPECT_EQ(captions_, (std::vector<std::string>{"Package File"}));
  EXPECT_EQ(nd_get_attr(root(), DLGPACK_DEFAULT_NAMES_KEY), 1);
  EXPECT_EQ(nd_get_attr(root(), DLGPACK_KEEP_LINK_NAMES_KEY), 1);
  EXPECT_EQ(nd_get_attr(root(), DLGPACK_ALL_INTERNAL_KEY), 0);
  EXPECT_EQ(dlgpack_read_options(root()).word,
            DLGPACK_WITHOUT_RUNTIME | DLGPACK_DEFAULT_NAMES | DLGPACK_KEEP_LINK_NAMES);
  EXPECT_EQ(open_packaged("P.Q5R", RM_SIG_PACKAGED_PIECE), 0);
  EXPECT_TRUE(test::message_boxes().empty()) << message_texts()[0];
  EXPECT_TRUE(cmd_later_log().empty() || cmd_later_log().back() != CMD_PACKAGE);

  // The piece's own name is refused and asked again; then another name.
  std::string ok_text;
  script({check_then_ok({DPK_DEFAULT_NAMES}),
          [&](HWND d) {
            char t[32] = "";
            GetDlgItemTextA(d, IDOK, t, sizeof t);
            ok_text = t;
            type_name("R:\\P.Q5P")(d);
          },
          type_name("R:\\OUT.Q5R")});
  test::clear_message_boxes();
  cmd_dispatch(CMD_PACKAGE);
  EXPECT_EQ(captions_, (std::vector<std::string>{"Package File", "Package File As", "Package File As"}));
  EXPECT_EQ(ok_text, "&Package");
  // The Save dialog's own question about replacing the piece, then ours.
  ASSERT_EQ(test::message_boxes().size(), 2u);
  EXPECT_NE(message_texts()[1].find("You cannot package a file into itself"), std::string::npos);
  EXPECT_EQ(open_packaged("OUT.Q5R", RM_SIG_PACKAGED_PIECE), 0);
  EXPECT_EQ(open(21, "P.Q5P", 0, RM_SIG_PIECE), 0) << "the piece stays a piece";
  rm_close_file(21);

  // Cancel (and the close box) put back what the check boxes changed.
  nd_file_set_changed(1, false);
  for (const bool close_box : {false, true}) {
    SCOPED_TRACE(close_box);
    script({[close_box](HWND d) {
      click(d, DPK_ALL_INTERNAL);
      click(d, DPK_DEFAULT_NAMES);
      if (close_box)
        SendMessageA(d, WM_CLOSE, 0, 0);
      else
        click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlgpack_package_file(), IDCANCEL);
    EXPECT_EQ(nd_get_attr(root(), DLGPACK_ALL_INTERNAL_KEY), 0);
    EXPECT_EQ(nd_get_attr(root(), DLGPACK_DEFAULT_NAMES_KEY), 0);
    EXPECT_FALSE(nd_file_is_changed(1));
  }
}

// Without a runtime the piece and the runtime it needs are shown; either
// program choice shows that program alone, the row ending half a picture
// left of the list's right edge.
TEST_F(PackageDialogTest, TheRuntimePicturesFollowTheList) {
  new_piece();
  struct Seen {
    bool left, middle, right;
    int right_edge;
  };
  std::vector<Seen> seen;
  int list_right = 0, width = 0;
  HICON middle_icon{};
  auto look = [&](HWND d) {
    const RECT list = dlg_get_item_rect(d, DPK_RUNTIME);
    const RECT pic = dlg_get_item_rect(d, DPK_PICTURE_LEFT);
    list_right = list.right;
    width = pic.right - pic.left;
    const bool mid = dlg_item_visible(d, DPK_PICTURE_MIDDLE);
    const RECT shown = dlg_get_item_rect(d, mid ? DPK_PICTURE_MIDDLE : DPK_PICTURE_RIGHT);
    seen.push_back({dlg_item_visible(d, DPK_PICTURE_LEFT), mid, dlg_item_visible(d, DPK_PICTURE_RIGHT),
                    static_cast<int>(shown.right)});
  };
  auto choose = [](HWND d, int choice) {
    dlg_find_list_data(d, DPK_RUNTIME, choice, true);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(DPK_RUNTIME, CBN_SELCHANGE),
                 static_cast<LPARAM>(GetDlgItem(d, DPK_RUNTIME).v));
  };
  script({[&](HWND d) {
    look(d);
    choose(d, 2);
    look(d);
    middle_icon = HICON(static_cast<uint32_t>(SendDlgItemMessageA(d, DPK_PICTURE_MIDDLE, STM_GETICON, 0, 0)));
    choose(d, 1);
    look(d);
    click(d, IDCANCEL);
  }});
  nd_set_attr(root(), DLGPACK_RUNTIME_KEY, 3);  // no such choice: read as none
  EXPECT_EQ(dlgpack_package_file(), IDCANCEL);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].left && !seen[0].middle && seen[0].right);
  EXPECT_TRUE(!seen[1].left && seen[1].middle && !seen[1].right);
  EXPECT_TRUE(!seen[2].left && seen[2].middle && !seen[2].right);
  for (const Seen& s : seen) EXPECT_EQ(s.right_edge, list_right - width / 2);
  EXPECT_EQ(middle_icon.v, LoadIconA(str_instance(), MAKEINTRESOURCE(5)).v) << "the 32-bit program's";
  EXPECT_EQ(nd_get_attr(root(), DLGPACK_RUNTIME_KEY), 0) << "reset, and the choices cancelled";
}

// A piece with a broken link is asked about first; Cancel shows no dialog
// and makes nothing.
TEST_F(PackageDialogTest, BrokenLinksAreAskedAboutFirst) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  linked_icon("x", a, library_icon(a, "Alpha"));
  EXPECT_FALSE(cl_piece_has_broken_links(1));
  nd_set_attr(root(), DLGPACK_DEFAULT_NAMES_KEY, 1);
  nd_set_attr(root(), DLGPACK_ALL_INTERNAL_KEY, 1);
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 1), 0);
  clib_close_library(a, 0, 0, 0);
  ASSERT_TRUE(cl_piece_has_broken_links(1));
  script({});
  test::answer_message_boxes({2});  // Cancel
  EXPECT_EQ(dlgpack_package_file(), 2);
  EXPECT_TRUE(captions_.empty()) << captions_[0];
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(message_texts()[0].find("P.Q5P\" contains broken links"), std::string::npos)
      << message_texts()[0];
  EXPECT_FALSE(store_test::fs::exists(host("P.Q5R")));
  EXPECT_FALSE(nd_file_is_changed(1));
}

// Each open library is asked about in turn (Internal to Piece recorded at
// once, a separate one found by its default name); with all libraries
// internal none is asked; a library the piece uses whose file is not open
// ends the run.
TEST_F(PackageDialogTest, EachLibraryIsAskedAboutUnlessAllGoInside) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  make_library("B.Q5L", {{"Beta", "beta"}});
  new_piece();
  const int a = open_library("A.Q5L");
  const int b = open_library("B.Q5L");
  linked_icon("x", a, library_icon(a, "Alpha"));
  linked_icon("y", b, library_icon(b, "Beta"));
  cl_add_use(a, 1);
  cl_add_use(b, 1);
  write_file("B.Q5E", store_test::Bytes{1, 2, 3});  // a package made before
  std::string named;
  script({ok, type_name("R:\\OUT.Q5R"),
          [&](HWND d) {
            char t[128] = "";
            GetDlgItemTextA(d, DPK_LIBRARY_NAME, t, sizeof t);
            named = t;
            EXPECT_TRUE(dlg_button_checked(d, DPK_SEPARATE));
            EXPECT_TRUE(dlg_item_visible(d, DPK_SEPARATE_PICTURE));
            click(d, DPK_INTERNAL);
            EXPECT_TRUE(dlg_item_visible(d, DPK_INTERNAL_PICTURE));
            EXPECT_FALSE(dlg_item_visible(d, DPK_SEPARATE_PICTURE));
            ok(d);
          },
          check_then_ok({DPK_LIBRARY_DEFAULT_NAME, DPK_REFERENCED_ONLY})});
  EXPECT_EQ(dlgpack_package_file(), 1);
  EXPECT_EQ(captions_, (std::vector<std::string>{"Package File", "Package File As", "Package Library",
                                                 "Package Library"}));
  EXPECT_EQ(named, "Package Library A.Q5L:");
  EXPECT_TRUE(cl_entry_has_flag(a, CL_INTERNAL_TO_PIECE));
  EXPECT_TRUE(cl_entry_has_flag(b, CL_DEFAULT_NAME));
  EXPECT_TRUE(cl_entry_has_flag(b, CL_REFD_ONLY));
  EXPECT_FALSE(cl_entry_has_flag(b, CL_INTERNAL_TO_PIECE));
  EXPECT_EQ(dlgpack_library_word(b), DLGPACK_LIB_DEFAULT_NAME | DLGPACK_LIB_REFERENCED_ONLY)
      << "the default name and the media choice are kept apart";
  EXPECT_EQ(open_packaged("OUT.Q5R", RM_SIG_PACKAGED_PIECE), 0);
  EXPECT_EQ(file_bytes("B.Q5E"), (store_test::Bytes{1, 2, 3})) << "found, not made again";

  // All libraries internal: no library is asked about.
  nd_set_attr(root(), DLGPACK_ALL_INTERNAL_KEY, 1);
  nd_set_attr(root(), DLGPACK_DEFAULT_NAMES_KEY, 1);
  script({ok});
  EXPECT_EQ(dlgpack_package_file(), 1);
  EXPECT_EQ(captions_, (std::vector<std::string>{"Package File"}));
  EXPECT_EQ(open_packaged("P.Q5R", RM_SIG_PACKAGED_PIECE), 0);

  // A used library whose file is not open (gone when the piece opened,
  // and not looked for) ends the run with its path.
  nd_set_attr(root(), DLGPACK_ALL_INTERNAL_KEY, 0);
  save_and_close();
  store_test::fs::remove(host("B.Q5L"));
  store_test::fs::remove(host("P.Q5R"));
  script({});  // Find Library: cancelled
  ASSERT_EQ(open_path(win_path("P.Q5P").c_str()), 1);
  test::clear_message_boxes();
  script({ok});
  test::answer_message_boxes({1, 1});  // the broken links: package anyway
  EXPECT_EQ(dlgpack_package_file(), 0);
  EXPECT_EQ(captions_, (std::vector<std::string>{"Package File"}));
  ASSERT_EQ(test::message_boxes().size(), 2u);
  EXPECT_NE(message_texts()[0].find("contains broken links"), std::string::npos) << message_texts()[0];
  EXPECT_NE(message_texts()[1].find("Packaging cannot continue without library \".\\B.Q5L\""),
            std::string::npos)
      << message_texts()[1];
  EXPECT_FALSE(store_test::fs::exists(host("P.Q5R")));
}

// A library packaged separately with no packaged file yet is looked for;
// the dialog's Package button packages it into the name typed and the run
// goes on with it.
TEST_F(PackageDialogTest, FindPackagedLibraryCanPackageItThere) {
  make_library("B.Q5L", {{"Beta", "beta"}});
  new_piece();
  const int b = open_library("B.Q5L");
  linked_icon("y", b, library_icon(b, "Beta"));
  cl_add_use(b, 1);
  nd_set_attr(root(), DLGPACK_DEFAULT_NAMES_KEY, 1);
  std::string line;
  script({ok, [&](HWND d) {
            HWND part = custom_part(d, DPK_FIND_PACKAGE);
            ASSERT_TRUE(part);
            char t[128] = "";
            GetDlgItemTextA(part, DPK_FIND_LINE, t, sizeof t);
            line = t;
            SetDlgItemTextA(d, edt1, "R:\\BP");
            click(part, DPK_FIND_PACKAGE);
          }});
  EXPECT_EQ(dlgpack_package_file(), 1);
  EXPECT_EQ(captions_, (std::vector<std::string>{"Package File", "Find Packaged Library"}));
  EXPECT_EQ(line, "Find packaged version of B.Q5L:");
  EXPECT_EQ(open_packaged("BP.Q5E", RM_SIG_PACKAGED_LIBRARY), 0);
  EXPECT_EQ(open_packaged("P.Q5R", RM_SIG_PACKAGED_PIECE), 0);

  // Cancelling the search ends the run without a package.
  store_test::fs::remove(host("P.Q5R"));
  script({ok});
  EXPECT_EQ(dlgpack_package_file(), 0);
  EXPECT_EQ(captions_, (std::vector<std::string>{"Package File", "Find Packaged Library"}));
  EXPECT_FALSE(store_test::fs::exists(host("P.Q5R")));
}

// File > Package with a library window on top packages that library on its
// own: its options go into its entry (never Internal to Piece), the Save
// dialog asks unless it uses its default name.
TEST_F(PackageDialogTest, ALibraryWindowPackagesItsLibraryAlone) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  new_piece();
  const int a = open_library("A.Q5L");
  cl_entry_set_flag(a, CL_INTERNAL_TO_PIECE, 1);
  HWND w = clwnd_open(a, HWND());
  ASSERT_TRUE(w);
  script({check_then_ok({DPK_LIBRARY_MEDIA_INTERNAL}), type_name("R:\\LIB.Q5E")});
  cmd_dispatch(CMD_PACKAGE);
  EXPECT_EQ(captions_, (std::vector<std::string>{"Package Library", "Package Library As"}));
  EXPECT_EQ(open_packaged("LIB.Q5E", RM_SIG_PACKAGED_LIBRARY), 0);
  EXPECT_FALSE(cl_entry_has_flag(a, CL_INTERNAL_TO_PIECE));
  EXPECT_EQ(dlgpack_library_word(a), DLGPACK_LIB_MEDIA_INTERNAL);

  script({check_then_ok({DPK_LIBRARY_DEFAULT_NAME})});
  EXPECT_NE(dlgpack_package_library(a), 0);
  EXPECT_EQ(captions_, (std::vector<std::string>{"Package Library"}));
  EXPECT_EQ(open_packaged("A.Q5E", RM_SIG_PACKAGED_LIBRARY), 0);

  script({});  // cancelled
  EXPECT_EQ(dlgpack_package_library(a), 0);
  EXPECT_EQ(captions_, (std::vector<std::string>{"Package Library"}));
}

}  // namespace
