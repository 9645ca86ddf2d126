// Calls of user-code functions in real test libraries: every type letter,
// argument counts, binding, header redirection, the library search and its
// allowed folders, and the checks of returned texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../expr/expr_piece_util.h"
#include "engine/exvalues.h"
#include "expr/evxvert.h"
#include "expr/sysvar.h"
#include "fileops/close.h"
#include "frame/fspglue.h"
#include "host/ucdcall.h"
#include "host/ucdesc.h"
#include "host/ucdload.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_unloaded;

// The libraries are built beside the test program, inside the program's
// folder; drive C: is the host's root.
std::string windows_path(const std::string& host) {
  std::string s = "C:" + host;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct UcdCallTest : expr_test::ExprPieceTest {
  fs::path outside;  // a folder that is neither the piece's nor the program's

  void SetUp() override {
    ExprPieceTest::SetUp();
    ucode_reset();
    outside = dir.string() + "-outside";
    fs::create_directories(outside);
    win::test::map_drive('S', outside.string().c_str());
    win::test::clear_message_boxes();
    g_unloaded.clear();
    ucd_loader_hooks().unloaded = [](const char* path) { g_unloaded.push_back(path); };
  }
  void TearDown() override {
    ucd_unload_all();
    ucd_loader_hooks().unloaded = nullptr;
    win::test::map_drive('S', nullptr);
    std::error_code ec;
    fs::remove_all(outside, ec);
    ExprPieceTest::TearDown();
  }

  // A function of the piece; an empty signature stores none.
  static int define(const char* name, const char* signature, const char* entry,
                    const std::string& library = windows_path(Q5_UCD_TESTLIB)) {
    const int n = ucd_new_function(1, name);
    EXPECT_GT(n, 0);
    if (signature && signature[0]) {
      EXPECT_EQ(ucd_set_signature(1, n, signature[0], signature + 1), 0);
    }
    if (entry) {
      EXPECT_EQ(ucd_set_entry_name(1, n, entry), 0);
    }
    if (!library.empty()) {
      EXPECT_EQ(ucd_set_library_path(1, n, library.c_str()), 0);
    }
    return n;
  }
  static void copy_library(const char* from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }
  static std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& b : win::test::message_boxes()) out.push_back(b.text);
    return out;
  }
  static std::string call(int number, std::vector<ExprValue> args) {
    ExprValue r;
    ev_set_string(&r, "none");
    ucd_call_function(expr_test::kContext, number, static_cast<int>(args.size()), args.data(), &r);
    for (ExprValue& a : args) ev_free_value(&a);
    const std::string s = std::to_string(r.kind) + ":" + text_of(r);
    ev_free_value(&r);
    return s;
  }
  static ExprValue integer(int32_t x) {
    ExprValue v;
    ev_set_integer(x, &v);
    return v;
  }
  static ExprValue real(double x) {
    ExprValue v;
    ev_set_real(x, &v);
    return v;
  }
  static ExprValue text(const std::string& s) {
    ExprValue v;
    ev_set_string(&v, s.c_str());
    return v;
  }
};

