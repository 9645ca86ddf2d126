// Media elements shown through an asset instance as sprite-like display
// objects inside a display list (the media objects' players use these).
#pragma once

#include <cstdint>

#include "host/xasset.h"

struct DisplayList;
struct SpriteObject;

// The viewer services component, found by its class at component-host
// start and started; when it is missing or cannot be made, message 250
// says so and the start still succeeds (0). The stop stops and releases
// it.
int32_t viewer_start();
void viewer_stop();
// The started viewer services (borrowed), or null.
VokInterface* viewer_services();
// Creates the registry's registration of the class that offers the
// interface: 0x80040001 for a missing argument, 0x80040005 when no
// registration matches, else the creation's result.
VokResult viewer_find_class(const VokIID* class_id, const VokIID* iid, VokInterface** out);

// Binds an asset to an instance without capability bits.
VokResult viewer_attach_asset(AssetInstance* instance, VokInterface* asset);
// Makes the element's actor and viewer callback and fills the object head;
// added to the list when one is given. 0 or the component error; nothing
// is left inserted on failure.
VokResult viewer_show_element(DisplayList* list, SpriteObject* object, AssetInstance* instance);
VokResult viewer_make_object(DisplayList* list, SpriteObject* object, AssetInstance* instance, bool insert);
// Tells the object it is about to be drawn and adds it; its id, or 0.
uint32_t viewer_insert(DisplayList* list, SpriteObject* object);
