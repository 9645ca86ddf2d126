// The response protocol: one handler per response type, broadcasts to an
// interaction's responses with their follow-ups, the perpetual-response
// list (engine module 5) and the areas of area responses.
#include "engine/exresp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/dispobj.h"
#include "engine/exbutton.h"
#include "engine/exclock.h"
#include "engine/excontxt.h"
#include "engine/excurs.h"
#include "engine/exdata.h"
#include "engine/exedsel.h"
#include "engine/exentry.h"
#include "engine/exeval.h"
#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/exmark.h"
#include "engine/exmenu.h"
#include "engine/exmove.h"
#include "engine/exobj.h"
#include "engine/exqueue.h"
#include "engine/exrec.h"
#include "engine/extask.h"
#include "engine/extrig.h"
#include "engine/exvalues.h"
#include "engine/exwind.h"
#include "engine/exwmsg.h"
#include "engine/pending.h"
#include "engine/pending_vars.h"
#include "expr/sysvar.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "host/pending.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "text/mtresp.h"
#include "win/kernel.h"

namespace {

// First word of the module's four-byte state block. EM_INIT and EM_SAVE write it, and EM_RESTORE
// refuses a block that does not begin with it before the record number behind it is used.
constexpr int kStateTag = 6;
constexpr int kStateLength = 4;  // {u16 tag, u16 record}
constexpr int kTaskConditional = 5;

// The list keeps bare 16-bit icon numbers, which id_of turns back into ids of the running file, so
// it can be stored as it stands. The record member is the number of the record that list_write
// fills; the state block carries that number and not the list itself.
struct Perpetuals {
  std::vector<uint16_t> list;  // icon numbers of the running file, in prepare order
  uint16_t record = 0;
};
Perpetuals g_p;

// The object a target area that accepts any object was matched with.
struct HeldDrop {
  // RM_MATCH fills these three together and RM_MATCHED uses them up. The response is kept so that
  // the matched message of one target area cannot move an object dropped on another.
  uint32_t response = 0;
  uint32_t icon = 0;
  int16_t number = 0;
};
HeldDrop g_held_drop;

uint32_t word(uint32_t icon) {
  return ex_icon_word(icon);
}
// The bit argument may be a mask of several bits, which are then set or cleared together;
// conditional clears its two hold flags that way.
void set_bit(uint32_t icon, uint32_t bit, bool on) {
  ex_icon_word_set(icon, bit, on ? bit : 0);
}
uint32_t id_of(uint16_t number) {
  return nd_make_id(ex_running_file(), number);
}

// The conversion changes a value in place, so it is done on a copy and the caller's value keeps
// its kind. A value that does not become a real number counts as false; 0 is false, while 0.5 or
// -1 is true.
bool truth(const ExprValue* v) {
  ExprValue copy;
  ev_init_value(&copy);
  ev_copy_value(&copy, v);
  ev_convert_value(&copy, VK_REAL);
  const bool on = copy.kind == VK_REAL && ev_real(&copy) != 0;
  ev_free_value(&copy);
  return on;
}

// The right and bottom edges lie outside: with left 10 and right 20, x = 10 is inside and x = 20
// is not. An area of no width or height therefore contains no point.
bool contains(const win::RECT& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The first listed (icon, object) pair under the tag whose object exists.
bool first_listed_object(uint32_t response, int16_t tag, uint32_t* icon, int16_t* number) {
  // Each pair takes four bytes, icon number then object number, low byte first: 05 00 02 00 is
  // object 2 of icon 5. The buffer holds 256 pairs, and the loop condition leaves out a last pair
  // that is cut short.
  uint8_t pairs[1024];
  const uint16_t n = nd_get_block(response, tag, pairs, sizeof pairs);
  for (uint16_t at = 0; at + 4 <= n; at += 4) {
    const uint32_t i = id_of(static_cast<uint16_t>(pairs[at] | pairs[at + 1] << 8));
    const auto o = static_cast<int16_t>(pairs[at + 2] | pairs[at + 3] << 8);
    if (ex_object_exists(i, o)) {
      *icon = i;
      *number = o;
      return true;
    }
  }
  return false;
}

// ---- The handlers ----

int text_entry(uint32_t r, ResponseMessage* m) {
  // The entry field belongs to the interaction, so showing and erasing go to the parent and not to
  // the response.
  if (m->code == RM_SHOW) ex_show_entry_field(nd_parent(r));
  if (m->code == RM_ERASE) ex_erase_object(nd_parent(r), EX_ENTRY_OBJECT);
  if (m->code != RM_MATCH) return 1;
  const uint32_t i = m->interaction;
  const char* text = m->event.text;
  // The comma expression stores the match answer in m->result and returns 1, which tells a
  // broadcast to go on. This test stands before the any-entry one, so an interaction that ignores
  // empty entries refuses them even for a response that takes any entry.
  if ((!text || !*text) && nd_get_attr(i, RO_IGNORE_NULL)) return m->result = 0, 1;
  if (nd_get_attr(r, MT_OPT_ANY_ENTRY)) return m->result = 1, 1;
  if (!text) return m->result = 0, 1;
  if (nd_get_attr(r, MT_OPT_INCREMENTAL)) {
    // An incremental match builds on what earlier entries left behind: the state is loaded, or
    // created empty the first time, handed to the matcher and stored again whether or not it
    // matched. ex_broadcast_responses clears the interaction's match states on RM_REMOVE.
    KeySet state = ex_load_match_state(r);
    if (!state) state = set_create();
    m->result = mt_match_response(r, text, ex_tries(i), state);
    ex_save_match_state(r, state);
    set_free(state);
  } else {
    m->result = mt_match_response(r, text, ex_tries(i), nullptr);
  }
  return 1;
}

// The double-click option overrides the in-area option. A response in area mode answers no to the
// click matching of hot_spot and hot_object.
bool in_area_mode(uint32_t r) {
  return nd_get_attr(r, RO_IN_AREA) && !nd_get_attr(r, RO_DOUBLE_CLICK);
}

// The active-if condition is watched, so that a change tells the response
// (messages 4 and 5) while it is armed.
void watch_active_if(uint32_t r) {
  ex_activate_trigger(2, r, RT_ACTIVE_IF, TRF_BOOLEAN, 0);
}

// A computed area is computed now and its four expressions watched, so
// that a change moves the area (message 15).
void prepare_area(uint32_t r) {
  if (!nd_response_area_computed(r)) return;
  // No rectangle is asked for here; the call is made for its effect, which is to record the area
  // and move what is shown with it. The four tags watched next are consecutive: left, top, width
  // and height.
  ex_compute_response_area(r, nullptr);
  for (int16_t tag = RT_AREA_LEFT; tag <= RT_AREA_LEFT + 3; ++tag) ex_activate_trigger(2, r, tag, 0, 0);
}

void recompute_area(uint32_t r) {
  if (nd_response_area_computed(r)) ex_compute_response_area(r, nullptr);
}

void forget_area(uint32_t r) {
  if (nd_response_area_computed(r)) ex_remove_response_area(r);
}

// The cursor shown at the mouse follows a change of the armed responses.
void update_cursor() {
  ex_cursor_moved(nullptr, 1, 0);
}

// This handler also serves hot objects for the messages that hot_object does not answer itself, so
// a change to its preparing or removing changes both kinds.
int hot_spot(uint32_t r, ResponseMessage* m) {
  switch (m->code) {
    case RM_PREPARE:
      prepare_area(r);
      return 1;
    case RM_WAIT_AGAIN:
    case RM_CONTEXT_AGAIN:
    case RM_AREA_CHANGED:
      recompute_area(r);
      return 1;
    case RM_REMOVE:
      forget_area(r);
      // The watched area expressions end with the response; otherwise a later change would send
      // RM_AREA_CHANGED and compute an area that has just been forgotten.
      ex_deactivate_triggers(r, 2);
      return 1;
    case RM_ACTIVATE:
    case RM_DEACTIVATE:
      update_cursor();
      return 1;
    case RM_OUTLINE:
      ex_show_response_outline(r);
      return 1;
    case RM_MATCH: {
      win::RECT area{};
      // A response without the double-click option also matches on a double click, since the flag
      // is looked at only when the option is set.
      m->result = !in_area_mode(r) && ex_response_area(r, &area) && contains(area, m->event.x, m->event.y) &&
                  (!nd_get_attr(r, RO_DOUBLE_CLICK) || m->event.double_click);
      return 1;
    }
    default:
      return 1;
  }
}

int hot_object(uint32_t r, ResponseMessage* m) {
  // The message goes on to hot_spot after this, which forgets the area and ends the triggers.
  if (m->code == RM_REMOVE) set_bit(r, RW_EDITED, false);
  if (m->code == RM_OUTLINE) return 1;  // its area is its objects'
  if (m->code == RM_COMPLETE) {
    uint32_t i = 0;
    int16_t n = 0;
    // An answer of 0 stops a broadcast, which then returns this response as the one that is not
    // complete: it has neither the edited flag nor a listed object that exists.
    return (word(r) & RW_EDITED) || first_listed_object(r, RT_HOT_OBJECTS, &i, &n) ? 1 : 0;
  }
  if (m->code != RM_MATCH) return hot_spot(r, m);
  // The hit object is compared with the listed pairs, not the mouse position with a rectangle, so
  // of two overlapping objects the one named in the event decides.
  m->result = !in_area_mode(r) && (!nd_get_attr(r, RO_DOUBLE_CLICK) || m->event.double_click) &&
              ex_response_lists_object(r, RT_HOT_OBJECTS, m->event.object_icon, m->event.object_number);
  return 1;
}

// Put back: the dropped object glides in 1.5 seconds to where it stood
// before the drag, and the flow waits until it is there (or gone). The
// wait is bounded, so a motion that never ends cannot hold the program.
void put_back(uint32_t icon, int16_t number) {
  constexpr uint32_t kGlideMs = 1500;
  constexpr int kMostPasses = 1000;  // 10 s of 10 ms waits
  win::RECT was{};
  if (!ex_object_saved_rect(icon, number, &was)) return;
  // The motion is aimed at the centre of the saved rectangle, by whole-number division: left 100
  // and right 161 give x = 130. When no motion can be started there is nothing to wait for.
  if (!ex_move_object(icon, number, (was.left + was.right) / 2, (was.top + was.bottom) / 2, kGlideMs)) return;
  for (int pass = 0; pass < kMostPasses; ++pass) {
    // Due tasks run inside the wait, so the object may be erased during it. That is why it is
    // looked up again on each pass, and its absence ends the wait.
    task_run_due(TASK_ALL_KINDS);
    if (!ex_find_object(icon, number)) return;
    ex_unlock_objects();
    if (!ex_get_motion(icon, number, nullptr)) {
      ex_update_icon_layer(icon, 0);
      ex_purge_input(3);
      ex_flush_pending_update();
      return;
    }
    ex_flush_pending_update();
    win::Sleep(10);
  }
}

int target_area(uint32_t r, ResponseMessage* m) {
  switch (m->code) {
    case RM_PREPARE:
      set_bit(r, RW_ACTIVE, true);
      prepare_area(r);
      return 1;
    case RM_WAIT_AGAIN:
    case RM_CONTEXT_AGAIN:
    case RM_AREA_CHANGED:
      recompute_area(r);
      return 1;
    case RM_REMOVE:
      forget_area(r);
      set_bit(r, RW_EDITED, false);
      ex_deactivate_triggers(r, 2);
      return 1;
    case RM_OUTLINE:
      ex_show_response_outline(r);
      return 1;
    case RM_MATCH: {
      win::RECT area{};
      m->result = 0;
      // The held drop is cleared before the area is tested, so a drop that misses leaves nothing
      // from an earlier try for RM_MATCHED to move.
      g_held_drop = HeldDrop{};
      if (!ex_response_area(r, &area) || !contains(area, m->event.drop_x, m->event.drop_y)) return 1;
      if (nd_get_attr(r, RO_ANY_OBJECT)) {
        // The matched message that places the object carries no event:
        // the dropped object is kept for it.
        g_held_drop = HeldDrop{r, m->event.object_icon, m->event.object_number};
        m->result = 1;
        return 1;
      }
      uint32_t icon = 0;
      int16_t number = 0;
      // The first listed object that exists is the one expected. With A and B listed and both on
      // screen, only A matches; once A is gone, B does. RM_MATCHED makes the same choice, so the
      // object it moves is the one that matched.
      m->result = first_listed_object(r, RT_TARGETS, &icon, &number) && icon == m->event.object_icon &&
                  number == m->event.object_number;
      return 1;
    }
    case RM_MATCHED: {
      uint32_t icon = 0;
      int16_t number = 0;
      if (nd_get_attr(r, RO_ANY_OBJECT)) {
        // When the held drop belongs to another response the icon stays 0 and nothing is moved.
        // The drop is cleared either way, so it is used at most once.
        if (g_held_drop.response == r) {
          icon = g_held_drop.icon;
          number = g_held_drop.number;
        }
        g_held_drop = HeldDrop{};
      } else if (!first_listed_object(r, RT_TARGETS, &icon, &number)) {
        return 1;
      }
      if (!icon) return 1;
      // Mode 2 centres the object in the area at once: an area from 100 to 200 across and 50 to 90
      // down puts it at (150, 70). Mode 1 lets it glide back, and with another value it stays
      // where it was dropped.
      const int mode = nd_get_attr(r, RO_DROP_MODE);
      win::RECT area{};
      if (mode == 2 && ex_response_area(r, &area))
        ex_move_object(icon, number, (area.left + area.right) / 2, (area.top + area.bottom) / 2, 0);
      else if (mode == 1)
        put_back(icon, number);
      return 1;
    }
    case RM_COMPLETE: {
      uint32_t icon = 0;
      int16_t number = 0;
      // A response that accepts any object needs no listed target to be complete.
      return (word(r) & RW_EDITED) || nd_get_attr(r, RO_ANY_OBJECT) ||
                     first_listed_object(r, RT_TARGETS, &icon, &number)
                 ? 1
                 : 0;
    }
    default:
      return 1;
  }
}

// Common part of the responses matched by identity: the event names the response itself. Button
// and menu responses pass messages on to it, which keeps their RW_ACTIVE bit in step with the
// active-if condition.
int named(uint32_t r, ResponseMessage* m) {
  if (m->code == RM_PREPARE) set_bit(r, RW_ACTIVE, ex_response_active(r) != 0);
  if (m->code == RM_ACTIVATE || m->code == RM_DEACTIVATE) set_bit(r, RW_ACTIVE, m->code == RM_ACTIVATE);
  if (m->code == RM_MATCH) m->result = m->event.named == r;
  return 1;
}

int button(uint32_t r, ResponseMessage* m) {
  const bool own_cursor = nd_get_attr(r, ANS_CURSOR) != 0;
  switch (m->code) {
    case RM_PREPARE:
      set_bit(r, RW_ACTIVE, ex_response_active(r) != 0);
      // A computed area is recorded before the button is shown, so that it is already known when
      // the button is put up.
      prepare_area(r);
      ex_show_button(r, 1);
      ex_button_set_enabled(r, 1);
      watch_active_if(r);
      if (own_cursor) update_cursor();
      return 1;
    case RM_ACTIVATE:
    case RM_DEACTIVATE:
      named(r, m);
      ex_button_set_active(r, m->code == RM_ACTIVATE);
      return 1;
    case RM_SUSPEND:
      // A broadcast passes over perpetual responses for this message, so the test counts when the
      // message is sent to a button directly.
      if (!nd_get_attr(r, RO_PERPETUAL)) ex_button_set_enabled(r, 0);
      return 1;
    case RM_WAIT_AGAIN:
    case RM_CONTEXT_AGAIN:
      // RM_ERASE_AFTER takes the button away and clears its active bit, so waiting again has to
      // build it anew, with the condition as it is now. A button still on screen keeps its active
      // bit and is just enabled.
      if (!ex_object_exists(r, 1)) {
        set_bit(r, RW_ACTIVE, ex_response_active(r) != 0);
        ex_show_button(r, 1);
        watch_active_if(r);
      }
      ex_button_set_enabled(r, 1);
      recompute_area(r);
      return 1;
    case RM_AREA_CHANGED:
      recompute_area(r);
      return 1;
    case RM_RESUME:
      ex_button_set_enabled(r, 1);
      return 1;
    case RM_OUTLINE:
    case RM_SHOW:
      ex_show_button(r, 1);
      ex_button_set_enabled(r, 1);
      return 1;
    case RM_ERASE:
      ex_erase_object(r, 1);
      return 1;
    case RM_REMOVE:
    case RM_ERASE_AFTER:
      ex_erase_object(r, 1);
      forget_area(r);
      set_bit(r, RW_ACTIVE, false);
      // A button with a cursor of its own may have been under the mouse, so the cursor is worked
      // out again now that it has gone.
      if (own_cursor) update_cursor();
      return 1;
    default:
      return named(r, m);
  }
}

int keypress(uint32_t r, ResponseMessage* m) {
  if (m->code == RM_MATCH) m->result = ex_key_in_response(r, m->event.key);
  return 1;
}

// Being perpetual overrides the automatic option. In mode 1 a task polls the condition while the
// interaction waits; in mode 2 a trigger reports its changes. With another value the condition is
// judged by RM_MATCH alone.
int automatic_mode(uint32_t r) {
  return nd_get_attr(r, RO_PERPETUAL) ? 2 : nd_get_attr(r, RO_AUTOMATIC);
}

// In mode 2 two flags hold back matching. RW_HELD_BRANCH lasts from RM_SUSPEND to RM_WAIT_AGAIN,
// and RW_HELD_CALL from RM_CONTEXT_LEFT to RM_RESUME. Both must be clear before a true condition
// matches, and removing the response clears them together.
int conditional(uint32_t r, ResponseMessage* m) {
  const int mode = automatic_mode(r);
  switch (m->code) {
    case RM_PREPARE:
    case RM_WAIT_AGAIN:
    case RM_CONTEXT_AGAIN:
      if (m->code == RM_PREPARE) set_bit(r, RW_ACTIVE, true);
      if (mode == 1) ex_task_ensure(kTaskConditional, static_cast<int32_t>(r), 0, 0);
      if (mode == 2) {
        // RM_CONTEXT_AGAIN leaves this flag as it is, so a response whose branch is still held
        // does not match when the context comes back.
        if (m->code == RM_WAIT_AGAIN) set_bit(r, RW_HELD_BRANCH, false);
        const int now = ex_eval_icon_bool(r, RT_CONDITION, 0);
        ExprValue last;
        ev_init_value(&last);
        const bool had = ex_trigger_last_value(r, RT_CONDITION, &last);
        const bool was = had && truth(&last);
        ev_free_value(&last);
        // Without a last value there is no earlier state to compare with, so the trigger is armed
        // instead. With one, only a rise counts: last false and now true matches, last true and
        // still true does not.
        if (m->code == RM_PREPARE || !had) {
          ex_activate_trigger(2, r, RT_CONDITION, 128, 0);
        } else if (!was && now && !(word(r) & (RW_HELD_BRANCH | RW_HELD_CALL))) {
          // A change to true while a branch ran still matches now.
          ex_match_response(r, 0);
        }
      }
      return 1;
    case RM_REMOVE:
    case RM_SUSPEND:
    case RM_ERASE_AFTER:
      // Polling stops while a branch runs, so the condition cannot match a second time during it;
      // RM_WAIT_AGAIN asks for the task again.
      if (mode == 1) ex_task_remove(kTaskConditional, static_cast<int32_t>(r), 0);
      if (mode == 2) {
        // A suspended response keeps its trigger and is merely marked as held, which leaves a last
        // value to compare when it waits again. Removal and erasing end the trigger as well.
        if (m->code == RM_SUSPEND) {
          set_bit(r, RW_HELD_BRANCH, true);
        } else {
          set_bit(r, RW_HELD_BRANCH | RW_HELD_CALL, false);
          ex_deactivate_trigger(r, RT_CONDITION);
        }
      }
      return 1;
    case RM_CONTEXT_LEFT:
      if (mode == 2) set_bit(r, RW_HELD_CALL, true);
      return 1;
    case RM_RESUME:
      if (mode == 2) set_bit(r, RW_HELD_CALL, false);
      return 1;
    case RM_CONDITION_CHANGED:
      if (mode == 2 && m->condition && !(word(r) & (RW_HELD_BRANCH | RW_HELD_CALL))) ex_match_response(r, 0);
      return 1;
    case RM_MATCH:
      m->result = ex_eval_icon_bool(r, RT_CONDITION, 0);
      return 1;
    default:
      return 1;
  }
}

// The response's time limit in milliseconds; false when it has none. A
// value that is not a number counts as 0.
bool time_limit_millis(uint32_t r, uint32_t* millis) {
  ExprValue v;
  const int status = ex_eval_icon_expr(r, RT_TIME_LIMIT, &v);
  // This stays 0 when the evaluation fails, too. Such a response still has a limit, of 0
  // milliseconds; just a missing expression means that there is none.
  double seconds = 0;
  if (status == 0 && v.kind == VK_INTEGER) seconds = ev_integer(&v);
  if (status == 0 && v.kind == VK_REAL) seconds = ev_real(&v);
  ev_free_value(&v);
  if (status == EX_NO_EXPRESSION) return false;
  *millis = static_cast<uint32_t>(ex_seconds_to_millis(seconds));
  return true;
}

constexpr uint32_t kShowTimeRemaining = 0x1010780;
constexpr uint32_t kRestartEachTry = 0x1010640;
constexpr uint32_t kInterruption = 0x1010430;

void start_time_limit(uint32_t r) {
  uint32_t millis = 0;
  if (time_limit_millis(r, &millis))
    ex_start_countdown(r, millis, nd_get_attr(r, kShowTimeRemaining) ? 1 : 0, 1);
}

void restart_time_limit(uint32_t r, int only_unexpired) {
  uint32_t millis = 0;
  if (time_limit_millis(r, &millis)) ex_restart_countdowns(r, millis, only_unexpired);
}

// RM_MATCH has no case here: a time limit is not judged against events, but takes effect when
// ex_time_limit_expired jumps to the response.
int time_limit(uint32_t r, ResponseMessage* m) {
  switch (m->code) {
    case RM_PREPARE:
      set_bit(r, RW_ACTIVE, true);
      start_time_limit(r);
      return 1;
    case RM_OUTLINE:
      start_time_limit(r);
      return 1;
    case RM_WAIT_AGAIN:
      if (!ex_object_exists(r, EX_CLOCK_OBJECT))
        start_time_limit(r);
      else if (nd_get_attr(r, kRestartEachTry))
        restart_time_limit(r, 0);
      return 1;
    case RM_REMOVE:
    case RM_ERASE:
      ex_erase_object(r, EX_CLOCK_OBJECT);
      return 1;
    case RM_SHOW: {
      uint32_t millis = 0;
      if (nd_get_attr(r, kShowTimeRemaining) && time_limit_millis(r, &millis))
        ex_show_object(r, EX_CLOCK_OBJECT);
      return 1;
    }
    case RM_MATCHED:
      m->result = ex_response_active(r);
      return 1;
    case RM_CONTEXT_LEFT: {
      const int option = nd_get_attr(r, kInterruption);
      if (option >= 1 && option <= 3) ex_hold_countdowns(r);
      return 1;
    }
    case RM_RESUME:
      // RM_CONTEXT_LEFT held the countdown for options 1 to 3. Now 1 lets it run on, 2 restarts it
      // with the full limit, and 3 restarts it only if it has not expired, unless each try
      // restarts it anyway. With another value it was not held and is left alone.
      switch (nd_get_attr(r, kInterruption)) {
        case 1:
          ex_release_countdowns(r);
          break;
        case 2:
          restart_time_limit(r, 0);
          break;
        case 3:
          restart_time_limit(r, nd_get_attr(r, kRestartEachTry) ? 0 : 1);
          break;
        default:
          break;
      }
      return 1;
    default:
      return 1;
  }
}

int tries_limit(uint32_t r, ResponseMessage* m) {
  // With a limit of 3, the test fails at 2 tries and holds from the third on. A response with
  // RW_COUNT set does not match, however many tries there were.
  if (m->code == RM_MATCH)
    m->result = ex_tries(m->interaction) >= ex_eval_icon_int(r, RT_MAX_TRIES, 0) && !(word(r) & RW_COUNT);
  return 1;
}

int event(uint32_t r, ResponseMessage* m) {
  switch (m->code) {
    case RM_PREPARE:
      set_bit(r, RW_ACTIVE, ex_response_active(r) != 0);
      watch_active_if(r);
      event_enable_response(r);
      return 1;
    case RM_ACTIVATE:
      set_bit(r, RW_ACTIVE, true);
      event_enable_response(r);
      return 1;
    case RM_REMOVE:
    case RM_ERASE_AFTER:
      // Once the interaction is left the condition is no longer watched,
      // so a later change cannot register the response again.
      if (m->code == RM_REMOVE) ex_deactivate_triggers(r, 2);
      // After RM_ERASE_AFTER the active-if condition is still watched, so a change to true can
      // register the response again through RM_ACTIVATE.
      set_bit(r, RW_ACTIVE, false);
      event_disable_response(r);
      return 1;
    case RM_WAIT_AGAIN:
    case RM_CONTEXT_AGAIN:
      // The feedback erased after a match disarmed the response; waiting
      // again arms it once more, by its active-if condition.
      if (!event_response_enabled(r)) {
        const bool active = ex_response_active(r) != 0;
        set_bit(r, RW_ACTIVE, active);
        if (active) event_enable_response(r);
      }
      return 1;
    case RM_DEACTIVATE:
      set_bit(r, RW_ACTIVE, false);
      event_disable_response(r);
      return 1;
    case RM_MATCH:
      // A restored event names no external event record: nothing matches it.
      m->result = m->event.external && event_matches(r, m->event.external);
      return 1;
    default:
      return 1;
  }
}

// A pull-down menu item follows its response: greyed while the
// interaction is suspended, enabled by the active-if condition when it
// waits again.
int menu_item(uint32_t r, ResponseMessage* m) {
  // Each case deals with the menu alone; afterwards the message goes to named, which keeps the
  // active bit and answers the match.
  switch (m->code) {
    case RM_PREPARE:
      watch_active_if(r);
      break;
    case RM_REMOVE:
      ex_deactivate_triggers(r, 2);
      break;
    case RM_SUSPEND:
      ex_menu_enable_item(r, 0);
      break;
    case RM_WAIT_AGAIN:
    case RM_CONTEXT_AGAIN:
      ex_menu_enable_item(r, ex_response_active(r));
      break;
    case RM_ACTIVATE:
    // The item on screen follows the condition only for a listed perpetual response or while its
    // own interaction is waiting. Otherwise a change would enable an item greyed by RM_SUSPEND;
    // the active bit is still updated, and RM_WAIT_AGAIN reads the condition anew.
    case RM_DEACTIVATE:
      if (ex_is_perpetual_listed(r) || (nd_parent(r) == ex_current_icon() && ex_kernel_state() == EXK_WAIT))
        ex_menu_enable_item(r, m->code == RM_ACTIVATE);
      break;
    default:
      break;
  }
  return named(r, m);
}

using Handler = int (*)(uint32_t response, ResponseMessage* message);
// The index is the response type, or the event kind for RM_MATCH, so the order must follow those
// numbers: 2 is text entry, 6 a key press, 12 an event. A handler's return value tells a broadcast
// to go on (1) or stop (0); a match is answered in the message's result.
constexpr Handler kHandlers[13] = {nullptr,     nullptr,    text_entry, hot_spot,    target_area,
                                   menu_item,   keypress,   button,     conditional, time_limit,
                                   tries_limit, hot_object, event};

void list_write() {
  // The record is a 16-bit count followed by the numbers, low byte first: the list 5, 300 becomes
  // 02 00 05 00 2C 01. An empty list is stored as a count of 0, which list_read accepts.
  std::vector<uint8_t> bytes(2 + 2 * g_p.list.size());
  le_put16(bytes.data(), static_cast<uint16_t>(g_p.list.size()));
  for (size_t k = 0; k < g_p.list.size(); ++k) le_put16(bytes.data() + 2 + 2 * k, g_p.list[k]);
  exrec_put_bytes(g_p.record, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The stored list: a 16-bit key set whose count matches its bytes and whose
// entries name responses of the running file, each once.
int list_read(uint16_t record, std::vector<uint16_t>* out) {
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(record, &size);
  if (!h) return 8;
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  int error = 0;
  const uint32_t count = size >= 2 ? le_get16(p) : 0;
  // A count of 3 needs at least 2 + 2 * 3 = 8 bytes. A longer block is accepted and its remainder
  // ignored.
  if (size < 2 || count > SET16_MAX_KEYS || size < 2 + 2 * count) error = EX_ERR_STATE_LENGTH;
  for (uint32_t k = 0; !error && k < count; ++k) {
    const uint16_t n = le_get16(p + 2 + 2 * k);
    const uint32_t icon = id_of(n);
    if (!n || n >= 0x8000 || !nd_is_response(icon) || !nd_get_attr(icon, RO_PERPETUAL) ||
        std::find(out->begin(), out->end(), n) != out->end())
      error = EX_ERR_STATE_LENGTH;
    else
      out->push_back(n);
  }
  mem_free(h);
  // The entries taken before the bad one are thrown away, so a failed read hands back no partial
  // list.
  if (error) out->clear();
  return error;
}

}  // namespace

void ex_event_to_bytes(const JudgeEvent* e, uint8_t* out) {
  // Offsets 8 to 11 are written by no field and stay 0 from this fill. The layout is read back by
  // ex_event_from_bytes, so an offset changed here must change there as well.
  std::memset(out, 0, JUDGE_EVENT_SIZE);
  le_put32(out, static_cast<uint32_t>(e->kind));
  le_put32(out + 4, e->named);
  le_put32(out + 12, static_cast<uint32_t>(e->x));
  le_put32(out + 16, static_cast<uint32_t>(e->y));
  le_put32(out + 20, static_cast<uint32_t>(e->double_click));
  le_put32(out + 24, static_cast<uint32_t>(e->key));
  le_put32(out + 28, static_cast<uint32_t>(e->drop_x));
  le_put32(out + 32, static_cast<uint32_t>(e->drop_y));
  le_put32(out + 36, e->object_icon);
  le_put16(out + 40, static_cast<uint16_t>(e->object_number));
  // The entry text (42) and the external event record (48) are addresses of
  // this run: they are stored as 0.
}

void ex_event_from_bytes(const uint8_t* in, JudgeEvent* e) {
  *e = JudgeEvent{};
  e->kind = static_cast<int32_t>(le_get32(in));
  e->named = le_get32(in + 4);
  e->x = static_cast<int32_t>(le_get32(in + 12));
  e->y = static_cast<int32_t>(le_get32(in + 16));
  e->double_click = static_cast<int32_t>(le_get32(in + 20));
  e->key = static_cast<int32_t>(le_get32(in + 24));
  e->drop_x = static_cast<int32_t>(le_get32(in + 28));
  e->drop_y = static_cast<int32_t>(le_get32(in + 32));
  e->object_icon = le_get32(in + 36);
  e->object_number = static_cast<int16_t>(le_get16(in + 40));
}

int ex_branch_kind(uint32_t response) {
  // This reads the copy that a broadcast of RM_PREPARE put into the icon word from the RO_BRANCH
  // attribute, not the attribute itself, so it has no meaning before the response has been
  // prepared.
  return static_cast<int>((word(response) & RW_BRANCH) >> RW_BRANCH_SHIFT);
}

int ex_response_type(uint32_t response) {
  // An icon that is no response gives 0, for which the handler table has no entry, so messages
  // sent to it end without effect there.
  return nd_is_response(response) ? nd_icon_subtype(response) : 0;
}

void ex_time_limit_expired(uint32_t response) {
  // The text is published before the jump, so that what runs after the expiry finds the entry as
  // far as it was typed.
  ex_entry_publish_text(nd_parent(response));
  ex_jump_to_icon(response, 0);
}

int ex_send_response(uint32_t response, ResponseMessage* m) {
  // A matched hot spot's mark shows it checked from now on.
  if (m->code == RM_MATCHED) ex_refresh_mark(response, nullptr);
  if (m->code == RM_AREA_CHANGED) ex_response_area_changed(response);
  // The zone is looked for before and after the notice, and counted only if it was not there
  // before. A response prepared again with its zone still present therefore adds nothing to the
  // tally.
  const bool had_zone = m->code == RM_PREPARE && m->tally && ex_has_cursor_zone(response);
  ex_cursor_zone_notice(response, m->code);
  if (m->code == RM_PREPARE && m->tally && !had_zone && ex_has_cursor_zone(response))
    ++m->tally->cursor_areas;
  // A match is judged by the handler of the event's kind, not by that of the response's own type,
  // so the caller must offer an event to responses it fits. A kind without a handler returns 1 and
  // leaves the result untouched.
  const int type = m->code == RM_MATCH ? m->event.kind : ex_response_type(response);
  if (type < 0 || type > 12 || !kHandlers[type]) return 1;
  return kHandlers[type](response, m);
}

// What comes back is the handler's go-on answer, not the message's result, so this is no way to
// ask for a match. No tally is passed either, so new cursor zones are not counted.
int32_t ex_response_message(uint32_t response, int message) {
  ResponseMessage m;
  m.code = message;
  m.interaction = nd_parent(response);
  return ex_send_response(response, &m);
}

uint32_t ex_broadcast_responses(uint32_t interaction, int32_t code) {
  ResponseTally tally;
  uint32_t stopped = 0;
  for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r)) {
    const int type = ex_response_type(r);
    // Entry and menu responses are counted before the perpetual ones are passed over, because the
    // follow-ups after the loop concern the interaction's field and menu, whichever responses they
    // serve.
    if (type == ANS_TEXT_ENTRY) tally.has_entry = 1;
    if (type == ANS_MENU) ++tally.menus;
    if (nd_get_attr(r, RO_PERPETUAL)) {
      if (type == ANS_MENU) ++tally.perpetual_menus;
      // After preparing, a perpetual response no longer follows its interaction: it outlives it
      // and is removed through ex_remove_perpetuals_within.
      if (code != RM_PREPARE) continue;
      // The rising position puts an interaction's perpetual responses at the head of the list in
      // their own order: with 9 listed, preparing 4 and 7 gives 4, 9 and then 4, 7, 9.
      ex_add_perpetual(r, tally.position++);
    } else {
      tally.all_perpetual = 0;
    }
    if (code == RM_PREPARE)
      ex_icon_word_set(r, RW_BRANCH, static_cast<uint32_t>(nd_get_attr(r, RO_BRANCH)) << RW_BRANCH_SHIFT);
    ResponseMessage m;
    m.code = code;
    m.interaction = interaction;
    m.tally = &tally;
    if (ex_send_response(r, &m) == 0 && !stopped) {
      // The responses behind this one are not told, but the follow-ups below still run, with the
      // tally as it stands.
      stopped = r;
      break;
    }
  }
  // A held area match goes once the cursor leaves its area after a try.
  if (code == RM_WAIT_AGAIN) ex_request_area_hold();
  if (code == RM_PREPARE || code == RM_WAIT_AGAIN || code == RM_CONTEXT_AGAIN)
    ex_collect_hot_keys(interaction);
  if (tally.menus) {
    // A menu with some plain items is first refilled in place, and added if that fails; one with
    // perpetual items alone is added directly.
    const bool some_plain = tally.menus > tally.perpetual_menus;
    if (code == RM_PREPARE && (!some_plain || !ex_menu_refill(interaction, 1)))
      ex_menu_add_interaction(interaction);
    if (code == RM_WAIT_AGAIN || code == RM_CONTEXT_AGAIN) ex_menu_add_interaction(interaction);
    // A menu whose items are all perpetual stays when the interaction is left. One with both kinds
    // is refilled, and one with plain items alone is taken away.
    if (code == RM_REMOVE && some_plain) {
      if (tally.perpetual_menus)
        ex_menu_refill(interaction, 0);
      else
        ex_menu_remove_interaction(interaction);
    }
  }
  if (code == RM_PREPARE) ex_show_marks(interaction);
  if (code == RM_REMOVE || code == RM_SUSPEND) ex_clear_hot_keys();
  if (code == RM_PREPARE && tally.has_entry) {
    ex_show_entry_field(interaction);
    // The preset is forced here, so an empty one also replaces the text, and a field prepared
    // again does not begin with what was typed before.
    ex_load_preset_entry(interaction, 1, 1);
  }
  if (code == RM_REMOVE && tally.has_entry) ex_entry_on_remove(interaction);
  if (code == RM_SUSPEND && tally.has_entry) {
    ex_entry_deactivate(interaction);
    ex_entry_show_marker(interaction, 0);
  }
  if ((code == RM_WAIT_AGAIN || code == RM_CONTEXT_AGAIN) && tally.has_entry) {
    ex_layout_entry_field(interaction, nullptr);
    if (!ex_entry_focus(interaction, 1, 0)) ex_show_entry_field(interaction);
  }
  if (code == RM_REMOVE) {
    ex_clear_event(interaction);
    ex_clear_match_states(interaction);
  }
  // On RM_WAIT_AGAIN an empty preset clears the field unless ex_preset_entry answers otherwise. On
  // RM_CONTEXT_AGAIN it is not forced, so with an empty preset the text already typed is left
  // alone.
  if ((code == RM_WAIT_AGAIN || code == RM_CONTEXT_AGAIN) && tally.has_entry)
    ex_load_preset_entry(interaction, code == RM_WAIT_AGAIN && !ex_preset_entry(), 0);
  if ((code == RM_PREPARE && tally.cursor_areas) || code == RM_WAIT_AGAIN || code == RM_CONTEXT_AGAIN)
    ex_cursor_moved(nullptr, 1, 0);
  return stopped;
}

void ex_for_each_perpetual(PerpetualVisit visit, void* data) {
  // A response dropped during the round is still visited, and one added is not. The round ends as
  // soon as a visit returns 0.
  const std::vector<uint16_t> list = g_p.list;  // a visit may change the list
  for (const uint16_t n : list)
    if (!visit(id_of(n), data)) return;
}

// A response listed again (its interaction prepared a second time before its
// region was left) moves to its new place: the list holds each once.
void ex_add_perpetual(uint32_t response, int position) {
  const auto n = static_cast<uint16_t>(nd_id_number(response));
  auto at = std::find(g_p.list.begin(), g_p.list.end(), n);
  if (at != g_p.list.end()) g_p.list.erase(at);
  // The limit is taken after the old place was erased: moving 4 to position 3 in 4, 7, 9 leaves
  // two entries, so the position becomes 2 and the list 7, 9, 4. A position past the end would
  // make the insert invalid.
  position = std::clamp(position, 0, static_cast<int>(g_p.list.size()));
  g_p.list.insert(g_p.list.begin() + position, n);
}

void ex_drop_perpetual(uint32_t response) {
  const auto n = static_cast<uint16_t>(nd_id_number(response));
  auto at = std::find(g_p.list.begin(), g_p.list.end(), n);
  if (at != g_p.list.end()) g_p.list.erase(at);
}

int ex_is_perpetual_listed(uint32_t response) {
  // Only the icon number is compared, so the response must belong to the running file.
  const auto n = static_cast<uint16_t>(nd_id_number(response));
  return std::find(g_p.list.begin(), g_p.list.end(), n) != g_p.list.end();
}

int ex_perpetual_count() {
  return static_cast<int>(g_p.list.size());
}

void ex_remove_perpetuals_within(uint32_t icon) {
  // The responses are gathered first, because dropping them changes the list that is being walked.
  std::vector<uint32_t> within;
  for (const uint16_t n : g_p.list)
    if (nd_is_within(id_of(n), icon)) within.push_back(id_of(n));
  for (const uint32_t r : within) {
    ResponseMessage m;
    m.code = RM_REMOVE;
    m.interaction = nd_parent(r);
    // The response is still listed while its handler cleans up, and leaves the list afterwards.
    // Marks and menu come last: leaving the interaction may have kept them for this response.
    ex_send_response(r, &m);
    ex_drop_perpetual(r);
    if (ex_response_type(r) == ANS_HOT_SPOT && nd_get_attr(r, RO_MARK_ON_MATCH)) ex_erase_marks(nd_parent(r));
    if (ex_response_type(r) == ANS_MENU) ex_menu_remove_interaction(nd_parent(r));
  }
}

// Returns 0 when there is no area. A hot object's area is that of its first listed object that
// exists, and a text entry's is the interaction's field. A computed area is evaluated again on
// each call, which may move the button along with it.
int ex_response_area(uint32_t response, win::RECT* out) {
  const int type = ex_response_type(response);
  if (type == ANS_HOT_OBJECT) {
    uint32_t icon = 0;
    int16_t number = 0;
    return first_listed_object(response, RT_HOT_OBJECTS, &icon, &number) && ex_object_rect(icon, number, out);
  }
  if (type == ANS_TEXT_ENTRY) return ex_object_rect(nd_parent(response), EX_ENTRY_OBJECT, out) ? 1 : 0;
  if (nd_response_area_computed(response)) {
    ex_compute_response_area(response, out);
    return 1;
  }
  NdRect r{};
  if (!nd_get_response_rect(response, &r)) return 0;
  *out = win::RECT{r.left, r.top, r.right, r.bottom};
  return 1;
}

void ex_compute_response_area(uint32_t response, win::RECT* out) {
  NdRect stored{};
  nd_get_response_rect(response, &stored);
  // An expression that fails, or gives no finite number, keeps the stored edge.
  auto edge = [&](int16_t tag, int32_t fallback) {
    double v = 0;
    // Infinity and NaN are turned away before the conversion, and the clamp keeps the number
    // within range, since converting a real number that does not fit an integer is undefined.
    if (!ex_eval_icon_number(response, tag, &v) || !std::isfinite(v)) return fallback;
    return static_cast<int32_t>(std::clamp(v, -32767.0, 32767.0));
  };
  const int32_t left = edge(RT_AREA_LEFT, stored.left);
  const int32_t top = edge(RT_AREA_LEFT + 1, stored.top);
  const int32_t width = edge(RT_AREA_LEFT + 2, stored.right - stored.left);
  const int32_t height = edge(RT_AREA_LEFT + 3, stored.bottom - stored.top);
  // The right edge is taken from the unclamped left: left -1500 and width 600 give -900, so the
  // area runs from -1000 to -900. At the other end, left 1900 and width 300 are cut to 1900 and
  // 2000.
  win::RECT r{std::clamp(left, -1000, 2000), std::clamp(top, -1000, 2000),
              std::clamp(left + width, -1000, 2000), std::clamp(top + height, -1000, 2000)};
  // A negative width or height leaves an empty area at the left or top edge, in which no point
  // matches.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  // The caller gets its rectangle before the early return below, so it is filled in also when
  // nothing changed or a move is under way.
  if (out) *out = r;
  // A changed area is recorded for the cursor zones, and the button or
  // outline and the marks follow it. Moving them asks for the area again,
  // which must not start another round.
  static bool moving = false;
  win::RECT was{};
  if (moving || (ex_get_response_area(response, &was) && win::EqualRect(&was, &r))) return;
  moving = true;
  ex_set_response_area(response, &r);
  if (ex_object_exists(response, 1)) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    // The object is invalidated at its old place and, after the bounds are set, at the new one;
    // without the first, the old picture would not be marked for repainting.
    ex_send_to_icon_object(response, 1, DM_INVALIDATE, &a);
    a.rect = r;
    ex_send_to_icon_object(response, 1, DM_SET_BOUNDS, &a);
    ex_send_to_icon_object(response, 1, DM_INVALIDATE, &a);
  }
  ex_response_area_changed(response);
  moving = false;
}

