// External events reaching a running piece: a component sends events, the
// engine's tick hands each to the waiting Event response that chose it, the
// response's map answers the sender, and events wait while suspended.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../host/running_host.h"
#include "engine/exkernel.h"
#include "engine/exqueue.h"
#include "engine/exresp.h"
#include "engine/exvalues.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "engine_test_util.h"
#include "expr/sysvar.h"
#include "frame/fspglue.h"
#include "frame/main_w.h"
#include "frame/symdict.h"
#include "frame/task.h"
#include "host/events.h"
#include "host/script.h"
#include "host/vokstart.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndhooks.h"
#include "store/node.h"
#include "test_folder.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::EngineTest;

// A component that sends events: its event table, its name and the replies
// the piece sent it.
struct Component {
  const VokOp* ops;
  uint32_t refs = 1;
  struct Reply {
    std::string event;
    uint32_t reference;
    int32_t value;
  };
  std::vector<Reply> replies;
};
Component* of(VokInterface* self) {
  return reinterpret_cast<Component*>(self);
}
VokResult c_query(VokInterface* self, const VokIID*, VokInterface** out) {
  ++of(self)->refs;
  *out = self;
  return VOK_OK;
}
uint32_t c_add_ref(VokInterface* self) {
  return ++of(self)->refs;
}
uint32_t c_release(VokInterface* self) {
  return --of(self)->refs;
}
VokResult c_table(VokInterface*, char* buffer, uint32_t size) {
  std::snprintf(buffer, size, "Clicked integer x, integer y -- the mouse\nMoved integer x\n");
  return VOK_OK;
}
VokResult c_name(VokInterface*, char* buffer, uint32_t size) {
  std::snprintf(buffer, size, "Clicker");
  return VOK_OK;
}
VokResult c_reply(VokInterface* self, uint32_t name, VokValue* reply, uint32_t reference) {
  char text[64] = {};
  symdict_name(name, text, sizeof text);
  of(self)->replies.push_back(
      {text, reference, reply->kind == VOK_KIND_INTEGER ? static_cast<int32_t>(reply->data) : -1});
  return VOK_OK;
}
#define OP(f) reinterpret_cast<VokOp>(f)
const VokOp kComponentOps[] = {OP(c_query), OP(c_add_ref), OP(c_release), OP(c_table),
                               OP(c_table), OP(c_name),    OP(c_reply)};
#undef OP

constexpr const char* kSource = "Morx Clicker";

struct ExternalEventTest : EngineTest {
  Component component{kComponentOps, 1, {}};

  void TearDown() override {
    event_reset();
    EXPECT_EQ(component.refs, 1u) << "every reference given back";
    // The events kept as each icon's last match go with the piece's values,
    // as at the end of a run.
    ex_values_free();
    EngineTest::TearDown();
  }
  static IconId event_response(IconId interaction, const char* title, const char* event) {
    const IconId r = add(interaction, ND_MAP, title);
    ans_set_type(r, ANS_EVENT);
    nd_set_attr(r, RO_PERPETUAL, 0);
    nd_set_attr(r, RO_BRANCH, 0);
    nd_set_attr(r, RO_STATUS, 0);
    EXPECT_EQ(event_select(r, kSource, event, 1), 1);
    return r;
  }
  VokResult send(const char* event, int32_t x, bool reply = false, uint32_t reference = 0) {
    const VokValue args[2] = {{VOK_KIND_INTEGER, static_cast<uint32_t>(x)}, {VOK_KIND_INTEGER, 7}};
    return event_props_build(reinterpret_cast<VokInterface*>(&component), symdict_intern(event, 0), args, 2,
                             reference, reply, 0);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      ex_tick();
      if (!ex_kernel_busy()) ex_flush_pending_update();
    }
  }
  void wait_at(IconId interaction) {
    for (int i = 0; i < 400 && ex_current_icon() != interaction; ++i) ticks(1);
    ticks(3);
    ASSERT_EQ(ex_current_icon(), interaction);
  }
};

