// The Keywords dialog, the Description window, the Connections window and
// the calculation properties dialog over a real piece, driven through their
// controls: what each Keywords button does to the working copy, the button
// states, the icon list with its type filter and nested keywords, moving to
// another icon; the connections each check box lists; the functions and
// variables a calculation uses and the resize split; and what Done, OK and
// Cancel leave in the store, through save and reopen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_piece_test.h"
#include "dialogs/dlgcalc.h"
#include "dialogs/dlgidesc.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgkeywd.h"
#include "dialogs/dlglink2.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgrun.h"
#include "engine/exeval.h"
#include "expr/expr_piece_util.h"
#include "fileops/open.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/backref.h"
#include "store/itext.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "store/utils.h"
#include "win/controls.h"
#include "win/user_testing.h"

namespace {

using namespace win;

// What the author does while the dialog is open; the test then closes it.
std::function<void(HWND)> g_script;
int g_close_with = DKI_DONE;

int32_t scripted_keywords(int event, DialogEvent* record) {
  const int32_t answer = dlgkeywd_event(event, record);
  if (event == DLGE_LOAD && record) {
    if (g_script) g_script(record->window);
    // Done is a button; Cancel has none: it is the Escape key's command.
    if (g_close_with == IDCANCEL)
      PostMessageA(record->window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    else
      PostMessageA(GetDlgItem(record->window, g_close_with), BM_CLICK, 0, 0);
  }
  return answer;
}

struct DlgKeywd : dialog_test::DialogPieceTest {
  IconId map = 0, quiz = 0, intro = 0, untitled = 0;

  void SetUp() override {
    dialog_test::DialogPieceTest::SetUp();
    if (HasFatalFailure()) return;
    SetActiveWindow(main);
    dlg_set_handler(DLGKEYWD_DIALOG, scripted_keywords);
    cur_piece_set_file(1);
    map = add(root, ND_MAP, "Lesson");
    quiz = add(map, ND_INTERACTION, "Quiz");
    intro = add(root, ND_DISPLAY, "Intro");
    untitled = add(map, ND_DISPLAY, "");
    g_script = nullptr;
    g_close_with = DKI_DONE;
  }
  void TearDown() override {
    g_script = nullptr;
    while (HWND w = wl_first_window_of_kind(DLGIDESC_DIALOG)) dlg_close_modeless(w, IDCANCEL, 0);
    dlg_set_handler(DLGKEYWD_DIALOG, dlgkeywd_event);
    DialogPieceTest::TearDown();
  }
  static IconId add(IconId parent, int16_t type, const char* title) {
    const IconId id = nd_create_icon(1, type, title, 0);
    nd_link_at(id, parent, ND_LIST_MAIN, nd_child_list_count(parent, ND_LIST_MAIN) + 1);
    return id;
  }
  int run(IconId icon) { return dlg_run_modal(DLGKEYWD_DIALOG, static_cast<int32_t>(icon), nullptr, 0); }

  static void type(HWND w, int item, const char* text) {
    SetDlgItemTextA(w, item, text);
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item), EN_CHANGE),
                 static_cast<LPARAM>(GetDlgItem(w, item).v));
  }
  static void click(HWND w, int item) { SendMessageA(GetDlgItem(w, item), BM_CLICK, 0, 0); }
  static void focus(HWND w, int item) { SetFocus(GetDlgItem(w, item)); }
  // Selects the 1-based entries of a list as a click would, and tells the dialog.
  static void pick(HWND w, int item, std::vector<int> positions) {
    const int n = dlg_list_count(w, item);
    for (int p = 1; p <= n; ++p) dlg_set_list_entry_selected(w, item, p, false);
    for (int p : positions) dlg_set_list_entry_selected(w, item, p, true);
    if (!positions.empty()) SendDlgItemMessageA(w, item, LB_SETCARETINDEX, positions.back() - 1, 0);
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item), LBN_SELCHANGE),
                 static_cast<LPARAM>(GetDlgItem(w, item).v));
  }
  static void choose_icon(HWND w, IconId icon) {
    ASSERT_TRUE(dlg_select_list_data(w, DKI_ICONS, static_cast<int32_t>(icon)));
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(DKI_ICONS, LBN_SELCHANGE),
                 static_cast<LPARAM>(GetDlgItem(w, DKI_ICONS).v));
  }
  static std::vector<std::string> entries(HWND w, int item) {
    std::vector<std::string> out;
    for (int p = 1; p <= dlg_list_count(w, item); ++p) {
      char text[256] = {};
      dlg_get_list_text(w, item, p, text, sizeof text);
      out.emplace_back(text);
    }
    return out;
  }
  static std::string field(HWND w) {
    char text[256] = {};
    GetDlgItemTextA(w, DKI_FIELD, text, sizeof text);
    return text;
  }
  // Which of Add, Modify, Remove and Select All are enabled, and the default.
  static std::string buttons(HWND w) {
    std::string s;
    for (int item : {DKI_ADD, DKI_MODIFY, DKI_REMOVE, DKI_SELECT_ALL})
      s += dlg_item_enabled(w, item) ? "1" : "0";
    const int d = dlg_default_button(w);
    return s + (d == DKI_MODIFY ? " modify" : d == DKI_ADD ? " add" : " none");
  }
  using Words = std::vector<std::string>;
};

