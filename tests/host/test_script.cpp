// The scripting host: message tables read into methods and prototypes,
// refused tables and their messages, and a piece that makes, calls, saves
// and restores objects of a real scripting component file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../expr/expr_piece_util.h"
#include "frame/fspglue.h"
#include "host/events.h"
#include "host/script.h"
#include "host/ucdcall.h"
#include "host/ucdesc.h"
#include "host/vokstart.h"
#include "running_host.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/node.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

// Tests the scripting host at three depths: parsing message tables alone, keeping a list of
// components added from tables, and running pieces against a real component file. The piece tests
// create objects through calculations, where a variable holds an object's id, and then compare
// calculation results, the host's instance list and the message boxes shown. Component list,
// instances, boxes and hooks are shared by the tests, so the fixtures reset them and the order of
// start and stop calls matters. This helper returns the texts of the recorded boxes, oldest first,
// so a test can check both their number and their wording.
std::vector<std::string> messages() {
  std::vector<std::string> out;
  for (const auto& b : win::test::message_boxes()) out.push_back(b.text);
  return out;
}

// Joins the type codes with commas, so that a method taking an object and a string gives "4,2" and
// can be compared in one step.
std::string types_of(const ScriptMethod& m) {
  std::string s;
  for (const uint16_t t : m.arg_types) s += (s.empty() ? "" : ",") + std::to_string(t);
  return s;
}

struct TableCase {
  const char* text;
  bool accepted;
  int variant;            // of a refusal
  int method;             // the method checked when accepted
  uint16_t kind;          // its kind
  const char* types;      // its argument types
  const char* described;  // its description
};

// A leading + makes a class method, * a global handler, and / or no mark an instance method. In
// the generated description the object argument is replaced by the calling form, string arguments
// are put in quotes, and an argument given as a bare type is named after that type.
TEST(ScriptTable, EntriesKindsTypesAndPrototypes) {
  str_init_text("E");
  const TableCase cases[] = {
      // The first entry must be "new" with an object argument.
      {"morx A\nadd me\nnew me\n", false, 0, 0, 0, "", ""},
      {"morx A\nnew integer x\n", false, 0, 0, 0, "", ""},
      {"-- leading comment\n\n  morx  Files -- files\r\nnew me\r\n+open object me, string name -- opens a "
       "file\r\n",
       true, 0, 1, SCRIPT_CLASS, "4,2", "CallParentObject(\"Files\", \"open\", \"name\") -- opens a file"},
      {"morx G\nnew me\n*go any x, *\n", true, 0, 1, SCRIPT_GLOBAL, "5,6", "go(x[, *])"},
      {"morx C\nnew object me, integer start\n", true, 0, 0, SCRIPT_INSTANCE, "4,0",
       "NewObject(\"C\", start)  -- create a new instance of Morx C"},
      {"morx C\nnew me\nforget me\n", true, 0, 1, SCRIPT_INSTANCE, "4",
       "DeleteObject(object)  -- delete an instance of Morx C"},
      {"morx C\nnew me\nput me, string, int n, symbol, list l -- puts\n", true, 0, 1, SCRIPT_INSTANCE,
       "4,2,0,3,10", "CallObject(object, \"put\", \"string\", n, symbol, l) -- puts"},
      // Bare names: object first for methods, any otherwise.
      {"morx C\nnew me\n*h a b\n", true, 0, 1, SCRIPT_GLOBAL, "5,5", "h(a, b)"},
      {"morx C\nnew me\n/slashed me x\n", true, 0, 1, SCRIPT_INSTANCE, "4,5",
       "CallObject(object, \"slashed\", x)"},
      // A line without a name, and a table without its heading.
      {"morx Broken\nnew me\n, , -- nothing here\n", false, 9, 0, 0, "", ""},
      {"new me\n", false, 13, 0, 0, "", ""},
      {"morx\nnew me\n", false, 13, 0, 0, "", ""},
  };
  for (const TableCase& c : cases) {
    ScriptTable t;
    ScriptParseIssue issue;
    const bool ok = script_parse_table(c.text, std::strlen(c.text), &t, &issue);
    ASSERT_EQ(ok, c.accepted) << c.text;
    // A refused table must leave no methods behind, so the caller cannot go on with a half-read
    // one. The remaining checks index into methods and apply to accepted tables.
    if (!ok) {
      EXPECT_EQ(issue.variant, c.variant) << c.text;
      EXPECT_TRUE(t.methods.empty());
      continue;
    }
    ASSERT_GT(int(t.methods.size()), c.method) << c.text;
    const ScriptMethod& m = t.methods[size_t(c.method)];
    EXPECT_EQ(m.number, c.method);
    EXPECT_EQ(m.kind, c.kind) << c.text;
    EXPECT_EQ(types_of(m), c.types) << c.text;
    EXPECT_EQ(m.description, c.described) << c.text;
  }
}

