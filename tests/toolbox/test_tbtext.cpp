// The text tool: presses that make, enter and leave texts, typing with its
// undo points and batched repaint, input-method strings, finishing with
// embedded expressions, their code stored with the display and read back
// when it opens, the unsized box, text undo, and the attributes
// and styles the toolbox applies to and collects from texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "display/groupobj.h"
#include "display/objpig.h"
#include "display/objrect.h"
#include "display/screen_w.h"
#include "engine/exdisp.h"
#include "engine/exobj.h"
#include "engine/extext.h"
#include "engine/pending_vars.h"
#include "expr/embed.h"
#include "frame/mem32_w.h"
#include "text/edcaret.h"
#include "text/edstycmd.h"
#include "text/edstyle.h"
#include "text/hyper.h"
#include "text/rtfimport.h"
#include "text/rtfread.h"
#include "text/scroll.h"
#include "text/stylelist.h"
#include "text/tstyle.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbgroup.h"
#include "toolbox/tbtext.h"
#include "toolbox/textobj.h"
#include "toolbox_test_util.h"
#include "win/kernel_testing.h"
#include "win/user_messages.h"

namespace {

struct TextToolTest : toolbox_test::ToolboxTest {
  IconId icon = 0;

  bool own_styles = false;
  void SetUp() override {
    ToolboxTest::SetUp();
    if (!ts_table_exists(1)) {
      ASSERT_EQ(txtstyle_init(), 1);
      ASSERT_EQ(ts_open_table(1), 0);
      own_styles = true;
    }
    icon = display("d", {{150, 10, 170, 30}});
    ASSERT_EQ(img_open_for_edit(icon, 1), 1);
    ASSERT_EQ(tb_select_tool(TB_TEXT_TOOL), 1);
    win::SetActiveWindow(tb_window_state().toolbox);
  }
  void TearDown() override {
    drain();
    tb_select_tool(TB_POINTER);
    tb_text_reset();
    if (tb_editing()) img_commit_edit();
    embed_codes_free_all();
    if (own_styles) {
      ts_close_table(1);
      txtstyle_shutdown();
    }
    ToolboxTest::TearDown();
  }
  static int send(int kind, int x, int y, int shift = 0) {
    ToolEvent e{};
    e.x = e.raw_x = x;
    e.y = e.raw_y = y;
    e.shift = shift;
    e.buttons = 1;
    return tb_send_tool_message(scr_window(), &e, kind);
  }
  static void click(int x, int y) {
    send(TK_MOVE, x, y);
    send(TK_PRESS, x, y);
    send(TK_RELEASE, x, y);
  }
  static void type(const std::string& s) {
    for (char c : s) tb_key(scr_window(), TbKeyRecord{2, static_cast<uint8_t>(c)});
  }
  static int key(int32_t code) { return tb_key(scr_window(), TbKeyRecord{1, code}); }
  static std::string chars(TextHandle h) {
    char buffer[256] = {};
    ed_copy_text_into(h, 0, 255, buffer);
    return buffer;
  }
  static DisplayObject* active_object() { return tb_find_text_object(tb_active_text_id()); }
  static void drain() {
    win::MSG m{};
    while (win::PeekMessageA(&m, win::HWND{}, win::WM_KEYFIRST, win::WM_KEYLAST, win::PM_REMOVE)) {
    }
  }
  // Makes the focus window's queue hold a waiting key.
  static void queue_input() {
    drain();
    win::PostMessageA(win::GetFocus(), win::WM_CHAR, 'q', 0);
  }
};

// A click on empty space makes a box at the point, 36 inside the window's
// right edge; typed characters go in; a click away ends the edit: the box
// is pulled in to its line plus 20, the text shows and is stored with the
// display.
TEST_F(TextToolTest, TypingIntoANewBoxAndClickingAwayLeavesTheTextStored) {
  click(40, 60);
  const TextHandle text = tb_active_text();
  ASSERT_TRUE(text);
  DisplayObject* o = active_object();
  ASSERT_TRUE(o);
  win::RECT box = obj_rect_get(o->bounds);
  EXPECT_EQ(box.left, 35);
  EXPECT_EQ(box.top, 52);
  EXPECT_EQ(box.right, scr_screen_rect().right - 36);
  EXPECT_EQ(win::GetFocus(), scr_window());
  type("Hello");
  EXPECT_EQ(chars(text), "Hello");
  key(TB_KEY_NONCHAR | 0x25);  // Left
  type("!");
  EXPECT_EQ(chars(text), "Hell!o");

  const int32_t line_end = ed_content_right(text);
  EXPECT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  EXPECT_FALSE(tb_active_text());
  EXPECT_FALSE(tb_can_undo()) << "finishing ends the editor's undo";
  box = obj_rect_get(o->bounds);
  EXPECT_EQ(box.right, line_end + 20);
  int s = -1, e = -1;
  ed_get_selection(text, &s, &e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 6) << "the whole text is selected";
  ASSERT_EQ(img_commit_edit(), 1);
  const auto boxes = stored(icon);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].left, 35);
  EXPECT_EQ(boxes[1].right, line_end + 20);
}

