// Viewer media: the asset objects CreateViewer makes of a medium, drawn
// and asked for their properties by the host's asset instances.
#pragma once

#include <cstdint>
#include <vector>

#include "host/vokabi.h"

// A new viewer medium (one reference) of the data in a readable format;
// `host_callback` is the component object's callback, through which the
// property names are read. The type name ("Image" or "Sound") is copied
// when it fits. 0x800412C3 when the data cannot be read; `alive` counts
// the component's live objects.
VokResult vw_create_viewer(uint16_t format, const std::vector<uint8_t>& data, VokInterface* host_callback,
                           char* type_name, uint32_t type_name_size, VokInterface** out, int* alive);