TEST_F(UcdCallTest, EveryLetterPassesAndReturnsItsKind) {
  struct Case {
    const char* entry;
    const char* signature;
    std::vector<ExprValue> args;
    const char* expected;
  };
  std::vector<Case> cases;
  cases.push_back({"add_ll", "LLL", {integer(2), integer(3)}, "1:5"});
  cases.push_back({"echo_l", "LI", {integer(70000)}, "1:70000"});  // I passes the whole value
  cases.push_back({"echo_l", "LW", {integer(70000)}, "1:70000"});
  cases.push_back({"take_b", "LB", {integer(300)}, "1:44"});   // the low byte, zero-extended
  cases.push_back({"take_c", "LC", {integer(200)}, "1:-56"});  // the low byte, sign-extended
  cases.push_back({"echo_u", "UU", {integer(-1)}, "1:-1"});
  cases.push_back({"all_bits", "UV", {}, "1:-1"});
  cases.push_back({"low16_set", "IV", {}, "1:-1"});
  cases.push_back({"low16_set", "WV", {}, "1:65535"});
  cases.push_back({"low16_set", "BV", {}, "1:255"});
  cases.push_back({"low16_set", "CV", {}, "1:-1"});
  cases.push_back({"low16_set", "LV", {}, "1:305463295"});
  cases.push_back({"low16_set", "PV", {}, "1:305463295"});
  cases.push_back({"half_f", "FF", {integer(3)}, "2:1.5"});
  cases.push_back({"mix_d", "DDF", {real(2), real(0.5)}, "2:2000.5"});
  cases.push_back({"echo_l", "LL", {text("12")}, "1:12"});  // converted to the letter's kind
  cases.push_back({"pointer_length", "LP", {text("abc")}, "1:3"});
  cases.push_back({"pointer_length", "LP", {integer(0)}, "1:-1"});  // 0 is the null pointer
  cases.push_back({"echo_s", "SS", {text("hello there")}, "0:hello there"});
  cases.push_back({"echo_s", "SS", {integer(42)}, "0:42"});
  cases.push_back({"no_text", "SV", {}, "0:"});
  cases.push_back({"touch", "VV", {}, "1:0"});
  cases.push_back({"touched", "LV", {}, "1:1"});
  int n = 0;
  for (Case& c : cases) {
    const std::string name = "F" + std::to_string(++n);
    const int number = define(name.c_str(), c.signature, c.entry);
    EXPECT_EQ(call(number, std::move(c.args)), c.expected) << c.entry << " " << c.signature;
  }
  EXPECT_EQ(boxes(), std::vector<std::string>{});
}

TEST_F(UcdCallTest, CalculationsCallUserCodeByName) {
  define("AddUp", "LLL", "add_ll");
  define("Twice", "LL", nullptr);        // bound through the header's alias
  define("Described", "", nullptr);      // signature from the header
  define("Twelve", "LL", "@12");         // bound by ordinal
  define("FarAway", "LL", "far_entry");  // not in this library
  EXPECT_EQ(result("AddUp(40, 2)"), "1:42");
  EXPECT_EQ(result("Twice(21)"), "1:42");
  EXPECT_EQ(result("Described(4, 2)"), "1:42");
  EXPECT_EQ(result("Twelve(30)"), "1:42");
  EXPECT_EQ(ucd_get_help(1, ucd_find_function(1, "Described")), "Described(a, b)\r\nAdds a and b.");
  win::test::clear_message_boxes();
  result("FarAway(1)");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find("no entry point named \"far_entry\""), std::string::npos) << boxes()[0];
}

TEST_F(UcdCallTest, MissingArgumentsAreZerosAndSurplusOnesAreDropped) {
  const int ls = define("NumberAndText", "LLS", "number_and_text");
  EXPECT_EQ(call(ls, {integer(5), text("ab"), text("surplus")}), "1:5002");
  EXPECT_EQ(call(ls, {integer(7)}), "1:7000");
  EXPECT_EQ(call(ls, {}), "1:0");
  const int v = define("Touch", "VV", "touch");
  const int touched = define("Touched", "LV", "touched");
  EXPECT_EQ(call(v, {integer(1), integer(2)}), "1:0");
  EXPECT_EQ(call(touched, {}), "1:1");
  const int host = define("Host6", "LASSSSSS", "host6");
  EXPECT_EQ(call(host, {text("a"), text("bb"), text("ccc"), text("d"), text("e"), text("f")}), "1:9");
  EXPECT_TRUE(boxes().empty());

  // Without a library to call, a count that differs is the author's error.
  const int bare = define("Bare", "LL", "echo_l", "");
  EXPECT_EQ(call(bare, {}), "0:none");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find("number of parameters"), std::string::npos);
}

