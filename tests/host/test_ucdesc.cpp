// User-code function descriptions kept in a piece's records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../store/test_icon_util.h"
#include "expr/evxvert.h"
#include "host/ucdesc.h"
#include "host/ucdload.h"
#include "host/ucdtypes.h"

namespace {

// Each test starts with user code reset and a new piece in file slot 1, so function numbers can be
// predicted from the order of the ucd_new_function calls. Tests write a description through the
// setters and read it back through separate readers, which shows that the value reached the
// piece's records.
struct UcdDescTest : icon_test::IconStoreTest {
  void SetUp() override {
    IconStoreTest::SetUp();
    ucode_reset();  // installs the icon store's question about user code
    ASSERT_EQ(create(1, "ucd.q5"), 0);
  }
  // The return value is dropped, so the check on a deleted function relies on the call leaving an
  // empty string in b.
  static std::string name(int file, int number) {
    char b[UCD_NAME_MAX + 1];
    ucd_get_function_name(file, number, b, sizeof b);
    return b;
  }
  // Collects the numbers in the order the enumeration visits them. The vector travels through the
  // user pointer because the lambda captures nothing, and returning true keeps the enumeration
  // going.
  static std::vector<int> live(int file) {
    std::vector<int> out;
    ucd_enum_functions(
        file,
        [](int n, const char*, void* u) {
          static_cast<std::vector<int>*>(u)->push_back(n);
          return true;
        },
        &out);
    return out;
  }
};

TEST_F(UcdDescTest, NumbersReuseDeletedOnesAndStopAtTheLast) {
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(ucd_new_function(1, ("F" + std::to_string(i)).c_str()), i);
  // Function 3 gets a signature, entry name, help text and library reference, so the checks after
  // its deletion can show that none of them outlives the name.
  EXPECT_EQ(ucd_set_signature(1, 3, 'L', "LS"), 0);
  EXPECT_EQ(ucd_set_entry_name(1, 3, "entry3"), 0);
  EXPECT_EQ(ucd_set_help_text(1, 3, "help"), 0);
  const uint8_t ref[3] = {1, 2, 3};
  EXPECT_EQ(ucd_set_library_ref(1, 3, ref, 3), 0);

  ucd_delete_function(1, 3);
  EXPECT_EQ(name(1, 3), "");
  EXPECT_EQ(ucd_find_function(1, "F3"), 0);
  EXPECT_EQ(ucd_find_function(1, "%"), 0);
  EXPECT_EQ(ucd_count_functions(1), 4);
  EXPECT_EQ(live(1), (std::vector<int>{1, 2, 4, 5}));
  char b[64];
  // A missing entry name, help text or library reference reads as length 0, while a missing
  // signature is an error code. Callers have to test the two in different ways.
  EXPECT_EQ(ucd_get_stored_entry(1, 3, b, sizeof b), 0);
  EXPECT_EQ(ucd_stored_help(1, 3, b, sizeof b), 0);
  EXPECT_EQ(ucd_stored_signature(1, 3, b, sizeof b), UCD_ERR_NO_SIGNATURE);
  EXPECT_EQ(ucd_library_ref(1, 3, b, sizeof b), 0);

  // The freed number 3 is handed out before the list grows. With 1 to 5 in use again, the next
  // function gets 6.
  EXPECT_EQ(ucd_new_function(1, "Again"), 3);
  EXPECT_EQ(ucd_new_function(1, "Sixth"), 6);
  EXPECT_EQ(ucd_highest_number(1), 6);

  // Naming UCD_LAST directly makes it the highest number. New functions then fail with 0 although
  // the numbers after 6 were never used, because a number comes from a deleted function or from
  // after the highest. Deleting 4 makes room again.
  ASSERT_EQ(ucd_put_name(1, UCD_LAST, "Last"), 0);
  EXPECT_EQ(ucd_new_function(1, "Over"), 0);
  EXPECT_EQ(ucd_find_function(1, "over"), 0);
  ucd_delete_function(1, 4);
  EXPECT_EQ(ucd_new_function(1, "Over"), 4);
  EXPECT_EQ(ucd_put_name(1, UCD_LAST + 1, "Beyond"), UCD_ERR_UNKNOWN);
}

TEST_F(UcdDescTest, DescriptionsSurviveSavingAndReopening) {
  ASSERT_EQ(ucd_new_function(1, "Twice"), 1);
  ASSERT_EQ(ucd_set_signature(1, 1, 'L', "L"), 0);
  ASSERT_EQ(ucd_set_entry_name(1, 1, "twice_impl"), 0);
  ASSERT_EQ(ucd_set_help_text(1, 1, "Twice(n)\r\nDoubles n."), 0);
  // The reference holds a zero byte in the middle and one at the end, so it comes back whole only
  // if it is stored by length and not as a string.
  const uint8_t ref[5] = {9, 0, 'a', 'b', 0};
  ASSERT_EQ(ucd_set_library_ref(1, 1, ref, sizeof ref), 0);
  save_and_reopen(1, "ucd.q5");

  EXPECT_EQ(name(1, 1), "Twice");
  char b[64];
  ASSERT_EQ(ucd_stored_signature(1, 1, b, sizeof b), 0);
  // The stored form is the result letter followed by the argument letters: 'L' and "L" give "LL".
  EXPECT_STREQ(b, "LL");
  // Lengths leave out the terminator: "twice_impl" is 10 characters, and the help text is 8 + 2 +
  // 10 = 20 with its line break.
  EXPECT_EQ(ucd_get_stored_entry(1, 1, b, sizeof b), 10);
  EXPECT_STREQ(b, "twice_impl");
  EXPECT_EQ(ucd_stored_help(1, 1, b, sizeof b), 20);
  EXPECT_STREQ(b, "Twice(n)\r\nDoubles n.");
  uint8_t got[8] = {};
  ASSERT_EQ(ucd_library_ref(1, 1, got, sizeof got), sizeof ref);
  EXPECT_EQ(std::memcmp(got, ref, sizeof ref), 0);
  EXPECT_EQ(ucode_file_lists_libraries(1), 1);

  // Once every function is deleted the file lists none.
  ucd_delete_function(1, 1);
  EXPECT_EQ(ucode_file_lists_libraries(1), 0);
}

TEST_F(UcdDescTest, EntryNamesAreCutTo40Characters) {
  ASSERT_EQ(ucd_new_function(1, "Long"), 1);
  // The setter reports success even when it cuts: 50 characters go in and 40 are kept, so a caller
  // isn't told of the loss.
  ASSERT_EQ(ucd_set_entry_name(1, 1, std::string(50, 'e').c_str()), 0);
  char b[64];
  EXPECT_EQ(ucd_get_stored_entry(1, 1, b, sizeof b), 40);
}

// What the parser is told for each stored signature: any count (calls make
// up the difference), or 42 for a signature that must never be called; the
// letters' count for the calls.
TEST_F(UcdDescTest, SignaturesGiveCountsAndArgumentKinds) {
  struct Case {
    const char* signature;
    int result;
    int count;
  };
  // These two strings sit on either side of the limit of 32 arguments. The leading L is the result
  // and isn't counted.
  const std::string many = "L" + std::string(33, 'L');
  const std::string most = "L" + std::string(32, 'L');
  // A leading A takes no place in the count, so "SASSSSSS" has 6 arguments, and a lone V means
  // none. The 42 cases break a rule: unknown letter Q, A as a result, A after another argument, V
  // beside another letter, or 33 arguments.
  const Case cases[] = {
      {"LS", 0, 1},          {"LV", 0, 0},          {"VV", 0, 0},   {"SASSSSSS", 0, 6}, {"LLS", 0, 2},
      {"LQ", 42, 0},         {"AL", 42, 0},         {"LSA", 42, 0}, {"LVL", 42, 0},     {"X", 0, 0},
      {most.c_str(), 0, 32}, {many.c_str(), 42, 0}, {"L", 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    ASSERT_EQ(ucd_new_function(1, ("G" + std::to_string(n)).c_str()), n);
    ASSERT_EQ(ucd_set_signature(1, n, c.signature[0], c.signature + 1), 0);
    int minimum = -1, maximum = -1;
    EXPECT_EQ(ucd_function_signature(1, n, &minimum, &maximum), c.result) << c.signature;
    if (c.result == 0) {
      // Calls make up missing arguments and drop surplus ones.
      EXPECT_EQ(minimum, 0) << c.signature;
      EXPECT_EQ(maximum, 255) << c.signature;
      int count = -1;
      // For X only the parser's answer is checked; the argument count isn't asked for.
      if (c.signature[0] != 'X') {
        EXPECT_EQ(ucd_arg_count(1, n, &count), 0) << c.signature;
        EXPECT_EQ(count, c.count) << c.signature;
      }
    }
  }
  // No signature at all.
  ASSERT_EQ(ucd_new_function(1, "Bare"), n + 1);
  int minimum = 0, maximum = 0;
  // A function with no signature record gives an error, unlike "L" above, which is a signature
  // with an empty argument list.
  EXPECT_EQ(ucd_function_signature(1, n + 1, &minimum, &maximum), UCD_ERR_NO_SIGNATURE);

  ASSERT_EQ(ucd_new_function(1, "Kinds"), n + 2);
  // The leading A is skipped when arguments are indexed, so index 0 is S, index 7 is F and index 9
  // is P. Index 10 is past the last argument and gives VK_ANY.
  ASSERT_EQ(ucd_set_signature(1, n + 2, 'S', "ASBCIWLUFDP"), 0);
  const int kinds[] = {VK_STRING,  VK_INTEGER, VK_INTEGER, VK_INTEGER, VK_INTEGER, VK_INTEGER,
                       VK_INTEGER, VK_REAL,    VK_REAL,    VK_INTEGER, VK_ANY};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(ucd_argument_kind(i, 1, n + 2), kinds[i]) << i;
  EXPECT_EQ(ucd_argument_kind(-1, 1, n + 2), VK_ANY);
  EXPECT_EQ(ucd_argument_kind(0, 1, n + 1), VK_ANY);
}

TEST_F(UcdDescTest, ExpressionServicesFindNamesWithoutCase) {
  ASSERT_EQ(ucd_new_function(1, "GetDrive"), 1);
  int number = -1;
  EXPECT_EQ(ucd_lookup_loaded(nd_make_id(1, 7), "getdrive", &number), 0);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(ucd_lookup_loaded(nd_make_id(1, 7), "GetDrives", &number), UCD_ERR_UNKNOWN);
  // A failed lookup writes 0 over the 1 left by the call before, so number never keeps a stale
  // match.
  EXPECT_EQ(number, 0);
  char b[UCD_NAME_MAX + 1];
  EXPECT_EQ(ucd_function_name(nd_make_id(1, 7), b, 1), 0);
  EXPECT_STREQ(b, "GetDrive");
  EXPECT_NE(ucd_function_name(nd_make_id(1, 7), b, 2), 0);
  EXPECT_EQ(ucd_function_kind(1), 1);
  // The kind follows from the number's range alone: UCD_LAST gives 1 here although no function has
  // that number.
  EXPECT_EQ(ucd_function_kind(UCD_LAST), 1);
  EXPECT_EQ(ucd_function_kind(UCD_LAST + 1), 0);
  EXPECT_EQ(ucd_function_kind(31000), 2);
  EXPECT_EQ(ucd_function_kind(0), 0);
}

TEST_F(UcdDescTest, CopyingTakesTheNamesakeUnlessForcedAndCompareSeesDifferences) {
  ASSERT_EQ(create(2, "other.q5"), 0);
  ASSERT_EQ(ucd_new_function(1, "Sum"), 1);
  ASSERT_EQ(ucd_set_signature(1, 1, 'L', "LL"), 0);
  ASSERT_EQ(ucd_set_entry_name(1, 1, "sum2"), 0);
  ASSERT_EQ(ucd_set_help_text(1, 1, "adds"), 0);
  const uint8_t ref[2] = {7, 7};
  ASSERT_EQ(ucd_set_library_ref(1, 1, ref, 2), 0);
  // File 2 already has a function 1, so the copy must get number 2 and can't be mistaken for the
  // source's own number.
  ASSERT_EQ(ucd_new_function(2, "Other"), 1);

  int out = 0;
  ASSERT_EQ(ucd_copy_function(1, 1, 2, &out, false), 0);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(name(2, 2), "Sum");
  char b[64];
  ASSERT_EQ(ucd_stored_signature(2, 2, b, sizeof b), 0);
  EXPECT_STREQ(b, "LLL");
  EXPECT_EQ(ucd_stored_help(2, 2, b, sizeof b), 4);
  EXPECT_EQ(ucd_library_ref(2, 2, b, sizeof b), 2);
  EXPECT_FALSE(ucd_compare_function(1, 1, 2));

  // Without force, the Sum already in file 2 is the answer and nothing is added. With force, a
  // second Sum is made as number 3.
  ASSERT_EQ(ucd_copy_function(1, 1, 2, &out, false), 0);
  EXPECT_EQ(out, 2);
  ASSERT_EQ(ucd_copy_function(1, 1, 2, &out, true), 0);
  EXPECT_EQ(out, 3);

  // Number 3 stays an exact copy while number 2 is changed. The differences reported below
  // therefore show that the comparison picks the namesake with the lower number.
  ASSERT_EQ(ucd_set_entry_name(2, 2, "SUM2"), 0);
  EXPECT_FALSE(ucd_compare_function(1, 1, 2));  // entry names compare without case
  ASSERT_EQ(ucd_set_signature(2, 2, 'L', "LD"), 0);
  EXPECT_TRUE(ucd_compare_function(1, 1, 2));
  // Putting the signature back leaves the entry name as the one possible difference for the last
  // comparison.
  ASSERT_EQ(ucd_set_signature(2, 2, 'L', "LL"), 0);
  ASSERT_EQ(ucd_set_entry_name(2, 2, "sum3"), 0);
  EXPECT_TRUE(ucd_compare_function(1, 1, 2));

  EXPECT_EQ(ucd_copy_function(1, 9, 2, &out, false), UCD_ERR_NO_NUMBER);
  EXPECT_EQ(out, 0);
}

}  // namespace
