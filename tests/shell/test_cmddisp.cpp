// The command dispatcher: the run gate, the order in which edit and text
// commands find their target, the style and size rules, the dialogs told
// which command ran, the in-place title edit's claim on the edit commands
// and on presses and closing in the presentation window, and Save refused
// by a library or a calculation window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/dlgcalcw.h"
#include "dialogs/dlgcolor.h"
#include "dialogs/dlgevent.h"
#include "dialogs/dlgidesc.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "display/color_w.h"
#include "display/dib.h"
#include "display/pending.h"
#include "display/pigapi.h"
#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "engine/exkernel.h"
#include "engine/exwmsg.h"
#include "fileops/pending.h"
#include "frame/main_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "map_test_util.h"
#include "media/oleobj.h"
#include "shell/clip.h"
#include "shell/cmdact.h"
#include "shell/cmddisp.h"
#include "shell/cusbit.h"
#include "shell/maplay.h"
#include "shell/maptitle.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/menustat.h"
#include "shell/pending.h"
#include "shell/scrpal.h"
#include "shell/tbar.h"
#include "shell/wind_a.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/title.h"
#include "toolbox/pending.h"
#include "toolbox/te_w.h"
#include "win/user_testing.h"

namespace {

using namespace map_test;

TEST(CmdGate, AlwaysRunListByRange) {
  // Each range of the always-run list with the ids just outside it.
  const std::vector<int> always = {111, 127, 130, 132, 133, 142, 144, 145, 264, 271, 483, 486, 488, 490,
                                   557, 567, 572, 575, 579, 580, 734, 735, 745, 749, 753, 754, 758};
  const std::vector<int> gated = {101, 107, 110, 112, 126, 131, 134, 141, 143, 146,  263,  265,
                                  484, 485, 489, 558, 560, 566, 568, 571, 576, 578,  581,  733,
                                  736, 744, 748, 750, 752, 755, 757, 759, 768, 3000, 4000, 0x7ff0};
  for (int id : always) EXPECT_TRUE(cmd_always_runs(id)) << id;
  for (int id : gated) EXPECT_FALSE(cmd_always_runs(id)) << id;
}

TEST(CmdTargets, PrecedenceByCommandGroup) {
  struct Case {
    int command;
    bool dialog, editor, calc, entry;
    CmdTarget expected;
  };
  using T = CmdTarget;
  const Case cases[] = {
      // Edit commands: a dialog on top before the display editor, then the map.
      {CMD_CUT, true, true, true, true, T::Dialog},
      {CMD_UNDO, false, true, true, true, T::Editor},
      {CMD_PASTE, false, false, true, true, T::MapAction},
      {CMD_SELECT_ALL, false, false, false, false, T::MapAction},
      // Style: the editor, then the entry field, then a dialog.
      {472, true, true, true, true, T::Editor},
      {473, true, false, true, true, T::Entry},
      {474, true, false, true, false, T::Dialog},
      {471, false, false, true, false, T::None},
      // Font and size: the calculation window first, the editor last.
      {CMD_FONT_FIRST, true, true, true, true, T::Calc},
      {CMD_SIZE_FIRST, true, true, false, true, T::Entry},
      {CMD_SIZE_LAST, true, true, false, false, T::Dialog},
      {CMD_SIZE_UP, false, true, false, false, T::Editor},
      {CMD_FONT_LAST, false, false, false, false, T::None},
      // Anti-aliasing: the editor, then a dialog, then the entry field.
      {CMD_ANTIALIAS, true, true, false, true, T::Editor},
      {CMD_ANTIALIAS, true, false, false, true, T::Dialog},
      {CMD_ANTIALIAS, false, false, true, true, T::Entry},
      // Alignment and the scrolling byte: the editor only.
      {480, true, false, true, true, T::None},
      {CMD_LINE_BREAKS, false, true, false, false, T::Editor},
  };
  for (const Case& c : cases) {
    CmdContext context{c.dialog, c.editor, c.calc, c.entry};
    EXPECT_EQ(cmd_target_for(c.command, context), c.expected)
        << c.command << " dialog " << c.dialog << " editor " << c.editor << " calc " << c.calc << " entry "
        << c.entry;
  }
}

TEST(CmdStyles, BitsOnMixedAndSharedSelections) {
  // Bold where only some objects are bold sets bold for all; where all are
  // bold it clears bold alone.
  EXPECT_EQ(cmd_editor_style_change(472, 0x02).bit, 0x01);
  EXPECT_EQ(cmd_editor_style_change(472, 0x02).mask, 0x01);
  EXPECT_EQ(cmd_editor_style_change(472, 0x03).bit, 0x00);
  EXPECT_EQ(cmd_editor_style_change(472, 0x03).mask, 0x01);
  // Plain clears every style bit; Superscript clears Subscript with it.
  EXPECT_EQ(cmd_editor_style_change(471, 0x27).mask, 0x7f);
  EXPECT_EQ(cmd_editor_style_change(475, 0x40).bit, 0x20);
  EXPECT_EQ(cmd_editor_style_change(475, 0x40).mask, 0x60);
  // An entry field's or dialog's style is toggled whole.
  EXPECT_EQ(cmd_toggled_style(475, 0x41), 0x21);  // superscript replaces subscript
  EXPECT_EQ(cmd_toggled_style(472, 0x03), 0x02);
  EXPECT_EQ(cmd_toggled_style(474, 0x03), 0x07);
  EXPECT_EQ(cmd_toggled_style(471, 0x27), 0x00);
}

TEST(CmdSizes, StepsWithAndWithoutAlt) {
  struct Case {
    int from;
    bool up, alt;
    int to;
  };
  const Case cases[] = {
      {12, true, false, 13},
      {12, false, false, 11},
      {8, true, true, 9},
      {11, true, true, 12},
      {72, true, true, 84},
      {90, true, true, 96},
      {96, false, true, 84},
      {80, false, true, 72},
      {9, false, true, 8},
      {84, false, true, 72},
      {14, false, true, 12},
      {1, false, false, 0},
      {1, false, true, 0},
      {9999, true, false, 10000},
      // Above the largest size the Font Size dialog accepts a step only beeps.
      {10000, true, false, 0},
      {9996, true, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cmd_step_size(c.from, c.up, c.alt), c.to)
        << c.from << (c.up ? " up" : " down") << " alt " << c.alt;
}

TEST(CmdCommandLine, PrintSwitchIsAWordOfItsOwn) {
  struct Case {
    const char* in;
    const char* out;
    int found;
  };
  for (Case c :
       {Case{"/P FILE.Q5P", "FILE.Q5P", 1}, Case{"FILE.Q5P /P /P", "FILE.Q5P  ", 1},
        Case{"/HOME/PAT/A.Q5P", "/HOME/PAT/A.Q5P", 0}, Case{"  A.Q5P/P", "A.Q5P/P", 0}, Case{"", "", 0}}) {
    char buf[64];
    std::strcpy(buf, c.in);
    EXPECT_EQ(cmdline_take_print_switch(buf), c.found) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  char text[] = "X -RUN -RUN";
  EXPECT_EQ(str_remove_all(text, "-RUN", 7), 7);
  EXPECT_STREQ(text, "X  ");
}

// ---- The dispatcher on a piece with a map window ----

std::vector<std::string> g_events;
int32_t g_calc_answer_49 = 0;
int32_t g_calc_answer_53 = 1;
int32_t record_dialog(int event, DialogEvent* e) {
  g_events.push_back(std::to_string(e->dialog) + ":" + std::to_string(event) + ":" + std::to_string(e->item));
  if (e->dialog == 107 && event == DLGE_MAY_RUN) return g_calc_answer_49;
  if (e->dialog == 107 && event == DLGE_STORE_EDIT_TEXT) return g_calc_answer_53;
  return 0;
}

std::vector<std::string> g_applied;
bool g_editor = false, g_calc = false;
int g_editor_size = 0, g_editor_style = 0;

std::vector<std::string> g_opened;
win::HWND record_open(int kind, uint32_t data, const win::POINT*, win::HWND) {
  // The Transition Options window is told that the menu opens it.
  const char* from_menu = cmd_transition_opened_from_menu() ? " from the menu" : "";
  g_opened.push_back(std::to_string(kind) + " " + std::to_string(data) + from_menu);
  return win::HWND{};
}

struct CmdDispatchTest : MapPiece {
  void SetUp() override {
    MapPiece::SetUp();
    win::test::set_screen(1024, 768);
    win::test::clear_message_boxes();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "CmdDispMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "CmdDispMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                 1000, 700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    open_set_piece_open(1);
    mark_reset();
    cmd_forget_undo();
    cmd_dispatch_log_clear();
    g_events.clear();
    g_applied.clear();
    g_editor = g_calc = false;
    g_editor_size = g_editor_style = 0;
    g_calc_answer_49 = 0;
    g_calc_answer_53 = 1;
    dlg_set_handler(150, record_dialog);
    dlg_set_handler(107, record_dialog);
    CmdTargetHooks& h = cmd_target_hooks();
    h.editor.present = [] { return g_editor; };
    h.editor.size = [] { return g_editor_size; };
    h.editor.style = [] { return g_editor_style; };
    h.editor.apply = [](const CmdTextChange& c) {
      g_applied.push_back("editor " + std::to_string(c.attribute) + " " + std::to_string(c.value) + " " +
                          std::to_string(c.mask));
    };
    h.calc.present = [] { return g_calc; };
    h.calc.size = [] { return 12; };
    h.calc.apply = [](const CmdTextChange& c) {
      g_applied.push_back("calc " + std::to_string(c.attribute) + " " + std::to_string(c.value));
    };
    h.alt_held = [] { return false; };
  }
  void TearDown() override {
    dlg_set_handler(150, nullptr);
    dlg_set_handler(107, nullptr);
    cmd_reset_target_hooks();
    tb_editor_hooks().commit_text = nullptr;
    clib_close_all_hook() = nullptr;
    for (win::HWND w : extra_) win::DestroyWindow(w);
    open_set_piece_open(0);
    cmd_forget_undo();
    map_reset_for_close();
    map_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    MapPiece::TearDown();
  }
  // A child of the main window registered under a kind (a framework dialog
  // by its template number, 107 a calculation window).
  win::HWND child(int kind, uint32_t data) {
    win::HWND w = win::CreateWindowExA(0, "CmdDispMain", "child", win::WS_CHILD | win::WS_VISIBLE, 10, 10,
                                       100, 100, main_, win::HMENU(), win::HINSTANCE(), nullptr);
    wl_register_window(w, kind, data);
    win::SetWindowPos(w, win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
    extra_.push_back(w);
    return w;
  }
  win::HWND open() {
    win::HWND w = map_open_window(map, win::HWND());
    map_activate(w, true);
    map_sel_clear_all();
    return w;
  }
  std::string title_of(IconId i) {
    char t[ND_TITLE_MAX] = {};
    title_get(i, t, sizeof t);
    return t;
  }
  void type_title(const char* text) {
    win::HWND e = map_title_state().edit;
    ASSERT_TRUE(e);
    te_set_text(e, text);
    te_set_modified(e, true);
  }
  win::HWND main_{};
  std::vector<win::HWND> extra_;
};

TEST_F(CmdDispatchTest, EarlyAndUnknownCommandsTellNoDialog) {
  child(150, 7);
  // Toolbar (142) runs and then tells the open dialog which command ran.
  Toolbar* bar = tbar_create(main_);
  ASSERT_TRUE(bar);
  EXPECT_EQ(tbar_is_switched_on(), 1);
  EXPECT_EQ(cmd_dispatch(CMD_TOOLBAR), 1);
  EXPECT_EQ(tbar_is_switched_on(), 0);
  tbar_destroy(bar);
  EXPECT_EQ(g_events, std::vector<std::string>{"150:29:142"});
  // Font Other (470) and Size Other (555) return early; 578 and 749 are
  // no command at all and answer 0.
  g_events.clear();
  EXPECT_EQ(cmd_dispatch(CMD_FONT_OTHER), 1);
  EXPECT_EQ(cmd_dispatch(CMD_SIZE_OTHER), 1);
  EXPECT_EQ(cmd_dispatch(578), 0);
  EXPECT_EQ(cmd_dispatch(749), 0);
  EXPECT_EQ(cmd_dispatch(9999), 0);
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(cmd_dispatch_log(), (std::vector<int>{142, 470, 555, 578, 749, 9999}));
}

TEST_F(CmdDispatchTest, GateSkipsCommandsWhenTheEditorTextCannotBeStored) {
  tb_editor_hooks().commit_text = [] { return 0; };
  const int stale = tbar_stale_count();
  wind_set_open_fake(record_open);
  g_opened.clear();
  // File > Properties (260) is gated: skipped, but answered 1 and the
  // toolbar refreshed.
  EXPECT_EQ(cmd_dispatch(260), 1);
  EXPECT_TRUE(g_opened.empty());
  EXPECT_GT(tbar_stale_count(), stale);
  // Toolbar (142) always runs.
  Toolbar* bar = tbar_create(main_);
  ASSERT_TRUE(bar);
  EXPECT_EQ(cmd_dispatch(CMD_TOOLBAR), 1);
  EXPECT_EQ(tbar_is_switched_on(), 0);
  tbar_destroy(bar);
  tb_editor_hooks().commit_text = nullptr;
  EXPECT_EQ(cmd_dispatch(260), 1);
  EXPECT_EQ(g_opened, std::vector<std::string>{"133 " + std::to_string(nd_make_id(cur_piece_file(), 1))});
  wind_set_open_fake(nullptr);
}

TEST_F(CmdDispatchTest, ColorsOpensTheDisplayEditorsColorsPaletteOnlyWhileItIsInCharge) {
  wind_set_open_fake(record_open);
  g_opened.clear();
  EXPECT_EQ(cmd_dispatch(575), 1);
  EXPECT_TRUE(g_opened.empty());
  g_editor = true;
  EXPECT_EQ(cmd_dispatch(575), 1);
  EXPECT_EQ(g_opened, std::vector<std::string>{"9 " + std::to_string(cur_piece_file() << 16)});
  wind_set_open_fake(nullptr);
}

// A dialog that keeps a colour: it answers the Colors command's question
// and records the colour it is given.
win::COLORREF g_dialog_colour = 0;
std::vector<win::COLORREF> g_colours_set;
int32_t colour_keeper(int event, DialogEvent* e) {
  if (event == DLGE_GET_COLOR) return static_cast<int32_t>(g_dialog_colour);
  if (event == DLGE_SET_COLOR) {
    g_colours_set.push_back(static_cast<win::COLORREF>(e->value));
    return 0;
  }
  return dlg_default_event(event, e, nullptr);
}

TEST_F(CmdDispatchTest, ColorsRunsThePickerOnTheColourOfTheDialogOnTop) {
  ASSERT_EQ(dlg_init(), 1);
  if (!color_current_palette()) color_install_file_palette();
  win::HPALETTE palette = color_current_palette();
  ASSERT_TRUE(palette);
  const IconId calc = add(map, ND_CALC, "sum");
  dlg_set_handler(DLGIDESC_DIALOG, colour_keeper);
  win::HWND keeper = dlg_open_modeless(DLGIDESC_DIALOG, static_cast<int32_t>(calc), nullptr, 0);
  ASSERT_TRUE(keeper);
  ASSERT_EQ(wnd_top_child(), keeper);
  g_dialog_colour = pal_get_entry_rgb(palette, 17) & 0xFFFFFF;
  g_colours_set.clear();
  // The author clicks cell 40 and then OK, or Cancel.
  int opened_on = 0;
  size_t step = 0;
  int button = win::IDOK;
  win::test::set_idle_hook([&](win::WPARAM*) {
    win::HWND picker = wl_first_window_of_kind(DLGCOLOR_PICK_LARGE);
    if (!picker) return false;
    win::HWND grid = win::GetDlgItem(picker, DLGCOLOR_GRID);
    if (step++ == 0) {
      opened_on = static_cast<int>(win::SendMessageA(grid, CBB_GET_VALUE, 0, 0));
      win::RECT r{};
      win::GetClientRect(grid, &r);
      const int pitch = (r.right - 4) / 16;
      win::POINT at{3 + (40 % 16) * pitch + pitch / 2 - 1, 3 + (40 / 16) * pitch + pitch / 2 - 1};
      win::ClientToScreen(grid, &at);
      win::test::mouse_button(0, true, at.x, at.y);
      win::test::mouse_button(0, false, at.x, at.y);
    } else {
      win::PostMessageA(win::GetDlgItem(picker, button), win::BM_CLICK, 0, 0);
    }
    return true;
  });
  EXPECT_EQ(cmd_dispatch(CMD_COLORS), 1);
  EXPECT_EQ(opened_on, 18);
  EXPECT_EQ(g_colours_set, std::vector<win::COLORREF>{pal_get_entry_rgb(palette, 40) & 0xFFFFFF});
  // Cancelled, the dialog is not told of any colour.
  step = 0;
  button = win::IDCANCEL;
  EXPECT_EQ(cmd_dispatch(CMD_COLORS), 1);
  EXPECT_EQ(g_colours_set.size(), 1u);
  win::test::set_idle_hook(nullptr);
  dlg_close_modeless(keeper, win::IDCANCEL, 0);
  dlg_set_handler(DLGIDESC_DIALOG, dlgidesc_event);
  dlg_shutdown();
  color_free_palettes();
}

TEST_F(CmdDispatchTest, TextCommandsReachTheTargetInCharge) {
  // Bold on an editor selection where all are bold clears bold only.
  g_editor = true;
  g_editor_style = 0x01;
  cmd_dispatch(472);
  // A size entry goes to the calculation window before the editor.
  g_calc = true;
  cmd_dispatch(CMD_SIZE_FIRST + 2);  // the third standard size, 12
  // Size Up steps the size of the object it changes: the calculation
  // window's 12, not the editor's 20, though the editor is in charge.
  g_editor_size = 20;
  cmd_dispatch(CMD_SIZE_UP);
  g_editor = false;
  cmd_dispatch(CMD_SIZE_UP);
  EXPECT_EQ(g_applied,
            (std::vector<std::string>{"editor 1 0 1", "calc 512 12", "calc 512 13", "calc 512 13"}));
}

std::vector<int> g_editor_edits;

TEST_F(CmdDispatchTest, EditCommandsReachTheDialogOnTopThenTheEditor) {
  g_editor_edits.clear();
  cmd_target_hooks().editor_edit = [](int command) {
    g_editor_edits.push_back(command);
    return 1;
  };
  win::HWND dialog = child(150, 7);
  g_editor = true;
  cmd_dispatch(CMD_CUT);
  cmd_dispatch(CMD_SELECT_ALL);
  // Event 41 (Cut) and 46 (Select All) reach the dialog, each followed by
  // the notice of the command that ran.
  EXPECT_EQ(g_events, (std::vector<std::string>{"150:41:0", "150:29:128", "150:46:0", "150:29:133"}));
  EXPECT_TRUE(g_editor_edits.empty());
  win::DestroyWindow(dialog);
  // With no dialog the editor in charge cuts as a copy and then a clear; its
  // Undo is asked for only when it has one.
  cmd_dispatch(CMD_CUT);
  cmd_dispatch(CMD_UNDO);
  cmd_target_hooks().editor_has_undo = [] { return true; };
  cmd_dispatch(CMD_UNDO);
  EXPECT_EQ(g_editor_edits, (std::vector<int>{CMD_COPY, CMD_CLEAR, CMD_UNDO}));
}

TEST_F(CmdDispatchTest, SizeUpBeyondTheLargestSizeOnlyBeeps) {
  g_editor = true;
  g_editor_size = CMD_MAX_FONT_SIZE;
  win::test::clear_beep_count();
  cmd_dispatch(CMD_SIZE_UP);
  EXPECT_EQ(win::test::beep_count(), 1);
  EXPECT_TRUE(g_applied.empty());
  g_editor_size = 1;
  cmd_dispatch(CMD_SIZE_DOWN);
  EXPECT_EQ(win::test::beep_count(), 2);
  EXPECT_TRUE(g_applied.empty());
  g_editor_size = 9999;
  cmd_dispatch(CMD_SIZE_UP);
  EXPECT_EQ(g_applied, std::vector<std::string>{"editor 512 10000 512"});
}

TEST_F(CmdDispatchTest, UndoWhileAClashingTitleIsTypedRevertsIt) {
  const IconId a = add(map, ND_CALC, "a");
  const IconId b = add(map, ND_CALC, "b");
  open();
  // An earlier rename that could be undone.
  map_select_icon(b);
  map_begin_title_edit(b);
  type_title("b2");
  bool shown = false;
  ASSERT_TRUE(map_commit_title_edit(&shown));
  ASSERT_TRUE(cmd_can_undo());
  nd_set_attr(b, 3, 1);  // b is referred to by name: its title may not be taken
  map_select_icon(a);
  map_begin_title_edit(a);
  ASSERT_EQ(map_title_edit_icon(), a);
  type_title("b2");  // the other icon's title
  EXPECT_EQ(cmd_dispatch(CMD_UNDO), 0);
  EXPECT_EQ(title_of(a), "a");
  EXPECT_EQ(title_of(b), "b2");
  EXPECT_FALSE(cmd_can_undo()) << "the previous edit action is no longer undoable";
}

// A press in the presentation window ends the title being typed and goes
// no further; closing it ends the title too, and a title that cannot be
// taken keeps the window open.
TEST_F(CmdDispatchTest, ThePresentationWindowEndsATitleBeingTypedFirst) {
  const IconId a = add(map, ND_CALC, "a");
  const IconId b = add(map, ND_CALC, "b");
  nd_set_attr(b, 3, 1);  // b is referred to by name: its title may not be taken
  open();
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = ex_window_proc;
  wc.lpszClassName = "CmdDispStage";
  win::RegisterClassA(&wc);
  const win::HWND stage = win::CreateWindowExA(0, "CmdDispStage", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0,
                                               200, 100, main_, win::HMENU(), win::HINSTANCE(), nullptr);
  extra_.push_back(stage);
  map_select_icon(a);
  map_begin_title_edit(a);
  type_title("typed");
  EXPECT_EQ(win::SendMessageA(stage, win::WM_LBUTTONDOWN, 0, (10 << 16) | 10), 0);
  EXPECT_FALSE(map_title_editing());
  EXPECT_EQ(title_of(a), "typed");

  map_select_icon(a);
  map_begin_title_edit(a);
  type_title("b");  // the title b keeps
  win::SendMessageA(stage, win::WM_CLOSE, 0, 0);
  EXPECT_TRUE(win::IsWindow(stage)) << "a refused title keeps the window open";
  EXPECT_EQ(title_of(a), "typed");
}

TEST_F(CmdDispatchTest, UndoWhileAHarmlessTitleIsTypedTakesTheTypingBack) {
  const IconId a = add(map, ND_CALC, "a");
  open();
  map_select_icon(a);
  map_begin_title_edit(a);
  type_title("typed");
  // The typed title is stored and that rename is what Undo takes back:
  // the author sees the stored title come back.
  EXPECT_EQ(cmd_dispatch(CMD_UNDO), 1);
  EXPECT_EQ(title_of(a), "a");
  // A second Undo takes back the Undo, as with every other action.
  EXPECT_EQ(cmd_dispatch(CMD_UNDO), 1);
  EXPECT_EQ(title_of(a), "typed");
}

TEST_F(CmdDispatchTest, CopyInATitleEditNeedsASelection) {
  const IconId a = add(map, ND_CALC, "abc");
  open();
  map_select_icon(a);
  map_begin_title_edit(a);
  win::HWND edit = map_title_state().edit;
  ASSERT_TRUE(edit);
  win::SetFocus(edit);
  te_set_selection(edit, 0, 2);
  EXPECT_EQ(cmd_dispatch(CMD_COPY), 1);
  EXPECT_TRUE(map_title_editing()) << "the title edit took the Copy";
  // The copied text is the clipboard's until the icons are copied.
  ASSERT_TRUE(win::OpenClipboard(main_));
  char* text = static_cast<char*>(win::GlobalLock(win::GetClipboardData(win::CF_TEXT)));
  ASSERT_TRUE(text);
  EXPECT_STREQ(text, "ab");
  win::GlobalUnlock(win::GetClipboardData(win::CF_TEXT));
  win::CloseClipboard();
  ASSERT_EQ(cb_startup(), 1);
  te_set_selection(edit, 1, 1);
  EXPECT_EQ(cmd_dispatch(CMD_COPY), 1);
  EXPECT_FALSE(map_title_editing()) << "an empty selection goes on to copy the icons";
  EXPECT_TRUE(cb_clipboard_has_icons());
  EXPECT_FALSE(win::IsClipboardFormatAvailable(win::CF_TEXT));
  cb_drop_caches();
  ASSERT_TRUE(win::OpenClipboard(main_));
  win::EmptyClipboard();
  win::CloseClipboard();
}

TEST_F(CmdDispatchTest, SaveStopsWhenALibraryCancelsOrACalculationRefuses) {
  nd_file_set_changed(1, true);
  child(107, nd_make_id(1, 5));
  int accepted = 0;
  clib_close_all_hook() = [](int mode) { return mode == 1 ? 0 : 1; };
  EXPECT_EQ(cmd_save(false, &accepted), 0);
  EXPECT_EQ(accepted, 1);
  EXPECT_TRUE(g_events.empty()) << "a cancelled library stops before the calculation windows";
  clib_close_all_hook() = [](int) { return 1; };
  g_calc_answer_53 = 0;
  EXPECT_EQ(cmd_save(true, &accepted), 0);
  EXPECT_EQ(g_events, std::vector<std::string>{"107:53:0"});
  EXPECT_TRUE(nd_file_is_changed(1)) << "nothing was saved";
  // Save As asks the calculation windows with event 49 and stops on a refusal.
  g_events.clear();
  g_calc_answer_49 = 1;
  EXPECT_EQ(cmd_save_as(&accepted), 0);
  EXPECT_EQ(g_events, std::vector<std::string>{"107:49:0"});
  EXPECT_EQ(cmd_dispatch(CMD_SAVE), 0) << "Save answers 0 when not carried out";
}

// A piece marked open without a current file has nothing that could be
// saved: Save must not answer that it saved it.
TEST_F(CmdDispatchTest, SaveWithoutACurrentFileIsNotReportedDone) {
  const int file = cur_piece_file();
  cur_piece_set_file(0);
  clib_close_all_hook() = [](int) { return 1; };
  int accepted = 0;
  EXPECT_EQ(cmd_save(false, &accepted), 0);
  EXPECT_EQ(cmd_dispatch(CMD_SAVE), 0);
  cur_piece_set_file(file);
  nd_file_set_changed(file, true);
  EXPECT_EQ(cmd_save(false, &accepted), 1) << "with its file back it saves";
  EXPECT_FALSE(nd_file_is_changed(file));
}

TEST_F(CmdDispatchTest, ModifyCalculationOpensTheWindowThatSaveAsAsksFirst) {
  const IconId calc = add(map, ND_CALC, "sum");
  open();
  map_select_icon(calc);
  ASSERT_EQ(dlg_init(), 1);
  EXPECT_EQ(cmd_dispatch(254), 1);
  win::HWND w = wl_find_window(DLGCALCW_DIALOG, calc);
  ASSERT_TRUE(w);
  EXPECT_EQ(wnd_top_child(), w);
  // The author types; Save As asks to store it first and No stops it.
  win::SetDlgItemTextA(w, DLGCALCW_EDIT, "1 + 2");
  win::SendMessageA(w, win::WM_COMMAND, win::MAKEWPARAM(DLGCALCW_EDIT, win::EN_CHANGE),
                    static_cast<win::LPARAM>(win::GetDlgItem(w, DLGCALCW_EDIT).v));
  clib_close_all_hook() = [](int) { return 1; };
  win::test::answer_message_boxes({2});
  int accepted = 0;
  EXPECT_EQ(cmd_save_as(&accepted), 0);
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(nd_get_len(calc, 1001), 0);
  EXPECT_TRUE(win::IsWindow(w));
  dlg_close_modeless(w, win::IDCANCEL, 0);
  dlg_shutdown();
}

// A display icon whose picture holds one OLE item (a 2 by 2 white snapshot).
void store_ole_display(IconId icon) {
  uint8_t snap[40 + 2 * 8] = {};
  DibHeader h{};
  h.size = 40;
  h.width = 2;
  h.height = 2;
  h.planes = 1;
  h.bit_count = 24;
  std::memcpy(snap, &h, sizeof h);
  std::memset(snap + 40, 0xFF, sizeof snap - 40);
  const win::RECT bounds{10, 10, 12, 12};
  const uint8_t image[] = {1, 2, 3, 4};
  win::HGLOBAL r = ole_pack_record({bounds, 0, -1, 1, 0}, image, sizeof image, snap, sizeof snap);
  ASSERT_TRUE(r);
  PigContext c{};
  PigDrawState emitted, pending;
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  ASSERT_EQ(pig_open_writer(1, &c, 256, 256), 0);
  pig_set_mode(&c, 4);
  EXPECT_EQ(pig_record_ole(&c, &bounds, mem_lock(r), mem_get_size(r)), 0);
  mem_unlock(r);
  mem_free(r);
  win::HGLOBAL p = pig_close(&c).picture;
  const RecordId id = nd_new_graphics_record(icon);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, p, mem_get_size(p)), 0);
  rm_release_record(id, 0);
}

int g_ole_items = 0;
int32_t count_ole(PigContext*) {
  ++g_ole_items;
  return 0;
}
int ole_items_of(IconId icon) {
  const RecordId id = nd_graphics_record(icon);
  win::HGLOBAL h = rm_get_record(id);
  g_ole_items = 0;
  PigPlayContext play;
  if (h && pig_draw_begin(&play, h, 1) == 0) {
    play.table.entry[PIG_OLE_OBJECT] = count_ole;
    pig_draw_run(&play);
  }
  pig_draw_end(&play);
  rm_release_record(id, 0);
  return g_ole_items;
}

TEST_F(CmdDispatchTest, MakeStaticWalksTheShownMapAfterAsking) {
  const IconId inside = add(map, ND_DISPLAY, "inside");
  const IconId outside = add(root, ND_DISPLAY, "outside");
  store_ole_display(inside);
  store_ole_display(outside);
  open();
  win::test::answer_message_boxes({2});
  EXPECT_EQ(cmd_dispatch(CMD_MAKE_STATIC), 1);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("permanently convert"), std::string::npos);
  EXPECT_EQ(ole_items_of(inside), 1) << "cancelled";
  win::test::answer_message_boxes({1});
  EXPECT_EQ(cmd_dispatch(CMD_MAKE_STATIC), 1);
  EXPECT_EQ(ole_items_of(inside), 0);
  EXPECT_EQ(ole_items_of(outside), 1) << "not under the shown map";
  // Without an open piece nothing is asked.
  win::test::clear_message_boxes();
  open_set_piece_open(0);
  EXPECT_EQ(cmd_dispatch(CMD_MAKE_STATIC), 1);
  EXPECT_TRUE(win::test::message_boxes().empty());
}

// ---- The Modify menu's icon commands ----

// A key going down or up, read back as the thread's key state.
void hold(win::UINT vk, bool down) {
  win::test::key_event(vk, down);
  win::MSG m;
  for (int n = 0; n < 100 && win::PeekMessageA(&m, win::HWND(), 0, 0, win::PM_REMOVE); ++n)
    win::DispatchMessageA(&m);
}

TEST_F(CmdDispatchTest, IconCommandsOpenTheSelectedIconsWindows) {
  const IconId calc = add(map, ND_CALC, "sum");
  open();
  map_select_icon(calc);
  ASSERT_EQ(menu_current_icon(0), calc);
  wind_set_open_fake(record_open);
  const std::string c = " " + std::to_string(calc);
  struct Row {
    int command;
    win::UINT held;  // 0 none
    bool accelerator;
    std::string opened;
  };
  const Row rows[] = {
      {138, 0, false, "107" + c},                     // Open Icon: the calculation window
      {138, win::VK_MENU, false, "201" + c},          // with Alt from the menu: its properties
      {138, win::VK_MENU, true, "107" + c},           // Alt as part of an accelerator counts as not held
      {251, 0, false, "201" + c},                     // Properties
      {254, 0, false, "107" + c},                     // Modify > Calculation
      {254, win::VK_CONTROL, false, "201" + c},       // with Ctrl: the properties dialog
      {254, win::VK_CONTROL, true, "107" + c},        //   but not from an accelerator
      {255, 0, false, "157" + c + " from the menu"},  // Transition
      {257, 0, false, "206" + c},                     // Description
      {258, 0, false, "161" + c},                     // Connections
  };
  for (const Row& r : rows) {
    g_opened.clear();
    if (r.held) hold(r.held, true);
    g_accel_in_progress = r.accelerator ? 1 : 0;
    EXPECT_EQ(cmd_dispatch(r.command), 1);
    g_accel_in_progress = 0;
    if (r.held) hold(r.held, false);
    EXPECT_EQ(g_opened, std::vector<std::string>{r.opened})
        << r.command << " held " << r.held << (r.accelerator ? " by accelerator" : "");
  }
  // No icon selected: nothing opens, except Transition for the Erase
  // icon's properties on top.
  map_sel_clear_all();
  g_opened.clear();
  EXPECT_EQ(cmd_dispatch(257), 1);
  EXPECT_TRUE(g_opened.empty());
  const IconId erase = add(map, ND_ERASE, "wipe");
  child(103, erase);
  EXPECT_EQ(cmd_dispatch(255), 1);
  EXPECT_EQ(g_opened, std::vector<std::string>{"157 " + std::to_string(erase) + " from the menu"});
  EXPECT_FALSE(cmd_transition_opened_from_menu());
  wind_set_open_fake(nullptr);
  EXPECT_TRUE(cmd_later_log().empty() || cmd_later_log().back() != 255);
}

int g_display_commits = 0;

// Add to Display opens a display as a Shift double-click does: the display
// open for editing is not stored and closed first, so the icon's objects
// join it.
TEST_F(CmdDispatchTest, AddToDisplayKeepsTheDisplayOpenForEditing) {
  const IconId shown = add(map, ND_DISPLAY, "pic");
  open();
  map_select_icon(shown);
  wind_set_open_fake(record_open);
  map_open_hooks().commit_display = [] {
    ++g_display_commits;
    return 1;
  };
  g_display_commits = 0;
  const std::string opened = std::to_string(WK_TOOLBOX) + " " + std::to_string(shown);
  g_opened.clear();
  EXPECT_EQ(cmd_dispatch(138), 1);
  EXPECT_EQ(g_opened, std::vector<std::string>{opened});
  EXPECT_EQ(g_display_commits, 1);
  g_opened.clear();
  EXPECT_EQ(cmd_dispatch(139), 1);
  EXPECT_EQ(g_opened, std::vector<std::string>{opened});
  EXPECT_EQ(g_display_commits, 1) << "nothing stored or closed first";
  EXPECT_TRUE(cmd_later_log().empty() || cmd_later_log().back() != 139);
  map_open_hooks().commit_display = nullptr;
  wind_set_open_fake(nullptr);
}

int32_t g_keywords_param = -1;
int32_t keywords_seen(int event, DialogEvent* e) {
  if (event == DLGE_LOAD) {
    g_keywords_param = e->param;
    win::PostMessageA(e->window, win::WM_COMMAND, win::IDCANCEL, 0);
  }
  return dlg_default_event(event, e, nullptr);
}

TEST_F(CmdDispatchTest, DescriptionOpensBelowTheIconAndKeywordsWithoutOne) {
  const IconId calc = add(map, ND_CALC, "sum");
  win::HWND w = open();
  ASSERT_EQ(dlg_init(), 1);
  map_select_icon(calc);
  EXPECT_EQ(cmd_dispatch(257), 1);
  win::HWND d = wl_find_window(206, calc);
  ASSERT_TRUE(d);
  // Its top-left corner at the bottom-left corner of the icon's symbol.
  win::RECT symbol{};
  map_symbol_rect(calc, &symbol);
  win::POINT corner{map_icon_x(calc), map_icon_y(calc) + (symbol.bottom - symbol.top)};
  win::ClientToScreen(w, &corner);
  win::ScreenToClient(main_, &corner);
  const win::RECT at = dlg_item_rect_in_main(d);
  EXPECT_EQ(at.left, corner.x);
  EXPECT_EQ(at.top, corner.y);
  win::SetDlgItemTextA(d, 6, "Adds the scores.");
  win::SendMessageA(win::GetDlgItem(d, win::IDOK), win::BM_CLICK, 0, 0);
  EXPECT_FALSE(win::IsWindow(d));
  char text[64] = {};
  nd_get_str(calc, 83, text, sizeof text);
  EXPECT_STREQ(text, "Adds the scores.");
  // Keywords opens with no icon selected too.
  map_sel_clear_all();
  dlg_set_handler(160, keywords_seen);
  EXPECT_EQ(cmd_dispatch(256), 1);
  dlg_set_handler(160, nullptr);
  EXPECT_EQ(g_keywords_param, 0);
  dlg_shutdown();
}

TEST_F(CmdDispatchTest, TheGuideObjectsWindowWithoutItsDialogSaysNothing) {
  const IconId calc = add(map, ND_CALC, "sum");
  open();
  ASSERT_EQ(dlg_init(), 1);
  win::test::clear_message_boxes();
  cmd_dispatch(576);
  EXPECT_FALSE(wl_first_window_of_kind(WK_GUIDE_OBJECTS));
  EXPECT_TRUE(win::test::message_boxes().empty()) << "opening it must not report a damaged program";
  // A window that has its dialog still opens.
  map_select_icon(calc);
  cmd_dispatch(257);
  EXPECT_TRUE(wl_find_window(206, calc));
  EXPECT_TRUE(win::test::message_boxes().empty());
  dlg_shutdown();
}

TEST_F(CmdDispatchTest, GroupFromTheMenuGroupsTheMapsSelectedIcons) {
  const IconId a = add(map, ND_CALC, "a");
  const IconId b = add(map, ND_CALC, "b");
  win::HWND w = open();
  map_select_icon(a);
  map_set_icon_selected(b, true);
  // With the display editor in charge the editor's objects are grouped,
  // never the map's icons.
  g_editor = true;
  EXPECT_EQ(cmd_dispatch(265), 1);
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 2);
  g_editor = false;
  EXPECT_EQ(cmd_dispatch(265), 1);
  ASSERT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 1);
  const IconId group = nd_nth_child_in(1, map, ND_LIST_MAIN);
  EXPECT_EQ(nd_icon_type(group), ND_MAP);
  EXPECT_EQ(nd_parent(a), group);
  EXPECT_EQ(cmd_dispatch(CMD_UNDO), 1);
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 2);
  (void)w;
}

