// The execution kernel: one transition of the flowline walk per step, the
// node messages to the icon-type handlers, the pending request, the wait
// states, the stop checks, the key-event queue and the kernel's engine
// module (slot 1).
#include "engine/exkernel.h"

#include <cstring>
#include <utility>
#include <vector>

#include "display/pending.h"
#include "display/screen_w.h"
#include "display/sim.h"
#include "engine/exbutton.h"
#include "engine/exclick.h"
#include "engine/exdata.h"
#include "engine/exdisp.h"
#include "engine/exerase.h"
#include "engine/exeval.h"
#include "engine/exinter.h"
#include "engine/exkey.h"
#include "engine/exnodes.h"
#include "engine/exobj.h"
#include "engine/experm.h"
#include "engine/exqueue.h"
#include "engine/exrec.h"
#include "engine/exseq.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "engine/keynames.h"
#include "engine/pending.h"
#include "fileops/open.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "host/pending.h"
#include "host/voknotify.h"
#include "shell/debug.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "shell/wind_a.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/node.h"
#include "store/tag.h"

namespace {

// Size of the saved state: the last field of write_block starts at byte 86 and takes 4, which
// gives 90.
constexpr int kBlockLength = 90;
// One more than the largest log depth of 100, because entry 0 is the newest icon and the depth
// counts the ones before it.
constexpr int kLogRing = 101;

// The whole state of the walk. ex_kernel_reset_state replaces it by these defaults and carries
// over just the two record numbers.
struct Kernel {
  uint32_t current = 0;
  int16_t type = 0;
  int32_t state = EXK_ENTER;
  // The icon the stop checks and leave triggers look at; become_current sets it together with
  // current, but it can also be set on its own.
  uint32_t last_stepped = 0;
  int32_t paused = 0;
  // The empty icon whose editor ex_check_stop has already opened, kept so that it does not stop
  // the run again while the walk is still there.
  uint32_t stop_marker = 0;
  // Set when a stop was due but a drag was in progress; recomputed at each ex_check_stop.
  int32_t stop_pending = 0;
  uint32_t interaction = 0, decision = 0, framework = 0;
  int16_t call_depth = 0;
  uint32_t nav_from = 0, nav_to = 0;
  int32_t navigating = 0;
  int32_t log_depth = 0;
  uint32_t log[kLogRing] = {};
  int32_t log_next = 0;    // ring position of the next entry
  int32_t log_filled = 0;  // entries written so far (up to the ring size)
  int32_t resume_property = 0;
  int32_t track_all = 0;
  int32_t resume_flag = 1;
  uint32_t resume_icon = 0;
  // The pending request.
  int32_t req_kind = 0;
  int32_t req_argument = 0;
  ExRequestProc req_callback = nullptr;
  intptr_t req_data = 0;
  // Records of the records file.
  uint16_t frames_record = 0;
  // 0 until logging is switched on; write_log_record does nothing without it.
  uint16_t log_record = 0;
};

Kernel g_k;
int g_running_file = 1;

// Key queue.
win::HGLOBAL g_keys;
int g_key_count = 0;
// Flags of the last two non-modifier key-downs taken. One step back is kept, which is what
// exk_unget_key_event needs.
uint32_t g_key_flags_previous = 0, g_key_flags_current = 0;

// Saved icons are numbers without a file part; this ties them to the running file again. 0 stays 0
// and means no icon.
uint32_t map_in(uint32_t stored) {
  return stored ? nd_make_id(g_running_file, stored & 0xFFFFu) : 0;
}

// Sorts icon types by how step_enter treats them: 0 and 2 get messages at once, 1 may wait for
// sound, 3 is the plain case. Type 10 reads kinds[6], which is 1; types outside 4 to 12 are plain.
int node_kind(int type) {
  static const int kinds[] = {0, 0, 3, 3, 3, 3, 1, 3, 2};
  return type >= 4 && type <= 12 ? kinds[type - 4] : 3;
}

bool is_container(int type) {
  return type == ND_INTERACTION || type == ND_DECISION || type == ND_FRAMEWORK;
}

int send(int32_t code, uint32_t icon, uint32_t child = 0) {
  NodeMessage m;
  m.code = code;
  m.icon = icon;
  m.child = child;
  return ex_node_message(&m);
}

void remember_container(uint32_t icon, int type) {
  uint32_t* slot = type == ND_INTERACTION ? &g_k.interaction
                   : type == ND_DECISION  ? &g_k.decision
                   : type == ND_FRAMEWORK ? &g_k.framework
                                          : nullptr;
  // An unchanged container returns early, so its trigger fires on a change of container and not on
  // each pass through it.
  if (!slot || *slot == icon) return;
  *slot = icon;
  ex_fire_trigger_now(type == ND_INTERACTION ? 12 : type == ND_DECISION ? 14 : 18, icon);
}

// Where the walk goes on should the current icon be deleted: for the icon
// it was taken for, each level's next sibling (entered) and parent (done
// with its children), read while the links still stood.
struct Survivors {
  // 0 while no places are noted; otherwise the chain is valid for this current icon alone.
  uint32_t for_icon = 0;
  std::vector<std::pair<uint32_t, int32_t>> chain;
};
Survivors g_survivors;

// An icon counts as inside itself. The budget ends the climb after 4096 levels should the parent
// links form a loop.
bool within(uint32_t icon, uint32_t ancestor) {
  int budget = 4096;
  for (uint32_t at = icon; at && budget-- > 0; at = nd_parent(at))
    if (at == ancestor) return true;
  return false;
}

}  // namespace

