// A library window's rows for a library of 10,000 icons: filling and
// sorting them by each column (clwnd_fill), beside reading the same keys
// into an array and std::stable_sort of it with the same tie order (the
// limit). The ratio to read: fill over the array sort, column by column.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "fileops/clwnd.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/title.h"

namespace {

// Builds a library in memory and sorts its icons twice, once through the window's own fill and
// once through a plain array of keys. Library sets up the file, the entry and the icons before
// timing starts, and its destructor takes them down again. The array benchmark reads its keys from
// the same icon list, orders them with compare_keys, and finally fills the window to confirm that
// both give the same sequence. A difference in order is reported as an error, so compare_keys has
// to follow the window's tie order exactly.
constexpr int kIcons = 10000;
constexpr int kSlot = 5;

// The constructor returns early on failure and leaves ok false. The destructor still runs then, so
// callers only need to test ok.
struct Library {
  MemoryFile* file = nullptr;
  RmFileHandle handle{};
  int entry = 0;
  bool ok = false;
  Library() {
    // A function-local static, so the store is started once per process although every benchmark
    // run builds a new Library.
    static const bool up = [] {
      mem_set_budget();
      rm_startup();
      nd_files_init();
      return true;
    }();
    (void)up;
    file = MemoryFile::Create();
    if (!file) return;
    RecordFileOpen request{file, kSlot, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_LIBRARY, 1};
    if (rm_open_file(&request) != 0) return;
    handle = rm_file_handle(kSlot);
    if (nd_file_new(kSlot, true) != 0) return;
    clib_init();
    entry = cl_new_entry(0, kSlot, nullptr);
    const IconId root = nd_make_id(kSlot, CLIB_ROOT_ICON);
    const int16_t types[] = {ND_DISPLAY, ND_INTERACTION, ND_CALC, ND_MOVIE, ND_SOUND};
    for (int i = 0; i < kIcons; ++i) {
      // Repeating titles, dates and names, so that ties reach every step.
      char title[32], name[32];
      std::snprintf(title, sizeof title, "%s %d", i % 2 ? "Scene" : "scene", (i * 7919) % 1500);
      // The largest product, 9,999 * 104,729, still fits a 32-bit int; from i = 20,506 on it would
      // overflow. Icons 3,000 apart share title, name and type, such as 0, 3,000, 6,000 and 9,000,
      // so only their numbers can separate them when sorting by title, type or name.
      std::snprintf(name, sizeof name, "n%d", (i * 104729) % 3000);
      IconId icon = nd_create_icon(kSlot, types[i % 5], title, 0);
      if (!icon) return;
      nd_link_at(icon, root, ND_LIST_MAIN, i + 1);
      nd_set_alt_name(icon, name);
      // Every seventh icon gets time 0 and the others get 1,000 to 1,399; icon 1, for example,
      // gets 1,031.
      nd_set_mod_time(icon, i % 7 ? static_cast<uint32_t>(1000 + (i * 31) % 400) : 0);
      nd_set_attr(icon, 6, i % 3 == 0 ? 1 : 0);
    }
    ok = entry != 0;
  }
  ~Library() {
    clwnd_forget(entry);
    clib_shutdown();
    if (!file) return;
    nd_file_release(kSlot);
    rm_close_file(kSlot);
    // The slot is already closed here, which is why the constructor saved the handle while the
    // file was open.
    fs_take_memory_data(handle, nullptr, nullptr);
    file->Destroy(1);
  }
};

struct Keys {
  uint16_t linked;
  int16_t type;
  uint32_t time;
  std::string title, name;
  uint16_t number;
};

int sign(long long v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Compares by the chosen column first, then by title, type, name and number, skipping a type or
// name that was already compared. Column 3 has no branch of its own because title is the first
// tie-breaker anyway.
int compare_keys(const Keys& a, const Keys& b, int column) {
  int r = 0;
  if (column == 1) r = sign(static_cast<long long>(a.linked) - b.linked);
  if (column == 2) r = sign(static_cast<long long>(a.type) - b.type);
  // Both times are widened before subtracting. As unsigned 32-bit values, 0 - 1,000 would wrap to
  // a large positive number and sort the undated icon last.
  if (column == 4) r = sign(static_cast<long long>(a.time) - static_cast<long long>(b.time));
  if (column == 5) r = sign(str_compare_nocase(a.name.c_str(), b.name.c_str()));
  if (r == 0) r = sign(str_compare_nocase(a.title.c_str(), b.title.c_str()));
  if (r == 0 && column != 2) r = sign(static_cast<long long>(a.type) - b.type);
  if (r == 0 && column != 5) r = sign(str_compare_nocase(a.name.c_str(), b.name.c_str()));
  // A row compared with itself gives 1, which the caller's < 0 test turns into false, as
  // std::stable_sort requires.
  if (r == 0) r = a.number >= b.number ? 1 : -1;
  return r;
}

void BM_FillAndSortWindowRows(benchmark::State& state) {
  const int column = static_cast<int>(state.range(0));
  Library lib;
  if (!lib.ok) {
    state.SkipWithError("fixture");
    return;
  }
  clwnd_set_sort(lib.entry, column, false);
  for (auto _ : state) benchmark::DoNotOptimize(clwnd_fill(lib.entry));
  if (clwnd_rows(lib.entry).size() != static_cast<size_t>(kIcons)) state.SkipWithError("rows");
  state.SetItemsProcessed(state.iterations() * kIcons);
}

void BM_StableSortOfTheSameKeys(benchmark::State& state) {
  const int column = static_cast<int>(state.range(0));
  Library lib;
  if (!lib.ok) {
    state.SkipWithError("fixture");
    return;
  }
  const IconId root = nd_make_id(kSlot, CLIB_ROOT_ICON);
  std::vector<IconId> expected;
  for (auto _ : state) {
    std::vector<Keys> keys;
    keys.reserve(kIcons);
    for (IconId i = nd_first_child_in(root, ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
      char title[256] = "", name[256] = "";
      nd_get_title(i, title, sizeof title);
      nd_get_alt_name(i, name, sizeof name);
      uint32_t t = 0;
      // An icon without a time gets 0, so it ties with those whose time was set to 0.
      if (!nd_get_mod_time(i, &t)) t = 0;
      keys.push_back(
          {static_cast<uint16_t>(nd_get_attr(i, 6)), nd_icon_type(i), t, title, name, nd_id_number(i)});
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [column](const Keys& a, const Keys& b) { return compare_keys(a, b, column) < 0; });
    benchmark::DoNotOptimize(keys.data());
    // Only the first iteration records the order; later ones skip this, so its cost is spread over
    // the whole run.
    if (expected.empty()) {
      for (const Keys& k : keys) expected.push_back(nd_make_id(kSlot, k.number));
    }
  }
  // The same order as the window's.
  clwnd_set_sort(lib.entry, column, false);
  clwnd_fill(lib.entry);
  // Vector equality covers both the number of rows and their sequence.
  if (clwnd_rows(lib.entry) != expected) state.SkipWithError("a different order");
  state.SetItemsProcessed(state.iterations() * kIcons);
}

}  // namespace

BENCHMARK(BM_FillAndSortWindowRows)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortOfTheSameKeys)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);
