// The program's life: start-up phases, command line, message loop, keyboard
// pre-translation, fatal errors and shut-down, run through program_main on
// the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/qniml.h"
#include "fileops/gdbank.h"
#include "fileops/pending.h"
#include "frame/ini_w.h"
#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "frame/qap.h"
#include "frame/syserror.h"
#include "shell/about.h"
#include "shell/cmddisp.h"
#include "shell/mapwin.h"
#include "shell/palette.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "test_folder.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// Names are compared with main_step_log exactly and in order, so a step added, dropped or moved in
// start-up has to change here at the same place. None of these is in kPhase2GoesOn, so the tests
// expect a failure in this phase to stop start-up.
const std::vector<std::string> kPhase1 = {
    "wl_init",           "task_init",          "wizard_target_args", "ini_open",      "video_init",
    "sysvar_table_init", "sysfunc_table_init", "nd_files_init",      "txtstyle_init", "stem_init",
    "rtf_load_words",    "list_tables_init",   "color_init"};

// Follows kPhase1 without a gap in the log. A step listed here but not in kPhase2GoesOn is
// expected to stop start-up when it fails, so a new step that may fail harmlessly belongs in both
// lists.
const std::vector<std::string> kPhase2 = {"inet_init",
                                          "font_init",
                                          "charmap_init",
                                          "undo_init",
                                          "fontstk_init",
                                          "main_create_window",
                                          "tt_startup",
                                          "tb_register_clip_format",
                                          "menu_start",
                                          "sysmenu_start",
                                          "menu_update_recent_files",
                                          "main_read_keypad_setting",
                                          "prnt_init",
                                          "xv_init",
                                          "cache_init",
                                          "bmpbut_register_class",
                                          "sim_register_classes",
                                          "curs_init",
                                          "btn_startup",
                                          "pig_init",
                                          "rm_startup",
                                          "fm_init",
                                          "clk_init",
                                          "clib_init",
                                          "cllibs_init",
                                          "tbar_create",
                                          "pal_init",
                                          "models_startup",
                                          "map_init",
                                          "dlg_init",
                                          "debug_init",
                                          "cb_init",
                                          "tool_init",
                                          "tbole_init",
                                          "wlist_register_class",
                                          "clwnd_init",
                                          "hh_init",
                                          "therm_register",
                                          "ucode_reset",
                                          "main_start_quicktime",
                                          "img_startup",
                                          "vok_init",
                                          "img_set_context",
                                          "ole_start",
                                          "main_register_drop_target",
                                          "menu_build_insert_assets",
                                          "menu_build_morx_tools",
                                          "exseq_init",
                                          "medimp_init",
                                          "register_icon_properties",
                                          "netprof_init",
                                          "gd_rescan_folder",
                                          "gdpal_restore_all"};

// Phase-2 steps whose failure does not stop start-up.
const std::vector<std::string> kPhase2GoesOn = {"inet_init",
                                                "undo_init",
                                                "menu_update_recent_files",
                                                "pig_init",
                                                "rm_startup",
                                                "clk_init",
                                                "tool_init",
                                                "tbole_init",
                                                "hh_init",
                                                "therm_register",
                                                "ucode_reset",
                                                "main_start_quicktime",
                                                "img_set_context",
                                                "ole_start",
                                                "main_register_drop_target",
                                                "menu_build_insert_assets",
                                                "menu_build_morx_tools",
                                                "register_icon_properties",
                                                "netprof_init",
                                                "gd_rescan_folder",
                                                "gdpal_restore_all"};

