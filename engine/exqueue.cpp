// Navigation actions, the action queue (engine module 20) and call frames.
#include "engine/exqueue.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/excontxt.h"
#include "engine/excurs.h"
#include "engine/exdata.h"
#include "engine/exerase.h"
#include "engine/exhylk.h"
#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exmark.h"
#include "engine/exnodes.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/exseq.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "store/pending.h"
#include "store/tag.h"

namespace {

constexpr int kGrowth = 50;
constexpr uint32_t kInteractionErase = 0x4060001;

// A stack kept in one block: elements 0 to count - 1 are pending and the last of them runs next.
// The cursor is the index at which queue_batch puts new actions, and stays between 0 and count.
// The record holds the saved copy of the pending actions.
struct Queue {
  std::vector<NavAction> block;
  int capacity = 0;  // elements the block holds
  int count = 0;
  int cursor = 0;
  uint16_t record = 0;
};
Queue g_q;
// The largest number of pending actions queue_batch accepts; 0 means no limit.
int g_limit = 0;
// The innermost call is at the back. Calls and returns, and the moves that leave a called icon,
// change this stack, and the kernel's call depth is set from its size on each push and pop.
std::vector<CallFrame> g_frames;

// Saved data holds bare icon numbers, which are joined to the running file here. Zero stays zero,
// so "no icon" survives the trip, and bits above the low 16 are dropped.
uint32_t map_in(uint32_t number) {
  return number ? nd_make_id(ex_running_file(), number & 0xFFFFu) : 0;
}

NavAction* actions() {
  return g_q.block.data();
}

bool is_container(uint32_t icon) {
  const int t = icon ? nd_icon_type(icon) : 0;
  return t == ND_INTERACTION || t == ND_DECISION || t == ND_FRAMEWORK;
}

// The stamp shares the icon word with other bits, so it is written through a mask, and the counter
// is renumbered once it reaches 511. With icon 0 the counter still moves on, which ex_call_page
// relies on.
void fresh_stamp(uint32_t icon) {
  if (ex_stamp_counter() >= 511) ex_renumber_stamps();
  const int s = ex_next_stamp();
  if (icon) ex_icon_word_set(icon, EXW_STAMP_MASK, static_cast<uint32_t>(s) & EXW_STAMP_MASK);
}

int send(int32_t code, uint32_t icon, uint32_t child = 0, uint32_t flags = 0) {
  NodeMessage m;
  m.code = code;
  m.icon = icon;
  m.child = child;
  m.flags = flags;
  return ex_node_message(&m);
}

// The node flags of a child entered with the given mode bits.
uint32_t child_flags(uint32_t mode) {
  // Bits 0 and 2 change places and bit 1 stays: mode 3 gives 2 | 4 = 6, and mode 4 gives 1.
  return ((mode & 4) ? 1u : 0u) | ((mode & 2) ? 2u : 0u) | ((mode & 1) ? 4u : 0u);
}

const CallFrame* top_frame() {
  return g_frames.empty() ? nullptr : &g_frames.back();
}

// A batch of actions built in full before it is queued.
struct Batch {
  // Kept in running order, first action first; queue_batch turns it round for the stack.
  std::vector<NavAction> list;
  // The navigation variables as the queued actions will leave them.
  uint32_t from = 0, to = 0;
  int32_t navigating = 0;

