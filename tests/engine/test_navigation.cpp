// Navigation: jumps carried out as queued actions (leaving and entering
// containers, panes), calls of pages with their frames and the return to
// the calling point, destination kinds of navigate records, the page
// history, the queue that cannot grow, and damaged saved state refused.
#include <gtest/gtest.h>

#include <map>

#include "engine/exdata.h"
#include "engine/exhylk.h"
#include "engine/exkey.h"
#include "engine/exqueue.h"
#include "engine/exrec.h"
#include "engine/exsearch.h"
#include "engine/pending.h"
#include "engine_test_util.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndcopy.h"
#include "store/tag.h"
#include "text/hyper.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::EngineTest;
using Names = std::vector<std::string>;

// Fixture for jumps and calls between pages. A test calls build(), then start(), and idle() lets
// the flow run; navigate() makes one jump and gives it time to finish. The helpers turn icon
// numbers into titles, so expectations read as page names.
struct NavTest : EngineTest {
  // Icon number to title, filled by build() and named(). An icon missing here appears in results
  // as its plain number.
  std::map<uint32_t, std::string> names;
  IconId frame = 0, entry = 0, exit_pane = 0, after = 0;
  IconId pages[5] = {};
  IconId other = 0, other_page = 0;

  IconId named(IconId parent, int16_t type, const char* title, const char* calc = nullptr,
               int list = ND_LIST_MAIN) {
    const IconId id = nd_create_icon(1, type, title, 0);
    // The position lies far beyond the end of the lists made here, so icons stay in creation
    // order. The next, previous, first and last destinations in the tests count on that.
    nd_link_at(id, parent, list, 10000);
    if (calc) {
      EXPECT_EQ(ex_store_attached_calc(id, calc), 0) << calc;
    }
    names[nd_id_number(id)] = title;
    return id;
  }
  // A framework F of five pages (P1 to P5, each counting its visits), with
  // an entry and an exit pane; a second framework G of one page; then a
  // calculation after both.
  void build() {
    // The root is not made by named(), so its title is entered by hand; without it the first trace
    // would show "1" instead of "root".
    names[1] = "root";
    declare("n");
    declare("e");
    frame = named(root(), ND_FRAMEWORK, "F");
    // The amounts differ so that one sum tells which panes ran: e is 1 after the entry pane alone
    // and 101 after entry and exit. In the same way n gains 1000 from Q1 and 1 from the last
    // calculation.
    entry = named(frame, ND_CALC, "entry", "e := e + 1", ND_LIST_ENTRY);
    exit_pane = named(frame, ND_CALC, "exit", "e := e + 100", ND_LIST_EXIT);
    const char* titles[] = {"P1", "P2", "P3", "P4", "P5"};
    for (int i = 0; i < 5; ++i) pages[i] = named(frame, ND_MAP, titles[i]);
    other = named(root(), ND_FRAMEWORK, "G");
    other_page = named(other, ND_MAP, "Q1");
    named(other_page, ND_CALC, "q", "n := n + 1000");
    after = named(root(), ND_CALC, "after", "n := n + 1");
  }
  // Runs up to n passes and stops early once the kernel has ended. The bound is what ends the loop
  // while the flow rests on a page or a wait.
  void idle(int n = 200) {
    for (int i = 0; i < n && !ex_kernel_ended(); ++i) ex_idle_pass(TASK_ALL_KINDS);
  }
  // Titles of the icons in trace lines that start with the given kind, in trace order. The kind
  // may itself hold a space: "nav 2" matches lines where the icon number follows "nav 2 ".
  std::vector<std::string> traced(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& line : trace) {
      if (line.rfind(kind + " ", 0) != 0) continue;
      // stoul stops at the first character that is no digit, so text after the icon number does no
      // harm.
      const uint32_t n = static_cast<uint32_t>(std::stoul(line.substr(kind.size() + 1)));
      const auto it = names.find(n);
      out.push_back(it != names.end() ? it->second : std::to_string(n));
    }
    return out;
  }
  std::string title(IconId icon) const {
    const auto it = names.find(nd_id_number(icon));
    return it != names.end() ? it->second : std::to_string(nd_id_number(icon));
  }
  // Navigates as a navigate icon on the current page would.
  int navigate(int16_t kind, IconId target = 0, int call = 0) {
    HyperLink link;
    link.type = kind;
    link.target = target;
    // The current icon serves as both owner and settings, so a relative or computed destination
    // depends on where the flow stands at the time of the call.
    link.owner = link.settings = ex_current_icon();
    link.call_and_return = call;
    // Cleared before the jump, so a later traced() reports this navigation and not the way to it.
    trace.clear();
    // The answer is taken before the idle passes; it tells whether the destination was accepted,
    // while the passes let the flow arrive there.
    const int answer = ex_navigate(&link);
    idle();
    return answer;
  }
  // Asks F and not the kernel, so it does not tell which page of G is current.
  std::string page() const { return title(ex_framework_current_page(frame)); }
  Names history() const {
    Names out;
    // ex_history_page(1) is the newest entry, so counting down from the count lists the oldest
    // page first.
    for (int n = ex_history_count(); n >= 1; --n) out.push_back(title(ex_history_page(n)));
    return out;
  }
};

