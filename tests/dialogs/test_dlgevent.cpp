// The handler table and the dispatch of events by template number.
#include <gtest/gtest.h>

#include "dialog_test_util.h"

namespace {

// Fills entries of the handler table and dispatches events to them by template number, checking
// the answer and the record handed over. The constant 7 can't be mistaken for the 0 that an empty
// entry gives, while the recording handler keeps each event for inspection. Entries are set
// through free functions and not through the fixture, so TearDown empties the whole range to let
// each test start with no handlers.
int32_t answer_seven(int, DialogEvent*) {
  return 7;
}

class DlgEvent : public ::testing::Test {
 protected:
  void SetUp() override { reset_recording(); }
  void TearDown() override {
    for (int d = DLG_FIRST_TEMPLATE; d <= DLG_LAST_TEMPLATE; ++d) dlg_set_handler(d, nullptr);
  }
};

TEST_F(DlgEvent, HandlerGetsCodeAndRecordAndItsAnswerComesBack) {
  dlg_set_handler(150, recording_handler);
  recorded_answer() = [](int event, DialogEvent* r) { return event * 100 + r->item; };
  DialogEvent e = dlg_make_event(150, win::HWND{}, 0x1234);
  e.item = 5;
  // The answer is the event code times 100 plus the item: 10 * 100 + 5 = 1005.
  EXPECT_EQ(dlg_dispatch_event(DLGE_COMMAND, &e), 1005);
  ASSERT_EQ(seen_events().size(), 1u);
  EXPECT_EQ(seen_events()[0].event, DLGE_COMMAND);
  EXPECT_EQ(seen_events()[0].record.param, 0x1234);
  EXPECT_EQ(seen_events()[0].record.dialog, 150);
}

TEST_F(DlgEvent, EmptyOrOutOfRangeEntriesAnswerZero) {
  dlg_set_handler(100, answer_seven);
  dlg_set_handler(207, answer_seven);
  // 99 and 208 lie just outside the accepted range of 100 to 207, and 112 lies inside it but has
  // no handler.
  for (int dialog : {99, 112, 208, 0, -1, 3100}) {
    DialogEvent e = dlg_make_event(dialog, win::HWND{}, 0);
    EXPECT_EQ(dlg_dispatch_event(DLGE_CREATE, &e), 0) << dialog;
  }
  for (int dialog : {100, 207}) {
    DialogEvent e = dlg_make_event(dialog, win::HWND{}, 0);
    EXPECT_EQ(dlg_dispatch_event(DLGE_CREATE, &e), 7) << dialog;
  }
  EXPECT_EQ(dlg_dispatch_event(DLGE_CREATE, nullptr), 0);
}

TEST_F(DlgEvent, FillingAnEntryAnswersTheFormerAndRefusesOtherNumbers) {
  EXPECT_EQ(dlg_set_handler(130, answer_seven), nullptr);
  EXPECT_EQ(dlg_set_handler(130, recording_handler), answer_seven);
  EXPECT_EQ(dlg_handler(130), recording_handler);
  EXPECT_EQ(dlg_set_handler(130, nullptr), recording_handler);
  EXPECT_EQ(dlg_handler(130), nullptr);
  // A refused number answers null just as an empty entry does, so the lookups below are needed to
  // show that nothing was stored.
  EXPECT_EQ(dlg_set_handler(99, answer_seven), nullptr);
  EXPECT_EQ(dlg_set_handler(208, answer_seven), nullptr);
  EXPECT_EQ(dlg_handler(99), nullptr);
  EXPECT_EQ(dlg_handler(208), nullptr);
}

}  // namespace
