// The variables' saved state read back from its records: the states kept as
// seeds of the fuzz target restore to the values they were written with, and
// damaged records are refused or read safely. A state here is its 32-byte
// block followed by the records it names, each {u16 number, u32 length,
// bytes}, the form the fuzz target reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/exvalues.h"
#include "engine/exvar.h"
#include "engine_test_util.h"
#include "expr/list.h"
#include "frame/le.h"
#include "frame/symdict.h"
#include "host/events.h"
#include "store/ans.h"
#include "store/record.h"
#include "store/rmhole.h"
#include "store/tag.h"

namespace {

using engine_test::EngineTest;
using Bytes = std::vector<uint8_t>;

std::filesystem::path seeds_folder() {
  return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "corpus" / "exvar";
}

void put_record(Bytes* out, uint16_t number, const uint8_t* data, uint32_t size) {
  uint8_t head[6];
  le_put16(head, number);
  le_put32(head + 2, size);
  out->insert(out->end(), head, head + 6);
  out->insert(out->end(), data, data + size);
}

struct VarStateTest : EngineTest {
  static int send(uint32_t code, uint8_t* block) {
    EngineMessage m;
    m.code = code;
    m.state_length = EXVAR_STATE_LENGTH;
    m.state = block;
    return ex_var_module(&m);
  }
  void run(const char* statements) {
    const std::string r = result(statements, true);
    ASSERT_EQ(r.find("error"), std::string::npos) << statements << ": " << r;
  }
  // The running values saved by the module into a records file of their
  // own, as the block and every record of that file.
  static Bytes saved_state() {
    Bytes out;
    EXPECT_EQ(exrec_open(nullptr), 0);
    uint8_t block[EXVAR_STATE_LENGTH] = {};
    EXPECT_EQ(send(EM_INIT, block), 0);
    EXPECT_EQ(send(EM_SAVE, block), 0);
    out.assign(block, block + sizeof block);
    std::vector<RecordId> ids;
    rm_for_each_entry(
        EXREC_SLOT,
        [](RecordId id, void* a, RecordInfo*) { static_cast<std::vector<RecordId>*>(a)->push_back(id); },
        &ids);
    for (const RecordId id : ids) {
      uint32_t size = 0;
      win::HGLOBAL h = exrec_read_copy(rm_id_number(id), &size);
      put_record(&out, rm_id_number(id), h ? static_cast<const uint8_t*>(mem_deref(h)) : nullptr,
                 h ? size : 0);
      if (h) mem_free(h);
    }
    send(EM_FREE, block);
    exrec_close();
    return out;
  }
  // Puts the records into a new records file and restores the block.
  static int restore(const Bytes& state) {
    EXPECT_GE(state.size(), EXVAR_STATE_LENGTH);
    exrec_close();
    EXPECT_EQ(exrec_open(nullptr), 0);
    for (size_t at = EXVAR_STATE_LENGTH; at + 6 <= state.size();) {
      const uint32_t size = le_get32(&state[at + 2]);
      EXPECT_LE(at + 6 + size, state.size());
      EXPECT_EQ(exrec_put_bytes(le_get16(&state[at]), state.data() + at + 6, size), 0);
      at += 6 + size;
    }
    uint8_t block[EXVAR_STATE_LENGTH];
    std::memcpy(block, state.data(), sizeof block);
    return send(EM_RESTORE, block);
  }
  // Saves the running values over the state restored last and restores
  // what was saved: the first error.
  static int save_and_restore() {
    uint8_t block[EXVAR_STATE_LENGTH] = {};
    if (const int r = send(EM_SAVE, block)) return r;
    return send(EM_RESTORE, block);
  }
  void TearDown() override {
    uint8_t block[EXVAR_STATE_LENGTH] = {};
    send(EM_FREE, block);
    exrec_close();
    EngineTest::TearDown();
  }
};

// Each seed: the statements whose values it holds, and what they read as.
struct Seed {
  const char* name;
  const char* statements;
  std::vector<std::pair<const char*, const char*>> values;
};

const std::vector<Seed>& seeds() {
  static const std::vector<Seed> table = {
      {"numbers", "n := 2.5\r\ni := -42\r\ns := \"short\"", {{"n", "2.5"}, {"i", "-42"}, {"s", "short"}}},
      {"texts",
       "t := \"a long text of the learner's\"\r\ns := #answer\r\nn := \"\"",
       {{"t", "a long text of the learner's"}, {"s", "#answer"}, {"n", ""}}},
      {"lists",
       "a := [1, \"a text longer than seven\", [#k: \"v\", #n: [2, #w]]]\r\nb := a\r\nt := []",
       {{"a", "[1, \"a text longer than seven\", [#k:\"v\", #n:[2, #w]]]"},
        {"b", "[1, \"a text longer than seven\", [#k:\"v\", #n:[2, #w]]]"},
        {"t", "[]"}}},
      {"nothing", "", {}},
  };
  return table;
}

Bytes seed_bytes(const char* name) {
  std::ifstream in(seeds_folder() / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void declare_all() {
  for (const char* name : {"a", "b", "i", "n", "s", "t"}) EngineTest::declare(name);
}

// The kept seeds, written earlier by the module, restore to their values:
// a records file from an earlier build of the program resumes.
TEST_F(VarStateTest, KeptSeedsRestoreToTheirValues) {
  declare_all();
  for (const Seed& seed : seeds()) {
    ASSERT_EQ(restore(seed_bytes(seed.name)), 0) << seed.name;
    for (const auto& [name, text] : seed.values) EXPECT_EQ(value(name), text) << seed.name << " " << name;
    ex_forget_running_values();
    EXPECT_EQ(list_live_count(), 0) << seed.name;
  }
}

// The state without the records of some of its lists: those lists come back
// as the empty string, in a variable or nested in another list. What came
// back saves and restores again as it was: the save's new records may take
// the numbers the damaged state named, and are not let go with the state's
// old records.
TEST_F(VarStateTest, ListsWithoutTheirRecordsLeaveTheRestWhole) {
  declare_all();
  const Bytes lists = seed_bytes("lists");
  // The records of the state: number and where its length is.
  std::vector<std::pair<uint16_t, size_t>> records;
  for (size_t at = EXVAR_STATE_LENGTH; at + 6 <= lists.size(); at += 6 + le_get32(&lists[at + 2]))
    records.emplace_back(le_get16(&lists[at]), at);
  const uint16_t directory = le_get16(&lists[10]);
  const size_t directory_at = std::find_if(records.begin(), records.end(), [&](const auto& r) {
                                return r.first == directory;
                              })->second;
  const uint32_t entries = le_get32(&lists[directory_at + 2]) / 8;
  ASSERT_EQ(entries, 4u);
  auto check = [&](const Bytes& damaged, const std::string& what) {
    ASSERT_EQ(restore(damaged), 0) << what;
    const std::string a = value("a"), b = value("b"), t = value("t");
    EXPECT_EQ(b, a) << what;
    ASSERT_EQ(save_and_restore(), 0) << what;
    EXPECT_EQ(value("a"), a) << what;
    EXPECT_EQ(value("b"), b) << what;
    EXPECT_EQ(value("t"), t) << what;
    ex_forget_running_values();
    EXPECT_EQ(list_live_count(), 0) << what;
  };
  // Every choice of lists whose records the file lacks.
  for (uint32_t k = 1; k < (1u << entries); ++k) {
    Bytes damaged(lists.begin(), lists.begin() + EXVAR_STATE_LENGTH);
    for (const auto& [number, at] : records) {
      bool dropped = false;
      for (uint32_t e = 0; e < entries; ++e)
        dropped |= (k & (1u << e)) && le_get16(&lists[directory_at + 6 + e * 8 + 4]) == number;
      if (!dropped) damaged.insert(damaged.end(), &lists[at], &lists[at] + 6 + le_get32(&lists[at + 2]));
    }
    check(damaged, "without lists " + std::to_string(k));
  }
  // A list said to be saved in the state's own records.
  for (const uint16_t own : {le_get16(&lists[0]), directory}) {
    Bytes damaged = lists;
    le_put16(&damaged[directory_at + 6 + 4], own);
    check(damaged, "a list in record " + std::to_string(own));
  }
}

// A state block that does not fit its records is refused before anything
// changes: the run keeps its values.
TEST_F(VarStateTest, ABlockAtOddsWithItsRecordsIsRefused) {
  declare_all();
  run("n := 7");
  const Bytes numbers = seed_bytes("numbers");
  struct Case {
    int at;          // the block's word changed
    uint32_t value;  // to this
    int refused;
  };
  for (const Case c : {Case{10, le_get16(&numbers[0]), 5001},  // the lists' directory in the values' record
                       Case{28, 4, 5001},                      // one value more than the record holds
                       Case{28, 0, 5001},                      // none
                       Case{0, 0xFFF0, 8}}) {                  // a values' record the file does not have
    Bytes damaged = numbers;
    if (c.at == 28)
      le_put32(&damaged[c.at], c.value);
    else
      le_put16(&damaged[c.at], static_cast<uint16_t>(c.value));
    EXPECT_EQ(restore(damaged), c.refused) << c.at << " " << c.value;
    EXPECT_EQ(value("n"), "7") << c.at << " " << c.value;
  }
}

// Lists named in one record would be written one over the other by the
// next save: such a block is refused, even when the shared record is empty
// and so reads as an empty list.
TEST_F(VarStateTest, ListsSharingARecordAreRefused) {
  declare_all();
  run("n := 7");
  const Bytes nothing = seed_bytes("nothing");
  const uint16_t values = le_get16(&nothing[0]), directory = le_get16(&nothing[10]);
  for (const int word : {14, 16, 18, 20, 22, 24}) {
    for (const uint16_t shared : {values, directory}) {
      Bytes damaged = nothing;
      le_put16(&damaged[word], shared);
      EXPECT_EQ(restore(damaged), 5001) << "word " << word << " naming record " << shared;
      EXPECT_EQ(value("n"), "7");
    }
  }
  Bytes two = nothing;
  le_put16(&two[14], 0x7000);
  le_put16(&two[24], 0x7000);
  EXPECT_EQ(restore(two), 5001) << "two lists in one record";
  EXPECT_EQ(restore(nothing), 0);
}

// The values' owners are files: one saved with an owner of no file is the
// running piece's, as one saved with none.
TEST_F(VarStateTest, AnOwnerOfNoFileIsTheRunningPiece) {
  declare_all();
  Bytes numbers = seed_bytes("numbers");
  const uint16_t entries = le_get16(&numbers[0]);
  size_t at = EXVAR_STATE_LENGTH;
  while (le_get16(&numbers[at]) != entries) at += 6 + le_get32(&numbers[at + 2]);
  const uint32_t size = le_get32(&numbers[at + 2]);
  ASSERT_EQ(size, 3 * EXVAR_ENTRY_SIZE);
  for (uint32_t e = 0; e < size; e += EXVAR_ENTRY_SIZE) le_put32(&numbers[at + 6 + e], 0x1234);
  ASSERT_EQ(restore(numbers), 0);
  EXPECT_EQ(value("n"), "2.5");
  EXPECT_EQ(value("s"), "short");
  ASSERT_EQ(save_and_restore(), 0);
  EXPECT_EQ(value("i"), "-42");
}

// A damaged state can save one variable twice: its second value stands.
// The list of its first value is freed only after the pass, so a later
// list that holds it still finds it, and no other list takes its place.
TEST_F(VarStateTest, AVariableSavedTwiceLeavesTheListsAfterItWhole) {
  declare_all();
  run("a := [#k: \"v\"]\r\nb := [1, a]");
  Bytes state = saved_state();
  const uint16_t entries = le_get16(&state[0]);
  size_t at = EXVAR_STATE_LENGTH;
  while (le_get16(&state[at]) != entries) at += 6 + le_get32(&state[at + 2]);
  ASSERT_EQ(le_get32(&state[at + 2]), 2 * EXVAR_ENTRY_SIZE);
  // After a's entry, a second one for a holding a number.
  Bytes twice(state.begin() + static_cast<long>(at + 6),
              state.begin() + static_cast<long>(at + 6 + EXVAR_ENTRY_SIZE));
  ExprValue five;
  ev_set_integer(5, &five);
  std::memcpy(&twice[6], &five, sizeof five);
  state.insert(state.begin() + static_cast<long>(at + 6 + EXVAR_ENTRY_SIZE), twice.begin(), twice.end());
  le_put32(&state[at + 2], 3 * EXVAR_ENTRY_SIZE);
  le_put32(&state[28], 3);
  ex_forget_running_values();
  const int32_t alive = list_live_count();
  ASSERT_EQ(restore(state), 0);
  EXPECT_EQ(value("a"), "5");
  EXPECT_EQ(value("b"), "[1, [#k:\"v\"]]");
  ex_forget_running_values();
  EXPECT_EQ(list_live_count(), alive);
}

// What is kept beside the values comes back with them: run-time variables
// with their next number, texts and values per icon, the array.
TEST_F(VarStateTest, RunTimeNamesTextsAndTheArrayComeBack) {
  ASSERT_EQ(exrec_open(nullptr), 0);
  uint8_t block[EXVAR_STATE_LENGTH] = {};
  ASSERT_EQ(send(EM_INIT, block), 0);
  const uint32_t piece = nd_make_id(1, 0);
  const int runtime = ex_adopt_variable(piece, "Borrowed");
  ASSERT_EQ(ex_set_variable_string(piece, runtime, 0, "a value too long for a cell"), 0);
  const IconId icon = nd_make_id(1, 7);
  ex_set_entry_text(icon, "typed");
  ExprValue v, out;
  ev_set_string(&v, "an element longer than a cell");
  ex_array_set(2500, &v, &out);
  ev_free_value(&out);
  ex_set_icon_event_match(icon, &v);
  ev_free_value(&v);
  ev_set_integer(3, &v);
  ex_set_icon_preroll(icon, &v);
  ASSERT_EQ(send(EM_SAVE, block), 0);
  ex_values_free();

  ASSERT_EQ(send(EM_RESTORE, block), 0);
  EXPECT_EQ(ex_find_adopted(piece, "borrowed"), runtime);
  EXPECT_EQ(ex_adopted_users(runtime), 1);
  ExprValue r;
  ex_get_variable(piece, runtime, 0, &r);
  EXPECT_EQ(ev_value_as_text(&r), "a value too long for a cell");
  ev_free_value(&r);
  EXPECT_EQ(ex_adopt_variable(nd_make_id(1, 9), "Another"), runtime + 1) << "numbers go on";
  std::string text;
  ASSERT_TRUE(ex_get_entry_text(icon, &text));
  EXPECT_EQ(text, "typed");
  ex_array_get(2500, &r);
  EXPECT_EQ(ev_value_as_text(&r), "an element longer than a cell");
  ev_free_value(&r);
  ASSERT_EQ(ex_get_icon_event_match(icon, &r), 1);
  EXPECT_EQ(ev_value_as_text(&r), "an element longer than a cell");
  ev_free_value(&r);
  ASSERT_EQ(ex_get_icon_preroll(icon, &r), 1);
  EXPECT_EQ(ev_integer(&r), 3);
  ex_values_free();
}

// A state naming a scripting-objects record that is no longer there still
// restores, and the number is not kept: the next save's records are all
// its own, so that state restores again.
TEST_F(VarStateTest, AScriptingRecordThatIsGoneIsNotKept) {
  ASSERT_EQ(exrec_open(nullptr), 0);
  uint8_t block[EXVAR_STATE_LENGTH] = {};
  ASSERT_EQ(send(EM_INIT, block), 0);
  ExprValue v, out;
  ev_set_string(&v, "an element longer than a cell");
  ex_array_set(2500, &v, &out);
  ev_free_value(&out);
  ev_free_value(&v);
  ASSERT_EQ(send(EM_SAVE, block), 0);
  const uint16_t scripting = le_get16(block + 6);
  ASSERT_NE(scripting, 0);
  ASSERT_EQ(exrec_delete_record(scripting), 0);
  ex_values_free();
  ASSERT_EQ(send(EM_RESTORE, block), 0);
  // A list that takes a new record, which may be the number freed above.
  ex_set_entry_text(nd_make_id(1, 7), "typed");
  uint8_t again[EXVAR_STATE_LENGTH] = {};
  ASSERT_EQ(send(EM_SAVE, again), 0);
  std::vector<uint16_t> words;
  for (int at = 0; at < 26; at += 2)
    if (const uint16_t n = le_get16(again + at)) words.push_back(n);
  std::sort(words.begin(), words.end());
  EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end()) << "two lists in one record";
  ex_values_free();
  EXPECT_EQ(send(EM_RESTORE, again), 0);
  ExprValue r;
  ex_array_get(2500, &r);
  EXPECT_EQ(ev_value_as_text(&r), "an element longer than a cell");
  ev_free_value(&r);
  ex_values_free();
}

// A sender of events, counting the replies it gets.
struct Sender {
  const VokOp* ops;
  uint32_t refs = 1;
  int replies = 0;
  static Sender* of(VokInterface* self) { return reinterpret_cast<Sender*>(self); }
  static VokResult query(VokInterface* self, const VokIID*, VokInterface** out) {
    ++of(self)->refs;
    *out = self;
    return VOK_OK;
  }
  static uint32_t add_ref(VokInterface* self) { return ++of(self)->refs; }
  static uint32_t release(VokInterface* self) { return --of(self)->refs; }
  static VokResult table(VokInterface*, char* buffer, uint32_t size) {
    std::snprintf(buffer, size, "Clicked integer x\n");
    return VOK_OK;
  }
  static VokResult reply(VokInterface* self, uint32_t, VokValue*, uint32_t) {
    ++of(self)->replies;
    return VOK_OK;
  }
  static const VokOp* op_table() {
    static const VokOp t[] = {reinterpret_cast<VokOp>(query),   reinterpret_cast<VokOp>(add_ref),
                              reinterpret_cast<VokOp>(release), reinterpret_cast<VokOp>(table),
                              reinterpret_cast<VokOp>(table),   reinterpret_cast<VokOp>(table),
                              reinterpret_cast<VokOp>(reply)};
    return t;
  }
  VokInterface* face() { return reinterpret_cast<VokInterface*>(this); }
};

// The queued events and the Event responses waiting come back with the
// state; a restored event names no sender, so a reply to it reaches no
// one. A state with neither keeps no record for them.
TEST_F(VarStateTest, QueuedEventsAndWaitingResponsesComeBackWithoutTheirSender) {
  ASSERT_EQ(exrec_open(nullptr), 0);
  uint8_t block[EXVAR_STATE_LENGTH] = {};
  ASSERT_EQ(send(EM_INIT, block), 0);
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId heard = add(quiz, ND_MAP, "heard");
  ans_set_type(heard, ANS_EVENT);
  event_enable_response(heard);
  event_enable_response(quiz);  // not an Event response: not kept
  Sender sender{Sender::op_table()};
  const VokValue arg{VOK_KIND_INTEGER, 41};
  ASSERT_EQ(event_props_build(sender.face(), symdict_intern("Clicked", 0), &arg, 1, 3, 1, 0), VOK_OK);
  ASSERT_EQ(send(EM_SAVE, block), 0);
  ASSERT_NE(le_get16(block + 8), 0);
  event_flush();
  event_disable_response(heard);

  ASSERT_EQ(send(EM_RESTORE, block), 0);
  EXPECT_EQ(event_response_enabled(heard), 1);
  EXPECT_EQ(event_response_enabled(quiz), 0);
  ASSERT_EQ(event_queued_count(), 1);
  EXPECT_EQ(result("EventQueue[1][#x]"), "1:41");
  EXPECT_EQ(result("EventQueue[1][#__Sender]"), "1:0");
  EXPECT_EQ(result("EventQueue[1][#__ReplyRefcon]"), "1:3");
  EXPECT_EQ(result("TypeOf(EventQueue[1])"), "4:#event");
  result("SendEventReply(EventQueue[1], 1)");
  EXPECT_EQ(sender.replies, 0);

  event_flush();
  event_disable_response(heard);
  uint8_t again[EXVAR_STATE_LENGTH] = {};
  std::memcpy(again, block, sizeof again);
  ASSERT_EQ(send(EM_SAVE, again), 0);
  EXPECT_EQ(le_get16(again + 8), 0) << "nothing to keep";
  uint32_t size = 0;
  EXPECT_EQ(exrec_read_copy(le_get16(block + 8), &size), nullptr) << "the record is given back";
  event_reset();
  EXPECT_EQ(sender.refs, 1u);
}

// Freeing the module lets the restored queue, the last match and the
// waiting responses go with the rest of the run.
TEST_F(VarStateTest, FreeingTheModuleLetsTheRestoredEventsGo) {
  ASSERT_EQ(exrec_open(nullptr), 0);
  uint8_t block[EXVAR_STATE_LENGTH] = {};
  ASSERT_EQ(send(EM_INIT, block), 0);
  const int32_t alive = list_live_count();
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId heard = add(quiz, ND_MAP, "heard");
  ans_set_type(heard, ANS_EVENT);
  event_enable_response(heard);
  Sender sender{Sender::op_table()};
  const VokValue arg{VOK_KIND_INTEGER, 41};
  ASSERT_EQ(event_props_build(sender.face(), symdict_intern("Clicked", 0), &arg, 1, 0, 0, 0), VOK_OK);
  ASSERT_EQ(send(EM_SAVE, block), 0);
  ASSERT_EQ(send(EM_RESTORE, block), 0);
  ASSERT_EQ(event_queued_count(), 1);
  ASSERT_GT(list_live_count(), alive);

  ASSERT_EQ(send(EM_FREE, block), 0);
  EXPECT_EQ(event_queued_count(), 0);
  EXPECT_EQ(event_response_enabled(heard), 0);
  ex_forget_running_values();
  EXPECT_EQ(list_live_count(), alive) << "no event list outlives the run";
  event_reset();
  EXPECT_EQ(sender.refs, 1u);
}

// A damaged record of the events restores neither the queue nor the
// waiting responses, and the values beside it come back.
TEST_F(VarStateTest, DamagedEventsRecordsRestoreNoEvents) {
  declare_all();
  ASSERT_EQ(exrec_open(nullptr), 0);
  uint8_t block[EXVAR_STATE_LENGTH] = {};
  ASSERT_EQ(send(EM_INIT, block), 0);
  run("n := 7");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId heard = add(quiz, ND_MAP, "heard");
  ans_set_type(heard, ANS_EVENT);
  event_enable_response(heard);
  Sender sender{Sender::op_table()};
  ASSERT_EQ(event_props_build(sender.face(), symdict_intern("Clicked", 0), nullptr, 0, 0, 0, 0), VOK_OK);
  ASSERT_EQ(send(EM_SAVE, block), 0);
  const uint16_t record = le_get16(block + 8);
  ASSERT_NE(record, 0);
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(record, &size);
  ASSERT_TRUE(h);
  const std::vector<uint8_t> good(static_cast<const uint8_t*>(mem_deref(h)),
                                  static_cast<const uint8_t*>(mem_deref(h)) + size);
  mem_free(h);
  ASSERT_EQ(good.size(), 2 + 2 + sizeof(ExprValue)) << "one response, the queue's cell";
  std::vector<uint8_t> past = good, integer = good;
  le_put16(past.data(), 2);  // one icon more than the record holds
  integer[5] = VK_INTEGER;   // the queue's cell (its kind byte) is no list
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {{"empty", {}},
                                                                {"one byte", {1}},
                                                                {"count past the end", past},
                                                                {"cut", {good.begin(), good.end() - 1}},
                                                                {"not a list", integer}};
  for (const auto& [what, bytes] : cases) {
    ASSERT_EQ(exrec_put_bytes(record, bytes.data(), static_cast<uint32_t>(bytes.size())), 0) << what;
    uint8_t copy[EXVAR_STATE_LENGTH];
    std::memcpy(copy, block, sizeof copy);
    ASSERT_EQ(send(EM_RESTORE, copy), 0) << what;
    EXPECT_EQ(event_queued_count(), 0) << what;
    EXPECT_EQ(event_response_enabled(heard), what == std::string("not a list") ? 1 : 0) << what;
    EXPECT_EQ(value("n"), "7") << what;
  }
  event_reset();
  EXPECT_EQ(sender.refs, 1u);
}

// A damaged list beside the values is refused whole: nothing changes.
TEST_F(VarStateTest, DamagedListsBesideTheValuesAreRefused) {
  ASSERT_EQ(exrec_open(nullptr), 0);
  uint8_t block[EXVAR_STATE_LENGTH] = {};
  ASSERT_EQ(send(EM_INIT, block), 0);
  ASSERT_EQ(ex_adopt_variable(nd_make_id(1, 0), "Kept"), EXV_FIRST_RUNTIME);
  ExprValue v, out;
  ev_set_integer(1, &v);
  ex_array_set(4, &v, &out);
  ASSERT_EQ(send(EM_SAVE, block), 0);
  ev_set_integer(2, &v);
  ex_array_set(4, &v, &out);  // the run goes on after the save

  auto list = [](int16_t tag, Bytes data) {
    win::HGLOBAL h = tag_new_list();
    EXPECT_TRUE(tag_put(h, tag, data.data(), static_cast<uint16_t>(data.size())));
    Bytes bytes(static_cast<const uint8_t*>(mem_deref(h)),
                static_cast<const uint8_t*>(mem_deref(h)) + tag_hand_size(h));
    tag_free_list(h);
    return bytes;
  };
  auto name = [](const std::string& n) {
    Bytes b(4 + n.size() + 1, 0);
    le_put32(b.data(), 1);
    std::memcpy(b.data() + 4, n.data(), n.size());
    return b;
  };
  struct Case {
    const char* what;
    int word;
    Bytes bytes;
  };
  const Case cases[] = {
      {"a name of 41 characters", 14, list(12289, name(std::string(41, 'n')))},
      {"a name with room after it", 14,
       [&] {
         Bytes b = name("ab");
         b.push_back(0);
         return list(12289, b);
       }()},
      {"a name of no run-time number", 14, list(20, name("x"))},
      {"an entry text not ended", 16, list(7, Bytes{'a', 'b'})},
      {"a value of 15 bytes", 18, list(7, Bytes(15, 0))},
      {"an element past the array", 22, list(2502, Bytes(16, 0))},
      {"a list running past its record", 24, Bytes{7, 0, 40, 0, 'a', 0}},
  };
  for (const Case& c : cases) {
    uint8_t damaged[EXVAR_STATE_LENGTH];
    std::memcpy(damaged, block, sizeof damaged);
    const uint16_t n = exrec_new_record();
    ASSERT_EQ(exrec_put_bytes(n, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), 0);
    le_put16(damaged + c.word, n);
    EXPECT_EQ(send(EM_RESTORE, damaged), 5001) << c.what;
    ex_array_get(4, &out);
    EXPECT_EQ(ev_integer(&out), 2) << c.what;
    EXPECT_EQ(ex_adopted_name(EXV_FIRST_RUNTIME), "Kept") << c.what;
  }
  uint8_t damaged[EXVAR_STATE_LENGTH];
  std::memcpy(damaged, block, sizeof damaged);
  le_put16(damaged + 26, 12288);
  EXPECT_EQ(send(EM_RESTORE, damaged), 5001) << "a next run-time number below the range";
  ASSERT_EQ(send(EM_RESTORE, block), 0);
  ex_array_get(4, &out);
  EXPECT_EQ(ev_integer(&out), 1);
  ex_values_free();
}

// Writes the seeds above with the module's own save (run by hand with
// --gtest_also_run_disabled_tests when the saved forms change).
TEST_F(VarStateTest, DISABLED_WriteSeeds) {
  declare_all();
  std::filesystem::create_directories(seeds_folder());
  for (const Seed& seed : seeds()) {
    ex_forget_running_values();
    if (*seed.statements) run(seed.statements);
    const Bytes bytes = saved_state();
    std::ofstream out(seeds_folder() / seed.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace
