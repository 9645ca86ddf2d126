// Reformatting stored text over icons: each display's picture copied with
// its text items laid out again and its bitmap records shared, stored back
// as the icon's display, and the icons on screen shown again.
#include "text/edreform.h"

#include <new>
#include <vector>

#include "display/pigcopy.h"
#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "engine/wwrefmt.h"
#include "fileops/cldisp.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/wbs.h"
#include "shell/maputil.h"
#include "shell/therm_w.h"
#include "store/backref.h"
#include "store/node.h"
#include "store/record.h"
#include "store/ref.h"
#include "text/edlayout.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/edstyle.h"
#include "text/hyper.h"
#include "text/scroll.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbtext.h"

namespace {

struct ReformatCopy {
  PigCopyContext copy;  // first: the callbacks reach the rest from its address
  int flags;
};

ReformatCopy* of(PigContext* source) {
  return reinterpret_cast<ReformatCopy*>(source);
}

// The text behind the item is laid out from scratch with the fonts as they
// are now; a text that does not scroll takes the height it now needs.
int32_t ww_rewrap_text_item(PigContext* s) {
  ReformatCopy* c = of(s);
  if (s->item_length < PIG_TEXT_HEAD) return PIG_ERR_MEMORY;
  const TextHandle text = ed_unpack_ptr(
      s->item + PIG_TEXT_HEAD, static_cast<uint32_t>(s->item_length - PIG_TEXT_HEAD), s->file, win::HWND{});
  if (!text) return PIG_ERR_MEMORY;
  if (c->flags & ED_REFORMAT_STYLES) ed_mark_styles_changed(text);
  ed_invalidate_layout(text);
  const int32_t bottom = ed_layout(text, win::HDC{}, nullptr, 0, 1, 0);
  if (edc_last_error() != 0) {
    ed_destroy(text);
    return PIG_ERR_MEMORY;
  }
  win::RECT rect = pig_get_rect(s->item + 6);
  if (!ed_is_scrolling(text)) {
    rect.bottom = bottom;
    ed_set_layout_rect(text, &rect);
  }
  hyper_drop_unstyled_links(text);
  uint32_t size = 0;
  win::HGLOBAL packed = ed_pack_range(text, 0, 0x7FFF, 0, &size);
  ed_destroy(text);
  if (!packed) return PIG_ERR_MEMORY;
  const int32_t e = pig_record_item(&c->copy.dest, &rect, packed, size);
  mem_free(packed);
  return e == PIG_OK ? PIG_OK : PIG_ERR_MEMORY;
}

// The bitmap record stays where it is: the new picture names it too. The
// copy's own entries make every other item again as it was.
int32_t ww_copy_item(PigContext* s) {
  return pig_record_bitmap_record_as_is(&of(s)->copy.dest, s->item, static_cast<uint32_t>(s->item_length));
}

struct StyleScan {
  PigPlayContext play;  // first: the callback reaches the rest from its address
  int file;
  int other;  // a text names a style other than the default, or is damaged
};

// The style ranges name the author's styles; the runs only name the styles
// made from them for a layout, which a new layout makes again. The stored
// bytes are read: unpacking in a file without those styles drops them.
int32_t scan_text_styles(PigContext* s) {
  auto* k = reinterpret_cast<StyleScan*>(s);
  std::vector<int16_t> styles;
  if (!s->item || s->item_length < PIG_TEXT_HEAD ||
      !ed_stored_range_styles(s->item + PIG_TEXT_HEAD, static_cast<uint32_t>(s->item_length - PIG_TEXT_HEAD),
                              &styles)) {
    k->other = 1;
    return 1;
  }
  for (int16_t style : styles)
    if (style != 1) k->other = 1;
  return k->other ? 1 : 0;
}

void load(int number, char* buffer, int size) {
  buffer[0] = '\0';
  str_load_resource(buffer, size, number, 0);
}

}  // namespace

EdReformatHooks& ed_reformat_hooks() {
  static EdReformatHooks hooks;
  return hooks;
}

int ed_reformat_picture(win::HGLOBAL picture, int file, win::HGLOBAL* out, uint32_t* size, int flags) {
  if (out) *out = nullptr;
  if (size) *size = 0;
  if (!picture || !out || pig_check(picture) != PIG_OK) return 0;
  auto* c = new (std::nothrow) ReformatCopy{};
  if (!c) return 0;
  c->flags = flags;
  if (pig_copy_begin(&c->copy, picture, file, file) != PIG_OK) {
    delete c;
    return 0;
  }
  c->copy.table.entry[PIG_TEXT] = ww_rewrap_text_item;
  c->copy.table.entry[PIG_BITMAP_RECORD] = ww_copy_item;
  const int r = pig_copy_run(&c->copy);
  const PigPicture made = pig_copy_end(&c->copy);
  delete c;
  if (r != PIG_OK || !made.picture) {
    // Bitmap records are shared, never made here: the half-made picture
    // owns nothing else.
    mem_free(made.picture);
    return 0;
  }
  *out = made.picture;
  if (size) *size = static_cast<uint32_t>(mem_get_size(made.picture));
  return 1;
}

int ed_icon_texts_in_default_style(uint32_t icon) {
  const RecordId id = cl_display_record(icon);
  if (!id) return 1;
  win::HGLOBAL picture = rm_get_record(id);
  if (!picture) return rm_last_error() ? 0 : 1;
  StyleScan k{};
  k.file = static_cast<int>(rm_id_slot(id));
  if (pig_draw_begin(&k.play, picture, k.file) == 0) {
    k.play.table.entry[PIG_TEXT] = scan_text_styles;
    if (pig_draw_run(&k.play) != 0 && !k.other) k.other = 1;
  } else {
    k.other = 1;
  }
  pig_draw_end(&k.play);
  rm_release_record(id, 0);
  return k.other ? 0 : 1;
}

