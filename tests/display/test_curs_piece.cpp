// Custom cursors kept in pieces, end to end: cursor files made by icotool
// imported into a piece built through the store, counted for the response
// icons that show them, committed, reopened, shown by SetCursor, and copied
// with a pasted response into another piece.
#include <gtest/gtest.h>

#include "curs_test_util.h"
#include "display/curs.h"
#include "display/cursfile.h"
#include "display_test_util.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "store/ans.h"
#include "store/iconprop.h"
#include "store/itemcont.h"
#include "store/ndcopy.h"
#include "store/ndhooks.h"
#include "store/test_icon_util.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/user_testing.h"

namespace {

using curs_test::Bytes;

// Follows custom cursors through real pieces: a cursor file is imported into a file's container,
// icons refer to it by number, and the store's save, copy and delete paths keep its use count
// right. The count is one for the file itself plus one for each icon showing the cursor, and most
// tests check it after a step. Cursor numbers belong to a file, so a pasted icon gets a new number
// in its new file. This variable is the file that the current_file hook answers, and SetUp puts it
// back to 1.
int g_current_file = 1;

struct CursorPiece : icon_test::IconStoreTest {
  void SetUp() override {
    IconStoreTest::SetUp();
    win::test::reset_user();
    // The hook tables are global. They are copied before curs_init runs and before current_file is
    // replaced, so TearDown can put back exactly what was there.
    saved_ = nd_file_hooks();
    saved_ans_ = ans_hooks();
    saved_iprop_ = iprop_hooks();
    ASSERT_EQ(curs_init(), 1);
    // The lambda reads the global on each call, so a test can change the current file later by a
    // plain assignment.
    nd_file_hooks().current_file = [] { return g_current_file; };
    g_current_file = 1;
  }
  void TearDown() override {
    // Cursors are shut down while the store is still up, and the hooks go back last, after both
    // have finished with them.
    curs_shutdown();
    IconStoreTest::TearDown();
    nd_file_hooks() = saved_;
    ans_hooks() = saved_ans_;
    iprop_hooks() = saved_iprop_;
  }
  // A response of the given kind on a new interaction of file `file`.
  IconId response(int file, IconId interaction, int16_t kind = ANS_BUTTON_RESPONSE) {
    IconId r = nd_create_icon(file, ND_MAP, "r", 0);
    nd_link_icon(r, interaction, ND_LIST_MAIN);
    ans_reset_response_attrs(r, 0);
    if (kind != ANS_BUTTON_RESPONSE) ans_set_type(r, kind);
    return r;
  }
  IconId interaction(int file) {
    IconId i = nd_create_icon(file, ND_INTERACTION, "i", 0);
    // Linked under icon 1 of the file, so the interaction and its responses are part of the
    // piece's tree when it is saved and reopened.
    nd_link_icon(i, nd_make_id(file, 1), ND_LIST_MAIN);
    return i;
  }
  // Imports a cursor file through the file layer, as the Cursors dialog does.
  CursorRef import(int file, const std::string& name) {
    write_file(name, curs_test::cursor_file(name));
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path(name).c_str(), &p), 0);
    FsFile f = fs_open_file(p, 0);
    uint32_t length = 0;
    win::HGLOBAL item = curs_read_cursor_file(f, &length);
    fs_close_file(f);
    fsp_free(p);
    EXPECT_TRUE(item) << name;
    if (!item) return {};
    // The import gets a pointer into the locked block, which is unlocked and freed straight
    // afterwards. What the reference names must therefore be the container's own copy.
    const CursorRef r = curs_import(file, static_cast<const uint8_t*>(mem_lock(item)), length);
    mem_unlock(item);
    mem_free(item);
    return r;
  }
  NdFileHooks saved_;
  AnsHooks saved_ans_;
  IpropHooks saved_iprop_;
};

