// The functions over icon properties by symbol, the posted positions and
// sizes of displays and responses, and SaveFile.
#pragma once

#include "expr/ev_sfunc.h"
#include "store/node.h"

extern const SfBody kSfconstPropBodies[];
extern const int kSfconstPropBodyCount;

// The posted data as GetPostPoint and GetPostSize read it (symbols 71
// "display" and 72 "response" by their texts): 1 with the two numbers, 0
// when the icon has none of that kind.
int sfprop_post_point(IconId icon, const char* which, int32_t* x, int32_t* y);
int sfprop_post_size(IconId icon, const char* which, int32_t* width, int32_t* height);
