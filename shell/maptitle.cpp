// In-place title editing in map windows.
#include "shell/maptitle.h"

#include <algorithm>
#include <cstring>

#include "dialogs/dlgexpr.h"
#include "shell/cmdact.h"
#include "shell/mapdraw.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/pending_mouse.h"
#include "store/ans.h"
#include "store/ndgroup.h"
#include "store/title.h"
#include "toolbox/te_w.h"

namespace {

// The fields are filled together once the edit control exists and cleared together when it goes,
// so a nonzero editing means that icon, window and edit are set as well.
TitleEditState g_state;
// One more than the 409 the edit control is given as its limit; buffers add another byte, 411 in
// all.
constexpr int kReadLimit = 410;
constexpr int32_t kStatusColumn = 20;

// An attached icon is looked up through its parent, whose flowline decides the map. A view without
// a window counts as none.
const MapView* view_showing(IconId icon) {
  const MapView* v = map_view_of(nd_flowline_owner(nd_is_attached(icon) ? nd_parent(icon) : icon));
  return v && v->window ? v : nullptr;
}

// The state is cleared before the redraw, so map_title_edit_icon already answers 0 while the title
// is drawn again. The icon may have gone during the edit, hence the validity check. Nothing is
// stored here.
void close_editor() {
  const IconId icon = g_state.icon;
  if (g_state.edit) te_destroy_edit(g_state.edit);
  g_state = {};
  if (icon && nd_is_valid_icon(icon)) map_redraw_icon_title(icon);
}

bool is_conditional(IconId icon) {
  return ans_is_response(icon) && nd_icon_subtype(icon) == ANS_CONDITIONAL;
}

void reselect_text() {
  te_set_selection(g_state.edit, 0, -1);
  win::SetFocus(g_state.edit);
}

}  // namespace

const TitleEditState& map_title_state() {
  return g_state;
}

uint32_t map_title_edit_icon() {
  return g_state.editing ? g_state.icon : 0;
}

bool map_title_edit_rect(IconId icon, bool resizing, win::RECT* out) {
  const MapView* v = view_showing(icon);
  if (!v) return false;
  win::RECT client{};
  win::GetClientRect(v->window, &client);
  win::RECT r;
  if (nd_is_attached(icon)) {
    const int column = map_attached_column(icon);
    if (!column) return false;
    win::RECT list;
    map_title_list_rect(nd_parent(icon), &list);
    const int32_t h = map_title_row_height();
    // The row inside the list's frame, past the status column.
    r.left = list.left + 1 + kStatusColumn;
    // Columns count from 1, and 0 above means no row. With list.top 100, rows 16 high and column
    // 3, the top is 100 + 1 + 2 * 16 = 133 and the bottom at most 148, as both edges are
    // inclusive.
    r.top = list.top + 1 + (column - 1) * h;
    r.right = list.right - 1 - (resizing ? 2 : 1);
    r.bottom = std::min(r.top + h - 1, list.bottom - 2);
  } else {
    map_title_rect(icon, &r);
    // Widened to the longest title allowed here, so that a short title leaves room to type; the
    // client edge then cuts it.
    r.right = std::max(r.right, r.left + map_title_max_width(icon));
  }
  r.right = std::min(r.right, client.right - 1);
  *out = r;
  return r.right > r.left && r.bottom > r.top;
}

void map_begin_title_edit(IconId icon) {
  // An edit still open is dropped unstored, even if the new icon turns out not to be shown. To
  // keep its text, call map_commit_title_edit first.
  if (g_state.editing) close_editor();
  const MapView* v = icon ? view_showing(icon) : nullptr;
  if (!v) return;
  win::HWND window = v->window;
  win::UpdateWindow(window);
  win::RECT r;
  if (!map_title_edit_rect(icon, false, &r)) return;
  char title[kReadLimit + 1] = {};
  title_get(icon, title, kReadLimit);
  win::HWND edit = te_create_edit(r, MAP_TITLE_EDIT_ID, title, MAP_TITLE_LIMIT, 1, window);
  if (!edit) return;
  // Set before the focus moves and the title is redrawn, so that code reached from either finds
  // the edit under way.
  g_state = {1, icon, r, window, edit};
  te_set_selection(edit, 0, -1);
  win::ShowWindow(edit, win::SW_SHOW);
  win::SetFocus(edit);
  map_redraw_icon_title(icon);
}

void map_title_edit_selection() {
  if (g_state.editing) return;
  if (IconId icon = map_single_selection(map_active_window())) map_begin_title_edit(icon);
}

