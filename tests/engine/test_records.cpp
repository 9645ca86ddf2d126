// The records file: the engine state saved and resumed across a restart of
// the program (with the variables and their lists), session data carried
// over without the Resume property, identity and length checks, damaged
// files, and saves cut off by a power loss at every write under every
// policy.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>

#include "engine/experm.h"
#include "engine/extrig.h"
#include "engine/exvar.h"
#include "engine/pending_vars.h"
#include "engine_test_util.h"
#include "expr/evparse.h"
#include "expr/evxvert.h"
#include "frame/ini_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndworld.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using engine_test::EngineTest;
namespace fs = std::filesystem;

struct RecordsTest : EngineTest {
  IconId first = 0, map = 0, inner = 0, last = 0;
  void build() {
    declare("x");
    first = add(root(), ND_CALC, "first", "x := 1");
    map = add(root(), ND_MAP, "map");
    inner = add(map, ND_CALC, "inner", "x := x + 1");
    last = add(root(), ND_CALC, "last", "x := x * 10");
  }
  void tick_until(IconId icon) {
    for (int i = 0; i < 1000 && ex_current_icon() != icon; ++i) ex_tick();
    ASSERT_EQ(ex_current_icon(), icon);
  }
  // What quitting and starting the program again does to the engine: the
  // modules are freed, the records file closed, the piece saved and opened
  // again, and the running values forgotten.
  static ExprValue cell(const char* name) {
    ExprValue v;
    ev_init_value(&v);
    ex_get_variable(expr_test::kContext, ut_find_user_variable(nd_make_id(1, 0), name), 0, &v);
    return v;
  }
  void restart_program() {
    ex_stop();
    save_and_reopen(1, "piece.q5");
    ex_forget_running_values();
  }
  // A run saved at the map, then stopped.
  void save_at_map() {
    build();
    start();
    tick_until(map);
    ASSERT_EQ(ex_save_state(1), 0);
    ex_stop();
  }
  // Changes the kernel block's current icon, so that the records file no
  // longer matches the piece's identity (as another piece's would not).
  static void alter_identity() {
    ASSERT_EQ(exrec_open(records_path().c_str()), 0);
    uint32_t size = 0;
    win::HGLOBAL rec = exrec_read_copy(1, &size);
    ASSERT_NE(rec, nullptr);
    uint16_t length = 0;
    uint8_t* kernel_block = tag_lock_hand(rec, 1, &length);
    ASSERT_NE(kernel_block, nullptr);
    kernel_block[66] ^= 0x5A;
    tag_unlock(rec, kernel_block);
    ASSERT_EQ(exrec_put_record(1, rec, size), 0);
    ASSERT_EQ(exrec_commit(), 0);
    exrec_close();
  }
};

TEST_F(RecordsTest, SavedStateResumesAfterARestartOfTheProgram) {
  build();
  start();
  tick_until(inner);
  ASSERT_EQ(ex_kernel_state(), EXK_ENTER);
  EXPECT_EQ(ex_save_state(1), 0);
  EXPECT_FALSE(ex_is_paused());  // a save while running resumes afterwards
  const uint32_t stamp = ex_icon_word(first) & EXW_STAMP_MASK;
  restart_program();
  ASSERT_FALSE(ex_engine_started());
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  EXPECT_TRUE(ex_engine_started());
  EXPECT_FALSE(ex_is_paused());
  EXPECT_EQ(ex_current_icon(), inner);
  EXPECT_EQ(ex_kernel_state(), EXK_ENTER);
  EXPECT_EQ(ex_sessions(), 2);
  // Per-icon words come back: the first icon is done and keeps its stamp.
  EXPECT_TRUE(ex_icon_word(first) & EXW_DONE);
  EXPECT_EQ(ex_icon_word(first) & EXW_STAMP_MASK, stamp);
  trace.clear();
  run_to_end();
  EXPECT_EQ(trace.front(), "enter " + std::to_string(nd_id_number(inner)) + " 8");
  EXPECT_TRUE(ex_kernel_ended());
}

