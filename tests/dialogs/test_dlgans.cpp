// The Response Type dialog and the Response properties dialog over a real
// piece: type changes through either dialog and what they reset, the
// batch of pasted responses, a conversion that cannot finish, the Branch
// list, the layout per type, printing, the presentation answer and the
// cursor's use given back on Cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_piece_test.h"
#include "dialogs/dlgans.h"
#include "dialogs/dlgexpr.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgnode.h"
#include "dialogs/dlgprint.h"
#include "dialogs/dlgprop.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "display/cursfile.h"
#include "expr/expr_piece_util.h"
#include "frame/str.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/custtab.h"
#include "shell/maputil.h"
#include "shell/pending.h"
#include "shell/wind_a.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/tag.h"
#include "store/title.h"
#include "win/controls.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using namespace win;

// A Conditional response keeps its condition under this tag. The conversion tests also put it on
// responses of other types, as a block that a type change has to remove.
constexpr int16_t kCondition = 1011;
constexpr int16_t kActiveIf = 1008;
// The text entry page stores its word count under this same tag, so a few tests below use 1035
// directly. Where the tests store the string "page" here, only the block's presence matters and
// its text is not read.
constexpr int16_t kTypeBlock = 1035;  // one of a type page's blocks
// A flag on the response that narrows the Branch list for two types: with it set, a Hot Spot or
// Hot Object is no longer offered branch 2, while a Target Area still is.
constexpr IconAttrKey kInArea = ans_bits(11, 5, 5);

// The two tests that pair every type with every other walk this list twice and skip equal pairs,
// which gives 11 * 10 = 110 conversions each.
const int16_t kTypes[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// The Response Type dialog run modally as the author would use it: the
// items clicked in order once it is up, and after each radio click what
// the response's type and the radio buttons show.
struct TypeRun {
  // Items to click, in order. They must include one that ends the dialog, such as IDOK or
  // IDCANCEL, because the modal run has no other scripted way out.
  std::vector<int> clicks;
  struct Seen {
    int16_t type;
    bool checked, others_clear;
  };
  // One entry for each radio click the dialog reported, so a size of 1 shows that a single
  // scripted click was handled once.
  std::vector<Seen> seen;
  int16_t type_at_open = 0;
  bool checked_at_open = false;
  // Right after OK was asked: whether it may act, the type, Perpetual,
  // the branch, and whether the radio of the type at open is checked.
  struct AfterOk {
    // Starts at -1 so that an OK that was not asked about differs from one that was refused, which
    // leaves 0.
    int32_t may = -1;
    int16_t type = 0, perpetual = 0, branch = 0;
    bool open_checked = false;
  } after_ok;
};
// The dialog handler is a plain function without a context argument, so the script reaches it
// through this pointer. It must be set before the modal run starts, since the handler uses it
// without a null test.
TypeRun* g_run = nullptr;

// Wraps the real handler: the real one runs first, so everything recorded here is the state after
// the dialog acted on the event, and its answer is passed on unchanged.
int32_t scripted_type_dialog(int event, DialogEvent* e) {
  const int32_t answer = dlgans_type_dialog_event(event, e);
  // The dialog's parameter is the response's icon id, as given to dlg_run_modal.
  const IconId icon = static_cast<IconId>(dlg_get_param(e->window));
  if (event == DLGE_OPENED) {
    g_run->type_at_open = nd_icon_subtype(icon);
    g_run->checked_at_open = dlg_button_checked(e->window, dlgans_type_radio(g_run->type_at_open));
    // The clicks are posted, not sent, so they wait in the queue until the opening event is over
    // and are then handled one after another. Sent from here, IDOK would arrive while the dialog
    // was still opening.
    for (int item : g_run->clicks) PostMessageA(GetDlgItem(e->window, item), BM_CLICK, 0, 0);
  }
  // The real handler has already run, so a conversion is finished or put back by now. A second OK
  // in the same run would overwrite this record.
  if (event == DLGE_MAY_ACT && e->item == IDOK)
    g_run->after_ok = {answer, nd_icon_subtype(icon), nd_get_attr(icon, ANS_PERPETUAL),
                       nd_get_attr(icon, ANS_BRANCHING),
                       dlg_button_checked(e->window, dlgans_type_radio(g_run->type_at_open))};
  // The type radios are the even items from 6 to 26, that is (26 - 6) / 2 + 1 = 11 buttons, one
  // for each entry of kTypes.
  if (event == DLGE_COMMAND && e->notify == 2 && e->item >= 6 && e->item <= 26 && e->item % 2 == 0) {
    bool clear = true;
    // Looks at the ten other radios, since a stored type that is right says nothing about an old
    // button that stayed checked.
    for (int item = 6; item <= 26; item += 2)
      if (item != e->item && dlg_button_checked(e->window, item)) clear = false;
    // The type is read here while the dialog is still up and before OK, which is how the tests
    // show that the click itself stores it.
    g_run->seen.push_back({nd_icon_subtype(icon), dlg_button_checked(e->window, e->item), clear});
  }
  return answer;
}

// Gives each test an interaction under the piece's root to hang responses on, and helpers that
// work the dialogs through window messages.
struct DlgAns : dialog_test::DialogPieceTest {
  IconId interaction = 0;

  void SetUp() override {
    dialog_test::DialogPieceTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this test
    // the code below would go on with a piece that was not built.
    if (HasFatalFailure()) return;
    // The title matters: the menu page test expects to read "Ask" as the name of the menu.
    interaction = add(root, ND_INTERACTION, "Ask");
    // Lines printed earlier would otherwise show up in the printing tests, one of which compares
    // the whole list.
    prn_lines_clear();
  }
  // Several tests end with a dialog still open. Those are closed first, while the piece and the
  // window list still exist, and the base fixture is taken down last.
  void TearDown() override {
    // The inner loop ends when no window of the kind is left, so it relies on the close taking the
    // window off the list.
    for (int kind : {DLGANS_DIALOG, DLGANS_TYPE_DIALOG})
      while (HWND w = wl_first_window_of_kind(kind)) dlg_close_modeless(w, IDCANCEL, 0);
    // The converter is global and the test that sets it does not put it back, so a failing one
    // would otherwise carry over into the next test.
    dlgans_set_converter(nullptr);
    dlgans_clear_batch();
    DialogPieceTest::TearDown();
  }

  // Links the new icon after the existing children: with three in the list it goes in at position
  // 4. Responses therefore stand in the order a test creates them, which the batch tests depend
  // on.
  IconId add(IconId parent, int16_t type, const std::string& title) {
    const IconId icon = nd_create_icon(1, type, title.c_str(), 0);
    nd_link_at(icon, parent, ND_LIST_MAIN, nd_child_list_count(parent, ND_LIST_MAIN) + 1);
    return icon;
  }
  // Makes a map icon whose subtype is the response type. Without a parent it goes to the fixture's
  // interaction. The attributes are reset first and the type is set last, so what the type itself
  // sets is not wiped.
  IconId response(int16_t type, IconId on = 0, const std::string& title = "r") {
    const IconId r = add(on ? on : interaction, ND_MAP, title);
    ans_reset_response_attrs(r, 0);
    ans_set_type(r, type);
    return r;
  }
  // Compiles the text for this icon and stores the resulting code as a block. The assertion ends
  // this helper alone: if the text does not compile, the calling test carries on with no block
  // stored.
  void put_expr(IconId icon, int16_t tag, const char* text) {
    HGLOBAL code{};
    ASSERT_EQ(dlg_check_expr_text(icon, text, &code, nullptr, 0, nullptr, nullptr, nullptr, 0), 0) << text;
    // The length is narrowed to 16 bits, so the compiled code has to stay under 65536 bytes.
    nd_put_hand(icon, tag, code, static_cast<uint16_t>(mem_get_size(code)));
    mem_free(code);
  }
  static bool has_block(IconId icon, int16_t tag) {
    uint32_t n = 0;
    const uint8_t* p = nd_data_ptr(icon, &n);
    // An icon without data has a null pointer here and counts as not having the block.
    return p && tag_find(p, n, tag);
  }
  static std::string title_of(IconId icon) {
    char t[ND_TITLE_MAX + 1] = "";
    title_get(icon, t, sizeof t);
    return t;
  }
  // A copy of all the icon's data, so that comparing two of them shows a block that was lost,
  // added or altered without naming its tag. The copy stays valid when the store later changes the
  // icon.
  static std::vector<uint8_t> data_bytes(IconId icon) {
    uint32_t n = 0;
    const uint8_t* p = nd_data_ptr(icon, &n);
    return std::vector<uint8_t>(p, p + n);
  }
  static HWND open(int dialog, IconId icon) {
    const POINT at{100, 80};
    return dlg_open_modeless(dialog, static_cast<int32_t>(icon), &at, 0);
  }
  // The message is sent, so the click is fully handled on return and the test can check the result
  // on its next line.
  static void click(HWND w, int item) { SendMessageA(GetDlgItem(w, item), BM_CLICK, 0, 0); }
  // Runs the type dialog on a response, clicking the items; its result.
  int run_type_dialog(IconId icon, std::vector<int> clicks, TypeRun* run = nullptr) {
    TypeRun local;
    // The caller's record is used when there is one; otherwise a local one, which lives just as
    // long as the modal run needs it.
    g_run = run ? run : &local;
    // Replaces clicks already in the caller's record.
    g_run->clicks = std::move(clicks);
    dlg_set_handler(DLGANS_TYPE_DIALOG, scripted_type_dialog);
    SetActiveWindow(main);
    // Returns the item that ended the dialog, IDOK or IDCANCEL. The close box gives 0, which the
    // Cancel test checks.
    const int result = dlg_run_modal(DLGANS_TYPE_DIALOG, static_cast<int32_t>(icon), nullptr, 0);
    // The real handler goes back before the pointer is cleared, so the wrapper is not left
    // installed with no record to write to.
    dlg_set_handler(DLGANS_TYPE_DIALOG, dlgans_type_dialog_event);
    g_run = nullptr;
    return result;
  }
  // Picks the entry of a value in a list as the author would.
  static void choose(HWND w, int item, int32_t value) {
    ASSERT_TRUE(dlg_select_list_data(w, item, value)) << item << " " << value;
    // Windows sends no CBN_SELCHANGE when a program changes a combo box's selection, so the
    // notification is sent by hand. Without it the dialog would show the new entry but not act on
    // it.
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item), CBN_SELCHANGE),
                 static_cast<LPARAM>(GetDlgItem(w, item).v));
  }
  static std::vector<int32_t> list_values(HWND w, int item) {
    // List positions start at 1. The values come back in the order shown, which need not be
    // numeric.
    std::vector<int32_t> v;
    for (int i = 1; i <= dlg_list_count(w, item); ++i) v.push_back(dlg_get_list_data(w, item, i));
    return v;
  }
  static std::string text_of(HWND w, int item) {
    char s[512] = "";
    dlg_get_item_text(w, item, s, sizeof s);
    return s;
  }
  // Gives a response the blocks a type change must take away, a title and
  // the settings the new type may reset.
  void dress(IconId r) {
    // The condition and the page block are put on whatever the type is, so each conversion has
    // both to remove.
    put_expr(r, kCondition, "1 = 1");
    nd_put_str(r, kTypeBlock, "page");
    // Branch 2 and Perpetual 1 are picked to be visible when reset: a limit type turns them into 1
    // and 0, while a Hot Spot leaves both alone.
    nd_set_attr(r, ANS_BRANCHING, 2);
    nd_set_attr(r, ANS_PERPETUAL, 1);
    // An empty title shows the rule for leaving Conditional, which gives "Untitled"; the other
    // types keep it empty.
    nd_set_title(r, "");
  }
};

