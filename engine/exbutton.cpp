// Buttons of responses and Continue buttons as engine display objects.
#include "engine/exbutton.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/btnclp.h"
#include "display/btndraw.h"
#include "display/screen_w.h"
#include "engine/exclick.h"
#include "engine/exdata.h"
#include "engine/exeval.h"
#include "engine/exinter.h"
#include "engine/exkernel.h"
#include "engine/exmark.h"
#include "engine/exobj.h"
#include "engine/exresp.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "engine/pending.h"
#include "expr/sysvar.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/title.h"
#include "text/match.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

// The kind number under which ex_show_button registers ex_button_message; response outlines use
// kOutlineKind instead.
constexpr uint32_t kButtonKind = 3;
// Kept on the icon that shows the Continue button: four 16-bit values, left, top, right, bottom. A
// block of at least 4 but fewer than 8 bytes gives a place without a size.
constexpr int16_t kContinueRectTag = 6;
// This tag and the next belong to icon 1 of the file, so the Continue label and its mapped byte
// are shared by the whole file.
constexpr int16_t kContinueLabelTag = 22;
constexpr int16_t kContinueMappedTag = 23;
constexpr uint32_t kWaitKeyOption = 0x2000640;

#pragma pack(push, 2)
// The head must stay the first member, since as_button turns a DisplayObject pointer straight into
// a ButtonObject pointer. ex_show_button sets head.length to the size of the whole record.
struct ButtonObject {
  DisplayObject head;
  ButtonId id;
  uint16_t flags;
  ObjRect label_rect;
  char label[EX_LABEL_MAX + 2];
  // The low two bits hold the look: 0 up, 1 pointer over, 2 pressed, 3 disabled. Adding 4 selects
  // the checked set, so 6 is pressed and checked, and 7 is disabled and checked.
  int16_t state;
  // The cursor of a response button, from ANS_CURSOR. 0 means the button claims no cursor, as with
  // a Continue button.
  int16_t cursor;
  // Above zero while a mouse or activate message is being handled; ex_button_message refuses
  // another such message until it is back at zero.
  int16_t nesting;
};
#pragma pack(pop)

// The icon (not the object id) of the response button that is the default, 0 when there is none.
// The first marked button takes it and keeps it until its erase or a reset; Continue buttons do
// not enter it.
uint32_t g_default = 0;
// The button a press began on (its object id), for the release.
uint32_t g_pressed = 0;

ButtonObject* as_button(DisplayObject* o) {
  return reinterpret_cast<ButtonObject*>(o);
}

EngineObjectTail* tail(ButtonObject* b) {
  return ex_object_tail(&b->head);
}

// An outline can stand under the same icon and object number 1 as a button, so the message
// handler, not the number, decides whether the cast to ButtonObject holds.
bool is_button(DisplayObject* o) {
  EngineObjectTail* t = o ? ex_object_tail(o) : nullptr;
  return t && t->owner.kind_message == ex_button_message;
}

// The object of (icon, object) when it is a button; the list stays locked
// until ex_unlock_objects.
ButtonObject* find(uint32_t icon, int object) {
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return nullptr;
  if (!is_button(o)) {
    // The caller gets null and will not unlock, so the lock taken by the lookup is given back
    // here.
    ex_unlock_objects();
    return nullptr;
  }
  return as_button(o);
}

// The rectangle in which the button is drawn and hit. A border takes 4 pixels on every side:
// bounds of 100 by 40 leave 92 by 32.
win::RECT inner_rect(const ButtonObject* b) {
  win::RECT r = obj_rect_get(b->head.bounds);
  if (b->flags & BTNF_BORDER) win::InflateRect(&r, -4, -4);
  return r;
}

// True for states 3 and 7, the disabled looks of the unchecked and the checked set.
bool disabled_look(int state) {
  return (state & 3) == 3;
}
// Goes by the look and not by BTNF_ENABLED, so a button whose disabling is still pending goes on
// answering the mouse.
bool enabled(const ButtonObject* b) {
  return !disabled_look(b->state) && !(b->flags & BTNF_HIDDEN);
}
int checked_base(const ButtonObject* b) {
  return (b->flags & BTNF_CHECKED) ? 4 : 0;
}

void play_sound(const ButtonObject* b, int state) {
  ButtonRecord* r = btn_lock_record(b->id);
  if (!r) return;
  btn_play_state_sound(r, btn_id_file(b->id), state);
  btn_unlock_record(b->id, r, false);
}

// A transparent button does not cover its area, so the area is invalidated instead of the button
// being drawn over its own old picture.
void redraw(ButtonObject* b) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(&b->head, (b->flags & BTNF_TRANSPARENT) ? DM_INVALIDATE : DM_REDRAW, &a);
}

void invalidate(ButtonObject* b) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(&b->head, DM_INVALIDATE, &a);
}

// The test is made with the current state and inside the border, so a point on the 4-pixel border
// does not count.
bool over(const ButtonObject* b, int32_t x, int32_t y) {
  const win::RECT r = inner_rect(b);
  return btn_hit_test(b->id, b->state, &r, win::POINT{x, y}) != 0;
}

// After a release the button is up (the pointer leaving is told apart by
// the hover test).
int released_state(const ButtonObject* b) {
  return checked_base(b);
}

// Copies what the mouse handling needs from the button's record, so that the record need not be
// locked for each pointer move. States 1 and 5 are the pointer-over looks, unchecked and checked.
// Flags are only added here, and b->id must be set first.
void read_record_flags(ButtonObject* b) {
  ButtonRecord* r = btn_lock_record(b->id);
  if (!r) return;
  if (r->flags & BTN_TOGGLE) b->flags |= BTNF_TOGGLE;
  if (r->states[1].flags & (BTN_IMAGE_OWN | BTN_IMAGE_SAME)) b->flags |= BTNF_OVER_PLAIN;
  if (r->states[5].flags & (BTN_IMAGE_OWN | BTN_IMAGE_SAME)) b->flags |= BTNF_OVER_CHECKED;
  if (r->flags & BTN_TRANSPARENT) b->flags |= BTNF_TRANSPARENT;
  btn_unlock_record(b->id, r, false);
}

// Takes the label from the icon's title: escapes are stripped, the text is cut to size - 1 bytes,
// and ex_cut_label then drops half of a two-byte character left at the end.
void response_label(uint32_t icon, char* out, int size) {
  char title[EX_LABEL_MAX + 2] = {};
  nd_get_title(icon, title, sizeof title);
  mt_strip_escapes(title);
  const size_t n = std::min(std::strlen(title), static_cast<size_t>(size - 1));
  std::memcpy(out, title, n);
  out[n] = 0;
  ex_cut_label(out, size);
}

