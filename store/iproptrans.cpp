// Icon properties of transitions: the transition of an icon (a byte of its
// type area, with the identity of a plug-in transition in its data), the
// transition's duration and smoothness, and its affected area.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndworld.h"

namespace {

// Says where one transition of an icon is kept. The two keys address bytes or bits of the icon's
// type area, the three numbers are tags. Of the tags, base holds the plug-in's name, base + 1 its
// symbol and base + 2 its settings block, so base 63 takes 63 to 65 and base 67 takes 67 to 69.
struct Row {
  IconAttrKey transition, area;
  int16_t base, duration, smoothness;
};

// Class 4 with a length of 1: nd_get_attr returns the whole byte, 0 to 255.
constexpr IconAttrKey type_byte(int b) {
  return nd_attr_key(4, b, 0, 1);
}
// The mask follows from the bit: bit 3 gives shift 3 and mask 8, so the attribute reads as 0 or 1.
constexpr IconAttrKey type_bit(int b, int bit) {
  return nd_attr_key(2, b, bit, 1 << bit);
}

// The table row of an icon's transition (the erase transition with `erase`).
bool row_of(IconId icon, int erase, Row* out) {
  // Only the interaction icon has a row for both values of `erase`. The other types accept one of
  // them and fail on the other, and the callers rely on that to refuse a property the icon does
  // not have.
  switch (nd_icon_type(icon)) {
    case ND_DISPLAY:
    case ND_SPRITE:
      if (erase) return false;
      *out = {type_byte(2), type_bit(6, 3), 63, 1047, 1048};
      return true;
    case ND_ERASE:
      if (!erase) return false;
      *out = {type_byte(0), type_bit(1, 4), 63, 1047, 1048};
      return true;
    case ND_INTERACTION:
      *out = erase ? Row{type_byte(6), type_bit(8, 3), 67, 1049, 1050}
                   : Row{type_byte(2), type_bit(8, 2), 63, 1047, 1048};
      return true;
    case ND_FRAMEWORK:
      if (erase) return false;
      *out = {type_byte(4), type_bit(5, 7), 63, 1047, 1048};
      return true;
    default:
      return false;
  }
}

// At most size - 1 characters, the rest of the field zeroed.
void copy_text(char* to, const char* from, size_t size) {
  // Looks at no more than size - 1 bytes, so `from` may lack a terminator. The size must be at
  // least 1. The fill below then always writes one zero or more.
  const size_t n = strnlen(from, size - 1);
  std::memcpy(to, from, n);
  std::memset(to + n, 0, size - n);
}

// Reads a tag as a string of at most 31 characters.
void tag_text(IconId icon, int16_t tag, char* out) {
  // Zeroed beforehand, so a tag that yields nothing comes out as an empty string, which the
  // callers test for.
  char buffer[32] = {};
  nd_get_str(icon, tag, buffer, sizeof buffer);
  copy_text(out, buffer, 32);
}

// On success v->value owns a new block holding a TransitionValue. On failure v stays as it was. A
// transition without a name or category counts as a failure, not as an empty answer.
bool get_transition(IconId icon, PropValue* v, int erase) {
  Row row{};
  if (!row_of(icon, erase, &row) || v->value) return false;  // a handle given is not written over
  win::HGLOBAL h = mem_alloc(sizeof(TransitionValue), MEM_MOVABLE_ZERO);
  if (!h) return false;
  TransitionValue t{};
  t.number = static_cast<uint8_t>(nd_get_attr(icon, row.transition));
  bool ok = true;
  if (t.number == 255) {
    tag_text(icon, static_cast<int16_t>(row.base + 1), t.symbol);
    tag_text(icon, row.base, t.name);
    // The tests run in order, so the hook is asked for a category only with a symbol and a name at
    // hand.
    ok = t.symbol[0] && t.name[0] && iprop_hooks().plugin_category &&
         iprop_hooks().plugin_category(t.symbol, t.category, sizeof t.category);
    // Ends the text whatever the hook wrote into the field.
    t.category[sizeof t.category - 1] = 0;
    if (ok) {
      // Fetched last, when nothing can fail any more, so the failure exit below has only h to
      // free.
      if (win::HGLOBAL s = nd_get_hand(icon, static_cast<int16_t>(row.base + 2))) t.settings = s.v;
    }
  } else {
    str_load_resource(t.category, sizeof t.category, IPROP_INTERNAL_CATEGORY_TEXT, 0);
    ok = iprop_hooks().builtin_name && iprop_hooks().builtin_name(icon, t.number, t.name, sizeof t.name) &&
         t.name[0];
  }
  if (!ok) {
    mem_free(h);
    return false;
  }
  std::memcpy(mem_deref(h), &t, sizeof t);
  v->value = h.v;
  return true;
}

// A null handle leaves t all zero and so means transition 0: the byte is cleared and the plug-in
// blocks are deleted. The block passed in is only read here, not freed.
bool set_transition(IconId icon, const PropValue* v, int erase) {
  Row row{};
  win::HGLOBAL h{v->value};
  // The size is checked before the copy below, which reads a full TransitionValue.
  if (!row_of(icon, erase, &row) || (h && mem_get_size(h) < sizeof(TransitionValue))) return false;
  TransitionValue t{};
  if (h) std::memcpy(&t, mem_deref(h), sizeof t);
  t.name[31] = t.symbol[31] = 0;  // fixed-size names end within their fields
  // Brings the number into the byte's range: -3 becomes 0, 254 stays, 300 becomes 255 and so
  // counts as a plug-in.
  const int n = t.number > 254 ? 255 : std::max(0, t.number);
  // Must be read before the write below, as the defaults at the end depend on the previous number.
  const int old = static_cast<uint8_t>(nd_get_attr(icon, row.transition));
  nd_set_attr(icon, row.transition, n);
  if (n == 255) {
    nd_put_str(icon, static_cast<int16_t>(row.base + 1), h ? t.symbol : "");
    nd_put_str(icon, row.base, h ? t.name : "");
    win::HGLOBAL settings{t.settings};
    // The length is passed on as 16 bits. Settings that are empty or longer than 65535 bytes are
    // not stored, and the block of the former transition is deleted, so that it cannot pass for
    // this one's.
    if (h && settings && mem_get_size(settings) && mem_get_size(settings) <= 0xFFFF) {
      nd_put_hand(icon, static_cast<int16_t>(row.base + 2), settings,
                  static_cast<uint16_t>(mem_get_size(settings)));
    } else {
      nd_delete_block(icon, static_cast<int16_t>(row.base + 2));
    }
  } else {
    // A built-in transition keeps no identity: for base 63 the tags 65, 64 and 63 go.
    for (int k = 2; k >= 0; --k) nd_delete_block(icon, static_cast<int16_t>(row.base + k));
    nd_set_attr(icon, row.transition, n);
  }
  // Defaults are filled in only on the step from none to some transition. Going from 5 to 7 keeps
  // the duration and smoothness already set. This has to follow the writes above, since the
  // capabilities of a plug-in are looked up by the symbol just stored.
  if (n >= 1 && old == 0)
    iprop_apply_transition_defaults(icon, row.transition, row.duration, row.smoothness, 0);
  return true;
}

// The framework icon answers through this pair only; icon_get and icon_set refuse it, so the two
// properties never overlap.
bool page_get(IconId i, PropValue* v) {
  return nd_icon_type(i) == ND_FRAMEWORK && get_transition(i, v, 0);
}
bool page_set(IconId i, const PropValue* v) {
  return nd_icon_type(i) == ND_FRAMEWORK && set_transition(i, v, 0);
}
// No type test is needed: with `erase` set, row_of accepts only erase and interaction icons.
bool erase_get(IconId i, PropValue* v) {
  return get_transition(i, v, 1);
}
bool erase_set(IconId i, const PropValue* v) {
  return set_transition(i, v, 1);
}
bool icon_get(IconId i, PropValue* v) {
  return nd_icon_type(i) != ND_FRAMEWORK && get_transition(i, v, 0);
}
bool icon_set(IconId i, const PropValue* v) {
  return nd_icon_type(i) != ND_FRAMEWORK && set_transition(i, v, 0);
}

// Durations and smoothness: PropValue holds a text handle and a use-default
// flag; only a transition that takes the setting accepts it.
bool set_time(IconId icon, const PropValue* v, int erase, bool duration) {
  Row row{};
  if (!row_of(icon, erase, &row)) return false;
  int32_t area = 0, chunk = 0, ms = 0;
  const uint8_t caps = iprop_transition_caps(icon, row.transition, &area, &chunk, &ms, erase);
  // Bit 0x80 stands for an adjustable duration, 0x40 for an adjustable smoothness. Without a
  // transition the capabilities are 0, so both are refused.
  if (!(caps & (duration ? 0x80 : 0x40))) return false;
  const int16_t tag = duration ? row.duration : row.smoothness;
  if (v->mode) {
    // A tag of 0 is skipped there, so only the setting asked for returns to its default.
    iprop_apply_transition_defaults(icon, row.transition, duration ? tag : 0, duration ? 0 : tag, 0);
    return true;
  }
  return iprop_set_expression(icon, tag, win::HGLOBAL{v->value});
}
bool display_duration(IconId i, const PropValue* v) {
  return nd_icon_type(i) != ND_ERASE && set_time(i, v, 0, true);
}
bool display_smoothness(IconId i, const PropValue* v) {
  return nd_icon_type(i) != ND_ERASE && set_time(i, v, 0, false);
}
bool erase_duration(IconId i, const PropValue* v) {
  return set_time(i, v, 1, true);
}
bool erase_smoothness(IconId i, const PropValue* v) {
  return set_time(i, v, 1, false);
}

bool affected_area(IconId icon, const PropValue* v) {
  bool any = false, answer = false;
  // An interaction icon passes through both rounds, one for each of its transitions; for the other
  // types row_of skips at least one.
  for (int erase : {1, 0}) {
    Row row{};
    if (!row_of(icon, erase, &row)) continue;
    any = true;
    if (v->mode) {
      iprop_apply_transition_defaults(icon, row.transition, 0, 0, 1);
      answer = true;
      continue;
    }
    int32_t area = 0, chunk = 0, ms = 0;
    const uint8_t caps = iprop_transition_caps(icon, row.transition, &area, &chunk, &ms, erase);
    // Both bits are required; 0x04 or 0x08 alone leaves the area as it is.
    answer = (caps & 0x0C) == 0x0C;
    // The stored bit is the reverse of the value: 0 sets it, anything else clears it.
    if (answer) nd_set_attr(icon, row.area, v->value == 0 ? 1 : 0);
  }
  return any && answer;
}

}  // namespace

