// The interaction icon: its node handler, the start of a matched response,
// the branch decision after a response's map has run, and the ways a
// response is started from outside the judge (JudgeString, the default
// button, a chosen menu item, a hot area the cursor entered).
#include "engine/exinter.h"

#include <string>

#include "engine/exbutton.h"
#include "engine/exdata.h"
#include "engine/exdisp.h"
#include "engine/exentry.h"
#include "engine/exerase.h"
#include "engine/exeval.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/exmark.h"
#include "engine/exobj.h"
#include "engine/experm.h"
#include "engine/exqueue.h"
#include "engine/exresp.h"
#include "engine/exseq.h"
#include "engine/extrig.h"
#include "engine/exvalues.h"
#include "engine/exwind.h"
#include "engine/pending.h"
#include "engine/pending_vars.h"
#include "expr/sysvar.h"
#include "host/cmi.h"
#include "host/pending.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"

namespace {

// Runs an interaction from its entry to its exit. ex_interaction_node receives the kernel's
// messages: entering resets the records, a matched response is stored as the interaction's value
// by child_entered, and the next pass reads that value to let ex_interaction_branch choose between
// leaving, continuing and waiting again. The functions after it start responses from elsewhere,
// mostly through ex_match_response. Two shared variables remember hot-area feedback that stays up
// until ex_release_area_match, which is called on entry, on exit, at each new response and before
// another area is held.
constexpr int kSvJudgeString = 8217;
constexpr uint32_t kEraseOption = 7;
constexpr uint32_t kEraseTransition = 0x4060001;

uint32_t g_held_area = 0;    // the interaction whose feedback goes when the cursor leaves
uint32_t g_held_return = 0;  // the Return response whose displays go with it

uint32_t word(uint32_t icon) {
  return ex_icon_word(icon);
}

std::string stored_text(int number) {
  ExprValue v;
  ev_init_value(&v);
  ex_read_stored_variable(0, number, &v);
  // The text is copied into a string of its own before the value is freed.
  std::string text = ev_value_as_text(&v);
  ev_free_value(&v);
  return text;
}

void set_stored_text(int number, const char* text) {
  ExprValue v;
  ev_init_value(&v);
  ev_set_string(&v, text);
  ex_store_value(0, number, &v);
  ev_free_value(&v);
}

void erase_display(uint32_t interaction) {
  // The transition is set before the erasing calls, since it is pending for what they remove.
  ex_set_pending_transition(nd_get_attr(interaction, kEraseTransition), interaction, 67);
  ex_erase_object(interaction, 0);
  ex_erase_object(interaction, 10);
  ex_erase_marks(interaction);
}

// The marks go and come back with the interaction's own display.
void redisplay(uint32_t interaction, bool first_pass) {
  if (nd_has_display(interaction)) ex_display_icon(interaction, first_pass ? 3 : 1);
  ex_show_marks(interaction);
}

// What the learner had typed is back in the field when it waits again.
void restore_entry_text(uint32_t interaction) {
  std::string text;
  if (ex_object_exists(interaction, EX_ENTRY_OBJECT) && ex_get_entry_text(interaction, &text))
    ex_entry_set_text(interaction, text.c_str());
}

// Code 0 and 5: the interaction starts afresh.
void enter(uint32_t interaction, bool by_navigation) {
  // An entry by navigation keeps the count of tries, and further down it skips the calculation,
  // the display and the preparing of responses.
  if (!by_navigation) ex_rec_set_count(interaction, 0);
  ex_release_area_match();
  ex_score_interaction(interaction);
  // Zero stands for no response matched yet: NM_PASS then has no branch to decide, and NM_AGAIN
  // waits without displaying anything again.
  ex_rec_set_value(interaction, 0);
  ex_rec_set_status(interaction, 0);
  for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r)) ex_icon_word_set(r, RW_COUNT, 0);
  ex_rec_timer_op(interaction, 0);
  ex_rec_response_time_reset(interaction);
  ex_clear_match_states(interaction);
  ex_clear_event(interaction);
  ex_fire_trigger_now(12, interaction);
  ex_fire_trigger_now(13, interaction);
  ex_clear_tracking_text(interaction);
  if (!by_navigation) {
    ex_run_attached_calc(interaction);
    redisplay(interaction, true);
    ex_broadcast_responses(interaction, RM_PREPARE);
  }
  ex_fire_trigger_now(15, interaction);
}

