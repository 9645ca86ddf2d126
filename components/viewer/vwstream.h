// Read-only byte streams of the component's own: over bytes it holds, for
// the media it hands out converted, and over files.
#pragma once

#include <cstdint>
#include <vector>

#include "host/vokabi.h"

// A new stream (one reference) holding the bytes, open for reading at 0;
// null when memory runs out. `alive` counts the component's live objects.
VokInterface* vw_bytes_stream(std::vector<uint8_t>&& bytes, int* alive);

// A new stream (one reference) over a regular file, read through a buffer
// of `buffer` bytes, open for reading at 0. VOK_E_UNKNOWNFILE when the
// file is not there, VOK_E_BADARG for a folder, a device or a FIFO.
VokResult vw_file_stream(const char* path, uint32_t buffer, VokInterface** out, int* alive);
