// The display editor's text objects: their message function, the
// attributes applied to and collected from them, and the style services
// the style tools call on the text being edited or the selected texts (see
// tbtext.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "display/objrect.h"
#include "display/rlist.h"
#include "display/screen_w.h"
#include "engine/extext.h"
#include "expr/embed.h"
#include "frame/mem32_w.h"
#include "store/node.h"
#include "text/edcaret.h"
#include "text/edlayout.h"
#include "text/edout.h"
#include "text/edstycmd.h"
#include "text/edstyle.h"
#include "text/hyper.h"
#include "text/pending.h"
#include "text/scroll.h"
#include "text/stylelist.h"
#include "text/tstyle.h"
#include "toolbox/image.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbtools.h"
#include "toolbox/tbwind.h"
#include "toolbox/textobj.h"
#include "win/kernel.h"

namespace {

// The attributes a hyperlink style carries.
constexpr uint32_t kHyperlinkMask = 0x2000000;
// The active text's ruler strip above its box and the room around it.
constexpr int32_t kRulerHeight = 15, kRulerLeft = 3, kRightRoom = 4, kBottomRoom = 7;

int edited_file() {
  const uint32_t icon = tb_window_state().icon;
  return icon ? nd_id_file(icon) : 1;
}

bool is_text_object(const DisplayObject* o) {
  return o && o->message == tb_text_message;
}

// Visits every selected live text object of the edit list.
template <typename F>
int for_selected_texts(F&& f) {
  DisplayList* list = tb_edit_list();
  if (!list || !list->memory || !dml_lock(list)) return 0;
  int n = 0;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if ((o->flags & TB_SELECTED_LIVE) != TB_SELECTED_LIVE || !is_text_object(o) || !txo_text(o)) continue;
    f(o);
    ++n;
  }
  dml_unlock(list);
  return n;
}

void select_whole(TextHandle text) {
  ed_set_selection(text, win::HDC{}, 0, ed_text_length(text));
}

// The active text's area with its ruler strip, into one update list.
int32_t invalidate_active(DisplayObject* o, int32_t code) {
  const TextHandle text = txo_text(o);
  const win::RECT box = obj_rect_get(o->bounds);
  const int32_t bar = ed_has_scroll_state(text) ? ED_SCROLL_BAR_WIDTH : 0;
  win::RECT r{box.left - kRulerLeft, box.top - kRulerHeight, box.right + bar + kRightRoom,
              box.bottom + kBottomRoom};
  if (ed_get_border(text) > 1) win::InflateRect(&r, 1, 1);
  const win::RECT screen = scr_screen_rect();
  if (screen.right > screen.left && !win::IntersectRect(&r, &r, &screen)) return 0;
  if (code == DM_INVALIDATE)
    o->invalid_list = rl_add_rect(o->invalid_list, &r);
  else
    o->redraw_list = rl_add_rect(o->redraw_list, &r);
  scr_mark_pending();
  return 0;
}

int32_t hit_box(DisplayObject* o, DisplayMessageArgs* a) {
  if (!a || (o->flags & DOBJ_ERASED)) return 0;
  const win::RECT box = txo_outer_box(o);
  if (!win::PtInRect(&box, win::POINT{a->x, a->y})) return 0;
  a->id = o->id;
  return -1;
}

// The hit codes of a selected text: its box handles (1 to 8), its scroll
// bar (13), the text itself (-1).
int32_t hit_handles(DisplayObject* o, DisplayMessageArgs* a) {
  if (!a || !(o->flags & DOBJ_SELECTED)) return 0;
  if (const int32_t handle = dobj_default_message(o, DM_HIT_HANDLES, a)) return handle;
  const TextHandle text = txo_text(o);
  if (text && ed_has_scroll_state(text)) {
    win::RECT bar{};
    ed_scroll_bar_rect(text, &bar);
    if (win::PtInRect(&bar, win::POINT{a->x, a->y})) return 13;
  }
  const win::RECT box = txo_outer_box(o);
  return win::PtInRect(&box, win::POINT{a->x, a->y}) ? -1 : 0;
}

