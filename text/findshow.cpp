// Find and change around a pass: the range a scope names (flags, paste
// hand, selected icons, highlighted text, the edited display) and bringing
// a match forward where the author edits it.
#include <cstring>
#include <vector>

#include "display/dispobj.h"
#include "display/dmlist.h"
#include "display/screen_w.h"
#include "fileops/clwin.h"
#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "shell/pending_mouse.h"
#include "shell/wlist.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/find.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbwind.h"
#include "toolbox/textobj.h"
#include "win/controls.h"
#include "win/kernel.h"

namespace {

// Turns a search scope into a first and a last icon, or a set of icons, and brings matches found
// there into view. fc_resolve_scope fills the FindSettings and checks ranges made from marks with
// range_check, which may also prepare a stack of icons to go on with. Once a match is known,
// fc_show_match opens or selects its place and fc_highlight_match then selects the text; that
// order matters, because highlighting works on the edit that showing has opened. FC_UNUSABLE at
// either end means that there is no range.
int current_file() {
  return nd_file_hooks().current_file ? nd_file_hooks().current_file() : 0;
}

// Takes the icon numbered 1 in the current file as the root. Without a current file, or before its
// hook is set, the result is 0 and callers have to test for it.
IconId root_icon() {
  const int file = current_file();
  return file ? nd_make_id(file, 1) : 0;
}

void unusable(FindSettings* s) {
  s->first = s->last = FC_UNUSABLE;
}

IconId last_child(IconId map) {
  IconId last = 0;
  for (IconId c = nd_first_child_in(map, ND_LIST_MAIN); c; c = nd_next_sibling(c)) last = c;
  return last;
}

// The icon at which a mark starts a range: the icon it stands before; after
// the last icon of a map, the icon following that map (none when the map is
// last: -1). 0 when the mark is not placed.
IconId mark_first(int mark) {
  // A value of 0 or more goes straight back, so an unplaced mark gives 0 and the caller has to
  // turn that into FC_UNUSABLE. Below zero the mark stands behind the last icon.
  const int32_t at = mark_icon_at(mark);
  if (at >= 0) return static_cast<IconId>(at);
  IconId map = 0;
  int list = 0;
  mark_get_place(mark, &map, &list);
  const IconId following = map ? nd_next_sibling(map) : 0;
  return following ? following : FC_UNUSABLE;
}

// The icon at which a mark ends a range: the icon just before it; standing
// first in a map, that map (unless it is the root); after the last icon of
// a map, that icon when nothing follows the map.
IconId mark_last(int mark, IconId root) {
  const int32_t at = mark_icon_at(mark);
  if (at == 0) return last_child(root);
  IconId map = 0;
  int list = 0;
  mark_get_place(mark, &map, &list);
  if (at > 0) {
    if (IconId before = nd_prev_sibling(static_cast<IconId>(at))) return before;
    return map && map != root ? map : FC_UNUSABLE;
  }
  if (map && nd_first_child_in(map, list) == 0) return map != root ? map : FC_UNUSABLE;
  // Here at is negative and holds the id of the last icon with its sign turned: -57 stands for
  // icon 57.
  return map && nd_next_sibling(map) == 0 ? static_cast<IconId>(-at) : FC_UNUSABLE;
}

// Ancestors from the root down, the icon last.
std::vector<IconId> chain_of(IconId icon) {
  std::vector<IconId> chain;
  // Each parent goes in at the front, so index 0 is the root and two chains can be compared level
  // by level.
  for (IconId p = icon; p; p = nd_parent(p)) chain.insert(chain.begin(), p);
  return chain;
}

int list_position(IconId parent, IconId child) {
  // The list number outweighs the place within the list: the third icon of list 1 gives 100002 and
  // so comes after the icons of list 0. This holds while a list has fewer than 100000 icons.
  const int list = nd_child_list_of(parent, child);
  int n = 0;
  for (IconId c = nd_first_child_in(parent, list); c; c = nd_next_sibling(c), ++n)
    if (c == child) return list * 100000 + n;
  return list * 100000 + n;
}

// The last icon must not come before the first; a first icon deep in a
// branch gets the pending icons that climb out of it towards the last.
bool range_check(FindSettings* s) {
  const IconId first = s->first, last = s->last;
  // Unusable or equal ends need no order check, and a first of 0 passes too. True therefore does
  // not prove the range usable; fc_resolve_scope tests both ends again before it returns.
  if (first == FC_UNUSABLE || last == FC_UNUSABLE || first == 0 || first == last) return true;
  if (last != 0 && nd_id_file(first) != nd_id_file(last)) return false;
  if (last == 0) return true;
  const std::vector<IconId> a = chain_of(first), b = chain_of(last);
  // Counts the levels both chains share. For the chains 1, 4, 9 and 1, 6 it is 1, so 4 and 6, both
  // children of icon 1, decide which end comes first.
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  if (common == 0) return false;
  if (common < a.size() && common < b.size()) {
    const IconId parent = a[common - 1];
    if (list_position(parent, b[common]) < list_position(parent, a[common])) return false;
  } else if (common == b.size()) {
    return false;  // the last icon holds the first: it came before it
  }
  // First deep in its branch, last not one of its following siblings.
  if (a.size() >= common + 2) {
    bool sibling = false;
    for (IconId c = nd_next_sibling(first); c && !sibling; c = nd_next_sibling(c)) sibling = c == last;
    if (!sibling) {
      // A stack prepared by an earlier call is freed before its handle is reset, or its memory
      // would be lost.
      if (s->pending_prepared) wbs_free(&s->pending);
      s->pending = HandleArray{};
      if (!wbs_create(&s->pending, sizeof(IconId), nullptr)) return false;
      // The farthest ancestor's sibling goes in first, so that the nearest
      // comes off first.
      for (size_t i = common; i + 1 < a.size(); ++i) {
        // With the chain 1, 4, 9, 12 and one shared level, this pushes the sibling after 4, then
        // the one after 9. Icon 12 is the first icon itself and is left out.
        const IconId next = nd_next_sibling(a[i]);
        if (next) wbs_append(&s->pending, &next);
      }
      s->pending_prepared = 1;
    }
  }
  return true;
}

void add_subtree(KeySet list, IconId icon) {
  set32_add(list, static_cast<int32_t>(icon));
  for (int l : {ND_LIST_MAIN, ND_LIST_ENTRY, ND_LIST_EXIT})
    for (IconId c = nd_first_child_in(icon, l); c; c = nd_next_sibling(c)) add_subtree(list, c);
}

void add_selected(KeySet list, IconId map) {
  for (int l : {ND_LIST_MAIN, ND_LIST_ENTRY, ND_LIST_EXIT})
    for (IconId c = nd_first_child_in(map, l); c; c = nd_next_sibling(c)) {
      // A selected icon brings its whole branch along, so nothing below it is looked at again. An
      // unselected interaction, decision or framework is entered, because icons attached to it may
      // be selected on their own; other unselected icons are passed over with whatever they hold.
      if (map_icon_selected(c)) {
        add_subtree(list, c);
      } else {
        const int16_t type = nd_icon_type(c);
        if (type == ND_INTERACTION || type == ND_DECISION || type == ND_FRAMEWORK) add_selected(list, c);
      }
    }
}

bool is_text_object(const DisplayObject* o) {
  return o && (o->message == txo_message || o->message == tb_text_message);
}

}  // namespace