namespace {

struct StyleRefWalk {
  PigPlayContext play;  // first: the callback reaches the rest from its address
  int file;
  RefVisit visit;
  void* user;
  int changed;
  int stopped;
};

// The style numbers and the icons hot text jumps to sit in fixed fields of
// the stored text, so they are changed where they are: the walk plays the
// caller's own copy.
int32_t walk_text_styles(PigContext* s) {
  auto* k = reinterpret_cast<StyleRefWalk*>(s);
  // A text too short to hold its record names no style, as a damaged
  // record does not.
  if (!s->item || s->item_length < PIG_TEXT_HEAD) return 0;
  auto pass_on = [](RefRecord* r, void* u) {
    auto* w = static_cast<StyleRefWalk*>(u);
    return w->visit(r, w->user);
  };
  auto* item = const_cast<uint8_t*>(s->item);
  int bits = 0;
  const int ok =
      ed_stored_walk_refs(item + PIG_TEXT_HEAD, static_cast<uint32_t>(s->item_length - PIG_TEXT_HEAD),
                          k->file, pass_on, k, &bits);
  if (bits & 1) k->changed = 1;
  if (!ok) {
    k->stopped = 1;
    return 1;
  }
  return 0;
}

}  // namespace

int ed_display_text_refs(uint32_t icon, RefVisit visit, void* user) {
  const RecordId id = cl_display_record(icon);
  if (!id || !visit) return 0;
  win::HGLOBAL stored = rm_get_record(id);
  // A picture the file does not hold names no style.
  if (!stored) return rm_last_error() && rm_last_error() != RM_ERR_MISSING ? 4 : 0;
  const void* bytes = mem_lock(stored);
  win::HGLOBAL copy = bytes ? mem_new_copy(bytes, static_cast<uint32_t>(mem_get_size(stored))) : nullptr;
  if (bytes) mem_unlock(stored);
  rm_release_record(id, 0);
  if (!copy) return 4;
  auto* k = new (std::nothrow) StyleRefWalk{};
  if (!k) {
    mem_free(copy);
    return 4;
  }
  k->file = static_cast<int>(rm_id_slot(id));
  k->visit = visit;
  k->user = user;
  int result = 0;
  if (pig_draw_begin(&k->play, copy, k->file) == 0) {
    k->play.table.entry[PIG_TEXT] = walk_text_styles;
    // A damaged picture is walked as far as it reads, as a damaged text is
    // passed over: one such display does not stop the walk of a whole piece.
    const int played = pig_draw_run(&k->play);
    if (played != 0 && played != PIG_ERR_DAMAGED && !k->stopped) result = 4;
  } else {
    result = 4;
  }
  pig_draw_end(&k->play);
  if (k->stopped) result = 1;
  const bool write = k->changed && result != 4;
  delete k;
  if (write) {
    if (rm_put_record(id, PIG_RECORD_TYPE, copy, mem_get_size(copy)) != 0) {
      mem_free(copy);
      return 4;
    }
    rm_release_record(id, 0);
    nd_mark_changed(icon);
    return result;
  }
  mem_free(copy);
  return result;
}

int ed_reformat_icon(uint32_t icon, int flags) {
  const RecordId id = cl_display_record(icon);
  if (!id) return 1;
  win::HGLOBAL stored = rm_get_record(id);
  if (!stored) return rm_last_error() ? 0 : 1;
  HandleArray before{};
  const bool refs = (flags & ED_REFORMAT_STYLES) && ref_collect_icon_refs(icon, &before);
  win::HGLOBAL made = nullptr;
  uint32_t size = 0;
  const int ok = ed_reformat_picture(stored, rm_id_slot(id), &made, &size, flags);
  rm_release_record(id, 0);
  int result = 0;
  if (ok) {
    if (rm_put_record(id, PIG_RECORD_TYPE, made, size) == 0) {
      rm_release_record(id, 0);
      nd_mark_changed(icon);
      if (refs) bk_refresh_icon_refs(icon, &before);
      ww_refresh_icon(icon);
      map_scroll_to_icon(icon);
      result = 1;
    } else {
      mem_free(made);
    }
  }
  if (refs) wbs_free(&before);
  return result;
}

int ed_reformat_icons(KeySet icons, int flags, int progress) {
  const int count = set_entry_count(icons);
  char text[256], status[128];
  bool shown = false;
  if (progress) {
    load(ED_REFORMAT_TEXT, text, sizeof text);
    shown = therm_open(text, 0, count, 1, THERM_TEMPLATE_PLAIN) != 0;
    load(ED_REFORMAT_STATUS, status, sizeof status);
  }
  const uint32_t editing = img_current_icon();
  if (editing) tb_relayout_texts();
  int result = 1;
  for (int i = 1; i <= count; ++i) {
    const auto icon = static_cast<uint32_t>(set32_get(icons, i));
    if (icon == editing) continue;
    if (ed_reformat_hooks().before_icon) ed_reformat_hooks().before_icon(i, count);
    if (shown) {
      therm_set_pos(i, status, i, count);
      if (therm_pump() && show_message(ED_REFORMAT_STOP_MESSAGE) == 1) {
        result = 0;
        break;
      }
    }
    if (!ed_reformat_icon(icon, flags)) {
      result = 0;
      break;
    }
  }
  ww_refresh_reformatted(icons);
  if (shown) therm_close();
  return result;
}
