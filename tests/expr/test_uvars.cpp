// The user-variable store over a real piece: numbers and names, stored
// values of every kind with their stored sizes, long texts, descriptions,
// renaming, and the variables through save and reopen with a calculation
// run against them.
#include <cstring>
#include <string>

#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "expr_piece_util.h"
#include "store/fgroup.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;

constexpr uint32_t kFile = nd_make_id(1, 0);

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

}  // namespace