// The store's notice that an icon leaves its flowline: when the current
// icon is it or lies inside it, the places to go on are noted now, once
// per current icon; icons that leave later are skipped when the deletion
// is announced.

void ex_kernel_icon_leaving(uint32_t icon) {
  const uint32_t current = g_k.current;
  if (!current || g_survivors.for_icon == current || !within(current, icon)) return;
  g_survivors.for_icon = current;
  g_survivors.chain.clear();
  int budget = 4096;
  // Nearest places come first. For an icon C in a map M, C's next sibling is noted, then M as
  // advancing, then M's next sibling, and so on until the root, icon 1.
  for (uint32_t at = current; at && nd_id_number(at) != 1 && budget-- > 0;) {
    const uint32_t parent = nd_parent(at);
    if (const uint32_t next = nd_next_sibling(at)) g_survivors.chain.emplace_back(next, EXK_ENTER);
    if (parent) g_survivors.chain.emplace_back(parent, EXK_ADVANCE);
    at = parent;
  }
}

namespace {

// The usual way to move the walk. It caches the type, sets last_stepped and drops the survivor
// notes, which belonged to the previous current icon.
void become_current(uint32_t icon, int32_t state) {
  g_survivors.for_icon = 0;
  g_k.current = icon;
  g_k.type = icon ? nd_icon_type(icon) : 0;
  g_k.state = state;
  g_k.last_stepped = icon;
}

bool has_icon_trigger(uint32_t icon) {
  return icon && (ex_icon_word(icon) & EXW_TRIGGER);
}

void log_icon(uint32_t icon) {
  // A depth of 0 means that logging is off.
  if (g_k.log_depth <= 0) return;
  g_k.log[g_k.log_next] = icon;
  // After slot 100 the next entry goes to slot 0 again and overwrites the oldest one.
  g_k.log_next = (g_k.log_next + 1) % kLogRing;
  if (g_k.log_filled < kLogRing) ++g_k.log_filled;
  ex_notify_trigger(17, 31115);
  ex_notify_trigger(17, 31133);
}

void stamp(uint32_t icon) {
  // The stamp shares the icon word with flag bits and has limited room, so the stamps are
  // renumbered before the counter passes 511.
  if (ex_stamp_counter() >= 511) ex_renumber_stamps();
  ex_icon_word_set(icon, EXW_STAMP_MASK, static_cast<uint32_t>(ex_next_stamp()) & EXW_STAMP_MASK);
}

// S 0: enter the current icon.
void step_enter(uint32_t icon, int type) {
  ex_trace("enter %u %d", nd_id_number(icon), type);
  log_icon(icon);
  if (has_icon_trigger(icon)) ex_fire_trigger_now(16, icon);
  // Set before the handlers run, so a state they choose themselves is the one that remains.
  g_k.state = EXK_EXECUTE;
  const int kind = node_kind(type);
  if (kind == 0 || kind == 2) {
    stamp(icon);
    remember_container(icon, type);
    send(NM_ENTER, icon);
    // NM_ENTER may have changed the state; NM_PASS has to start from EXK_EXECUTE.
    g_k.state = EXK_EXECUTE;
    send(NM_PASS, icon);
    // A wait for input, sync or sound left by NM_PASS does not hold up a container: it counts as
    // done. EXK_WAIT is left standing.
    if (g_k.state == EXK_WAIT_INPUT || g_k.state == EXK_WAIT_SYNC || g_k.state == EXK_WAIT_SOUND)
      g_k.state = EXK_DONE;
  } else if (kind == 1) {
    stamp(icon);
    if (ex_sound_is_playing() && nd_get_attr(icon, 0x2020308)) {
      // The attached calculation is not run yet; ex_resume_after_sound runs it when the sound ends
      // and then lets the icon execute.
      g_k.state = EXK_WAIT_SOUND;
      ex_set_sound_resume_icon(icon);
    } else {
      ex_run_attached_calc(icon);
    }
  } else {
    stamp(icon);
    ex_run_attached_calc(icon);
  }
}

// S 6: advance past the current icon. Answers 1 when the step returns 1.
int step_advance(uint32_t icon, int type) {
  // A container's displays are erased and its handler told to exit before the walk looks for the
  // next icon.
  if (is_container(type)) {
    ex_erase_displays(icon, 2);
    send(NM_EXIT, icon);
  }
  // Icon 1 is the root, so there is nothing left to go on to.
  if (nd_id_number(icon) == 1) {
    g_k.state = EXK_ENDED;
    ex_trace("end");
    dbg_set_panel_refresh(1);
    return 1;
  }
  const uint32_t parent = nd_parent(icon);
  const int ptype = parent ? nd_icon_type(parent) : 0;
  // Children here are branches: when one is done, control returns to the parent and not to the
  // next sibling. For a framework that holds just for the main list.
  const bool branch = ptype == ND_DECISION || ptype == ND_INTERACTION ||
                      (ptype == ND_FRAMEWORK && nd_child_list_of(parent, icon) == ND_LIST_MAIN);
  int result = 0;
  if (branch) {
    ex_note_done_display(parent, icon);
    // Answer 3 from the parent's handler stops the walk at once, before the parent becomes
    // current.
    if (send(NM_BRANCH_DONE, parent, icon) == 3) {
      g_k.state = EXK_STOPPED;
      return 1;
    }
    // The parent is current again and gets NM_PASS to choose what comes next. A wait for input
    // afterwards counts as done, and a wait for sync goes back to executing.
    become_current(parent, EXK_EXECUTE);
    remember_container(parent, ptype);
    send(NM_PASS, parent);
    if (g_k.state == EXK_WAIT_INPUT)
      g_k.state = EXK_DONE;
    else if (g_k.state == EXK_WAIT_SYNC)
      g_k.state = EXK_EXECUTE;
  } else if (const uint32_t next = nd_next_sibling(icon)) {
    become_current(next, EXK_ENTER);
  } else if (!parent) {
    // A broken chain: the walk cannot go on.
    g_k.state = EXK_ENDED;
    return 1;
  } else if (ptype != ND_FRAMEWORK) {
    // The last icon of an ordinary parent: the parent is not entered again but advanced past in
    // the next step, which can climb several levels one step at a time.
    become_current(parent, EXK_ADVANCE);
  } else {
    // Reached at the end of a framework list other than the main one. Answer 2 runs the navigation
    // queue. Answer 3 stops the walk, yet the trigger and sync notices below still go out for the
    // icon.
    const int answer = send(NM_PANE_DONE, parent, icon);
    if (answer == 2) ex_run_navigation_queue();
    if (answer == 3) {
      g_k.state = EXK_STOPPED;
      result = 1;
    }
  }
  // Fired for the icon just left, after the walk has already moved on.
  if (has_icon_trigger(icon)) ex_fire_trigger_now(16, icon);
  if (type == ND_MAP || type == ND_GUIDE || type == ND_CALC || type == ND_WAIT)
    ex_sync_reached(2, type, icon);
  return result;
}

int idle_state() {
  // Idle work is held back while key events are queued, so that input is dealt with first.
  if (exk_key_count() == 0) {
    ex_objects_idle();
    vok_notify_idle();
  }
  return 1;
}

// Icons are stored by number and the offsets must agree with read_block. Bytes that no field uses
// stay zero from the memset.
void write_block(uint8_t* b) {
  std::memset(b, 0, kBlockLength);
  // The request: its kind and argument only; a callback is an address and
  // never outlives the session.
  le_put32(b + 0, static_cast<uint32_t>(g_k.req_callback ? 0 : g_k.req_kind));
  le_put32(b + 4, static_cast<uint32_t>(g_k.req_callback ? 0 : g_k.req_argument));
  le_put32(b + 16, static_cast<uint32_t>(g_k.log_depth));
  le_put16(b + 28, g_k.log_record);
  le_put32(b + 30, g_k.frames_record);
  le_put32(b + 34, static_cast<uint32_t>(g_k.resume_flag));
  le_put32(b + 38, nd_id_number(g_k.resume_icon));
  le_put32(b + 42, nd_id_number(g_k.nav_from));
  le_put32(b + 46, nd_id_number(g_k.nav_to));
  le_put32(b + 50, static_cast<uint32_t>(g_k.navigating));
  le_put32(b + 54, static_cast<uint32_t>(g_k.track_all));
  le_put32(b + 66, nd_id_number(g_k.current));
  le_put16(b + 70, static_cast<uint16_t>(g_k.type));
  // A sync wait is saved as EXK_EXECUTE, so after a restore the icon executes again instead of
  // waiting for a sync that belonged to the old session.
  le_put32(b + 72, static_cast<uint32_t>(g_k.state == EXK_WAIT_SYNC ? EXK_EXECUTE : g_k.state));
  le_put16(b + 76, static_cast<uint16_t>(g_k.call_depth));
  le_put32(b + 78, nd_id_number(g_k.decision));
  le_put32(b + 82, nd_id_number(g_k.interaction));
  le_put32(b + 86, nd_id_number(g_k.framework));
}

// The counterpart of write_block; map_in turns the numbers back into ids. The request is read
// here, but EM_RESTORE clears its kind afterwards.
void read_block(const uint8_t* b) {
  g_k.req_kind = le_get32s(b + 0);
  g_k.req_argument = le_get32s(b + 4);
  g_k.log_depth = le_get32s(b + 16);
  g_k.log_record = le_get16(b + 28);
  g_k.frames_record = static_cast<uint16_t>(le_get32(b + 30));
  g_k.resume_flag = le_get32s(b + 34);
  g_k.resume_icon = map_in(le_get32(b + 38));
  g_k.nav_from = map_in(le_get32(b + 42));
  g_k.nav_to = map_in(le_get32(b + 46));
  g_k.navigating = le_get32s(b + 50);
  g_k.track_all = le_get32s(b + 54);
  g_k.current = map_in(le_get32(b + 66));
  g_k.type = le_get16s(b + 70);
  g_k.state = le_get32s(b + 72);
  g_k.call_depth = le_get16s(b + 76);
  g_k.decision = map_in(le_get32(b + 78));
  g_k.interaction = map_in(le_get32(b + 82));
  g_k.framework = map_in(le_get32(b + 86));
  // last_stepped has no field in the block and is taken from the current icon.
  g_k.last_stepped = g_k.current;
}

void write_log_record() {
  if (!g_k.log_record) return;
  uint8_t bytes[kLogRing * 4];
  // Writes the full ring of 101 slots, 404 bytes, with 0 in the unused ones.
  for (int i = 0; i < kLogRing; ++i) le_put32(bytes + 4 * i, nd_id_number(g_k.log[i]));
  exrec_put_bytes(g_k.log_record, bytes, sizeof bytes);
}

}  // namespace

