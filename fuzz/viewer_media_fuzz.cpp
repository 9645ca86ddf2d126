// Pictures and sounds from arbitrary bytes: identified by content, then
// read as every format the viewer services know, header and properties
// first and then decoded in full, so that a header claiming more than its
// data holds is caught reading past it.
#include <cstddef>
#include <cstdint>

#include "components/viewer/vwmedia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const uint16_t found = vw_identify(data, size);
  if (found != VW_FMT_UNKNOWN && !vw_format_info(found)) __builtin_trap();
  for (uint16_t id = 1; id < VW_FMT_COUNT; ++id) {
    const VwFormatInfo* f = vw_format_info(id);
    if (f->category == VW_PICTURE) {
      VwImage head, image;
      // A few bytes may declare a picture up to the decoders' limits (a
      // metafile's frame, say): filling that many pixels under the
      // instrumentation outlasts a run, and the limits are tested on their
      // own, so such a picture is read only as far as its header.
      if (vw_image_header(id, data, size, &head) == VW_OK && uint64_t(head.width) * head.height > (1u << 22))
        continue;
      if (vw_decode_image(id, data, size, &image) == VW_OK &&
          image.rgba.size() != size_t(image.width) * image.height * 4)
        __builtin_trap();
    } else {
      VwSoundInfo info;
      vw_sound_info(id, data, size, &info);
      VwSound sound;
      if (vw_decode_sound_bytes(id, data, size, &sound) == VW_OK &&
          sound.samples.size() != sound.info.frames * sound.info.channels)
        __builtin_trap();
    }
  }
  return 0;
}
