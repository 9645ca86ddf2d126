// The icon property table: every entry's kind, category and flags from the
// data file, the scripting names found by symbol, and option words turned
// into option numbers and back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "expr/ev_extrn.h"
#include "expr/ev_sfunc.h"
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
