// The command dispatcher.
#include "shell/cmddisp.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "dialogs/dlgcalcw.h"
#include "dialogs/dlgcolor.h"
#include "dialogs/dlgevent.h"
#include "dialogs/dlgexprt.h"
#include "dialogs/dlgpack.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "dialogs/pending.h"
#include "display/pending.h"
#include "display/sim.h"
#include "engine/exentry.h"
#include "engine/exkernel.h"
#include "engine/exprinsp.h"
#include "engine/pending.h"
#include "engine/xv.h"
#include "fileops/cllibs.h"
#include "fileops/close.h"
#include "fileops/clwin.h"
#include "fileops/gdpal.h"
#include "fileops/models.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "fileops/save.h"
#include "frame/cache.h"
#include "frame/fspglue.h"
#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "frame/str.h"
#include "frame/utils_w.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "host/mail.h"
#include "host/voktool.h"
#include "media/medimp.h"
#include "media/oleobj.h"
#include "media/vdodrv.h"
#include "shell/about.h"
#include "shell/cmdact.h"
#include "shell/debug.h"
#include "shell/help.h"
#include "shell/mapedit.h"
#include "shell/maplay.h"
#include "shell/mapprev.h"
#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/menustat.h"
#include "shell/mndyn.h"
#include "shell/mnwin.h"
#include "shell/pending.h"
#include "shell/pending_mouse.h"
#include "shell/tbar.h"
#include "shell/tooltip.h"
#include "shell/wind_a.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/rmlru.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbgrid.h"
#include "toolbox/tbgroup.h"
#include "toolbox/tbwind.h"
#include "win/user.h"

