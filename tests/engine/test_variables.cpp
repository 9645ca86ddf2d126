// The variable access of a running piece: the store by owner and number,
// what an assignment that cannot be made leaves behind and tells the
// learner, references from libraries, and the per-icon values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/exvalues.h"
#include "engine/pending_vars.h"
#include "engine/xv.h"
#include "engine_test_util.h"
#include "expr/evexpr.h"
#include "expr/evfast.h"
#include "frame/le.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using engine_test::EngineTest;

struct VariableTest : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    win::test::clear_message_boxes();
    start();
  }
  // With `starved`, the copy the assignment makes finds no memory.
  static int assign_text(int number, const char* text, bool starved = false) {
    ExprValue v;
    EXPECT_EQ(ev_set_string(&v, text), 1) << "a block of its own";
    if (starved) win::test::fail_next_allocations(1);
    const int r = ex_set_variable(expr_test::kContext, number, 0, &v);
    ev_free_value(&v);
    return r;
  }
};

// With no memory for the copy the old value stands and the caller has the
// error; the learner hears of it once a run, and a new run tells again.
TEST_F(VariableTest, AFailedAssignmentKeepsTheOldValueAndIsReportedOncePerRun) {
  const int s = declare("s");
  const int n = declare("n");
  ASSERT_EQ(assign_text(s, "the first long text"), 0);
  ASSERT_EQ(assign_text(n, "another long text"), 0);
  for (int number : {s, n}) {
    EXPECT_EQ(assign_text(number, "a second long text", true), EV_ERR_MEMORY);
  }
  EXPECT_EQ(value("s"), "the first long text");
  EXPECT_EQ(value("n"), "another long text");
  ASSERT_EQ(win::test::message_boxes().size(), 1u) << "once per run";
  EXPECT_NE(win::test::message_boxes()[0].text.find("error 8"), std::string::npos);

  ASSERT_EQ(assign_text(s, "the third long text"), 0);
  EXPECT_EQ(value("s"), "the third long text");

  ex_stop();
  start();
  EXPECT_EQ(assign_text(s, "a fourth long text", true), EV_ERR_MEMORY);
  EXPECT_EQ(win::test::message_boxes().size(), 2u) << "told again in a new run";
}

std::string read(uint32_t context, int number, uint32_t icon = 0) {
  ExprValue v;
  ex_get_variable(context, number, icon, &v);
  std::string s = std::to_string(v.kind) + ":" + ev_value_as_text(&v);
  ev_free_value(&v);
  return s;
}

const uint32_t kPiece = nd_make_id(1, 0);

TEST_F(VariableTest, AReadMakesTheEntryFromTheInitialValue) {
  const int a = declare("a");
  ExprValue seven;
  ev_set_integer(7, &seven);
  ASSERT_EQ(ut_set_user_value(kPiece, a, &seven), 0);
  const uint32_t before = ex_store_count();
  EXPECT_EQ(read(0, a), "1:7");
  EXPECT_EQ(ex_store_count(), before + 1) << "the store now holds it";
  EXPECT_EQ(read(0, a), "1:7");
  EXPECT_EQ(ex_store_count(), before + 1);
  // Numbers of no variable read empty and assign nothing.
  for (int number : {0, 16384, 40000}) {
    EXPECT_EQ(ex_set_variable_integer(0, number, 0, 5), 0);
    EXPECT_EQ(read(0, number), "0:") << number;
  }
  EXPECT_EQ(ex_store_count(), before + 1);
}

// The value read is the caller's: a later assignment does not take it away.
TEST_F(VariableTest, TheValueReadOutlivesTheNextAssignment) {
  const int s = declare("s");
  ASSERT_EQ(ex_set_variable_string(0, s, 0, "a text longer than a cell"), 0);
  ExprValue held;
  ex_get_variable(0, s, 0, &held);
  ASSERT_EQ(ex_set_variable_string(0, s, 0, "another long text entirely"), 0);
  EXPECT_EQ(ev_value_as_text(&held), "a text longer than a cell");
  ev_free_value(&held);
  EXPECT_EQ(read(0, s), "0:another long text entirely");
}