// Unlike first_listed_object, this looks through the whole list and does not ask whether the
// object exists.
int ex_response_lists_object(uint32_t response, int16_t tag, uint32_t icon, int16_t number) {
  uint8_t pairs[1024];
  const uint16_t n = nd_get_block(response, tag, pairs, sizeof pairs);
  for (uint16_t at = 0; at + 4 <= n; at += 4)
    if (id_of(static_cast<uint16_t>(pairs[at] | pairs[at + 1] << 8)) == icon &&
        static_cast<int16_t>(pairs[at + 2] | pairs[at + 3] << 8) == number)
      return 1;
  return 0;
}

void ex_load_preset_entry(uint32_t interaction, int forced, int force_focus) {
  ExprValue v;
  ev_init_value(&v);
  ex_read_stored_variable(0, SV_PRESET_ENTRY, &v);
  const std::string text = ev_value_as_text(&v);
  ev_free_value(&v);
  // An empty preset leaves the field and the focus alone unless the caller forces it, in which
  // case the entry is emptied.
  if (text.empty() && !forced) return;
  ex_entry_set_text(interaction, text.c_str());
  ex_set_entry_text(interaction, text.c_str());
  ex_entry_focus(interaction, 0, force_focus);
}

int ex_interaction_has_kind(uint32_t interaction, int type) {
  for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r))
    if (ex_response_type(r) == type) return 1;
  return 0;
}

