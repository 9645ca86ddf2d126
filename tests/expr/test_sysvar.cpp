// The system-variable table: every descriptor against its texts, name
// look-up, "@" resolution, and reading, assigning and resetting through the
// descriptors.
#include <string>

#include "engine/pending_vars.h"
#include "expr/sysvar.h"
#include "expr_test_util.h"
#include "store/ndgroup.h"

namespace {

using expr_test::ExprTest;

// Gives each test a freshly made table. The table is set up after the base fixture and freed
// before it.
struct SysVarTest : ExprTest {
  void SetUp() override {
    ExprTest::SetUp();
    ASSERT_EQ(sysvar_table_init(), 1);
  }
  void TearDown() override {
    // Assigned values can outlast a test: UserName, for one, is kept by sysvar_reset. They are
    // dropped here so that the next test does not start with them.
    ex_forget_stored_variables();
    sysvar_table_free();
    ExprTest::TearDown();
  }
  // Returns the value as text without its kind. The value belongs to the caller of sysvar_get, so
  // it is freed once the text has been copied out.
  std::string read(int number, IconId icon = 0) {
    ExprValue v;
    sysvar_get(0, number, icon, &v);
    std::string s = text_of(v);
    ev_free_value(&v);
    return s;
  }
};

// Walks every number from SV_FIRST to SV_LAST. Unnamed entries must still have a template and a
// valid descriptor; the look-up and help checks apply to named ones only.
TEST_F(SysVarTest, EveryDescriptorHasItsNameAndHelp) {
  int named = 0;
  for (int n = SV_FIRST; n <= SV_LAST; ++n) {
    SCOPED_TRACE(n);
    const SvTemplate* t = sysvar_template(n);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->number, n);
    char name[SV_NAME_MAX + 1];
    EXPECT_EQ(sysvar_name(n, name, sizeof name), static_cast<int>(std::strlen(t->name)));
    EXPECT_STREQ(name, t->name);
    SystemVariableDescriptor d{};
    ASSERT_TRUE(sysvar_descriptor(n, &d));
    EXPECT_TRUE(d.kind == 0 || d.kind == 1 || d.kind == 2 || d.kind == 7 || d.kind == 9 || d.kind == 17);
    EXPECT_TRUE((d.category >= 1 && d.category <= 11) || d.category == 99);
    // The low five bits of the reference hold the class, which is 0 to 8 or 16. Higher bits are
    // masked off and not checked here.
    const int at = d.reference & 0x1F;
    EXPECT_TRUE(at <= 8 || at == 16);
    // An empty name cannot be looked up, since sysvar_lookup answers 0 for it, so these entries
    // stop here and are not counted.
    if (!name[0]) continue;
    ++named;
    EXPECT_EQ(sysvar_lookup(name), n);
    win::HGLOBAL help = sysvar_help(n);
    ASSERT_TRUE(help);
    const std::string text = static_cast<const char*>(mem_deref(help));
    // rfind with position 0 can match only at the start, so the help text has to begin with the
    // variable's name in the same letter case.
    EXPECT_EQ(text.rfind(name, 0), 0u) << text;
    mem_free(help);
  }
  // 8374 and 8438 have no names, nor do the two numbers the table skips.
  EXPECT_EQ(named, SV_COUNT - 4);
}

