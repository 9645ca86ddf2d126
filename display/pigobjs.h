// Turning a stored picture back into editable display objects: every
// drawing item becomes an object of its kind (shapes, lines, polygons,
// bitmaps, text, OLE objects, media elements) with the picture's drawing
// state as its style, and groups become group objects.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "win/kernel.h"
#include "win/types.h"

// Result codes beyond the picture ones.
constexpr int32_t PIG_ERR_TOO_MANY = 21;
// Polygons and bitmaps one conversion makes at most; the next fails with 21.
constexpr int32_t PIG_MAX_HEAVY_OBJECTS = 2000;
// Groups deeper than this are flattened into the enclosing list.
constexpr int PIG_MAX_GROUP_DEPTH = 20;

struct PigToObjectsResult {
  int32_t made;  // objects appended, group members included
};

// Appends an object per drawing item of the picture to the list, in item
// order, each with a fresh id. `position` (may be null) places the picture's
// origin rectangle's top-left there. `owner` is the value handed to text and
// media objects. 0 or an error; objects made before a failing item stay.
int pig_to_display_objects(win::HGLOBAL picture, int file, DisplayList* list, uint32_t owner,
                           const win::POINT* position, int32_t flags, PigToObjectsResult* result = nullptr);