  // The variables are read when the batch is made, and pane queues their restoration from these
  // copies. A caller that wants other values restored must set them before making the batch, as
  // ex_jump_to_icon does.
  Batch() : from(ex_nav_from()), to(ex_nav_to()), navigating(ex_navigating()) {}
  void add(uint32_t code, uint32_t icon, int32_t state = 0, uint32_t other = 0, uint32_t flags = 0) {
    NavAction a;
    a.code = code;
    a.icon = icon;
    a.state = state;
    a.other = other;
    a.flags = static_cast<uint16_t>(flags);
    list.push_back(a);
  }
  // A framework's pane (entry or exit) walked with the given navigation
  // variables, which are put back once it has run.
  void pane(int list_kind, uint32_t framework, uint32_t nav_from, uint32_t nav_to, int32_t nav) {
    // An empty pane adds nothing, not even the change of variables.
    const uint32_t first = nd_first_child_in(framework, list_kind);
    if (!first) return;
    const uint32_t f = from, t = to;
    const int32_t n = navigating;
    // NAV_VARIABLES borrows the action's fields: icon carries the "from" value, other the "to"
    // value and flags the navigating value, narrowed to 16 bits.
    add(NAV_VARIABLES, nav_from, 0, nav_to, static_cast<uint32_t>(nav));
    // NAV_CURRENT stops the queue so that the pane can run; the restoring action below stays
    // pending until the queue is run again.
    add(NAV_CURRENT, first);
    add(NAV_VARIABLES, f, 0, t, static_cast<uint32_t>(n));
  }
};

// Queues the batch whole, after what is pending (append) or in place of it.
// A batch that cannot be queued leaves the flow where it is and reports the
// problem once.
bool queue_batch(const Batch& batch, bool append) {
  if (!append) g_q.count = g_q.cursor = 0;
  g_q.cursor = g_q.count;
  const int need = g_q.count + static_cast<int>(batch.list.size());
  if (g_limit && need > g_limit) {
    ex_report_icon_error(batch.list.empty() ? 0 : batch.list.front().icon, 8);
    return false;
  }
  if (need > g_q.capacity) {
    // Capacity is rounded up to a multiple of 50: a need of 50 gives 50, and 51 gives (51 + 49) /
    // 50 * 50 = 100.
    const int capacity = (need + kGrowth - 1) / kGrowth * kGrowth;
    try {
      g_q.block.resize(static_cast<size_t>(capacity));
    } catch (const std::bad_alloc&) {
      ex_report_icon_error(batch.list.empty() ? 0 : batch.list.front().icon, 8);
      return false;
    }
    g_q.capacity = capacity;
  }
  // Each action goes in at the cursor and actions are taken from the end,
  // so the batch runs in the order it was built, before what was pending.
  const int n = static_cast<int>(batch.list.size());
  if (n == 0) return true;
  NavAction* q = actions();
  std::memmove(q + g_q.cursor + n, q + g_q.cursor,
               static_cast<size_t>(g_q.count - g_q.cursor) * sizeof(NavAction));
  // With X pending and a batch A, B, C, the block becomes X, C, B, A. Taken from the end, that
  // runs A, B, C and then X.
  for (int i = 0; i < n; ++i) q[g_q.cursor + n - 1 - i] = batch.list[static_cast<size_t>(i)];
  g_q.count += n;
  return true;
}

// Leaves upwards from `from` to the nearest container holding the target.
// Answers that container (the common ancestor); with a framework given,
// stops at its child, which `child` receives.
uint32_t leave_towards(Batch& b, uint32_t from, uint32_t target, uint32_t framework, uint32_t mode,
                       uint32_t* child, bool* child_called = nullptr) {
  // The icon just left below the present one, which tells which of a framework's lists the walk
  // came out of. It is 0 at the start and after crossing a call.
  uint32_t previous = 0;
  // Frames are only looked at here, from the innermost outwards; the real popping waits for the
  // queued NAV_POP actions.
  int frame = static_cast<int>(g_frames.size()) - 1;
  // Bounds the walk, should the parent links or frames form a loop.
  int budget = 100000;
  for (uint32_t a = from; a && budget-- > 0;) {
    const int type = nd_icon_type(a);
    const int prev_list = previous ? nd_child_list_of(a, previous) : 0;
    // This erase happens at once, while the batch is still being built, unlike the steps that are
    // queued.
    if (type == ND_FRAMEWORK && prev_list == ND_LIST_ENTRY) ex_erase_entry_pane(a);
    // The target itself does not count as the common ancestor: a jump to the icon already stepped
    // on leaves it, and its parent is answered so that it is entered afresh.
    if (target != a && nd_is_within(target, a)) return a;
    // A walk that came out of the exit pane must not queue that pane a second time.
    if (type == ND_FRAMEWORK && prev_list != ND_LIST_EXIT) b.pane(ND_LIST_EXIT, a, previous, target, 0);
    b.add(NAV_LEAVE, a, 0, target, mode);
    const uint32_t parent = nd_parent(a);
    if (framework && parent == framework) {
      if (child) *child = a;
      // Tells ex_exit_framework whether this child was reached by a call, and so whether to end
      // with a return or by leaving the framework.
      if (child_called) *child_called = frame >= 0 && g_frames[static_cast<size_t>(frame)].called == a;
      return framework;
    }
    if (frame >= 0 && g_frames[static_cast<size_t>(frame)].called == a) {
      const int ptype = parent ? nd_icon_type(parent) : 0;
      // A move between two pages of one framework, or to a branching child of the same
      // interaction, stays inside the same call: the frame is kept and only its called icon
      // changes.
      const bool sibling =
          nd_parent(target) == parent &&
          ((ptype == ND_FRAMEWORK && nd_is_framework_page(target) && nd_is_framework_page(a)) ||
           (ptype == ND_INTERACTION && (ex_icon_word(target) & EXW_BRANCHING) == EXW_BRANCHING));
      if (sibling) {
        b.add(NAV_REPOINT, a, 0, target);
        return parent;
      }
      if (ptype == ND_FRAMEWORK) {
        b.pane(ND_LIST_EXIT, parent, a, target, 0);
        b.add(NAV_DEACTIVATE, parent);
      }
      if ((mode & 1) || ptype == ND_FRAMEWORK) b.add(NAV_ERASE, parent, 0, 0, 2);
      b.add(NAV_POP, a);
      previous = 0;
      // A called icon is left towards its caller, not its parent, so the walk goes on from the
      // frame's current icon. The previous icon was cleared because it is no child of that one.
      a = g_frames[static_cast<size_t>(frame)].current;
      --frame;
      continue;
    }
    previous = a;
    a = parent;
  }
  // No container of the target was met; ex_jump_to_icon then queues the arrival without entering
  // anything.
  return 0;
}

// Enters every container between the common ancestor and the target,
// outermost first.
void enter_towards(Batch& b, uint32_t ancestor, uint32_t target, uint32_t mode) {
  // For a target T in B in ancestor A this holds B, A. Read backwards, it enters A with child B,
  // then B with child T.
  std::vector<uint32_t> path;  // target's parent up to the ancestor
  int budget = 100000;
  for (uint32_t p = nd_parent(target); p && budget-- > 0; p = nd_parent(p)) {
    path.push_back(p);
    if (p == ancestor) break;
  }
  for (size_t i = path.size(); i-- > 0;) {
    const uint32_t p = path[i];
    const uint32_t child = i ? path[i - 1] : target;
    // The ancestor was never left, so its entry pane is not played again.
    if (nd_icon_type(p) == ND_FRAMEWORK && p != ancestor) {
      b.add(NAV_STAMP, p);
      // The entry pane leads in to the main pages only; for a target within another list, that
      // list's first child is stamped instead.
      if (nd_child_list_of(p, child) == ND_LIST_MAIN)
        b.pane(ND_LIST_ENTRY, p, 0, child, 1);
      else
        b.add(NAV_STAMP, nd_first_child_in(p, nd_child_list_of(p, child)));
    }
    // The ancestor travels as a bare number because state is saved and restored unmapped;
    // run_enter joins it to the running file again.
    b.add(NAV_ENTER, p, static_cast<int32_t>(nd_id_number(ancestor)), child, mode);
  }
}

void run_enter(const NavAction& a) {
  const uint32_t p = a.icon, child = a.other;
  const uint32_t ancestor = map_in(static_cast<uint32_t>(a.state));
  const int type = nd_icon_type(p);
  if (is_container(p)) {
    ex_remember_container(p);
    const int stamp = ex_live_stamp(p);
    if ((a.flags & 1) && (stamp || ex_rec_called(p))) ex_erase_displays(p, 1);
    // A framework below the ancestor already got its stamp from the NAV_STAMP queued before its
    // pane, so it is stamped here only when it has no live one.
    if (!stamp || (p != ancestor && type != ND_FRAMEWORK)) fresh_stamp(p);
    fresh_stamp(child);
    // The ancestor stayed active throughout the move, so it gets no enter message; an interaction
    // saves its event instead.
    if (p != ancestor)
      send(NM_NAV_ENTER, p);
    else if (type == ND_INTERACTION)
      ex_save_event(p, nullptr);
  } else {
    fresh_stamp(child);
    if ((a.flags & 1) && (type == ND_MAP || type == ND_GUIDE)) {
      ex_clear_transition();
      // What later siblings showed goes with them.
      for (uint32_t s = nd_next_sibling(child); s; s = nd_next_sibling(s))
        if (const int low = ex_live_stamp(s)) {
          // The range runs from the sibling's stamp to the newest one: a sibling stamped 7 with
          // the counter at 12 takes 7 to 12 with it.
          ex_erase_stamp_range(low, ex_stamp_counter());
          ex_add_dead_range(low, ex_stamp_counter());
        }
    }
  }
  send(NM_CHILD, p, child, child_flags(a.flags));
  if (ex_icon_word(p) & EXW_TRIGGER) ex_fire_trigger_now(16, p);
}

void run_leave(const NavAction& a) {
  const uint32_t icon = a.icon;
  send(NM_NAV_LEAVE, icon);
  const int type = nd_icon_type(icon);
  if (type == ND_INTERACTION && (a.flags & 1) && ex_erase_option(icon) <= 2) {
    ex_set_pending_transition(nd_get_attr(icon, kInteractionErase), icon, 67);
    ex_erase_object(icon, 0);
    ex_erase_object(icon, 10);
    ex_erase_marks(icon);
  }
  ex_erase_object(icon, 4);
  if (is_container(icon) && (a.flags & 1)) {
    // Without bit 0 even a container comes to the second branch, where its display is noted as
    // done with the parent container.
    ex_erase_displays(icon, 2);
  } else if (const uint32_t parent = nd_parent(icon); parent && is_container(parent)) {
    const int stamp = ex_live_stamp(icon);
    // When the icon holds the newest stamp, the counter is moved past it before its display is
    // noted as done.
    if (stamp && stamp == ex_stamp_counter()) ex_next_stamp();
    ex_note_done_display(parent, icon);
  }
  if (ex_icon_word(icon) & EXW_TRIGGER) ex_fire_trigger_now(16, icon);
}

// Runs one action; answers 1 when the queue stops after it.
int run_action(const NavAction& a) {
  // NAV_CURRENT, NAV_RETURN and NAV_DONE answer 1 because the kernel must act on the new state
  // before the remaining actions may run. The others do their work in place and let the queue go
  // on.
  switch (a.code) {
    case NAV_ENTER:
      run_enter(a);
      return 0;
    case NAV_LEAVE:
      run_leave(a);
      return 0;
    case NAV_CURRENT:
      ex_set_current(a.icon, EXK_ENTER);
      return 1;
    case NAV_STAMP:
      fresh_stamp(a.icon);
      return 0;
    case NAV_DEACTIVATE:
      ex_remove_perpetuals_within(a.icon);
      return 0;
    case NAV_VARIABLES:
      ex_set_nav_variables(a.icon, a.other, a.flags);
      ex_notify_trigger(23, 0);
      return 0;
    case NAV_POP:
      // Drops the frame without restoring the caller's context, as the move is going elsewhere;
      // ex_pop_call is the way that restores it. A frame that is not the innermost is left alone.
      if (!g_frames.empty() && g_frames.back().called == a.icon) {
        g_frames.pop_back();
        ex_set_call_depth(static_cast<int16_t>(g_frames.size()));
        ex_fire_trigger_now(19, a.icon);
      }
      return 0;
    case NAV_REPOINT:
      if (!g_frames.empty() && g_frames.back().called == a.icon && nd_parent(a.other) == nd_parent(a.icon)) {
        g_frames.back().called = a.other;
        ex_fire_trigger_now(19, a.other);
      }
      return 0;
    case NAV_ERASE:
      ex_erase_displays(a.icon, a.flags);
      return 0;
    case NAV_ARRIVE:
      ex_set_current(a.icon, a.state);
      if (nd_is_framework_page(a.icon)) ex_page_shown(a.icon, a.flags);
      return 0;
    case NAV_CALL:
      // The current icon and state must be put back before the call, because ex_push_call saves
      // the kernel context as the place to return to.
      ex_set_current(a.icon, a.state);
      ex_call_icon(a.other, 2);
      if (nd_is_framework_page(a.other)) ex_page_shown(a.other, 3);
      return 0;
    case NAV_RETURN:
      // The stack test comes first so that back() is not reached with no frames. An icon that is
      // not the innermost called one ends as a finished child of its parent.
      if (!ex_is_on_call_stack(a.icon) || g_frames.back().called != a.icon) {
        ex_set_current(nd_parent(a.icon), EXK_DONE);
        return 1;
      }
      ex_return_from_call(a.icon);
      return 1;
    case NAV_DONE:
      ex_set_current(a.icon, EXK_DONE);
      return 1;
    default:
      return 0;
  }
}

void trace_action(const NavAction& a) {
  ex_trace("nav %u %u %u", a.code, nd_id_number(a.icon), nd_id_number(a.other));
}

// Sends the messages of a move across a call: code `left` to each icon
// from `from` upwards that does not contain `to`, code `entered` to each
// from `to` upwards that does not contain `from`.
void cross(uint32_t from, uint32_t to, int32_t left, int32_t entered) {
  // Both loops draw on this one budget.
  int budget = 100000;
  for (uint32_t a = from; a && !nd_is_within(to, a) && budget-- > 0; a = nd_parent(a)) {
    send(left, a);
    if (ex_icon_word(a) & EXW_TRIGGER) ex_fire_trigger_now(16, a);
  }
  for (uint32_t a = to; a && !nd_is_within(from, a) && budget-- > 0; a = nd_parent(a)) {
    send(entered, a);
    if (ex_icon_word(a) & EXW_TRIGGER) ex_fire_trigger_now(16, a);
  }
}

// The container keeping the displays of the current walk: from the last
// stepped icon upwards, passing from called icons to their callers.
uint32_t display_container() {
  // The frame index moves outwards each time the walk passes from a called icon to its caller.
  int frame = static_cast<int>(g_frames.size()) - 1;
  int budget = 100000;
  uint32_t a = ex_last_stepped_icon();
  if (ex_kernel_ended()) return 0;
  while (a && nd_id_number(a) != 1 && budget-- > 0) {
    if (is_container(a)) return a;
    if (frame >= 0 && g_frames[static_cast<size_t>(frame)].called == a) {
      a = g_frames[static_cast<size_t>(frame--)].current;
      continue;
    }
    a = nd_parent(a);
  }
  return 0;
}

// What a called icon showed once the call has returned.
void return_erase(uint32_t r) {
  // Without a live stamp there is nothing of the icon to deal with.
  if (!ex_live_stamp(r)) return;
  const int option = ex_erase_option(r);
  if (option == 0) {
    ex_hold_return(r);
    // A response matched by the cursor entering its area keeps its
    // displays until the cursor leaves; any other goes at once.
    if (ex_is_area_match_response(r)) {
      ex_request_area_hold();
      ex_cursor_moved(nullptr, 1, 0);
    } else {
      ex_release_area_match();
    }
    return;
  }
  // A framework page is held whatever its option. Any other icon is recorded with the container
  // around the caller; with no such container, option 3 does nothing and the remaining options
  // hold it.
  if (!nd_is_framework_page(r)) {
    if (const uint32_t c = display_container()) {
      ex_record_display(c, r);
      return;
    }
    if (option == 3) return;
  }
  ex_hold_return(r);
}

}  // namespace