// Texts go to the library as private copies: changing them changes no value
// of the piece.
TEST_F(UcdCallTest, TextsArePassedAsPrivateCopies) {
  const int shout = define("Shout", "LS", "shout");
  const int last = define("LastText", "SV", "last_text");
  ASSERT_GT(declare("Word"), 0);
  EXPECT_EQ(result("Word := \"quiet words, well past seven\"", true), "0:");
  EXPECT_EQ(result("Shout(Word)"), "1:28");
  EXPECT_EQ(result("Word"), "0:quiet words, well past seven");
  EXPECT_EQ(call(last, {}), "0:QUIET WORDS, WELL PAST SEVEN");
  EXPECT_EQ(call(shout, {text("short")}), "1:5");
}

TEST_F(UcdCallTest, PointerArgumentsTakeTextsOrZeroButNoOtherInteger) {
  const int p = define("PointerLength", "LP", "pointer_length");
  EXPECT_EQ(call(p, {integer(0x1000)}), "0:none");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find("Error code 87"), std::string::npos) << boxes()[0];
}

TEST_F(UcdCallTest, ReturnedTextBlocksAreCheckedBeforeUse) {
  struct Case {
    const char* entry;
    size_t length;       // of the result text
    const char* report;  // in the message, or null for none
  };
  const Case cases[] = {
      {"long_unterminated", 30000, "truncated to 30000 bytes"},
      {"short_unterminated", 99, "is not zero-terminated"},
      {"forged", 0, "Invalid or discarded handle returned from user code function forged"},
      {"freed", 0, "Invalid or discarded handle"},
      {"discarded", 0, "Invalid or discarded handle"},
  };
  int n = 0;
  for (const Case& c : cases) {
    win::test::clear_message_boxes();
    const int number = define(("S" + std::to_string(++n)).c_str(), "SV", c.entry);
    const std::string r = call(number, {});
    EXPECT_EQ(r.size(), 2 + c.length) << c.entry;
    EXPECT_EQ(r.substr(0, 2), "0:") << c.entry;
    ASSERT_EQ(boxes().size(), 1u) << c.entry;
    EXPECT_NE(boxes()[0].find(c.report), std::string::npos) << boxes()[0];
  }
}

TEST_F(UcdCallTest, HeaderRedirectsToAnotherLibraryAndClosingFreesLastLoadedFirst) {
  const int far = define("Far", "LL", "far_entry");
  const int add = define("AddUp", "LLL", "add_ll");
  EXPECT_EQ(call(far, {integer(3)}), "1:300");
  EXPECT_EQ(call(add, {integer(3), integer(4)}), "1:7");
  const std::vector<std::string> loaded = ucd_loaded_libraries();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_NE(loaded[0].find("ucdtest.u32"), std::string::npos);
  EXPECT_NE(loaded[1].find("ucdfar.u32"), std::string::npos);
  // Closing the piece frees them, the last loaded first.
  cl_close_current_piece(0);
  EXPECT_EQ(g_unloaded, (std::vector<std::string>{loaded[1], loaded[0]}));
  EXPECT_FALSE(win::GetModuleHandleA("ucdfar.u32"));
  EXPECT_TRUE(ucd_loaded_libraries().empty());
}

