// The shut-down sequence and the request to end the program.
//
// Every module's shut-down routine runs once, in this order, however often the
// sequence is called (end of the message loop, the fatal-error return point,
// WM_ENDSESSION). Each routine checks its own state, so modules that never
// started are passed over safely.
#include <cstring>

#include "dialogs/dlgrun.h"
#include "dialogs/pending.h"
#include "display/button.h"
#include "display/color_w.h"
#include "display/curs.h"
#include "display/fmovie.h"
#include "display/pending.h"
#include "display/pigengine.h"
#include "display/qniml.h"
#include "display/screen_w.h"
#include "engine/exkey.h"
#include "engine/exmenu.h"
#include "engine/exprinsp.h"
#include "engine/jmpstk.h"
#include "engine/pending.h"
#include "expr/list.h"
#include "expr/pending.h"
#include "fileops/pending.h"
#include "frame/cache.h"
#include "frame/charmap.h"
#include "frame/clk.h"
#include "frame/fs_w.h"
#include "frame/fsp_w.h"
#include "frame/ini_w.h"
#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "frame/qnctl3d.h"
#include "frame/symdict.h"
#include "frame/task.h"
#include "frame/undo.h"
#include "host/inet.h"
#include "host/pending.h"
#include "host/xfsp.h"
#include "host/xmomovie.h"
#include "media/pending.h"
#include "media/vdodrv.h"
#include "shell/mnsys.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "shell/tooltip.h"
#include "store/node.h"
#include "store/pending.h"
#include "store/record.h"
#include "text/find.h"
#include "text/font.h"
#include "text/fontstk.h"
#include "text/pending.h"
#include "text/rtfread.h"
#include "text/stem.h"
#include "toolbox/pending.h"
#include "toolbox/tbwind.h"

namespace {

// Runs the program's shut-down as a fixed series of calls, writing each step's name to the step
// log before the step runs. Three steps are called directly, then the flag is set, then a table
// supplies the rest from top to bottom. Ending the program starts elsewhere: main_quit only posts
// a close message to the main window.
bool g_shutdown_done = false;

// A step takes no argument and returns nothing; a routine that needs either has to be wrapped
// first.
struct ShutdownStep {
  const char* name;
  void (*run)();
};

void log_step(const char* name) {
  // Logged ahead of the call, so if a step does not come back, the last name in the log is the
  // step that was running.
  main_step_log().names.emplace_back(name);
}

}  // namespace

void main_release_media_import();

void main_shutdown() {
  if (g_shutdown_done) return;
  log_step("inet_shutdown");
  inet_shutdown();
  // Log names are free text and need not match the function: this one stands for
  // main_release_media_import, and xmo_unload_preloads in the table stands for
  // xmo_unload_all_preloaded.
  log_step("medimp_shutdown");
  main_release_media_import();
  log_step("find_shutdown");
  find_shutdown();
  // Set before the table runs, so a call to main_shutdown made from inside a table step returns at
  // once instead of starting the table again.
  g_shutdown_done = true;

  // The position of a row is its place in the sequence, so a new step belongs where its
  // dependencies are still alive, not simply at the end.
  static const ShutdownStep steps[] = {
      {"hh_shutdown", hh_shutdown},
      {"main_stop_quicktime", main_stop_quicktime},
      {"ini_close", ini_close},
      {"dlgbatch_shutdown", dlgbatch_shutdown},
      {"exmenu_shutdown", exmenu_shutdown},
      {"exprinsp_shutdown", exprinsp_shutdown},
      {"fontstk_shutdown", fontstk_shutdown},
      {"exsound_shutdown", exsound_shutdown},
      {"video_close", video_close},
      {"xmo_unload_preloads", xmo_unload_all_preloaded},
      {"xmo_shutdown", xmo_shutdown},
      {"curs_shutdown", curs_shutdown},
      {"btn_shutdown", btn_shutdown},
      {"task_free_all", task_free_all},
      {"jmp_shutdown", jmp_shutdown},
      {"rm_shutdown", rm_shutdown},
      {"sysmenu_stop", sysmenu_stop},
      {"color_shutdown", color_shutdown},
      {"cache_shutdown", cache_shutdown},
      {"prnt_shutdown", prnt_shutdown},
      {"dobj_free_background_brush", dobj_free_background_brush},
      {"pig_shutdown", pig_shutdown},
      {"xfsp_shutdown", xfsp_shutdown},
      {"fm_shutdown", fm_shutdown},
      {"clk_shutdown", clk_shutdown},
      {"color_free_palettes", color_free_palettes},
      {"dlg_shutdown", dlg_shutdown},
      {"map_shutdown", map_shutdown},
      {"ole_stop", ole_stop},
      {"main_close_files", main_close_files},
      {"stem_shutdown", stem_shutdown},
      {"rtf_free_words", rtf_free_words},
      {"txtstyle_shutdown", txtstyle_shutdown},
      {"clib_shutdown", clib_shutdown},
      {"nd_files_shutdown", nd_files_shutdown},
      {"pal_shutdown", pal_shutdown},
      {"tbar_shutdown", tbar_shutdown},
      {"tbwind_shutdown", tbwind_shutdown},
      {"wizard_shutdown", wizard_shutdown},
      {"save_shutdown", save_shutdown},
      {"img_shutdown", img_shutdown},
      {"vok_shutdown", vok_shutdown},
      {"fs_shutdown", fs_shutdown},
      {"charmap_shutdown", charmap_shutdown},
      {"font_shutdown", font_shutdown},
      {"tt_shutdown", tt_shutdown},
      {"list_tables_free", list_tables_free},
      {"undo_shutdown", undo_shutdown},
      {"sd_shutdown", sd_shutdown},
      {"exkey_shutdown", exkey_shutdown},
  };
  // There is no result to check; the loop goes straight from one step to the next.
  for (const ShutdownStep& s : steps) {
    log_step(s.name);
    s.run();
  }
}

void main_close_files() {
  fs_table_free();
  if (ctl3d_loaded()) {
    // Unregistering goes through a bound entry, which ctl3d_unload clears; in the other order this
    // call would silently do nothing. The test is for loaded, not active, so the library is
    // released under a version-4 shell too.
    ctl3d_unregister_program(g_instance);
    ctl3d_unload();
  }
}

void main_quit() {
  // Posting returns at once and leaves the close to the message loop, so the caller finishes its
  // own work first. Without a main window the request is dropped.
  if (g_main_window) win::PostMessageA(g_main_window, win::WM_CLOSE, 0, 0);
}

void main_reset_shutdown_for_test() {
  // Clears the flag alone: the next main_shutdown repeats the whole sequence and adds its names
  // behind those already logged.
  g_shutdown_done = false;
}
