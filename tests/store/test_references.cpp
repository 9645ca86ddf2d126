// References between icons and the back-pointer lists kept at their targets:
// the record order and sets, the walk over every place an icon keeps a
// reference (rewriting as it goes), incremental upkeep and a whole-file
// rebuild giving the same lists.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "ref_test_util.h"
#include "store/backref.h"
#include "store/ref.h"
#include "store/tag.h"
#include "test_icon_util.h"

namespace {

using namespace icon_test;

using ref_test::fake_code_refs;
using ref_test::put_code;

void put_numbers(IconId icon, int16_t tag, const std::vector<uint16_t>& numbers) {
  std::vector<uint8_t> b(4 * numbers.size());
  for (size_t i = 0; i < numbers.size(); ++i) le_put16(&b[4 * i], numbers[i]);
  ASSERT_EQ(nd_put_block(icon, tag, b.data(), static_cast<uint16_t>(b.size())), 0);
  nd_set_attr(icon, 2, 1);  // as the editors do when they store a reference
}
std::vector<uint16_t> numbers_of(IconId icon, int16_t tag) {
  std::vector<uint8_t> b(nd_get_len(icon, tag));
  nd_get_block(icon, tag, b.data(), static_cast<uint16_t>(b.size()));
  std::vector<uint16_t> out;
  for (size_t i = 0; i + 4 <= b.size(); i += 4) out.push_back(le_get16(&b[i]));
  return out;
}

// A target's list as (referrer, count) pairs.
using Entries = std::vector<std::pair<uint16_t, uint16_t>>;
Entries list_of(const RefRecord& key) {
  BkList list;
  bk_list_init(&list, &key);
  Entries out;
  if (bk_list_load(&list)) {
    for (uint32_t i = 1; i <= bk_list_count(&list); ++i) {
      BkEntry e{};
      bk_list_entry(&list, i, &e);
      out.push_back({e.icon, e.count});
    }
  }
  bk_list_free(&list);
  return out;
}
RefRecord key(int16_t kind, IconId target, int16_t sub = 0) {
  RefRecord r;
  ref_key_init_sub(&r, kind, target, sub);
  return r;
}

struct ReferencesTest : IconStoreTest {
  void SetUp() override {
    IconStoreTest::SetUp();
    ref_hooks().code_refs = fake_code_refs;
  }
  void TearDown() override {
    ref_hooks() = RefHooks{};
    IconStoreTest::TearDown();
  }
};

TEST(RefRecords, OrderEmptinessAndCountedSets) {
  RefRecord a = key(REF_VARIABLE, nd_make_id(1, 0), 5);
  EXPECT_FALSE(ref_is_empty(&a)) << "a variable of the file itself is named by its number";
  RefRecord b = key(REF_ICON, nd_make_id(1, 0));
  EXPECT_TRUE(ref_is_empty(&b));
  RefRecord pending = key(REF_ICON, nd_make_id(1, 0x8005));
  EXPECT_TRUE(ref_key_is_pending(&pending));

  HandleArray set;
  ASSERT_TRUE(ref_set_init(&set));
  const RefRecord f = key(REF_FUNCTION, nd_make_id(1, 0), 7);
  const RefRecord i9 = key(REF_ICON, nd_make_id(1, 9));
  const RefRecord i3 = key(REF_ICON, nd_make_id(1, 3));
  for (const RefRecord* r : {&f, &i9, &f, &i3, &f}) ASSERT_TRUE(ref_set_add_cb(&set, r));
  ASSERT_EQ(wbs_count(&set), 3u);
  RefRecord got{};
  wbs_get(&set, 1, &got);
  EXPECT_EQ(got.target & 0xFFFF, 3) << "icons in number order, before functions";
  wbs_get(&set, 3, &got);
  EXPECT_EQ(got.kind, REF_FUNCTION);
  EXPECT_EQ(got.count, 3) << "the same reference three times is one element with count 3";
  wbs_free(&set);
}

TEST_F(ReferencesTest, WalkRewritesListsAndSkipsIconsMarkedWithoutReferences) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId erase = nd_create_icon(1, ND_ERASE, "E", 0);
  put_numbers(erase, 11, {10, 11, 12});
  std::vector<uint16_t> seen;
  struct Ctx {
    std::vector<uint16_t>* seen;
  } ctx{&seen};
  const int r = ref_walk_icon_refs(
      erase,
      [](RefRecord* rec, void* u) {
        static_cast<Ctx*>(u)->seen->push_back(static_cast<uint16_t>(rec->target));
        if ((rec->target & 0xFFFF) == 11) ref_key_set_slot(rec, 0);
        if ((rec->target & 0xFFFF) == 12) ref_key_set_slot(rec, 40);
        return 1;
      },
      &ctx);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(seen, (std::vector<uint16_t>{10, 11, 12})) << "the entry after the emptied one is still visited";
  EXPECT_EQ(numbers_of(erase, 11), (std::vector<uint16_t>{10, 40}));

