// The user-variable store over a real piece: numbers and names, stored
// values of every kind with their stored sizes, long texts, descriptions,
// renaming, moving and copying variables between files, an icon copied into
// another file with the variables it uses, the saved name table, references
// as text, literal texts evaluated, and the variables through save and
// reopen with a calculation run against them.
#include <cstring>
#include <string>
#include <vector>

#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "expr_piece_util.h"
#include "frame/hashtbl.h"
#include "store/backref.h"
#include "store/fgroup.h"
#include "store/ndcopy.h"
#include "store/ndhooks.h"
#include "store/record.h"
#include "store/title.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;

constexpr uint32_t kFile = nd_make_id(1, 0);
constexpr uint32_t kOther = nd_make_id(2, 0);

struct VarStoreTest : ExprPieceTest {
  std::string read(int number) {
    ExprValue v;
    ut_read_value(kFile, number, &v);
    std::string s = std::to_string(v.kind) + ":" + text_of(v);
    ev_free_value(&v);
    return s;
  }
  uint16_t stored_size(int number) {
    return fg_get_len(rm_make_id(1, nd_index_slot(1, UT_IX_VALUES)), static_cast<int16_t>(number));
  }
  // A holder's value as "kind:text" ("none" without a value entry).
  static std::string value_in(uint32_t holder, int number) {
    ExprValue v;
    if (!ut_read_value(holder, number, &v)) return "none";
    std::string s = std::to_string(v.kind) + ":" + text_of(v);
    ev_free_value(&v);
    return s;
  }
  static std::string description_in(uint32_t holder, int number) {
    win::HGLOBAL d = ut_variable_description(holder, number);
    if (!d) return "none";
    std::string s = static_cast<const char*>(mem_deref(d));
    mem_free(d);
    return s;
  }
  static int make(uint32_t file, const char* name, ExprValue value, const char* description = nullptr) {
    win::HGLOBAL d = description ? str_new_handle(description) : nullptr;
    const int n = ut_create_variable(file, name, &value, d);
    if (d) mem_free(d);
    ev_free_value(&value);
    return n;
  }
  static int describe(uint32_t holder, int number, const char* text) {
    win::HGLOBAL d = str_new_handle(text);
    const int r = ut_set_description(holder, number, d);
    mem_free(d);
    return r;
  }
};

TEST_F(VarStoreTest, NumbersAndNamesWithoutRegardToCase) {
  ExprValue five = num(5);
  EXPECT_EQ(ut_create_variable(kFile, "Score", &five, nullptr), 1);
  ExprValue six = num(6);
  EXPECT_EQ(ut_create_variable(kFile, "score", &six, nullptr), 1);  // the same variable
  EXPECT_EQ(read(1), "1:6");
  EXPECT_EQ(ut_create_variable(kFile, "Other", nullptr, nullptr), 2);
  EXPECT_EQ(ut_find_user_variable(kFile, "SCORE"), 1);
  EXPECT_EQ(ut_find_variable(kContext, 1, "Pi"), 8261);  // a system variable
  char name[41];
  EXPECT_EQ(ut_variable_name(1, 1, name, sizeof name), 5);
  EXPECT_STREQ(name, "Score");
  EXPECT_GT(ut_variable_name(1, 8261, name, sizeof name), 0);
  EXPECT_STREQ(name, "Pi");
  // A deleted variable keeps its number for when it comes back.
  ut_delete_variable(0, kFile, 1);
  EXPECT_EQ(ut_find_user_variable(kFile, "Score"), 0);
  EXPECT_EQ(ut_variable_name(1, 1, name, sizeof name), 0);
  EXPECT_EQ(ut_lookup_name(kFile, "score"), 1);
  EXPECT_EQ(ut_create_variable(kFile, "Score", nullptr, nullptr), 1);
  EXPECT_EQ(ut_max_number(kFile), 2);
  EXPECT_EQ(ut_count_names(kFile), 2);
  EXPECT_EQ(ut_variable_kind(0), 0);
  EXPECT_EQ(ut_variable_kind(8192), 1);
  EXPECT_EQ(ut_variable_kind(8193), 2);
  EXPECT_EQ(ut_variable_kind(12289), 3);
  EXPECT_EQ(ut_store_value(kFile, 8300, &five), UT_ERR_NOT_USER);
}

