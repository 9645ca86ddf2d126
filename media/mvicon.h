// Movie icons: importing a movie file into an icon, either as a driver
// movie (its 16-byte record, its file's path kept as an expression) or as
// a frame movie built through a movie importer library (its frames stored
// in the piece), with the icon's settings for a new movie; the empty
// driver record, the icon's expression properties and the kind of a movie
// file.
#pragma once

#include <cstdint>

#include "store/chunk.h"
#include "win/kernel.h"

struct ImporterEntry;

// Import answers (message 11 shows them).
constexpr int MV_OK = 0;
constexpr int MV_ERR_STORE = 3;
constexpr int MV_ERR_NO_IMPORTER = 5;
constexpr int MV_ERR_NO_IMPORTERS = 9;
constexpr int MV_ERR_OPEN = 14;

// The file kinds of `mv_file_kind`.
constexpr int MV_KIND_DRIVER = 1;
// By the importer's declared kind: 0, 1 (a picture importer), above 1 (a
// movie importer).
constexpr int MV_KIND_OTHER_IMPORTER = 2;
constexpr int MV_KIND_PICTURE = 3;
constexpr int MV_KIND_FRAMES = 5;
constexpr int MV_KIND_NONE = 7;

// Message 11, shown with the file's name for a failed frame import.
constexpr int MV_MESSAGE_IMPORT = 11;
// The progress title of a frame import ("%s": the file's name).
constexpr uint32_t MV_STRING_IMPORTING = 6988;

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

// The list's importer for the file (by its extension): true with its entry.
bool mv_find_importer(win::HGLOBAL importers, const char* path, ImporterEntry* out);
// The word of message 11 that tells of an importer's failure code, 0 for
// codes it has no text for.
int mv_import_message_word(int code);
// The kind of the file: when an importer of the list (from
// imp_load_importers, may be none) reads its extension, that importer's
// kind (5, 3 or 2 above); else 1 when a movie driver's kind takes it, else
// 7 (also without an extension).
int mv_file_kind(win::HGLOBAL importers, const char* path);
// The same without importers: 1 or 7.
int mv_file_kind(const char* path);
// 1 when the list's importer for the file has all three movie entries.
int mv_importer_usable(win::HGLOBAL importers, const char* path);

// A frame movie built from a file.
struct MvFrames {
  win::HGLOBAL movie{};  // the 46-byte record (block 28)
  ChunkList chunks{};    // its frames, the header record as chunk 1
  double tempo = 30.0;   // the importer's frames a second
  int mode = 3;          // the display mode of the import (opaque)
  int transparent = 0;   // black asked to be transparent, else the importer's close mark
};
// Builds a frame movie from the file through the list's importer for it,
// its frame records written into the open file `file`, under a progress
// titled with the file's name; full_frames codes no frame against another
// and adds no closing frame; black_transparent makes black the transparent
// colour (else white). 1 and the movie handed out; 0 on any failure, after
// message 11 has named the file for the importer codes 1, 2, 3, 5, 12, 14.
int mv_import_frames(win::HGLOBAL importers, const char* path, int file, MvFrames* out, int full_frames,
                     int black_transparent);
// Frees a built movie that no icon took, its frame records included.
void mv_free_frames(MvFrames* frames);

// Imports the movie file into the movie icon (into the library icon it is
// linked to, when it is), after loading the movie importers beside the
// program. A driver movie: its record under block 33, blocks 28 and 54
// gone, the file's path under 1700; keep_size keeps the width and height
// of the record the icon had; *tempo (may be null) gets the driver's
// frames a second. A file of a movie importer: its frames as the chunk
// list with the record under block 28 (the old frames' records deleted
// with discard_old), blocks 33 and 54 gone, the path under 1700 and the
// settings of a frame movie; *tempo gets the importer's frames a second.
// 0, or an import answer above (9 when no movie importer is there and no
// movie driver takes the file).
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
