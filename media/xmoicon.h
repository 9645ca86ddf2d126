// A movie icon's movie record and the external file of a driver movie.
#pragma once

#include <cstdint>

// The format word of the movie record of the icon (of the library icon it
// is linked to, when it is): frames in the piece (tag 28, 4097 or 4098) or
// a driver movie (tag 33, 0x2000); 0 without one.
uint16_t mv_movie_format(uint32_t icon);
// The path a location expression of the icon (under `tag`) gives, in the
// form this program opens (a relative one taken from the open piece's
// folder; URLs as they are); 1 on success.
int med_location_path(uint32_t icon, int16_t tag, char* path, int size);
// The path the icon's location expression (tag 1700) gives; 1 on success.
int xmo_icon_file_path(uint32_t icon, char* path, int size);
// Whether that file is found: at its path, along the search path or
// beside the piece. With `found_path`, the path where it was found (the
// one to open) goes there; 0 when it does not fit in `size`.
int xmo_icon_file_found(uint32_t icon, char* found_path = nullptr, int size = 0);
