// Program entry, early set-up and the two start-up phases.
//
// The order of the steps is binding: later steps use what earlier ones made
// (the main window before the toolbar and palettes, the record manager before
// the libraries, the plug-in host before the image library's context).
#include "frame/main2_w.h"

#include <cstring>
#include <functional>
#include <string>

#include "dialogs/dlgrun.h"
#include "dialogs/pending.h"
#include "display/bmpbut_w.h"
#include "display/button.h"
#include "display/color_w.h"
#include "display/curs.h"
#include "display/curve.h"
#include "display/fmovie.h"
#include "display/pending.h"
#include "display/pigengine.h"
#include "display/qniml.h"
#include "display/screen_w.h"
#include "display/sim.h"
#include "engine/exseq.h"
#include "engine/pending.h"
#include "engine/xv.h"
#include "expr/ev_sfunc.h"
#include "expr/list.h"
#include "expr/pending.h"
#include "expr/sysvar.h"
#include "fileops/gdbank.h"
#include "fileops/gdpal.h"
#include "fileops/models.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/cache.h"
#include "frame/charmap.h"
#include "frame/clk.h"
#include "frame/dll_w.h"
#include "frame/fs2_w.h"
#include "frame/fs_w.h"
#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/intl_w.h"
#include "frame/main_w.h"
#include "frame/mem32_w.h"
#include "frame/qnctl3d.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "frame/syserror.h"
#include "frame/task.h"
#include "frame/undo.h"
#include "frame/version.h"
#include "frame/wndpt.h"
#include "host/inet.h"
#include "host/netprof.h"
#include "host/pending.h"
#include "host/ucdload.h"
#include "media/pending.h"
#include "media/vdodrv.h"
#include "media/vdosetup.h"
#include "shell/about.h"
#include "shell/clip.h"
#include "shell/cmddisp.h"
#include "shell/debug.h"
#include "shell/menu.h"
#include "shell/mndyn.h"
#include "shell/mnsys.h"
#include "shell/palette.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "shell/therm_w.h"
#include "shell/tooltip.h"
#include "shell/wlistctl.h"
#include "store/iconprop.h"
#include "store/node.h"
#include "store/pending.h"
#include "store/record.h"
#include "text/font.h"
#include "text/fontstk.h"
#include "text/pending.h"
#include "text/rtfread.h"
#include "text/stem.h"
#include "toolbox/pending.h"
#include "toolbox/tbwind.h"

win::HINSTANCE g_instance;

namespace {

// String-table texts used here.
constexpr int kStrLanguage = 7;
constexpr int kStrPieceExtension = 1472;
constexpr int kStrNo = 56;
constexpr int kStrOptions = 6900;
constexpr int kStrQuickTime = 6901;

int g_quicktime_state = 0;
MediaImport* g_media_import = nullptr;
std::string g_fail_step;
MainStepLog g_step_log;

// Records a step and tells whether a test wants it to fail.
bool step_forced_to_fail(const char* name) {
  g_step_log.names.emplace_back(name);
  return !g_fail_step.empty() && g_fail_step == name;
}

struct Step {
  const char* name;
  std::function<bool()> run;  // true when the step succeeded
  bool stops;                 // a failure ends the phase
};

bool run_steps(const Step* steps, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Step& s = steps[i];
    bool ok = s.run();
    if (step_forced_to_fail(s.name)) ok = false;
    if (!ok && s.stops) return false;
  }
  return true;
}

}  // namespace

MainStepLog& main_step_log() {
  return g_step_log;
}
void main_fail_step_for_test(const std::string& name) {
  g_fail_step = name;
}
int main_quicktime_state() {
  return g_quicktime_state;
}

int main_early_setup() {
  mem_set_budget();
  str_init(kStrLanguage);
  if (sd_init() != 0) return 0;
  intl_init();
  if (!fs_init()) return 0;
  return fs_table_create() ? 1 : 0;
}