namespace {

using win::HWND;

constexpr int kKindLibraryWindow = 5;
constexpr int kKindCalcWindow = 107;
constexpr int kKindPresentation = 3;
constexpr int kKindColorsPalette = 9;
constexpr int kKindGuideObjects = 204;
constexpr int kKindNewFile = 205;
constexpr int CMD_EXPORT_MEDIA = 112;
constexpr int CMD_PASTE_SPECIAL = 131;
constexpr int CMD_VIEW_GRID = 144;
constexpr int CMD_VIEW_SNAP = 145;
constexpr int kGuideObjectIconType = 15;
constexpr int kEngineResume = 7;

bool g_run_starting = false;
// Takes each dispatched command, refused ones too, and grows until cmd_dispatch_log_clear.
std::vector<int> g_log;
// Empty until cmd_target_hooks or cmd_reset_target_hooks fills it. A hook may be null, so each use
// tests it first.
CmdTargetHooks g_hooks;

bool editor_present() {
  return tb_editor_current() != 0;
}
int editor_edit(int command) {
  return tb_edit_command(command);
}
bool editor_has_undo() {
  return tb_can_undo() != 0;
}
// Ctrl, Alt and Shift as a command sees them. A command given by an
// accelerator counts them as not held: they are part of the key that gave
// it, not a wish to change what it does.
bool modifier_held(int vk) {
  if (g_accel_in_progress) return false;
  // The high bit tells that the key is down. The low bit is the toggle state and must not count.
  return (win::GetKeyState(vk) & 0x8000) != 0;
}
bool alt_key_held() {
  return modifier_held(win::VK_MENU);
}

// Looks up the field anew for each change, since the piece may have left the interaction by then;
// with no field on screen the change is dropped. Attributes that a text-entry field does not have
// are ignored.
void apply_to_entry(const CmdTextChange& c) {
  const uint32_t field = ex_entry_field_shown();
  if (!field) return;
  switch (c.attribute) {
    case CMD_ATTR_STYLE:
      ex_entry_set_style_bits(field, static_cast<uint32_t>(c.mask), static_cast<uint32_t>(c.value));
      break;
    case CMD_ATTR_FONT:
      ex_entry_set_font_name(field, c.font);
      break;
    case CMD_ATTR_SIZE:
      ex_entry_set_font_size(field, c.value);
      break;
    case CMD_ATTR_ANTIALIAS:
      // Toggles from the field's own state and ignores the change's value, which attribute_command
      // leaves unset for this target.
      ex_entry_set_smoothing(field, ex_entry_field_antialiased() ? 0 : 1);
      break;
    default:
      break;
  }
}

// Hooks not set here stay null and count as absent. The calculation target gets no present hook:
// current_context recognises it by the kind of the top window.
CmdTargetHooks default_hooks() {
  CmdTargetHooks h;
  h.editor.present = editor_present;
  h.editor.style = tb_editor_text_style;
  h.editor.size = tb_editor_text_size;
  h.editor.scrolling = tb_editor_scrolling;
  h.editor.apply = [](const CmdTextChange& c) {
    tb_editor_set_attribute(c.attribute, c.value, c.mask, c.font);
  };
  // The calculation windows' font (the window on top is the target).
  h.calc.size = [] { return dlgcalc_get_font(nullptr, 0, nullptr); };
  h.calc.apply = [](const CmdTextChange& c) {
    if (c.attribute == CMD_ATTR_FONT && c.font) dlgcalc_set_font(c.font, 0);
    if (c.attribute == CMD_ATTR_SIZE && c.value > 0) dlgcalc_set_font(nullptr, c.value);
  };
  // The running piece's text-entry field, while its interaction waits.
  h.entry.present = [] { return ex_entry_field_shown() != 0; };
  h.entry.style = [] { return ex_entry_text_style(ex_entry_field_shown()); };
  h.entry.size = [] { return ex_entry_font_size(ex_entry_field_shown()); };
  h.entry.apply = apply_to_entry;
  h.editor_edit = editor_edit;
  h.editor_has_undo = editor_has_undo;
  h.alt_held = alt_key_held;
  return h;
}

bool present(const CmdTextTarget& t) {
  return t.present && t.present();
}

constexpr int kCommandImport = 111;
constexpr int kCommandSendMail = 119;
// Every file category and several files; image, text, vector and several.
constexpr uint32_t kImportAnything = 287;
constexpr uint32_t kImportIntoDisplay = 281;

HWND top_window() {
  return wnd_top_child();
}
bool is_dialog(HWND w) {
  return w && dlg_is_template(wl_window_kind(w));
}
bool is_library_window(HWND w) {
  return w && wl_window_kind(w) == kKindLibraryWindow;
}

// The flags do not exclude one another: a dialog can be on top while the editor is in charge.
// cmd_target_for decides which of them wins, command by command. A calculation window is kept out
// of dialog_on_top, so that Cut or Undo with it on top goes to the editor or the map.
CmdContext current_context(HWND top) {
  CmdContext c;
  c.dialog_on_top = is_dialog(top) && wl_window_kind(top) != kKindCalcWindow;
  c.editor_in_charge = present(g_hooks.editor);
  c.calc_on_top = (top && wl_window_kind(top) == kKindCalcWindow) || present(g_hooks.calc);
  c.entry_on_screen = present(g_hooks.entry);
  return c;
}

void refresh_after() {
  tbar_mark_stale(0);
  dbg_set_panel_refresh(1);
}

// ---- Calculation windows of the piece ----

struct CalcAsk {
  int event;
  // Which answer means yes: the two events put to the windows count in opposite ways.
  bool want_nonzero;
  bool refused;
};
// Called for each child window. The refusal is noted in the CalcAsk, because calc_windows_accept
// does not look at what the enumeration returns.
int ask_calc(HWND w, int kind, uint32_t data, void* user) {
  auto* ask = static_cast<CalcAsk*>(user);
  if (kind != kKindCalcWindow) return 1;
  // Calculations of other files, such as libraries, have no say and count as accepting.
  if (nd_id_file(data) != cur_piece_file()) return 1;
  DialogEvent e = dlg_make_event(kKindCalcWindow, w, static_cast<int32_t>(data));
  const int32_t answer = dlg_dispatch_event(ask->event, &e);
  // Refused when the answer is not of the wanted sort. For DLGE_MAY_RUN, which wants 0, an answer
  // of 1 refuses; for DLGE_STORE_EDIT_TEXT, which wants nonzero, an answer of 0 does.
  if ((answer != 0) != ask->want_nonzero) {
    ask->refused = true;
    return 0;
  }
  return 1;
}
// Every open calculation window of the piece accepts: event 49 answered
// with 0 (may run), event 53 with nonzero (its text stored).
bool calc_windows_accept(int event) {
  // With no calculation window of the piece open nobody refuses, and the result is true.
  CalcAsk ask{event, event == DLGE_STORE_EDIT_TEXT, false};
  wl_enum_child_windows(ask_calc, &ask);
  return !ask.refused;
}

// ---- In-place title editing (step 2) ----

// 1 or 0 when the title edit took the command (the dispatcher's answer),
// -1 when the command goes on.
int title_edit_step(int command) {
  if (command == CMD_UNDO) {
    if (IconId icon = map_title_modified_icon()) {
      const bool conditional = ans_is_response(icon) && nd_icon_subtype(icon) == ANS_CONDITIONAL;
      // A title of this kind is thrown away instead of being stored, and the kept map action goes
      // with it, so the next Undo does not reach back past the cancelled edit.
      if (conditional || map_title_conflicts()) {
        map_cancel_title_edit();
        cmd_forget_undo();
        return 0;
      }
      return -1;  // stored in step 3; the normal Undo takes the rename back
    }
    // EM_GETMODIFY is 0 for an edit control whose text was not changed. Undo then goes on to the
    // ordinary Undo.
    if (HWND lib = clwnd_edit_control(); lib && win::SendMessage(lib, win::EM_GETMODIFY, 0, 0)) {
      clwnd_edit_revert();
      cmd_forget_undo();
      return 0;
    }
    return -1;
  }
  if (command != CMD_CUT && command != CMD_COPY && command != CMD_PASTE && command != CMD_CLEAR) return -1;
  // Done before it is known who takes the command, so a Cut or Copy that goes on to the editor or
  // the map has dropped this data too.
  if (command == CMD_CUT || command == CMD_COPY) tb_free_clip_data();
  if (command != CMD_CLEAR) {
    if (HWND lib = clwnd_edit_control()) {
      // From here on Undo has no kept map action to take back after the text edit.
      cmd_forget_undo();
      const win::UINT msg = command == CMD_CUT    ? win::WM_CUT
                            : command == CMD_COPY ? win::WM_COPY
                                                  : win::WM_PASTE;
      win::SendMessage(lib, msg, 0, 0);
      return 1;
    }
  }
  if (!map_title_touched()) return -1;
  // With no text selected in the title, Cut and Copy go on: cmd_dispatch stores the title, and the
  // command then acts on its ordinary target. Paste and Clear need no selected text.
  if ((command == CMD_CUT || command == CMD_COPY) && !map_title_has_selection()) return -1;
  switch (command) {
    case CMD_CUT:
      map_title_cut();
      break;
    case CMD_COPY:
      map_title_copy();
      break;
    case CMD_PASTE:
      map_title_paste();
      break;
    default:
      map_title_clear();
      break;
  }
  return 1;
}

// ---- The run gate ----

struct Range {
  int first, last;
};
// Commands that run without storing an open text edit first, as ranges with both ends included.
// For example 264 runs at once, while 265 is in no range, so cmd_may_run must first get
// tb_commit_text_edit to succeed.
constexpr Range kAlwaysRun[] = {{111, 111}, {127, 130}, {132, 133}, {142, 142}, {144, 145}, {264, 264},
                                {271, 483}, {486, 488}, {490, 557}, {567, 567}, {572, 575}, {579, 580},
                                {734, 735}, {745, 745}, {749, 749}, {753, 754}, {758, 758}};

// ---- Window kinds ----

void toggle_kind(int kind, uint32_t data) {
  menu_toggle_window_kind(kind, data);
}

uint32_t piece_root() {
  // Icon 1 of the piece's file stands for its root map. Callers check first that a piece is open.
  return nd_make_id(cur_piece_file(), 1);
}

// ---- Edit commands ----

int dialog_edit_event(int command) {
  switch (command) {
    case CMD_UNDO:
      return DLGE_UNDO;
    case CMD_CUT:
      return DLGE_CUT;
    case CMD_COPY:
      return DLGE_COPY;
    case CMD_PASTE:
      return DLGE_PASTE;
    case CMD_CLEAR:
      return DLGE_CLEAR;
    default:
      // Only Select All gets here: carry_out sends edit_command just the six edit commands, and
      // the other five have their cases.
      return DLGE_SELECT_ALL;
  }
}

// Leaves ACT_FLAG_FILLED off, so cmd_do_action finds the window and map itself, a library window
// in front included. Its result is dropped: a refused edit still counts as a command that ran.
void edit_action(int16_t kind, bool from_menu) {
  EditAction a;
  a.kind = kind;
  if (from_menu) a.flags = ACT_FLAG_MENU;
  cmd_do_action(&a);
}

// Sends an edit command to the dialog or the editor. With neither of them as target it becomes an
// undoable action on the map.
void edit_command(int command, HWND top, const CmdContext& context) {
  switch (cmd_target_for(command, context)) {
    case CmdTarget::Dialog:
      dlg_edit_command(top, dialog_edit_event(command));
      return;
    case CmdTarget::Editor:
      // An editor with nothing to undo lets Undo through to the last map action. The other edit
      // commands stop at the editor even when it does nothing with them.
      if (command == CMD_UNDO && !(g_hooks.editor_has_undo && g_hooks.editor_has_undo())) break;
      if (command == CMD_CUT) {
        // A Cut is a Copy followed by a Clear. The Clear waits for the Copy to succeed, or objects
        // that never reached the clipboard would be lost.
        if (g_hooks.editor_edit && g_hooks.editor_edit(CMD_COPY)) g_hooks.editor_edit(CMD_CLEAR);
      } else if (g_hooks.editor_edit) {
        g_hooks.editor_edit(command);
      }
      return;
    default:
      break;
  }
  switch (command) {
    case CMD_UNDO:
      cmd_undo();
      break;
    case CMD_CUT:
      edit_action(ACT_CUT, true);
      break;
    case CMD_COPY:
      edit_action(ACT_COPY, false);
      break;
    case CMD_PASTE:
      edit_action(ACT_PASTE, true);
      break;
    case CMD_CLEAR:
      edit_action(ACT_CLEAR, true);
      break;
    default:
      edit_action(ACT_SELECT_ALL, false);
      break;
  }
}

// ---- Text commands ----

void apply_to(CmdTarget target, HWND top, const CmdTextChange& change) {
  // Hands one change to its target. A dialog takes font, size and style and ignores the rest; a
  // target without an apply hook, or no target, drops the change without a word to the caller.
  switch (target) {
    case CmdTarget::Dialog:
      if (change.attribute == CMD_ATTR_FONT) {
        dlg_set_font(top, change.font);
      } else if (change.attribute == CMD_ATTR_SIZE) {
        dlg_set_font_size(top, change.value);
      } else if (change.attribute == CMD_ATTR_STYLE) {
        int32_t style_and_mask[2] = {change.value, change.mask};
        dlg_set_text_style(top, style_and_mask);
      }
      break;
    case CmdTarget::Editor:
      if (g_hooks.editor.apply) g_hooks.editor.apply(change);
      break;
    case CmdTarget::Calc:
      if (g_hooks.calc.apply) g_hooks.calc.apply(change);
      break;
    case CmdTarget::Entry:
      if (g_hooks.entry.apply) g_hooks.entry.apply(change);
      break;
    default:
      break;
  }
}

// Event 34 fills a whole text-attribute snapshot, whatever part is asked.
int dialog_style(HWND top) {
  TextAttrSnapshot snapshot;
  dlg_get_text_style(top, &snapshot);
  return snapshot.style;
}

void style_command(int command, HWND top, const CmdContext& context) {
  const CmdTarget target = cmd_target_for(command, context);
  CmdTextChange change;
  change.attribute = CMD_ATTR_STYLE;
  // The editor gets the one changed bit with its mask, so that objects with different styles keep
  // their other bits. The entry field and a dialog get the whole new style under the mask 0x7f.
  if (target == CmdTarget::Editor) {
    const int shared = g_hooks.editor.style ? g_hooks.editor.style() : 0;
    const CmdStyleBits c = cmd_editor_style_change(command, shared);
    change.value = c.bit;
    change.mask = c.mask;
  } else if (target == CmdTarget::Entry) {
    change.value = cmd_toggled_style(command, g_hooks.entry.style ? g_hooks.entry.style() : 0);
    change.mask = 0x7f;
  } else if (target == CmdTarget::Dialog) {
    const int style = dialog_style(top);
    if (!(style & 0x7f)) return;
    change.value = cmd_toggled_style(command, style);
    change.mask = 0x7f;
  } else {
    return;
  }
  apply_to(target, top, change);
}

// The size submenu's entries and the font list come from the menu model.
void font_or_size_entry(int command, HWND top, const CmdContext& context) {
  CmdTextChange change;
  // change.font points into this local buffer, which ends with the call. A target that keeps the
  // name must copy it.
  char name[33] = {};
  // Splits fonts from sizes by id alone. This holds because carry_out passes ids from these two
  // ranges and the font ids lie below the size ids.
  if (command <= CMD_FONT_LAST) {
    if (!menu_font_by_id(command, name, sizeof name)) return;
    change.attribute = CMD_ATTR_FONT;
    change.font = name;
  } else {
    const int size = menu_size_by_id(command);
    // An id without a size behind it changes nothing.
    if (size <= 0) return;
    change.attribute = CMD_ATTR_SIZE;
    change.value = size;
  }
  apply_to(cmd_target_for(command, context), top, change);
}

void attribute_command(int command, HWND top, const CmdContext& context) {
  const CmdTarget target = cmd_target_for(command, context);
  CmdTextChange change;
  // Relies on the alignment ids lying together, in the order of the values, and below the other
  // ids handled here. The value is the distance from CMD_ALIGN_LEFT, so Left gives 0.
  if (command <= CMD_ALIGN_JUSTIFY) {
    change.attribute = CMD_ATTR_ALIGN;
    change.value = command - CMD_ALIGN_LEFT;
  } else if (command == CMD_ANTIALIAS) {
    change.attribute = CMD_ATTR_ANTIALIAS;
    if (target == CmdTarget::Dialog) {
      dlg_toggle_antialias(top);
      return;
    }
    if (target == CmdTarget::Editor) {
      const int byte = g_hooks.editor.scrolling ? g_hooks.editor.scrolling() : 0;
      // One byte holds three settings: bit 1 for scrolling, 2 for line breaks, 4 for antialiasing.
      // XOR flips one and keeps the others, and the whole byte is sent: 5 ^ 4 gives 1, so
      // scrolling stays on.
      change.value = byte ^ 4;
    }
  } else {
    const int bit = command == CMD_SCROLLING ? 1 : 2;
    change.attribute = command == CMD_SCROLLING ? CMD_ATTR_SCROLLING : CMD_ATTR_LINE_BREAKS;
    const int byte = g_hooks.editor.scrolling ? g_hooks.editor.scrolling() : 0;
    change.value = byte ^ bit;
  }
  // Here the mask repeats the attribute code. It holds style bits only in a style change.
  change.mask = change.attribute;
  apply_to(target, top, change);
}

// ---- File commands ----

int new_piece(bool offer_dialog) {
  // When the new piece is refused no window opens, and the 0 lets CMD_NEW_LIBRARY stop as well.
  if (!open_new_piece_command(wnd_main_window(), 0)) return 0;
  if (offer_dialog && newfile_dialog_wanted(0)) wind_open(kKindNewFile, 0, nullptr);
  wind_open(kKindGuideObjects, 0, nullptr);
  return 1;
}

// Closes the open piece before anything else, so a refusal there leaves all as it was. If the file
// then cannot be opened, the Open dialog takes over. Each way out returns 1, so the command counts
// as run.
int recent_file(int n) {
  if (!cl_close_piece(0)) return 1;
  char path[260] = {};
  menu_recent_path(n, path, sizeof path);
  if (!path[0]) return 1;
  if (open_path(path) == 1) {
    menu_update_recent_files(path);
    return 1;
  }
  open_file_dialog_loop(wnd_main_window());
  menu_update_recent_files(nullptr);
  return 1;
}

// ---- The command tables (step 6) ----

// 1 ran, 0 refused, 2 ran and returns early (no dialog notice).
constexpr int kEarly = 2;
// Must differ from 0: carry_out goes on to the next table for this value, while 0 ends the search
// as a refusal.
constexpr int kUnknown = -1;

int file_command(int command, HWND top) {
  int accepted = 0;
  switch (command) {
    case CMD_NEW_FILE:
      new_piece(true);
      return kEarly;
    case CMD_NEW_PIECE:
      new_piece(false);
      return kEarly;
    case CMD_OPEN:
      open_file_dialog_loop(wnd_main_window());
      return kEarly;
    case CMD_NEW_LIBRARY:
      // A library is made with a piece open. If there is none a new piece comes first, and if that
      // is refused no library is made.
      if (!open_piece_is_open() && !new_piece(false)) return 0;
      return clib_new_library();
    case CMD_OPEN_LIBRARY:
      clib_open_library_dialog();
      return 1;
    case CMD_CLOSE_WINDOW:
      if (top) win::SendMessage(top, win::WM_CLOSE, 0, 0);
      return 1;
    case CMD_CLOSE_ALL:
      cl_close_piece(0);
      return kEarly;
    case CMD_SAVE:
      return cmd_save(false, &accepted) ? kEarly : 0;
    case CMD_SAVE_AS:
      return cmd_save_as(&accepted) ? kEarly : 0;
    case CMD_SAVE_COMPACT:
      return cmd_save_compact(&accepted) ? kEarly : 0;
    case CMD_SAVE_ALL:
      // The result is not used: Save All ends the same way whether or not something was refused.
      cmd_save(true, &accepted);
      return kEarly;
    case CMD_PACKAGE:
      if (is_library_window(top)) return dlgpack_package_library(clwnd_entry(top)) ? kEarly : 0;
      dlgpack_package_file();
      return kEarly;
    case CMD_EXIT:
      // Posted, not sent, so that this dispatch finishes before the main window handles its close.
      win::PostMessage(wnd_main_window(), win::WM_CLOSE, 0, 0);
      return kEarly;
    default:
      break;
  }
  if (command >= CMD_RECENT_FIRST && command <= CMD_RECENT_LAST) return recent_file(command - 120);
  return kUnknown;
}

int control_command(int command) {
  switch (command) {
    case CMD_RESTART:
    case CMD_RESTART_FROM_FLAG:
      // The ordinary Restart and Play reset the debugger first. The debugger's own restart and
      // continue skip this and leave its state as it is.
      dbg_reset();
      cmd_restart(command);
      return 1;
    case CMD_DEBUG_RESTART:
      cmd_restart(command);
      return 1;
    case CMD_STOP:
      // Stop without a presentation window does nothing, yet counts as run.
      if (sim_window()) sim_close_all();
      return 1;
    case CMD_PLAY_PAUSE:
      dbg_reset();
      cmd_play_pause();
      return 1;
    case CMD_DEBUG_CONTINUE:
      cmd_play_pause();
      return 1;
    case CMD_RESET:
    case CMD_RESET_TO_FLAG:
      // 0 stands for no particular icon; the flag variant passes the icon at the start mark.
      dbg_reset_at(1, command == CMD_RESET_TO_FLAG ? mark_icon_at(MARK_START) : 0);
      return 1;
    case CMD_STEP_INTO:
    case CMD_STEP_OVER:
      dbg_step(command == CMD_STEP_INTO ? DBG_STEP_INTO : DBG_STEP_OVER);
      return 1;
    default:
      return kUnknown;
  }
}

// The Help menu: the contents, Help Pointer, the topics of the menu's
// guides (contexts 2 to 8) and the About box.
// The model commands and the model palette.
int model_command(int command) {
  switch (command) {
    case 765:
      if (models_save_allowed()) models_save();
      return 1;
    case 766:
      models_load();
      return 1;
    case 767:
      models_unload();
      return 1;
    case 114:
      models_save_in_model();
      return 1;
    case 115:
      models_convert();
      return 1;
    case 570:
      gdpal_open_default();
      return 1;
    default:
      return kUnknown;
  }
}

int help_command(int command) {
  switch (command) {
    case CMD_HELP_PAGES:
      hh_show_contents();
      return 1;
    case CMD_HELP_POINTER:
      hh_toggle_help_mode();
      return 1;
    case CMD_ABOUT:
      about_show(0);
      return 1;
    default:
      break;
  }
  if (command >= CMD_HELP_TUTORIAL && command <= CMD_HELP_DEVELOPERS) {
    // Help contexts follow the order of the menu ids: CMD_HELP_TUTORIAL gives context 2, the next
    // id 3.
    hh_show_context(command - CMD_HELP_TUTORIAL + 2);
    return 1;
  }
  return kUnknown;
}

// ---- The Modify menu's icon commands and Edit > Open Icon ----

// Raised while Modify > Transition opens its window.
bool g_transition_from_menu = false;

constexpr int kKindCalcProperties = 201;
constexpr int kKindTransition = 157;
constexpr int kKindKeywords = 160;
constexpr int kKindConnections = 161;
constexpr int kKindDescription = 206;
constexpr int kKindEraseProperties = 103;

// Where the calculation window opens for an icon: beside its symbol in the
// map window that shows it, in the main window's coordinates.
win::POINT calc_position(IconId icon) {
  // Used when no open map shows the icon or when it is a library's icon.
  win::POINT p{50, 50};
  HWND map = map_window_of_icon(icon);
  if (!map || nd_file_is_library(nd_id_file(icon))) return p;
  win::POINT at{map_icon_x(icon), map_icon_y(icon)};
  // The symbol's place is in the map window's client coordinates and has to pass through screen
  // coordinates to reach the main window's. With no main window it stays in screen coordinates.
  win::ClientToScreen(map, &at);
  if (HWND main = wnd_main_window()) win::ScreenToClient(main, &at);
  return at;
}

// Takes the commands that act on the current icon. The first switch only sorts out foreign
// commands, so that the keys and the current icon are not read for them. A command taken here
// returns 1 even without an icon, which ends the search in carry_out.
int icon_command(int command, HWND top) {
  switch (command) {
    case 138:
    case 139:
    case 251:
    case 252:
    case 253:
    case 254:
    case 255:
    case 256:
    case 257:
    case 258:
    case 259:
    case 752:
      break;
    default:
      return kUnknown;
  }
  // Through modifier_held the three keys read as 0 when an accelerator gave the command, so a
  // shortcut containing Ctrl does not open the Ctrl variant.
  const int alt = modifier_held(win::VK_MENU) ? 1 : 0;
  const int ctrl = modifier_held(win::VK_CONTROL) ? 1 : 0;
  const int shift = modifier_held(win::VK_SHIFT) ? 1 : 0;
  const IconId icon = menu_current_icon(0);
  if (command == 255) {
    // With no icon selected, the Erase icon's properties on top lend theirs.
    IconId target = icon;
    if (!target && wl_window_kind(top) == kKindEraseProperties) target = wl_window_data(top);
    if (target) {
      // Raised just around the opening, for code that asks cmd_transition_opened_from_menu
      // meanwhile. Left raised, it would make later openings look as if they came from the menu
      // too.
      g_transition_from_menu = true;
      wind_open(kKindTransition, target, nullptr);
      g_transition_from_menu = false;
    }
    return 1;
  }
  if (command == 256) {
    // The Keywords dialog opens without an icon too: the author then picks
    // one from its icon list.
    dlg_run_modal(kKindKeywords, static_cast<int32_t>(icon), nullptr, 0);
    return 1;
  }
  // 255 and 256 are settled above because they can do without a current icon. The commands below
  // cannot, and end here quietly.
  if (!icon) return 1;
  switch (command) {
    case 138:
      map_open_icon(icon, alt, 0, ctrl, shift);
      break;
    case 139:
      // As a Shift double-click: the display open for editing stays, and
      // the icon's display is added to it.
      map_open_icon(icon, alt, 0, 0, 1);
      break;
    case 251:
      // The properties side of a double-click: as with Alt held.
      map_open_icon(icon, 1, 0, ctrl, shift);
      break;
    case 252:
    case 253:
      map_open_icon(icon, alt, 1, ctrl, shift);
      break;
    case 254: {
      const win::POINT at = calc_position(icon);
      // Ctrl or Alt opens the calculation's properties in place of its window, at the same point.
      wind_open(ctrl || alt ? kKindCalcProperties : kKindCalcWindow, icon, &at);
      break;
    }
    case 257:
      wind_open(kKindDescription, icon, nullptr);
      break;
    case 258:
      wind_open(kKindConnections, icon, nullptr);
      break;
    // Only 259 and 752 get here; the other ids let through by the first switch are handled above.
    default:
      map_open_library_links(icon);
      break;
  }
  return 1;
}

// View > Current Icon: the icon open in the display editor, else the one
// the engine is at; after the piece ended, the root map's last icon.
void show_current_icon() {
  if (!open_piece_is_open()) return;
  const IconId root = piece_root();
  IconId icon = img_current_icon();
  if (!icon) icon = ex_current_icon();
  // At the end the engine may have no icon or name just the root, neither of which has a place to
  // show. An empty root map gives 0 here, and the test below then shows nothing.
  if ((!icon || icon == root) && ex_kernel_ended()) icon = nd_last_child(root);
  if (icon && nd_is_valid_icon(icon)) map_show_icon(icon);
}

// Tries the command groups in turn, and the first that knows the command gives the result. The
// order matters: file and control commands come before the display editor, and the editor comes
// before the icon and map commands. The context is taken once, before the command can open or
// close windows.
int carry_out(int command, HWND top) {
  const CmdContext context = current_context(top);
  if (int r = file_command(command, top); r != kUnknown) return r;
  if (int r = control_command(command); r != kUnknown) return r;
  // An editor in charge sees each command that is not a file or control command. What it declines
  // goes on down the list, which is why later branches test editor_in_charge again.
  if (context.editor_in_charge && tb_modify_command(command)) return 1;
  if (int r = icon_command(command, top); r != kUnknown) return r;
  // Grouping outside the display editor groups the map's selected icons.
  if (command == 265 || command == 266) {
    // A display editor in charge that did not group (locked) leaves the
    // map's icons alone too.
    if (!context.editor_in_charge) edit_action(command == 265 ? ACT_GROUP : ACT_UNGROUP, false);
    return 1;
  }
  if (command == CMD_CURRENT_ICON) {
    show_current_icon();
    return 1;
  }
  if (command >= MENU_ASSET_FIRST && command <= MENU_ASSET_LAST) {
    EditAction a;
    a.kind = ACT_SPRITE;
    // The menu id tells the action which asset to insert. The record holds it in 16 bits, so asset
    // ids must stay below 32768.
    a.command = static_cast<int16_t>(command);
    cmd_do_action(&a);
    return 1;
  }
  if (command == 571) {
    exprinsp_toggle(g_instance);
    return 1;
  }
  if (command == 116) {
    video_setup();
    return 1;
  }
  // Make Static outside the display editor: over the map the top window
  // shows, or the whole piece.
  if (command == CMD_MAKE_STATIC && !context.editor_in_charge) {
    if (open_piece_is_open()) {
      // Stays 0 when the top window is not a map, and the whole piece is then worked on from its
      // root.
      const IconId shown = wl_window_kind(top) == WK_MAP ? wl_window_data(top) : 0;
      ole_make_static_icons(shown ? shown : nd_make_id(cur_piece_file(), 1), 1, 0);
    }
    return 1;
  }
  switch (command) {
    case CMD_UNDO:
    case CMD_CUT:
    case CMD_COPY:
    case CMD_PASTE:
    case CMD_CLEAR:
    case CMD_SELECT_ALL:
      edit_command(command, top, context);
      return 1;
    case CMD_MENU_BAR:
    case CMD_MENU_BAR_KEY:
      wnd_toggle_bars_above();
      return 1;
    case CMD_TOOLBAR:
      tbar_switch(!tbar_is_switched_on());
      return 1;
    case CMD_GUIDE_ICON: {
      if (HWND w = mark_window(MARK_PASTE)) map_deselect_all(w);
      MapDropRequest r;
      r.type = kGuideObjectIconType;
      r.record = true;
      if (map_drop_at_paste_hand(&r)) tbar_mark_stale(0);
      return 1;
    }
    case CMD_FONT_OTHER:
      font_dialog_run();
      return kEarly;
    case CMD_SIZE_OTHER:
      font_size_dialog_run();
      return kEarly;
    case CMD_SIZE_UP:
    case CMD_SIZE_DOWN:
      cmd_font_size_step(command);
      return 1;
    case CMD_PRESENTATION:
      toggle_kind(kKindPresentation, 0);
      return 1;
    default:
      break;
  }
  if (command >= CMD_FONT_FIRST && command <= CMD_FONT_LAST) {
    font_or_size_entry(command, top, context);
    return 1;
  }
  if (command >= CMD_SIZE_FIRST && command <= CMD_SIZE_LAST) {
    font_or_size_entry(command, top, context);
    return 1;
  }
  if (command >= CMD_STYLE_PLAIN && command <= CMD_STYLE_SUBSCRIPT) {
    style_command(command, top, context);
    return 1;
  }
  if (command >= CMD_ALIGN_LEFT && command <= CMD_LINE_BREAKS) {
    attribute_command(command, top, context);
    return 1;
  }
  // Colors: the display editor's palette, else the colour of the dialog on
  // top chosen in the colour picker.
  if (command == CMD_COLORS) {
    // The editor comes before the dialog here, as it does for text styles. With neither of them
    // the command does nothing.
    if (context.editor_in_charge) {
      toggle_kind(kKindColorsPalette, 0);
    } else if (context.dialog_on_top) {
      win::COLORREF colour = static_cast<win::COLORREF>(dlg_get_color(top));
      // The picker starts from the dialog's present colour. Any answer but 1 leaves that colour
      // alone.
      if (dlgcolor_pick(&colour) == 1) dlg_set_color(top, static_cast<int32_t>(colour));
    }
    return 1;
  }
  // Toggled windows by kind.
  struct KindRow {
    int command, kind;
  };
  // Pairs of a command and the window kind it toggles. Two commands may share a kind, as 569 and
  // 757 both toggle 192. Commands tested further up never reach this table.
  static constexpr KindRow kToggles[] = {{264, 13},  {488, 10},  {569, 192}, {757, 192},
                                         {572, 6},   {573, 7},   {574, 8},   {576, 204},
                                         {579, 144}, {580, 141}, {581, 190}, {582, 168}};
  for (const KindRow& row : kToggles) {
    if (row.command == command) {
      toggle_kind(row.kind, 0);
      return 1;
    }
  }
  // Windows opened for the piece's root.
  static constexpr KindRow kRootKinds[] = {{260, 133}, {261, 176}, {262, 134}, {263, 159}, {566, 153}};
  for (const KindRow& row : kRootKinds) {
    if (row.command == command) {
      // Without a piece there is no root to open a window for. The command is still taken, so no
      // later branch sees it.
      if (open_piece_is_open()) wind_open(row.kind, piece_root(), nullptr);
      return 1;
    }
  }
  if (command == 486 || command == 136) {
    // The window's data is the file number in the upper 16 bits with the lower half zero: file 2
    // gives 0x20000.
    if (open_piece_is_open())
      wind_open(command == 486 ? 147 : 154, static_cast<uint32_t>(cur_piece_file()) << 16, nullptr);
    return 1;
  }
  if (command >= 584 && command <= 633) {
    // The fifty ids from 584 to 633 stand for positions 0 to 49 in the list of map windows. If no
    // window is at that position any more, nothing happens.
    if (HWND map = menu_find_window_by_index(1, command - 584)) toggle_kind(1, wl_window_data(map));
    return 1;
  }
  if (command >= 684 && command <= 733) {
    // The same for calculation windows: 684 asks for position 0 and 733 for position 49.
    if (HWND calc = menu_find_window_by_index(kKindCalcWindow, command - 684))
      toggle_kind(kKindCalcWindow, wl_window_data(calc));
    return 1;
  }
  if (command == MENU_FLOATING_PANELS) {
    menu_toggle_floating_panels();
    return 1;
  }
  if (command >= 634 && command <= 683) {
    // Unlike the map and calculation lists, this does not look for an open window: the offset, 0
    // to 49, is itself the window's data.
    toggle_kind(kKindLibraryWindow, static_cast<uint32_t>(command - 634));
    return 1;
  }
  // A tool component's command: the tool is made and run.
  if (command >= MENU_TOOL_FIRST && command <= MENU_TOOL_LAST) {
    tool_run(command);
    return 1;
  }
  if (int r = help_command(command); r != kUnknown) return r;
  if (command == CMD_EXPORT_MEDIA) {
    // The export works on the map in front, or else the whole piece.
    if (open_piece_is_open()) {
      const HWND map = map_active_window();
      dlgexprt_run(map ? wl_window_data(map) : piece_root());
    }
    return 1;
  }
  if (command == MAP_CMD_PREVIEW) {
    // The icon menu's Preview: the map window's selected icon.
    if (wl_window_kind(top) == WK_MAP)
      if (IconId icon = map_first_selected(map_window_root(top))) map_preview_icon(top, icon);
    return 1;
  }
  if (command == kCommandImport) {
    // Into the top window, with the categories it may take: pictures of
    // every kind while the display editor is in charge.
    ImportContext import;
    med_import_into_window(&import, top, context.editor_in_charge ? kImportIntoDisplay : kImportAnything);
    return 1;
  }
  if (int r = model_command(command); r != kUnknown) return r;
  if (command == CMD_VIEW_GRID) {
    const int shown = tb_grid_shown() ? 0 : 1;
    tb_set_grid_shown(shown);
    // The grid is kept with the file, so the piece now differs from it.
    if (cur_piece_file() > 0) nd_file_set_changed(cur_piece_file(), true);
    // A dialog on top hears of the new grid state at once, since the general notice after the
    // command carries only the command id.
    if (context.dialog_on_top) dlg_grid_changed(top, shown);
    return 1;
  }
  if (command == CMD_VIEW_SNAP) {
    tb_set_snap(tb_snap_on() ? 0 : 1);
    return 1;
  }
  // The mail command's own result becomes the dispatcher's, so a 0 from it counts as a refusal.
  if (command == kCommandSendMail) return mail_send_command();
  // Paste Special belongs to the display editor alone.
  if (command == CMD_PASTE_SPECIAL) {
    if (editor_present()) editor_edit(command);
    return 1;
  }
  // A negative answer means that this command is not known there either. It then ends as refused,
  // and the dialogs get no notice of it.
  if (int placeholder = cmd_later_command(command); placeholder >= 0) return placeholder;
  return 0;
}

}  // namespace