// The event goes to the response that chose it (by source and name, without
// case), whose map reads its arguments by name and answers the sender; an
// event no response chose is dropped; no reply reaches a sender that did not
// ask for one.
TEST_F(ExternalEventTest, AnEventReachesTheResponseThatChoseItAndItsMapReplies) {
  declare("got");
  declare("moved");
  declare("kind");
  add(root(), ND_CALC, "init", "got := 0\r\nmoved := 0");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId moved = event_response(quiz, "moved", "Moved");
  add(moved, ND_CALC, "m", "moved := moved + 1");
  const IconId clicked = event_response(quiz, "clicked", "clicked");
  add(clicked, ND_CALC, "c",
      "got := got * 100 + EventLastMatched[#x] + EventLastMatched[#y]\r\n"
      "kind := TypeOf(EventLastMatched)\r\n"
      "SendEventReply(EventLastMatched, got)");
  start();
  wait_at(quiz);
  ASSERT_TRUE(event_response_enabled(clicked));

  ASSERT_EQ(send("Clicked", 30, true, 44), VOK_OK);
  ASSERT_EQ(send("Dragged", 1), VOK_OK);  // chosen by nobody
  ASSERT_EQ(send("Clicked", 5), VOK_OK);  // no reply asked for
  EXPECT_EQ(eevt_events_queued(), 1);
  ticks(30);
  EXPECT_EQ(event_queued_count(), 0);
  EXPECT_EQ(eevt_events_queued(), 0) << "the idle pass may sleep again";
  EXPECT_EQ(value("got"), "3712") << "37 from the first event, then 12";
  EXPECT_EQ(value("moved"), "0");
  EXPECT_EQ(value("kind"), "#event") << "an event is an object value";
  ASSERT_EQ(component.replies.size(), 1u) << "only the event that asked is answered";
  EXPECT_EQ(component.replies[0].event, "Clicked");
  EXPECT_EQ(component.replies[0].reference, 44u);
  EXPECT_EQ(component.replies[0].value, 37);
  EXPECT_EQ(ex_current_icon(), quiz) << "try again: the interaction waits once more";

  ExprValue last;
  event_last_matched_value(quiz, &last);
  EXPECT_EQ(last.kind, VK_OBJECT) << "kept for the interaction";
  ev_free_value(&last);

  ASSERT_EQ(send("MOVED", 2), VOK_OK);
  ticks(20);
  EXPECT_EQ(value("moved"), "1");
}

// The engine asleep between messages is woken by an event sent meanwhile:
// a timer message is posted so that its next step dispatches the event.
TEST_F(ExternalEventTest, AQueuedEventWakesTheSleepingEngine) {
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  event_response(quiz, "clicked", "Clicked");
  start();
  wait_at(quiz);
  g_main_window = stage;
  win::MSG m;
  while (win::PeekMessageA(&m, win::HWND{}, 0, 0, win::PM_REMOVE)) {
  }
  ASSERT_EQ(ex_idle_pass(TASK_ALL_KINDS), 1) << "nothing to do: asleep";
  ASSERT_EQ(send("Clicked", 1), VOK_OK);
  const bool woken = win::PeekMessageA(&m, win::HWND{}, win::WM_TIMER, win::WM_TIMER, win::PM_REMOVE);
  g_main_window = win::HWND{};
  EXPECT_TRUE(woken);
}

// With EventsSuspended above 0 events stay in the queue; they go once it is
// cleared. A full queue refuses the next event until one is dispatched.
TEST_F(ExternalEventTest, EventsWaitWhileSuspendedAndAFullQueueTakesOneMoreAfterADispatch) {
  declare("got");
  add(root(), ND_CALC, "init", "got := 0");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId clicked = event_response(quiz, "clicked", "Clicked");
  add(clicked, ND_CALC, "c", "got := got + 1");
  start();
  wait_at(quiz);
  ExprValue on;
  ev_set_integer(1, &on);
  ex_store_value(0, SV_EVENTS_SUSPENDED, &on);
  eevt_clear_state();
  for (int i = 0; i < EVENT_QUEUE_MAX; ++i) ASSERT_EQ(send("Clicked", i), VOK_OK) << i;
  EXPECT_EQ(send("Clicked", 100), EVENT_E_REFUSED);
  EXPECT_EQ(eevt_events_queued(), 0) << "nothing to dispatch: the idle pass sleeps";
  ticks(10);
  EXPECT_EQ(event_queued_count(), EVENT_QUEUE_MAX);
  EXPECT_EQ(value("got"), "0");

  ExprValue off;
  ev_set_integer(0, &off);
  ex_store_value(0, SV_EVENTS_SUSPENDED, &off);
  eevt_clear_state();
  ticks(1);
  EXPECT_EQ(event_queued_count(), EVENT_QUEUE_MAX - 1);
  EXPECT_EQ(send("Clicked", 100), VOK_OK);
  for (int i = 0; i < 5000 && event_queued_count() > 0; ++i) ticks(1);
  ticks(5);
  EXPECT_EQ(value("got"), "101");
}