// The first name, inet_shutdown, is the mark by which the tests find the end of start-up, and the
// last, exkey_shutdown, is counted to show the sequence ran once. Those two names are also spelled
// out in the tests, so changing either end of the list means changing them too.
const std::vector<std::string> kShutdown = {
    "inet_shutdown",       "medimp_shutdown",   "find_shutdown",     "hh_shutdown",
    "main_stop_quicktime", "ini_close",         "dlgbatch_shutdown", "exmenu_shutdown",
    "exprinsp_shutdown",   "fontstk_shutdown",  "exsound_shutdown",  "video_close",
    "xmo_unload_preloads", "xmo_shutdown",      "curs_shutdown",     "btn_shutdown",
    "task_free_all",       "jmp_shutdown",      "rm_shutdown",       "sysmenu_stop",
    "color_shutdown",      "cache_shutdown",    "prnt_shutdown",     "dobj_free_background_brush",
    "pig_shutdown",        "xfsp_shutdown",     "fm_shutdown",       "clk_shutdown",
    "color_free_palettes", "dlg_shutdown",      "map_shutdown",      "ole_stop",
    "main_close_files",    "stem_shutdown",     "rtf_free_words",    "txtstyle_shutdown",
    "clib_shutdown",       "nd_files_shutdown", "pal_shutdown",      "tbar_shutdown",
    "tbwind_shutdown",     "wizard_shutdown",   "save_shutdown",     "img_shutdown",
    "vok_shutdown",        "fs_shutdown",       "charmap_shutdown",  "font_shutdown",
    "tt_shutdown",         "list_tables_free",  "undo_shutdown",     "sd_shutdown",
    "exkey_shutdown"};

// The program keeps its state in globals, so SetUp clears it for a test as a whole. A test that
// runs the program several times must call main_reset_for_test between runs, or the step log of
// the earlier run would still be found first.
class LifeTest : public ::testing::Test {
 public:
  // Serves as the current directory during a test. Its "windows" subfolder stands for the Windows
  // folder, where the program finds Q5W.INI and writes Q5W.LOG.
  fs::path dir;