// ---- Public interface ----

CmdTargetHooks& cmd_target_hooks() {
  // The defaults go in once. Later calls, one from each cmd_dispatch among them, leave hooks that
  // a caller replaced through the returned reference in place.
  static bool ready = false;
  if (!ready) {
    g_hooks = default_hooks();
    ready = true;
  }
  return g_hooks;
}
void cmd_reset_target_hooks() {
  // Puts the defaults back over whatever hooks were replaced.
  g_hooks = default_hooks();
}

const std::vector<int>& cmd_dispatch_log() {
  return g_log;
}
void cmd_dispatch_log_clear() {
  g_log.clear();
}

void cmd_set_run_starting(bool on) {
  g_run_starting = on;
}
bool cmd_run_starting() {
  return g_run_starting;
}

bool cmd_transition_opened_from_menu() {
  return g_transition_from_menu;
}

bool cmd_always_runs(int command) {
  for (const Range& r : kAlwaysRun)
    if (command >= r.first && command <= r.last) return true;
  return false;
}

bool cmd_may_run(int command) {
  // More than a question: for a command outside the always-run ranges it tries to store the open
  // text edit, and the answer is whether that worked. The || skips the store for the others.
  return cmd_always_runs(command) || tb_commit_text_edit() != 0;
}

void cmd_notify_dialogs(int command) {
  DialogEvent e{};
  // The notice is not tied to a window; the command id travels in the item field.
  e.item = command;
  dlg_broadcast_event(DLGE_MENU_COMMAND, &e);
}