TEST_F(UcdCallTest, LibrariesAreFoundByTheirFallbacksAndSharedByFileName) {
  const std::string lib = Q5_UCD_TESTLIB;
  copy_library(lib.c_str(), host("X.U32"));
  {
    std::ofstream junk(host("Y.UCD"));
    junk << "not a library";
  }
  copy_library(lib.c_str(), host("Y.U32"));
  copy_library(lib.c_str(), host("Z.u32"));
  copy_library(lib.c_str(), host("a/same.u32"));
  copy_library(lib.c_str(), host("b/same.u32"));
  const int x = define("FromX", "LLL", "add_ll", "R:\\X.UCD");   // missing UCD: its U32
  const int y = define("FromY", "LLL", "add_ll", "R:\\Y.UCD");   // foreign UCD: its U32
  const int z = define("FromZ", "LLL", "add_ll", "R:\\Z.DLL");   // missing DLL: the u32
  const int rel = define("Relative", "LLL", "add_ll", "Y.UCD");  // the piece's folder
  const int a = define("SameA", "LLL", "add_ll", "R:\\a\\same.u32");
  const int b = define("SameB", "LLL", "add_ll", "R:\\b\\same.u32");
  for (const int n : {x, y, z, rel}) EXPECT_EQ(call(n, {integer(1), integer(2)}), "1:3") << n;
  const size_t before = ucd_loaded_libraries().size();
  EXPECT_EQ(call(a, {integer(1), integer(1)}), "1:2");
  EXPECT_EQ(call(b, {integer(2), integer(2)}), "1:4");
  // One name in two folders is one library: the first loaded serves both.
  EXPECT_EQ(ucd_loaded_libraries().size(), before + 1);
  EXPECT_NE(ucd_loaded_libraries().back().find("\\a\\"), std::string::npos);
  EXPECT_TRUE(boxes().empty());
}

// A definition copied into a file of another folder leads to the same
// library; definitions are found by entry and library, and two namesakes
// bound in different library files differ.
TEST_F(UcdCallTest, CopiesLeadToTheSameLibraryAndEntriesAreFoundByTheirFile) {
  copy_library(Q5_UCD_TESTLIB, host("a/same.u32"));
  copy_library(Q5_UCD_TESTLIB, host("b/same.u32"));
  fs::create_directories(host("elsewhere"));
  ASSERT_EQ(create(2, "elsewhere\\other.q5"), 0);
  const int a = define("SameA", "LLL", "add_ll", ".\\a\\same.u32");  // beside the piece
  int copied = 0;
  ASSERT_EQ(ucd_copy_function(1, a, 2, &copied, false), 0);
  ASSERT_GT(copied, 0);
  EXPECT_TRUE(ucd_same_library_file(2, ucd_library_text(2, copied), 1, "R:\\a\\same.u32"))
      << ucd_library_text(2, copied);
  EXPECT_FALSE(ucd_compare_function(1, a, 2));

  FilePath* in_a = nullptr;
  FilePath* in_b = nullptr;
  ASSERT_EQ(fsp_new_from_text("R:\\a\\SAME.U32", &in_a), 0);
  ASSERT_EQ(fsp_new_from_text("R:\\b\\same.u32", &in_b), 0);
  EXPECT_EQ(ucd_find_by_entry(2, "ADD_LL", in_a), copied);
  EXPECT_EQ(ucd_find_by_entry(2, "add_ll", in_b), 0);
  EXPECT_EQ(ucd_find_by_entry(2, "add_ll", nullptr), copied);
  EXPECT_EQ(ucd_find_by_entry(2, "other", nullptr), 0);
  fsp_free(in_a);
  fsp_free(in_b);

  ASSERT_EQ(ucd_set_library_path(2, copied, "R:\\b\\same.u32"), 0);
  EXPECT_TRUE(ucd_compare_function(1, a, 2));
  ASSERT_EQ(ucd_set_library_path(2, copied, "R:\\A\\same.u32"), 0);
  EXPECT_FALSE(ucd_compare_function(1, a, 2));
}

