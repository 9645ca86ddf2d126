// Variable references with "@" and an icon title, resolved in a real piece:
// the icon found, and titles that are missing, shared or reserved.
#include <string>

#include "expr/ev_scan.h"
#include "expr/ev_sfunc.h"
#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "store/test_icon_util.h"
#include "store/title.h"
#include "store/utils.h"

namespace {

// Every test starts from a new piece, and compile() turns an expression into code and back into
// text, seen from the Calc icon. The tests address Question by its number, 8, which depends on its
// being created second, so a further icon belongs after the existing ones.
struct TitleRefTest : icon_test::IconStoreTest {
  IconId context = 0;
  void SetUp() override {
    IconStoreTest::SetUp();
    str_init_text("E");
    // Success is 0 for sd_init() and create() but 1 for the three table initialisers.
    ASSERT_EQ(sd_init(), 0);
    ASSERT_EQ(list_tables_init(), 1);
    ASSERT_EQ(sysfunc_table_init(), 1);
    ASSERT_EQ(sysvar_table_init(), 1);
    ASSERT_EQ(create(1, "refs.q5"), 0);
    context = nd_create_icon(1, ND_CALC, "Calc", 0);
    nd_create_icon(1, ND_INTERACTION, "Question", 0);
    nd_create_icon(1, ND_DISPLAY, "Twin", 0);
    nd_create_icon(1, ND_DISPLAY, "twin", 0);
    nd_create_icon(1, ND_DISPLAY, "Untitled", 0);
  }
  // Releases the tables in the reverse of the order in which SetUp made them, and the store last.
  void TearDown() override {
    sysvar_table_free();
    sysfunc_table_free();
    list_tables_free();
    sd_shutdown();
    IconStoreTest::TearDown();
  }
  // The string in code is regenerated from the compiled code, not copied from the source, and
  // stays untouched when no code handle comes back. Both handles belong to this method, which
  // frees them.
  int compile(const char* text, int* position = nullptr, int* length = nullptr, std::string* code = nullptr) {
    win::HGLOBAL h = nullptr;
    int p = 0, l = 0;
    const int e = ev_compile(context, text, &h, nullptr, 0, '.', ',', 0, &p, &l);
    if (position) *position = p;
    if (length) *length = l;
    if (h) {
      win::HGLOBAL t = ev_code_to_text(context, h);
      if (code) *code = static_cast<const char*>(mem_deref(t));
      mem_free(t);
      mem_free(h);
    }
    return e;
  }
};

TEST_F(TitleRefTest, TitlesNameOneIcon) {
  std::string text;
  ASSERT_EQ(compile("Tries@\"question\" + 1", nullptr, nullptr, &text), 0);
  EXPECT_EQ(text, "Tries@\"Question\" + 1");  // shown with the icon's own title
  VariableRef ref{};
  ASSERT_EQ(ev_resolve_variable(context, "Tries", "Question", true, &ref), 0);
  EXPECT_EQ(ref.icon, 8);
  EXPECT_EQ(ref.qualifier, 0);
  struct Case {
    const char* text;
    int error, position, length;
  };
  // Positions count from 0 and lengths include the quotes: in Tries@"Nobody" the title starts at 6
  // and is 6 + 2 = 8 long. The Pi row marks the variable name instead, at 0 with length 2, because
  // there the variable refuses the "@".
  const Case cases[] = {
      {"Tries@\"Nobody\"", EXPR_NO_SUCH_ICON, 6, 8},      {"Tries@\"Twin\"", EXPR_SEVERAL_ICONS, 6, 6},
      {"Tries@\"untitled\"", EXPR_RESERVED_TITLE, 6, 10}, {"Tries@\"\"", EXPR_RESERVED_TITLE, 6, 2},
      {"Pi@\"Question\"", EXPR_NO_AT_FOR_VARIABLE, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int position = -1, length = -1;
    EXPECT_EQ(compile(c.text, &position, &length), c.error);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(length, c.length);
  }
  uint16_t number = 0;
  EXPECT_EQ(ev_resolve_icon_title(1, "QUESTION", &number), 0);
  EXPECT_EQ(number, 8);
}

// The code refers to the icon and not to its title, so the same handle gives a different text
// after a rename and again after the icon is deleted.
TEST_F(TitleRefTest, RenamedAndDeletedIconsShowInTheText) {
  win::HGLOBAL h = nullptr;
  int p = 0, l = 0;
  ASSERT_EQ(ev_compile(context, "Tries@\"Question\"", &h, nullptr, 0, '.', ',', 0, &p, &l), 0);
  ASSERT_TRUE(nd_set_title(nd_make_id(1, 8), "Renamed \"one\""));
  win::HGLOBAL t = ev_code_to_text(context, h);
  // Quotes inside a title come out with a backslash before them, so that the text remains one
  // string literal.
  EXPECT_STREQ(static_cast<const char*>(mem_deref(t)), "Tries@\"Renamed \\\"one\\\"\"");
  mem_free(t);
  nd_free_icon(nd_make_id(1, 8));
  t = ev_code_to_text(context, h);
  EXPECT_STREQ(static_cast<const char*>(mem_deref(t)), "Tries@\"DeletedIcon\"");
  mem_free(t);
  mem_free(h);
}

TEST_F(TitleRefTest, ConditionalResponsesAreTitledByTheirCondition) {
  // The condition below names this variable, so it is created before the rename compiles the
  // title.
  ut_create_variable(nd_make_id(1, 0), "answer", nullptr, nullptr);
  const IconId interaction = nd_make_id(1, 8);
  IconId response = nd_create_icon(1, ND_MAP, "", 0);
  nd_link_at(response, interaction, 2, 1);
  ASSERT_TRUE(nd_set_subtype(response, 8));
  EXPECT_EQ(title_rename_icon(response, "answer > 3 & < 10"), 0);
  EXPECT_GT(nd_get_len(response, 1011), 0);
  char shown[ND_TITLE_MAX];
  title_get(response, shown, sizeof shown);
  EXPECT_STREQ(shown, "answer > 3 & < 10");
  // A condition that does not compile is refused with the compiler's error
  // and the old one stays.
  EXPECT_EQ(title_rename_icon(response, "answer >"), EXPR_OPERAND_MISSING);
  title_get(response, shown, sizeof shown);
  EXPECT_STREQ(shown, "answer > 3 & < 10");
}

}  // namespace
