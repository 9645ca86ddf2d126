// The button library: the built-in table, numbering and lists of a file,
// same-as resolution, equality, the byte-order conversion of both lists'
// blocks, damaged blocks read from files, use counts and the buttons that
// copied button responses carry into another file.
#include "button_test_util.h"
#include "frame/swap.h"
#include "store/ndcopy.h"
#include "store/ndheader.h"

namespace {

using button_test::ButtonTest;

TEST_F(ButtonTest, AFileWithoutListsGetsBothAndNumber100) {
  piece(1, "a.q5");
  EXPECT_EQ(
      btn_enumerate(
          1, [](ButtonId, uint8_t, ButtonRecord*, ButtonInfo*, int, void*) { return 0; }, nullptr, false),
      0u);
  // The built-in numbers end at 51. Number 100 is not valid yet, because a file's own buttons
  // exist only once they are added.
  EXPECT_TRUE(btn_id_is_valid(btn_make_id(1, 51)));
  EXPECT_FALSE(btn_id_is_valid(btn_make_id(1, 52)));
  EXPECT_FALSE(btn_id_is_valid(btn_make_id(1, 100)));
  ButtonRecord r = custom();
  ButtonInfo i = info("One");
  i.uses = 7;
  EXPECT_EQ(btn_add_to_file(1, &r, &i), btn_make_id(1, 100));
  ASSERT_NE(btn_list_id(1), 0u);
  ASSERT_NE(btn_info_list_id(1), 0u);
  // Two little-endian words: data version 6, then 100 as the last number given out.
  EXPECT_EQ(block(btn_list_id(1), 1), (std::vector<uint8_t>{6, 0, 100, 0}));
  EXPECT_EQ(btn_use_count(btn_make_id(1, 100)), 0) << "the caller's count is not stored";
  EXPECT_EQ(btn_data_version(1), 6);
  // Numbers are kept with the file.
  save_and_reopen(1, "a.q5");
  EXPECT_TRUE(btn_id_is_valid(btn_make_id(1, 100)));
  ButtonInfo* got = btn_lock_info(btn_make_id(1, 100));
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(btn_info_name(got), "One");
  btn_unlock_info(btn_make_id(1, 100), got, false);
}

TEST_F(ButtonTest, NumberingFromTheBaseBlock) {
  struct Case {
    uint16_t last;
    std::vector<uint16_t> taken;
    int expected;  // 0: the internal limit is reached
  };
  // A last number below 100 counts as 100, so 50 leads to 101. After 65535 the numbering begins
  // again at 100. Numbers in use are stepped over: 200 with 201 and 202 taken gives 203. In the
  // last two rows no number is given, and the button is refused with a message.
  const Case cases[] = {
      {50, {}, 101},          {100, {}, 101},     {65535, {}, 100},    {65535, {100, 101}, 102},
      {200, {201, 202}, 203}, {65534, {}, 65535}, {65533, {65534}, 0}, {65534, {65535}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    piece(1, "n.q5");
    const RecordId list = btn_list_get_or_create(1);
    // The first word is version 6; the two bytes left out of the initializer are zero until the
    // last number is written at offset 2.
    uint8_t base[4] = {6, 0};
    le_put16(base + 2, c.last);
    ASSERT_EQ(fg_put_block(list, BTN_LIST_TYPE, 1, base, 4), 0);
    ButtonRecord r = custom();
    // Block numbers are signed 16-bit values, so 65535 is stored as block -1 and 65534 as -2. The
    // numbering has to treat them as unsigned to see that they are taken.
    for (uint16_t t : c.taken)
      ASSERT_EQ(fg_put_block(list, BTN_LIST_TYPE, static_cast<int16_t>(t), &r, 154), 0);
    ButtonInfo i = info("x");
    // Messages of earlier cases are dropped, since a refused button must show exactly one.
    win::test::clear_message_boxes();
    EXPECT_EQ(btn_id_number(btn_add_to_file(1, &r, &i)), c.expected);
    if (c.expected == 0) {
      ASSERT_EQ(message_texts().size(), 1u);
      EXPECT_EQ(message_texts()[0],
                "Another button cannot be added to this course. You have reached an internal limit.");
    } else {
      EXPECT_EQ(le_get16(&block(list, 1)[2]), c.expected) << "the base block names the new number";
    }
    nd_file_close(1);
    ts_close_table(1);
  }
}

TEST_F(ButtonTest, BuiltInTableEnumeratesFiftyOneSlotsInItsOrder) {
  piece(1, "a.q5");
  btn_file_opened(1, true);
  std::vector<int> seen;
  EXPECT_EQ(btn_enumerate(
                1,
                [](ButtonId id, uint8_t, ButtonRecord*, ButtonInfo*, int, void* c) {
                  // The lambda captures nothing, so the vector reaches it through the context
                  // pointer. Returning 1 lets the enumeration go on to the next button.
                  static_cast<std::vector<int>*>(c)->push_back(btn_id_number(id));
                  EXPECT_EQ(static_cast<int>(id >> 16), 1) << "the id carries the listing file";
                  return 1;
                },
                &seen, true),
            0u);
  // The first twelve slots are not in number order, so this order belongs to the table and must
  // not be sorted. With 12 to 50 behind them that makes 12 + 39 = 51 slots. Number 51 has a
  // record, checked below, but is not listed.
  std::vector<int> expected{1, 0, 6, 9, 3, 2, 7, 10, 5, 4, 8, 11};
  for (int n = 12; n <= 50; ++n) expected.push_back(n);
  EXPECT_EQ(seen, expected);
  // Slots as the table lists them.
  const ButtonRecord* push = btn_builtin_record(0);
  EXPECT_EQ(push->flags, 0x0A);
  EXPECT_EQ(push->source, 1);
  EXPECT_TRUE(push->states[0].flags & BTN_LABEL_OWN);
  EXPECT_EQ(push->states[0].style, ts_button_style(1));
  EXPECT_EQ(push->states[6].row, 4);
  EXPECT_EQ(btn_resolve_state(push, 1, BTN_KIND_IMAGE), 0) << "Over shows Up";
  const ButtonRecord* mac_box = btn_builtin_record(3);
  EXPECT_EQ(mac_box->flags, 0x72);
  EXPECT_EQ(mac_box->width, 12);
  EXPECT_EQ(mac_box->states[0].align, 1);
  EXPECT_EQ(mac_box->states[5].row, 5);
  EXPECT_STREQ(btn_builtin_info(1)->name, "Standard Macintosh Button");
  EXPECT_STREQ(btn_builtin_info(11)->name, "Native Platform Radio-Button");
  const ButtonRecord* strip = btn_builtin_record(34);
  EXPECT_EQ(strip->flags, BTN_STRIP);
  // For the strip buttons checked here the source is the button number plus 200: 34 gives 234 and
  // 51 gives 251.
  EXPECT_EQ(strip->source, 234);
  EXPECT_EQ(strip->width, 43);
  EXPECT_EQ(strip->states[3].row, 3);
  EXPECT_EQ(btn_resolve_state(strip, 7, BTN_KIND_IMAGE), 3);
  EXPECT_TRUE(btn_info_hidden(btn_builtin_info(34)));
  EXPECT_EQ(btn_builtin_record(51)->source, 251);
  EXPECT_EQ(btn_builtin_record(45)->height, 20);
}

TEST_F(ButtonTest, SameAsResolution) {
  struct Case {
    std::vector<int> same;  // states marked same-as
    int state, expected;
  };
  // A marked state from 5 to 7 falls back to the state four below it, then to 4, then to 0. With
  // {1, 5} marked, state 5 tries 1, which is marked too, and ends at 4; with {1, 4, 5} it goes on
  // to 0. Marked states 1 to 4 go straight to 0, and an unmarked state is its own answer.
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7}, 5, 0},
      {{1, 5}, 5, 4},
      {{5}, 5, 1},
      {{1, 4, 5}, 5, 0},
      {{3, 7}, 7, 4},
      {{7}, 7, 3},
      {{2}, 2, 0},
      {{4}, 4, 0},
      {{}, 6, 6},
      {{2, 4, 6}, 6, 0},
      {{2, 6}, 6, 4},
  };
  for (const Case& c : cases) {
    ButtonRecord r{};
    for (int s : c.same) btn_set_same_as(&r, s, BTN_KIND_LABEL, true);
    EXPECT_EQ(btn_resolve_state(&r, c.state, BTN_KIND_LABEL), c.expected) << c.state;
    EXPECT_EQ(btn_resolve_state(&r, c.state, BTN_KIND_IMAGE), c.state) << "other kinds are apart";
  }
  ButtonRecord r{};
  // State 0 ends every fallback chain, so a mark on it must not count, or the chain would have no
  // end.
  btn_set_same_as(&r, 0, BTN_KIND_IMAGE, true);
  EXPECT_FALSE(btn_state_same_as(&r, 0, BTN_KIND_IMAGE)) << "Up is never same-as";
}

