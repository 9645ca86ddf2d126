// Lists saved with the engine's state and restored: sharing and nesting kept,
// live lists kept, property lists in pairs, texts and symbol names carried
// into a new run, and damaged blocks refused.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "expr/listsave.h"
#include "expr_test_util.h"

namespace {

using expr_test::ExprTest;

// The engine's state record file as far as lists need it: blocks by slot.
struct StateFile {
  std::map<int32_t, std::vector<uint8_t>> blocks;
  int reads = 0;
  ListStateStore store() {
    ListStateStore s{};
    s.write = [](int32_t slot, const uint8_t* block, uint32_t length, void* user) {
      static_cast<StateFile*>(user)->blocks[slot].assign(block, block + length);
      return true;
    };
    s.read = [](int32_t slot, uint32_t* length, void* user) -> win::HGLOBAL {
      auto* file = static_cast<StateFile*>(user);
      ++file->reads;
      auto it = file->blocks.find(slot);
      if (it == file->blocks.end()) return nullptr;
      *length = static_cast<uint32_t>(it->second.size());
      return mem_new_copy(it->second.data(), *length);
    };
    s.user = this;
    return s;
  }
};

struct ListSaveTest : ExprTest {
  // A variable's hold on a list: its record in the list's chain and a
  // reference.
  static ExprValue hold(int32_t key, const ExprValue& list) {
    ExprValue v;
    ev_copy_value(&v, &list);
    list_note_variable(key, 0, &v);
    return v;
  }
  static void let_go(int32_t key, ExprValue* v) {
    list_drop_variable(key, 0, v);
    ev_free_value(v);
  }
  static int references(const ExprValue& v) {
    ListEntry e{};
    return list_entry(&v, &e) ? e.references : 0;
  }
};

TEST_F(ListSaveTest, SharedListComesBackShared) {
  ExprValue list = list_of({num(1), str("a text longer than seven")});
  ExprValue a = hold(1, list), b = hold(2, list);
  ev_free_value(&list);
  StateFile file;
  list_clear_marks();
  ASSERT_EQ(list_save_value(&a, file.store()), 0);
  ASSERT_EQ(list_save_value(&b, file.store()), 0);
  EXPECT_EQ(file.blocks.size(), 1u);  // saved once

  // The run ends; the saved cells are all that is left of the variables.
  ExprValue saved_a = a, saved_b = b;
  let_go(1, &a);
  let_go(2, &b);
  ASSERT_EQ(list_live_count(), 0);

  ASSERT_EQ(list_remap_begin(), 0);
  ASSERT_EQ(list_restore_value(&saved_a, file.store()), 0);
  ASSERT_EQ(list_restore_value(&saved_b, file.store()), 0);
  list_remap_end();
  EXPECT_EQ(file.reads, 1);
  EXPECT_EQ(ev_object_slot(&saved_a), ev_object_slot(&saved_b));
  EXPECT_EQ(references(saved_a), 2);
  EXPECT_EQ(text_of(saved_a), "[1, \"a text longer than seven\"]");
  // The variables' records came back with the list.
  ListRefRecord records[4];
  ASSERT_EQ(list_ref_records(ev_object_slot(&saved_a), records, 4), 2);
  EXPECT_EQ(records[0].tag, 1);
  EXPECT_EQ(records[0].key + records[1].key, 3);
  let_go(1, &saved_a);
  let_go(2, &saved_b);
}

TEST_F(ListSaveTest, NestedListPointsAtItsNewSlot) {
  ExprValue inner;
  ev_init_value(&inner);
  ASSERT_NE(list_new_object(VK_PROPLIST, 0, &inner), nullptr);
  ExprValue name = sym("a"), one = num(1);
  ASSERT_EQ(list_prop_append(&inner, &name, &one), 0);
  ExprValue outer = list_of({num(5)});
  ASSERT_EQ(list_append(&outer, &inner), 0);
  ev_free_value(&inner);  // held by the outer list alone
  ExprValue var = hold(3, outer);
  ev_free_value(&outer);
  StateFile file;
  list_clear_marks();
  ASSERT_EQ(list_save_value(&var, file.store()), 0);
  EXPECT_EQ(file.blocks.size(), 2u);

  ExprValue saved = var;
  let_go(3, &var);
  ASSERT_EQ(list_live_count(), 0);
  // Objects made since take the old numbers, so the lists come back under
  // new ones.
  ExprValue pad1 = list_of({}), pad2 = list_of({});
  ASSERT_EQ(list_remap_begin(), 0);
  ASSERT_EQ(list_restore_value(&saved, file.store()), 0);
  list_remap_end();
  EXPECT_EQ(text_of(saved), "[5, [#a:1]]");
  ExprValue element;
  ASSERT_EQ(list_get(&saved, 2, &element), 0);
  EXPECT_EQ(element.kind, VK_PROPLIST);
  EXPECT_NE(ev_object_slot(&element), ev_object_slot(&saved));
  EXPECT_EQ(references(element), 2);  // the outer list's and this copy
  ListRefRecord records[2];
  ASSERT_EQ(list_ref_records(ev_object_slot(&element), records, 2), 1);
  EXPECT_EQ(records[0].tag, 2);
  EXPECT_EQ(records[0].key, ev_object_slot(&saved));  // the container's new slot
  ev_free_value(&element);
  let_go(3, &saved);
  EXPECT_EQ(list_live_count(), 2);
  ev_free_value(&pad1);
  ev_free_value(&pad2);
}

TEST_F(ListSaveTest, LiveListIsKept) {
  ExprValue list = list_of({num(7)});
  ExprValue var = hold(4, list);
  ev_free_value(&list);
  StateFile file;
  list_clear_marks();
  ASSERT_EQ(list_save_value(&var, file.store()), 0);
  ExprValue saved = var;
  ASSERT_EQ(list_remap_begin(), 0);
  ASSERT_EQ(list_restore_value(&saved, file.store()), 0);
  list_remap_end();
  EXPECT_EQ(file.reads, 0);
  EXPECT_EQ(std::memcmp(&saved, &var, sizeof saved), 0);
  EXPECT_EQ(list_live_count(), 1);
  EXPECT_EQ(references(var), 1);
  let_go(4, &var);
}

TEST_F(ListSaveTest, PropertyListBlockHoldsNamesBeforeValues) {
  ExprValue props;
  ev_init_value(&props);
  ASSERT_NE(list_new_object(VK_PROPLIST, 0, &props), nullptr);
  for (auto [n, v] : {std::pair{"b", 2}, std::pair{"a", 1}}) {
    ExprValue name = sym(n), value = num(v);
    ASSERT_EQ(list_prop_append(&props, &name, &value), 0);
  }
  uint32_t length = 0;
  win::HGLOBAL h = list_save_block(&props, &length);
  ASSERT_TRUE(h);
  ASSERT_EQ(length, 13u + 64u + 2 * 5u);  // the names' texts follow the cells
  const auto* b = static_cast<const uint8_t*>(mem_lock(h));
  EXPECT_EQ(b[0], VK_PROPLIST);
  EXPECT_EQ(b[5], 2);   // count
  EXPECT_EQ(b[9], 32);  // one part: two cells
  EXPECT_EQ(b[13 + 1], VK_SYMBOL);
  EXPECT_EQ(b[13 + 32 + 1], VK_INTEGER);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 13 + 64 + 4, 1), "b");
  ExprValue copy = props;
  ASSERT_EQ(list_remap_begin(), 0);
  EXPECT_EQ(list_restore_block(b, length, &copy), 0);
  list_remap_end();
  mem_unlock(h);
  mem_free(h);
  EXPECT_NE(ev_object_slot(&copy), ev_object_slot(&props));
  EXPECT_EQ(text_of(copy), "[#b:2, #a:1]");
  ev_free_value(&copy);
  ev_free_value(&props);
}