// Polls the condition of a mode 1 response: 1 while it is false, 0 once it was true and the match
// has been made. RM_WAIT_AGAIN then asks for the polling again.
int ex_conditional_task(int32_t response, int32_t) {
  const auto r = static_cast<uint32_t>(response);
  if (!ex_eval_icon_bool(r, RT_CONDITION, 0)) return 1;
  ex_match_response(r, 0);
  return 0;
}

void ex_response_trigger(uint32_t owner, int16_t expression, ExprValue* value, int32_t) {
  ResponseMessage m;
  m.interaction = nd_parent(owner);
  // A missing value counts as false, so it deactivates the response or reports a condition that
  // does not hold. For an area expression the value is not used, since the four edges are
  // evaluated together again.
  const bool on = value && truth(value);
  if (expression == RT_ACTIVE_IF) {
    m.code = on ? RM_ACTIVATE : RM_DEACTIVATE;
  } else if (expression == RT_CONDITION) {
    m.code = RM_CONDITION_CHANGED;
    m.condition = on;
  } else if (expression >= RT_AREA_LEFT && expression <= RT_AREA_LEFT + 3) {
    m.code = RM_AREA_CHANGED;
  } else {
    return;
  }
  ex_send_response(owner, &m);
}

int ex_responses_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      ex_forget_editing_selection();
      g_p = Perpetuals{};
      g_p.record = exrec_new_record();
      // The empty list is written at once, so the record named in the state block can be read back
      // even if the state is not saved again.
      list_write();
      le_put16(m->state, kStateTag);
      le_put16(m->state + 2, g_p.record);
      m->state_length = kStateLength;
      return 0;
    case EM_RESTORE: {
      if (m->state_length != kStateLength || !m->state || le_get16(m->state) != kStateTag)
        return EX_ERR_STATE_LENGTH;
      // The list is read into a local first: a damaged record returns its error and leaves the
      // current list unchanged.
      Perpetuals p;
      p.record = le_get16(m->state + 2);
      if (const int r = list_read(p.record, &p.list)) return r;
      g_p = p;
      ex_forget_editing_selection();
      return 0;
    }
    case EM_SAVE:
      if (m->state_length != kStateLength || !m->state) return EX_ERR_STATE_LENGTH;
      le_put16(m->state, kStateTag);
      le_put16(m->state + 2, g_p.record);
      // The block carries just the record number, so the list has to be written to its record at
      // the same time, or a restore would find an older one.
      list_write();
      return 0;
    case EM_FREE:
      ex_forget_editing_selection();
      // Freeing lets go of the record but keeps it in the file for a later restore, whereas
      // EM_RESET deletes it.
      exrec_release_record(g_p.record);
      g_p = Perpetuals{};
      return 0;
    case EM_RESET:
      exrec_delete_record(g_p.record);
      g_p = Perpetuals{};
      return 0;
    case EM_PAUSE:
      ex_response_pause_resume(0);
      return 0;
    case EM_RESUME:
      // The editing outlines and frames are the paused window's: the piece
      // playing on shows none (pausing again selects anew).
      ex_select_for_editing(0, 0);
      ex_response_pause_resume(1);
      return 0;
    case EM_EDIT:
      ex_response_edit_notice(m->notice_kind, m->notice);
      return 0;
    default:
      return 0;
  }
}