// ---- The queue ----

void ex_queue_set_limit(int n) {
  g_limit = n;
}

int ex_queue_count() {
  return g_q.count;
}

// Counts from the next action to run: with three pending, n = 0 reads element 2. An n out of range
// answers 0 and leaves out untouched.
int ex_queue_peek(int n, NavAction* out) {
  if (n < 0 || n >= g_q.count) return 0;
  *out = actions()[g_q.count - 1 - n];
  return 1;
}

void ex_run_navigation_queue() {
  while (g_q.count > 0) {
    // The action is copied and taken off before it runs, since running it may queue others and
    // move the block.
    const NavAction a = actions()[--g_q.count];
    // Once the queue has shrunk below the cursor, the cursor follows, which keeps it within the
    // range that EM_RESTORE demands.
    if (g_q.cursor > g_q.count) g_q.cursor = g_q.count;
    trace_action(a);
    if (run_action(a)) break;
  }
  if (ex_trigger_pending()) ex_trigger_pass();
}

// The queue is saved in two parts: the caller's state block holds the record number at 0, the
// count at 2 and the cursor at 6, while the actions themselves go into the record.
int ex_queue_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      g_q.count = g_q.cursor = 0;
      g_q.record = exrec_new_record();
      if (g_q.record) exrec_put_bytes(g_q.record, "", 0);
      // A new queue fills the state block just as a save does, but without the length test, as the
      // length is first set below.
      [[fallthrough]];
    case EM_SAVE:
      if (!m->state) return 0;
      if (m->code == EM_SAVE) {
        if (m->state_length != NAV_STATE_LENGTH) return EX_ERR_STATE_LENGTH;
        // Actions are written in block order, so the next one to run comes last. Icons go out as
        // bare numbers, for map_in to join to the file on restoring.
        std::vector<uint8_t> bytes(static_cast<size_t>(g_q.count) * NAV_ACTION_BYTES);
        for (int i = 0; i < g_q.count; ++i) {
          const NavAction& a = actions()[i];
          uint8_t* p = bytes.data() + static_cast<size_t>(i) * NAV_ACTION_BYTES;
          le_put32(p, a.code);
          le_put32(p + 4, nd_id_number(a.icon));
          le_put32(p + 8, static_cast<uint32_t>(a.state));
          le_put32(p + 12, nd_id_number(a.other));
          le_put16(p + 16, a.flags);
        }
        if (g_q.record) exrec_put_bytes(g_q.record, bytes.data(), static_cast<uint32_t>(bytes.size()));
      }
      std::memset(m->state, 0, NAV_STATE_LENGTH);
      le_put16(m->state, g_q.record);
      le_put32(m->state + 2, static_cast<uint32_t>(g_q.count));
      le_put32(m->state + 6, static_cast<uint32_t>(g_q.cursor));
      m->state_length = NAV_STATE_LENGTH;
      return 0;
    case EM_RESTORE: {
      if (!m->state || m->state_length != NAV_STATE_LENGTH) return EX_ERR_STATE_LENGTH;
      const uint16_t record = le_get16(m->state);
      const auto count = static_cast<int32_t>(le_get32(m->state + 2));
      const auto cursor = static_cast<int32_t>(le_get32(m->state + 6));
      // The bound on count is tested before count is used to work out a size or to allocate.
      if (count < 0 || count > 100000 || cursor < 0 || cursor > count) return EX_ERR_STATE_LENGTH;
      uint32_t size = 0;
      win::HGLOBAL h = record ? exrec_read_copy(record, &size) : nullptr;
      // An empty queue may come back without a copy; a missing copy is an error only when actions
      // are expected.
      if (!h && count) return 8;
      if (size != static_cast<uint32_t>(count) * NAV_ACTION_BYTES) {
        if (h) mem_free(h);
        return EX_ERR_STATE_LENGTH;
      }
      // The actions are decoded into a separate list, so a bad code among them leaves the live
      // queue as it was.
      std::vector<NavAction> list(static_cast<size_t>(count));
      const auto* bytes = h ? static_cast<const uint8_t*>(mem_deref(h)) : nullptr;
      for (int i = 0; i < count; ++i) {
        const uint8_t* p = bytes + static_cast<size_t>(i) * NAV_ACTION_BYTES;
        NavAction& a = list[static_cast<size_t>(i)];
        a.code = le_get32(p);
        a.icon = map_in(le_get32(p + 4));
        a.state = le_get32s(p + 8);
        a.other = map_in(le_get32(p + 12));
        a.flags = le_get16(p + 16);
        if (a.code < NAV_ENTER || a.code > NAV_DONE) {
          mem_free(h);
          return EX_ERR_STATE_LENGTH;
        }
      }
      if (h) mem_free(h);
      g_q.count = g_q.cursor = 0;
      Batch b;
      // The saved order is the stack's and queue_batch reverses what it gets, so the list is
      // reversed first: X, C, B, A goes in as A, B, C, X and ends up as X, C, B, A.
      b.list.assign(list.rbegin(), list.rend());
      if (!queue_batch(b, false)) return 8;
      // Queuing in place of the old actions left the cursor at 0, so the saved one is set
      // afterwards.
      g_q.cursor = cursor;
      g_q.record = record;
      return 0;
    }
    case EM_FREE:
    case EM_RESET:
      // A reset also deletes the saved record; a plain free leaves it in place.
      if (m->code == EM_RESET) exrec_delete_record(g_q.record);
      g_q = Queue{};
      return 0;
    case EM_EDIT:
      // Pending actions may name the deleted icons, so the whole queue is dropped.
      if (m->notice_kind == EX_EDIT_ICONS_DELETED) g_q.count = g_q.cursor = 0;
      return 0;
    default:
      return 0;
  }
}