int ex_running_file() {
  return g_running_file;
}
void ex_set_running_file(int file) {
  // Values of 0 and below fall back to file 1.
  g_running_file = file > 0 ? file : 1;
}

// Puts the walk back at the start of the running file. The record numbers survive because the
// records themselves are reused.
void ex_kernel_reset_state() {
  const uint16_t frames = g_k.frames_record, log = g_k.log_record;
  g_k = Kernel{};
  ex_frames_clear();
  g_k.frames_record = frames;
  g_k.log_record = log;
  const uint32_t root = nd_make_id(g_running_file, 1);
  // Without a valid root the current icon is 0, and ex_kernel_step then answers 1 without doing
  // anything.
  become_current(nd_is_valid_icon(root) ? root : 0, EXK_ENTER);
  if (g_k.current) {
    g_k.resume_property = nd_get_attr(root, 0x2000308) ? 1 : 0;
    g_k.track_all = nd_get_attr(root, 0x20A0102) ? 1 : 0;
  }
}

int ex_kernel_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT: {
      // Cleared first, because the reset below would carry the old record numbers over.
      g_k.frames_record = 0;
      g_k.log_record = 0;
      ex_kernel_reset_state();
      win::HGLOBAL frames = tag_new_list();
      if (!frames) return 8;
      g_k.frames_record = exrec_new_record();
      // Without a record the new list has no taker and is freed here.
      if (g_k.frames_record)
        exrec_put_record(g_k.frames_record, frames, tag_hand_size(frames));
      else
        mem_free(frames);
      write_block(m->state);
      m->state_length = kBlockLength;
      return 0;
    }
    case EM_RESTORE: {
      if (m->state_length != kBlockLength) return EX_ERR_STATE_LENGTH;
      // Kept for the way back: if the frames or the log cannot be read, the kernel returns to this
      // copy along with the error.
      Kernel saved = g_k;
      read_block(m->state);
      if (g_k.frames_record) {
        uint32_t size = 0;
        win::HGLOBAL frames = exrec_read_copy(g_k.frames_record, &size);
        if (!frames) {
          g_k = saved;
          return 8;
        }
        const int error = ex_frames_load(frames, size);
        mem_free(frames);
        if (error) {
          g_k = saved;
          return error;
        }
      } else {
        ex_frames_clear();
      }
      // The depth comes from the frames really loaded, not from the number in the block.
      g_k.call_depth = static_cast<int16_t>(ex_frame_count());
      std::memset(g_k.log, 0, sizeof g_k.log);
      g_k.log_next = g_k.log_filled = 0;
      if (g_k.log_depth > 0 && g_k.log_record) {
        uint32_t size = 0;
        win::HGLOBAL h = exrec_read_copy(g_k.log_record, &size);
        if (!h) {
          g_k = saved;
          return 8;
        }
        const auto* p = static_cast<const uint8_t*>(mem_deref(h));
        // Stops at the end of the record, so a shorter one leaves the remaining slots at 0.
        for (int i = 0; i < kLogRing && (i + 1) * 4u <= size; ++i) g_k.log[i] = map_in(le_get32(p + 4 * i));
        mem_free(h);
        g_k.log_filled = kLogRing;
      }
      g_k.resume_property = nd_get_attr(nd_make_id(g_running_file, 1), 0x2000308) ? 1 : 0;
      // A restored walk stands still until EM_RESUME.
      g_k.paused = 1;
      g_k.stop_marker = 0;
      g_k.req_kind = 0;
      g_k.req_callback = nullptr;
      return 0;
    }
    case EM_SAVE:
      if (m->state_length != kBlockLength) return EX_ERR_STATE_LENGTH;
      // The log and frames go to their records first; the block then saves the record numbers that
      // lead to them.
      write_log_record();
      ex_frames_store(g_k.frames_record);
      write_block(m->state);
      return 0;
    case EM_FREE:
      // EM_FREE just forgets the record numbers, whereas EM_RESET deletes the records as well.
      g_k.frames_record = g_k.log_record = 0;
      g_k.current = g_k.last_stepped = 0;
      return 0;
    case EM_RESET:
      exrec_delete_record(g_k.frames_record);
      exrec_delete_record(g_k.log_record);
      g_k.frames_record = g_k.log_record = 0;
      return 0;
    case EM_PAUSE:
      g_k.paused = 1;
      return 0;
    case EM_RESUME:
      g_k.paused = 0;
      return 0;
    case EM_EDIT:
      if (m->notice_kind == EX_EDIT_ICONS_DELETED && g_k.current && !nd_is_valid_icon(g_k.current)) {
        // The current icon is gone: the walk goes on at the first survivor
        // noted while its links stood (a next sibling is entered, a parent
        // goes on after its children), else the walk ends.
        const Survivors found = std::exchange(g_survivors, Survivors{});
        bool placed = false;
        // Notes made for another current icon say nothing about this one and are ignored.
        if (found.for_icon == g_k.current)
          for (const auto& [icon, state] : found.chain)
            if (nd_is_valid_icon(icon)) {
              become_current(icon, state);
              placed = true;
              break;
            }
        if (!placed) {
          become_current(0, EXK_ENDED);
          ex_trace("end");
        }
      }
      return 0;
    default:
      return 0;
  }
}

