// Alignment (see tbalign.h).
#include "toolbox/tbalign.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "display/dmlist.h"
#include "display/screen_w.h"
#include "frame/rect.h"
#include "shell/wlist.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "toolbox/tbarrow.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbtools.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwoid_w.h"

namespace {

// Lines up or spreads the selected objects of two lists, the presentation's and the edit list, as
// one undo step. tb_align closes the open step, passes the undo recorder to each object, moves the
// objects, then announces the changed bounds and closes its own step. Lining up takes two passes,
// one for the union rectangle and one for the moves. Spreading collects ids and positions first,
// then sorts them and looks each object up again.
bool selected_live(const DisplayObject* o) {
  return (o->flags & TB_SELECTED_LIVE) == TB_SELECTED_LIVE && !tb_is_layer_object(o);
}

// The presentation's list first, then the edit list.
template <class F>
void for_selected(F each) {
  DisplayList* lists[2] = {scr_list(), tb_edit_list()};
  for (int i = 0; i < 2; ++i) {
    DisplayList* list = lists[i];
    if (!list->memory || !dml_lock(list)) continue;
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
      if (selected_live(o)) each(i, o);
    dml_unlock(list);
  }
}

// Invalidates on both sides of the change, so that the old place and the new one are repainted.
void move_to(DisplayObject* o, const win::RECT& r) {
  dobj_send(o, DM_INVALIDATE, nullptr);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.rect = r;
  a.selector = 0;
  dobj_send(o, DM_SET_BOUNDS, &a);
  dobj_send(o, DM_INVALIDATE, nullptr);
}

// Returns r shifted but not resized. With r from 10 to 30 and ref from 0 to 100, right alignment
// gives dx = 100 - 30 = 70, so r ends at 70 to 100.
win::RECT moved_for(int type, const win::RECT& r, const win::RECT& ref) {
  win::POINT c{}, rc{};
  rect_get_center(&r, &c);
  rect_get_center(&ref, &rc);
  int dx = 0, dy = 0;
  switch (type) {
    case TB_ALIGN_LEFT:
      dx = ref.left - r.left;
      break;
    case TB_ALIGN_TOP:
      dy = ref.top - r.top;
      break;
    case TB_ALIGN_CENTRE_X:
      dx = rc.x - c.x;
      break;
    case TB_ALIGN_CENTRE_Y:
      dy = rc.y - c.y;
      break;
    case TB_ALIGN_RIGHT:
      dx = ref.right - r.right;
      break;
    case TB_ALIGN_BOTTOM:
      dy = ref.bottom - r.bottom;
      break;
    default:
      break;
  }
  win::RECT out = r;
  win::OffsetRect(&out, dx, dy);
  return out;
}

// Names an object by list and id, not by pointer, because the lists are unlocked between
// collecting and moving.
struct Entry {
  int list;
  uint32_t id;
  uint16_t position;  // the left edge or top, compared unsigned
};

DisplayList* list_of(int i) {
  return i == 0 ? scr_list() : tb_edit_list();
}

template <class F>
void with_object(const Entry& e, F each) {
  DisplayList* list = list_of(e.list);
  if (!dml_lock(list)) return;
  if (DisplayObject* o = dml_find(list, e.id)) each(o);
  dml_unlock(list);
}

// The first and last objects in order stay put and those between follow one another at an equal
// gap. Widths 20, 30 and 10 between outer edges 0 and 100 leave 40 free, so the gap is 20 and the
// middle object runs from 40 to 70.
void spread(int type) {
  const bool across = type == TB_SPREAD_ACROSS;
  std::vector<Entry> entries;
  for_selected([&](int list, DisplayObject* o) {
    const win::RECT r = tb_object_rect(o);
    entries.push_back(Entry{list, o->id, static_cast<uint16_t>(across ? r.left : r.top)});
  });
  // A single object would make the divisor of the gap zero.
  if (entries.size() < 2) return;
  // Stable, so objects at equal positions keep their list order, the presentation's before the
  // edit list's.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.position < b.position; });
  win::RECT first{}, last{};
  long total = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    with_object(entries[i], [&](DisplayObject* o) {
      const win::RECT r = tb_object_rect(o);
      total += across ? r.right - r.left : r.bottom - r.top;
      if (i == 0) first = r;
      if (i + 1 == entries.size()) last = r;
    });
  }
  const long free_space = across ? last.right - first.left - total : last.bottom - first.top - total;
  // The division truncates and the last gap takes the remainder: 41 free over two gaps gives 20,
  // then 21. Objects wider together than the space get a negative gap and overlap.
  const long gap = free_space / static_cast<long>(entries.size() - 1);
  win::RECT previous{};
  for (size_t i = 0; i < entries.size(); ++i) {
    with_object(entries[i], [&](DisplayObject* o) {
      win::RECT r = tb_object_rect(o);
      if (i != 0 && i + 1 != entries.size()) {
        if (across)
          win::OffsetRect(&r, static_cast<int>(previous.right + gap - r.left), 0);
        else
          win::OffsetRect(&r, 0, static_cast<int>(previous.bottom + gap - r.top));
        move_to(o, r);
      }
      previous = r;
    });
  }
}

}  // namespace

void tb_align(int type) {
  if (type < TB_ALIGN_LEFT || type > TB_SPREAD_DOWN || !tb_editing()) return;
  // The open step closes first: the alignment is an undo step of its own.
  tb_end_undo_step(0);
  for_selected([](int, DisplayObject* o) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.pointer = reinterpret_cast<void*>(&tb_undo_recorder);
    dobj_send(o, DM_SAVE_BOUNDS, &a);
  });
  if (type <= TB_ALIGN_BOTTOM) {
    bool any = false;
    win::RECT ref{};
    for_selected([&](int, DisplayObject* o) {
      const win::RECT r = tb_object_rect(o);
      if (!any)
        ref = r;
      else
        win::UnionRect(&ref, &ref, &r);
      any = true;
    });
    if (any)
      for_selected([&](int, DisplayObject* o) { move_to(o, moved_for(type, tb_object_rect(o), ref)); });
  } else {
    spread(type);
  }
  dobj_broadcast(scr_list(), DOBJ_VISIBLE, DM_BOUNDS_CHANGED, nullptr);
  dobj_broadcast(tb_edit_list(), DOBJ_VISIBLE, DM_BOUNDS_CHANGED, nullptr);
  if (const uint32_t icon = tb_window_state().icon) nd_file_set_changed(nd_id_file(icon), true);
  tb_end_undo_step(1);
}

int tb_close_align_palette() {
  win::HWND w = wl_first_window_of_kind(TB_ALIGN_KIND);
  if (!w) return 0;
  win::DestroyWindow(w);
  return 1;
}
