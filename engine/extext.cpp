// The engine's text display objects: made from a display icon's stored text,
// laid out, embedded expressions shown and re-resolved, exported and
// imported with the engine's state; the rest goes to the text display
// objects' own message function.
#include "engine/extext.h"

#include <cstring>

#include "display/objrect.h"
#include "display/screen_w.h"
#include "engine/exhottxt.h"
#include "engine/exsearch.h"
#include "engine/extrig.h"
#include "engine/pending.h"
#include "frame/mem32_w.h"
#include "store/node.h"
#include "text/edcaret.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/scroll.h"
#include "text/tstyle.h"

ExTextEmbed::ExTextEmbed(TextHandle text) : text_(text) {
  RangeEntry e{};
  for (int i = 1; ed_get_range(text_, i, &e); ++i)
    if (e.kind == EMBED_MARK_EXPRESSION || e.kind == EMBED_MARK_HYPERTEXT)
      marks_.push_back(EmbedMark{e.start, e.end, static_cast<int16_t>(e.value), e.kind});
}

std::string ExTextEmbed::text() const {
  std::string out(static_cast<size_t>(ed_text_length(text_)) + 1, '\0');
  out.resize(static_cast<size_t>(ed_copy_text_into(text_, 0, ED_MAX_TEXT, out.data())));
  return out;
}

void ExTextEmbed::replace(int start, int end, const std::string& with) {
  const int before = ed_text_length(text_);
  if (start < 0) start = 0;
  if (end > before) end = before;
  if (end < start) end = start;
  if (!with.empty()) {
    ed_replace_range(text_, with.c_str(), start, end);
  } else if (end > start) {
    // A replacement by nothing would leave the text's placeholder
    // character and mark its whole run as a placeholder, hiding the run:
    // the characters are deleted instead.
    ed_set_selection(text_, win::HDC{}, start, end);
    ed_delete_selection(text_);
    ed_set_selection(text_, win::HDC{}, 0, 0);
  }
  const int delta = ed_text_length(text_) - before;
  embed_shift_marks(marks_, start, end, delta);
}

uint32_t ExTextEmbed::number_format_at(int position) const {
  return ed_number_format_at(text_, position);
}

bool ExTextEmbed::has_number_format_at(int position) const {
  TextRun run{};
  int style = 0;
  for (int i = 0; ed_get_run(text_, i, &run) && run.start <= position; ++i) style = run.style;
  return style && (ts_style_mask(style, ed_file_number(text_)) & TS_NUMBER_FORMAT) != 0;
}

void ExTextEmbed::commit() {
  RangeEntry e{};
  for (int i = ed_range_count(text_); i >= 1; --i)
    if (ed_get_range(text_, i, &e) && (e.kind == EMBED_MARK_EXPRESSION || e.kind == EMBED_MARK_HYPERTEXT))
      ed_delete_range(text_, i);
  for (const EmbedMark& m : marks_) {
    const RangeEntry r{m.start, m.end, m.code, static_cast<int8_t>(m.kind), 0};
    ed_add_range(text_, &r);
  }
}

namespace {

ExTextObject* as_text(DisplayObject* o) {
  return reinterpret_cast<ExTextObject*>(o);
}

// Lays the text out afresh and fits the object's box to it: the layout
// rectangle's width, down to the text's bottom; a scrolling text keeps its
// place (as far as the new height allows, so its bottom stays in view) and
// its box is the visible frame with the scroll bar.
win::RECT lay_out(DisplayObject* o) {
  const TextHandle text = txo_text(o);
  const bool scrolls = ed_has_scroll_state(text) != 0;
  const int32_t position = scrolls ? ed_scroll_position(text) : 0;
  win::RECT update{};
  const int32_t bottom = ed_layout(text, win::HDC{}, &update, 0, 1, scrolls ? 1 : 0);
  win::RECT box{};
  if (scrolls) {
    ed_scroll_to(text, position, 0);
    ed_outer_bounds(text, &box);
  } else if (auto* r = static_cast<TextObject*>(win::GlobalLock(text))) {
    box = r->layout;
    box.bottom = bottom > box.top ? bottom : box.top;
    r->display = box;  // the text's rectangle: what it covers on screen
    win::GlobalUnlock(text);
  }
  obj_rect_set(o->bounds, box);
  return box;
}

int text_file(uint32_t icon) {
  return nd_id_file(icon);
}

}  // namespace

bool ex_text_resolve(DisplayObject* o) {
  const TextHandle text = txo_text(o);
  if (!text) return false;
  ExTextEmbed embed(text);
  if (embed.marks().empty()) return false;
  const std::string before = embed.text();
  embed_convert_runs(&embed, as_text(o)->icon, 0);
  embed.commit();
  if (embed.text() == before) return false;
  lay_out(o);
  return true;
}