// Makes one move of the walk. 0 means the caller may step again at once; 1 means the walk is
// waiting, stopped, ended or idle.
int ex_kernel_step() {
  if (ex_trigger_pending()) ex_trigger_pass();
  // A pending request takes the whole step, ahead of the current icon.
  if (g_k.req_kind) {
    ex_run_request();
    return 0;
  }
  const uint32_t icon = g_k.current;
  const int type = g_k.type;
  if (!icon) return 1;
  int result = 0;
  switch (g_k.state) {
    case EXK_ENTER:
      step_enter(icon, type);
      break;
    case EXK_EXECUTE:
      // Assumed done before the message is sent, so a handler that has to wait overrides it by
      // setting a wait state. Otherwise the next step finishes the icon.
      g_k.state = EXK_DONE;
      // Containers were already entered in step_enter and get NM_AGAIN; other icons get their
      // NM_ENTER here. An ND_CALC icon gets no message and simply becomes done.
      if (is_container(type))
        send(NM_AGAIN, icon);
      else if (type != ND_CALC)
        send(NM_ENTER, icon);
      break;
    case EXK_DONE:
      ex_icon_word_set(icon, EXW_DONE, EXW_DONE);
      ex_fire_trigger_now(2, icon);
      // The pause leaves the state at EXK_PAUSED_AFTER and the icon is not advanced past until
      // ex_end_pause.
      if (nd_get_attr(icon, 4) && ex_pause_after(icon)) return 1;
      g_k.state = EXK_ADVANCE;
      if (step_advance(icon, type)) return 1;
      break;
    case EXK_ADVANCE:
      if (step_advance(icon, type)) return 1;
      break;
    case EXK_WAIT:
      // A waiting decision is asked again in every step, while other waiting icons just idle.
      if (type == ND_DECISION) {
        send(NM_AGAIN, icon);
        break;
      }
      return idle_state();
    case EXK_WAIT_INPUT:
    case EXK_WAIT_SYNC:
    case EXK_WAIT_SOUND:
      return 1;
    default:
      return idle_state();
  }
  // A request posted by a handler during this step is carried out now and not one step later.
  if (g_k.req_kind) ex_run_request();
  return result;
}