TEST_F(DlgKeywd, TheButtonsEditTheCopyAndDoneStoresIt) {
  dlgkeywd_write(quiz, {"fractions", "Quiz"});
  std::vector<std::string> seen;
  g_script = [&](HWND w) {
    seen.push_back("open: " + field(w) + "|" + std::to_string(dlg_list_selected_count(w, DKI_KEYWORDS)));
    EXPECT_EQ(GetFocus(), GetDlgItem(w, DKI_FIELD));
    type(w, DKI_FIELD, "  two words");
    click(w, DKI_ADD);
    type(w, DKI_FIELD, "FRACTIONS");  // differs only in case: not added
    click(w, DKI_ADD);
    seen.push_back("added: " + std::to_string(entries(w, DKI_KEYWORDS).size()));
    // Choosing a keyword in the list copies it into the field.
    focus(w, DKI_KEYWORDS);
    pick(w, DKI_KEYWORDS, {2});
    seen.push_back("chosen: " + field(w));
    type(w, DKI_FIELD, "test again");
    click(w, DKI_MODIFY);
    focus(w, DKI_KEYWORDS);
    pick(w, DKI_KEYWORDS, {1});
    click(w, DKI_REMOVE);
    seen.push_back("removed: " + field(w) + "|" + std::to_string(dlg_list_selected_count(w, DKI_KEYWORDS)));
  };
  EXPECT_EQ(run(quiz), IDOK);
  EXPECT_EQ(seen, (Words{"open: |1", "added: 3", "chosen: Quiz", "removed: test|1"}));
  EXPECT_EQ(dlgkeywd_read(quiz), (Words{"test", "two"}));
  save_and_reopen(1, "piece.q5");
  EXPECT_EQ(dlgkeywd_read(quiz), (Words{"test", "two"}));

  // Every keyword removed: Done removes the icon's record.
  g_script = [&](HWND w) {
    focus(w, DKI_KEYWORDS);
    click(w, DKI_SELECT_ALL);
    click(w, DKI_REMOVE);
  };
  EXPECT_EQ(run(quiz), IDOK);
  EXPECT_EQ(itext_size(quiz, 1), 0u);
  EXPECT_EQ(itext_record_id(quiz, 1), RecordId{});
  save_and_reopen(1, "piece.q5");
  EXPECT_TRUE(dlgkeywd_read(quiz).empty());
}

