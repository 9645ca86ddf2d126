// Turning a stored picture back into editable display objects.
#include "display/pigobjs.h"

#include <cstring>
#include <new>

#include "display/groupobj.h"
#include "display/objrect.h"
#include "display/pigexec.h"
#include "frame/le.h"
#include "toolbox/pending_text.h"
#include "win/user.h"

namespace {

struct ObjReader {
  PigPlayContext play;  // first: callbacks reach the reader from the context
  DisplayList* target;
  uint32_t owner;
  int32_t dx, dy;
  int32_t made;
  int32_t left_out;
  int depth;      // open groups that have their own record
  int flattened;  // group begins met past the depth limit, still open
  DisplayList* outer[PIG_MAX_GROUP_DEPTH];
  GroupRecord groups[PIG_MAX_GROUP_DEPTH];
};

ObjReader* reader_of(PigContext* c) {
  return reinterpret_cast<ObjReader*>(c);
}

// New objects come in selected, in layer 4 and visible.
constexpr uint16_t NEW_OBJECT_FLAGS = DOBJ_SELECTED | DOBJ_LAYER_4 | DOBJ_VISIBLE;

// The style of a shape from the picture's drawing state: a line that is off
// keeps no pen, a fill that is off takes the line's colours (or black on
// white when the line is off too).
ShapeStyle shape_style(const PigContext* c) {
  ShapeStyle s = c->pending->style;
  if (!s.line_on) {
    s.pen_width = 0;
    s.pen_height = 0;
    std::memcpy(s.line_pattern, GFX_PATTERN_SOLID, 8);
    s.line_color = 0x000000;
    s.line_bg = 0xFFFFFF;
  }
  if (!s.fill_on) {
    std::memcpy(s.fill_pattern, GFX_PATTERN_SOLID, 8);
    s.fill_fg = s.line_on ? s.line_color : 0x000000;
    s.fill_bg = s.line_on ? s.line_bg : 0xFFFFFF;
  }
  return s;
}

int32_t append(ObjReader* r, DisplayObject* record) {
  if (!dml_append(r->target, record)) {
    dobj_send(record, DM_REMOVE, nullptr);
    return PIG_ERR_MEMORY;
  }
  ++r->made;
  return PIG_OK;
}

// The rectangle of a fixed item follows its opcode; that of a length-framed
// one follows its length field.
win::RECT item_rect(ObjReader* r, int at = 2) {
  win::RECT k = pig_get_rect(r->play.context.item + at);
  win::OffsetRect(&k, r->dx, r->dy);
  return k;
}

int32_t on_rect(PigContext* c) {
  ObjReader* r = reader_of(c);
  ShapeStyle s = shape_style(c);
  win::RECT k = item_rect(r);
  ShapeObject o;
  if (le_get16(c->item) == PIG_OVAL)
    dobj_init_oval(&o, &k, &s, NEW_OBJECT_FLAGS);
  else
    dobj_init_rect(&o, &k, &s, NEW_OBJECT_FLAGS);
  return append(r, &o.head);
}

int32_t on_line(PigContext* c) {
  ObjReader* r = reader_of(c);
  ShapeStyle s = shape_style(c);
  const uint8_t* it = c->item;
  win::POINT a{static_cast<int16_t>(le_get16(it + 2)) + r->dx,
               static_cast<int16_t>(le_get16(it + 4)) + r->dy};
  win::POINT b{static_cast<int16_t>(le_get16(it + 6)) + r->dx,
               static_cast<int16_t>(le_get16(it + 8)) + r->dy};
  LineObject o;
  dobj_init_line(&o, a, b, &s, NEW_OBJECT_FLAGS);
  return append(r, &o.head);
}

int32_t on_group_begin(PigContext* c) {
  ObjReader* r = reader_of(c);
  if (r->depth >= PIG_MAX_GROUP_DEPTH) {
    ++r->flattened;
    return PIG_OK;
  }
  r->outer[r->depth] = r->target;
  GroupObject& g = r->groups[r->depth].init(NEW_OBJECT_FLAGS);
  r->target = &g.members;
  ++r->depth;
  return PIG_OK;
}

// The innermost open group goes into its enclosing list with its bounds
// brought up to date.
int32_t close_group(ObjReader* r) {
  --r->depth;
  GroupObject* g = r->groups[r->depth].get();
  r->target = r->outer[r->depth];
  grp_update_bounds(&g->head);
  g->head.saved_bounds = g->head.bounds;
  return append(r, &g->head);
}

int32_t on_group_end(PigContext* c) {
  ObjReader* r = reader_of(c);
  if (r->flattened > 0) {
    --r->flattened;
    return PIG_OK;
  }
  return r->depth > 0 ? close_group(r) : PIG_OK;
}

// Text objects take the stored text record as it stands, shown in the
// item's rectangle; they are not selected or in layer 4 by the shape rule.
constexpr uint16_t TEXT_OBJECT_FLAGS = 0x0008 | DOBJ_VISIBLE;

int32_t on_text(PigContext* c) {
  ObjReader* r = reader_of(c);
  win::RECT k = item_rect(r, 6);
  TbTextObject t;
  if (!tb_text_from_stored(&t, c->item + PIG_TEXT_HEAD, static_cast<uint32_t>(c->item_length - PIG_TEXT_HEAD),
                           &k, r->owner, TEXT_OBJECT_FLAGS))
    return PIG_ERR_MEMORY;
  return append(r, &t.head);
}

// Drawing items whose object kinds the editor does not have yet.
int32_t on_left_out(PigContext* c) {
  ++reader_of(c)->left_out;
  return PIG_OK;
}

}  // namespace

int pig_to_display_objects(win::HGLOBAL picture, int file, DisplayList* list, uint32_t owner,
                           const win::POINT* position, int32_t flags, PigToObjectsResult* result) {
  (void)flags;
  if (result) *result = PigToObjectsResult{};
  if (!list) return PIG_ERR_NONE;
  if (pig_check(picture) != PIG_OK) return PIG_ERR_DAMAGED;
  auto* r = new (std::nothrow) ObjReader{};
  if (!r) return PIG_ERR_MEMORY;
  int e = pig_draw_begin(&r->play, picture, file);
  if (e != PIG_OK) {
    delete r;
    return e;
  }
  r->target = list;
  r->owner = owner;
  if (position) {
    win::RECT origin{};
    pig_get_recorded_bounds(picture, file, &origin);
    r->dx = position->x - origin.left;
    r->dy = position->y - origin.top;
  }
  PigCallbackTable& t = r->play.table;
  pig_state_table(&t);
  t.entry[PIG_RECT] = on_rect;
  t.entry[PIG_OVAL] = on_rect;
  t.entry[PIG_LINE] = on_line;
  t.entry[PIG_TEXT] = on_text;
  t.entry[PIG_GROUP_BEGIN] = on_group_begin;
  t.entry[PIG_GROUP_END] = on_group_end;
  for (uint16_t op : {PIG_ROUND_RECT, PIG_ARC, PIG_PIE, PIG_POLYGON, PIG_OLE_OBJECT, PIG_MEDIA, PIG_BITMAP,
                      PIG_BITMAP_RECORD})
    t.entry[op] = on_left_out;
  e = pig_draw_run(&r->play);
  // Groups still open, also after a failing item, close from the innermost
  // out so that the members made so far stay in the list.
  while (r->depth > 0) {
    int c = close_group(r);
    if (e == PIG_OK) e = c;
  }
  pig_draw_end(&r->play);
  if (r->made > 0) dml_compact(list);
  if (result) *result = PigToObjectsResult{r->made, r->left_out};
  delete r;
  return e;
}