// Tells whether another step would move the walk: not paused, a window present, and a request or a
// state that needs no outside event.
int ex_kernel_busy() {
  if (g_k.paused || !ex_window_exists()) return 0;
  if (g_k.req_kind) return 1;
  return g_k.state == EXK_ENTER || g_k.state == EXK_DONE || g_k.state == EXK_EXECUTE ||
         g_k.state == EXK_ADVANCE;
}
int ex_kernel_waiting() {
  return g_k.state == EXK_WAIT || g_k.state == EXK_WAIT_INPUT || g_k.state == EXK_WAIT_SYNC ||
         g_k.state == EXK_WAIT_SOUND;
}
int ex_kernel_ended() {
  return g_k.state == EXK_ENDED;
}
int ex_is_current_waiting(uint32_t icon) {
  return icon && icon == g_k.current && g_k.state == EXK_WAIT;
}
int ex_is_paused() {
  // An engine that has not started counts as paused; ex_kernel_paused_flag gives the bare flag.
  return !ex_engine_started() || g_k.paused ? 1 : 0;
}
int ex_kernel_paused_flag() {
  return g_k.paused;
}
uint32_t ex_current_icon() {
  return g_k.current;
}
int32_t ex_kernel_state() {
  return g_k.state;
}
void ex_set_current(uint32_t icon, int32_t state) {
  become_current(icon, state);
}
void ex_set_kernel_state(int32_t state) {
  g_k.state = state;
}
uint32_t ex_last_stepped_icon() {
  return g_k.last_stepped;
}
uint32_t ex_current_interaction() {
  return g_k.interaction;
}
uint32_t ex_current_decision() {
  return g_k.decision;
}
uint32_t ex_current_framework() {
  return g_k.framework;
}
void ex_remember_container(uint32_t icon) {
  if (icon) remember_container(icon, nd_icon_type(icon));
}
void ex_set_last_stepped(uint32_t icon) {
  g_k.last_stepped = icon;
}
ExKernelContext ex_kernel_context() {
  ExKernelContext c;
  c.current = g_k.current;
  c.type = g_k.type;
  c.state = g_k.state;
  c.depth = g_k.call_depth;
  c.decision = g_k.decision;
  c.interaction = g_k.interaction;
  c.framework = g_k.framework;
  return c;
}
void ex_set_kernel_context(const ExKernelContext& c) {
  // current is set here without become_current, so the survivor notes have to be dropped by hand.
  // last_stepped keeps its value.
  g_survivors.for_icon = 0;
  g_k.current = c.current;
  g_k.type = c.type;
  g_k.state = c.state;
  g_k.call_depth = c.depth;
  g_k.decision = c.decision;
  g_k.interaction = c.interaction;
  g_k.framework = c.framework;
}
int16_t ex_call_depth() {
  return g_k.call_depth;
}
void ex_set_call_depth(int16_t depth) {
  g_k.call_depth = depth;
}
uint16_t ex_frames_record() {
  return g_k.frames_record;
}
uint32_t ex_nav_from() {
  return g_k.nav_from;
}
uint32_t ex_nav_to() {
  return g_k.nav_to;
}
int32_t ex_navigating() {
  return g_k.navigating;
}
void ex_set_nav_variables(uint32_t from, uint32_t to, int32_t navigating) {
  g_k.nav_from = from;
  g_k.nav_to = to;
  g_k.navigating = navigating;
}
int ex_resume_property() {
  return g_k.resume_property;
}
int ex_track_all_property() {
  return g_k.track_all;
}
int ex_resume_flag() {
  return g_k.resume_flag;
}
void ex_set_resume_flag(int on) {
  g_k.resume_flag = on ? 1 : 0;
}

namespace {
// Does nothing; its address serves as the non-null answer of ex_post_request.
void request_taken(int32_t, intptr_t) {}
}  // namespace