// Variables holding lists, long texts, symbols and numbers are saved with
// the engine state and come back after a restart of the program: a shared
// list shared, a nested list at its new slot, a list too long for one
// 64 KB block whole, texts and names read back from the records file.
TEST_F(RecordsTest, VariablesComeBackWithTheirListsAfterARestartOfTheProgram) {
  for (const char* name : {"a", "b", "t", "s", "n", "big", "i"}) declare(name);
  add(root(), ND_CALC, "make",
      "a := [1, \"a text longer than seven\", [#k: \"v\"]]\r\nb := a\r\n"
      "t := \"a long text of the learner's\"\r\ns := #answer\r\nn := 2.5\r\n"
      "big := []\r\nrepeat with i := 1 to 5000\r\n  AddLinear(big, i)\r\nend repeat");
  map = add(root(), ND_MAP, "map");
  inner = add(map, ND_CALC, "inner", "AddLinear(b, 4)");
  start();
  tick_until(inner);
  ASSERT_EQ(ex_save_state(1), 0);
  // A save names new records for the texts and lists and lets the old go.
  const uint32_t records = rm_record_count(EXREC_SLOT);
  ASSERT_EQ(ex_save_state(1), 0);
  EXPECT_EQ(rm_record_count(EXREC_SLOT), records);
  restart_program();
  ASSERT_EQ(list_live_count(), 0);
  // The new run numbers its names and its lists afresh.
  sd_shutdown();
  ASSERT_EQ(sd_init(), 0);
  for (const char* name : {"first", "second", "third"}) symdict_intern(name, 1);
  ExprValue pads = list_of({num(0)});
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  EXPECT_EQ(value("a"), "[1, \"a text longer than seven\", [#k:\"v\"]]");
  EXPECT_EQ(value("t"), "a long text of the learner's");
  EXPECT_EQ(value("s"), "#answer");
  EXPECT_EQ(value("n"), "2.5");
  ExprValue a = cell("a"), b = cell("b"), big = cell("big");
  EXPECT_EQ(list_count(&big), 5000);
  ASSERT_EQ(a.kind, VK_LIST);
  EXPECT_EQ(ev_object_slot(&a), ev_object_slot(&b));
  ListEntry entry{};
  ASSERT_TRUE(list_entry(&a, &entry));
  EXPECT_EQ(entry.references, 2 + 2);  // the two variables and the two copies here
  ExprValue nested;
  ASSERT_EQ(list_get(&a, 3, &nested), 0);
  ASSERT_EQ(nested.kind, VK_PROPLIST);
  EXPECT_NE(ev_object_slot(&nested), ev_object_slot(&a));
  ListRefRecord holder[2];
  ASSERT_EQ(list_ref_records(ev_object_slot(&nested), holder, 2), 1);
  EXPECT_EQ(holder[0].tag, 2);
  EXPECT_EQ(holder[0].key, ev_object_slot(&a));  // the container's new slot
  for (ExprValue* v : {&a, &b, &big, &nested, &pads}) ev_free_value(v);
  // Changed through one variable, the list changes for the other.
  run_to_end();
  EXPECT_EQ(value("a"), "[1, \"a text longer than seven\", [#k:\"v\"], 4]");
}