TEST_F(SysVarTest, LookUpAndDescriptors) {
  EXPECT_EQ(sysvar_lookup("NumEntry"), 8193);
  EXPECT_EQ(sysvar_lookup("NUMENTRY"), 8193);
  EXPECT_EQ(sysvar_lookup("numentry"), 8193);
  EXPECT_EQ(sysvar_lookup(std::string(45, 'x').c_str()), 0);
  // A known name with one more character must not match by its beginning.
  EXPECT_EQ(sysvar_lookup("NumEntry4"), 0);
  EXPECT_EQ(sysvar_lookup(""), 0);
  struct Case {
    const char* name;
    int kind, category, at, settable, watch;
    int32_t parameter;
  };
  const Case cases[] = {
      {"NumEntry", VK_STRING, 1, SV_AT_INTERACTION, 0, 13, -1},
      {"Tries", VK_INTEGER, 1, SV_AT_INTERACTION, 0, 12, 0},
      {"FirstName", VK_STRING, 4, SV_AT_NONE, 1, 0, 0},
      {"ExecutingIconID", VK_INTEGER, 9, SV_AT_EXECUTING, 0, 3, 500},
      {"ShiftDown", SV_KIND_LOGICAL, 4, SV_AT_NONE, 0, 8, 65536 + 16},
      {"Pi", VK_REAL, 4, SV_AT_NONE, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = sysvar_lookup(c.name);
    SystemVariableDescriptor d{};
    ASSERT_TRUE(sysvar_descriptor(n, &d));
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.category, c.category);
    EXPECT_EQ(sysvar_at_class(n), c.at);
    EXPECT_EQ(sysvar_is_settable(n), c.settable);
    EXPECT_EQ(d.watch_class, c.watch);
    EXPECT_EQ(d.watch_parameter, c.parameter);
  }
  // The own-id watch names the variable itself.
  SystemVariableDescriptor d{};
  ASSERT_TRUE(sysvar_descriptor(8235, &d));  // WindowWidth
  EXPECT_EQ(d.watch_class, 1);
  EXPECT_EQ(d.watch_parameter, 8235);
  EXPECT_EQ(sysvar_has_flag(sysvar_lookup("CMIScore"), SV_CALC_ONLY), 1);
  EXPECT_EQ(sysvar_has_flag(8193, SV_CALC_ONLY), 0);
  // These are the numbers just outside the table: 8193 and 8438 still belong to it.
  EXPECT_FALSE(sysvar_descriptor(8439, &d));
  EXPECT_FALSE(sysvar_descriptor(8192, &d));
}

TEST_F(SysVarTest, ReadsOutsideTheTableOrWithoutAnIconGiveTheKindsStart) {
  // Starts from a string so that the read has to replace the kind as well as the content: a number
  // outside the table must come back as the integer 0.
  ExprValue v = str("junk");
  sysvar_get(0, 8500, 0, &v);
  EXPECT_EQ(v.kind, VK_INTEGER);
  EXPECT_EQ(ev_integer(&v), 0);
  sysvar_get(0, sysvar_lookup("NumEntry"), 0, &v);  // no interaction running
  EXPECT_TRUE(ev_is_empty(&v));
  sysvar_get(0, sysvar_lookup("Pi"), 0, &v);
  EXPECT_EQ(v.kind, VK_REAL);
  // Had the assignment been stored, the read after it would give 10 and not 0.
  ExprValue ten = num(10);
  sysvar_set(0, sysvar_lookup("Tries"), 0, &ten);  // no icon: nothing happens
  sysvar_get(0, sysvar_lookup("Tries"), 0, &v);
  EXPECT_EQ(ev_integer(&v), 0);
}

TEST_F(SysVarTest, AssigningStoresAndConvertsToTheVariablesKind) {
  const int io = SV_IO_STATUS;
  ExprValue text = str("42");
  // The conversion happens in the caller's own value: the string "42" is an integer once the call
  // returns, so code that passes a value here must not count on its old kind.
  sysvar_set(0, io, 0, &text);
  EXPECT_EQ(text.kind, VK_INTEGER);  // converted in place
  EXPECT_EQ(read(io), "42");
  sysvar_reset(io);
  EXPECT_EQ(read(io), "0");

  struct Case {
    const char* full;
    const char* first;
  };
  // FirstName follows from each assignment to UserName. With a comma, the first word after it is
  // taken, otherwise the first word of all, and its first letter is made a capital: "Smith, john
  // paul" gives "John". Only blanks after the comma give an empty name. UserName itself stays
  // exactly as assigned.
  for (const Case& c : {Case{"Smith, john paul", "John"}, Case{"ann lee", "Ann"}, Case{"Solo", "Solo"},
                        Case{"Doe,   ", ""}}) {
    SCOPED_TRACE(c.full);
    ExprValue name = str(c.full);
    sysvar_set(0, SV_USER_NAME, 0, &name);
    // Freed before the reads below, so the stored name must not depend on the caller's value
    // staying alive.
    ev_free_value(&name);
    EXPECT_EQ(read(SV_FIRST_NAME), c.first);
    EXPECT_EQ(read(SV_USER_NAME), c.full);
  }
  // Resetting leaves UserName alone and drops FirstName.
  sysvar_reset(SV_USER_NAME);
  sysvar_reset(SV_FIRST_NAME);
  // This is the name from the last round of the loop above.
  EXPECT_EQ(read(SV_USER_NAME), "Doe,   ");
  EXPECT_EQ(read(SV_FIRST_NAME), "");
}