ButtonId continue_id(uint32_t icon) {
  ButtonId id = 0;
  btn_file_default_button(nd_id_file(icon), &id);
  return id;
}

// The place of the Continue button ex_button_rect handled last; an icon without a stored place
// starts from it.
win::RECT g_last_continue{};
bool g_have_last_continue = false;

// The button's natural size at a place; 80 by 24 when the library knows
// no size for it (a button that cannot be hit would hold the flow).
win::RECT natural_at(ButtonId id, const char* label, int32_t x, int32_t y) {
  const win::RECT at{x, y, x, y};
  win::RECT r{};
  btn_natural_rect(id, label, &at, &r);
  if (r.right <= r.left || r.bottom <= r.top) r = {x, y, x + 80, y + 24};
  return r;
}

int collect_response_button_rects(DisplayObject* o, EngineObjectTail* t, void* data) {
  if (t->owner.kind_message == ex_button_message && (as_button(o)->flags & BTNF_RESPONSE) &&
      !(as_button(o)->flags & BTNF_HIDDEN))
    static_cast<std::vector<win::RECT>*>(data)->push_back(obj_rect_get(o->bounds));
  return 1;
}

// Begins at the last Continue place if that still lies wholly in the window, otherwise at (4, 24)
// in its natural size. With a response button at exactly (100, 100, 180, 124) and the last
// Continue there too, the result is (108, 108, 188, 132).
win::RECT default_continue_rect(ButtonId id, const char* label) {
  win::RECT client{0, 0, 640, 480};
  if (scr_window()) win::GetClientRect(scr_window(), &client);
  win::RECT r = g_last_continue;
  const auto fits = [&](const win::RECT& x) {
    return x.left >= client.left && x.top >= client.top && x.right <= client.right &&
           x.bottom <= client.bottom;
  };
  if (!g_have_last_continue || !fits(r)) r = natural_at(id, label, client.left + 4, client.top + 24);
  // Never exactly over a response button on screen: stepped by (8, 8),
  // and back at (8, 8) when that leaves the window.
  std::vector<win::RECT> buttons;
  uint32_t icon = 0;
  int object = 0;
  ex_for_each_object(collect_response_button_rects, &buttons, &icon, &object);
  // Only an exactly equal rectangle counts as covering; a partial overlap is accepted.
  const auto covers = [&](const win::RECT& x) {
    return std::any_of(buttons.begin(), buttons.end(),
                       [&](const win::RECT& b) { return win::EqualRect(&b, &x); });
  };
  // The steps can come round to places already tried, so the count bounds the search.
  for (int guard = 0; guard < 1000 && covers(r); ++guard) {
    win::OffsetRect(&r, 8, 8);
    if (!fits(r)) win::OffsetRect(&r, 8 - r.left, 8 - r.top);
  }
  return r;
}

// Object 4 is the Continue button: it ends the pause when the kernel is paused after this very
// icon, and otherwise reports the icon's wait as done. Any other number stands for a response,
// which is chosen.
void click_action(uint32_t icon, int object) {
  if (object == 4) {
    if (ex_current_icon() == icon && ex_kernel_state() == EXK_PAUSED_AFTER)
      ex_end_pause(1);
    else
      ex_wait_done(icon);
    return;
  }
  ex_choose_response(icon);
}

// Gets the icon and object number as plain values and no pointer to the button, because the button
// may be gone by the time the callback runs.
void run_click(intptr_t icon, intptr_t object) {
  click_action(static_cast<uint32_t>(icon), static_cast<int>(object));
}

// Names a button without pointing at it, so that it can be looked up again once the walk over the
// objects is over.
struct Owner {
  uint32_t icon;
  int16_t number;
};

int collect_buttons(DisplayObject*, EngineObjectTail* t, void* data) {
  if (t->owner.kind_message == ex_button_message)
    static_cast<std::vector<Owner>*>(data)->push_back({t->owner.icon, t->owner.number});
  return 1;
}

// Works out state and visibility from the flags and sends a message only if one of them changed.
// State 3 with the checked flag becomes 7 first, then 4 if the button is active and enabled. A
// perpetual response counts as enabled even without BTNF_ENABLED.
void update_look(ButtonObject* b) {
  const uint32_t icon = tail(b)->owner.icon;
  int s = (b->state & 3) | checked_base(b);
  bool hidden = false;
  const bool perpetual = (b->flags & BTNF_RESPONSE) && nd_get_attr(icon, RO_PERPETUAL);
  if ((b->flags & BTNF_ACTIVE) && ((b->flags & BTNF_ENABLED) || perpetual)) {
    // Takes 3 to 0 and 7 to 4; the over and pressed looks are kept, so an update in the middle of
    // a press does not release the button.
    if (disabled_look(s)) s -= 3;
  } else {
    s = (s & 4) | 3;
    // A button already hidden stays hidden here even if it may be shown inactive; the active
    // branch above is what brings it back.
    hidden = (b->flags & BTNF_HIDDEN) || !(b->flags & BTNF_SHOWN_INACTIVE);
  }
  const bool was_hidden = (b->flags & BTNF_HIDDEN) != 0;
  if (s == b->state && hidden == was_hidden) return;
  b->state = static_cast<int16_t>(s);
  if (hidden) {
    b->flags |= BTNF_HIDDEN;
    // A hidden button ignores DM_REDRAW, so the area it leaves has to be invalidated to be painted
    // again.
    invalidate(b);
    return;
  }
  b->flags &= static_cast<uint16_t>(~BTNF_HIDDEN);
  ex_clear_transition();
  redraw(b);
}

}  // namespace

// Cuts the text in place to at most size - 1 bytes without splitting a two-byte character. With
// size 5 and three single bytes followed by a two-byte character, the pair would need 5 bytes
// where 4 fit, so three bytes remain.
void ex_cut_label(char* text, int size) {
  if (!text || size <= 0) return;
  int k = 0;
  while (text[k] && k < size - 1) {
    const auto c = static_cast<uint8_t>(text[k]);
    if (win::IsDBCSLeadByte(c)) {
      // A lead byte right before the terminator is dropped too; stepping over it as a pair would
      // run past the end of the text.
      if (k + 2 > size - 1 || !text[k + 1]) break;
      k += 2;
    } else {
      ++k;
    }
  }
  text[k] = 0;
}

