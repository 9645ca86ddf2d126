// The engine's module table and the EngineMessage protocol: start-up, the
// idle step and tick, restart, pause and resume, stop, quit, edit and
// window notices, and the once-per-session problem messages.
#include "engine/xv.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "display/fx.h"
#include "display/pigdisp.h"
#include "display/screen_w.h"
#include "display/sim.h"
#include "engine/exasset.h"
#include "engine/exbutton.h"
#include "engine/exclock.h"
#include "engine/excontxt.h"
#include "engine/excurs.h"
#include "engine/exdata.h"
#include "engine/exdisp.h"
#include "engine/exentry.h"
#include "engine/exerase.h"
#include "engine/exeval.h"
#include "engine/exhylk.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/exmedtab.h"
#include "engine/exmenu.h"
#include "engine/exmovie.h"
#include "engine/exobj.h"
#include "engine/experm.h"
#include "engine/exqueue.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/exseq.h"
#include "engine/extask.h"
#include "engine/extrig.h"
#include "engine/exvar.h"
#include "engine/exwind.h"
#include "engine/exwmsg.h"
#include "engine/jmpcrs.h"
#include "engine/pending.h"
#include "engine/pending_vars.h"
#include "expr/sfmath.h"
#include "fileops/pending.h"
#include "frame/cache.h"
#include "frame/le.h"
#include "frame/main_w.h"
#include "frame/message.h"
#include "frame/syserror.h"
#include "frame/task.h"
#include "host/cmi.h"
#include "host/netprof.h"
#include "host/pending.h"
#include "host/voknotify.h"
#include "media/vdoicon.h"
#include "shell/debug.h"
#include "shell/pending.h"
#include "shell/ssb.h"
#include "shell/tbar.h"
#include "store/ans.h"
#include "store/iconprop.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/node.h"
#include "store/pending.h"
#include "store/record.h"
#include "store/rmlru.h"
#include "store/utils.h"

namespace {

// The index is the slot number, so entry 0 stays null and slots count from 1. ex_send_all walks
// the table upwards, so the order here is also the order in which modules start, reset and free;
// moving an entry changes both its number and its turn.
EngineModuleHandler g_modules[EX_MODULE_COUNT + 1] = {
    nullptr,
    ex_kernel_module,        // 1 kernel
    ex_perm_module,          // 2 permanent session data
    ex_task_module,          // 3 engine tasks
    ex_trigger_module,       // 4 trigger store
    ex_responses_module,     // 5 responses
    ex_judge_module,         // 6 judging
    ex_data_module,          // 7 per-icon run-time words
    ex_brdata_module,        // 8 container run-time records
    ex_var_module,           // 9 variables
    ex_seq_module,           // 10 display sequence stamps
    ex_hotkey_module,        // 11 hot keys
    ex_sprite_module_proc,   // 12 sprite assets
    exwind_manager,          // 13 presentation-window manager
    exmenu_manager,          // 14 menus of the running piece
    video_module,            // 15 video
    ex_sound_module_proc,    // 16 sounds
    ex_score_module,         // 17 score counters
    ex_cursor_module,        // 18 cursors
    ex_clock_module,         // 19 clock
    ex_queue_module,         // 20 navigation action queue
    ex_history_module,       // 21 history
    exhylk_manager,          // 22 navigation
    ex_misc_module,          // 23 engine flags
    ex_presentation_module,  // 24 presentation window
};

// ex_set_started is the one place that can turn this on; ex_stop turns it off. Until it is on,
// ticks, pause and resume, and the edit hooks do nothing.
bool g_started = false;
bool g_problem_shown = false;
bool g_display_failure_shown = false;
bool g_saving = false;
// True while a pass runs and after one that found nothing to do. ex_wake posts its message just in
// that state.
bool g_sleeping = false;
int g_last_peeked = -1;
ExTraceProc g_trace = nullptr;
void* g_trace_user = nullptr;

const char* code_name(uint32_t code) {
  switch (code) {
    case EM_STARTUP:
      return "startup";
    case EM_INIT:
      return "init";
    case EM_RESTORE:
      return "restore";
    case EM_SAVE:
      return "save";
    case EM_FREE:
      return "free";
    case EM_RESET:
      return "reset";
    case EM_PAUSE:
      return "pause";
    case EM_RESUME:
      return "resume";
    case EM_EDIT:
      return "edit";
    default:
      return nullptr;
  }
}

// The zeroed scratch block lives until this call returns, so a handler must not keep the pointer.
// It is cleared once for the whole walk: what one module writes there is still there for the next.
void send_code(uint32_t code, int16_t fresh = 0) {
  EngineMessage m;
  m.code = code;
  m.fresh = fresh;
  uint8_t scratch[400] = {};
  m.state = scratch;
  ex_send_all(&m);
}

// Undoes the packing of ex_request_quit: 19 gives code 3 with restart, 3 gives code 3 without.
void quit_callback(int32_t value, intptr_t data) {
  (void)data;
  ex_quit(value & ~16, (value & 16) != 0);
}

}  // namespace