TEST_F(NavTest, PagesShownByTheFrameworkAndByJumps) {
  build();
  start();
  idle();
  EXPECT_EQ(traced("enter"), (Names{"root", "F", "entry", "P1"}));
  EXPECT_EQ(page(), "P1");
  EXPECT_EQ(history(), (Names{"P1"}));
  // A jump between pages leaves one and enters the other without panes.
  navigate(HYPER_NEXT);
  EXPECT_EQ(page(), "P2");
  EXPECT_EQ(traced("enter"), (Names{"P2"}));
  EXPECT_EQ(value("e"), "1") << "no pane ran";
  EXPECT_EQ(ex_rec_count(frame), 2);
  EXPECT_EQ(history(), (Names{"P1", "P2"}));
}

// A page navigated to while the entry pane still runs is shown when the
// pane is done, instead of the first page.
TEST_F(NavTest, APageNavigatedToDuringTheEntryPaneIsShownInsteadOfTheFirst) {
  build();
  // Linked behind the entry calculation in the same pane: when the flow stops here, e is already 1
  // and no page of F has been shown.
  const IconId hold = named(frame, ND_WAIT, "hold", nullptr, ND_LIST_ENTRY);
  nd_set_attr(hold, 0x2000780, 1);  // ends on a click only
  start();
  idle();
  ASSERT_EQ(ex_current_icon(), hold);
  navigate(HYPER_ANYWHERE, pages[2]);
  EXPECT_EQ(page(), "P3");
  EXPECT_EQ(history(), (Names{"P3"}));
  // The visit count lies in the upper half of the icon word, hence the mask and the shift by 16.
  EXPECT_EQ((ex_icon_word(pages[0]) & EXW_COUNT_MASK) >> 16, 0u) << "the first page was never shown";
  EXPECT_EQ(value("e"), "1") << "the entry pane ran once";
}

TEST_F(NavTest, DestinationKinds) {
  build();
  struct Case {
    const char* what;
    int from;  // index of the page shown first
    int16_t kind;
    const char* expected;
    int answer;
  };
  const Case cases[] = {
      {"next", 1, HYPER_NEXT, "P3", 1},
      {"next after the last wraps", 4, HYPER_NEXT, "P1", 1},
      {"previous", 2, HYPER_PREVIOUS, "P2", 1},
      {"previous before the first wraps", 0, HYPER_PREVIOUS, "P5", 1},
      {"first", 3, HYPER_FIRST, "P1", 1},
      {"last", 1, HYPER_LAST, "P5", 1},
      {"anywhere without a target", 2, HYPER_ANYWHERE, "P3", 0},
  };
  start();
  idle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the flow on the case's own start page, so no case depends on where the one before it
    // ended. With from = 4 the flow stands on P5, and next then wraps to P1.
    navigate(HYPER_ANYWHERE, pages[c.from]);
    ASSERT_EQ(page(), title(pages[c.from]));
    EXPECT_EQ(navigate(c.kind), c.answer);
    EXPECT_EQ(page(), c.expected);
  }
  // The computed destination names the page by its number.
  navigate(HYPER_FIRST);
  char text[32];
  std::snprintf(text, sizeof text, "%u", nd_id_number(pages[3]));
  // The expression is stored on P1, which the jump to the first page has just made current;
  // navigate() passes the current icon as settings, and that is where the expression is looked up.
  ASSERT_EQ(ex_store_icon_expr(pages[0], HYPER_CALCULATE_RECORD, text, 0), 0);
  EXPECT_EQ(navigate(HYPER_CALCULATE), 1);
  EXPECT_EQ(page(), "P4");
  // An icon that is no page is no destination.
  EXPECT_EQ(navigate(HYPER_ANYWHERE, after), 0);
  EXPECT_EQ(page(), "P4");
}

