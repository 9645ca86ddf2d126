// Setters of the icon properties whose value is an expression: the text is
// compiled for the icon, stored with its reference list, and the icon's
// back-pointers are brought up to date.
#include <algorithm>
#include <cstring>

#include "frame/mem32_w.h"
#include "store/ans.h"
#include "store/backref.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/ref.h"

namespace {

// Functions the rest of the program fills in through iprop_hooks. Any of them may be unset, so the
// code here tests each one before calling it and has a fallback for its absence.
IpropHooks g_hooks;

// A null message becomes an empty string, so the hook gets a valid string to read. It is also
// called with status 0 when a set succeeds.
void report(int status, const char* message) {
  if (g_hooks.report) g_hooks.report(status, message ? message : "");
}

bool display_like(IconId icon) {
  const int16_t t = nd_icon_type(icon);
  return t == ND_DISPLAY || t == ND_INTERACTION || t == ND_MOVIE || t == ND_SPRITE;
}
bool is(IconId icon, int16_t type) {
  return nd_icon_type(icon) == type;
}
// Gives 0 for an icon that is not a response, so callers can compare the result with a response
// type without a separate check.
int16_t response_type(IconId icon) {
  return ans_is_response(icon) ? nd_icon_subtype(icon) : 0;
}
bool area_response(IconId icon) {
  const int16_t t = response_type(icon);
  return t == ANS_HOT_SPOT || t == ANS_TARGET_AREA || t == ANS_BUTTON_RESPONSE;
}

// The value is taken as a handle to the expression's text. The setters below differ only in which
// icons they accept and which tag they pass here; a false result means that nothing applied or
// that the set failed.
bool store(IconId icon, int16_t tag, const PropValue* v) {
  return iprop_set_expression(icon, tag, win::HGLOBAL{v->value});
}

bool layer(IconId icon, const PropValue* v) {
  if (is(icon, ND_MOTION)) return store(icon, 1013, v);
  return display_like(icon) && store(icon, 1044, v);
}
// The tests run in order and the first match decides the tag. A decision icon that is also a
// response skips 1005 and ends at 1009.
bool time_limit(IconId icon, const PropValue* v) {
  if (is(icon, ND_MOTION)) return store(icon, 1012, v);
  if (is(icon, ND_DECISION) && !ans_is_response(icon)) return store(icon, 1005, v);
  if (is(icon, ND_WAIT)) return store(icon, 1007, v);
  return ans_is_response(icon) && store(icon, 1009, v);
}
bool active_if(IconId icon, const PropValue* v) {
  return ans_is_response(icon) && store(icon, 1008, v);
}
bool weight(IconId icon, const PropValue* v) {
  return is(icon, ND_INTERACTION) && store(icon, 1054, v);
}
bool calculate_expression(IconId icon, const PropValue* v) {
  return is(icon, ND_NAVIGATE) && store(icon, 1045, v);
}
template <int16_t Tag, bool Motion>
bool positioned(IconId icon, const PropValue* v) {
  // The icon's type is tested before its positioning code, and both must pass before anything is
  // compiled or stored. Motion icons are let in only by instances whose Motion argument is true.
  const bool ok = (display_like(icon) || (Motion && is(icon, ND_MOTION))) && iprop_position_allows(icon, Tag);
  return ok && store(icon, Tag, v);
}
// Shares tag 1025 with destination_x; the icon's type decides which of the two properties the
// stored expression belongs to.
bool initial_x(IconId icon, const PropValue* v) {
  return display_like(icon) && iprop_position_allows(icon, 1025) && store(icon, 1025, v);
}
bool initial_y(IconId icon, const PropValue* v) {
  return display_like(icon) && iprop_position_allows(icon, 1025) && store(icon, 1026, v);
}
bool destination_x(IconId icon, const PropValue* v) {
  return is(icon, ND_MOTION) && iprop_position_allows(icon, 1025) && store(icon, 1025, v);
}
bool destination_y(IconId icon, const PropValue* v) {
  return is(icon, ND_MOTION) && iprop_position_allows(icon, 1026) && store(icon, 1026, v);
}
template <int16_t ResponseTag, int16_t InteractionTag>
bool located(IconId icon, const PropValue* v) {
  // Area responses keep four expressions, 1040 to 1043, and a rectangle worked out from them.
  // Interaction icons keep theirs under other tags and have no rectangle updated here.
  if (area_response(icon)) {
    // The expression must be stored first, because iprop_update_response_rect evaluates by tag and
    // would otherwise work from the previous one.
    if (!store(icon, ResponseTag, v)) return false;
    iprop_update_response_rect(icon);
    return true;
  }
  return is(icon, ND_INTERACTION) && store(icon, InteractionTag, v);
}
bool calculate_path(IconId icon, const PropValue* v) {
  // Reads the same two bits that the branching setter writes for a decision icon, so that choice
  // has to be 3 before a path expression is accepted.
  return is(icon, ND_DECISION) && nd_get_attr(icon, nd_attr_key(2, 0, 3, 0x18)) == 3 && store(icon, 1004, v);
}
bool maximum_tries(IconId icon, const PropValue* v) {
  if (response_type(icon) != ANS_TRIES_LIMIT) return true;  // other icons keep what they have
  return store(icon, 1010, v);
}
bool repeat_condition(IconId icon, const PropValue* v) {
  // These are the three bits the repeat setter writes. Only choices 3 and 5 take a condition, so
  // the choice must be made before the expression is set.
  const int repeat = nd_get_attr(icon, nd_attr_key(2, 0, 5, 0xE0));
  return is(icon, ND_DECISION) && (repeat == 3 || repeat == 5) && store(icon, 1003, v);
}
bool score(IconId icon, const PropValue* v) {
  return ans_is_response(icon) && store(icon, 1056, v);
}

}  // namespace