// An empty slot and a number outside 1 to EX_MODULE_COUNT get the same error, so callers need no
// check of their own.
int ex_send_module(int slot, EngineMessage* message) {
  if (slot < 1 || slot > EX_MODULE_COUNT || !g_modules[slot]) return EX_ERR_NO_MODULE;
  return g_modules[slot](message);
}

void ex_send_all(EngineMessage* message) {
  if (const char* name = code_name(message->code))
    ex_trace("message %s", name);
  else
    ex_trace("message %u", message->code);
  for (int slot = 1; slot <= EX_MODULE_COUNT; ++slot) {
    // Each module sees the message as the sender built it.
    EngineMessage copy = *message;
    // The handler's answer is dropped, so no module can stop the walk. The copy is shallow:
    // changed fields are lost, but memory reached through a pointer such as state is shared by all
    // slots.
    ex_send_module(slot, &copy);
  }
}

// Returns the handler that was there so that it can be put back. A null handler empties the slot;
// a null answer means either that the slot was empty or that the number was out of range.
EngineModuleHandler ex_set_module_handler(int slot, EngineModuleHandler handler) {
  if (slot < 1 || slot > EX_MODULE_COUNT) return nullptr;
  EngineModuleHandler old = g_modules[slot];
  g_modules[slot] = handler;
  return old;
}

// A failed key queue ends start-up before any module has heard of it. Success does not mark the
// engine as started: that flag is set separately.
int ex_engine_startup() {
  if (!exk_key_queue_init()) return 0;
  sf_random_seed(win::GetTickCount());
  exrec_set_path(nullptr);
  send_code(EM_STARTUP);
  return 1;
}

void ex_install_hooks() {
  ex_install_trigger_hooks();
  ex_media_table_init();
  ex_set_object_kind_handler(1, ex_icon_display_message);
  ex_set_object_kind_handler(6, ex_drawing_group_message);
  ex_set_object_kind_handler(EX_SPRITE_KIND, ex_sprite_proc);
  ex_sprite_install_hooks();
  // Clocks come back with the display list of a resumed piece.
  ex_set_object_kind_handler(EX_CLOCK_KIND, ex_clock_message);
  // So do movies, which reopen their files before any movie was shown.
  ex_movie_install();
  // Transitions read their duration and smoothness from the icon's
  // expressions and let the sound run between their steps.
  fx_hooks().eval_real = ex_eval_icon_number;
  fx_hooks().poll_sound = ex_poll_sound;
  nd_file_hooks().icon_leaving = ex_kernel_icon_leaving;
  ans_hooks().place_button = [](IconId icon) { ex_default_response_area(icon, 1); };
  iprop_list_hooks().entry_field_default = [](IconId icon, uint32_t* size) {
    return ex_entry_default_record(icon, size);
  };
  // A null rect just asks whether the icon's object 0 is shown. On false the caller's rect is left
  // untouched.
  iprop_hooks().object_rect = [](IconId icon, NdRect* rect) {
    win::RECT r{};
    if (!ex_object_shown(icon, 0) || !ex_object_rect(icon, 0, &r)) return false;
    if (rect) *rect = NdRect{r.left, r.top, r.right, r.bottom};
    return true;
  };
  ans_hooks().engine_notice = [](int kind, IconId icon) {
    if (!ex_engine_started()) return 0;
    uint8_t record[16];
    ex_edit_record_icon(record, icon, 0);
    ex_broadcast_edit(static_cast<uint32_t>(kind), record);
    return 0;
  };
  // The current piece's variables made, deleted and given values while the
  // author edits: the owner at byte 2 of the notice, the number at byte 10.
  ut_engine_hooks().notice = [](int kind, uint32_t file, int number) {
    if (!ex_engine_started()) return;
    uint8_t record[16] = {};
    // This layout differs from that of ex_edit_record_icon, which puts its icon at byte 1; a
    // receiver must know the kind before it reads the record. The number is cut to 16 bits.
    le_put32(record + 2, file);
    le_put16(record + 10, static_cast<uint16_t>(number));
    ex_broadcast_edit(static_cast<uint32_t>(kind), record);
  };
  // With take set, the value belongs to this hook, so it has to be freed even when no engine is
  // there to receive it. Without take the caller keeps it.
  ut_engine_hooks().set_value = [](uint32_t file, int number, ExprValue* value, int take) {
    if (!ex_engine_started()) {
      if (take) ev_free_value(value);
      return;
    }
    if (take) {
      ex_take_variable(file, number, 0, value);
    } else {
      ex_set_variable(file, number, 0, value);
    }
  };
}