// Fills out with the file's label and returns its length after cutting, so 0 when there is none.
// mapped becomes 1 just when the stored byte is 2; a missing byte reads as 0.
int ex_continue_label(int file, char* out, int size, int* mapped) {
  if (!out || size <= 0) return 0;
  const IconId root = nd_make_id(file, 1);
  const uint16_t n =
      nd_get_block(root, kContinueLabelTag, out, static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size));
  // The terminator stays inside the buffer whatever length comes back: a block that fills the
  // buffer loses its last byte to it.
  out[n < size ? n : size - 1] = 0;
  ex_cut_label(out, size);
  if (mapped) {
    uint8_t flag = 0;
    nd_get_block(root, kContinueMappedTag, &flag, 1);
    *mapped = flag == 2 ? 1 : 0;
  }
  return static_cast<int>(std::strlen(out));
}

// Null text stores an empty label. The label is written with its terminator, and an error there
// returns at once and leaves the mapped byte as it was.
int ex_set_continue_label(int file, const char* text, int mapped) {
  char label[EX_LABEL_MAX + 1] = {};
  // The array is one byte longer than the count and starts zeroed, so the text is terminated even
  // at full length.
  std::strncpy(label, text ? text : "", EX_LABEL_MAX);
  ex_cut_label(label, sizeof label);
  const IconId root = nd_make_id(file, 1);
  if (const int e =
          nd_put_block(root, kContinueLabelTag, label, static_cast<uint16_t>(std::strlen(label) + 1)))
    return e;
  const uint8_t flag = mapped ? 2 : 0;
  return nd_put_block(root, kContinueMappedTag, &flag, 1);
}

// Not a plain lookup: a response without an area is first given one, and a Continue button without
// a stored place has its computed place written to the icon. It returns 0 only if a response
// yields no area; out may be null.
int ex_button_rect(uint32_t icon, int object, win::RECT* out) {
  win::RECT r{};
  if (object == 1) {
    NdRect area{};
    if (!nd_get_response_rect(icon, &area)) ex_default_response_area(icon, 1);
    if (!ex_response_area(icon, &r)) return 0;
  } else {
    int16_t block[4] = {};
    const uint16_t n = nd_get_block(icon, kContinueRectTag, block, sizeof block);
    char label[EX_LABEL_MAX + 2];
    ex_continue_label(nd_id_file(icon), label, sizeof label, nullptr);
    const ButtonId id = continue_id(icon);
    if (n == sizeof block) {
      r = {block[0], block[1], block[2], block[3]};
    } else if (n >= 4) {
      // An older block holds only the place: the natural size goes there.
      r = natural_at(id, label, block[0], block[1]);
    } else {
      r = default_continue_rect(id, label);
      const int16_t put[4] = {static_cast<int16_t>(r.left), static_cast<int16_t>(r.top),
                              static_cast<int16_t>(r.right), static_cast<int16_t>(r.bottom)};
      // Storing the place keeps the button there on the next showing, even after g_last_continue
      // has moved on.
      nd_put_block(icon, kContinueRectTag, put, sizeof put);
    }
    g_last_continue = r;
    g_have_last_continue = true;
  }
  if (out) *out = r;
  return 1;
}

// Builds the button from the icon's attributes and adds it to the display; nothing happens if the
// object exists already. The order counts: the state needs the checked flag, and read_record_flags
// needs the id.
void ex_show_button(uint32_t icon, int object) {
  if (ex_object_exists(icon, object)) return;
  if (ex_object_kind_handler(kButtonKind) != ex_button_message)
    ex_set_object_kind_handler(kButtonKind, ex_button_message);
  ButtonObject b{};
  b.head.length = sizeof(ButtonObject);
  b.flags = BTNF_ENABLED;
  const uint32_t word = ex_icon_word(icon);
  // A Continue button is always active; a response depends on the active bit of its icon word.
  const bool active = object == 4 || (word & RW_ACTIVE);
  if (active) b.flags |= BTNF_ACTIVE;
  if (word & RW_CHECKED) b.flags |= BTNF_CHECKED;
  if (object == 1) {
    b.flags |= BTNF_RESPONSE;
    if (nd_get_attr(icon, RO_SHOWN_INACTIVE)) b.flags |= BTNF_SHOWN_INACTIVE;
    response_label(icon, b.label, sizeof b.label);
    b.id = btn_make_id(nd_id_file(icon), static_cast<int>(nd_get_attr(icon, ANS_BUTTON)));
    // The first response marked as default wins; a later one gets neither the flag nor g_default
    // while that one holds it.
    if (nd_get_attr(icon, RO_MAKE_DEFAULT) && !g_default) {
      b.flags |= BTNF_DEFAULT;
      g_default = icon;
    }
  } else {
    ex_continue_label(nd_id_file(icon), b.label, sizeof b.label, nullptr);
    b.id = continue_id(icon);
    // A Continue button looks like the default except on a wait icon without the key option. This
    // sets the flag alone, so ex_default_button does not report it.
    if (!(nd_icon_type(icon) == ND_WAIT && !nd_get_attr(icon, kWaitKeyOption))) b.flags |= BTNF_DEFAULT;
  }
  win::RECT r{};
  ex_button_rect(icon, object, &r);
  obj_rect_set(b.head.bounds, r);
  const int base = checked_base(&b);
  if (active) {
    b.state = static_cast<int16_t>(base);
  } else {
    // An inactive button starts as 3, or 7 when checked, and is hidden unless the response is to
    // be shown while inactive.
    b.state = static_cast<int16_t>(base | 3);
    if (!(b.flags & BTNF_SHOWN_INACTIVE)) b.flags |= BTNF_HIDDEN;
  }
  read_record_flags(&b);
  b.cursor = object == 1 ? static_cast<int16_t>(nd_get_attr(icon, ANS_CURSOR)) : 0;
  const int32_t layer = ex_icon_layer(nd_parent(icon), 1044);
  ex_clear_transition();
  // A layer above 0 goes to drawing class 4, otherwise class 2; ex_buttons_drag_class restores the
  // class by the same rule after a drag.
  ex_add_object(&b.head, kButtonKind, icon, object, layer > 0 ? 4 : 2, layer);
}