// The order of targets differs by group. With a dialog on top and the editor in charge, Cut and a
// font go to the dialog, but a style goes to the editor. The switch comes first because its
// commands must not fall to the range tests below.
CmdTarget cmd_target_for(int command, const CmdContext& c) {
  switch (command) {
    case CMD_UNDO:
    case CMD_CUT:
    case CMD_COPY:
    case CMD_PASTE:
    case CMD_CLEAR:
    case CMD_SELECT_ALL:
      if (c.dialog_on_top) return CmdTarget::Dialog;
      if (c.editor_in_charge) return CmdTarget::Editor;
      return CmdTarget::MapAction;
    case CMD_ANTIALIAS:
      if (c.editor_in_charge) return CmdTarget::Editor;
      if (c.dialog_on_top) return CmdTarget::Dialog;
      if (c.entry_on_screen) return CmdTarget::Entry;
      return CmdTarget::None;
    default:
      break;
  }
  if (command >= CMD_STYLE_PLAIN && command <= CMD_STYLE_SUBSCRIPT) {
    if (c.editor_in_charge) return CmdTarget::Editor;
    if (c.entry_on_screen) return CmdTarget::Entry;
    if (c.dialog_on_top) return CmdTarget::Dialog;
    return CmdTarget::None;
  }
  if ((command >= CMD_FONT_FIRST && command <= CMD_FONT_LAST) ||
      (command >= CMD_SIZE_FIRST && command <= CMD_SIZE_LAST) || command == CMD_SIZE_UP ||
      command == CMD_SIZE_DOWN) {
    // Fonts and sizes prefer a calculation window over all other targets, and here the editor
    // comes last.
    if (c.calc_on_top) return CmdTarget::Calc;
    if (c.entry_on_screen) return CmdTarget::Entry;
    if (c.dialog_on_top) return CmdTarget::Dialog;
    if (c.editor_in_charge) return CmdTarget::Editor;
    return CmdTarget::None;
  }
  if (command >= CMD_ALIGN_LEFT && command <= CMD_LINE_BREAKS)
    return c.editor_in_charge ? CmdTarget::Editor : CmdTarget::None;
  return CmdTarget::None;
}