// A response that no longer waits (its interaction was left) gets nothing.
TEST_F(ExternalEventTest, AResponseThatNoLongerWaitsGetsNothing) {
  declare("got");
  add(root(), ND_CALC, "init", "got := 0");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId clicked = event_response(quiz, "clicked", "Clicked");
  add(clicked, ND_CALC, "c", "got := 1");
  const IconId after = add(root(), ND_INTERACTION, "after");
  start();
  wait_at(quiz);
  ex_jump_to_icon(after, 3);
  wait_at(after);
  EXPECT_FALSE(event_response_enabled(clicked));
  ASSERT_EQ(send("Clicked", 1), VOK_OK);
  ticks(20);
  EXPECT_EQ(event_queued_count(), 0) << "dropped, not kept";
  EXPECT_EQ(value("got"), "0");
}

// The engine's reset forgets which responses were waiting: until the next
// run prepares its own, an event finds none.
TEST_F(ExternalEventTest, TheResetForgetsTheWaitingResponses) {
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId clicked = event_response(quiz, "clicked", "Clicked");
  start();
  wait_at(quiz);
  ASSERT_TRUE(event_response_enabled(clicked));
  event_reset();
  EXPECT_FALSE(event_response_enabled(clicked));
  ASSERT_EQ(send("Clicked", 1), VOK_OK);
  EXPECT_EQ(event_poll(), 0u);
  EXPECT_EQ(event_queued_count(), 0);
}

// Choosing and dropping events of a response, kept in the icon's data.
TEST_F(ExternalEventTest, ChoicesAreAddedOnceAndDroppedByEventOrBySource) {
  const IconId r = add(root(), ND_MAP, "r");
  struct Step {
    const char* source;
    const char* event;
    int on;
  } steps[] = {
      {"Morx A", "One", 1}, {"morx a", "ONE", 1},   {"Morx A", "Two", 1},
      {"Morx B", "", 1},    {"Morx B", "Three", 1}, {"Morx A", "one", 0},
  };
  for (const Step& s : steps) ASSERT_EQ(event_select(r, s.source, s.event, s.on), 1);
  struct Check {
    const char* source;
    const char* event;
    int expected;
  } checks[] = {
      {"Morx A", "One", 0}, {"MORX A", "two", 1}, {"Morx B", "Three", 1},
      {"Morx B", "", 0},    {"Morx C", "Two", 0},
  };
  for (const Check& c : checks)
    EXPECT_EQ(event_is_selected(r, c.source, c.event), c.expected) << c.source << "/" << c.event;
  ASSERT_EQ(event_select(r, "Morx B", "", 0), 1);
  EXPECT_EQ(event_is_selected(r, "Morx B", "Three"), 0) << "the source's entry went whole";
  EXPECT_EQ(event_is_selected(r, "Morx A", "Two"), 1);
}

// Little-endian tagged-list bytes: entries {tag, length, data padded to an
// even length} and the end tag.
std::string tagged(const std::vector<std::pair<int16_t, std::string>>& entries) {
  std::string out;
  for (const auto& [tag, data] : entries) {
    out += static_cast<char>(tag & 0xFF);
    out += static_cast<char>((tag >> 8) & 0xFF);
    out += static_cast<char>(data.size() & 0xFF);
    out += static_cast<char>((data.size() >> 8) & 0xFF);
    out += data;
    if (data.size() % 2) out += '\0';
  }
  return out + std::string(2, '\0');
}
std::string text(const char* s) {
  return std::string(s) + '\0';
}

// The choices are a tagged list with one inner tagged list per source: its
// entry 1 the source's name, the next ones its events. A record in that
// form is read, what is chosen is written in it, and a damaged record is
// read no further than its bytes.
TEST_F(ExternalEventTest, ChoicesAreKeptAsATaggedListOfSourcesEach) {
  const IconId r = add(root(), ND_MAP, "r");
  const std::string a = tagged({{1, text("Morx A")}, {2, text("One")}, {3, text("Two")}});
  const std::string stored = tagged({{1, a}, {2, tagged({{1, text("Morx B")}, {2, text("Four")}})}});
  ASSERT_EQ(nd_put_block(r, 77, stored.data(), static_cast<uint16_t>(stored.size())), 0);
  EXPECT_EQ(event_is_selected(r, "morx a", "two"), 1);
  EXPECT_EQ(event_is_selected(r, "Morx B", "One"), 0);

  ASSERT_EQ(event_select(r, "Morx B", "Three", 1), 1);
  ASSERT_EQ(event_select(r, "Morx A", "One", 0), 1);
  const std::string b = tagged({{1, text("Morx B")}, {2, text("Four")}, {3, text("Three")}});
  const std::string expected = tagged({{1, tagged({{1, text("Morx A")}, {2, text("Two")}})}, {2, b}});
  std::string written(nd_get_len(r, 77), '\0');
  nd_get_block(r, 77, written.data(), static_cast<uint16_t>(written.size()));
  EXPECT_EQ(written, expected);

  // An inner list whose length runs past the record, and one whose text
  // has no end.
  std::string cut = stored.substr(0, stored.size() - 6);
  ASSERT_EQ(nd_put_block(r, 77, cut.data(), static_cast<uint16_t>(cut.size())), 0);
  EXPECT_EQ(event_is_selected(r, "Morx A", "Two"), 1) << "the whole first source is read";
  EXPECT_EQ(event_is_selected(r, "Morx B", "Four"), 0) << "the cut one is not";
  const std::string unended = tagged({{1, tagged({{1, "Morx A"}, {2, "Two"}})}});
  ASSERT_EQ(nd_put_block(r, 77, unended.data(), static_cast<uint16_t>(unended.size())), 0);
  EXPECT_EQ(event_is_selected(r, "Morx A", "Two"), 1) << "a text ends with its entry";
}

