// Judging a click against a waiting interaction of 10 to 500 hot spots, with
// 50 perpetual hot spots of another interaction listed ahead of them, beside
// a plain loop testing the same rectangles: the difference is what the judge
// spends on the response protocol, options and active-if conditions.
#include <benchmark/benchmark.h>

#include <vector>

#include "display/screen_w.h"
#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "expr_bench_util.h"
#include "frame/task.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "win/user.h"

namespace {

// Sets up two interactions of hot spots, one perpetual and one waiting, and times the engine's
// judging of a click at 105, 105. The same rectangles are kept in a plain vector for a first-match
// loop. Both benchmarks take their data from piece_of, which rebuilds the tree when the requested
// count changes, so they test equal areas for equal arguments.
constexpr int kPerpetual = 50;

struct Piece {
  uint32_t interaction = 0;
  std::vector<uint32_t> perpetual;
  std::vector<win::RECT> rects;  // every response's area, perpetual ones first
};

uint32_t spot(uint32_t interaction, NdRect area, bool perpetual) {
  const uint32_t r = nd_create_icon(1, ND_MAP, "r", 0);
  nd_link_at(r, interaction, ND_LIST_MAIN, 1 << 20);
  ans_set_type(r, ANS_HOT_SPOT);
  nd_set_attr(r, RO_PERPETUAL, perpetual);
  nd_set_attr(r, RO_IN_AREA, 0);
  nd_set_attr(r, RO_DOUBLE_CLICK, 0);
  nd_set_response_rect(r, &area);
  return r;
}

// Only the last response of the interaction holds the click.
Piece& piece_of(int count) {
  static Piece piece;
  // The count the tree was last built for. Repeated runs with the same argument reuse the tree, so
  // icon ids held in the piece stay valid until another count is asked for.
  static int built = 0;
  static bool set_up = false;
  if (!set_up) {
    set_up = true;
    engine_bench::set_up_stage(64, 64, false);
    ex_install_hooks();
    ex_set_running_file(1);
  }
  if (count == built) return piece;
  // The old icons and the old piece go together; otherwise earlier responses and rectangles would
  // add to the new count.
  nd_clear_root_children(1);
  piece = Piece{};
  const uint32_t root = nd_make_id(1, 1);
  const uint32_t menu = nd_create_icon(1, ND_INTERACTION, "menu", 0);
  nd_link_at(menu, root, ND_LIST_MAIN, 1 << 20);
  for (int k = 0; k < kPerpetual; ++k) {
    const NdRect r{k, 500, k + 5, 505};
    piece.perpetual.push_back(spot(menu, r, true));
    piece.rects.push_back({r.left, r.top, r.right, r.bottom});
  }
  piece.interaction = nd_create_icon(1, ND_INTERACTION, "quiz", 0);
  nd_link_at(piece.interaction, root, ND_LIST_MAIN, 1 << 20);
  for (int k = 0; k < count; ++k) {
    // Misses sit at y 300 with x from 0 to 94, and the perpetual spots at y 500, so the click
    // falls in the last area alone. With a count of 500 the plain loop rejects 50 + 499 = 549
    // rectangles before it finds that one.
    const NdRect r = k + 1 == count ? NdRect{100, 100, 110, 110} : NdRect{k % 90, 300, k % 90 + 5, 305};
    spot(piece.interaction, r, false);
    piece.rects.push_back({r.left, r.top, r.right, r.bottom});
  }
  built = count;
  return piece;
}

void BM_JudgeClick(benchmark::State& state) {
  Piece& piece = piece_of(static_cast<int>(state.range(0)));
  ex_stop();
  if (ex_start_records("X:\\judge.rec") != 0) {
    state.SkipWithError("the records file does not open");
    return;
  }
  for (int k = 0; k < kPerpetual; ++k) ex_add_perpetual(piece.perpetual[k], k);
  // Puts the engine straight into the waiting state at the interaction, without walking the
  // flowline to it.
  ex_set_current(piece.interaction, EXK_WAIT);
  JudgeEvent e;
  e.kind = 3;
  e.x = 105;
  e.y = 105;
  uint32_t out[2] = {};
  for (auto _ : state) {
    // Nothing acts on the match, so the interaction is not moved on and each pass judges the same
    // situation.
    benchmark::DoNotOptimize(ex_judge(&e, out));
  }
  if (out[0] != nd_last_child(piece.interaction)) state.SkipWithError("the last hot spot did not match");
  state.counters["responses"] = static_cast<double>(state.range(0));
  ex_stop();
}

void BM_PlainRectLoop(benchmark::State& state) {
  Piece& piece = piece_of(static_cast<int>(state.range(0)));
  const win::POINT p{105, 105};
  for (auto _ : state) {
    size_t found = piece.rects.size();
    for (size_t k = 0; k < piece.rects.size(); ++k) {
      const win::RECT& r = piece.rects[k];
      // Left and top edges count as inside, right and bottom do not: the last area takes 100 to
      // 109.
      if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
        found = k;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["responses"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_JudgeClick)->Arg(10)->Arg(100)->Arg(500);
BENCHMARK(BM_PlainRectLoop)->Arg(10)->Arg(100)->Arg(500);

}  // namespace