// Handles the display messages of response and Continue buttons. A press runs DM_ACTIVATE,
// DM_MOUSE_DOWN while the button is held, then DM_MOUSE_UP, linked by g_pressed. Messages not
// treated here go to dobj_default_message.
int32_t ex_button_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  ButtonObject* b = as_button(o);
  EngineObjectTail* t = tail(b);
  const uint32_t icon = t ? t->owner.icon : 0;
  const int object = t ? t->owner.number : 0;
  const bool tracking =
      code == DM_MOUSE_DOWN || code == DM_MOUSE_UP || code == DM_ACTIVATE || code == DM_UNDER_MOUSE;
  // Sounds and redraws sent from a case below could lead back here with another mouse message,
  // which would change the state halfway through; it is refused.
  if (tracking && b->nesting) return 0;
  // Lowers the count on every way out of the switch. It writes to the button after the case has
  // returned, so no tracked case may erase the object.
  struct Nest {
    ButtonObject* b;
    bool on;
    ~Nest() {
      if (on) --b->nesting;
    }
  } nest{b, tracking};
  if (tracking) ++b->nesting;
  switch (code) {
    case DM_DRAW: {
      if ((b->flags & BTNF_HIDDEN) || !a) return 0;
      const win::RECT whole = obj_rect_get(o->bounds);
      if (!rl_clip_to_list(o->redraw_list, &whole, a->dc)) return 0;
      const win::RECT r = inner_rect(b);
      btn_draw_at(a->dc, b->id, b->label, b->state, &r,
                  static_cast<uint8_t>(BTN_DRAW_RESOLVE | ((b->flags & BTNF_DEFAULT) ? BTN_DRAW_DEFAULT : 0)),
                  nullptr);
      return 0;
    }
    case DM_HIT:
      // A hit puts the object's id in a->id and returns -1; a hidden button is never hit.
      if ((b->flags & BTNF_HIDDEN) || !a || !over(b, a->x, a->y)) return 0;
      a->id = o->id;
      return -1;
    case DM_ACTIVATE:
      if (!enabled(b)) return 0;
      b->state = static_cast<int16_t>(2 | checked_base(b));
      play_sound(b, b->state);
      redraw(b);
      // Remembers where the press began; DM_MOUSE_UP answers for this object alone.
      g_pressed = o->id;
      return 1;
    case DM_MOUSE_DOWN: {
      if (!enabled(b) || !a) return 0;
      const bool checked = (b->flags & BTNF_CHECKED) != 0;
      const bool has_over = (b->flags & (checked ? BTNF_OVER_CHECKED : BTNF_OVER_PLAIN)) != 0;
      // The look follows the pointer while the button is held: 2 or 6 inside; outside 1 or 5 if
      // that set has an over picture, else 0 or 4.
      const int s = over(b, a->x, a->y) ? 2 | checked_base(b) : (has_over ? 1 : 0) | checked_base(b);
      if (s != b->state) {
        b->state = static_cast<int16_t>(s);
        redraw(b);
      }
      return 1;
    }
    case DM_MOUSE_UP: {
      // A release belongs to the button the press began on, even if the pointer is now elsewhere.
      if (g_pressed != o->id || !a) return 0;
      g_pressed = 0;
      const bool click = over(b, a->x, a->y);
      // A toggle button flips its check on a click. The icon word is written before the triggers
      // on the Checked variable are notified, so the new value is in place when they run.
      if (click && (b->flags & BTNF_TOGGLE)) {
        b->flags ^= BTNF_CHECKED;
        ex_icon_word_set(icon, RW_CHECKED, (b->flags & BTNF_CHECKED) ? RW_CHECKED : 0u);
        if (const int n = sysvar_lookup("Checked"); n > 0) ex_notify_trigger(1, static_cast<uint32_t>(n));
      }
      // Read after the toggle, so a pressed unchecked toggle button goes from 2 to 4. A release
      // outside also brings the button up, but without a click.
      const int s = released_state(b);
      if (s != b->state) {
        b->state = static_cast<int16_t>(s);
        play_sound(b, checked_base(b));
        redraw(b);
      }
      // The click action may erase this very object: it runs when the
      // release has been handed out.
      if (click) ex_set_release_callback(run_click, static_cast<intptr_t>(icon), object);
      return 1;
    }
    case DM_UNDER_MOUSE: {
      // An id already set means another object has claimed the pointer.
      if (!a || a->id || (b->flags & BTNF_HIDDEN)) return 0;
      const bool checked = (b->flags & BTNF_CHECKED) != 0;
      const bool inside = over(b, a->x, a->y);
      // A pressed button is left alone here, as its look is up to the press. Otherwise the look
      // changes on entering and on leaving, with the sound of the new state both times.
      if ((b->flags & (checked ? BTNF_OVER_CHECKED : BTNF_OVER_PLAIN)) && enabled(b) && (b->state & 3) != 2) {
        const int s = (inside ? 1 : 0) | checked_base(b);
        if (s != b->state) {
          b->state = static_cast<int16_t>(s);
          play_sound(b, s);
          redraw(b);
        }
      }
      // The cursor is claimed only while the button can be used; the id tells the objects asked
      // later that the pointer is taken.
      if (inside && b->cursor && enabled(b)) {
        a->result = b->cursor;
        a->id = o->id;
        return 1;
      }
      return 0;
    }
    case DM_REDRAW:
      if (b->flags & BTNF_HIDDEN) return 0;
      return dobj_default_message(o, code, a);
    case DM_ERASE:
      // The default goes with its button, and the triggers set for its icon are deactivated.
      if (icon && icon == g_default) {
        g_default = 0;
        ex_deactivate_triggers(icon, 2);
      }
      // Without this a later release could be matched to the id of an object that is gone.
      if (g_pressed == o->id) g_pressed = 0;
      return dobj_default_message(o, code, a);
    case DM_IS_OPAQUE:
      return (b->flags & (BTNF_HIDDEN | BTNF_TRANSPARENT)) ? 0 : 1;
    case DM_PEN_WIDTH:
    case DM_SHAPED_RESIZE:
    case DM_IS_PLACEHOLDER:
      return 1;
    case DM_RESTORE_STATE:
      // g_default is not part of the saved object, so it is rebuilt from the flags; the first
      // default response restored takes it.
      if ((b->flags & BTNF_DEFAULT) && (b->flags & BTNF_RESPONSE) && !g_default) g_default = icon;
      return dobj_default_message(o, code, a);
    default:
      return dobj_default_message(o, code, a);
  }
}

// Enabling shows at once and cancels a pending disable. Disabling only marks the button, and
// ex_update_pending_buttons changes its look, so a button disabled and enabled again in between
// does not flicker. Returns 0 when the response has no button on display.
int ex_button_set_enabled(uint32_t icon, int on) {
  ButtonObject* b = find(icon, 1);
  if (!b) return 0;
  if (on) {
    b->flags = static_cast<uint16_t>((b->flags | BTNF_ENABLED) & ~BTNF_DISABLE_PENDING);
    update_look(b);
  } else {
    b->flags = static_cast<uint16_t>((b->flags & ~BTNF_ENABLED) | BTNF_DISABLE_PENDING);
  }
  ex_unlock_objects();
  return 1;
}

