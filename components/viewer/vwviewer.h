// Viewer media: the asset objects CreateViewer makes of a medium, drawn
// and asked for their properties by the host's asset instances.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/viewer/vwmedia.h"
#include "components/viewer/vwpict.h"
#include "host/vokabi.h"

// A new viewer medium (one reference) of the data in a readable format;
// `host_callback` is the component object's callback, through which the
// property names are read. A picture already made of the same data by
// vw_make_picture is taken rather than decoded again. The type name
// ("Image" or "Sound") is copied when it fits. 0x800412C3 when the data
// cannot be read; `alive` counts the component's live objects.
VokResult vw_create_viewer(uint16_t format, const std::vector<uint8_t>& data,
                           std::shared_ptr<const VwPicture> picture, VokInterface* host_callback,
                           char* type_name, uint32_t type_name_size, VokInterface** out, int* alive);

// The sound of a sound viewer medium as the channel plays it: plain stored
// samples as they are, any other coding decoded to 16 bits (once, kept by
// the medium). 0x800412C3 when it is not a sound viewer of this component
// or its data cannot be decoded.
struct VwPlayForm {
  uint32_t channels = 0, bits = 0, rate = 0;
  uint16_t block_align = 0;
  std::vector<uint8_t> bytes;
};
VokResult vw_viewer_sound(VokInterface* viewer, const VwPlayForm** out);
// The viewer's play rate and count as the asset's properties hold them.
void vw_viewer_play_settings(VokInterface* viewer, uint32_t* rate, uint32_t* passes);