TEST_F(NavTest, NoPageShownMeansNoPreviousAndTheFirstForNext) {
  build();
  start();
  // Not yet running inside F: no current page.
  EXPECT_EQ(ex_framework_current_page(frame), 0u);
  HyperLink link;
  // The link is filled by hand because the flow has not reached F; navigate() would have named the
  // current icon, which is outside it.
  link.owner = link.settings = pages[2];
  link.type = HYPER_PREVIOUS;
  EXPECT_EQ(ex_navigate(&link), 0);
  link.type = HYPER_NEXT;
  // With no current page, next does not count on from the owner P3 but takes the first page.
  EXPECT_EQ(ex_navigate(&link), 1);
  idle();
  EXPECT_EQ(page(), "P1");
  EXPECT_EQ(value("e"), "1") << "entering F from outside runs its entry pane";
}

TEST_F(NavTest, GoingBackThroughTheHistory) {
  build();
  start();
  idle();
  navigate(HYPER_NEXT);
  navigate(HYPER_NEXT);
  ASSERT_EQ(history(), (Names{"P1", "P2", "P3"}));
  EXPECT_EQ(navigate(HYPER_GO_BACK), 1);
  EXPECT_EQ(page(), "P2");
  EXPECT_EQ(navigate(HYPER_GO_BACK), 1);
  EXPECT_EQ(page(), "P1");
  EXPECT_EQ(history(), (Names{"P1", "P2", "P3"})) << "going back records nothing";
  // Two steps back from P3 have reached P1, the oldest entry, so a third has nowhere to go and the
  // page stays.
  EXPECT_EQ(navigate(HYPER_GO_BACK), 0) << "past the oldest page";
  EXPECT_EQ(page(), "P1");
  // New pages go on the end whatever the cursor.
  navigate(HYPER_LAST);
  EXPECT_EQ(history(), (Names{"P1", "P2", "P3", "P5"}));
}

TEST_F(NavTest, HistoryPushRules) {
  build();
  start();
  ex_history_clear();
  EXPECT_EQ(ex_history_push(pages[0]), 1);
  EXPECT_EQ(ex_history_push(pages[0]), 0) << "the same page twice is recorded once";
  EXPECT_EQ(ex_history_count(), 1);
  ex_history_clear();
  // One push more than fits: 1001 to 1101 are 101 pages, so 1001 falls out, 1002 becomes the
  // oldest at position 100 and 1101 the newest at position 1.
  for (uint32_t n = 1; n <= 101; ++n) ex_history_push(nd_make_id(1, 1000 + n));
  EXPECT_EQ(ex_history_count(), EX_HISTORY_CAPACITY);
  EXPECT_EQ(ex_history_page(1), nd_make_id(1, 1101));
  EXPECT_EQ(ex_history_page(100), nd_make_id(1, 1002)) << "the oldest was dropped";
  EXPECT_EQ(ex_history_cursor(), 99);
  ex_history_clear();
  // Going back in an empty history answers 0, which stands for no page.
  EXPECT_EQ(ex_history_back(), 0u);
}

TEST_F(NavTest, BackToADeletedPageIsNotFollowed) {
  build();
  start();
  idle();
  navigate(HYPER_NEXT);
  navigate(HYPER_NEXT);
  nd_unlink_icon(pages[1]);
  nd_delete_icon(pages[1]);
  // The entry before P3 is the deleted P2. The step is refused and does not skip on to P1.
  EXPECT_EQ(navigate(HYPER_GO_BACK), 0);
  EXPECT_EQ(page(), "P3");
}

TEST_F(NavTest, JumpOutOfAPageRunsTheExitPaneFirst) {
  build();
  start();
  idle();
  trace.clear();
  ex_jump_to_icon(after, 3);
  idle();
  EXPECT_EQ(traced("enter"), (Names{"exit", "after"}));
  // 1 from the entry pane when F was entered plus 100 from the exit pane on the way out.
  EXPECT_EQ(value("e"), "101");
  EXPECT_EQ(value("n"), "1");
  EXPECT_TRUE(ex_kernel_ended());
}

