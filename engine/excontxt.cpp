// The engine's context module: frameworks and their panes and pages, the
// expiry check and control of countdowns, and the inactivity time-out.
#include "engine/excontxt.h"

#include <cmath>

#include "engine/exclock.h"
#include "engine/exdata.h"
#include "engine/exdecis.h"
#include "engine/exentry.h"
#include "engine/exerase.h"
#include "engine/exeval.h"
#include "engine/exhylk.h"
#include "engine/exkernel.h"
#include "engine/exnodes.h"
#include "engine/exobj.h"
#include "engine/exqueue.h"
#include "engine/exresp.h"
#include "engine/exseq.h"
#include "engine/extask.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "engine/pending.h"
#include "host/cmi.h"
#include "host/pending.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "win/user.h"

namespace {

// Handles framework icons, decides when a countdown has run out, and sends the piece elsewhere
// after too long without input. Countdowns are changed on a copy: ex_countdown_get fetches it,
// clk_timer_op works on it and ex_countdown_put stores it. The time-out lives in g_out: a target
// and a limit together allow ex_time_out_arm to add its task, input restarts it, and
// ex_time_out_tick leads to ex_time_out_fire. Both kinds of task run as EXT_CLOCK and go on while
// their check answers 1.
constexpr uint32_t kPageTransition = 0x4040001;
constexpr uint32_t kTrackTimeOut = 0x20B0640;
constexpr int kSetTimedOut = 43;  // the tracking function CMISetTimedOut

struct TimeOut {
  uint32_t target = 0;
  int32_t limit = 0;  // milliseconds
  int32_t armed[2] = {};
  uint32_t armed_at = 0;
  int32_t skip_first = 0;
};
TimeOut g_out;

// Framework: displays shown by a pane are erased when the framework is left.
void register_pane(uint32_t framework, int list) {
  const uint32_t first = nd_first_child_in(framework, list);
  if (!first) return;
  // Only a stamp earlier than the current count is registered; a pane whose first child has no
  // live stamp adds nothing.
  const int stamp = ex_live_stamp(first);
  if (stamp && stamp < ex_stamp_counter()) ex_add_display_key(framework, stamp, 2);
}

void show_first_page(uint32_t framework, uint32_t page) {
  ex_enter_child(framework, page, 2);
  ex_page_shown(page, 3);
}

void clear_page_counts(uint32_t framework) {
  for (uint32_t p = nd_first_child_in(framework, ND_LIST_MAIN); p; p = nd_next_sibling(p))
    ex_icon_word_set(p, EXW_COUNT_MASK, 0);
}

// The icons a countdown may belong to: the icon and its children.
template <typename F>
void each_countdown_icon(uint32_t icon, F f) {
  f(icon);
  for (int list : {ND_LIST_MAIN, ND_LIST_ENTRY, ND_LIST_EXIT})
    for (uint32_t c = nd_first_child_in(icon, list); c; c = nd_next_sibling(c)) f(c);
}

void timer_op(uint32_t icon, int operation) {
  ExCountdown c;
  if (!ex_countdown_get(icon, &c)) return;
  clk_timer_op(&c.timer, operation);
  ex_countdown_put(icon, c);
}

bool arm_allowed() {
  return g_out.target && g_out.limit && !ex_is_paused() && ex_window_exists();
}

void configure(uint32_t target, int32_t limit) {
  // Without this the early return in ex_time_out_arm would keep the old period running under the
  // new limit.
  ex_time_out_disarm();
  g_out.target = target;
  g_out.limit = limit;
  if (arm_allowed()) ex_time_out_arm();
}

}  // namespace

// ---- Frameworks ----