TEST_F(ButtonTest, EqualityAndFindingIdentical) {
  piece(1, "a.q5");
  piece(2, "b.q5");
  ButtonRecord a = custom();
  a.source = 9;
  ButtonInfo ai = info("a", 1234);
  const ButtonId in_b = btn_add_to_file(2, &a, &ai);
  // The record is looked up as if it came from file 1, and the button already stored in file 2 is
  // returned. This lookup is what keeps a repeated copy from adding the same button twice.
  EXPECT_EQ(btn_find_identical(2, &a, &ai, 1), in_b);
  // Checksums 0 are never equal.
  ButtonInfo zero = info("z", 0);
  ASSERT_NE(btn_add_to_file(2, &a, &zero), 0u);
  EXPECT_FALSE(btn_equal(&a, &zero, 1, &a, &zero, 2));
  // Depth and state-data record are not compared; flags, rows and offsets are.
  ButtonRecord b = a;
  b.depth = 24;
  b.state_data = 77;
  EXPECT_TRUE(btn_equal(&a, &ai, 1, &b, &ai, 2));
  b.states[2].row = 3;
  EXPECT_FALSE(btn_equal(&a, &ai, 1, &b, &ai, 2));
  // Starting again from a leaves the offset as the only difference, so the earlier row change
  // cannot be what makes the comparison fail.
  b = a;
  b.states[0].offset[1] = 1;
  EXPECT_FALSE(btn_equal(&a, &ai, 1, &b, &ai, 2));
  // Sounds: both checksums present, equal and not 0.
  b = a;
  btn_set_state_has(&b, 0, 0, BTN_KIND_SOUND, true);
  ButtonInfo bi = ai;
  // Both sides are the same record and info, yet they are unequal: the state has a sound but its
  // checksum is still 0, so nothing proves the sounds alike. A checksum of 55 settles it.
  EXPECT_FALSE(btn_equal(&b, &bi, 1, &b, &bi, 2));
  btn_info_set_sound_sum(&bi, 0, 55);
  EXPECT_TRUE(btn_equal(&b, &bi, 1, &b, &bi, 2));
  // Standard buttons compare their kind.
  ButtonRecord s1 = *btn_builtin_record(0), s2 = s1;
  // For a standard button the source field holds its kind, so 1 against 3 is enough to tell the
  // two apart. No infos are passed.
  s2.source = 3;
  EXPECT_FALSE(btn_equal(&s1, nullptr, 1, &s2, nullptr, 1));
}