CmdStyleBits cmd_style_bits(int command) {
  // Rows follow the command ids from CMD_STYLE_PLAIN on, as {bit, mask}. Plain sets nothing and
  // clears all seven bits. The last two rows share the mask 0x60, so that setting one clears the
  // other.
  static constexpr CmdStyleBits kBits[] = {{0x00, 0x7f}, {0x01, 0x01}, {0x02, 0x02},
                                           {0x04, 0x04}, {0x20, 0x60}, {0x40, 0x60}};
  // Empty bits and mask change nothing, and this test also keeps the index inside the table.
  if (command < CMD_STYLE_PLAIN || command > CMD_STYLE_SUBSCRIPT) return {0, 0};
  return kBits[command - CMD_STYLE_PLAIN];
}

CmdStyleBits cmd_editor_style_change(int command, int shared_style) {
  const CmdStyleBits b = cmd_style_bits(command);
  // If the style is shared already, the command takes it off: 0x03 with the command for 0x02 gives
  // {0, 0x02}. Otherwise the table row turns it on. Plain has no bit and so never counts as
  // already on.
  if (b.bit && (shared_style & b.bit)) return {0, b.bit};
  return b;
}

int cmd_toggled_style(int command, int style) {
  const CmdStyleBits b = cmd_style_bits(command);
  // Works on a whole style value. From 0x21, Subscript clears 0x60 and sets 0x40, giving 0x41;
  // given again, it finds its bit set and gives 0x01.
  if (b.bit && (style & b.bit)) return style & ~b.bit;
  return (style & ~b.mask) | b.bit;
}