// Each case leaves its result in first and last, and the final test turns that into success or
// failure. FC_SCOPE_GIVEN changes neither, so the caller must have set both. A last of 0 counts as
// usable.
bool fc_resolve_scope(FindSettings* s) {
  const win::HWND window = s->use_second_window ? s->second_window : s->window;
  const int16_t window_kind = s->use_second_window ? s->second_window_kind : s->window_kind;
  const IconId root = root_icon();
  switch (s->scope) {
    case FC_SCOPE_LIBRARY:
    case FC_SCOPE_MAP: {
      const IconId map = map_window_root(window);
      const IconId first = map ? nd_first_child_in(map, ND_LIST_MAIN) : 0;
      if (!first) {
        unusable(s);
        break;
      }
      s->first = first;
      s->last = last_child(map);
      break;
    }
    case FC_SCOPE_FLAGS:
      if (window_kind == WK_LIBRARY || !root) {
        unusable(s);
        break;
      }
      // A missing flag opens the range on its side: it then begins at the root's first icon or
      // ends at the root's last one.
      s->first = mark_placed(MARK_START) ? mark_first(MARK_START) : nd_first_child_in(root, ND_LIST_MAIN);
      s->last = mark_placed(MARK_STOP) ? mark_last(MARK_STOP, root) : last_child(root);
      if (!s->first) s->first = FC_UNUSABLE;
      if (!range_check(s)) unusable(s);
      break;
    case FC_SCOPE_PASTE_HAND:
      if (!root) {
        unusable(s);
        break;
      }
      // Forwards, the range needs the paste hand and runs from it to the root's last icon.
      // Backwards, it runs from the root's first icon up to the hand, or to the last icon when no
      // hand is placed.
      if (!s->backwards) {
        const IconId first = mark_placed(MARK_PASTE) ? mark_first(MARK_PASTE) : 0;
        s->first = first ? first : FC_UNUSABLE;
        s->last = last_child(root);
      } else {
        const IconId first = nd_first_child_in(root, ND_LIST_MAIN);
        s->first = first ? first : FC_UNUSABLE;
        s->last = mark_placed(MARK_PASTE) ? mark_last(MARK_PASTE, root) : last_child(root);
      }
      if (!range_check(s)) unusable(s);
      break;
    case FC_SCOPE_SELECTED:
      if (s->display_editor_active && !s->list) {
        s->first = s->last = img_current_icon();
        if (!s->first) unusable(s);
        break;
      }
      if (window_kind == WK_MAP || window_kind == WK_LIBRARY) {
        const IconId map = map_window_root(window);
        // The old set is released before a new one replaces it. The range then starts at the root
        // with no closing icon, and the set carries the actual choice.
        if (s->list) set_free(s->list);
        s->list = set_create();
        if (!map || !s->list) {
          unusable(s);
          break;
        }
        add_selected(s->list, map);
        s->first = root ? root : map;
        s->last = 0;
      }
      break;
    case FC_SCOPE_GIVEN:
      break;
    case FC_SCOPE_HIGHLIGHTED: {
      // Set first, so that each early way out of this case leaves an unusable range; only a branch
      // that finds something highlighted overwrites it.
      unusable(s);
      if (s->display_editor_active) {
        const IconId edited = img_current_icon();
        if (TextHandle typing = tb_active_text()) {
          int start = 0, end = 0;
          // The offsets are read before the commit, because the commit ends the typing that holds
          // the selection.
          ed_get_selection(typing, &start, &end);
          // Ending the typing may throw an emptied text object away.
          if (!tb_commit_text_edit() || !edited) break;
          s->first = s->last = edited;
          s->selection_start = static_cast<int16_t>(start);
          s->selection_end = static_cast<int16_t>(end);
          s->search_titles = s->search_calcs = s->search_keywords = 0;
          s->search_display = 1;
          s->object_selection_mode = 1;
          break;
        }
        DisplayList* list = tb_edit_list();
        KeySet ids = set_create();
        if (list && ids)
          for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
            if (is_text_object(o) && (o->flags & DOBJ_SELECTED)) set32_add(ids, static_cast<int32_t>(o->id));
        // The new set is freed here because s->list takes it over only further down.
        if (!ids || set_entry_count(ids) == 0 || !edited) {
          if (ids) set_free(ids);
          break;
        }
        if (s->list) set_free(s->list);
        s->list = ids;
        s->first = s->last = edited;
        s->object_selection_mode = 1;
        break;
      }
      if (map_title_editing()) {
        const TitleEditState& t = map_title_state();
        win::DWORD start = 0, end = 0;
        if (t.edit)
          win::SendMessageA(t.edit, win::EM_GETSEL, reinterpret_cast<win::WPARAM>(&start),
                            reinterpret_cast<win::LPARAM>(&end));
        s->first = s->last = t.icon;
        s->selection_start = static_cast<int16_t>(start);
        s->selection_end = static_cast<int16_t>(end);
        s->search_titles = 1;
        s->search_display = s->search_calcs = s->search_keywords = 0;
      }
      break;
    }
    case FC_SCOPE_EDITED_DISPLAY:
      if (!s->display_editor_active || !img_current_icon() || !img_commit_edit()) {
        unusable(s);
        break;
      }
      s->first = s->last = img_current_icon();
      if (s->use_second_window) {
        s->window = s->second_window;
        s->window_kind = s->second_window_kind;
      }
      break;
    default:
      s->first = root ? root : FC_UNUSABLE;
      s->last = 0;
      break;
  }
  return s->first != FC_UNUSABLE && s->last != FC_UNUSABLE;
}