// ---- Moves ----

void ex_jump_to_icon(uint32_t target, int mode) {
  if (!nd_is_valid_icon(target)) return;
  ex_end_pause(1);
  // Must come before the batch is made, so that panes played on the way put back zeros and not the
  // values of an earlier move.
  ex_set_nav_variables(0, 0, 0);
  Batch b;
  const auto flags = static_cast<uint32_t>(mode);
  const uint32_t from = ex_last_stepped_icon() ? ex_last_stepped_icon() : ex_current_icon();
  const uint32_t ancestor = leave_towards(b, from, target, 0, flags, nullptr);
  if (ancestor && ancestor != target) enter_towards(b, ancestor, target, flags);
  b.add(NAV_ARRIVE, target, EXK_ENTER, 0, flags);
  if (queue_batch(b, false)) ex_run_navigation_queue();
}

void ex_call_icon(uint32_t icon, int flag) {
  if (!nd_is_valid_icon(icon)) return;
  // The push comes first because it saves the kernel context, which entering the child may change.
  ex_push_call(icon);
  ex_enter_child(nd_parent(icon), icon, flag ? 2 : 0);
}

void ex_return_from_call(uint32_t icon) {
  const uint32_t parent = nd_parent(icon);
  // If the pop is refused, the parent's called mark and stamp stay as they are.
  if (!ex_pop_call(icon)) return;
  ex_rec_set_called(parent, 0);
  fresh_stamp(parent);
}