int ex_framework_node(NodeMessage* m) {
  const uint32_t f = m->icon;
  switch (m->code) {
    case NM_ENTER:
    case NM_NAV_ENTER:
      // Entering starts afresh: no pages counted, no current page and no visits. Only NM_ENTER,
      // not navigation, runs the attached calculation.
      ex_rec_set_count(f, 0);
      ex_rec_set_value(f, 0);
      clear_page_counts(f);
      ex_rec_timer_op(f, CLK_START);
      if (m->code == NM_ENTER) ex_run_attached_calc(f);
      return 0;
    case NM_EXIT:
    case NM_NAV_LEAVE:
      ex_rec_timer_op(f, CLK_PAUSE);
      ex_fire_trigger_now(18, f);
      ex_remove_perpetuals_within(f);
      return 0;
    case NM_CHILD: {
      const uint32_t child = m->child;
      // Only children in the main list are pages; those of the entry and exit panes just reach the
      // trigger below.
      if (nd_child_list_of(f, child) == ND_LIST_MAIN) {
        const uint32_t previous = static_cast<uint32_t>(ex_rec_value(f));
        if (previous && nd_is_valid_icon(previous)) ex_remove_perpetuals_within(previous);
        ex_rec_set_value(f, static_cast<int32_t>(child));
        // The visit count takes bits 16 to 23: a fourth visit stores 4 << 16, or 0x40000, and
        // after 255 the count goes back to 0.
        const uint32_t visits = ((ex_icon_word(child) >> 16) + 1) & 0xFFu;
        ex_icon_word_set(child, EXW_COUNT_MASK, visits << 16);
        ex_rec_add_count(f, 1);
        ex_set_pending_transition(nd_get_attr(f, kPageTransition), f, 63);
        // The hold set here lasts until NM_BRANCH_DONE lets it go.
        ex_hold_transition(1);
      }
      ex_notify_trigger(18, f);
      return 0;
    }
    case NM_AGAIN: {
      if (const uint32_t first = nd_first_child_in(f, ND_LIST_ENTRY)) {
        ex_set_current(first, EXK_ENTER);
      } else if (const uint32_t page = nd_first_child_in(f, ND_LIST_MAIN)) {
        show_first_page(f, page);
      }
      return 0;
    }
    case NM_BRANCH_DONE:
      ex_hold_transition(0);
      return 3;
    case NM_PANE_DONE: {
      const int list = nd_child_list_of(f, m->child);
      register_pane(f, list);
      if (list == ND_LIST_EXIT) return 2;
      if (list != ND_LIST_ENTRY) return 0;
      // When navigation heads for a child of this framework, the first page is not shown on the
      // way.
      if (const uint32_t to = ex_navigation_target(); to && nd_parent(to) == f) return 2;
      if (const uint32_t page = nd_first_child_in(f, ND_LIST_MAIN)) {
        show_first_page(f, page);
        return 1;
      }
      return 3;
    }
    default:
      return 0;
  }
}

void ex_erase_entry_pane(uint32_t framework) {
  register_pane(framework, ND_LIST_ENTRY);
}

// ---- Countdowns ----

int ex_countdown_expired(uint32_t icon) {
  ExCountdown c;
  // The answer steers the clock task: 0 ends it, as for an icon without a countdown, and 1 keeps
  // it.
  if (!ex_countdown_get(icon, &c)) return 0;
  if (c.timer.paused) return 0;
  // A held countdown (its owner interrupted) keeps its task without expiring.
  if (c.timer.hold) return 1;
  if (clk_elapsed(&c.timer) < c.duration) return 1;
  // Paused and stored before the response is asked, so a run of this check in the meantime stops
  // at the paused test and cannot expire the countdown twice.
  clk_timer_op(&c.timer, CLK_PAUSE);
  ex_countdown_put(icon, c);
  const bool response = (c.flags & EXCK_RESPONSE) != 0;
  if (response) {
    ResponseMessage ask;
    ask.code = RM_MATCHED;
    ask.interaction = nd_parent(icon);
    ex_send_response(icon, &ask);
    // Without a result from the response the countdown ends quietly, paused but not marked
    // expired.
    if (!ask.result) return 0;
  }
  if (c.shown) win::MessageBeep(0);
  c.flags = static_cast<int16_t>(c.flags | EXCK_EXPIRED);
  // Stored before the handlers below, in case they restart the countdown: written afterwards, this
  // old copy would undo the new timer and limit.
  ex_countdown_put(icon, c);
  if (response)
    ex_time_limit_expired(icon);
  else if (nd_icon_type(icon) == ND_DECISION)
    ex_decision_timed_out(icon);
  else if (nd_icon_type(icon) == ND_WAIT)
    ex_wait_icon_done(icon);
  return 0;
}