// A text showing embedded values is pulled in with more room, for values
// that may grow.
TEST_F(TextToolTest, AnUnsizedBoxWithEmbeddedValuesKeepsMoreRoom) {
  click(40, 60);
  type("Sum {1+1}");
  const TextHandle text = tb_active_text();
  DisplayObject* o = active_object();
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  EXPECT_EQ(chars(text), "Sum 2") << "the value shows";
  EXPECT_EQ(obj_rect_get(o->bounds).right, ed_content_right(text) + 50);
}

// A display committed while a text is still being typed stores the text,
// and the text tool keeps nothing of it.
TEST_F(TextToolTest, CommittingWhileTypingStoresTheTextAndLetsItGo) {
  click(40, 60);
  type("Hi");
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_FALSE(tb_active_text());
  const auto boxes = stored(icon);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].left, 35);
}

// Near the right edge the box is 50 wide; a box whose width was changed
// keeps it when editing ends; an emptied text is erased.
TEST_F(TextToolTest, AnEdgeBoxIsFiftyWideASizedOneKeepsItsWidthAndAnEmptyOneGoes) {
  click(300, 100);
  DisplayObject* o = active_object();
  ASSERT_TRUE(o);
  ASSERT_LT(scr_screen_rect().right - 50, 295);
  EXPECT_EQ(obj_rect_get(o->bounds).right, 295 + 50);
  type("ab");
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.rect = obj_rect_get(o->bounds);
  a.rect.left = 200;
  a.rect.right = 270;
  dobj_send(o, DM_SET_BOUNDS, &a);
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  EXPECT_EQ(obj_rect_get(o->bounds).right, 270) << "a sized box keeps its width";

  const size_t before = edited().size();
  click(40, 150);
  ASSERT_TRUE(tb_active_text());
  EXPECT_EQ(edited().size(), before + 1);
  EXPECT_TRUE(tb_text_is_empty());
  click(40, 200);  // away: the empty text goes, a new one starts
  EXPECT_EQ(edited().size(), before + 1);
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  EXPECT_EQ(edited().size(), before) << "no empty text is left";
}

// The press table: on the edited text inside it places the caret (Shift
// extends), on a handle it hands over to the pointer, on another text it
// ends this edit and enters that one.
TEST_F(TextToolTest, PressesInsideOnAHandleAndOnAnotherText) {
  click(40, 60);
  type("first line");
  const uint32_t first = tb_active_text_id();
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  click(40, 150);
  type("second");
  const TextHandle second = tb_active_text();
  const uint32_t second_id = tb_active_text_id();

  // Inside the text: the caret moves to the point; Shift extends.
  send(TK_MOVE, 42, 150);
  send(TK_PRESS, 42, 150);
  EXPECT_EQ(tb_tool_state().drag_state, 5);
  send(TK_RELEASE, 42, 150);
  int s = -1, e = -1;
  ed_get_selection(second, &s, &e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 0);
  send(TK_PRESS, 200, 150, 1);
  send(TK_RELEASE, 200, 150, 1);
  ed_get_selection(second, &s, &e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 6);

  // A handle (the box's bottom right corner): the pointer takes the drag.
  DisplayObject* o = active_object();
  const win::RECT box = obj_rect_get(o->bounds);
  send(TK_PRESS, box.right, box.bottom);
  EXPECT_EQ(tb_tool_state().drag_state, 2);
  send(TK_RELEASE, box.right, box.bottom);
  EXPECT_EQ(tb_active_text(), second) << "the text stays active";

  // Another text: this edit ends, that one is entered.
  click(45, 60);
  EXPECT_EQ(tb_active_text_id(), first);
  EXPECT_NE(tb_active_text_id(), second_id);
  DisplayObject* one = active_object();
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->flags & DOBJ_SELECTED);
}

// Shift alone does nothing; keys with no text active go to the editor (a
// Delete deletes the selected objects); with one active they edit the text.
TEST_F(TextToolTest, LoneModifiersAreNotHandledAndKeysEditTheText) {
  EXPECT_EQ(send(TK_KEY, 0, 0), 0) << "no text active";
  click(40, 60);
  type("abc");
  const TextHandle text = tb_active_text();
  ToolEvent e{};
  for (const int32_t k : {0x10010, 0x30010, 0x10011, 0x10012, 0x10014, 0x10090}) {
    e.key = k;
    EXPECT_EQ(tb_text_tool(&e, TK_KEY), 0) << k;
  }
  EXPECT_EQ(chars(text), "abc");
  type("\b");
  EXPECT_EQ(chars(text), "ab");
  key(TB_KEY_NONCHAR | 0x24);  // Home
  key(TB_KEY_NONCHAR | 0x2E);  // Delete
  EXPECT_EQ(chars(text), "b");
  EXPECT_EQ(edited().size(), 2u) << "Delete edits the text, not the objects";
}

