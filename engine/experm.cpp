// Permanent session data with the SyncPoint timer (engine module 2), the
// score counters (module 17) and the engine flags (module 23).
#include "engine/experm.h"

#include <cstring>

#include "engine/exdata.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/pending.h"
#include "expr/pending.h"
#include "expr/sfgraf.h"
#include "frame/clk.h"
#include "frame/intl_w.h"
#include "frame/le.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"

namespace {

// ---- Permanent session data ----

constexpr int16_t kPermLength = 38;

// Session dates, clock readings and the sync timer, stored as one 38-byte block: perm_write and
// perm_read lay the fields out in this order, two bytes for sessions and four for each of the nine
// others (2 + 9 * 4 = 38). The dates come from intl_now_seconds, while session_start, save_time
// and sync_base are clk_get_millis readings.
struct Perm {
  int16_t sessions = 0;
  uint32_t first_date = 0;
  uint32_t previous_date = 0;
  uint32_t current_date = 0;
  uint32_t session_start = 0;
  // Zero tells EM_RESTORE that there is no earlier running time to carry over.
  uint32_t save_time = 0;
  uint32_t total_seconds = 0;
  // The moment from which sync time is counted. Pauses and restores shift it, so no separate sum
  // of paused time is needed.
  uint32_t sync_base = 0;
  uint32_t sync_icon = 0;
  int32_t sync_mode = 0;
};
Perm g_perm;
// Holds the clock reading at which the freeze began, which ex_sync_elapsed uses in place of the
// current time.
uint32_t g_sync_pause = 0;  // non-zero while the sync timer is frozen

void perm_write(uint8_t* b) {
  le_put16(b + 0, static_cast<uint16_t>(g_perm.sessions));
  le_put32(b + 2, g_perm.first_date);
  le_put32(b + 6, g_perm.previous_date);
  le_put32(b + 10, g_perm.current_date);
  le_put32(b + 14, g_perm.session_start);
  le_put32(b + 18, g_perm.save_time);
  le_put32(b + 22, g_perm.total_seconds);
  le_put32(b + 26, g_perm.sync_base);
  // Only the icon's number is stored; perm_read joins it to the running file again to get a full
  // id.
  le_put32(b + 30, nd_id_number(g_perm.sync_icon));
  le_put32(b + 34, static_cast<uint32_t>(g_perm.sync_mode));
}

void perm_read(const uint8_t* b) {
  g_perm.sessions = le_get16s(b + 0);
  g_perm.first_date = le_get32(b + 2);
  g_perm.previous_date = le_get32(b + 6);
  g_perm.current_date = le_get32(b + 10);
  g_perm.session_start = le_get32(b + 14);
  g_perm.save_time = le_get32(b + 18);
  g_perm.total_seconds = le_get32(b + 22);
  g_perm.sync_base = le_get32(b + 26);
  // Number 0 must stay 0 and not become an id, because a zero sync_icon means that no icon is
  // awaited.
  const uint32_t n = le_get32(b + 30) & 0xFFFFu;
  g_perm.sync_icon = n ? nd_make_id(ex_running_file(), n) : 0;
  g_perm.sync_mode = le_get32s(b + 34);
}

// ---- Score counters ----

struct Score {
  uint16_t judged_interactions = 0, judged_responses = 0, total_correct = 0, total_wrong = 0,
           first_try_correct = 0, first_try_wrong = 0;
  double total_score = 0;
};
Score g_score;

// Gives the counter behind a variable number, or null for other numbers. ex_score_get and
// ex_score_set share it, so a variable listed here can be both read and assigned.
uint16_t* score_field(int variable) {
  switch (variable) {
    case 8219:
      return &g_score.judged_interactions;
    case 8220:
      return &g_score.judged_responses;
    case 8221:
      return &g_score.total_correct;
    case 8222:
      return &g_score.total_wrong;
    case 8223:
      return &g_score.first_try_correct;
    case 8224:
      return &g_score.first_try_wrong;
    default:
      return nullptr;
  }
}

void score_write(uint8_t* b) {
  // The order must match the array in score_read: six 16-bit counters in bytes 0 to 11, then the
  // score's eight bytes, low half first, 20 bytes in all.
  const uint16_t f[6] = {g_score.judged_interactions, g_score.judged_responses,  g_score.total_correct,
                         g_score.total_wrong,         g_score.first_try_correct, g_score.first_try_wrong};
  for (int i = 0; i < 6; ++i) le_put16(b + 2 * i, f[i]);
  uint64_t bits;
  std::memcpy(&bits, &g_score.total_score, 8);
  le_put32(b + 12, static_cast<uint32_t>(bits));
  le_put32(b + 16, static_cast<uint32_t>(bits >> 32));
}

void score_read(const uint8_t* b) {
  uint16_t* f[6] = {&g_score.judged_interactions, &g_score.judged_responses,  &g_score.total_correct,
                    &g_score.total_wrong,         &g_score.first_try_correct, &g_score.first_try_wrong};
  for (int i = 0; i < 6; ++i) *f[i] = le_get16(b + 2 * i);
  const uint64_t bits = le_get32(b + 12) | (static_cast<uint64_t>(le_get32(b + 16)) << 32);
  std::memcpy(&g_score.total_score, &bits, 8);
}

// ---- Engine flags ----

constexpr int16_t kMiscLength = 50;
// Bit 0 is the preset-entry switch; the whole word is saved, in front of the 48 bytes of function
// state.
uint16_t g_flag_word = 0;
uint8_t g_function_state[48] = {};

}  // namespace

