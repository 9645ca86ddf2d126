// The text tool: its handler, the press, typing and finishing of the text
// being edited, its undo records and the services around the editor's text
// objects (see tbtext.h).
#include "toolbox/tbtext.h"

#include <algorithm>
#include <cstring>

#include "display/objpig.h"
#include "display/objrect.h"
#include "display/pigobjs.h"
#include "display/screen_w.h"
#include "engine/extext.h"
#include "expr/embed.h"
#include "frame/mem32_w.h"
#include "store/node.h"
#include "text/edcaret.h"
#include "text/edclip.h"
#include "text/edlayout.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/scroll.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbarrow.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbtools.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwind_w.h"
#include "toolbox/textobj.h"
#include "win/user.h"

// Works out two rectangles from the pressed point: the object's frame, and within it the view the
// text is laid out in. The view starts at the pressed x, and the frame runs to a fixed inset from
// the window's right edge, but is at least TB_TEXT_LEAST_WIDTH wide for a press near that edge.
// tb_finish_text_edit later knows an unsized box by this right edge.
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

// Looks inside groups as well. Id 0, or the id of an object that is not a text, gives null.
DisplayObject* tb_find_text_object(uint32_t id) {
  DisplayList* list = tb_edit_list();
  if (!id || !list || !list->memory || !dml_lock(list)) return nullptr;
  DisplayObject* o = dml_find_deep(list, id);
  dml_unlock(list);
  return o && pig_conv_kind(o->message) == PIG_KIND_TEXT ? o : nullptr;
}