ExRequestProc ex_post_request(int32_t kind, int32_t argument, ExRequestProc callback, intptr_t data) {
  // There is one slot. While it is taken a new request is refused with null, and the one waiting
  // stays as it is.
  if (g_k.req_kind) return nullptr;
  g_k.req_kind = kind;
  g_k.req_argument = argument;
  g_k.req_callback = callback;
  g_k.req_data = data;
  // The answer tells the caller the request was taken: its callback, or a
  // non-null stand-in for requests without one.
  return callback ? callback : request_taken;
}

int ex_request_pending() {
  return g_k.req_kind != 0;
}

void ex_run_request() {
  const int32_t kind = g_k.req_kind, argument = g_k.req_argument;
  const ExRequestProc callback = g_k.req_callback;
  const intptr_t data = g_k.req_data;
  // The slot is emptied before the request is carried out, so a callback or jump can post the next
  // one.
  g_k.req_kind = 0;
  g_k.req_callback = nullptr;
  g_k.req_data = 0;
  switch (kind) {
    case EXK_REQ_JUMP: {
      const uint32_t icon = map_in(static_cast<uint32_t>(argument));
      // The target icon's own attribute decides: the value 3 makes the request a call, other
      // values a plain jump.
      if (nd_get_attr(icon, 0x1000430) == 3)
        ex_call_icon(icon, 0);
      else
        ex_jump_to_icon(icon, 3);
      break;
    }
    case EXK_REQ_QUIT:
      ex_quit(0, 0);
      break;
    case EXK_REQ_RESTART:
      ex_restart(0);
      break;
    case EXK_REQ_CALLBACK:
      if (callback) callback(argument, data);
      break;
    default:
      break;
  }
}

int ex_node_message(NodeMessage* message) {
  // With no icon the type is 0. A type without a handler answers 0.
  const int type = message->icon ? nd_icon_type(message->icon) : 0;
  const NodeHandler handler = ex_node_handler(type);
  return handler ? handler(message) : 0;
}

void ex_enter_child(uint32_t container, uint32_t child, uint32_t flags) {
  if (flags & 1) ex_erase_displays(container, 1);
  NodeMessage m;
  m.code = NM_CHILD;
  m.icon = container;
  m.child = child;
  // The message numbers the flags the other way round: 4 becomes 1, 2 stays 2 and 1 becomes 4.
  // Flags 6 arrive as 3.
  m.flags = ((flags & 4) ? 1u : 0u) | ((flags & 2) ? 2u : 0u) | ((flags & 1) ? 4u : 0u);
  ex_node_message(&m);
  // Read before become_current overwrites it.
  const uint32_t previous = g_k.last_stepped;
  become_current(child, EXK_ENTER);
  // Entering something inside the previous icon does not count as leaving it, so its trigger is
  // held back.
  if (previous && !nd_is_within(child, previous) && has_icon_trigger(previous))
    ex_fire_trigger_now(16, previous);
}

namespace {
// Changes the state only from the expected one, so ending a wait that is no longer in force
// answers 0 and does no harm to a newer state.
int swap_state(int32_t from, int32_t to) {
  if (g_k.state != from) return 0;
  g_k.state = to;
  return 1;
}
}  // namespace

int ex_set_wait_input() {
  return swap_state(EXK_EXECUTE, EXK_WAIT_INPUT) || (g_k.state = EXK_WAIT_INPUT, 1);
}
int ex_end_wait_input() {
  return swap_state(EXK_WAIT_INPUT, EXK_EXECUTE);
}
int ex_set_wait_sync() {
  g_k.state = EXK_WAIT_SYNC;
  return 1;
}
int ex_end_wait_sync() {
  return swap_state(EXK_WAIT_SYNC, EXK_EXECUTE);
}
int ex_set_wait_sound() {
  g_k.state = EXK_WAIT_SOUND;
  return 1;
}
int ex_end_wait_sound() {
  return swap_state(EXK_WAIT_SOUND, EXK_EXECUTE);
}
void ex_set_stopped() {
  g_k.state = EXK_STOPPED;
}

int ex_wait_done(uint32_t icon) {
  // An icon that is not the one waiting here may still be waiting in a calling frame, which
  // ex_frame_wait_done looks after.
  if (icon && icon == g_k.current && g_k.state == EXK_WAIT) {
    g_k.state = EXK_DONE;
    return 1;
  }
  return ex_frame_wait_done(icon);
}

int ex_resume_after_sound(uint32_t icon) {
  // The icon must still be current and waiting; a late notice for a sound the walk has moved on
  // from is ignored.
  if (!icon || icon != g_k.current || g_k.state != EXK_WAIT_SOUND) return 0;
  g_k.state = EXK_EXECUTE;
  ex_run_attached_calc(icon);
  return 1;
}

// Holds the walk after an icon and answers 1, or answers 0 when the icon does not qualify and the
// walk may advance.
int ex_pause_after(uint32_t icon) {
  if (nd_id_number(icon) == 1) return 0;
  const int type = nd_icon_type(icon);
  bool qualifies = false;
  // An interaction whose responses are all perpetual does not hold the walk; one without responses
  // does.
  if (type == ND_INTERACTION)
    qualifies = !nd_first_child(icon) || !ex_all_responses_perpetual(icon);
  else
    qualifies = nd_is_decision_path(icon);
  if (!qualifies) return 0;
  const uint32_t previous = g_k.last_stepped;
  g_k.state = EXK_PAUSED_AFTER;
  become_current(icon, EXK_PAUSED_AFTER);
  // The triggers fire when the pause moves the walk out of the previously stepped icon, first for
  // that one and then for this one.
  if (!(previous && nd_is_within(icon, previous))) {
    if (has_icon_trigger(previous)) ex_fire_trigger_now(16, previous);
    if (has_icon_trigger(icon)) ex_fire_trigger_now(16, icon);
  }
  // Object 4 is the continue control that ex_end_pause looks for. An interaction without this
  // attribute pauses without it.
  if (!(type == ND_INTERACTION && !nd_get_attr(icon, 0x2080780))) ex_show_button(icon, 4);
  return 1;
}

