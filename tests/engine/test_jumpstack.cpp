// The return stack of jumps and its resume file on the real file system:
// entries come back newest first, the file is replaced whole, and a file
// that is not a whole stack counts as absent, stays on disk and is
// reported once; the return and resume steps of a quit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/jmpcrs.h"
#include "engine/jmpstk.h"
#include "engine_test_util.h"
#include "expr/expr_piece_util.h"
#include "fileops/open.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "jump_recorder.h"
#include "store/ndattr.h"
#include "store/tag.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;

struct JumpStackTest : expr_test::ExprPieceTest {
  FilePath* file = nullptr;
  void SetUp() override {
    ExprPieceTest::SetUp();
    fs::create_directories(dir / "recs");
    ASSERT_EQ(fsp_new_from_folder("R:\\recs", &file), 0);
    // Turns the folder path in place into that of the resume file within it; the tests hand this
    // same object to the save and load calls.
    jmp_resume_path(file);
    // The damage count and the recorded message boxes outlive a test, and the damage test compares
    // exact totals, so both start from zero here.
    jmp_reset_damaged_report();
    win::test::clear_message_boxes();
  }
  void TearDown() override {
    jmp_free_stack();
    fsp_free(file);
    ExprPieceTest::TearDown();
  }
  // The caller owns the returned path and must release it with fsp_free.
  static FilePath* path(const char* text) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(text, &p), 0);
    return p;
  }
  // Pushes one entry whose folder is R:\recs. Both paths are freed right after the push, yet later
  // pops still expect their text. variables may be null.
  static void push(const char* piece, const char* variables) {
    FilePath *p = path(piece), *folder = nullptr;
    EXPECT_EQ(fsp_new_from_folder("R:\\recs", &folder), 0);
    EXPECT_EQ(jmp_push(p, folder, variables), 1);
    fsp_free(p);
    fsp_free(folder);
  }
  std::string on_disk(const char* name = "RESUME.QN0") const { return (dir / "recs" / name).string(); }
  // A file that cannot be opened yields an empty vector, just as an empty file does, so callers
  // that care must check existence separately.
  std::vector<uint8_t> bytes() const {
    std::ifstream in(on_disk(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write(const std::vector<uint8_t>& b) const {
    std::ofstream out(on_disk(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Pops the newest entry and returns its piece path, freeing the two paths the pop hands over. An
  // empty stack gives "" and leaves *variables as it was.
  static std::string pop_target(std::string* variables) {
    FilePath *target = nullptr, *folder = nullptr;
    char vars[64] = {};
    if (!jmp_pop(&target, &folder, vars, sizeof vars)) return "";
    char text[262] = {};
    fsp_get_text(target, text, sizeof text);
    fsp_free(target);
    fsp_free(folder);
    *variables = vars;
    return text;
  }
};

TEST_F(JumpStackTest, TheResumeFileReplacesTheOldOneWholeAndComesBackNewestFirst) {
  write({'o', 'l', 'd'});  // a former file, even a damaged one, is replaced
  push("R:\\first.q5", "a");
  push("R:\\second.q5", "score,name*");
  ASSERT_EQ(jmp_save_resume(file), 0);
  EXPECT_FALSE(fs::exists(on_disk("RESUME.QNT"))) << "the file written beside it was renamed";
  const std::vector<uint8_t> saved = bytes();
  EXPECT_EQ(jmp_stack_valid(saved.data(), static_cast<uint32_t>(saved.size())), 1);
  // Emptying the stack first proves that the two entries popped below came from the file and not
  // from memory.
  jmp_free_stack();

  ASSERT_EQ(jmp_load_resume(file), 1);
  EXPECT_EQ(jmp_stack_count(), 2);
  std::string vars;
  EXPECT_EQ(pop_target(&vars), "R:\\second.q5");
  EXPECT_EQ(vars, "score,name*");
  EXPECT_EQ(pop_target(&vars), "R:\\first.q5");
  EXPECT_EQ(vars, "a");
  EXPECT_EQ(pop_target(&vars), "");
  EXPECT_EQ(jmp_damaged_reports(), 0);
}

// A valid two-entry file, then each damage made to a copy of it.
TEST_F(JumpStackTest, ADamagedResumeFileCountsAsAbsentStaysAndIsReportedOnce) {
  push("R:\\first.q5", "a");
  push("R:\\second.q5", nullptr);
  ASSERT_EQ(jmp_save_resume(file), 0);
  jmp_free_stack();
  const std::vector<uint8_t> good = bytes();

  // Builds a stack block from entry lists (depth given apart).
  auto stack = [](int depth, const std::vector<std::vector<std::pair<int16_t, std::string>>>& entries,
                  int first_tag = 101) {
    // Tag 1 holds the depth as 16 bits, and the entries follow under consecutive tags from
    // first_tag. Each entry is itself a tag list: 1 the piece, 2 the folder, 3 the optional
    // variables. Passing first_tag 105 thus leaves the first entry's place, 101, vacant.
    win::HGLOBAL list = tag_new_list();
    const auto d = static_cast<uint16_t>(depth);
    tag_put(list, 1, &d, sizeof d);
    int16_t tag = static_cast<int16_t>(first_tag);
    for (const auto& e : entries) {
      win::HGLOBAL entry = tag_new_list();
      for (const auto& [t, text] : e) tag_put(entry, t, text.data(), static_cast<uint16_t>(text.size()));
      tag_put_hand(list, tag++, entry, static_cast<uint16_t>(mem_get_size(entry)));
      tag_free_list(entry);
    }
    const auto* p = static_cast<const uint8_t*>(mem_lock(list));
    // Copies the length the list itself occupies, not the size of its memory block; any slack
    // behind the list would turn each fixture into the "bytes after the list" case. The copy has
    // to be made before the unlock.
    std::vector<uint8_t> out(p, p + tag_list_size(p, mem_get_size(list)));
    mem_unlock(list);
    tag_free_list(list);
    return out;
  };
  // The explicit lengths take in the terminating zero: "R:\a.q5" has 7 characters and is stored as
  // 8 bytes. The case "a path without its end" builds the same text without a length and so stores
  // only 7.
  const std::string piece("R:\\a.q5", 8), folder("R:\\recs\\", 9);
  std::vector<uint8_t> truncated(good.begin(), good.end() - 3), trailing = good;
  trailing.push_back(0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"truncated", truncated},
      {"bytes after the list", trailing},
      {"empty", {}},
      {"depth above the entries", stack(2, {{{1, piece}, {2, folder}}})},
      {"depth below the entries", stack(1, {{{1, piece}, {2, folder}}, {{1, piece}, {2, folder}}})},
      {"an entry out of place", stack(1, {{{1, piece}, {2, folder}}}, 105)},
      {"an entry without its piece", stack(1, {{{2, folder}}})},
      {"an entry without its folder", stack(1, {{{1, piece}}})},
      {"a path without its end", stack(1, {{{1, "R:\\a.q5"}, {2, folder}}})},
      {"a control character in the variables",
       stack(1, {{{1, piece}, {2, folder}, {3, std::string("a\nb", 4)}}})},
      {"a foreign tag in an entry", stack(1, {{{1, piece}, {2, folder}, {9, std::string("x", 2)}}})},
  };
  // Both a saved stack and a hand-built one must pass first, so that a rejection below is due to
  // the damage and not to the builder.
  EXPECT_EQ(jmp_stack_valid(good.data(), static_cast<uint32_t>(good.size())), 1);
  const std::vector<uint8_t> fine = stack(1, {{{1, piece}, {2, folder}, {3, std::string("a,b*", 5)}}});
  EXPECT_EQ(jmp_stack_valid(fine.data(), static_cast<uint32_t>(fine.size())), 1) << "the fixture itself";
  for (const Case& c : cases) {
    write(c.bytes);
    EXPECT_EQ(jmp_stack_valid(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), 0) << c.what;
    EXPECT_EQ(jmp_load_resume(file), 0) << c.what;
    EXPECT_EQ(jmp_stack_count(), 0) << c.what;
    // Looking up the target reads the file again, so it counts as a second damage report for the
    // same case.
    EXPECT_EQ(jmp_resume_target(file), nullptr) << c.what;
    EXPECT_EQ(bytes(), c.bytes) << c.what << ": left on disk";
  }
  // Two reads per case, the load and the target lookup, over 11 cases make 22 reports, while the
  // user sees a single message box.
  EXPECT_EQ(jmp_damaged_reports(), 2 * static_cast<int>(std::size(cases)));
  ASSERT_EQ(win::test::message_boxes().size(), 1u) << "reported once";
  EXPECT_NE(win::test::message_boxes()[0].text.find("resume file is damaged"), std::string::npos);

  fs::remove(on_disk());
  EXPECT_EQ(jmp_load_resume(file), 0);
  EXPECT_EQ(jmp_damaged_reports(), 2 * static_cast<int>(std::size(cases))) << "an absent file is no damage";
}

// Fixture for the steps taken at a quit. Jumps go to a recorder, so a test can read the requested
// target, variables and flags and choose whether the jump succeeds.
struct QuitStepTest : engine_test::EngineTest {
  static constexpr IconAttrKey kResumeSetting = nd_attr_key(2, 0, 3, 0x08);
  FilePath* saved_piece = nullptr;
  void SetUp() override {
    EngineTest::SetUp();
    fs::create_directories(dir / "recs");
    jump_test::record_jumps(true);
    // The path of the open piece is swapped for the test's own before the engine starts. TearDown
    // frees that one and puts the saved pointer back before the base fixture cleans up.
    saved_piece = open_current_piece().path;
    open_current_piece().path = JumpStackTest::path("R:\\current.q5");
    start();
  }
  void TearDown() override {
    jmp_free_stack();
    jump_test::record_jumps(false);
    fsp_free(open_current_piece().path);
    open_current_piece().path = saved_piece;
    EngineTest::TearDown();
  }
  fs::path resume_in(const char* folder) const {
    return folder[0] ? dir / folder / "RESUME.QN0" : dir / "RESUME.QN0";
  }
  // Leaves a file of exactly one byte, which later tells an untouched file from a rewritten one.
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
  // The depth and newest piece of a resume file, read into the stack.
  static std::pair<int, std::string> read_back(const char* file) {
    jmp_free_stack();
    FilePath* p = JumpStackTest::path(file);
    const int loaded = jmp_load_resume(p);
    fsp_free(p);
    if (!loaded) return {-1, ""};
    const int depth = jmp_stack_count();
    std::string vars;
    return {depth, JumpStackTest::pop_target(&vars)};
  }
};

TEST_F(QuitStepTest, ReturnGoesBackToTheNewestCallerAndAFailedOnePutsItBack) {
  EXPECT_EQ(jmp_return(0), 0) << "nothing to return to: the quit goes on";
  // A resume file is put in the caller's folder so that its removal by a successful return can be
  // seen.
  touch(resume_in("recs"));
  JumpStackTest::push("R:\\caller.q5", "score,name*");
  EXPECT_EQ(jmp_return(0), 1);
  ASSERT_EQ(jump_test::recorder().calls.size(), 1u);
  EXPECT_EQ(jump_test::recorder().calls[0].target, "R:\\caller.q5");
  EXPECT_EQ(jump_test::recorder().calls[0].variables, "score,name*");
  EXPECT_EQ(jump_test::recorder().calls[0].flags, JMP_FORCE_RESUME | JMP_RESUME);
  EXPECT_EQ(jmp_stack_count(), 0);
  EXPECT_FALSE(fs::exists(resume_in("recs"))) << "the way back was taken";

  touch(resume_in("recs"));
  JumpStackTest::push("R:\\caller.q5", nullptr);
  // Makes the recorder answer that the jump failed; the entry and the resume file must then both
  // survive.
  jump_test::recorder().answer = 0;
  EXPECT_EQ(jmp_return(1), 1) << "the quit is handled even when the jump fails";
  // The nonzero argument to jmp_return adds JMP_RESTART to the flags seen in the first half.
  EXPECT_EQ(jump_test::recorder().calls.back().flags, JMP_RESTART | JMP_FORCE_RESUME | JMP_RESUME);
  EXPECT_EQ(jmp_stack_count(), 1) << "the entry is put back";
  EXPECT_TRUE(fs::exists(resume_in("recs")));
  std::string vars;
  EXPECT_EQ(JumpStackTest::pop_target(&vars), "R:\\caller.q5");
}

TEST_F(QuitStepTest, ResumableQuitsLeaveTheStackWithTheCurrentPieceOnTop) {
  // A saved file holds the callers plus the current piece: option 3 with 2 callers gives depth 3.
  // Option 1 depends on the setting, removing the file at 0 and saving at 1. Option 2 saves here
  // even with the setting at 0, and options 0 and 4 leave the file alone.
  struct Case {
    int option, callers, resume_setting;
    int depth;  // of the file afterwards; -1 none, -2 left as it was
  } cases[] = {
      {1, 0, 0, -1}, {1, 0, 1, 1}, {2, 1, 0, 2}, {3, 2, 1, 3}, {0, 1, 1, -2}, {4, 1, 1, -2},
  };
  for (const Case& c : cases) {
    // Clears what the previous round pushed or read back, so that the count below equals this
    // round's callers.
    jmp_free_stack();
    touch(resume_in(""));
    for (int k = 0; k < c.callers; ++k) JumpStackTest::push(k ? "R:\\second.q5" : "R:\\first.q5", nullptr);
    nd_set_attr(root(), kResumeSetting, c.resume_setting);
    jmp_end_session(c.option);
    const std::string what =
        "option " + std::to_string(c.option) + ", " + std::to_string(c.callers) + " callers";
    // Must precede read_back, which overwrites the stack in memory.
    EXPECT_EQ(jmp_stack_count(), c.callers) << what << ": the stack in memory is unchanged";
    if (c.depth == -1) {
      EXPECT_FALSE(fs::exists(resume_in(""))) << what;
    } else if (c.depth == -2) {
      EXPECT_EQ(fs::file_size(resume_in("")), 1u) << what;
    } else {
      // The file is expected in R:\, where the current piece lies, although the callers were
      // pushed with R:\recs as their folder.
      const auto [depth, top] = read_back("R:\\RESUME.QN0");
      EXPECT_EQ(depth, c.depth) << what;
      EXPECT_EQ(top, "R:\\current.q5") << what;
    }
  }
}

}  // namespace