  void SetUp() override {
    // The test's own name is part of the folder name, which keeps the files of two tests apart.
    dir = fs::temp_directory_path() /
          ("q5life-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           test_folder_suffix());
    // A run that was cut short may have left the folder behind, and an old settings file or log in
    // it would change the results.
    fs::remove_all(dir);
    fs::create_directories(dir / "windows");
    test::reset_user();
    test::set_windows_folder((dir / "windows").string().c_str());
    test::clear_message_boxes();
    main_reset_for_test();
    shell_pending_log_clear();
    about_show_log_clear();
    cmd_dispatch_log_clear();
    gd_reset_rescan_count();
    // Relative names on a test's command line, such as Present.TXT, are looked up from here.
    SetCurrentDirectoryA(dir.string().c_str());
  }

  void TearDown() override {
    // The hook set by run_program refers to locals of a call that has returned by now, so it must
    // be gone before another message loop goes idle.
    test::set_idle_hook({});
    test::set_windows_folder(nullptr);
    test::set_keyboard_layout("us");
    main_fail_step_for_test("");
    // The process has to leave the folder before deleting it: Windows refuses to remove a current
    // directory, and elsewhere the process would be left in a folder that no longer exists.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
  }

  // Replaces the whole settings file. The temporary stream is closed at the end of the statement,
  // so the text is on disk before the program reads it.
  void write_settings(const std::string& text) { std::ofstream(dir / "windows" / "Q5W.INI") << text; }

  // Read as binary so that the \r\n line ends can be checked byte for byte. A file that cannot be
  // opened gives an empty string.
  std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Runs the program; once the loop is idle, `when_idle` runs (it may
  // inject input and return true to go on) and then the main window is asked
  // to close as the close box would.
  // Untitled pieces found open when the loop first went idle.
  int new_piece_opens = 0;
  // The hook returns true to let the loop go on, or sets an exit code and returns false to end it.
  // A normal close gives program_main's own result, while 98 and 99 come from the hook and mark a
  // run that did not end by itself. `when_idle` can be called more than once, so callers keep a
  // flag for work to be done a single time.
  int run_program(const char* command_line, std::function<bool()> when_idle = {}) {
    bool closing = false;
    int rounds = 0;
    test::set_idle_hook([&](WPARAM* exit_code) {
      // The splash of a start without a file waits in its own loop: a key
      // closes it, as an author would press one.
      if (HWND splash = about_window()) {
        PostMessageA(splash, WM_KEYDOWN, VK_SPACE, 0);
        return true;
      }
      // Rounds spent on the splash are not counted. A `when_idle` that kept returning true would
      // be stopped here on round 1001.
      if (++rounds > 1000) {  // a loop that never ends is a failure, not a hang
        *exit_code = 99;
        return false;
      }
      // Looked at in the first round past the splash only, so later idle rounds do not count the
      // same piece again. The counter is not reset between runs: two runs in one test that both
      // open an untitled piece leave it at 2.
      if (rounds == 1 && open_piece_is_open() && nd_file_is_untitled(cur_piece_file())) ++new_piece_opens;
      if (when_idle && when_idle()) return true;
      // The close is asked for once. If the loop goes idle again after that with nothing left for
      // `when_idle` to do, the window did not end the program and the run finishes with 98.
      if (!closing && g_main_window) {
        closing = true;
        // Posted rather than sent, so the hook returns to the loop first and the loop delivers the
        // message like any other.
        PostMessageA(g_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      }
      *exit_code = 98;
      return false;
    });
    return program_main(GetModuleHandleA(nullptr), nullptr, command_line, SW_SHOWNORMAL);
  }

  int run(std::function<bool()> when_idle) { return run_program("", std::move(when_idle)); }

  size_t count_of(const std::string& name) {
    const auto& n = main_step_log().names;
    return static_cast<size_t>(std::count(n.begin(), n.end(), name));
  }

  // The argument is the name to stop at: its first occurrence ends the list and is left out. If
  // the name is not in the log, the whole log comes back.
  std::vector<std::string> steps_before(const std::string& last_shutdown_name) {
    const auto& n = main_step_log().names;
    auto it = std::find(n.begin(), n.end(), last_shutdown_name);
    return std::vector<std::string>(n.begin(), it);
  }
};

TEST_F(LifeTest, StartsEveryStepInOrderAndEndsWithExitCodeZero) {
  EXPECT_EQ(run_program(""), 0);
  std::vector<std::string> expected = kPhase1;
  expected.insert(expected.end(), kPhase2.begin(), kPhase2.end());
  // Everything logged ahead of the first shut-down step must equal both phases joined, so an extra
  // step fails the test as surely as a missing one.
  EXPECT_EQ(steps_before("inet_shutdown"), expected);
  // The shut-down sequence ran once, whole and in order.
  const auto& names = main_step_log().names;
  std::vector<std::string> shutdown(names.begin() + static_cast<long>(expected.size()), names.end());
  EXPECT_EQ(shutdown, kShutdown);
  EXPECT_TRUE(test::message_boxes().empty());
  // Calling the sequence again runs nothing.
  main_shutdown();
  EXPECT_EQ(count_of("exkey_shutdown"), 1u);
  EXPECT_FALSE(g_main_window);
}

// The client area is painted in the application workspace colour where the
// new piece's flowline window (`inside`, when given) and the icon palette
// leave it empty.
void expect_workspace_colour(HWND w, HWND inside = HWND{}) {
  // A void function, because the ASSERT macros leave by a plain return. A failed one therefore
  // ends this check but not the test that called it.
  std::vector<uint32_t> px;
  int width = 0;
  int height = 0;
  ASSERT_TRUE(test::window_pixels(w, &px, &width, &height));
  ASSERT_GT(width * height, 0);
  // The flowline window, the icon palette and the toolbar stand on the
  // workspace.
  std::vector<RECT> skips;
  // The windows to leave out may be missing, and a null handle is passed over.
  for (HWND child : {inside, pal_window(0), pal_window(1), tbar_window()}) {
    if (!child) continue;
    RECT skip{};
    GetWindowRect(child, &skip);
    // GetWindowRect answers in screen coordinates but the pixels count from the client area's
    // corner. With that corner at (0, 40) on the screen, a child at (10, 60) to (110, 160) becomes
    // (10, 20) to (110, 120).
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    OffsetRect(&skip, -origin.x, -origin.y);
    skips.push_back(skip);
  }
  COLORREF c = GetSysColor(COLOR_APPWORKSPACE);
  // A COLORREF keeps red in its low byte, whereas the pixels keep blue there, so the parts are put
  // together afresh: COLORREF 0x00ABCDEF is compared as 0x00EFCDAB.
  uint32_t expect = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  // Wrong pixels are counted and checked once at the end, which gives one failure instead of one
  // for every pixel.
  size_t off = 0;
  size_t empty = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool covered = false;
      // The right and bottom edges of a RECT lie outside it, hence `<` on those sides. Windows may
      // overlap, so a pixel is left out if it falls in at least one of them.
      for (const RECT& skip : skips)
        covered = covered || (x >= skip.left && x < skip.right && y >= skip.top && y < skip.bottom);
      if (covered) continue;
      ++empty;
      off += px[static_cast<size_t>(y) * width + x] != expect;
    }
  }
  // If the child windows covered the whole area no pixel would be compared, and the check below
  // would pass without having tested anything.
  EXPECT_GT(empty, 0u);
  EXPECT_EQ(off, 0u);
}

TEST_F(LifeTest, MainWindowHasItsClassTitleAndMaximizedSize) {
  HWND seen;
  RECT r{};
  char title[64] = {};
  char cls[64] = {};
  // The facts are copied out while the loop runs, since the window is gone once run_program
  // returns. `seen` doubles as the flag that makes this happen only once.
  run_program("", [&] {
    if (!seen && g_main_window) {
      seen = g_main_window;
      GetWindowRect(seen, &r);
      GetWindowTextA(seen, title, sizeof title);
      GetClassNameA(seen, cls, sizeof cls);
      EXPECT_TRUE(IsZoomed(seen));
      EXPECT_TRUE(IsWindowVisible(seen));
      // A new untitled piece is open, its flowline window inside.
      const HWND map = map_window_of(nd_make_id(cur_piece_file(), 1));
      EXPECT_TRUE(map);
      expect_workspace_colour(seen, map);
      test::save_window_png(seen, (dir / "main.png").string().c_str());
    }
    return false;
  });
  ASSERT_TRUE(seen);
  EXPECT_STREQ(title, "Quillon 5");
  EXPECT_STREQ(cls, "QNVMainClass");
  EXPECT_GT(r.right - r.left, 0);
  EXPECT_GT(r.bottom - r.top, 0);
}

// The box text differs by phase: the phase 1 step ini_open gives "main2_w, 245", and the phase 2
// steps menu_start and medimp_init give "main2_w, 276". The exit code stays 0 even after a fatal
// error, so only the log and the box show the failure.
TEST_F(LifeTest, AFailingStepThatStopsEndsStartUpThroughTheFatalErrorPath) {
  struct Case {
    const char* step;
    const char* text;
  };
  for (Case c : {Case{"ini_open", "main2_w, 245"}, Case{"menu_start", "main2_w, 276"},
                 Case{"medimp_init", "main2_w, 276"}}) {
    SCOPED_TRACE(c.step);
    // Empties the step log of the previous case, so that the search below finds this run's steps.
    main_reset_for_test();
    test::clear_message_boxes();
    main_fail_step_for_test(c.step);
    EXPECT_EQ(run_program(""), 0);
    const auto& names = main_step_log().names;
    auto failed = std::find(names.begin(), names.end(), c.step);
    ASSERT_NE(failed, names.end());
    // Nothing of start-up ran after the failed step: the shut-down came next.
    ASSERT_NE(failed + 1, names.end());
    EXPECT_EQ(*(failed + 1), "inet_shutdown");
    EXPECT_EQ(count_of("exkey_shutdown"), 1u);
    ASSERT_EQ(test::message_boxes().size(), 1u);
    EXPECT_EQ(test::message_boxes()[0].caption, "Internal Error");
    EXPECT_EQ(test::message_boxes()[0].text, c.text);
    // Only the modal bit is compared, which leaves the box's buttons and icon free to change.
    EXPECT_EQ(test::message_boxes()[0].type & MB_TASKMODAL, static_cast<UINT>(MB_TASKMODAL));
  }
}

// Fails the start-up steps one at a time and looks at the log entry right after the failed one.
// With inet_init failing, font_init must follow and no box appears; with font_init failing,
// inet_shutdown must follow and there is one box.
TEST_F(LifeTest, EveryStepFailureStopsStartUpOrNotAsItsPhaseSays) {
  std::vector<std::string> all = kPhase1;
  all.insert(all.end(), kPhase2.begin(), kPhase2.end());
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string& step = all[i];
    SCOPED_TRACE(step);
    bool goes_on = std::find(kPhase2GoesOn.begin(), kPhase2GoesOn.end(), step) != kPhase2GoesOn.end();
    main_reset_for_test();
    test::clear_message_boxes();
    main_fail_step_for_test(step);
    EXPECT_EQ(run_program(""), 0);
    const auto& names = main_step_log().names;
    auto failed = std::find(names.begin(), names.end(), step);
    ASSERT_NE(failed, names.end());
    ASSERT_NE(failed + 1, names.end());
    // The last step has no successor in start-up, so the shut-down comes next whether or not its
    // failure counts.
    std::string next = i + 1 < all.size() ? all[i + 1] : "inet_shutdown";
    EXPECT_EQ(*(failed + 1), goes_on ? next : "inet_shutdown");
    EXPECT_EQ(test::message_boxes().size(), goes_on ? 0u : 1u);
  }
}

