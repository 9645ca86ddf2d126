// List values: the object table, element operations at their edges, cycle
// refusal, holder notices, sorting and finding, and text forms.
#include <vector>

#include "expr_test_util.h"

// Present when the program runs under the leak checker, null otherwise.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {

using expr_test::ExprTest;

struct ListTest : ExprTest {
  // Static so that the notice callback, a lambda without captures, can reach it. It therefore
  // outlives a single test and is cleared in SetUp.
  static std::vector<std::pair<int32_t, int16_t>> notices;
  void SetUp() override {
    ExprTest::SetUp();
    notices.clear();
    list_set_variable_notice([](int32_t key, int16_t icon) { notices.emplace_back(key, icon); });
  }
  void TearDown() override {
    // The callback is removed before the base teardown, so it does not go on recording outside
    // these tests.
    list_set_variable_notice(nullptr);
    ExprTest::TearDown();
  }
  // Builds a property list in the order given. The caller owns the returned cell and must free it.
  static ExprValue props(std::initializer_list<std::pair<const char*, int>> items) {
    ExprValue p;
    ev_init_value(&p);
    EXPECT_NE(list_new_object(VK_PROPLIST, 0, &p), nullptr);
    for (auto [name, value] : items) {
      ExprValue n = sym(name), v = num(value);
      EXPECT_EQ(list_prop_append(&p, &n, &v), 0);
    }
    return p;
  }
};
std::vector<std::pair<int32_t, int16_t>> ListTest::notices;

TEST_F(ListTest, TextForms) {
  ExprValue s = str("a \"q\" \\ and\ttab");
  ExprValue l = list_of({num(1), real(2.5), sym("c"), s});
  // This form encloses the text in quotes but writes its inner quotes, backslash and tab as they
  // are; the call below escapes them.
  EXPECT_EQ(text_of(l), "[1, 2.5, #c, \"a \"q\" \\ and\ttab\"]");
  // The result is a memory handle that belongs to the caller: it is dereferenced for reading and
  // then freed.
  win::HGLOBAL h = list_to_text(&l, 1, 0, 1, 0);
  ASSERT_TRUE(h);
  EXPECT_STREQ(static_cast<const char*>(mem_deref(h)), "[1, 2.5, #c, \"a \\\"q\\\" \\\\ and\\ttab\"]");
  mem_free(h);
  ev_free_value(&l);

  ExprValue p = props({{"a", 1}, {"b", 2}});
  EXPECT_EQ(text_of(p), "[#a:1, #b:2]");
  ev_free_value(&p);
  ExprValue empty_props = props({});
  EXPECT_EQ(text_of(empty_props), "[:]");
  ev_free_value(&empty_props);
  ExprValue empty = list_of({});
  EXPECT_EQ(text_of(empty), "[]");

  // Nested lists write their own text.
  ExprValue outer = list_of({num(1)});
  // Appending adds a hold of its own, so the inner list's cell is still freed separately below,
  // while outer goes on holding the object.
  EXPECT_EQ(list_append(&outer, &empty), 0);
  EXPECT_EQ(text_of(outer), "[1, []]");
  ev_free_value(&empty);
  ev_free_value(&outer);

  ExprValue pt;
  ev_init_value(&pt);
  ListObjectBase* point = list_new_object(VK_POINT, 0, &pt);
  // A point has two elements, although the count passed was 0.
  EXPECT_EQ(point->Count(), 2);
  EXPECT_EQ(text_of(pt), "point(0, 0)");
  ev_free_value(&pt);
}

TEST_F(ListTest, NewObjectFillsWithCopiesOfTheCell) {
  ExprValue cell = str("fill text longer than seven");
  // The cell serves twice: it brings the fill value in and carries the list out.
  ListObjectBase* l = list_new_object(VK_LIST, 3, &cell);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(cell.kind, VK_LIST);
  EXPECT_EQ(list_count(&cell), 3);
  EXPECT_EQ(
      text_of(cell),
      "[\"fill text longer than seven\", \"fill text longer than seven\", \"fill text longer than seven\"]");
  ev_free_value(&cell);  // the fill text was taken over by the list
}