// An icon id that leads to no icon must resolve to 0 for each class listed, so callers can take 0
// to mean that there is no icon to read from.
TEST_F(SysVarTest, IconsThatDoNotExistResolveToNone) {
  const IconId missing = nd_make_id(3, 99);
  for (int cls : {SV_AT_ANY, SV_AT_INTERACTION, SV_AT_RESPONSE, SV_AT_EXECUTING, SV_AT_OPTIONAL, SV_AT_GUIDE})
    EXPECT_EQ(sysvar_resolve_icon(0, 0, missing, cls), 0u) << cls;
  // Without an icon given: the context for class 1, none for class 8.
  EXPECT_EQ(sysvar_resolve_icon(0x10007, 0, 0, SV_AT_ANY), 0x10007u);
  EXPECT_EQ(sysvar_resolve_icon(0x10007, 0, 0, SV_AT_OPTIONAL), 0u);
  // The executing class falls back to the context as class 1 does, while SV_AT_NONE answers 0 even
  // though a context is given.
  EXPECT_EQ(sysvar_resolve_icon(0x10007, 0, 0, SV_AT_EXECUTING), 0x10007u);
  EXPECT_EQ(sysvar_resolve_icon(0x10007, 0, 0, SV_AT_NONE), 0u);
}

}  // namespace

namespace {

using expr_test::ExprTest;

struct SysVarValueTest : ExprTest {
  void SetUp() override {
    ExprTest::SetUp();
    ASSERT_EQ(sysvar_table_init(), 1);
  }
  void TearDown() override {
    ex_forget_stored_variables();
    // The total set by the TotalTime cases lives outside the fixture, so it is put back to 0 for
    // later tests.
    ex_set_total_seconds(0);
    sysvar_table_free();
    ExprTest::TearDown();
  }
  // Looks the variable up by name and puts the kind's number before the text, so an expected
  // "2:15" checks for a real as well as for 15.
  static std::string read(const char* name, IconId icon = 0) {
    ExprValue v;
    sysvar_get(0, sysvar_lookup(name), icon, &v);
    std::string s = std::to_string(v.kind) + ":" + text_of(v);
    ev_free_value(&v);
    return s;
  }
};

TEST_F(SysVarValueTest, ConstantsTimesAndTexts) {
  ExprValue pi;
  sysvar_get(0, sysvar_lookup("Pi"), 0, &pi);
  // An exact comparison works because the variable holds the same rounded constant, not a computed
  // value.
  EXPECT_EQ(ev_real(&pi), 3.1415926536);
  EXPECT_NEAR(ev_real(&pi) - 3.141592653589793, 1.0207e-11, 1e-14);  // ten decimals, not the double
  EXPECT_EQ(read("e"), "2:2.71828182846");
  EXPECT_EQ(read("GlobalTempo"), "2:15");
  struct Case {
    uint32_t seconds;
    const char* text;
  };
  // TotalTime shows whole hours and two-digit minutes and drops the seconds: 3725 is 1 h 2 min 5 s
  // and reads "1:02", 59 reads "0:00", and 36061 reads "10:01".
  for (const Case& c : {Case{3725, "1:02"}, Case{59, "0:00"}, Case{0, "0:00"}, Case{36000 + 61, "10:01"}}) {
    ex_set_total_seconds(c.seconds);
    EXPECT_EQ(read("TotalTime"), std::string("0:") + c.text);
  }
  EXPECT_EQ(read("Machine"), "1:3");
  EXPECT_EQ(read("OSNumber"), "1:3");
  EXPECT_EQ(read("AppType"), "1:2");
  EXPECT_EQ(read("MachineName"), "0:IBM-PC or compatible");
  EXPECT_EQ(read("AppTypeName"), "0:32-bit");
  EXPECT_EQ(read("Tab"), "0:\t");
  EXPECT_EQ(read("FileName"), "0:[Untitled]");
  EXPECT_EQ(read("NetBrowserName"), "0:");
  const std::string year = read("Year");
  EXPECT_EQ(year.size(), 6u);  // "1:" and four digits
  // substr(2) skips the "1:" of the kind. The clock decides the month, so only its range can be
  // checked.
  const int month = std::stoi(read("Month").substr(2));
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
  EXPECT_EQ(read("ControlDown"), read("CommandDown"));
  // "0:" alone would be a string with no text, so this asks for some day name without fixing
  // which.
  EXPECT_NE(read("DayName"), "0:");
}

}  // namespace
