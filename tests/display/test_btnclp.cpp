// Button image strips, the clipboard, state sounds and label styles.
#include <vector>

#include "button_test_util.h"
#include "dib_test_util.h"
#include "display/btnclp.h"
#include "display/btndraw.h"
#include "display/pigfmt.h"
#include "display/pigutil.h"
#include "display_test_util.h"
#include "engine/pending.h"
#include "store/chunk.h"
#include "toolbox/pending.h"
#include "win/clipboard.h"

namespace {

using button_test::ButtonTest;
using button_test::therm_texts;
using display_test::Canvas;

// Builds custom buttons in file 1 and checks what becomes of their image strip, sounds and label
// styles. A test starts from fresh(), gives pictures to states through import(), then reads row
// numbers, the strip's height or pixels drawn by btn_draw_at. The record r and the info i describe
// the same button and go into the building calls together, so they are reset together. Data of a
// record that was not handed to btn_add_to_file is released with btn_free_data.
constexpr win::COLORREF kInk = 0x3050A0, kGround = 0x00FF00;

// A w x h picture of file 1: white, a dark ring from (2, 2) with white
// inside it, or filled with one colour.
win::HGLOBAL picture(int w, int h, bool ring, win::COLORREF ink = kInk) {
  // Indexed as px[y][x], so the outer vector holds h rows. For 12 x 10 the ring lies on columns 2
  // and 9 and rows 2 and 7, which leaves a two-pixel white border and encloses white at columns 3
  // to 8, rows 3 to 6.
  std::vector<std::vector<win::COLORREF>> px(h, std::vector<win::COLORREF>(w, ring ? 0xFFFFFF : ink));
  if (ring)
    for (int y = 2; y < h - 2; ++y)
      for (int x = 2; x < w - 2; ++x)
        px[y][x] = (y == 2 || y == h - 3 || x == 2 || x == w - 3) ? ink : 0xFFFFFF;
  // The bitmap block is needed just for the conversion and is freed here; the picture returned
  // belongs to the caller.
  win::HGLOBAL bm = display_test::rgb_block(px);
  PigBitmapSpec spec{{0, 0, w, h}, 1, 4, 0};
  PigPicture p = pig_from_bitmap(bm, &spec);
  mem_free(bm);
  return p.picture;
}

struct ImageTest : ButtonTest {
  void SetUp() override {
    button_test::private_clipboard();
    ButtonTest::SetUp();
    piece(1, "a.q5");
    btn_file_opened(1, true);
  }
  void TearDown() override {
    // Both the kept copy and the clipboard's own contents are dropped while the base fixture is
    // still up, so a picture copied in one test cannot satisfy a paste in the next.
    tb_free_clip_data();
    // EmptyClipboard needs an open clipboard, and CloseClipboard is due just when the opening
    // succeeded.
    if (win::OpenClipboard(win::HWND())) {
      win::EmptyClipboard();
      win::CloseClipboard();
    }
    ButtonTest::TearDown();
  }
  ButtonRecord r{};
  ButtonInfo i{};
  // Overwrites r and i without releasing anything they refer to. Before calling it a second time,
  // hand the record to a file with btn_add_to_file or free its data.
  void fresh() {
    r = ButtonRecord{};
    r.flags = BTN_CUSTOM;
    btn_reset_states(&r, 1);
    i = ButtonInfo{};
  }
  // Rebuilds the strip with pic as the image of the given state. The picture is freed afterwards,
  // so callers can pass the result of picture() directly and must not use the handle again.
  void import(int state, win::HGLOBAL pic) {
    btn_build_images(&r, &i, 1, false, true, true, pic, 1, state);
    mem_free(pic);
  }
  // Returns a duplicate because the record is released before returning and its handle must not be
  // used after that. The result is null if the record could not be read; otherwise the caller
  // frees it.
  win::HGLOBAL stored() {
    win::HGLOBAL h = rm_get_record(rm_make_id(1, r.source));
    win::HGLOBAL copy = h ? mem_dup(h) : nullptr;
    rm_release_record(rm_make_id(1, r.source), 0);
    return copy;
  }
  // The strip's height from its recorded bounds.
  int strip_height() {
    win::HGLOBAL p = stored();
    win::RECT b{};
    pig_get_recorded_bounds(p, 1, &b);
    mem_free(p);
    return b.bottom - b.top;
  }
};

// The 12 x 10 picture is drawn into a rectangle of its own size at the origin, so canvas and
// picture coordinates agree: (0, 0) is border, (2, 2) the ring's corner and (5, 5) enclosed white.
TEST_F(ImageTest, WhiteBorderBecomesTransparentEnclosedWhiteStaysOpaque) {
  fresh();
  import(0, picture(12, 10, true));
  EXPECT_TRUE(r.flags & BTN_TRANSPARENT);
  EXPECT_TRUE(r.flags & BTN_COMPOSITE) << "a transparent strip is drawn piece by piece";
  EXPECT_EQ(r.width, 12);
  EXPECT_EQ(r.height, 10);
  EXPECT_NE(i.image_sum, 0);
  EXPECT_TRUE(r.states[0].flags & BTN_IMAGE_OWN);
  const ButtonId id = btn_add_to_file(1, &r, &i);
  Canvas c(20, 20, kGround);
  const win::RECT at{0, 0, 12, 10};
  btn_draw_at(c.dc, id, "", 0, &at, 0, nullptr);
  EXPECT_EQ(c.at(0, 0), kGround) << "the white border shows what lies under";
  EXPECT_EQ(c.at(2, 2), kInk);
  EXPECT_EQ(c.at(5, 5), 0xFFFFFFu) << "white inside the ring stays";
  // The border pixel (0, 0) is two pixels away from the nearest ink at (2, 2), so it misses; (3,
  // 3) is enclosed white and hits.
  EXPECT_EQ(btn_hit_test(id, 0, &at, win::POINT{0, 0}), 0);
  EXPECT_EQ(btn_hit_test(id, 0, &at, win::POINT{3, 3}), 1);
  // An image without white at its border stays opaque.
  fresh();
  import(0, picture(6, 6, false));
  EXPECT_FALSE(r.flags & BTN_TRANSPARENT);
  EXPECT_TRUE(therm_history().opened.empty()) << "a one-row rebuild shows no progress";
  // This second record was not added to the file, so its strip has to be released here.
  btn_free_data(&r, 1);
}

TEST_F(ImageTest, RowsAreSharedOrNewAsTheStatesAre) {
  fresh();
  import(0, picture(8, 6, false, 0x000080));
  import(2, picture(8, 6, false, 0x008000));
  EXPECT_EQ(r.states[0].row, 0);
  EXPECT_EQ(r.states[2].row, 1);
  // Rows are 6 high with one line between neighbours: n rows take n * 7 - 1 lines, so two take 13.
  EXPECT_EQ(strip_height(), 2 * 7 - 1);
  // One entry after two imports: the first import built a single row and added nothing to the
  // history.
  EXPECT_EQ(therm_history().opened, therm_texts({1154})) << "two rows: the progress shows";
  // State 3 shares Down's row; pasting into it later gives it a row of its own.
  btn_set_state_has(&r, 1, 3, BTN_KIND_IMAGE, true);
  r.states[3].row = 1;
  // A null picture means that nothing is imported; the strip is rebuilt from the rows it already
  // has.
  btn_build_images(&r, &i, 1, false, false, false, nullptr, 0, 0);
  EXPECT_EQ(r.states[3].row, r.states[2].row) << "shared rows stay shared";
  EXPECT_EQ(strip_height(), 13);
  import(3, picture(8, 6, false, 0x800000));
  // State 2 still uses row 1, so the import must not overwrite it. State 3 moves to a third row
  // and the strip grows from 13 to 20 lines.
  EXPECT_EQ(r.states[3].row, 2);
  EXPECT_EQ(r.states[2].row, 1);
  EXPECT_EQ(strip_height(), 3 * 7 - 1);
  // A state that owns its row alone has it replaced: no new row.
  import(3, picture(8, 6, false, 0x808000));
  EXPECT_EQ(r.states[3].row, 2);
  EXPECT_EQ(strip_height(), 20);
  const ButtonId id = btn_add_to_file(1, &r, &i);
  Canvas c(10, 10, kGround);
  const win::RECT at{0, 0, 8, 6};
  btn_draw_at(c.dc, id, "", 3, &at, 0, nullptr);
  EXPECT_EQ(c.at(4, 3), 0x808000u);
  // Drawing Down after state 3 proves that replacing row 2 left the pixels of row 1 alone.
  btn_draw_at(c.dc, id, "", 2, &at, 0, nullptr);
  EXPECT_EQ(c.at(4, 3), 0x008000u);
  btn_delete(id);
}

TEST_F(ImageTest, CopyAndPasteAStateImage) {
  fresh();
  import(0, picture(8, 6, false, 0x000080));
  EXPECT_EQ(btn_copy_state_image(&r, 0, 1), 0);
  ASSERT_TRUE(win::IsClipboardFormatAvailable(btn_picture_format()));
  EXPECT_NE(tb_kept_clip_picture(), nullptr);
  ButtonRecord other{};
  other.flags = BTN_CUSTOM;
  btn_reset_states(&other, 1);
  ButtonInfo oi{};
  // The receiving record starts with no image at all, so its width and the info's width of 8 can
  // come just from the pasted picture.
  EXPECT_EQ(btn_paste_state_image(&other, &oi, 2, 1), 0);
  EXPECT_TRUE(other.states[2].flags & BTN_IMAGE_OWN);
  EXPECT_EQ(other.width, 8);
  EXPECT_EQ(oi.states[2].width, 8);
  btn_free_data(&other, 1);
  btn_free_data(&r, 1);
}

TEST_F(ImageTest, ADamagedClipboardPictureChangesNothing) {
  fresh();
  import(0, picture(8, 6, false));
  const ButtonRecord before = r;
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  win::EmptyClipboard();
  // The clipboard needs movable memory, and once SetClipboardData succeeds the system owns the
  // block, so it is not freed here.
  win::HGLOBAL junk = win::GlobalAlloc(win::GMEM_MOVEABLE, 64);
  std::memset(win::GlobalLock(junk), 0x7F, 64);
  win::GlobalUnlock(junk);
  win::SetClipboardData(btn_picture_format(), junk);
  win::CloseClipboard();
  EXPECT_EQ(btn_paste_state_image(&r, &i, 2, 1), 8);
  // A failed paste must leave the record byte for byte as it was, including the flags and row of
  // state 2.
  EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
  // Without the format the media import is asked, which cannot run
  // without the media services here.
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  win::EmptyClipboard();
  win::CloseClipboard();
  EXPECT_EQ(btn_paste_state_image(&r, &i, 2, 1), 8011);
  EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
  btn_free_data(&r, 1);
}

TEST_F(ImageTest, StateSoundsOfUpAndDisabledCheckedKeepApart) {
  fresh();
  // Makes a list of 40-byte chunks numbered from 1, with chunk k filled with fill + k. The two
  // lists hold 2, 3 and 10, 11, 12, so their contents differ as well as their counts.
  auto sound = [](uint8_t fill, int chunks) {
    ChunkList list = chunk_list_new(1);
    for (int k = 1; k <= chunks; ++k) {
      win::HGLOBAL b = mem_alloc(40, MEM_MOVABLE_ZERO);
      std::memset(mem_deref(b), fill + k, 40);
      EXPECT_EQ(chunk_put(list, k, 56, b, 40), 0);
    }
    return list;
  };
  ChunkList up = sound(1, 2), last = sound(9, 3);
  // The last state is set first, so that storing state 0's list and format afterwards would show
  // if it overwrote state 7's.
  btn_set_state_sound(&r, &i, 1, 7, last, "fmt7", 4);
  btn_set_state_sound(&r, &i, 1, 0, up, "format0", 8);
  EXPECT_NE(btn_info_sound_sum(&i, 0), btn_info_sound_sum(&i, 7));
  ChunkList got7 = btn_state_sound_list(&r, 1, 7), got0 = btn_state_sound_list(&r, 1, 0);
  ASSERT_NE(got7, nullptr);
  ASSERT_NE(got0, nullptr);
  EXPECT_EQ(chunk_list_count(got7), 3) << "state 7's list is not state 0's format block";
  EXPECT_EQ(chunk_list_count(got0), 2);
  EXPECT_EQ(chunk_list_checksum(got7), chunk_list_checksum(last));
  EXPECT_EQ(btn_state_sound_format_len(&r, 1, 0), 8u);
  EXPECT_EQ(btn_state_sound_format_len(&r, 1, 7), 4u);
  chunk_list_free(got7);
  chunk_list_free(got0);
  // Playing hands the list, owned by the file, to the engine.
  ex_button_sound_log() = ButtonSoundCall{};
  btn_play_state_sound(&r, 1, 7);
  EXPECT_EQ(ex_button_sound_log().calls, 1);
  EXPECT_EQ(ex_button_sound_log().chunks, 3u);
  EXPECT_EQ(ex_button_sound_log().format_length, 4u);
  btn_play_state_sound(&r, 1, 5);
  EXPECT_EQ(ex_button_sound_log().calls, 1) << "nothing without its own sound";
  chunk_list_free(up);
  chunk_list_free(last);
  // btn_free_data zeroes the field, so the record number is saved first to check that the record
  // itself has gone.
  const uint16_t data = r.state_data;
  btn_free_data(&r, 1);
  EXPECT_EQ(r.state_data, 0);
  EXPECT_EQ(rm_record_size(rm_make_id(1, data), 1), 0u) << "the emptied state data went";
}

TEST_F(ImageTest, LabelStylesReuseEqualStylesAndAreFoundByStyle) {
  fresh();
  btn_set_state_has(&r, 1, 0, BTN_KIND_LABEL, true);
  btn_set_state_has(&r, 1, 1, BTN_KIND_LABEL, true);
  // Counted after the labels are switched on, so the difference shows just what setting the sizes
  // adds.
  const int before = ts_style_count(1);
  btn_set_label_size(&r, 1, 0, 18);
  const int first = r.states[0].style;
  EXPECT_EQ(ts_style_size(first, 1), 18);
  EXPECT_EQ(ts_style_count(1), before + 1);
  btn_set_label_size(&r, 1, 1, 18);
  EXPECT_EQ(r.states[1].style, first) << "an equal style is reused";
  EXPECT_EQ(ts_style_count(1), before + 1) << "and no new slot is left behind";
  ButtonInfo named{};
  btn_info_set_name(&named, "Big");
  btn_add_to_file(1, &r, &named);
  char name[80];
  EXPECT_EQ(btn_find_by_style(1, first, 2, name, sizeof name), btn_make_id(1, 100));
  EXPECT_STREQ(name, "Big");
  // A failed search returns 0 and also clears the buffer, which still held \"Big\" from the search
  // before.
  EXPECT_EQ(btn_find_by_style(1, first, 3, name, sizeof name), 0u);
  EXPECT_STREQ(name, "");
  btn_mark_label_styles(1);
  EXPECT_FALSE(ts_style_unflagged(first, 1)) << "used by a label";
  // Takes style 1, or 2 if 1 is the file's button style, so the check falls on a style other than
  // the button style.
  EXPECT_TRUE(ts_style_unflagged(ts_button_style(1) == 1 ? 2 : 1, 1));
}

}  // namespace