// Wraps an existing text in an object and makes the addition one undo step. When the object cannot
// be added the answer is 0 and the text is not destroyed here.
uint32_t tb_add_text_object(TextHandle text) {
  if (!text) return 0;
  TxoTextObject t;
  txo_init(&t, tb_text_message, 0x0008);
  win::RECT layout{};
  ed_get_layout_rect(text, &layout);
  // Without a scroll state the layout gets the open height, so that the old bottom does not limit
  // it; the object's bounds are then taken from the content below.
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
      // The recursive call stands to the left of ||, so it runs even when any is already true. The
      // other way round, groups after the first text would be skipped.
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

// The hook runs in addition to the work here, not instead of it. When the display has no text it
// is not marked changed.
void tb_relayout_texts() {
  if (tb_editor_hooks().relayout_texts) tb_editor_hooks().relayout_texts();
  if (!invalidate_texts(tb_edit_list())) return;
  img_mark_changed();
  scr_mark_pending();
}

// ---------------------------------------------------------------------------
// The text tool.

namespace {

constexpr int16_t kIBeamCursor = 32513;
// A drag_state value: the mouse is extending a selection in the text. hand_to_pointer sets 2
// instead when the drag belongs to the pointer tool.
constexpr int16_t kSelectingText = 5;
// The tool's symbols in the Toolbox window.
constexpr int kTextSymbol = 11, kLockedTextSymbol = 21;
// Keys the batched repaint lets pass before it draws.
constexpr int16_t kKeysPerRepaint = 7;
// The longest line's end gets this much room when an unsized box is
// pulled in, more when the text shows embedded values that may grow.
constexpr int32_t kShrinkRoom = 20, kShrinkRoomEmbedded = 50;

// What is known of the one text being edited. The handle and the object's id are set and cleared
// together, and edited_object checks that they still belong to each other.
struct TextToolState {
  TextHandle active{};
  uint32_t id = 0;
  // Inputs whose repaint was put off since the last one drawn.
  int16_t keys = 0;
  // The undo log's step count after the last text undo point, or -1 for none. While the log still
  // stands there, further typing belongs to that point.
  int64_t undo_mark = -1;
  // A repaint is owed for typing. Any event other than a key or character clears this.
  bool deferred = false;
};
TextToolState t;

bool is_text_object(const DisplayObject* o) {
  return o && o->message == tb_text_message;
}

uint32_t edited_icon() {
  return tb_window_state().icon;
}

int edited_file() {
  const uint32_t icon = edited_icon();
  return icon ? nd_id_file(icon) : 1;
}

// Finds the object again by id for each event instead of keeping a pointer, as the list can change
// in between. An object that now holds another text is refused.
DisplayObject* edited_object() {
  DisplayObject* o = tb_find_text_object(t.id);
  return o && txo_text(o) == t.active ? o : nullptr;
}

// The text itself may live on in its object, so its callbacks are taken off before the handle is
// dropped. undo_mark is left alone; tb_text_reset clears that.
void forget_active() {
  if (t.active) {
    ed_set_style_change_callback(t.active, nullptr, nullptr);
    ed_set_selection_styles_callback(t.active, nullptr, nullptr);
  }
  t.active = TextHandle();
  t.id = 0;
  t.keys = 0;
  t.deferred = false;
}

// Mode 1 brings embedded expressions back as their source for editing; mode 0 is sent once editing
// has ended.
void send_embedded(DisplayObject* o, int mode, win::HDC dc) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.id = edited_icon();
  a.selector = static_cast<int16_t>(mode);
  a.dc = dc;
  dobj_send(o, DM_CONTENT_CHANGED, &a);
}

// The window's right edge in the scene the objects live in.
int32_t window_right() {
  const win::RECT screen = scr_screen_rect();
  // An empty screen rectangle falls back to the window's client area.
  if (screen.right > screen.left) return screen.right;
  win::RECT client{};
  win::GetClientRect(scr_window(), &client);
  return client.right;
}

// The text object under a point, and its hit code: the selected live
// texts by their handles first, then every live text by its shape; the
// topmost first.
uint32_t text_under(int32_t x, int32_t y, win::HDC dc, int32_t* code) {
  *code = 0;
  DisplayList* list = tb_edit_list();
  if (!list || !list->memory || !dml_lock(list)) return 0;
  uint32_t found = 0;
  for (int pass = 0; pass < 2 && !found; ++pass) {
    const uint16_t need = pass == 0 ? TB_SELECTED_LIVE : DOBJ_VISIBLE;
    // Walks the list's own objects only: a text inside a group is not found here and cannot be
    // entered by a press.
    for (DisplayObject* o = dml_last(list); o && !found; o = dml_prev(o)) {
      if ((o->flags & need) != need || !is_text_object(o)) continue;
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      a.x = x;
      a.y = y;
      a.dc = dc;
      const int32_t c = dobj_send(o, pass == 0 ? DM_HIT_HANDLES : DM_HIT, &a);
      if (c) {
        found = o->id;
        *code = c;
      }
    }
  }
  dml_unlock(list);
  return found;
}

void on_text_attributes(TextHandle, uint32_t, void*) {
  // The ruler shows the paragraph's margins and tabs: the palettes follow.
  tb_post_palette_update();
}
void on_text_styles(TextHandle, win::HGLOBAL, void*) {
  tb_notify_styles(0);
}

// Starts editing the text of an object pressed at the raw point.
void enter_text(DisplayObject* o, const ToolEvent* e, bool point_first) {
  const TextHandle text = txo_text(o);
  t.id = o->id;
  t.active = text;
  t.keys = 0;
  // The point may be meant for the text as it was shown, before its
  // expressions turn back into their source.
  if (point_first) ed_mouse_down(text, e->dc, e->raw_x, e->raw_y, 0, 0);
  send_embedded(o, 1, e->dc);
  dobj_send(o, DM_INVALIDATE, nullptr);
  tb_select_object(o, 1);
  // Without point_first the old selection is dropped first, and the press is applied further down,
  // when the source is back, so that the point is matched against the text being edited.
  if (!point_first) ed_set_selection(text, e->dc, 0, 0);
  ed_activate(text, e->dc, 1);
  tb_text_hook(text);
  if (!point_first) ed_mouse_down(text, e->dc, e->raw_x, e->raw_y, 0, 0);
  // The button is still down: moves now extend the selection until the release clears this state.
  tb_tool_state().drag_state = kSelectingText;
}

// A new text object at the snapped point, being edited.
void new_text_at(const ToolEvent* e) {
  // Uses the snapped point to place the box, whereas hits and carets use the raw one.
  const TbTextFrame f = tb_new_text_frame(win::POINT{e->x, e->y}, window_right());
  win::RECT view = f.view;
  // The text is created with the open height, so nothing cuts it short when it is measured below.
  view.bottom = ED_OPEN_HEIGHT;
  TextHandle text = ed_create(&view, &view, edited_file(), scr_window());
  if (!text) return;
  TxoTextObject rec;
  txo_init(&rec, tb_text_message, 0x0008);
  obj_rect_set(rec.head.bounds, f.frame);
  txo_set_text(&rec.head, text);
  rec.non_scrolling = 1;
  // The current attributes, as message 14 gives them to a whole text.
  TbAttrSet set{};
  tb_current_attrs(&set.shape, &set.text);
  // The full flags are kept aside and the low three bits cleared before the attributes are
  // applied. Scrolling and smoothing then get calls of their own, once the object has its frame.
  const int16_t flags = set.text.flags;
  set.text.flags = static_cast<int16_t>(set.text.flags & ~7);
  tb_apply_text_attrs(&rec.head, ED_ALL_ATTRIBUTES, &set, true);
  // Measured after the attributes are applied, because they decide the text's height. The frame's
  // bottom is not let above its top.
  const int32_t bottom = ed_layout(text, win::HDC{}, nullptr, 0, 1, 0);
  win::RECT frame = f.frame;
  frame.bottom = std::max(bottom, frame.top);
  obj_rect_set(rec.head.bounds, frame);
  if (flags & TBA_FLAG_SCROLLING) txo_set_scrolling(&rec.head, 1);
  if (flags & TBA_FLAG_ANTIALIAS) ed_set_smoothing(text, 1);
  const uint32_t id = tb_add_object(&rec.head);
  if (!id) {
    // No object took the text over, so it must be destroyed here or it would leak.
    ed_destroy(text);
    return;
  }
  t.id = id;
  t.active = text;
  t.keys = 0;
  ed_activate(text, e->dc, 1);
  tb_text_hook(text);
  tb_end_undo_step(1);
  // Makes the first key record an undo point of its own instead of joining the step that created
  // the object.
  t.undo_mark = -1;
}

int press_without_text(ToolEvent* e) {
  // With nothing selected any more, the handle pass of text_under has nothing to find, and a text
  // is entered by its shape alone.
  tb_deselect_all();
  int32_t code = 0;
  const uint32_t id = text_under(e->raw_x, e->raw_y, e->dc, &code);
  DisplayObject* o = id ? tb_find_text_object(id) : nullptr;
  if (o)
    enter_text(o, e, false);
  else
    new_text_at(e);
  if (e->window) win::SetFocus(e->window);
  return 1;
}

int hand_to_pointer(ToolEvent* e, int kind) {
  tb_tool_state().drag_state = 2;
  // The copy carries the pointer's tool index, while the caller's event keeps its own.
  ToolEvent p = *e;
  p.tool = TB_POINTER;
  return tb_pointer_tool(&p, kind);
}

int press(ToolEvent* e, int double_click) {
  if (!t.active) return press_without_text(e);
  int32_t code = 0;
  const uint32_t id = text_under(e->raw_x, e->raw_y, e->dc, &code);
  // Also true for id 0, a press on empty ground. The text being edited is finished first; if that
  // fails, the press is swallowed and no other text is entered or made.
  if (id != t.id) {
    if (tb_finish_text_edit(e->dc, 0) == TB_FINISH_FAILED) return 1;
    return press_without_text(e);
  }
  DisplayObject* o = edited_object();
  if (!o) return 1;
  // The hit code decides: -1 is the text itself, where the press sets the caret or, with Shift, is
  // passed on as an extension. Codes without a case here are left to the pointer tool.
  switch (code) {
    case -1:
      tb_post_palette_update();
      ed_mouse_down(t.active, e->dc, e->raw_x, e->raw_y, e->shift ? 1 : 0, double_click);
      tb_tool_state().drag_state = kSelectingText;
      return 1;
    case 11:
    case 12:
    case 16:
    case 17:
      // The ruler's markers: the ruler is not drawn yet, so nothing to drag.
      return 1;
    case 13: {
      // Code 13 means something only for a scrolling text; for another the press is taken without
      // effect.
      if (!ed_has_scroll_state(t.active)) return 1;
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      a.x = e->raw_x;
      a.y = e->raw_y;
      a.dc = e->dc;
      dobj_send(o, DM_ACTIVATE, &a);
      return 1;
    }
    default:
      // Hidden first, so that no caret is left standing where the box was when the pointer tool
      // drags it.
      ed_show_caret(t.active, 0);
      return hand_to_pointer(e, TK_PRESS);
  }
}

// More keys or characters wait for the focus window (a key's release
// does not count: one follows every key).
bool input_waiting() {
  // Peeks without removing, so a message found here still reaches its window in turn.
  win::MSG m{};
  const win::HWND focus = win::GetFocus();
  for (const win::UINT kind : {win::WM_KEYDOWN, win::WM_CHAR})
    if (win::PeekMessageA(&m, focus, kind, kind, win::PM_NOREMOVE)) return true;
  return false;
}

// The Windows virtual key codes of Shift, Ctrl, Alt, Caps Lock and Num Lock. Pressed alone they
// must not set an undo point or cause a repaint.
bool lone_modifier(int32_t key) {
  switch (key & 0x1FFFF) {
    case TB_KEY_NONCHAR | 16:
    case TB_KEY_NONCHAR | 17:
    case TB_KEY_NONCHAR | 18:
    case TB_KEY_NONCHAR | 20:
    case TB_KEY_NONCHAR | 144:
      return true;
    default:
      return false;
  }
}

// A mere caret has equal ends and does not count.
bool has_selection(TextHandle text) {
  int s = 0, e = 0;
  ed_get_selection(text, &s, &e);
  return e > s;
}

void repaint_now() {
  // Cleared before the update, so that a paint asking tb_text_repaint_deferred meanwhile is not
  // told to hold off.
  t.deferred = false;
  scr_update();
  t.keys = 0;
}

// Applies one key or character to the text, then lays it out again and paints or puts off the
// painting. The answer is 0 when there is no text to type into or the key is a lone modifier.
int type(ToolEvent* e, int kind) {
  if (!t.active) return 0;
  if (kind == TK_KEY && lone_modifier(e->key)) return 0;
  DisplayObject* o = edited_object();
  if (!o) return 0;
  // Saved before the text changes. A selection forces a new undo step, as the input may replace
  // it; otherwise a run of typing shares one.
  tb_text_undo_point(has_selection(t.active) ? 1 : 0);
  const int32_t bare = e->key & 0x1FFFF;
  int changed = 0;
  bool erasing = false;
  if (kind == TK_KEY) {
    // Backspace comes again as its character, which does the deleting.
    if (bare != (TB_KEY_NONCHAR | 8)) changed = ed_key(t.active, e->dc, e->key);
    erasing = bare == ED_KEY_DELETE;
  } else if (bare == 8) {
    changed = ed_key(t.active, e->dc, ED_KEY_BACKSPACE);
    erasing = true;
  } else {
    changed = ed_type_char(t.active, e->dc, e->key & 0xFF);
  }
  // An input that changed nothing can stop here, unless earlier inputs still wait for their
  // repaint; then it goes on so that they get drawn.
  if (!changed && t.keys < 1) return 1;
  if (changed) txo_relayout(o, e->dc);
  // While more input waits, seven inputs in a row are put off and the eighth is drawn, as ++t.keys
  // then gives 8 > 7. Erasing is drawn at once, and so is the last input of a burst.
  if (input_waiting()) {
    if (erasing || ++t.keys > kKeysPerRepaint)
      repaint_now();
    else
      t.deferred = true;
  } else {
    repaint_now();
  }
  return 1;
}

// Takes a composed string as one input. The undo rule is that of type, but the repaint is not put
// off.
int composition(ToolEvent* e) {
  if (!t.active || !e->text) return tb_default_tool(e, TK_COMPOSITION);
  DisplayObject* o = edited_object();
  if (!o) return 0;
  tb_text_undo_point(has_selection(t.active) ? 1 : 0);
  if (ed_type_text(t.active, e->dc, e->text)) {
    txo_relayout(o, e->dc);
    repaint_now();
  }
  return 1;
}

int move(ToolEvent* e) {
  TbToolState& g = tb_tool_state();
  if (g.drag_state == kSelectingText && t.active) {
    // A snapped point could pick the wrong character, so the raw one is used.
    ed_mouse_drag(t.active, e->dc, e->raw_x, e->raw_y);
    return 1;
  }
  int16_t cursor = kIBeamCursor;
  if (DisplayObject* o = t.active ? edited_object() : nullptr) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.x = e->raw_x;
    a.y = e->raw_y;
    a.dc = e->dc;
    // Over handles 4, 6 and 8 the cursor is the arrow; elsewhere, or with no text being edited, it
    // stays the I-beam.
    const int32_t code = dobj_send(o, DM_HIT_HANDLES, &a);
    if (code == 4 || code == 6 || code == 8) cursor = TB_ARROW_CURSOR;
  }
  tb_set_cursor_id(cursor);
  return 0;
}

