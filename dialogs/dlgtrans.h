// The Transition Options dialog: a transition picked by category, its
// duration, smoothness and area, values kept per transition while the
// dialog is up, and the chosen one stored on OK.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/dlgevent.h"
#include "store/node.h"

constexpr int DLGTRANS_DIALOG = 157;

enum DlgTransItem : int {
  DTI_APPLY = 3,
  DTI_RESET = 4,
  DTI_OPTIONS = 5,
  DTI_ABOUT = 6,
  DTI_CATEGORIES = 7,
  DTI_TRANSITIONS = 8,
  DTI_ENTIRE = 9,
  DTI_CHANGING = 10,
  DTI_STATUS = 11,
  DTI_DURATION = 12,
  DTI_SMOOTHNESS = 13,
};

// Category list values: All, the built-in list, and a plug-in category
// (code << 16 | 3, code 65535 for one that is none of the known words).
constexpr int32_t DLGTRANS_ALL = 1, DLGTRANS_INTERNAL = 2, DLGTRANS_PLUGIN_CATEGORY = 3;
// A plug-in transition's value: 255 + its position in the registry.
constexpr int DLGTRANS_PLUGIN = 255;

// Where a transition of an icon is kept, chosen by the icon's type.
struct TransitionContext {
  int list;              // string of the built-in list: 7860, 7861 or 7862
  int caption;           // 0 Transition, 1 Page, 2 Erase, 3 Return Transition
  int16_t base_tag;      // plug-in name tag; symbol and options follow (63 or 67)
  uint32_t number_key;   // IconAttrKey of the transition number byte
  uint32_t affects_key;  // IconAttrKey of "Entire Window", 0 for none
  int16_t duration_tag;  // expression tags
  int16_t smoothness_tag;
};
// The context of an icon; `erase` asks for an interaction's erase transition,
// `as_file` for the file's own (the File Properties dialog open).
TransitionContext dlgtrans_context(IconId icon, bool erase, bool as_file);

// A plug-in category as listed: a known word (any letter case) gives its
// shown word and code 0 to 6; any other name is shown as it is, code 65535.
std::string dlgtrans_category_name(const char* category, int* code);
// A duration in milliseconds as the field shows it: seconds with at most
// two decimals, clamped to 0 to 30 seconds.
std::string dlgtrans_seconds_text(int32_t milliseconds);

int32_t dlgtrans_event(int event, DialogEvent* record);
void dlgtrans_register();
