// The display editor's window state (see tbwind.h).
#include "toolbox/tbwind.h"

#include "display/dispobj.h"
#include "display/screen_w.h"
#include "fileops/cllink.h"
#include "frame/wnd_w.h"
#include "media/medprops.h"
#include "media/pending.h"
#include "shell/tbar.h"
#include "shell/windoid.h"
#include "shell/wlist.h"
#include "store/ndlib.h"
#include "store/node.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbarrow.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbclip.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbgrid.h"
#include "toolbox/tbshape.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbtools.h"
#include "toolbox/tbwind_w.h"

namespace {

TbWindowState g{};

// The Toolbox window's default place: 151 pixels left of the main
// window's client right edge and 5 below its top, in work-area terms.
win::POINT default_place() {
  win::RECT r{};
  win::HWND main = wnd_main_window();
  if (main) {
    win::GetClientRect(main, &r);
    win::POINT p{r.right - 151, r.top + 5};
    win::ClientToScreen(main, &p);
    return wnd_point_to_work_area(p, 0);
  }
  return win::POINT{0, 5};
}

}  // namespace

TbWindowState& tb_window_state() {
  return g;
}

int tb_editing() {
  return g.toolbox ? 1 : 0;
}

int tb_editor_current() {
  if (tb_editor_hooks().current) return tb_editor_hooks().current();
  if (!g.toolbox || g.closing) return 0;
  if (g.forced) return 1;
  auto ours = [](win::HWND w) { return w && (w == g.toolbox || w == g.edited); };
  return ours(wnd_active_child()) || ours(win::GetActiveWindow()) ? 1 : 0;
}

DisplayList* tb_edit_list() {
  return &g.edit_list;
}

void tb_get_edit_list(DisplayList* out) {
  *out = g.toolbox ? g.edit_list : DisplayList{};
}

int tb_display_locked() {
  return g.toolbox && g.locked ? 1 : 0;
}

int tb_destroy_toolbox() {
  // The Image dialog changes an item of the edited display: with the
  // editor gone it would have nothing to act on, and its Cancel would put
  // back blocks over what was stored.
  med_props_close();
  int result = 0;
  if (g.toolbox) {
    g.closing = true;
    win::HWND w = g.toolbox;
    wl_unregister_window(w);
    result = win::DestroyWindow(w) ? 1 : 0;
    g.closing = false;
  }
  g.toolbox = win::HWND{};
  g.edited = win::HWND{};
  g.locked = false;
  return result;
}

void tb_hide_palettes(int show) {
  if (show && ole_object_present(nullptr)) return;
  static const int kKinds[] = {TB_TOOLBOX_KIND, 6, 7, 8, 9, 10, 13};
  for (int kind : kKinds) tb_show_window_kind(kind, show);
  g.palettes_shown = show != 0;
}

void tb_invalidate_toolbox(int erase) {
  if (g.toolbox) win::InvalidateRect(g.toolbox, nullptr, erase ? 1 : 0);
}

void tb_invalidate_icon_area(uint32_t icon) {
  if (!g.toolbox || icon != g.icon) return;
  win::RECT r = tb_tool_table()[TB_ICON_AREA].button;
  win::InvalidateRect(g.toolbox, &r, 1);
}

int tb_update_title(uint32_t icon) {
  if (!g.toolbox || icon != g.icon) return 0;
  tb_invalidate_icon_area(icon);
  char title[410] = {};
  clib_entry_title(icon, title, sizeof title);
  return win::SetWindowTextA(g.toolbox, title) ? 1 : 0;
}

int tb_text_tool_active() {
  return g.toolbox && tb_active_text() ? 1 : 0;
}