IconId g_open_in_editor = 0;

// View > Current Icon selects, in its map window, the icon open in the
// display editor, else the one the engine is at; once the piece has ended
// at the root, the root map's last icon.
TEST_F(CmdDispatchTest, CurrentIconShowsTheEditorsThenTheEnginesIcon) {
  const IconId a = add(map, ND_CALC, "a");
  const IconId b = add(map, ND_CALC, "b");
  const IconId last = add(root, ND_CALC, "last");
  struct Row {
    IconId in_editor, engine_at;
    int32_t state;
    IconId shown;
  };
  const Row rows[] = {
      {0, b, EXK_WAIT, b},
      {a, b, EXK_WAIT, a},
      {0, root, EXK_ENDED, last},
      {0, 0, EXK_ENDED, last},
  };
  for (const Row& r : rows) {
    for (IconId i : {a, b, last}) map_set_icon_selected(i, false);
    g_open_in_editor = r.in_editor;
    tb_editor_hooks().open_icon = [] { return static_cast<uint32_t>(g_open_in_editor); };
    ex_set_current(r.engine_at, r.state);
    EXPECT_EQ(cmd_dispatch(CMD_CURRENT_ICON), 1);
    for (IconId i : {a, b, last})
      EXPECT_EQ(map_icon_selected(i), i == r.shown) << "editor " << r.in_editor << " engine " << r.engine_at;
    EXPECT_TRUE(map_window_showing(nd_parent(r.shown))) << "the icon's map is open";
  }
  // Nothing to show while the piece runs at its root: nothing is selected.
  for (IconId i : {a, b, last}) map_set_icon_selected(i, false);
  g_open_in_editor = 0;
  ex_set_current(root, EXK_WAIT);
  EXPECT_EQ(cmd_dispatch(CMD_CURRENT_ICON), 1);
  for (IconId i : {a, b, last}) EXPECT_FALSE(map_icon_selected(i));
  tb_editor_hooks().open_icon = nullptr;
  ex_set_current(0, 0);
}

}  // namespace