TEST_F(ListTest, SetAtPastTheEndPadsWithIntegerZero) {
  ExprValue l = list_of({num(1), num(2)});
  ExprValue v = str("x");
  // The list has two elements, so storing at 5 first fills positions 3 and 4 with integer zeros
  // and then adds the text as the fifth.
  EXPECT_EQ(list_set(&l, 5, &v), 0);
  EXPECT_EQ(text_of(l), "[1, 2, 0, 0, \"x\"]");
  ExprValue e;
  ASSERT_EQ(list_get(&l, 3, &e), 0);
  EXPECT_EQ(e.kind, VK_INTEGER);
  // Positions run from 1 to the count. Reading never grows the list, so 6 is refused now that it
  // has five elements, and so is 0.
  EXPECT_EQ(list_get(&l, 6, &e), EV_ERR_ARGUMENT);
  EXPECT_EQ(list_get(&l, 0, &e), EV_ERR_ARGUMENT);
  EXPECT_EQ(list_set(&l, 0, &v), EV_ERR_ARGUMENT);
  // Storing past the end grows the list only up to LIST_MAX_ELEMENTS.
  EXPECT_EQ(list_set(&l, LIST_MAX_ELEMENTS + 1, &v), EV_ERR_ARGUMENT);
  // The insertion makes six elements, so deleting 7 is refused, and deleting 2 removes the 1 that
  // was pushed there.
  EXPECT_EQ(list_insert(&l, 1, &v), 0);
  EXPECT_EQ(list_delete(&l, 7), EV_ERR_ARGUMENT);
  EXPECT_EQ(list_delete(&l, 2), 0);
  EXPECT_EQ(text_of(l), "[\"x\", 2, 0, 0, \"x\"]");
  ev_free_value(&l);
}

TEST_F(ListTest, CyclesAreRefused) {
  ExprValue a = list_of({num(1)});
  ExprValue b = list_of({});
  EXPECT_EQ(list_append(&a, &a), EV_ERR_ARGUMENT);
  EXPECT_EQ(list_append(&b, &a), 0);  // b contains a
  // b already contains a, so this would close a loop; lists are released by reference count, and a
  // loop would keep itself alive. Storing and inserting are refused in the same way.
  EXPECT_EQ(list_append(&a, &b), EV_ERR_ARGUMENT);
  EXPECT_EQ(list_set(&a, 1, &b), EV_ERR_ARGUMENT);
  EXPECT_EQ(list_insert(&a, 1, &b), EV_ERR_ARGUMENT);
  ExprValue c = list_of({});
  EXPECT_EQ(list_append(&c, &b), 0);  // c contains b contains a
  // The check follows nested lists to any depth reached here: c holds a only by way of b.
  EXPECT_EQ(list_append(&a, &c), EV_ERR_ARGUMENT);
  EXPECT_EQ(text_of(a), "[1]");
  EXPECT_EQ(text_of(c), "[[[1]]]");
  ev_free_value(&a);
  ev_free_value(&b);
  // The cells a and b are gone, but each object is still held by the list around it. Freeing c
  // then releases b, and b releases a.
  EXPECT_EQ(list_live_count(), 3);  // still held inside c
  ev_free_value(&c);
  EXPECT_EQ(list_live_count(), 0);  // releasing the outer list released the rest
}

TEST_F(ListTest, ReferenceCountsAndStaleCells) {
  ExprValue a = list_of({num(1)});
  ExprValue copy;
  EXPECT_EQ(ev_copy_value(&copy, &a), 0);
  ListEntry entry{};
  ASSERT_EQ(list_entry(&a, &entry), 1);
  // One reference for each of the two cells; copying a list cell shares the object.
  EXPECT_EQ(entry.references, 2);
  ev_free_value(&copy);
  ev_free_value(&a);
  // Freeing leaves the cell's old contents in place, so a is now stale. Using it must fail
  // cleanly: copying reports EV_ERR_STALE, the count is 0 and the text is empty.
  EXPECT_EQ(list_object(&a), nullptr);
  EXPECT_EQ(ev_copy_value(&copy, &a), EV_ERR_STALE);
  EXPECT_EQ(list_count(&a), 0);
  EXPECT_EQ(text_of(a), "");
  EXPECT_EQ(list_append(&a, &a), EV_ERR_ARGUMENT);

  // A new object in the old slot is not the old object.
  ExprValue b = list_of({num(2)});
  // The new list takes over the freed slot, so the slot number alone can't tell the two apart. The
  // stale cell must still be turned down, or it would reach and count references on a list it
  // never held.
  EXPECT_EQ(ev_object_slot(&a), ev_object_slot(&b));
  EXPECT_EQ(list_object(&a), nullptr);
  EXPECT_EQ(list_add_ref(&a), -1);
  ev_free_value(&b);
}