int ex_perm_module(EngineMessage* m) {
  const uint32_t now = clk_get_millis();
  switch (m->code) {
    case EM_INIT:
      // Only a fresh start clears the session history; otherwise the counts and dates in g_perm
      // stay, and just the sync timer begins anew below.
      if (m->fresh) {
        g_perm = Perm{};
        g_perm.sessions = 1;
        g_perm.first_date = g_perm.current_date = intl_now_seconds();
        g_perm.session_start = now;
      }
      g_perm.sync_base = now;
      g_perm.sync_mode = 0;
      g_perm.sync_icon = 0;
      g_sync_pause = 0;
      perm_write(m->state);
      m->state_length = kPermLength;
      return 0;
    case EM_RESTORE:
      if (m->state_length != kPermLength) return EX_ERR_STATE_LENGTH;
      perm_read(m->state);
      g_perm.sessions = static_cast<int16_t>(g_perm.sessions + 1);
      // With sync_base 2000, save_time 5000 and now 100000, the new base is 97000, so 3000 ms
      // still count as elapsed. The old session's length is added in whole seconds.
      if (g_perm.save_time) {
        // The sync time elapsed before the save survives the gap.
        g_perm.sync_base = now - (g_perm.save_time - g_perm.sync_base);
        g_perm.total_seconds += (g_perm.save_time - g_perm.session_start) / 1000;
      }
      // Must come before current_date is overwritten, since the last session's date is still in
      // it.
      g_perm.previous_date = g_perm.current_date;
      g_perm.current_date = intl_now_seconds();
      g_perm.save_time = 0;
      g_perm.session_start = now;
      g_sync_pause = 0;
      return 0;
    case EM_SAVE:
      if (m->state_length != kPermLength) return EX_ERR_STATE_LENGTH;
      g_perm.save_time = now;
      // Saving during a pause folds the pause so far into the base and restarts it at now. With
      // base 1000, a pause from 5000 and a save at 9000, the base becomes 5000 and the pause 9000:
      // the elapsed time stays 4000, both here and after a restore.
      if (g_sync_pause) {
        g_perm.sync_base += now - g_sync_pause;
        g_sync_pause = now;
      }
      perm_write(m->state);
      return 0;
    case EM_PAUSE:
      // A second pause leaves the first moment in place, so nested pauses do not lengthen the sync
      // time.
      if (!g_sync_pause) g_sync_pause = now == g_perm.sync_base ? now + 1 : now;
      return 0;
    case EM_RESUME:
      if (g_sync_pause) {
        g_perm.sync_base += now - g_sync_pause;
        g_sync_pause = 0;
      }
      return 0;
    default:
      return 0;
  }
}