// Owners: the icon a qualified reference names, else the context's file,
// else the current piece; an icon that does not exist owns nothing.
TEST_F(VariableTest, ValuesAreKeptPerOwner) {
  const int x = declare("x");
  const IconId icon = add(root(), ND_CALC, "Holder");
  ASSERT_EQ(ex_set_variable_integer(0, x, 0, 1), 0);
  ASSERT_EQ(ex_set_variable_integer(0, x, icon, 2), 0);
  EXPECT_EQ(read(0, x), "1:1");
  EXPECT_EQ(read(kPiece | 7, x), "1:1") << "a context names its file";
  EXPECT_EQ(read(0, x, icon), "1:2");
  const IconId missing = nd_make_id(1, 999);
  EXPECT_EQ(ex_set_variable_integer(0, x, missing, 3), 0);
  EXPECT_EQ(read(0, x, missing), "0:");
  EXPECT_EQ(read(0, x), "1:1");
}

// Cells an evaluator holds stay right while entries are made before them:
// the loop's variables are made in an order that moves the first.
TEST_F(VariableTest, ALoopOverFreshVariablesSeesEachCell) {
  const int a = declare("a");
  const int b = declare("b");
  declare("i");
  ASSERT_LT(a, b);
  const int before = ev_set_fast_form(EV_FAST_ALWAYS);
  const std::string r =
      result("b := 0\r\nrepeat with i := 1 to 50\r\n  b := b + i\r\n  a := a + 1\r\nend repeat", true);
  EXPECT_EQ(r.find("error"), std::string::npos) << r;
  ev_set_fast_form(before);
  EXPECT_EQ(read(0, a), "1:50");
  EXPECT_EQ(read(0, b), "1:1275");
}

// The calculation's own variables are made as its cells are found: b's
// first, then a's before it, which moves b's entry along within the store's
// room. Each assignment lands on its own variable.
TEST_F(VariableTest, CellsFoundBeforeAnInsertMovesThemAreFoundAgain) {
  const int a = declare("a");
  const int b = declare("b");
  std::vector<int> later;
  for (int i = 0; i < 20; ++i) later.push_back(declare(("z" + std::to_string(i)).c_str()));
  for (size_t i = 0; i < later.size(); ++i)
    ASSERT_EQ(ex_set_variable_integer(expr_test::kContext, later[i], 0, static_cast<int32_t>(100 + i)), 0);
  const int before = ev_set_fast_form(EV_FAST_ALWAYS);
  const std::string r = result("b := b + 2\r\na := a + 5\r\nb := b * 10", true);
  ev_set_fast_form(before);
  EXPECT_EQ(r.find("error"), std::string::npos) << r;
  EXPECT_EQ(read(0, a), "1:5");
  EXPECT_EQ(read(0, b), "1:20");
  for (size_t i = 0; i < later.size(); ++i) EXPECT_EQ(read(0, later[i]), "1:" + std::to_string(100 + i));
}

TEST_F(VariableTest, AnInsertBeforeACellChangesTheStamp) {
  const int a = declare("a");
  const int b = declare("b");
  ExRunningSlot* slot = ex_running_slot(expr_test::kContext, b);
  ASSERT_NE(slot, nullptr);
  const uint32_t stamp = ex_running_stamp();
  ASSERT_NE(ex_running_slot(expr_test::kContext, a), nullptr);
  EXPECT_NE(ex_running_stamp(), stamp);
  EXPECT_EQ(ex_running_slot(expr_test::kContext, 8193), nullptr) << "system variables have no cell";
}

TEST_F(VariableTest, StoredSystemValuesReadBackAndDrop) {
  ExprValue v;
  EXPECT_EQ(ex_read_stored_variable(0, 8300, &v), 0);
  EXPECT_TRUE(ev_is_empty(&v));
  ExprValue nine;
  ev_set_integer(9, &nine);
  EXPECT_EQ(ex_store_value(0, 8300, &nine), 1);
  EXPECT_EQ(ex_read_stored_variable(kPiece, 8300, &v), 1);
  EXPECT_EQ(ev_integer(&v), 9);
  ex_drop_stored_variable(0, 8300);
  EXPECT_EQ(ex_read_stored_variable(0, 8300, &v), 0);
  EXPECT_EQ(ex_store_value(0, 0, &nine), 0) << "no variable";
}

