// Transition settings and names: the built-in transitions' defaults and
// capabilities, an icon's transition settings read from its attributes and
// expressions, and the names that dialogs and lists show.
#pragma once

#include <cstdint>

#include "display/fx.h"
#include "store/node.h"

// The name lists of the string table: display, interaction-display, sprite
// and the file's own transitions; framework pages; erase transitions.
constexpr int FX_NAMES_DISPLAY = 7860;
constexpr int FX_NAMES_FRAMEWORK = 7861;
constexpr int FX_NAMES_ERASE = 7862;
constexpr int FX_MISSING_NAME = 7866;

// Capability bits of a transition, for the Transition Options dialog.
constexpr uint8_t FX_CAP_ENTIRE_DEFAULT = 0x01;
constexpr uint8_t FX_CAP_CHANGING_DEFAULT = 0x02;
constexpr uint8_t FX_CAP_ENTIRE = 0x04;
constexpr uint8_t FX_CAP_CHANGING = 0x08;
constexpr uint8_t FX_CAP_ABOUT = 0x10;
constexpr uint8_t FX_CAP_OPTIONS = 0x20;
constexpr uint8_t FX_CAP_SMOOTHNESS = 0x40;
constexpr uint8_t FX_CAP_DURATION = 0x80;

// Reads the icon's transition settings into `out` (smoothness in the chunk
// field, as stored); the name tag is 67 for an interaction's erase
// transition, 63 for every other. Answers the area flag: 1 "Entire Window",
// 0 "Changing Area Only".
int fx_icon_settings(IconId icon, int16_t name_tag, TransitionSettings* out);
// The default smoothness and duration of a built-in and its capability byte.
uint8_t fx_default_settings(int number, int32_t* chunk, int32_t* duration);
// The name of the icon's transition (the erase transition of an
// interaction with `erase`); the buffer is left untouched when a built-in
// number is not in the icon's list.
void fx_transition_name(IconId icon, int erase, char* buffer, int size);
// The name of a built-in number in a name list; false when it has none.
bool fx_list_name(int list, int number, char* buffer, int size);
// A duration in seconds or a smoothness as the icon settings take it: -1
// for a value that is not a number or is negative, else truncated and at
// most `limit`.
int32_t fx_setting_value(double value, double scale, int32_t limit);

// Fills the icon store's transition hooks (names and capabilities).
void fx_install_store_hooks();
