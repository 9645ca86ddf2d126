// The running piece's menu bar: a pull-down menu for each interaction that
// holds menu responses, a default File menu with Quit until the piece has
// its own, the system item in a window without a title bar, shortcuts,
// commands, edit notices and the saved list of menus (engine module 14).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/xv.h"

struct MenuModel;

constexpr int EXMENU_SLOT = 14;
constexpr int16_t EXMENU_STATE_TAG = 10;
constexpr int EXMENU_STATE_LENGTH = 12;  // {u16 tag, u16 record, i32 bar, i32 extra}
constexpr int EXMENU_FILE = 30000;
constexpr int EXMENU_QUIT = 30001;
constexpr int EXMENU_ABOUT = 30002;
constexpr uint32_t EXMENU_QUIT_KEY = 0x40051;  // Ctrl+Q

int exmenu_manager(EngineMessage* message);
// The top-level numbers of a saved menu list (a 16-bit count, then the
// numbers); none when the count disagrees with the bytes.
std::vector<uint16_t> exmenu_saved_numbers(const uint8_t* bytes, uint32_t size);
void ex_menu_add_interaction(uint32_t interaction);
void ex_menu_remove_interaction(uint32_t interaction);
// Rebuilds an interaction's items (all, or only the perpetual ones); 0 when
// the interaction has no menu.
int ex_menu_refill(uint32_t interaction, int all);
void ex_menu_enable_item(uint32_t response, int enabled);
void ex_menu_command(int command);
// Runs the enabled item whose shortcut is the key; 0 when none.
int ex_menu_key(uint32_t key);
using ExMenuVisit = int (*)(int number, void* data);
void ex_menu_for_each(ExMenuVisit visit, void* data);
// Shows or hides the running piece's bar (overlay: over the stage's top,
// else above it), whether it is shown, and its height.
void ex_show_menu_bar(int on, int32_t overlay);
int ex_menu_bar_shown();
int ex_menu_bar_height();
// Whether the bar is shown (or was last shown) over the stage's top.
int32_t ex_menu_bar_overlay();
// Window notices: 13 the presentation window was first shown, 14 it goes.
void ex_menu_message(int engine_message);
// Keeps the toolbar away again where a running piece fills the screen
// (after a jump, which lets it show as it ends).
void ex_menu_settle_toolbar();
void exmenu_shutdown();

// The model (null outside a run) and whether it is attached to the
// presentation window; for the bar window and tests.
MenuModel* ex_menu_model();
int ex_menu_attached();
// The shortcut a menu response's key text names: a key without modifiers
// other than Tab and Return becomes a Ctrl key; 0 when none.
uint32_t ex_menu_shortcut(uint32_t response);
