// Setters of the icon properties whose value is a switch or a choice, and
// the getter of Erase When: each checks that the property applies to the
// icon and writes the attribute where the icon keeps it.
#include "store/ans.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndworld.h"

namespace {

// Tb:lo-hi of the type area.
constexpr IconAttrKey type_bits(int b, int lo, int hi) {
  // Builds a mask of the field's width and shifts it into place. For type_bits(3, 6, 7) the width
  // is 2, so 3 shifted by 6 gives 0xC0, with 6 as the shift. Both ends are inclusive, and a single
  // bit is written with lo equal to hi.
  return nd_attr_key(2, b, lo, ((1 << (hi - lo + 1)) - 1) << lo);
}

bool display_like(IconId icon) {
  const int16_t t = nd_icon_type(icon);
  return t == ND_DISPLAY || t == ND_INTERACTION || t == ND_MOVIE || t == ND_SPRITE;
}
bool is(IconId icon, int16_t type) {
  return nd_icon_type(icon) == type;
}
bool on(const PropValue* v) {
  // The value is read as signed, so 1 and 5 switch on, while 0 and 0xFFFFFFFF (read as -1) switch
  // off.
  return static_cast<int32_t>(v->value) > 0;
}
int16_t response_type(IconId icon) {
  return ans_is_response(icon) ? nd_icon_subtype(icon) : 0;
}

// Returns true whatever becomes of the write, so that it can end a chain of checks; the write
// happens only if each check before it passed.
bool set(IconId icon, IconAttrKey key, int32_t value) {
  nd_set_attr(icon, key, value);
  return true;
}

// A choice whose option the list does not hold is refused.
bool choice(int index, const PropValue* v) {
  // The index is that of the property in the install list, so a setter's choice number has to
  // match the slot it is installed under.
  return iprop_has_option(index, static_cast<int32_t>(v->value));
}

bool update_variables(IconId icon, const PropValue* v) {
  // Narrower than display_like: movie and sprite icons are refused.
  if (!is(icon, ND_DISPLAY) && !is(icon, ND_INTERACTION)) return false;
  return set(icon, type_bits(3, 5, 5), on(v));
}
bool direct_to_screen(IconId icon, const PropValue* v) {
  return display_like(icon) && set(icon, 10, on(v));
}
bool prevent_fade(IconId icon, const PropValue* v) {
  return is(icon, ND_ERASE) && set(icon, type_bits(1, 3, 3), on(v));
}
bool erase_previous(IconId icon, const PropValue* v) {
  return display_like(icon) && set(icon, type_bits(3, 0, 0), on(v));
}
bool prevent_erase(IconId icon, const PropValue* v) {
  return display_like(icon) && set(icon, 9, on(v));
}
bool concurrency(IconId icon, const PropValue* v) {
  // The option is checked before the icon's type, so an unknown number is refused whichever field
  // it would have gone to. Each type keeps the choice in its own byte and bits.
  if (!choice(6, v)) return false;
  switch (nd_icon_type(icon)) {
    case ND_MOTION:
      return set(icon, type_bits(0, 2, 3), static_cast<int32_t>(v->value));
    case ND_MOVIE:
      return set(icon, type_bits(5, 3, 4), static_cast<int32_t>(v->value));
    case ND_SOUND:
      return set(icon, type_bits(2, 6, 7), static_cast<int32_t>(v->value));
    case ND_VIDEO:
      return set(icon, type_bits(0, 0, 0), static_cast<int32_t>(v->value));
    default:
      return false;
  }
}
bool interruption(IconId icon, const PropValue* v) {
  return ans_is_response(icon) && choice(9, v) &&
         set(icon, ans_bits(1, 4, 5), static_cast<int32_t>(v->value));
}
// Serves two properties, index 11 for responses and index 40 for decision icons. The icon decides
// which option list and which field apply, not the index it was called through.
bool branching(IconId icon, const PropValue* v) {
  if (ans_is_response(icon)) {
    if (!choice(11, v)) return false;
    if (v->value == 3 && nd_get_attr(icon, ANS_PERPETUAL) == 0) return false;  // Return needs perpetual
    return set(icon, ANS_BRANCHING, static_cast<int32_t>(v->value));
  }
  if (!is(icon, ND_DECISION) || !choice(40, v)) return false;
  return set(icon, type_bits(0, 3, 4), static_cast<int32_t>(v->value));
}
bool erase_when(IconId icon, const PropValue* v) {
  if (!choice(13, v)) return false;
  if (ans_is_response(icon)) return set(icon, ANS_ERASE_MODE, static_cast<int32_t>(v->value));
  // Interaction icons take only 1 to 3 of the listed options, whereas a response takes whatever
  // the list holds. The value is unsigned, so the lower test excludes just 0.
  if (!is(icon, ND_INTERACTION) || v->value < 1 || v->value > 3) return false;
  return set(icon, ANS_ERASE_MODE, static_cast<int32_t>(v->value));
}
bool get_erase_when(IconId icon, PropValue* out) {
  if (!ans_is_response(icon) && !is(icon, ND_INTERACTION)) return false;
  // Responses and interaction icons share this field, so one read serves both.
  out->value = static_cast<uint32_t>(nd_get_attr(icon, ANS_ERASE_MODE));
  out->mode = 0;
  return true;
}
bool judge_status(IconId icon, const PropValue* v) {
  return ans_is_response(icon) && choice(14, v) && set(icon, ANS_JUDGE, static_cast<int32_t>(v->value));
}
bool perpetual(IconId icon, const PropValue* v) {
  const int16_t t = response_type(icon);
  // Responses that cannot be perpetual, and other icons, keep what they have.
  if (!ans_is_response(icon) || t == ANS_TEXT_ENTRY || t == ANS_KEYPRESS || t == ANS_TIME_LIMIT ||
      t == ANS_TRIES_LIMIT)
    return true;
  nd_set_attr(icon, ANS_PERPETUAL, on(v));
  // Keeps the rule that branching enforces from the other side: choice 3 is held only while the
  // response is perpetual. Switching perpetual off therefore moves a response with branching 3
  // back to 0.
  if (!on(v) && nd_get_attr(icon, ANS_BRANCHING) == 3) nd_set_attr(icon, ANS_BRANCHING, 0);
  return true;
}
bool track_interaction(IconId icon, const PropValue* v) {
  return is(icon, ND_INTERACTION) && set(icon, type_bits(8, 0, 0), on(v));
}
bool wait_button(IconId icon, const PropValue* v) {
  if (is(icon, ND_WAIT)) return set(icon, type_bits(0, 5, 5), on(v));
  if (is(icon, ND_INTERACTION)) return set(icon, type_bits(8, 7, 7), on(v));
  return false;
}
bool mode(IconId icon, const PropValue* v) {
  // These tables hold the same numbers as iprop_map_movie_mode and iprop_map_mode, so a changed
  // mapping has to be made in both places.
  static const int kMovie[] = {3, 1, 0, 2};
  static const int kSprite[] = {4, 0, 1, 2, 3, 7};
  // Kept unsigned so that a negative value becomes a large one and fails the upper bound before it
  // can index a table. Option 2 on a movie icon stores 0.
  const uint32_t option = v->value;
  if (is(icon, ND_MOVIE)) return option < 4 && set(icon, type_bits(5, 5, 7), kMovie[option]);
  if (is(icon, ND_SPRITE)) return option < 6 && set(icon, type_bits(7, 4, 6), kSprite[option]);
  // Display and interaction icons: every object of the display takes it.
  const int m = iprop_map_mode(static_cast<int32_t>(option));
  // The mapped mode is -1 for an unknown option and has to be refused before it reaches the
  // display change.
  if ((!is(icon, ND_DISPLAY) && !is(icon, ND_INTERACTION)) || m < 0) return false;
  IpropDisplayChange change{0, 0, 1, m};
  return iprop_change_display(icon, &change) == 0;
}
bool positioning(IconId icon, const PropValue* v) {
  static const int kCode[] = {5, 0, 2, 4};
  // The bound is tested before the lookup, and the order of the chain guarantees it. Option 2
  // stores code 2 and option 3 stores code 4; iprop_position_allows later reads the code to decide
  // which position expressions the icon accepts.
  return display_like(icon) && v->value < 4 && set(icon, 5, kCode[v->value]);
}
bool movable(IconId icon, const PropValue* v) {
  return display_like(icon) && choice(37, v) && set(icon, type_bits(3, 6, 7), static_cast<int32_t>(v->value));
}
bool pause_branching(IconId icon, const PropValue* v) {
  return ans_is_path(icon) && set(icon, ANS_PATH_PAUSE, on(v));
}
// The stored choice also gates repeat_condition, which accepts an expression only while this field
// is 3 or 5.
bool repeat(IconId icon, const PropValue* v) {
  return is(icon, ND_DECISION) && choice(39, v) &&
         set(icon, type_bits(0, 5, 7), static_cast<int32_t>(v->value));
}
bool reset_paths(IconId icon, const PropValue* v) {
  // Reads the field that branching writes for decision icons. With choice 2 or 3 there, the switch
  // is refused in both directions, off as well as on.
  return is(icon, ND_DECISION) && nd_get_attr(icon, type_bits(0, 3, 4)) <= 1 &&
         set(icon, type_bits(0, 1, 1), on(v));
}
bool erase_content(IconId icon, const PropValue* v) {
  return ans_is_path(icon) && choice(43, v) && set(icon, ANS_ERASE_MODE, static_cast<int32_t>(v->value));
}
bool automatic_match(IconId icon, const PropValue* v) {
  return response_type(icon) == ANS_CONDITIONAL && choice(45, v) &&
         set(icon, ans_bits(1, 6, 7), static_cast<int32_t>(v->value));
}
bool hot(IconId icon) {
  // response_type gives 0 for an icon that is not a response, so such icons fail here without a
  // test of their own.
  const int16_t t = response_type(icon);
  return t == ANS_HOT_SPOT || t == ANS_HOT_OBJECT;
}
bool hilight_match(IconId icon, const PropValue* v) {
  return hot(icon) && set(icon, ans_bits(11, 6, 6), on(v));
}
bool match(IconId icon, const PropValue* v) {
  if (!hot(icon) || !choice(47, v)) return false;
  // One choice is spread over two bits, and both are written each time so that the earlier choice
  // is cleared. Option 1 sets bit 7 and clears bit 5, option 2 does the reverse, and any other
  // listed option clears both. Bit 6 between them belongs to hilight_match.
  nd_set_attr(icon, ans_bits(11, 7, 7), v->value == 1);
  nd_set_attr(icon, ans_bits(11, 5, 5), v->value == 2);
  return true;
}
bool mark_match(IconId icon, const PropValue* v) {
  return response_type(icon) == ANS_HOT_SPOT && set(icon, ans_bits(11, 3, 3), on(v));
}
bool wait_click(IconId icon, const PropValue* v) {
  return is(icon, ND_WAIT) && set(icon, type_bits(0, 7, 7), on(v));
}
bool wait_keypress(IconId icon, const PropValue* v) {
  return is(icon, ND_WAIT) && set(icon, type_bits(0, 6, 6), on(v));
}
bool show_countdown(IconId icon, const PropValue* v) {
  // Tag 1007 is where time_limit stores a wait icon's expression, so the limit has to be set
  // first. Switching on without one stores 0 and still returns true, and adding a limit later does
  // not switch the countdown on.
  if (!is(icon, ND_WAIT)) return false;
  // Without a time limit there is nothing to count down.
  return set(icon, type_bits(0, 4, 4), nd_get_len(icon, 1007) > 0 && on(v));
}

}  // namespace

