// Free space: best-fit holes, joining holes, where rewritten and deleted
// records go, and compaction in both modes.
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "store/rmhole.h"
#include "store_test_util.h"

namespace {

using namespace store_test;

struct RecordSpaceTest : StoreTest {
  static std::vector<std::pair<uint32_t, uint32_t>> holes(int slot) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 0; i < rm_hole_count(slot); ++i) {
      uint32_t p = 0, n = 0;
      rm_hole_at(slot, i, &p, &n);
      out.emplace_back(p, n);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static uint32_t position(RecordId id) {
    RecordInfo info{};
    EXPECT_TRUE(rm_record_info(id, &info));
    return info.position;
  }
};

TEST_F(RecordSpaceTest, BestFitTakesTheSmallestHoleThatFits) {
  ASSERT_EQ(open(1, "b.qcr"), 0);
  ASSERT_EQ(put(rm_make_id(1, 1), -1, noise(10, 1)), 0);  // places the directory
  ASSERT_EQ(rm_extend_end(1, 3000), 0);
  ASSERT_EQ(rm_reset_free_list(1), 0);
  rm_add_hole(1, 2000, 50);
  rm_add_hole(1, 2200, 120);
  rm_add_hole(1, 2400, 500);
  ASSERT_EQ(put(rm_make_id(1, 2), -1, noise(100, 2)), 0);
  EXPECT_EQ(position(rm_make_id(1, 2)), 2200u);
  EXPECT_EQ(holes(1), (std::vector<std::pair<uint32_t, uint32_t>>{{2000, 50}, {2300, 20}, {2400, 500}}));
  // The list stays in size order.
  uint32_t p = 0, n = 0;
  rm_hole_at(1, 0, &p, &n);
  EXPECT_EQ(n, 20u);
  // Nothing fits 600: the record goes to the end.
  uint32_t end_before = rm_committed_length(1);
  ASSERT_EQ(put(rm_make_id(1, 3), -1, noise(600, 3)), 0);
  EXPECT_GE(position(rm_make_id(1, 3)), end_before);
  EXPECT_EQ(rm_take_hole(1, 501), 0u);
}

// A file with thousands of holes: every placement of random puts and
// deletes is checked against a slow model of the free list (best fit, the
// lowest place among equal sizes, split holes, joined holes).
TEST_F(RecordSpaceTest, BestFitOverThousandsOfHolesMatchesASlowScan) {
  std::mt19937 rng(29);
  auto size_of = [&rng] { return static_cast<uint32_t>(16 + rng() % 700); };
  ASSERT_EQ(open(1, "many.qcr"), 0);
  for (uint32_t n = 1; n <= 6000; ++n) {
    ASSERT_EQ(put(rm_make_id(1, n), -1, noise(size_of(), n)), 0);
    if (n % 500 == 0) {
      ASSERT_EQ(rm_commit(1, 0), 0);  // changed records stay few
    }
  }
  for (uint32_t n = 1; n <= 6000; n += 2) ASSERT_EQ(rm_delete_record(rm_make_id(1, n)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);
  ASSERT_EQ(open(1, "many.qcr"), 0);
  ASSERT_GT(rm_hole_count(1), 2000u);

  using Holes = std::map<uint32_t, uint32_t>;  // position -> size
  auto store_holes = [] {
    Holes h;
    rm_for_each_hole(
        1, [](uint32_t p, uint32_t n, void* a) { (*static_cast<Holes*>(a))[p] = n; }, &h);
    return h;
  };
  Holes model = store_holes();
  auto model_add = [&model](uint32_t p, uint32_t n) {
    auto after = model.lower_bound(p);
    if (after != model.begin() && std::prev(after)->first + std::prev(after)->second == p) {
      auto before = std::prev(after);
      p = before->first;
      n += before->second;
      model.erase(before);
    }
    auto next = model.find(p + n);
    if (next != model.end()) {
      n += next->second;
      model.erase(next);
    }
    model[p] = n;
  };
  // The slow scan: every hole looked at.
  auto model_take = [&model](uint32_t a) -> uint32_t {
    auto best = model.end();
    for (auto it = model.begin(); it != model.end(); ++it) {
      if (it->second >= a && (best == model.end() || it->second < best->second)) best = it;
    }
    if (best == model.end()) return 0;
    uint32_t p = best->first, n = best->second;
    model.erase(best);
    if (n > a) model[p + a] = n - a;
    return p;
  };

  std::vector<uint32_t> changed;  // records put since the last commit
  std::set<uint32_t> gone;        // deleted: putting them again would grow the directory
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE(step);
    const bool remove = !changed.empty() && rng() % 4 == 0;
    if (remove) {
      size_t k = rng() % changed.size();
      const RecordId id = rm_make_id(1, changed[k]);
      RecordInfo info{};
      ASSERT_TRUE(rm_record_info(id, &info));
      ASSERT_EQ(rm_delete_record(id), 0);
      model_add(info.position, info.stored_size);
      gone.insert(changed[k]);
      changed.erase(changed.begin() + static_cast<long>(k));
    } else {
      // A committed record (its old place stays in use until a commit) or
      // one put since.
      uint32_t number = 2 + 2 * static_cast<uint32_t>(rng() % 3000);
      while (gone.count(number)) number = 2 + 2 * static_cast<uint32_t>(rng() % 3000);
      const RecordId id = rm_make_id(1, number);
      RecordInfo before{};
      ASSERT_TRUE(rm_record_info(id, &before));
      const bool was_changed = std::find(changed.begin(), changed.end(), number) != changed.end();
      const uint32_t a = size_of();
      uint32_t want = was_changed && a == before.stored_size ? before.position : model_take(a);
      ASSERT_EQ(put(id, -1, noise(a, static_cast<uint32_t>(step))), 0);
      RecordInfo after{};
      ASSERT_TRUE(rm_record_info(id, &after));
      if (want) {
        EXPECT_EQ(after.position, want) << "size " << a;
      } else {
        EXPECT_EQ(model.count(after.position), 0u);  // behind the end, not in a hole
      }
      if (was_changed && after.position != before.position) model_add(before.position, before.stored_size);
      if (!was_changed) changed.push_back(number);
    }
    ASSERT_EQ(store_holes(), model);
  }
  ASSERT_EQ(rm_commit(1, 0), 0);
}

// After each commit the free list is brought up to date with what the commit
// freed, not built anew: it must be what a rebuild from the directory finds.
TEST_F(RecordSpaceTest, TheListAfterACommitIsWhatARebuildFinds) {
  using Holes = std::map<uint32_t, uint32_t>;
  auto store_holes = [] {
    Holes h;
    rm_for_each_hole(
        1, [](uint32_t p, uint32_t n, void* a) { (*static_cast<Holes*>(a))[p] = n; }, &h);
    return h;
  };
  std::mt19937 rng(31);
  ASSERT_EQ(open(1, "after.qcr"), 0);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    for (int k = 0; k < 30; ++k) {
      const RecordId id = rm_make_id(1, 1 + rng() % 200);
      if (rng() % 5 == 0) {
        ASSERT_EQ(rm_delete_record(id), 0);
      } else {
        // Type 35 is packed: its packed form leaves part of its place free.
        const int16_t type = rng() % 2 ? 35 : -1;
        const uint32_t n = 1 + rng() % 3000;
        ASSERT_EQ(put(id, type, rng() % 2 ? compressible(n, static_cast<uint8_t>(k)) : noise(n, rng())), 0);
      }
    }
    ASSERT_EQ(rm_commit(1, round % 5 == 4 ? 1 : 0), 0);
    const Holes kept = store_holes();
    ASSERT_EQ(rm_build_free_list(1, 0, 0), 0);
    EXPECT_EQ(kept, store_holes());
    if (round % 10 == 9) {  // and across a reopen
      ASSERT_EQ(rm_close_file(1), 0);
      ASSERT_EQ(open(1, "after.qcr"), 0);
    }
  }
}

