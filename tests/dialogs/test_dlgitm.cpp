// Item tables over a properties dialog on a real piece: every kind shown,
// clicked, changed and stored, keys in the icon and in the entry, linked
// items, list texts, long texts, the media file field and printing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dlgexpr.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgprint.h"
#include "frame/mem32_w.h"
#include "props_test_util.h"
#include "store/title.h"

namespace {

using namespace props_test;
using namespace win;

using DlgItm = PropsTest;

TEST_F(DlgItm, OpeningShowsEveryFieldFromTheIcon) {
  nd_set_attr(icon, kErase, 1);
  nd_set_attr(icon, kMovable, 1);
  nd_set_attr(icon, kTransition, 3);
  nd_put_str(icon, kStringTag, "caption");
  HWND w = open();
  ASSERT_TRUE(w);
  EXPECT_TRUE(dlg_button_checked(w, kCheck));
  EXPECT_FALSE(dlg_button_checked(w, kFixed));
  EXPECT_TRUE(dlg_button_checked(w, kMoving));
  EXPECT_EQ(text_of(w, kExpr), "");
  EXPECT_EQ(text_of(w, kString), "caption");
  EXPECT_EQ(text_of(w, 4), "Shapes");
  // The list's entries come from both hidden texts, the value as data.
  ASSERT_EQ(dlg_list_count(w, kList), 4);
  char entry[32];
  dlg_get_list_text(w, kList, 3, entry, sizeof entry);
  EXPECT_STREQ(entry, "Wipe");
  EXPECT_EQ(dlg_get_list_data(w, kList, 4), 5);
  EXPECT_EQ(dlg_selected_list_data(w, kList), 3);
}

TEST_F(DlgItm, ClicksStoreIntoTheIconOrTheEntryAtOnce) {
  // Key 0 shows unchecked and stores nothing; a negative key keeps the
  // state in the entry; a real key writes the attribute.
  table[0].key = 0;
  table.insert(table.begin(), {DIK_INVERTED_CHECK, 26, -1, 1, 0});
  HWND w = open();
  ASSERT_TRUE(w);
  const std::vector<uint8_t> before = data_bytes();
  const std::vector<uint8_t> header = header_bytes();
  EXPECT_FALSE(dlg_button_checked(w, kCheck));
  click(w, kCheck);
  EXPECT_EQ(header_bytes(), header);
  EXPECT_EQ(data_bytes(), before);

  DialogItemEntry* kept = dlgitm_find(static_cast<DialogItemEntry*>(dlg_get_item_table(w)), 26);
  ASSERT_TRUE(kept);
  // Item 26 does not exist in the template: the entry's value drives it.
  EXPECT_EQ(int{kept->value}, 1);

  click(w, kMoving);
  EXPECT_EQ(nd_get_attr(icon, kMovable), 1);
  EXPECT_TRUE(dlg_button_checked(w, kMoving));
  click(w, kFixed);
  EXPECT_EQ(nd_get_attr(icon, kMovable), 0);
  EXPECT_FALSE(dlg_button_checked(w, kMoving));
}

TEST_F(DlgItm, EntryKeptValuesFollowTheirItems) {
  table[0].key = -1;
  table[0].value = 1;
  table[4].key = -1;
  table[4].value = 5;
  HWND w = open();
  ASSERT_TRUE(w);
  EXPECT_TRUE(dlg_button_checked(w, kCheck));
  EXPECT_EQ(dlg_selected_list_data(w, kList), 5);
  click(w, kCheck);
  auto* t = static_cast<DialogItemEntry*>(dlg_get_item_table(w));
  EXPECT_EQ(int{t[0].value}, 0);
  dlg_set_list_selection(w, kList, 2);
  dlgitm_run_item(w, t, kList, DIM_CHANGED);
  EXPECT_EQ(int{t[4].value}, 1);
  EXPECT_EQ(nd_get_attr(icon, kErase), 0);
  EXPECT_EQ(nd_get_attr(icon, kTransition), 0);
}

TEST_F(DlgItm, AListValueWithoutAnEntryShowsNoSelectionAndIsKept) {
  nd_set_attr(icon, kTransition, 2);
  HWND w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(dlg_get_list_selection(w, kList), 0);
  auto* t = static_cast<DialogItemEntry*>(dlg_get_item_table(w));
  dlgitm_run_item(w, t, kList, DIM_CHANGED);
  EXPECT_EQ(nd_get_attr(icon, kTransition), 2);
  dlg_set_list_selection(w, kList, 4);
  dlgitm_run_item(w, t, kList, DIM_CHANGED);
  EXPECT_EQ(nd_get_attr(icon, kTransition), 5);
}

TEST_F(DlgItm, TypingAnExpressionPicksItsLinkedRadioButOnlyOkStoresIt) {
  HWND w = open();
  ASSERT_TRUE(w);
  ASSERT_FALSE(dlg_button_checked(w, kMoving));
  type(w, kExpr, "12 + 30");
  EXPECT_TRUE(dlg_button_checked(w, kMoving));
  EXPECT_FALSE(dlg_button_checked(w, kFixed));
  EXPECT_EQ(nd_get_attr(icon, kMovable), 1);
  EXPECT_EQ(nd_get_len(icon, kExprTag), 0);

  click(w, IDOK);
  EXPECT_FALSE(IsWindow(w));
  ASSERT_GT(nd_get_len(icon, kExprTag), 0);
  w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(text_of(w, kExpr), "12 + 30");
  // Cleared and confirmed: code and reference list both go.
  nd_put_str(icon, kExprTag + DLGITM_REFS_TAG_OFFSET, "stale");
  type(w, kExpr, "");
  click(w, IDOK);
  EXPECT_EQ(nd_get_len(icon, kExprTag), 0);
  EXPECT_EQ(nd_get_len(icon, kExprTag + DLGITM_REFS_TAG_OFFSET), 0);
}

TEST_F(DlgItm, AFaultyExpressionStopsTheButtonWithTheFaultSelected) {
  HWND w = open();
  ASSERT_TRUE(w);
  // An unknown variable: its creation is offered and declined.
  type(w, kExpr, "2 + Nothing");
  win::test::clear_message_boxes();
  click(w, IDOK);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(dlg_focus_item_id(w), kExpr);
  int start = -1, end = -1;
  dlg_get_item_selection(w, kExpr, &start, &end);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 11);
  EXPECT_EQ(text_of(w, kExpr), "2 + Nothing");
  EXPECT_EQ(nd_get_len(icon, kExprTag), 0);
  // Help neither checks nor stores.
  win::test::clear_message_boxes();
  click(w, 3);
  // No help pages here: the one box says so (nothing about the expression).
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("could not be opened"), std::string::npos);
  EXPECT_EQ(hh_last_help_context(), 5000 + kDialog);
  // Nor does it store a text that compiles.
  type(w, kExpr, "5");
  click(w, 3);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(nd_get_len(icon, kExprTag), 0);
}

