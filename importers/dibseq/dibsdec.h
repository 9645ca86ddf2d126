// The bitmap-sequence movie reader: a numbered series of 8-bit uncompressed
// bitmap files ("SHOT0001.BMP", "SHOT0002.BMP", ...) read as one movie, each
// frame's pixels in a new movable block that the host frees. The library's
// exports wrap these; the fuzz target calls them directly.
#pragma once

#include <cstdint>

#include "display/movieimp.h"
#include "win/types.h"

constexpr uint32_t DIBS_FILE_HEADER = 14;
constexpr uint32_t DIBS_PIXELS_AT = 1078;  // file header, info header, 256 colours
constexpr uint32_t DIBS_READ_PIECE = 64000;
constexpr int DIBS_DIGITS = 4;

// String numbers of the library's table.
constexpr int DIBS_STRING_CAPTION = 8;
constexpr int DIBS_STRING_NAME = 9;  // then info header, compression, depth, colours

// The module whose string table holds the caption and messages.
void dibs_set_module(win::HINSTANCE module);
int dibs_open(MovieImportRecord* record);
int dibs_next(MovieImportRecord* record);
int dibs_close(MovieImportRecord* record);
int32_t dibs_last_error();

// Splits a file name by the numbering rule: the folder and non-digit part,
// the four digits' value and the extension; false when the name after its
// last backslash is not non-digits, four digits, a dot and the extension.
bool dibs_split_name(const char* path, char* prefix, int prefix_size, int* number, char* extension,
                     int extension_size);