TEST_F(NavTest, JumpToTheCurrentIconEntersItAgain) {
  build();
  start();
  idle();
  const IconId p = ex_current_icon();
  ASSERT_EQ(p, pages[0]);
  trace.clear();
  // No idle pass follows, so the checks see what the jump leaves by itself: P1 is current again
  // and waiting to be entered.
  ex_jump_to_icon(p, 0);
  EXPECT_EQ(ex_current_icon(), p);
  EXPECT_EQ(ex_kernel_state(), EXK_ENTER);
  EXPECT_EQ(traced("nav 2"), (Names{"P1"})) << "left, then entered as the framework's child";
  EXPECT_EQ(traced("nav 1"), (Names{"F"}));
}

TEST_F(NavTest, CallAPageAndReturnThroughTheExit) {
  build();
  start();
  idle();
  navigate(HYPER_NEXT);
  EXPECT_EQ(ex_call_stack_text(), "") << "no call active";
  EXPECT_EQ(navigate(HYPER_ANYWHERE, other_page, 1), 1);
  EXPECT_EQ(value("n"), "1000") << "the called page ran";
  ASSERT_EQ(ex_frame_count(), 1);
  uint32_t called = 0;
  // A frame answers with the calling page and hands the called page back through the pointer.
  // Index 1 is past the single frame and gives 0.
  EXPECT_EQ(ex_call_frame_at(0, &called), pages[1]);
  EXPECT_EQ(called, other_page);
  EXPECT_EQ(ex_call_frame_at(1, &called), 0u);
  EXPECT_EQ(ex_called_from(other_page), pages[1]);
  EXPECT_EQ(ex_call_stack_text(), "Map \"Q1\" called from Map \"P2\"\r");
  // A call of a page on the call stack jumps instead.
  EXPECT_EQ(navigate(HYPER_ANYWHERE, other_page, 1), 1);
  EXPECT_EQ(ex_frame_count(), 1);
  // Exiting the called page's framework returns to the calling point.
  trace.clear();
  EXPECT_EQ(navigate(HYPER_EXIT), 1);
  EXPECT_EQ(ex_frame_count(), 0);
  EXPECT_EQ(page(), "P2");
  EXPECT_EQ(value("e"), "1") << "F's panes did not run: the call came back inside F";
}

TEST_F(NavTest, JumpToASiblingOfACalledPageKeepsTheFrame) {
  build();
  const IconId q2 = named(other, ND_MAP, "Q2");
  start();
  idle();
  navigate(HYPER_ANYWHERE, other_page, 1);
  ASSERT_EQ(ex_frame_count(), 1);
  // Moves from Q1 to Q2 inside G. The calling page in the frame stays P1, so the exit below still
  // finds its way back.
  navigate(HYPER_NEXT);
  EXPECT_EQ(ex_framework_current_page(other), q2);
  ASSERT_EQ(ex_frame_count(), 1);
  uint32_t called = 0;
  EXPECT_EQ(ex_call_frame_at(0, &called), pages[0]);
  EXPECT_EQ(called, q2) << "the frame points at the new page";
  navigate(HYPER_EXIT);
  EXPECT_EQ(ex_frame_count(), 0);
  EXPECT_EQ(page(), "P1");
}

TEST_F(NavTest, JumpOutOfACalledPageDropsItsFrame) {
  build();
  start();
  idle();
  navigate(HYPER_ANYWHERE, other_page, 1);
  ASSERT_EQ(ex_frame_count(), 1);
  // A plain jump, not a return: the flow lands on P5 and not on the calling page P1, and the frame
  // must go or a later exit would return to a call already abandoned.
  navigate(HYPER_ANYWHERE, pages[4]);
  EXPECT_EQ(ex_frame_count(), 0);
  EXPECT_EQ(page(), "P5");
}

TEST_F(NavTest, ABatchThatCannotBeQueuedLeavesTheFlowWhereItIs) {
  build();
  start();
  idle();
  ex_queue_set_limit(1);
  // Leaving the page and F (with F's exit pane) needs more than one action.
  ex_jump_to_icon(after, 3);
  ex_queue_set_limit(0);
  // A batch is queued whole or not at all. Had its first action gone in alone, the count would be
  // 1 and the flow could end up halfway out of F.
  EXPECT_EQ(ex_queue_count(), 0) << "nothing of the batch was queued";
  EXPECT_EQ(ex_current_icon(), pages[0]);
  EXPECT_EQ(value("e"), "1");
  EXPECT_TRUE(ex_problem_shown());
}