// The hooks go in first, so they are already in place when the startup message reaches the
// modules.
int xv_init() {
  trace_hooks().records_file_open = exrec_is_open;
  ex_install_hooks();
  return ex_engine_startup();
}

// A moved window takes its own path because triggers must be notified as well as modules.
void xv_broadcast(int engine_message) {
  if (engine_message == EM_WINDOW_MOVED) {
    ex_window_moved();
    return;
  }
  send_code(static_cast<uint32_t>(engine_message));
}

// The message is looked at but left in the queue. For the sequence timer, timer, mouse, timer the
// answers are 1, 0, 1, 1: just a timer directly after a timer is passed over, and an empty queue
// resets the memory.
int ex_message_waiting() {
  win::MSG msg;
  if (!win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_NOREMOVE)) {
    g_last_peeked = -1;
    return 0;
  }
  const int code = static_cast<int>(msg.message);
  // A stream of timer messages does not starve the engine.
  const bool repeat_timer = code == static_cast<int>(win::WM_TIMER) && g_last_peeked == code;
  g_last_peeked = code;
  return repeat_timer ? 0 : 1;
}

// Returns 1 when the caller may wait for the next message, 0 when another pass is needed. The flag
// is set at the start so that an ex_wake made during the pass still posts its message.
int ex_idle_pass(uint32_t limit) {
  g_sleeping = true;
  const bool window = ex_window_exists() != 0;
  if (!ex_is_paused() && window)
    ex_tick();
  else
    vok_notify_idle();
  bool tasks = task_run_due(limit) != 0;
  // Read after the tick and the tasks have run, since either may have given the kernel new work.
  bool idle = ex_is_paused() || !window || !ex_kernel_busy();
  if (idle || ex_stop_pending()) ex_update_pending_buttons();
  if (idle) {
    ex_flush_pending_update();
    // Tested after the flush, so events queued by then still get another pass.
    if (eevt_events_queued()) idle = false;
  }
  const bool keys = exk_key_count() > 0 && !ex_is_paused() && window;
  bool clients = vok_idle_clients() != 0;
  // When just timed work is left, a timer replaces spinning. A task due in 200 ms and a client due
  // in 50 give a 50 ms timer. With a delay of 0, or if the timer cannot be set, tasks and clients
  // stay true and the loop keeps turning.
  if (idle && !keys && (tasks || clients)) {
    uint32_t delay = tasks ? task_next_due(1) : 0xFFFFFFFFu;
    if (clients && delay != 0) {
      const uint32_t next = vok_notify_next_idle();
      if (next < delay) delay = next;
    }
    if (delay != 0 && g_main_window && win::SetTimer(g_main_window, 2, delay, nullptr)) {
      tasks = false;
      clients = false;
    }
  }
  const int result = idle && !keys && !tasks && !clients && !ex_trigger_pending() ? 1 : 0;
  g_sleeping = result != 0;
  return result;
}

// Runs passes until one reports nothing to do (answer 1) or a message arrives (answer 0). A
// message already waiting means no pass at all, but the tool bar and debug panel are refreshed
// either way.
int ex_idle_step(uint32_t limit) {
  int slept = 0;
  if (!ex_message_waiting()) {
    for (;;) {
      if (ex_idle_pass(limit)) {
        slept = 1;
        break;
      }
      ex_time_out_after_message();
      if (ex_message_waiting()) break;
    }
  }
  tbar_refresh_if_stale();
  dbg_refresh_panel();
  return slept;
}

void ex_run_idle(uint32_t limit) {
  ex_idle_step(limit);
}