uint32_t ex_add_text_object(win::HGLOBAL block, uint32_t icon, int /*object*/, int dclass, int watch,
                            DisplayList* list, win::RECT* rect, int number) {
  if (!block || !list || !icon) return 0;
  const TextHandle text = ed_unpack(block, text_file(icon), scr_window());
  if (!text) return 0;
  // Objects of a list are only 2-byte aligned: the record is built in plain
  // bytes.
  alignas(8) uint8_t bytes[sizeof(ExTextObject)] = {};
  auto* o = reinterpret_cast<DisplayObject*>(bytes);
  o->length = sizeof(ExTextObject);
  o->message = ex_text_object_message;
  o->flags = static_cast<uint16_t>(DOBJ_VISIBLE | ((dclass ? dclass : 2) & DOBJ_LAYERS));
  txo_set_text(o, text);
  ExTextObject* x = as_text(o);
  x->txo.non_scrolling = ed_has_scroll_state(text) ? 0 : 1;
  x->icon = icon;
  x->number = static_cast<int16_t>(number);
  ExTextEmbed embed(text);
  if (!embed.marks().empty()) {
    embed_convert_runs(&embed, icon, 0);
    embed.commit();
    if (watch)
      for (const EmbedMark& m : embed.marks())
        if (m.kind == EMBED_MARK_EXPRESSION && m.code > 0) ex_activate_trigger(3, icon, m.code, 0, number);
  }
  const win::RECT box = lay_out(o);
  if (rect) *rect = box;
  // A text shown while the search's found words are highlighted shows its
  // own.
  if (ex_highlight_shown()) ex_text_search_highlight(o, 1);
  const uint32_t id = dml_append(list, o);
  if (!id) ed_destroy(text);
  return id;
}

namespace {
// The text moves with its object. The movers give the box the object
// reports (its frame included), moved. A text laid out already keeps its
// lines, only moved with its rectangles; one with changes waiting is laid
// out afresh.
void move_text(DisplayObject* o, const win::RECT& to) {
  const win::RECT from = txo_outer_box(o);
  const int32_t dx = to.left - from.left, dy = to.top - from.top;
  const TextHandle text = txo_text(o);
  auto* r = text && (dx || dy) ? static_cast<TextObject*>(win::GlobalLock(text)) : nullptr;
  if (!r) return;
  const bool laid_out = r->first_changed == ED_LAYOUT_NONE;
  win::OffsetRect(&r->layout, dx, dy);
  win::RECT display = r->display;
  win::GlobalUnlock(text);
  win::OffsetRect(&display, dx, dy);
  ed_set_display_rect(text, &display);  // same size: the lines only move
  if (!laid_out) {
    lay_out(o);
    return;
  }
  ed_layout(text, win::HDC{}, nullptr, 0, 0, ed_has_scroll_state(text) ? 1 : 0);
  win::RECT box = obj_rect_get(o->bounds);
  win::OffsetRect(&box, dx, dy);
  obj_rect_set(o->bounds, box);
}
}  // namespace

int32_t ex_text_object_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  switch (code) {
    case DM_SET_BOUNDS:  // the engine only moves its texts: their box follows their lines
      if (a) move_text(o, a->rect);
      return 0;
    case DM_ERASE_NOTICE:  // a watched embedded expression changed: the text it is in shows it
      if (a && a->value2 != as_text(o)->number) return 0;
      if (!(o->flags & DOBJ_ERASED) && ex_text_resolve(o)) dobj_send(o, DM_INVALIDATE, nullptr);
      return 0;
    case DM_NAVIGATION: {  // the embedded expressions' values may have changed
      bool changed = !(o->flags & DOBJ_ERASED) && ex_text_resolve(o);
      // With arguments: the run-time search's highlight shown or removed.
      if (a && ex_text_search_highlight(o, a->selector)) changed = true;
      if (changed) dobj_send(o, DM_INVALIDATE, nullptr);
      return 0;
    }
    case DM_UNDER_MOUSE: {
      int cursor = 0;
      if (!a || !ex_text_cursor(o, a->x, a->y, &cursor)) return txo_message(o, code, a);
      a->result = cursor;
      return 1;
    }
    case DM_ACTIVATE:
      if (a && ex_text_click(o, a->x, a->y, a->selector)) return 1;
      return txo_message(o, code, a);
    case DM_MOUSE_DOWN:
      if (a && as_text(o)->tracking) {
        ex_text_track(o, a->x, a->y);
        return 0;
      }
      return txo_message(o, code, a);
    case DM_MOUSE_UP:
      if (a && as_text(o)->tracking) {
        ex_text_release(o, a->x, a->y);
        return 0;
      }
      return txo_message(o, code, a);
    case DM_SAVE_STATE: {
      if (!a) return 0;
      uint32_t size = 0;
      win::HGLOBAL packed = ed_pack_range(txo_text(o), 0, ED_MAX_TEXT, 0, &size);
      if (!packed) {
        a->selector = 8;
        return 0;
      }
      if (a->state) a->state(packed, 1, a->pointer);
      mem_free(packed);
      return 0;
    }
    case DM_RESTORE_STATE: {
      if (!a) return 0;
      // The record came back from a saved state: the text it names is not
      // its own, so it is replaced without being destroyed.
      txo_set_text(o, TextHandle());
      win::HGLOBAL packed = a->state ? a->state(win::HGLOBAL{}, 1, a->pointer) : win::HGLOBAL{};
      const TextHandle text =
          packed ? ed_unpack(packed, text_file(as_text(o)->icon), scr_window()) : TextHandle();
      if (packed) mem_free(packed);
      if (!text) {
        a->selector = 8;
        o->flags = static_cast<uint16_t>((o->flags & ~DOBJ_VISIBLE) | DOBJ_ERASED);
        return 0;
      }
      txo_set_text(o, text);
      as_text(o)->txo.non_scrolling = ed_has_scroll_state(text) ? 0 : 1;
      lay_out(o);
      return 0;
    }
    case DM_WINDOW_SHOWN:  // the presentation window gives the text the caret
    case DM_WINDOW_DESTROYED:
      ed_show_caret(txo_text(o), code == DM_WINDOW_SHOWN ? 1 : 0);
      return 0;
    default:
      return txo_message(o, code, a);
  }
}
