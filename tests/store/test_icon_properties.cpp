// The icon property table: every entry's kind, category and flags from the
// data file, the scripting names found by symbol, and option words turned
// into option numbers and back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/curve.h"
#include "display/pigchange.h"
#include "display/pigexec.h"
#include "expr/ev_extrn.h"
#include "expr/ev_sfunc.h"
#include "expr/evxvert.h"
#include "expr/list.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "store/ans.h"
#include "store/backref.h"
#include "store/iconprop.h"
#include "store/ndgroup.h"
#include "store/ref.h"
#include "test_icon_util.h"
#include "text/edpack.h"
#include "win/kernel_testing.h"
#include "win/user.h"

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
    // No icon, no value.
    PropValue v{1, 0};
    EXPECT_FALSE(e->getter(0, &v));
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

namespace {

using namespace icon_test;

// Switches and choices set through the table on icons of a piece.
struct PropertySettersTest : IconStoreTest {
  void SetUp() override {
    IconStoreTest::SetUp();
    ASSERT_EQ(sd_init(), 0);
    ASSERT_EQ(register_icon_properties(), 1);
    ASSERT_EQ(create(1, "a.q5"), 0);
  }
  void TearDown() override {
    iprop_release();
    sd_shutdown();
    IconStoreTest::TearDown();
  }
  static bool set(int index, IconId icon, uint32_t value) {
    PropValue v{value, 0};
    return iprop_entry(index)->setter(icon, &v);
  }
  IconId attach(IconId parent, int16_t type = ND_MAP) {
    IconId i = nd_create_icon(1, type, "x", 0);
    nd_link_icon(i, parent, ND_LIST_MAIN);
    return i;
  }
};

TEST_F(PropertySettersTest, EachSetterAppliesOnlyWhereThePropertyIsKept) {
  const IconId root = nd_make_id(1, 1);
  const IconId display = attach(root, ND_DISPLAY), movie = attach(root, ND_MOVIE),
               sprite = attach(root, ND_SPRITE);
  const IconId wait = attach(root, ND_WAIT), decision = attach(root, ND_DECISION),
               calc = attach(root, ND_CALC);
  const IconId inter = attach(root, ND_INTERACTION);
  const IconId response = attach(inter);
  ans_reset_response_attrs(response, 0);
  ans_set_type(response, ANS_HOT_SPOT);
  const IconId path = attach(decision);
  ans_reset_response_attrs(path, 0);

  // Switches: 1 for a value above 0; other icon types are refused.
  EXPECT_TRUE(set(0, display, 5));
  EXPECT_EQ(nd_get_attr(display, nd_attr_key(2, 3, 5, 0x20)), 1);
  EXPECT_FALSE(set(0, calc, 1));
  EXPECT_TRUE(set(50, wait, 1));
  EXPECT_FALSE(set(50, display, 1));
  // Show Countdown without a time limit stores 0 whatever the value.
  EXPECT_TRUE(set(52, wait, 1));
  EXPECT_EQ(nd_get_attr(wait, nd_attr_key(2, 0, 4, 0x10)), 0);
  ASSERT_EQ(nd_put_block(wait, 1007, "t", 1), 0);
  EXPECT_TRUE(set(52, wait, 1));
  EXPECT_EQ(nd_get_attr(wait, nd_attr_key(2, 0, 4, 0x10)), 1);

  // Positioning option 0 stores 5; In Area gives code 4.
  EXPECT_TRUE(set(26, display, 0));
  EXPECT_EQ(nd_get_attr(display, 5), 5);
  EXPECT_TRUE(set(26, display, 3));
  EXPECT_EQ(nd_get_attr(display, 5), 4);
  // Mode: Alpha refused on a movie, stored as 7 on a sprite.
  EXPECT_FALSE(set(20, movie, 5));
  EXPECT_TRUE(set(20, movie, 0));
  EXPECT_EQ(nd_get_attr(movie, nd_attr_key(2, 5, 5, 0xE0)), 3);
  EXPECT_TRUE(set(20, sprite, 5));
  EXPECT_EQ(nd_get_attr(sprite, nd_attr_key(2, 7, 4, 0x70)), 7);

  // Branching Return needs a perpetual response; Perpetual off resets it.
  EXPECT_FALSE(set(11, response, 3));
  EXPECT_TRUE(set(15, response, 1));
  EXPECT_TRUE(set(11, response, 3));
  EXPECT_EQ(nd_get_attr(response, ANS_BRANCHING), 3);
  EXPECT_TRUE(set(15, response, 0));
  EXPECT_EQ(nd_get_attr(response, ANS_BRANCHING), 0);
  // The decision icon's own branching, and an option the list lacks.
  EXPECT_TRUE(set(40, decision, 3));
  EXPECT_EQ(nd_get_attr(decision, nd_attr_key(2, 0, 3, 0x18)), 3);
  EXPECT_FALSE(set(39, decision, 1)) << "Repeat has no option 1";
  EXPECT_FALSE(set(41, decision, 1)) << "Reset Paths needs branching 0 or 1";

  // Erase When: an interaction takes only 1 to 3; the getter reads it back.
  EXPECT_FALSE(set(13, inter, 0));
  EXPECT_TRUE(set(13, inter, 2));
  PropValue got{};
  ASSERT_TRUE(iprop_entry(13)->getter(inter, &got));
  EXPECT_EQ(got.value, 2u);
  EXPECT_FALSE(iprop_entry(13)->getter(calc, &got));
  // Match on a hot spot: double click and cursor in area are exclusive.
  EXPECT_TRUE(set(47, response, 2));
  EXPECT_EQ(nd_get_attr(response, ans_bits(11, 5, 5)), 1);
  EXPECT_EQ(nd_get_attr(response, ans_bits(11, 7, 7)), 0);
  EXPECT_TRUE(set(38, path, 1));
  EXPECT_EQ(nd_get_attr(path, ANS_PATH_PAUSE), 1);
  EXPECT_FALSE(set(38, response, 1));
}

TEST_F(PropertySettersTest, CursorAndButtonOfResponses) {
  const IconId inter = attach(nd_make_id(1, 1), ND_INTERACTION);
  const IconId button = attach(inter);
  ans_reset_response_attrs(button, 0);  // a button response
  auto pair = [](int32_t a, int32_t b) {
    win::HGLOBAL h = mem_alloc(8, MEM_MOVABLE_ZERO);
    le_put32(static_cast<uint8_t*>(mem_deref(h)), static_cast<uint32_t>(a));
    le_put32(static_cast<uint8_t*>(mem_deref(h)) + 4, static_cast<uint32_t>(b));
    return h;
  };
  win::HGLOBAL standard = pair(0, 3), custom = pair(1, 7);
  EXPECT_TRUE(set(8, button, standard.v));
  EXPECT_EQ(nd_get_attr(button, ANS_CURSOR), 3);
  EXPECT_FALSE(set(8, button, custom.v)) << "custom cursors need the display to count their uses";
  iprop_hooks().change_cursor = [](IconId, int, int c, int32_t cursor, int* number) {
    *number = c ? cursor + 50 : cursor;
    return true;
  };
  EXPECT_TRUE(set(8, button, custom.v));
  EXPECT_EQ(nd_get_attr(button, ANS_CURSOR), 57);
  // The button number, and the button's size for the area.
  iprop_hooks().change_button = [](IconId, int, int32_t, int* w, int* h) {
    *w = 80;
    *h = 24;
    return true;
  };
  const NdRect area{10, 20, 11, 21};
  nd_set_response_rect(button, &area);
  EXPECT_TRUE(set(10, button, standard.v));  // its first i32: button 0
  win::HGLOBAL nine = pair(9, 0);
  EXPECT_TRUE(set(10, button, nine.v));
  EXPECT_EQ(nd_get_attr(button, ANS_BUTTON), 9);
  NdRect got{};
  ASSERT_TRUE(nd_get_response_rect(button, &got));
  EXPECT_EQ(got.right - got.left, 80);
  EXPECT_EQ(got.bottom - got.top, 24);
  EXPECT_FALSE(set(10, inter, nine.v));
  iprop_hooks() = IpropHooks{};
  for (win::HGLOBAL h : {standard, custom, nine}) mem_free(h);
}

}  // namespace