TEST_F(DlgKeywd, CancelKeepsTheStoredKeywords) {
  dlgkeywd_write(quiz, {"fractions"});
  g_close_with = IDCANCEL;
  g_script = [&](HWND w) {
    type(w, DKI_FIELD, "extra");
    click(w, DKI_ADD);
  };
  EXPECT_EQ(run(quiz), IDCANCEL);
  EXPECT_EQ(dlgkeywd_read(quiz), (Words{"fractions"}));
}

TEST_F(DlgKeywd, ButtonStatesFollowTheFocusTheFieldAndTheSelection) {
  dlgkeywd_write(quiz, {"a", "b"});
  dlgkeywd_write(intro, {"c"});
  std::vector<std::string> seen;
  g_script = [&](HWND w) {
    seen.push_back("open, field empty: " + buttons(w));
    type(w, DKI_FIELD, "   ");
    seen.push_back("blank field: " + buttons(w));
    // Enter in the field presses the default button: none, then Modify.
    auto enter = [&] {
      MSG m{GetDlgItem(w, DKI_FIELD), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
      IsDialogMessageA(w, &m);
    };
    enter();
    seen.push_back("enter: " + ::testing::PrintToString(entries(w, DKI_KEYWORDS)));
    type(w, DKI_FIELD, "new");
    seen.push_back("one chosen: " + buttons(w));
    enter();
    seen.push_back("enter: " + ::testing::PrintToString(entries(w, DKI_KEYWORDS)));
    focus(w, DKI_KEYWORDS);
    pick(w, DKI_KEYWORDS, {1, 2});
    type(w, DKI_FIELD, "new");
    seen.push_back("two chosen, in the list: " + buttons(w));
    focus(w, DKI_OTHERS);
    seen.push_back("other keywords: " + buttons(w));
    focus(w, DKI_ICONS);
    seen.push_back("icon list: " + buttons(w));
    choose_icon(w, intro);
    EXPECT_TRUE(dlg_item_enabled(w, DKI_EDIT_ICON));
    pick(w, DKI_OTHERS, {});
    EXPECT_FALSE(dlg_item_enabled(w, DKI_COPY));
  };
  EXPECT_EQ(run(quiz), IDOK);
  EXPECT_EQ(seen,
            (Words{"open, field empty: 0010 none", "blank field: 0010 none", R"(enter: { "a", "b" })",
                   "one chosen: 1110 modify", R"(enter: { "new", "b" })", "two chosen, in the list: 1011 add",
                   "other keywords: 0001 none", "icon list: 0000 none"}));
  // Without an icon nothing can be added.
  seen.clear();
  g_script = [&](HWND w) {
    type(w, DKI_FIELD, "word");
    seen.push_back(buttons(w));
  };
  EXPECT_EQ(run(0), IDOK);
  EXPECT_EQ(seen, Words{"0000 none"});
}

TEST_F(DlgKeywd, TheIconListOffersKeywordsToCopyAndMovesToAnotherIcon) {
  dlgkeywd_write(quiz, {"quiz", "shared"});
  dlgkeywd_write(intro, {"start"});
  dlgkeywd_write(untitled, {"picture", "SHARED"});
  nd_set_attr(root, DLGKEYWD_NESTED_KEY, 1);
  std::vector<std::string> seen;
  g_script = [&](HWND w) {
    // All types: every icon below the root, depth first, untitled marked.
    seen.push_back("icons: " + ::testing::PrintToString(entries(w, DKI_ICONS)));
    EXPECT_EQ(dlg_selected_list_data(w, DKI_ICONS), static_cast<int32_t>(intro));
    choose_icon(w, map);
    // A map nests: its own keywords (none) and those of the icons below it.
    EXPECT_TRUE(dlg_item_enabled(w, DKI_NESTED));
    seen.push_back("map: " + ::testing::PrintToString(entries(w, DKI_OTHERS)));
    click(w, DKI_NESTED);
    seen.push_back("unnested: " + ::testing::PrintToString(entries(w, DKI_OTHERS)));
    click(w, DKI_NESTED);
    focus(w, DKI_OTHERS);
    pick(w, DKI_OTHERS, {1, 3});
    click(w, DKI_COPY);
    seen.push_back("copied: " + ::testing::PrintToString(entries(w, DKI_KEYWORDS)));
    // To the quiz: intro's copy is stored first.
    choose_icon(w, quiz);
    click(w, DKI_EDIT_ICON);
    char title[64] = {};
    GetDlgItemTextA(w, DKI_TITLE, title, sizeof title);
    seen.push_back(std::string("editing ") + title + ": " +
                   ::testing::PrintToString(entries(w, DKI_KEYWORDS)));
    seen.push_back("intro stored: " + ::testing::PrintToString(dlgkeywd_read(intro)));
    // Display icons do not nest.
    choose_icon(w, intro);
    EXPECT_FALSE(dlg_item_enabled(w, DKI_NESTED));
    // The type filter: interaction icons only.
    ASSERT_TRUE(dlg_select_list_data(w, DKI_TYPE, ND_INTERACTION));
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(DKI_TYPE, CBN_SELCHANGE),
                 static_cast<LPARAM>(GetDlgItem(w, DKI_TYPE).v));
    seen.push_back("interactions: " + ::testing::PrintToString(entries(w, DKI_ICONS)));
  };
  EXPECT_EQ(run(intro), IDOK);
  EXPECT_EQ(seen, (Words{
                      R"(icons: { "Lesson", "Quiz", "- ?? -", "Intro" })",
                      R"(map: { "quiz", "shared", "picture" })",
                      R"(unnested: {})",
                      R"(copied: { "start", "quiz", "picture" })",
                      R"(editing Quiz: { "quiz", "shared" })",
                      R"(intro stored: { "start", "quiz", "picture" })",
                      R"(interactions: { "Quiz" })",
                  }));
  // Done keeps the filter and the check box on the root.
  EXPECT_EQ(nd_get_attr(root, DLGKEYWD_FILTER_KEY), ND_INTERACTION);
  EXPECT_EQ(nd_get_attr(root, DLGKEYWD_NESTED_KEY), 1);
  // With a filter stored, opening on an icon filters by that icon's type.
  seen.clear();
  g_script = [&](HWND w) {
    seen.push_back(std::to_string(dlg_selected_list_data(w, DKI_TYPE)) + " " +
                   ::testing::PrintToString(entries(w, DKI_ICONS)));
  };
  EXPECT_EQ(run(map), IDOK);
  EXPECT_EQ(seen, Words{R"(6 { "Lesson" })"});
}