// Sets or clears the active flag of a displayed response button; update_look then shows, greys or
// hides it.
void ex_button_set_active(uint32_t icon, int active) {
  ButtonObject* b = find(icon, 1);
  if (!b) return;
  if (active)
    b->flags |= BTNF_ACTIVE;
  else
    b->flags &= static_cast<uint16_t>(~BTNF_ACTIVE);
  update_look(b);
  ex_unlock_objects();
}

// Works in two passes: the owners are collected first, then each button is looked up again by icon
// and number, so no object pointer is kept across the redraws that update_look may send.
void ex_update_pending_buttons() {
  std::vector<Owner> owners;
  uint32_t icon = 0;
  int object = 0;
  ex_for_each_object(collect_buttons, &owners, &icon, &object);
  for (const Owner& w : owners) {
    ButtonObject* b = find(w.icon, w.number);
    if (!b) continue;
    if (b->flags & BTNF_DISABLE_PENDING) {
      b->flags &= static_cast<uint16_t>(~BTNF_DISABLE_PENDING);
      update_look(b);
    }
    ex_unlock_objects();
  }
}

// The icon word holds the truth about the check; this copies it into the button's flag and redraws
// a visible button even if nothing changed.
int ex_button_sync_checked(uint32_t icon, int object) {
  ButtonObject* b = find(icon, object);
  if (!b) return 0;
  if (ex_icon_word(icon) & RW_CHECKED)
    b->flags |= BTNF_CHECKED;
  else
    b->flags &= static_cast<uint16_t>(~BTNF_CHECKED);
  update_look(b);
  b->state = static_cast<int16_t>((b->state & 3) | checked_base(b));
  if (!(b->flags & BTNF_HIDDEN)) redraw(b);
  ex_unlock_objects();
  return 1;
}

// Brings a displayed button up to date with its icon: check, place and label. A response button
// keeps the id it was built with; ex_remake_button takes up a new one.
int ex_refresh_button(uint32_t icon, int object) {
  ButtonObject* b = find(icon, object);
  if (!b) return 0;
  if (ex_icon_word(icon) & RW_CHECKED)
    b->flags |= BTNF_CHECKED;
  else
    b->flags &= static_cast<uint16_t>(~BTNF_CHECKED);
  if (object == 4) b->id = continue_id(icon);
  update_look(b);
  // Sent while the bounds are still the old ones; once they have moved, the old place would no
  // longer be cleared.
  invalidate(b);
  ex_unlock_objects();
  win::RECT r{};
  const bool has_rect = ex_button_rect(icon, object, &r) != 0;
  // The object was unlocked while its rectangle was worked out, so it is looked up again and may
  // be missing by now.
  if ((b = find(icon, object))) {
    if (has_rect) obj_rect_set(b->head.bounds, r);
    if (object == 1)
      response_label(icon, b->label, sizeof b->label);
    else
      ex_continue_label(nd_id_file(icon), b->label, sizeof b->label, nullptr);
    redraw(b);
    ex_unlock_objects();
  }
  return 1;
}

// Replaces rect with the natural rectangle of the button and its label. For custom images the
// larger extent wins per direction: a natural 60 by 20 in a rectangle of 100 by 30 gives 100 by
// 30.
void ex_fit_rect_to_button(uint32_t icon, int object, win::RECT* rect, int flags) {
  if (!rect) return;
  char label[EX_LABEL_MAX + 2] = {};
  ButtonId id = 0;
  if (object == 1) {
    response_label(icon, label, sizeof label);
    id = btn_make_id(nd_id_file(icon), static_cast<int>(nd_get_attr(icon, ANS_BUTTON)));
  } else {
    ex_continue_label(nd_id_file(icon), label, sizeof label, nullptr);
    id = continue_id(icon);
  }
  win::RECT natural{};
  btn_natural_rect(id, label, rect, &natural);
  // A button without a natural size (no record) keeps the rectangle.
  if (natural.right <= natural.left || natural.bottom <= natural.top) return;
  bool fixed = false;
  if (ButtonRecord* r = btn_lock_record(id)) {
    fixed = (r->flags & BTN_CUSTOM) != 0;
    btn_unlock_record(id, r, false);
  }
  // Images of a fixed size do not grow with the label: a larger rectangle
  // keeps its extent around them.
  if (fixed) {
    natural.right = natural.left + std::max(natural.right - natural.left, rect->right - rect->left);
    natural.bottom = natural.top + std::max(natural.bottom - natural.top, rect->bottom - rect->top);
  }
  if ((flags & 1) && scr_window()) {
    // Kept inside the presentation window, as a Continue button's place is.
    win::RECT client{};
    win::GetClientRect(scr_window(), &client);
    const int32_t w = natural.right - natural.left, h = natural.bottom - natural.top;
    // In a window 640 wide, a button 80 wide at 600 moves to 560. The outer max comes last, so a
    // button wider than the window starts at its left edge.
    const int32_t left = std::max(client.left, std::min(natural.left, client.right - w));
    const int32_t top = std::max(client.top, std::min(natural.top, client.bottom - h));
    natural = {left, top, left + w, top + h};
  }
  *rect = natural;
}

// Fits the stored rectangle to the button and stores the result. change 1 then shrinks it by 4 on
// every side and 2 grows it by 4, the same width that inner_rect allows for a border.
int ex_refit_button_rect(uint32_t icon, int object, int change, int flags) {
  win::RECT r{};
  if (!ex_button_rect(icon, object, &r)) return 0;
  ex_fit_rect_to_button(icon, object, &r, flags);
  if (change == 1) win::InflateRect(&r, -4, -4);
  if (change == 2) win::InflateRect(&r, 4, 4);
  if (object == 1) {
    const NdRect area{r.left, r.top, r.right, r.bottom};
    nd_set_response_rect(icon, &area);
  } else {
    const int16_t put[4] = {static_cast<int16_t>(r.left), static_cast<int16_t>(r.top),
                            static_cast<int16_t>(r.right), static_cast<int16_t>(r.bottom)};
    nd_put_block(icon, kContinueRectTag, put, sizeof put);
  }
  return 1;
}

// The stored area is refitted first, because ex_refresh_button reads the new place from it.
void ex_refresh_response_button(uint32_t response) {
  if (ex_response_type(response) != ANS_BUTTON_RESPONSE) return;
  ex_refit_button_rect(response, 1, 0, 0);
  ex_refresh_button(response, 1);
}