TEST_F(DlgItm, ATextLongerThanItsFieldIsShownCutAndNotWrittenBack) {
  // A string of double-byte characters would cut inside one at 409 bytes.
  const std::string stored(500, 'x');
  nd_put_str(icon, kStringTag, stored.c_str());
  HWND w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(text_of(w, kString).size(), static_cast<size_t>(DLGITM_TEXT_LIMIT));
  EXPECT_TRUE(dlgitm_text_was_cut(w, kString));
  click(w, IDOK);
  char back[600] = "";
  nd_get_str(icon, kStringTag, back, sizeof back);
  EXPECT_EQ(std::string(back).size(), stored.size());
  EXPECT_EQ(std::string(back), stored);
  // Edited by the author, it is written.
  w = open();
  ASSERT_TRUE(w);
  type(w, kString, "short");
  EXPECT_FALSE(dlgitm_text_was_cut(w, kString));
  click(w, IDOK);
  nd_get_str(icon, kStringTag, back, sizeof back);
  EXPECT_STREQ(back, "short");
}

TEST_F(DlgItm, RenamingInTheTitleFieldRenamesAtOnce) {
  HWND w = open();
  ASSERT_TRUE(w);
  type(w, 4, "Circles");
  char title[64] = "";
  title_get(icon, title, sizeof title);
  EXPECT_STREQ(title, "Circles");
}

TEST_F(DlgItm, AMediaFileFieldQuotesPlainTextAndTakesEqualsAsAnExpression) {
  table[3] = {DIK_MEDIA_FILE, kExpr, static_cast<int32_t>((1u << 16) | static_cast<uint16_t>(kExprTag)),
              kString, 0};
  table[5] = {DIK_OWN, kString, 0, 0, 0};
  HWND w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(text_of(w, kString), "External");
  auto stored_as = [&](const char* typed) {
    type(w, kExpr, typed);
    auto* t = static_cast<DialogItemEntry*>(dlg_get_item_table(w));
    EXPECT_EQ(dlgitm_run_item(w, t, kExpr, DIM_STORE), 1) << typed;
    uint16_t n = nd_get_len(icon, kExprTag);
    std::vector<uint8_t> code(n);
    nd_get_block(icon, kExprTag, code.data(), n);
    return code;
  };
  EXPECT_EQ(stored_as("a\\b \"c\".png"), stored_as("=\"a\\\\b \\\"c\\\".png\""));
  // Shown again, a plain string loses its quotes; anything else keeps "=".
  stored_as("c:\\media\\x.png");
  auto* t = static_cast<DialogItemEntry*>(dlg_get_item_table(w));
  dlgitm_run_item(w, t, kExpr, DIM_SHOW);
  EXPECT_EQ(text_of(w, kExpr), "c:\\media\\x.png");
  stored_as("=\"x\" ^ \"y\"");
  dlgitm_run_item(w, t, kExpr, DIM_SHOW);
  EXPECT_EQ(text_of(w, kExpr).substr(0, 1), "=");
  // Shown and stored again, a literal keeps each character it holds.
  for (const char* literal : {"=\"a\\tb.png\"", "=\"c:\\d\\e.png\"", "=\"q\\\"r.png\""}) {
    const std::vector<uint8_t> first = stored_as(literal);
    dlgitm_run_item(w, t, kExpr, DIM_SHOW);
    const std::string shown = text_of(w, kExpr);
    EXPECT_EQ(stored_as(shown.c_str()), first) << literal << " shown as " << shown;
  }
}