// Symbol numbers are only good for one run's dictionary, and a text held
// outside its cell only where it was: both travel in the block as texts.
TEST_F(ListSaveTest, SymbolsAndTextsComeBackInANewRun) {
  ExprValue props;
  ev_init_value(&props);
  ASSERT_NE(list_new_object(VK_PROPLIST, 0, &props), nullptr);
  ExprValue name = sym("zeta"), value = sym("omega");
  ASSERT_EQ(list_prop_append(&props, &name, &value), 0);
  ExprValue other = sym("alpha"), empty = str("");
  ASSERT_EQ(list_prop_append(&props, &other, &empty), 0);
  // A value whose text another holder owns, as a list element may refer to.
  const std::string outside = "a text that lives outside the list";
  ExprValue* element = static_cast<PropList*>(list_object(&props))->values().element(2);
  ev_set_string_borrowed(element, outside.c_str());
  uint32_t length = 0;
  win::HGLOBAL h = list_save_block(&props, &length);
  ev_init_value(element);
  ASSERT_TRUE(h);
  const auto* b = static_cast<const uint8_t*>(mem_lock(h));
  const std::vector<uint8_t> block(b, b + length);
  mem_unlock(h);
  mem_free(h);
  // No address of this run is written out.
  const auto at = reinterpret_cast<uintptr_t>(outside.c_str());
  EXPECT_EQ(std::search(block.begin(), block.end(), reinterpret_cast<const uint8_t*>(&at),
                        reinterpret_cast<const uint8_t*>(&at) + sizeof at),
            block.end());
  ExprValue cell = props;
  ev_free_value(&props);
  // The program starts again: its dictionary numbers names afresh.
  sd_shutdown();
  ASSERT_EQ(sd_init(), 0);
  symdict_intern("first", 1);
  symdict_intern("second", 1);
  ASSERT_EQ(list_remap_begin(), 0);
  ASSERT_EQ(list_restore_block(block.data(), length, &cell), 0);
  list_remap_end();
  EXPECT_EQ(text_of(cell), "[#zeta:#omega, #alpha:\"a text that lives outside the list\"]");
  ev_free_value(&cell);
}