  // Only empty references: the icon is marked as holding none, and then
  // not walked at all.
  put_numbers(erase, 11, {0});
  auto count = [](RefRecord*, void* u) { return ++*static_cast<int*>(u), 1; };
  int visits = 0;
  ref_walk_icon_refs(erase, count, &visits);
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(nd_get_attr(erase, 2), 0);
  ref_walk_icon_refs(erase, count, &visits);
  EXPECT_EQ(visits, 1);
  // A callback that stops: the walk answers the kind it stopped at.
  nd_set_attr(erase, 2, 1);
  EXPECT_EQ(ref_walk_icon_refs(
                erase, [](RefRecord*, void*) { return 0; }, nullptr),
            REF_ICON);
}

TEST_F(ReferencesTest, AnIconWhoseBlocksMemoryCannotCopyKeepsItsReferencesMark) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  // An interaction's packed text naming icon 7, and a calculation's code
  // naming icon 7 a thousand times: each block larger than the memory left.
  const IconId ask = nd_create_icon(1, ND_INTERACTION, "Ask", 0);
  const std::vector<uint8_t> text(6000, 1);
  ASSERT_EQ(nd_put_block(ask, 17, text.data(), static_cast<uint16_t>(text.size())), 0);
  nd_set_attr(ask, 2, 1);
  ref_hooks().packed_text_refs = [](IconId, win::HGLOBAL, RefVisit visit, void* user, bool*) {
    RefRecord r;
    ref_key_init(&r, REF_ICON, nd_make_id(1, 7));
    return visit(&r, user) ? 0 : 1;
  };
  const IconId calc = nd_create_icon(1, ND_CALC, "C", 0);
  put_code(calc, 1000, std::vector<RefCodeItem>(1000, RefCodeItem{0, 0, 7}));
  for (const IconId icon : {ask, calc}) {
    SCOPED_TRACE(icon == ask ? "packed text" : "code");
    auto count = [](RefRecord*, void* u) { return ++*static_cast<int*>(u), 1; };
    int visits = 0;
    win::test::set_available_memory(1024);
    const int r = ref_walk_icon_refs(icon, count, &visits);
    win::test::clear_available_memory();
    EXPECT_NE(r, 0) << "a walk that could not read the block did not finish";
    EXPECT_EQ(nd_get_attr(icon, 2), 1) << "the icon must not be marked as holding no references";
    visits = 0;
    EXPECT_EQ(ref_walk_icon_refs(icon, count, &visits), 0);
    EXPECT_GT(visits, 0);
    EXPECT_EQ(nd_get_attr(icon, 2), 1);
  }
}

TEST_F(ReferencesTest, EventSendersThatBecomeZeroAreRemoved) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId inter = nd_create_icon(1, ND_INTERACTION, "I", 0);
  const IconId resp = nd_create_icon(1, ND_CALC, "R", 0);
  nd_set_header_link(resp, 0, nd_id_number(inter));
  ASSERT_TRUE(nd_set_subtype(resp, 12));
  win::HGLOBAL outer = tag_new_list();
  for (uint16_t sender : {20, 21}) {
    win::HGLOBAL inner = tag_new_list();
    uint8_t n[2];
    le_put16(n, sender);
    tag_put(inner, 1, n, 2);
    tag_put_hand(outer, static_cast<int16_t>(sender - 19), inner,
                 static_cast<uint16_t>(tag_hand_size(inner)));
    tag_free_list(inner);
  }
  ASSERT_EQ(nd_put_hand(resp, 78, outer, static_cast<uint16_t>(tag_hand_size(outer))), 0);
  nd_set_attr(resp, 2, 1);
  tag_free_list(outer);
  auto drop20 = [](RefRecord* rec, void*) {
    EXPECT_EQ(rec->role, REF_ROLE_SENDERS);
    if ((rec->target & 0xFFFF) == 20) ref_key_set_slot(rec, 0);
    return 1;
  };
  EXPECT_EQ(ref_walk_icon_refs(resp, drop20, nullptr), 0);
  win::HGLOBAL now = nd_get_hand(resp, 78);
  ASSERT_TRUE(now);
  const auto* p = static_cast<const uint8_t*>(mem_deref(now));
  EXPECT_FALSE(tag_find(p, mem_get_size(now), 1)) << "the sender that became 0 is gone";
  EXPECT_TRUE(tag_find(p, mem_get_size(now), 2));
  mem_free(now);
  auto drop_all = [](RefRecord* rec, void*) { return ref_key_set_slot(rec, 0), 1; };
  EXPECT_EQ(ref_walk_icon_refs(resp, drop_all, nullptr), 0);
  EXPECT_EQ(nd_get_len(resp, 78), 0) << "no sender left: the tag goes";
}