// The test counter component, loaded by the host: a piece makes an object,
// calls its ping method, which sends an event with two arguments through
// the object's engine services; the Event response that chose the event
// matches it and its map's reply reaches the object.
struct CounterEventTest : EngineTest, host_test::RunningHost {
  void SetUp() override {
    EngineTest::SetUp();
    host_dir = std::filesystem::temp_directory_path() / ("q5-counter-events" + test_folder_suffix());
    std::filesystem::remove_all(host_dir);
    std::filesystem::create_directories(host_dir / "MORXS");
    std::filesystem::create_directories(host_dir / "win");
    std::filesystem::copy_file(Q5_COUNTER_P32, host_dir / "MORXS" / "counter.p32");
    win::test::set_windows_folder((host_dir / "win").string().c_str());
    vok_set_component_folder((host_test::win_path(host_dir / "MORXS") + "\\").c_str());
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    ASSERT_EQ(script_start(), 0);
    // The services hand out engine services while a piece is open.
    nd_file_hooks().current_file = [] { return 1; };
    fsp_piece_hooks().is_open = [] { return 1; };
  }
  void TearDown() override {
    fsp_piece_hooks().is_open = nullptr;
    nd_file_hooks().current_file = nullptr;
    event_reset();
    ex_stop();
    ex_values_free();
    script_stop();
    host_test::RunningHost::stop();
    EngineTest::TearDown();
  }
};

TEST_F(CounterEventTest, APingedObjectsEventIsMatchedAndItsReplyReachesTheObject) {
  declare("obj");
  declare("got");
  add(root(), ND_CALC, "make", "got := 0\r\nobj := NewObject(\"Counter\", 5)");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId heard = add(quiz, ND_MAP, "heard");
  ans_set_type(heard, ANS_EVENT);
  nd_set_attr(heard, RO_PERPETUAL, 0);
  nd_set_attr(heard, RO_BRANCH, 0);
  // The registered class is listed as the Event response page lists it,
  // and choosing its event there is what the response is judged by.
  ASSERT_EQ(eevt_sender_count(), 1);
  EXPECT_EQ(eevt_sender_name(0), "Morx Counter");
  ASSERT_EQ(eevt_event_count(0), 2);
  EXPECT_EQ(eevt_event_name(0, 0, nullptr), "Pinged");
  EXPECT_EQ(eevt_event_description(0, 0), "the counter was pinged");
  eevt_response_set(heard, 0, 0, 1);
  ASSERT_EQ(event_is_selected(heard, "Morx Counter", "Pinged"), 1);
  add(heard, ND_CALC, "answer",
      "got := got * 100 + EventLastMatched[#count] * 10 + EventLastMatched[#pings]\r\n"
      "SendEventReply(EventLastMatched, got + 1)");
  EngineTest::start();
  for (int i = 0; i < 400 && ex_current_icon() != quiz; ++i) ex_tick();
  ASSERT_EQ(ex_current_icon(), quiz);
  EXPECT_EQ(result("CallObject(obj, \"ping\")"), "1:1");
  EXPECT_EQ(result("CallObject(obj, \"add\", 2)"), "1:7");
  EXPECT_EQ(result("CallObject(obj, \"ping\")"), "1:1");
  for (int i = 0; i < 200 && (event_queued_count() > 0 || ex_kernel_busy()); ++i) ex_tick();
  EXPECT_EQ(value("got"), "5172") << "51 from the first ping, then 72";
  EXPECT_EQ(result("CallObject(obj, \"reply\")"), "1:5173");
}

}  // namespace