// What a change from one type to another must leave, whichever dialog made it.
void expect_converted(IconId r, int16_t from, int16_t to, const std::string& title) {
  SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
  EXPECT_EQ(nd_icon_subtype(r), to);
  uint32_t n = 0;
  const uint8_t* p = nd_data_ptr(r, &n);
  EXPECT_FALSE(p && tag_find(p, n, kCondition)) << "the old type's condition goes";
  EXPECT_FALSE(p && tag_find(p, n, kTypeBlock)) << "the old type's page blocks go";
  const bool limit = to == ANS_TIME_LIMIT || to == ANS_TRIES_LIMIT;
  // Wider than the limit types: Text Entry and Keypress lose Perpetual too, but keep the branch.
  const bool no_perpetual = limit || to == ANS_TEXT_ENTRY || to == ANS_KEYPRESS;
  EXPECT_EQ(nd_get_attr(r, ANS_BRANCHING), limit ? 1 : 2);
  EXPECT_EQ(nd_get_attr(r, ANS_PERPETUAL), no_perpetual ? 0 : 1);
  EXPECT_EQ(title, from == ANS_CONDITIONAL ? "Untitled" : "") << "an empty title leaving Conditional";
}

// Covers all ordered pairs of types, each on a fresh response, so one conversion cannot hide what
// another left behind.
TEST_F(DlgAns, EveryTypeChangeThroughTheTypeDialogResetsWhatTheNewTypeNeeds) {
  for (int16_t from : kTypes)
    for (int16_t to : kTypes) {
      if (from == to) continue;
      const IconId r = response(from);
      dress(r);
      TypeRun run;
      EXPECT_EQ(run_type_dialog(r, {dlgans_type_radio(to), IDOK}, &run), IDOK);
      EXPECT_EQ(run.type_at_open, from);
      EXPECT_TRUE(run.checked_at_open);
      // The click stores the type at once; OK converts.
      ASSERT_EQ(run.seen.size(), 1u);
      EXPECT_EQ(run.seen[0].type, to);
      EXPECT_TRUE(run.seen[0].checked);
      EXPECT_TRUE(run.seen[0].others_clear);
      expect_converted(r, from, to, title_of(r));
      // Takes the response out of the interaction, so the next pair starts with an empty list.
      nd_unlink_icon(r);
    }
  // Checked once after all the pairs: a single message in any of the conversions fails it.
  EXPECT_TRUE(test::message_boxes().empty());
}

