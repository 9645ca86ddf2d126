// Placeholders of the display editing toolbox's services (see docs/placeholders.md).
#include "toolbox/pending.h"

#include <cstring>
#include <new>
#include <string>

#include "toolbox/image.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwind_w.h"
#include "win/user_ime.h"

// Gives callers the least they can work with: fixed answers, one shared hooks record and two
// in-memory logs. Calls that select text or act on an icon's response append a line of text to a
// log, which is read back by reference. The text selection log can be emptied; the icon area log
// only grows.
void tbole_init() {}

namespace {
TbEditorHooks g_editor_hooks;
}  // namespace
TbEditorHooks& tb_editor_hooks() {
  // One mutable record for all callers, so a hook set through the reference stays until it is
  // overwritten.
  return g_editor_hooks;
}
int tb_modal_dialog_running() {
  return 0;
}

namespace {
std::vector<std::string> g_icon_area_log;
}  // namespace
void tb_cycle_branch_marker(uint32_t icon) {
  g_icon_area_log.push_back("branch " + std::to_string(icon));
}
void tb_open_response_properties(uint32_t icon, int modal) {
  g_icon_area_log.push_back("response " + std::to_string(icon) + " " + std::to_string(modal));
}
const std::vector<std::string>& tb_icon_area_log() {
  return g_icon_area_log;
}

namespace {
std::vector<std::string> g_text_selections;
}  // namespace

void tb_select_text_object(uint32_t id, int start, int end) {
  g_text_selections.push_back(std::to_string(id) + " " + std::to_string(start) + " " + std::to_string(end));
}
const std::vector<std::string>& tb_text_selection_log() {
  return g_text_selections;
}
void tb_text_selection_log_clear() {
  g_text_selections.clear();
}