// With refit, goes through the icons of the running file and refits those that have a Continue
// place; then the current icon's button is refreshed on screen.
void ex_refresh_file_buttons(int refit, int change) {
  if (refit) {
    const int file = ex_running_file();
    const uint16_t count = file ? nd_slot_count(file) : 0;
    for (uint32_t n = 1; n < count; ++n) {
      const uint32_t icon = nd_make_id(file, n);
      if (nd_icon_type(icon) == ND_FREE) continue;
      int16_t block[4];
      // Icons without a stored place are passed over, since refitting would compute one and write
      // it to them.
      if (nd_get_block(icon, kContinueRectTag, block, sizeof block) > 0)
        ex_refit_button_rect(icon, 4, change, 1);
    }
  }
  if (const uint32_t current = ex_current_icon()) ex_refresh_button(current, 4);
}

// Id, cursor and record flags of a response button are read only while it is built, so a change to
// them needs a new object. The new button is made active whatever the icon word says.
void ex_remake_button(uint32_t icon) {
  if (!ex_object_exists(icon, 1)) return;
  ex_erase_object(icon, 1);
  ex_show_button(icon, 1);
  ex_button_set_active(icon, 1);
}

namespace {

constexpr uint32_t kOutlineKind = 4;
constexpr int32_t kOutlineLayer = 0x100000;
constexpr int kOutlineLabelMax = 100;

#pragma pack(push, 1)
// The frame is the response's area itself. The label may reach beyond it, so head.bounds is the
// union of both and must not be taken for the area.
struct OutlineObject {
  DisplayObject head;  // bounds: the frame and the label together
  ObjRect frame;
  ObjRect label_rect;
  uint8_t cross;
  char label[kOutlineLabelMax + 1];
};
#pragma pack(pop)

OutlineObject* as_outline(DisplayObject* o) {
  return reinterpret_cast<OutlineObject*>(o);
}

// The label's rectangle at the frame's top-left: the text's width plus 5,
// the font's height plus 11.
win::RECT outline_label_rect(const char* label, const win::RECT& frame) {
  // A memory DC is enough for measuring, so no window is needed. The old font goes back in before
  // the DC is deleted.
  win::HDC dc = win::CreateCompatibleDC(win::HDC());
  const win::HGDIOBJ old = win::SelectObject(dc, win::GetStockObject(win::DEFAULT_GUI_FONT));
  win::SIZE size{};
  win::GetTextExtentPoint32A(dc, label, static_cast<int>(std::strlen(label)), &size);
  win::TEXTMETRICA tm{};
  win::GetTextMetricsA(dc, &tm);
  win::SelectObject(dc, old);
  win::DeleteDC(dc);
  return {frame.left, frame.top, frame.left + size.cx + 5, frame.top + tm.tmHeight + 11};
}

// Sets frame, label rectangle and bounds together, so that they cannot disagree. A frame of 4 by 4
// at (10, 10) becomes (10, 10, 18, 18). The label text must be in place first, as it is measured
// here.
void outline_place(OutlineObject* u, win::RECT frame) {
  // Never smaller than 8 by 8.
  if (frame.right - frame.left < 8) frame.right = frame.left + 8;
  if (frame.bottom - frame.top < 8) frame.bottom = frame.top + 8;
  const win::RECT label = outline_label_rect(u->label, frame);
  obj_rect_set(u->frame, frame);
  obj_rect_set(u->label_rect, label);
  win::RECT all{};
  win::UnionRect(&all, &frame, &label);
  obj_rect_set(u->head.bounds, all);
}

// True within 2 pixels of the outline, not in its interior. Right and bottom are exclusive: for a
// frame from 100 to 200 the sides take x from 98 to 102 and from 197 to 201.
bool near_frame(const win::RECT& f, int32_t x, int32_t y) {
  const bool within_x = x >= f.left - 2 && x <= f.right + 1;
  const bool within_y = y >= f.top - 2 && y <= f.bottom + 1;
  const bool on_side = within_y && (std::abs(x - f.left) <= 2 || std::abs(x - (f.right - 1)) <= 2);
  const bool on_edge = within_x && (std::abs(y - f.top) <= 2 || std::abs(y - (f.bottom - 1)) <= 2);
  return on_side || on_edge;
}

}  // namespace

// Handles the display messages of a response's outline: a dotted frame with the title, which can
// be moved and sized to change the response's area.
int32_t ex_button_outline_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  OutlineObject* u = as_outline(o);
  EngineObjectTail* t = ex_object_tail(o);
  const uint32_t response = t ? t->owner.icon : 0;
  switch (code) {
    case DM_DRAW: {
      if (!a) return 0;
      const win::RECT all = obj_rect_get(o->bounds);
      if (!rl_clip_to_list(o->redraw_list, &all, a->dc)) return 0;
      const win::RECT f = obj_rect_get(u->frame);
      const win::HPEN pen = win::CreatePen(win::PS_DOT, 1, win::RGB(0x7F, 0x7F, 0x7F));
      const win::HGDIOBJ old_pen = win::SelectObject(a->dc, pen);
      // The hollow brush leaves whatever lies inside the frame visible.
      const win::HGDIOBJ old_brush = win::SelectObject(a->dc, win::GetStockObject(win::HOLLOW_BRUSH));
      const int old_rop = win::SetROP2(a->dc, win::R2_COPYPEN);
      win::Rectangle(a->dc, f.left, f.top, f.right, f.bottom);
      if (u->cross) {
        win::MoveToEx(a->dc, f.left, f.top, nullptr);
        win::LineTo(a->dc, f.right - 1, f.bottom - 1);
        win::MoveToEx(a->dc, f.right - 1, f.top, nullptr);
        win::LineTo(a->dc, f.left, f.bottom - 1);
      }
      win::SetROP2(a->dc, old_rop);
      win::SelectObject(a->dc, old_brush);
      win::SelectObject(a->dc, old_pen);
      // The pen can be deleted only after the old one has been selected back into the DC.
      win::DeleteObject(pen);
      const win::HGDIOBJ old_font = win::SelectObject(a->dc, win::GetStockObject(win::DEFAULT_GUI_FONT));
      const int old_mode = win::SetBkMode(a->dc, win::TRANSPARENT);
      const win::COLORREF old_colour = win::SetTextColor(a->dc, win::RGB(0, 0, 0));
      win::TextOutA(a->dc, f.left + 5, f.top + 11, u->label, static_cast<int>(std::strlen(u->label)));
      win::SetTextColor(a->dc, old_colour);
      win::SetBkMode(a->dc, old_mode);
      win::SelectObject(a->dc, old_font);
      return 0;
    }
    case DM_HIT: {
      if (!a) return 0;
      const win::RECT label = obj_rect_get(u->label_rect);
      const win::POINT p{a->x, a->y};
      // The label or the frame line catches the pointer; a click in the empty interior goes to
      // what lies below.
      if (!win::PtInRect(&label, p) && !near_frame(obj_rect_get(u->frame), a->x, a->y)) return 0;
      a->id = o->id;
      return -1;
    }
    case DM_SET_BOUNDS:
      if (!a) return 0;
      // Bounds are set and read as the frame, without the label; handing out the union would make
      // the area grow with each change.
      outline_place(u, a->rect);
      return 0;
    case DM_GET_BOUNDS:
    case DM_GET_BOUNDS_TOO:
      if (a) a->rect = obj_rect_get(u->frame);
      return 0;
    case DM_BOUNDS_CHANGED: {
      // The frame is the response's area.
      const win::RECT f = obj_rect_get(u->frame);
      const NdRect area{f.left, f.top, f.right, f.bottom};
      if (response) {
        // Writes the moved frame back as the response's area; for a hot spot the change is
        // reported as well.
        nd_set_response_rect(response, &area);
        if (ex_response_type(response) == ANS_HOT_SPOT) ex_response_area_changed(response);
      }
      return 0;
    }
    case DM_IS_OPAQUE:
      return 0;
    default:
      return dobj_default_message(o, code, a);
  }
}

