// Byte streams of the component interface and the host's two stream
// classes: the memory stream (over a movable block or a stored record) and
// the chunk stream (read only, over an icon's chunk records).
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// Stream result codes.
constexpr VokResult VOK_S_NOTOPEN = static_cast<VokResult>(0x80040050u);
constexpr VokResult VOK_S_ALREADY = static_cast<VokResult>(0x80040051u);
constexpr VokResult VOK_S_BADMODE = static_cast<VokResult>(0x80040052u);
constexpr VokResult VOK_S_NOSOURCE = static_cast<VokResult>(0x80040053u);
constexpr VokResult VOK_S_END = static_cast<VokResult>(0x80040054u);
constexpr VokResult VOK_S_NOTALLOWED = static_cast<VokResult>(0x80040055u);
constexpr VokResult VOK_S_BADPOSITION = static_cast<VokResult>(0x80040056u);
constexpr VokResult VOK_S_FULL = static_cast<VokResult>(0x80040058u);

// Open modes and access: 0 read, 1 read and write, 2 write. Positioning: 0
// sequential, 1 or 2 positionable.
struct VokByteStreamOps {
  VokUnknownOps unk;
  VokResult (*open)(VokInterface* self, uint32_t mode, uint32_t positioning);
  VokResult (*close)(VokInterface* self);
  VokResult (*read)(VokInterface* self, void* buffer, uint32_t count, uint32_t* done);
  VokResult (*peek)(VokInterface* self, void* buffer, uint32_t count, uint32_t* done);
  VokResult (*write)(VokInterface* self, const void* buffer, uint32_t count, uint32_t* done);
  VokResult (*get_position)(VokInterface* self, uint32_t* out);
  VokResult (*set_position)(VokInterface* self, uint32_t position);
  VokResult (*get_end)(VokInterface* self, uint32_t* out);
  VokResult (*flush)(VokInterface* self);
  VokResult (*get_modes)(VokInterface* self, uint32_t* mode, uint32_t* positioning);
};

// Memory handles are the platform's 32-bit block handles; the record
// request is the record manager's.
struct VokMemoryStreamSetupOps {
  VokUnknownOps unk;
  VokResult (*set_buffer)(VokInterface* self, uint32_t capacity, uint32_t access, uint32_t handle,
                          uint32_t length, uint32_t increment);
  VokResult (*get_buffer)(VokInterface* self, uint32_t* handle, uint32_t* length);
  VokResult (*set_record_source)(VokInterface* self, const void* request);
  VokResult (*lock_data)(VokInterface* self, void** address);
  VokResult (*unlock_data)(VokInterface* self);
  VokResult (*delete_record_on_release)(VokInterface* self);
};

struct VokChunkStreamSetupOps {
  VokUnknownOps unk;
  VokResult (*set_source)(VokInterface* self, uint32_t chunk_list);
  VokResult (*set_status)(VokInterface* self, uint32_t read_ahead);
};

struct VokStreamAvailabilityOps {
  VokUnknownOps unk;
  int32_t (*is_data_available)(VokInterface* self, uint32_t count);
  uint32_t (*get_status)(VokInterface* self);
  VokResult (*wait_idle)(VokInterface* self);
};

extern const VokIID IID_IVokHostStream;
extern const VokIID IID_IVokHostStream2;
extern const VokIID IID_IVokHostMemoryStreamSetup;
extern const VokIID IID_IVokChunkStreamSetup;
extern const VokIID IID_IVokStreamAvailability;

// ---- The classes' side (host/vokfdata) ----
// Own data sizes, and the create and destroy functions of the classes.
uint32_t vok_memory_stream_own_size();
VokResult vok_memory_stream_create(VokInterface* object);
void vok_memory_stream_destroy(VokInterface* object);
uint32_t vok_chunk_stream_own_size();
VokResult vok_chunk_stream_create(VokInterface* object);
void vok_chunk_stream_destroy(VokInterface* object);
// The operations tables (slots 3 on are the class's own).
const VokByteStreamOps& vok_memory_stream_ops();
const VokOp* vok_memory_stream2_ops(int* count);  // slots 0 to count-1
const VokMemoryStreamSetupOps& vok_memory_stream_setup_ops();
const VokByteStreamOps& vok_chunk_stream_ops();
const VokChunkStreamSetupOps& vok_chunk_stream_setup_ops();
const VokStreamAvailabilityOps& vok_stream_availability_ops();

// The block a growable memory stream grows to when a write must end at
// `end`: at least end + increment, and at least half again the capacity,
// so that a long series of writes copies each byte a bounded number of
// times. 0 when that passes the largest block the platform gives.
uint32_t vok_stream_grown_capacity(uint32_t capacity, uint32_t end, uint32_t increment);
