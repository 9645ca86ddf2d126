// File kinds by extension, 4-byte type codes, locating files that a piece
// names without a full path, and asking the other running copies of the
// program whether they hold a file open.
#pragma once

#include <cstdint>

#include "frame/fsp.h"

// Kinds of file_kind_from_extension (7 is not produced).
enum : int {
  FILE_KIND_NONE = 0,
  FILE_KIND_FOLDER = 1,
  FILE_KIND_PIECE = 2,
  FILE_KIND_PACKAGED_PIECE = 3,
  FILE_KIND_MODEL = 4,
  FILE_KIND_SOUND = 5,
  FILE_KIND_MOVIE = 6,
  FILE_KIND_USER_CODE = 8,
  FILE_KIND_TEXT = 9,
  FILE_KIND_PROGRAM = 10,
  FILE_KIND_OTHER = 11,
  FILE_KIND_LIBRARY = 12,
  FILE_KIND_PACKAGED_LIBRARY = 13,
  FILE_KIND_IMAGE = 14,
  FILE_KIND_PLUG_IN = 15,
};

// String-table texts of the current piece and packaged-piece extensions.
constexpr int FS_STR_PIECE_EXTENSION = 1472;
constexpr int FS_STR_PACKAGED_EXTENSION = 1473;

// 0 for a path that cannot name a file (error 1118), a missing file or a
// drive root; 1 for an existing folder; otherwise the kind of the first three
// characters of the extension.
int file_kind_from_extension(const PathObject* path);
// Up to three characters of the text into the zeroed place, as a type code
// (first character in the lowest byte); the letter case is kept.
uint32_t fs_make_type_code(uint8_t* place, const char* text);
// The same upper-cased, without a place.
uint32_t fs_type_code_of_text(const char* text);

// Tries the path's name in each folder of a ";"-separated list; 1 and a new
// path (made absolute against the open piece) at the first hit, else 0 and
// none.
int fs_search_folder_list(const PathObject* path, const char* folders, FilePath** place);
// Tries the folder of the open piece, of the program, the Windows folder and
// the system folder in turn; 1 and a new path at the first hit.
int fs_search_file(const PathObject* path, FilePath** place);
// The flag is 1 when the folder begins with \\ or a drive, colon and
// backslash; the result is the error of getting the folder (0 without one).
int fs_folder_is_absolute(const PathObject* path, int* flag);
// 32 when another running copy (or this one) holds the file open for
// writing, or at all when also_read_only is set; 0 when none; 1118 for a path
// that cannot name a file.
int file_open_elsewhere(const PathObject* path, int also_read_only);