TEST(ScriptTable, ReadsNothingPastItsLengthAndKeepsAtMost32Arguments) {
  str_init_text("E");
  // The length ends the text inside the third entry's name.
  const std::string text = "morx A\nnew me\nadding me";
  ScriptTable t;
  ScriptParseIssue issue;
  // Dropping the last 6 characters leaves the text ending in "add", although the rest of "adding
  // me" still follows in memory. A parser that looked for a terminator would find the longer name.
  ASSERT_TRUE(script_parse_table(text.data(), text.size() - 6, &t, &issue));
  ASSERT_EQ(t.methods.size(), 2u);
  EXPECT_EQ(t.methods[1].name, "add");

  std::string many = "morx A\nnew me";
  for (int i = 0; i < 40; ++i) many += " a" + std::to_string(i);
  // The line has 41 arguments, me and a0 to a39, and is accepted with the surplus cut off. The
  // table is reused from the parse above, so this also needs the new result to replace the old
  // methods.
  ASSERT_TRUE(script_parse_table(many.data(), many.size(), &t, &issue));
  EXPECT_EQ(t.methods[0].arg_count(), SCRIPT_MAX_ARGS);

  std::vector<ScriptMethod> events;
  const std::string table = "Clicked integer x, integer y -- the mouse went down\n\nMoved\n";
  // Event tables have no heading line and no "new" entry, and the blank line between the two
  // events does not count as one.
  script_parse_events(table.data(), table.size(), &events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].arg_names, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(events[0].description, "the mouse went down");
  EXPECT_EQ(events[1].name, "Moved");
  EXPECT_EQ(events[1].arg_count(), 0);
}

// Components added from tables alone: duplicate names and handlers.
struct ScriptListTest : ::testing::Test {
  // Stopping first drops components left by an earlier test, which would otherwise turn up as
  // duplicates. Resetting the messages undoes a silencing that an earlier test may have caused.
  void SetUp() override {
    str_init_text("E");
    script_stop();
    script_reset_messages();
    win::test::clear_message_boxes();
  }
  void TearDown() override { script_stop(); }
  static bool add(const char* text) {
    return script_add_table(text, std::strlen(text), nullptr, VokIID{}, "C:\\MORXS\\x.p32");
  }
};

// Names are compared without regard to case. A duplicate component is refused whole, while a
// duplicate global handler costs its component just that handler: Alpha is added, and its "own"
// can still be found.
TEST_F(ScriptListTest, DuplicatesAreReportedAndTheFirstOneKept) {
  ASSERT_TRUE(add("morx Zed\nnew me\n*shared x\n"));
  EXPECT_FALSE(add("morx ZED\nnew me\n"));
  ASSERT_TRUE(add("morx Alpha\nnew me\n*Shared a, b\n*own\n"));
  const auto shown = messages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(
      shown[0].find("Duplicate Scripting Morxs found in your Morxs folder.  Name from Scripting message "
                    "table is \"ZED\"."),
      std::string::npos);
  EXPECT_NE(
      shown[1].find("Duplicate global Scripting Morx method \"Shared\", previously defined in Morx \"Zed\", "
                    "found and ignored in Morx \"Alpha\"."),
      std::string::npos);
  ASSERT_EQ(script_component_count(), 2);
  EXPECT_EQ(script_component_at(0)->name, "Alpha") << "sorted by name";
  const ScriptMethod* m = nullptr;
  ASSERT_EQ(script_find_global("SHARED", &m, nullptr), 0);
  EXPECT_EQ(m->arg_count(), 1) << "Zed's handler, not Alpha's";
  EXPECT_EQ(script_find_global("own", &m, nullptr), 0);
  EXPECT_EQ(script_find_global("none", &m, nullptr), SCRIPT_E_NOTFOUND);
}