void ex_exit_framework(uint32_t framework) {
  ex_end_pause(1);
  Batch b;
  uint32_t child = 0;
  bool child_called = false;
  const uint32_t from = ex_last_stepped_icon();
  if (from && nd_is_within(from, framework) && from != framework)
    leave_towards(b, from, framework, framework, 3, &child, &child_called);
  // A child in the exit list means the exit pane is already under way, so it is not queued again
  // and the batch holds just the leaving steps.
  if (!child || nd_child_list_of(framework, child) != ND_LIST_EXIT) {
    if (child && nd_child_list_of(framework, child) == ND_LIST_ENTRY) child = 0;
    b.pane(ND_LIST_EXIT, framework, child, 0, 0);
    // A called page goes back to its caller, so the framework's displays are erased and it is
    // deactivated; otherwise the framework itself is left and marked done.
    if (child && child_called) {
      b.add(NAV_ERASE, framework, 0, 0, 2);
      b.add(NAV_DEACTIVATE, framework);
      b.add(NAV_RETURN, child);
    } else {
      b.add(NAV_LEAVE, framework, 0, 0, 3);
      b.add(NAV_DONE, framework);
    }
  }
  if (queue_batch(b, true)) ex_run_navigation_queue();
}

void ex_call_page(uint32_t page) {
  if (!nd_is_valid_icon(page)) return;
  Batch b;
  b.add(NAV_STAMP, 0);
  b.pane(ND_LIST_ENTRY, nd_parent(page), 0, page, 1);
  // The last stepped icon and kernel state are captured now, because the entry pane queued before
  // this will change them by the time the call runs.
  b.add(NAV_CALL, ex_last_stepped_icon(), ex_kernel_state(), page);
  if (queue_batch(b, true)) ex_run_navigation_queue();
}

