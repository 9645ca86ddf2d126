// Icon properties that name other icons (the object of a hot-object,
// target-area or motion icon) and the attached calculation.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ans.h"
#include "store/backref.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/ref.h"

namespace {

constexpr int16_t kCalcTag = 1001;
constexpr int kCalcLimit = 32767;

bool display_like(IconId icon) {
  const int16_t t = nd_icon_type(icon);
  return t == ND_DISPLAY || t == ND_INTERACTION || t == ND_MOVIE || t == ND_SPRITE;
}

// The text a value's handle holds, ended within its block.
bool text_of(const PropValue* v, std::string* out) {
  win::HGLOBAL h{v->value};
  if (!h) return false;
  const char* p = static_cast<const char*>(mem_deref(h));
  const uint32_t size = mem_get_size(h);
  if (!p || !std::memchr(p, 0, size)) return false;
  *out = p;
  return true;
}

win::HGLOBAL number_text(IconId id) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%lu", static_cast<unsigned long>(id));
  return mem_new_copy(buffer, static_cast<uint32_t>(std::strlen(buffer) + 1));
}

enum class Object { kHot, kTarget, kMotion };

bool applies(IconId icon, Object which) {
  switch (which) {
    case Object::kHot:
      return ans_is_response(icon) && nd_icon_subtype(icon) == ANS_HOT_OBJECT;
    case Object::kTarget:
      return ans_is_response(icon) && nd_icon_subtype(icon) == ANS_TARGET_AREA;
    default:
      return nd_icon_type(icon) == ND_MOTION;
  }
}

bool set_object(IconId icon, const PropValue* v, Object which) {
  std::string text;
  if (!applies(icon, which) || !text_of(v, &text) || !iprop_hooks().eval_text) return false;
  int32_t value = 0;
  if (!iprop_hooks().eval_text(icon, text.c_str(), &value)) return false;
  const IconId object = static_cast<IconId>(value);
  // The record names the object by number: it lives in the icon's file.
  if (!nd_is_valid_icon(object) || nd_id_file(object) != nd_id_file(icon)) return false;
  uint16_t kind = 0;
  if (!display_like(object)) {
    if (nd_get_attr(object, 1) == 0) return false;  // no attached calculation to draw
    kind = 10;
  }
  HandleArray before;
  if (!ref_collect_icon_refs(icon, &before)) return false;
  // What the icon holds now, put back should the referents not learn of the
  // new object: the icon never names an object that does not know of it.
  const int16_t tag = which == Object::kHot ? 30 : which == Object::kTarget ? 39 : 12;
  const uint16_t old_length = nd_get_len(icon, tag);
  uint8_t old_record[8] = {};
  if (old_length) nd_get_block(icon, tag, old_record, std::min<uint16_t>(old_length, 8));
  NdRect old_area{};
  const bool had_area = which == Object::kHot && nd_get_response_rect(icon, &old_area);
  const int32_t old_may_refer = nd_get_attr(icon, 2);
  const IconAttrKey movable = nd_attr_key(2, 3, 6, 0xC0);
  const bool made_movable =
      which == Object::kTarget && display_like(object) && nd_get_attr(object, movable) == 0;
  uint8_t record[8] = {};
  int r = 0;
  if (which == Object::kMotion) {
    nd_get_block(icon, 12, record, 8);
    le_put16(record, nd_id_number(object));
    le_put16(record + 2, kind);
    r = nd_put_block(icon, 12, record, 8);
  } else {
    le_put16(record, nd_id_number(object));
    le_put16(record + 2, kind);
    r = nd_put_block(icon, which == Object::kHot ? 30 : 39, record, 4);
    if (r == 0 && which == Object::kHot) {
      NdRect area{0, 0, 1, 1};
      if (iprop_hooks().object_rect && !iprop_hooks().object_rect(object, &area)) area = NdRect{0, 0, 1, 1};
      nd_set_response_rect(icon, &area);
    }
    if (r == 0 && made_movable) nd_set_attr(object, movable, 1);
  }
  nd_set_attr(icon, 2, 1);
  if (r == 0 && bk_refresh_icon_refs(icon, &before)) {
    wbs_free(&before);
    return true;
  }
  HandleArray after;
  const bool collected = ref_collect_icon_refs(icon, &after);
  if (old_length)
    nd_put_block(icon, tag, old_record, std::min<uint16_t>(old_length, 8));
  else
    nd_delete_block(icon, tag);
  if (had_area) nd_set_response_rect(icon, &old_area);
  if (made_movable) nd_set_attr(object, movable, 0);
  nd_set_attr(icon, 2, old_may_refer);
  // Every entry is set to the count the icon holds now, so a refresh from
  // the new object's references undoes a partial one.
  if (collected) {
    bk_refresh_icon_refs(icon, &after);
    wbs_free(&after);
  }
  wbs_free(&before);
  return false;
}

