// The presentation after stored text was reformatted: the displays of the
// rewritten icons shown again, and with them the displays that show those
// icons through a library link.
#pragma once

#include <cstdint>

#include "frame/set.h"

struct DisplayObject;
struct EngineObjectTail;

// Erases the icon's display (object 0) and shows it again from its stored
// record with its own display stamp, the pending transition dropped;
// nothing when it is not on screen.
void ww_refresh_icon(uint32_t icon);

// The walk's data of ww_collect_linked_objects: the reformatted icons and
// the set that receives the icons showing one of them through their link.
struct WwLinkedCollect {
  KeySet request;
  KeySet result;
};
// A visitor of ex_for_each_object: an object 0 whose icon is linked to a
// library icon of the request adds its icon to the result. Always 1 (go on).
int ww_collect_linked_objects(DisplayObject* object, EngineObjectTail* tail, void* collect);

// Every icon of the set refreshed, then every icon on screen linked to one
// of them.
void ww_refresh_reformatted(KeySet icons);
