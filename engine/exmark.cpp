// Marks of hot spots beside their areas.
#include "engine/exmark.h"

#include <algorithm>
#include <vector>

#include "display/screen_w.h"
#include "engine/exdata.h"
#include "engine/exobj.h"
#include "engine/exresp.h"
#include "engine/exwind.h"
#include "shell/symdim.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"

namespace {

// Draws the check boxes of an interaction's hot spots through a single display object, which
// ex_show_marks adds and ex_marks_message serves. No mark's place or state is stored: ex_mark_rect
// works the rectangle out from the response's area, and drawing reads the response's count word to
// choose the checked or empty symbol. Changes reach the screen through ex_refresh_mark, which adds
// rectangles to the object's invalid list and reports an update pending, so it has an effect only
// once the object exists.
constexpr uint32_t kMarksKind = 8;
constexpr int kChecked = 52;
constexpr int kEmpty = 53;

#pragma pack(push, 2)
struct MarksObject {
  // Must stay the first member: ex_marks_message casts the DisplayObject pointer it is given to
  // MarksObject.
  DisplayObject head;
  int16_t perpetual_only;  // draw only the marks of perpetual responses
};
#pragma pack(pop)

bool has_mark(uint32_t r) {
  return ex_response_type(r) == ANS_HOT_SPOT && nd_get_attr(r, RO_MARK_ON_MATCH);
}

std::vector<win::RECT> mark_rects(uint32_t interaction, bool perpetual_only) {
  std::vector<win::RECT> out;
  for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r)) {
    if (perpetual_only && !nd_get_attr(r, RO_PERPETUAL)) continue;
    win::RECT m{};
    if (ex_mark_rect(r, &m)) out.push_back(m);
  }
  return out;
}

}  // namespace

bool ex_mark_rect(uint32_t r, win::RECT* out) {
  if (!has_mark(r)) return false;
  win::RECT area{};
  if (!ex_response_area(r, &area)) return false;
  // The box is 24 by 24, 2 in from the area's left edge and centred on its height: an area with
  // left 100, top 40 and bottom 80 gives the centre 114, 60 and the box 102, 48, 126, 72.
  const int32_t x = area.left + 14, y = (area.top + area.bottom) / 2;
  if (out) *out = {x - 12, y - 12, x + 12, y + 12};
  return true;
}

bool ex_has_marks(uint32_t interaction, int16_t flag) {
  for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r))
    if (has_mark(r) && (!flag || nd_get_attr(r, RO_PERPETUAL))) return true;
  return false;
}

void ex_show_marks(uint32_t interaction) {
  // A repeated call returns here, so an interaction has one marks object at most.
  if (!ex_has_marks(interaction, 0) || ex_object_exists(interaction, EX_MARKS_OBJECT)) return;
  if (ex_object_kind_handler(kMarksKind) != ex_marks_message)
    ex_set_object_kind_handler(kMarksKind, ex_marks_message);
  MarksObject m{};
  m.head.length = sizeof m;
  // The object covers its marks, so that the screen draws it where they are.
  win::RECT all{-1000, -1000, -1000, -1000};
  for (const win::RECT& r : mark_rects(interaction, false)) {
    // A left edge of -1000 means that no mark has been taken yet. The first mark replaces the
    // placeholder, since a union with it would stretch the bounds out to -1000.
    if (all.left == -1000)
      all = r;
    else
      win::UnionRect(&all, &all, &r);
  }
  obj_rect_set(m.head.bounds, all);
  ex_clear_transition();
  if (!ex_add_object(&m.head, kMarksKind, interaction, EX_MARKS_OBJECT, 2, EXO_LAYER_TOP)) return;
  if (nd_get_attr(interaction, 9)) return;  // kept: no automatic erase
  // The marks take the stamp of the interaction's own object 0. The stamp is copied out before the
  // unlock, and only a find that succeeded is followed by an unlock.
  DisplayObject* own = ex_find_object(interaction, 0);
  const int16_t display_stamp = own ? ex_object_tail(own)->stamp : 0;
  if (own) ex_unlock_objects();
  if (!display_stamp) return;
  if (DisplayObject* o = ex_find_object(interaction, EX_MARKS_OBJECT)) {
    ex_object_tail(o)->stamp = display_stamp;
    ex_object_tail(o)->erasable = 1;
    ex_unlock_objects();
  }
}

void ex_erase_marks(uint32_t interaction) {
  ex_erase_object(interaction, EX_MARKS_OBJECT);
}

void ex_refresh_mark(uint32_t r, const win::RECT* rect) {
  DisplayObject* o = ex_find_object(nd_parent(r), EX_MARKS_OBJECT);
  if (!o) return;
  win::RECT m{};
  if (ex_mark_rect(r, &m)) o->invalid_list = rl_add_rect(o->invalid_list, &m);
  if (rect) {
    win::RECT g = *rect;
    // Grows to the right and downwards, so the top left corner stays: a rectangle 10 wide at left
    // 50 ends at 74.
    if (g.right - g.left < 24) g.right = g.left + 24;
    if (g.bottom - g.top < 24) g.bottom = g.top + 24;
    o->invalid_list = rl_add_rect(o->invalid_list, &g);
  }
  ex_unlock_objects();
  scr_mark_pending();
}

void ex_response_area_changed(uint32_t r) {
  // Comes first because ex_refresh_mark does nothing while the interaction has no marks object.
  if (has_mark(r)) ex_show_marks(nd_parent(r));
  win::RECT area{};
  if (ex_response_area(r, &area)) ex_refresh_mark(r, &area);
}

int32_t ex_marks_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  auto* m = reinterpret_cast<MarksObject*>(o);
  EngineObjectTail* t = ex_object_tail(o);
  const uint32_t interaction = t ? t->owner.icon : 0;
  switch (code) {
    case DM_DRAW: {
      if (!a || !a->dc) return 0;
      for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r)) {
        if (m->perpetual_only && !nd_get_attr(r, RO_PERPETUAL)) continue;
        win::RECT box{};
        if (!ex_mark_rect(r, &box)) continue;
        if (!rl_clip_to_list(o->redraw_list, &box, a->dc)) continue;
        const bool matched = (ex_icon_word(r) & RW_COUNT) != 0;
        // Adding 12 leads from the box's corner back to its centre, which is where the symbol is
        // placed.
        sym_draw_colored(a->dc, matched ? kChecked : kEmpty, 0, box.left + 12, box.top + 12);
      }
      return 0;
    }
    case DM_HIT:
    case DM_SET_BOUNDS:
      return 0;
    case DM_REDRAW:
    case DM_INVALIDATE: {
      // Both messages add the marks one by one, to the redraw list or the invalid list, and then
      // still go through the default handler.
      for (const win::RECT& r : mark_rects(interaction, m->perpetual_only != 0)) {
        if (code == DM_REDRAW)
          o->redraw_list = rl_add_rect(o->redraw_list, &r);
        else
          o->invalid_list = rl_add_rect(o->invalid_list, &r);
      }
      scr_mark_pending();
      return dobj_default_message(o, code, a);
    }
    default:
      return dobj_default_message(o, code, a);
  }
}