TEST_F(ListSaveTest, RectangleRoundTrip) {
  ExprValue rect;
  ev_init_value(&rect);
  ASSERT_NE(list_new_object(VK_RECT, 0, &rect), nullptr);
  const int32_t numbers[4] = {1, -2, 300, 40000};
  static_cast<FixedList*>(list_object(&rect))->SetAll(numbers);
  uint32_t length = 0;
  win::HGLOBAL h = list_save_block(&rect, &length);
  ASSERT_TRUE(h);
  EXPECT_EQ(length, 13u + 16u);
  ExprValue copy = rect;
  ASSERT_EQ(list_remap_begin(), 0);
  EXPECT_EQ(list_restore_block(static_cast<const uint8_t*>(mem_lock(h)), length, &copy), 0);
  mem_unlock(h);
  list_remap_end();
  mem_free(h);
  int32_t back[4];
  static_cast<FixedList*>(list_object(&copy))->GetAll(back);
  EXPECT_EQ(std::vector<int32_t>(back, back + 4), std::vector<int32_t>(numbers, numbers + 4));
  ev_free_value(&copy);
  ev_free_value(&rect);
}

TEST_F(ListSaveTest, ASavedListCannotComeBackHoldingItself) {
  ExprValue list = list_of({num(1), list_of({num(2)})});
  ExprValue var = hold(5, list);
  ev_free_value(&list);
  StateFile file;
  list_clear_marks();
  ASSERT_EQ(list_save_value(&var, file.store()), 0);
  // The state file is changed so that the nested element names the outer
  // list itself.
  const int32_t slot = ev_object_slot(&var);
  std::vector<uint8_t>& block = file.blocks[slot];
  const uint32_t chain = static_cast<uint32_t>(block[1]);
  std::memcpy(block.data() + 13 + chain + 16 + 2, reinterpret_cast<const uint8_t*>(&var) + 2, 12);
  ExprValue saved = var;
  let_go(5, &var);
  ASSERT_EQ(list_live_count(), 0);
  ASSERT_EQ(list_remap_begin(), 0);
  ASSERT_EQ(list_restore_value(&saved, file.store()), 0);
  list_remap_end();
  EXPECT_EQ(text_of(saved), "[1, \"\"]");
  EXPECT_EQ(references(saved), 1);
  let_go(5, &saved);
}