TEST_F(RecordSpaceTest, TouchingHolesJoin) {
  ASSERT_EQ(open(1, "j.qcr"), 0);
  ASSERT_EQ(rm_extend_end(1, 1000), 0);
  ASSERT_EQ(rm_reset_free_list(1), 0);
  rm_add_hole(1, 100, 20);
  rm_add_hole(1, 140, 30);
  rm_add_hole(1, 120, 20);
  EXPECT_EQ(holes(1), (std::vector<std::pair<uint32_t, uint32_t>>{{100, 70}}));
  rm_add_hole(1, 170, 0);
  rm_add_hole(1, 60, 40);
  EXPECT_EQ(holes(1), (std::vector<std::pair<uint32_t, uint32_t>>{{60, 110}}));
}

// Random adds, takes and removals by index against a model of the list
// kept in ordered trees: the order rm_hole_at gives (size, then place) and
// the position order must both match it after every step.
TEST_F(RecordSpaceTest, RandomHoleChangesMatchAnOrderedModel) {
  ASSERT_EQ(open(1, "m.qcr"), 0);
  ASSERT_EQ(rm_extend_end(1, 200000), 0);
  ASSERT_EQ(rm_reset_free_list(1), 0);
  std::set<std::pair<uint32_t, uint32_t>> by_size;  // (size, position)
  std::map<uint32_t, uint32_t> by_position;
  auto model_remove = [&](uint32_t p, uint32_t n) {
    by_size.erase({n, p});
    by_position.erase(p);
  };
  auto model_add = [&](uint32_t p, uint32_t n) {
    uint32_t at = p, size = n;
    auto after = by_position.lower_bound(p);
    if (after != by_position.begin() && std::prev(after)->first + std::prev(after)->second == p) {
      at = std::prev(after)->first;
      size += std::prev(after)->second;
      model_remove(at, std::prev(after)->second);
    }
    auto next = by_position.find(p + n);
    if (next != by_position.end()) {
      size += next->second;
      model_remove(next->first, next->second);
    }
    by_position[at] = size;
    by_size.insert({size, at});
  };
  auto overlaps = [&](uint32_t p, uint32_t n) {
    auto after = by_position.lower_bound(p);
    if (after != by_position.end() && after->first < p + n) return true;
    return after != by_position.begin() && std::prev(after)->first + std::prev(after)->second > p;
  };
  std::mt19937 rng(41);
  // Sizes from a few values, so that equal sizes (lowest place first) and
  // touching neighbours are common.
  auto size_of = [&rng] { return 8u * (1 + static_cast<uint32_t>(rng() % 6)); };
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    const uint32_t what = rng() % 10;
    if (what < 5) {
      const uint32_t p = 4096 + 8 * static_cast<uint32_t>(rng() % 2000), n = size_of();
      if (overlaps(p, n)) continue;
      rm_add_hole(1, p, n);
      model_add(p, n);
    } else if (what < 8) {
      const uint32_t n = size_of() + static_cast<uint32_t>(rng() % 3);
      auto best = by_size.lower_bound({n, 0});
      uint32_t want = 0;
      if (best != by_size.end()) {
        const auto [size, p] = *best;
        want = p;
        model_remove(p, size);
        if (size > n) {
          by_position[p + n] = size - n;
          by_size.insert({size - n, p + n});
        }
      }
      ASSERT_EQ(rm_take_hole(1, n), want) << n;
    } else if (!by_size.empty()) {
      const uint32_t k = static_cast<uint32_t>(rng() % by_size.size());
      const auto [size, p] = *std::next(by_size.begin(), k);
      rm_remove_hole(1, k);
      model_remove(p, size);
    }
    ASSERT_EQ(rm_hole_count(1), by_size.size());
    uint32_t i = 0;
    for (const auto& [size, p] : by_size) {
      uint32_t got_p = 0, got_n = 0;
      ASSERT_TRUE(rm_hole_at(1, i++, &got_p, &got_n));
      ASSERT_EQ(std::make_pair(got_n, got_p), std::make_pair(size, p)) << "index " << i - 1;
    }
    std::vector<std::pair<uint32_t, uint32_t>> in_order;
    rm_for_each_hole(
        1,
        [](uint32_t p, uint32_t n, void* a) {
          static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(a)->emplace_back(p, n);
        },
        &in_order);
    ASSERT_EQ(in_order, (std::vector<std::pair<uint32_t, uint32_t>>(by_position.begin(), by_position.end())));
  }
  EXPECT_FALSE(rm_hole_at(1, rm_hole_count(1), nullptr, nullptr));
}