// A reading walk visits the same references but writes nothing: a sender
// already 0 and a text-icon flag that no reference bears out stay as found,
// where the ordinary walk tidies both.
TEST_F(ReferencesTest, AReadingWalkLeavesTheIconAsFound) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId inter = nd_create_icon(1, ND_INTERACTION, "I", 0);
  const IconId resp = nd_create_icon(1, ND_CALC, "R", 0);
  nd_set_header_link(resp, 0, nd_id_number(inter));
  ASSERT_TRUE(nd_set_subtype(resp, 12));
  win::HGLOBAL outer = tag_new_list();
  for (uint16_t sender : {0, 21}) {
    win::HGLOBAL inner = tag_new_list();
    uint8_t n[2];
    le_put16(n, sender);
    tag_put(inner, 1, n, 2);
    tag_put_hand(outer, static_cast<int16_t>(sender ? 2 : 1), inner,
                 static_cast<uint16_t>(tag_hand_size(inner)));
    tag_free_list(inner);
  }
  ASSERT_EQ(nd_put_hand(resp, 78, outer, static_cast<uint16_t>(tag_hand_size(outer))), 0);
  tag_free_list(outer);
  nd_set_attr(resp, 2, 1);
  const IconId shown = nd_create_icon(1, ND_DISPLAY, "D", 0);
  nd_set_attr(shown, 2, 1);
  nd_set_attr(shown, 0x2030102, 1);
  const uint16_t senders = nd_get_len(resp, 78);
  auto count = [](RefRecord*, void* u) { return ++*static_cast<int*>(u), 1; };
  int read = 0, walked = 0;
  EXPECT_EQ(ref_read_icon_refs(resp, count, &read), 0);
  EXPECT_EQ(ref_read_icon_refs(shown, count, &read), 0);
  EXPECT_EQ(nd_get_len(resp, 78), senders);
  EXPECT_EQ(nd_get_attr(shown, 0x2030102), 1);
  EXPECT_EQ(nd_get_attr(shown, 2), 1);
  EXPECT_EQ(ref_walk_icon_refs(resp, count, &walked), 0);
  EXPECT_EQ(ref_walk_icon_refs(shown, count, &walked), 0);
  EXPECT_EQ(walked, read);
  EXPECT_LT(nd_get_len(resp, 78), senders) << "the ordinary walk drops the sender that is 0";
  EXPECT_EQ(nd_get_attr(shown, 0x2030102), 0);
}

