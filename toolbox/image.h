// The display open for editing: opening a display icon's stored picture as
// a list of editable objects in the presentation window, committing the
// edited objects back into the piece, closing, suspending around
// operations that need the piece up to date, and the state queries.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "frame/wbs.h"

// The selector of message 18 (DM_EDIT_BEGIN) that the objects of a display
// already open receive just before they are stored: what they name by the
// icon's block numbers comes into memory before any number is written
// again. Opening sends it with 0.
constexpr int16_t IMG_EDIT_RELOAD = 1;
// What an object sets the selector of message 19 (DM_EDIT_END) to when a
// block it stores could not be written: the store is undone.
constexpr int16_t IMG_EDIT_NOT_STORED = 8;

int img_open_for_edit(uint32_t icon, int show_toolbox);
int img_load_for_edit(uint32_t icon, int show_toolbox);
int img_commit_edit();
// 1 done, 0 refused (the display stays open with its edits).
int img_store_edit();
int img_suspend_edit();
int img_resume_edit();
void img_end_suspend();
void img_keep_closed();
// The presentation state saved when the first display opened is not to be
// put back when it closes.
void img_forget_saved_view();
uint32_t img_current_icon();
void img_mark_changed();
int img_is_changed();
void img_collect_media(uint32_t icon, HandleArray* list);
int img_store_objects(uint32_t icon, win::HGLOBAL picture, int file, const win::RECT* offset);
void img_drop_stale_media(uint32_t icon);
// Drops the edit state without storing anything (shut-down).
void img_forget_edit();
int32_t img_linked_display_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// The edit state, for tests.
struct ImgEditState {
  uint32_t icon;
  uint32_t shown;
  bool storing;
  uint32_t suspended;
  int16_t suspend_count;
  bool changed;
  bool reshow;
  win::RECT recorded_bounds, current_bounds;
  bool bounds_known;
  bool place_known;
  win::RECT place;
  int32_t layer;
  uint32_t following;
  uint32_t placeholder;
};
const ImgEditState& img_edit_state();
