// Movie icons holding driver movies: importing a movie file that a movie
// driver plays into an icon (its 16-byte record, its file's path kept as
// an expression, the icon's settings for a new movie), the empty driver
// record, the icon's expression properties and the kind of a movie file.
#pragma once

#include <cstdint>

// Import answers (message 11 shows them).
constexpr int MV_OK = 0;
constexpr int MV_ERR_STORE = 3;
constexpr int MV_ERR_NO_IMPORTER = 5;
constexpr int MV_ERR_OPEN = 14;

// The file kinds of `mv_file_kind`.
constexpr int MV_KIND_DRIVER = 1;
constexpr int MV_KIND_NONE = 7;

// The movie icon's blocks and attributes that an import sets.
constexpr int16_t MV_TAG_FRAMES = 28;
constexpr int16_t MV_TAG_DRIVER = 33;
constexpr int16_t MV_TAG_POSITION = 5;
constexpr int16_t MV_TAG_ELEMENT = 54;
constexpr int16_t MV_TAG_SIZE = 75;
constexpr int16_t MV_TAG_LOCATION = 1700;
constexpr int16_t MV_TAG_PLAY = 1014;
constexpr uint32_t MV_ATTR_MODE = 0x020505E0;
constexpr uint32_t MV_ATTR_TRANSPARENT = 0x02060780;
constexpr uint32_t MV_ATTR_FULL_MODE = 0x02050204;
constexpr uint32_t MV_ATTR_0640 = 0x02060640;
constexpr uint32_t MV_ATTR_0102 = 0x02050102;
constexpr uint32_t MV_ATTR_0001 = 0x02050001;
constexpr uint32_t MV_ATTR_KIND_BIT = 0x02060430;
constexpr uint32_t MV_ATTR_ERASE = 0x0204000F;

// 1 when a movie driver's kind takes the file, else 7 (also without an
// extension). Files of the movie importers are the importer scan's.
int mv_file_kind(const char* path);
// Imports the movie file into the movie icon (into the library icon it is
// linked to, when it is): a driver movie's record under block 33, blocks
// 28 and 54 gone, the file's path under 1700. keep_size keeps the width
// and height of the record the icon had. *tempo (may be null) gets the
// driver's frames a second. 0, or an import answer above.
int mv_import_file(uint32_t icon, const char* path, int discard_old, double* tempo, int black_transparent,
                   int full_frames, int keep_size);
// Gives the icon an empty driver record, a position {20, 20} and a size
// {0, 0}, each only when it has none; 0 or the store's error.
int mv_new_driver_record(uint32_t icon);
// The text (or the number written with "%ld") compiled as an expression of
// the icon under the tag; its reference list goes under tag + 2000 for the
// tags 1000 to 2999 but 1001. 0 or the compile's error.
int mv_set_text_property(uint32_t icon, int16_t tag, const char* text);
int mv_set_number_property(uint32_t icon, int16_t tag, long number);
// Keeps the movie file's path as the icon's location (tag 1700): made
// relative to the piece's folder when it lies beneath it and quoted as a
// text. 0, or the error after message 9 has told the author.
int xmo_store_icon_file(uint32_t icon, const char* path);
// The same under any tag, without the message: 0 or the compile's error.
int mv_store_file_location(uint32_t icon, int16_t tag, const char* path);