TEST_F(ReferencesTest, BackPointersKeptWhereEachKindLives) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId a = nd_create_icon(1, ND_CALC, "A", 0);
  const IconId t = nd_create_icon(1, ND_DISPLAY, "T", 40);
  ASSERT_EQ(nd_id_number(t), 40);
  // Twice the same icon, a function, a user variable of icon 40, a system
  // variable, and a reference to itself.
  put_code(a, 1001, {{0, 17, 40}, {1, 9, 0}, {0, 8300, 0}, {0, 17, 40}});
  HandleArray before;
  ASSERT_TRUE(ref_collect_icon_refs(a, &before));
  ASSERT_TRUE(bk_add_icon_refs(a));
  const uint16_t an = nd_id_number(a);
  EXPECT_EQ(list_of(key(REF_NAMED_ICON, t)), (Entries{{an, 2}})) << "one entry, count 2";
  EXPECT_EQ(list_of(key(REF_ICON, t)), (Entries{{an, 2}})) << "kinds 1 and 5 share one list";
  EXPECT_GT(nd_get_len(t, BK_TAG_ICON_VARS), 0) << "user variable 17 of icon 40 lands in its tag 88";
  EXPECT_EQ(list_of(key(REF_VARIABLE, t, 17)), (Entries{{an, 2}}));
  const uint32_t vars = nd_index_slot(1, 19), funcs = nd_index_slot(1, 20);
  ASSERT_NE(vars, 0u);
  ASSERT_NE(funcs, 0u);
  EXPECT_GT(fg_get_len(rm_make_id(1, vars), 8300), 0) << "a system variable lands in record 19";
  EXPECT_EQ(list_of(key(REF_FUNCTION, nd_make_id(1, 0), 9)), (Entries{{an, 1}}));
  EXPECT_EQ(nd_get_attr(t, 3), 1) << "icon 40 is read by name in an expression";
  const RefRecord kt = key(REF_ICON, t);
  EXPECT_EQ(bk_count_referrers(&kt), 2);

  // One of the two references goes: the entry stays. The function goes: its
  // tag and then its record go, and index slot 20 is 0 again.
  put_code(a, 1001, {{0, 17, 40}, {0, 8300, 0}});
  ASSERT_TRUE(bk_refresh_icon_refs(a, &before));
  wbs_free(&before);
  EXPECT_EQ(list_of(key(REF_ICON, t)), (Entries{{an, 2}}));
  EXPECT_EQ(nd_index_slot(1, 20), 0u);
  EXPECT_EQ(rm_record_size(rm_make_id(1, funcs), 1), 0u);

  // A self-reference gets no back-pointer.
  const IconId motion = nd_create_icon(1, ND_MOTION, "M", 0);
  uint8_t obj[8] = {};
  le_put16(obj, nd_id_number(motion));
  ASSERT_EQ(nd_put_block(motion, 12, obj, 8), 0);
  nd_set_attr(motion, 2, 1);
  ASSERT_TRUE(bk_add_icon_refs(motion));
  EXPECT_EQ(nd_get_len(motion, BK_TAG_ICON), 0);

  // Removing the icon's references empties the lists.
  ASSERT_TRUE(bk_remove_icon_refs(a));
  EXPECT_EQ(nd_get_len(t, BK_TAG_ICON), 0);
  EXPECT_EQ(nd_get_len(t, BK_TAG_ICON_VARS), 0);
  EXPECT_EQ(nd_index_slot(1, 19), 0u);
  EXPECT_EQ(nd_get_attr(t, 3), 0);
}

// One icon's references reach two targets: the icon is met again for the
// second one. One that reads a variable of the second by name marks it,
// though it named nothing of the first; one that reads nothing by name
// leaves the marks as they were.
TEST_F(ReferencesTest, AReferrerMetForTwoTargetsMarksOnlyTheOneItNames) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId a = nd_create_icon(1, ND_DISPLAY, "A", 20);
  const IconId b = nd_create_icon(1, ND_DISPLAY, "B", 30);
  const IconId names_b = nd_create_icon(1, ND_ERASE, "P", 0);
  put_numbers(names_b, 11, {nd_id_number(a)});
  put_code(names_b, 1001, {{0, 5, static_cast<int16_t>(nd_id_number(b))}});
  ASSERT_TRUE(bk_add_icon_refs(names_b));
  EXPECT_EQ(list_of(key(REF_ICON, a)), (Entries{{nd_id_number(names_b), 1}}));
  EXPECT_EQ(list_of(key(REF_ICON, b)), (Entries{{nd_id_number(names_b), 1}}));
  EXPECT_EQ(nd_get_attr(a, 3), 0);
  EXPECT_EQ(nd_get_attr(b, 3), 1) << "its variable 5 is read by name";

  const IconId plain = nd_create_icon(1, ND_ERASE, "Q", 0);
  put_numbers(plain, 11, {nd_id_number(a), nd_id_number(b)});
  ASSERT_TRUE(bk_add_icon_refs(plain));
  EXPECT_EQ(list_of(key(REF_ICON, b)), (Entries{{nd_id_number(names_b), 1}, {nd_id_number(plain), 1}}));
  EXPECT_EQ(nd_get_attr(a, 3), 0);
  EXPECT_EQ(nd_get_attr(b, 3), 1);
}