TEST_F(LifeTest, PrintSwitchWithAnOpenPiecePrintsAndCloses) {
  // lesson.q5p does not exist: the new piece made in its place is the open one.
  // No idle hook closes the window here: the print path must do it.
  int rounds = 0;
  // Lets two idle rounds pass and ends the loop on the third with 97. The expected 0 thus proves
  // that the program closed itself before then.
  test::set_idle_hook([&](WPARAM* exit_code) {
    *exit_code = 97;
    return ++rounds < 3;
  });
  EXPECT_EQ(program_main(GetModuleHandleA(nullptr), nullptr, "lesson.q5p /p", SW_SHOWNORMAL), 0);
  EXPECT_EQ(print_dialog_count(), 1);
  EXPECT_FALSE(g_main_window);
}

// In "pre-run.q5p" the letters "-run" are part of a file name and must not start the piece. The
// other cases show that a switch may stand before or after the name and in either case of letters.
TEST_F(LifeTest, SwitchesCountOnlyAsWordsOfTheirOwn) {
  // A piece is open in every case: the one named, or a new one in its place.
  struct Case {
    const char* line;
    int prints;
    bool runs;
  };
  for (Case c : {Case{"lesson.q5p -run", 0, true}, Case{"lesson.q5p -RUN", 0, true},
                 Case{"/home/pat/pre-run.q5p", 0, false}, Case{"/p lesson.q5p", 1, false}}) {
    SCOPED_TRACE(c.line);
    main_reset_for_test();
    shell_pending_log_clear();
    about_show_log_clear();
    // The log keeps growing from run to run, so without this the second case would count the 558
    // of the first as well.
    cmd_dispatch_log_clear();
    gd_reset_rescan_count();
    EXPECT_EQ(run_program(c.line), 0);
    EXPECT_EQ(print_dialog_count(), c.prints);
    auto& log = cmd_dispatch_log();
    // The run switch shows itself as command 558 in the dispatch log, exactly once.
    EXPECT_EQ(std::count(log.begin(), log.end(), 558), c.runs ? 1 : 0);
  }
}

