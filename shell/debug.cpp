// The authoring debugger: stepping decisions and trace lines.
#include "shell/debug.h"

#include <cstdio>
#include <cstring>

#include "display/sim.h"
#include "engine/exkernel.h"
#include "engine/xv.h"
#include "fileops/open.h"
#include "frame/str.h"
#include "shell/cmddisp.h"
#include "shell/maplay.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "store/ndgroup.h"
#include "store/title.h"
#include "win/user.h"

namespace {
// Answers the engine's question at each icon whether the run stops there, and writes the icon
// trace. The state in g is shared: dbg_step sets the mode and continues the run, and
// dbg_should_stop then moves current, anchor and stop_next as icons are entered and finished.
// dbg_init must come first, since it hands that decision and the step hooks to the engine;
// dbg_shutdown takes them back.
DbgState g;

// Strings of the three-letter type names (7456 + type - 1).
constexpr int kTypeNameStrings = 7456;
constexpr int kTitleLimit = 409;

IconId root_of(IconId icon) {
  return nd_make_id(nd_id_file(icon), 1);
}

void write_trace(IconId icon, int mark) {
  if (!g.trace_on || !icon) return;
  if (g.current && g.current == root_of(g.current)) return;
  char line[512];
  dbg_trace_line(icon, mark, line, sizeof line);
  dlgtrace_write(line);
}

int step_mode() {
  return g.step_mode;
}

void continue_run() {
  if (g.current && ex_window_exists())
    cmd_dispatch(CMD_DEBUG_CONTINUE);
  else
    cmd_dispatch(CMD_DEBUG_RESTART);
}
}  // namespace

const DbgState& dbg_state() {
  return g;
}

int dbg_init() {
  dbg_reset();
  // dbg_reset has just taken the engine's icon as current; start-up wants none, so this must
  // follow it.
  g.current = 0;
  g.trace_on = true;
  ex_set_stop_decision(dbg_should_stop);
  ex_set_step_hooks(ExStepHooks{step_mode, dbg_icon_done});
  return 1;
}

void dbg_shutdown() {
  // The setter hands back the decision it replaces. When that was another module's, it is put
  // back, so that shutting down removes nothing but what dbg_init installed; the hooks below go
  // the same way.
  const ExStopDecision installed = ex_set_stop_decision(nullptr);
  if (installed != dbg_should_stop) ex_set_stop_decision(installed);
  const ExStepHooks hooks = ex_set_step_hooks(ExStepHooks{});
  if (hooks.icon_done != dbg_icon_done) ex_set_step_hooks(hooks);
}

void dbg_reset() {
  g.step_mode = DBG_RUN;
  g.anchor = 0;
  g.stop_next = false;
  g.last_traced = 0;
  g.panel_stale = false;
  g.current = ex_current_icon();
}

void dbg_reset_at(int restart, int32_t start) {
  dbg_reset();
  const int file = ex_engine_started() ? ex_running_file() : cur_piece_file();
  IconId icon = 0;
  if (start != 0 && file > 0)
    icon = nd_make_id(file, static_cast<uint32_t>(start < 0 ? -start : start));
  else if (file > 0)
    icon = nd_first_child(nd_make_id(file, 1));
  if (restart) {
    if (g.trace_on) dlgtrace_write_separator();
    int32_t at = start;
    if (at == 0 && icon) at = static_cast<int32_t>(nd_id_number(icon));
    ex_reset_to(at);
    sim_open_window(win::HWND{});
  }
  g.current = icon;
  dlgtrace_clear_current();
  if (win::HWND w = sim_window()) win::UpdateWindow(w);
}

void dbg_step(int mode) {
  g.step_mode = mode;
  if (mode == DBG_STEP_OVER) {
    // The stop flag right before the current icon: that icon is stepped over.
    const int32_t flag = mark_icon_at(MARK_STOP);
    const IconId icon = ex_current_icon();
    // A positive flag stands before its icon; a negative one, after the icon, leaves the anchor
    // alone.
    if (flag > 0 && icon && nd_id_number(static_cast<uint32_t>(flag)) == nd_id_number(icon)) g.anchor = icon;
  }
  continue_run();
}

void dbg_set_mode(int mode) {
  g.step_mode = mode;
}