TEST_F(CursorPiece, ImportedCursorsAreCountedKeptShownAndCopied) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId inter = interaction(1);
  const IconId r1 = response(1, inter), r2 = response(1, inter, ANS_HOT_SPOT);
  const IconId plain = response(1, inter, 2);  // a kind that keeps no cursor
  const CursorRef frame = import(1, "frame.cur"), ring = import(1, "ring.cur");
  ASSERT_TRUE(curs_same_ref(frame, {1, 65536 + 1}));
  // File 1 in the high word and the second cursor in the low word: 65536 + 2, which is number 52
  // to an icon.
  ASSERT_TRUE(curs_same_ref(ring, {1, 65536 + 2}));
  curs_icon_set(r1, ring.kind, ring.value);
  curs_icon_set(r2, ring.kind, ring.value);
  curs_icon_set(plain, ring.kind, ring.value);
  EXPECT_EQ(nd_get_attr(r1, CURS_ICON_ATTR), 52);
  // A response of a kind without a cursor ignores the setting and adds no use, which is why the
  // count below is 3 and not 4.
  EXPECT_EQ(nd_get_attr(plain, CURS_ICON_ATTR), 0);

  // The counts and items checked from here on have to come from the saved file and not from what
  // the import left in memory.
  save_and_reopen(1, "a.q5");
  EXPECT_EQ(curs_use_count(ring.kind, ring.value), 3) << "the file and two icons";
  EXPECT_EQ(curs_use_count(frame.kind, frame.value), 1);

  // The cross-platform form sits at the same number.
  std::vector<uint8_t> xp;
  ASSERT_TRUE(ic_read(curs_xp_container(1), 2, &xp, nullptr));
  EXPECT_EQ(xp.size(), CURS_ITEM_HEAD + 68);

  // SetCursor(52) shows the reopened file's handle, made from the stored item.
  curs_fn_set_cursor(52);
  // Checked first, because the comparison below would also hold for two null handles.
  ASSERT_TRUE(win::GetCursor());
  EXPECT_EQ(win::GetCursor(), curs_handle(ring.kind, ring.value));
  EXPECT_EQ(curs_test::handle_planes(win::GetCursor()),
            curs_test::file_planes(curs_test::cursor_file("ring.cur")));
  curs_fn_show_cursor(0);
  curs_fn_show_cursor(0);
  EXPECT_FALSE(win::GetCursor());
  curs_fn_show_cursor(1);
  EXPECT_EQ(win::GetCursor(), curs_handle(ring.kind, ring.value));

  // A response pasted into a file whose cursor 1 is the same gets 51.
  ASSERT_EQ(create(2, "b.q5"), 0);
  const CursorRef there = import(2, "ring.cur");
  ASSERT_TRUE(curs_same_ref(there, {1, 2 * 65536 + 1}));
  const IconId pasted = nd_create_icon(2, ND_MAP, "", 0);
  ASSERT_EQ(nd_copy_icon(r1, pasted, ND_COPY_DEEP), 0);
  // The attribute copied from r1 was 52. In file 2 the same cursor bytes are stored as item 1, so
  // the icon is renumbered and no second copy is added.
  EXPECT_EQ(nd_get_attr(pasted, CURS_ICON_ATTR), 51);
  EXPECT_EQ(curs_use_count(there.kind, there.value), 2);

  // Into a file without it: the cursor is added for the file and the icon.
  ASSERT_EQ(create(3, "c.q5"), 0);
  const IconId other = nd_create_icon(3, ND_MAP, "", 0);
  ASSERT_EQ(nd_copy_icon(r2, other, ND_COPY_DEEP), 0);
  EXPECT_EQ(nd_get_attr(other, CURS_ICON_ATTR), 51);
  // One use for file 3 itself and one for the pasted icon.
  EXPECT_EQ(curs_use_count(1, 3 * 65536 + 1), 2);
  std::vector<uint8_t> copied, original;
  ASSERT_TRUE(ic_read(curs_container(3), 1, &copied, nullptr));
  ASSERT_TRUE(ic_read(curs_container(1), 2, &original, nullptr));
  EXPECT_EQ(copied, original);
  ASSERT_TRUE(ic_read(curs_xp_container(3), 1, &copied, nullptr));
  // The cross-platform form travels along with the item and lands at the same number in its own
  // container.
  EXPECT_EQ(copied, xp);
  // Its last icon gone, the cursor can be removed from that file.
  nd_delete_icon(other);
  // The answer is 0 when the cursor was removed, otherwise the uses that still stand. After the
  // icon is deleted only the file's own use is left, and that does not keep the cursor.
  EXPECT_EQ(curs_remove_if_unused(1, 3 * 65536 + 1), 0);
  EXPECT_EQ(curs_use_count(1, 3 * 65536 + 1), 0);

  // Deleting the icons: 3, then 2, and the cursor stays until both are gone.
  nd_unlink_icon(r1);
  nd_delete_icon(r1);
  EXPECT_EQ(curs_use_count(ring.kind, ring.value), 2);
  // File and r2 still count, so nothing is removed and the answer is 2.
  EXPECT_EQ(curs_remove_if_unused(ring.kind, ring.value), 2);
  // A linked icon is taken out of its interaction before it is deleted. The icon pasted into file
  // 3 was never linked and needed no such step.
  nd_unlink_icon(r2);
  nd_delete_icon(r2);
  EXPECT_EQ(curs_remove_if_unused(ring.kind, ring.value), 0);
  EXPECT_EQ(curs_use_count(ring.kind, ring.value), 0);
  EXPECT_FALSE(curs_handle(ring.kind, ring.value));
  // Removing cursor 2 leaves cursor 1 with its number and handle.
  EXPECT_TRUE(curs_handle(frame.kind, frame.value));
}