TEST_F(LifeTest, WizardModeSkipsTheGuideObjectScan) {
  // An ordinary start comes first as a control: it proves that the counter moves, so the 0
  // expected in wizard mode means something.
  EXPECT_EQ(run_program(""), 0);
  EXPECT_EQ(gd_rescan_count(), 1);
  // The authoring application starts its wizard copy with mixed-case
  // switches; either spelling enters wizard mode.
  for (const char* line : {"-TARGETWINDOW 12 -TARGETICON 77", "-Run -TargetWindow 12 -TargetIcon 77",
                           "-run -targetwindow 12 -targeticon 77"}) {
    SCOPED_TRACE(line);
    main_reset_for_test();
    gd_reset_rescan_count();
    EXPECT_EQ(run_program(line), 0);
    EXPECT_EQ(wizard_mode(), 1);
    EXPECT_EQ(gd_rescan_count(), 0);
    // The numbers after the switches reach the target record as values: 77 as the icon and 12 as
    // the window.
    EXPECT_EQ(wizard_target().icon, 77u);
    EXPECT_EQ(wizard_target().window.v, 12u);
    wizard_target_args("");  // leave wizard mode for the tests that follow
  }
}

TEST_F(LifeTest, FatalErrorWritesTheTraceLogOnlyWhenShowErrorsIsOn) {
  struct Case {
    const char* value;
    bool written;
  };
  for (Case c : {Case{"yes", true}, Case{"True", true}, Case{"1", true}, Case{"no", false}, Case{"0", false},
                 Case{"", false}}) {
    SCOPED_TRACE(c.value);
    // A log left by the previous case would make this one look written.
    fs::remove(dir / "windows" / "Q5W.LOG");
    write_settings(std::string("[Debug]\r\nShowErrors=") + c.value + "\r\n");
    main_reset_for_test();
    // map_init is a phase 2 step whose failure is fatal, which is why the log begins with
    // "main2_w, 276".
    main_fail_step_for_test("map_init");
    EXPECT_EQ(run_program(""), 0);
    bool exists = fs::exists(dir / "windows" / "Q5W.LOG");
    EXPECT_EQ(exists, c.written);
    if (exists) {
      std::string log = read_file(dir / "windows" / "Q5W.LOG");
      // rfind with position 0 can match only at the very start, so this tests what the log begins
      // with.
      EXPECT_EQ(log.rfind("+++ Internal Error: main2_w, 276\r\n", 0), 0u) << log;
      EXPECT_NE(log.find("Windows "), std::string::npos);
      EXPECT_EQ(log.find("Course: "), std::string::npos);  // no piece is open
      // The record ends with an empty line, which sets it apart from the next one.
      EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
    }
  }
}