// Gives the same bytes as row_of and must be kept in step with it: iprop_apply_transition_defaults
// compares a row's key with these to tell which transition it has. 0 means the type has no such
// transition.
IconAttrKey iprop_transition_key(int16_t type, int erase) {
  switch (type) {
    case ND_DISPLAY:
    case ND_SPRITE:
      return erase ? 0 : type_byte(2);
    case ND_ERASE:
      return erase ? type_byte(0) : 0;
    case ND_INTERACTION:
      return erase ? type_byte(6) : type_byte(2);
    case ND_FRAMEWORK:
      return erase ? 0 : type_byte(4);
    default:
      return 0;
  }
}

// Either pointer may be null. For icon number 1 `erase` has no effect and the area key is 0, which
// callers must test before using it.
bool iprop_transition_attrs(IconId icon, IconAttrKey* area, IconAttrKey* transition, int erase) {
  if (nd_id_number(icon) == 1) {
    // The piece's own transition sits in the root area behind the type area.
    if (area) *area = 0;
    // locate in ndattr.cpp widens the type area by the root area for icon number 1 only, so this
    // offset past the type area is valid there. With a type area of 12 bytes it is 19.
    if (transition) *transition = nd_attr_key(4, nd_type_area_size(nd_icon_type(icon)) + 7, 0, 1);
    return true;
  }
  Row row{};
  if (!row_of(icon, erase, &row)) return false;
  if (area) *area = row.area;
  if (transition) *transition = row.transition;
  return true;
}

