// Services of the display editing toolbox subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/tbtext.h"  // the text tool, which callers found here first
#include "win/kernel.h"
#include "win/user.h"

int tb_register_clip_format();
void tbole_init();
void tb_render_format(uint32_t format);
int tb_render_all();
void tb_free_clip_data();

// Tests stand in for a display editor that is in charge.
struct TbEditorHooks {
  int (*current)() = nullptr;
  uint32_t (*open_icon)() = nullptr;   // the icon whose display is open
  void (*relayout_texts)() = nullptr;  // told when the editor's texts are to be laid out again
  int (*commit_text)() = nullptr;      // stands in for tb_commit_text_edit when set
};
TbEditorHooks& tb_editor_hooks();
// A modal dialog opened from the editor is running: never.
int tb_modal_dialog_running();
// A response's branching marker cycled and its properties opened from the
// icon area: logged ("branch 5", "response 5 1").
void tb_cycle_branch_marker(uint32_t icon);
void tb_open_response_properties(uint32_t icon, int modal);
const std::vector<std::string>& tb_icon_area_log();

// The toolbox's kept clipboard picture (the data its delayed formats are
// rendered from): replaced by a copy of the picture for the file; the
// toolbox frees the one it kept before. False when the copy cannot be made.
bool tb_keep_clip_picture(win::HGLOBAL picture, int file);
win::HGLOBAL tb_kept_clip_picture();
// Find and change's calls into the display editor: no display is open for
// editing, so nothing is selected; the text object asked for (its id and
// the selected characters) is logged as "id start end".
void tb_select_text_object(uint32_t id, int start, int end);
const std::vector<std::string>& tb_text_selection_log();
void tb_text_selection_log_clear();

// The display editor's own Cut, Copy and Paste as the command dispatcher
// asks for them: not built; the commands asked for are logged ("edit 129").
int tb_editor_edit_command(int command);
const std::vector<std::string>& tb_editor_command_log();
void tb_editor_command_log_clear();

// What the menus ask of the display editor: no OLE object or single image
// is known to be selected (0).
int tb_selected_ole_count();
int tb_single_image_selected();
