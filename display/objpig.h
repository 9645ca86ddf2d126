// Writing an edited display list out as one picture: each object kind the
// converter knows becomes its shape item behind only the state items whose
// values change; objects of other kinds are counted as left out.
#pragma once

#include <cstdint>
#include <vector>

#include "display/dispobj.h"
#include "display/pigapi.h"

// Flags of the conversion.
constexpr uint32_t PIG_CONV_SELECTED = 0x01;  // only selected objects (groups keep every visible member)
constexpr uint32_t PIG_CONV_RECORDS = 0x02;   // large bitmaps and media into records of the record file

// Kinds of objects the converter tells apart by message function.
enum : int {
  PIG_KIND_TEXT = 0,
  PIG_KIND_RECT = 1,
  PIG_KIND_ROUND_RECT = 2,
  PIG_KIND_OVAL = 3,
  PIG_KIND_PIE = 4,
  PIG_KIND_LINE = 5,
  PIG_KIND_LINE_B = 6,
  PIG_KIND_BITMAP = 7,
  PIG_KIND_POLYGON = 8,
  PIG_KIND_GROUP = 9,
  PIG_KIND_OLE = 10,
  PIG_KIND_MEDIA = 11,
  // Arcs come from pictures too; written back so that none is lost.
  PIG_KIND_ARC = 12,
};

// The state of one conversion: the recording context with the state the
// items so far have set and the state the next object asks for.
struct PigConvState {
  PigContext context;
  PigDrawState emitted;
  PigDrawState pending;
  win::RECT bounds;                 // union of the converted objects' bounds
  int32_t left_out;                 // objects of kinds the converter does not know
  std::vector<uint8_t> last_table;  // the colour table written last (entries)
  bool has_table = false;
};

// The kind (0 to 12) of a message function, -1 for kinds not written.
int pig_conv_kind(DisplayMessageFn fn);
// A new movable block holding the picture, or none when out of memory or
// when an object failed. `left_out` (may be null) receives the number of
// objects that were not written because their kind is unknown, so the
// caller can tell the author that the picture lacks them.
win::HGLOBAL pig_conv_objects(DisplayList* list, int record_file, uint32_t flags,
                              int32_t* left_out = nullptr);
// Converts the visible (and with PIG_CONV_SELECTED, selected) objects of a
// list: 0 or the first error.
int pig_conv_list(DisplayList* list, PigConvState* state, uint32_t flags);
int pig_conv_object(DisplayObject* object, PigConvState* state, uint32_t flags);