TEST_F(ReferencesTest, RebuildGivesTheListsOfIncrementalUpkeep) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  std::vector<IconId> icons;
  for (int i = 0; i < 30; ++i) icons.push_back(nd_create_icon(1, i % 3 == 0 ? ND_ERASE : ND_CALC, "X", 0));
  for (int i = 0; i < 30; ++i) {
    const auto other = static_cast<int16_t>(nd_id_number(icons[(i * 7 + 3) % 30]));
    if (i % 3 == 0) {
      put_numbers(icons[i], 11, {static_cast<uint16_t>(other), nd_id_number(icons[(i + 1) % 30])});
    } else {
      put_code(icons[i], static_cast<int16_t>(1000 + i),
               {{0, 5, other}, {1, static_cast<int16_t>(i % 4 + 1), 0}});
    }
    ASSERT_TRUE(bk_add_icon_refs(icons[i]));
  }
  auto snapshot = [&] {
    std::map<std::pair<int, int>, Entries> all;
    for (IconId t : icons) all[{1, nd_id_number(t)}] = list_of(key(REF_ICON, t));
    for (int16_t f = 1; f <= 4; ++f) all[{3, f}] = list_of(key(REF_FUNCTION, nd_make_id(1, 0), f));
    for (IconId t : icons) all[{2, nd_id_number(t)}] = list_of(key(REF_VARIABLE, t, 5));
    std::map<int, int> marks;
    for (IconId t : icons) marks[nd_id_number(t)] = nd_get_attr(t, 3);
    return std::make_pair(all, marks);
  };
  const auto incremental = snapshot();
  ASSERT_TRUE(bk_rebuild_file(1));
  EXPECT_EQ(snapshot(), incremental);
  EXPECT_FALSE(incremental.first.at({3, 1}).empty());

  // A damaged stored list is damage, not a read past it.
  const uint8_t odd[3] = {1, 0, 1};
  ASSERT_EQ(nd_put_block(icons[0], BK_TAG_ICON, odd, 3), 0);
  BkList list;
  const RefRecord k = key(REF_ICON, icons[0]);
  bk_list_init(&list, &k);
  EXPECT_FALSE(bk_list_load(&list));
  EXPECT_EQ(rm_last_error(), RM_ERR_DAMAGED);
  bk_list_free(&list);
  ASSERT_TRUE(bk_rebuild_file(1));
  EXPECT_EQ(snapshot(), incremental) << "a rebuild mends it";

  // A reference to a slot that holds no icon is passed over; the other
  // lists are still rebuilt.
  put_numbers(icons[3], 11, {9000, static_cast<uint16_t>(nd_id_number(icons[0]))});
  ASSERT_TRUE(bk_rebuild_file(1));
  const Entries first = list_of(key(REF_ICON, icons[0]));
  EXPECT_NE(std::find(first.begin(), first.end(), std::make_pair(nd_id_number(icons[3]), uint16_t{1})),
            first.end());
}

// Adding an icon's references reads each target's stored list itself: a
// list that is not whole entries of rising referrers with counts is damage,
// refused before anything is read past it or written over it.
TEST_F(ReferencesTest, AddingReferencesRefusesADamagedTargetList) {
  ASSERT_EQ(create(1, "damaged.q5"), 0);
  const IconId target = nd_create_icon(1, ND_CALC, "T", 0);
  const IconId erase = nd_create_icon(1, ND_ERASE, "E", 0);
  put_numbers(erase, 11, {nd_id_number(target)});
  struct Case {
    const char* what;
    std::vector<uint8_t> stored;
    bool sound;
  } cases[] = {
      {"a part entry", {0x40, 0, 1}, false},
      {"falling referrers", {0x41, 0, 1, 0, 0x40, 0, 1, 0}, false},
      {"a referrer twice", {0x40, 0, 1, 0, 0x40, 0, 1, 0}, false},
      {"a zero count", {0x40, 0, 0, 0}, false},
      {"referrer 0", {0, 0, 1, 0}, false},
      {"sound", {0x40, 0, 2, 0}, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(nd_put_block(target, BK_TAG_ICON, c.stored.data(), static_cast<uint16_t>(c.stored.size())), 0);
    EXPECT_EQ(bk_add_icon_refs(erase), c.sound) << c.what;
    if (c.sound) {
      Entries expect = {{0x40, 2}, {nd_id_number(erase), 1}};
      std::sort(expect.begin(), expect.end());
      EXPECT_EQ(list_of(key(REF_ICON, target)), expect) << c.what;
    } else {
      EXPECT_EQ(rm_last_error(), RM_ERR_DAMAGED) << c.what;
      std::vector<uint8_t> now(nd_get_len(target, BK_TAG_ICON));
      nd_get_block(target, BK_TAG_ICON, now.data(), static_cast<uint16_t>(now.size()));
      EXPECT_EQ(now, c.stored) << c.what << ": left as it was";
    }
  }
}
}  // namespace