// Shows the outline unless the response already has an object 1, which may also be its button. A
// stored area with bottom 0 counts as not set and is given a default first.
void ex_show_response_outline(uint32_t response) {
  if (ex_object_exists(response, 1)) return;
  NdRect stored{};
  if (!nd_get_response_rect(response, &stored) || stored.bottom == 0) ex_default_response_area(response, 1);
  win::RECT frame{};
  if (!ex_response_area(response, &frame)) return;
  if (ex_object_kind_handler(kOutlineKind) != ex_button_outline_message)
    ex_set_object_kind_handler(kOutlineKind, ex_button_outline_message);
  OutlineObject u{};
  u.head.length = sizeof(OutlineObject);
  char title[EX_LABEL_MAX + 2] = {};
  nd_get_title(response, title, sizeof title);
  const size_t n = std::min(std::strlen(title), static_cast<size_t>(kOutlineLabelMax));
  std::memcpy(u.label, title, n);
  u.label[n] = 0;
  // The copy above can end in the middle of a two-byte character; this removes the odd half.
  ex_cut_label(u.label, sizeof u.label);
  // The diagonals mark a target area.
  u.cross = ex_response_type(response) == ANS_TARGET_AREA ? 1 : 0;
  outline_place(&u, frame);
  ex_add_object(&u.head, kOutlineKind, response, 1, 4, kOutlineLayer);
}

// Moves the displayed outline to the response's present area; if the area is unchanged, nothing is
// redrawn.
void ex_refresh_response_outline(uint32_t response) {
  DisplayObject* o = ex_find_object(response, 1);
  if (!o) return;
  const EngineObjectTail* t = ex_object_tail(o);
  if (t && t->owner.kind_message == ex_button_message) {
    // A button response shows its button, not an outline: the button
    // itself goes to the area.
    ex_unlock_objects();
    ex_refresh_button(response, 1);
    return;
  }
  win::RECT frame{};
  if (t && t->owner.kind_message == ex_button_outline_message && ex_response_area(response, &frame)) {
    OutlineObject* u = as_outline(o);
    const win::RECT was = obj_rect_get(u->frame);
    if (!win::EqualRect(&was, &frame)) {
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      // The old place is cleared; the outline is drawn at the new one.
      dobj_send(o, DM_INVALIDATE, &a);
      outline_place(u, frame);
      dobj_clear_args(&a);
      dobj_send(o, DM_REDRAW, &a);
    }
  }
  ex_unlock_objects();
}

// Switches a Continue button between up (0) and disabled (3). The flags stay as they are, so a
// later update_look can change the look again.
void ex_set_continue_look(uint32_t icon, int normal) {
  ButtonObject* b = find(icon, 4);
  if (!b) return;
  const int s = normal ? 0 : 3;
  if (b->state != s) {
    b->state = static_cast<int16_t>(s);
    redraw(b);
  }
  ex_unlock_objects();
}

uint32_t ex_default_button() {
  return g_default;
}
void ex_free_runtime_buttons() {
  g_default = 0;
  g_pressed = 0;
}

// While dragging, the displayed buttons of an interaction go to drawing class 4; afterwards they
// return to the class their layer gives, 4 above layer 0, else 2.
void ex_buttons_drag_class(uint32_t icon, int dragging) {
  if (!icon || nd_icon_type(icon) != ND_INTERACTION) return;
  const int normal = ex_icon_layer(icon, 1044) > 0 ? 4 : 2;
  for (uint32_t r = nd_first_child(icon); r; r = nd_next_sibling(r))
    if (ex_object_exists(r, 1)) ex_set_drawing_class(r, 1, dragging ? 4 : normal);
}

// Only the note of the default is dropped; the button keeps BTNF_DEFAULT and is still drawn as the
// default.
void ex_clear_default_button() {
  g_default = 0;
}

// Presses a button without the mouse: pressed look, short wait, up again, then the click's action.
// Returns 0 without acting if the button is missing, hidden or disabled.
int ex_press_button_briefly(uint32_t icon, int object) {
  ButtonObject* b = find(icon, object);
  if (!b) return 0;
  if (!enabled(b)) {
    ex_unlock_objects();
    return 0;
  }
  b->state = static_cast<int16_t>(2 | checked_base(b));
  redraw(b);
  ex_unlock_objects();
  // Puts the pressed look on screen before the wait; otherwise the press would not be seen.
  ex_flush_pending_update();
  // Sleep, not a loop on the tick count: under a hand-driven clock the
  // wait then ends at once instead of never.
  win::Sleep(EX_PRESS_MS);
  // The list was unlocked during the wait, so the old pointer is not used again.
  if ((b = find(icon, object))) {
    b->state = static_cast<int16_t>(checked_base(b));
    redraw(b);
    ex_unlock_objects();
  }
  ex_flush_pending_update();
  // Called directly, as no mouse release is under way to carry a callback. The list is unlocked by
  // now, because the action may erase the button.
  click_action(icon, object);
  return 1;
}