uint8_t iprop_transition_caps(IconId icon, IconAttrKey transition, int32_t* area, int32_t* chunk,
                              int32_t* duration, int erase) {
  *area = *chunk = *duration = 0;
  const int number = static_cast<uint8_t>(nd_get_attr(icon, transition));
  // No transition: the capabilities and all three outputs are 0.
  if (number == 0) return 0;
  if (number == 255) {
    Row row{};
    // The row is needed for its base: the symbol is at tag 64 or, for the erase transition of an
    // interaction icon, at 68.
    if (!row_of(icon, erase, &row) || !iprop_hooks().plugin_caps) return 0;
    char symbol[32] = {};
    tag_text(icon, static_cast<int16_t>(row.base + 1), symbol);
    return symbol[0] ? iprop_hooks().plugin_caps(symbol, area, chunk, duration) : 0;
  }
  return iprop_hooks().builtin_caps ? iprop_hooks().builtin_caps(number, area, chunk, duration) : 0;
}

void iprop_apply_transition_defaults(IconId icon, IconAttrKey transition, int16_t duration_tag,
                                     int16_t smoothness_tag, int area) {
  int32_t default_area = 0, chunk = 0, ms = 0;
  // The direction is found from the key alone. The second comparison matters for types with
  // neither transition, where both keys are 0 and a key of 0 would otherwise count as erase.
  const int erase = transition == iprop_transition_key(nd_icon_type(icon), 1) &&
                    transition != iprop_transition_key(nd_icon_type(icon), 0);
  iprop_transition_caps(icon, transition, &default_area, &chunk, &ms, erase);
  char text[32];
  if (duration_tag) {
    // Milliseconds become seconds with two decimals: 2500 gives "2.50", 45000 is cut to "30.00".
    std::snprintf(text, sizeof text, "%.2f", std::clamp(ms, 0, 30000) * 0.001);
    iprop_set_expression_text(icon, text, duration_tag, 0);
  }
  if (smoothness_tag) {
    // Kept within 0 to 128, so 200 is written as "128".
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(std::clamp(chunk, 0, 128)));
    iprop_set_expression_text(icon, text, smoothness_tag, 0);
  }
  if (area && default_area) {
    IconAttrKey key = 0;
    // The test of the key is essential: key 0 is the code of the icon's subtype in nd_set_attr,
    // and writing 0 there would wipe it.
    if (iprop_transition_attrs(icon, &key, nullptr, erase) && key) nd_set_attr(icon, key, 0);
  }
}

// Registers each property number with its getter and setter. Durations, smoothness and area are
// installed without a getter.
void iprop_install_transitions() {
  iprop_install(21, page_get, page_set);
  iprop_install(22, erase_get, erase_set);
  iprop_install(23, icon_get, icon_set);
  iprop_install(24, nullptr, display_duration);
  iprop_install(25, nullptr, display_smoothness);
  iprop_install(53, nullptr, erase_duration);
  iprop_install(54, nullptr, erase_smoothness);
  iprop_install(55, nullptr, affected_area);
}