// With more input waiting typed keys repaint after every eighth; Backspace
// repaints at once; with nothing waiting every key repaints.
TEST_F(TextToolTest, TypingWithInputQueuedRepaintsInBatches) {
  click(40, 60);
  scr_update();
  int painted_after = 0;
  for (int i = 1; i <= 8 && !painted_after; ++i) {
    queue_input();
    type("x");
    if (!scr_update_pending()) painted_after = i;
  }
  EXPECT_EQ(painted_after, 8);
  queue_input();
  type("y");
  EXPECT_TRUE(scr_update_pending());
  type("\b");
  EXPECT_FALSE(scr_update_pending()) << "Backspace repaints at once";
  drain();
  type("z");
  EXPECT_FALSE(scr_update_pending());
  EXPECT_EQ(chars(tb_active_text()), "xxxxxxxxz");
}

// A finished composition goes in at the selection in one piece.
TEST_F(TextToolTest, AnInputMethodStringGoesInAtTheSelection) {
  click(40, 60);
  type("ad");
  key(TB_KEY_NONCHAR | 0x25);
  ToolEvent e{};
  e.text = "bc";
  EXPECT_EQ(tb_send_tool_message(scr_window(), &e, TK_COMPOSITION), 1);
  EXPECT_EQ(chars(tb_active_text()), "abcd");
  EXPECT_FALSE(scr_update_pending());
}

// Undo takes back the typing of one undo generation and redoes it; an
// edit of another object starts a new generation.
TEST_F(TextToolTest, UndoAndRedoOfTypingAcrossGenerations) {
  click(40, 60);
  type("one");
  const uint32_t id = tb_active_text_id();
  tb_undo();
  EXPECT_EQ(chars(tb_active_text()), "");
  tb_undo();
  EXPECT_EQ(chars(tb_active_text()), "one");
  // Another step (the box is nudged through the undo recorder) makes a
  // new generation: the next key saves the text again.
  tb_record_undo(TB_UNDO_ADDED, &id, sizeof id);
  tb_end_undo_step(1);
  type(" two");
  tb_undo();
  EXPECT_EQ(chars(tb_active_text()), "one");
  int s = -1, e = -1;
  ed_get_selection(tb_active_text(), &s, &e);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(e, 3);
  tb_undo();
  EXPECT_EQ(chars(tb_active_text()), "one two");
  EXPECT_EQ(tb_active_text(), txo_text(active_object())) << "the new text is the active one";
  type("!");
  EXPECT_EQ(chars(txo_text(active_object())), "one two!");
}

// Edit Clear, Paste and Select All with a text active work on its
// characters, not on the objects, and Clear is undone as one step.
TEST_F(TextToolTest, ClearPasteAndSelectAllWorkOnTheCharacters) {
  click(40, 60);
  type("abcdef");
  const uint32_t id = tb_active_text_id();
  ed_set_selection(tb_active_text(), win::HDC{}, 1, 3);
  EXPECT_EQ(tb_edit_command(132), 1);  // Clear
  EXPECT_EQ(chars(tb_active_text()), "adef");
  const auto boxes = edited();
  ASSERT_EQ(boxes.size(), 2u) << "the text object is not deleted";
  EXPECT_EQ(tb_active_text_id(), id);
  tb_undo();
  EXPECT_EQ(chars(tb_active_text()), "abcdef");

  ASSERT_TRUE(win::OpenClipboard(scr_window()));
  win::EmptyClipboard();
  const char pasted[] = "XY";
  win::HGLOBAL block = mem_new_copy(pasted, sizeof pasted);
  win::SetClipboardData(win::CF_TEXT, win::HANDLE(block.v));
  win::CloseClipboard();
  ed_set_selection(tb_active_text(), win::HDC{}, 0, 1);
  EXPECT_EQ(tb_edit_command(130), 1);  // Paste
  EXPECT_EQ(chars(tb_active_text()), "XYbcdef");
  EXPECT_EQ(edited().size(), 2u);
  ASSERT_TRUE(win::OpenClipboard(scr_window()));
  win::EmptyClipboard();
  win::CloseClipboard();

  EXPECT_EQ(tb_edit_command(133), 1);  // Select All
  int s = -1, e = -1;
  ed_get_selection(tb_active_text(), &s, &e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 7) << "the whole text, not every object";
}

// A faulty embedded expression keeps the text active in both modes, and
// the editor does not close; fixed, the edit ends.
TEST_F(TextToolTest, AFaultyEmbeddedExpressionKeepsTheTextActive) {
  click(40, 60);
  type("Score {1+}");
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(tb_finish_text_edit(win::HDC{}, mode), TB_FINISH_FAILED);
    EXPECT_TRUE(tb_active_text());
  }
  win::SetActiveWindow(tb_window_state().toolbox);  // the editor is in charge
  EXPECT_EQ(tb_commit_text_edit(), 0);
  EXPECT_EQ(send(TK_CLOSE, 0, 0), 1) << "the editor stays open";
  EXPECT_EQ(tb_select_tool(TB_POINTER), 0) << "the tool does not change";
  type("\b\b\b2}");
  EXPECT_EQ(chars(tb_active_text()), "Score {2}");
  EXPECT_EQ(tb_select_tool(TB_POINTER), 1);
  EXPECT_FALSE(tb_active_text());
}