TEST_F(DlgItm, AMediaFileTextFullOfQuotesIsQuotedWhole) {
  table[3] = {DIK_MEDIA_FILE, kExpr, static_cast<int32_t>((1u << 16) | static_cast<uint16_t>(kExprTag)), 0,
              0};
  HWND w = open();
  ASSERT_TRUE(w);
  // 410 characters that double when quoted.
  std::string typed(DLGITM_EXPR_LIMIT, '"');
  typed[0] = 'q';
  type(w, kExpr, typed.c_str());
  auto* t = static_cast<DialogItemEntry*>(dlg_get_item_table(w));
  // Quoted, it is 820 characters: stored whole, it reads back as typed.
  ASSERT_EQ(dlgitm_run_item(w, t, kExpr, DIM_STORE), 1);
  dlgitm_run_item(w, t, kExpr, DIM_SHOW);
  EXPECT_EQ(text_of(w, kExpr), typed);
}

TEST_F(DlgItm, InternalMediaShowsItsRememberedNameReadOnly) {
  table[3] = {DIK_MEDIA_FILE, kExpr, kExprTag, kString, 0};
  table[5] = {DIK_OWN, kString, 0, 0, 0};
  HWND w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(text_of(w, kString), "Internal");
  EXPECT_EQ(text_of(w, kExpr), "Unknown");
  auto* t = static_cast<DialogItemEntry*>(dlg_get_item_table(w));
  type(w, kExpr, "=1 +");
  EXPECT_EQ(dlgitm_run_item(w, t, kExpr, DIM_STORE), 1);
  EXPECT_EQ(nd_get_len(icon, kExprTag), 0);
}

TEST_F(DlgItm, PrintingFollowsEachKind) {
  nd_set_attr(icon, kErase, 1);
  nd_set_attr(icon, kMovable, 1);
  nd_put_str(icon, kStringTag, "words");
  win::HGLOBAL code{};
  ASSERT_EQ(dlg_check_expr_text(icon, "3 * 4", &code, nullptr, 0, nullptr, nullptr, nullptr, 0), 0);
  nd_put_hand(icon, kExprTag, code, static_cast<uint16_t>(mem_get_size(code)));
  mem_free(code);
  // Printed without a window, from the dialog's table.
  DialogEvent e = dlg_make_event(kDialog, HWND{}, static_cast<int32_t>(icon));
  dlg_print_icon(&e, table.data());
  // The chosen radio button alone prints its word; the list prints the word
  // of value 0 although 0 was never picked.
  const std::string in(15, ' ');
  EXPECT_EQ(prn_lines(),
            (std::vector<std::string>{"Test properties", in + "Erase previous", in + "Movement: Movable",
                                      in + "Moves to: 3 * 4", in + "Transition: None", in + "Caption: words",
                                      in + "Title: Shapes"}));
  // Cleared check box and an inverted one.
  prn_lines_clear();
  nd_set_attr(icon, kErase, 0);
  DialogItemEntry inverted[] = {{DIK_INVERTED_CHECK, kCheck, static_cast<int32_t>(kErase), 0, 1},
                                {DIK_CHECK, kCheck, static_cast<int32_t>(kErase), 0, 1},
                                {DIK_END, 0, 0, 0, 0}};
  dlg_print_icon(&e, inverted);
  // Both entries are for item 20: the first one answers for it twice.
  EXPECT_EQ(prn_lines(),
            (std::vector<std::string>{"Test properties", in + "Erase previous", in + "Erase previous"}));
}

TEST_F(DlgItm, KeysSplitIntoTagAndHighHalf) {
  DialogItemEntry e{DIK_MEDIA_FILE, 1, 0, 0, 0};
  dlgitm_set_key(&e, 1234, 1);
  uint16_t tag = 0, high = 0;
  dlgitm_get_key(&e, &tag, &high);
  EXPECT_EQ(tag, 1234);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(int32_t{e.key}, 0x104D2);
  DialogItemEntry t[] = {{DIK_CHECK, 5, 0, 0, 0}, {DIK_RADIO, 5, 0, 0, 0}, {DIK_END, 0, 0, 0, 0}};
  EXPECT_EQ(dlgitm_find(t, 5), &t[0]);
  EXPECT_EQ(dlgitm_find(t, 6), nullptr);
  EXPECT_EQ(dlgitm_run_item(HWND{}, nullptr, 5, DIM_SHOW), 0);
  EXPECT_EQ(dlgitm_run_all(HWND{}, nullptr, DIM_SHOW), 1);
}

}  // namespace
