// The web packager's windows: the Edit Line dialog driven through its items,
// the document window's commands and clipboard, menu enabling by selection
// and the save prompt.
#include "packager/pkapp.h"
#include "packager_test_util.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/resource.h"
#include "win/user_mdi.h"
#include "win/user_menu.h"
#include "win/user_testing.h"

namespace {

using namespace pk_test;
using namespace win;

// What the next Edit Line dialog is given: item texts and checks, then OK
// (and Cancel when OK did not end it).
struct Script {
  // The three input lists are applied by drive in the order texts, selections, checks; ended and
  // focus run the other way and carry what drive saw back to the test.
  std::vector<std::pair<int, std::string>> texts;
  std::vector<std::pair<int, int>> selections;  // combo box, index
  std::vector<int> checks;
  bool ended = false;
  int focus = 0;
};
// The dialog hook is a plain function with no context argument, so a test hands its script over,
// and reads the outcome, through this one global.
Script g_script;

// Runs as the hook while pk_edit_line_dialog has its dialog up: it fills the items, presses OK and
// records the outcome in g_script.
void drive(HWND dialog, const char*) {
  for (auto& [id, text] : g_script.texts) SetDlgItemTextA(dialog, id, text.c_str());
  for (auto [id, index] : g_script.selections)
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  for (int id : g_script.checks) CheckDlgButton(dialog, id, BST_CHECKED);
  // Counted before OK, so boxes shown earlier in the test don't make a successful OK look like a
  // failed check.
  const size_t boxes = test::message_boxes().size();
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  // A failed check shows its message and leaves the dialog for Cancel.
  g_script.ended = test::message_boxes().size() == boxes;
  // Read before Cancel goes out, because the focused item disappears with the dialog. After a
  // successful OK the value says nothing about the dialog's items.
  g_script.focus = GetDlgCtrlID(GetFocus());
  // Without this a refused dialog would stay up and pk_edit_line_dialog would not come back to the
  // test.
  if (!g_script.ended) SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

// Each test starts with a reset window system, no recorded message boxes, an empty script and a
// started application. TearDown drops the hook and the scripted answers before shutdown, and
// resets the window system after it, so nothing carries over to the next test.
struct AppTest : PackagerTest {
  void SetUp() override {
    PackagerTest::SetUp();
    test::reset_user();
    test::clear_message_boxes();
    g_script = Script{};
    pk_set_dialog_hook(drive);
    ASSERT_TRUE(pk_app_startup(GetModuleHandleA(nullptr)));
  }
  void TearDown() override {
    pk_set_dialog_hook(nullptr);
    test::answer_message_boxes({});
    pk_app_shutdown();
    test::reset_user();
    PackagerTest::TearDown();
  }

  // The map is written first because the window opens it from disk by its Windows path. A failed
  // open gives a null window, which callers assert against.
  HWND open_map(const std::string& name, const std::string& text) {
    write_file(name, Bytes(text.begin(), text.end()));
    return pk_open_map_window(win_path(name));
  }
  // Index -1 addresses every item in LB_SETSEL, so the old selection is cleared first and exactly
  // the given lines end up selected. An empty list leaves nothing selected.
  static void select(HWND document, std::vector<int> lines) {
    HWND list = pk_document_list(document);
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    for (int i : lines) SendMessageA(list, LB_SETSEL, TRUE, i);
  }
  // The enabled state of the frame's menu items after the menu opened.
  std::map<int, bool> enabled() {
    // Sending WM_INITMENUPOPUP for both popups makes the frame update its items as if the user had
    // opened them. Without it the flags would still show an earlier state.
    HMENU bar = GetMenu(pk_frame_window());
    std::map<int, bool> out;
    for (int popup : {0, 1}) {
      HMENU m = GetSubMenu(bar, popup);
      SendMessageA(pk_frame_window(), WM_INITMENUPOPUP, static_cast<WPARAM>(m.v), popup);
    }
    // GetMenuState returns -1 for an id it can't find, which has the MF_GRAYED bit set, so a
    // missing item reads as disabled.
    for (int id : {1002, 1004, 1005, 1006, 2001, 2002, 2003, 2004, 2006, 2007, 2014, 2015, 2016})
      out[id] = !(GetMenuState(bar, static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED);
    return out;
  }
};

// The values passed in hold just the kind, so all other text in the expected line must come from
// the dialog's items.
TEST_F(AppTest, EditLineBuildsEachKindFromItsFields) {
  struct Case {
    const char* what;
    int kind;
    Script script;
    const char* line;
  };
  // Scripts are written as texts, selections, checks. In the bin case index 4 of combo 1021
  // becomes win32 and checks 1043 and 1045 become preempt and ondemand; index 0 gives all.
  std::vector<Case> cases = {
      {"ver", PK_LINE_VER, {{{1026, "1"}, {1028, "2"}}, {}, {}}, "ver\t1\t2\r\n"},
      {"get", PK_LINE_GET, {{{1023, "http://host/dir"}}, {}, {}}, "get\thttp://host/dir\r\n"},
      {"seg", PK_LINE_SEG, {{{1034, "a0000.qgs"}}, {{1021, 0}}, {}}, "seg\tall\ta0000.qgs\t\t\r\n"},
      {"bin",
       PK_LINE_BIN,
       {{{1030, "s.bmp"}, {1032, "l.bmp"}, {1047, "BMPF"}, {1054, "77"}}, {{1021, 4}}, {1043, 1045}},
       "bin\twin32\t\"s.bmp\"\t\"l.bmp\"\tpreempt,ondemand,type='BMPF',length=77\r\n"},
      {"lib",
       PK_LINE_LIB,
       {{{1030, "l.qgm"}, {1032, "l.q5e"}}, {{1021, 0}}, {}},
       "lib\tall\t\"l.qgm\"\t\"l.q5e\"\t\r\n"},
      {"opt",
       PK_LINE_OPT,
       {{{1058, "http://server/folder/strmrd.exe?story.qgb"}}, {{1021, 0}, {1056, PK_OPT_INPUT}}, {}},
       "opt\tall\tInputPredictiveURL=http://server/folder/strmrd.exe?story.qgb\r\n"},
      {"comment", PK_LINE_COMMENT, {{{1040, "a note"}}, {}, {}}, "# a note\r\n"},
  };
  for (const Case& c : cases) {
    // Replacing the whole script also puts ended and focus back to their defaults for the next
    // case.
    g_script = c.script;
    PkLineValues v;
    v.kind = c.kind;
    std::string line;
    EXPECT_TRUE(pk_edit_line_dialog(pk_frame_window(), v, &line)) << c.what;
    EXPECT_EQ(line, c.line) << c.what;
  }
  EXPECT_TRUE(test::message_boxes().empty());
}

// Each case fills the items that are checked earlier, so the named field is the first to fail: the
// bin case supplies both names and reaches the bad length "1x".
TEST_F(AppTest, EditLineShowsTheMessageOfTheFirstFailingCheckAndStaysOpen) {
  struct Case {
    const char* what;
    int kind;
    Script script;
    int message, focus;
  };
  std::vector<Case> cases = {
      {"put without a directory", PK_LINE_PUT, {}, 17, 1023},
      {"seg without a file", PK_LINE_SEG, {{}, {{1021, 1}}, {}}, 19, 1034},
      {"bin length", PK_LINE_BIN, {{{1030, "s"}, {1032, "l"}, {1054, "1x"}}, {{1021, 2}}, {}}, 34, 1054},
      {"unique id",
       PK_LINE_OPT,
       {{{1061, "4294967296"}}, {{1021, 0}, {1056, PK_OPT_UNIQUE_ID}}, {}},
       38,
       1061},
      {"output url",
       PK_LINE_OPT,
       {{{1058, "http://server/strmrd.exe?story.qgb"}}, {{1021, 0}, {1056, PK_OPT_OUTPUT}}, {}},
       40,
       1058},
  };
  for (const Case& c : cases) {
    // Cleared per case, so the count of one below belongs to this dialog alone.
    test::clear_message_boxes();
    g_script = c.script;
    PkLineValues v;
    v.kind = c.kind;
    std::string line;
    EXPECT_FALSE(pk_edit_line_dialog(pk_frame_window(), v, &line)) << c.what;
    EXPECT_FALSE(g_script.ended) << c.what << ": the dialog stays open";
    EXPECT_EQ(g_script.focus, c.focus) << c.what;
    ASSERT_EQ(test::message_boxes().size(), 1u) << c.what;
    char text[512];
    // The expected text is loaded by its string id, so the test pins which message appears and not
    // its wording.
    LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(c.message), text, sizeof text);
    EXPECT_EQ(test::message_boxes()[0].text, text) << c.what;
    EXPECT_EQ(test::message_boxes()[0].caption, "Quillon Web Packager") << c.what;
  }
}

// Calls enabled() afresh after each change, since the map it returns is a snapshot of that moment.
TEST_F(AppTest, MenuEnablingFollowsTheSelection) {
  auto none = enabled();
  for (int id : {1002, 1004, 1005, 2002, 2006, 2007, 2015, 2016}) EXPECT_FALSE(none[id]) << id;
  HWND doc = open_map("a.qgm", "ver\t0\t5\r\nget\t.\r\nput\tx\r\n");
  ASSERT_TRUE(doc);
  select(doc, {});
  auto no_selection = enabled();
  EXPECT_TRUE(no_selection[1004] && no_selection[1006] && no_selection[2006]);
  EXPECT_FALSE(no_selection[1005]) << "Save only when modified";
  EXPECT_FALSE(no_selection[2003] || no_selection[2007] || no_selection[2015] || no_selection[2016]);
  select(doc, {1});
  auto one = enabled();
  EXPECT_TRUE(one[2002] && one[2003] && one[2007] && one[2014] && one[2015] && one[2016]);
  EXPECT_FALSE(one[1002] || one[2001]) << "always disabled";
  // Commands 2003 and 2015 accept several lines, while 2007 and 2016, which were on for one line,
  // must go off for two.
  select(doc, {0, 2});
  auto two = enabled();
  EXPECT_TRUE(two[2003] && two[2015]);
  EXPECT_FALSE(two[2004] || two[2007] || two[2016]);
}

TEST_F(AppTest, CutPasteAndTheSavePrompt) {
  HWND doc = open_map("a.qgm", "ver\t0\t5\r\nget\t.\r\nput\tx\r\n");
  ASSERT_TRUE(doc);
  select(doc, {0, 2});
  pk_frame_command(2002);  // Cut
  select(doc, {0});
  pk_frame_command(2004);  // Paste after "get"
  HWND list = pk_document_list(doc);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
  EXPECT_TRUE(enabled()[1005]) << "modified: Save is enabled";

  // The answer is set before WM_CLOSE because the prompt is raised and answered inside that
  // SendMessageA call.
  test::answer_message_boxes({IDCANCEL});
  SendMessageA(pk_frame_window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(pk_frame_window())) << "Cancel keeps the program open";
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find("R:\\a.qgm has not been saved"), std::string::npos);
  test::answer_message_boxes({IDYES});
  SendMessageA(doc, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(doc));
  EXPECT_EQ(text_of("a.qgm"), "get\t.\r\nver\t0\t5\r\nput\tx\r\n") << "Yes saved the map";
}

}  // namespace

namespace {

using namespace pk_test;
using namespace win;

// Drives the callbacks of pk_dialog_ui in the order a job would: progress opens the window, later
// calls update it, and a closing call removes it.
TEST_F(AppTest, TheProgressWindowShowsTheStatusAndTakesCancel) {
  PkUi ui = pk_dialog_ui();
  ui.progress(14, "story.q5r", 1, 3);
  HWND box = FindWindowA(nullptr, "Package File For Web");
  ASSERT_TRUE(box);
  char status[100] = "";
  GetDlgItemTextA(box, 102, status, sizeof status);
  EXPECT_STREQ(status, "Scanning story.q5r...");
  ui.progress(29, "", 0, 1);
  GetDlgItemTextA(box, 102, status, sizeof status);
  EXPECT_STREQ(status, "Copying records");
  EXPECT_FALSE(ui.cancelled());
  // The click is only queued here. Nothing else runs before cancelled() is asked, so that call has
  // to take the message from the queue itself.
  PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(ui.cancelled()) << "Cancel is taken while the job runs";
  // A call with zero, no name and -1 for both counts takes the window down.
  ui.progress(0, "", -1, -1);
  EXPECT_FALSE(IsWindow(box));
}

}  // namespace