// Here picking the entry converts at once, so the result is checked while the dialog is open and
// OK has merely to keep it.
TEST_F(DlgAns, EveryTypeChangeThroughTheTypeListResetsTheSame) {
  for (int16_t from : kTypes)
    for (int16_t to : kTypes) {
      if (from == to) continue;
      const IconId r = response(from);
      dress(r);
      HWND w = open(DLGANS_DIALOG, r);
      ASSERT_TRUE(w);
      EXPECT_EQ(dlg_selected_list_data(w, DAI_TYPE_LIST), from);
      choose(w, DAI_TYPE_LIST, to);
      expect_converted(r, from, to, title_of(r));
      EXPECT_EQ(dlg_selected_list_data(w, DAI_TYPE_LIST), to);
      // The Branch list must follow the reset as well: after a change to Time Limit it has to show
      // 1, not the 2 the response had when the dialog opened.
      EXPECT_EQ(dlg_selected_list_data(w, DAI_BRANCH), nd_get_attr(r, ANS_BRANCHING));
      click(w, IDOK);
      EXPECT_FALSE(IsWindow(w));
      EXPECT_EQ(nd_icon_subtype(r), to) << "OK keeps the change";
      nd_unlink_icon(r);
    }
}

TEST_F(DlgAns, CancelAndTheCloseBoxPutTheResponseBackWhole) {
  const IconId r = response(ANS_CONDITIONAL);
  dress(r);
  // Taken after dress, so the snapshot holds the condition and the page block that the conversion
  // deletes.
  const std::vector<uint8_t> before = data_bytes(r);
  // Properties dialog: a type change then Cancel.
  HWND w = open(DLGANS_DIALOG, r);
  choose(w, DAI_TYPE_LIST, ANS_HOT_SPOT);
  // Shows that the change reached the store. Without this, the checks after Cancel would also pass
  // if choosing had done nothing.
  ASSERT_EQ(nd_icon_subtype(r), ANS_HOT_SPOT);
  click(w, IDCANCEL);
  EXPECT_EQ(nd_icon_subtype(r), ANS_CONDITIONAL);
  EXPECT_EQ(data_bytes(r), before) << "the deleted condition and page block come back";
  // Type dialog: a click, then the close box ends it as Cancel with
  // result 0.
  struct Closer {
    static int32_t handler(int event, DialogEvent* e) {
      const int32_t answer = scripted_type_dialog(event, e);
      // The wrapper has already posted its clicks, so the close request queues behind them: the
      // radio click is handled first and then undone by the closing.
      if (event == DLGE_OPENED) PostMessageA(e->window, WM_CLOSE, 0, 0);
      return answer;
    }
  };
  TypeRun run;
  // The record is filled in by hand because run_type_dialog would install its own handler in place
  // of Closer's.
  run.clicks = {dlgans_type_radio(ANS_BUTTON_RESPONSE)};
  g_run = &run;
  dlg_set_handler(DLGANS_TYPE_DIALOG, Closer::handler);
  SetActiveWindow(main);
  // The result is 0, not IDCANCEL, yet the response must be put back just as Cancel does it.
  EXPECT_EQ(dlg_run_modal(DLGANS_TYPE_DIALOG, static_cast<int32_t>(r), nullptr, 0), 0);
  dlg_set_handler(DLGANS_TYPE_DIALOG, dlgans_type_dialog_event);
  g_run = nullptr;
  ASSERT_EQ(run.seen.size(), 1u);
  EXPECT_EQ(run.seen[0].type, ANS_BUTTON_RESPONSE);
  EXPECT_EQ(nd_icon_subtype(r), ANS_CONDITIONAL);
  EXPECT_EQ(data_bytes(r), before);
}

// The interaction holds before, a, b, hot, c, after in that order. A batch is named by its first
// and last response, here a and c, and takes in what stands between them.
TEST_F(DlgAns, OkConvertsEachPastedResponseWithinTheInteractionOnly) {
  const IconId before = response(ANS_KEYPRESS, 0, "before");
  const IconId a = response(ANS_BUTTON_RESPONSE, 0, "a");
  const IconId b = response(ANS_BUTTON_RESPONSE, 0, "b");
  const IconId hot = response(ANS_HOT_SPOT, 0, "hot");
  const IconId c = response(ANS_BUTTON_RESPONSE, 0, "c");
  const IconId after = response(ANS_KEYPRESS, 0, "after");
  for (IconId r : {a, b, hot, c}) nd_put_str(r, kTypeBlock, "page");
  // A batch the dialog's response is not in converts none of its others.
  dlgans_set_batch(a, c);
  // This response stands after c, outside the batch, so the dialog converts it alone.
  EXPECT_EQ(run_type_dialog(after, {dlgans_type_radio(ANS_EVENT), IDOK}), IDOK);
  EXPECT_EQ(nd_icon_subtype(a), ANS_BUTTON_RESPONSE);
  EXPECT_EQ(nd_icon_subtype(after), ANS_EVENT);
  // Sets the subtype directly so that this response is a Keypress again and can show, further
  // down, that the walk stops at c.
  nd_set_subtype(after, ANS_KEYPRESS);
  // The paste runs the dialog on its last response: the ones before it in
  // the batch take the type too, except one that has it already, which
  // keeps its settings.
  dlgans_set_batch(a, c);
  EXPECT_EQ(run_type_dialog(c, {dlgans_type_radio(ANS_HOT_SPOT), IDOK}), IDOK);
  for (IconId r : {a, b, c}) {
    EXPECT_EQ(nd_icon_subtype(r), ANS_HOT_SPOT) << title_of(r);
    EXPECT_FALSE(has_block(r, kTypeBlock)) << title_of(r);
  }
  EXPECT_EQ(nd_icon_subtype(hot), ANS_HOT_SPOT);
  EXPECT_TRUE(has_block(hot, kTypeBlock)) << "a response of the chosen type is not converted again";
  EXPECT_EQ(nd_icon_subtype(before), ANS_KEYPRESS);
  EXPECT_EQ(nd_icon_subtype(after), ANS_KEYPRESS) << "the walk stops at the last pasted one";
  EXPECT_FALSE(dlgans_batch_active()) << "OK clears the batch";
  // OK on the type it opened with keeps the response's settings.
  const IconId kept = response(ANS_TARGET_AREA, 0, "kept");
  // A block that any conversion would delete, so its survival shows that OK without a type change
  // converted nothing.
  nd_put_str(kept, kTypeBlock, "page");
  dlgans_set_batch(kept, kept);
  EXPECT_EQ(run_type_dialog(kept, {IDOK}), IDOK);
  EXPECT_TRUE(has_block(kept, kTypeBlock));

  // The last pasted one has gone from the list (moved to another
  // interaction): the walk ends with this list and never enters the other.
  const IconId other = add(root, ND_INTERACTION, "Other");
  const IconId x = response(ANS_KEYPRESS, 0, "x");
  const IconId y = response(ANS_KEYPRESS, 0, "y");
  const IconId gone = response(ANS_KEYPRESS, other, "gone");
  const IconId stranger = response(ANS_KEYPRESS, other, "stranger");
  // The batch's end now lies in another interaction. From x the walk reaches y, finds the end of
  // this list and stops, so y is converted although the last response was not met.
  dlgans_set_batch(x, gone);
  EXPECT_EQ(run_type_dialog(x, {dlgans_type_radio(ANS_EVENT), IDOK}), IDOK);
  EXPECT_EQ(nd_icon_subtype(x), ANS_EVENT);
  EXPECT_EQ(nd_icon_subtype(y), ANS_EVENT);
  EXPECT_EQ(nd_icon_subtype(gone), ANS_KEYPRESS);
  EXPECT_EQ(nd_icon_subtype(stranger), ANS_KEYPRESS);
}

