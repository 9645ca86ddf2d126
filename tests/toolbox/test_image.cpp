// A display open for editing: opening makes the edit list and the layer
// object, commits store what was edited (deletions, moves, every object
// gone), refusals keep the display open with its edits, a second display
// commits the first, suspensions nest, loading failures give message 44,
// and the Toolbox window's close box commits.
#include <gtest/gtest.h>

#include <vector>

#include "engine/exdisp.h"
#include "engine/exkernel.h"
#include "fileops/cllink.h"
#include "fileops/close.h"
#include "fileops/cltable.h"
#include "frame/wnd_w.h"
#include "store/fgroup.h"
#include "store/ndattr.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbwind_w.h"
#include "toolbox_test_util.h"
#include "win/kernel_testing.h"

namespace {

using toolbox_test::same;
using toolbox_test::ToolboxTest;

struct ImageTest : ToolboxTest {
  // Three 20 by 20 boxes in a row; together they span 10..90 by 10..30, the 80 by 20 size that the
  // linked display tests expect.
  const std::vector<win::RECT> boxes{{10, 10, 30, 30}, {40, 10, 60, 30}, {70, 10, 90, 30}};
  // Takes the rectangle by value, so the caller's stays as it was.
  static win::RECT moved(win::RECT r, int dx, int dy) {
    win::OffsetRect(&r, dx, dy);
    return r;
  }
  // A tag of length 0 counts as absent.
  static bool has_tag(IconId icon, int16_t tag) { return nd_get_len(icon, tag) != 0; }
  static NdPoint point(IconId icon, int16_t tag) {
    // The start value -1, -1 cannot pass for a stored place if the read fails.
    NdPoint p{-1, -1};
    EXPECT_TRUE(nd_get_point(icon, tag, &p)) << tag;
    return p;
  }
  // A display icon linked to `library`, an icon of the same file: the link's
  // open-files entry names the piece's own file.
  static IconId linked_to(IconId library) {
    // Builds the link in the order its parts need: the open-files entry first, since the link
    // holds its number, then the link in file 1, then the link's number on the icon. The resolve
    // at the end proves the chain leads back to the library icon before a test relies on it. The
    // link calls need clib_init, so this is for LinkedImageTest.
    const IconId icon = add(root(), ND_DISPLAY, "instance");
    LibraryLink l;
    l.flags = CLIB_LINK_RESOLVED;
    l.library = static_cast<uint16_t>(cl_new_entry(0, 1, nullptr));
    l.icon = nd_id_number(library);
    l.type = ND_DISPLAY;
    const int n = clib_add_link(1, l, "library");
    EXPECT_GT(n, 0);
    nd_set_library_link(icon, static_cast<uint16_t>(n));
    EXPECT_EQ(cl_resolve_library_link(icon), library);
    return icon;
  }
};

// Adds the library link table around the base fixture: started after the base is set up and shut
// down after the base is torn down, so it is there for as long as the display and its file are.
struct LinkedImageTest : ImageTest {
  void SetUp() override {
    ImageTest::SetUp();
    ASSERT_EQ(clib_init(), 1);
  }
  void TearDown() override {
    ImageTest::TearDown();
    clib_shutdown();
  }
};

TEST_F(ImageTest, OpeningMakesTheEditListAndTheLayerObjectAndAnUnchangedCommitStoresNothing) {
  const IconId icon = display("three", boxes);
  const std::vector<win::RECT> before = stored(icon);
  ASSERT_EQ(before.size(), 3u);
  // Kept so that the same record number after the commit shows the unchanged display was not
  // stored anew.
  const RecordId record = cl_display_record(icon);

  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  EXPECT_EQ(img_current_icon(), icon);
  EXPECT_EQ(tb_editing(), 1);
  EXPECT_TRUE(layer_object_in_presentation());
  ASSERT_EQ(edited().size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(same(edited()[i], before[i])) << i;
  EXPECT_EQ(img_is_changed(), 0);
  EXPECT_EQ(wl_first_window_of_kind(TB_TOOLBOX_KIND), tb_window_state().toolbox);

  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_EQ(tb_editing(), 0);
  EXPECT_EQ(img_current_icon(), 0u);
  EXPECT_FALSE(layer_object_in_presentation());
  // The commit also gives back the edit list's memory, not just the editing state.
  EXPECT_EQ(tb_edit_list()->memory, win::HGLOBAL{});
  EXPECT_EQ(cl_display_record(icon), record);  // nothing was rewritten
  EXPECT_EQ(img_commit_edit(), 1);             // none open: done
}

TEST_F(ImageTest, DeletionsAndMovesAreStoredAndShowWhenReopened) {
  const IconId icon = display("three", boxes);
  const std::vector<win::RECT> before = stored(icon);
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  // The keys below act for the editor only while it is current, which the next check confirms once
  // the Toolbox window is active.
  win::SetActiveWindow(tb_window_state().toolbox);
  ASSERT_EQ(tb_editor_current(), 1);
  tb_select_object(nth(0), 1);
  // Three 0x27 keys and two 0x28 keys shift the selected first box by 3 across and 2 down, one
  // unit a key.
  for (int i = 0; i < 3; ++i) tb_edit_key(TB_KEY_NONCHAR | 0x27);
  for (int i = 0; i < 2; ++i) tb_edit_key(TB_KEY_NONCHAR | 0x28);
  // Key 9 passes the selection from the first box to the second, so the 0x2E key deletes that one:
  // the moved first box and the untouched third remain.
  tb_edit_key(9);
  tb_edit_key(TB_KEY_NONCHAR | 0x2E);
  ASSERT_EQ(img_commit_edit(), 1);

  const std::vector<win::RECT> after = stored(icon);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_TRUE(same(after[0], moved(before[0], 3, 2)));
  EXPECT_TRUE(same(after[1], before[2]));
  // Reopening reads the stored picture back, which shows the edits did not live on in the edit
  // list alone.
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  ASSERT_EQ(edited().size(), 2u);
  EXPECT_TRUE(same(edited()[0], moved(before[0], 3, 2)));
}

TEST_F(ImageTest, DeletingEveryObjectRemovesTheRecordAndThePlaceTags) {
  const IconId icon = display("three", boxes);
  const NdPoint place{5, 6}, size{80, 20};
  // Both place tags are written beforehand, so that finding them gone afterwards means the commit
  // removed them.
  nd_put_point(icon, 5, &place);
  nd_put_point(icon, 75, &size);
  delete_everything(icon);
  EXPECT_EQ(cl_display_record(icon), 0u);
  EXPECT_FALSE(has_tag(icon, 5));
  EXPECT_FALSE(has_tag(icon, 75));
}

TEST_F(ImageTest, AnEmptyDisplayWithStaleMediaCountsAsChanged) {
  // The control case: a display with neither objects nor media opens unchanged.
  const IconId plain = add(root(), ND_DISPLAY, "empty");
  ASSERT_EQ(img_open_for_edit(plain, 1), 1);
  EXPECT_EQ(img_is_changed(), 0);
  ASSERT_EQ(img_commit_edit(), 1);

  const IconId stale = add(root(), ND_DISPLAY, "stale");
  const uint8_t media[4] = {1, 2, 3, 4};
  // Media blocks with no object to use them. Nothing is edited here, yet the display must count as
  // changed, or the commit would skip storing and leave both blocks in the file.
  ASSERT_EQ(nd_put_block(stale, 2000, media, sizeof media), 0);
  ASSERT_EQ(nd_put_block(stale, 4000, media, sizeof media), 0);
  ASSERT_EQ(img_open_for_edit(stale, 1), 1);
  EXPECT_EQ(img_is_changed(), 1);
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_FALSE(has_tag(stale, 2000));  // no object takes media number 2000
  EXPECT_FALSE(has_tag(stale, 4000));
}

TEST_F(ImageTest, ARefusedCommitKeepsTheDisplayOpenAndASecondDisplayIsNotOpened) {
  const IconId first = display("first", boxes);
  const IconId second = display("second", {{0, 0, 5, 5}});
  ASSERT_EQ(img_open_for_edit(first, 1), 1);
  // Stands in for a tool that will not stop; a commit has to end the current tool first, so 0 from
  // here refuses it. The hook must be cleared again before a commit can succeed.
  tb_style_hooks().end_tool = [] { return 0; };  // the current tool refuses to stop
  img_mark_changed();
  // Opening a second display first commits the one open. That is refused, so the call gives 0 and
  // the first stays current with its three objects.
  EXPECT_EQ(img_open_for_edit(second, 1), 0);
  EXPECT_EQ(img_current_icon(), first);
  EXPECT_EQ(img_commit_edit(), 0);
  EXPECT_EQ(tb_editing(), 1);
  EXPECT_EQ(edited().size(), 3u);
  tb_style_hooks().end_tool = nullptr;

  // Accepted, the second display opening commits the first.
  EXPECT_EQ(img_open_for_edit(second, 1), 1);
  EXPECT_EQ(img_current_icon(), second);
  EXPECT_EQ(edited().size(), 1u);
  // The first display was committed on the way and kept its three boxes.
  EXPECT_EQ(stored(first).size(), 3u);
}

TEST_F(ImageTest, EditsThatCannotBeRecordedRefuseTheCommitAndStayOpen) {
  const IconId icon = display("three", boxes);
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  win::SetActiveWindow(tb_window_state().toolbox);
  tb_select_object(nth(1), 1);
  // Key 8 deletes the selected middle box, giving the commit something to store.
  tb_edit_key(8);
  // Makes the next allocation fail. The result is kept in a variable and the failure switched off
  // before anything is checked, so that the checks themselves do not run into it.
  win::test::fail_next_allocations(1);
  const int committed = img_commit_edit();
  win::test::fail_next_allocations(0);
  EXPECT_EQ(committed, 0);
  EXPECT_EQ(messages_numbered("Unable to save this display"), 1);
  EXPECT_EQ(tb_editing(), 1);
  EXPECT_EQ(img_is_changed(), 1);
  EXPECT_EQ(edited().size(), 2u);      // the deletion is still there
  EXPECT_EQ(stored(icon).size(), 3u);  // and the old display too
  // The same commit tried again succeeds, so the refusal damaged neither the edits nor the stored
  // display; the deletion takes the stored count from 3 to 2.
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_EQ(stored(icon).size(), 2u);
}

TEST_F(ImageTest, SuspensionsNestAndTheLastResumeReopens) {
  const IconId icon = display("three", boxes);
  // Success here means there was nothing to refuse, and the resume that follows has nothing to
  // reopen and gives 0.
  EXPECT_EQ(img_suspend_edit(), 1);  // nothing open: nothing to do
  EXPECT_EQ(img_resume_edit(), 0);
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  // The first suspension commits and closes the display, the second just adds a level. Two resumes
  // are then needed: the first gives 0 and leaves the display closed, the second gives 1 and
  // reopens it.
  EXPECT_EQ(img_suspend_edit(), 1);
  EXPECT_EQ(tb_editing(), 0);
  EXPECT_EQ(img_suspend_edit(), 1);
  EXPECT_EQ(img_resume_edit(), 0);
  EXPECT_EQ(tb_editing(), 0);
  EXPECT_EQ(img_resume_edit(), 1);
  EXPECT_EQ(tb_editing(), 1);
  EXPECT_EQ(img_current_icon(), icon);
  EXPECT_EQ(img_edit_state().suspended, 0u);

  // A refused commit leaves nothing suspended.
  tb_style_hooks().end_tool = [] { return 0; };
  // A refusal must not add a level, or a later suspend and resume pair would end one level short
  // and the display would stay closed.
  EXPECT_EQ(img_suspend_edit(), 0);
  EXPECT_EQ(img_edit_state().suspended, 0u);
  tb_style_hooks().end_tool = nullptr;
  EXPECT_EQ(img_suspend_edit(), 1);
  // Drops the suspension without reopening, so the resume after it finds nothing to do.
  img_end_suspend();
  EXPECT_EQ(img_resume_edit(), 0);
  EXPECT_EQ(tb_editing(), 0);
}

// The save question commits the open display first and puts it back when
// the file stays open; a close it agrees to ends the editing.
TEST_F(ImageTest, TheSaveQuestionBracketsTheDisplayOpenForEditing) {
  const IconId icon = display("three", boxes);
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  // The file has to count as changed for the save question to come up.
  nd_file_set_changed(1, true);
  // Queues the answer before the call, since the message box is asked and answered inside
  // cl_close_file_ask.
  win::test::answer_message_boxes({2});
  EXPECT_EQ(cl_close_file_ask(1, nullptr, 1, "", 1, 0, 0, 1, 0), 0);
  EXPECT_EQ(messages_numbered("Save changes to"), 1);
  EXPECT_EQ(tb_editing(), 1) << "Cancel: the display is open again";
  EXPECT_EQ(img_current_icon(), icon);
  // A display that cannot be committed stops the question before it is asked.
  tb_style_hooks().end_tool = [] { return 0; };
  EXPECT_EQ(cl_close_file_ask(1, nullptr, 1, "", 1, 0, 0, 1, 0), 0);
  // Still 1: the refused commit ended the call before a second question was shown.
  EXPECT_EQ(messages_numbered("Save changes to"), 1);
  tb_style_hooks().end_tool = nullptr;
  win::test::answer_message_boxes({3});
  EXPECT_EQ(cl_close_file_ask(1, nullptr, 1, "", 1, 0, 0, 1, 0), 1);
  EXPECT_EQ(messages_numbered("Save changes to"), 2);
  EXPECT_EQ(tb_editing(), 0);
  // An agreed close ends the suspension instead of resuming it; a level left here would refer to a
  // display whose file is closing.
  EXPECT_EQ(img_edit_state().suspended, 0u);
  EXPECT_EQ(img_resume_edit(), 0) << "nothing is left to reopen";
}

TEST_F(ImageTest, LoadingFailuresShowMessage44WithTheirWords) {
  // a damaged record: the picture's items cannot be read
  const IconId damaged = add(root(), ND_DISPLAY, "damaged");
  const RecordId id = nd_new_graphics_record(damaged);
  ASSERT_NE(id, 0u);
  // Sixty bytes that do not read as picture items. The record itself is stored without error, so
  // the failure comes when the display is loaded.
  const std::vector<uint8_t> junk(60, 0x5A);
  win::HGLOBAL h = pig_test::block_of(junk);
  ASSERT_EQ(rm_put_record(id, 52, h, static_cast<uint32_t>(junk.size())), 0);
  rm_release_record(id, 0);
  // A failed load must leave nothing half open: no editing state, no current icon and no layer
  // object in the presentation.
  EXPECT_EQ(img_open_for_edit(damaged, 1), 0);
  EXPECT_EQ(tb_editing(), 0);
  EXPECT_EQ(img_current_icon(), 0u);
  EXPECT_EQ(messages_numbered("Unable to edit this display because"), 1);
  EXPECT_FALSE(layer_object_in_presentation());
}

TEST_F(ImageTest, TheToolboxCloseBoxCommitsAndARefusalKeepsTheWindow) {
  const IconId icon = display("three", boxes);
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  // The handle is kept because the window is still to be asked about after it has been destroyed.
  const win::HWND toolbox = tb_window_state().toolbox;
  tb_style_hooks().end_tool = [] { return 0; };
  // SendMessageA returns after the window has handled the close, so the result can be checked at
  // once.
  win::SendMessageA(toolbox, win::WM_CLOSE, 0, 0);
  EXPECT_TRUE(win::IsWindow(toolbox));
  EXPECT_EQ(tb_editing(), 1);
  tb_style_hooks().end_tool = nullptr;
  win::SendMessageA(toolbox, win::WM_CLOSE, 0, 0);
  EXPECT_FALSE(win::IsWindow(toolbox));
  EXPECT_EQ(tb_editing(), 0);
}

TEST_F(ImageTest, TheToolboxPlaceIsKeptInTheFileAndABlockOfAnotherSizeGivesTheDefault) {
  const IconId icon = display("three", boxes);
  const int file = nd_id_file(icon);
  // Reads the place from the live window, not from the saved block, so it shows where the Toolbox
  // really opened.
  const auto toolbox_place = [] {
    win::RECT r{};
    win::GetWindowRect(tb_window_state().toolbox, &r);
    return win::POINT{r.left, r.top};
  };
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  // The default place, as this file has none saved yet; the last checks compare against it.
  const win::POINT first = toolbox_place();
  // With SWP_NOSIZE the zero width and height are ignored and the window just moves.
  win::SetWindowPos(tb_window_state().toolbox, win::HWND{}, 200, 150, 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOZORDER);
  ASSERT_EQ(img_commit_edit(), 1);

  const uint16_t number = tb_settings_record(file, 0);
  ASSERT_GE(number, 2);
  EXPECT_EQ(fg_get_len(rm_make_id(file, number), TB_SETTINGS_POSITION_TAG), 4);
  win::POINT kept{};
  ASSERT_TRUE(tb_saved_toolbox_position(file, &kept));
  // The file keeps the place in work area coordinates, so the screen point 200, 150 is converted
  // before comparing. Opening converts it back, which the window at 200, 150 confirms.
  const win::POINT expected = wnd_point_to_work_area(win::POINT{200, 150}, 0);
  EXPECT_EQ(kept.x, expected.x);
  EXPECT_EQ(kept.y, expected.y);
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  EXPECT_EQ(toolbox_place().x, 200);
  EXPECT_EQ(toolbox_place().y, 150);
  // Committed before the block is overwritten, so that storing the Toolbox's place cannot replace
  // the bad block.
  ASSERT_EQ(img_commit_edit(), 1);

  // A place block of any other length is no place.
  const char six[6] = {1, 2, 3, 4, 5, 6};
  // Six bytes where the saved place takes 4: the length decides, so the read gives false and the
  // Toolbox opens at the default.
  ASSERT_EQ(fg_put_block(rm_make_id(file, number), TB_SETTINGS_TYPE, TB_SETTINGS_POSITION_TAG, six, 6), 0);
  EXPECT_FALSE(tb_saved_toolbox_position(file, &kept));
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  EXPECT_EQ(toolbox_place().x, first.x);
  EXPECT_EQ(toolbox_place().y, first.y);
}

TEST_F(LinkedImageTest, ALinkedDisplayIsEditedAsOnePlaceholderWhosePlaceGoesIntoTags5And75) {
  const IconId library = display("library", boxes);
  const IconId instance = linked_to(library);
  const RecordId record = cl_display_record(instance);
  ASSERT_NE(record, 0u);
  // The instance is shown in the presentation before it is opened for editing, and the next check
  // makes sure it is.
  ex_display_icon(instance, 0);
  ASSERT_TRUE(ex_has_display(instance));

  ASSERT_EQ(img_open_for_edit(instance, 1), 1);
  const std::vector<win::RECT> objects = edited(true);
  ASSERT_EQ(objects.size(), 1u);  // the picture is not split into objects
  EXPECT_EQ(nth(0)->length, 76u);
  EXPECT_EQ(nth(0)->message, img_linked_display_message);
  const win::RECT place = objects[0];
  EXPECT_EQ(place.right - place.left, 80);  // the size of the picture's bounds
  EXPECT_EQ(place.bottom - place.top, 20);

  win::SetActiveWindow(tb_window_state().toolbox);
  tb_select_object(nth(0), 1);
  // Moves the placeholder 3 across and 2 down, the offsets looked for in tag 5 below.
  for (int i = 0; i < 3; ++i) tb_edit_key(TB_KEY_NONCHAR | 0x27);
  for (int i = 0; i < 2; ++i) tb_edit_key(TB_KEY_NONCHAR | 0x28);
  ASSERT_EQ(img_commit_edit(), 1);

  // The library's picture stays as it is; the instance keeps where it now
  // stands and how large it is.
  EXPECT_EQ(cl_display_record(instance), record);
  // The instance has no graphics record of its own; what it shows comes through the link, so the
  // move can be kept only in its tags.
  EXPECT_EQ(nd_graphics_record(instance), 0u);
  EXPECT_EQ(stored(library).size(), 3u);
  // Tag 5 holds the top left corner and tag 75 the width and height, here 80 and 20.
  const NdPoint at = point(instance, 5), size = point(instance, 75);
  EXPECT_EQ(at.x, place.left + 3);
  EXPECT_EQ(at.y, place.top + 2);
  EXPECT_EQ(size.x, 80);
  EXPECT_EQ(size.y, 20);

  // Reopened, the placeholder stands at the kept place.
  ASSERT_EQ(img_open_for_edit(instance, 1), 1);
  ASSERT_EQ(edited(true).size(), 1u);
  EXPECT_EQ(edited(true)[0].left, place.left + 3);
  EXPECT_EQ(edited(true)[0].top, place.top + 2);
}

TEST_F(LinkedImageTest, TheLibraryIconEditedWhileAnInstanceShowsGetsPlaceTagsOnlyWhenItHasNone) {
  const IconId library = display("library", boxes);
  const IconId instance = linked_to(library);
  const NdPoint kept{1, 2};
  // The order matters: the first pass deletes one of the library's three boxes and commits, so the
  // second pass opens with two.
  for (bool had_tags : {false, true}) {
    SCOPED_TRACE(had_tags ? "tags there" : "no tags");
    // Clears the tags the first pass wrote, so that each pass starts from a known state.
    nd_delete_block(library, 5);
    nd_delete_block(library, 75);
    if (had_tags) {
      nd_put_point(library, 5, &kept);
      nd_put_point(library, 75, &kept);
    }
    ex_display_icon(instance, 0);
    ASSERT_TRUE(ex_has_display(instance));
    // Makes the instance the current icon while its library icon is edited, the situation under
    // test; it is set back to 0 after the commit.
    ex_set_current(instance, ex_kernel_state());
    ASSERT_EQ(img_open_for_edit(library, 1), 1);
    EXPECT_EQ(edited().size(), had_tags ? 2u : 3u);  // the library's own objects
    win::SetActiveWindow(tb_window_state().toolbox);
    tb_select_object(nth(0), 1);
    tb_edit_key(TB_KEY_NONCHAR | 0x2E);
    ASSERT_EQ(img_commit_edit(), 1);
    ex_set_current(0, ex_kernel_state());

    const NdPoint at = point(library, 5), size = point(library, 75);
    if (had_tags) {
      // Tags that were there keep 1, 2 although the picture's bounds are something else.
      EXPECT_EQ(at.x, kept.x);
      EXPECT_EQ(at.y, kept.y);
      EXPECT_EQ(size.x, kept.x);
      EXPECT_EQ(size.y, kept.y);
    } else {
      // From the bounds the opened picture had: boxes 10..90 by 10..30.
      EXPECT_EQ(at.x, 10);
      // The deleted box was the leftmost, so bounds taken after the edit would start at 40 and be
      // 50 wide; 10 and 80 show they were taken when the display was opened.
      EXPECT_EQ(at.y, 10);
      EXPECT_EQ(size.x, 80);
      EXPECT_EQ(size.y, 20);
    }
  }
}

}  // namespace