uint32_t ex_navigation_target() {
  return ex_navigating() ? ex_nav_to() : 0;
}

// ---- Call frames ----

void ex_push_call(uint32_t icon) {
  // Taken before anything below can alter it; this is the state ex_pop_call resumes.
  const ExKernelContext k = ex_kernel_context();
  CallFrame f;
  f.current = k.current;
  f.type = k.type;
  f.state = k.state;
  f.depth = k.depth;
  f.decision = k.decision;
  f.interaction = k.interaction;
  f.framework = k.framework;
  const uint32_t parent = nd_parent(icon);
  // The interaction's value is kept because matching may go on during the call; ex_pop_call writes
  // it back.
  if (parent && nd_icon_type(parent) == ND_INTERACTION) {
    f.called_parent = parent;
    f.last_matched = static_cast<uint32_t>(ex_rec_value(parent));
  }
  f.called = icon;
  g_frames.push_back(f);
  ex_set_call_depth(static_cast<int16_t>(g_frames.size()));
  ex_trace("call %u from %u", nd_id_number(icon), nd_id_number(k.current));
  ex_fire_trigger_now(19, icon);
  ex_set_last_stepped(icon);
  cross(k.current, icon, NM_NAV_PATH_LEFT, NM_NAV_PATH_ENTERED);
  if (ex_trigger_pending()) ex_trigger_pass();
  if (parent) ex_rec_set_called(parent, 1);
  if (k.state == EXK_WAIT || k.state == EXK_PAUSED_AFTER) send(NM_FRAME_PUSHED, k.current);
  ex_next_stamp();
}