// A conversion that leaves the old type's blocks behind, as the store's
// does when a block cannot be deleted: the type changes, one block goes.
int half_convert(IconId icon, int16_t type) {
  // Changes the type and removes the condition but leaves the page block. Returning 0 reports
  // failure, and the dialog then has to undo both changes.
  nd_set_subtype(icon, type);
  nd_delete_block(icon, kCondition);
  return 0;
}
// Counts converter calls and has to be zeroed before a run. The presentation test borrows it to
// carry an answer out of a callback.
int g_converted = 0;
// Converts the first two responses whole, then fails like the above.
int fail_third(IconId icon, int16_t type) {
  // The count goes up before the comparison: calls 1 and 2 convert properly, call 3 and later ones
  // fail halfway.
  return ++g_converted <= 2 ? ans_set_type(icon, type) : half_convert(icon, type);
}

TEST_F(DlgAns, AConversionThatCannotFinishPutsTheResponseBack) {
  const IconId r = response(ANS_BUTTON_RESPONSE);
  put_expr(r, kCondition, "1 = 1");
  nd_put_str(r, kTypeBlock, "page");
  const std::vector<uint8_t> before = data_bytes(r);
  // Installed after the snapshot, so the dialog's conversions from here on fail while the bytes to
  // compare with are intact.
  dlgans_set_converter(half_convert);
  // Through the type list: the old type stays selected, message 9 tells.
  HWND w = open(DLGANS_DIALOG, r);
  choose(w, DAI_TYPE_LIST, ANS_HOT_SPOT);
  EXPECT_EQ(nd_icon_subtype(r), ANS_BUTTON_RESPONSE);
  // The converter has deleted the condition by now, so equal bytes mean that the dialog restored
  // it, not just the type.
  EXPECT_EQ(data_bytes(r), before) << "no half-converted response";
  EXPECT_EQ(dlg_selected_list_data(w, DAI_TYPE_LIST), ANS_BUTTON_RESPONSE);
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find("save your changes"), std::string::npos);
  click(w, IDCANCEL);
  // Through the type dialog: OK refuses, the dialog stays with the old type.
  test::clear_message_boxes();
  // Time Limit also sets the branch and clears Perpetual: both come back.
  nd_set_attr(r, ANS_PERPETUAL, 1);
  nd_set_attr(r, ANS_BRANCHING, 2);
  TypeRun run;
  // IDCANCEL follows because the refused OK leaves the dialog running; without it nothing would
  // end the modal loop.
  EXPECT_EQ(run_type_dialog(r, {dlgans_type_radio(ANS_TIME_LIMIT), IDOK, IDCANCEL}, &run), IDCANCEL)
      << "OK was refused";
  ASSERT_EQ(run.seen.size(), 1u);
  EXPECT_EQ(run.seen[0].type, ANS_TIME_LIMIT);
  // These values were recorded right after the refused OK, before Cancel ran, so they show that
  // the refusal itself restored the response.
  EXPECT_EQ(run.after_ok.may, 0);
  EXPECT_EQ(run.after_ok.type, ANS_BUTTON_RESPONSE);
  EXPECT_EQ(run.after_ok.perpetual, 1);
  EXPECT_EQ(run.after_ok.branch, 2);
  EXPECT_TRUE(run.after_ok.open_checked) << "the old type is selected again";
  EXPECT_EQ(nd_icon_subtype(r), ANS_BUTTON_RESPONSE);
  // The snapshot is older than the Perpetual and branch settings made above, so those must not
  // alter these bytes. That is why the two are checked separately through after_ok.
  EXPECT_EQ(data_bytes(r), before);
  EXPECT_EQ(test::message_boxes().size(), 1u);

  // In a batch, those before the failing one stay converted, each whole.
  test::clear_message_boxes();
  const IconId a = response(ANS_BUTTON_RESPONSE, 0, "a");
  const IconId b = response(ANS_BUTTON_RESPONSE, 0, "b");
  const IconId c = response(ANS_BUTTON_RESPONSE, 0, "c");
  const IconId d = response(ANS_BUTTON_RESPONSE, 0, "d");
  for (IconId i : {a, b, c, d}) nd_put_str(i, kTypeBlock, "page");
  // The third response gets both blocks: the halfway conversion deletes the condition and leaves
  // the other, so putting it back has real work to do.
  put_expr(c, kCondition, "2 = 2");
  const std::vector<uint8_t> c_before = data_bytes(c);
  g_converted = 0;
  dlgans_set_converter(fail_third);
  dlgans_set_batch(a, d);
  // The dialog's own response a is converted, then b, and c fails. OK still ends the dialog,
  // because the failure came after its own response was done.
  EXPECT_EQ(run_type_dialog(a, {dlgans_type_radio(ANS_TARGET_AREA), IDOK}), IDOK);
  for (IconId i : {a, b}) {
    EXPECT_EQ(nd_icon_subtype(i), ANS_TARGET_AREA) << title_of(i);
    EXPECT_FALSE(has_block(i, kTypeBlock)) << title_of(i);
  }
  EXPECT_EQ(nd_icon_subtype(c), ANS_BUTTON_RESPONSE);
  EXPECT_EQ(data_bytes(c), c_before);
  EXPECT_EQ(nd_icon_subtype(d), ANS_BUTTON_RESPONSE) << "the batch stops at the failing one";
  EXPECT_EQ(test::message_boxes().size(), 1u);
}

// A type change has to store the open fields first, so a score that does not compile blocks it and
// leaves the type, the list and the stored score as they were.
TEST_F(DlgAns, ATypeChangeIsRefusedByAFaultyField) {
  const IconId r = response(ANS_HOT_SPOT);
  HWND w = open(DLGANS_DIALOG, r);
  // The score is on page 2, and the assertion below makes sure that it is really showing before
  // text is typed into it.
  dlg_show_page(w, 2, dlg_current_page(w));
  ASSERT_TRUE(dlg_item_visible(w, DAI_SCORE));
  dlg_set_item_text(w, DAI_SCORE, "3 +");
  choose(w, DAI_TYPE_LIST, ANS_KEYPRESS);
  EXPECT_EQ(nd_icon_subtype(r), ANS_HOT_SPOT);
  EXPECT_EQ(dlg_selected_list_data(w, DAI_TYPE_LIST), ANS_HOT_SPOT);
  EXPECT_EQ(nd_get_len(r, 1056), 0);
  // Corrected, the change goes through and the score is kept.
  dlg_set_item_text(w, DAI_SCORE, "3 + 4");
  choose(w, DAI_TYPE_LIST, ANS_KEYPRESS);
  EXPECT_EQ(nd_icon_subtype(r), ANS_KEYPRESS);
  // The dialog is still open and OK was not clicked, so it was the type change that stored the
  // score.
  EXPECT_GT(nd_get_len(r, 1056), 0);
}

