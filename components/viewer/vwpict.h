// Pictures as the viewers draw them: the decoded bitmap a picture medium
// keeps, drawn through a graphics context by the ink and the part of the
// medium a sprite's draw request names, and hit-tested on its pixels.
// Shared by the viewer services' viewer media and the program's own
// picture media, so that a picture looks the same either way.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/viewer/vwmedia.h"
#include "host/vokabi.h"

// A picture as the viewers draw it: a bitmap information header and
// 32-bit rows, top row first, blue first, each pixel laid over white by
// its transparency (which stays in the fourth byte). Never changed once
// made, so one medium's viewers share it.
struct VwPicture {
  uint8_t header[40] = {};
  VwPixels bits;
  uint32_t width = 0, height = 0, depth = 0;
  // A metafile's records, played again at the size it is drawn at.
  std::vector<uint8_t> records;
};

// Decodes a picture medium into the bitmap its viewers draw: VW_OK,
// VW_E_NOMEMORY, or 8013 for data the picture's reader refuses.
int vw_make_picture(uint16_t format, const uint8_t* data, size_t size, std::shared_ptr<const VwPicture>* out);

// The graphics context's transfer mode an ink of a draw request is drawn
// with. The inks of the display objects' drawing modes keep the look those
// modes give a picture: copied, except inverted-and-merged (ink 3) and
// not-exclusive-or (ink 1000); a picture's transparency is already laid
// over white, so the transparent and matte inks copy it too.
int32_t vw_ink_transfer(uint32_t ink);

// Draws the part `src` of the picture (top, left, bottom, right in its own
// pixels; null: the whole picture) into `dst` (same order) of the context
// by the ink. A metafile is played again at the size the whole picture
// takes there rather than stretched, within the decoder's limits.
VokResult vw_picture_draw(const VwPicture* p, VokInterface* gc, const int32_t* dst, const int32_t* src,
                          uint32_t ink);

// Whether the point (vertical, horizontal) falls on a pixel of the
// picture that is not wholly transparent, the part `src` (null: all of
// it) drawn into `dst`.
bool vw_picture_hit(const VwPicture* p, const int32_t* dst, const int32_t* src, int32_t v, int32_t h);