IpropHooks& iprop_hooks() {
  return g_hooks;
}

// Turns an option's position in the list into the stored mode: option 0 gives 4 and option 5 gives
// 7. Anything outside 0 to 5 gives -1, which callers must test before storing.
int iprop_map_mode(int option) {
  static const int kModes[] = {4, 0, 1, 2, 3, 7};
  return option >= 0 && option < 6 ? kModes[option] : -1;
}
int iprop_map_movie_mode(int option) {
  static const int kModes[] = {3, 1, 0, 2};
  return option >= 0 && option < 4 ? kModes[option] : -1;
}

// Attribute 5 holds the code written by the positioning setter. Code 5 allows no tag, code 0
// allows 1025 and 1026, code 2 allows 1025, 1027 and 1029, and code 4 allows all six. An
// expression is therefore refused until a fitting positioning has been chosen.
bool iprop_position_allows(IconId icon, int16_t tag) {
  const int code = nd_get_attr(icon, 5);
  switch (tag) {
    case 1025:
      return code == 0 || code == 2 || code == 3 || code == 4;
    case 1026:
      return code == 0 || code == 4;
    case 1027:
    case 1029:
      return code == 2 || code == 3 || code == 4;
    case 1028:
    case 1030:
      return code == 4;
    default:
      return false;
  }
}

namespace {
// Writes a block of the icon's node data back (none: removes it).
void put_block(IconId icon, int16_t tag, win::HGLOBAL block) {
  if (!block) {
    nd_delete_block(icon, tag);
    return;
  }
  // The length is passed as 16 bits, so it is capped rather than wrapped: a handle of 70000 bytes
  // is written as 65535.
  nd_put_hand(icon, tag, block, static_cast<uint16_t>(std::min<uint32_t>(mem_get_size(block), 0xFFFF)));
}
}  // namespace

