// The video functions of the expression language, as a body table that
// the system-function table takes at start-up.
#pragma once

#include <cstdint>

#include "expr/ev_sfunc.h"

extern const SfBody kVideoBodies[];
extern const int kVideoBodyCount;

// The chroma key through which the video shows: the colour with its
// nearest index in the system palette (VideoChromaKey). 0 or the overlay's
// answer, which is named to the author when it refuses.
int16_t video_chroma_key(uint32_t colour);
// The chroma key from the program's current palette (only with a
// presentation window); 0 or the overlay's answer, which is named to the
// author when it refuses.
int16_t video_set_chroma_key(uint32_t colour);