void leave(uint32_t interaction, bool by_navigation) {
  ex_release_area_match();
  ex_rec_timer_op(interaction, 2);
  ex_broadcast_responses(interaction, RM_REMOVE);
  ex_clear_event(interaction);
  // An erase option up to 2 clears the display here, while child_entered clears it only up to 1.
  // With option 2 the display therefore stays through the responses and goes on exit; above 2
  // neither place erases it.
  if (!by_navigation && nd_get_attr(interaction, kEraseOption) <= 2) erase_display(interaction);
  ex_sync_reached(3, ND_INTERACTION, interaction);
  ex_sync_reached(2, ND_INTERACTION, interaction);
  if (word(interaction) & EXW_TRACKED) cmi_track_interaction(interaction);
}

void child_entered(NodeMessage* m) {
  const uint32_t i = m->icon;
  const uint32_t r = m->child;
  ex_release_area_match();
  if (m->flags & 2) ex_rec_add_count(i, 1);
  // Bit 1 of the flags skips the response time, the clearing of the preset texts and the
  // suspending of the responses, and further down the scoring. Bit 2 counts a try and bit 4 allows
  // erasing the display.
  if (!(m->flags & 1)) {
    ex_rec_response_time_take(i);
    set_stored_text(kSvJudgeString, "");
    set_stored_text(SV_PRESET_ENTRY, "");
    ex_set_preset_entry(1);
    ex_broadcast_responses(i, RM_SUSPEND);
  }
  if ((m->flags & 4) && nd_get_attr(i, kEraseOption) <= 1) {
    erase_display(i);
    ex_broadcast_responses(i, RM_ERASE_AFTER);
  }
  ResponseMessage matched;
  matched.code = RM_MATCHED;
  matched.interaction = i;
  ex_send_response(r, &matched);
  // Suspended while its map runs; NM_BRANCH_DONE resumes it.
  event_suspend(r);
  ex_rec_set_value(i, static_cast<int32_t>(r));
  // The count has eight bits of the icon word: the mask drops whatever lies above them after the
  // shift, and 255 is followed by 0.
  const uint32_t count = ((word(r) >> RW_COUNT_SHIFT) + 1) & 0xFF;
  ex_icon_word_set(r, RW_COUNT, count << RW_COUNT_SHIFT);
  if (word(i) & EXW_TRACKED) ex_add_tracking_response(i, r);
  ex_icon_word_set(r, RW_MATCHED_ONCE, 0);
  if (ex_branch_kind(r) == 1) ex_rec_timer_op(i, 2);
  if (!(m->flags & 1)) ex_score_response(i, r);
  // The first response with a status other than 0 decides the interaction's status; later ones do
  // not change it until the interaction is entered afresh.
  if (ex_rec_status(i) == 0) ex_rec_set_status(i, nd_get_attr(r, RO_STATUS));
  ex_trace("match %u", nd_id_number(r));
  ex_sync_reached(3, ND_INTERACTION, i);
  ex_fire_trigger_now(12, i);
}

// Not a pure question: ex_prejudge_entry may match a response from JudgeString and start it. It
// comes last so that this happens only when the interaction would otherwise wait.
bool waits(uint32_t i) {
  if (ex_rec_exists(i) && !ex_rec_continue(i)) return false;
  if (!nd_first_child(i) || ex_all_responses_perpetual(i)) return false;
  return !ex_prejudge_entry(i);
}

}  // namespace

int ex_tries(uint32_t interaction) {
  return ex_rec_count(interaction);
}

uint32_t ex_last_match(uint32_t icon) {
  // The last matched response, the path a decision took last, a
  // framework's current page: each kept as the container's value.
  const int type = icon ? nd_icon_type(icon) : 0;
  const bool container = type == ND_INTERACTION || type == ND_DECISION || type == ND_FRAMEWORK;
  return container ? static_cast<uint32_t>(ex_rec_value(icon)) : 0;
}

void ex_clear_entry_preset() {
  ex_set_preset_entry(0);
}

int ex_all_responses_perpetual(uint32_t interaction) {
  for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r))
    if (!nd_get_attr(r, RO_PERPETUAL)) return 0;
  // Also the answer for an interaction without responses.
  return 1;
}

