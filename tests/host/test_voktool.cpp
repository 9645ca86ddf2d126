// The tool list: one entry per display name in any letter case, kept in
// symbol order, registrations held while listed, and enabling that never
// makes a tool whose registration says it is always enabled.
#include <gtest/gtest.h>

#include "frame/str.h"
#include "frame/symdict.h"
#include "host/voktool.h"
#include "host/xtoolreg.h"

namespace {

struct ToolListTest : ::testing::Test {
  VokAllocator* a = vok_allocator_new(0, 0, nullptr, 0);
  RegKeyTable* keys = regkey_table_new();
  std::vector<RegDictionary*> made;
  void SetUp() override {
    str_init_text("E");
    sd_shutdown();
    ASSERT_EQ(sd_init(), 0);
  }
  void TearDown() override {
    tool_list_free();
    for (RegDictionary* d : made) reg_dict_release(d);
    regkey_table_free(keys);
    vok_allocator_release(a);
    sd_shutdown();
  }
  RegDictionary* registration(const char* name, int32_t always = 0) {
    RegDictionary* d = reg_dict_new(a, keys, 4);
    if (name) reg_dict_put(d, REG_TEXT, name, 0, "displayNameString");
    if (always) reg_dict_put(d, REG_INT32, &always, 4, "alwaysEnabled");
    made.push_back(d);
    return d;
  }
};

TEST_F(ToolListTest, NamesInAnyCaseGiveOneEntryInSymbolOrder) {
  symdict_intern("Zeta", 0);  // an earlier symbol than "Alpha"
  RegDictionary* zeta = registration("Zeta");
  RegDictionary* alpha = registration("Alpha");
  RegDictionary* upper = registration("ZETA");
  ASSERT_EQ(tool_list_add(alpha, nullptr, 0), VOK_OK);
  ASSERT_EQ(tool_list_add(zeta, nullptr, 0), VOK_OK);
  EXPECT_EQ(tool_list_add(upper, nullptr, 0), VOK_OK);
  ASSERT_EQ(tool_list_count(), 2);
  const ToolRecord* first = nullptr;
  const ToolRecord* second = nullptr;
  ASSERT_TRUE(tool_list_get(1, &first));
  ASSERT_TRUE(tool_list_get(2, &second));
  EXPECT_EQ(first->registration, zeta) << "by symbol number, not the alphabet";
  EXPECT_EQ(second->registration, alpha);
  EXPECT_FALSE(tool_list_get(3, &first));
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(zeta->refs, 2u);
  EXPECT_EQ(upper->refs, 1u) << "the duplicate is not held";
  tool_list_free();
  EXPECT_EQ(zeta->refs, 1u);
  EXPECT_EQ(alpha->refs, 1u);
}

TEST_F(ToolListTest, ANamelessRegistrationIsNoTool) {
  EXPECT_NE(tool_list_add(registration(nullptr), nullptr, 0), VOK_OK);
  EXPECT_EQ(tool_list_count(), 0);
}

TEST_F(ToolListTest, AlwaysEnabledToolsAreNotMadeToAnswer) {
  ASSERT_EQ(tool_list_add(registration("Always", 3), nullptr, 0), VOK_OK);
  ASSERT_EQ(tool_list_add(registration("Asked"), nullptr, 0), VOK_OK);
  tool_list_set_command(1, 4000);
  tool_list_set_command(2, 4001);
  // No registry is running: a tool that had to be made cannot be.
  EXPECT_EQ(tool_is_enabled(4000), 3);
  EXPECT_EQ(tool_item_enabled(4000), 1);
  EXPECT_EQ(tool_is_enabled(4001), 0);
  EXPECT_EQ(tool_item_enabled(4001), 0);
  EXPECT_FALSE(tool_run(4001));
  EXPECT_EQ(tool_item_enabled(4002), -1) << "no tool's command";
  EXPECT_EQ(tool_item_enabled(0), -1);
}

}  // namespace