// Returns false only when the typing cannot be committed. The shown_ fields then keep their former
// values, and fc_select_preset does not go on to highlight.
bool fc_show_match(FindState* s) {
  const IconId icon = s->matched;
  switch (s->kind) {
    case FC_MATCH_TITLE:
      // A title is seen on the map that holds the icon, so the parent is recorded as shown; the
      // other kinds record the icon itself.
      s->shown_icon = nd_parent(icon);
      map_select_icon(icon);
      break;
    case FC_MATCH_DISPLAY:
      if (tb_active_text() && !tb_commit_text_edit()) {
        // The typed text object was thrown away: its last step goes too.
        tb_forget_undo();
        return false;
      }
      if (icon != img_current_icon()) img_open_for_edit(icon, 0);
      s->shown_icon = icon;
      break;
    case FC_MATCH_CALC:
      map_select_icon(icon);
      calc_open_window(icon);
      s->shown_icon = icon;
      break;
    case FC_MATCH_KEYWORD:
      map_select_icon(icon);
      s->shown_icon = icon;
      break;
    default:
      break;
  }
  s->shown_matched = icon;
  s->shown_kind = s->kind;
  return true;
}

void fc_highlight_match(FindState* s) {
  // match_end is the last matched character, whereas the selection calls take the position after
  // it: a match from 3 to 5 selects 3 to 6. offset_base enters only while text is being typed; the
  // other branches use the plain match positions.
  const int start = s->match_start + s->offset_base;
  const int end = s->match_end + 1 + s->offset_base;
  switch (s->kind) {
    case FC_MATCH_DISPLAY:
      if (!s->matched || !nd_is_valid_icon(s->matched)) return;
      if (TextHandle typing = tb_active_text()) {
        ed_set_selection(typing, win::HDC{}, start, end);
        return;
      }
      // The old selection goes first, so that it does not stay beside the match. In object
      // selection mode the id comes from object_current instead of object_id.
      tb_deselect_all();
      tb_select_text_object(
          static_cast<uint32_t>(s->object_selection_mode ? s->object_current : s->object_id), s->match_start,
          s->match_end + 1);
      break;
    case FC_MATCH_TITLE: {
      if (!clwnd_edit_icon()) {
        map_select_icon(s->matched);
        map_begin_title_edit(s->matched);
      }
      if (win::HWND edit = fc_title_edit_control(s)) {
        win::SendMessageA(edit, win::EM_SETSEL, static_cast<win::WPARAM>(s->match_start),
                          static_cast<win::LPARAM>(s->match_end + 1));
        win::InvalidateRect(edit, nullptr, 1);
      }
      break;
    }
    case FC_MATCH_CALC:
      calc_select_text(s->matched, s->match_start, s->match_end + 1);
      break;
    default:
      break;
  }
}