void map_resize_title_edit() {
  if (!g_state.editing) return;
  const IconId icon = g_state.icon;
  if (nd_is_attached(icon)) {
    // The title list follows the new client width first.
    if (const MapView* v = view_showing(icon)) {
      ScrollingListBox box = map_title_list_box(nd_parent(icon));
      win::RECT list;
      map_title_list_rect(nd_parent(icon), &list);
      if (box) map_title_list_place(box, nd_parent(icon), *v, list);
    }
  }
  win::RECT r;
  if (!map_title_edit_rect(icon, true, &r)) return;
  g_state.rect = r;
  // The rectangle is inclusive, so the size needs the added 1: left 10 and right 109 make 100
  // pixels.
  win::MoveWindow(g_state.edit, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, 1);
}

// Also true when nothing is being edited or the icon no longer exists; in the latter case the
// typed text is dropped.
bool map_commit_title_edit(bool* dialog_shown) {
  if (dialog_shown) *dialog_shown = false;
  if (!g_state.editing) return true;
  const IconId icon = g_state.icon;
  if (!nd_is_valid_icon(icon)) {
    close_editor();
    return true;
  }
  if (te_is_modified(g_state.edit)) {
    char text[kReadLimit + 1] = {};
    te_get_text(g_state.edit, text, kReadLimit);
    char stored[ND_TITLE_MAX + 1] = {};
    title_get(icon, stored, sizeof stored);
    // Text changed and then typed back to the stored title makes no rename action.
    if (std::strcmp(text, stored) != 0) {
      if (!title_check(icon, text)) {
        if (dialog_shown) *dialog_shown = true;
        reselect_text();
        return false;
      }
      if (is_conditional(icon) &&
          dlg_check_expr_text(icon, text, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0) != 0) {
        // The author has seen the error or the offer to mend it.
        if (dialog_shown) *dialog_shown = true;
        reselect_text();
        return false;
      }
      EditAction a;
      a.kind = ACT_RENAME;
      a.window = g_state.window;
      a.icon = icon;
      // old_text carries the new title into the action, cut to fit the field with its terminator.
      const size_t n = std::min(std::strlen(text), sizeof a.old_text - 1);
      std::memcpy(a.old_text, text, n);
      a.old_text[n] = '\0';
      // Only a rename that succeeded marks the icon changed; the editor closes either way.
      if (cmd_do_action(&a)) nd_mark_changed(icon);
    }
  }
  close_editor();
  return true;
}

void map_cancel_title_edit() {
  if (!g_state.editing) return;
  // Must come first, since map_title_edit_selection does nothing while an edit is open.
  close_editor();
  map_title_edit_selection();
}

// Unlike close_editor, this redraws no title, and an editor in another window is left alone.
void map_title_drop_in(win::HWND window) {
  if (!g_state.editing || g_state.window != window) return;
  if (g_state.edit) te_destroy_edit(g_state.edit);
  g_state = {};
}

void map_title_sync_text(IconId icon) {
  // Text the author has already changed wins over the new stored title.
  if (!g_state.editing || g_state.icon != icon || te_is_modified(g_state.edit)) return;
  char title[kReadLimit + 1] = {};
  title_get(icon, title, kReadLimit);
  char shown[kReadLimit + 1] = {};
  te_get_text(g_state.edit, shown, kReadLimit);
  if (std::strcmp(title, shown) != 0) te_set_text(g_state.edit, title);
}

bool map_title_editing() {
  return g_state.editing != 0;
}

bool map_title_touched() {
  // Focus alone decides, so this holds as soon as map_begin_title_edit has focused the editor,
  // before anything is typed.
  return g_state.editing && win::GetFocus() == g_state.edit;
}

bool map_title_has_selection() {
  if (!g_state.editing || win::GetFocus() != g_state.edit) return false;
  int16_t start = 0, end = 0;
  te_get_selection(g_state.edit, &start, &end);
  return start != end;
}

// This and the three commands after it don't check the focus; that is left to the caller.
void map_title_copy() {
  if (g_state.editing) te_copy(g_state.edit);
}
void map_title_cut() {
  if (g_state.editing) te_cut(g_state.edit);
}
void map_title_paste() {
  if (g_state.editing) te_paste(g_state.edit);
}
void map_title_clear() {
  if (g_state.editing) te_clear(g_state.edit);
}

IconId map_title_modified_icon() {
  return g_state.editing && te_is_modified(g_state.edit) ? g_state.icon : 0;
}

bool map_title_conflicts() {
  // An unmodified editor never conflicts, whatever title is stored.
  if (!map_title_modified_icon()) return false;
  char text[kReadLimit + 1] = {};
  te_get_text(g_state.edit, text, kReadLimit);
  return title_conflicts(g_state.icon, text);
}