TEST_F(DlgKeywd, LongKeywordsAreCopiedAndChosenWhole) {
  const std::string word(600, 'k');
  dlgkeywd_write(intro, {word});
  std::vector<std::string> seen;
  g_script = [&](HWND w) {
    choose_icon(w, intro);
    focus(w, DKI_OTHERS);
    pick(w, DKI_OTHERS, {1});
    click(w, DKI_COPY);
    focus(w, DKI_KEYWORDS);
    pick(w, DKI_KEYWORDS, {1});
    char text[1024] = {};
    GetDlgItemTextA(w, DKI_FIELD, text, sizeof text);
    seen.push_back(text);
  };
  EXPECT_EQ(run(quiz), IDOK);
  EXPECT_EQ(seen, Words{word});
  EXPECT_EQ(dlgkeywd_read(quiz), Words{word});
}

// ---- The Description window ----

HWND open_description(IconId icon) {
  const POINT at{100, 80};
  return dlg_open_modeless(DLGIDESC_DIALOG, static_cast<int32_t>(icon), &at, 0);
}
std::string description(IconId icon) {
  char text[256] = {};
  nd_get_str(icon, DLGIDESC_TAG, text, sizeof text);
  return text;
}

TEST_F(DlgKeywd, TheDescriptionWindowStoresItsTextUnlessCancelled) {
  nd_put_str(quiz, DLGIDESC_TAG, "Asks three questions.");
  HWND w = open_description(quiz);
  ASSERT_TRUE(w);
  char text[256] = {};
  GetDlgItemTextA(w, DDSI_TEXT, text, sizeof text);
  EXPECT_STREQ(text, "Asks three questions.");
  EXPECT_EQ(GetFocus(), GetDlgItem(w, DDSI_TEXT));
  // The other windows stay disabled while it is open.
  EXPECT_EQ(dlg_modality(w), 0);
  SetDlgItemTextA(w, DDSI_TEXT, "Asks\r\nfour questions.");
  dlg_close_modeless(w, IDCANCEL, 1);
  EXPECT_EQ(description(quiz), "Asks three questions.");

  w = open_description(quiz);
  ASSERT_TRUE(w);
  SetDlgItemTextA(w, DDSI_TEXT, "Asks\r\nfour questions.");
  click(w, IDOK);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(description(quiz), "Asks\r\nfour questions.");

  // An icon without a description shows an empty field; an empty text is
  // stored empty.
  w = open_description(intro);
  ASSERT_TRUE(w);
  EXPECT_EQ(GetWindowTextLengthA(GetDlgItem(w, DDSI_TEXT)), 0);
  click(w, IDOK);
  EXPECT_EQ(nd_get_len(intro, DLGIDESC_TAG), 1);
  save_and_reopen(1, "piece.q5");
  EXPECT_EQ(description(quiz), "Asks\r\nfour questions.");
  EXPECT_EQ(nd_get_len(intro, DLGIDESC_TAG), 1);
}