int32_t collect_attrs(DisplayObject* o, DisplayMessageArgs* a) {
  TbAttrCollect* c = tb_attr_collect_block(a);
  const TextHandle text = txo_text(o);
  if (!c || !text || !((c->untaken | c->alike) & ED_ALL_ATTRIBUTES)) return 0;
  if (text != tb_active_text()) select_whole(text);
  EdCharInfo chars{};
  ParagraphMetrics para{};
  EdObjectInfo info{};
  const uint32_t uniform = ed_get_selection_style(text, &chars, &para, &info);
  if (para.tabs) win::GlobalFree(para.tabs);
  // Attributes that differ within the text are not alike, whatever the
  // other objects have.
  for (const uint32_t bit : {TBA_PARAGRAPH, TBA_LINE_COLOUR, TBA_STYLE_VALUE, TBA_FONT, TBA_SIZE})
    if (!(uniform & bit)) c->alike &= ~bit;
  TbAttrSet& v = c->values;
  const uint8_t mode = static_cast<uint8_t>(ed_get_draw_mode(text));
  tb_collect_attr(TBA_MODE, &c->untaken, &v.shape.mode, &mode, 1, &c->alike);
  const uint32_t back = static_cast<uint32_t>(info.background);
  tb_collect_attr(TBA_FILL_BACK, &c->untaken, &v.shape.fill_bg, &back, 4, &c->alike);
  const int16_t paragraph = para.alignment;
  tb_collect_attr(TBA_PARAGRAPH, &c->untaken, &v.text.paragraph, &paragraph, 2, &c->alike);
  const uint32_t colour = static_cast<uint32_t>(chars.color);
  tb_collect_attr(TBA_LINE_COLOUR, &c->untaken, &v.shape.line_color, &colour, 4, &c->alike);
  const int32_t format = chars.number_format;
  tb_collect_attr(TBA_STYLE_VALUE, &c->untaken, &v.text.style_value, &format, 4, &c->alike);
  char face[32] = {};
  std::memcpy(face, chars.font_name, std::min(sizeof face - 1, sizeof chars.font_name));
  tb_collect_attr(TBA_FONT, &c->untaken, v.text.font, face, sizeof face, &c->alike);
  tb_collect_attr(TBA_SIZE, &c->untaken, &v.text.size, &chars.size, 2, &c->alike);
  // The flags one bit at a time.
  const int16_t flags = static_cast<int16_t>((ed_has_scroll_state(text) ? TBA_FLAG_SCROLLING : 0) |
                                             (ed_get_smoothing(text) ? TBA_FLAG_ANTIALIAS : 0));
  struct FlagBit {
    uint32_t mask;
    int16_t bit;
  };
  for (const FlagBit f :
       {FlagBit{TBA_SCROLLING, TBA_FLAG_SCROLLING}, FlagBit{TBA_ANTIALIAS, TBA_FLAG_ANTIALIAS}}) {
    if (c->untaken & f.mask) {
      v.text.flags = static_cast<int16_t>((v.text.flags & ~f.bit) | (flags & f.bit));
      c->untaken &= ~f.mask;
    } else if ((v.text.flags & f.bit) != (flags & f.bit)) {
      c->alike &= ~f.mask;
    }
  }
  // The style bits: the first text gives them, keeping the uniform ones
  // alike; later ones take away every bit that differs.
  const uint32_t asked = TBA_STYLE_BITS;
  const int16_t bits = chars.style_bits;
  if (c->untaken & asked) {
    v.text.style_bits = bits;
    c->untaken &= ~asked;
    c->alike &= ~(asked & ~uniform);
  } else {
    c->alike &= ~(static_cast<uint32_t>(v.text.style_bits ^ bits) & asked);
    c->alike &= ~(asked & ~uniform);
  }
  return 0;
}