namespace {

int g_status = -1;
std::string g_message;

// Expressions compiled by the expression language through its hooks.
struct ExpressionSettersTest : PropertySettersTest {
  void SetUp() override {
    PropertySettersTest::SetUp();
    ASSERT_EQ(sysfunc_table_init(), 1);
    ev_install_store_hooks();
    iprop_hooks().report = [](int status, const char* message) {
      g_status = status;
      g_message = message;
    };
  }
  void TearDown() override {
    iprop_hooks() = IpropHooks{};
    ref_hooks() = RefHooks{};
    sysfunc_table_free();
    PropertySettersTest::TearDown();
  }
  static bool set_text(int index, IconId icon, const char* text) {
    win::HGLOBAL h = mem_new_copy(text, static_cast<uint32_t>(std::strlen(text) + 1));
    const bool ok = set(index, icon, h.v);
    mem_free(h);
    return ok;
  }
};

TEST_F(ExpressionSettersTest, ExpressionsLandUnderTheTagOfTheIconsType) {
  const IconId root = nd_make_id(1, 1);
  const IconId motion = attach(root, ND_MOTION), display = attach(root, ND_DISPLAY);
  EXPECT_TRUE(set_text(3, motion, "3 + 4"));
  EXPECT_GT(nd_get_len(motion, 1013), 0) << "Layer of a motion icon";
  EXPECT_TRUE(set_text(3, display, "2"));
  EXPECT_GT(nd_get_len(display, 1044), 0) << "Layer of a display icon";
  EXPECT_EQ(g_status, 0);
  win::HGLOBAL back = iprop_get_expression_text(motion, 1013);
  ASSERT_TRUE(back);
  EXPECT_NE(std::strstr(static_cast<const char*>(mem_deref(back)), "3"), nullptr);
  mem_free(back);

  // Position rules: Initial Y of a display On Path is kept, Destination Y
  // of a motion with that code is refused; In Area allows Base Y.
  nd_set_attr(display, 5, 2);
  EXPECT_TRUE(set_text(30, display, "10"));
  nd_set_attr(motion, 5, 2);
  EXPECT_FALSE(set_text(34, motion, "10"));
  nd_set_attr(display, 5, 4);
  EXPECT_TRUE(set_text(28, display, "5"));

  // A syntax error leaves the old code, EvalStatus 8006 and a message.
  const IconId inter = attach(root, ND_INTERACTION);
  const IconId response = attach(inter);
  ans_reset_response_attrs(response, 0);
  ASSERT_TRUE(set_text(12, response, "1 = 1"));
  const uint16_t before = nd_get_len(response, 1008);
  EXPECT_FALSE(set_text(12, response, "(1 +"));
  EXPECT_EQ(g_status, 8006);
  EXPECT_FALSE(g_message.empty());
  EXPECT_EQ(nd_get_len(response, 1008), before);

  // Location X of a button response moves its area.
  ans_set_type(response, ANS_BUTTON_RESPONSE);
  const NdRect area{10, 10, 50, 30};
  nd_set_response_rect(response, &area);
  ASSERT_TRUE(set_text(35, response, "100"));
  NdRect got{};
  ASSERT_TRUE(nd_get_response_rect(response, &got));
  EXPECT_EQ(got.left, 100);
  EXPECT_EQ(got.right, 140) << "the width is kept";
}

TEST_F(ExpressionSettersTest, CalculationsAndObjectsByIconId) {
  const IconId root = nd_make_id(1, 1);
  const IconId calc = attach(root, ND_CALC), shown = attach(root, ND_DISPLAY),
               motion = attach(root, ND_MOTION);
  auto calc_text = [&] {
    win::HGLOBAL h = iprop_get_expression_text(calc, 1001);
    std::string t = h ? static_cast<const char*>(mem_deref(h)) : "";
    if (h) mem_free(h);
    return t;
  };
  auto set_calc = [&](const char* text, int mode) {
    win::HGLOBAL h = text ? mem_new_copy(text, static_cast<uint32_t>(std::strlen(text) + 1)) : nullptr;
    PropValue v{h ? h.v : 0u, mode};
    const bool ok = iprop_entry(44)->setter(calc, &v);
    if (h) mem_free(h);
    return ok;
  };
  // Insert without a calculation stores the new text alone; append joins
  // with a carriage return; replace with no text removes it.
  ASSERT_TRUE(set_calc("ABS(-1)", 1)) << g_status << " " << g_message;
  EXPECT_EQ(nd_get_attr(calc, 1), 1) << "the icon has an attached calculation";
  const std::string first = calc_text();
  ASSERT_TRUE(set_calc("INT(2.5)", 3));
  const std::string joined = calc_text();
  EXPECT_EQ(joined.rfind(first, 0), 0u) << joined;
  ASSERT_GT(joined.size(), first.size());
  EXPECT_EQ(joined[first.size()], '\r') << "a line break between the two";
  EXPECT_EQ(joined.substr(joined.size() - 8), "INT(2.5)");
  EXPECT_FALSE(set_calc(nullptr, 1));
  ASSERT_TRUE(set_calc(nullptr, 2));
  EXPECT_EQ(nd_get_len(calc, 1001), 0);
  EXPECT_EQ(nd_get_attr(calc, 1), 0);

  // The motion object by IconId, read back as that IconId; the shown icon
  // gets a back-pointer from the motion icon.
  const std::string id = std::to_string(shown);
  ASSERT_TRUE(set_text(63, motion, id.c_str()));
  PropValue got{};
  ASSERT_TRUE(iprop_entry(63)->getter(motion, &got));
  win::HGLOBAL h{got.value};
  EXPECT_EQ(std::string(static_cast<const char*>(mem_deref(h))), id);
  mem_free(h);
  RefRecord k;
  ref_key_init(&k, REF_ICON, shown);
  EXPECT_EQ(bk_count_referrers(&k), 1);
  // Not an icon, an icon that draws nothing, or the wrong icon type.
  EXPECT_FALSE(set_text(63, motion, "12345678"));
  EXPECT_FALSE(set_text(63, motion, std::to_string(calc).c_str()));
  EXPECT_FALSE(set_text(62, motion, id.c_str()));

  // A target object that was not movable becomes movable.
  const IconId inter = attach(root, ND_INTERACTION);
  const IconId target = attach(inter);
  ans_reset_response_attrs(target, 0);
  ans_set_type(target, ANS_TARGET_AREA);
  ASSERT_TRUE(set_text(64, target, id.c_str()));
  EXPECT_EQ(nd_get_attr(shown, nd_attr_key(2, 3, 6, 0xC0)), 1);
  EXPECT_EQ(bk_count_referrers(&k), 2);
}

// An expression whose back-pointers cannot be written for want of memory
// leaves the icon with its old code, and its referents knowing only that.
TEST_F(ExpressionSettersTest, AnExpressionThatCannotBeReferencedKeepsTheOldOne) {
  const IconId root = nd_make_id(1, 1);
  const IconId motion = attach(root, ND_MOTION), first = attach(root, ND_DISPLAY),
               second = attach(root, ND_DISPLAY);
  RefRecord to_first, to_second;
  ref_key_init(&to_first, REF_ICON, first);
  ref_key_init(&to_second, REF_ICON, second);
  const std::string first_id = std::to_string(first), second_id = std::to_string(second);
  bool failed_once = false;
  for (uint64_t budget = 0; budget < 400000; budget += 8) {
    ASSERT_TRUE(set_text(63, motion, first_id.c_str()));
    win::test::set_available_memory(budget);
    const bool ok = set_text(63, motion, second_id.c_str());
    win::test::clear_available_memory();
    PropValue got{};
    ASSERT_TRUE(iprop_entry(63)->getter(motion, &got));
    win::HGLOBAL h{got.value};
    const std::string text = static_cast<const char*>(mem_deref(h));
    mem_free(h);
    if (ok) {
      EXPECT_EQ(text, second_id) << budget;
      EXPECT_EQ(bk_count_referrers(&to_second), 1) << budget;
      EXPECT_EQ(bk_count_referrers(&to_first), 0) << budget;
      break;
    }
    failed_once = true;
    EXPECT_EQ(text, first_id) << budget << " status " << g_status;
    EXPECT_EQ(bk_count_referrers(&to_first), 1) << budget;
    EXPECT_EQ(bk_count_referrers(&to_second), 0) << budget;
  }
  EXPECT_TRUE(failed_once);

  EXPECT_TRUE(failed_once);
}

// Transitions: built-in ones from a stand-in of the transition module.
TEST_F(ExpressionSettersTest, TransitionsTheirDefaultsAndPlugIns) {
  iprop_hooks().builtin_caps = [](int number, int32_t* area, int32_t* chunk, int32_t* duration) -> uint8_t {
    *area = 1;
    *chunk = number == 3 ? 200 : 8;
    *duration = 1500;
    return 0xC0 | 0x0C | 2;
  };
  iprop_hooks().builtin_name = [](IconId, int number, char* buffer, int size) {
    std::snprintf(buffer, static_cast<size_t>(size), "Built-in %d", number);
    return true;
  };
  const IconId root = nd_make_id(1, 1);
  const IconId display = attach(root, ND_DISPLAY);
  auto set_transition = [&](int index, IconId icon, int number, const char* symbol, const char* name) {
    win::HGLOBAL h = mem_alloc(sizeof(TransitionValue), MEM_MOVABLE_ZERO);
    auto* t = static_cast<TransitionValue*>(mem_deref(h));
    t->number = number;
    std::strcpy(t->symbol, symbol);
    std::strcpy(t->name, name);
    PropValue v{h.v, 0};
    const bool ok = iprop_entry(index)->setter(icon, &v);
    mem_free(h);
    return ok;
  };
  auto text_of = [&](IconId icon, int16_t tag) {
    win::HGLOBAL h = iprop_get_expression_text(icon, tag);
    std::string t = h ? static_cast<const char*>(mem_deref(h)) : "";
    if (h) mem_free(h);
    return t;
  };
  // A first transition writes the defaults; another one leaves them.
  ASSERT_TRUE(set_transition(23, display, 5, "", ""));
  EXPECT_EQ(text_of(display, 1047), "1.50");
  EXPECT_EQ(text_of(display, 1048), "8");
  ASSERT_TRUE(set_transition(23, display, 3, "", ""));
  EXPECT_EQ(text_of(display, 1048), "8");
  PropValue got{};
  ASSERT_TRUE(iprop_entry(23)->getter(display, &got));
  {
    win::HGLOBAL h{got.value};
    const auto* t = static_cast<const TransitionValue*>(mem_deref(h));
    EXPECT_EQ(t->number, 3);
    EXPECT_STREQ(t->name, "Built-in 3");
    EXPECT_STREQ(t->category, "[internal]");
    mem_free(h);
  }
  EXPECT_FALSE(iprop_entry(21)->setter(display, &got)) << "a page transition is a framework's";

  // A plug-in transition whose plug-in is missing does not read back, but
  // its tags stay.
  ASSERT_TRUE(set_transition(23, display, 300, "fx", "Fancy"));
  EXPECT_EQ(nd_get_attr(display, nd_attr_key(4, 2, 0, 1)) & 0xFF, 255);
  got = PropValue{};
  EXPECT_FALSE(iprop_entry(23)->getter(display, &got));
  char symbol[40] = {};
  nd_get_str(display, 64, symbol, sizeof symbol);
  EXPECT_STREQ(symbol, "fx");
  // A name field without its NUL is cut at the field's end.
  {
    win::HGLOBAL h = mem_alloc(sizeof(TransitionValue), MEM_MOVABLE_ZERO);
    auto* t = static_cast<TransitionValue*>(mem_deref(h));
    t->number = 255;
    std::strcpy(t->symbol, "fx");
    std::memset(t->name, 'n', sizeof t->name);
    PropValue v{h.v, 0};
    EXPECT_TRUE(iprop_entry(23)->setter(display, &v));
    mem_free(h);
    char name[64] = {};
    nd_get_str(display, 63, name, sizeof name);
    EXPECT_EQ(std::string(name), std::string(31, 'n'));
  }

  // Affected area of an interaction with the use-default flag answers 1;
  // a duration without a transition that takes one is refused.
  const IconId inter = attach(root, ND_INTERACTION);
  PropValue use_default{0, 1};
  EXPECT_TRUE(iprop_entry(55)->setter(inter, &use_default));
  win::HGLOBAL t = mem_new_copy("2", 2);
  PropValue time{t.v, 0};
  EXPECT_FALSE(iprop_entry(24)->setter(inter, &time));
  mem_free(t);
}

}  // namespace