// ---- The Connections window ----

struct DlgLinks : DlgKeywd {
  IconId a = 0, b = 0, c = 0;
  void SetUp() override {
    DlgKeywd::SetUp();
    // Lesson holds a and b; a names b and itself, b names Intro, c (at the
    // top) names a.
    ASSERT_GT(declare("x"), 0);
    a = add(map, ND_CALC, "a");
    b = add(map, ND_CALC, "b");
    c = add(root, ND_CALC, "c");
    code(a, "x := IconID@\"b\" + IconID@\"a\"");
    code(b, "x := IconID@\"Intro\"");
    code(c, "x := IconID@\"a\"");
  }
  static void code(IconId id, const char* text) {
    EXPECT_EQ(ex_store_icon_expr(id, 1001, text, 1), 0) << text;
    EXPECT_TRUE(bk_refresh_icon_refs(id, nullptr));
  }
  static std::string names(const std::vector<DlgConnection>& list) {
    std::string s;
    for (const DlgConnection& k : list) {
      char from[32] = {}, to[32] = {};
      nd_get_title(k.from, from, sizeof from);
      nd_get_title(k.to, to, sizeof to);
      s += std::string(s.empty() ? "" : ", ") + from + ">" + to;
    }
    return s;
  }
};

TEST_F(DlgLinks, TheSwitchesChooseWhichReferencesAreListedOnce) {
  struct Row {
    IconId* icon;
    bool from, to, within;
    const char* listed;
  };
  const Row rows[] = {
      {&a, false, false, false, "a>a"},                 // its reference to itself, always
      {&a, true, false, false, "a>a, a>b"},             // what it refers to
      {&a, false, true, false, "a>a, c>a"},             // what refers to it
      {&a, true, true, false, "a>a, c>a, a>b"},         // both
      {&map, false, false, true, "a>a, a>b, b>Intro"},  // within: the icons below, each once
      {&map, true, true, true, "a>a, c>a, a>b, b>Intro"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.listed);
    EXPECT_EQ(names(dlglink2_collect(*r.icon, r.from, r.to, r.within)), r.listed);
  }
  const std::vector<DlgConnection> list = dlglink2_collect(a, true, false, false);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(dlglink2_type_text(list[0]), "Expression");
}