TEST_F(ButtonTest, ByteOrderOfRecordsInfosAndBaseBlocks) {
  // The switch is global, so the test turns it off again at its end; left on, it would carry over
  // into later tests.
  swap_set_enabled(1);
  ButtonRecord r{};
  uint8_t* p = reinterpret_cast<uint8_t*>(&r);
  // The other byte order: big-endian 16-bit fields.
  auto put_be = [&](int at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v >> 8);
    p[at + 1] = static_cast<uint8_t>(v);
  };
  put_be(2, 20);
  put_be(4, 10);
  put_be(6, 300);
  // A record is a 10-byte head and eight states of 18 bytes, 10 + 8 x 18 = 154. State 3 therefore
  // begins at 10 + 54 = 64, with its label at +4, its offset at +12 and its style at +16.
  const int st = 10 + 18 * 3;
  for (int k = 0; k < 4; ++k) put_be(st + 4 + 2 * k, static_cast<uint16_t>(k + 1));
  put_be(st + 12, 5);
  put_be(st + 14, 6);
  put_be(st + 16, 9);
  ASSERT_EQ(btn_swap_list_block(100, &r, 154, 1), 0);
  EXPECT_EQ(r.width, 20);
  EXPECT_EQ(r.height, 10);
  EXPECT_EQ(r.source, 300);
  const ButtonState& s = r.states[3];
  // Besides the bytes within each word, the two words of each coordinate pair change places: the
  // label 1, 2, 3, 4 becomes 2, 1, 4, 3 and the offset 5, 6 becomes 6, 5. Swapping bytes alone
  // would exchange horizontal and vertical.
  EXPECT_EQ(std::vector<int>(s.label, s.label + 4), (std::vector<int>{2, 1, 4, 3}));
  EXPECT_EQ(s.offset[0], 6);
  EXPECT_EQ(s.offset[1], 5);
  EXPECT_EQ(s.style, 9);
  // Writing gives the stored bytes back.
  std::vector<uint8_t> before(p, p + 154);
  // The last argument gives the direction: 0 turns the record into the stored order, 1 brings it
  // back. Running both must end at the same 154 bytes.
  btn_swap_list_block(100, &r, 154, 0);
  btn_swap_list_block(100, &r, 154, 1);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 154), before);

  ButtonInfo i{};
  auto* q = reinterpret_cast<uint8_t*>(&i);
  q[2] = 0;
  q[3] = 3;  // uses
  q[84] = 0x01;
  q[85] = 0x02;
  q[86] = 0x03;
  q[87] = 0x04;
  // The states of an info follow its 88-byte head at 10 bytes each, which makes 168 in all. State
  // 1 starts at 98; its width is at +2, and the low byte of its sound checksum is its last byte,
  // +9.
  q[88 + 10 + 2] = 0;
  q[88 + 10 + 3] = 40;
  q[88 + 10 + 9] = 7;
  btn_swap_info_block(100, &i, 168);
  EXPECT_EQ(i.uses, 3);
  EXPECT_EQ(static_cast<uint32_t>(i.image_sum), 0x01020304u);
  EXPECT_EQ(i.states[1].width, 40);
  EXPECT_EQ(btn_info_sound_sum(&i, 1), 7u);

  // Base blocks and blocks of other lengths.
  uint8_t base[4] = {0, 6, 0, 120};
  btn_swap_list_block(1, base, 4, 1);
  EXPECT_EQ(le_get16(base), 6);
  EXPECT_EQ(le_get16(base + 2), 120);
  EXPECT_TRUE(win::test::message_boxes().empty());
  uint8_t old[4] = {0, 5, 0, 40};
  // A version 5 base block is converted like a current one but also shows a message. That is the
  // first of the two counted below; the 150-byte record causes the second.
  btn_swap_list_block(1, old, 4, 1);
  EXPECT_EQ(le_get16(old), 5) << "still converted";
  uint8_t odd[150] = {1, 2, 3};
  btn_swap_list_block(100, odd, 150, 1);
  EXPECT_EQ(odd[2], 3) << "left as it was";
  ASSERT_EQ(message_texts().size(), 2u);
  EXPECT_EQ(message_texts()[1],
            "Bad button data found while converting from the other platform. The piece may "
            "be unusable.");
  swap_set_enabled(0);
}