TEST_F(ListTest, HoldersHearOfChangesButNotOfEqualStores) {
  ExprValue inner = list_of({num(1), num(2)});
  ExprValue outer = list_of({});
  EXPECT_EQ(list_append(&outer, &inner), 0);
  // The variable holds outer and not inner, so a change to inner has to travel up through its
  // holder before the notice for key 42 and icon 7 goes out.
  EXPECT_EQ(list_note_variable(42, 7, &outer), 0);
  ExprValue two = num(2);
  // Position 2 already holds 2, and storing an equal value sends no notice.
  EXPECT_EQ(list_set(&inner, 2, &two), 0);
  EXPECT_TRUE(notices.empty());
  ExprValue three = num(3);
  EXPECT_EQ(list_set(&inner, 2, &three), 0);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], std::make_pair(42, int16_t{7}));
  EXPECT_EQ(list_append(&inner, &three), 0);
  EXPECT_EQ(list_delete(&inner, 1), 0);
  // One notice came from storing 3, one from the append and one from the deletion.
  EXPECT_EQ(notices.size(), 3u);
  EXPECT_EQ(list_drop_variable(42, 7, &outer), 0);
  // The registration is already gone, so dropping it again is an error; the deletion that follows
  // leaves the total at 3.
  EXPECT_EQ(list_drop_variable(42, 7, &outer), EV_ERR_ARGUMENT);
  EXPECT_EQ(list_delete(&inner, 1), 0);
  EXPECT_EQ(notices.size(), 3u);
  ev_free_value(&inner);
  ev_free_value(&outer);
}

TEST_F(ListTest, SortingAndSortedInsertion) {
  ExprValue l = list_of({num(3), str("1"), real(2.5), num(10), str("b")});
  ListObjectBase* o = list_object(&l);
  // Sort(3) returns 0 but leaves the order alone. Below, 1 sorts upward and 2 downward.
  EXPECT_EQ(o->Sort(3), 0);
  EXPECT_EQ(text_of(l), "[3, \"1\", 2.5, 10, \"b\"]");
  EXPECT_EQ(o->Sort(1), 0);
  // Numbers compare as numbers; a number against text compares as text.
  EXPECT_EQ(static_cast<LinearList*>(o)->sort_state(), 1);
  ExprValue four = num(4);
  // Returns the position the element went to, counted from 1. Since it went in by order, the list
  // still counts as sorted.
  const int at = o->AddSorted(&four);
  EXPECT_GT(at, 0);
  EXPECT_EQ(static_cast<LinearList*>(o)->sort_state(), 1);
  ExprValue e;
  ASSERT_EQ(list_get(&l, at, &e), 0);
  EXPECT_EQ(ev_integer(&e), 4);
  EXPECT_EQ(list_append(&l, &four), 0);
  // A plain append puts the element at the end without comparing, so the sorted mark has to be
  // cleared; a search relying on order could otherwise miss elements.
  EXPECT_EQ(static_cast<LinearList*>(o)->sort_state(), 0);
  ev_free_value(&l);

  ExprValue n = list_of({num(5), num(1), num(4), num(1), num(3)});
  list_object(&n)->Sort(2);
  EXPECT_EQ(text_of(n), "[5, 4, 3, 1, 1]");
  list_object(&n)->Sort(1);
  EXPECT_EQ(text_of(n), "[1, 1, 3, 4, 5]");
  // The sorted search finds the first of equal elements; 1, 1.0 and "1" match.
  ExprValue one_real = real(1.0), one_text = str("1"), six = num(6);
  EXPECT_EQ(list_find(&n, &one_real, 0), 1);
  EXPECT_EQ(list_find(&n, &one_text, 0), 1);
  EXPECT_EQ(list_find(&n, &six, 0), 0);
  ExprValue three = num(3);
  // In [1, 1, 3, 4, 5] the 3 is at position 3, so a search starting at 4 misses it, while one
  // bounded by 2 and 4 finds it.
  EXPECT_EQ(list_object(&n)->FindElement(4, 0, &three), 0);
  EXPECT_EQ(list_object(&n)->FindElement(2, 4, &three), 3);
  ev_free_value(&n);
}

TEST_F(ListTest, PropertyLists) {
  ExprValue p = props({{"b", 2}, {"a", 1}});
  ExprValue name = sym("a"), out;
  ASSERT_EQ(list_prop_get(&p, &name, &out), 0);
  EXPECT_EQ(ev_integer(&out), 1);
  ExprValue nine = num(9);
  EXPECT_EQ(list_prop_set(&p, &name, &nine), 0);
  ExprValue c = sym("c");
  EXPECT_EQ(list_prop_set(&p, &c, &nine), 0);  // absent: appended
  EXPECT_EQ(text_of(p), "[#b:2, #a:9, #c:9]");
  list_object(&p)->Sort(1);
  // Sorting goes by name and not by value: #a comes first although its 9 is larger than the 2 of
  // #b.
  EXPECT_EQ(text_of(p), "[#a:9, #b:2, #c:9]");
  ExprValue aa = sym("aa"), five = num(5);
  // AddProp takes the value first and the name second, the reverse of list_prop_append. On this
  // sorted list it places #aa between #a and #b.
  EXPECT_EQ(static_cast<PropList*>(list_object(&p))->AddProp(&five, &aa), 0);
  EXPECT_EQ(text_of(p), "[#a:9, #aa:5, #b:2, #c:9]");
  // With 1 as the last argument the search goes by value and finds the 5 at position 2; with 0 it
  // goes by name and finds #c at 4.
  EXPECT_EQ(list_find(&p, &five, 1), 2);
  EXPECT_EQ(list_find(&p, &c, 0), 4);
  EXPECT_EQ(list_delete(&p, 1), 0);
  EXPECT_EQ(text_of(p), "[#aa:5, #b:2, #c:9]");
  ASSERT_EQ(list_prop_name_at(&p, 3, &out), 0);
  EXPECT_EQ(text_of(out), "#c");
  EXPECT_EQ(list_prop_name_at(&p, 4, &out), EV_ERR_ARGUMENT);
  // The deletion at position 1 removed #a, so looking that name up is now an error.
  EXPECT_EQ(list_prop_get(&p, &name, &out), EV_ERR_ARGUMENT);
  // Linear-list operations do not apply to property lists, nor the reverse.
  EXPECT_EQ(list_append(&p, &five), EV_ERR_ARGUMENT);
  ExprValue l = list_of({});
  EXPECT_EQ(list_prop_append(&l, &name, &five), EV_ERR_ARGUMENT);
  // A property list holding itself as a value is refused too.
  EXPECT_EQ(list_prop_set(&p, &name, &p), EV_ERR_ARGUMENT);
  ev_free_value(&l);
  ev_free_value(&p);
}