// Slot 13 is the only one here with a getter; the others pass null. Branching appears twice, at 11
// and 40, because the one setter handles both kinds of icon.
void iprop_install_switches_and_choices() {
  iprop_install(0, nullptr, update_variables);
  iprop_install(1, nullptr, direct_to_screen);
  iprop_install(2, nullptr, prevent_fade);
  iprop_install(4, nullptr, erase_previous);
  iprop_install(5, nullptr, prevent_erase);
  iprop_install(6, nullptr, concurrency);
  iprop_install(9, nullptr, interruption);
  iprop_install(11, nullptr, branching);
  iprop_install(13, get_erase_when, erase_when);
  iprop_install(14, nullptr, judge_status);
  iprop_install(15, nullptr, perpetual);
  iprop_install(16, nullptr, track_interaction);
  iprop_install(19, nullptr, wait_button);
  iprop_install(20, nullptr, mode);
  iprop_install(26, nullptr, positioning);
  iprop_install(37, nullptr, movable);
  iprop_install(38, nullptr, pause_branching);
  iprop_install(39, nullptr, repeat);
  iprop_install(40, nullptr, branching);
  iprop_install(41, nullptr, reset_paths);
  iprop_install(43, nullptr, erase_content);
  iprop_install(45, nullptr, automatic_match);
  iprop_install(46, nullptr, hilight_match);
  iprop_install(47, nullptr, match);
  iprop_install(48, nullptr, mark_match);
  iprop_install(50, nullptr, wait_click);
  iprop_install(51, nullptr, wait_keypress);
  iprop_install(52, nullptr, show_countdown);
}