TEST_F(CursorPiece, FindSameAndReplace) {
  ASSERT_EQ(create(3, "a.q5"), 0);
  g_current_file = 3;
  import(3, "frame.cur");
  const CursorRef ring = import(3, "ring.cur");
  std::vector<uint8_t> item;
  ASSERT_TRUE(ic_read(curs_container(3), 2, &item, nullptr));
  EXPECT_TRUE(
      curs_same_ref(curs_find_same(3, item.data(), static_cast<uint32_t>(item.size())), {1, 3 * 65536 + 2}));
  // A single flipped bit in the planes is enough to make it another cursor, so the search answers
  // an empty reference.
  item[CURS_ITEM_HEAD + 100] ^= 1;
  EXPECT_TRUE(curs_same_ref(curs_find_same(3, item.data(), static_cast<uint32_t>(item.size())), {}));
  // Replacing keeps the number and the use count, and the handle follows.
  curs_add_ref(ring.kind, ring.value);
  ASSERT_EQ(curs_replace(3, 2, item.data(), static_cast<uint32_t>(item.size())), 0);
  EXPECT_EQ(curs_use_count(ring.kind, ring.value), 2);
  Bytes planes(item.begin() + CURS_ITEM_HEAD, item.end());
  EXPECT_EQ(curs_test::handle_planes(curs_handle(ring.kind, ring.value)), planes);
  // An item moved between containers given directly keeps its count.
  ASSERT_EQ(create(4, "b.q5"), 0);
  const RecordId to = curs_make_container(4);
  CursorRef moved{};
  EXPECT_EQ(curs_copy_item(2, curs_container(3), to, &moved), 0);
  EXPECT_TRUE(curs_same_ref(moved, {1, 4 * 65536 + 1}));
  // The source container has two items, so number 7 is reported as missing.
  EXPECT_EQ(curs_copy_item(7, curs_container(3), to, &moved), RM_ERR_MISSING);
  std::vector<uint8_t> there;
  uint16_t count = 0;
  ASSERT_TRUE(ic_read(to, 1, &there, &count));
  EXPECT_EQ(there, item);
  // The count of 2 came across with the bytes instead of starting again at 1.
  EXPECT_EQ(count, 2);
  // A release leaves the file's own use.
  curs_release_ref(ring.kind, ring.value);
  // The first release brings the count from 2 to 1. The second finds only the file's own use and
  // leaves it.
  curs_release_ref(ring.kind, ring.value);
  EXPECT_EQ(curs_use_count(ring.kind, ring.value), 1);
}

TEST_F(CursorPiece, ADamagedStoredItemGetsNoHandleAndTheArrowShows) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const CursorRef ring = import(1, "ring.cur");
  std::vector<IcItem> items;
  ASSERT_TRUE(ic_read_all(curs_container(1), &items));
  // Offset 6 is the height. 200 rows of 4 bytes in two planes would need 1600 bytes, and the item
  // has 256.
  le_put16(items[0].data.data() + 6, 200);  // taller than its bytes
  // Written straight to the container, past the import, so the damage is first met when the item
  // is turned into a handle.
  ASSERT_EQ(ic_write_all(curs_container(1), CURS_RECORD_TYPE, items), 0);
  save_and_reopen(1, "a.q5");
  EXPECT_FALSE(curs_handle(ring.kind, ring.value));
  curs_fn_set_cursor(51);
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_ARROW));
}

