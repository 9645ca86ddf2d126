// A piece of N links opening a library of N icons whose numbers all moved:
// clib_relink matches each link by name among the library root's children,
// beside the same matching through a hash of the root's link names (the
// limit). The ratio to read: relink over the hash, which grows with N.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace {

// Sets up a piece whose links all point at the wrong library icon, then times two ways of pointing
// them back by name. MemoryPiece owns one in-memory file and its slot, and Fixture joins a piece
// and a library and adds the links. Before each timed pass scramble shifts every link to a
// neighbouring icon with the timer paused, so no pass starts with links already put right. After
// the loop each benchmark checks that all n links were resolved.
struct MemoryPiece {
  MemoryFile* file = nullptr;
  RmFileHandle handle{};
  int slot = 0;
  // A false return may leave the file created but not opened. The destructor covers that state
  // too, as it checks only whether file is set.
  bool make(int s, bool library) {
    slot = s;
    file = MemoryFile::Create();
    if (!file) return false;
    RecordFileOpen request{file,
                           static_cast<int16_t>(slot),
                           RM_OPEN_WRITE,
                           ut_record_file_header,
                           library ? RM_SIG_LIBRARY : RM_SIG_PIECE,
                           1};
    if (rm_open_file(&request) != 0) return false;
    handle = rm_file_handle(slot);
    return nd_file_new(slot, library) == 0;
  }
  ~MemoryPiece() {
    if (!file) return;
    nd_file_release(slot);
    rm_close_file(slot);
    // Uses the handle saved in make, since the slot was closed on the line before.
    fs_take_memory_data(handle, nullptr, nullptr);
    file->Destroy(1);
  }
};

std::string lower(const char* s) {
  std::string out(s);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Piece in slot 1 with n links to the library in slot 2 (entry 1), each
// link naming icon i but pointing at the number of icon i + 1.
struct Fixture {
  // Members are destroyed after the body of ~Fixture and in reverse order, so clib_shutdown runs
  // first, then the library closes, then the piece.
  MemoryPiece piece, library;
  int entry = 0;
  // Entry i holds the number of the library icon named "Icon<i>".
  std::vector<uint16_t> numbers;
  bool ok = false;
  explicit Fixture(int n) {
    static const bool up = [] {
      mem_set_budget();
      return rm_startup() == 1 && nd_files_init() == 1;
    }();
    // Stops at the first failure and leaves ok false, before any icon or link is made.
    if (!up || !piece.make(1, false) || !library.make(2, true)) return;
    clib_init();
    entry = cl_new_entry(0, 2, nullptr);
    const IconId lib_root = nd_make_id(2, CLIB_ROOT_ICON);
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Icon%d", i);
      IconId icon = nd_create_icon(2, ND_DISPLAY, name, 0);
      nd_link_at(icon, lib_root, ND_LIST_MAIN, i + 1);
      nd_set_alt_name(icon, name);
      numbers.push_back(nd_id_number(icon));
    }
    const IconId root = nd_make_id(1, 1);
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Icon%d", i);
      LibraryLink l;
      l.library = static_cast<uint16_t>(entry);
      // With n = 500, the link named Icon0 gets the number of Icon1, and the last, Icon499, wraps
      // round to Icon0. Every number belongs to a real icon, but to one with another name.
      l.icon = numbers[static_cast<size_t>((i + 1) % n)];
      l.type = ND_DISPLAY;
      IconId icon = nd_create_icon(1, ND_DISPLAY, name, 0);
      nd_link_at(icon, root, ND_LIST_MAIN, i + 1);
      // Distinct targets keep each link its own.
      const int link = clib_add_link(1, l, name);
      nd_set_library_link(icon, static_cast<uint16_t>(link));
    }
    ok = clib_count_links(1, 3, 0) == n;
  }
  ~Fixture() { clib_shutdown(); }
  // Restores the constructor's shift. Links count from 1 and numbers from 0, so link 1, named
  // Icon0, gets numbers[1], and link n gets numbers[0].
  void scramble() {
    const int n = static_cast<int>(numbers.size());
    for (int i = 1; i <= n; ++i) clib_set_link_icon(1, i, numbers[static_cast<size_t>(i % n)]);
  }
};

void BM_RelinkByName(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Fixture f(n);
  if (!f.ok) {
    state.SkipWithError("fixture");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    f.scramble();
    state.ResumeTiming();
    clib_relink(1, f.entry);
  }
  // The loop ends with a relink and not with a scramble, so this count describes the finished
  // state.
  if (clib_count_links(1, 1, 0) != n) state.SkipWithError("not every link resolved");
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_RelinkThroughHash(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Fixture f(n);
  if (!f.ok) {
    state.SkipWithError("fixture");
    return;
  }
  const IconId lib_root = nd_make_id(2, CLIB_ROOT_ICON);
  int resolved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.scramble();
    state.ResumeTiming();
    // The map is built anew inside the timed part, so the figure includes reading and hashing all
    // names as well as looking them up.
    std::unordered_map<std::string, IconId> by_name;
    by_name.reserve(static_cast<size_t>(n));
    for (IconId i = nd_first_child_in(lib_root, ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
      char name[256];
      nd_get_alt_name(i, name, sizeof name);
      // emplace keeps the first icon if a lower-cased name occurs twice, so the earlier one in the
      // root's list wins.
      by_name.emplace(lower(name), i);
    }
    resolved = 0;
    for (int link = 1; link <= n; ++link) {
      char name[256];
      clib_get_link_name(1, link, name, sizeof name);
      auto it = by_name.find(lower(name));
      // A link whose name is not found keeps its number and is not counted, which the check after
      // the loop then reports.
      if (it != by_name.end()) {
        clib_set_link_icon(1, link, nd_id_number(it->second));
        ++resolved;
      }
    }
    benchmark::DoNotOptimize(resolved);
  }
  if (resolved != n) state.SkipWithError("not every link found");
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_RelinkByName)->Arg(500)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelinkThroughHash)->Arg(500)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
