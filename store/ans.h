// Response and path attributes: giving an attached icon the attributes its
// place needs, copying them between icons, changing a response's type with
// the resets each type needs, and the common attributes that survive a
// change of subtype.
#pragma once

#include <cstdint>

#include "store/ndattr.h"
#include "store/node.h"

// Bits lo..hi of byte b of the subtype area.
constexpr IconAttrKey ans_bits(int b, int lo, int hi) {
  return nd_attr_key(1, b, lo, ((1 << (hi - lo + 1)) - 1) << lo);
}
constexpr IconAttrKey ANS_PERPETUAL = ans_bits(0, 1, 1);
constexpr IconAttrKey ANS_JUDGE = ans_bits(0, 2, 3);
constexpr IconAttrKey ANS_BRANCHING = ans_bits(0, 4, 5);
constexpr IconAttrKey ANS_PAUSE = ans_bits(0, 5, 5);
constexpr IconAttrKey ANS_CURSOR = 0x3090002;  // S9..10
constexpr IconAttrKey ANS_BUTTON = 0x30c0002;  // S12..13
constexpr IconAttrKey ANS_ERASE_MODE = 7;      // derived
constexpr IconAttrKey ANS_PATH_PAUSE = 4;      // derived

enum : int16_t {
  ANS_PATH = 1,
  ANS_TEXT_ENTRY = 2,
  ANS_HOT_SPOT = 3,
  ANS_TARGET_AREA = 4,
  ANS_MENU = 5,
  ANS_KEYPRESS = 6,
  ANS_BUTTON_RESPONSE = 7,
  ANS_CONDITIONAL = 8,
  ANS_TIME_LIMIT = 9,
  ANS_TRIES_LIMIT = 10,
  ANS_HOT_OBJECT = 11,
  ANS_EVENT = 12,
};

struct ResponseCommon {
  int16_t erase_mode, branching, judge, perpetual;
  int16_t double_click, highlight, in_area;  // S11:7, S11:6, S11:5
  int16_t cursor;                            // S9..10
  NdRect area;
};

// Zero-ended lists of the blocks that belong to a response.
extern const int16_t ANS_RESPONSE_TAGS[];
extern const int16_t ANS_TYPE_CHANGE_TAGS[];

bool ans_is_response(IconId icon);
bool ans_is_path(IconId icon);
int ans_all_perpetual(IconId icon);
int ans_has_kind_subtype(IconId icon);
int ans_reset_response_attrs(IconId icon, IconId model);
void ans_copy_attrs(IconId source, IconId target);
int ans_copy_response(IconId source, IconId target);
int ans_delete_icon_data(IconId icon, int all);
void ans_save_common(IconId icon, ResponseCommon* out);
void ans_restore_common(IconId icon, const ResponseCommon* common);
int ans_set_type(IconId icon, int16_t type);
int ans_delete_tags(IconId icon, const int16_t* tags);

// What the attributes ask of the display and the presentation engine; each
// installed by its subsystem at start-up, unset ones do nothing.
struct AnsHooks {
  void (*copy_cursor)(IconId source, IconId target) = nullptr;
  void (*copy_button)(IconId source, IconId target) = nullptr;
  void (*release_cursor_and_buttons)(IconId icon) = nullptr;
  // Gives a new button response its area as the engine places buttons.
  void (*place_button)(IconId icon) = nullptr;
  // The editing notice to the engine (kind 7: a response's type changed).
  int (*engine_notice)(int kind, IconId icon) = nullptr;
};
AnsHooks& ans_hooks();
