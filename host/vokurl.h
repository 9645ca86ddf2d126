// URL streams: the host class VokUrlStream through which media and
// component data are read from a URL as from a file, and url_open_stream,
// which gives a complete, closed stream for a URL.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// IVokUrlTransfer of a URL stream. Handles are the platform's 32-bit block
// handles.
struct VokUrlTransferOps {
  VokUnknownOps unk;
  VokResult (*get_url)(VokInterface* self, uint32_t* handle);
  VokResult (*set_url)(VokInterface* self, const char* text);
  VokResult (*set_option)(VokInterface* self, uint32_t value);
  int32_t (*is_complete)(VokInterface* self);
  VokResult (*start)(VokInterface* self);
  VokResult (*abort)(VokInterface* self);
  VokResult (*get_status)(VokInterface* self, uint32_t* received);
  VokResult (*wait_for_bytes)(VokInterface* self, uint32_t count);
  VokResult (*lock_data)(VokInterface* self, void** address);
  VokResult (*unlock_data)(VokInterface* self);
  VokResult (*take_data)(VokInterface* self, uint32_t* handle, uint32_t* size);
};
extern const VokIID IID_IVokUrlTransfer;

// A complete, closed stream (IVokStream) for an http, https, file or rtsp
// URL; for any other text 0 with a null stream (the caller takes it for a
// file name). On failure the output is null and the failure answered.
// "file:" URLs are read only inside the allowed folders.
VokResult url_open_stream(const char* url, VokInterface** out);

// ---- The host class ----
uint32_t vok_url_stream_own_size();
VokResult vok_url_stream_create(VokInterface* object);
void vok_url_stream_destroy(VokInterface* object);
const VokOp* vok_url_stream_ops(int* count);  // IVokStream
const VokUrlTransferOps& vok_url_transfer_ops();
const VokOp* vok_url_callback_ops(int* count);  // IVokDownloadCallback
const VokOp* vok_url_availability_ops(int* count);