// Only the innermost call can be returned from, and only while its caller is still a valid icon.
// Otherwise the answer is 0 and the frame stays.
int ex_pop_call(uint32_t icon) {
  if (g_frames.empty() || ex_call_depth() <= 0) return 0;
  const CallFrame f = g_frames.back();
  if (f.called != icon || !nd_is_valid_icon(f.current)) return 0;
  g_frames.pop_back();
  ExKernelContext k;
  k.current = f.current;
  k.type = f.type;
  // A caller that was waiting to synchronise is resumed in the execute state instead; other states
  // come back as saved.
  k.state = f.state == EXK_WAIT_SYNC ? EXK_EXECUTE : f.state;
  // The depth is taken from the frames left, not from the depth saved at the call.
  k.depth = static_cast<int16_t>(g_frames.size());
  k.decision = f.decision;
  k.interaction = f.interaction;
  k.framework = f.framework;
  ex_set_kernel_context(k);
  ex_set_last_stepped(f.current);
  ex_trace("return %u to %u", nd_id_number(icon), nd_id_number(f.current));
  if (f.called_parent && nd_is_valid_icon(f.called_parent)) {
    ex_rec_set_value(f.called_parent, static_cast<int32_t>(f.last_matched));
    ex_fire_trigger_now(12, f.called_parent);
  }
  cross(icon, f.current, NM_NAV_PATH_LEFT, NM_NAV_PATH_ENTERED);
  // Needs the frame popped and the last stepped icon set back to the caller, as display_container
  // starts its walk from there.
  return_erase(icon);
  ex_remember_container(f.interaction);
  if (k.state == EXK_WAIT || k.state == EXK_PAUSED_AFTER) send(NM_FRAME_POPPED, f.current);
  return 1;
}

int ex_frame_count() {
  return static_cast<int>(g_frames.size());
}

// As in ex_queue_peek, n = 0 is the innermost entry. The called icon is zeroed first, so a bad n
// leaves no old value behind.
uint32_t ex_call_frame_at(int n, uint32_t* called) {
  if (called) *called = 0;
  if (n < 0 || n >= static_cast<int>(g_frames.size())) return 0;
  const CallFrame& f = g_frames[g_frames.size() - 1 - static_cast<size_t>(n)];
  if (called) *called = f.called;
  return f.current;
}

