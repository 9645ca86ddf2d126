// Button data versions: the conversion chain of older files, renumbering,
// sound checksums, rebuilt information records and the references to
// deleted buttons.
#include "button_test_util.h"
#include "shell/pending.h"
#include "store/ndheader.h"

namespace {

using button_test::ButtonTest;
using button_test::therm_texts;

// make_lists stores its blocks directly with fg_put_block instead of going through
// btn_add_to_file, so a test can choose any base block, any button numbers and any gaps among the
// infos. An empty base leaves block 1 out.
struct VersionTest : ButtonTest {
  // A button list of the given base block and buttons, each with an info
  // unless left out.
  void make_lists(std::vector<uint8_t> base, const std::vector<int>& numbers,
                  const std::vector<int>& no_info = {}) {
    const RecordId list = btn_list_get_or_create(1), infos = btn_info_list_get_or_create(1);
    if (!base.empty()) {
      ASSERT_EQ(fg_put_block(list, BTN_LIST_TYPE, 1, base.data(), static_cast<uint16_t>(base.size())), 0);
    }
    for (int n : numbers) {
      // The width follows from the number, so a rebuilt info can be traced to its record: button
      // 41 is 30 + 41 = 71 wide, the width the version 1 test expects in the new info.
      ButtonRecord r = custom(30 + n, 12);
      ASSERT_EQ(fg_put_block(list, BTN_LIST_TYPE, static_cast<int16_t>(n), &r, sizeof r), 0);
      if (std::find(no_info.begin(), no_info.end(), n) != no_info.end()) continue;
      ButtonInfo i = info(("b" + std::to_string(n)).c_str());
      ASSERT_EQ(fg_put_block(infos, BTN_INFO_TYPE, static_cast<int16_t>(n), &i, sizeof i), 0);
    }
    therm_history() = ThermHistory{};
    win::test::clear_message_boxes();
  }
  static std::vector<int> numbers() {
    uint16_t n[64];
    const int count = btn_list_numbers(1, n, 64);
    return std::vector<int>(n, n + count);
  }
  static int count_of(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
  }
};

const char* const kTooOld =
    "The button data in this file is too old to be converted. Please use version 3.0 to convert this file.";
const char* const kRebuilt =
    "A problem occured (probably) while saving a button, and the authoring data was lost. This data will be "
    "rebuilt, but some names will be lost.";

TEST_F(VersionTest, VersionOneStopsWith5001AndStillRepairs) {
  piece(1, "a.q5");
  // The base block holds only the version word, 1, with no last number after it. Of the two
  // buttons only 41 lacks its info, so the repair has a gap to fill even though the conversion
  // gives up.
  make_lists({1, 0}, {40, 41}, {41});
  EXPECT_EQ(btn_data_version(1), 1);
  EXPECT_EQ(btn_upgrade_file(1), 5001);
  EXPECT_EQ(btn_data_version(1), 1) << "nothing was converted";
  const auto texts = message_texts();
  EXPECT_EQ(count_of(texts, kTooOld), 1);
  EXPECT_EQ(count_of(texts, kRebuilt), 1);
  ButtonInfo i{};
  ASSERT_TRUE(btn_read_file_info(1, 41, &i)) << "the missing info was rebuilt";
  EXPECT_EQ(i.states[5].width, 71);
  EXPECT_EQ(i.states[5].height, 12);
}

TEST_F(VersionTest, VersionFiveRenumbersButtonsBelow39) {
  piece(1, "a.q5");
  // The base block reads as version 5 and last number 50, but button 60 is already above that. New
  // numbers start over the highest in use: 2 becomes 61 and 38 becomes 62, while 45 and 60 stay.
  // The base block then holds 61 + 2 = 63.
  make_lists({5, 0, 50, 0}, {2, 45, 38, 60});
  // The changed flag is cleared so that finding it set later shows the upgrade set it.
  nd_file_set_changed(1, false);
  EXPECT_EQ(btn_upgrade_file(1), 0);
  EXPECT_EQ(numbers(), (std::vector<int>{61, 45, 62, 60}))
      << "fresh numbers above the highest, in block order";
  EXPECT_EQ(btn_data_version(1), 6);
  EXPECT_EQ(le_get16(&block(btn_list_id(1), 1)[2]), 63) << "the last number given out (next + k)";
  ButtonInfo i{};
  ASSERT_TRUE(btn_read_file_info(1, 62, &i));
  EXPECT_STREQ(i.name, "b38") << "infos move with their buttons";
  EXPECT_EQ(fg_get_len(btn_info_list_id(1), 2), 0) << "nothing stays under the old number";
  EXPECT_TRUE(nd_file_is_changed(1));
  EXPECT_TRUE(message_texts().empty()) << "nothing to repair";
  // Version 5 runs only step 6: its progress (2 x 5 blocks) and nothing else.
  EXPECT_EQ(therm_history().opened, therm_texts({7519}));
}

TEST_F(VersionTest, WithoutBaseBlockOnlyTheRepairRuns) {
  piece(1, "a.q5");
  // With no base block the version reads as 6, so no conversion step applies and the numbers stay
  // as they are.
  make_lists({}, {120, 130}, {120, 130});
  EXPECT_EQ(btn_data_version(1), 6);
  EXPECT_EQ(btn_upgrade_file(1), 0);
  EXPECT_EQ(numbers(), (std::vector<int>{120, 130}));
  EXPECT_EQ(message_texts(), (std::vector<std::string>{kRebuilt})) << "shown once for two repairs";
  ButtonInfo repaired{};
  EXPECT_TRUE(btn_read_file_info(1, 130, &repaired));
  EXPECT_TRUE(therm_history().opened.empty());
}

TEST_F(VersionTest, ProgressOnlyWithMoreThanThreeBlocks) {
  // Version 2 runs steps 3 to 6; steps 3 and 5 count the blocks once.
  struct Case {
    std::vector<int> buttons;
    std::vector<int> opened;
  };
  // The base block counts too. Two buttons make 3 blocks, which is not over the limit, so steps 3
  // and 5 open no progress; three buttons make 4, and they do. Steps 4 and 6 count double, 2 x 3 =
  // 6, and show theirs in both cases.
  const Case cases[] = {{{40, 41}, {7516, 7519}}, {{40, 41, 42}, {7515, 7516, 7518, 7519}}};
  for (const Case& c : cases) {
    piece(1, "p.q5");
    make_lists({2, 0, 42, 0}, c.buttons);
    EXPECT_EQ(btn_upgrade_file(1), 0);
    EXPECT_EQ(therm_history().opened, therm_texts(c.opened));
    EXPECT_EQ(therm_history().opened.size(), static_cast<size_t>(therm_history().closed));
    EXPECT_EQ(btn_data_version(1), 6);
    // File and table are closed so that the next case can build its piece under file number 1
    // again.
    nd_file_close(1);
    ts_close_table(1);
  }
}

TEST_F(VersionTest, DeletedButtonsReferencesAreReset) {
  piece(1, "a.q5");
  ButtonRecord r = custom();
  ButtonInfo i = info("x");
  const ButtonId kept = btn_add_to_file(1, &r, &i), gone = btn_add_to_file(1, &r, &i);
  const IconId a = button_response(1), b = button_response(1), c = button_response(1);
  btn_set_icon_button(a, kept);
  btn_set_icon_button(b, gone);
  // Button 6 is a built-in one and stays valid although its number goes into the set below. A
  // reference is reset only if its number is in the set and the button no longer exists.
  btn_set_icon_button(c, btn_make_id(1, 6));
  btn_delete(gone);
  KeySet deleted = set_create();
  set16_add(deleted, static_cast<int16_t>(btn_id_number(gone)));
  set16_add(deleted, static_cast<int16_t>(btn_id_number(kept)));  // named, but still there
  set16_add(deleted, 6);
  btn_remove_deleted_refs(1, nullptr, false);
  EXPECT_EQ(nd_get_attr(b, ANS_BUTTON), btn_id_number(gone)) << "without a set nothing changes";
  btn_remove_deleted_refs(1, deleted, true);
  set_free(deleted);
  EXPECT_EQ(nd_get_attr(b, ANS_BUTTON), 0);
  EXPECT_EQ(nd_get_attr(a, ANS_BUTTON), btn_id_number(kept));
  EXPECT_EQ(nd_get_attr(c, ANS_BUTTON), 6);
  EXPECT_EQ(therm_history().opened, therm_texts({7516}));
  EXPECT_EQ(therm_history().last_maximum, nd_count_icons(1));
}

}  // namespace
