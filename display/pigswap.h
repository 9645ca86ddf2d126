// Pictures of the other platform's byte order turned in place as a whole,
// in either direction, with colour index maps made again for the current
// file's palette on the way.
#pragma once

#include <cstdint>

#include "win/kernel.h"

// from_foreign not 0: the picture is in the other order and becomes
// native; 0: the native picture becomes the other order. 0, 3 when the
// picture cannot be opened, or the walk's error (11 for a damaged item:
// the items before it are turned, the rest not).
int pig_convert(win::HGLOBAL picture, int file, int from_foreign);

struct SwapRecord;
// The record store's converter of picture records (type 52): 0, or 5000
// when the picture is damaged.
int pig_swap_picture_record(SwapRecord* record, uint8_t* data, uint32_t size, int reading);