// Every change of a style: the window repaints, the style tools hear of
// it, the display has changed.
void styles_changed() {
  scr_mark_pending();
  tb_notify_styles(0);
  img_mark_changed();
}

void relayout_text(DisplayObject* o) {
  dobj_send(o, DM_INVALIDATE, nullptr);
  txo_relayout(o, win::HDC{});
  dobj_send(o, DM_INVALIDATE, nullptr);
}

struct StyleSlot {
  TbStyleCallback callback = nullptr;
  void* context = nullptr;
};
StyleSlot g_slots[2];
win::HGLOBAL g_style_block{};
TbStyleHooks g_style_hooks;

// Messages 18 and 19: the compiled code of the text's embedded
// expressions and the blocks of its hyperlinks move between the icon's
// data and memory. Opening reads them into memory, where editing keeps
// them; storing writes them under the display's running block numbers (the
// argument's second value, raised past the numbers the text takes, so that
// the blocks after the last one taken are known to be stale) and lets the
// memory copies of the code go. Message 18 with selector
// IMG_EDIT_RELOAD comes to a display already open, before a store and
// after one whose picture could not be made (whose numbers the icon's
// data then no longer holds): what the text names by the icon's numbers
// comes back into memory, while what memory holds stays.
void move_expression_code(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  const TextHandle text = txo_text(o);
  if (!text || !a || !a->id) return;
  ExTextEmbed embed(text);
  auto& marks = embed.marks();
  std::vector<EmbedMark> links;
  for (const EmbedMark& m : marks)
    if (m.kind != EMBED_MARK_EXPRESSION) links.push_back(m);
  std::erase_if(marks, [](const EmbedMark& m) { return m.kind != EMBED_MARK_EXPRESSION; });
  if (marks.empty() && links.empty()) return;
  if (code == DM_EDIT_BEGIN) {
    // A stored text names its code by the icon's block numbers; on opening,
    // a memory number there is left from a store that kept none and names a
    // slot another text may take now, so it names nothing.
    if (a->selector != IMG_EDIT_RELOAD) {
      for (EmbedMark& m : marks)
        if (m.code < 0) m.code = 0;
      for (EmbedMark& m : links)
        if (m.code < 0) m.code = 0;
    }
    embed_load_codes(&embed, a->id);
    hyper_load_link_blocks(links, a->id);
  } else {
    std::vector<int16_t> held, held_links;
    for (const EmbedMark& m : marks) held.push_back(m.code);
    for (const EmbedMark& m : links) held_links.push_back(m.code);
    auto tag = static_cast<int16_t>(std::clamp<int32_t>(a->value2, 1, 0x7FFF - EMBED_REFS_OFFSET));
    embed_store_codes(&embed, a->id, &tag);
    hyper_store_link_blocks(links, a->id, &tag);
    a->value2 = tag;
    // A block that could have been written but was not (the icon's data
    // had no room) keeps its memory number, and the store hears of it and
    // is undone: its picture would name nothing there. One that can never
    // be written names nothing, as before, or no store could ever end.
    const auto writable = [](win::HGLOBAL block) { return block && mem_get_size(block) <= 0xFFFF; };
    for (size_t i = 0; i < marks.size(); ++i) {
      if (held[i] >= 0) continue;
      if (marks[i].code == 0 && writable(embed_code_get(held[i]))) {
        marks[i].code = held[i];
        a->selector = IMG_EDIT_NOT_STORED;
      } else {
        embed_code_free(held[i]);
      }
    }
    for (size_t i = 0; i < links.size(); ++i) {
      if (held_links[i] < 0 && links[i].code == 0 && writable(embed_get_pending_block(held_links[i]))) {
        links[i].code = held_links[i];
        a->selector = IMG_EDIT_NOT_STORED;
      }
    }
  }
  marks.insert(marks.end(), links.begin(), links.end());
  embed.commit();
}

}  // namespace