// A resume within the same run: a list that another holder kept alive is
// not rebuilt, and the variables hold it again with their references.
TEST_F(RecordsTest, AListKeptAliveElsewhereIsHeldAgainOnResume) {
  declare("a");
  declare("b");
  add(root(), ND_CALC, "make", "a := [1, 2]\r\nb := a");
  map = add(root(), ND_MAP, "map");
  inner = add(map, ND_CALC, "inner", "AddLinear(b, 3)");
  start();
  tick_until(inner);
  ExprValue kept = cell("a");
  ASSERT_EQ(ex_save_state(1), 0);
  ex_stop();
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  ExprValue a = cell("a");
  EXPECT_EQ(ev_object_slot(&a), ev_object_slot(&kept));
  ListEntry entry{};
  ASSERT_TRUE(list_entry(&a, &entry));
  EXPECT_EQ(entry.references, 1 + 2 + 1);  // the holder, the two variables, the copy here
  ListRefRecord records[4];
  ASSERT_EQ(list_ref_records(ev_object_slot(&a), records, 4), 2);
  EXPECT_EQ(records[0].tag + records[1].tag, 2);  // both variables' records
  ev_free_value(&a);
  run_to_end();
  EXPECT_EQ(value("a"), "[1, 2, 3]");
  EXPECT_EQ(text_of(kept), "[1, 2, 3]");
  ev_free_value(&kept);
}

TEST_F(RecordsTest, SavingWhilePausedKeepsTheEnginePaused) {
  build();
  start();
  tick_until(map);
  ex_set_running(0);
  EXPECT_EQ(ex_save_state(1), 0);
  EXPECT_TRUE(ex_is_paused());
  // Without force and without the Resume property nothing is saved.
  EXPECT_EQ(ex_save_state(0), 0);
}

TEST_F(RecordsTest, WithoutResumeOnlyTheSessionDataCarryOver) {
  build();
  win::test::set_tick(100000);
  start();
  tick_until(inner);
  win::test::advance_tick(5000);
  ASSERT_EQ(ex_save_state(1), 0);
  restart_program();
  win::test::advance_tick(60000);
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 0), 0);
  EXPECT_EQ(ex_sessions(), 2);
  EXPECT_EQ(ex_current_icon(), root());  // everything else starts afresh
  EXPECT_EQ(ex_icon_word(first) & EXW_DONE, 0u);
  // The total holds the earlier session up to its save, not the gap.
  EXPECT_GE(ex_total_seconds(), 5u);
  EXPECT_LT(ex_total_seconds(), 60u);
  restart_program();
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 0), 5002);  // the afresh start was never saved
  win::test::use_real_clock();
}

TEST_F(RecordsTest, IdentityAndLengthChecksRefuseForeignOrChangedState) {
  save_at_map();
  // A module whose block length changed refuses its block: the resume
  // fails cleanly and the modules restored so far are freed.
  static int frees;
  frees = 0;
  static EngineModuleHandler kernel;
  kernel = ex_set_module_handler(1, [](EngineMessage* msg) {
    if (msg->code == EM_FREE) ++frees;
    return kernel(msg);
  });
  auto longer = ex_set_module_handler(17, [](EngineMessage* msg) {
    if (msg->code == EM_RESTORE) return msg->state_length == 21 ? 0 : EX_ERR_STATE_LENGTH;
    return 0;
  });
  EXPECT_EQ(ex_resume_records(records_path().c_str(), 1), EX_ERR_STATE_LENGTH);
  EXPECT_FALSE(ex_engine_started());
  EXPECT_FALSE(exrec_is_open());
  EXPECT_EQ(frees, 1);
  ex_set_module_handler(17, longer);
  ex_set_module_handler(1, kernel);
  // A records file whose kernel block does not match its identity (another
  // piece's, or changed on disk) fails with 5001 and is not restored.
  alter_identity();
  EXPECT_EQ(ex_resume_records(records_path().c_str(), 1), 5001);
  EXPECT_FALSE(ex_engine_started());
}

