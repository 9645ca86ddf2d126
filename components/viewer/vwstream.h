// A read-only byte stream of the component's own over bytes it holds, for
// the media it hands out converted.
#pragma once

#include <cstdint>
#include <vector>

#include "host/vokabi.h"

// A new stream (one reference) holding the bytes, open for reading at 0;
// null when memory runs out. `alive` counts the component's live objects.
VokInterface* vw_bytes_stream(std::vector<uint8_t>&& bytes, int* alive);