// Saving stores references to libraries inside the piece's folder relative
// to it, and the function is still called through them.
TEST_F(UcdCallTest, RebasingMakesLibrariesBesideThePieceRelative) {
  copy_library(Q5_UCD_TESTLIB, host("libs/mine.u32"));
  const int n = define("Mine", "LLL", "add_ll", "R:\\libs\\mine.u32");
  const int far = define("Far", "LL", "far_entry");  // outside the piece's folder
  const std::string far_before = ucd_library_text(1, far);
  const int damaged = define("Damaged", "LLL", "add_ll", "");
  const uint8_t unreadable[2] = {7, 7};
  ASSERT_EQ(ucd_set_library_ref(1, damaged, unreadable, sizeof unreadable), 0);
  fsp_piece_hooks().is_open = [] { return 1; };
  fsp_piece_hooks().display_path = [](char* out, int size) {
    std::snprintf(out, static_cast<size_t>(size), "R:\\piece.q5");
    return 1;
  };
  ucd_rebase_libraries(1);
  fsp_piece_hooks().is_open = nullptr;
  fsp_piece_hooks().display_path = nullptr;
  ucd_unload_all();  // forgets the resolved texts
  const std::string text = ucd_library_text(1, n);
  EXPECT_EQ(text.rfind("R:", 0), std::string::npos) << text;
  EXPECT_NE(text.find("libs\\mine.u32"), std::string::npos) << text;
  EXPECT_EQ(ucd_library_text(1, far), far_before);
  uint8_t kept[8] = {};
  EXPECT_EQ(ucd_library_ref(1, damaged, kept, sizeof kept), 2) << "an unreadable reference stays as stored";
  EXPECT_EQ(kept[0], 7);
  EXPECT_EQ(call(n, {integer(2), integer(5)}), "1:7");
}

TEST_F(UcdCallTest, LoadFailuresNameThePathWhole) {
  {
    std::ofstream junk(host("junk.u32"));
    junk << "not a library either";
  }
  const int missing = define("Missing", "LLL", "add_ll", "R:\\nowhere\\gone.u32");
  const int junk = define("Junk", "LLL", "add_ll", "R:\\junk.u32");
  EXPECT_EQ(call(missing, {integer(1), integer(2)}), "0:none");
  EXPECT_EQ(call(junk, {integer(1), integer(2)}), "0:none");
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_NE(boxes()[0].find("Unable to locate a component needed by this file (R:\\nowhere\\gone.u32)"),
            std::string::npos)
      << boxes()[0];
  EXPECT_NE(boxes()[1].find("not loadable as a native 64 bit dll on this platform (R:\\junk.u32)"),
            std::string::npos)
      << boxes()[1];
}

// A library outside the piece's and the program's folders loads only after
// the user agreed, once per library until the piece closes; a link into
// such a folder counts as the place it leads to; the current folder is
// never searched.
TEST_F(UcdCallTest, LibrariesOutsideTheAllowedFoldersNeedTheUsersConsent) {
  copy_library(Q5_UCD_TESTLIB, outside / "out.u32");
  fs::create_symlink(outside / "out.u32", host("link.u32"));
  const int out = define("Outside", "LLL", "add_ll", "S:\\out.u32");
  const int link = define("Linked", "LLL", "add_ll", "R:\\link.u32");

  win::test::answer_message_boxes({2});  // Cancel
  EXPECT_EQ(call(out, {integer(1), integer(2)}), "0:none");
  EXPECT_EQ(call(link, {integer(1), integer(2)}), "0:none");  // the same library: not asked again
  ASSERT_EQ(boxes().size(), 3u);
  EXPECT_NE(boxes()[0].find("S:\\out.u32"), std::string::npos) << boxes()[0];
  EXPECT_NE(boxes()[0].find("Load this library?"), std::string::npos);
  EXPECT_NE(boxes()[1].find("Unable to locate a component"), std::string::npos);
  EXPECT_NE(boxes()[2].find("Unable to locate a component"), std::string::npos);

  ucd_unload_all();  // the piece closes: the answer is forgotten
  win::test::clear_message_boxes();
  win::test::answer_message_boxes({1});  // Load
  EXPECT_EQ(call(link, {integer(1), integer(2)}), "1:3");
  EXPECT_EQ(call(out, {integer(2), integer(2)}), "1:4");
  EXPECT_EQ(boxes().size(), 1u);

  // A bare name is not looked for in the current folder.
  char saved[260];
  win::GetCurrentDirectoryA(sizeof saved, saved);
  copy_library(Q5_UCD_TESTLIB, outside / "current.u32");
  ASSERT_TRUE(win::SetCurrentDirectoryA("S:\\"));
  const int current = define("Current", "LLL", "add_ll", "current.u32");
  win::test::clear_message_boxes();
  EXPECT_EQ(call(current, {integer(1), integer(2)}), "0:none");
  win::SetCurrentDirectoryA(saved);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find("Unable to locate"), std::string::npos);
}