void ex_blink_area(uint32_t response) {
  if (ex_response_type(response) == ANS_HOT_OBJECT) {
    for (int k = 0; k < 2; ++k) {
      uint8_t pairs[1024];
      const uint16_t n = nd_get_block(response, RT_HOT_OBJECTS, pairs, sizeof pairs);
      // Each entry is 4 bytes, low byte first: icon number, then object number. Bytes 5, 1, 2, 0
      // name object 2 of icon 261 in the response's file. An incomplete entry at the end is
      // ignored.
      for (uint16_t at = 0; at + 4 <= n; at += 4) {
        const uint32_t target =
            nd_make_id(nd_id_file(response), static_cast<uint32_t>(pairs[at] | pairs[at + 1] << 8));
        const auto number = static_cast<int16_t>(pairs[at + 2] | pairs[at + 3] << 8);
        DisplayMessageArgs a;
        dobj_clear_args(&a);
        ex_send_to_icon_object(target, number, DM_HIGHLIGHT, &a);
      }
    }
    return;
  }
  win::RECT r{};
  if (!ex_response_area(response, &r) || !scr_window()) return;
  win::InflateRect(&r, -1, -1);
  for (int k = 0; k < 2; ++k) {
    win::HDC dc = win::GetDC(scr_window());
    if (!dc) return;
    // Inverting twice brings the pixels back, so both rounds must cover the same rectangle.
    win::InvertRect(dc, &r);
    win::ReleaseDC(scr_window(), dc);
    if (k == 0) win::Sleep(EX_PRESS_MS);
  }
}

// Returns the state, or -1 when no such button is displayed; flags and label may be null.
int ex_button_state(uint32_t icon, int object, uint16_t* flags, char* label, int size) {
  ButtonObject* b = find(icon, object);
  if (!b) return -1;
  if (flags) *flags = b->flags;
  if (label && size > 0) {
    std::strncpy(label, b->label, static_cast<size_t>(size - 1));
    label[size - 1] = 0;
  }
  const int s = b->state;
  ex_unlock_objects();
  return s;
}

namespace {

win::RECT area_of(const NdRect& a) {
  return {a.left, a.top, a.right, a.bottom};
}
win::POINT centre(const win::RECT& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
// Equal rectangles, or (unless only equal ones count) the centre of one
// inside the other.
bool collides(const win::RECT& a, const win::RECT& b, bool equal_only) {
  if (win::EqualRect(&a, &b)) return true;
  if (equal_only) return false;
  const win::POINT ca = centre(a), cb = centre(b);
  return win::PtInRect(&b, ca) || win::PtInRect(&a, cb);
}

}  // namespace

// Settles the area of a hot spot, target area or button response and stores it. It starts from the
// response's own area, else that of the nearest earlier sibling of the same type, else (96, 32),
// and then moves until no sibling's area is in the way.
void ex_default_response_area(uint32_t r, int fit) {
  const int type = ex_response_type(r);
  if (type != ANS_HOT_SPOT && type != ANS_TARGET_AREA && type != ANS_BUTTON_RESPONSE) return;
  const uint32_t interaction = nd_parent(r);
  NdRect stored{};
  const bool had = nd_get_response_rect(r, &stored) && stored.bottom != 0;
  win::RECT want{};
  if (had) {
    want = area_of(stored);
  } else {
    bool found = false;
    for (uint32_t s = nd_first_child(interaction); s && s != r; s = nd_next_sibling(s)) {
      NdRect a{};
      if (ex_response_type(s) == type && nd_get_response_rect(s, &a) && a.bottom != 0) {
        // The loop goes on after a match, so the sibling closest before r decides.
        want = area_of(a);
        found = true;
      }
    }
    if (!found) {
      int32_t w = 80, h = 24;
      if (type == ANS_BUTTON_RESPONSE && fit) {
        char label[EX_LABEL_MAX + 2];
        response_label(r, label, sizeof label);
        const ButtonId id = btn_make_id(nd_id_file(r), static_cast<int>(nd_get_attr(r, ANS_BUTTON)));
        const win::RECT at{96, 32, 96, 32};
        win::RECT natural{};
        btn_natural_rect(id, label, &at, &natural);
        if (natural.right > natural.left && natural.bottom > natural.top) {
          w = natural.right - natural.left;
          h = natural.bottom - natural.top;
        }
      }
      // A new target area is square: 80 by 80.
      if (type == ANS_TARGET_AREA) h = w;
      want = {96, 32, 96 + w, 32 + h};
    }
  }
  std::vector<win::RECT> others;
  for (uint32_t s = nd_first_child(interaction); s; s = nd_next_sibling(s)) {
    NdRect a{};
    if (s != r && ex_response_type(s) >= ANS_HOT_SPOT && nd_get_response_rect(s, &a) && a.bottom != 0)
      others.push_back(area_of(a));
  }
  const auto taken = [&](const win::RECT& at, bool equal_only) {
    for (const win::RECT& o : others)
      if (collides(at, o, equal_only)) return true;
    return false;
  };
  win::RECT client{0, 0, 640, 480};
  if (scr_window()) win::GetClientRect(scr_window(), &client);
  const int32_t w = want.right - want.left, h = want.bottom - want.top;
  win::RECT at = want;
  bool searching_diagonally = false;
  int put_back = 0;
  // An area that was already stored moves only if it equals a sibling's exactly; a new one must
  // also keep clear of centres. A new 80 by 24 button wanted at (96, 32) where a sibling sits goes
  // to (96, 64).
  for (int guard = 0; guard < 10000 && taken(at, had || searching_diagonally); ++guard) {
    if (searching_diagonally) {
      win::OffsetRect(&at, 8, 8);
      if (at.right > client.right || at.bottom > client.bottom) {
        // The diagonal starts over at (8, 8) at most twice; the next time it leaves the window the
        // search ends.
        if (++put_back > 2) break;
        at = {8, 8, 8 + w, 8 + h};
      }
      continue;
    }
    win::OffsetRect(&at, 0, h + 8);
    // The column is full, so the search goes on at the top of the next one: from left 96 with a
    // width of 80 to left 184, top 32.
    if (at.bottom > client.bottom) at = {at.left + w + 8, 32, at.left + w + 8 + w, 32 + h};
    if (at.right > client.right) {
      // No column is free: from the wanted place along the diagonal.
      searching_diagonally = true;
      at = want;
      win::OffsetRect(&at, 8, 8);
    }
  }
  const NdRect out{at.left, at.top, at.right, at.bottom};
  nd_set_response_rect(r, &out);
}