int cmd_step_size(int size, bool up, bool alt) {
  static constexpr int kStandard[] = {9, 10, 12, 14, 18, 24, 36, 48, 60, 72};
  int next = size;
  // Without Alt each step is one point, up or down. With Alt the step goes to the next standard
  // size.
  if (!alt) {
    next = up ? size + 1 : size - 1;
  } else if (up) {
    if (size < 9) {
      next = size + 1;
    } else if (size >= 72) {
      // Above the table the steps are multiples of 12. Integer division rounds down first, so both
      // 72 and 80 go up to 84.
      next = size / 12 * 12 + 12;
    } else {
      for (int s : kStandard) {
        // The sizes ascend, so the first larger one is the nearest: 20 goes to 24.
        if (s > size) {
          next = s;
          break;
        }
      }
    }
  } else {
    if (size <= 9) {
      next = size - 1;
    } else if (size > 84) {
      // The same twelves going down: 96 goes to 84.
      next = size / 12 * 12 - 12;
    } else {
      next = 72;
      // Searched from the largest size down, so the first smaller one is the nearest: 20 goes to
      // 18, and 84 goes to 72.
      for (int i = static_cast<int>(std::size(kStandard)) - 1; i >= 0; --i) {
        if (kStandard[i] < size) {
          next = kStandard[i];
          break;
        }
      }
      if (size > 72) next = 72;
    }
  }
  // The Font Size dialog accepts at most this; a larger step is refused
  // like one below 1, rather than reaching sizes a style cannot show.
  if (next < 1 || next > CMD_MAX_FONT_SIZE) return 0;
  return next;
}

