// The runtime form of the program over a piece packaged by the authoring
// form: it plays the packaged piece read only, with no authoring window,
// and ends by itself when the piece quits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "display/sim.h"
#include "engine/exeval.h"
#include "engine/exmenu.h"
#include "expr/evparse.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "fileops/pkgrt.h"
#include "fileops/save.h"
#include "frame/fspglue.h"
#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "frame/wndpt.h"
#include "shell/about.h"
#include "shell/mapwin.h"
#include "shell/palette.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "test_folder.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace win;

// Tests here run program_main more than once in one process: make_package drives the authoring
// form to build quiz.q5p and package it as quiz.q5r, then a second run plays a file in the runtime
// form. No user is present, so an idle hook stands in for one: it posts keys and close messages
// and cuts off a run that does not end. Results come back through the exit code, the recorded
// message boxes and a text file that the piece writes while it plays. The runtime flags are
// global, so they are put back after a run.
class RuntimeTest : public ::testing::Test {
 public:
  fs::path dir;

  void SetUp() override {
    dir = fs::temp_directory_path() / ("q5runtime-" + std::string(test_folder_suffix()));
    // A run that was cut short never reaches TearDown, so whatever it left under the same name is
    // cleared before the folders are made.
    fs::remove_all(dir);
    fs::create_directories(dir / "windows");
    test::reset_user();
    test::set_windows_folder((dir / "windows").string().c_str());
    test::clear_message_boxes();
    main_reset_for_test();
    SetCurrentDirectoryA(dir.string().c_str());
  }
  void TearDown() override {
    // A failed ASSERT in make_package returns before its own reset, which would leave a hook
    // holding references to locals that are gone.
    test::set_idle_hook({});
    test::set_windows_folder(nullptr);
    // Both settings outlive a test; left on, they would turn the next test's authoring run into a
    // runtime one.
    main_set_runtime(0);
    open_set_presentation_only(0);
    // Step out of the folder before it is deleted, so the process does not keep a removed folder
    // as its current directory.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
  }
  // The folder as the program names it (drive C: is the host's root).
  std::string win_path(const std::string& name) const {
    // For example /tmp/q5runtime-x/quiz.q5p becomes C:\tmp\q5runtime-x\quiz.q5p.
    std::string p = "C:" + (dir / name).string();
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  // Binary mode keeps line ends as they are, so two reads can be compared byte for byte. A missing
  // file reads as an empty string.
  std::string read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // The authoring program makes the piece, saves it and packages it, then
  // closes; `calcs` are the root's calculations in order.
  void make_package(const std::vector<std::string>& calcs) {
    int rounds = 0;
    // Stays -1 until the hook has done its work once; afterwards it holds the packager's answer,
    // and 1 is the success checked below.
    int packaged = -1;
    test::set_idle_hook([&](WPARAM* code) {
      // A bound on the idle rounds: without it a start-up that stalls would hang the test. Code 97
      // fails the check that program_main returns 0.
      if (++rounds > 50) {
        *code = 97;
        return false;
      }
      // The start-up screen of a start without a file waits for a key.
      if (HWND splash = about_window()) {
        // The key is only posted, so the hook returns and lets the loop deliver it; the authoring
        // work starts on a later round, once about_window() is null.
        PostMessageA(splash, WM_KEYDOWN, VK_SPACE, 0);
        return true;
      }
      if (packaged < 0) {
        cl_close_current_piece(0);
        // EXPECT and not ASSERT in here: a fatal assertion returns without a value, which a hook
        // that returns bool cannot do.
        EXPECT_EQ(open_new_piece(win_path("quiz.q5p").c_str()), 0);
        const IconId root = nd_make_id(1, 1);
        // Compiled as the calculation editor compiles.
        ev_set_calc_context(1);
        for (const std::string& c : calcs) {
          const IconId icon = nd_create_icon(1, ND_CALC, "Step", 0);
          // Count plus one appends: with two calculations the first icon goes to place 1 and the
          // second to place 2, so they keep the order of calcs.
          nd_link_at(icon, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
          EXPECT_EQ(ex_store_attached_calc(icon, c.c_str()), 0) << c;
        }
        ev_set_calc_context(0);
        EXPECT_EQ(save_file(1, 0, 0, 1, 0, 1), 0);
        FilePath* dest = nullptr;
        EXPECT_EQ(fsp_new_from_text(win_path("quiz.q5r").c_str(), &dest), 0);
        PackagingRequest r;
        r.destination = dest;
        r.source = 1;
        packaged = pkg_package_without_runtime(r);
        fsp_free(dest);
        cl_close_current_piece(0);
        // The close is posted as if chosen from the window's menu, so the program ends through its
        // own message loop while the hook goes on returning true.
        PostMessageA(g_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      }
      return true;
    });
    ASSERT_EQ(program_main(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL), 0);
    test::set_idle_hook({});
    ASSERT_EQ(packaged, 1);
    ASSERT_FALSE(open_piece_is_open());
    ASSERT_TRUE(fs::exists(dir / "quiz.q5r"));
    // Prepares the same process for another program_main, this time as the runtime.
    main_reset_for_test();
    test::clear_message_boxes();
  }

  // The runtime form on the package; a run that never ends stops with 99.
  int run_runtime(const std::string& command_line, bool* map_seen = nullptr, bool close_window = false) {
    int rounds = 0;
    test::set_idle_hook([&](WPARAM* code) {
      if (map_seen && open_piece_is_open() && map_window_of(nd_make_id(cur_piece_file(), 1)))
        *map_seen = true;
      // The learner closes the presentation window of a piece that waits.
      if (close_window && rounds == 20 && sim_window()) PostMessageA(sim_window(), WM_CLOSE, 0, 0);
      // 99 differs from the 0 and 1 that the tests expect, so a run that was cut off cannot pass
      // for one that ended by itself.
      if (++rounds > 2000) {
        *code = 99;
        return false;
      }
      return true;
    });
    main_set_runtime(1);
    const int code = program_main(GetModuleHandleA(nullptr), nullptr, command_line.c_str(), SW_SHOWNORMAL);
    main_set_runtime(0);
    open_set_presentation_only(0);
    test::set_idle_hook({});
    return code;
  }
};

TEST_F(RuntimeTest, PlaysThePackagedPieceToItsQuitAndEnds) {
  const std::string out = win_path("ran.txt");
  std::string escaped;
  // The path goes inside a quoted string of a calculation, where a backslash has to be doubled:
  // C:\tmp is written C:\\tmp.
  for (char c : out) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  // The product is worked out while the piece plays, so "answer 42" in the file shows that the
  // calculation was executed and not just stored. Quit comes second and ends the run.
  make_package({"WriteExtFile(\"" + escaped + "\", \"answer \" ^ (6 * 7))", "Quit(0)"});
  const std::string package = read("quiz.q5r");
  bool map_seen = false;
  EXPECT_EQ(run_runtime(win_path("quiz.q5r"), &map_seen), 0);
  EXPECT_EQ(read("ran.txt"), "answer 42") << "the piece ran to its end";
  EXPECT_FALSE(map_seen) << "no flowline window opens in the runtime";
  EXPECT_EQ(read("quiz.q5r"), package) << "the packaged piece is only read";
  // The streamed text is evaluated only when the check fails, so back() is not called on an empty
  // list.
  EXPECT_TRUE(test::message_boxes().empty()) << test::message_boxes().back().text;
}

// This piece has no Quit, so the run ends only because the hook closes the presentation window on
// round 20; that still has to give exit code 0.
TEST_F(RuntimeTest, ClosingThePresentationWindowEndsTheRuntime) {
  const std::string out = win_path("ran.txt");
  std::string escaped;
  for (char c : out) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  make_package({"WriteExtFile(\"" + escaped + "\", \"waiting\")"});
  EXPECT_EQ(run_runtime(win_path("quiz.q5r"), nullptr, true), 0);
  EXPECT_EQ(read("ran.txt"), "waiting");
  EXPECT_TRUE(test::message_boxes().empty()) << test::message_boxes().back().text;
}

// The learner's window is the presentation at the file's size: the main
// window's client area is the presentation's, which fills it without a
// frame of its own, under a title bar the learner cannot resize by.
TEST_F(RuntimeTest, TheRuntimesWindowIsThePresentationAtTheFilesSize) {
  const std::string out = win_path("ran.txt");
  std::string escaped;
  for (char c : out) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  make_package({"WriteExtFile(\"" + escaped + "\", \"waiting\")"});
  RECT main_client{}, shown{}, shown_client{};
  LONG main_style = 0;
  bool measured = false;
  int menu_bar = 0;
  bool palette_shown = true;
  int rounds = 0;
  // The windows exist only while program_main runs, so they are measured inside the hook and
  // compared after it returns.
  test::set_idle_hook([&](WPARAM* code) {
    if (++rounds > 2000) {
      *code = 99;
      return false;
    }
    // Measures once, after ten rounds have passed and the presentation window exists, then closes
    // that window so that the run ends.
    if (!measured && sim_window() && rounds > 10) {
      measured = true;
      GetClientRect(g_main_window, &main_client);
      GetWindowRect(sim_window(), &shown);
      GetClientRect(sim_window(), &shown_client);
      main_style = GetWindowLongA(g_main_window, GWL_STYLE);
      menu_bar = ex_menu_bar_shown();
      palette_shown = pal_window(0) && IsWindowVisible(pal_window(0));
      PostMessageA(sim_window(), WM_CLOSE, 0, 0);
    }
    return true;
  });
  main_set_runtime(1);
  EXPECT_EQ(program_main(GetModuleHandleA(nullptr), nullptr, win_path("quiz.q5r").c_str(), SW_SHOWNORMAL), 0);
  main_set_runtime(0);
  open_set_presentation_only(0);
  test::set_idle_hook({});
  // Fatal, because without a measurement the rectangles are still all zero and the comparisons
  // below would say nothing.
  ASSERT_TRUE(measured);
  const SIZE want = wnd_option_size(3);
  EXPECT_EQ(shown_client.right, want.cx) << "the file's size";
  EXPECT_GT(shown_client.bottom, want.cy / 2);
  EXPECT_EQ(shown.right - shown.left, shown_client.right) << "no frame of its own";
  EXPECT_EQ(shown.bottom - shown.top, shown_client.bottom);
  EXPECT_EQ(main_client.right, shown_client.right) << "the main window wraps the presentation";
  EXPECT_EQ(main_client.bottom, shown_client.bottom);
  EXPECT_TRUE(main_style & WS_CAPTION) << "the file asks for a title bar";
  EXPECT_FALSE(main_style & WS_THICKFRAME);
  EXPECT_EQ(menu_bar, 1) << "the piece's own menu bar, in the presentation";
  EXPECT_FALSE(palette_shown) << "no icon palette";
}

// The piece exists and can be opened for authoring, yet the runtime refuses it with exit code 1
// and a message that names it. A file that does not exist gives the same code.
TEST_F(RuntimeTest, AnEditablePieceIsNotAPackageAndEndsTheRuntime) {
  make_package({"Quit(0)"});
  EXPECT_EQ(run_runtime(win_path("quiz.q5p")), 1);
  ASSERT_FALSE(test::message_boxes().empty());
  EXPECT_NE(test::message_boxes().back().text.find("quiz.q5p"), std::string::npos)
      << test::message_boxes().back().text;
  EXPECT_EQ(run_runtime(win_path("missing.q5r")), 1);
}

}  // namespace