// Silencing affects the display, not the outcome: the second bad table is still refused, but
// without a box. After script_reset_messages the third shows one again, which brings the recorded
// total to 2.
TEST_F(ScriptListTest, TheSecondButtonSilencesTheRun) {
  win::test::answer_message_boxes({2});
  EXPECT_FALSE(add("morx\nnew me\n"));
  EXPECT_FALSE(add("new me\n"));
  EXPECT_EQ(messages().size(), 1u);
  script_reset_messages();
  EXPECT_FALSE(add("new me\n"));
  EXPECT_EQ(messages().size(), 2u);
}

// A piece over the running component host with counter.p32 in its
// component folder.
struct ScriptPieceTest : expr_test::ExprPieceTest {
  // Hides the base fixture's folder of the same name. The process id in its name keeps test
  // programs running at the same time apart.
  fs::path dir;
  void SetUp() override {
    ExprPieceTest::SetUp();
    dir = fs::temp_directory_path() / ("q5-script-" + std::to_string(win::GetCurrentProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir / "MORXS");
    fs::create_directories(dir / "win");
    fs::copy_file(Q5_COUNTER_P32, dir / "MORXS" / "counter.p32");
    win::test::set_windows_folder((dir / "win").string().c_str());
    // The component folder has to be set before the host starts, and the host has to run before
    // script_start. Messages are cleared last, so that anything shown while starting is not
    // counted by a test.
    vok_set_component_folder((host_test::win_path(dir / "MORXS") + "\\").c_str());
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    ASSERT_EQ(script_start(), 0);
    script_reset_messages();
    win::test::clear_message_boxes();
  }
  // Undoes SetUp from the top: scripting, then the component host, then the folders. The error
  // code keeps a file that cannot be removed from throwing out of the teardown.
  void TearDown() override {
    script_stop();
    vok_host_stop();
    vok_set_component_folder(nullptr);
    win::test::set_windows_folder(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
    ExprPieceTest::TearDown();
  }
  void run(const char* statements) {
    const std::string r = result(statements, true);
    // A failed ASSERT here leaves run but not the calling test, which goes on with its next
    // statement.
    ASSERT_EQ(r.find("error"), std::string::npos) << statements << ": " << r;
  }
  static std::string value(const char* expression) { return result(expression); }
};

TEST_F(ScriptPieceTest, ObjectsAreMadeCalledByIdAndDeleted) {
  ASSERT_EQ(script_component_count(), 1);
  declare("obj");
  run("obj := NewObject(\"Counter\", 5)");
  const std::vector<uint32_t> ids = script_instance_ids();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(value("obj"), "1:" + std::to_string(ids[0]));
  // Calls change the object and build on each other: 5 + 3 is 8 here, the call with surplus
  // arguments adds its first one for 9, and the text "2" later makes 11.
  EXPECT_EQ(value("CallObject(obj, \"add\", 3)"), "1:8");
  EXPECT_EQ(value("CallObject(obj, \"self\")"), "1:" + std::to_string(ids[0])) << "the id, not an address";
  EXPECT_EQ(value("CallParentObject(\"Counter\", \"open\", 12)"), "1:1") << "converted to a string";
  EXPECT_TRUE(messages().empty());
  // Three expression arguments to a method of two.
  EXPECT_EQ(value("CallObject(obj, \"ADD\", 1, 2, 3)"), "1:9");
  ASSERT_EQ(messages().size(), 1u);
  // The object counts as an argument, so three values are reported as 4 against the 2 declared.
  // The call is made all the same, with the surplus dropped.
  EXPECT_NE(messages()[0].find("function \"add\".  Got 4 but wanted 2."), std::string::npos) << messages()[0];
  win::test::clear_message_boxes();
  EXPECT_EQ(value("CallObject(obj, \"add\", \"2\")"), "1:11") << "a text converted to the number it holds";
  // An id that belongs to no object is ignored: nothing is deleted and no message appears.
  run("DeleteObject(12345)");
  EXPECT_EQ(script_instance_ids().size(), 1u);
  run("DeleteObject(obj)");
  EXPECT_TRUE(script_instance_ids().empty());
  EXPECT_TRUE(messages().empty()) << "forget is called quietly";
  // The variable keeps the id after the object is gone. Using it gives 0 and a message instead of
  // reaching a released object.
  EXPECT_EQ(value("CallObject(obj, \"get\")"), "1:0");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("Invalid, possibly destroyed, Scripting Morx object passed to CallObject() of "
                               "function \"get\"."),
            std::string::npos);
}

TEST_F(ScriptPieceTest, MissingComponentsAndMethodsAreReported) {
  EXPECT_EQ(value("NewObject(\"Nothing\", 1)"), "1:0");
  EXPECT_EQ(value("CallParentObject(\"Counter\", \"nope\")"), "1:0");
  const auto shown = messages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("Unable to locate Scripting Morx \"Nothing\" needed by function \"NewObject\""),
            std::string::npos);
  EXPECT_NE(shown[1].find("There is no function named \"nope\" in the Scripting Morx \"Counter\"."),
            std::string::npos);
  EXPECT_TRUE(script_instance_ids().empty());
}

