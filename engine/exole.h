// OLE objects at run time: the OLE object that a display icon shows in the
// presentation, found for the OLE functions of expressions, and the warning
// to the author when that object is not interactive.
#pragma once

#include <cstdint>

#include "media/oleobj.h"

constexpr int EX_OLE_WARNING_MESSAGE = 227;
constexpr int EX_OLE_WARNING_HELP = 7149;
// The icon's title in the warning is cut to this many bytes.
constexpr int EX_OLE_TITLE_BYTES = 20;

// When the icon's display (object 0) is on screen and holds an OLE object
// (itself or, for a group, a member): 1 with the object's display-object id.
// A non-interactive object makes the warning appear first, while it is on.
int ex_find_ole_object(uint32_t icon, uint32_t* object);
// The search of ex_find_ole_object's test message, carried in its argument
// block: the first OLE member found, whether it is interactive, and what to
// do with it while its list is locked (none: only find it).
struct ExOleSearch {
  uint32_t found = 0;
  int interactive = 1;
  void (*act)(DisplayObject* object, void* user) = nullptr;
  void* user = nullptr;
};
// The test: 1 when the member is an OLE object, which is then noted in the
// search (and acted on).
int32_t ex_match_ole_object(DisplayObject* member, void* search);

// The OLE object of an icon as the OLE functions drive it; null when the
// icon shows none. Valid until the next call.
OleObjectView* ex_ole_object_view(uint32_t icon);
// Tests put their own look-up in place of the presentation's (null: the
// presentation's again).
using ExOleLookup = OleObjectView* (*)(uint32_t icon);
void ex_set_ole_lookup(ExOleLookup lookup);
