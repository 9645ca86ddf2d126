// The viewer services' media-format registrations: one registration
// object per format, with its dictionary (FileExts, Format,
// FormatCategory) and its format information (filter text), walked by an
// enumerator.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// An enumerator (one reference) of the registrations of `iid` (only
// IVokMediaFormat has any), all of them or, with a format id, those that
// read media of that format; null when memory runs out. `alive` counts the
// component's live objects.
VokInterface* vw_registrations(const VokIID* iid, uint16_t media_format, bool for_media, int* alive);
// The format of one of the component's media objects; 0 for an empty one
// or an object not the component's.
uint16_t vw_media_format(VokInterface* media);