int release(ToolEvent* e) {
  TbToolState& g = tb_tool_state();
  if (g.drag_state != 0) {
    g.drag_state = 0;
    return 1;
  }
  if (!t.active) return tb_default_tool(e, TK_RELEASE);
  ToolEvent p = *e;
  p.tool = TB_POINTER;
  const int answer = tb_pointer_tool(&p, TK_RELEASE);
  // t.active is tested again because the pointer tool ran in between; a text still being edited is
  // made active once more.
  if (t.active) ed_activate(t.active, e->dc, 1);
  return answer;
}

win::HDC presentation_dc(bool* own) {
  *own = true;
  return scr_get_dc(scr_window());
}

}  // namespace

int tb_text_tool(ToolEvent* e, int kind) {
  TbWindowState& w = tb_window_state();
  // Only typing waits for its repaint.
  if (kind != TK_CHAR && kind != TK_KEY) t.deferred = false;
  switch (kind) {
    case TK_PAINT:
      if (e->dc)
        tb_draw_tool_symbol(e->dc, tb_tool_table()[e->tool].button,
                            w.locked ? kLockedTextSymbol : kTextSymbol);
      return tb_default_tool(e, kind);
    case TK_SELECT:
      if (w.locked) return 1;
      tb_deselect_all();
      tb_set_cursor_id(kIBeamCursor);
      return 0;
    case TK_DESELECT: {
      bool own = false;
      win::HDC dc = presentation_dc(&own);
      // When an expression fails the text stays in editing, and the 1 returned below reports that.
      // The device context is released in either case.
      const int answer = tb_finish_text_edit(dc, 0);
      if (dc) scr_release_dc(scr_window(), dc);
      tb_post_palette_update();
      return answer == TB_FINISH_FAILED ? 1 : 0;
    }
    case TK_PRESS:
    case TK_DOUBLE_PRESS:
      return press(e, kind == TK_DOUBLE_PRESS ? 1 : 0);
    case TK_MOVE:
      return move(e);
    case TK_RELEASE:
      return release(e);
    case TK_CHAR:
    case TK_KEY:
      return type(e, kind);
    case TK_ACTIVATE:
      if (t.active) ed_activate(t.active, e->dc, e->key ? 1 : 0);
      return 0;
    case TK_NOTICE:
      return t.active ? 1 : 0;
    case TK_CLOSE:
      // Only a finish that went through drops the selection and answers 0.
      if (tb_finish_text_edit(e->dc, 1) == TB_FINISH_DONE) {
        tb_deselect_all();
        return 0;
      }
      return 1;
    case TK_COMPOSITION:
      return composition(e);
    default:
      return tb_default_tool(e, kind);
  }
}