// When the edited object has gone, the finish answers 2 once and lets the
// text go, so that the editor can still be committed and closed.
TEST_F(TextToolTest, AMissingObjectAnswersTwoOnceAndThenTheEditorCloses) {
  click(40, 60);
  type("gone");
  DisplayObject* o = active_object();
  ASSERT_TRUE(o);
  o->message = dobj_default_message;  // no longer a text of this editor
  EXPECT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_FAILED);
  EXPECT_FALSE(tb_active_text());
  EXPECT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  EXPECT_EQ(tb_commit_text_edit(), 1);
  o->message = tb_text_message;
}

// A text added and entered, then undone while it is being typed into: the
// object goes when the next step leaves the undone one behind, and the text
// tool lets go of the text with it rather than keep a handle to a freed one.
TEST_F(TextToolTest, ATextWhoseObjectGoesIsNoLongerActive) {
  const win::RECT layout{30, 40, 200, ED_OPEN_HEIGHT};
  TextHandle text = ed_create(&layout, &layout, 1, scr_window());
  ed_insert_text(text, "Imported", 8);
  const uint32_t id = tb_add_text_object(text);
  ASSERT_NE(id, 0u);
  click(40, 45);
  ASSERT_EQ(tb_active_text(), text);
  tb_undo();  // the added object is no longer live
  type("x");  // a new step: the undone object is erased, then purged
  scr_update();
  ASSERT_FALSE(tb_find_text_object(id));
  EXPECT_FALSE(tb_active_text()) << "no handle to the freed text is kept";
  EXPECT_FALSE(tb_text_object_editing());
  EXPECT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  ASSERT_EQ(img_commit_edit(), 1);
}

// Rich text imported for the display open for editing joins its objects as
// a new text object holding the page, laid out at the page rectangle; the
// stored picture is written only when the edit is committed.
TEST_F(TextToolTest, ImportedRichTextJoinsTheDisplayBeingEdited) {
  ASSERT_EQ(rtf_load_words(), 1);
  const std::string doc = "{\\rtf1 {\\b Imported} page\\page two}";
  RtfImportJob job{};
  job.icon = icon;
  job.flags = RTF_IGNORE_PAGE_BREAKS;
  EXPECT_EQ(rtf_import(TextHandle(), doc.data(), static_cast<int32_t>(doc.size()), {200, 150}, &job), 0);
  EXPECT_EQ(job.stored_icon, icon);
  std::vector<std::string> texts;
  DisplayList* list = tb_edit_list();
  ASSERT_TRUE(dml_lock(list));
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    const TextHandle t = pig_conv_kind(o->message) == PIG_KIND_TEXT ? txo_text(o) : TextHandle();
    if (!t) continue;
    std::string chars(static_cast<size_t>(ed_text_length(t)) + 1, '\0');
    chars.resize(static_cast<size_t>(ed_copy_text_into(t, 0, ed_text_length(t), chars.data())));
    texts.push_back(chars);
  }
  dml_unlock(list);
  EXPECT_EQ(texts, std::vector<std::string>{"Imported page\rtwo"});
  // Blocks the edited texts' links keep stay while the display is open,
  // whatever icon an import was for.
  const int16_t pending = embed_add_pending_block(win::GlobalAlloc(win::GMEM_MOVEABLE, 4));
  ASSERT_LT(pending, 0);
  RtfImportJob other{};
  other.file = 1;
  EXPECT_EQ(rtf_import(TextHandle(), doc.data(), static_cast<int32_t>(doc.size()), {}, &other),
            RTF_IMPORT_STORE_FAILED);
  EXPECT_TRUE(embed_get_pending_block(pending));
  embed_free_pending_blocks();
  rtf_free_words();
  ASSERT_EQ(img_commit_edit(), 1);
}

// Rich text imported as a scrolling text into the text being typed: the
// target reaches down to its new text's end and the toolbox's attributes
// are brought up to date with it.
TEST_F(TextToolTest, AScrollingImportIntoTheTypedTextRefreshesTheAttributes) {
  ASSERT_EQ(rtf_load_words(), 1);
  click(40, 60);
  type("x");
  const TextHandle target = tb_active_text();
  ASSERT_TRUE(target);
  drain();
  tb_window_state().palette_update_pending = false;
  const std::string doc = "{\\rtf1 one\\par two\\par three\\par four}";
  RtfImportJob job{};
  job.icon = icon;
  job.flags = RTF_SCROLLING;
  EXPECT_EQ(rtf_import(target, doc.data(), static_cast<int32_t>(doc.size()), {40, 60}, &job), 0);
  EXPECT_TRUE(tb_window_state().palette_update_pending);
  win::RECT layout{};
  ed_get_layout_rect(target, &layout);
  EXPECT_GT(layout.bottom - layout.top, 40) << "four lines high";
  rtf_free_words();
}