int dbg_is_container(IconId icon) {
  switch (nd_icon_type(icon)) {
    case ND_INTERACTION:
    case ND_DECISION:
    case ND_FRAMEWORK:
    case ND_GUIDE:
      return 1;
    case ND_MAP:
      return icon != root_of(icon);
    default:
      return 0;
  }
}

int dbg_should_stop(uint32_t icon, int32_t state) {
  if (g.step_mode != DBG_RUN && state == EXK_ENDED) return 1;
  if (!icon || icon == root_of(icon)) return 0;
  // Taken before current moves to the new icon below. It is false when no icon, or the root, was
  // current: a step with no stop pending then runs through the first icon entered.
  const bool had_previous = g.current != 0 && g.current != root_of(g.current);
  const bool container = dbg_is_container(icon) != 0;
  // The engine finishes a map (and a guide object) by making it current
  // again to advance past it: that is its completion.
  const int type = nd_icon_type(icon);
  if (state == EXK_ADVANCE && (type == ND_MAP || type == ND_GUIDE) && icon != g.current) state = EXK_DONE;
  if (state != EXK_ENTER && state != EXK_DONE) {
    // last_traced keeps an icon that reports several states in a row to one trace line.
    if (icon == g.current && g.last_traced != icon) {
      write_trace(icon, container ? 1 : 0);
      g.last_traced = icon;
    }
    return 0;
  }
  if (state == EXK_DONE)
    dlgtrace_refresh();
  else
    g.current = icon;
  if (g.step_mode == DBG_STEP_INTO) {
    if (state == EXK_ENTER) {
      // A Step Over that follows steps over the icon stopped at.
      if (had_previous) g.anchor = icon;
      return had_previous ? 1 : 0;
    }
    if (container) {
      write_trace(icon, 2);
    } else {
      // A plain icon has nothing inside to step into, so the step goes on as a Step Over with the
      // stop pending: the next icon entered ends it.
      g.stop_next = true;
      g.step_mode = DBG_STEP_OVER;
    }
    return 0;
  }
  if (g.step_mode == DBG_STEP_OVER) {
    if (state == EXK_ENTER) {
      if (g.stop_next) {
        g.stop_next = false;
        g.anchor = icon;
        return 1;
      }
      // With icon A as anchor, icons entered inside A return 0; A's completion sets stop_next, and
      // the next icon entered, B, stops the run and becomes the anchor.
      if (!g.anchor) {
        g.anchor = icon;
        return had_previous ? 1 : 0;
      }
      return 0;
    }
    if (container) write_trace(icon, 2);
    if (icon == g.anchor) g.stop_next = true;
    return 0;
  }
  return 0;
}

void dbg_icon_done(int mode, int /*type*/, IconId icon) {
  if (!icon || mode != g.step_mode) return;
  if (mode == DBG_STEP_INTO) {
    g.anchor = icon;
    g.stop_next = true;
    g.step_mode = DBG_STEP_OVER;
  } else if (mode == DBG_STEP_OVER && icon == g.anchor) {
    g.stop_next = true;
  }
}

void dbg_set_trace(int on) {
  g.trace_on = on != 0;
}

void dbg_set_panel_refresh(int on) {
  g.panel_stale = on != 0;
}

void dbg_refresh_panel() {
  if (!g.panel_stale) return;
  dlgtrace_refresh_all();
  g.panel_stale = false;
}

void dbg_trace_line(IconId icon, int mark, char* out, int size) {
  if (!out || size < 1) return;
  int kind = 0;
  const int level = map_level(icon, ND_LIST_MAIN, &kind) - 1;
  const int type = nd_icon_type(icon);
  char abbreviation[16] = "";
  // Types 1 to 15 pick strings 0 to 14 of the block; any other type leaves the abbreviation empty,
  // as in "2::Intro".
  if (type >= 1 && type <= 15)
    str_load_resource(abbreviation, sizeof abbreviation, kTypeNameStrings, type - 1);
  char title[kTitleLimit + 1];
  title_get(icon, title, sizeof title);
  const char* marks[] = {"", "(enter)", "(exit)"};
  std::snprintf(out, static_cast<size_t>(size), "%d:%s:%s%s", level, abbreviation, title,
                marks[mark >= 0 && mark <= 2 ? mark : 0]);
}