// Returns 0 on success and a status otherwise, which is also reported. Null or empty text removes
// the stored expression. A nonzero calculation marks the attached calculation, which keeps
// attribute 1 as its presence flag instead of a separate reference list.
int iprop_set_expression_text(IconId icon, const char* text, int16_t tag, int calculation) {
  int status = 0;
  char message[512] = {};
  win::HGLOBAL code = nullptr;
  const bool has_text = text && text[0];
  // 1. The compile, as the dialogs check an expression.
  if (has_text) {
    int position = 0;
    // Without a compile hook the text counts as error 1, which becomes status 8006 below, so
    // uncompiled text is never stored.
    int error = g_hooks.compile ? g_hooks.compile(icon, text, calculation, &code, &position) : 1;
    if (error != 0) {
      status = error == 11 ? 8 : error == 22 ? 8015 : 8006;
      if (g_hooks.error_text) {
        if (win::HGLOBAL m = g_hooks.error_text(error, text, position)) {
          // The array starts zeroed and the copy stops one byte short of its end, so a long
          // message is cut but still terminated.
          std::strncpy(message, static_cast<const char*>(mem_deref(m)), sizeof message - 1);
          mem_free(m);
        }
      }
      if (!message[0]) std::strcpy(message, "The expression cannot be compiled.");
      if (code) mem_free(code);
      report(status, message);
      return status;
    }
  }
  // 2. The references the icon holds now, and 3. those of the new code.
  HandleArray before;
  // Must be taken before any block changes: bk_refresh_icon_refs needs the old references to find
  // the icons that lose a pointer.
  if (!ref_collect_icon_refs(icon, &before)) {
    if (code) mem_free(code);
    report(11, "Out of memory.");
    return 11;
  }
  // Stays null for a calculation and for removed text; step 4 then deletes the list instead of
  // writing one.
  win::HGLOBAL refs = nullptr;
  if (!calculation && code && g_hooks.collect_refs && g_hooks.collect_refs(icon, code, &refs) != 0)
    status = 11;
  // What the icon holds now, put back should its referents not learn of the
  // new code: the icon never holds code whose back-pointers are missing.
  const auto refs_tag = static_cast<int16_t>(tag + 2000);
  win::HGLOBAL old_code = nullptr;
  win::HGLOBAL old_refs = nullptr;
  const int32_t old_has_code = calculation ? nd_get_attr(icon, 1) : 0;
  const int32_t old_may_refer = nd_get_attr(icon, 2);
  if (status == 0) {
    // A block with a length but no handle is a failed read, not an absent block. Stopping here
    // leaves the icon untouched, since a later rollback would have nothing to restore.
    if (nd_get_len(icon, tag) > 0 && !(old_code = nd_get_hand(icon, tag))) status = 11;
    if (status == 0 && !calculation && nd_get_len(icon, refs_tag) > 0 &&
        !(old_refs = nd_get_hand(icon, refs_tag)))
      status = 11;
  }
  // 4. The code and its reference list.
  if (status == 0) {
    // Code the block cannot hold whole is refused, not stored cut.
    const uint32_t size = code ? mem_get_size(code) : 0;
    // The put takes a 16-bit length, so a block of 65536 bytes would be passed as 0 without the
    // size test.
    int r = !code            ? nd_delete_block(icon, tag)
            : size <= 0xFFFF ? nd_put_hand(icon, tag, code, static_cast<uint16_t>(size))
                             : 8;
    if (r == 0 && calculation) nd_set_attr(icon, 1, code ? 1 : 0);
    if (r == 0 && !calculation) {
      r = refs ? nd_put_hand(icon, refs_tag, refs, static_cast<uint16_t>(mem_get_size(refs)))
               : nd_delete_block(icon, refs_tag);
    }
    if (r != 0) status = 8;
    if (code) nd_set_attr(icon, 2, 1);  // it may hold references now
  }
  // 5. The back-pointers.
  if (status == 0 && !bk_refresh_icon_refs(icon, &before)) {
    status = 11;
    HandleArray after;
    // Collected before the old blocks go back, while the icon still holds the new code; afterwards
    // the new references could no longer be found.
    const bool collected = ref_collect_icon_refs(icon, &after);
    put_block(icon, tag, old_code);
    if (!calculation) put_block(icon, refs_tag, old_refs);
    if (calculation) nd_set_attr(icon, 1, old_has_code);
    nd_set_attr(icon, 2, old_may_refer);
    // Every entry is set to the count the icon holds now, so a refresh from
    // the new code's references undoes a partial one.
    if (collected) {
      bk_refresh_icon_refs(icon, &after);
      wbs_free(&after);
    }
  }
  // The handles from nd_get_hand, the compiler and the reference collector belong to this
  // function, and each path that gets this far frees them here.
  if (old_code) mem_free(old_code);
  if (old_refs) mem_free(old_refs);
  wbs_free(&before);
  if (code) mem_free(code);
  if (refs) mem_free(refs);
  report(status, status ? "Out of memory." : "");
  return status;
}