TextHandle tb_active_text() {
  return t.active;
}

uint32_t tb_active_text_id() {
  return t.active ? t.id : 0;
}

// A paint from elsewhere settles what type had put off, so the count starts afresh.
void tb_text_drawn() {
  t.keys = 0;
  t.deferred = false;
}

int tb_text_repaint_deferred() {
  return t.deferred ? 1 : 0;
}

// Lets go of the text without finishing it: expressions are not expanded and an empty object is
// not erased.
void tb_text_reset() {
  forget_active();
  t.undo_mark = -1;
  tb_tool_state().last_hit = 0;
}

// Ends the edit in a fixed order: an empty text is erased, expressions are expanded, the text is
// deactivated, and a box never sized is pulled in. After an expression error TB_FINISH_FAILED
// leaves the text in editing; when the object is gone the state has already been dropped.
int tb_finish_text_edit(win::HDC dc, int mode) {
  if (!t.active) return TB_FINISH_DONE;
  DisplayObject* o = edited_object();
  if (!o) {
    // The object went (find and change dropped it): what the text tool
    // kept of it is let go, or every later finish would refuse.
    forget_active();
    return TB_FINISH_FAILED;
  }
  // Kept in a local because forget_active clears t.active while the text is still worked on below.
  const TextHandle text = t.active;
  ed_show_caret(text, 0);
  if (ed_text_length(text) == 0) {
    ed_activate(text, dc, 0);
    // Must come before the erase, as it takes the callbacks off the text and needs the handle for
    // that.
    forget_active();
    dobj_erase(o);
    img_mark_changed();
    // The records made while typing name this object by an id that no longer finds it.
    tb_forget_undo();
    return TB_FINISH_DONE;
  }
  int16_t answer = TB_FINISH_DONE;
  int error = 0;
  {
    // The inner block ends the embedding helper's life before the text is activated or measured
    // again.
    ExTextEmbed embed(text);
    error = embed_expand_text(&embed, edited_icon());
    embed.commit();
  }
  // The expression checker asks no question, so nothing asks to stay.
  const bool stay = false;
  // On an error the source is brought back and the text made active again, so that the expression
  // can be corrected.
  if (error) {
    send_embedded(o, 1, dc);
    ed_activate(text, dc, 1);
    return TB_FINISH_FAILED;
  }
  if (mode == 1 && stay) {
    dobj_send(o, DM_INVALIDATE, nullptr);
    ed_activate(text, dc, 1);
    answer = TB_FINISH_STAY;
  } else {
    ed_activate(text, dc, 0);
    forget_active();
    send_embedded(o, 0, dc);
    dobj_send(o, DM_INVALIDATE, nullptr);
    // A box never sized still reaches to near the window's edge: it is
    // pulled in to its longest line.
    const win::RECT box = obj_rect_get(o->bounds);
    ParagraphMetrics para{};
    int alignment = 0;
    if (auto* r = static_cast<TextObject*>(win::GlobalLock(text))) {
      ed_lock_tables(r);
      // The alignment of the paragraph at position 0 stands for the whole text.
      edc_para_metrics_at(r, 0, &para);
      ed_unlock_tables(r);
      win::GlobalUnlock(text);
      alignment = para.alignment;
    }
    // Only a left-aligned text can lose room on its right without its lines shifting. The exact
    // right edge is the one tb_new_text_frame gave, which shows that the box was not sized since.
    if (alignment == EDC_ALIGN_LEFT && !ed_has_scroll_state(text) &&
        box.right == window_right() - TB_TEXT_RIGHT_INSET) {
      bool embedded = false;
      // Ranges count from 1; one expression is enough to settle the question.
      for (int i = 1, n = ed_range_count(text); i <= n && !embedded; ++i) {
        RangeEntry r{};
        if (ed_get_range(text, i, &r) && r.kind == ED_RANGE_EXPRESSION) embedded = true;
      }
      // The box only shrinks. With the content ending at 200 and the box at 240, a plain text is
      // pulled in to 220, while one with expressions would need 250 and keeps its 240.
      const int32_t right = ed_content_right(text) + (embedded ? kShrinkRoomEmbedded : kShrinkRoom);
      if (right < box.right) {
        // Invalidated at the old size as well as the new, so that the strip given up is repainted.
        dobj_send(o, DM_INVALIDATE, nullptr);
        DisplayMessageArgs a;
        dobj_clear_args(&a);
        a.rect = box;
        a.rect.right = right;
        a.dc = dc;
        dobj_send(o, DM_SET_BOUNDS, &a);
        dobj_send(o, DM_INVALIDATE, nullptr);
      }
    }
    ed_set_selection(text, dc, 0, ed_text_length(text));
    tb_notify_styles(0);
  }
  img_mark_changed();
  tb_forget_undo();
  return answer;
}