// Value 3 is offered with Perpetual on, and 2 is withheld from a Hot Spot or Hot Object with the
// area flag. A stored branch that is not on offer becomes 0: a Button without Perpetual holding 3
// is offered 0, 2, 1 and opens at 0.
TEST_F(DlgAns, TheBranchListOffersWhatTheResponseCanTake) {
  struct Case {
    int16_t type;
    bool perpetual, in_area;
    int branch;
    // The values in the order the list shows them, so 2 comes before 1.
    std::vector<int32_t> offered;
    int selected;
  };
  const std::vector<Case> cases = {
      {ANS_BUTTON_RESPONSE, false, false, 3, {0, 2, 1}, 0},
      {ANS_BUTTON_RESPONSE, true, false, 3, {0, 2, 1, 3}, 3},
      {ANS_HOT_SPOT, false, true, 2, {0, 1}, 0},
      {ANS_HOT_SPOT, true, false, 2, {0, 2, 1, 3}, 2},
      {ANS_HOT_OBJECT, true, true, 1, {0, 1, 3}, 1},
      {ANS_TARGET_AREA, false, true, 2, {0, 2, 1}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + " perpetual " + std::to_string(k.perpetual) + " in area " +
                 std::to_string(k.in_area));
    const IconId r = response(k.type);
    nd_set_attr(r, ANS_PERPETUAL, k.perpetual);
    nd_set_attr(r, kInArea, k.in_area);
    nd_set_attr(r, ANS_BRANCHING, k.branch);
    HWND w = open(DLGANS_DIALOG, r);
    ASSERT_TRUE(w);
    EXPECT_EQ(list_values(w, DAI_BRANCH), k.offered);
    EXPECT_EQ(dlg_selected_list_data(w, DAI_BRANCH), k.selected);
    // The correction is written to the response while opening, not just shown in the list.
    EXPECT_EQ(nd_get_attr(r, ANS_BRANCHING), k.selected);
    click(w, IDCANCEL);
  }
  // Turning Perpetual off while Return is chosen falls back to Try Again.
  const IconId r = response(ANS_BUTTON_RESPONSE);
  nd_set_attr(r, ANS_PERPETUAL, 1);
  nd_set_attr(r, ANS_BRANCHING, 3);
  HWND w = open(DLGANS_DIALOG, r);
  dlg_show_page(w, 2, dlg_current_page(w));
  // Taking away Perpetual removes 3 from the list, and the response's 3 becomes 0 at once.
  click(w, DAI_PERPETUAL);
  EXPECT_EQ(nd_get_attr(r, ANS_PERPETUAL), 0);
  EXPECT_EQ(list_values(w, DAI_BRANCH), (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(nd_get_attr(r, ANS_BRANCHING), 0);
  // Perpetual on again brings 3 back as an offer, which the test then picks like any other entry.
  click(w, DAI_PERPETUAL);
  EXPECT_EQ(list_values(w, DAI_BRANCH), (std::vector<int32_t>{0, 2, 1, 3}));
  choose(w, DAI_BRANCH, 3);
  EXPECT_EQ(nd_get_attr(r, ANS_BRANCHING), 3);
}

// One dialog stays open while the type list is taken through all eleven types, so each layout is
// also reached from the one before it.
TEST_F(DlgAns, TheLayoutFollowsTheType) {
  struct Case {
    int16_t type;
    bool buttons, perpetual, active_if;
    // The kind and key expected in the table entry of item 4, the title. Conditional turns it into
    // an expression field keyed by the condition's tag; a key of 0 is expected where no other
    // field is tied to the title.
    int title_kind, mirror;
  };
  const Case cases[] = {
      {ANS_TEXT_ENTRY, false, false, false, DIK_TITLE, 118},
      {ANS_HOT_SPOT, false, true, true, DIK_TITLE, 0},
      {ANS_TARGET_AREA, false, true, true, DIK_TITLE, 0},
      {ANS_MENU, false, true, true, DIK_TITLE, 79},
      {ANS_KEYPRESS, false, false, true, DIK_TITLE, 74},
      {ANS_BUTTON_RESPONSE, true, true, true, DIK_TITLE, 63},
      {ANS_CONDITIONAL, false, true, false, DIK_EXPRESSION, kCondition},
      {ANS_TIME_LIMIT, false, false, true, DIK_TITLE, 0},
      {ANS_TRIES_LIMIT, false, false, false, DIK_TITLE, 0},
      {ANS_HOT_OBJECT, false, true, true, DIK_TITLE, 0},
      {ANS_EVENT, false, true, true, DIK_TITLE, 0},
  };
  const IconId r = response(ANS_HOT_SPOT);
  // Gives the field something to show, so that an empty text for a type without it means that the
  // dialog blanked it.
  put_expr(r, kActiveIf, "1 = 1");
  HWND w = open(DLGANS_DIALOG, r);
  ASSERT_TRUE(w);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    choose(w, DAI_TYPE_LIST, k.type);
    ASSERT_EQ(nd_icon_subtype(r), k.type);
    // Hidden items lie at negative coordinates.
    EXPECT_EQ(dlg_get_item_rect(w, DAI_BUTTONS).left >= 0, k.buttons);
    EXPECT_EQ(dlg_item_enabled(w, DAI_BUTTONS), k.buttons);
    EXPECT_EQ(dlg_item_enabled(w, DPI_PICTURE), k.buttons);
    EXPECT_EQ(dlg_item_enabled(w, DAI_PERPETUAL), k.perpetual);
    // A disabled Perpetual must also be unchecked, or the page would show a setting that the type
    // cannot have.
    if (!k.perpetual) {
      EXPECT_FALSE(dlg_button_checked(w, DAI_PERPETUAL));
    }
    EXPECT_EQ(dlg_item_enabled(w, DAI_ACTIVE_IF), k.active_if);
    if (!k.active_if) {
      EXPECT_EQ(text_of(w, DAI_ACTIVE_IF), "");
    }
    // Looked up again after each change, because the entry's kind and key depend on the type now
    // selected.
    const DialogItemEntry* title = dlgitm_find(static_cast<const DialogItemEntry*>(dlg_get_item_table(w)), 4);
    ASSERT_TRUE(title);
    // The entries are packed: read by value.
    const int kind = title->kind;
    const int32_t key = title->key;
    EXPECT_EQ(kind, k.title_kind);
    EXPECT_EQ(key, k.mirror);
    // The type page is labelled with the type's name.
    const TabControl* tabs = custtab_record(GetDlgItem(w, DLG_TAB_ITEM));
    ASSERT_TRUE(tabs);
    char name[64] = "";
    // The type names are string resources at 1328 plus the type, so type 2 reads string 1330 and
    // type 12 string 1340.
    str_load_resource(name, sizeof name, 1328 + k.type, 0);
    EXPECT_STREQ(tabs->tabs[0].label, name);
  }
}

TEST_F(DlgAns, PrintingAResponseGivesItsHeadingAndSettings) {
  const IconId r = response(ANS_HOT_SPOT);
  title_rename_icon(r, "Left door");
  nd_set_attr(r, ANS_PERPETUAL, 1);
  nd_set_attr(r, ANS_JUDGE, 1);
  nd_set_attr(r, ANS_BRANCHING, 1);
  nd_set_attr(r, 7, 3);
  put_expr(r, kActiveIf, "1 = 1");
  put_expr(r, 1056, "5");
  // Printing needs no dialog window: the event carries an empty handle, and the icon id in it
  // tells which response to print.
  DialogEvent e = dlg_make_event(DLGANS_DIALOG, HWND{}, static_cast<int32_t>(r));
  // This event makes the handler put the item table in e.data, so it must come before
  // dlg_print_icon, which walks that table.
  dlg_dispatch_event(DLGE_PRINT_TABLE, &e);
  ASSERT_TRUE(e.data);
  dlg_print_icon(&e, e.data);
  const std::string in(15, ' ');
  // Compares the complete output, so the order counts too, and so do lines for empty fields such
  // as the key, printed as "".
  EXPECT_EQ(prn_lines(), (std::vector<std::string>{
                             "Hot Spot Response Options", in + "Title: \"Left door\"", in + "Perpetual.",
                             in + "Active if condition \"1 = 1\" is TRUE.", in + "Status: correct response.",
                             in + "Branch: exit interaction.", in + "Erase: don't erase.",
                             in + "Score: \"5\"", in + "Key: \"\"", in + "Match: single-click."}));
}

TEST_F(DlgAns, ThePresentationStaysBesideUnlessOpenedWithCtrl) {
  const IconId r = response(ANS_HOT_SPOT);
  DialogEvent e = dlg_make_event(DLGANS_DIALOG, HWND{}, static_cast<int32_t>(r));
  EXPECT_NE(dlg_dispatch_event(DLGE_KEEPS_PRESENTATION, &e), 0);
  // Asked outside map_open_icon, so both answers here are those of a plain opening.
  EXPECT_EQ(dlg_dispatch_event(DLGE_MODALITY, &e), 1);
  // Through map_open_icon with Ctrl held, the dialog is asked while opening.
  wind_set_open_fake([](int kind, uint32_t icon, const POINT*, HWND) {
    DialogEvent ask = dlg_make_event(static_cast<int16_t>(kind), HWND{}, static_cast<int32_t>(icon));
    // Adding 100 tells an answer of 0, stored as 100, from a callback that did not run, which
    // leaves 0. The lambda captures nothing, so the result leaves through a global.
    g_converted = dlg_dispatch_event(DLGE_KEEPS_PRESENTATION, &ask) + 100;
    return HWND{};
  });
  g_converted = 0;
  map_open_icon(r, 0, 1, 1, 0);
  EXPECT_EQ(g_converted, 100) << "opened with Ctrl: the presentation does not stay";
  // The fourth argument stands for Ctrl and is 0 this time. The counter still holds 100 from the
  // first call, so 101 can come only from a new answer of 1.
  map_open_icon(r, 0, 1, 0, 0);
  EXPECT_EQ(g_converted, 101);
  wind_set_open_fake(nullptr);
}

TEST_F(DlgAns, CancelGivesBackTheCursorUseTheResponseHadAtOpen) {
  // A 32 by 32 cursor at one bit a pixel takes 128 bytes for each of its two masks, 256 in all.
  std::vector<uint8_t> bits(256, 0);
  CursorRef refs[2];
  for (int k = 0; k < 2; ++k) {
    // The first byte is 1 for one cursor and 2 for the other, so the two imports differ in
    // content.
    bits[0] = static_cast<uint8_t>(k + 1);
    // Goes in as the size of the bits and is used afterwards as the length of the finished item.
    uint32_t length = static_cast<uint32_t>(bits.size());
    HGLOBAL item = curs_make_item(0, 0, 32, 32, 1, bits.data(), &length);
    ASSERT_TRUE(item);
    refs[k] = curs_import(1, static_cast<const uint8_t*>(mem_lock(item)), length);
    mem_unlock(item);
    mem_free(item);
    ASSERT_EQ(refs[k].kind, 1);
  }
  const IconId r = response(ANS_HOT_SPOT);
  curs_icon_set(r, refs[0].kind, refs[0].value);
  // One use comes from the import and one from the response. Changing the cursor drops this to 1,
  // and Cancel must bring it back to 2 while the second cursor returns to 1.
  ASSERT_EQ(curs_use_count(refs[0].kind, refs[0].value), 2);
  HWND w = open(DLGANS_DIALOG, r);
  // The type page changes the cursor as the author picks another.
  curs_icon_set(r, refs[1].kind, refs[1].value);
  ASSERT_EQ(curs_use_count(refs[0].kind, refs[0].value), 1);
  click(w, IDCANCEL);
  EXPECT_TRUE(curs_same_ref(curs_icon_ref(r), refs[0]));
  EXPECT_EQ(curs_use_count(refs[0].kind, refs[0].value), 2);
  EXPECT_EQ(curs_use_count(refs[1].kind, refs[1].value), 1);
}

}  // namespace