TEST_F(RecordSpaceTest, WhereRewrittenAndDeletedRecordsGo) {
  ASSERT_EQ(open(1, "w.qcr"), 0);
  const RecordId a = rm_make_id(1, 2), b = rm_make_id(1, 3);
  ASSERT_EQ(put(a, -1, noise(300, 1)), 0);
  uint32_t first = position(a);
  // Changed since the last commit: the same size keeps its place...
  ASSERT_EQ(put(a, -1, noise(300, 2)), 0);
  EXPECT_EQ(position(a), first);
  // ...another size moves, and the old place becomes a hole.
  ASSERT_EQ(put(a, -1, noise(310, 3)), 0);
  EXPECT_NE(position(a), first);
  auto h = holes(1);
  EXPECT_NE(std::find(h.begin(), h.end(), std::make_pair(first, 300u)), h.end());

  ASSERT_EQ(put(b, -1, noise(200, 4)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  const uint32_t committed_a = position(a), committed_b = position(b);
  // Unchanged since the commit: even the same size takes new space.
  ASSERT_EQ(put(a, -1, noise(310, 5)), 0);
  EXPECT_NE(position(a), committed_a);
  h = holes(1);
  for (auto [p, n] : h)
    EXPECT_FALSE(p < committed_a + 310 && committed_a < p + n) << "committed space listed";
  // A deleted committed record keeps its space until the next commit.
  ASSERT_EQ(rm_delete_record(b), 0);
  for (auto [p, n] : holes(1)) EXPECT_FALSE(p < committed_b + 200 && committed_b < p + n);
  ASSERT_EQ(rm_commit(1, 0), 0);
  bool freed = false;
  for (auto [p, n] : holes(1)) freed = freed || (p <= committed_b && committed_b + 200 <= p + n);
  EXPECT_TRUE(freed);
}

TEST_F(RecordSpaceTest, CompactingNewSpaceLeavesTheCommittedBytesAlone) {
  ASSERT_EQ(open(1, "m1.qcr"), 0);
  for (int n = 1; n <= 8; ++n) ASSERT_EQ(put(rm_make_id(1, n), -1, noise(500, n)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);
  const Bytes before = file_bytes("m1.qcr");
  ASSERT_EQ(open(1, "m1.qcr"), 0);
  const uint32_t committed = static_cast<uint32_t>(rm_committed_length(1));
  ASSERT_GT(committed, 5000u);
  ASSERT_EQ(put(rm_make_id(1, 20), -1, noise(300, 20)), 0);
  ASSERT_EQ(put(rm_make_id(1, 21), -1, noise(400, 21)), 0);
  ASSERT_EQ(put(rm_make_id(1, 22), -1, noise(500, 22)), 0);
  ASSERT_EQ(rm_delete_record(rm_make_id(1, 21)), 0);
  ASSERT_EQ(rm_commit(1, 1), 0);
  for (auto [p, n] : holes(1)) EXPECT_LT(p, committed) << "a hole was left in the new space";
  ASSERT_EQ(rm_close_file(1), 0);
  const Bytes after = file_bytes("m1.qcr");
  // Below the committed length only the header may change.
  const uint32_t data = 32 + 74;
  EXPECT_TRUE(std::equal(after.begin() + data, after.begin() + committed, before.begin() + data));
  EXPECT_LE(after.size(), committed + 300 + 500 + 4096u);
  ASSERT_EQ(open(2, "m1.qcr", 0), 0);
  EXPECT_EQ(get(rm_make_id(2, 20)), noise(300, 20));
  EXPECT_EQ(get(rm_make_id(2, 22)), noise(500, 22));
  EXPECT_EQ(get(rm_make_id(2, 8)), noise(500, 8));
}

TEST_F(RecordSpaceTest, FullCompactionLeavesNoHoles) {
  ASSERT_EQ(open(1, "m2.qcr"), 0);
  for (int n = 1; n <= 30; ++n)
    ASSERT_EQ(put(rm_make_id(1, n), n % 2 ? 35 : -1, compressible(700 + n, n)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  for (int n = 1; n <= 30; n += 3) ASSERT_EQ(rm_delete_record(rm_make_id(1, n)), 0);
  ASSERT_EQ(put(rm_make_id(1, 31), -1, noise(900, 31)), 0);
  ASSERT_EQ(rm_commit(1, 2), 0);
  EXPECT_EQ(rm_hole_count(1), 0u);
  ASSERT_EQ(rm_close_file(1), 0);
  Bytes f = file_bytes("m2.qcr");
  uint64_t stored = 0;
  uint32_t dir_at = get32(f, 32 + 20), count = get32(f, 32 + 16);
  for (uint32_t i = 0; i < count; ++i) stored += get32(f, dir_at + 30 * i + 8);
  EXPECT_EQ(f.size(), 32 + 74 + stored + get32(f, 32 + 12));
  EXPECT_EQ(get32(f, 32 + 24), 0u);  // free bytes
  EXPECT_EQ(get32(f, 32 + 28), get32(f, 32 + 8));
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{'Q', 'C', 'R', 'S'}));
  ASSERT_EQ(open(2, "m2.qcr", 0), 0);
  for (int n = 1; n <= 30; ++n) {
    bool ok = false;
    Bytes got = get(rm_make_id(2, n), &ok);
    EXPECT_EQ(ok, n % 3 != 1) << n;
    if (ok) {
      EXPECT_EQ(got, compressible(700 + n, n)) << n;
    }
  }
  EXPECT_EQ(get(rm_make_id(2, 31)), noise(900, 31));
  // The slot goes on working on the new file.
  rm_close_file(2);
  ASSERT_EQ(open(1, "m2.qcr"), 0);
  ASSERT_EQ(put(rm_make_id(1, 32), -1, noise(50, 32)), 0);
  ASSERT_EQ(rm_commit(1, 2), 0);
  ASSERT_EQ(put(rm_make_id(1, 33), -1, noise(50, 33)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  rm_close_file(1);
  ASSERT_EQ(open(2, "m2.qcr", 0), 0);
  EXPECT_EQ(get(rm_make_id(2, 32)), noise(50, 32));
  EXPECT_EQ(get(rm_make_id(2, 33)), noise(50, 33));
  EXPECT_EQ(get(rm_make_id(2, 31)), noise(900, 31));
  // No temporary file is left behind.
  int files = 0;
  for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
