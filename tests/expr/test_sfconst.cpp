// The target functions over variables, titles and calculations.
#include <gtest/gtest.h>

#include "shell/mark.h"
#include "store/backref.h"
#include "store/iconprop.h"
#include "store/ref.h"
#include "store/title.h"
#include "target_test_util.h"
#include "win/kernel_testing.h"

namespace {

using expr_test::eval_message;
using expr_test::eval_status;

// Variables x and y and a map with two displays, Welcome before Other, are the ground for every
// test. Most checks go through call(), which joins a function's result to the status it left, and
// referrers_of(), which shows whether the back-pointers agree with the stored code.
struct SfconstTest : expr_test::TargetTest {
  int x = 0, y = 0;
  IconId map = 0, display = 0, other = 0;
  void SetUp() override {
    TargetTest::SetUp();
    x = declare("x");
    y = declare("y");
    ASSERT_GT(y, 0);
    map = add(ND_MAP, "Map", nd_make_id(1, 1));
    display = add(ND_DISPLAY, "Welcome", map);
    other = add(ND_DISPLAY, "Other", map);
    // Creating the icons is not what the tests measure: with the flag cleared here, a set flag
    // later comes from the call under test.
    nd_file_set_changed(1, false);
  }
  // Position 10000 lies beyond any list used here, so the icon goes to the end and siblings keep
  // the order in which they are added.
  static IconId add(int16_t type, const char* title, IconId parent, int list = ND_LIST_MAIN) {
    const IconId id = nd_create_icon(1, type, title, 0);
    EXPECT_NE(id, 0u);
    nd_link_at(id, parent, list, 10000);
    return id;
  }
  // A call's result with the status it reported, as "result|status".
  std::string call(const std::string& text) {
    // The call has a statement of its own because eval_status() reads what it leaves behind.
    // Within one expression the order of the two would not be certain.
    const std::string r = result(text);
    return r + "|" + std::to_string(eval_status());
  }
  static std::string id(IconId icon) { return std::to_string(icon); }
  // A call with the argument count the compiler would refuse, straight
  // through the dispatch; the cells are freed.
  static std::string dispatch(const char* name, std::vector<ExprValue> args) {
    ExprValue r;
    ev_init_value(&r);
    sysfunc_dispatch(expr_test::kContext, sysfunc_lookup(name), static_cast<int>(args.size()), args.data(),
                     &r);
    // The text is taken before the result cell is freed.
    const std::string out = std::to_string(r.kind) + ":" + text_of(r);
    ev_free_value(&r);
    for (ExprValue& a : args) ev_free_value(&a);
    return out + "|" + std::to_string(eval_status());
  }
  // The icons that refer to variable y, from its back-pointer list.
  static std::vector<uint16_t> referrers_of(int number) {
    // The key is the variable's number under icon 0 of file 1, the place that stands for the
    // file's variables.
    RefRecord key{};
    ref_key_init_sub(&key, REF_VARIABLE, nd_make_id(1, 0), static_cast<int16_t>(number));
    BkList list;
    bk_list_init(&list, &key);
    std::vector<uint16_t> out;
    if (bk_list_load(&list)) {
      // Entries are numbered from 1. One with a count of 0 no longer refers to the variable and is
      // left out.
      for (uint32_t i = 1, n = bk_list_count(&list); i <= n; ++i) {
        BkEntry e{};
        if (bk_list_entry(&list, i, &e) && e.count) out.push_back(e.icon);
      }
    }
    bk_list_free(&list);
    return out;
  }
};

TEST_F(SfconstTest, VariablesAreReadAndSetByName) {
  // The value comes first and the name second. The lookup below uses "X" for x, so names match
  // without case.
  EXPECT_EQ(call(R"(SetVariable(5, "x"))"), "1:0|0");
  EXPECT_TRUE(nd_file_is_changed(1));
  EXPECT_EQ(call(R"(GetVariable("X"))"), "1:5|0");
  EXPECT_EQ(call(R"(SetInitialValue("start", "y"))"), "1:0|0");
  EXPECT_EQ(call(R"(GetInitialValue("y"))"), "0:start|0");
  // A list initial value goes through its text and comes back whole.
  EXPECT_EQ(call(R"(SetInitialValue([point(1, 2), "say \"hi\"", #sym], "y"))"), "1:0|0");
  // Both sides are evaluated and compared as text, so the test does not depend on how a list is
  // written out.
  EXPECT_EQ(result(R"(GetInitialValue("y"))"), result(R"([point(1, 2), "say \"hi\"", #sym])"));
}

TEST_F(SfconstTest, VariableCallsReportTheirErrors) {
  struct Case {
    std::string text, outcome, in_message;
  } cases[] = {
      {R"(GetVariable("NoSuch"))", "0:|22", "NoSuch"},
      {R"(GetVariable("x", 30000))", "0:|23", "30000"},
      // A per-icon system variable needs its icon; a once-only one none.
      {R"(GetVariable("NumEntry"))", "0:|22", "NumEntry"},
      {R"(GetVariable("MaxRand", )" + id(display) + ")", "0:|22", "MaxRand"},
      {R"(SetVariable(1, "NoSuch"))", "1:0|22", "NoSuch"},
      {R"(SetVariable(1, "Random"))", "1:0|12", ""},
      {R"(SetInitialValue(1, "IconLog"))", "1:0|12", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.text), c.outcome) << c.text;
    // An empty in_message is found at position 0 of any message, so the two rows with status 12
    // check only the outcome.
    EXPECT_NE(eval_message().find(c.in_message), std::string::npos) << c.text << ": " << eval_message();
  }
  // The compiler refuses wrong argument counts, so these go straight to the dispatch: 29 reports
  // too few and 15 too many. GetVariable has too many at three, SetVariable at four.
  EXPECT_EQ(dispatch("GetVariable", {}), "0:|29");
  EXPECT_EQ(dispatch("GetVariable", {str("x"), num(1), num(2)}), "0:|15");
  EXPECT_EQ(dispatch("SetVariable", {num(1)}), "1:0|29");
  EXPECT_EQ(dispatch("SetVariable", {num(1), str("x"), num(1), num(2)}), "1:0|15");
  EXPECT_EQ(dispatch("SetIconTitle", {num(7)}), "1:0|29");
  // None of the refused calls has marked the file as changed. This has to be checked before the
  // successful call below.
  EXPECT_FALSE(nd_file_is_changed(1));
  EXPECT_EQ(call(R"(SetVariable(40, "MaxRand"))"), "1:0|0");
  EXPECT_EQ(call(R"(GetVariable("MaxRand"))"), "1:40|0");
}

// 53 refuses the name itself: a forbidden character, no name, a reserved word, or 41 characters
// where 40 is the limit. 54 refuses a name in use, by x without regard to case or by a system
// variable.
TEST_F(SfconstTest, NewVariableChecksTheNameAsTheVariablesWindowDoes) {
  struct Case {
    const char* text;
    int error;
  } cases[] = {
      {R"(NewVariable("x y!", 0, ""))", 53},
      {R"(NewVariable("", 0, ""))", 53},
      {R"(NewVariable("if", 0, ""))", 53},
      {R"(NewVariable("this name is longer than forty characters", 0, ""))", 53},
      {R"(NewVariable("X", 0, ""))", 54},
      {R"(NewVariable("MaxRand", 0, ""))", 54},
      {R"(NewVariable("Total Score", 10, "points so far"))", 0},
  };
  for (const Case& c : cases) {
    // The function returns its error number and also leaves it as the status, so both are compared
    // with the same value.
    EXPECT_EQ(result(c.text), "1:" + std::to_string(c.error)) << c.text;
    EXPECT_EQ(eval_status(), c.error) << c.text;
  }
  const int made = ut_find_variable(0, 1, "total score");
  ASSERT_GT(made, 0);
  EXPECT_EQ(call(R"(GetInitialValue("Total Score"))"), "1:10|0");
  EXPECT_TRUE(nd_file_is_changed(1));
}

TEST_F(SfconstTest, SetIconTitleRenamesAndRefusesClashes) {
  EXPECT_EQ(call("SetIconTitle(" + id(display) + R"(, "Intro"))"), "1:0|0");
  char title[ND_TITLE_MAX] = {};
  title_get(display, title, sizeof title);
  EXPECT_STREQ(title, "Intro");
  // Another icon that a stored expression names has that title.
  ASSERT_EQ(call("SetCalc(" + id(expr_test::kContext) + R"(, "y := IconID@\"Other\""))"), "1:0|0");
  // The title is refused only because the calculation stored just above names Other; that stored
  // reference is what makes the clash count. The two checks after it show that neither refusal
  // touches the old title.
  EXPECT_EQ(call("SetIconTitle(" + id(display) + R"(, "Other"))"), "1:0|26");
  EXPECT_NE(eval_message().find("Other"), std::string::npos);
  EXPECT_EQ(call(R"(SetIconTitle(30000, "A"))"), "1:0|23");
  title_get(display, title, sizeof title);
  EXPECT_STREQ(title, "Intro");
}

// For a response of subtype 8 the title is also its condition, so the compiler's error 4 becomes
// the status of the call, and the title that did compile stays.
TEST_F(SfconstTest, AConditionalResponseTitleMustCompile) {
  const IconId question = add(ND_INTERACTION, "Question", map);
  const IconId response = add(ND_MAP, "", question);
  ASSERT_TRUE(nd_set_subtype(response, 8));
  EXPECT_EQ(call("SetIconTitle(" + id(response) + R"(, "x > 1"))"), "1:0|0");
  EXPECT_EQ(call("SetIconTitle(" + id(response) + R"(, "x $ 1"))"), "1:0|4");
  EXPECT_NE(eval_message().find("'$'"), std::string::npos) << eval_message();
  char title[ND_TITLE_MAX] = {};
  title_get(response, title, sizeof title);
  EXPECT_STREQ(title, "x > 1");
}

TEST_F(SfconstTest, SetCalcStoresCodeWithBackPointersAndGetCalcReadsItBack) {
  // In the raw string \r\n reaches the expression language as its own escapes. The stored
  // calculation keeps one line break, which GetCalc returns as a carriage return alone.
  EXPECT_EQ(call("SetCalc(" + id(display) + R"(, "y := x + 1\r\nx := 0"))"), "1:0|0");
  // Attribute 1 tells whether the icon has a calculation: 1 here, and 0 once the empty text has
  // removed it.
  EXPECT_EQ(nd_get_attr(display, 1), 1);
  EXPECT_EQ(result("GetCalc(" + id(display) + ")"), "0:y := x + 1\rx := 0");
  EXPECT_EQ(referrers_of(y), std::vector<uint16_t>{nd_id_number(display)});
  // A compile error stores nothing.
  EXPECT_EQ(call("SetCalc(" + id(display) + R"(, "y := (x"))"), "1:8|8");
  EXPECT_EQ(result("GetCalc(" + id(display) + ")"), "0:y := x + 1\rx := 0");
  // An empty text removes the calculation and its references.
  EXPECT_EQ(call("SetCalc(" + id(display) + R"(, ""))"), "1:0|0");
  EXPECT_EQ(nd_get_attr(display, 1), 0);
  EXPECT_EQ(result("GetCalc(" + id(display) + ")"), "0:");
  EXPECT_TRUE(referrers_of(y).empty());
  EXPECT_EQ(call(R"(SetCalc(30000, "x"))"), "1:23|23");
}

// Whatever runs out of memory part way, the icon keeps code that its
// back-pointers describe: the new code with its references, or the old.
TEST_F(SfconstTest, SetCalcThatFailsKeepsTheOldCodeAndBackPointers) {
  ASSERT_EQ(call("SetCalc(" + id(display) + R"(, "x := 1"))"), "1:0|0");
  const std::string set = "SetCalc(" + id(display) + R"(, "y := 2"))";
  win::HGLOBAL code = nullptr;
  int p = 0, l = 0;
  // The call is compiled once with memory unrestricted, so that inside the loop only its
  // evaluation can run short.
  ASSERT_EQ(ev_compile(expr_test::kContext, set.c_str(), &code, nullptr, 0, '.', ',', 0, &p, &l), 0);
  bool failed_once = false;
  // Memory grows by 8 bytes a round from nothing, so the failure moves step by step through the
  // allocations SetCalc makes, until a round succeeds.
  for (uint64_t budget = 0; budget < 400000; budget += 8) {
    // Each round starts from the old code again, since an earlier one may have stored the new
    // code.
    ASSERT_EQ(call("SetCalc(" + id(display) + R"(, "x := 1"))"), "1:0|0");
    ExprValue sentinel, v;
    // The reset above leaves status 0. Without the 99 over it, an evaluation that failed before it
    // set a status would look like success and end the loop early.
    ev_set_integer(99, &sentinel);
    ex_store_value(0, SV_EVAL_STATUS, &sentinel);
    win::test::set_available_memory(budget);
    ev_eval_code(expr_test::kContext, code, &v, 1);
    // The limit is lifted before anything is examined, because the checks need memory themselves.
    win::test::clear_available_memory();
    const int status = eval_status();
    ev_free_value(&v);
    const std::string text = result("GetCalc(" + id(display) + ")");
    if (text == "0:y := 2") {
      EXPECT_EQ(referrers_of(y), std::vector<uint16_t>{nd_id_number(display)})
          << budget << " status " << status;
      EXPECT_TRUE(referrers_of(x).empty()) << budget;
      if (status == 0) break;
      // The new code may be in place although the status reports a failure. That is accepted as
      // long as the references moved with it, and the search goes on to a round with status 0.
      continue;
    }
    failed_once = true;
    EXPECT_EQ(text, "0:x := 1") << budget << " status " << status;
    EXPECT_EQ(referrers_of(x), std::vector<uint16_t>{nd_id_number(display)}) << budget;
    EXPECT_TRUE(referrers_of(y).empty()) << budget;
  }
  mem_free(code);
  // A loop that succeeded at its first budget would have tested no failure at all.
  EXPECT_TRUE(failed_once);
}

// A property expression whose back-pointers cannot be written for want of
// memory leaves the old one, and the variables knowing only that.
TEST_F(SfconstTest, APropertyExpressionThatCannotBeReferencedKeepsTheOldOne) {
  const IconId motion = add(ND_MOTION, "Move", map);
  // Reads the expression back as text; a null handle, when there is none, gives an empty string.
  auto text_of_layer = [&] {
    win::HGLOBAL h = iprop_get_expression_text(motion, 1013);
    std::string t = h ? static_cast<const char*>(mem_deref(h)) : "";
    if (h) mem_free(h);
    return t;
  };
  bool failed_once = false;
  for (uint64_t budget = 0; budget < 400000; budget += 8) {
    ASSERT_EQ(iprop_set_expression_text(motion, "x + 1", 1013, 0), 0);
    ASSERT_EQ(referrers_of(x), std::vector<uint16_t>{nd_id_number(motion)});
    win::test::set_available_memory(budget);
    const int status = iprop_set_expression_text(motion, "y + 2", 1013, 0);
    win::test::clear_available_memory();
    const std::string text = text_of_layer();
    // The old text "x + 1" contains no y, so this one letter tells which of the two expressions is
    // stored.
    const bool names_y = text.find('y') != std::string::npos;
    // The icon must be listed under exactly one variable, the one its stored expression names,
    // whether or not the call succeeded.
    EXPECT_EQ(referrers_of(y).size(), names_y ? 1u : 0u) << budget << " " << text;
    EXPECT_EQ(referrers_of(x).size(), names_y ? 0u : 1u) << budget << " " << text;
    if (status == 0) {
      EXPECT_TRUE(names_y) << budget;
      break;
    }
    failed_once = true;
    // This is stricter than the SetCalc test: a reported failure must always mean that the old
    // expression is still there.
    EXPECT_FALSE(names_y) << budget << " status " << status;
  }
  EXPECT_TRUE(failed_once);
}

// Any value but 0 would do for setting the mark; 5 is stored as 1. On a display icon the call also
// answers 0 but leaves the attribute alone, so the attribute has to be read to see the difference.
TEST_F(SfconstTest, SetEmptyMarksOnlyGuideObjectIcons) {
  const IconId guide = add(ND_GUIDE, "Guide", map);
  EXPECT_EQ(result("SetEmpty(" + id(guide) + ", 5)"), "1:0");
  EXPECT_EQ(nd_get_attr(guide, 0x2000410), 1);
  EXPECT_EQ(result("SetEmpty(" + id(guide) + ", 0)"), "1:0");
  EXPECT_EQ(nd_get_attr(guide, 0x2000410), 0);
  EXPECT_EQ(result("SetEmpty(" + id(display) + ", 1)"), "1:0");
  EXPECT_EQ(nd_get_attr(display, 0x2000410), 0);
}

TEST_F(SfconstTest, ImportMediaReportsThroughIOStatus) {
  // As string literals of the language: backslashes doubled.
  auto literal = [](std::string path) {
    // The search resumes two characters on, past the pair just made. Resuming at the second
    // backslash would find it again and never end.
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 2))
      path.insert(at, 1, '\\');
    return path;
  };
  const std::string piece = literal(win_path("piece.q5")), missing = literal(win_path("missing.bmp"));
  struct Case {
    std::string args;
    const char* code;
  } cases[] = {
      {"30000, \"" + piece + "\"", "160"},
      {id(display) + ", \"" + missing + "\"", "2"},
      // Without the viewer services no file's kind can be found (the kinds
      // and the imports themselves are tested with the media import).
      {id(display) + ", \"" + piece + "\", 1", "8011"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(result("ImportMedia(" + c.args + ")"), std::string("1:") + c.code) << c.args;
    // The code returned by the call is also kept in the system variable, where it is compared as
    // text.
    EXPECT_EQ(expr_test::stored_text(SV_IO_STATUS), c.code) << c.args;
  }
  EXPECT_FALSE(nd_file_is_changed(1));
}

TEST_F(SfconstTest, SetPasteHandPlacesTheMarkByPosition) {
  // Welcome is at 1 and Other at 2, so before Other is 2 and after it is 3, the same place as
  // after the last child. Before the first child is 1.
  struct Case {
    std::string args;
    IconId map;
    int list, position;
  } cases[] = {
      {id(other) + ", #before", 0, ND_LIST_MAIN, 2},
      {id(other) + ", #after", 0, ND_LIST_MAIN, 3},
      {id(0) + ", #beforeFirstChild", 0, ND_LIST_MAIN, 1},
      {id(0) + ", #afterLastChild", 0, ND_LIST_MAIN, 3},
  };
  for (Case& c : cases) {
    // A row that begins with "0," stands for the map, and its real number is put in here.
    if (c.args.rfind("0,", 0) == 0) c.args.replace(0, 1, id(map));
    // The mark is cleared in each round, so a call that did nothing could not pass on the place
    // left by the row before.
    mark_set_place(MARK_PASTE, 0, 0, 0);
    EXPECT_EQ(result("SetPasteHand(" + c.args + ")"), "1:0");
    IconId at = 0;
    int list = 0;
    EXPECT_EQ(mark_get_place(MARK_PASTE, &at, &list), c.position) << c.args;
    EXPECT_EQ(at, map) << c.args;
    EXPECT_EQ(list, c.list) << c.args;
  }
  // A list flag other than 0 to 2, or another symbol, does nothing.
  EXPECT_EQ(result("SetPasteHand(" + id(map) + ", #afterLastChild, 3)"), "1:0");
  EXPECT_EQ(result("SetPasteHand(" + id(map) + ", #nowhere)"), "1:0");
  // The mark is still at 3, where the last row of the table put it.
  IconId at = 0;
  EXPECT_EQ(mark_get_place(MARK_PASTE, &at, nullptr), 3);
}

}  // namespace
