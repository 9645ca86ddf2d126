// A component object's own data saved into and loaded from a memory block
// through its persist interface and a memory stream.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// IVokPersist, of the component: 3 GetSize (0 nothing to save, -1 not
// known, else the expected size), 4 Save into a stream, 5 Load from one.
// The component opens the stream it is given.
struct VokPersistOps {
  VokUnknownOps unk;
  VokResult (*get_size)(VokInterface* self, int32_t* size);
  VokResult (*save)(VokInterface* self, VokInterface* stream);
  VokResult (*load)(VokInterface* self, VokInterface* stream);
};
extern const VokIID IID_IVokPersist;

// Saves the object's data into a new block (handle 0 and size 0 when it
// has none); 0 or the first failure.
VokResult vok_persist_save(VokInterface* object, uint32_t* handle, uint32_t* size);
// Loads the object's data from a block, which is consumed either way.
VokResult vok_persist_load(VokInterface* object, uint32_t handle, uint32_t size);
