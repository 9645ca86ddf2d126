// Jumps between two real pieces on disk: the first calls the second with
// its values, the second reads them and quits back to the calling point;
// the Q5P extension found, variables matched by pattern, failed jumps that
// reopen the piece left, locating a missing file, and the resume file of a
// resumable quit taken up again by ResumeFile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/fxplugin.h"
#include "engine/exeval.h"
#include "engine/exmenu.h"
#include "engine/exwind.h"
#include "engine/jmpcrs.h"
#include "engine/jmpstk.h"
#include "engine/smenu.h"
#include "engine/smenu_w.h"
#include "engine_test_util.h"
#include "expr/evparse.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/mem32_w.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "input_test_util.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "shell/wlist.h"
#include "store/title.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;

TEST(JumpVariableList, PatternsMatchWholeNamesWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    int matches;
  } cases[] = {
      {"name*", "Name1", 1},  {"name*", "name", 1},  {"*core", "score", 1}, {"s*e", "score", 1},
      {"score", "scores", 0}, {"score", "SCORE", 1}, {"a*b*c", "aXbYc", 1}, {"a*b*c", "aXbY", 0},
      {"a*a", "a", 0},        {"*", "", 1},          {"", "x", 0},          {"**x", "abx", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(jmp_name_matches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

struct JumpPiecesTest : engine_test::InputTest {
  win::HWND main_ = nullptr;
  std::vector<std::string> steps;  // "piece:icon" as the kernel enters icons
  std::vector<int> depths;         // the return stack's depth at each
  std::string seen_in_second;
  int leave_transition = 0;      // of the pieces made next
  bool leave_component = false;  // their root names a transition component
  int transition_back = -1;      // pending as the caller goes on
  int toolbar_back = -1;         // whether the toolbar shows as the caller goes on
  std::string located;           // the file the locate dialog answers, "" cancels
  int locate_asked = 0;

  static JumpPiecesTest*& self() {
    static JumpPiecesTest* t = nullptr;
    return t;
  }

  void SetUp() override {
    ut_has_v4_shell();  // its system record is kept for the whole run
    InputTest::SetUp();
    self() = this;
    win::test::clear_message_boxes();
    ASSERT_EQ(wl_init(), 1);
    ASSERT_TRUE(map_sel_start());
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "JumpTestMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "JumpTestMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                 win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    ASSERT_EQ(fileops_install_hooks(), 1);
    fs::create_directories(dir / "recs");
    jmp_hooks().locate = [](const PathObject*, FilePath** chosen) {
      JumpPiecesTest* t = self();
      ++t->locate_asked;
      if (t->located.empty()) return 0;
      return fsp_new_from_text(t->located.c_str(), chosen) == 0 ? 1 : 0;
    };
    // The fixture's own piece goes: the pieces of these tests live on disk.
    nd_file_close(1);
    nd_clear_file_entry(1);
    make_first();
    leave_transition = 7;
    make_second();
    leave_transition = 0;
    ex_set_trace(
        [](const char* line, void* user) {
          auto* t = static_cast<JumpPiecesTest*>(user);
          unsigned number = 0;
          int type = 0;
          if (std::sscanf(line, "enter %u %d", &number, &type) != 2 || type != ND_CALC) return;
          char title[64] = {}, name[64] = {};
          nd_get_title(nd_make_id(1, static_cast<uint16_t>(number)), title, sizeof title);
          open_piece_title(name, sizeof name, 0);
          t->steps.push_back(std::string(name) + ":" + title);
          t->depths.push_back(jmp_stack_count());
          // What the called piece holds as it is about to leave.
          if (t->steps.back() == "second:Leave") t->seen_in_second = value("got") + " " + value("place");
          if (t->steps.back() == "first:Back") {
            t->transition_back = ex_pending_transition();
            t->toolbar_back = tbar_visible();
          }
        },
        this);
  }
  void TearDown() override {
    if (open_piece_is_open()) cl_close_current_piece(0);
    jmp_hooks() = JmpHooks{};
    jmp_free_stack();
    map_reset_for_close();
    map_shutdown();
    map_sel_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    wl_shutdown();
    // The base fixture closes a piece of its own in slot 1.
    ASSERT_EQ(create(1, "closing.q5"), 0);
    EngineTest::TearDown();
  }

  static IconId in_piece(IconId parent, const char* title, const char* calc) {
    const IconId id = nd_create_icon(1, ND_CALC, title, 0);
    EXPECT_NE(id, 0u);
    nd_link_at(id, parent, ND_LIST_MAIN, 10000);
    // Jumps and quits are calculation statements.
    const int old = ev_set_calc_context(1);
    EXPECT_EQ(ex_store_attached_calc(id, calc), 0) << calc;
    ev_set_calc_context(old);
    return id;
  }
  // A piece on disk: its variables, then calculation icons in order.
  void make_piece(const std::string& name, const std::vector<const char*>& variables,
                  const std::vector<std::pair<const char*, const char*>>& icons) {
    ASSERT_EQ(create(1, name), 0);
    for (const char* v : variables) ASSERT_GT(declare(v), 0) << v;
    for (const auto& [title, calc] : icons) in_piece(root(), title, calc);
    // The transition the piece is left with.
    nd_set_attr(root(), nd_attr_key(4, 7, 0, 1), leave_transition);
    if (leave_component) {
      ASSERT_EQ(nd_put_block(root(), 63, "Soft Wipe", 10), 0);
      ASSERT_EQ(nd_put_block(root(), 64, "SoftWipe", 9), 0);
      ASSERT_EQ(nd_put_block(root(), 65, "prop", 4), 0);
    }
    ASSERT_EQ(nd_file_save(1, 0), 0);
    ASSERT_EQ(nd_file_close(1), 0);
    nd_clear_file_entry(1);
  }
  // The caller: values set, the call, and what it finds when back.
  void make_first(
      const char* call = "JumpFileReturn(\"R:\\\\second\", \"name*, score,got\", \"R:\\\\recs\")") {
    make_piece("first.q5p", {"score", "name1", "name2", "other", "got", "back"},
               {{"Setup", "score := 7\rname1 := \"Ann\"\rname2 := \"Bo\"\rother := 3\rUserName := \"Kim\""},
                {"Call", call},
                {"Back", "back := score"}});
  }
  // The piece called: reads what it was given and quits to the caller.
  void make_second(const char* quit = "Quit(0)") {
    make_piece(
        "second.q5p", {"score", "name1", "name2", "other", "got", "place"},
        {{"Read", "got := name1 ^ \",\" ^ name2 ^ \",\" ^ score ^ \",\" ^ other ^ \",\" ^ UserName"},
         {"Raise", "score := score + 10\rplace := FileName ^ \"|\" ^ FileLocation ^ \"|\" ^ RecordsLocation"},
         {"Leave", quit}});
  }
  int open_first() {
    return open_into_piece_slot("R:\\first.q5p", "R:\\recs\\first.rec", OPEN_FROM_PRESENTATION);
  }
  static std::string current_piece() {
    char text[262] = {};
    if (open_current_piece().path) fsp_get_text(open_current_piece().path, text, sizeof text);
    return text;
  }
  // Ticks until the pred holds or the run ends.
  template <typename Pred>
  void run_until(Pred pred, int limit = 20000) {
    for (int i = 0; i < limit && !pred(); ++i) {
      ex_tick();
      if (ex_kernel_ended()) break;
    }
  }
  using Steps = std::vector<std::string>;
};

TEST_F(JumpPiecesTest, TheCalledPieceReadsTheValuesAndQuitsBackToTheCallingPoint) {
  ASSERT_EQ(open_first(), 0);
  run_until([&] { return ex_kernel_ended() || steps.size() > 6; });
  EXPECT_EQ(steps, (Steps{"first:Setup", "first:Call", "second:Read", "second:Raise", "second:Leave",
                          "first:Back"}));
  EXPECT_EQ(depths, (std::vector<int>{0, 0, 1, 1, 1, 0}));
  // The variable not listed stays behind; FileName, FileLocation and
  // RecordsLocation name the piece called and the records folder given.
  EXPECT_EQ(seen_in_second, "Ann,Bo,7,,Kim second.Q5P|R:\\|R:\\recs\\");
  EXPECT_EQ(current_piece(), "R:\\first.q5p");
  EXPECT_EQ(transition_back, 7) << "the caller comes back through the transition the piece left has";
  EXPECT_EQ(jmp_stack_count(), 0);
  EXPECT_EQ(value("score"), "17") << "the listed values come back with the return";
  EXPECT_EQ(value("back"), "17") << "the caller went on after its call";
  EXPECT_EQ(value("got"), "Ann,Bo,7,,Kim");
  EXPECT_EQ(value("other"), "3") << "the caller's own value was kept over the jump";
  EXPECT_TRUE(fs::exists(dir / "recs" / "second.rec")) << "the records go to the folder given";
  EXPECT_TRUE(win::test::message_boxes().empty());
}

// A piece left through a transition component: the caller comes back
// through it, the component named by the piece left's symbol with its
// saved properties, which are kept before that piece closes.
TEST_F(JumpPiecesTest, TheCallerComesBackThroughTheComponentTransitionOfThePieceLeft) {
  FxService service;
  fx_service_init(&service);
  PendingTransition* p = nullptr;
  const bool own = !fx_pending_lock(&p);
  if (own)
    ASSERT_EQ(fx_service_start(&service), VOK_OK);
  else
    fx_pending_unlock();
  leave_transition = 255;
  leave_component = true;
  make_second();
  leave_component = false;
  ASSERT_EQ(open_first(), 0);
  run_until([&] { return ex_kernel_ended() || steps.size() > 6; });
  EXPECT_EQ(steps.back(), "first:Back");
  EXPECT_EQ(transition_back, 255);
  ASSERT_EQ(fx_pending_lock(&p), 1);
  EXPECT_STREQ(p->symbol, "SoftWipe");
  EXPECT_STREQ(p->name, "Soft Wipe");
  ASSERT_EQ(p->settings_size, 4);
  ASSERT_TRUE(p->settings);
  EXPECT_EQ(std::string(static_cast<const char*>(mem_deref(p->settings)), 4), "prop");
  fx_pending_unlock();
  if (own) fx_service_stop(&service);
}

// In a window filling the screen the authoring toolbar keeps away while
// the pieces run, the jump there and back included.
TEST_F(JumpPiecesTest, AFullScreenPieceKeepsTheToolbarAwayAfterItsCallReturns) {
  Toolbar* toolbar = tbar_create(main_);
  ASSERT_TRUE(toolbar);
  const WndptHooks kept = wndpt_hooks();
  wndpt_hooks().piece_property = [](int property) { return property == WND_PROP_SIZE_OPTION ? 1 : -1; };
  ASSERT_TRUE(wnd_presentation_fills_screen());
  ASSERT_EQ(open_first(), 0);
  ex_menu_message(EM_WINDOW_SHOWN);
  EXPECT_FALSE(tbar_visible()) << "the caller runs";
  run_until([&] { return ex_kernel_ended() || steps.size() > 6; });
  EXPECT_EQ(steps.back(), "first:Back");
  EXPECT_EQ(toolbar_back, 0) << "back in the caller, still running full screen";
  ex_menu_message(EM_WINDOW_DESTROYED);
  EXPECT_TRUE(tbar_visible()) << "the window gone";
  wndpt_hooks() = kept;
  tbar_destroy(toolbar);
}

TEST_F(JumpPiecesTest, FailedJumpsLeaveTheCallerGoingOnOrReachTheFileLocated) {
  std::ofstream(dir / "notes.q5p") << "plain text, no piece";
  struct Case {
    const char* call;
    const char* located;  // "" cancels
    Steps steps;
    int asked;
    bool reported;  // the open's own message about the file
  } cases[] = {
      {"JumpFile(\"R:\\\\nowhere\")", "", {"first:Setup", "first:Call", "first:Back"}, 1, false},
      {"JumpFile(\"R:\\\\nowhere\")",
       "R:\\second.q5p",
       {"first:Setup", "first:Call", "second:Read", "second:Raise", "second:Leave"},
       1,
       false},
      {"JumpFile(\"R:\\\\notes.q5p\")", "", {"first:Setup", "first:Call", "first:Back"}, 1, true},
      {"JumpFile(\"R:\\\\notes.q5p\")",
       "R:\\second.q5p",
       {"first:Setup", "first:Call", "second:Read", "second:Raise", "second:Leave"},
       1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call + std::string(" / ") + c.located);
    if (open_piece_is_open()) cl_close_current_piece(0);
    make_first(c.call);
    steps.clear();
    located = c.located;
    locate_asked = 0;
    win::test::clear_message_boxes();
    ASSERT_EQ(open_first(), 0);
    run_until([&] { return ex_kernel_ended() || steps.size() > 6; });
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(locate_asked, c.asked);
    EXPECT_EQ(!win::test::message_boxes().empty(), c.reported);
    if (c.steps.back() == "first:Back") {
      EXPECT_EQ(current_piece(), "R:\\first.q5p");
      EXPECT_EQ(value("score"), "7") << "the caller went on with its own values";
    }
  }
}

TEST_F(JumpPiecesTest, TheExtensionIsAddedUnlessTheNameIsTakenExactly) {
  ASSERT_EQ(open_first(), 0);
  FilePath *target = nullptr, *folder = nullptr, *left = fsp_new();
  ASSERT_EQ(fsp_new_from_text("R:\\second", &target), 0);
  ASSERT_EQ(fsp_new_from_folder("R:\\recs", &folder), 0);
  EXPECT_EQ(jmp_to_piece(target, folder, nullptr, JMP_RESUME, left), 0);
  EXPECT_EQ(locate_asked, 1) << "taken exactly, the name names no file";
  EXPECT_EQ(current_piece(), "R:\\first.q5p") << "nothing changed";
  EXPECT_EQ(jmp_to_piece(target, folder, nullptr, 0, left), 1);
  EXPECT_EQ(locate_asked, 1);
  EXPECT_EQ(current_piece(), "R:\\second.Q5P");
  char text[262] = {};
  fsp_get_text(left, text, sizeof text);
  EXPECT_STREQ(text, "R:\\first.q5p");
  for (FilePath* p : {target, folder, left}) fsp_free(p);
}

TEST_F(JumpPiecesTest, NestedReturnsComeBackInReverseOrder) {
  make_piece("middle.q5p", {"score"},
             {{"In", "score := score + 1"},
              {"Down", "JumpFileReturn(\"R:\\\\inner.q5p\", \"score\", \"R:\\\\recs\")"},
              {"Out", "Quit(0)"}});
  make_piece("inner.q5p", {"score"}, {{"Deep", "score := score * 10"}, {"Up", "Quit(0)"}});
  make_first("JumpFileReturn(\"R:\\\\middle.q5p\", \"score\", \"R:\\\\recs\")");
  ASSERT_EQ(open_first(), 0);
  run_until([&] { return ex_kernel_ended() || steps.size() > 9; });
  EXPECT_EQ(steps, (Steps{"first:Setup", "first:Call", "middle:In", "middle:Down", "inner:Deep", "inner:Up",
                          "middle:Out", "first:Back"}));
  EXPECT_EQ(depths, (std::vector<int>{0, 0, 1, 1, 2, 2, 1, 0}));
  EXPECT_EQ(value("back"), "80") << "(7 + 1) * 10 came back through both returns";
}

TEST_F(JumpPiecesTest, AResumableQuitLeavesTheWayBackForResumeFile) {
  make_second("Quit(1)");
  make_piece("resumer.q5p", {"x"}, {{"Go", "ResumeFile(\"R:\\\\recs\")"}, {"Stay", "x := 1"}});
  ASSERT_EQ(open_first(), 0);
  run_until([&] { return ex_kernel_ended() || steps.size() > 5; });
  ASSERT_EQ(steps.back(), "second:Leave");
  const fs::path resume = dir / "recs" / "RESUME.QN0";
  ASSERT_TRUE(fs::exists(resume)) << "the quit left the way back";
  // A later session: the stack in memory is gone, the file holds it.
  cl_close_current_piece(0);
  jmp_free_stack();
  steps.clear();
  depths.clear();
  ASSERT_EQ(open_into_piece_slot("R:\\resumer.q5p", "R:\\recs\\resumer.rec", OPEN_FROM_PRESENTATION), 0);
  run_until([&] { return ex_kernel_ended() || steps.size() > 2; });
  EXPECT_EQ(steps, (Steps{"resumer:Go", "second:Read", "second:Raise"}));
  EXPECT_EQ(current_piece(), "R:\\second.Q5P") << "the path as the call found it";
  EXPECT_EQ(depths.back(), 1) << "the first piece waits to be returned to";
  EXPECT_FALSE(fs::exists(resume)) << "taken up, the file goes";
}

TEST_F(JumpPiecesTest, UnsavedChangesAreOfferedForSavingAndCancelStaysInThePiece) {
  const Steps there_and_back{"first:Setup",  "first:Call",   "second:Read",
                             "second:Raise", "second:Leave", "first:Back"};
  struct Case {
    int answer;  // 1 Yes, 2 Cancel, 3 No
    Steps steps;
  } cases[] = {{2, {"first:Setup", "first:Call", "first:Back"}}, {3, there_and_back}, {1, there_and_back}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    if (open_piece_is_open()) cl_close_current_piece(0);
    steps.clear();
    ASSERT_EQ(open_first(), 0);
    nd_file_set_changed(1, true);
    win::test::clear_message_boxes();
    win::test::answer_message_boxes({c.answer});
    run_until([&] { return ex_kernel_ended() || steps.size() > 6; });
    EXPECT_EQ(steps, c.steps);
    ASSERT_FALSE(win::test::message_boxes().empty());
    EXPECT_EQ(win::test::message_boxes().front().text,
              "Save changes to \"first\" before running file \"second.Q5P\"?");
    EXPECT_EQ(current_piece(), "R:\\first.q5p");
  }
}

TEST_F(JumpPiecesTest, AMenuItemCallsTheSecondPieceAndTheBarComesBackWithTheCaller) {
  // The caller waits at a lesson menu of three items: Start calls the
  // second piece, Help is greyed, Leave goes on.
  constexpr IconAttrKey kMenuBarSetting = nd_attr_key(2, 0, 2, 0x04);
  ASSERT_EQ(create(1, "menus.q5p"), 0);
  for (const char* v : {"score", "name1", "name2", "other", "got", "back"}) declare(v);
  nd_set_attr(root(), kMenuBarSetting, 1);
  in_piece(root(), "Setup", "score := 7\rname1 := \"Ann\"");
  const IconId lesson = add(root(), ND_INTERACTION, "Lesson");
  const IconId go = response(lesson, ANS_MENU, "Start");
  set_keys(go, "s");
  in_piece(go, "Call", "JumpFileReturn(\"R:\\\\second\", \"score\", \"R:\\\\recs\")");
  response(lesson, ANS_MENU, "(Help");
  const IconId leave = response(lesson, ANS_MENU, "Leave", 1);
  set_keys(leave, "l");
  in_piece(root(), "Back", "back := score");
  const int lesson_number = static_cast<int>(nd_id_number(lesson));
  ASSERT_EQ(nd_file_save(1, 0), 0);
  ASSERT_EQ(nd_file_close(1), 0);
  nd_clear_file_entry(1);

  // The stage draws around its bar, as the presentation window does.
  win::SetWindowLongA(
      stage, win::GWL_STYLE,
      static_cast<win::LONG>(win::GetWindowLongA(stage, win::GWL_STYLE) | win::WS_CLIPCHILDREN));
  win::ShowWindow(stage, win::SW_SHOWNORMAL);
  ASSERT_EQ(open_into_piece_slot("R:\\menus.q5p", "R:\\recs\\menus.rec", OPEN_FROM_PRESENTATION), 0);
  settle();
  ex_menu_message(EM_WINDOW_SHOWN);
  ASSERT_TRUE(smenu_bar_window());
  ASSERT_TRUE(smenu_find(ex_menu_model(), lesson_number, 0));
  EXPECT_EQ(smenu_find(ex_menu_model(), lesson_number, 0)->pulldown->items.size(), 3u);

  press('S' | KEY_CTRL);  // Start, by its shortcut
  settle();
  EXPECT_EQ(steps, (Steps{"menus:Setup", "menus:Call", "second:Read", "second:Raise", "second:Leave"}));
  EXPECT_EQ(current_piece(), "R:\\menus.q5p");
  EXPECT_EQ(value("score"), "17");
  EXPECT_EQ(ex_current_icon(), lesson) << "back at the calling point: the menu waits again";
  ASSERT_TRUE(smenu_bar_window()) << "the bar shows the caller's menus again";
  ASSERT_TRUE(smenu_find(ex_menu_model(), lesson_number, 0));
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(win::test::window_pixels(smenu_bar_window(), &px, &w, &h));
  const SmenuItem* title = smenu_find(ex_menu_model(), lesson_number, 0);
  int ink = 0;
  for (int y = 0; y < h; ++y)
    for (int x = title->left; x < title->right && x < w; ++x)
      ink += px[static_cast<size_t>(y) * w + x] != px[0];
  EXPECT_GT(ink, 10) << "the lesson's title is drawn";

  press('L' | KEY_CTRL);
  run_until([&] { return ex_kernel_ended(); });
  EXPECT_EQ(steps.back(), "menus:Back");
  EXPECT_EQ(value("back"), "17");
  ex_menu_message(EM_WINDOW_DESTROYED);
}

}  // namespace