bool iprop_set_expression(IconId icon, int16_t tag, win::HGLOBAL text) {
  // The text stays locked until the compile and store are done, because t points into the block.
  const char* t = text ? static_cast<const char*>(mem_lock(text)) : nullptr;
  // A text handle that holds no NUL is not read past its end.
  bool ended = !t || std::memchr(t, 0, mem_get_size(text)) != nullptr;
  int r = ended ? iprop_set_expression_text(icon, t, tag, 0) : 8006;
  if (text) mem_unlock(text);
  return r == 0;
}

// The caller owns the returned handle and frees it. Null means that there is no stored expression,
// no converter hook, or a failed conversion.
win::HGLOBAL iprop_get_expression_text(IconId icon, int16_t tag) {
  win::HGLOBAL code = nd_get_hand(icon, tag);
  if (!code || !g_hooks.code_to_text) {
    if (code) mem_free(code);
    return nullptr;
  }
  win::HGLOBAL text = g_hooks.code_to_text(icon, code);
  mem_free(code);
  return text;
}

void iprop_update_response_rect(IconId icon) {
  NdRect r{};
  nd_get_response_rect(icon, &r);
  auto value = [&](int16_t tag, int32_t present) {
    int32_t v = present;
    // A failing hook may already have changed v, so the present value is put back. An edge without
    // a usable expression thus keeps its place.
    if (!g_hooks.eval_number || !g_hooks.eval_number(icon, tag, &v)) v = present;
    // Keeps the sums below small: left plus width is at most 65534, far from overflowing 32 bits.
    return std::clamp<int32_t>(v, -32767, 32767);
  };
  const int32_t left = value(1040, r.left), top = value(1041, r.top);
  const int32_t width = value(1042, r.right - r.left), height = value(1043, r.bottom - r.top);
  // The far edges are clamped after adding. With left 1990 and width 50, right is 2040 and is
  // stored as 2000.
  NdRect out{std::clamp<int32_t>(left, -1000, 2000), std::clamp<int32_t>(top, -1000, 2000),
             std::clamp<int32_t>(left + width, -1000, 2000), std::clamp<int32_t>(top + height, -1000, 2000)};
  // A negative size collapses to an empty rectangle instead of an inverted one: left 100 with
  // width -20 gives right 80, raised to 100.
  out.right = std::max(out.right, out.left);
  out.bottom = std::max(out.bottom, out.top);
  nd_set_response_rect(icon, &out);
}

// The first argument is the property's index and the null is the absent getter. These indexes do
// not overlap those installed by iprop_install_switches_and_choices.
void iprop_install_expressions() {
  iprop_install(3, nullptr, layer);
  iprop_install(7, nullptr, time_limit);
  iprop_install(12, nullptr, active_if);
  iprop_install(17, nullptr, weight);
  iprop_install(18, nullptr, calculate_expression);
  iprop_install(27, nullptr, positioned<1027, true>);
  iprop_install(28, nullptr, positioned<1028, true>);
  iprop_install(29, nullptr, initial_x);
  iprop_install(30, nullptr, initial_y);
  iprop_install(31, nullptr, positioned<1029, true>);
  iprop_install(32, nullptr, positioned<1030, true>);
  iprop_install(33, nullptr, destination_x);
  iprop_install(34, nullptr, destination_y);
  iprop_install(35, nullptr, located<1040, 1036>);
  iprop_install(36, nullptr, located<1041, 1037>);
  iprop_install(42, nullptr, calculate_path);
  iprop_install(49, nullptr, maximum_tries);
  iprop_install(57, nullptr, located<1042, 1038>);
  iprop_install(58, nullptr, located<1043, 1039>);
  iprop_install(59, nullptr, repeat_condition);
  iprop_install(61, nullptr, score);
}