void ex_perm_copy(uint8_t* out38) {
  perm_write(out38);
}
int ex_sessions() {
  return g_perm.sessions;
}
uint32_t ex_first_date() {
  return g_perm.first_date;
}
uint32_t ex_previous_session_date() {
  return g_perm.previous_date;
}
uint32_t ex_session_date() {
  return g_perm.current_date;
}
uint32_t ex_total_seconds() {
  if (!ex_engine_started()) return g_perm.total_seconds;
  // Adds the running session, in whole seconds, to the stored sum; EM_RESTORE makes the same
  // addition from save_time, so the sum itself is not changed here.
  return g_perm.total_seconds + (clk_get_millis() - g_perm.session_start) / 1000;
}
void ex_set_total_seconds(uint32_t seconds) {
  g_perm.total_seconds = seconds;
}
uint32_t ex_session_start_ms() {
  return g_perm.session_start;
}

// Arms the timer: until ex_sync_reached sees a matching event, the non-zero mode keeps ex_sync_due
// from finding the time up on a running timer.
void ex_sync_point(int mode, uint32_t icon) {
  g_perm.sync_mode = mode;
  g_perm.sync_icon = icon;
}

void ex_sync_reached(int mode, int kind, uint32_t icon) {
  if (g_perm.sync_mode != mode || !g_perm.sync_icon) return;
  // A given icon must be the awaited one itself; with icon 0, it is enough that the awaited icon's
  // type equals kind.
  const bool match = icon ? icon == g_perm.sync_icon : kind == nd_icon_type(g_perm.sync_icon);
  if (!match) return;
  // Time counts from the event and not from the call that armed the timer; clearing mode and icon
  // makes later events of the same sort leave the base alone.
  g_perm.sync_base = clk_get_millis();
  g_perm.sync_mode = 0;
  g_perm.sync_icon = 0;
}

uint32_t ex_sync_elapsed() {
  const uint32_t now = g_sync_pause ? g_sync_pause : clk_get_millis();
  return now - g_perm.sync_base;
}

// A frozen timer answers 1 whatever the seconds. Otherwise no sync point may be pending and the
// time must be up: 2.5 seconds are due from 2500 ms on.
int ex_sync_due(double seconds) {
  if (g_sync_pause) return 1;
  return g_perm.sync_mode == 0 && ex_sync_elapsed() >= seconds * 1000.0;
}

int ex_score_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      g_score = Score{};
      // Twenty zero bytes are just what score_write would store for the cleared counters and a
      // score of 0.0.
      std::memset(m->state, 0, 20);
      m->state_length = 20;
      return 0;
    case EM_RESTORE:
      if (m->state_length != 20) return EX_ERR_STATE_LENGTH;
      score_read(m->state);
      return 0;
    case EM_SAVE:
      if (m->state_length != 20) return EX_ERR_STATE_LENGTH;
      score_write(m->state);
      return 0;
    default:
      return 0;
  }
}

// Counts the interaction once if at least one of its children has status 1 or 2, the values
// ex_score_response counts as correct and wrong; the search ends at the first such child.
void ex_score_interaction(uint32_t interaction) {
  for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r)) {
    const int status = nd_get_attr(r, 0x100020C);
    if (status == 1 || status == 2) {
      ++g_score.judged_interactions;
      return;
    }
  }
}