// Bold through the toolbox's attributes: on the text being edited it
// reaches the selection only; on a selected text object every character.
// Collecting over mixed runs finds the bold bit not alike.
TEST_F(TextToolTest, AttributesReachTheSelectionOrTheWholeTextAndCollectOverRuns) {
  click(40, 60);
  type("Hello world");
  const TextHandle text = tb_active_text();
  const uint32_t id = tb_active_text_id();
  ed_set_selection(text, win::HDC{}, 0, 5);
  tb_editor_set_attribute(1, 1, 1, nullptr);
  auto bits_at = [&](TextHandle h, int at) {
    ed_set_selection(h, win::HDC{}, at, at + 1);
    EdCharInfo c{};
    ed_get_selection_style(h, &c, nullptr, nullptr);
    return c.style_bits & 1;
  };
  EXPECT_EQ(bits_at(text, 1), 1);
  EXPECT_EQ(bits_at(text, 7), 0);
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);

  tb_select_tool(TB_POINTER);
  DisplayObject* o = tb_find_text_object(id);
  ASSERT_TRUE(o);
  tb_select_object(o, 1);
  TextAttrs got{};
  uint32_t alike = tb_get_selection_attrs(TBA_STYLE_BITS | TBA_SIZE, nullptr, &got, nullptr);
  EXPECT_FALSE(alike & 1) << "bold on part of the text only";
  EXPECT_TRUE(alike & TBA_SIZE);
  tb_editor_set_attribute(1, 1, 1, nullptr);
  EXPECT_EQ(bits_at(text, 7), 1) << "the whole text is bold";
  alike = tb_get_selection_attrs(TBA_STYLE_BITS, nullptr, &got, nullptr);
  EXPECT_TRUE(alike & 1);
  EXPECT_EQ(got.style_bits & 1, 1);
  tb_undo();
  EXPECT_EQ(bits_at(txo_text(tb_find_text_object(id)), 7), 0) << "undone";
}

// Styles apply to the active text's selection and to every selected text
// whole; a hyperlink style's removal takes the selection's links with it;
// the style callbacks hear of every change.
TEST_F(TextToolTest, StylesApplyAndRemoveOnTheSelectionAndOnSelectedTexts) {
  const int file = 1;
  const int style = ts_new_style(TS_KIND_DEFINED, file);
  ASSERT_GT(style, 0);
  static int heard = 0;
  heard = 0;
  tb_set_style_callback([](win::HGLOBAL, void*) { return ++heard; }, nullptr, 1);
  click(40, 60);
  type("one two");
  const TextHandle text = tb_active_text();
  const uint32_t id = tb_active_text_id();
  ed_set_selection(text, win::HDC{}, 0, 3);
  const int before = heard;
  EXPECT_EQ(tb_apply_text_style(style), 1);
  EXPECT_GT(heard, before);
  win::HGLOBAL used = ssa_new(file);
  tb_collect_styles(used);
  EXPECT_EQ(ssa_get(used, style), SSA_APPLIED);
  ed_set_selection(text, win::HDC{}, 0, 7);
  tb_collect_styles(used);
  EXPECT_EQ(ssa_get(used, style), SSA_PARTLY);
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);

  tb_select_tool(TB_POINTER);
  tb_select_object(tb_find_text_object(id), 1);
  EXPECT_EQ(tb_apply_text_style(style), 1);
  tb_collect_styles(used);
  EXPECT_EQ(ssa_get(used, style), SSA_APPLIED) << "the whole text";
  EXPECT_EQ(tb_remove_text_style(style), 1);
  tb_collect_styles(used);
  EXPECT_EQ(ssa_get(used, style), SSA_NOT_APPLIED);
  ssa_free(used);

  // A hyperlink style: removed from the selection it takes the links that
  // lie wholly within it, and only those.
  const int link = ts_new_style(TS_KIND_DEFINED, file);
  ts_set_trigger(link, file, 1);
  tb_select_tool(TB_TEXT_TOOL);
  click(45, 60);
  ASSERT_EQ(tb_active_text_id(), id);
  const TextHandle again = tb_active_text();
  const int ranges = ed_range_count(again);
  const RangeEntry inside{0, 3, 7, ED_RANGE_LINK, 0}, outside{4, 7, 8, ED_RANGE_LINK, 0};
  ed_add_range(again, &inside);
  ed_add_range(again, &outside);
  ed_set_selection(again, win::HDC{}, 0, 3);
  EXPECT_EQ(tb_apply_text_style(link), 1) << "no temporary link is made, the style is applied";
  EXPECT_EQ(tb_remove_text_style(link), 1);
  ASSERT_EQ(ed_range_count(again), ranges + 1);
  RangeEntry left{};
  ASSERT_TRUE(ed_get_range(again, ranges + 1, &left));
  EXPECT_EQ(left.start, 4) << "the link outside the selection stays";
  tb_set_style_callback(nullptr, nullptr, 1);
  EXPECT_EQ(tb_notify_styles(7), 7) << "no callback: the value comes back";
}