TEST_F(ScriptPieceTest, GlobalHandlersBecomePieceFunctions) {
  // The handler is found without regard to case: "countertwice" leads to CounterTwice, whose own
  // spelling the help text shows. The returned function number is what the later calls use, and 0
  // means that none was added.
  const int number = script_add_function(1, "Twice", "countertwice");
  ASSERT_GT(number, 0);
  EXPECT_TRUE(script_is_function(1, number));
  EXPECT_EQ(script_arg_count(1, number), 1);
  EXPECT_EQ(script_arg_kind(1, number, 0), 11);
  EXPECT_EQ(script_help_text(1, number), "CounterTwice(x) -- twice x");
  EXPECT_NE(script_library_ref(1, number).find("counter.p32"), std::string::npos);
  ExprValue args[1], out;
  ev_set_integer(21, &args[0]);
  // The result starts as -1, so the 42 checked below must have been written by the call.
  ev_set_integer(-1, &out);
  ucd_call_function(expr_test::kContext, number, 1, args, &out);
  EXPECT_EQ(out.kind, VK_INTEGER);
  EXPECT_EQ(ev_integer(&out), 42);
  // Rest arguments: any number beyond the declared ones, without a message.
  ExprValue many[4];
  for (int i = 0; i < 4; ++i) ev_set_integer(i + 1, &many[i]);
  // The four values 1 to 4 reach the handler in full, since 1 + 2 + 3 + 4 = 10. A handler with a
  // fixed argument list would have had the surplus dropped with a message.
  script_call(&out, 4, SCRIPT_CALL_GLOBAL, nullptr, "CounterSum", 0, many);
  EXPECT_EQ(ev_integer(&out), 10);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(script_add_function(1, "Other", "NoSuchHandler"), 0);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("Scripting Morx function call \"NoSuchHandler\""), std::string::npos);
}

TEST_F(ScriptPieceTest, SavedDataComesBackWithoutTouchingLiveObjects) {
  declare("a");
  declare("b");
  run("a := NewObject(\"Counter\", 5)\rb := NewObject(\"Counter\", 100)");
  std::vector<uint8_t> block;
  // The block holds a at 5 and b at 100. What happens to the objects afterwards decides which of
  // the saved states is used.
  ASSERT_EQ(script_save_instances(&block), 0);
  run("CallObject(a, \"add\", 3)\rDeleteObject(b)");
  // Restoring goes by id. a is still alive, so its 8 wins over the saved 5; b was deleted, so it
  // is made again under its old id, which is why the variable b works without being assigned.
  ASSERT_EQ(script_restore_instances(block.data(), block.size()), 0);
  EXPECT_EQ(value("CallObject(a, \"get\")"), "1:8") << "a live object keeps its state";
  EXPECT_EQ(value("CallObject(b, \"get\")"), "1:100") << "a released one comes back";
  EXPECT_TRUE(messages().empty());
  // New ids never take one in use.
  const auto before = script_instance_ids();
  for (int i = 0; i < 20; ++i) run("NewObject(\"Counter\", 0)");
  auto ids = script_instance_ids();
  // Sorting brings equal ids side by side, so adjacent_find reaching the end proves that no id
  // occurs twice.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.size(), before.size() + 20);
  // Forgetting all releases every object.
  script_forget_all(1);
  EXPECT_TRUE(script_instance_ids().empty());
}

