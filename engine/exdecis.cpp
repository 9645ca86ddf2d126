// The decision icon's node handler: passes over its paths by branching and
// repeat mode, the time limit, and the click-or-key watch.
#include "engine/exdecis.h"

#include <vector>

#include "engine/exclock.h"
#include "engine/exdata.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/experm.h"
#include "engine/exqueue.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "engine/pending.h"
#include "expr/sfmath.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"

namespace {

// Icon id of the decision whose time ran out, 0 for none. Only a pass of that same decision clears
// it; any other decision passed meanwhile stops repeating and leaves it set.
uint32_t g_timed_out = 0;
struct Watch {
  int armed = 0;
  int hit = 0;
};
Watch g_watch;

std::vector<uint32_t> paths_of(uint32_t d) {
  std::vector<uint32_t> out;
  for (uint32_t p = nd_first_child_in(d, ND_LIST_MAIN); p; p = nd_next_sibling(p)) out.push_back(p);
  return out;
}

bool unused(uint32_t path) {
  return (ex_icon_word(path) & EXW_PATH_UNUSED) != 0;
}
// The count sits above the low 16 bits of the icon word. path_chosen keeps it to 8 bits, so it
// goes from 255 back to 0.
uint32_t times_selected(uint32_t path) {
  return (ex_icon_word(path) & EXW_COUNT_MASK) >> 16;
}

// Both ends are included: low 1, high 3 and a remainder of 2 give 3. The range must not be empty,
// since high one below low would divide by zero.
int random_between(int low, int high) {
  return low + sf_random_next() % (high - low + 1);
}

// True means the decision stops. Passes are counted in path_chosen, so mode 0 finds a count of 0
// before its first path and 1 after it. In mode 3 a limit of 0 or less stops it before any path
// runs.
bool repeat_met(uint32_t d) {
  switch (nd_get_attr(d, EXD_REPEAT)) {
    case 0:
      return ex_rec_count(d) > 0;
    case 2:
      for (uint32_t p : paths_of(d))
        if (!times_selected(p)) return false;
      return true;
    case 3:
      return ex_rec_count(d) >= ex_eval_icon_int(d, EXD_REPEAT_COUNT, 0);
    case 4:
      return ex_click_watch_done() != 0;
    case 5:
      return ex_eval_icon_bool(d, EXD_UNTIL_TRUE, 0) != 0;
    default:
      return true;
  }
}

void enter(uint32_t d) {
  // The decision that timed out is jumped to again and must keep its record, so nothing is reset
  // or restarted for it; the next pass then uses up the flag.
  if (ex_rec_path_count(d) <= 0 || d == g_timed_out) return;
  const std::vector<uint32_t> paths = paths_of(d);
  if (nd_get_attr(d, EXD_RESET_PATHS))
    for (uint32_t p : paths) ex_icon_word_set(p, EXW_PATH_UNUSED, EXW_PATH_UNUSED);
  ex_rec_set_count(d, 0);
  ex_rec_set_value(d, 0);
  ex_rec_set_time_expired(d, 0);
  for (uint32_t p : paths) ex_icon_word_set(p, EXW_COUNT_MASK, 0);
  ex_rec_timer_op(d, CLK_START);
  double seconds = 0;
  if (ex_eval_icon_number(d, EXD_TIME_LIMIT, &seconds)) {
    const int32_t millis = ex_seconds_to_millis(seconds);
    if (millis > 0)
      ex_start_countdown(d, static_cast<uint32_t>(millis), nd_get_attr(d, EXD_SHOW_TIME) ? 1 : 0, 0);
  }
  // Arming also forgets an earlier hit, so input taken before this entry cannot end the
  // repetition.
  if (nd_get_attr(d, EXD_REPEAT) == 4) ex_arm_click_watch(1);
}

void leave(uint32_t d) {
  ex_erase_object(d, EX_CLOCK_OBJECT);
  ex_rec_timer_op(d, CLK_PAUSE);
  ex_fire_trigger_now(14, d);
  if (nd_get_attr(d, EXD_REPEAT) == 4) ex_arm_click_watch(0);
  ex_sync_reached(2, ND_DECISION, 0);
}

void pass(uint32_t d) {
  // Cleared first, so that each early way out below leaves execute with nothing to run.
  ex_rec_set_continue(d, 0);
  if (g_timed_out) {
    if (g_timed_out == d) g_timed_out = 0;
    return;
  }
  if (ex_rec_path_count(d) > 0 && !repeat_met(d)) {
    ex_rec_set_continue(d, 1);
    ex_run_attached_calc(d);
  }
}

void path_chosen(uint32_t d, uint32_t path) {
  ex_rec_set_value(d, static_cast<int32_t>(path));
  const uint32_t count = (times_selected(path) + 1) & 0xFFu;
  // The mask covers both fields but the value holds only the count, so one write marks the path
  // used and stores its new count.
  ex_icon_word_set(path, EXW_PATH_UNUSED | EXW_COUNT_MASK, count << 16);
  ex_rec_add_count(d, 1);
  ex_trace("path %u", nd_id_number(path));
  ex_fire_trigger_now(14, d);
}

void execute(uint32_t d) {
  // A repeating decision could loop without a break. With no input waiting it only refreshes the
  // display; with input waiting it returns in the wait state, and the next call ends that wait and
  // runs the pass.
  if (nd_get_attr(d, EXD_REPEAT) != 0) {
    if (ex_kernel_state() == EXK_WAIT) {
      ex_wait_done(d);
    } else if (exk_key_count() == 0 && !ex_message_waiting()) {
      ex_flush_display();
    } else {
      // Pending input is handled by the idle step before the next pass.
      ex_set_kernel_state(EXK_WAIT);
      return;
    }
  }
  if (!ex_rec_continue(d)) return;
  const int n = ex_decision_choose(d);
  if (n <= 0) return;
  const std::vector<uint32_t> paths = paths_of(d);
  ex_enter_child(d, paths[static_cast<size_t>(n - 1)], 3);
}

}  // namespace