namespace {

// What refers to one icon, as an icon or to its instance of a variable, is
// moved onto another: the referrers' data and both icons' lists follow.
TEST_F(ReferencesTest, ReferencesMoveFromOneIconToAnother) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId from = nd_create_icon(1, ND_DISPLAY, "from", 0);
  const IconId to = nd_create_icon(1, ND_DISPLAY, "to", 0);
  const IconId erase = nd_create_icon(1, ND_ERASE, "E", 0);
  const IconId calc = nd_create_icon(1, ND_CALC, "C", 0);
  const auto n_from = static_cast<uint16_t>(nd_id_number(from));
  const auto n_to = static_cast<uint16_t>(nd_id_number(to));
  // One more names both icons: moved back, it must still name both.
  const IconId both = nd_create_icon(1, ND_ERASE, "B", 0);
  put_numbers(erase, 11, {n_from});
  put_numbers(both, 11, {n_to, n_from});
  put_code(calc, 1001, {{0, 5, static_cast<int16_t>(n_from)}});
  for (IconId i : {erase, both, calc}) ASSERT_TRUE(bk_refresh_icon_refs(i, nullptr));
  const auto n_both = static_cast<uint16_t>(nd_id_number(both));
  // The calculation names the icon whose instance it reads, too.
  ASSERT_EQ(list_of(key(REF_ICON, from)).size(), 3u);
  ASSERT_EQ(list_of(key(REF_VARIABLE, from, 5)).size(), 1u);
  std::vector<BkMoved> moved;
  ASSERT_TRUE(bk_move_refs(from, to, &moved));
  std::vector<IconId> changed;
  for (const BkMoved& m : moved) changed.push_back(m.referrer);
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<IconId>{erase, calc, both}));
  EXPECT_EQ(numbers_of(erase, 11), std::vector<uint16_t>{n_to});
  EXPECT_EQ(numbers_of(both, 11), (std::vector<uint16_t>{n_to, n_to}));
  EXPECT_TRUE(list_of(key(REF_ICON, from)).empty());
  EXPECT_TRUE(list_of(key(REF_VARIABLE, from, 5)).empty());
  EXPECT_EQ(list_of(key(REF_ICON, to)),
            (Entries{{nd_id_number(erase), 1}, {nd_id_number(calc), 1}, {n_both, 1}}));
  EXPECT_EQ(list_of(key(REF_VARIABLE, to, 5)), (Entries{{nd_id_number(calc), 1}}));
  // Put back, exactly what moved moves back: what named `to` before still does.
  ASSERT_TRUE(bk_move_refs_back(moved, from));
  EXPECT_EQ(numbers_of(erase, 11), std::vector<uint16_t>{n_from});
  EXPECT_EQ(numbers_of(both, 11), (std::vector<uint16_t>{n_to, n_from}));
  EXPECT_EQ(list_of(key(REF_VARIABLE, from, 5)), (Entries{{nd_id_number(calc), 1}}));
  EXPECT_EQ(list_of(key(REF_ICON, from)),
            (Entries{{nd_id_number(erase), 1}, {nd_id_number(calc), 1}, {n_both, 1}}));
  EXPECT_EQ(list_of(key(REF_ICON, to)), (Entries{{n_both, 1}}));
  // An icon nobody refers to has nothing to move; icons of two files refuse.
  EXPECT_TRUE(bk_move_refs(to, from));
  ASSERT_EQ(create(2, "b.q5"), 0);
  const IconId elsewhere = nd_create_icon(2, ND_DISPLAY, "x", 0);
  EXPECT_FALSE(bk_move_refs(from, elsewhere));
  EXPECT_EQ(numbers_of(erase, 11), std::vector<uint16_t>{n_from});
}

}  // namespace