// The title "TRACE" writes the body alone. Other titles are put in front after "+++ " and cut to
// 20 characters, so "A title longer than twenty characters" becomes "A title longer than " with
// its last blank kept.
TEST_F(LifeTest, TraceRecordsByTitle) {
  write_settings("[Debug]\r\nShowErrors=Y\r\n");
  ASSERT_EQ(ini_open(), 1);
  EXPECT_EQ(trace_write("TRACE", "just the line"), 1);
  EXPECT_EQ(trace_write("A title longer than twenty characters", "body"), 1);
  std::string log = read_file(dir / "windows" / "Q5W.LOG");
  EXPECT_EQ(log.rfind("just the line\r\n+++ A title longer than : body\r\n", 0), 0u) << log;
  // The settings change while the file is still open through ini_open, and the next trace_write
  // must already obey them: it returns 0 and leaves the log as it was.
  write_settings("[Debug]\r\nShowErrors=N\r\n");
  EXPECT_EQ(trace_write("trace", "not written"), 0);
  EXPECT_EQ(read_file(dir / "windows" / "Q5W.LOG"), log);
  ini_close();
}

// A missing setting counts as on and is stored as YES, but a word that is not understood, such as
// "maybe", counts as off and is stored as NO.
TEST_F(LifeTest, KeypadSettingIsAlwaysStoredAsYesOrNo) {
  struct Case {
    const char* stored;
    const char* written;
    int on;
  };
  for (Case c :
       {Case{"no", "NO", 0}, Case{"yes", "YES", 1}, Case{nullptr, "YES", 1}, Case{"maybe", "NO", 0}}) {
    SCOPED_TRACE(c.written);
    if (c.stored) {
      write_settings(std::string("[DUI]\r\nKeypadShortcuts=") + c.stored + "\r\n");
    } else {
      fs::remove(dir / "windows" / "Q5W.INI");
    }
    main_reset_for_test();
    // The setting is read here without program_main, so the test opens and closes the settings
    // file itself.
    ASSERT_EQ(ini_open(), 1);
    EXPECT_EQ(main_read_keypad_setting(), 1);
    EXPECT_EQ(main_keypad_shortcuts_on(), c.on);
    char back[16];
    // The default "?" differs from both valid words, so a value that was not written back cannot
    // pass for YES or NO.
    ini_read_string(back, sizeof back, "DUI", "KeypadShortcuts", "?");
    EXPECT_STREQ(back, c.written);
    ini_close();
  }
}