namespace {

TEST_F(ImageTest, ButtonsWithSoundsCarryThemIntoAnotherFile) {
  piece(2, "b.q5");
  fresh();
  import(0, picture(8, 6, false));
  ChunkList list = chunk_list_new(1);
  for (int k = 1; k <= 2; ++k) {
    win::HGLOBAL b = mem_alloc(32, MEM_MOVABLE_ZERO);
    std::memset(mem_deref(b), 0x40 + k, 32);
    ASSERT_EQ(chunk_put(list, k, 56, b, 32), 0);
  }
  btn_set_state_sound(&r, &i, 1, 0, list, "wave", 4);
  // Taken before the list is freed; it is the reference for both the copy and the source further
  // down.
  const uint32_t sum = chunk_list_checksum(list);
  chunk_list_free(list);
  const ButtonId id = btn_add_to_file(1, &r, &i);
  const ButtonId copy = btn_import(2, id);
  ASSERT_NE(copy, 0u);
  // The high half of a button id is the file number, so the copy belongs to file 2.
  EXPECT_EQ(copy >> 16, 2u);
  EXPECT_EQ(btn_import(2, id), copy) << "found identical the second time";
  ButtonRecord* c = btn_lock_record(copy);
  ASSERT_NE(c, nullptr);
  ChunkList there = btn_state_sound_list(c, 2, 0);
  ASSERT_NE(there, nullptr);
  EXPECT_EQ(chunk_list_checksum(there), sum);
  EXPECT_EQ(rm_id_slot(chunk_record_id(there, 1)), 2) << "its chunks are the other file's own";
  EXPECT_EQ(btn_state_sound_format_len(c, 2, 0), 4u);
  chunk_list_free(there);
  btn_unlock_record(copy, c, false);
  // Deleting the copy leaves the source's sound whole.
  btn_delete(copy);
  // r still names file 1's sound data, so the source can be read through it without locking the
  // button. This would fail if the copy had shared its chunks with the source.
  ChunkList here = btn_state_sound_list(&r, 1, 0);
  ASSERT_NE(here, nullptr);
  EXPECT_EQ(chunk_list_checksum(here), sum);
  chunk_list_free(here);
  btn_delete(id);
}

}  // namespace