TEST_F(NavTest, SavedAndResumedInsideACalledPage) {
  build();
  start();
  idle();
  navigate(HYPER_NEXT);
  navigate(HYPER_ANYWHERE, other_page, 1);
  ASSERT_EQ(ex_frame_count(), 1);
  // Saved while the flow is inside the call, before ex_stop(), so that the frame and the history
  // are part of the state read back.
  ASSERT_EQ(ex_save_state(1), 0);
  ex_stop();
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  EXPECT_EQ(ex_frame_count(), 1);
  EXPECT_EQ(history(), (Names{"P1", "P2", "Q1"}));
  ex_set_running(1);
  navigate(HYPER_EXIT);
  EXPECT_EQ(ex_frame_count(), 0);
  EXPECT_EQ(page(), "P2") << "the return still comes back to the calling point";
}

// ---- Damaged saved state ----

TEST_F(NavTest, DamagedQueueStateIsRefused) {
  build();
  start();
  const uint16_t record = exrec_new_record();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t count;
    int answer;
  };
  // A stored action starts with its code as a 32-bit little-endian value, followed at offset 4 by
  // the icon number. Each damaged case departs from this good one in a single respect.
  std::vector<uint8_t> good(NAV_ACTION_BYTES, 0);
  le_put32(good.data(), NAV_DONE);
  le_put32(good.data() + 4, nd_id_number(after));
  std::vector<uint8_t> bad_code = good;
  le_put32(bad_code.data(), 14);
  const Case cases[] = {
      {"a whole action", good, 1, 0},
      {"an unknown action code", bad_code, 1, EX_ERR_STATE_LENGTH},
      {"a part of an action", std::vector<uint8_t>(good.begin(), good.end() - 1), 1, EX_ERR_STATE_LENGTH},
      {"more actions counted than stored", good, 2, EX_ERR_STATE_LENGTH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(exrec_put_bytes(record, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), 0);
    uint8_t state[NAV_STATE_LENGTH] = {};
    // The queue's state holds the number of the record with the actions at offset 0 and the count
    // of actions at offset 2; the restore has to check the two against each other.
    le_put16(state, record);
    le_put32(state + 2, static_cast<uint32_t>(c.count));
    EngineMessage m;
    m.code = EM_RESTORE;
    m.state = state;
    m.state_length = NAV_STATE_LENGTH;
    EXPECT_EQ(ex_queue_module(&m), c.answer);
  }
  EngineMessage m;
  uint8_t state[NAV_STATE_LENGTH] = {};
  m.code = EM_RESTORE;
  m.state = state;
  // One byte short for the queue here, one byte too long for navigation below: both restores
  // refuse a state of the wrong length.
  m.state_length = NAV_STATE_LENGTH - 1;
  EXPECT_EQ(ex_queue_module(&m), EX_ERR_STATE_LENGTH);
  m.state_length = NAV_MODULE_STATE + 1;
  EXPECT_EQ(exhylk_manager(&m), EX_ERR_STATE_LENGTH);
  // Navigation's search result record must be there when its state names it.
  uint8_t nav[NAV_MODULE_STATE] = {};
  le_put16(nav + 60, 999);
  m.state = nav;
  m.state_length = NAV_MODULE_STATE;
  EXPECT_EQ(exhylk_manager(&m), 8);
  // The record still holds the queue action from the last case, not a result list. The restore
  // accepts it all the same, since the record exists.
  le_put16(nav + 60, record);
  EXPECT_EQ(exhylk_manager(&m), 0);
}