// Queued events come first, then keys, then the stop check, then one kernel step. The key loop
// ends as soon as a key makes the kernel busy, leaving later keys queued. The answer is 0 while
// there is more to do, including keys left over after a finished step.
int ex_tick() {
  if (!g_started) return 1;
  eevt_dispatch_queued();
  // Keys are handled before the kernel moves on.
  while (ex_key_step() && !ex_kernel_busy()) {
  }
  if (ex_check_stop()) return 1;
  if (ex_kernel_step()) return exk_key_count() == 0 ? 1 : 0;
  return 0;
}

void ex_wake() {
  if (!g_sleeping) return;
  // Posts the same timer number that ex_idle_pass sets, so an early wake looks like the timer
  // running out. Clearing the flag keeps repeated calls from filling the queue.
  if (g_main_window) win::PostMessageA(g_main_window, win::WM_TIMER, 2, 0);
  g_sleeping = false;
}

// A start of 0 makes no jump. 5 jumps to icon 5 of the running file; -5 jumps to the same icon but
// moves the kernel from EXK_ENTER on to EXK_ADVANCE.
int ex_restart(int32_t start) {
  ex_flush_display();
  g_problem_shown = false;
  g_display_failure_shown = false;
  // A first start has nothing to reset, so it gets just the init message, marked fresh.
  if (g_started) send_code(EM_RESET);
  send_code(EM_INIT, g_started ? 0 : 1);
  // A piece that asked for the old scroll bars asks again after a restart.
  ssb_set_old_style(0);
  ex_invalidate_stage();
  netprof_clear();
  if (start != 0) {
    const uint32_t icon = nd_make_id(ex_running_file(), static_cast<uint32_t>(start < 0 ? -start : start));
    ex_jump_to_icon(icon, 1);
    if (start < 0 && ex_kernel_state() == EXK_ENTER) ex_set_kernel_state(EXK_ADVANCE);
  }
  return 0;
}

// Starts the engine if need be, then leaves it paused at the given place. 0 means that it could
// not be started.
int ex_reset_to(int32_t start) {
  if (!g_started) ex_run_command();
  if (!g_started) return 0;
  ex_restart(start);
  ex_set_running(0);
  return 1;
}

int ex_set_running(int run) {
  if (!g_started) return 0;
  const bool paused = ex_kernel_paused_flag() != 0;
  // Already in the wanted state: the modules hear of pause and resume just when the state changes.
  // The answer of this function is 0 in every case.
  if (paused == (run == 0)) return 0;
  send_code(run ? EM_RESUME : EM_PAUSE);
  return 0;
}

int ex_running_state() {
  return g_started && !ex_kernel_paused_flag() ? 1 : 0;
}

// The record must have room for 16 bytes. The icon is stored unaligned and low byte first:
// 0x00010005 fills bytes 1 to 4 with 05 00 01 00.
void ex_edit_record_icon(uint8_t* record, uint32_t icon, uint8_t flags) {
  std::memset(record, 0, 16);
  record[0] = flags;
  le_put32(record + 1, icon);
}

// Just the set's handle is stored, at bytes 12 to 15, so the set must stay alive until the
// broadcast returns.
void ex_edit_record_set(uint8_t* record, KeySet icons) {
  std::memset(record, 0, 16);
  le_put32(record + 12, icons.v);
}

uint32_t ex_edit_notice_icon(const uint8_t* record) {
  return record ? le_get32(record + 1) : 0;
}

KeySet ex_edit_notice_set(const uint8_t* record) {
  return record ? KeySet(le_get32(record + 12)) : KeySet{};
}

void ex_broadcast_edit(uint32_t kind, const uint8_t* record16) {
  EngineMessage m;
  m.code = EM_EDIT;
  m.notice_kind = kind;
  // The record must be at least as long as the notice field. With null, the notice stays as the
  // message was constructed.
  if (record16) std::memcpy(m.notice, record16, sizeof m.notice);
  ex_send_all(&m);
}

void ex_window_moved() {
  send_code(EM_WINDOW_MOVED);
  ex_notify_trigger(1, 8209);
  ex_notify_trigger(1, 8307);
}

// A second call sends no second EM_FREE. The records file is closed after the modules have handled
// the message, so it is still open while they free their state.
void ex_stop() {
  if (g_started) {
    send_code(EM_FREE);
    g_started = false;
  }
  exrec_close();
  g_problem_shown = false;
  g_display_failure_shown = false;
}