TEST_F(DlgLinks, TheWindowListsByItsCheckBoxesAndKeepsThemOnTheRoot) {
  nd_set_attr(root, DLGLINK2_FROM_KEY, 1);
  const POINT at{100, 80};
  HWND w = dlg_open_modeless(DLGLINK2_DIALOG, static_cast<int32_t>(a), &at, 0);
  ASSERT_TRUE(w);
  char text[64] = {};
  GetDlgItemTextA(w, DLI_TITLE, text, sizeof text);
  EXPECT_STREQ(text, "a");
  auto rows = [&] { return entries(w, DLI_LIST); };
  EXPECT_EQ(rows(), (Words{"a\ra\rExpression", "a\rb\rExpression"}));
  // Go to Icon shows one end of the chosen connection in its flowline, the
  // window coming back to the front.
  ASSERT_TRUE(dlg_set_list_selection(w, DLI_LIST, 2));
  click(w, DLI_GO_TO);
  EXPECT_TRUE(map_icon_selected(b));
  EXPECT_FALSE(map_icon_selected(a));
  EXPECT_EQ(wnd_top_child(), w);
  click(w, DLI_GO_FROM);
  EXPECT_TRUE(map_icon_selected(a));
  EXPECT_FALSE(map_icon_selected(b));
  EXPECT_EQ(wnd_top_child(), w);
  map_reset_for_close();
  map_shutdown();
  map_sel_shutdown();
  click(w, DLI_FROM);
  EXPECT_EQ(rows(), (Words{"a\ra\rExpression"}));
  click(w, DLI_TO);
  EXPECT_EQ(rows(), (Words{"a\ra\rExpression", "c\ra\rExpression"}));
  const RECT placed = dlg_item_rect_in_main(w);
  click(w, IDOK);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(nd_get_attr(root, DLGLINK2_FROM_KEY), 0);
  EXPECT_EQ(nd_get_attr(root, DLGLINK2_TO_KEY), 1);
  EXPECT_EQ(nd_get_attr(root, DLGLINK2_WITHIN_KEY), 0);
  save_and_reopen(1, "piece.q5");
  // Opened again (with no place asked for), it takes the place it had.
  w = dlg_open_modeless(DLGLINK2_DIALOG, static_cast<int32_t>(a), nullptr, 0);
  ASSERT_TRUE(w);
  const RECT again = dlg_item_rect_in_main(w);
  EXPECT_EQ(again.left, placed.left);
  EXPECT_EQ(again.top, placed.top);
  EXPECT_EQ(rows(), (Words{"a\ra\rExpression", "c\ra\rExpression"}));
  dlg_close_modeless(w, IDCANCEL, 1);
}

// ---- The calculation properties dialog ----