int ex_end_pause(int force) {
  if (g_k.state != EXK_PAUSED_AFTER) return 0;
  // While object 4 is still shown, an unforced call does not end the pause.
  if (!force && ex_object_shown(g_k.current, 4)) return 0;
  ex_erase_object(g_k.current, 4);
  // Goes to EXK_ADVANCE and not EXK_DONE, since the done step would pause at the same icon again.
  g_k.state = EXK_ADVANCE;
  return 1;
}

namespace {
ExStopDecision g_stop_decision = nullptr;
ExStepHooks g_step_hooks;
}  // namespace

ExStopDecision ex_set_stop_decision(ExStopDecision decision) {
  const ExStopDecision old = g_stop_decision;
  g_stop_decision = decision;
  // The previous decision is handed back so that the caller can reinstate it later.
  return old;
}

ExStepHooks ex_set_step_hooks(const ExStepHooks& hooks) {
  const ExStepHooks old = g_step_hooks;
  g_step_hooks = hooks;
  return old;
}

int ex_step_mode() {
  // Without a hook the mode is 0.
  return g_step_hooks.mode ? g_step_hooks.mode() : 0;
}

void ex_step_icon_done(int mode, int type, uint32_t icon) {
  if (g_step_hooks.icon_done) g_step_hooks.icon_done(mode, type, icon);
}

int ex_check_stop() {
  // Starts fresh, so a stop put off by an earlier drag has to prove itself due again.
  g_k.stop_pending = 0;
  const uint32_t last = g_k.last_stepped;
  const int32_t flag = mark_icon_at(1);
  // The flag holds the icon's id (negated when it stands after the icon).
  const uint32_t flagged = nd_id_number(static_cast<uint32_t>(flag < 0 ? -flag : flag));
  // The sign picks the moment: a flag for icon 12 stops on entering it when positive, and once it
  // is done when negative.
  const bool at_flag = flag != 0 && last && flagged == nd_id_number(last) &&
                       ((flag > 0 && g_k.state == EXK_ENTER) || (flag < 0 && g_k.state == EXK_DONE));
  if ((g_stop_decision && g_stop_decision(last, g_k.state)) || at_flag) {
    // Stopping in the middle of a drag would cut it off, so the stop is just noted; 1 is returned
    // either way.
    if (ex_drag_in_progress())
      g_k.stop_pending = 1;
    else
      ex_set_running(0);
    return 1;
  }
  // The walk has moved on, so the marked icon may stop the run again when it is next reached.
  if (last != g_k.stop_marker) g_k.stop_marker = 0;
  const int type = last ? nd_icon_type(last) : 0;
  // An icon with nothing of its own stops the run for the author to fill it,
  // unless its content is a library icon's (edited in the library, drawn
  // from there), or this is the runtime, which has no editors: there it
  // would stop the piece for good.
  if ((g_k.state == EXK_EXECUTE || (type == ND_CALC && g_k.state == EXK_ENTER)) && last &&
      last != g_k.stop_marker && !nd_library_link(last) && !open_presentation_only() &&
      sim_icon_is_empty(last)) {
    if (ex_drag_in_progress()) {
      g_k.stop_pending = 1;
    } else {
      wind_open_icon_editor(last);
      // A calculation icon also ends the running state; other icons just get their editor opened.
      if (type == ND_CALC) ex_set_running(0);
      g_k.stop_marker = last;
    }
    return 1;
  }
  return 0;
}

// Enters the last stepped icon again from the start. Form 1 is narrower: the icon must be the
// calculation that ex_check_stop halted at.
int ex_resume_at_icon(uint32_t icon, int form) {
  if (!icon || icon != g_k.last_stepped || !nd_is_valid_icon(icon)) return 0;
  if (form == 1 && (icon != g_k.stop_marker || nd_icon_type(icon) != ND_CALC)) return 0;
  become_current(icon, EXK_ENTER);
  ex_set_running(1);
  return 1;
}

int ex_stop_pending() {
  return g_k.stop_pending;
}

// Keys reach the current icon's handler just in EXK_WAIT; the answer is the handler's own, and 0
// in other states.
int ex_offer_key(uint32_t key) {
  if (g_k.state != EXK_WAIT) return 0;
  NodeMessage m;
  m.code = NM_KEY;
  m.icon = g_k.current;
  m.key = key;
  return ex_node_message(&m);
}
int ex_offer_key_stopped(uint32_t key) {
  if (g_k.state != EXK_STOPPED) return 0;
  NodeMessage m;
  m.code = NM_KEY;
  m.icon = g_k.current;
  m.key = key;
  ex_node_message(&m);
  // In the stopped state the key counts as used whatever the handler answered.
  return 1;
}
int ex_offer_click(const void* description) {
  if (g_k.state != EXK_WAIT) return 0;
  NodeMessage m;
  m.code = NM_CLICK;
  m.icon = g_k.current;
  m.click = description;
  return ex_node_message(&m);
}