void ex_restart_countdowns(uint32_t icon, uint32_t millis, int only_unexpired) {
  ExCountdown c;
  if (!ex_countdown_get(icon, &c)) return;
  if (only_unexpired && (c.flags & EXCK_EXPIRED)) return;
  DisplayMessageArgs a{};
  ex_send_to_icon_object(icon, EX_CLOCK_OBJECT, DM_REDRAW, &a);
  // Compared before the duration is replaced. From 60000 to 60030 milliseconds the interval stays
  // 468 and the task is kept; 60100 gives 469 and replaces it.
  const bool changed = ex_clock_interval(c.duration) != ex_clock_interval(millis);
  clk_timer_op(&c.timer, CLK_START);
  c.duration = millis;
  c.flags = static_cast<int16_t>(c.flags & ~EXCK_EXPIRED);
  ex_countdown_put(icon, c);
  ex_clock_rearm(icon, millis, changed);
}

// A hold leaves the task alive, as the expiry check answers 1, so the release has nothing to
// re-arm.
void ex_hold_countdowns(uint32_t icon) {
  timer_op(icon, CLK_HOLD2);
}

void ex_release_countdowns(uint32_t icon) {
  timer_op(icon, CLK_RELEASE2);
}

// Unlike a hold this ends the tasks: the next check finds the timer paused and answers 0. The
// container's own countdown is not touched.
void ex_pause_child_countdowns(uint32_t container) {
  for (int list : {ND_LIST_MAIN, ND_LIST_ENTRY, ND_LIST_EXIT})
    for (uint32_t c = nd_first_child_in(container, list); c; c = nd_next_sibling(c)) timer_op(c, CLK_PAUSE);
}

uint32_t ex_time_remaining(uint32_t icon) {
  uint32_t best = 0;
  each_countdown_icon(icon, [&](uint32_t at) {
    ExCountdown c;
    if (!ex_countdown_get(at, &c)) return;
    const uint32_t elapsed = clk_elapsed(&c.timer);
    if (elapsed >= c.duration) return;
    const uint32_t left = c.duration - elapsed;
    // With 9000 and 4000 milliseconds left the answer is 4000. Zero can stand for "none yet"
    // because expired countdowns have returned above.
    if (!best || left < best) best = left;
  });
  return best;
}

// ---- The inactivity time-out ----

void ex_set_time_out_target(uint32_t icon) {
  // Swapping one target for another keeps the running period; only setting a first target or
  // clearing it goes through configure.
  if (g_out.target && icon) {
    g_out.target = icon;
    return;
  }
  if (icon != g_out.target) configure(icon, g_out.limit);
}

void ex_set_time_out_limit(double seconds) {
  const int32_t limit = ex_seconds_to_millis(seconds);
  if (limit != g_out.limit) configure(g_out.target, limit);
}

double ex_time_out_limit() {
  return g_out.limit / 1000.0;
}

double ex_time_out_remaining() {
  if (!g_out.armed[0]) return g_out.limit / 1000.0;
  // The unsigned difference stays right when the tick count wraps: armed at 0xFFFFFF00 and read at
  // 0x100, it is 512 milliseconds.
  const uint32_t since = win::GetTickCount() - g_out.armed_at;
  if (since >= static_cast<uint32_t>(g_out.limit)) return 0;
  return (static_cast<uint32_t>(g_out.limit) - since) / 1000.0;
}