TEST_F(ButtonTest, BlocksOfAnotherLengthCountAsAbsentAndNamesAreCut) {
  piece(1, "a.q5");
  ButtonRecord r = custom();
  ButtonInfo i = info("ok");
  ASSERT_EQ(btn_add_to_file(1, &r, &i), btn_make_id(1, 100));
  // A record block of 150 bytes and one of 160 (infos are checked the same way).
  const RecordId list = btn_list_id(1);
  std::vector<uint8_t> shorter(150, 0x01), longer(160, 0x01);
  // The store accepts a block of any length. It is the button functions that compare it with the
  // 154 bytes of a record and treat any other length as no button at all.
  ASSERT_EQ(fg_put_block(list, BTN_LIST_TYPE, 101, shorter.data(), 150), 0);
  ASSERT_EQ(fg_put_block(list, BTN_LIST_TYPE, 102, longer.data(), 160), 0);
  for (int n : {101, 102}) {
    EXPECT_FALSE(btn_id_is_valid(btn_make_id(1, n)));
    EXPECT_EQ(btn_lock_record(btn_make_id(1, n)), nullptr);
    EXPECT_EQ(btn_copy_record(btn_make_id(1, n)), nullptr);
  }
  int visited = 0;
  btn_enumerate(
      1,
      [](ButtonId, uint8_t, ButtonRecord*, ButtonInfo*, int, void* c) { return ++*static_cast<int*>(c), 1; },
      &visited, false);
  EXPECT_EQ(visited, 1);
  // An info name of 100 characters without its end.
  ButtonInfo raw{};
  // The name field is filled to its last byte, so the text has no end inside it. Locking must cut
  // it to 79 characters plus the end, or reading the name would run on into the fields behind it.
  std::memset(raw.name, 'n', sizeof raw.name);
  ASSERT_EQ(fg_put_block(btn_info_list_id(1), BTN_INFO_TYPE, 100, &raw, sizeof raw), 0);
  ButtonInfo* got = btn_lock_info(btn_make_id(1, 100));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::strlen(btn_info_name(got)), 79u);
  btn_unlock_info(btn_make_id(1, 100), got, false);
  ButtonInfo set{};
  btn_info_set_name(&set, std::string(100, 'x').c_str());
  EXPECT_EQ(std::strlen(set.name), 79u);
}