// The texts the running piece shows: those of the icon displays in the
// presentation window, with their values in place of the expressions.
void shown_texts(DisplayList* list, std::vector<std::string>* out) {
  if (!list || !list->memory || !dml_lock(list)) return;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    // A group's members sit in its list at four-byte places, so a member's
    // tail is read by its bytes.
    DisplayMessageFn fn = o->message;
    if (ex_is_engine_object(o))
      std::memcpy(&fn,
                  reinterpret_cast<const uint8_t*>(ex_object_tail(o)) + offsetof(EngineObjectTail, owner) +
                      offsetof(EngineOwnerBlock, kind_message),
                  sizeof fn);
    if (fn == ex_text_object_message) out->push_back(ExTextEmbed(txo_text(o)).text());
    if (fn == ex_icon_display_message) shown_texts(dml_group_list(o), out);
  }
  dml_unlock(list);
}
std::vector<std::string> shown_texts() {
  std::vector<std::string> out;
  shown_texts(scr_list(), &out);
  return out;
}

// An expression typed into a display is stored with it: the piece shows
// its value, and reopening the display gives its source back, also when
// the compiled code in memory is gone (a piece opened afresh has none).
TEST_F(TextToolTest, AnExpressionTypedIntoADisplayIsStoredWithIt) {
  ExprValue seven = num(7);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "Score", &seven, nullptr), 0);
  click(40, 60);
  type("Score {Score} and {Score+1}");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_GT(nd_get_len(icon, 2000), 0) << "the first expression's code";
  EXPECT_GT(nd_get_len(icon, 2001), 0);

  const auto run_afresh = [&] {
    embed_codes_free_all();
    ex_erase_all();
    start();
    run_to_end(200);
    return shown_texts();
  };
  EXPECT_EQ(run_afresh(), std::vector<std::string>{"Score 7 and 8"});

  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  ASSERT_TRUE(tb_text_edit_at(40, 60, 0));
  EXPECT_EQ(chars(tb_active_text()), "Score {Score} and {Score+1}");
  ed_set_selection(tb_active_text(), win::HDC{}, 13, 100);
  type("!");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_EQ(run_afresh(), std::vector<std::string>{"Score 7!"});
  EXPECT_GT(nd_get_len(icon, 2000), 0);
  EXPECT_EQ(nd_get_len(icon, 2001), 0) << "the dropped expression's code goes";

  // Reopened and stored again untouched, the value still shows, and a
  // display that updates its variables follows a later change.
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  img_mark_changed();
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_EQ(run_afresh(), std::vector<std::string>{"Score 7!"});
  nd_set_attr(icon, 0x2030520, 1);  // Update Displayed Variables
  add(root(), ND_CALC, "later", "Score := 9");
  EXPECT_EQ(run_afresh(), std::vector<std::string>{"Score 9!"});
}

// A display stored before its texts' code was kept with it names the code
// by its slot in a session's memory, long gone when the piece opens again.
// Those stale numbers must not take the code of an expression typed in now.
TEST_F(TextToolTest, StaleMemoryCodesOfAnOldDisplayDoNotTakeANewExpression) {
  ExprValue seven = num(7);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "Score", &seven, nullptr), 0);
  click(40, 60);
  type("Old {Score}");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  // Stored the way such displays were: the text keeps its memory number.
  DisplayList list{};
  tb_get_edit_list(&list);
  ASSERT_TRUE(dml_lock(&list));
  for (DisplayObject* o = dml_first(&list); o; o = dml_next(o))
    if (o->message == tb_text_message) o->message = txo_message;
  dml_unlock(&list);
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_EQ(nd_get_len(icon, 2000), 0);
  embed_codes_free_all();

  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  ASSERT_EQ(tb_select_tool(TB_TEXT_TOOL), 1);
  click(40, 120);
  type("New {Score+1}");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  ASSERT_EQ(img_commit_edit(), 1);
  embed_codes_free_all();
  ex_erase_all();
  start();
  run_to_end(200);
  const std::vector<std::string> shown = shown_texts();
  ASSERT_EQ(shown.size(), 2u) << (shown.empty() ? "" : shown[0]);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "New 8"), shown.end()) << shown[0] << " / " << shown[1];
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "Old 8"), shown.end()) << "the old text took the new code";
}