namespace {

struct Opened {
  int kind = 0;
  uint32_t icon = 0;
};
// Global because the opener is a callback that captures nothing.
Opened g_opened;

TEST_F(DlgAns, OpenStoresTheFieldsLikeOkThenOpensTheResponse) {
  const IconId r = response(ANS_BUTTON_RESPONSE);
  // Opened from the map: a response's row opens its properties.
  map_open_icon(r, 0, 1, 0, 0);
  HWND w = wl_find_window(DLGANS_DIALOG, r);
  ASSERT_TRUE(w) << "map_open_icon reaches the dialog";
  dlg_show_page(w, 2, dlg_current_page(w));
  dlg_set_item_text(w, DAI_ACTIVE_IF, "1 = 1");
  // Put in place after the properties dialog has opened, because that opening goes through the
  // real opener. From here on a request is recorded and no window is made.
  wind_set_open_fake([](int kind, uint32_t icon, const POINT*, HWND) {
    g_opened = {kind, icon};
    return HWND{};
  });
  g_opened = {};
  click(w, DAI_OPEN);
  // Taken out again so that the second map_open_icon below really opens the dialog.
  wind_set_open_fake(nullptr);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_GT(nd_get_len(r, kActiveIf), 0) << "the field was stored";
  EXPECT_EQ(g_opened.kind, WK_MAP) << "the response's own flowline opens";
  EXPECT_EQ(g_opened.icon, r);
  // A faulty field keeps the dialog and opens nothing.
  map_open_icon(r, 0, 1, 0, 0);
  // The first window was destroyed by the Open button, so the handle has to be looked up anew.
  w = wl_find_window(DLGANS_DIALOG, r);
  ASSERT_TRUE(w);
  dlg_show_page(w, 2, dlg_current_page(w));
  dlg_set_item_text(w, DAI_SCORE, "4 *");
  // Cleared so that the kind and icon from the first part cannot pass for a new opening.
  g_opened = {};
  wind_set_open_fake([](int kind, uint32_t icon, const POINT*, HWND) {
    g_opened = {kind, icon};
    return HWND{};
  });
  click(w, DAI_OPEN);
  wind_set_open_fake(nullptr);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(g_opened.kind, 0);
}

}  // namespace

