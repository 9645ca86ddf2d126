// 100 external events queued by a component and dispatched to the waiting
// Event response that chose them, beside 100 clicks judged and matched
// against hot spots of the same interaction: what an event costs on top of
// the learner action it stands for (its property list, the sender's table
// for the argument names, the choices read from the response).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "frame/symdict.h"
#include "host/events.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"

namespace {

constexpr int kResponses = 10;
constexpr int kPerTick = 100;

// The sending component: an event table of two arguments and a name.
struct Component {
  const VokOp* ops;
};
VokResult c_query(VokInterface* self, const VokIID*, VokInterface** out) {
  *out = self;
  return VOK_OK;
}
uint32_t c_ref(VokInterface*) {
  return 1;
}
VokResult c_table(VokInterface*, char* buffer, uint32_t size) {
  std::snprintf(buffer, size, "Moved integer x\nClicked integer x, integer y -- the mouse\n");
  return VOK_OK;
}
VokResult c_name(VokInterface*, char* buffer, uint32_t size) {
  std::snprintf(buffer, size, "Clicker");
  return VOK_OK;
}
VokResult c_reply(VokInterface*, uint32_t, VokValue*, uint32_t) {
  return VOK_OK;
}
#define OP(f) reinterpret_cast<VokOp>(f)
const VokOp kOps[] = {OP(c_query), OP(c_ref), OP(c_ref), OP(c_table), OP(c_table), OP(c_name), OP(c_reply)};
#undef OP
Component g_component{kOps};

uint32_t response(uint32_t interaction, int16_t type, int k) {
  const uint32_t r = nd_create_icon(1, ND_MAP, "r", 0);
  nd_link_at(r, interaction, ND_LIST_MAIN, 1 << 20);
  ans_set_type(r, type);
  nd_set_attr(r, RO_PERPETUAL, 0);
  nd_set_attr(r, RO_BRANCH, 0);
  if (type == ANS_HOT_SPOT) {
    const NdRect area = k + 1 == kResponses ? NdRect{100, 100, 110, 110} : NdRect{k * 6, 300, k * 6 + 5, 305};
    nd_set_attr(r, RO_IN_AREA, 0);
    nd_set_attr(r, RO_DOUBLE_CLICK, 0);
    nd_set_response_rect(r, &area);
  } else {
    // Only the last one chose the event sent.
    event_select(r, "Morx Clicker", k + 1 == kResponses ? "Clicked" : "Moved", 1);
  }
  return r;
}

// An interaction of ten responses of the type, waiting; the last one holds
// the action.
uint32_t waiting_interaction(int16_t type) {
  static bool set_up = false;
  if (!set_up) {
    set_up = true;
    engine_bench::set_up_stage(64, 64, false);
    ex_install_hooks();
    ex_set_running_file(1);
  }
  ex_stop();
  nd_clear_root_children(1);
  const uint32_t quiz = nd_create_icon(1, ND_INTERACTION, "quiz", 0);
  nd_link_at(quiz, nd_make_id(1, 1), ND_LIST_MAIN, 1 << 20);
  for (int k = 0; k < kResponses; ++k) response(quiz, type, k);
  if (ex_start_records("X:\\events.rec") != 0) return 0;
  ex_set_current(quiz, EXK_WAIT);
  for (uint32_t r = nd_first_child(quiz); r; r = nd_next_sibling(r)) {
    ResponseMessage m;
    m.code = RM_PREPARE;
    m.interaction = quiz;
    ex_send_response(r, &m);
  }
  return quiz;
}

// Back to waiting after a try-again branch, as the interaction does.
void wait_again(uint32_t quiz) {
  ex_set_current(quiz, EXK_WAIT);
  ex_broadcast_responses(quiz, RM_WAIT_AGAIN);
}

void BM_EventsQueuedAndDispatched(benchmark::State& state) {
  const uint32_t quiz = waiting_interaction(ANS_EVENT);
  if (!quiz) {
    state.SkipWithError("the records file does not open");
    return;
  }
  const uint32_t name = symdict_intern("Clicked", 0);
  const VokValue args[2] = {{VOK_KIND_INTEGER, 3}, {VOK_KIND_INTEGER, 4}};
  auto* sender = reinterpret_cast<VokInterface*>(&g_component);
  uint32_t matched = 0;
  for (auto _ : state) {
    for (int k = 0; k < kPerTick; ++k)
      event_props_build(sender, name, args, 2, static_cast<uint32_t>(k), 1, 0);
    for (int k = 0; k < kPerTick; ++k) {
      matched = event_poll();
      wait_again(quiz);
    }
  }
  if (matched != nd_last_child(quiz) || event_queued_count() != 0)
    state.SkipWithError("the chosen response did not match every event");
  state.counters["events"] = kPerTick;
  event_reset();
  ex_stop();
}

void BM_ClicksJudgedAndMatched(benchmark::State& state) {
  const uint32_t quiz = waiting_interaction(ANS_HOT_SPOT);
  if (!quiz) {
    state.SkipWithError("the records file does not open");
    return;
  }
  JudgeEvent e;
  e.kind = 3;
  e.x = 105;
  e.y = 105;
  uint32_t matched = 0;
  for (auto _ : state) {
    for (int k = 0; k < kPerTick; ++k) {
      uint32_t out[2] = {};
      if (ex_judge(&e, out) && out[0]) ex_match_response(out[0], 1);
      matched = out[0];
      wait_again(quiz);
    }
  }
  if (matched != nd_last_child(quiz)) state.SkipWithError("the last hot spot did not match");
  state.counters["clicks"] = kPerTick;
  ex_stop();
}

BENCHMARK(BM_EventsQueuedAndDispatched);
BENCHMARK(BM_ClicksJudgedAndMatched);

}  // namespace