// A header may redirect within its library's folder and the allowed ones;
// a path climbing out of them is refused, not asked about.
TEST_F(UcdCallTest, RedirectionsMayNotLeaveTheLibrarysFolder) {
  copy_library(Q5_UCD_TESTLIB, outside / "sub" / "ucdtest.u32");
  copy_library(Q5_UCD_FARLIB, outside / "escape" / "ucdfar.u32");
  const int escape = define("Escape", "LL", "far_entry", "S:\\sub\\ucdtest.u32");
  win::test::answer_message_boxes({1});  // Load the library itself
  EXPECT_EQ(call(escape, {integer(3)}), "0:none");
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_NE(boxes()[0].find("Load this library?"), std::string::npos);
  EXPECT_NE(boxes()[1].find("no entry point named \"far_entry\""), std::string::npos) << boxes()[1];
  EXPECT_EQ(ucd_loaded_libraries().size(), 1u);
}

// The system's maths library, named by its installed path and described by
// hand: outside the allowed folders, so it is loaded once the user agreed.
TEST_F(UcdCallTest, TheSystemMathsLibraryIsCalledByHandMadeDescriptions) {
  const std::string libm = windows_path(Q5_LIBM);
  define("Power", "DDD", "pow", libm);
  define("Floor", "FF", "floorf", libm);
  win::test::answer_message_boxes({1});
  EXPECT_EQ(result("Power(2, 10)"), "2:1024");
  EXPECT_EQ(result("Power(2, 0.5) * Power(2, 0.5)"), "2:2");
  EXPECT_EQ(result("Floor(-2.5)"), "2:-3");
  EXPECT_EQ(result("Floor(7.75)"), "2:7");
  ASSERT_EQ(boxes().size(), 1u);  // asked once
  EXPECT_NE(boxes()[0].find("libm.so.6"), std::string::npos) << boxes()[0];
}

// After the piece's and the program's folders, a bare name is looked for in
// the folders of the SearchPath variable, which lie outside the allowed ones.
TEST_F(UcdCallTest, BareNamesAreLookedForAlongTheSearchPath) {
  copy_library(Q5_UCD_TESTLIB, outside / "found.u32");
  const int search_path = sysvar_lookup("SearchPath");
  ASSERT_GT(search_path, 0);
  ExprValue folders;
  ev_set_string(&folders, "S:\\nothing; S:\\");
  ASSERT_EQ(ex_set_variable(0, search_path, 0, &folders), 0);
  ev_free_value(&folders);
  const int found = define("Found", "LLL", "add_ll", "found.u32");
  win::test::answer_message_boxes({1});
  EXPECT_EQ(call(found, {integer(1), integer(2)}), "1:3");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find("S:\\found.u32"), std::string::npos) << boxes()[0];
}

TEST_F(UcdCallTest, DontShowFurtherErrorsSilencesUntilThePieceCloses) {
  const int missing = define("Missing", "LLL", "add_ll", "R:\\gone.u32");
  win::test::answer_message_boxes({2});  // "Don't Show Further Errors"
  call(missing, {});
  call(missing, {});
  EXPECT_EQ(boxes().size(), 1u);
  ucd_unload_all();
  call(missing, {});
  EXPECT_EQ(boxes().size(), 2u);
}

}  // namespace