TEST_F(ScriptPieceTest, DamagedOrForeignDataIsSkippedWithAMessage) {
  declare("a");
  run("a := NewObject(\"Counter\", 7)");
  std::vector<uint8_t> block;
  ASSERT_EQ(script_save_instances(&block), 0);
  script_forget_all(1);
  // A component of another name first, then the block cut inside the
  // object's data.
  std::vector<uint8_t> foreign = {1, 0};
  foreign.insert(foreign.end(), 16, 0);
  foreign.insert(foreign.end(), {5, 0, 'O', 't', 'h', 'e', 'r', 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0});
  std::vector<uint8_t> both = foreign;
  both.insert(both.end(), block.begin(), block.end());
  // Data that cannot be placed is no failure: the result is 0 with one message, and reading goes
  // on with the Counter data behind it.
  ASSERT_EQ(script_restore_instances(both.data(), both.size()), 0);
  // The variable still holds the id from before script_forget_all, so reading 7 shows that both
  // the id and the state came back.
  EXPECT_EQ(value("CallObject(a, \"get\")"), "1:7");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("Cannot restore all object data for Scripting Morx \"Other\"."),
            std::string::npos);
  script_forget_all(1);
  win::test::clear_message_boxes();
  // Every cut of the block: never more than what is there is read.
  for (size_t cut = 0; cut + 1 < block.size(); ++cut) {
    // A cut of 0 bytes is refused with the same code as a longer piece of the block. Forgetting
    // everything after each try keeps an object restored by one cut from being taken for a live
    // one by the next.
    EXPECT_EQ(script_restore_instances(block.data(), cut), 5001) << cut;
    script_forget_all(1);
  }
  EXPECT_FALSE(messages().empty());
}

// The class also registers as an event source: the requests of the Event
// response dialog and of BackDoor selector 12 list it with its table's
// events, and choosing an event is kept in the response's data.
TEST_F(ScriptPieceTest, TheClassIsAnEventSourceTheRequestsList) {
  // The response icon r hangs below an interaction and gets the event type, because choices of
  // events are stored with such a response.
  const IconId quiz = nd_create_icon(1, ND_INTERACTION, "quiz", 0);
  nd_link_at(quiz, nd_make_id(1, 1), ND_LIST_MAIN, 0);
  const IconId r = nd_create_icon(1, ND_MAP, "heard", 0);
  ASSERT_NE(r, 0u);
  nd_link_at(r, quiz, ND_LIST_MAIN, 0);
  ans_set_type(r, ANS_EVENT);
  const std::string icon = std::to_string(r);
  struct Case {
    std::string expression, expected;
  } cases[] = {
      {"BackDoor(12, 0)", "1:1"},
      {"BackDoor(12, 1, 0)", "0:Morx Counter"},
      {"BackDoor(12, 1, 1)", "0:"},
      {"BackDoor(12, 2, 0)", "1:2"},
      {"BackDoor(12, 3, 0, 1)", "0:Reset"},
      {"BackDoor(12, 3, 0, 2)", "0:"},
      {"BackDoor(12, 4, 0, 0)", "0:the counter was pinged"},
      {"BackDoor(12, 5, " + icon + ", 0, 0)", "1:0"},
      {"BackDoor(12, 6, " + icon + ", 0, 0, 1)", "1:1"},
      {"BackDoor(12, 5, " + icon + ", 0, 0)", "1:1"},
      {"BackDoor(12, 5, " + icon + ", 0, 1)", "1:0"},
      {"BackDoor(12, 6, 0, 0, 0, 1)", "1:0"},  // no such icon
  };
  // The rows run in order and depend on it: request 5 asks whether an event is chosen and gives 0,
  // request 6 chooses it, and the same request 5 then gives 1. Sources and events are numbered
  // from 0, and an index past the end gives an empty text.
  for (const Case& c : cases) EXPECT_EQ(value(c.expression.c_str()), c.expected) << c.expression;
  // The choice made by number is found again by name, with case ignored in the source's name.
  EXPECT_EQ(event_is_selected(r, "MORX counter", "pinged"), 1);
  const auto option = [&](int request) {
    const int32_t args[] = {static_cast<int32_t>(r)};
    ExprValue out;
    event_request(&out, request, 1, args);
  };
  // Requests 8 and 9 switch one option of the response on and off. The stored attribute is read
  // directly, so the test sees the change in the icon's data and not just in an answer.
  option(8);
  EXPECT_EQ(nd_get_attr(r, 0x1010780), 1);
  option(9);
  EXPECT_EQ(nd_get_attr(r, 0x1010780), 0);
  event_reset();
}