struct LibraryTest : VariableTest {
  IconId lib_a = 0, lib_b = 0;
  int lib_var = 0;
  void SetUp() override {
    VariableTest::SetUp();
    ASSERT_EQ(create(2, "lib.q5l", RM_SIG_LIBRARY), 0);
    ASSERT_TRUE(nd_file_is_library(2));
    lib_a = nd_create_icon(2, ND_CALC, "A", 0);
    lib_b = nd_create_icon(2, ND_CALC, "B", 0);
    lib_var = ut_create_variable(nd_make_id(2, 0), "Shared", nullptr, nullptr);
    ExprValue four;
    ev_set_integer(4, &four);
    ASSERT_EQ(ut_set_user_value(nd_make_id(2, 0), lib_var, &four), 0);
  }
};

// Two library icons naming a variable the piece lacks share one run-time
// variable, which starts from the library's value and outlives one owner.
TEST_F(LibraryTest, IconsOfALibraryShareOneRunTimeVariable) {
  EXPECT_EQ(read(lib_a, lib_var), "1:4");
  ASSERT_EQ(ex_set_variable_integer(lib_a, lib_var, 0, 11), 0);
  EXPECT_EQ(read(lib_b, lib_var), "1:11");
  const int runtime = ex_find_adopted(kPiece, "shared");
  EXPECT_EQ(runtime, EXV_FIRST_RUNTIME);
  EXPECT_EQ(read(0, runtime), "1:11");
  EXPECT_EQ(ex_resolve_reference(nd_make_id(2, 0), lib_var), runtime);
  EXPECT_EQ(ex_adopted_name(runtime), "Shared");

  // A second owner shares it; releasing it keeps the name for the first.
  const IconId other = add(root(), ND_CALC, "Other");
  EXPECT_EQ(ex_adopt_variable(other, "SHARED"), runtime);
  EXPECT_EQ(ex_adopted_users(runtime), 2);
  ex_release_adopted(other, runtime);
  EXPECT_EQ(ex_adopted_users(runtime), 1);
  EXPECT_EQ(ex_find_adopted(kPiece, "Shared"), runtime);
  EXPECT_EQ(ex_find_adopted(other, "Shared"), 0) << "only for an owner that uses it";
}

TEST_F(LibraryTest, APieceVariableOfTheNameIsUsedAndMapped) {
  const int mine = declare("shared");
  ASSERT_EQ(ex_set_variable_integer(0, mine, 0, 30), 0);
  EXPECT_EQ(read(lib_a, lib_var), "1:30");
  EXPECT_EQ(ex_map_variable(2, lib_var, 1), mine);
  EXPECT_EQ(ex_map_variable(1, mine, 2), lib_var);
  const int other = declare("other");
  EXPECT_EQ(ex_map_variable(1, other, 2), 0) << "the library has none";
  EXPECT_EQ(ex_map_variable(1, 8200, 2), 8200) << "system variables stay";
  EXPECT_EQ(ex_find_adopted(kPiece, "shared"), 0);
}

// A user variable made with the name of a run-time variable takes its value.
TEST_F(LibraryTest, ANewVariableSettlesTheRunTimeOne) {
  ASSERT_EQ(ex_set_variable_string(lib_a, lib_var, 0, "kept across"), 0);
  const int runtime = ex_find_adopted(kPiece, "Shared");
  ASSERT_NE(runtime, 0);
  const int made = declare("Shared");
  ex_settle_adopted(kPiece, made);
  EXPECT_EQ(read(0, made), "0:kept across");
  EXPECT_EQ(ex_find_adopted(kPiece, "Shared"), 0);
  EXPECT_EQ(ex_adopted_users(runtime), 0);
  EXPECT_EQ(read(lib_b, lib_var), "0:kept across") << "now the piece's variable";
}