// Answers 1 when the caller may go on and 0 when the text could not be finished. A commit_text
// hook replaces the whole of this, and with no text in editing there is nothing to do.
int tb_commit_text_edit() {
  if (tb_editor_hooks().commit_text) return tb_editor_hooks().commit_text();
  if (!t.active || !tb_editor_current()) return 1;
  bool own = false;
  win::HDC dc = presentation_dc(&own);
  const int answer = tb_finish_text_edit(dc, 0);
  if (dc) scr_release_dc(scr_window(), dc);
  return answer == TB_FINISH_FAILED ? 0 : 1;
}

// With keep_point the point refers to the text as shown, with its values, so the text is entered
// point first. This applies only when no text is being edited yet; otherwise press finishes or
// continues the present one.
TextHandle tb_text_edit_at(int32_t x, int32_t y, int keep_point) {
  tb_select_tool(TB_TEXT_TOOL);
  ToolEvent e{};
  e.tool = TB_TEXT_TOOL;
  e.x = e.raw_x = x;
  e.y = e.raw_y = y;
  e.window = scr_window();
  bool own = false;
  e.dc = presentation_dc(&own);
  if (keep_point && !t.active) {
    tb_deselect_all();
    int32_t code = 0;
    const uint32_t id = text_under(x, y, e.dc, &code);
    if (DisplayObject* o = id ? tb_find_text_object(id) : nullptr)
      enter_text(o, &e, true);
    else
      press(&e, 0);
  } else {
    press(&e, 0);
  }
  if (e.dc) scr_release_dc(scr_window(), e.dc);
  // No button is held after this call, and a state left over from the simulated press would make
  // the next move extend the selection.
  tb_tool_state().drag_state = 0;
  return t.active;
}