int tb_open_editor(win::HWND window, uint32_t icon, const char* title, DisplayList* target, DisplayList* edit,
                   uint32_t insertion, int show) {
  alignas(8) uint8_t bytes[TB_LAYER_OBJECT_SIZE] = {};
  auto* layer = reinterpret_cast<DisplayObject*>(bytes);
  layer->length = TB_LAYER_OBJECT_SIZE;
  layer->message = tb_layer_message;
  layer->flags = 31;
  const uint32_t id = insertion ? dml_insert_before(target, insertion, layer) : dml_append(target, layer);
  if (!id) {
    tb_destroy_toolbox();
    return 8;
  }
  g.layer_id = id;
  g.edit_list = *edit;
  g.edit_list.lock_count = 0;
  *edit = DisplayList{};
  tb_forget_undo();
  g.icon = icon;
  g.locked = nd_library_link(icon) > 0;
  g.forced = true;
  g.edited = window;
  if (g.toolbox) {
    wl_unregister_window(g.toolbox);
    wl_register_window(g.toolbox, TB_TOOLBOX_KIND, icon);
    tb_update_title(icon);
    win::InvalidateRect(g.toolbox, nullptr, 1);
  } else {
    win::POINT place{};
    if (!tb_saved_toolbox_position(nd_id_file(icon), &place)) place = default_place();
    place = wnd_point_from_work_area(place, 0);
    g.toolbox = tb_create_toolbox(place, title, icon, show);
    if (!g.toolbox) {
      if (dml_lock(target)) {
        if (DisplayObject* o = dml_find(target, id)) dobj_send(o, DM_ERASE, nullptr);
        dml_unlock(target);
      }
      *edit = g.edit_list;
      g.edit_list = DisplayList{};
      g.edited = win::HWND{};
      g.forced = false;
      g.layer_id = 0;
      return 8;
    }
    wl_register_window(g.toolbox, TB_TOOLBOX_KIND, icon);
  }
  // The grid shows as the file last kept it (or as View > Grid set it
  // since, which marked the piece changed).
  tb_set_grid_shown(tb_grid_shown());
  tb_reset_paste_point();
  tb_post_palette_update();
  tbar_text_editing(1050);
  g.forced = false;
  return 0;
}

void tb_close_edit_layer(DisplayList* target, DisplayList* out) {
  if (!g.toolbox) return;
  tbar_text_editing(1051);
  // A press whose release never came (the editor closed mid-drag) leaves
  // no mode, delay or marquee for the next session.
  tb_pointer_reset();
  // A text still being edited ends with its display: its expressions show
  // their values again and the text tool lets go of it.
  if (tb_active_text()) tb_finish_text_edit(win::HDC{}, 0);
  tb_text_reset();
  tb_forget_undo();
  *out = g.edit_list;
  g.edit_list = DisplayList{};
  if (g.layer_id) {
    if (dml_lock(target)) {
      if (DisplayObject* o = dml_find(target, g.layer_id)) dobj_erase(o);
      dml_unlock(target);
    }
  }
  g.layer_id = 0;
  win::RECT r{};
  if (win::GetWindowRect(g.toolbox, &r))
    tb_store_toolbox_position(nd_id_file(g.icon), wnd_point_to_work_area(win::POINT{r.left, r.top}, 0));
  tb_repaint_stage();
  tb_deselect_all();
}

int tb_close_editor() {
  if (!g.toolbox) return 1;
  ToolEvent e{};
  e.tool = tb_tool_state().current;
  e.window = g.toolbox;
  if (tb_call_tool(&e, TK_CLOSE)) return 0;
  if (!img_store_edit()) return 0;
  tb_destroy_toolbox();
  return 1;
}

void tool_init() {
  tb_register_plain_shapes();
  tb_reset_tool_state();
  tb_default_attrs();
  tb_init_aspect();
}

void tbwind_shutdown() {
  tb_destroy_toolbox();
  tb_unregister_toolbox_class();
  tb_text_reset();
  if (g.edit_list.memory) {
    if (dml_lock(&g.edit_list)) {
      for (DisplayObject* o = dml_first(&g.edit_list); o; o = dml_next(o)) dobj_send(o, DM_REMOVE, nullptr);
      dml_unlock(&g.edit_list);
    }
    dml_free(&g.edit_list);
  }
  g = TbWindowState{};
  img_forget_edit();
  tb_ime_unload();
}