void ex_request_quit(int code, int restart) {
  // The quit is posted instead of run here, so the caller returns first. The restart wish travels
  // as the value 16 added to the code, so codes must leave that bit free: code 3 with restart is
  // posted as 19.
  ex_post_request(EXK_REQ_CALLBACK, code + (restart ? 16 : 0), quit_callback, 0);
  netprof_report();
}

void ex_quit(int code, int restart) {
  ex_flush_display();
  ex_trace("quit %d", code);
  if (code == 0) {
    // Code 0 first offers to return to the piece that jumped here; if that is accepted, the run is
    // not ended and the window stays.
    if (jmp_return(restart)) return;
  } else {
    jmp_end_session(code);
  }
  cmi_end_run(nd_make_id(ex_running_file(), 1));
  if (restart) ex_restart(0);
  sim_close_window(0);
}

// The first call resumes or starts from the records file and passes any error back; a piece that
// comes back paused is set running. Later calls restart from the beginning.
int ex_run_command() {
  if (!g_started) {
    const char* path = exrec_path();
    const int r = ex_resume_or_start(path);
    if (r != 0) {
      ex_report_problem(55, "the records file cannot be opened");
      return r;
    }
    if (ex_kernel_paused_flag()) send_code(EM_RESUME);
    return 0;
  }
  ex_restart(0);
  ex_set_running(1);
  return 0;
}

int ex_report_problem(int message, const char* text) {
  if (g_problem_shown || g_saving) return 0;
  // Set before the message is shown, so a problem raised while it is up does not open another. An
  // answer of 1 asks for a quit; 0 is also what a suppressed message returns.
  g_problem_shown = true;
  const int answer = show_message(message, text ? text : "");
  if (answer == 1) ex_request_quit(0, 0);
  return answer;
}

// Has its own flag and leaves g_problem_shown alone, so a later general problem can still be
// reported. Saving does not silence it.
void ex_report_display_failure(uint32_t icon, int error) {
  if (g_problem_shown || g_display_failure_shown) return;
  g_display_failure_shown = true;
  // Error 15 is split by the record store's last error: 15 with 8 there gives word 1, 15 with
  // anything else gives 2. Errors 4 and 8 also give 1, and the rest keep 3.
  int word = 3;
  if (error == 4 || error == 8 || (error == 15 && rm_last_error() == 8))
    word = 1;
  else if (error == 15)
    word = 2;
  char title[31] = "";
  ttl_get_icon_title(icon, title, sizeof title);
  if (show_message(56, title, word) == 1) ex_request_quit(0, 0);
}

void ex_report_icon_error(uint32_t icon, int error) {
  if (g_problem_shown || g_saving) return;
  // Shares the flag with ex_report_problem, so this message also silences later problems and
  // display failures until the flags are cleared.
  g_problem_shown = true;
  char title[31] = "";
  ttl_get_icon_title(icon, title, sizeof title);
  char text[32];
  std::snprintf(text, sizeof text, "error %d", error);
  show_message(45, title, text);  // one button: Continue
}

// Stops at the first step that frees something, so a caller can retry and call again for more. The
// general cache is cleared last, and its answer becomes the result.
int ex_free_memory() {
  if (pig_display_release_cached()) return 1;
  if (rm_purge_unused() > 0) return 1;
  return cache_clear();
}

int ex_engine_started() {
  return g_started ? 1 : 0;
}
void ex_set_started(int on) {
  g_started = on != 0;
}
void ex_clear_problem_flags() {
  g_problem_shown = false;
  g_display_failure_shown = false;
}
int ex_saving() {
  return g_saving ? 1 : 0;
}
void ex_set_saving(int on) {
  g_saving = on != 0;
}
int ex_problem_shown() {
  return g_problem_shown ? 1 : 0;
}
int ex_sleeping() {
  return g_sleeping ? 1 : 0;
}
int ex_window_exists() {
  return scr_window() ? 1 : 0;
}

// A null proc turns tracing off. The user pointer is handed back unchanged with each line.
void ex_set_trace(ExTraceProc proc, void* user) {
  g_trace = proc;
  g_trace_user = user;
}

void ex_trace(const char* format, ...) {
  if (!g_trace) return;
  // Longer lines are cut to 255 characters. The buffer is on the stack, so a trace procedure that
  // keeps the text must copy it.
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_trace(line, g_trace_user);
}
