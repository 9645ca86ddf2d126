// The display editor's window state: the Toolbox window and the edited
// presentation window, the edit list and the layer object that shows it,
// whether the editor is in charge, opening the editor on a display and
// closing its edit layer, and showing or hiding the editor's windows.
#pragma once

#include <cstdint>

#include "display/dmlist.h"
#include "win/user.h"

struct TbWindowState {
  win::HWND toolbox;  // exists exactly while a display is open for editing
  win::HWND edited;   // the presentation window being edited
  bool closing;       // the Toolbox window is being destroyed
  bool forced;        // a display is being opened: the editor counts as in charge
  bool locked;        // the edited icon is linked to a library entry
  uint32_t icon;
  DisplayList edit_list;
  uint32_t layer_id;
  bool palette_update_pending;
  bool palettes_shown;
};
TbWindowState& tb_window_state();

// Window kinds of the window list the editor's windows use.
constexpr int TB_TOOLBOX_KIND = 4;

int tb_editing();
int tb_editor_current();
DisplayList* tb_edit_list();
void tb_get_edit_list(DisplayList* out);
int tb_destroy_toolbox();
void tb_hide_palettes(int show);
void tb_invalidate_toolbox(int erase);
void tb_invalidate_icon_area(uint32_t icon);
int tb_update_title(uint32_t icon);
int tb_text_tool_active();
int tb_display_locked();
// The editor's side of opening: 0 or an error code (8 when the layer
// object or the Toolbox window cannot be made).
int tb_open_editor(win::HWND window, uint32_t icon, const char* title, DisplayList* target, DisplayList* edit,
                   uint32_t insertion, int show);
// Takes the edit list out of the editor (into *out) and erases the layer
// object; only while the Toolbox window exists.
void tb_close_edit_layer(DisplayList* target, DisplayList* out);
// Asks the current tool, then commits and destroys the Toolbox window; 1
// when closed or when none was open.
int tb_close_editor();
// Start-up and shut-down of the editor's window state.
void tool_init();
void tbwind_shutdown();