int ex_is_on_call_stack(uint32_t icon) {
  for (const CallFrame& f : g_frames)
    if (f.called == icon) return 1;
  return 0;
}

// Looks at the innermost frame alone; an icon called further out answers 0.
uint32_t ex_called_from(uint32_t called) {
  const CallFrame* f = top_frame();
  return f && f->called == called ? f->current : 0;
}

std::string ex_call_stack_text() {
  const auto describe = [](uint32_t icon) {
    char name[64] = "";
    const int type = icon ? nd_icon_type(icon) : 0;
    // Types count from 1 and the resource entries from 0, so type 1 reads entry 0; an icon without
    // a type keeps an empty name.
    if (type > 0) str_load_resource(name, sizeof name, 6972, type - 1);
    char title[410] = "";
    ttl_get_icon_title(icon, title, sizeof title);
    return std::string(name) + " \"" + title + "\"";
  };
  std::string text;
  for (size_t i = g_frames.size(); i-- > 0;)
    text += describe(g_frames[i].called) + " called from " + describe(g_frames[i].current) + "\r";
  return text;
}

// Marks the innermost waiting call made from this icon, so that ex_pop_call brings the caller back
// as done and not still waiting.
int ex_frame_wait_done(uint32_t icon) {
  for (size_t i = g_frames.size(); i-- > 0;)
    if (g_frames[i].current == icon && g_frames[i].state == EXK_WAIT) {
      g_frames[i].state = EXK_DONE;
      return 1;
    }
  return 0;
}

void ex_frames_clear() {
  g_frames.clear();
}

void ex_frames_store(uint16_t record) {
  if (!record) return;
  win::HGLOBAL list = tag_new_list();
  if (!list) return;
  for (size_t i = 0; i < g_frames.size(); ++i) {
    const CallFrame& f = g_frames[i];
    // Zeroed because bytes 22 and 23 belong to no field and would otherwise be saved with stray
    // values.
    uint8_t b[CALL_FRAME_BYTES] = {};
    le_put32(b, nd_id_number(f.current));
    le_put16(b + 4, static_cast<uint16_t>(f.type));
    le_put16(b + 6, static_cast<uint16_t>(f.state));
    le_put16(b + 8, static_cast<uint16_t>(f.depth));
    le_put32(b + 10, nd_id_number(f.decision));
    le_put32(b + 14, nd_id_number(f.interaction));
    le_put32(b + 18, nd_id_number(f.framework));
    le_put32(b + 24, nd_id_number(f.called_parent));
    le_put32(b + 28, nd_id_number(f.last_matched));
    le_put32(b + 32, nd_id_number(f.called));
    // Tags count from 1 at the outermost call; ex_frames_load depends on their being consecutive.
    tag_put(list, static_cast<int16_t>(i + 1), b, sizeof b);
  }
  exrec_put_record(record, list, tag_hand_size(list));
}

int ex_frames_load(win::HGLOBAL list, uint32_t size) {
  std::vector<CallFrame> frames;
  const auto* bytes = list ? static_cast<const uint8_t*>(mem_deref(list)) : nullptr;
  if (bytes && tag_check(bytes, size) != 0) return EX_ERR_STATE_LENGTH;
  // The first missing tag ends the list. A null list gives no frames at all and so empties the
  // stack.
  for (int16_t depth = 1; bytes && tag_find(bytes, size, depth); ++depth) {
    uint8_t b[CALL_FRAME_BYTES];
    // The exact length is required before the entry is read into the fixed buffer.
    if (tag_length(bytes, size, depth) != CALL_FRAME_BYTES) return EX_ERR_STATE_LENGTH;
    tag_read(bytes, size, depth, b, sizeof b);
    CallFrame f;
    f.current = map_in(le_get32(b));
    f.type = le_get16s(b + 4);
    f.state = le_get16s(b + 6);
    f.depth = le_get16s(b + 8);
    f.decision = map_in(le_get32(b + 10));
    f.interaction = map_in(le_get32(b + 14));
    f.framework = map_in(le_get32(b + 18));
    f.called_parent = map_in(le_get32(b + 24));
    f.last_matched = map_in(le_get32(b + 28));
    f.called = map_in(le_get32(b + 32));
    // A frame naming icons gone from the piece cannot be returned to.
    if (nd_is_valid_icon(f.current) && nd_is_valid_icon(f.called)) frames.push_back(f);
  }
  // The live stack is replaced only after the whole list has been read, so a malformed one leaves
  // it untouched.
  g_frames = std::move(frames);
  return 0;
}
