// Undoable edit actions: one record describes each structural change made
// outside the display editor, one entry carries it out, and the last one
// is kept so that Undo can carry out its inverse (one level).
#pragma once

#include <cstdint>

#include "frame/set.h"
#include "shell/mark.h"
#include "store/node.h"
#include "win/user.h"

enum : int16_t {
  ACT_CUT = 1,
  ACT_COPY = 2,
  ACT_PASTE = 3,
  ACT_CLEAR = 4,
  ACT_MOVE = 5,
  ACT_RENAME = 6,
  ACT_SELECT_ALL = 7,
  ACT_UNCUT = 8,
  ACT_UNCLEAR = 9,
  ACT_GROUP = 10,
  ACT_UNGROUP = 11,
  ACT_NEW_ICON = 12,
  ACT_MODEL = 15,
  ACT_LIB_FIRST = 16,
  ACT_RELINK_SWAPPED = 23,
  ACT_RELINK = 24,
  ACT_LIB_LINK_NAME = 25,
  ACT_LIB_RENAME = 26,
  ACT_LIB_UPDATE_RECORDED = 29,
  ACT_LIB_UPDATE = 30,
  ACT_LIB_LAST = 30,
  ACT_PALETTE = 31,
  ACT_NEW_ICON_KEPT = 32,
  ACT_SPRITE = 33,
  ACT_MEDIA = 34,
};

enum : uint8_t {
  ACT_FLAG_MENU = 4,    // the author's own Cut, Paste or Clear from the menu
  ACT_FLAG_FILLED = 8,  // the caller filled first_map and the window fields
};

constexpr int ACT_PATH_MAX = 260;

// Cleared before use; plain data that copies whole. Saved data (`saved`,
// `saved2`, `selection`) belongs to the kept last action once carried out.
struct EditAction {
  int16_t kind = 0;
  int16_t window_kind = 0;
  win::HWND window{};
  IconId map = 0;
  IconId icon = 0;
  IconId first_map = 0;
  IconId icon2 = 0;
  uint8_t flags = 0;
  int8_t sign = 0;  // negative while carried out as an Undo
  int16_t command = 0;
  char path[ACT_PATH_MAX] = {};
  int16_t place[2] = {};  // a moved icon's former list and position
  win::HWND window2{};
  KeySet saved{};
  win::HGLOBAL saved2{};
  win::HGLOBAL selection{};
  // A rename's other title: the new one as given, the old one once carried
  // out (a title runs to ND_TITLE_MAX - 1 characters and is kept whole).
  char old_text[ND_TITLE_MAX] = {};
  // The performers' own fields: a move's drop point, old parent and the
  // place it came to; a group's title and count.
  win::POINT point{};
  IconId old_parent = 0;
  IconId new_parent = 0;
  int16_t new_list = 0;
  int16_t new_position = 0;
  int16_t count = 0;
  FlowlineMark marks[3];
};

// Carries out an action (window fields filled in by kind); 0 when refused.
int cmd_do_action(EditAction* action);
void cmd_undo();
bool cmd_can_undo();
void cmd_forget_undo();
// The kept last action (kind 0 when none).
const EditAction& cmd_last_action();
// The kind that Undo carries out for a kind; 0 when it has no inverse.
int16_t cmd_inverse_kind(int16_t kind);
// A set of the icons now selected in the action's first map (its window's
// map); null when it cannot be made.
KeySet cmd_gather_selection(const EditAction& action);
