// The Export Media dialog run as the author meets it: the folder checks of
// OK (no folder, No to creating it, a folder made two levels down, a
// relative name beside the program), Cancel putting back a browsed folder,
// and the settings remembered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "dialogs/dlgexprt.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "dialogs/pending.h"
#include "engine/export.h"
#include "expr/expr_piece_util.h"
#include "frame/ini_w.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "host/running_host.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

using namespace win;
namespace fs = std::filesystem;

namespace {

// Drives the dialog from inside its own run. Each test leaves a function in g_script and starts
// dlgexprt_run; the handler scripted calls that function at the opened event and passes every
// event on to dlgexprt_event. The function fills in fields and presses buttons, and the run
// returns the button that closed the dialog. The fixture gives each test its own folder tree,
// program path and settings file, so results can be read from the disk, the recorded message boxes
// and the export job.
std::function<void(HWND)> g_script;

int32_t scripted(int event, DialogEvent* record) {
  if (event == DLGE_OPENED && g_script) {
    // Moved out of g_script before the call, so a second opened event cannot run it again; the
    // local copy keeps the function alive once the global is cleared.
    auto script = g_script;
    g_script = nullptr;
    script(record->window);
  }
  return dlgexprt_event(event, record);
}

void press(HWND w, int item) {
  // Posted rather than sent: the script runs before dlgexprt_event has seen the opened event, so a
  // click sent here would be handled before the opening is finished.
  PostMessageA(w, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item), BN_CLICKED),
               static_cast<LPARAM>(GetDlgItem(w, item).v));
}

struct DlgExprt : expr_test::ExprPieceTest {
  HWND main{};
  fs::path dir;
  std::string dir_win;

  void SetUp() override {
    ut_has_v4_shell();
    ExprPieceTest::SetUp();
    test::reset_user();
    test::set_screen(1024, 768);
    test::clear_message_boxes();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ExprtMain";
    RegisterClassA(&wc);
    main = CreateWindowExA(0, "ExprtMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700, HWND(),
                           HMENU(), HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    ASSERT_EQ(wl_init(), 1);
    ASSERT_EQ(dlg_init(), 1);
    dlg_set_handler(DLGEXPRT_DIALOG, scripted);
    // The test's name is part of the path, so different tests running side by side do not share a
    // folder. Leftovers of a broken run are removed first, because the tests count on folders such
    // as "missing" not existing yet.
    dir = fs::temp_directory_path() /
          ("q5-exprt-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "prog");
    dir_win = host_test::win_path(dir);
    test::set_program_path((dir / "prog" / "q5w32").c_str());
    // A settings file of the test's own beside its program: the shared
    // one is rewritten by tests running beside this one.
    std::ofstream(dir / "prog" / "Q5W.INI") << "";
    ini_open();
    char settings[512] = {};
    ini_settings_path(settings, sizeof settings);
    ASSERT_NE(std::string(settings).find("prog"), std::string::npos) << settings;
    // The job outlives a dialog, so one left by an earlier test would bring its folder and choices
    // into this one.
    ex_export_job_free();
  }
  void TearDown() override {
    g_script = nullptr;
    dlg_set_folder_chooser(nullptr);
    dlg_set_handler(DLGEXPRT_DIALOG, dlgexprt_event);
    // Emptied while the program path still points into the test's folder, so that anything written
    // by this stays out of the shared settings. Only then are the path reset and the settings
    // opened again, and the folder is deleted last.
    ex_export_set_folder("");
    ex_export_job_free();
    test::set_program_path(nullptr);
    ini_open();
    wl_shutdown();
    wnd_set_main_window(HWND());
    DestroyWindow(main);
    fs::remove_all(dir);
    ExprPieceTest::TearDown();
  }
  // Runs the dialog: the script types and presses; a refused OK leaves
  // the dialog open, so Cancel is pressed after it.
  int run(const std::string& folder, std::vector<int> presses) {
    g_script = [folder, presses](HWND w) {
      dlg_set_item_text(w, DLGEXPRT_FOLDER, folder.c_str());
      for (int item : presses) press(w, item);
      // Posted even when OK is accepted; the tests that expect IDOK rely on this late Cancel not
      // changing the result.
      press(w, IDCANCEL);
    };
    SetActiveWindow(main);
    return dlgexprt_run(nd_make_id(1, 1));
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& b : test::message_boxes()) t.push_back(b.text);
    return t;
  }
};

TEST_F(DlgExprt, AnEmptyFolderIsRefusedAndTheDialogStaysOpen) {
  EXPECT_EQ(run("", {IDOK}), IDCANCEL);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "Cannot Export Media. No output folder chosen.");
}