namespace {

// Motion paths as scripts read and write them: lists of points and symbols.
struct PathPropertiesTest : ExpressionSettersTest {
  IconId display = 0;
  void SetUp() override {
    ExpressionSettersTest::SetUp();
    ASSERT_EQ(list_tables_init(), 1);
    display = attach(nd_make_id(1, 1), ND_DISPLAY);
    nd_set_attr(display, 5, 2);  // On Path
  }
  void TearDown() override {
    iprop_list_hooks() = IpropListHooks{};
    list_tables_free();
    ExpressionSettersTest::TearDown();
  }
  static uint32_t word(int option) {
    uint32_t s = 0;
    EXPECT_TRUE(iprop_option_to_symbol(66, option, &s));
    return s;
  }
  // A list of points (x, y) or, with `symbols`, of the option words.
  static ExprValue make(const std::vector<std::pair<int, int>>& points) {
    ExprValue list;
    ev_init_value(&list);
    EXPECT_TRUE(list_new_object(VK_LIST, 0, &list));
    for (auto [x, y] : points) {
      ExprValue e;
      ev_init_value(&e);
      ListObjectBase* p = list_new_object(VK_POINT, 0, &e);
      const int32_t xy[2] = {x, y};
      static_cast<FixedList*>(p)->SetAll(xy);
      list_append(&list, &e);
      ev_free_value(&e);
    }
    return list;
  }
  static ExprValue make_words(const std::vector<int>& options) {
    ExprValue list;
    ev_init_value(&list);
    EXPECT_TRUE(list_new_object(VK_LIST, 0, &list));
    for (int o : options) {
      ExprValue e;
      ev_set_symbol(static_cast<int32_t>(word(o)), &e);
      list_append(&list, &e);
    }
    return list;
  }
  bool put(int index, IconId icon, ExprValue* value) {
    PropValue v{0, 0, value};
    return iprop_entry(index)->setter(icon, &v);
  }
  std::string get(int index, IconId icon) {
    ExprValue out;
    ev_init_value(&out);
    PropValue v{0, 0, &out};
    if (!iprop_entry(index)->getter(icon, &v)) return "refused";
    win::HGLOBAL h = list_to_text(&out, 1, 0, 0, ',');
    std::string t = h ? static_cast<const char*>(mem_deref(h)) : "";
    mem_free(h);
    ev_free_value(&out);
    return t;
  }
};

TEST_F(PathPropertiesTest, PointsAreClampedToTheScreenAndReadBack) {
  EXPECT_EQ(get(65, display), "[]") << "no stored path";
  const int height = win::GetSystemMetrics(win::SM_CYSCREEN);
  ExprValue points = make({{-5, 20}, {30, height + 50}, {33, 24}});
  ASSERT_TRUE(put(65, display, &points));
  ev_free_value(&points);
  EXPECT_EQ(get(65, display), "[point(0, 20), point(30, " + std::to_string(height) + "), point(33, 24)]");
  EXPECT_EQ(get(66, display), "[#straight, #straight, #straight]");
  // Segments without curve points are straight, with their plain lengths.
  uint8_t stored[96] = {};
  ASSERT_EQ(nd_get_block(display, 15, stored, sizeof stored), 96);
  EXPECT_EQ(le_get16(stored + 6), 1);
  EXPECT_EQ(le_get16(stored + 30), static_cast<int>(std::sqrt(900.0 + (height - 20.0) * (height - 20.0))));
  EXPECT_EQ(le_get16(stored + 32 + 30), static_cast<int>(std::sqrt(9.0 + (height - 24.0) * (height - 24.0))));

  // A shorter list drops the points beyond it.
  ExprValue one = make({{7, 8}});
  ASSERT_TRUE(put(65, display, &one));
  ev_free_value(&one);
  EXPECT_EQ(get(65, display), "[point(7, 8)]");

  // An element of another kind stores nothing.
  ExprValue mixed = make({{1, 1}});
  ExprValue text;
  ev_init_value(&text);
  ev_set_string(&text, "x");
  list_append(&mixed, &text);
  ev_free_value(&text);
  EXPECT_FALSE(put(65, display, &mixed));
  ev_free_value(&mixed);
  EXPECT_EQ(get(65, display), "[point(7, 8)]");

  // Only a path position (a motion icon's code 1) has a path; a value that
  // is not a list is refused.
  nd_set_attr(display, 5, 4);
  EXPECT_EQ(get(65, display), "refused");
  const IconId motion = attach(nd_make_id(1, 1), ND_MOTION);
  nd_set_attr(motion, 5, 1);
  ExprValue n;
  ev_set_integer(3, &n);
  EXPECT_FALSE(put(65, motion, &n));
  EXPECT_EQ(get(65, motion), "[]");
}

TEST_F(PathPropertiesTest, ShapesGrowThePathAndSetCurveFlags) {
  ExprValue one = make({{50, 60}});
  ASSERT_TRUE(put(65, display, &one));
  ev_free_value(&one);
  ExprValue curved = make_words({1, 1, 1});
  ASSERT_TRUE(put(66, display, &curved));
  ev_free_value(&curved);
  EXPECT_EQ(get(65, display), "[point(50, 60), point(0, 0), point(0, 0)]");
  EXPECT_EQ(get(66, display), "[#curved, #curved, #curved]");
  ExprValue two = make_words({0, 1});
  ASSERT_TRUE(put(66, display, &two));
  ev_free_value(&two);
  EXPECT_EQ(get(66, display), "[#straight, #curved]");

  // A symbol that is no shape word, or a point among the words, stores nothing.
  ExprValue odd = make_words({1});
  ExprValue other;
  ev_set_symbol(static_cast<int32_t>(symdict_intern("wobbly", 0)), &other);
  list_append(&odd, &other);
  EXPECT_FALSE(put(66, display, &odd));
  ev_free_value(&odd);
  ExprValue points = make({{1, 2}});
  EXPECT_FALSE(put(66, display, &points));
  ev_free_value(&points);
  EXPECT_EQ(get(66, display), "[#straight, #curved]");

  // A stored path that is not whole points is damage: read and written as nothing.
  uint8_t broken[40] = {};
  ASSERT_EQ(nd_put_block(display, 15, broken, sizeof broken), 0);
  EXPECT_EQ(get(65, display), "refused");
  ExprValue again = make_words({0});
  EXPECT_FALSE(put(66, display, &again));
  ev_free_value(&again);
  EXPECT_EQ(nd_get_len(display, 15), 40);
}

TEST_F(PathPropertiesTest, AMotionPathWithACurvePointGetsItsArcs) {
  iprop_list_hooks().path_geometry = curve_geometry;
  const IconId motion = attach(nd_make_id(1, 1), ND_MOTION);
  nd_set_attr(motion, 5, 1);  // a path position
  // On a circle of radius 100 around (100, 100): a corner, a curve point, a corner.
  ExprValue points = make({{13, 150}, {100, 200}, {187, 150}});
  ASSERT_TRUE(put(65, motion, &points));
  ev_free_value(&points);
  ExprValue shapes = make_words({0, 1, 0});
  ASSERT_TRUE(put(66, motion, &shapes));
  ev_free_value(&shapes);
  const int length = nd_get_len(motion, 15);
  ASSERT_EQ(length, 96);
  win::HGLOBAL stored = mem_alloc(96, 0);
  ASSERT_EQ(nd_get_block(motion, 15, mem_deref(stored), 96), 96);
  const auto* p = static_cast<const uint8_t*>(mem_deref(stored));
  EXPECT_EQ(le_get16(p + 6), 0) << "an arc from the first point";
  EXPECT_NEAR(le_get16s(p + 20), 100, 3);
  EXPECT_NEAR(le_get16s(p + 16), 100, 3);
  EXPECT_EQ(le_get16(p + 32 + 6), 0) << "and from the curve point";
  MotionPath path{};
  ASSERT_EQ(curve_init(&path), 1);
  ASSERT_EQ(curve_import_points(&path, stored, 96), 1);
  EXPECT_EQ(+path.changed, 0) << "the stored geometry is sound";
  for (int32_t t = 0x1000; t < 0x10000; t += 0x1800) {
    const win::POINT at = curve_point_at(&path, t);
    EXPECT_NEAR(std::hypot(at.x - 100.0, at.y - 100.0), 100, 3) << t;
  }
  curve_free(&path);
  mem_free(stored);
}

// A display's objects rewritten through the picture engine and the stored
// text records.
struct DisplayRewriteTest : PropertySettersTest {
  void SetUp() override {
    PropertySettersTest::SetUp();
    iprop_list_hooks().change_display = pig_change_display;
    ed_stored_install_hooks();
  }
  void TearDown() override {
    iprop_list_hooks() = IpropListHooks{};
    PropertySettersTest::TearDown();
  }
  // A picture of a rectangle in mode 4 and a text item, stored as the icon's.
  static void give_picture(IconId icon) {
    PigContext c{};
    PigDrawState emitted{}, pending{};
    pig_state_init(&emitted);
    pig_state_init(&pending);
    c.emitted = &emitted;
    c.pending = &pending;
    ASSERT_EQ(pig_open_writer(1, &c, 64, 64), 0);
    ASSERT_EQ(pig_set_mode(&c, 4), 0);
    const win::RECT r{1, 2, 30, 40};
    ASSERT_EQ(pig_record_rect(&c, &r), 0);
    std::vector<uint8_t> text(80, 0);
    le_put32(&text[0], 10);
    le_put16(&text[4], 0);
    le_put16(&text[6], 0);
    le_put16(&text[8], 50);
    le_put16(&text[10], 20);
    le_put16(&text[24], 4);
    le_put32(&text[38], 4);
    std::memcpy(&text[76], "abcd", 4);
    const win::RECT tr{0, 0, 50, 20};
    ASSERT_EQ(pig_record_text(&c, &tr, text.data(), static_cast<uint32_t>(text.size())), 0);
    PigPicture made = pig_close(&c);
    ASSERT_TRUE(made.picture);
    const RecordId id = nd_new_graphics_record(icon);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(rm_put_record(id, 52, made.picture, mem_get_size(made.picture)), 0);
    rm_release_record(id, 0);
  }
  struct Seen {
    int rect_mode = -1, text_mode = -1, smoothing = -1, mode = 0;
  };
  static Seen& seen() {
    static Seen s;
    return s;
  }
  static Seen read(IconId icon) {
    seen() = Seen{};
    const RecordId id = nd_graphics_record(icon);
    win::HGLOBAL h = rm_get_record(id);
    EXPECT_TRUE(h);
    PigContext c{};
    EXPECT_EQ(pig_open_reader(h, 1, &c), 0);
    PigCallbackTable t{};
    t.entry[PIG_MODE] = [](PigContext* s) -> int32_t {
      seen().mode = s->item[2];
      return 0;
    };
    t.entry[PIG_RECT] = [](PigContext*) -> int32_t {
      seen().rect_mode = seen().mode;
      return 0;
    };
    t.entry[PIG_TEXT] = [](PigContext* s) -> int32_t {
      seen().text_mode = le_get16(s->item + PIG_TEXT_HEAD + 24);
      seen().smoothing = le_get16(s->item + PIG_TEXT_HEAD + 74);
      return 0;
    };
    EXPECT_EQ(pig_play(&c, &t, PIG_PLAY_LIMIT), 0);
    pig_close(&c);
    rm_release_record(id, 0);
    return seen();
  }
};

TEST_F(DisplayRewriteTest, ModeAndAntiAliasReachEveryObject) {
  const IconId root = nd_make_id(1, 1);
  const IconId display = attach(root, ND_DISPLAY), inter = attach(root, ND_INTERACTION);
  EXPECT_TRUE(set(20, display, 2)) << "no picture: nothing to do";
  give_picture(display);
  ASSERT_TRUE(set(20, display, 2));  // Transparent
  Seen s = read(display);
  EXPECT_EQ(s.rect_mode, 1);
  EXPECT_EQ(s.text_mode, 1);
  EXPECT_EQ(s.smoothing, 0);
  ASSERT_TRUE(set(60, display, 1));
  s = read(display);
  EXPECT_EQ(s.smoothing, 1);
  EXPECT_EQ(s.rect_mode, 1) << "anti-aliasing leaves the drawing mode";
  EXPECT_TRUE(set(60, display, 7));
  EXPECT_EQ(read(display).smoothing, 0) << "only 1 switches it on";
  // Setting what is there already leaves the record's bytes alone.
  const RecordId id = nd_graphics_record(display);
  const uint32_t size = rm_record_size(id, 1);
  EXPECT_TRUE(set(20, display, 2));
  EXPECT_EQ(rm_record_size(id, 1), size);
  EXPECT_EQ(read(display).rect_mode, 1);

  EXPECT_FALSE(set(20, display, 9)) << "no such option";
  give_picture(inter);
  ASSERT_TRUE(set(20, inter, 5));  // Alpha
  EXPECT_EQ(read(inter).rect_mode, 7);
  // A picture that is not one is refused and kept.
  const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  win::HGLOBAL j = mem_new_copy(junk, sizeof junk);
  ASSERT_EQ(rm_put_record(id, 52, j, sizeof junk), 0);
  rm_release_record(id, 0);
  IpropDisplayChange change{0, 0, 1, 1};
  EXPECT_EQ(iprop_change_display(display, &change), 5002);
  EXPECT_EQ(rm_record_size(id, 1), sizeof junk);
  // Without the picture engine the setters change nothing.
  iprop_list_hooks().change_display = nullptr;
  EXPECT_FALSE(set(20, inter, 1));
  EXPECT_EQ(read(inter).rect_mode, 7);
}

TEST_F(DisplayRewriteTest, EntryTextModeRewritesTheStoredField) {
  const IconId inter = attach(nd_make_id(1, 1), ND_INTERACTION);
  // No stored field and no engine to make one.
  EXPECT_FALSE(set(56, inter, 1));
  iprop_list_hooks().entry_field_default = [](IconId, uint32_t* size) {
    uint8_t field[76] = {};
    le_put32(field, 10);
    le_put16(field + 24, 4);
    *size = sizeof field;
    return mem_new_copy(field, sizeof field);
  };
  ASSERT_TRUE(set(56, inter, 2));
  uint8_t got[76] = {};
  ASSERT_EQ(nd_get_block(inter, 17, got, sizeof got), 76);
  EXPECT_EQ(le_get16(got + 24), 2);
  ASSERT_TRUE(set(56, inter, 3));
  ASSERT_EQ(nd_get_block(inter, 17, got, sizeof got), 76);
  EXPECT_EQ(le_get16(got + 24), 3);
  EXPECT_FALSE(set(56, inter, 0)) << "0 is not an option of the entry field";
  EXPECT_FALSE(set(56, attach(nd_make_id(1, 1), ND_DISPLAY), 1));
  // A stored field too short to hold its header is not written over.
  const uint8_t shortfield[10] = {};
  ASSERT_EQ(nd_put_block(inter, 17, shortfield, sizeof shortfield), 0);
  EXPECT_FALSE(set(56, inter, 1));
  EXPECT_EQ(nd_get_len(inter, 17), 10);
}

}  // namespace
