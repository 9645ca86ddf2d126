// The rich text writer: the selected characters of a text object with their
// fonts, sizes, colours, style bits, paragraph formats, tab stops and named
// styles, as rich text in a new movable block.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "win/kernel.h"

// The block and its size in bytes; null (size 0) when the selection is
// empty or memory runs out.
win::HGLOBAL rtf_export_selection(TextHandle object, uint32_t* size);