TEST_F(RecordsTest, DamagedVariableRecordIsRefusedAndTheValuesKept) {
  save_at_map();
  // The variables' value record no longer agrees with its count.
  ASSERT_EQ(exrec_open(records_path().c_str()), 0);
  uint32_t size = 0;
  win::HGLOBAL rec = exrec_read_copy(1, &size);
  ASSERT_NE(rec, nullptr);
  uint8_t block[EXVAR_STATE_LENGTH] = {};
  ASSERT_EQ(tag_read(static_cast<const uint8_t*>(mem_deref(rec)), size, 9, block, sizeof block),
            EXVAR_STATE_LENGTH);
  mem_free(rec);
  const std::vector<uint8_t> junk(EXVAR_ENTRY_SIZE + 1, 0xEE);
  ASSERT_EQ(exrec_put_bytes(le_get16(block), junk.data(), static_cast<uint32_t>(junk.size())), 0);
  ASSERT_EQ(exrec_commit(), 0);
  exrec_close();
  EXPECT_EQ(ex_resume_records(records_path().c_str(), 1), 5001);
  EXPECT_FALSE(ex_engine_started());
  EXPECT_EQ(value("x"), "1");  // the values of the run are not lost
}

TEST_F(RecordsTest, DamagedRecordsFileIsRefusedAndReplaced) {
  save_at_map();
  for (const size_t keep : {size_t{0}, size_t{40}, size_t{200}}) {
    store_test::Bytes bytes = file_bytes("piece.rec");
    ASSERT_GT(bytes.size(), keep);
    bytes.resize(keep);
    bytes.resize(keep + 64, 0xEE);
    write_file("piece.rec", bytes);
    const int r = ex_resume_records(records_path().c_str(), 1);
    EXPECT_TRUE(r == 5000 || r == 5001 || r == 5002) << keep << ": " << r;
    EXPECT_FALSE(ex_engine_started());
    // The run can start afresh over it.
    ASSERT_EQ(ex_start_records(records_path().c_str()), 0);
    ASSERT_EQ(ex_save_state(1), 0);
    ex_stop();
  }
}