void cmd_font_size_step(int command) {
  HWND top = top_window();
  const CmdContext c = current_context(top);
  // The size is read from the object the step is applied to.
  const CmdTarget target = cmd_target_for(command, c);
  int size = 0;
  if (target == CmdTarget::Editor && g_hooks.editor.size) {
    size = g_hooks.editor.size();
  } else if (target == CmdTarget::Calc && g_hooks.calc.size) {
    size = g_hooks.calc.size();
  } else if (target == CmdTarget::Dialog) {
    TextAttrSnapshot snapshot;
    dlg_get_text_style(top, &snapshot);
    size = snapshot.size;
  } else if (target == CmdTarget::Entry && g_hooks.entry.size) {
    size = g_hooks.entry.size();
  }
  const bool alt = g_hooks.alt_held && g_hooks.alt_held();
  const int next = cmd_step_size(size, command == CMD_SIZE_UP, alt);
  // 0 means that the step would leave the allowed sizes. The beep tells the author, and the object
  // keeps its size.
  if (!next) {
    ut_beep();
    return;
  }
  CmdTextChange change;
  change.attribute = CMD_ATTR_SIZE;
  change.value = next;
  change.mask = CMD_ATTR_SIZE;
  apply_to(target, top, change);
}

void cmd_restart(int command) {
  cmd_set_run_starting(true);
  img_forget_saved_view();
  // The edit in the display editor is stored before the calculation windows are asked. If either
  // refuses, the editor stays open and the engine is not touched.
  if (img_commit_edit() && calc_windows_accept(DLGE_MAY_RUN)) {
    tb_close_editor();
    rm_purge_unused();
    cache_clear();
    int32_t start = 0;
    // Only the plain Restart ignores the start flag. Without a flag icon the start stays 0, the
    // beginning of the piece.
    if (command != CMD_RESTART) start = mark_icon_at(MARK_START);
    // An engine not started yet starts at the beginning of the piece.
    const bool was_started = ex_engine_started() != 0;
    if (!was_started) ex_run_command();
    // A newly started engine is at the beginning already and needs a restart only to reach the
    // flag. One that had been started is sent to the chosen start each time, 0 included.
    if (was_started || start != 0) ex_restart(start);
    sim_open_window(HWND{});
    xv_broadcast(kEngineResume);
    wnd_give_title_bar_back();
    if (HWND w = sim_window()) {
      win::InvalidateRect(w, nullptr, 1);
      // Paints the window now instead of when the next paint message comes round.
      win::UpdateWindow(w);
    }
  }
  // Outside the if, so that a refused start lowers the flag too.
  cmd_set_run_starting(false);
}