// Storing writes the texts' code and names it by the icon's numbers before
// the picture is written; when the picture cannot be written the display
// stays open with those numbers. The next store writes from the first
// number again, so it must not write over, or delete as left over, code a
// text still names.
TEST_F(TextToolTest, CodeNamedByAStoreWhosePictureWasNotWrittenIsKept) {
  ExprValue seven = num(7);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "Score", &seven, nullptr), 0);
  click(40, 60);
  type("A {Score}");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  click(40, 120);
  type("B {Score+1}");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  // The first text grouped with the box: a group passes the store's
  // messages to its members.
  ASSERT_EQ(tb_select_tool(TB_POINTER), 1);
  tb_deselect_all();
  tb_select_object(nth(0), 1);
  tb_select_object(nth(1), 1);
  tb_group();
  ASSERT_EQ(edited().size(), 2u) << "the box and the first text in one group, and the second text";
  ASSERT_EQ(tb_select_tool(TB_TEXT_TOOL), 1);
  // The store's first pass, as a commit refused for its picture leaves it.
  DisplayList* list = tb_edit_list();
  ASSERT_TRUE(dml_lock(list));
  int32_t number = 2000;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.id = icon;
    a.value2 = number;
    if (dobj_send(o, DM_EDIT_END, &a) > 0)
      ++number;
    else
      number = std::max(number, a.value2);
  }
  dml_unlock(list);
  ASSERT_EQ(number, 2002);
  ASSERT_GT(nd_get_len(icon, 2000), 0);
  click(40, 180);
  type("C {Score+2}");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  ASSERT_EQ(img_commit_edit(), 1);

  embed_codes_free_all();
  ex_erase_all();
  start();
  run_to_end(200);
  std::vector<std::string> shown = shown_texts();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"A 7", "B 8", "C 9"}));
}

// A refused store left a hyperlink's block and the code beside it named by
// the icon's numbers; deleting the text before them moves both to lower
// numbers on the next store, over the blocks they were read from.
TEST_F(TextToolTest, ALinkNamedByARefusedStoreMovesDownWithItsText) {
  ExprValue seven = num(7);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "Score", &seven, nullptr), 0);
  const IconId find = add(root(), ND_NAVIGATE, "find");
  nd_set_attr(find, 0x020204F0, HYPER_SEARCH);
  ASSERT_EQ(nd_put_str(find, HYPER_SEARCH_RECORD, "capital"), 0);
  HyperLink link;
  ASSERT_TRUE(hyper_link_from_icon(find, &link));
  click(40, 60);
  type("A {Score}");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  click(40, 120);
  type("{Score} find the capital");
  ed_set_selection(tb_active_text(), win::HDC{}, 17, 24);
  hyper_set_link_at_selection(tb_active_text(), &link);
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  ASSERT_EQ(tb_select_tool(TB_POINTER), 1);
  // The store's first pass, as a commit refused for its picture leaves it.
  DisplayList* list = tb_edit_list();
  ASSERT_TRUE(dml_lock(list));
  int32_t number = 2000;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.id = icon;
    a.value2 = number;
    number = std::max(number, dobj_send(o, DM_EDIT_END, &a) > 0 ? number + 1 : a.value2);
  }
  dml_unlock(list);
  ASSERT_EQ(number, 2003) << "two expressions and a link";
  tb_deselect_all();
  tb_select_object(nth(1), 1);
  tb_delete_selected(list);
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_GT(nd_get_len(icon, 2001), 0) << "the link's block";
  EXPECT_EQ(nd_get_len(icon, 2002), 0) << "left over";

  embed_codes_free_all();
  embed_free_pending_blocks();  // as in a piece opened afresh
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  const TextHandle text = tb_text_edit_at(40, 120, 0);
  ASSERT_TRUE(text);
  EXPECT_EQ(chars(text), "{Score} find the capital");
  HyperLink found;
  ASSERT_TRUE(hyper_link_at(icon, text, 18, 20, &found));
  const IconId copy = add(root(), ND_NAVIGATE, "copy");
  hyper_link_to_icon(copy, &found);
  char words[16] = {};
  nd_get_str(copy, HYPER_SEARCH_RECORD, words, sizeof words);
  EXPECT_STREQ(words, "capital");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  ASSERT_EQ(img_commit_edit(), 1);
  embed_codes_free_all();
  ex_erase_all();
  start();
  run_to_end(200);
  EXPECT_EQ(shown_texts(), std::vector<std::string>{"7 find the capital"});
  embed_free_pending_blocks();
}

// An object the picture leaves out, which makes the next allocation fail
// when it hears `fails_on`. As the last object in the list: after the
// store's reload pass the first text's code cannot be written; after its
// numbering pass the picture cannot be converted; once the display's
// objects are let go its record cannot be made.
int32_t g_fails_on = 0;
int32_t failing_probe(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code == g_fails_on) {
    g_fails_on = 0;
    win::test::fail_next_allocations(1);
  }
  return dobj_default_message(o, code, a);
}

bool same_data(win::HGLOBAL a, win::HGLOBAL b) {
  return a && b && mem_get_size(a) == mem_get_size(b) &&
         std::memcmp(mem_deref(a), mem_deref(b), mem_get_size(a)) == 0;
}