TEST_F(DlgExprt, NoToCreatingTheFolderKeepsTheDialogOpen) {
  const std::string missing = dir_win + "\\missing";
  // Answer 2 declines the question; answer 1, used by the tests below, accepts it.
  test::answer_message_boxes({2});
  EXPECT_EQ(run(missing, {IDOK}), IDCANCEL);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "Output folder " + missing + " does not exist.  Do you want to create it?");
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(DlgExprt, YesMakesAFolderTwoLevelsDownAndOkRunsTheExport) {
  // Neither "one" nor "two" exists yet, so the parent has to be made before the folder itself.
  const std::string deep = dir_win + "\\one\\two";
  test::answer_message_boxes({1});
  EXPECT_EQ(run(deep, {IDOK}), IDOK);
  EXPECT_TRUE(fs::is_directory(dir / "one" / "two"));
  // The piece has nothing to export: the export said so after the dialog.
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_NE(texts()[1].find("Nothing exported"), std::string::npos);
  // Remembered for the next run and the next session.
  char saved[EXP_FOLDER_SIZE] = {};
  ex_export_get_folder(saved, sizeof saved);
  EXPECT_EQ(std::string(saved), deep);
  EXPECT_EQ(std::string(ex_export_job()->folder), deep);
}

TEST_F(DlgExprt, AFolderThatCannotBeMadeIsSaidSoAndRefused) {
  // A file stands where a folder level should go.
  std::ofstream(dir / "blocker") << "x";
  const std::string blocked = dir_win + "\\blocker\\sub";
  test::answer_message_boxes({1});
  EXPECT_EQ(run(blocked, {IDOK}), IDCANCEL);
  // The first box is the question whether to create the folder, the second the failure.
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[1], "Could not create output folder " + blocked + ".");
}

TEST_F(DlgExprt, ARelativeFolderOfAnUntitledPieceIsMadeBesideTheProgram) {
  test::answer_message_boxes({1});
  // SetUp sets the program path to prog/q5w32 under the test's folder, so "media" has to end up as
  // prog/media.
  EXPECT_EQ(run("media", {IDOK}), IDOK);
  EXPECT_TRUE(fs::is_directory(dir / "prog" / "media"));
}

TEST_F(DlgExprt, CancelAfterBrowsingPutsBackTheFolderAndTheChoices) {
  ExportJob* job = ex_export_job();
  // Starting values that the script's clicks all change: the folder is browsed away, the scope
  // moves to All and the link is unchecked. A value that Cancel failed to put back would therefore
  // show.
  std::snprintf(job->folder, sizeof job->folder, "%s", "C:\\before");
  job->words[EXP_W_SCOPE] = 0;
  job->words[EXP_W_LINK] = 1;
  dlg_set_folder_chooser([](char* folder, int size) {
    std::snprintf(folder, static_cast<size_t>(size), "%s", "C:\\browsed");
    return true;
  });
  std::string shown;
  g_script = [&shown](HWND w) {
    // These clicks are sent, so each is fully handled before the field and the checks are read
    // below. Only the closing Cancel is posted.
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(DLGEXPRT_BROWSE, BN_CLICKED),
                 static_cast<LPARAM>(GetDlgItem(w, DLGEXPRT_BROWSE).v));
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(DLGEXPRT_ALL, BN_CLICKED),
                 static_cast<LPARAM>(GetDlgItem(w, DLGEXPRT_ALL).v));
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(DLGEXPRT_LINK, BN_CLICKED),
                 static_cast<LPARAM>(GetDlgItem(w, DLGEXPRT_LINK).v));
    char text[EXP_FOLDER_SIZE] = {};
    dlg_get_item_text(w, DLGEXPRT_FOLDER, text, sizeof text);
    shown = text;
    EXPECT_TRUE(dlg_button_checked(w, DLGEXPRT_ALL));
    EXPECT_FALSE(dlg_button_checked(w, DLGEXPRT_LINK));
    press(w, IDCANCEL);
  };
  SetActiveWindow(main);
  EXPECT_EQ(dlgexprt_run(nd_make_id(1, 1)), IDCANCEL);
  EXPECT_EQ(shown, "C:\\browsed");
  // Read through the pointer fetched before the run, so the dialog has to work on that same job
  // and not replace it.
  EXPECT_STREQ(job->folder, "C:\\before");
  EXPECT_EQ(job->words[EXP_W_SCOPE], 0);
  EXPECT_EQ(job->words[EXP_W_LINK], 1);
  EXPECT_EQ(job->words[EXP_W_RUN], 0);
}

}  // namespace
