// The command dispatcher: every editor command (menus, accelerators, the
// toolbar, pop-up menus, palettes, dialogs and the command line) ends in
// cmd_dispatch, which picks the object the command acts on, gates commands
// behind the display editor's text commit and tells open dialogs what ran.
#pragma once

#include <cstdint>
#include <vector>

// Command ids of the main menu (and a few sent by code only).
enum : int {
  CMD_NEW_PIECE = 101,
  CMD_NEW_LIBRARY = 102,
  CMD_OPEN = 103,
  CMD_OPEN_LIBRARY = 104,
  CMD_CLOSE_WINDOW = 105,
  CMD_CLOSE_ALL = 106,
  CMD_SAVE = 107,
  CMD_SAVE_AS = 108,
  CMD_SAVE_COMPACT = 109,
  CMD_SAVE_ALL = 110,
  CMD_PACKAGE = 113,
  CMD_EXIT = 120,
  CMD_RECENT_FIRST = 121,
  CMD_RECENT_LAST = 126,
  CMD_UNDO = 127,
  CMD_CUT = 128,
  CMD_COPY = 129,
  CMD_PASTE = 130,
  CMD_CLEAR = 132,
  CMD_SELECT_ALL = 133,
  CMD_CURRENT_ICON = 140,
  CMD_MENU_BAR = 141,
  CMD_TOOLBAR = 142,
  CMD_GUIDE_ICON = 147,
  CMD_MAKE_STATIC = 153,
  CMD_FONT_FIRST = 271,
  CMD_FONT_LAST = 469,
  CMD_FONT_OTHER = 470,
  CMD_STYLE_PLAIN = 471,
  CMD_STYLE_SUBSCRIPT = 476,
  CMD_ALIGN_LEFT = 479,
  CMD_ALIGN_JUSTIFY = 482,
  CMD_SCROLLING = 483,
  CMD_ANTIALIAS = 484,
  CMD_LINE_BREAKS = 485,
  CMD_SIZE_FIRST = 490,
  CMD_SIZE_LAST = 554,
  CMD_SIZE_OTHER = 555,
  CMD_SIZE_UP = 556,
  CMD_SIZE_DOWN = 557,
  CMD_RESTART = 558,
  CMD_STOP = 559,
  CMD_PLAY_PAUSE = 560,
  CMD_RESET = 561,
  CMD_STEP_INTO = 562,
  CMD_STEP_OVER = 563,
  CMD_RESTART_FROM_FLAG = 564,
  CMD_RESET_TO_FLAG = 565,
  CMD_SPELLING = 567,
  CMD_COLORS = 575,
  CMD_PRESENTATION = 577,
  CMD_HELP_PAGES = 734,
  CMD_HELP_POINTER = 735,
  CMD_HELP_TUTORIAL = 737,
  CMD_HELP_DEVELOPERS = 743,
  CMD_ABOUT = 745,
  CMD_DEBUG_CONTINUE = 760,
  CMD_DEBUG_RESTART = 761,
  CMD_NEW_FILE = 768,
  CMD_MENU_BAR_KEY = 0x7ff0,
};

// Carries out one command: 1 when it ran (also when the run gate skipped
// it), 0 when refused or cancelled or the id is unknown.
int cmd_dispatch(int command);
// Whether the command may run now: always for the listed ones, else only
// after the display editor has stored the text it is editing.
bool cmd_may_run(int command);
// Whether the command is one of those that always pass the gate.
bool cmd_always_runs(int command);
// Dialog event 29 with the command id to every open framework dialog.
void cmd_notify_dialogs(int command);

int cmd_save(bool save_all, int* accepted);
int cmd_save_as(int* accepted);
// Save And Compact: the library of the library window on top, else the
// piece, is saved, compacted into a file the author names, closed, and the
// compacted copy opened in its place; 0 when refused or cancelled.
int cmd_save_compact(int* accepted);

void cmd_restart(int command);
void cmd_play_pause();
void cmd_pause_for_editing();
void cmd_set_run_starting(bool on);
bool cmd_run_starting();
// Whether Modify > Transition is opening the Transition Options window.
bool cmd_transition_opened_from_menu();

// Size Up (556) or Size Down (557) on the current text target.
void cmd_font_size_step(int command);
// The size a step gives from `size` (0 when it only beeps: below 1 or
// above the largest size a text may have).
int cmd_step_size(int size, bool up, bool alt);
constexpr int CMD_MAX_FONT_SIZE = 10000;

// The style bit and group mask of a style command (471..476).
struct CmdStyleBits {
  int bit;
  int mask;
};
CmdStyleBits cmd_style_bits(int command);
// The display editor's change for a style command from the style the
// selected objects share: (value, mask).
CmdStyleBits cmd_editor_style_change(int command, int shared_style);
// A text-entry field's or dialog's new style from its current one.
int cmd_toggled_style(int command, int style);

// The object an edit or text command acts on, in the order of precedence
// each command group follows.
enum class CmdTarget {
  None,
  Dialog,     // the framework dialog on top
  Editor,     // the display editor in charge of the current window
  Calc,       // the calculation window on top
  Entry,      // the running piece's text-entry field on screen
  MapAction,  // the map or library window through an edit action
};
struct CmdContext {
  bool dialog_on_top = false;
  bool editor_in_charge = false;
  bool calc_on_top = false;
  bool entry_on_screen = false;
};
CmdTarget cmd_target_for(int command, const CmdContext& context);

// The text attributes the dispatcher sends to a text target.
enum : int32_t {
  CMD_ATTR_STYLE = 1,
  CMD_ATTR_FONT = 256,
  CMD_ATTR_SIZE = 512,
  CMD_ATTR_SCROLLING = 1024,
  CMD_ATTR_ALIGN = 2048,
  CMD_ATTR_ANTIALIAS = 0x20000,
  CMD_ATTR_LINE_BREAKS = 0x40000000,
};
struct CmdTextChange {
  int32_t attribute = 0;  // one of CMD_ATTR_*
  int32_t value = 0;
  int32_t mask = 0;
  const char* font = nullptr;
};
// A text target other than a dialog: whether it is there, its current
// style and size, and applying a change.
struct CmdTextTarget {
  bool (*present)() = nullptr;
  int (*style)() = nullptr;
  int (*size)() = nullptr;
  int (*scrolling)() = nullptr;  // the scrolling byte (editor only)
  void (*apply)(const CmdTextChange& change) = nullptr;
};
// The display editor, the calculation window and the entry field as the
// dispatcher reaches them (tests replace them with recording fakes).
struct CmdTargetHooks {
  CmdTextTarget editor;
  CmdTextTarget calc;
  CmdTextTarget entry;
  // The display editor's own edit commands (Undo when it has one, Cut,
  // Copy, Paste, Clear, Select All); 0 when it did nothing.
  int (*editor_edit)(int command) = nullptr;
  bool (*editor_has_undo)() = nullptr;
  // Whether Alt is held (the size step's standard sizes).
  bool (*alt_held)() = nullptr;
};
CmdTargetHooks& cmd_target_hooks();
void cmd_reset_target_hooks();

// Every command that reached the dispatcher, oldest first (tests and the
// menu trace compare it).
const std::vector<int>& cmd_dispatch_log();
void cmd_dispatch_log_clear();

// The command line (upper-cased, at most 512 characters): removes every
// "/P" word and then the leading blanks; whether there was one.
int cmdline_take_print_switch(char* command_line);