bool get_object(IconId icon, PropValue* out, Object which) {
  if (!applies(icon, which)) return false;
  uint8_t record[8] = {};
  const int16_t tag = which == Object::kHot ? 30 : which == Object::kTarget ? 39 : 12;
  if (nd_get_block(icon, tag, record, sizeof record) < 2) return false;
  const IconId object = nd_make_id(nd_id_file(icon), le_get16(record));
  win::HGLOBAL h = number_text(object);
  if (!h) return false;
  out->value = h.v;
  out->mode = 0;
  return true;
}

bool set_hot(IconId icon, const PropValue* v) {
  return set_object(icon, v, Object::kHot);
}
bool get_hot(IconId icon, PropValue* v) {
  return get_object(icon, v, Object::kHot);
}
bool set_motion(IconId icon, const PropValue* v) {
  return set_object(icon, v, Object::kMotion);
}
bool get_motion(IconId icon, PropValue* v) {
  return get_object(icon, v, Object::kMotion);
}
bool set_target(IconId icon, const PropValue* v) {
  return set_object(icon, v, Object::kTarget);
}
bool get_target(IconId icon, PropValue* v) {
  return get_object(icon, v, Object::kTarget);
}

// Calc: 1 inserts the new text before the present calculation, 2 replaces
// it (no text removes it), 3 appends; the joined text stays within 32767
// characters by shortening the new text.
bool set_calc(IconId icon, const PropValue* v) {
  if (!nd_is_valid_icon(icon) || v->mode < 1 || v->mode > 3) return false;
  std::string text;
  const bool has_text = text_of(v, &text);
  if (!has_text && v->mode != 2) return false;
  std::string present;
  if (v->mode != 2) {
    if (win::HGLOBAL h = iprop_get_expression_text(icon, kCalcTag)) {
      present = static_cast<const char*>(mem_deref(h));
      mem_free(h);
    }
  }
  if (!present.empty()) {
    const size_t room = present.size() + 1 < kCalcLimit ? kCalcLimit - present.size() - 1 : 0;
    if (text.size() > room) text.resize(room);
    text = v->mode == 1 ? text + "\r" + present : present + "\r" + text;
  } else if (text.size() > static_cast<size_t>(kCalcLimit)) {
    text.resize(kCalcLimit);
  }
  return iprop_set_expression_text(icon, has_text ? text.c_str() : nullptr, kCalcTag, 1) == 0;
}

// Cursor: a handle of two i32, a custom flag and the cursor (a standard
// number, or a custom cursor's id); stored in S9..10.
bool set_cursor(IconId icon, const PropValue* v) {
  const int16_t t = ans_is_response(icon) ? nd_icon_subtype(icon) : 0;
  win::HGLOBAL h{v->value};
  if ((t != ANS_HOT_SPOT && t != ANS_BUTTON_RESPONSE && t != ANS_HOT_OBJECT) || !h || mem_get_size(h) < 8)
    return false;
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  const int32_t custom = le_get32s(p), cursor = le_get32s(p + 4);
  const int old = nd_get_attr(icon, ANS_CURSOR);
  int number = cursor;
  if (iprop_hooks().change_cursor) {
    if (!iprop_hooks().change_cursor(icon, old, custom, cursor, &number)) return false;
  } else if (custom || cursor < 0 || cursor >= 50) {
    return false;  // custom cursors are the display's to count
  }
  nd_set_attr(icon, ANS_CURSOR, number);
  return true;
}

// Button: a handle whose first i32 is a button number; stored in S12..13,
// the response's area taking the button's size.
bool set_button(IconId icon, const PropValue* v) {
  win::HGLOBAL h{v->value};
  if (!ans_is_response(icon) || nd_icon_subtype(icon) != ANS_BUTTON_RESPONSE || !h || mem_get_size(h) < 4)
    return false;
  const int32_t button = le_get32s(static_cast<const uint8_t*>(mem_deref(h)));
  if (button < 0 || button > 32767) return false;
  int width = 0, height = 0;
  const int old = nd_get_attr(icon, ANS_BUTTON);
  if (iprop_hooks().change_button && !iprop_hooks().change_button(icon, old, button, &width, &height))
    return false;
  nd_set_attr(icon, ANS_BUTTON, button);
  if (width > 0 && height > 0) {
    NdRect area{};
    nd_get_response_rect(icon, &area);
    area.right = area.left + width;
    area.bottom = area.top + height;
    nd_set_response_rect(icon, &area);
  }
  return true;
}

}  // namespace

void iprop_install_cursor_and_button() {
  iprop_install(8, nullptr, set_cursor);
  iprop_install(10, nullptr, set_button);
}

void iprop_install_objects() {
  iprop_install(44, nullptr, set_calc);
  iprop_install(62, get_hot, set_hot);
  iprop_install(63, get_motion, set_motion);
  iprop_install(64, get_target, set_target);
}
