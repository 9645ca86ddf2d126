// The functions that talk to the asset plug-ins behind sprite icons.
#pragma once

#include <cstdint>

#include "expr/ev_sfunc.h"
#include "store/node.h"

struct ExprValue;

extern const SfBody kSfmorxBodies[];
extern const int kSfmorxBodyCount;

// The sprite branch of SetIconProperty and GetIconProperty, for symbols the
// icon property table has no entry for. False when the icon is no sprite
// icon (the caller answers as before); else the error that makes the
// setter's result 0 (0 for 1), or the getter's value in the cell.
bool sfmorx_set_icon_property(IconId icon, uint32_t symbol, ExprValue* value, int* error);
bool sfmorx_get_icon_property(IconId icon, uint32_t symbol, ExprValue* cell);
