// Media elements shown through an asset instance as sprite-like display
// objects inside a display list (the media objects' players use these).
#pragma once

#include <cstdint>

#include "host/xasset.h"

struct DisplayList;
struct SpriteObject;

// Binds an asset to an instance without capability bits.
VokResult viewer_attach_asset(AssetInstance* instance, VokInterface* asset);
// Makes the element's actor and viewer callback and fills the object head;
// added to the list when one is given. 0 or the component error; nothing
// is left inserted on failure.
VokResult viewer_show_element(DisplayList* list, SpriteObject* object, AssetInstance* instance);
VokResult viewer_make_object(DisplayList* list, SpriteObject* object, AssetInstance* instance, bool insert);
// Tells the object it is about to be drawn and adds it; its id, or 0.
uint32_t viewer_insert(DisplayList* list, SpriteObject* object);