int ex_interaction_node(NodeMessage* m) {
  const uint32_t i = m->icon;
  switch (m->code) {
    case NM_ENTER:
    case NM_NAV_ENTER:
      enter(i, m->code == NM_NAV_ENTER);
      return 0;
    case NM_EXIT:
    case NM_NAV_LEAVE:
      leave(i, m->code == NM_NAV_LEAVE);
      return 0;
    case NM_PASS: {
      // Assumes the interaction goes on, and takes that back once the branch has led elsewhere;
      // waits reads this flag to decide whether to wait.
      ex_rec_set_continue(i, 1);
      const uint32_t last = static_cast<uint32_t>(ex_rec_value(i));
      if (!last) return 0;
      if (ex_interaction_branch(i, last)) {
        ex_rec_set_continue(i, 0);
      } else {
        // Feedback held for a hot area stays on screen here, as it is to go when the cursor leaves
        // and not when the response's map ends.
        if (g_held_area != i) ex_erase_displays(i, 0);
        ex_run_attached_calc(i);
      }
      return 0;
    }
    case NM_CHILD:
      child_entered(m);
      return 0;
    case NM_KEY:
      return 1;
    case NM_FRAME_PUSHED:
    case NM_NAV_PATH_LEFT:
      // Only a waiting interaction is touched. The two codes that follow are the counterpart,
      // resuming the responses and setting the look flag back to 1.
      if (ex_kernel_state() == EXK_WAIT) {
        ex_broadcast_responses(i, RM_CONTEXT_LEFT);
        if (m->code == NM_FRAME_PUSHED) ex_broadcast_responses(i, RM_SUSPEND);
        ex_set_continue_look(i, 0);
      }
      return 0;
    case NM_FRAME_POPPED:
    case NM_NAV_PATH_ENTERED:
      if (ex_kernel_state() == EXK_WAIT) {
        if (m->code == NM_FRAME_POPPED) ex_broadcast_responses(i, RM_CONTEXT_AGAIN);
        ex_broadcast_responses(i, RM_RESUME);
        ex_set_continue_look(i, 1);
      }
      return 0;
    case NM_AGAIN:
      if (!waits(i)) return 0;
      ex_set_kernel_state(EXK_WAIT);
      // On the first wait the value is still 0 and there is nothing to bring back; after a
      // response, the display and the typed text must be restored.
      if (ex_rec_value(i)) {
        redisplay(i, false);
        restore_entry_text(i);
        ex_broadcast_responses(i, RM_WAIT_AGAIN);
        ex_fire_trigger_now(15, i);
        ex_entry_focus(i, 0, 0);
      }
      return 0;
    case NM_BRANCH_DONE:
      event_resume(m->child, 0);
      return 0;
    default:
      return 0;
  }
}

int ex_interaction_branch(uint32_t interaction, uint32_t response) {
  // A called response whose branch was changed from Return by a
  // calculation still ends its call first, or its frame would stay.
  uint32_t called = 0;
  if (ex_branch_kind(response) != 3 && ex_call_frame_at(0, &called) && called == response)
    ex_return_from_call(response);
  // Answers 1 when control goes elsewhere and 0 when the interaction should wait again. Kinds 1
  // and 3 finish here; kind 2 without a further match, and the remaining kinds, go on to the check
  // for a tries limit.
  switch (ex_branch_kind(response)) {
    case 1:
      ex_clear_event(interaction);
      if (nd_get_attr(interaction, 4) && ex_all_responses_perpetual(interaction)) ex_pause_after(interaction);
      return 1;
    case 2:
      // The event is still in place while the next match is sought, and is cleared below only once
      // none is found.
      if (const uint32_t next = ex_next_continue_match(interaction, response)) {
        ex_score_response(interaction, next);
        ex_enter_child(interaction, next, 4);
        return 1;
      }
      break;
    case 3:
      ex_clear_event(interaction);
      return ex_pop_call(response);
    default:
      break;
  }
  ex_clear_event(interaction);
  if (const uint32_t limit = ex_pending_tries_match(interaction)) {
    ex_enter_child(interaction, limit, 4);
    return 1;
  }
  return 0;
}