// An object sends an event through the engine services it is given: the
// event carries its arguments by the names of the class's event table, and
// the piece's reply reaches the object that sent it, not one named by a
// changed __Sender.
TEST_F(ScriptPieceTest, AnObjectSendsAnEventAndGetsThePiecesReply) {
  // The services hand out engine services while a piece is open.
  nd_file_hooks().current_file = [] { return 1; };
  // Both hooks are shared by the whole program, so they are set back to null at the end; otherwise
  // later tests would still see an open piece.
  fsp_piece_hooks().is_open = [] { return 1; };
  declare("obj");
  declare("e");
  run("obj := NewObject(\"Counter\", 5)");
  EXPECT_EQ(value("CallObject(obj, \"ping\")"), "1:1");
  // The ping leaves its event waiting in the queue, where calculations reach it as EventQueue[1],
  // counting from 1.
  ASSERT_EQ(event_queued_count(), 1);
  EXPECT_EQ(value("EventQueue[1][#count]"), "1:5");
  EXPECT_EQ(value("EventQueue[1][#pings]"), "1:1");
  EXPECT_EQ(value("EventQueue[1][#__SenderMorxName]"), "0:Morx Counter");
  EXPECT_EQ(value("EventQueue[1][#__ReplyRefcon]"), "1:77");
  run("SendEventReply(EventQueue[1], 9)");
  EXPECT_EQ(value("CallObject(obj, \"reply\")"), "1:9");
  // The sender is changed in a copy, leaving the queued event as it was. Raising the id by one
  // names no existing sender, so the 4 is dropped and the object still reports the 9 from the
  // first reply.
  run("e := EventQueue[1]\r\ne[#__Sender] := e[#__Sender] + 1\r\nSendEventReply(e, 4)");
  EXPECT_EQ(value("CallObject(obj, \"reply\")"), "1:9") << "no sender has that id";
  run("e := 0");
  event_reset();
  fsp_piece_hooks().is_open = nullptr;
  nd_file_hooks().current_file = nullptr;
}

// Events hold their senders, and the source list the classes' shared
// objects, until the engine's reset; stopping the host at quit gives them
// back too, so an object the piece deleted is destroyed with the rest.
TEST_F(ScriptPieceTest, StoppingTheHostGivesBackTheEventSenders) {
  nd_file_hooks().current_file = [] { return 1; };
  fsp_piece_hooks().is_open = [] { return 1; };
  declare("obj");
  run("obj := NewObject(\"Counter\", 5)");
  EXPECT_EQ(value("CallObject(obj, \"ping\")"), "1:1");
  // Asking for the number of sources makes the engine build its source list, so that there is
  // something besides the queued event to give back.
  EXPECT_EQ(value("BackDoor(12, 0)"), "1:1");
  run("DeleteObject(obj)");
  fsp_piece_hooks().is_open = nullptr;
  nd_file_hooks().current_file = nullptr;
  // The piece has deleted its object, but the queued event still holds it as its sender, hence a
  // count of 1.
  ASSERT_EQ(event_sender_count(), 1);
  vok_stop_services();
  EXPECT_EQ(event_sender_count(), 0);
  // The component is unloaded, or may be: it has no object left.
  if (const win::HMODULE module = win::GetModuleHandleA("counter.p32")) {
    // By the component convention, DllCanUnloadNow answers OK when the library has no live
    // objects, so a reference still held somewhere would show here. If the library is already
    // unloaded, there is nothing to ask.
    const auto can_unload = reinterpret_cast<VokResult (*)()>(win::GetProcAddress(module, "DllCanUnloadNow"));
    ASSERT_NE(can_unload, nullptr);
    EXPECT_EQ(can_unload(), VOK_OK) << "an object is still alive";
  }
}

}  // namespace