TEST_F(ListTest, RectanglesAndPointsHoldIntegers) {
  ExprValue r;
  ev_init_value(&r);
  ListObjectBase* rect = list_new_object(VK_RECT, 0, &r);
  ASSERT_NE(rect, nullptr);
  ExprValue x = real(7.9), s = str("12");
  // Elements are converted to integers as they are stored: 7.9 becomes 7 and the text "12" becomes
  // 12.
  EXPECT_EQ(list_set(&r, 1, &x), 0);
  EXPECT_EQ(list_set(&r, 4, &s), 0);
  // A rectangle keeps exactly four numbers, so storing at 5 is refused where a linear list would
  // grow, and inserting, appending and deleting are refused as well.
  EXPECT_EQ(list_set(&r, 5, &s), EV_ERR_ARGUMENT);
  EXPECT_EQ(list_insert(&r, 1, &s), EV_ERR_ARGUMENT);
  EXPECT_EQ(list_append(&r, &s), EV_ERR_ARGUMENT);
  EXPECT_EQ(list_delete(&r, 1), EV_ERR_ARGUMENT);
  EXPECT_EQ(text_of(r), "rect(7, 0, 0, 12)");
  // The text "12" finds the integer 12 at position 4, because the search compares by order and not
  // by kind.
  EXPECT_EQ(list_find(&r, &s, 0), 4);
  ev_free_value(&s);
  ev_free_value(&r);
}

TEST_F(ListTest, ObjectTableGrowsAndReusesSlots) {
  std::vector<ExprValue> cells(300);
  for (auto& c : cells) {
    ev_init_value(&c);
    ASSERT_NE(list_new_object(VK_LIST, 0, &c), nullptr);
  }
  EXPECT_EQ(list_live_count(), 300);
  int walked = 0;
  // Slot 0 ends the walk, so it is never the slot of a live list. The walk must meet as many lists
  // as the live count reports.
  for (int32_t s = list_first_live(); s; s = list_next_live(s)) ++walked;
  EXPECT_EQ(walked, 300);
  for (auto& c : cells) ev_free_value(&c);
  EXPECT_EQ(list_first_live(), 0);
}

// Cells hold slot numbers, so the object table's entry is the only place
// a held list is reached from: a leak check must not find any of them
// lost, whichever slot it has, nor a list held only inside another.
TEST_F(ListTest, HeldListsAreNotTakenForLeaks) {
  // The weak symbol is null when the program runs without the leak checker, so it has to be tested
  // before the call.
  if (!__lsan_do_recoverable_leak_check) GTEST_SKIP() << "runs under the leak checker only";
  std::vector<ExprValue> cells(8);
  for (size_t i = 0; i < cells.size(); ++i) {
    ev_init_value(&cells[i]);
    // Even positions get linear lists and odd ones property lists. Cell 0 is thus linear, which
    // the appends below need.
    ASSERT_NE(list_new_object(i % 2 ? VK_PROPLIST : VK_LIST, 0, &cells[i]), nullptr);
  }
  for (int i = 0; i < 3; ++i) {
    ExprValue inner = list_of({num(i)});
    EXPECT_EQ(list_append(&cells[0], &inner), 0);
    // Dropping the cell's own reference leaves the inner list held solely by the one in cell 0.
    ev_free_value(&inner);
  }
  // Eight lists held by cells and three held inside the first make 11. Freeing the eight cells at
  // the end releases them all.
  EXPECT_EQ(list_live_count(), 11);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  for (auto& c : cells) ev_free_value(&c);
}

}  // namespace