void tb_text_paste_or_clear(int32_t command) {
  DisplayObject* o = t.active ? edited_object() : nullptr;
  if (!o) return;
  // Closes what was recorded before, so that the paste or clear becomes a step of its own.
  tb_end_undo_step(0);
  tb_save_text_undo(o);
  if (command == TB_TEXT_PASTE)
    ed_paste(t.active);
  else if (command == TB_TEXT_CLEAR)
    ed_delete_selection(t.active);
  txo_relayout(o, win::HDC{});
  scr_mark_pending();
  tb_end_undo_step(1);
  // Typing that follows without a selection finds the mark equal to the log and joins this step.
  t.undo_mark = tb_undo_log()->steps;
}

int tb_text_is_empty() {
  return t.active && ed_text_length(t.active) == 0 ? 1 : 0;
}

int tb_editing_empty_text(uint32_t id) {
  return t.active && id && id == t.id && ed_text_length(t.active) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Text undo.

void tb_save_text_undo(DisplayObject* o) {
  const TextHandle text = txo_text(o);
  if (!text) return;
  uint32_t size = 0;
  // Packs the whole text into a memory block. The undo record holds only that block's handle,
  // stored as bytes and read back the same way by tb_free_text_undo and tb_restore_text_undo.
  win::HGLOBAL packed = ed_pack_range(text, 0, ED_MAX_TEXT + 1, 0, &size);
  if (!packed) return;
  TbTextUndo rec{};
  rec.id = o->id;
  std::memcpy(rec.packed, &packed, sizeof packed);
  int start = 0, end = 0;
  ed_get_selection(text, &start, &end);
  rec.sel_start = static_cast<int16_t>(start);
  rec.sel_end = static_cast<int16_t>(end);
  // Once recorded, the block lives with the record until tb_free_text_undo; if recording fails it
  // has to be freed here.
  if (!tb_record_undo(TB_UNDO_TEXT, &rec, sizeof rec)) mem_free(packed);
}

void tb_free_text_undo(const void* record, uint16_t length) {
  if (!record || length < sizeof(TbTextUndo)) return;
  TbTextUndo rec;
  std::memcpy(&rec, record, sizeof rec);
  win::HGLOBAL packed{};
  std::memcpy(&packed, rec.packed, sizeof packed);
  if (packed) mem_free(packed);
}

// The first key of a run saves the text and sets the mark; the next finds the log's count
// unchanged and returns at once. Any other step recorded in between makes them differ, and a new
// point is saved.
void tb_text_undo_point(int force) {
  const int64_t generation = tb_undo_log()->steps;
  if (!force && t.undo_mark == generation) return;
  if (t.active) {
    if (DisplayObject* o = edited_object()) tb_save_text_undo(o);
  } else if (DisplayList* list = tb_edit_list(); list && list->memory && dml_lock(list)) {
    // With no text in editing, every selected live text is saved, and they share one step because
    // it is closed once, after the loop.
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
      if ((o->flags & TB_SELECTED_LIVE) == TB_SELECTED_LIVE && is_text_object(o)) tb_save_text_undo(o);
    dml_unlock(list);
  }
  tb_end_undo_step(1);
  // Read again after closing the step, which may have moved the count on.
  t.undo_mark = tb_undo_log()->steps;
}

int32_t tb_restore_text_undo(DisplayObject* o, DisplayMessageArgs* a) {
  // value2 carries the record's size here; a short record is ignored.
  if (!a || !a->pointer || a->value2 < static_cast<int32_t>(sizeof(TbTextUndo))) return 0;
  TbTextUndo rec;
  std::memcpy(&rec, a->pointer, sizeof rec);
  win::HGLOBAL packed{};
  std::memcpy(&packed, rec.packed, sizeof packed);
  const TextHandle old = txo_text(o);
  if (!packed || !old) return 0;
  const bool was_active = t.active && old == t.active;
  // The text as it is now becomes the redo step.
  tb_save_text_undo(o);
  // Built before the old text is touched, so that a failure leaves the object with the text it
  // has. The packed block is not freed here.
  const TextHandle fresh = ed_unpack(packed, ed_file_number(old), scr_window());
  if (!fresh) return 0;
  win::HDC dc = a->dc;
  if (was_active) {
    ed_activate(old, dc, 0);
    ed_set_style_change_callback(old, nullptr, nullptr);
    ed_set_selection_styles_callback(old, nullptr, nullptr);
  }
  dobj_send(o, DM_INVALIDATE, nullptr);
  // The object and t.active are both moved to the new text before the old one is destroyed, so
  // neither is left with a dead handle.
  txo_set_text(o, fresh);
  if (was_active) {
    t.active = fresh;
    tb_text_hook(fresh);
  }
  ed_destroy(old);
  ed_invalidate_layout(fresh);
  txo_relayout(o, dc);
  // The selection went with the old text; the record's puts it back as it stood when the step was
  // saved.
  ed_set_selection(fresh, dc, rec.sel_start, rec.sel_end);
  if (was_active) ed_activate(fresh, dc, 1);
  dobj_send(o, DM_INVALIDATE, nullptr);
  tb_notify_styles(0);
  return 0;
}

// ---------------------------------------------------------------------------
// What the menus and the window ask.

void tb_text_hook(TextHandle text) {
  // Callbacks belong to a single text handle, so each text that comes into editing, including one
  // rebuilt by undo, has to be hooked anew.
  if (!text) return;
  ed_set_style_change_callback(text, on_text_attributes, nullptr);
  ed_set_selection_styles_callback(text, on_text_styles, nullptr);
}

int tb_text_object_editing() {
  return t.active ? 1 : 0;
}

int tb_text_object_has_selection() {
  return t.active && has_selection(t.active) ? 1 : 0;
}

// Loss of focus only deactivates the text; it remains the one being edited.
void tb_set_focus_text(int focused) {
  if (t.active) ed_activate(t.active, win::HDC{}, focused ? 1 : 0);
}

void tb_select_all_text() {
  if (!t.active) return;
  bool own = false;
  win::HDC dc = presentation_dc(&own);
  ed_set_selection(t.active, dc, 0, ed_text_length(t.active));
  if (dc) scr_release_dc(scr_window(), dc);
  tb_notify_styles(0);
}