void ex_score_response(uint32_t interaction, uint32_t response) {
  bool judged = false;
  // One judged child makes the whole interaction judged, so a response with neither status still
  // raises judged_responses but not the correct or wrong totals.
  for (uint32_t r = nd_first_child(interaction); r && !judged; r = nd_next_sibling(r)) {
    const int status = nd_get_attr(r, 0x100020C);
    judged = status == 1 || status == 2;
  }
  if (judged) {
    ++g_score.judged_responses;
    const int status = nd_get_attr(response, 0x100020C);
    const bool first = ex_rec_count(interaction) == 1;
    if (status == 1) {
      ++g_score.total_correct;
      if (first) ++g_score.first_try_correct;
    } else if (status == 2) {
      ++g_score.total_wrong;
      if (first) ++g_score.first_try_wrong;
    }
  }
  ExprValue v;
  ev_init_value(&v);
  // The score expression counts for unjudged interactions too. When its evaluation does not return
  // 0, the total stays as it was.
  if (ex_eval_icon_expr(response, 1056, &v) == 0) {
    ev_convert_value(&v, VK_REAL);
    g_score.total_score += ev_real(&v);
  }
  ev_free_value(&v);
}

int ex_score_get(int variable, ExprValue* out) {
  if (uint16_t* f = score_field(variable)) {
    ev_set_integer(*f, out);
    return 1;
  }
  if (variable == 8225 || variable == 8226) {
    const int32_t a = variable == 8225 ? g_score.total_correct : g_score.total_wrong;
    // Percentages are cut to whole numbers: 2 correct and 1 wrong give 66 and 33. With nothing
    // judged yet, the answer is 0 and no division takes place.
    const int32_t total = g_score.total_correct + g_score.total_wrong;
    ev_set_integer(total ? a * 100 / total : 0, out);
    return 1;
  }
  if (variable == 8409) {
    ev_set_real(g_score.total_score, out);
    return 1;
  }
  return 0;
}

// Takes only the six counters; the percentages and the total score have no field in score_field,
// so assigning them answers 0.
int ex_score_set(int variable, const ExprValue* value) {
  uint16_t* f = score_field(variable);
  if (!f) return 0;
  ExprValue v;
  ev_copy_value(&v, value);
  ev_convert_value(&v, VK_INTEGER);
  // The value is held to the counter's 16-bit range: -5 is stored as 0 and 70000 as 65535.
  const int32_t n = ev_integer(&v);
  ev_free_value(&v);
  *f = static_cast<uint16_t>(n < 0 ? 0 : n > 0xFFFF ? 0xFFFF : n);
  return 1;
}

int ex_misc_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      g_flag_word = 1;
      std::memset(g_function_state, 0, sizeof g_function_state);
      sf_engine_state_init(g_function_state);
      std::memset(m->state, 0, kMiscLength);
      le_put16(m->state, g_flag_word);
      m->state_length = kMiscLength;
      return 0;
    case EM_RESTORE:
      if (m->state_length != kMiscLength) return EX_ERR_STATE_LENGTH;
      g_flag_word = le_get16(m->state);
      std::memcpy(g_function_state, m->state + 2, sizeof g_function_state);
      sf_engine_state_restore(g_function_state);
      return 0;
    case EM_SAVE:
      if (m->state_length != kMiscLength) return EX_ERR_STATE_LENGTH;
      // Must run before the copy below, so that the block receives the current function state and
      // not that of the last restore.
      sf_engine_state_collect(g_function_state);
      le_put16(m->state, g_flag_word);
      std::memcpy(m->state + 2, g_function_state, sizeof g_function_state);
      return 0;
    case EM_FREE:
    case EM_RESET:
      sfgraf_cancel_drag();
      g_flag_word = 0;
      return 0;
    case EM_PAUSE:
    case EM_WINDOW_DESTROYED:
      sfgraf_cancel_drag();
      return 0;
    default:
      return 0;
  }
}

int ex_preset_entry() {
  return g_flag_word & 1;
}
// Changes bit 0 alone; the other bits of the word are kept as restored.
void ex_set_preset_entry(int on) {
  g_flag_word = static_cast<uint16_t>(on ? (g_flag_word | 1) : (g_flag_word & ~1));
}
