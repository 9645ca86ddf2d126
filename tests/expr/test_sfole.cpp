// The OLE functions over a recording object: verb matching without
// accelerator marks, the defaults of the optional arguments, and icons
// that have no object or are of another kind.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/exole.h"
#include "expr_piece_util.h"
#include "store/node.h"

namespace {

using expr_test::ExprPieceTest;

// Replaces a real OLE object with one that writes down what it is told to do, so the tests can
// check which calls the expression functions make and with which arguments. The fixture installs a
// look-up that leads from an icon to this object; a function evaluated as text finds the object
// through it, and the test then compares the log. The trigger number is stored instead of logged
// and has to be checked separately. Tests that reuse the object clear the log between cases.
struct FakeOle : OleObjectView {
  std::vector<std::string> verbs{"&Edit", "&Open", "Play && Record"};
  std::vector<std::string> log;
  int trigger_value = 0;
  std::string trigger_verb = "&Edit";
  int verb_count() override { return static_cast<int>(verbs.size()); }
  int verb_name(int verb, char* out, int size) override {
    // Verbs are numbered from 1, so the number is checked before 1 is taken off for the vector; 0
    // and numbers past the end return 0 and leave the buffer untouched.
    if (verb < 1 || verb > verb_count()) return 0;
    std::snprintf(out, static_cast<size_t>(size), "%s", verbs[static_cast<size_t>(verb - 1)].c_str());
    return 1;
  }
  void do_verb(int verb) override { log.push_back("verb " + std::to_string(verb)); }
  void iconize(int on) override { log.push_back("iconize " + std::to_string(on)); }
  void set_auto_update(int on) override { log.push_back("auto " + std::to_string(on)); }
  void update_now() override { log.push_back("update"); }
  void set_trigger(int t) override { trigger_value = t; }
  int trigger() override { return trigger_value; }
  void set_trigger_verb(const char* name) override {
    // A null name stands for the primary verb and is logged as such, since a null pointer can't be
    // added to a string.
    log.push_back(std::string("trigger verb ") + (name ? name : "(primary)"));
  }
  int trigger_verb_name(char* out, int size) override {
    std::snprintf(out, static_cast<size_t>(size), "%s", trigger_verb.c_str());
    return 1;
  }
};

// The look-up is a lambda without captures, so it can reach the fixture's object only through
// globals.
FakeOle* g_object = nullptr;
IconId g_with_object = 0;

struct OleTest : ExprPieceTest {
  FakeOle object;
  IconId display = 0, bare = 0, sound = 0;
  void SetUp() override {
    ExprPieceTest::SetUp();
    ev_set_calc_context(1);
    display = nd_create_icon(1, ND_DISPLAY, "Shown", 8);
    bare = nd_create_icon(1, ND_DISPLAY, "Bare", 9);
    sound = nd_create_icon(1, ND_SOUND, "Sound", 10);
    ASSERT_NE(display, 0u);
    ASSERT_NE(sound, 0u);
    g_object = &object;
    g_with_object = display;
    ex_set_ole_lookup([](uint32_t icon) -> OleObjectView* {
      // The look-up answers for the sound icon too: the functions must not ask.
      return icon == g_with_object || (nd_icon_type(icon) == ND_SOUND) ? g_object : nullptr;
    });
  }
  void TearDown() override {
    // The look-up is removed before the object goes away with the fixture, so nothing can be
    // handed a dangling pointer.
    ex_set_ole_lookup(nullptr);
    g_object = nullptr;
    ev_set_calc_context(0);
    ExprPieceTest::TearDown();
  }
  // The extra arguments bring their own leading comma, so an empty text leaves a call with the
  // icon alone.
  std::string call(const std::string& f, IconId icon, const std::string& rest = "") const {
    return result(f + "(" + std::to_string(icon) + rest + ")");
  }
};

TEST_F(OleTest, VerbsAreListedAndMatchedWithoutMarks) {
  // A single "&" is dropped, "&&" becomes one "&", and each name ends with a carriage return, the
  // last one included.
  EXPECT_EQ(call("OLEGetObjectVerbs", display), "0:Edit\rOpen\rPlay & Record\r");
  // The text is compared with the names after their marks are removed, ignoring case. "&Open"
  // therefore matches nothing, and a missing, empty or unknown name falls back to verb 0.
  const std::pair<const char*, const char*> cases[] = {
      {", \"open\"", "verb 2"},
      {", \"PLAY & RECORD\"", "verb 3"},
      {", \"no such verb\"", "verb 0"},
      {", \"\"", "verb 0"},
      {"", "verb 0"},
      {", \"&Open\"", "verb 0"},
  };
  for (const auto& [rest, expected] : cases) {
    object.log.clear();
    EXPECT_EQ(call("OLEDoVerb", display, rest), "1:0") << rest;
    EXPECT_EQ(object.log, std::vector<std::string>{expected}) << rest;
  }
}

TEST_F(OleTest, OptionalArgumentsTakeTheirDefaults) {
  // Without a flag the call means on. Any value but 0 is passed on as 1, so 5 logs the same as no
  // argument.
  call("OLEIconize", display);
  call("OLEIconize", display, ", 0");
  call("OLEIconize", display, ", 5");
  call("OLESetAutoUpdate", display, ", 0");
  call("OLESetAutoUpdate", display);
  call("OLEUpdateNow", display);
  // Without a name the object receives null, the primary verb.
  call("OLESetTriggerVerb", display);
  call("OLESetTriggerVerb", display, ", \"Open\"");
  EXPECT_EQ(object.log, (std::vector<std::string>{"iconize 1", "iconize 0", "iconize 1", "auto 0", "auto 1",
                                                  "update", "trigger verb (primary)", "trigger verb Open"}));
  EXPECT_EQ(call("OLESetTrigger", display, ", 2"), "1:0");
  EXPECT_EQ(call("OLEGetTrigger", display), "1:2");
  // Unlike the two on/off functions, this one takes 0 when its argument is missing, which replaces
  // the 2 set before.
  call("OLESetTrigger", display);
  EXPECT_EQ(call("OLEGetTrigger", display), "1:0") << "only OLEDoVerb starts it now";
  EXPECT_EQ(call("OLEGetTriggerVerb", display), "0:Edit");
}

TEST_F(OleTest, IconsWithoutAnObjectOrOfAnotherKindDoNothing) {
  // The bare icon has no object in the look-up. The sound icon would get one, so an empty log for
  // it shows that the icon's type is tested as well.
  for (IconId icon : {bare, sound, IconId{0}}) {
    object.log.clear();
    EXPECT_EQ(call("OLEGetObjectVerbs", icon), "0:");
    EXPECT_EQ(call("OLEDoVerb", icon, ", \"Open\""), "1:0");
    EXPECT_EQ(call("OLEIconize", icon), "1:0");
    EXPECT_EQ(call("OLESetTrigger", icon, ", 2"), "1:0");
    EXPECT_EQ(call("OLEGetTrigger", icon), "1:0");
    EXPECT_EQ(call("OLEGetTriggerVerb", icon), "0:");
    EXPECT_TRUE(object.log.empty()) << icon;
    // Setting the trigger leaves no log entry, so an empty log alone would not show that the 2 was
    // kept out.
    EXPECT_EQ(object.trigger_value, 0);
  }
}

}  // namespace