void fc_select_preset(FindState* s) {
  s->matched = s->current;
  s->match_start = s->selection_start;
  // selection_end lies one past the selected text, hence the -1, and the difference of the lengths
  // moves the end along with a changed text. With an end of 9 and a length gone from 20 to 22,
  // match_end is 9 + 2 - 1 = 10.
  s->match_end = static_cast<int16_t>(s->selection_end + (s->caller_length - s->length_at_search) - 1);
  s->kind = s->search_titles ? FC_MATCH_TITLE : s->search_display ? FC_MATCH_DISPLAY : FC_MATCH_NONE;
  if (s->kind == FC_MATCH_NONE) return;
  if (fc_show_match(s)) fc_highlight_match(s);
}

// Selects the icons of the set again, counting from 1 as set32_get expects. The set in s goes
// before the one in settings, and without free_list both handles stay as they are.
void fc_release_icon_list(FindState* s, FindSettings* settings, bool free_list) {
  KeySet list = s->list ? s->list : settings->list;
  const int n = list ? set_entry_count(list) : 0;
  for (int i = 1; i <= n; ++i) map_select_icon(static_cast<IconId>(set32_get(list, i)));
  if (!free_list) return;
  if (list) set_free(list);
  // Both handles are cleared because they may name the same set, which has just been freed.
  s->list = KeySet{};
  settings->list = KeySet{};
  s->current = 0;
}

// The index counts text objects from 0 and drops only when one is met. In a list of text, picture,
// text, index 1 gives the third object. A negative index or too few text objects give null.
DisplayObject* fc_nth_text_object(int index) {
  DisplayList* list = scr_list();
  if (!list || index < 0) return nullptr;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
    if (is_text_object(o) && index-- == 0) return o;
  return nullptr;
}

win::HWND fc_title_edit_control(const FindState* s) {
  // A match in another file than the current one has its title in the library window. Without a
  // match, the library control is taken unless a map title is being edited.
  const bool library = s->matched ? nd_id_file(s->matched) != current_file() : !map_title_editing();
  if (library) return clwnd_edit_control();
  return map_title_state().edit;
}