void tb_apply_text_attrs(DisplayObject* o, uint32_t mask, const TbAttrSet* set, bool active) {
  const TextHandle text = txo_text(o);
  if (!text || !set || !(mask & ED_ALL_ATTRIBUTES)) return;
  // A text that is not being edited takes the attributes on every
  // character.
  if (!active) select_whole(text);
  const TextAttrs& ta = set->text;
  if (mask & TBA_MODE) ed_set_draw_mode(text, set->shape.mode);
  if (mask & TBA_PARAGRAPH) ed_set_paragraph_alignment(text, ta.paragraph);
  if (mask & TBA_LINE_COLOUR) ed_set_selection_color(text, set->shape.line_color);
  if (mask & TBA_FILL_BACK) ed_set_back_color(text, static_cast<int32_t>(set->shape.fill_bg));
  if (mask & TBA_STYLE_VALUE) {
    ed_set_selection_number_format(text, static_cast<uint32_t>(ta.style_value));
    if (!active && o->id) {
      txo_relayout(o, win::HDC{});
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      a.id = tb_window_state().icon;
      a.selector = 0;
      dobj_send(o, DM_CONTENT_CHANGED, &a);
    }
  }
  if (mask & TBA_FONT) {
    char face[33] = {};
    std::memcpy(face, ta.font, sizeof ta.font);
    ed_set_selection_font(text, face);
  }
  if (mask & TBA_SIZE) ed_set_selection_size(text, ta.size);
  if (mask & TBA_STYLE_BITS)
    ed_set_selection_style_bits(text, mask & TBA_STYLE_BITS, static_cast<uint32_t>(ta.style_bits));
  if (mask & TBA_SCROLLING) txo_set_scrolling(o, ta.flags & TBA_FLAG_SCROLLING);
  if (mask & TBA_ANTIALIAS) ed_set_smoothing(text, (ta.flags & TBA_FLAG_ANTIALIAS) ? 1 : 0);
}

int32_t tb_text_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  const TextHandle text = txo_text(o);
  const bool active = text && text == tb_active_text();
  switch (code) {
    case DM_DRAW:
      if (active) tb_text_drawn();
      return txo_message(o, code, a);
    case DM_HIT:
      return hit_box(o, a);
    case DM_HIT_HANDLES: {
      const int32_t hit = hit_handles(o, a);
      if (active) tb_tool_state().last_hit = static_cast<int16_t>(hit);
      return hit;
    }
    case DM_REDRAW:
    case DM_INVALIDATE:
      return active ? invalidate_active(o, code) : txo_message(o, code, a);
    case DM_SET_ATTRIBUTES: {
      const TbAttrSet* set = tb_attr_set_block(a);
      if (!set || !text || !(a->mask & ED_ALL_ATTRIBUTES)) return 0;
      dobj_send(o, DM_INVALIDATE, nullptr);
      tb_apply_text_attrs(o, a->mask, set, active);
      txo_relayout(o, win::HDC{});
      dobj_send(o, DM_REDRAW, nullptr);
      // Answers that the text took part, so that the change counts.
      return 1;
    }
    case DM_GET_ATTRIBUTES:
      return collect_attrs(o, a);
    case DM_SAVE_ATTRIBUTES:
      if (a && (a->mask & ED_ALL_ATTRIBUTES)) tb_save_text_undo(o);
      return 0;
    case DM_UNDO_CHANGE:
      return tb_restore_text_undo(o, a);
    case DM_EDIT_BEGIN:
    case DM_EDIT_END:
      move_expression_code(o, code, a);
      return txo_message(o, code, a);
    case DM_REMOVE:
      // The object frees its text: the text tool only referred to it.
      if (active) tb_text_reset();
      return txo_message(o, code, a);
    default:
      return txo_message(o, code, a);
  }
}

// ---------------------------------------------------------------------------
// Styles.

void tb_set_style_callback(TbStyleCallback callback, void* context, int slot) {
  if (slot < 0 || slot > 1) return;
  g_slots[slot] = {callback, callback ? context : nullptr};
  const bool any = g_slots[0].callback || g_slots[1].callback;
  if (any && !g_style_block) g_style_block = ssa_new(edited_file());
  if (!any && g_style_block) {
    ssa_free(g_style_block);
    g_style_block = win::HGLOBAL{};
  }
}