namespace {

// Switches are matched in an upper-cased copy of the command line: the
// authoring application starts its wizard copy with "-Run -TargetWindow %d
// -TargetIcon %d".
std::string upper_copy(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

int main_init_phase1(const char* command_line) {
  const std::string upper = upper_copy(command_line);
  const Step steps[] = {
      {"wl_init", [] { return wl_init() != 0; }, true},
      {"task_init", [] { return task_init() != 0; }, true},
      {"wizard_target_args", [&upper] { return wizard_target_args(upper.c_str()) != 0; }, true},
      {"ini_open", [] { return ini_open() != 0; }, true},
      {"video_init",
       [] {
         video_setup_install();
         return video_init() != 0;
       },
       true},
      {"sysvar_table_init", [] { return sysvar_table_init() != 0; }, true},
      {"sysfunc_table_init", [] { return sysfunc_table_init() != 0; }, true},
      {"nd_files_init", [] { return nd_files_init() != 0; }, true},
      {"txtstyle_init", [] { return txtstyle_init() != 0; }, true},
      {"stem_init", [] { return stem_init(); }, true},
      {"rtf_load_words", [] { return rtf_load_words() != 0; }, true},
      {"list_tables_init", [] { return list_tables_init() != 0; }, true},
      {"color_init", [] { return color_init() != 0; }, true},
  };
  return run_steps(steps, std::size(steps)) ? 1 : 0;
}

int main_init_phase2(int show_command) {
  static Toolbar* toolbar = nullptr;
  const Step steps[] = {
      {"inet_init",
       [] {
         inet_init();
         return true;
       },
       false},
      {"font_init", [] { return font_init() == 0; }, true},
      {"charmap_init", [] { return charmap_init() == 0; }, true},
      {"undo_init", [] { return undo_init() != 0; }, false},
      {"fontstk_init", [] { return fontstk_init() != 0; }, true},
      {"main_create_window", [show_command] { return main_create_window(show_command) != 0; }, true},
      {"tt_startup", [] { return tt_startup() == 0; }, true},
      {"tb_register_clip_format", [] { return tb_register_clip_format() != 0; }, true},
      {"menu_start", [] { return menu_start() != 0; }, true},
      {"sysmenu_start", [] { return sysmenu_start() != 0; }, true},
      {"menu_update_recent_files",
       [] {
         menu_update_recent_files(nullptr);
         return true;
       },
       false},
      {"main_read_keypad_setting", [] { return main_read_keypad_setting() != 0; }, true},
      {"prnt_init", [] { return prnt_init() != 0; }, true},
      {"xv_init", [] { return xv_init() != 0; }, true},
      {"cache_init", [] { return cache_init(40) != 0; }, true},
      {"bmpbut_register_class", [] { return bmpbutt_register(g_instance) != 0; }, true},
      {"sim_register_classes", [] { return sim_register_classes(g_instance) != 0; }, true},
      {"curs_init",
       [] {
         // The stored motion paths' hooks go in with the cursors'.
         curve_install_hooks();
         return curs_init() != 0;
       },
       true},
      {"btn_startup", [] { return btn_startup() != 0; }, true},
      {"pig_init",
       [] {
         pig_init();
         return true;
       },
       false},
      {"rm_startup",
       [] {
         rm_startup();
         return true;
       },
       false},
      {"fm_init", [] { return fm_init() != 0; }, true},
      {"clk_init",
       [] {
         clk_init();
         return true;
       },
       false},
      {"clib_init", [] { return clib_init() != 0; }, true},
      {"cllibs_init", [] { return cllibs_init() != 0; }, true},
      {"tbar_create",
       [] {
         toolbar = tbar_create(g_main_window);
         if (!toolbar) return false;
         g_main_toolbar = toolbar;
         tbar_switch(1);
         return true;
       },
       true},
      {"pal_init", [] { return pal_init() != 0; }, true},
      {"models_startup", [] { return models_startup() != 0; }, true},
      {"map_init", [] { return map_init() != 0; }, true},
      {"dlg_init", [] { return dlg_init() != 0; }, true},
      {"debug_init", [] { return dbg_init() != 0; }, true},
      {"cb_init", [] { return cb_startup() != 0; }, true},
      {"tool_init",
       [] {
         tool_init();
         return true;
       },
       false},
      {"tbole_init",
       [] {
         tbole_init();
         return true;
       },
       false},
      {"wlist_register_class", [] { return wlist_register_class(g_instance) != 0; }, true},
      {"clwnd_init", [] { return clwnd_init() != 0; }, true},
      {"hh_init",
       [] {
         hh_init();
         return true;
       },
       false},
      {"therm_register",
       [] {
         therm_register(g_instance);
         return true;
       },
       false},
      {"ucode_reset",
       [] {
         ucode_reset();
         return true;
       },
       false},
      {"main_start_quicktime",
       [] {
         main_start_quicktime();
         return true;
       },
       false},
      {"img_startup", [] { return img_startup() != 0; }, true},
      {"vok_init", [] { return vok_init() == 0; }, true},
      {"img_set_context",
       [] {
         img_set_context(vok_host_object());
         return true;
       },
       false},
      {"ole_start",
       [] {
         ole_start();
         return true;
       },
       false},
      {"main_register_drop_target",
       [] {
         main_register_drop_target();
         return true;
       },
       false},
      {"menu_build_insert_assets",
       [] {
         menu_build_insert_assets();
         return true;
       },
       false},
      {"menu_build_morx_tools",
       [] {
         menu_build_morx_tools();
         return true;
       },
       false},
      {"exseq_init", [] { return exseq_init() != 0; }, true},
      {"medimp_init",
       [] {
         g_media_import = medimp_new();
         if (!g_media_import) return false;  // out of memory (error 8)
         if (medimp_init(g_media_import) != 0) {
           medimp_shutdown(g_media_import);
           g_media_import = nullptr;
           return false;
         }
         return true;
       },
       true},
      {"register_icon_properties",
       [] {
         register_icon_properties();
         return true;
       },
       false},
      {"netprof_init",
       [] {
         netprof_init(nullptr);
         return true;
       },
       false},
      {"gd_rescan_folder",
       [] {
         if (!wizard_mode()) gd_rescan_folder(gd_bank());
         return true;
       },
       false},
      {"gdpal_restore_all",
       [] {
         gdpal_restore_all();
         return true;
       },
       false},
  };
  return run_steps(steps, std::size(steps)) ? 1 : 0;
}

void main_start_quicktime() {
  if (g_quicktime_state != 0) return;
  char value[16];
  ini_read_string_res(value, sizeof value, 0, kStrOptions, kStrQuickTime, "");
  char no[8];
  str_load_resource(no, sizeof no, kStrNo, 0);
  if (str_compare_nocase(value, no) == 0) {
    g_quicktime_state = 1;
    return;
  }
  // The outside movie player is started here on the other platform; this
  // host has none, so starting it is a no-op whose result is not used.
  g_quicktime_state = 2;
}

void main_stop_quicktime() {
  if (g_quicktime_state == 2) {
    // Nothing was started on this host, so there is nothing to stop.
  }
}

void main_find_switch_value(const char* switch_text, const char* command_line, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  if (!switch_text || !command_line) return;
  const char* p = str_find_substring(command_line, switch_text);
  if (!p) return;
  p += std::strlen(switch_text);
  while (*p == ' ' || *p == '\t') ++p;
  int n = 0;
  while (*p && *p != ' ' && *p != '\t' && n < size - 1) out[n++] = *p++;
  out[n] = '\0';
}

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// A switch counts only as a word of its own: host paths are written with
// forward slashes, and "/HOME/PAT/..." or "PRE-RUN.Q5P" must not print or
// run the piece.
char* find_switch(char* text, const char* word) {
  size_t n = std::strlen(word);
  for (char* p = std::strstr(text, word); p; p = std::strstr(p + 1, word)) {
    bool starts = p == text || is_blank(p[-1]);
    bool ends = p[n] == '\0' || is_blank(p[n]);
    if (starts && ends) return p;
  }
  return nullptr;
}

}  // namespace

int main_command_line_has_switch(char* upper_buffer, const char* word) {
  return find_switch(upper_buffer, word) ? 1 : 0;
}

namespace {

// The named file as a path: surrounding blanks and one pair of quotes are not
// part of the name. None when nothing is left or no path can be made.
FilePath* main_command_line_path(const char* command_line) {
  const char* b = command_line;
  while (*b == ' ' || *b == '\t') ++b;
  const char* e = b + std::strlen(b);
  while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
  if (e - b >= 2 && *b == '"' && e[-1] == '"') {
    ++b;
    --e;
  }
  if (e == b || e - b > FSP_MAX_TEXT) return nullptr;
  char name[FSP_BUFFER];
  std::memcpy(name, b, static_cast<size_t>(e - b));
  name[e - b] = '\0';
  FilePath* path = nullptr;
  if (fsp_new_from_text(name, &path) != 0) {
    fsp_free(path);
    return nullptr;
  }
  return path;
}

bool g_runtime = false;

// The runtime's piece: the packaged file named, opened for reading only.
// 1 when it opened (a failure has been reported by the open).
int main_open_packaged_piece(const char* command_line) {
  FilePath* path = main_command_line_path(command_line ? command_line : "");
  if (!path) return 0;
  char text[FSP_BUFFER];
  if (fsp_get_full_text(path, text, sizeof text) == 0) fsp_set_text(path, text);
  if (fsp_get_folder(path, text, sizeof text) == 0) fs_set_current_folder(path);
  fsp_get_text(path, text, sizeof text);
  fsp_free(path);
  open_set_presentation_only(1);
  return open_path(text) == 1 ? 1 : 0;
}

}  // namespace

void main_set_runtime(int on) {
  g_runtime = on != 0;
}

int main_fit_runtime_window() {
  const win::HWND presentation = sim_window();
  if (!presentation || !g_main_window) return 0;
  win::RECT client{};
  win::GetClientRect(presentation, &client);
  // The piece's own menu bar and stage keep the client area they have.
  const win::DWORD inner_style = win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS;
  const int w = client.right - client.left, h = client.bottom - client.top;
  win::POINT at{0, 0};
  win::ClientToScreen(presentation, &at);
  // The learner's window is the piece's: its title bar as the file asks,
  // not to be resized, the presentation's client area its own.
  auto property = wndpt_hooks().piece_property;
  const int title_bar = property ? property(WND_PROP_TITLE_BAR) : 1;
  const win::DWORD style = title_bar != 0 ? (win::WS_OVERLAPPED | win::WS_CAPTION | win::WS_SYSMENU |
                                             win::WS_MINIMIZEBOX | win::WS_CLIPCHILDREN | win::WS_VISIBLE)
                                          : (win::WS_POPUP | win::WS_CLIPCHILDREN | win::WS_VISIBLE);
  win::SetWindowLongA(g_main_window, win::GWL_STYLE, static_cast<win::LONG>(style));
  win::RECT outer{0, 0, w, h};
  win::AdjustWindowRect(&outer, style, win::FALSE);
  win::SetWindowPos(g_main_window, win::HWND{}, at.x + outer.left, at.y + outer.top, outer.right - outer.left,
                    outer.bottom - outer.top, win::SWP_NOZORDER | win::SWP_FRAMECHANGED);
  win::SetWindowLongA(presentation, win::GWL_STYLE, static_cast<win::LONG>(inner_style));
  win::SetWindowPos(presentation, win::HWND{}, 0, 0, w, h, win::SWP_NOZORDER | win::SWP_FRAMECHANGED);
  scr_read_client_rect(presentation);
  // Nor are the authoring icon palettes the learner's.
  pal_show_palettes(false);
  return 1;
}
int main_is_runtime() {
  return g_runtime ? 1 : 0;
}

void main_open_command_line_file(const char* command_line) {
  bool opened = false;
  if (!command_line || !*command_line) {
    about_show(1);
  } else if (FilePath* path = main_command_line_path(command_line)) {
    char text[FSP_BUFFER];
    if (fsp_get_full_text(path, text, sizeof text) == 0) fsp_set_text(path, text);
    if (fsp_get_folder(path, text, sizeof text) != 0) {
      fs_get_current_folder(0, path);
    } else {
      fs_set_current_folder(path);
    }
    if (!fsp_same_extension(path, nullptr) && fs_get_file_size(path) == -1) {
      char ext[8];
      uint8_t code[4];
      str_load_resource(ext, sizeof ext, kStrPieceExtension, 0);
      fsp_set_type(path, fs_make_type_code(code, ext));
    }
    fsp_get_text(path, text, sizeof text);
    opened = open_path(text) == 1;
    fsp_free(path);
  }
  if (opened) return;
  int want_new_file_dialog = newfile_dialog_wanted(1);
  open_new_piece_command(g_main_window, want_new_file_dialog);
}

int program_main(win::HINSTANCE instance, win::HINSTANCE /*previous*/, const char* command_line,
                 int show_command) {
  g_instance = instance;
  if (!command_line) command_line = "";
  try {
    trace_take_platform_notes();
    if (!main_early_setup()) return 0;
    if (!ut_has_v4_shell() && ctl3d_load()) ctl3d_register_program(g_instance);
  } catch (const FatalError&) {
    return 0;  // before the return point exists nothing has started to shut down
  }

  try {
    if (!main_init_phase1(command_line)) internal_error("%s, %d", "main2_w", 245);
    if (!main_init_phase2(show_command)) internal_error("%s, %d", "main2_w", 276);

    char buffer[512];
    std::strncpy(buffer, upper_copy(command_line).c_str(), sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    int print = cmdline_take_print_switch(buffer);

    if (g_runtime) {
      // The runtime plays the piece it was given, and ends when the piece
      // quits or its window closes; without a piece it has nothing to do.
      if (!main_open_packaged_piece(command_line)) {
        main_shutdown();
        return 1;
      }
      // The learner sees the piece without the toolbar or the authoring
      // menus, under the piece's title.
      tbar_switch(0);
      if (g_main_window) {
        win::SetMenu(g_main_window, win::HMENU{});
        char title[FSP_BUFFER] = "";
        open_piece_title(title, sizeof title, 0);
        win::SetWindowTextA(g_main_window, title);
      }
      cmd_dispatch(CMD_RESTART);
      int code = main_message_loop();
      main_shutdown();
      return code;
    }
    main_open_command_line_file(command_line);

    if (open_piece_is_open() && print) {
      prnt_run_dialog();
      main_quit();
    }
    if (open_piece_is_open() && main_command_line_has_switch(buffer, "-RUN")) cmd_dispatch(CMD_RESTART);

    int code = main_message_loop();
    main_shutdown();
    return code;
  } catch (const FatalError&) {
    try {
      main_shutdown();
    } catch (const FatalError&) {
      // A consistency failure while shutting down ends the program all the same.
    }
    return 0;
  }
}

void main_release_media_import() {
  if (g_media_import) {
    medimp_shutdown(g_media_import);
    g_media_import = nullptr;
  }
}

void main_reset_shutdown_for_test();

void main_reset_for_test() {
  main_reset_shutdown_for_test();
  main_reset_window_for_test();
  g_quicktime_state = 0;
  g_step_log.names.clear();
  g_fail_step.clear();
}