// The type pages of the text entry, menu, keypress, conditional, time
// limit and tries limit responses.
namespace {

TEST_F(DlgAns, TheTextEntryPageShowsAndStoresTheMatchingSettings) {
  const IconId r = response(ANS_TEXT_ENTRY);
  title_rename_icon(r, "yes|no");
  struct Check {
    int item;
    IconAttrKey key;
    bool on;
  };
  // Three settings start on and three off, so the clicks below cover turning on as well as turning
  // off.
  const Check checks[] = {
      {DAI_INCREMENTAL, DLGANS_INCREMENTAL, false},
      {DAI_IGNORE_CASE, DLGANS_IGNORE_CASE, true},
      {DAI_IGNORE_SPACES, DLGANS_IGNORE_SPACES, false},
      {DAI_EXTRA_WORDS, DLGANS_EXTRA_WORDS, false},
      {DAI_EXTRA_PUNCTUATION, DLGANS_EXTRA_PUNCTUATION, true},
      {DAI_WORD_ORDER, DLGANS_WORD_ORDER, true},
  };
  // Set before the dialog opens, since the check boxes take their state from the response at that
  // point.
  for (const Check& c : checks) nd_set_attr(r, c.key, c.on);
  HWND w = open(DLGANS_DIALOG, r);
  ASSERT_TRUE(w);
  EXPECT_EQ(text_of(w, DAI_PATTERN), "yes|no");
  EXPECT_EQ(text_of(w, DPI_TITLE), "yes|no");
  for (const Check& c : checks) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(dlg_button_checked(w, c.item), c.on);
    click(w, c.item);
    EXPECT_EQ(nd_get_attr(r, c.key), c.on ? 0 : 1) << "a click stores at once";
  }
  // The pattern is the title: typed into the page, the title field follows.
  dlg_set_item_text(w, DAI_PATTERN, "blue|red");
  // The stored title changes while typing, before OK. The word count further down differs: it is
  // looked for after OK.
  EXPECT_EQ(title_of(r), "blue|red");
  EXPECT_EQ(text_of(w, DPI_TITLE), "blue|red");
  dlg_set_item_text(w, DAI_MATCH_WORDS, "2");
  click(w, IDOK);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_GT(nd_get_len(r, 1035), 0) << "the count is stored on OK";
}

// The flag must be on when Extra Words is on and the pattern matches anything. "*" and "* --
// anything" do, while "* yes" asks for a word and does not.
TEST_F(DlgAns, ExtraWordsKeepsThePatternFlagOfAPatternThatMatchesAnything) {
  struct Case {
    const char* pattern;
    bool extra_words, flag;
  };
  const Case cases[] = {
      {"*", true, true},      {"* -- anything", true, true}, {"*", false, false},
      {"* yes", true, false}, {"yes", true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.pattern) + (k.extra_words ? " extra" : ""));
    const IconId r = response(ANS_TEXT_ENTRY);
    title_rename_icon(r, k.pattern);
    // Stored as the opposite of the case, so that the one click below brings it to the wanted
    // value: a case with Extra Words on starts at 0 and is clicked to 1.
    nd_set_attr(r, DLGANS_EXTRA_WORDS, k.extra_words ? 0 : 1);
    nd_set_attr(r, DLGANS_PATTERN_FLAG, k.flag ? 0 : 1);  // stale either way
    HWND w = open(DLGANS_DIALOG, r);
    ASSERT_TRUE(w);
    click(w, DAI_EXTRA_WORDS);
    EXPECT_EQ(nd_get_attr(r, DLGANS_EXTRA_WORDS), k.extra_words ? 1 : 0);
    EXPECT_EQ(nd_get_attr(r, DLGANS_PATTERN_FLAG), k.flag ? 1 : 0);
    click(w, IDOK);
    nd_unlink_icon(r);
  }
}

TEST_F(DlgAns, TheMenuAndKeypressPagesShowTheirFields) {
  const IconId m = response(ANS_MENU);
  title_rename_icon(m, "Open");
  // Tag 10 holds the menu item's keys as a plain string; it is read back from there after OK.
  nd_put_str(m, 10, "o");
  HWND w = open(DLGANS_DIALOG, m);
  ASSERT_TRUE(w);
  EXPECT_EQ(text_of(w, DAI_MENU_NAME), "Ask") << "the menu is the interaction's title";
  EXPECT_EQ(text_of(w, DAI_MENU_ITEM), "Open");
  EXPECT_EQ(text_of(w, DAI_MENU_KEYS), "o");
  char cls[32] = "";
  // The control's window class is checked because a shown text alone would not tell a fixed label
  // from an edit box.
  GetClassNameA(GetDlgItem(w, DAI_MENU_NAME), cls, sizeof cls);
  EXPECT_STRCASENE(cls, "Edit") << "the menu's name is shown, not edited";
  dlg_set_item_text(w, DAI_MENU_ITEM, "Close");
  EXPECT_EQ(text_of(w, DPI_TITLE), "Close");
  dlg_set_item_text(w, DAI_MENU_KEYS, "c");
  click(w, IDOK);
  EXPECT_EQ(title_of(m), "Close");
  char keys[16] = "";
  nd_get_str(m, 10, keys, sizeof keys);
  EXPECT_STREQ(keys, "c");

  const IconId k = response(ANS_KEYPRESS);
  title_rename_icon(k, "a|b");
  w = open(DLGANS_DIALOG, k);
  ASSERT_TRUE(w);
  EXPECT_EQ(text_of(w, DAI_KEYS), "a|b");
  dlg_set_item_text(w, DAI_KEYS, "Enter");
  // As with the text entry pattern, the keys are the title and are stored as they are typed,
  // before OK.
  EXPECT_EQ(title_of(k), "Enter");
  click(w, IDOK);
}

TEST_F(DlgAns, TheConditionFieldAndTheTitleFieldMirrorEachOther) {
  const IconId r = response(ANS_CONDITIONAL);
  title_rename_icon(r, "1 = 1");
  HWND w = open(DLGANS_DIALOG, r);
  ASSERT_TRUE(w);
  EXPECT_EQ(text_of(w, DAI_CONDITION), "1 = 1");
  // Text goes in at one field and is read at the other, once each way, because either could follow
  // without the other doing so.
  dlg_set_item_text(w, DAI_CONDITION, "2 > 1");
  EXPECT_EQ(text_of(w, DPI_TITLE), "2 > 1");
  dlg_set_item_text(w, DPI_TITLE, "3 > 1");
  EXPECT_EQ(text_of(w, DAI_CONDITION), "3 > 1");
  click(w, IDOK);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(title_of(r), "3 > 1") << "the condition stored is the title";
  // A condition that does not compile stops OK and keeps its text.
  w = open(DLGANS_DIALOG, r);
  dlg_set_item_text(w, DAI_CONDITION, "3 >");
  click(w, IDOK);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(text_of(w, DAI_CONDITION), "3 >");
  // The stored title is still the last condition that compiled, so the faulty text lives in the
  // field alone.
  EXPECT_EQ(title_of(r), "3 > 1");
  click(w, IDCANCEL);
}