// A file that is no usable records file (another kind of file, damaged,
// another piece's) is put aside under the next free NAME.bad name and the
// run starts afresh; nothing earlier put aside is replaced.
TEST_F(RecordsTest, UnusableRecordsFileIsPutAsideAndTheRunStartsAfresh) {
  save_at_map();
  // Another piece's records: the identity does not match.
  alter_identity();
  const store_test::Bytes foreign = file_bytes("piece.rec");
  const store_test::Bytes other_kind(300, 0xEE);
  store_test::Bytes damaged = foreign;
  damaged.resize(200);
  struct Case {
    const char* what;
    store_test::Bytes bytes;
    const char* aside;
  };
  const Case cases[] = {{"another piece's", foreign, "piece.rec.bad"},
                        {"another kind of file", other_kind, "piece.rec.bad1"},
                        {"cut short", damaged, "piece.rec.bad2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("piece.rec", c.bytes);
    ASSERT_EQ(ex_resume_or_start(records_path().c_str()), 0);
    EXPECT_TRUE(ex_engine_started());
    EXPECT_EQ(file_bytes(c.aside), c.bytes);
    ASSERT_EQ(ex_save_state(1), 0);
    ex_stop();
  }
  EXPECT_EQ(file_bytes("piece.rec.bad"), foreign);
  EXPECT_EQ(file_bytes("piece.rec.bad1"), other_kind);
  // A new, empty records file holds nothing worth keeping.
  fs::remove(host("piece.rec"));
  ASSERT_EQ(ex_resume_or_start(records_path().c_str()), 0);
  ex_stop();
  EXPECT_FALSE(fs::exists(host("piece.rec.bad3")));
}

// Memory or handles running out, or no access to the file, is answered with
// the error: the learner's records stay as they were and resume later.
TEST_F(RecordsTest, RecordsFileIsKeptWhenTheMachineFails) {
  save_at_map();
  const store_test::Bytes saved = file_bytes("piece.rec");
  const std::string path = records_path();

  int failed = 0;
  for (uint64_t budget = 0; budget <= 40000; budget += 250) {
    SCOPED_TRACE(budget);
    win::test::set_available_memory(budget);
    const int r = ex_resume_or_start(path.c_str());
    win::test::clear_available_memory();
    if (r == 0) break;  // enough memory: the run went on afresh
    ++failed;
    EXPECT_FALSE(ex_engine_started());
    ASSERT_EQ(file_bytes("piece.rec"), saved) << "answered " << r;
  }
  EXPECT_GT(failed, 5);
  ex_stop();
  write_file("piece.rec", saved);

  win::test::fail_next_opens(10, win::ERROR_TOO_MANY_OPEN_FILES);
  EXPECT_EQ(ex_resume_or_start(path.c_str()), static_cast<int>(win::ERROR_TOO_MANY_OPEN_FILES));
  win::test::fail_next_opens(0, 0);
  EXPECT_EQ(file_bytes("piece.rec"), saved);

  fs::permissions(host("piece.rec"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(ex_resume_or_start(path.c_str()), static_cast<int>(win::ERROR_ACCESS_DENIED));
  fs::permissions(host("piece.rec"), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(file_bytes("piece.rec"), saved);
  EXPECT_FALSE(fs::exists(host("piece.rec.bad")));

  ASSERT_EQ(ex_resume_records(path.c_str(), 1), 0);
  EXPECT_EQ(ex_current_icon(), map);
  // A start afresh keeps the old file under another name until its new one
  // is made; stopped in between (no new file yet, or one still empty), the
  // old file comes back at the next open.
  for (const bool made : {false, true}) {
    SCOPED_TRACE(made ? "new file made" : "no new file yet");
    ex_stop();
    fs::rename(host("piece.rec"), host("~piece.rec.old"));
    if (made) write_file("piece.rec", {});
    ASSERT_EQ(ex_resume_records(path.c_str(), 1), 0);
    EXPECT_EQ(ex_current_icon(), map);
    EXPECT_FALSE(fs::exists(host("~piece.rec.old")));
  }
}

// A start afresh stopped at any change it makes to the disk (killed, or the
// power cut) gives the old records back at the next open, whatever it had
// made of the new file by then: none, an empty one, or one with its header
// but not yet its first record.
TEST_F(RecordsTest, AStartAfreshStoppedPartWayGivesTheOldRecordsBack) {
  using win::test::PowerCutPolicy;
  save_at_map();
  const store_test::Bytes saved = file_bytes("piece.rec");
  const std::string path = records_path();
  for (PowerCutPolicy policy :
       {PowerCutPolicy::kKeepAll, PowerCutPolicy::kDropAll, PowerCutPolicy::kReorder}) {
    bool finished = false;
    int n = 1;
    for (; n < 60 && !finished; ++n) {
      SCOPED_TRACE(testing::Message()
                   << "policy " << static_cast<int>(policy) << ", stopped at change " << n);
      write_file("piece.rec", saved);
      fs::remove(host("~piece.rec.old"));
      win::test::power_cut_at_change(n, policy, static_cast<uint32_t>(n));
      const int r = ex_start_records(path.c_str());
      finished = !win::test::power_is_cut();
      win::test::cut_power_now();
      win::test::clear_write_faults();
      ex_stop();
      if (finished) {
        EXPECT_EQ(r, 0);
        break;
      }
      ASSERT_EQ(ex_resume_records(path.c_str(), 1), 0);
      EXPECT_EQ(ex_current_icon(), map);
      ex_stop();
      EXPECT_FALSE(fs::exists(host("~piece.rec.old")));
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(n, 3) << "the start should make more changes than this";
  }
}

TEST_F(RecordsTest, AnotherCopyAskingForTheOpenRecordsFile) {
  build();
  const std::string path = records_path();
  EXPECT_EQ(ex_records_file_open_query(path.c_str()), 2);  // nothing open yet
  start();
  std::string other_case = path;
  for (char& ch : other_case) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(ex_records_file_open_query(path.c_str()), 1);
  EXPECT_EQ(ex_records_file_open_query(other_case.c_str()), 1);  // names match without regard to case
  EXPECT_EQ(ex_records_file_open_query(win_path("other.rec").c_str()), 2);
  EXPECT_EQ(ex_records_file_open_query(nullptr), 2);
  ex_stop();
  EXPECT_EQ(ex_records_file_open_query(path.c_str()), 2);
}

TEST_F(RecordsTest, RecordsPathRules) {
  // The settings file of this test alone: the one beside the user's other
  // settings is shared with every test program running at the same time.
  win::test::set_windows_folder(host("").string().c_str());
  ini_open();
  struct Restore {
    ~Restore() {
      ini_close();
      win::test::set_windows_folder(nullptr);
    }
  } restore;
  char out[300];
  ASSERT_EQ(ex_records_path("R:\\pieces\\Lesson One.q5", nullptr, out, sizeof out), 0);
  EXPECT_TRUE(std::string(out).ends_with("\\Q5W_DATA\\Lesson One.rec")) << out;
  ini_write_string("Lesson One", "RecordsLocation", "R:\\records");
  ASSERT_EQ(ex_records_path("R:\\pieces\\Lesson One.q5", nullptr, out, sizeof out), 0);
  EXPECT_STREQ(out, "R:\\records\\Lesson One.rec");
  ASSERT_EQ(ex_records_path("R:\\pieces\\Lesson One.q5", "learner.dat", out, sizeof out), 0);
  EXPECT_STREQ(out, "R:\\records\\learner.rec");
  ini_write_string("Lesson One", "RecordsLocation", nullptr);
  EXPECT_EQ(ex_records_path("", nullptr, out, sizeof out), EXREC_ERR_NAME);
  // A long name is cut so that the whole path fits in 259 characters.
  const std::string longname(400, 'n');
  ASSERT_EQ(ex_records_path("R:\\p.q5", longname.c_str(), out, sizeof out), 0);
  EXPECT_EQ(std::string(out).size(), 259u);
  EXPECT_TRUE(std::string(out).ends_with("n.rec"));
}

TEST_F(RecordsTest, RecordsFileProblemIsShownOnceAndItsQuitEndsThePiece) {
  build();
  start();
  g_rm_error = 8;
  exrec_check_error();
  g_rm_error = 0;
  EXPECT_TRUE(ex_problem_shown());
  // The learner's Quit runs between kernel steps, not inside the report.
  ASSERT_TRUE(ex_request_pending());
  ex_tick();
  EXPECT_EQ(trace.back(), "quit 0");
  // Shown once: a second failure asks nothing more.
  g_rm_error = 8;
  exrec_check_error();
  g_rm_error = 0;
  EXPECT_FALSE(ex_request_pending());
  // No further saves this session.
  EXPECT_EQ(ex_save_state(1), 0);
}

// A scripted run with periodic saves, cut off by a power loss at its n-th
// write for every n and under every policy: the records file, resumed,
// holds the state of the last save that completed or of the one under way,
// or (before any save completed) is refused and started afresh. The program
// either dies with the power or lives on and stops normally once the disk
// works again. Each save holds the variables with two names sharing one
// list, and a watch on one of them, so that the cut lands inside those
// modules' records too.
TEST_F(RecordsTest, PowerCutAtEveryWriteLeavesACommittedState) {
  build();
  declare("l");
  declare("m");
  ex_store_attached_calc(first, "x := 1\r\nl := [x]\r\nm := l");
  add(map, ND_CALC, "more", "x := x + 1\r\nl[1] := x");
  // The watch: the expression and its dependencies as the property setters
  // store them.
  const IconId shown = add(root(), ND_CALC, "shown");
  {
    win::HGLOBAL code = nullptr, refs = nullptr;
    int position = 0, length = 0;
    int16_t size = 0;
    ASSERT_EQ(ev_compile(shown, "x", &code, nullptr, 0, '.', ',', 0, &position, &length), 0);
    ASSERT_EQ(nd_put_hand(shown, 1600, code, static_cast<uint16_t>(mem_get_size(code))), 0);
    ASSERT_EQ(ex_collect_expr_refs(code, shown, &refs, &size), 0);
    mem_free(code);
    ASSERT_NE(refs, nullptr);
    ASSERT_EQ(nd_put_hand(shown, 3600, refs, static_cast<uint16_t>(size)), 0);
    mem_free(refs);
  }
  const TriggerHandler handler =
      ex_set_trigger_handler(TRIG_DISPLAY, [](uint32_t, int16_t, ExprValue*, int32_t) {});
  struct Snapshot {
    IconId icon = 0;
    std::string x, l;
    bool operator==(const Snapshot&) const = default;
  };
  auto snapshot = [&] {
    Snapshot now{ex_current_icon(), {}, {}};
    for (auto [name, out] : {std::pair{"x", &now.x}, std::pair{"l", &now.l}}) {
      ExprValue v = cell(name);
      *out = ev_value_as_text(&v);
      ev_free_value(&v);
    }
    return now;
  };
  using win::test::PowerCutPolicy;
  for (bool dies : {true, false})
    for (PowerCutPolicy policy : {PowerCutPolicy::kKeepAll, PowerCutPolicy::kDropAll,
                                  PowerCutPolicy::kKeepNewest, PowerCutPolicy::kReorder}) {
      SCOPED_TRACE(dies ? "closed with the power off" : "closed once the disk works again");
      bool finished = false;
      int n = 1;
      for (; n < 600 && !finished; ++n) {
        ASSERT_EQ(ex_start_records(records_path().c_str()), 0);
        ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, shown, 1600, 0, 7), 1);
        ASSERT_EQ(ex_save_state(1), 0);  // the start, saved before the cut is armed
        std::vector<Snapshot> saved{snapshot()};
        win::test::power_cut_at_write(n, n % 2 ? 512u : 0u, policy, static_cast<uint32_t>(n));
        std::optional<Snapshot> under_way;
        while (!ex_kernel_ended()) {
          for (int i = 0; i < 5 && !ex_kernel_ended(); ++i) ex_tick();
          under_way = snapshot();
          if (ex_save_state(1) != 0 || win::test::power_is_cut()) break;
          saved.push_back(*under_way);
          under_way.reset();
        }
        finished = !win::test::power_is_cut();
        if (dies) {
          // Closing writes nothing more.
          win::test::cut_power_now();
          ex_stop();
          win::test::clear_write_faults();
        } else {
          win::test::clear_write_faults();
          ex_stop();
        }
        ex_forget_running_values();
        const int r = ex_resume_records(records_path().c_str(), 1);
        ASSERT_EQ(r, 0) << "policy " << static_cast<int>(policy) << " write " << n;
        const Snapshot got = snapshot();
        EXPECT_TRUE(got == saved.back() || (under_way && got == *under_way))
            << "policy " << static_cast<int>(policy) << " write " << n << ": resumed at "
            << nd_id_number(got.icon) << " with x " << got.x << ", l " << got.l << "; last save at "
            << nd_id_number(saved.back().icon) << " with x " << saved.back().x << ", l " << saved.back().l;
        // m still shares l's list, and the watch came back.
        ExprValue m = cell("m");
        EXPECT_EQ(ev_value_as_text(&m), got.l) << "write " << n;
        ev_free_value(&m);
        EXPECT_EQ(ex_trigger_count(), 1) << "write " << n;
        ex_stop();
        if (HasFailure()) {
          ex_set_trigger_handler(TRIG_DISPLAY, handler);
          return;
        }
      }
      EXPECT_TRUE(finished) << "the sweep never reached the end of the script";
      EXPECT_GT(n, 10) << "the script should write more than this";
    }
  ex_set_trigger_handler(TRIG_DISPLAY, handler);
}

}  // namespace