TEST_F(ButtonTest, DefaultButtonOfAFile) {
  piece(1, "a.q5");
  ButtonId id = 0;
  btn_file_default_button(1, &id);
  EXPECT_EQ(id, btn_make_id(1, btn_builtin_default())) << "a new file's tag 59";
  uint8_t tag[4] = {};
  le_put16(tag, 130);  // a deleted button
  ASSERT_EQ(nd_put_block(nd_make_id(1, 1), BTN_DEFAULT_TAG, tag, 4), 0);
  btn_file_default_button(1, &id);
  EXPECT_EQ(id, btn_make_id(1, btn_builtin_default()));
  // The buffer still holds 130 from above, so the next check passes only if the stored tag was
  // really rewritten.
  nd_get_block(nd_make_id(1, 1), BTN_DEFAULT_TAG, tag, 4);
  EXPECT_EQ(le_get16(tag), btn_builtin_default()) << "tag 59 is rewritten";
  nd_delete_block(nd_make_id(1, 1), BTN_DEFAULT_TAG);
  // An arbitrary value shows that the function writes nothing when the tag is missing. A caller
  // has to set the id beforehand.
  id = 12345;
  btn_file_default_button(1, &id);
  EXPECT_EQ(id, 12345u) << "untouched without tag 59";
}

TEST_F(ButtonTest, UseCountsFollowResponsesAndCopiesImportOnce) {
  piece(1, "a.q5");
  piece(2, "b.q5");
  ButtonRecord r = custom();
  r.source = 0;
  btn_set_state_has(&r, 1, 0, BTN_KIND_LABEL, true);
  ButtonInfo i = info("shared");
  const ButtonId id = btn_add_to_file(1, &r, &i);
  const IconId resp = button_response(1);
  btn_set_icon_button(resp, id);
  EXPECT_EQ(btn_use_count(id), 1);
  EXPECT_EQ(btn_icon_button_id(resp), id);
  btn_set_icon_button(resp, btn_make_id(1, 0));
  EXPECT_EQ(btn_use_count(id), 0);
  btn_release_use(id);
  EXPECT_EQ(btn_use_count(id), 0) << "not below 0";
  // The use is taken up again so that the source button stands at 1 before the copies are made.
  btn_set_icon_button(resp, id);

  // Two copies into the other file: one button there, used twice.
  const IconId c1 = button_response(2), c2 = button_response(2);
  ASSERT_EQ(nd_copy_icon(resp, c1, ND_COPY_DEEP), 0);
  ASSERT_EQ(nd_copy_icon(resp, c2, ND_COPY_DEEP), 0);
  const int n1 = nd_get_attr(c1, ANS_BUTTON), n2 = nd_get_attr(c2, ANS_BUTTON);
  // File 2 numbers its own buttons from 100, so the match with the source's number is only a
  // coincidence of two fresh files.
  EXPECT_EQ(n1, 100);
  EXPECT_EQ(n2, n1) << "the second copy finds the first identical";
  uint16_t numbers[8];
  EXPECT_EQ(btn_list_numbers(2, numbers, 8), 1);
  EXPECT_EQ(btn_use_count(btn_make_id(2, n1)), 2);
  EXPECT_EQ(btn_use_count(id), 1) << "the source keeps its own count";

  // Deleting the response's data releases its use.
  ans_delete_icon_data(c1, 1);
  // The second copy still uses the button, so one of the two uses remains.
  EXPECT_EQ(btn_use_count(btn_make_id(2, n1)), 1);
}