void cmd_pause_for_editing() {
  sim_open_window(HWND{});
  // The engine is stopped before its current icon is selected for editing.
  ex_set_running(0);
  ex_select_for_editing(1, ex_current_icon());
  wnd_hide_title_bar();
}

void cmd_play_pause() {
  // Pauses only a piece that is running with its window open. If the engine runs without a window,
  // the command goes on below and opens one.
  if (ex_running_state() && sim_window()) {
    cmd_pause_for_editing();
    return;
  }
  cmd_set_run_starting(true);
  if (img_commit_edit() && calc_windows_accept(DLGE_MAY_RUN)) {
    sim_open_window(HWND{});
    tb_deselect_all();
    if (!ex_engine_started())
      ex_run_command();
    else
      ex_set_running(1);
    wnd_give_title_bar_back();
    // The icon a step stopped at is entered now, without the debugger
    // being asked about it again.
    ex_kernel_step();
  }
  cmd_set_run_starting(false);
}

// Returns 1 when all went through and 0 when something refused or failed. `accepted` is set to 1
// in either case, so the outcome is to be read from the return value.
int cmd_save(bool save_all, int* accepted) {
  if (accepted) *accepted = 1;
  HWND top = top_window();
  // Save with a library window in front saves that library alone. Save All passes this by and goes
  // through the libraries and the piece.
  if (!save_all && is_library_window(top)) return clwnd_save_library(top, 0);
  if (!clib_close_all_ask(save_all ? 2 : 1)) return 0;
  if (!calc_windows_accept(DLGE_STORE_EDIT_TEXT)) return 0;
  // With no piece open there is nothing more to write, and the libraries have been dealt with by
  // now, so this counts as success.
  if (!open_piece_is_open()) return 1;
  const int file = cur_piece_file();
  if (!file) return 0;  // nothing was saved
  // An untitled piece has no path yet and goes through Save As. Both save functions give 0 for
  // success, which is turned into 1 here.
  if (nd_file_is_untitled(file)) return save_file_as(file, nullptr, 0, 1, 0) == 0 ? 1 : 0;
  return save_file(file, 0, 0, 1, 0, 0) == 0 ? 1 : 0;
}

int cmd_save_as(int* accepted) {
  if (accepted) *accepted = 1;
  HWND top = top_window();
  if (is_library_window(top)) return clwnd_save_library(top, 1);
  if (!clib_close_all_ask(1)) return 0;
  if (!calc_windows_accept(DLGE_MAY_RUN)) return 0;
  // Unlike cmd_save, Save As without a piece is a refusal: there is nothing to give a name to.
  if (!open_piece_is_open()) return 0;
  return save_file_as(cur_piece_file(), nullptr, 0, 1, 0) == 0 ? 1 : 0;
}

int cmd_save_compact(int* accepted) {
  if (accepted) *accepted = 1;
  HWND top = top_window();
  // The compacted copy is opened from the path the compaction chose; one
  // left from an earlier Save As must not be taken for it.
  save_forget_last_target();
  if (is_library_window(top)) {
    // Read before the close, after which the window can no longer be asked for its entry.
    const int entry = clwnd_entry(top);
    if (!clwnd_save_compact_close(top)) return 0;
    // A read-only untitled library closes without a copy to open.
    if (save_last_target()) clib_open_compacted(entry, save_last_target());
    return 1;
  }
  if (!open_piece_is_open()) return 0;
  // The close asks the changed libraries and the calculation windows first
  // (once: a library the author chose not to save is not asked again).
  if (!cl_close_piece(1)) return 0;
  // The author goes on in the compacted copy, whose windows and selection
  // name the new icon numbers (the open flow reports a copy it cannot open).
  if (const FilePath* target = save_last_target()) {
    char path[FSP_BUFFER] = "";
    // The path is copied out first, so that opening the file does not depend on the saved target
    // staying unchanged.
    fsp_get_text(target, path, sizeof path);
    if (open_path(path) == 1) menu_update_recent_files(path);
  }
  // The compaction itself went through, so the result is 1 even if the copy was not opened.
  return 1;
}

int cmd_dispatch(int command) {
  // Logged ahead of each step that can end the dispatch.
  g_log.push_back(command);
  // Makes sure the hooks are filled before the first command looks for its target.
  cmd_target_hooks();
  tt_hide();
  HWND top = top_window();
  // Step 2: a title typed in place takes the five edit commands first.
  if (int r = title_edit_step(command); r >= 0) {
    refresh_after();
    return r;
  }
  // Step 3: any other title being typed is stored first.
  if (command != CMD_SPELLING) {
    int error = 0;
    // A title that cannot be stored stops the command before it has done anything.
    if (!map_end_title_edit(&error)) return 0;
  }
  // Read again, because ending the title edit may have changed which window is on top.
  top = top_window();
  // Step 5: the run gate.
  if (cmd_may_run(command)) {
    const int r = carry_out(command, top);
    // A refusal skips the notice, so the dialogs do not react to a command that was not carried
    // out.
    if (r == 0) {
      refresh_after();
      return 0;
    }
    if (r != kEarly) cmd_notify_dialogs(command);
  }
  refresh_after();
  // Also the answer when the run gate held the command back; 0 is kept for a refusal by the title
  // step, the title store or the command itself.
  return 1;
}

int cmdline_take_print_switch(char* command_line) {
  // Works in the caller's own buffer, which must therefore be writable.
  return str_remove_all(command_line, "/P", 1);
}