// Perpetual forces one value in the Automatic list and disables it. The dialog remembers the
// earlier value while it is open: 1 is replaced by the forced one and returns when Perpetual goes
// off.
TEST_F(DlgAns, PerpetualMakesAutomaticOnFalseToTrueAndGivesTheChoiceBack) {
  const IconId r = response(ANS_CONDITIONAL);
  title_rename_icon(r, "1 = 1");
  nd_set_attr(r, DLGANS_AUTOMATIC, 1);
  HWND w = open(DLGANS_DIALOG, r);
  ASSERT_TRUE(w);
  EXPECT_EQ(dlg_selected_list_data(w, DAI_AUTOMATIC), 1);
  EXPECT_TRUE(dlg_item_enabled(w, DAI_AUTOMATIC));
  dlg_show_page(w, 2, dlg_current_page(w));
  click(w, DAI_PERPETUAL);
  EXPECT_EQ(nd_get_attr(r, DLGANS_AUTOMATIC), DLGANS_ON_FALSE_TO_TRUE);
  EXPECT_EQ(dlg_selected_list_data(w, DAI_AUTOMATIC), DLGANS_ON_FALSE_TO_TRUE);
  EXPECT_FALSE(dlg_item_enabled(w, DAI_AUTOMATIC));
  click(w, DAI_PERPETUAL);
  EXPECT_EQ(nd_get_attr(r, DLGANS_AUTOMATIC), 1) << "the earlier choice comes back";
  EXPECT_EQ(dlg_selected_list_data(w, DAI_AUTOMATIC), 1);
  EXPECT_TRUE(dlg_item_enabled(w, DAI_AUTOMATIC));
  click(w, IDOK);
  // Opened perpetual: On False to True at once, the list disabled; the
  // choice kept at open is what turning Perpetual off gives back.
  nd_set_attr(r, ANS_PERPETUAL, 1);
  // With Perpetual on, the dialog replaces this 0 while opening, so the 0 seen after the click
  // below comes from what the dialog remembered.
  nd_set_attr(r, DLGANS_AUTOMATIC, 0);
  w = open(DLGANS_DIALOG, r);
  EXPECT_EQ(nd_get_attr(r, DLGANS_AUTOMATIC), DLGANS_ON_FALSE_TO_TRUE);
  EXPECT_FALSE(dlg_item_enabled(w, DAI_AUTOMATIC));
  dlg_show_page(w, 2, dlg_current_page(w));
  click(w, DAI_PERPETUAL);
  EXPECT_EQ(nd_get_attr(r, DLGANS_AUTOMATIC), 0);
  click(w, IDCANCEL);
  EXPECT_EQ(nd_get_attr(r, ANS_PERPETUAL), 1) << "Cancel puts back what the page changed";
}

TEST_F(DlgAns, ShowTimeRemainingNeedsATimeLimit) {
  const IconId r = response(ANS_TIME_LIMIT);
  // Tag 1009 holds the time limit as an expression; without that block the seconds field opens
  // empty.
  put_expr(r, 1009, "5");
  nd_set_attr(r, DLGANS_SHOW_TIME, 1);
  HWND w = open(DLGANS_DIALOG, r);
  ASSERT_TRUE(w);
  EXPECT_EQ(text_of(w, DAI_SECONDS), "5");
  EXPECT_TRUE(dlg_item_enabled(w, DAI_SHOW_TIME));
  EXPECT_TRUE(dlg_button_checked(w, DAI_SHOW_TIME));
  // Emptying the field acts at once: the check box is disabled, unchecked and its stored setting
  // cleared, with no OK needed.
  dlg_set_item_text(w, DAI_SECONDS, "");
  EXPECT_FALSE(dlg_item_enabled(w, DAI_SHOW_TIME));
  EXPECT_FALSE(dlg_button_checked(w, DAI_SHOW_TIME));
  EXPECT_EQ(nd_get_attr(r, DLGANS_SHOW_TIME), 0) << "the setting is cleared";
  // Any limit brings the check back, not just the old one: 5 was removed and 7 is typed.
  dlg_set_item_text(w, DAI_SECONDS, "7");
  EXPECT_TRUE(dlg_item_enabled(w, DAI_SHOW_TIME));
  EXPECT_TRUE(dlg_button_checked(w, DAI_SHOW_TIME)) << "the earlier check comes back";
  EXPECT_EQ(nd_get_attr(r, DLGANS_SHOW_TIME), 1);
  choose(w, DAI_INTERRUPTION, 2);
  EXPECT_EQ(nd_get_attr(r, DLGANS_INTERRUPTION), 2);
  click(w, DAI_RESTART_EACH_TRY);
  EXPECT_EQ(nd_get_attr(r, DLGANS_RESTART_EACH_TRY), 1);
  click(w, IDOK);
  // Opened with no time limit while the setting is on: unchecked, cleared.
  const IconId bare = response(ANS_TIME_LIMIT);
  nd_set_attr(bare, DLGANS_SHOW_TIME, 1);
  w = open(DLGANS_DIALOG, bare);
  EXPECT_FALSE(dlg_item_enabled(w, DAI_SHOW_TIME));
  EXPECT_FALSE(dlg_button_checked(w, DAI_SHOW_TIME));
  EXPECT_EQ(nd_get_attr(bare, DLGANS_SHOW_TIME), 0);
  click(w, IDCANCEL);
}

TEST_F(DlgAns, ATriesLimitThatDoesNotCompileStopsOk) {
  const IconId r = response(ANS_TRIES_LIMIT);
  HWND w = open(DLGANS_DIALOG, r);
  ASSERT_TRUE(w);
  dlg_set_item_text(w, DAI_MAX_TRIES, "3 +");
  click(w, IDOK);
  EXPECT_TRUE(IsWindow(w));
  // A length of 0 means that no block was stored, so the refused OK left the tries limit
  // untouched.
  EXPECT_EQ(nd_get_len(r, 1010), 0);
  dlg_set_item_text(w, DAI_MAX_TRIES, "3");
  click(w, IDOK);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_GT(nd_get_len(r, 1010), 0);
}

TEST_F(DlgAns, PrintingATextEntryAndATimeLimitGivesTheirPageLines) {
  const IconId t = response(ANS_TEXT_ENTRY);
  title_rename_icon(t, "yes");
  for (IconAttrKey k :
       {DLGANS_INCREMENTAL, DLGANS_IGNORE_SPACES, DLGANS_EXTRA_WORDS, DLGANS_EXTRA_PUNCTUATION})
    nd_set_attr(t, k, 0);
  nd_set_attr(t, DLGANS_IGNORE_CASE, 1);
  nd_set_attr(t, DLGANS_WORD_ORDER, 1);
  // Stored under the tag that the conversion tests use as their page block; here it holds a real
  // expression and prints as "at least 2 words".
  put_expr(t, 1035, "2");
  const IconId l = response(ANS_TIME_LIMIT);
  put_expr(l, 1009, "30");
  nd_set_attr(l, DLGANS_INTERRUPTION, 1);
  nd_set_attr(l, DLGANS_SHOW_TIME, 1);
  const std::string in(15, ' ');
  // Both responses print into the same list of lines, so the checks below look for lines from
  // either one and do not depend on their order.
  for (IconId r : {t, l}) {
    DialogEvent e = dlg_make_event(DLGANS_DIALOG, HWND{}, static_cast<int32_t>(r));
    dlg_dispatch_event(DLGE_PRINT_TABLE, &e);
    ASSERT_TRUE(e.data);
    dlg_print_icon(&e, e.data);
  }
  const std::vector<std::string> lines = prn_lines();
  // Compares whole lines including the indent of 15 spaces, so a line that merely contains the
  // text does not count.
  auto has = [&](const std::string& line) {
    for (const std::string& s : lines)
      if (s == in + line) return true;
    return false;
  };
  for (const char* line :
       {"Pattern: \"yes\"", "Match at least 2 words", "Ignore capitalization.", "Ignore word order.",
        "Time limit: 30 seconds.", "If interrupted by a perpetual interaction: pause, resume upon return.",
        "Show time remaining."})
    EXPECT_TRUE(has(line)) << line;
  // Settings that are off must print nothing. Ignore Spaces was cleared above, and Restart was not
  // set on the time limit response after its attributes were reset.
  EXPECT_FALSE(has("Ignore spaces."));
  EXPECT_FALSE(has("Restart timing for each try."));
}

}  // namespace