TEST_F(ButtonTest, MacintoshPushButtonGrowsTheResponseArea) {
  piece(1, "a.q5");
  btn_file_opened(1, true);
  const IconId resp = button_response(1);
  btn_set_icon_button(resp, btn_make_id(1, 0));
  const NdRect area{10, 10, 90, 40};
  nd_set_response_rect(resp, &area);
  // Button 1, the standard Macintosh button, needs 4 more pixels on each side: left goes from 10
  // to 6 and bottom from 40 to 44. Changing to button 6 must take the same 4 pixels off again, or
  // the area would grow with every change.
  btn_set_icon_button(resp, btn_make_id(1, 1));
  NdRect got{};
  ASSERT_TRUE(nd_get_response_rect(resp, &got));
  EXPECT_EQ(got.left, 6);
  EXPECT_EQ(got.bottom, 44);
  btn_set_icon_button(resp, btn_make_id(1, 6));
  ASSERT_TRUE(nd_get_response_rect(resp, &got));
  EXPECT_EQ(got.left, 10);
  EXPECT_EQ(got.right, 90);
}

TEST_F(ButtonTest, DeletingAButtonFreesItsStateDataAndForgetsEmptyLists) {
  piece(1, "a.q5");
  ButtonRecord r = custom();
  // A state-data record with a format block.
  const uint16_t n = rm_free_record_number(rm_make_id(1, 2));
  // Putting the first block creates the record under the free number, and the button then names it
  // in state_data. Deleting the button has to empty this record, format block included, before it
  // can go.
  ASSERT_EQ(fg_put_block(rm_make_id(1, n), BTN_STATE_DATA_TYPE, 9, "fmt", 4), 0);
  r.state_data = n;
  btn_set_state_has(&r, 1, 1, BTN_KIND_SOUND, true);
  ButtonInfo i = info("s");
  const ButtonId id = btn_add_to_file(1, &r, &i);
  btn_delete(id);
  EXPECT_EQ(rm_record_size(rm_make_id(1, n), 1), 0u) << "the emptied state data went";
  EXPECT_FALSE(btn_id_is_valid(id));
}

TEST_F(ButtonTest, ChoiceTexts) {
  ButtonRecord r = custom();
  btn_set_same_as(&r, 5, BTN_KIND_IMAGE, true);
  r.states[1].flags = 0;  // Over has its own data off and is not same-as
  char text[64];
  // Both flags start opposite to what the first call should report, so the checks show that it
  // sets them.
  bool has = true, same = false;
  // The text names the state directly behind 5, which is 1, Over, even though Over has no image of
  // its own. The result is the choice: 0 for same-as, 1 for the standard graphic, 2 for the
  // button's own data.
  EXPECT_EQ(btn_state_choice_text(&r, 5, BTN_KIND_IMAGE, text, sizeof text, &has, &same), 0);
  EXPECT_STREQ(text, "Same as Over");
  EXPECT_TRUE(same);
  EXPECT_FALSE(has);
  EXPECT_EQ(btn_state_choice_text(&r, 0, BTN_KIND_IMAGE, text, sizeof text, &has, &same), 2);
  EXPECT_TRUE(has);
  EXPECT_EQ(btn_state_choice_text(btn_builtin_record(12), 2, BTN_KIND_IMAGE, text, sizeof text, &has, &same),
            1);
  EXPECT_STREQ(text, "Use Standard Graphic");
  btn_own_choice_text(BTN_KIND_LABEL, text, sizeof text);
  EXPECT_STREQ(text, "Show Label");
}

}  // namespace