TEST_F(CursorPiece, AResponsesCursorPropertyCountsItsUse) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId r = response(1, interaction(1));
  const CursorRef ring = import(1, "ring.cur");
  int number = 0;
  ASSERT_TRUE(iprop_hooks().change_cursor);
  // The arguments are the icon, its present number, the kind and number wanted, and the place for
  // the new number. Custom cursor 1 comes back as 51. The hook counts the use, and the test stores
  // the number in the icon itself.
  ASSERT_TRUE(iprop_hooks().change_cursor(r, 0, 1, 1, &number));
  EXPECT_EQ(number, 51);
  nd_set_attr(r, CURS_ICON_ATTR, number);
  EXPECT_EQ(curs_use_count(ring.kind, ring.value), 2);
  EXPECT_FALSE(iprop_hooks().change_cursor(r, 51, 1, 9, &number)) << "no cursor 9";
  ASSERT_TRUE(iprop_hooks().change_cursor(r, 51, 0, CURS_HAND, &number));
  EXPECT_EQ(number, CURS_HAND);
  // Changing from 51 to a standard cursor releases the custom one, leaving the file's own use.
  EXPECT_EQ(curs_use_count(ring.kind, ring.value), 1);
}

}  // namespace

namespace {

TEST_F(CursorPiece, TheFileDialogPreviewDrawsTheNamedCursor) {
  write_file("ring.cur", curs_test::cursor_file("ring.cur"));
  // Longer than a real 32 by 32 cursor file, so it is refused for what it holds and not for being
  // short.
  write_file("text.cur", Bytes(400, 'x'));
  win::HWND dialog = win::CreateWindowExA(0, "STATIC", "", win::WS_POPUP, 0, 0, 200, 100, win::HWND(),
                                          win::HMENU(), win::HINSTANCE(), nullptr);
  win::HWND box = win::CreateWindowExA(0, "EDIT", "", win::WS_CHILD, 0, 0, 100, 20, dialog,
                                       win::child_id_menu(win::edt1), win::HINSTANCE(), nullptr);
  ASSERT_TRUE(box);
  struct {
    const char* typed;
    bool drawn;
  } cases[] = {
      {"R:\\ring", true},                               // the default extension is added
      {"R:\\ring.cur", true}, {"R:\\text.cur", false},  // not a cursor file
      {"R:\\none", false},    {"", false},
  };
  for (const auto& c : cases) {
    win::SetWindowTextA(box, c.typed);
    // Stands in for the message an edit control sends its parent when the typed name changes.
    EXPECT_EQ(curs_file_dialog_hook(dialog, win::WM_COMMAND, win::MAKEWPARAM(win::edt1, win::EN_CHANGE), 0),
              0u);
    // A new canvas each time. As a good name comes just before a bad one, a preview left over from
    // the last name would show up as ink.
    display_test::Canvas cv(48, 48);
    win::DRAWITEMSTRUCT d{};
    d.CtlID = CURS_PREVIEW_ITEM;
    d.hDC = cv.dc;
    d.rcItem = {0, 0, 48, 48};
    EXPECT_EQ(curs_file_dialog_hook(dialog, win::WM_DRAWITEM, 0, reinterpret_cast<win::LPARAM>(&d)), 1u);
    const win::RECT ink = cv.ink();
    EXPECT_EQ(ink.right > ink.left, c.drawn) << c.typed;
  }
  win::DestroyWindow(dialog);
}

}  // namespace

namespace {

TEST_F(CursorPiece, FailuresShowMessage93ByWord) {
  // Message boxes are collected globally, so the list is emptied for the indexes 0 and 1 below to
  // be this test's own.
  win::test::clear_message_boxes();
  Bytes item(CURS_ITEM_HEAD + 256, 0);
  EXPECT_TRUE(curs_same_ref(curs_import(9, item.data(), static_cast<uint32_t>(item.size())), {}))
      << "no file 9";
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(win::test::message_boxes()[0].text, "Not enough memory to add a cursor.");
  ASSERT_EQ(create(1, "a.q5"), 0);
  ASSERT_EQ(create(2, "b.q5"), 0);
  // Item 4 does not exist in file 1. The copy answers 0 and shows a different text from the failed
  // import, so the wording depends on what was being done.
  EXPECT_EQ(curs_copy_to_file(1, 65536 + 4, 1, 2), 0) << "no cursor 4 to copy";
  ASSERT_EQ(win::test::message_boxes().size(), 2u);
  EXPECT_EQ(win::test::message_boxes()[1].text,
            "There was an internal error during an operation on the cursors.");
}

}  // namespace