// A store writes the texts' code under new numbers before the picture is
// converted and written. When any of these fails the icon keeps its old picture,
// which names the old numbers (and a save writes it so): the icon's data
// must be as it was. A display left open stores its edits on the next try.
TEST_F(TextToolTest, AStoreThatFailsLeavesTheOldPictureItsCode) {
  ExprValue seven = num(7);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "Score", &seven, nullptr), 0);
  click(40, 60);
  type("A {Score}");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  click(40, 120);
  type("B {Score+1}");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  ASSERT_EQ(img_commit_edit(), 1);

  struct Case {
    const char* name;
    int32_t fails_on;
    bool stays_open;
    std::vector<std::string> shown;  // after the case, sorted
  };
  // The record's case loses its edits; each later case adds to the one
  // before.
  const Case cases[] = {
      {"record not written", DM_REMOVE, false, {"A 7", "B 8"}},
      {"code not written", DM_EDIT_BEGIN, true, {"A 7 7", "B 8"}},
      {"picture not converted", DM_EDIT_END, true, {"A 7 7 7", "B 8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    embed_codes_free_all();  // as in a piece opened afresh
    ASSERT_EQ(img_open_for_edit(icon, 1), 1);
    ASSERT_EQ(tb_select_tool(TB_TEXT_TOOL), 1);
    // A takes a second number, so B's code moves from the number the old
    // picture names to the next one.
    const TextHandle a = tb_text_edit_at(40, 60, 0);
    ASSERT_TRUE(a);
    ed_set_selection(a, win::HDC{}, 100, 100);
    type(" {Score}");
    ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
    DisplayObject probe{};
    probe.length = sizeof probe;
    probe.message = failing_probe;
    probe.flags = DOBJ_VISIBLE;
    ASSERT_NE(dml_append(tb_edit_list(), &probe), 0u);
    win::HGLOBAL before = nd_data_copy(icon);
    ASSERT_TRUE(before);
    win::test::clear_message_boxes();
    win::test::answer_message_boxes({2});  // Cancel on the write error
    g_fails_on = c.fails_on;
    const int committed = img_commit_edit();
    win::test::fail_next_allocations(0);
    EXPECT_EQ(g_fails_on, 0) << "the failure was injected";
    g_fails_on = 0;
    EXPECT_EQ(win::test::message_boxes().size(), 1u);
    EXPECT_EQ(committed, c.stays_open ? 0 : 1);
    EXPECT_EQ(tb_editing(), c.stays_open ? 1 : 0);
    win::HGLOBAL after = nd_data_copy(icon);
    EXPECT_TRUE(same_data(before, after)) << "the icon's data changed under its old picture";
    mem_free(before);
    mem_free(after);
    if (c.stays_open) {
      // Taken up again, the edits are all there.
      EXPECT_EQ(img_is_changed(), 1);
      ASSERT_EQ(img_commit_edit(), 1);
    }
    embed_codes_free_all();
    ex_erase_all();
    start();
    run_to_end(200);
    std::vector<std::string> shown = shown_texts();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.shown);
  }
}

// A hyperlink's settings block (a Search link's words) lives in memory
// while its text is edited; the display is stored with it, so the link
// keeps it once that memory is gone, through an expression in the same
// text and a second store.
TEST_F(TextToolTest, AHyperlinksBlockIsStoredWithTheDisplay) {
  ExprValue seven = num(7);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "Score", &seven, nullptr), 0);
  const IconId find = add(root(), ND_NAVIGATE, "find");
  nd_set_attr(find, 0x020204F0, HYPER_SEARCH);
  ASSERT_EQ(nd_put_str(find, HYPER_SEARCH_RECORD, "capital"), 0);
  HyperLink link;
  ASSERT_TRUE(hyper_link_from_icon(find, &link));
  click(40, 60);
  type("{Score} find the capital");
  ed_set_selection(tb_active_text(), win::HDC{}, 17, 24);
  hyper_set_link_at_selection(tb_active_text(), &link);
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  ASSERT_EQ(img_commit_edit(), 1);

  const auto words_of_link = [&](const char* title) {
    embed_codes_free_all();
    embed_free_pending_blocks();  // as in a piece opened afresh
    EXPECT_EQ(img_open_for_edit(icon, 1), 1);
    const TextHandle text = tb_text_edit_at(40, 60, 0);
    EXPECT_TRUE(text);
    if (!text) return std::string("no text");
    EXPECT_EQ(chars(text), "{Score} find the capital");
    HyperLink found;
    if (!hyper_link_at(icon, text, 18, 20, &found)) return std::string("no link");
    EXPECT_EQ(found.type, HYPER_SEARCH);
    const IconId copy = add(root(), ND_NAVIGATE, title);
    hyper_link_to_icon(copy, &found);
    char words[16] = {};
    nd_get_str(copy, HYPER_SEARCH_RECORD, words, sizeof words);
    return std::string(words);
  };
  EXPECT_EQ(words_of_link("first"), "capital");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  img_mark_changed();
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_EQ(words_of_link("second"), "capital");
  ASSERT_EQ(tb_finish_text_edit(win::HDC{}, 0), TB_FINISH_DONE);
  ASSERT_EQ(img_commit_edit(), 1);
  // The expression beside it kept its own code.
  embed_codes_free_all();
  ex_erase_all();
  start();
  run_to_end(200);
  EXPECT_EQ(shown_texts(), std::vector<std::string>{"7 find the capital"});
  embed_free_pending_blocks();
}

}  // namespace