TbStyleCallback tb_style_callback(int slot, void** context) {
  if (slot < 0 || slot > 1) return nullptr;
  if (context) *context = g_slots[slot].context;
  return g_slots[slot].callback;
}

int tb_notify_styles(int value) {
  if (!g_slots[0].callback && !g_slots[1].callback) return value;
  if (!g_style_block) return 0;
  tb_collect_styles(g_style_block);
  if (g_slots[0].callback) g_slots[0].callback(g_style_block, g_slots[0].context);
  if (g_slots[1].callback) return g_slots[1].callback(g_style_block, g_slots[1].context);
  return value;
}

void tb_collect_styles(win::HGLOBAL styles) {
  if (g_style_hooks.collect) {
    g_style_hooks.collect(styles);
    return;
  }
  if (!styles) return;
  const int file = edited_file();
  if (const TextHandle text = tb_active_text()) {
    ed_fill_style_summary(text, styles);
    return;
  }
  ssa_reset(file, styles);
  win::HGLOBAL one = ssa_new(file);
  if (!one) return;
  bool first = true;
  for_selected_texts([&](DisplayObject* o) {
    const TextHandle text = txo_text(o);
    int s = 0, e = 0;
    ed_get_selection(text, &s, &e);
    select_whole(text);
    ed_fill_style_summary(text, first ? styles : one);
    ed_set_selection(text, win::HDC{}, s, e);
    if (!first) ssa_mark_mixed(styles, one);
    first = false;
  });
  ssa_free(one);
}

namespace {

int change_style(int style, bool apply) {
  const int file = edited_file();
  const bool hyperlink = (ts_style_mask(style, file) & kHyperlinkMask) != 0;
  int changed = 0;
  if (const TextHandle text = tb_active_text()) {
    int s = 0, e = 0;
    ed_get_selection(text, &s, &e);
    if (apply) {
      ed_add_selection_style(text, style);
      // A hyperlink style with no target of its own asks where the
      // selection links to.
      if (hyperlink && e > s && !ts_style_icon(style, file))
        hyper_make_temp_link(text, s, e, tb_window_state().icon);
    } else {
      ed_remove_selection_style(text, style);
      if (hyperlink) hyper_remove_links(text, s, e, true);
    }
    if (DisplayObject* o = tb_find_text_object(tb_active_text_id())) relayout_text(o);
    changed = 1;
  } else {
    changed = for_selected_texts([&](DisplayObject* o) {
      const TextHandle text = txo_text(o);
      select_whole(text);
      if (apply) {
        ed_add_selection_style(text, style);
      } else {
        ed_remove_selection_style(text, style);
        if (hyperlink) hyper_remove_links(text, 0, ed_text_length(text), true);
      }
      relayout_text(o);
    });
  }
  if (changed) styles_changed();
  return changed ? 1 : 0;
}

}  // namespace

int tb_apply_text_style(int style) {
  if (g_style_hooks.apply) return g_style_hooks.apply(style);
  return change_style(style, true);
}

int tb_remove_text_style(int style) {
  if (g_style_hooks.remove) return g_style_hooks.remove(style);
  return change_style(style, false);
}

void tb_clear_text_styles() {
  const int file = edited_file();
  win::HGLOBAL used = ssa_new(file);
  if (!used) return;
  tb_collect_styles(used);
  for (int s = 1, n = ssa_count(used); s <= n; ++s) {
    if (ssa_get(used, s) == SSA_NOT_APPLIED) continue;
    const int kind = ts_style_kind(s, file);
    if (kind == TS_KIND_PROGRAM || kind == TS_KIND_EDIT_PARAGRAPH) continue;
    tb_remove_text_style(s);
  }
  ssa_free(used);
}

TbStyleHooks& tb_style_hooks() {
  return g_style_hooks;
}