TEST_F(VariableTest, TheBuiltInArrayKeepsItsBounds) {
  struct Case {
    const char* code;
    const char* result;
  };
  const Case cases[] = {
      {"ArrayGet(7)", "0:"},         {"ArraySet(2500, \"last\")", "0:last"},
      {"ArrayGet(2500)", "0:last"},  {"ArraySet(2501, 5)", "0:"},
      {"ArraySet(-1, 5)", "0:"},     {"ArrayGet(2501)", "0:"},
      {"ArraySet(0, 3.5)", "2:3.5"}, {"ArrayGet(0)", "2:3.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(result(c.code), c.result) << c.code;

  // An evaluation that may not assign may not set the array either.
  win::HGLOBAL code = nullptr;
  int p = 0, l = 0;
  ASSERT_EQ(ev_compile(expr_test::kContext, "ArraySet(0, 9)", &code, nullptr, false, '.', ',', 0, &p, &l), 0);
  ExprValue v;
  EXPECT_EQ(ev_eval_code(expr_test::kContext, code, &v, 0), EXPR_IMPROPER_ASSIGNMENT);
  ev_free_value(&v);
  mem_free(code);
  EXPECT_EQ(result("ArrayGet(0)"), "2:3.5");
}

TEST_F(VariableTest, PerIconValuesAndTexts) {
  const IconId interaction = add(root(), ND_INTERACTION, "Ask");
  ExprValue v;
  EXPECT_EQ(ex_get_icon_event_match(interaction, &v), 0);
  EXPECT_TRUE(ev_is_empty(&v));
  ExprValue five;
  ev_set_integer(5, &five);
  ex_set_icon_event_match(interaction, &five);
  ex_set_icon_preroll(interaction, &five);
  EXPECT_EQ(ex_get_icon_event_match(interaction, &v), 1);
  EXPECT_EQ(ev_integer(&v), 5);
  EXPECT_EQ(ex_get_icon_preroll(interaction, &v), 1);

  std::string text;
  EXPECT_FALSE(ex_get_entry_text(interaction, &text));
  ex_set_entry_text(interaction, "hello");
  ASSERT_TRUE(ex_get_entry_text(interaction, &text));
  EXPECT_EQ(text, "hello");

  // Tracking by position, then by entry text; a stranger adds nothing.
  const IconId first = nd_create_icon(1, ND_CALC, "r1", 0);
  const IconId second = nd_create_icon(1, ND_CALC, "r2", 0);
  nd_link_at(first, interaction, ND_LIST_MAIN, 10000);
  nd_link_at(second, interaction, ND_LIST_MAIN, 10000);
  ex_clear_tracking_text(interaction);
  ex_add_tracking_response(interaction, second);
  ex_add_tracking_response(interaction, first);
  ex_add_tracking_response(interaction, root());
  ASSERT_TRUE(ex_get_tracking_text(interaction, &text));
  EXPECT_EQ(text, "2,1");
  nd_set_attr(interaction, nd_attr_key(2, 9, 4, 0xF0), 1);
  ex_add_tracking_response(interaction, first);
  ASSERT_TRUE(ex_get_tracking_text(interaction, &text));
  EXPECT_EQ(text, "2,1,hello");
  ex_clear_tracking_text(interaction);
  ASSERT_TRUE(ex_get_tracking_text(interaction, &text));
  EXPECT_EQ(text, "");
}

// Variables made and deleted while the piece runs come and go in the store.
TEST_F(VariableTest, EditNoticesMakeAndRemoveEntries) {
  const int made = declare("fresh");
  ASSERT_GT(made, 0);
  const uint32_t before = ex_store_count();
  uint8_t record[16] = {};
  le_put32(record + 2, kPiece);
  le_put16(record + 10, static_cast<uint16_t>(made));
  ex_broadcast_edit(0, record);
  EXPECT_EQ(ex_store_count(), before + 1);
  ex_broadcast_edit(0, record);
  EXPECT_EQ(ex_store_count(), before + 1) << "made once";
  ex_broadcast_edit(1, record);
  EXPECT_EQ(ex_store_count(), before);
}

TEST_F(VariableTest, InitializeDropsEveryValue) {
  const int a = declare("a");
  const std::string initial = read(0, a);
  ASSERT_EQ(ex_set_variable_integer(0, a, 0, 8), 0);
  ExprValue one;
  ev_set_integer(1, &one);
  ExprValue out;
  ex_array_set(3, &one, &out);
  EXPECT_EQ(ex_initialize_all(), 0);
  EXPECT_EQ(read(0, a), initial);
  ex_array_get(3, &out);
  EXPECT_TRUE(ev_is_empty(&out));
}

}  // namespace
