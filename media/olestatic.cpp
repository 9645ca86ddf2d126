// Make Static: the OLE items of icons' displays turned into bitmap items of
// their snapshots, with masks by drawing mode, over the icons under a map.
#include <new>

#include "display/dibmsk_w.h"
#include "display/pigcopy.h"
#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "fileops/cldisp.h"
#include "fileops/cllink.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/waitcurs.h"
#include "media/oleobj.h"
#include "shell/maputil.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "store/record.h"

namespace {

constexpr int kMakeStaticMessage = 218;
// Stops the scan for OLE items at the first one.
constexpr int32_t kFoundOle = 17;

struct StaticCopy {
  PigCopyContext copy;  // first: the callbacks reach the rest from its address
};

StaticCopy* of(PigContext* s) {
  return reinterpret_cast<StaticCopy*>(s);
}

int32_t found_ole(PigContext*) {
  return kFoundOle;
}

bool has_ole(win::HGLOBAL picture, int file) {
  PigPlayContext play;
  bool found = false;
  if (pig_draw_begin(&play, picture, file) == 0) {
    play.table.entry[PIG_OLE_OBJECT] = found_ole;
    found = pig_draw_run(&play) == kFoundOle;
  }
  pig_draw_end(&play);
  return found;
}

// The snapshot at the item's bounds, masked by the item's drawing mode.
int32_t static_item(PigContext* s) {
  const win::RECT r = pig_get_rect(s->item + 6);
  win::HGLOBAL dib{};
  if (ole_record_to_dib(s->item + PIG_OLE_HEAD, static_cast<uint32_t>(s->item_length - PIG_OLE_HEAD), &r,
                        &dib) != 0)
    return PIG_ERR_DAMAGED;
  win::HGLOBAL mask{};
  int e = 0;
  const uint8_t mode = s->pending->style.mode;
  if (mode == 0)
    e = dib_matte_mask(dib, &mask, 0xFFFFFF, DIB_MASK_POLARITY_WHITE);
  else if (mode == 1)
    e = dib_color_mask(dib, &mask, 0xFFFFFF, DIB_MASK_POLARITY_WHITE);
  int32_t result = PIG_ERR_MEMORY;
  if (e == 0) {
    const win::RECT src{0, 0, r.right - r.left, r.bottom - r.top};
    // Inline, so that an abandoned conversion leaves no bitmap record behind.
    result = pig_record_bitmap_inline(&of(s)->copy.dest, dib, mask, &src, &r);
  }
  mem_free(mask);
  mem_free(dib);
  return result;
}

// The bitmap record stays where it is: the new picture names it too.
int32_t shared_record(PigContext* s) {
  return pig_record_bitmap_record_as_is(&of(s)->copy.dest, s->item, static_cast<uint32_t>(s->item_length));
}

bool convertible(uint32_t icon) {
  const int16_t type = nd_icon_type(icon);
  return (type == ND_DISPLAY || type == ND_INTERACTION) && cl_library_link_state(icon) == 0;
}

int walk(uint32_t icon) {
  int changed = 0;
  for (uint32_t c = nd_first_child(icon); c; c = nd_next_sibling(c)) {
    waitcurs_step();
    if (convertible(c)) changed += ole_make_static_icon(c);
    changed += walk(c);
  }
  return changed;
}

}  // namespace

int ole_picture_make_static(win::HGLOBAL picture, int file, win::HGLOBAL* out) {
  *out = nullptr;
  if (!picture || pig_check(picture) != PIG_OK) return -1;
  if (!has_ole(picture, file)) return 0;
  auto* c = new (std::nothrow) StaticCopy{};
  if (!c) return -1;
  if (pig_copy_begin(&c->copy, picture, file, file) != PIG_OK) {
    delete c;
    return -1;
  }
  c->copy.table.entry[PIG_OLE_OBJECT] = static_item;
  c->copy.table.entry[PIG_BITMAP_RECORD] = shared_record;
  const int r = pig_copy_run(&c->copy);
  const PigPicture made = pig_copy_end(&c->copy);
  delete c;
  if (r != PIG_OK || !made.picture) {
    mem_free(made.picture);
    return -1;
  }
  *out = made.picture;
  return 1;
}

int ole_make_static_icon(uint32_t icon) {
  const RecordId id = cl_display_record(icon);
  if (!id) return 0;
  win::HGLOBAL stored = rm_get_record(id);
  if (!stored) return 0;
  win::HGLOBAL made{};
  const int r = ole_picture_make_static(stored, rm_id_slot(id), &made);
  rm_release_record(id, 0);
  if (r != 1) return 0;
  if (rm_put_record(id, PIG_RECORD_TYPE, made, mem_get_size(made)) != 0) {
    mem_free(made);
    return 0;
  }
  rm_release_record(id, 0);
  nd_mark_changed(icon);
  return 1;
}

int ole_make_static_icons(uint32_t start, int check_selection, int) {
  if (!start || show_message(kMakeStaticMessage) != 1) return 0;
  waitcurs_begin();
  int changed = 0;
  waitcurs_step();
  if (convertible(start) && (!check_selection || map_icon_selected(start)))
    changed += ole_make_static_icon(start);
  changed += walk(start);
  waitcurs_end();
  return changed;
}
