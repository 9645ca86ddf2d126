// Display pictures rebuilt for play-back when a piece is packaged: bitmaps
// stored at the size they are drawn, OLE objects turned into bitmaps, masks
// made once.
#pragma once

#include <cstdint>

#include "display/dib.h"
#include "fileops/flwopt.h"
#include "win/gdi.h"

// A stretched bitmap larger than this is refused before anything is
// allocated for it.
constexpr uint64_t FLW_MAX_STRETCH_PIXELS = 64'000'000;
// Error of a damaged picture item: the copy fails naming the icon.
constexpr int FLW_ERR_DAMAGED_ITEM = 5000;

// The display picture of a display or interaction icon, rebuilt into the
// new icon's file as a new type-52 record that the new icon's display-record
// attribute names. 0, 5000 for a damaged item or bitmap record (never read
// past), 8 when memory fails or a bitmap would be too large, or the record
// manager's error for a missing record.
int flw_write_display(PackageOptions* o, IconId icon, IconId target);
// The same picture copied item by item when compacting: the bitmap records
// its items name are stored again in the new file under new numbers. A
// picture that cannot be read is copied as it is.
int flw_copy_display(PackageOptions* o, IconId icon, IconId target);

// A new packed bitmap (header, `colors` table entries, bits) holding the
// source rectangle of the bitmap stretched to width x height. `bits` holds
// `bits_size` bytes. 2-colour bitmaps keep their black pixels when shrunk;
// other bitmaps take the nearest pixel. None for compressed bitmaps, a
// rectangle outside the bitmap, a size above FLW_MAX_STRETCH_PIXELS or no
// memory.
win::HGLOBAL flw_stretch_bitmap(const DibHeader* header, const DibQuad* colors, uint32_t color_count,
                                const void* bits, uint64_t bits_size, const win::RECT* source, int32_t width,
                                int32_t height);

// The bytes the bitmap takes in a packaged picture with the mask its mode
// makes (0 matte, 1 colour, other modes none).
uint32_t flw_bitmap_stored_size(const DibHeader* header, uint8_t mode);

// The bytes the icon's display picture takes once rebuilt for play-back:
// its record with stretched bitmaps at their drawn size and the bitmap
// records it names. A picture that cannot be read counts as its record.
uint32_t flw_display_stored_size(IconId icon);
// The bytes of the media its elements name: their data records, and when
// external media are taken in, each file a linked element names by a plain
// text, put into the external media list once (one media record each).
uint32_t flw_display_media_size(PackageOptions* o, IconId icon);