// A chain of lists far deeper than a walk of holders goes, and an inner
// list of it that a variable holds as well: all come back whole, and no
// list restored after them takes the place of one of them.
TEST_F(ListSaveTest, ADeepChainOfListsComesBackWhole) {
  ExprValue chain = list_of({});
  for (int i = 0; i < 100; ++i) {
    ExprValue outer = list_of({num(i)});
    ASSERT_EQ(list_append(&outer, &chain), 0);
    ev_free_value(&chain);
    chain = outer;
  }
  ExprValue inner;
  ev_copy_value(&inner, &chain);
  for (int i = 0; i < 50; ++i) {
    ExprValue next;
    ASSERT_EQ(list_get(&inner, 2, &next), 0);
    ev_free_value(&inner);
    inner = next;
  }
  ExprValue later = list_of({list_of({num(7)}), list_of({num(8)})});
  ExprValue vars[3] = {hold(1, chain), hold(2, later), hold(3, inner)};
  ev_free_value(&chain);
  ev_free_value(&inner);
  ev_free_value(&later);
  std::string before[3];
  StateFile file;
  list_clear_marks();
  for (int v = 0; v < 3; ++v) {
    before[v] = text_of(vars[v]);
    ASSERT_EQ(list_save_value(&vars[v], file.store()), 0);
  }
  ExprValue saved[3] = {vars[0], vars[1], vars[2]};
  for (int v = 0; v < 3; ++v) let_go(v + 1, &vars[v]);
  ASSERT_EQ(list_live_count(), 0);
  ASSERT_EQ(list_remap_begin(), 0);
  for (ExprValue& cell : saved) ASSERT_EQ(list_restore_value(&cell, file.store()), 0);
  list_remap_end();
  for (int v = 0; v < 3; ++v) EXPECT_EQ(text_of(saved[v]), before[v]) << v;
  EXPECT_EQ(list_live_count(), 101 + 3);
  EXPECT_EQ(references(saved[2]), 2) << "the list holding it and the variable";
  for (int v = 0; v < 3; ++v) let_go(v + 1, &saved[v]);
  EXPECT_EQ(list_live_count(), 0);
}

TEST_F(ListSaveTest, DamagedBlocksAreRefused) {
  ExprValue list = list_of({num(1), str("a longer text here"), list_of({num(2)})});
  uint32_t length = 0;
  win::HGLOBAL h = list_save_block(&list, &length);
  ASSERT_TRUE(h);
  const auto* bytes = static_cast<const uint8_t*>(mem_lock(h));
  const std::vector<uint8_t> block(bytes, bytes + length);
  mem_unlock(h);
  mem_free(h);
  const int32_t live = list_live_count();

  ExprValue cell = list;
  EXPECT_EQ(list_restore_block(block.data(), length, &cell), LIST_ERR_RESTORE);  // no translation table
  ASSERT_EQ(list_remap_begin(), 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int kind;
  };
  std::vector<uint8_t> cut_text(block.begin(), block.end() - 3);
  std::vector<uint8_t> long_tail = block;
  long_tail.push_back(0);
  std::vector<uint8_t> bad_count = block;
  bad_count[5] = 9;
  const Case cases[] = {
      {"the text cut", cut_text, VK_LIST},
      {"bytes after the texts", long_tail, VK_LIST},
      {"a count the elements do not have", bad_count, VK_LIST},
      {"a cell of another kind", block, VK_PROPLIST},
      {"shorter than its head", std::vector<uint8_t>(block.begin(), block.begin() + 12), VK_LIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExprValue saved = list;
    saved.kind = static_cast<uint8_t>(c.kind);
    EXPECT_EQ(list_restore_block(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &saved),
              EV_ERR_ARGUMENT);
    EXPECT_EQ(list_live_count(), live);  // nothing left behind
  }
  list_remap_end();
  EXPECT_EQ(references(list), 1);
  ev_free_value(&list);
}

}  // namespace
