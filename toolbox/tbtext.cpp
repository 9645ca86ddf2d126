// The text tool's services (see tbtext.h).
#include "toolbox/tbtext.h"

#include <algorithm>

#include "display/objpig.h"
#include "display/objrect.h"
#include "display/pigobjs.h"
#include "display/screen_w.h"
#include "text/scroll.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/pending_text.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbwind.h"
#include "toolbox/textobj.h"

TbTextFrame tb_new_text_frame(win::POINT at, int32_t window_right) {
  TbTextFrame f{};
  f.frame.left = at.x - TB_TEXT_FRAME_LEFT;
  f.frame.top = at.y - TB_TEXT_FRAME_TOP;
  f.frame.bottom = f.frame.top + TB_TEXT_FRAME_HEIGHT;
  f.frame.right = std::max(window_right - TB_TEXT_RIGHT_INSET, f.frame.left + TB_TEXT_LEAST_WIDTH);
  f.view = f.frame;
  f.view.left = at.x;
  f.view.right = f.frame.right - TB_TEXT_VIEW_INSET;
  return f;
}

DisplayObject* tb_find_text_object(uint32_t id) {
  DisplayList* list = tb_edit_list();
  if (!id || !list || !list->memory || !dml_lock(list)) return nullptr;
  DisplayObject* o = dml_find_deep(list, id);
  dml_unlock(list);
  return o && pig_conv_kind(o->message) == PIG_KIND_TEXT ? o : nullptr;
}

uint32_t tb_add_text_object(TextHandle text) {
  if (!text) return 0;
  TxoTextObject t;
  txo_init(&t, tb_text_message, 0x0008);
  win::RECT layout{};
  ed_get_layout_rect(text, &layout);
  if (!ed_has_scroll_state(text)) layout.bottom = ED_OPEN_HEIGHT;
  ed_set_layout_rect(text, &layout);
  obj_rect_set(t.head.bounds, layout);
  txo_set_text(&t.head, text);
  t.non_scrolling = ed_has_scroll_state(text) ? 0 : 1;
  if (!t.non_scrolling) {
    win::RECT box{};
    ed_get_content_rect(text, &box);
    obj_rect_set(t.head.bounds, box);
  }
  txo_place_text(&t.head, 0, 0);
  const uint32_t id = tb_add_object(&t.head);
  if (!id) return 0;
  tb_end_undo_step(1);
  return id;
}

namespace {

// Marks every text of a list (and of its groups) for layout and
// invalidates it; true when there was one.
bool invalidate_texts(DisplayList* list) {
  if (!list || !list->memory || !dml_lock(list)) return false;
  bool any = false;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    const int kind = pig_conv_kind(o->message);
    if (kind == PIG_KIND_GROUP) {
      any = invalidate_texts(dml_group_list(o)) || any;
    } else if (kind == PIG_KIND_TEXT && txo_text(o)) {
      ed_invalidate_layout(txo_text(o));
      dobj_send(o, DM_INVALIDATE, nullptr);
      any = true;
    }
  }
  dml_unlock(list);
  return any;
}

}  // namespace

void tb_relayout_texts() {
  if (tb_editor_hooks().relayout_texts) tb_editor_hooks().relayout_texts();
  if (!invalidate_texts(tb_edit_list())) return;
  img_mark_changed();
  scr_mark_pending();
}
