// The FLIC movie reader: FLI and FLC animation files decoded frame by frame
// into one 8-bit bottom-up bitmap held by the reader, with the colour table
// kept in the host's movie import record. The library's exports wrap these;
// the fuzz target and the benchmark call them directly.
#pragma once

#include <cstdint>

#include "display/movieimp.h"

constexpr uint16_t FLIC_MAGIC_FLI = 0xAF11;
constexpr uint16_t FLIC_MAGIC_FLC = 0xAF12;
constexpr uint16_t FLIC_FRAME_CHUNK = 0xF1FA;
constexpr uint32_t FLIC_HEADER_SIZE = 128;
// A frame buffer larger than this is refused as out of memory.
constexpr uint64_t FLIC_MAX_FRAME_BYTES = 64ull * 1024 * 1024;

// Sub-chunk types.
constexpr uint16_t FLIC_COLOR_256 = 4;
constexpr uint16_t FLIC_SS2 = 7;
constexpr uint16_t FLIC_COLOR_64 = 11;
constexpr uint16_t FLIC_LC = 12;
constexpr uint16_t FLIC_BLACK = 13;
constexpr uint16_t FLIC_BRUN = 15;
constexpr uint16_t FLIC_COPY = 16;

// Each answers 1 on success and 0 on failure or (NextMovieFrame) at the end;
// on failure the record's error field holds the code, as does the reader's
// last error.
int flic_open(MovieImportRecord* record);
int flic_next(MovieImportRecord* record);
int flic_close(MovieImportRecord* record);
int32_t flic_last_error();
