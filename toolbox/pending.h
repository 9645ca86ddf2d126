// Services of the display editing toolbox subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/tbclip.h"  // the clipboard, which callers found here first
#include "toolbox/tbtext.h"  // the text tool, which callers found here first
#include "win/kernel.h"
#include "win/user.h"

void tbole_init();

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

// Find and change's calls into the display editor: no display is open for
// editing, so nothing is selected; the text object asked for (its id and
// the selected characters) is logged as "id start end".
void tb_select_text_object(uint32_t id, int start, int end);
const std::vector<std::string>& tb_text_selection_log();
void tb_text_selection_log_clear();

// The count of selected OLE objects: toolbox/tbole.h.
#include "toolbox/tbole.h"