// The search result list goes into its own record with the state; a failed
// write is the answer and the state keeps the record it had; a reset
// deletes the record the list took, saved or not.
TEST_F(NavTest, SearchResultRecordIsSavedKeptOnFailureAndDeletedOnReset) {
  build();
  start();
  // Adds an entry whose page and icon are the same. The answer is 1 for an entry added, not the
  // length of the list: the second page added below gives 1 as well.
  auto add_page = [](IconId page) {
    ExFoundEntry e{};
    e.page = e.icon = page;
    e.text = -1;
    return ex_found_add(&e);
  };
  auto message = [](int16_t code, uint8_t* state) {
    EngineMessage m;
    m.code = code;
    m.state = state;
    m.state_length = NAV_MODULE_STATE;
    return exhylk_manager(&m);
  };
  // Size of the record in bytes, or -1 when it cannot be read, which is how the test sees that a
  // record was deleted. The copy belongs to the caller and is freed here.
  auto stored = [](uint16_t record) {
    uint32_t size = 0;
    win::HGLOBAL h = exrec_read_copy(record, &size);
    if (h) mem_free(h);
    return h ? static_cast<int>(size) : -1;
  };
  uint8_t state[NAV_MODULE_STATE] = {};
  // Starts from an empty list, so the first save has to take a new record and write exactly one
  // entry.
  ex_found_restore(nullptr, 0, 0);
  ASSERT_EQ(add_page(pages[0]), 1);
  ASSERT_EQ(message(EM_SAVE, state), 0);
  const uint16_t record = le_get16(state + 60);
  ASSERT_NE(record, 0);
  EXPECT_EQ(stored(record), EX_FOUND_ENTRY_SIZE);

  ASSERT_EQ(add_page(pages[1]), 1);
  // Makes the next allocation fail, so the save breaks off. The call with 0 ends the failures
  // before the save is tried again.
  win::test::fail_next_allocations(1);
  EXPECT_EQ(message(EM_SAVE, state), 8) << "the records service's error";
  win::test::fail_next_allocations(0);
  EXPECT_EQ(le_get16(state + 60), record);
  // The list in memory outlived the failed save: the retry writes both entries into the same
  // record.
  ASSERT_EQ(message(EM_SAVE, state), 0);
  EXPECT_EQ(stored(record), 2 * EX_FOUND_ENTRY_SIZE);

  // Restored, then reset: the record goes.
  ASSERT_EQ(message(EM_RESTORE, state), 0);
  EXPECT_EQ(ex_found_count(), 2);
  ASSERT_EQ(message(EM_RESET, state), 0);
  EXPECT_EQ(stored(record), -1);
  // A record the list took but the state never named goes too, as does
  // one restored with nothing worth keeping in it.
  ASSERT_EQ(add_page(pages[2]), 1);
  uint16_t unsaved = 0;
  // Saves past the module's state, so the record number is known to the list and to this variable
  // alone; the reset must find it through the list.
  ASSERT_EQ(ex_found_save(&unsaved), 0);
  ASSERT_NE(unsaved, 0);
  ASSERT_EQ(message(EM_RESET, state), 0);
  EXPECT_EQ(stored(unsaved), -1);
  const uint16_t junk = exrec_new_record();
  // Seven bytes yield no entry. The restore still succeeds with an empty list, but must remember
  // the record so that the reset can delete it.
  const uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(exrec_put_bytes(junk, bytes, sizeof bytes), 0);
  le_put16(state + 60, junk);
  ASSERT_EQ(message(EM_RESTORE, state), 0);
  EXPECT_EQ(ex_found_count(), 0);
  ASSERT_EQ(message(EM_RESET, state), 0);
  EXPECT_EQ(stored(junk), -1);
}

TEST_F(NavTest, FramesNamingIconsGoneAreDroppedAndDamagedFramesRefused) {
  build();
  start();
  // Builds a stored call frame with the calling page's icon number at offset 0 and the called
  // page's at offset 32, the rest zero.
  const auto frame_bytes = [](uint32_t current, uint32_t called) {
    std::vector<uint8_t> b(CALL_FRAME_BYTES, 0);
    le_put32(b.data(), current);
    le_put32(b.data() + 32, called);
    return b;
  };
  win::HGLOBAL list = tag_new_list();
  auto f1 = frame_bytes(nd_id_number(pages[0]), nd_id_number(other_page));
  auto f2 = frame_bytes(nd_id_number(pages[1]), 7777);  // no such icon
  tag_put(list, 1, f1.data(), CALL_FRAME_BYTES);
  tag_put(list, 2, f2.data(), CALL_FRAME_BYTES);
  // The frame whose called icon is gone is left out without an error, so the load answers 0 and
  // one of the two frames remains.
  EXPECT_EQ(ex_frames_load(list, tag_hand_size(list)), 0);
  EXPECT_EQ(ex_frame_count(), 1);
  // A frame two bytes short is damage, unlike a missing icon: the load answers with an error
  // although the first frame in the list is good.
  tag_put(list, 3, f1.data(), CALL_FRAME_BYTES - 2);
  EXPECT_EQ(ex_frames_load(list, tag_hand_size(list)), EX_ERR_STATE_LENGTH);
  // Loading does not take over the list: it was read twice above and is still the test's to free.
  tag_free_list(list);
}

}  // namespace
