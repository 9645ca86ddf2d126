// Flowline edits: grouping a run of 1,000 icons and ungrouping it, and
// moving an icon within a list of 2,000 with Undo, beside the store's own
// relinking of the same icons (nd_link_at and nd_unlink_icon alone, the
// limit); the difference is the edit layer's overhead.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "frame/fspglue.h"
#include "frame/set.h"
#include "shell/cmdact.h"
#include "shell/mapedit.h"
#include "shell/maplay.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "text/fontstk.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSlot = 22;

// One piece serves all four benchmarks and is rebuilt only when another length is asked for.
// icons[k] stands at position k + 1 of the map's main list, and each benchmark must leave that
// order as it found it.
struct EditPiece {
  fs::path dir;
  IconId map = 0;
  long size = 0;
  std::vector<IconId> icons;
  EditPiece() {
    dir = fs::temp_directory_path() / ("q5edit-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    win::test::map_drive('K', dir.string().c_str());
  }
  ~EditPiece() {
    // With an error code, remove_all reports a failure there instead of throwing out of a
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Call this before reading map or icons: a change of length closes the old file and replaces the
  // ids. The same length again returns at once with the list already built.
  bool make(long n) {
    if (size == n) return true;
    if (size) nd_file_close(kSlot);
    size = 0;
    icons.clear();
    if (!store_bench::store_up() || (!nd_file_entry(1) && nd_files_init() != 1)) return false;
    FilePath* path = nullptr;
    fsp_new_from_text(("K:\\edit" + std::to_string(n) + ".q5").c_str(), &path);
    RecordFileOpen r{path, kSlot, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    const int made = nd_file_create(&r, kSlot);
    fsp_free(path);
    if (made != 0) return false;
    map = nd_create_icon(kSlot, ND_MAP, "map", 0);
    nd_link_at(map, nd_make_id(kSlot, 1), ND_LIST_MAIN, 1);
    IconId after = 0;
    for (long k = 0; k < n; ++k) {
      IconId i = nd_create_icon(kSlot, ND_DISPLAY, ("icon " + std::to_string(k)).c_str(), 0);
      if (!i) return false;
      // The first icon needs a position in the empty map; each later one goes behind its
      // predecessor, so the list keeps the order of icons.
      if (after)
        nd_link_icon(i, after, 1);
      else
        nd_link_at(i, map, ND_LIST_MAIN, 1);
      after = i;
      icons.push_back(i);
    }
    map_reset_metrics();
    map_adjust_metrics(fstk_font_height(1));
    map_views_clear();
    // A window tall enough for the whole list (a stand-in handle: nothing
    // is drawn).
    const int16_t placement[4] = {0, 0, 360, 32000};
    nd_put_block(map, MAP_TAG_PLACEMENT, placement, sizeof placement);
    win::test::set_screen(32767, 32767);
    // BM_MoveWithUndo2000 passes this same handle value as its action's window, so the two must
    // stay equal.
    map_view_set({map, 0, 0, win::HWND(0x7FFF0001u)});
    // Set last, so that a build that returned early leaves 0 and is not taken for a finished list
    // by the next call.
    size = n;
    return true;
  }
};

EditPiece& piece() {
  static EditPiece p;
  return p;
}

// The caller frees the set with set_free. from + count must not exceed icons.size(), as nothing
// here checks it.
KeySet set_of(const std::vector<IconId>& icons, size_t from, size_t count) {
  KeySet s = set_create();
  for (size_t k = from; k < from + count; ++k) set32_add(s, static_cast<int32_t>(icons[k]));
  return s;
}

void BM_GroupAndUngroup1000(benchmark::State& state) {
  if (!piece().make(1000)) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  for (auto _ : state) {
    EditAction g;
    g.map = piece().map;
    g.saved = set_of(piece().icons, 0, 1000);
    if (!map_group(&g)) state.SkipWithError("group failed");
    set_free(g.saved);
    // map_group leaves the new group's id in g.icon, and that single icon is the set to ungroup.
    EditAction u;
    u.map = piece().map;
    u.saved = set_of({g.icon}, 0, 1);
    if (!map_ungroup(&u)) state.SkipWithError("ungroup failed");
    set_free(u.saved);
  }
  if (nd_child_count(piece().map) != 1000) state.SkipWithError("the list was not put back");
}
BENCHMARK(BM_GroupAndUngroup1000)->Unit(benchmark::kMillisecond);

// The same relinking by the store alone: the run into a new map and back.
void BM_RelinkRun1000(benchmark::State& state) {
  if (!piece().make(1000)) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  const std::vector<IconId>& icons = piece().icons;
  for (auto _ : state) {
    IconId group = nd_create_icon(kSlot, ND_MAP, "", 0);
    nd_link_at(group, piece().map, ND_LIST_MAIN, 1);
    IconId after = 0;
    for (IconId i : icons) {
      nd_unlink_icon(i);
      if (after)
        nd_link_icon(i, after, 1);
      else
        nd_link_at(i, group, ND_LIST_MAIN, 1);
      after = i;
    }
    // The run goes back behind the group, which is still first in the map, so unlinking the
    // emptied group leaves icons[0] at position 1 again.
    after = group;
    for (IconId i : icons) {
      nd_unlink_icon(i);
      nd_link_icon(i, after, 1);
      after = i;
    }
    nd_unlink_icon(group);
    nd_delete_icon(group);
  }
}
BENCHMARK(BM_RelinkRun1000)->Unit(benchmark::kMillisecond);

void BM_MoveWithUndo2000(benchmark::State& state) {
  if (!piece().make(2000)) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  const IconId moved = piece().icons[1000];
  const IconId target = piece().icons[1500];
  // Taken once, outside the timing; the undo in each round puts the list back, so the point stays
  // over the same target.
  const win::POINT at{map_icon_x(target), map_icon_y(target)};
  for (auto _ : state) {
    EditAction a;
    a.window = win::HWND(0x7FFF0001u);
    a.icon = moved;
    a.point = at;
    if (!map_move_icon(&a) || !map_undo_move(&a)) state.SkipWithError("the move failed");
  }
  // Positions count from 1, so icons[1000] belongs at 1001.
  if (nd_sibling_index(moved) != 1001) state.SkipWithError("the icon was not put back");
}
BENCHMARK(BM_MoveWithUndo2000)->Unit(benchmark::kMicrosecond);

void BM_RelinkMove2000(benchmark::State& state) {
  if (!piece().make(2000)) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  const IconId moved = piece().icons[1000];
  for (auto _ : state) {
    nd_unlink_icon(moved);
    // With the moved icon out, icons[1500] has slipped from position 1501 to 1500, so the icon
    // lands just before it. Linking at 1001 afterwards restores the order for the next round.
    nd_link_at(moved, piece().map, ND_LIST_MAIN, 1500);
    nd_unlink_icon(moved);
    nd_link_at(moved, piece().map, ND_LIST_MAIN, 1001);
  }
}
BENCHMARK(BM_RelinkMove2000)->Unit(benchmark::kMicrosecond);

}  // namespace
