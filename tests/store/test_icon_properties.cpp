// The icon property table: every entry's kind, category and flags from the
// data file, the scripting names found by symbol, and option words turned
// into option numbers and back.
#include <gtest/gtest.h>

#include "frame/str.h"
#include "frame/symdict.h"
#include "store/iconprop.h"

namespace {

struct IconPropertiesTest : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(sd_init(), 0);
    ASSERT_EQ(register_icon_properties(), 1);
  }
  void TearDown() override {
    iprop_release();
    sd_shutdown();
  }
};

TEST_F(IconPropertiesTest, EntriesCarryTheirKindCategoryFlagsAndTexts) {
  struct Case {
    int index;
    uint8_t category, kind, flags;
    const char* name;
  };
  const Case cases[] = {
      {0, IPROP_SCREEN, IPROP_SWITCH, IPROP_IN_DIALOG, "Update Variables"},
      {6, IPROP_TIMING, IPROP_CHOICE, IPROP_IN_DIALOG, "Concurrency"},
      {13, IPROP_INTERACTION, IPROP_CHOICE, IPROP_IN_DIALOG | IPROP_SCRIPTED, "Erase When"},
      {21, IPROP_TRANSITIONS, IPROP_TRANSITION, IPROP_IN_DIALOG | IPROP_SCRIPTED, "Page Transition"},
      {44, IPROP_MISCELLANEOUS, IPROP_CALCULATION, IPROP_IN_DIALOG, "Calc"},
      {55, IPROP_TRANSITIONS, IPROP_AFFECTED_AREA, IPROP_IN_DIALOG, "Affected Area"},
      {62, IPROP_INTERACTION, IPROP_EXPRESSION, IPROP_SCRIPTED, "Hot Object"},
      {66, IPROP_LAYOUT, IPROP_LIST, IPROP_SCRIPTED, ""},
  };
  for (const Case& c : cases) {
    const IconPropertyEntry* e = iprop_entry(c.index);
    ASSERT_TRUE(e) << c.index;
    EXPECT_EQ(e->category, c.category) << c.index;
    EXPECT_EQ(e->kind, c.kind) << c.index;
    EXPECT_EQ(e->flags, c.flags) << c.index;
    char name[64] = {};
    str_load_resource(name, sizeof name, IPROP_NAME_TEXTS, c.index);
    EXPECT_STREQ(name, c.name) << c.index;
    EXPECT_EQ(e->dialog_state[1], c.kind == IPROP_CALCULATION ? 2 : 0);
    // No accessors are installed: both answer 0.
    PropValue v{1, 0};
    EXPECT_FALSE(e->getter(0, &v));
    EXPECT_FALSE(e->setter(0, &v));
  }
  EXPECT_FALSE(iprop_entry(67));
  char options[128] = {};
  str_load_resource(options, sizeof options, IPROP_LABEL_TEXTS, 37);
  EXPECT_STREQ(options, "0Never|3On Screen|2On Path|2In Area|1Anywhere");
  char all[16] = {};
  str_load_resource(all, sizeof all, IPROP_CATEGORY_TEXTS, 7);
  EXPECT_STREQ(all, "All");
}

TEST_F(IconPropertiesTest, ScriptingNamesAndOptionWordsBySymbol) {
  IconPropertyEntry e{};
  int index = -1;
  ASSERT_TRUE(iprop_find_by_symbol(symdict_find("qnEraseWhen"), &e, &index));
  EXPECT_EQ(index, 13);
  EXPECT_EQ(e.kind, IPROP_CHOICE);
  EXPECT_FALSE(iprop_find_by_symbol(symdict_intern("Layer", 0), &e, &index)) << "only scripted entries";
  EXPECT_FALSE(iprop_find_by_symbol(0, &e, &index));

  int option = -1;
  // The dictionary keeps the first spelling, so other letter case matches.
  EXPECT_TRUE(iprop_symbol_to_option(13, symdict_intern("DONTERASE", 0), &option));
  EXPECT_EQ(option, 3);
  EXPECT_TRUE(iprop_symbol_to_option(13, symdict_intern("upon", 0), &option));
  EXPECT_EQ(option, 2) << "a word matched by its beginning";
  EXPECT_FALSE(iprop_symbol_to_option(13, symdict_intern("sideways", 0), &option));
  uint32_t symbol = 0;
  ASSERT_TRUE(iprop_option_to_symbol(66, 1, &symbol));
  char name[32] = {};
  symdict_name(symbol, name, sizeof name);
  EXPECT_STREQ(name, "curved");
  EXPECT_FALSE(iprop_option_to_symbol(67, 1, &symbol));
  EXPECT_FALSE(iprop_symbol_to_option(-1, symbol, &option));
}

}  // namespace