int ex_decision_choose(uint32_t d) {
  const std::vector<uint32_t> paths = paths_of(d);
  const int count = static_cast<int>(paths.size());
  if (count == 0) return 0;
  int unused_count = 0;
  for (uint32_t p : paths) unused_count += unused(p) ? 1 : 0;
  if (unused_count == 0) {
    for (uint32_t p : paths) ex_icon_word_set(p, EXW_PATH_UNUSED, EXW_PATH_UNUSED);
    unused_count = count;
  }
  // Gives the 1-based place of the k-th unused path. With the first of three paths used, k = 2
  // gives 3; k falls only at unused paths because the test stops early at the others.
  const auto nth_unused = [&](int k) {
    for (int i = 0; i < count; ++i)
      if (unused(paths[static_cast<size_t>(i)]) && --k == 0) return i + 1;
    return 0;
  };
  switch (nd_get_attr(d, EXD_BRANCHING)) {
    case 0:
      return nth_unused(1);
    case 1:
      return nth_unused(random_between(1, unused_count));
    case 2:
      return random_between(1, count);
    case 3: {
      const int32_t n = ex_eval_icon_int(d, EXD_PATH_NUMBER, 0);
      // A number outside the paths chooses none, and execute then enters nothing.
      return n >= 1 && n <= count ? n : 0;
    }
    default:
      return 0;
  }
}

int ex_decision_node(NodeMessage* m) {
  const uint32_t d = m->icon;
  switch (m->code) {
    case NM_ENTER:
    case NM_NAV_ENTER:
      enter(d);
      return 0;
    case NM_EXIT:
    case NM_NAV_LEAVE:
      leave(d);
      return 0;
    case NM_PASS:
      pass(d);
      return 0;
    case NM_CHILD:
      path_chosen(d, m->child);
      return 0;
    case NM_AGAIN:
      execute(d);
      return 0;
    default:
      return 0;
  }
}

void ex_decision_reset_paths(uint32_t d) {
  for (uint32_t p : paths_of(d)) ex_icon_word_set(p, EXW_PATH_UNUSED, EXW_PATH_UNUSED);
}

void ex_decision_path_available(uint32_t path) {
  if (nd_is_decision_path(path)) ex_icon_word_set(path, EXW_PATH_UNUSED, EXW_PATH_UNUSED);
}

int ex_decision_path_test(uint32_t d) {
  for (uint32_t p : paths_of(d))
    if (unused(p)) return 1;
  return 0;
}

void ex_decision_timed_out(uint32_t d) {
  ex_rec_set_time_expired(d, 1);
  // Set before the jump, because enter and pass test it when the decision is reached again.
  g_timed_out = d;
  ex_trace("timed out %u", nd_id_number(d));
  ex_jump_to_icon(d, 1);
}

uint32_t ex_timed_out_decision() {
  return g_timed_out;
}
void ex_set_timed_out_decision(uint32_t d) {
  g_timed_out = d;
}

void ex_arm_click_watch(int on) {
  g_watch.armed = on ? 1 : 0;
  g_watch.hit = 0;
}

// Takes one input per arming and refuses the rest. The hit stays readable through
// ex_click_watch_done until the watch is armed or disarmed again, so repeat_met can find it later.
int ex_click_watch_hit() {
  if (!g_watch.armed || g_watch.hit) return 0;
  g_watch.hit = 1;
  return 1;
}

int ex_click_watch_done() {
  return g_watch.armed && g_watch.hit ? 1 : 0;
}