TEST_F(LifeTest, CommandLineFileThatCannotBeOpenedIsTriedAsAPieceThenANewPieceComes) {
  // The file does not exist and has another extension, so its extension is replaced and
  // missing.q5p is what the program tries to open.
  EXPECT_EQ(run_program("missing.txt"), 0);
  EXPECT_TRUE(about_show_log().empty());  // no start-up screen
  // The author is told why, in the program's own box, and an untitled piece
  // is made in its place (unchanged, so quitting asks nothing).
  const auto& boxes = win::test::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("missing.q5p\" cannot be opened because the following error has occurred: "
                               "no such file or directory."),
            std::string::npos)
      << boxes[0].text;
  EXPECT_EQ(new_piece_opens, 1);
}

// Present.TXT keeps its name because the file exists, and noext because it has no extension to
// replace. Neither is a piece, so both end in an error box.
TEST_F(LifeTest, CommandLineNamesWithoutExtensionOrThatExistAreOpenedAsGiven) {
  std::ofstream(dir / "Present.TXT") << "x";
  EXPECT_EQ(run_program("Present.TXT"), 0);
  main_reset_for_test();
  EXPECT_EQ(run_program("noext"), 0);
  // Each is tried as given: the box names the file that could not be opened.
  const auto& boxes = win::test::message_boxes();
  // The boxes are not cleared between the two runs, so they stand in the order of the runs.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find("Present.TXT\" cannot be opened"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[1].text.find("noext\" cannot be opened"), std::string::npos) << boxes[1].text;
}

TEST_F(LifeTest, NewFileFromTheMenuMakesOneUntitledPiece) {
  // New File makes the piece through the same routine as the start-up's
  // untitled piece, which must not send New File back to the dispatcher.
  bool ran = false;
  bool untitled_after = false;
  EXPECT_EQ(run([&] {
              // The loop may go idle again before the window is gone, and a second New File would
              // spoil the log checked below.
              if (ran) return false;
              ran = true;
              // Drops what start-up dispatched, so that the log holds only what happens from here
              // on.
              cmd_dispatch_log_clear();
              EXPECT_EQ(cmd_dispatch(CMD_NEW_FILE), 1);
              untitled_after = open_piece_is_open() && nd_file_is_untitled(cur_piece_file());
              return false;
            }),
            0);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(untitled_after);
  // Checked after the whole run: one entry means that neither making the piece nor closing the
  // window dispatched a further command.
  EXPECT_EQ(cmd_dispatch_log(), std::vector<int>{CMD_NEW_FILE});
}

TEST_F(LifeTest, EmptyCommandLineShowsTheStartUpScreenThenANewPiece) {
  EXPECT_EQ(run_program(""), 0);
  ASSERT_EQ(about_show_log().size(), 1u);
  EXPECT_EQ(about_show_log()[0], 1);
  EXPECT_TRUE(win::test::message_boxes().empty());
  EXPECT_EQ(new_piece_opens, 1);
}

// The state is read after the run has ended, so it must outlast the shut-down. It is 1 with the
// setting at NO and 2 with an empty settings file, which shows that a missing setting does not
// hold QuickTime back.
TEST_F(LifeTest, QuickTimeSettingNoKeepsItFromStarting) {
  write_settings("[Options]\r\nQuickTime=NO\r\n");
  EXPECT_EQ(run_program(""), 0);
  EXPECT_EQ(main_quicktime_state(), 1);
  main_reset_for_test();
  write_settings("");
  EXPECT_EQ(run_program(""), 0);
  EXPECT_EQ(main_quicktime_state(), 2);
}