namespace {

TEST_F(ButtonTest, WholeListsFromTheOtherByteOrderReachTheButtonConverters) {
  swap_set_enabled(1);
  // A button list of the other byte order: base block {6, 100}, then button
  // 100 whose state 0 has the label rectangle (1, 2, 3, 4).
  std::vector<uint8_t> list = {0, 1, 0, 4, 0, 6, 0, 100, 0, 100, 0, 154};
  std::vector<uint8_t> rec(154, 0);
  rec[0] = BTN_CUSTOM;
  rec[3] = 20;  // width 20, big-endian
  for (int k = 0; k < 4; ++k) rec[10 + 4 + 2 * k + 1] = static_cast<uint8_t>(k + 1);
  list.insert(list.end(), rec.begin(), rec.end());
  // A block number of 0 ends the list.
  list.insert(list.end(), {0, 0});
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(list.size()), MEM_MOVABLE_ZERO);
  std::memcpy(mem_deref(h), list.data(), list.size());
  SwapRecord record{BTN_LIST_TYPE, h, static_cast<uint32_t>(list.size()), 1};
  EXPECT_EQ(swap_convert_record(&record, 1), 0);
  // The memory is movable, so the pointer is fetched again after the conversion. The record starts
  // at 12: 4 bytes of number and length, 4 of base block, and 4 more of number and length.
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  EXPECT_EQ(le_get16(p + 4), 6) << "the base block";
  EXPECT_EQ(le_get16(p + 6), 100);
  ButtonRecord got;
  std::memcpy(&got, p + 12, sizeof got);
  EXPECT_EQ(got.width, 20);
  EXPECT_EQ(std::vector<int>(got.states[0].label, got.states[0].label + 4), (std::vector<int>{2, 1, 4, 3}));
  mem_free(h);
  swap_set_enabled(0);
}

}  // namespace

namespace {

// The cursor module's halves of the shared hooks run before the buttons'.
int g_cursor_calls = 0;

TEST_F(ButtonTest, SharedHooksKeepTheCursorHalf) {
  // The cursor hooks must be in place before btn_startup runs, because it takes over the hooks it
  // finds and calls them along with its own. Hence the shutdown first.
  btn_shutdown();
  g_cursor_calls = 0;
  ans_hooks().release_cursor_and_buttons = [](IconId) { ++g_cursor_calls; };
  nd_file_hooks().copy_icon_resources = [](uint32_t, uint32_t) {
    ++g_cursor_calls;
    return 0;
  };
  nd_file_hooks().release_icon_resources = [](uint32_t) { ++g_cursor_calls; };
  ASSERT_EQ(btn_startup(), 1);
  nd_file_hooks().current_file = [] { return button_test::g_current; };
  piece(1, "a.q5");
  ButtonRecord r = custom();
  ButtonInfo i = info("h");
  const ButtonId id = btn_add_to_file(1, &r, &i);
  const IconId a = button_response(1), b = button_response(1);
  btn_set_icon_button(a, id);
  // One deep copy runs both halves: the cursor hook counts one call, and the copied response adds
  // a second use of the button in the same file.
  ASSERT_EQ(nd_copy_icon(a, b, ND_COPY_DEEP), 0);
  EXPECT_EQ(g_cursor_calls, 1) << "the cursor half of the copy";
  EXPECT_EQ(btn_use_count(id), 2) << "and the button half";
  ans_delete_icon_data(b, 1);
  EXPECT_EQ(g_cursor_calls, 2);
  EXPECT_EQ(btn_use_count(id), 1);
  // Deleting the icon itself gives back its button's use too.
  nd_delete_icon(a);
  EXPECT_EQ(g_cursor_calls, 3) << "the cursor half of the deletion";
  EXPECT_EQ(btn_use_count(id), 0) << "and the button half";
}

}  // namespace
