// The icon functions over a small flowline: the child lists a flag
// selects, walking up to the branch that holds a grandchild, types and
// titles, and IconID with EvalStatus.
#include <string>

#include "expr/evparse.h"
#include "expr_piece_util.h"
#include "store/ndgroup.h"
#include "store/title.h"

namespace {

using expr_test::ExprPieceTest;

// Builds a small tree of icons in the store and queries it through icon functions written as
// expression text. The root holds M and F; M holds X and Y, and Y holds C; F has Entry in its
// entry list and two icons both titled Page in its main list. Store ids go into the text as signed
// numbers and come back the same way, so expected values are built with the same conversion. The
// store is filled afresh for each test, and sibling order follows the order of the add calls.
struct IconFunctionTest : ExprPieceTest {
  IconId m = 0, x = 0, y = 0, c = 0, f = 0, e = 0, p1 = 0, p2 = 0;
  IconId add(IconId parent, int16_t type, const char* title, int list = ND_LIST_MAIN) {
    const IconId id = nd_create_icon(1, type, title, 0);
    // This is an EXPECT because an ASSERT returns without a value and can't be used in a function
    // that returns an id.
    EXPECT_NE(id, 0u);
    // Position 10000 lies past the end of these short lists, so the icon is appended; that is how
    // Y comes to follow X.
    nd_link_at(id, parent, list, 10000);
    return id;
  }
  void SetUp() override {
    ExprPieceTest::SetUp();
    ev_set_calc_context(1);
    m = add(nd_make_id(1, 1), ND_MAP, "M");
    x = add(m, ND_DISPLAY, "X -- first");
    y = add(m, ND_MAP, "Y");
    c = add(y, ND_CALC, "C");
    f = add(nd_make_id(1, 1), ND_FRAMEWORK, "F");
    e = add(f, ND_DISPLAY, "Entry", ND_LIST_ENTRY);
    p1 = add(f, ND_MAP, "Page", ND_LIST_MAIN);
    p2 = add(f, ND_MAP, "Page", ND_LIST_MAIN);
  }
  void TearDown() override {
    ev_set_calc_context(0);
    ExprPieceTest::TearDown();
  }
  std::string call(const std::string& name, std::initializer_list<uint32_t> args) {
    std::string text = name + "(";
    bool first = true;
    for (uint32_t a : args) {
      // The signed cast writes an id with its top bit set as a negative number, the form that id()
      // expects in the answer.
      text += (first ? "" : ", ") + std::to_string(static_cast<int32_t>(a));
      first = false;
    }
    return result(text + ")");
  }
  static std::string id(IconId icon) { return "1:" + std::to_string(static_cast<int32_t>(icon)); }
};

TEST_F(IconFunctionTest, TreeWalksFollowTheSelectedChildList) {
  struct Case {
    const char* name;
    std::initializer_list<uint32_t> args;
    std::string expected;
  };
  // The last argument picks the list: absent means the main list and 1 the entry list, so F counts
  // 2 and 1. ChildIDToNum climbs from the icon to the direct child of the given parent: C sits in
  // Y, the second child of M, so the answer is 2. Entry is not in F's main list and gives 0 there.
  // Child numbers start at 1, and 0 or a number past the end gives 0.
  const Case cases[] = {
      {"IconNumChildren", {f}, "1:2"},
      {"IconNumChildren", {f, 1}, "1:1"},
      {"IconNumChildren", {f, 2}, "1:0"},
      {"IconNumChildren", {f, 3}, "1:0"},
      {"IconFirstChild", {f, 1}, id(e)},
      {"IconLastChild", {f}, id(p2)},
      {"IconLastChild", {f, 2}, "1:0"},
      {"IconNext", {x}, id(y)},
      {"IconNext", {y}, "1:0"},
      {"IconPrev", {y}, id(x)},
      {"IconPrev", {x}, "1:0"},
      {"IconParent", {c}, id(y)},
      {"IconParent", {nd_make_id(1, 1)}, "1:0"},
      {"IconParent", {nd_make_id(1, 999)}, "1:0"},
      {"ChildIDToNum", {m, c}, "1:2"},
      {"ChildIDToNum", {m, x}, "1:1"},
      {"ChildIDToNum", {m, e}, "1:0"},
      {"ChildIDToNum", {f, e, 1}, "1:1"},
      {"ChildIDToNum", {f, e}, "1:0"},
      {"ChildNumToID", {m, 2}, id(y)},
      {"ChildNumToID", {m, 0}, "1:0"},
      {"ChildNumToID", {m, 3}, "1:0"},
      {"ChildNumToID", {f, 1, 1}, id(e)},
      {"IconType", {0}, "1:0"},
      {"IconType", {m}, "1:6"},
      {"IconType", {f}, "1:12"},
  };
  for (const Case& k : cases) EXPECT_EQ(call(k.name, k.args), k.expected) << k.name;
}

TEST_F(IconFunctionTest, TypesAndTitles) {
  EXPECT_EQ(call("IconTypeName", {8}), "0:Calc");
  EXPECT_EQ(call("IconTypeName", {15}), "0:Guide Object");
  EXPECT_EQ(call("IconTypeName", {16}), "0:");
  EXPECT_EQ(call("IconTypeName", {0}), "0:");
  EXPECT_EQ(call("IconTitle", {x}), "0:X -- first");
  // The short title ends where the "--" begins, and the space before it stays.
  EXPECT_EQ(call("IconTitleShort", {x}), "0:X ");
  EXPECT_EQ(call("IconTitle", {nd_make_id(1, 1)}), "0:") << "the root is a fixed icon";
  EXPECT_EQ(call("IconTitle", {0}), "0:");
}

TEST_F(IconFunctionTest, IconIdSetsEvalStatus) {
  struct Case {
    std::string arg;
    std::string expected;
    std::string status;
  };
  // A text is looked up as a title and a number as an icon number. Status 26 means several icons
  // share the title, 23 that nothing was found. The 999 case must stay last, because the message
  // checked after the loop is the one it leaves behind.
  const Case cases[] = {
      {"\"Y\"", id(y), "1:0"},
      {"\"Page\"", "1:0", "1:26"},
      {"\"Nobody\"", "1:0", "1:23"},
      {"\"\"", "1:0", "1:23"},
      {std::to_string(nd_id_number(c)), id(c), "1:0"},
      {"999", "1:0", "1:23"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(result("IconID(" + k.arg + ")"), k.expected) << k.arg;
    EXPECT_EQ(result("EvalStatus"), k.status) << k.arg;
  }
  EXPECT_EQ(result("EvalMessage"), "0:The icon '999' does not exist.");
  result("IconID(\"Page\")");
  EXPECT_EQ(result("EvalMessage"), "0:More than one icon is titled 'Page'.");
  // A successful look-up clears the message left by the failed one.
  result("IconID(\"Y\")");
  EXPECT_EQ(result("EvalMessage"), "0:");
}

}  // namespace