int ex_match_response(uint32_t response, int counts_as_try) {
  const uint32_t i = nd_parent(response);
  const uint32_t flags = 1u | (counts_as_try ? 2u : 0u);
  // Three ways to start a response: entered as a child when its interaction is current, called
  // when its branch is 3 and control is outside its interaction, else jumped to. A counted try
  // gives flags 3, an uncounted one 1.
  if (i && i == ex_current_icon()) {
    ex_enter_child(i, response, flags);
    return 1;
  }
  if (ex_branch_kind(response) == 3) {
    // Called once: a response already on the call stack is not called again.
    if (ex_is_on_call_stack(response)) return 0;
    if (!ex_is_in_interaction(i)) {
      ex_erase_feedback(i);
      ex_call_icon(response, counts_as_try);
      return 1;
    }
  }
  ex_jump_to_icon(response, static_cast<int>(flags));
  return 1;
}

int ex_is_in_interaction(uint32_t interaction) {
  if (!interaction) return 0;
  // The interaction itself counts only while it waits; an icon running inside it counts in any
  // state.
  if (interaction == ex_current_icon()) return ex_kernel_state() == EXK_WAIT;
  return nd_is_within(ex_current_icon(), interaction) ? 1 : 0;
}

int ex_prejudge_entry(uint32_t interaction) {
  const std::string text = stored_text(kSvJudgeString);
  if (text.empty()) return 0;
  ex_set_entry_text(interaction, text.c_str());
  JudgeEvent e;
  e.kind = 2;
  uint32_t out[2] = {};
  // Without a match the answer is 0, so the interaction waits as usual with the text already set
  // as its entry.
  if (!ex_judge_interaction(interaction, &e, out)) return 0;
  ex_match_response(out[0], 1);
  return 1;
}

int ex_press_default_button() {
  const uint32_t button = ex_default_button();
  if (!button || !(word(button) & RW_ACTIVE)) return 0;
  // The brief press ends with the button's click action, which chooses the
  // response: matching it here as well would run its map twice.
  const uint32_t i = ex_current_icon();
  // What has been typed is published before the press, so that it is up to date when the button's
  // action runs.
  if (i && nd_icon_type(i) == ND_INTERACTION) ex_entry_publish_text(i);
  return ex_press_button_briefly(button, 1);
}

void ex_choose_response(uint32_t response) {
  const uint32_t i = nd_parent(response);
  // A perpetual response of another interaction is matched directly, without judging. Any other is
  // judged by an event that names it, and the response the judge answers is the one matched.
  if (nd_get_attr(response, RO_PERPETUAL) && i != ex_current_icon()) {
    ex_match_response(response, 1);
    return;
  }
  JudgeEvent e;
  e.kind = ex_response_type(response);
  e.named = response;
  uint32_t out[2] = {};
  if (ex_judge(&e, out)) ex_match_response(out[0], 1);
}

void ex_hold_area_match(uint32_t response) {
  if (nd_get_attr(response, kEraseOption) != 0) return;
  // Releasing first clears both variables, so that after this call only one kind of hold is set
  // and the earlier feedback is gone.
  ex_release_area_match();
  if (nd_get_attr(response, RO_BRANCH) == 3)
    ex_hold_return(response);
  else
    g_held_area = nd_parent(response);
}

void ex_release_area_match() {
  if (g_held_area) ex_erase_displays(g_held_area, 0);
  g_held_area = 0;
  // The displays shown since the held Return response was entered go, and
  // their stamps with them, unless erasing has already taken them.
  if (const int stamp = g_held_return ? ex_live_stamp(g_held_return) : 0) {
    // The counter is the end of the range, both ends included in the calls below: with the
    // response stamped 12 and the counter at 15, stamps 12 to 15 are erased and recorded as dead.
    const int last = ex_stamp_counter();
    ex_clear_transition();
    ex_erase_stamp_range(stamp, last);
    ex_add_dead_range(stamp, last);
  }
  g_held_return = 0;
}

void ex_hold_return(uint32_t response) {
  g_held_return = response;
}

uint32_t ex_held_return() {
  return g_held_return;
}

uint32_t ex_first_incomplete_response(uint32_t interaction) {
  for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r)) {
    ResponseMessage m;
    m.code = RM_COMPLETE;
    m.interaction = interaction;
    // The first response in sibling order that answers 0 to RM_COMPLETE is the result; 0 means
    // that all are complete or that there are none.
    if (ex_send_response(r, &m) == 0) return r;
  }
  return 0;
}