uint32_t ex_time_out_target() {
  return g_out.target;
}
int ex_time_out_configured() {
  return g_out.target && g_out.limit ? 1 : 0;
}
int ex_time_out_armed() {
  return g_out.armed[0] && g_out.armed[1] ? 1 : 0;
}

void ex_time_out_arm() {
  if (g_out.armed[0]) return;
  // The task's first run only clears this mark; a later run fires.
  g_out.skip_first = 1;
  g_out.armed_at = win::GetTickCount();
  g_out.armed[0] = g_out.armed[1] = 1;
  ex_task_add(EXT_CLOCK, 1, 1, g_out.limit > 0 ? g_out.limit : 1);
}

void ex_time_out_disarm() {
  ex_task_remove(EXT_CLOCK, 1, 1);
  g_out.armed[0] = g_out.armed[1] = 0;
  g_out.skip_first = 0;
  g_out.armed_at = 0;
}

void ex_time_out_fire() {
  if (!g_out.limit || !g_out.target || !ex_engine_started() || ex_is_paused() || !ex_window_exists() ||
      !ex_time_out_armed())
    return;
  // Target and limit are cleared before the jump, so the time-out fires once and stays off until
  // both are set again.
  const uint32_t target = g_out.target;
  g_out.target = 0;
  g_out.limit = 0;
  ex_trace("time-out %u", nd_id_number(target));
  if (nd_get_attr(nd_make_id(ex_running_file(), 1), kTrackTimeOut)) {
    ExprValue out;
    ev_init_value(&out);
    cmi_call(&out, 0, kSetTimedOut, nullptr);
    ev_free_value(&out);
  }
  const uint32_t branch = ex_icon_word(target) & EXW_BRANCHING;
  if (nd_is_valid_icon(target) && branch == EXW_BRANCHING)
    ex_call_icon(target, 0);
  else
    ex_jump_to_icon(target, 1);
}

int ex_time_out_tick() {
  if (g_out.skip_first) {
    g_out.skip_first = 0;
    return 1;
  }
  ex_time_out_fire();
  if (ex_time_out_armed() && ex_time_out_configured() && !ex_is_paused() && ex_window_exists()) return 1;
  // The task ends with this run: the time-out is no longer armed.
  g_out.armed[0] = g_out.armed[1] = 0;
  return 0;
}

int ex_time_out_watching() {
  return ex_time_out_configured() && !ex_is_paused() && ex_window_exists();
}

void ex_time_out_input() {
  if (!ex_time_out_watching()) return;
  ex_time_out_disarm();
  ex_time_out_arm();
}

void ex_time_out_after_message() {
  if (ex_time_out_watching() && !ex_time_out_armed()) ex_time_out_arm();
}

// ---- Module state ----

void ex_context_state(int32_t out[4]) {
  // Saved as a bare icon number; ex_context_restore rebuilds the id for the file that is running
  // then.
  out[0] = static_cast<int32_t>(nd_id_number(g_out.target));
  out[1] = g_out.limit;
  out[2] = static_cast<int32_t>(nd_id_number(ex_timed_out_decision()));
  out[3] = 0;
}

void ex_context_restore(const int32_t in[4]) {
  // Restoring leaves the time-out unarmed; ex_time_out_after_message arms it later if target and
  // limit are set.
  ex_time_out_disarm();
  const auto icon = [](int32_t n) {
    return n > 0 ? nd_make_id(ex_running_file(), static_cast<uint32_t>(n)) : 0u;
  };
  g_out.target = icon(in[0]);
  g_out.limit = in[1] > 0 ? in[1] : 0;
  ex_set_timed_out_decision(icon(in[2]));
}

void ex_context_reset() {
  ex_time_out_disarm();
  g_out = TimeOut{};
  ex_set_timed_out_decision(0);
  ex_arm_click_watch(0);
}