// cmdline_take_print_switch edits the text in place, hence the copy into a buffer. It takes out
// every /P and the blanks at the front but not those at the end: "FILE.Q5P /P /P" keeps two
// trailing blanks. The result says whether a switch was found, not how many.
TEST(CommandLine, PrintSwitchAndSwitchValues) {
  struct Case {
    const char* in;
    const char* out;
    int found;
  };
  for (Case c : {Case{"/P FILE.Q5P", "FILE.Q5P", 1}, Case{"FILE.Q5P /P /P", "FILE.Q5P  ", 1},
                 Case{"  FILE.Q5P", "FILE.Q5P", 0}, Case{"", "", 0}}) {
    char buf[64];
    std::strcpy(buf, c.in);
    EXPECT_EQ(cmdline_take_print_switch(buf), c.found) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  char value[16];
  // The blanks between switch and value are skipped, and the value ends at the next blank, so
  // "-RUN" is not part of it.
  main_find_switch_value("-TARGETICON", "A.Q5P -TARGETICON   1234 -RUN", value, sizeof value);
  EXPECT_STREQ(value, "1234");
  // The size includes the closing NUL: 6 bytes hold five digits and the rest is cut off.
  main_find_switch_value("-TARGETICON", "-TARGETICON 123456789012345", value, 6);
  EXPECT_STREQ(value, "12345");
  // A switch that is not there must empty the buffer, which still holds "12345" from the call
  // before.
  main_find_switch_value("-TARGETWINDOW", "A.Q5P", value, sizeof value);
  EXPECT_STREQ(value, "");
}

TEST(InterApplication, RequestAnswers) {
  QapRequestRecord r{};
  std::strcpy(r.name, "NoSuchVariable");
  EXPECT_EQ(qap_request(1, nullptr), 0);
  EXPECT_EQ(qap_request(2, &r), 0);  // nothing runs, so no variable is known
  // The answer is packed with 170 in the high word and 0 in the low word, 11141120 in all.
  EXPECT_EQ(qap_request(4, nullptr), 170 << 16);
  EXPECT_EQ(qap_request(5, nullptr), 0);
  EXPECT_EQ(qap_request(9, &r), 0);

  // With quoting on, the text is put between quotation marks, and a backslash goes before each
  // quotation mark and backslash inside it.
  qap_set_answer(&r, "say \"hi\" \\o/", true);
  EXPECT_STREQ(r.answer, "\"say \\\"hi\\\" \\\\o/\"");
  // Empty text stays empty even with quoting on; it does not become a pair of quotation marks.
  qap_set_answer(&r, "", true);
  EXPECT_STREQ(r.answer, "");
  qap_set_answer(&r, "42", false);
  EXPECT_STREQ(r.answer, "42");
  std::string longer(600, 'x');
  qap_set_answer(&r, longer.c_str(), false);
  // The answer is read from byte 8 of the record. Of the 600 characters 511 fit, and with the NUL
  // they fill 512 bytes.
  const char* answer = reinterpret_cast<const char*>(&r) + 8;
  EXPECT_EQ(std::strlen(answer), 511u);  // the last byte of the record is its NUL
}

}  // namespace

// The image library beside the program is bound and started at start-up and
// unloaded at shut-down; without it, or with a build lacking an entry, the
// program runs on without it.
void expect_image_library(LifeTest* t, const char* file_name, bool started) {
  // Must be set before the program runs, because the library is bound during start-up, in the
  // img_startup step.
  img_set_file_name_for_test(file_name);
  bool seen = false;
  EXPECT_EQ(t->run([&] {
    if (!seen && g_main_window) {
      seen = true;
      // Looked at while the loop runs, since after the shut-down both answers are false in either
      // case.
      EXPECT_EQ(img_started(), started) << file_name;
      EXPECT_EQ(img_bound(), started) << file_name;
    }
    return false;
  }),
            0);
  // The name is global and would otherwise carry over to later tests; null brings back the usual
  // one.
  img_set_file_name_for_test(nullptr);
  // Without this, a run in which the main window did not appear would pass without having looked
  // at the library.
  EXPECT_TRUE(seen);
  EXPECT_FALSE(img_bound());
  EXPECT_FALSE(img_started());
}

TEST_F(LifeTest, BindsAndStartsTheImageLibraryBesideIt) {
  expect_image_library(this, nullptr, true);
}
TEST_F(LifeTest, RunsOnWithoutTheImageLibrary) {
  // No library of this name exists, and start-up must still reach the message loop and end with 0.
  expect_image_library(this, "ABSENT.DLL", false);
}
TEST_F(LifeTest, RunsOnWithAnImageLibraryLackingTheQuadrilateralEntry) {
  // One missing entry is enough for the library to count as neither bound nor started; it is not
  // used in part.
  expect_image_library(this, "QNIMLNQ.DLL", false);
}