TEST_F(VarStoreTest, StoredValuesAndTheirSizes) {
  const int n = ut_create_variable(kFile, "v", nullptr, nullptr);
  struct Case {
    ExprValue value;
    const char* read;
    uint16_t size;
  };
  const Case cases[] = {
      {num(0), "1:0", 2}, {num(7), "1:7", 16},           {real(0.0), "2:0", 2},      {real(2.5), "2:2.5", 16},
      {str(""), "0:", 2}, {str("short"), "0:short", 16}, {sym("abc"), "4:#abc", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    ExprValue v = c.value;
    ASSERT_EQ(ut_store_value(kFile, n, &v), 0);
    EXPECT_EQ(read(n), c.read);
    EXPECT_EQ(stored_size(n), c.size);
  }
  // A list is kept as its text and read back as a list, under any decimal mark.
  ExprValue l = list_of({num(1), real(2.5), str("x")});
  ASSERT_EQ(ut_store_value(kFile, n, &l), 0);
  ev_free_value(&l);
  g_intl.decimal_char = ',';
  EXPECT_EQ(read(n), "7:[1, 2,5, \"x\"]");
  g_intl.decimal_char = '.';
  EXPECT_EQ(read(n), "7:[1, 2.5, \"x\"]");
  // A missing value reads as the integer 0 and says so.
  ExprValue v;
  EXPECT_EQ(ut_read_value(kFile, 999, &v), 0);
  EXPECT_EQ(v.kind, VK_INTEGER);
}

// Stored cells come from the piece file: one that names memory (a block
// handle, an address), an inline text without its NUL or a kind that
// storing never writes reads as no value, never as what it points at.
TEST_F(VarStoreTest, DamagedStoredCellsReadAsNoValue) {
  const int n = ut_create_variable(kFile, "d", nullptr, nullptr);
  ExprValue live = str("a text of some length that lives in a block");
  const RecordId values = rm_make_id(1, nd_index_slot(1, UT_IX_VALUES));
  const char* some_address = "elsewhere";
  struct Case {
    const char* what;
    uint8_t kind, form;
    uint64_t payload;  // bytes 8..15
  };
  uint64_t address = 0, handle = static_cast<uint32_t>(ev_get_i32(&live, 8));
  std::memcpy(&address, &some_address, sizeof some_address);
  const Case cases[] = {
      {"a block handle", VK_STRING, 1, handle},
      {"an address", VK_STRING, 4, address},
      {"an address under a list's text", 19, 4, address},
      {"a state record", VK_STRING, 3, 1},
      {"an inline text without its NUL", VK_STRING, 0, 0x4141414141414141ull},
      {"a list cell", VK_LIST, 0, 1},
      {"an unknown kind", 42, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t cell[16] = {};
    cell[1] = c.kind;
    cell[2] = c.form;
    const int32_t length = 44;
    std::memcpy(cell + 4, &length, 4);
    std::memcpy(cell + 8, &c.payload, 8);
    ASSERT_EQ(fg_put_block(values, UT_TYPE_VALUES, static_cast<int16_t>(n), cell, 16), 0);
    ExprValue v;
    EXPECT_EQ(ut_read_value(kFile, n, &v), 0);
    EXPECT_EQ(v.kind, VK_INTEGER);
    EXPECT_EQ(text_of(v), "0");
    ev_free_value(&v);
  }
  ev_free_value(&live);
  // A sound cell written the same way still reads.
  uint8_t cell[16] = {0, VK_STRING, 0, 0, 3, 0, 0, 0, 'o', 'k', 0};
  ASSERT_EQ(fg_put_block(values, UT_TYPE_VALUES, static_cast<int16_t>(n), cell, 16), 0);
  EXPECT_EQ(read(n), "0:ok");
}

TEST_F(VarStoreTest, LongTextsLiveInRecordsOfTheirOwn) {
  const int n = ut_create_variable(kFile, "t", nullptr, nullptr);
  const uint32_t before = rm_record_count(1);
  ExprValue long_text = str(std::string(100, 'q').c_str());
  ASSERT_EQ(ut_store_value(kFile, n, &long_text), 0);
  ev_free_value(&long_text);
  EXPECT_EQ(rm_record_count(1), before + 1);
  EXPECT_EQ(read(n), "0:" + std::string(100, 'q'));
  ExprValue short_text = str("s");
  ASSERT_EQ(ut_store_value(kFile, n, &short_text), 0);
  EXPECT_EQ(rm_record_count(1), before);  // the long text's record is gone
}

TEST_F(VarStoreTest, DescriptionsAndRenaming) {
  win::HGLOBAL first = str_new_handle("The first");  // copied, still ours
  const int a = ut_create_variable(kFile, "Alpha", nullptr, first);
  mem_free(first);
  const int b = ut_create_variable(kFile, "Beta", nullptr, nullptr);
  win::HGLOBAL d = ut_variable_description(kFile, a);
  ASSERT_TRUE(d);
  EXPECT_STREQ(static_cast<const char*>(mem_deref(d)), "The first");
  mem_free(d);
  EXPECT_FALSE(ut_variable_description(kFile, b));
  EXPECT_EQ(ut_rename_variable(0, kFile, a, "beta"), UT_ERR_NOT_USER);  // taken
  EXPECT_EQ(ut_rename_variable(0, kFile, a, "Pi"), UT_ERR_NOT_USER);    // a system name
  EXPECT_EQ(ut_rename_variable(0, kFile, a, "ALPHA"), 0);               // another spelling
  EXPECT_EQ(ut_rename_variable(0, kFile, a, "Gamma"), 0);
  EXPECT_EQ(ut_find_user_variable(kFile, "gamma"), a);
  EXPECT_EQ(ut_find_user_variable(kFile, "alpha"), 0);
}

TEST_F(VarStoreTest, VariablesSurviveSaveAndReopenAndACalculationRunsOnThem) {
  ASSERT_EQ(ut_create_variable(kFile, "Count", nullptr, nullptr), 1);
  ExprValue l = list_of({num(3), num(4)});
  ASSERT_EQ(ut_create_variable(kFile, "Items", &l, nullptr), 2);
  ev_free_value(&l);
  ExprValue text = str(std::string(50, 'w').c_str());
  win::HGLOBAL kept = str_new_handle("kept");
  ASSERT_EQ(ut_create_variable(kFile, "Note", &text, kept), 3);
  mem_free(kept);
  ev_free_value(&text);
  save_and_reopen(1, "piece.q5");
  EXPECT_EQ(ut_find_user_variable(kFile, "items"), 2);
  EXPECT_EQ(read(2), "7:[3, 4]");
  EXPECT_EQ(read(3), "0:" + std::string(50, 'w'));

  // A calculation typed as text, compiled and run; its results read back.
  win::HGLOBAL code = nullptr;
  int p = 0, len = 0;
  ASSERT_EQ(ev_compile(kContext, "Count := 0\r\nrepeat with x in Items\r\n  Count := Count + x\r\nend repeat",
                       &code, nullptr, 1, '.', ',', 0, &p, &len),
            EXPR_UNDEFINED_VARIABLE);  // x is not a variable of the piece
  ASSERT_EQ(ut_create_variable(kFile, "x", nullptr, nullptr), 4);
  ev_set_calc_context(1);
  ASSERT_EQ(ev_compile(kContext, "Count := 0\r\nrepeat with x in Items\r\n  Count := Count + x\r\nend repeat",
                       &code, nullptr, 1, '.', ',', 0, &p, &len),
            0);
  ExprValue result;
  EXPECT_EQ(ev_eval_code(kContext, code, &result, 1), 0);
  mem_free(code);
  ExprValue count;
  ex_get_variable(kContext, 1, 0, &count);
  EXPECT_EQ(text_of(count), "7");
  ev_free_value(&count);
  ev_set_calc_context(0);
}

TEST_F(VarStoreTest, CopiedAndMovedIntoAFileThatHasTheName) {
  ASSERT_EQ(create(2, "other.q5"), 0);
  const std::string long_text(60, 'L');
  const int score = make(kFile, "Score", num(5), "points");
  const int notes = make(kFile, "Notes", str(long_text.c_str()), "kept long");
  ASSERT_EQ(make(kOther, "Other", num(1)), 1);
  ASSERT_EQ(make(kOther, "score", num(100), "theirs"), 2);

  // The target's variable of the name is kept, unless overwriting is asked.
  int n = -1;
  EXPECT_EQ(ut_copy_variable(kFile, score, kOther, &n, 0, nullptr), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(value_in(kOther, 2), "1:100");
  EXPECT_EQ(description_in(kOther, 2), "theirs");
  EXPECT_EQ(ut_copy_variable(kFile, score, kOther, &n, 1, nullptr), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(value_in(kOther, 2), "1:5");
  EXPECT_EQ(description_in(kOther, 2), "points");
  // Under another name it is made; a system variable's name answers that one.
  EXPECT_EQ(ut_copy_variable(kFile, score, kOther, &n, 0, "Tally"), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(value_in(kOther, 3), "1:5");
  EXPECT_EQ(ut_copy_variable(kFile, score, kOther, &n, 1, "Pi"), 0);
  EXPECT_EQ(n, 8261);

  // Moving refuses a name the target has, a user or a system variable's.
  EXPECT_EQ(ut_move_variable(0, kFile, notes, kOther, "SCORE", &n), UT_ERR_NOT_USER);
  EXPECT_EQ(ut_move_variable(0, kFile, notes, kOther, "Pi", &n), UT_ERR_NOT_USER);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(value_in(kFile, notes), "0:" + long_text) << "a refused move leaves the variable";
  const uint32_t records = rm_record_count(1);
  ASSERT_EQ(ut_move_variable(0, kFile, notes, kOther, "Notes", &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(ut_find_user_variable(kFile, "Notes"), 0);
  EXPECT_EQ(ut_lookup_name(kFile, "Notes"), notes) << "its number waits for the name in the source";
  EXPECT_EQ(rm_record_count(1), records - 1) << "the source's long text went with it";
  ASSERT_EQ(nd_file_close(1), 0);
  EXPECT_EQ(value_in(kOther, 4), "0:" + long_text) << "the moved text is the target's own";
  EXPECT_EQ(description_in(kOther, 4), "kept long");
  ASSERT_EQ(create(1, "third.q5"), 0);
}

TEST_F(VarStoreTest, CopyAndMoveErrors) {
  ASSERT_EQ(create(2, "other.q5"), 0);
  const int score = make(kFile, "Score", num(5));
  const int gone = make(kFile, "Gone", num(1));
  ut_delete_variable(0, kFile, gone);
  int n = -1;
  struct Case {
    const char* what;
    int number;
    const char* name;
  };
  const Case copies[] = {
      {"an empty name", score, ""},
      {"a name too long", score, "A234567890123456789012345678901234567890X"},
      {"the mark of a freed number", score, "%"},
      {"a missing variable", 999, nullptr},
      {"a deleted variable", gone, nullptr},
      {"a system variable", 8261, nullptr},
  };
  for (const Case& c : copies) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ut_copy_variable(kFile, c.number, kOther, &n, 0, c.name), UT_ERR_NOT_USER);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ut_move_variable(0, kFile, c.number, kOther, c.name ? c.name : "Fine", &n), UT_ERR_NOT_USER);
  }
  EXPECT_EQ(ut_count_names(kOther), 0) << "nothing was made in the target";
  EXPECT_EQ(ut_create_variable(kFile, "%", nullptr, nullptr), 0);
  // Within its own file a move is a rename: the number stays.
  EXPECT_EQ(ut_move_variable(0, kFile, score, kFile, "Points", &n), 0);
  EXPECT_EQ(n, score);
  EXPECT_EQ(ut_find_user_variable(kFile, "points"), score);
  EXPECT_EQ(ut_move_variable(0, kFile, score, kFile, "Pi", &n), UT_ERR_NOT_USER);
}

// Each variable's description on an icon is an entry of its own.
TEST_F(VarStoreTest, AnIconHoldsADescriptionPerVariable) {
  const int a = make(kFile, "A", num(1)), b = make(kFile, "B", num(2));
  ASSERT_EQ(describe(kContext, a, "first"), 0);
  ASSERT_EQ(describe(kContext, b, "second"), 0);
  EXPECT_EQ(description_in(kContext, a), "first");
  EXPECT_EQ(description_in(kContext, b), "second");
  EXPECT_EQ(description_in(kFile, a), "none") << "the file's own are apart";
  ASSERT_EQ(ut_set_description(kContext, a, nullptr), 0);
  EXPECT_EQ(description_in(kContext, a), "none");
  EXPECT_EQ(description_in(kContext, b), "second");
}

// Storing a long text when memory runs short fails whole: the variable
// keeps the long text it had until the new one is stored.
TEST_F(VarStoreTest, AStoreThatFailsKeepsTheOldLongText) {
  const std::string old_text(40, 'o'), new_text(50, 'n');
  const int v = make(kFile, "V", str(old_text.c_str()));
  const uint32_t records = rm_record_count(1);
  int failed = 0;
  for (uint64_t budget = 0; budget <= 40000; budget += 100) {
    SCOPED_TRACE(budget);
    ExprValue value = str(new_text.c_str());
    win::test::set_available_memory(budget);
    const int r = ut_store_value(kFile, v, &value);
    win::test::clear_available_memory();
    ev_free_value(&value);
    if (r == 0) break;
    ++failed;
    ASSERT_EQ(read(v), "0:" + old_text);
    EXPECT_EQ(rm_record_count(1), records) << "no record is left behind";
  }
  EXPECT_GT(failed, 0);
  EXPECT_EQ(read(v), "0:" + new_text);
}

// An icon's descriptions share one block: one that would take the block
// past what it holds is refused, and those it holds already stay readable.
TEST_F(VarStoreTest, ADescriptionTheIconCannotHoldIsRefusedAndTheOthersKept) {
  const std::string text(30000, 'd');
  const int a = make(kFile, "A", num(1)), b = make(kFile, "B", num(2)), c = make(kFile, "C", num(3));
  ASSERT_EQ(describe(kContext, a, text.c_str()), 0);
  ASSERT_EQ(describe(kContext, b, text.c_str()), 0);
  EXPECT_EQ(describe(kContext, c, text.c_str()), 8);
  EXPECT_EQ(description_in(kContext, a), text);
  EXPECT_EQ(description_in(kContext, b), text);
  EXPECT_EQ(description_in(kContext, c), "none");
}

struct IconVariablesTest : VarStoreTest {
  int score = 0, bonus = 0;
  const std::string held = std::string(40, 'h');
  // Piece 1: Score 5 and Bonus 2, the calculation "Score := Score + Bonus"
  // in the context icon, which holds its own copy of Score (a long text);
  // piece 2 has Other and a Bonus of its own.
  void SetUp() override {
    VarStoreTest::SetUp();
    score = make(kFile, "Score", num(5));
    bonus = make(kFile, "Bonus", num(2));
    ASSERT_EQ(create(2, "other.q5"), 0);
    ASSERT_EQ(make(kOther, "Other", num(1)), 1);
    ASSERT_EQ(make(kOther, "Bonus", num(100)), 2);
    ev_set_calc_context(1);
    win::HGLOBAL code = nullptr;
    int p = 0, len = 0;
    ASSERT_EQ(ev_compile(kContext, "Score := Score + Bonus", &code, nullptr, 1, '.', ',', 0, &p, &len), 0);
    ASSERT_EQ(nd_put_hand(kContext, 1001, code, static_cast<uint16_t>(mem_get_size(code))), 0);
    mem_free(code);
    ASSERT_TRUE(bk_add_icon_refs(kContext));
    ExprValue h = str(held.c_str());
    ASSERT_EQ(ut_store_value(kContext, score, &h), 0);
    ev_free_value(&h);
    ASSERT_EQ(describe(kContext, score, "held copy"), 0);
  }
  void TearDown() override {
    ev_set_calc_context(0);
    VarStoreTest::TearDown();
  }
  static IconId copy_into(int file) {
    const IconId t = nd_create_icon(file, ND_CALC, "Calc", 0);
    EXPECT_NE(t, 0u);
    EXPECT_EQ(nd_copy_icon(kContext, t, ND_COPY_DEEP | ND_COPY_MEDIA), 0);
    return t;
  }
  static std::string code_text(IconId icon) {
    win::HGLOBAL code = nd_get_hand(icon, 1001);
    if (!code) return "no code";
    win::HGLOBAL text = ev_code_to_text(icon, code);
    mem_free(code);
    std::string s = text ? static_cast<const char*>(mem_deref(text)) : "no text";
    if (text) mem_free(text);
    return s;
  }
  // Runs the icon's calculation and reads a variable of its file.
  static std::string run(IconId icon, int number) {
    win::HGLOBAL code = nd_get_hand(icon, 1001);
    ExprValue result;
    EXPECT_EQ(ev_eval_code(icon, code, &result, 1), 0);
    ev_free_value(&result);
    mem_free(code);
    ExprValue v;
    ex_get_variable(icon, number, 0, &v);
    std::string s = text_of(v);
    ev_free_value(&v);
    return s;
  }
};

TEST_F(IconVariablesTest, ACalculationCopiedIntoAnotherFileKeepsWorking) {
  EXPECT_EQ(nd_file_hooks().copy_icon_variables, &ut_copy_icon_variables) << "installed at start-up";
  const IconId copy = copy_into(2);
  // Score came along with its initial value; the target's Bonus is used.
  const int score2 = ut_find_user_variable(kOther, "Score");
  ASSERT_EQ(score2, 3);
  EXPECT_EQ(value_in(kOther, score2), "1:5");
  EXPECT_EQ(value_in(kOther, 2), "1:100");
  EXPECT_EQ(code_text(copy), "Score := Score + Bonus");
  EXPECT_EQ(run(copy, score2), "105");
  EXPECT_EQ(run(kContext, score), "7") << "the original still uses its own file's";
  // The icon's own copy of Score follows it, under the target's number.
  EXPECT_EQ(value_in(copy, score2), "0:" + held);
  EXPECT_EQ(description_in(copy, score2), "held copy");
  EXPECT_EQ(value_in(copy, score), "none");
  // and owns its long text: the original's going leaves it readable.
  ASSERT_EQ(ut_delete_icon_variables(kContext), 0);
  EXPECT_EQ(ut_count_values(kContext), 0);
  EXPECT_EQ(value_in(copy, score2), "0:" + held);
}

TEST_F(IconVariablesTest, ACopyInTheSameFileHasItsOwnHeldValues) {
  const uint32_t records = rm_record_count(1);
  const IconId copy = copy_into(1);
  EXPECT_EQ(ut_count_names(kFile), 2) << "no variable was made";
  EXPECT_EQ(code_text(copy), "Score := Score + Bonus");
  EXPECT_EQ(value_in(copy, score), "0:" + held);
  EXPECT_EQ(description_in(copy, score), "held copy");
  ASSERT_EQ(ut_delete_icon_variables(kContext), 0);
  EXPECT_EQ(value_in(copy, score), "0:" + held);
  EXPECT_EQ(rm_record_count(1), records) << "the copy's long text took the place of the source's";
  nd_delete_icon(copy);
  EXPECT_EQ(rm_record_count(1), records - 1) << "the deleted copy took its long text along";
}

// A reference to a variable the source has deleted names, in the target, a
// deleted variable of the same name: made again there, it is that one.
TEST_F(IconVariablesTest, AReferenceToADeletedVariableStaysDeleted) {
  ut_delete_variable(0, kFile, score);
  const IconId copy = copy_into(2);
  const int score2 = ut_lookup_name(kOther, "Score");
  ASSERT_EQ(score2, 3);
  EXPECT_EQ(ut_find_user_variable(kOther, "Score"), 0);
  EXPECT_EQ(ut_create_variable(kOther, "Score", nullptr, nullptr), score2);
  EXPECT_EQ(code_text(copy), "Score := Score + Bonus");
}

TEST_F(VarStoreTest, NameTableSavedWithTheFile) {
  for (const char* name : {"Alpha", "beta", "Gamma"}) ASSERT_GT(make(kFile, name, num(1)), 0);
  ASSERT_EQ(ut_name_table_save(1), 0);
  const RecordId id = rm_make_id(1, nd_index_slot(1, UT_IX_NAME_TABLE));
  RecordInfo info{};
  ASSERT_TRUE(rm_record_info(id, &info));
  EXPECT_EQ(info.type, UT_TYPE_NAME_TABLE);
  EXPECT_EQ(rm_record_size(id, 1), ut_name_table_bytes(3));
  // The stored slots are those of the plain hash table of the upper-cased
  // names.
  win::HGLOBAL h = rm_get_record(id);
  ASSERT_TRUE(h);
  HashSlots table{mem_dup(h), static_cast<int32_t>(rm_record_size(id, 1) / 2)};
  rm_release_record(id, 0);
  auto any = [](const char*, uint16_t, intptr_t) { return 1; };
  EXPECT_EQ(hs_find(&table, "BETA", any, 0), 2);
  EXPECT_EQ(hs_find(&table, "GAMMA", any, 0), 3);
  hs_free(&table);
  EXPECT_EQ(ut_name_table_bytes(9), 22u);
  EXPECT_EQ(ut_name_table_bytes(100), 2u * largest_prime(133));
  // Writing a name plainly drops the saved table.
  ASSERT_EQ(ut_set_name_plain(1, 1, "Delta"), 0);
  EXPECT_EQ(nd_index_slot(1, UT_IX_NAME_TABLE), 0u);
  EXPECT_EQ(ut_find_user_variable(kFile, "delta"), 1);
  EXPECT_EQ(ut_name_table_check(1), 0);
  EXPECT_EQ(ut_name_table_check(9), 5002);
}

TEST_F(VarStoreTest, ReferencesAsText) {
  const int score = make(kFile, "Score", num(1));
  const int gone = make(kFile, "Gone", num(1));
  ut_delete_variable(0, kFile, gone);
  const IconId quoted = nd_create_icon(1, ND_CALC, "Say \"hi\"\\", 0);
  const IconId deleted = nd_create_icon(1, ND_CALC, "Doomed", 0);
  nd_delete_icon(deleted);
  struct Case {
    int number;
    IconId icon;
    int raw;
    const char* text;
  };
  const Case cases[] = {
      {score, 0, 0, "Score"},
      {score, quoted, 0, "Score@\"Say \\\"hi\\\"\\\\\""},
      {gone, deleted, 0, "DeletedVariable@\"DeletedIcon\""},
      {gone, 0, 1, "Gone"},
      {8260, quoted, 0, "IconID@\"Say \\\"hi\\\"\\\\\""},
      {8260, 0, 0, "ExecutingIconID"},
      {777, 0, 0, "DeletedVariable"},
  };
  for (const Case& c : cases) {
    char buffer[128];
    ut_format_variable_ref(kContext, c.number, c.icon, c.raw, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.text);
  }
  char small[6];
  ut_format_variable_ref(kContext, score, quoted, 0, small, sizeof small);
  EXPECT_STREQ(small, "Score");
}

TEST_F(VarStoreTest, LiteralTextsEvaluated) {
  declare("Count");
  struct Case {
    const char* text;
    int literal_only;
    int error;
    const char* value;
  };
  const Case cases[] = {
      {"[1, 2.5, \"x\"]", 1, 0, "[1, 2.5, \"x\"]"},
      {"Sqrt(4)", 1, EXPR_UNDEFINED_FUNCTION, ""},
      {"Count + 1", 1, EXPR_UNDEFINED_VARIABLE, ""},
      {"Count + 1", 0, 0, "1"},
      {"Sqrt(4)", 0, 0, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExprValue v;
    int position = -1, length = -1;
    EXPECT_EQ(ut_eval_expression_text(kContext, c.text, c.literal_only, &v, &position, &length, '.', ','),
              c.error);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(length, 32767);
    if (!c.error) {
      EXPECT_EQ(text_of(v), c.value);
    }
    ev_free_value(&v);
  }
  // A stored list text read back in place; unreadable text gives the empty value.
  ExprValue v = str("[3, 4]");
  ut_value_from_list_text(kFile, 1, &v);
  EXPECT_EQ(v.kind, VK_LIST);
  ev_free_value(&v);
  v = str("[3, ");
  ut_value_from_list_text(kFile, 1, &v);
  EXPECT_TRUE(ev_is_empty(&v));
  win::HGLOBAL h = str_new_handle("four");
  EXPECT_EQ(ut_handle_string_length(h), 4);
  mem_free(h);
  EXPECT_EQ(ut_handle_string_length(win::HGLOBAL()), 0);
}

// What the engine is told about the current piece's variables.
TEST_F(VarStoreTest, TheEngineHearsOfTheCurrentPiecesVariables) {
  struct Heard {
    std::vector<std::string> events;
  };
  static Heard heard;
  heard.events.clear();
  UtEngineHooks& engine = ut_engine_hooks();
  const UtEngineHooks saved = engine;
  engine.notice = [](int kind, uint32_t file, int number) {
    heard.events.push_back("notice " + std::to_string(kind) + " " + std::to_string(file >> 16) + ":" +
                           std::to_string(number));
  };
  engine.set_value = [](uint32_t, int number, ExprValue* value, int take) {
    heard.events.push_back((take ? "take " : "copy ") + std::to_string(number) + " " + text_of(*value));
    if (take) ev_free_value(value);
  };
  ExprValue v = str(std::string(30, 'z').c_str());
  const int quiet = ut_create_variable(kFile, "Quiet", nullptr, nullptr);
  ASSERT_EQ(ut_assign_value(kFile, quiet, &v), 0);
  EXPECT_TRUE(heard.events.empty()) << "not the current piece";
  EXPECT_TRUE(ev_is_empty(&v)) << "the caller's cell is left empty";
  nd_file_hooks().current_file = [] { return 1; };
  ExprValue seven = num(7);
  const int n = ut_create_variable(kFile, "Loud", &seven, nullptr);
  v = str("new");
  ASSERT_EQ(ut_assign_value(kFile, n, &v), 0);
  EXPECT_TRUE(ev_is_empty(&v));
  ut_delete_variable(0, kFile, n);
  const std::vector<std::string> expected = {"notice 0 1:2", "copy 2 7", "take 2 new", "notice 1 1:2"};
  EXPECT_EQ(heard.events, expected);
  EXPECT_EQ(value_in(kFile, quiet), "0:" + std::string(30, 'z'));
  nd_file_hooks().current_file = nullptr;
  engine = saved;
}

TEST_F(VarStoreTest, CountsWalksAndValuesByKind) {
  const int a = make(kFile, "A", num(3));
  make(kFile, "B", num(4));
  ut_delete_variable(0, kFile, a);
  EXPECT_EQ(ut_count_values(kFile), 1);
  EXPECT_EQ(ut_count_names_in(1), 2);
  ExprValue v;
  EXPECT_EQ(ut_value_error(kFile, a, &v), UT_ERR_NOT_USER);
  EXPECT_EQ(ut_value_error(kFile, 2, &v), 0);
  EXPECT_EQ(text_of(v), "4");
  char name[41];
  EXPECT_EQ(ut_name_error(1, a, name, sizeof name), UT_ERR_NOT_USER);
  EXPECT_EQ(ut_name_error(1, 2, name, sizeof name), 0);
  EXPECT_STREQ(name, "B");
  EXPECT_TRUE(ut_variable_value(kContext, 1, 8261, &v));  // a system variable's initial value
  ev_free_value(&v);
  EXPECT_FALSE(ut_variable_value(kContext, 1, a, &v));
  EXPECT_EQ(text_of(v), "0");
  ExprValue five = num(5);
  EXPECT_EQ(ut_set_user_value(kFile, 8261, &five), UT_ERR_NOT_USER);
  EXPECT_EQ(ut_set_user_value(kContext, kFile, 2, &five), 0);
  EXPECT_EQ(value_in(kFile, 2), "1:5");
  EXPECT_EQ(ut_find_any_variable(kContext, 1, std::string(200, 'B').c_str()), 0);
  EXPECT_EQ(ut_find_variable_in(kContext, 1, "b"), 2);
  // The copies held by an icon, and copying them all into the file.
  ExprValue eight = num(8);
  ASSERT_EQ(ut_store_value(kContext, 2, &eight), 0);
  EXPECT_EQ(ut_count_values(kContext), 1);
  std::vector<std::string> seen;
  ut_for_each_variable_used(
      kContext,
      [](uint32_t, int number, const char* n, void* u) {
        static_cast<std::vector<std::string>*>(u)->push_back(std::to_string(number) + n);
        return 1;
      },
      &seen);
  EXPECT_EQ(seen, std::vector<std::string>{"2B"});
  EXPECT_EQ(ut_copy_all_variables(kContext, kFile), 0);
  EXPECT_EQ(value_in(kFile, 2), "1:8");
}

}  // namespace