TEST_F(DlgLinks, CalculationPropertiesListWhatTheCalculationUses) {
  ExprValue five{};
  ev_set_kind_word(VK_INTEGER, 5, &five);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "tries", &five, HGLOBAL{}), 0);
  ASSERT_GT(declare("y"), 0);
  const IconId sum = add(map, ND_CALC, "sum");
  code(sum, "x := Max(tries, 2) + Min(tries, 1) + Max(1, 2)\r y := IconTitle@\"Intro\"");
  const POINT at{100, 80};
  HWND w = dlg_open_modeless(DLGCALC_PROPERTIES_DIALOG, static_cast<int32_t>(sum), &at, 0);
  ASSERT_TRUE(w);
  char caption[64] = {};
  GetWindowTextA(w, caption, sizeof caption);
  EXPECT_STREQ(caption, "Properties: Calculation Icon");
  // Sorted, each once.
  EXPECT_EQ(entries(w, DCI_FUNCTIONS), (Words{"Max", "Min"}));
  EXPECT_EQ(entries(w, DCI_VARIABLES), (Words{"IconTitle@\"Intro\"", "tries", "x", "y"}));
  ASSERT_TRUE(dlg_set_list_selection(w, DCI_VARIABLES, 2));
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(DCI_VARIABLES, LBN_SELCHANGE),
               static_cast<LPARAM>(GetDlgItem(w, DCI_VARIABLES).v));
  char value[64] = {};
  GetDlgItemTextA(w, DCI_VALUE, value, sizeof value);
  EXPECT_STREQ(value, "5");

  // The height a resize adds is split between the lists, the odd pixel
  // kept for the next one.
  const RECT functions = dlg_get_item_rect(w, DCI_FUNCTIONS), variables = dlg_get_item_rect(w, DCI_VARIABLES);
  const RECT open = dlg_get_item_rect(w, DCI_OPEN);
  RECT frame{};
  GetWindowRect(w, &frame);
  auto grow = [&](int dw, int dh) {
    GetWindowRect(w, &frame);
    SetWindowPos(w, HWND{}, 0, 0, frame.right - frame.left + dw, frame.bottom - frame.top + dh,
                 SWP_NOMOVE | SWP_NOZORDER);
  };
  grow(30, 21);
  EXPECT_EQ(dlg_get_item_rect(w, DCI_FUNCTIONS).bottom, functions.bottom + 10);
  EXPECT_EQ(dlg_get_item_rect(w, DCI_FUNCTIONS).right, functions.right + 30);
  EXPECT_EQ(dlg_get_item_rect(w, DCI_VARIABLES).top, variables.top + 10);
  EXPECT_EQ(dlg_get_item_rect(w, DCI_VARIABLES).bottom, variables.bottom + 20);
  EXPECT_EQ(dlg_get_item_rect(w, DCI_OPEN).top, open.top + 21);
  grow(0, 1);
  EXPECT_EQ(dlg_get_item_rect(w, DCI_FUNCTIONS).bottom, functions.bottom + 11);
  EXPECT_EQ(dlg_get_item_rect(w, DCI_VARIABLES).bottom, variables.bottom + 22);
  dlg_close_modeless(w, IDCANCEL, 1);

  // A calculation attached to another icon.
  code(intro, "x := 1");
  w = dlg_open_modeless(DLGCALC_PROPERTIES_DIALOG, static_cast<int32_t>(intro), &at, 0);
  ASSERT_TRUE(w);
  GetWindowTextA(w, caption, sizeof caption);
  EXPECT_STREQ(caption, "Properties: Calculation");
  // It opens at the size the last one was left at, its items laid out for it.
  EXPECT_EQ(dlg_get_item_rect(w, DCI_FUNCTIONS).right, functions.right + 30);
  EXPECT_EQ(dlg_get_item_rect(w, DCI_FUNCTIONS).bottom, functions.bottom + 11);
  EXPECT_EQ(dlg_get_item_rect(w, DCI_VARIABLES).bottom, variables.bottom + 22);
  EXPECT_EQ(dlg_get_item_rect(w, DCI_OPEN).top, open.top + 22);
  EXPECT_TRUE(entries(w, DCI_FUNCTIONS).empty());
  dlg_close_modeless(w, IDCANCEL, 1);
}

TEST(DlgCalcValue, ValuesAreShownAsTheVariableDialogsShowThem) {
  struct Row {
    std::string text;
    std::string shown;
  };
  const Row rows[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c\rd\te", "\"a\\\"b\\\\c\\rd\\te\""},
      {std::string(1030, 'q'), "\"" + std::string(1023, 'q') + "\""},
  };
  for (const Row& r : rows) {
    ExprValue v{};
    ev_set_string(&v, r.text.c_str());
    EXPECT_EQ(dlgcalc_value_text(&v), r.shown) << r.text.substr(0, 20);
    ev_free_value(&v);
  }
  ExprValue n{};
  ev_set_kind_word(VK_INTEGER, 42, &n);
  EXPECT_EQ(dlgcalc_value_text(&n), "42");
}

}  // namespace