void ex_set_icon_log_depth(int32_t depth) {
  // Held to 0 to 100, so the depth fits the ring of 101 slots.
  depth = depth < 0 ? 0 : depth > 100 ? 100 : depth;
  // Switching off clears the ring and deletes its record.
  if (depth == 0) {
    std::memset(g_k.log, 0, sizeof g_k.log);
    g_k.log_next = g_k.log_filled = 0;
    if (g_k.log_record) {
      exrec_delete_record(g_k.log_record);
      g_k.log_record = 0;
    }
  } else if (g_k.log_depth == 0) {
    std::memset(g_k.log, 0, sizeof g_k.log);
    // Switching on starts with the last stepped icon, so entry 0 exists at once. A change from one
    // non-zero depth to another keeps the entries.
    g_k.log[0] = g_k.last_stepped;
    g_k.log_next = 1;
    g_k.log_filled = 1;
    if (!g_k.log_record) g_k.log_record = exrec_new_record();
  }
  g_k.log_depth = depth;
  ex_notify_trigger(17, 31115);
  ex_notify_trigger(17, 31133);
}
int32_t ex_icon_log_depth() {
  return g_k.log_depth;
}
int32_t ex_icon_log_count() {
  // The newest entry is not counted. With 5 entries written, a depth of 10 gives 4 and a depth of
  // 3 gives 3.
  const int32_t last = g_k.log_filled - 1;
  return last < 0 ? 0 : last < g_k.log_depth ? last : g_k.log_depth;
}
uint32_t ex_icon_log(int32_t n) {
  if (n < 0 || n > g_k.log_depth || n >= g_k.log_filled) return 0;
  // Entry 0 is the newest. With log_next at 0 the sum is -1, and adding the ring size before the
  // second remainder gives slot 100 instead of a negative index.
  return g_k.log[((g_k.log_next - 1 - n) % kLogRing + kLogRing) % kLogRing];
}

// ---- Key queue ----

int exk_key_queue_init() {
  // Calling it again keeps the memory and just empties the queue.
  if (!g_keys) g_keys = mem_alloc(EXK_KEY_QUEUE_SIZE * sizeof(ExKeyEvent), MEM_MOVABLE_ZERO);
  g_key_count = 0;
  return g_keys ? 1 : 0;
}
void exk_key_queue_free() {
  if (g_keys) mem_free(g_keys);
  g_keys = nullptr;
  g_key_count = 0;
}
int exk_key_count() {
  return g_key_count;
}
int exk_queue_key_event(const ExKeyEvent* event) {
  // A full queue refuses the new event and keeps the older ones.
  if (!g_keys || g_key_count >= EXK_KEY_QUEUE_SIZE) return 0;
  auto* q = static_cast<ExKeyEvent*>(mem_deref(g_keys));
  q[g_key_count++] = *event;
  return 1;
}
int exk_take_key_event(ExKeyEvent* event) {
  if (!g_keys || g_key_count == 0) return 0;
  auto* q = static_cast<ExKeyEvent*>(mem_deref(g_keys));
  *event = q[0];
  // The oldest event sits at index 0, so the rest move down by one; memmove is needed because the
  // ranges overlap.
  std::memmove(q, q + 1, static_cast<size_t>(g_key_count - 1) * sizeof(ExKeyEvent));
  --g_key_count;
  // Modifier keys and other event kinds leave the remembered flags alone.
  if (event->kind == 1 && !key_is_modifier(static_cast<uint32_t>(event->flags))) {
    g_key_flags_previous = g_key_flags_current;
    g_key_flags_current = static_cast<uint32_t>(event->flags);
  }
  return 1;
}
int exk_unget_key_event(const ExKeyEvent* event) {
  if (!g_keys || g_key_count >= EXK_KEY_QUEUE_SIZE) return 0;
  auto* q = static_cast<ExKeyEvent*>(mem_deref(g_keys));
  // The event goes back to the front, so it is the next one taken.
  std::memmove(q + 1, q, static_cast<size_t>(g_key_count) * sizeof(ExKeyEvent));
  q[0] = *event;
  ++g_key_count;
  // Undoes what taking this key-down did to the current flags. The previous flags are not
  // restored, so this works for one event back.
  if (event->kind == 1 && !key_is_modifier(static_cast<uint32_t>(event->flags)))
    g_key_flags_current = g_key_flags_previous;
  return 1;
}
int exk_post_key_event(const ExKeyEvent* event) {
  // The filter gets a copy, so changes it makes reach the queue but not the caller's event.
  ExKeyEvent e = *event;
  return ex_key_filter(&e) ? exk_queue_key_event(&e) : 0;
}
// Queues a whole keystroke in order: kind 1, a kind 2 event when the key has a character, then
// kind 0. The answer depends on the first one alone; a queue that fills up midway loses the rest.
int exk_queue_key(uint32_t key_flags) {
  ExKeyEvent down;
  down.kind = 1;
  down.flags = static_cast<int32_t>(key_flags);
  if (!exk_queue_key_event(&down)) return 0;
  // From 0x20000 up no character is looked up, and the keystroke consists of the down and end
  // events.
  if (key_flags < 0x20000u) {
    if (const uint16_t ch = key_character(key_flags)) {
      ExKeyEvent c;
      c.kind = 2;
      c.flags = ch;
      exk_queue_key_event(&c);
    }
  }
  ExKeyEvent end;
  end.kind = 0;
  end.flags = static_cast<int32_t>(key_flags);
  exk_queue_key_event(&end);
  return 1;
}
