// Frame movies: animations and bitmap sequences kept inside the piece as a
// movie record (tag 28), a header record and frame data records in the
// icon's chunk list. This module checks the stored form and writes it: the
// import through a movie importer, re-processing to make or drop mattes and
// re-mapping the index tables to another palette.
#pragma once

#include <cstdint>

#include "display/movieimp.h"
#include "store/chunk.h"
#include "store/node.h"
#include "win/kernel.h"
#include "win/types.h"

constexpr uint16_t FM_FORMAT = 4098;
constexpr int16_t FM_TAG_MOVIE = 28;
constexpr uint32_t FM_MOVIE_RECORD_SIZE = 46;
constexpr int16_t FM_HEADER_TYPE = 51;
constexpr int16_t FM_DATA_TYPE = 56;
constexpr uint32_t FM_HEADER_FIXED = 48;
constexpr uint32_t FM_ENTRY_SIZE = 32;
constexpr uint32_t FM_BITMAP_HEADER = 40;
// A data record is closed before it would reach this many bytes.
constexpr uint32_t FM_RECORD_LIMIT = 0xFFFE;

// The icon attributes of a movie: display mode and black-is-transparent.
constexpr uint32_t FM_ATTR_MODE = 0x020505E0;
constexpr uint32_t FM_ATTR_BLACK = 0x02060780;
constexpr int FM_MODE_TRANSPARENT = 0, FM_MODE_MATTED = 1, FM_MODE_INVERSE = 2, FM_MODE_OPAQUE = 3;

// Flags of a frame entry.
constexpr uint16_t FM_IMAGE_CODED = 0x01;
constexpr uint16_t FM_MASK_CODED = 0x02;
constexpr uint16_t FM_LOOP = 0x10;
constexpr uint16_t FM_NEW_TABLE = 0x20;
constexpr uint16_t FM_KEY = 0x40;

// Error codes of the import.
constexpr int FM_ERR_FRAME = 2;
constexpr int FM_ERR_MEMORY = 3;
constexpr int FM_ERR_WRITE = 12;
constexpr int FM_ERR_CANCELLED = -2;

// One frame entry, read from its 32 stored bytes.
struct FmEntry {
  uint16_t flags;
  int16_t left, top, right, bottom;
  int16_t table;
  int16_t image_chunk;
  uint32_t image_offset, image_length;
  int16_t mask_chunk;
  uint32_t mask_offset, mask_length;
};
FmEntry fm_entry_read(const uint8_t* at);
void fm_entry_write(uint8_t* at, const FmEntry& e);

// A header record that passed fm_header_check: every count, offset, index
// and rectangle in it agrees with the data model and the record's size.
struct FmHeaderView {
  const uint8_t* bytes;
  uint32_t size;
  uint16_t entries;  // N, the loop frame included
  uint16_t second;   // M
  uint16_t tables;   // k
  uint16_t table_bytes;
  uint32_t entry_offset, bitmap_offset, table_offset, index_offset;
  uint16_t plain;
  uint32_t palette_hash;
  DibHeader bitmap;  // copied out
  bool loop;         // the last entry is the loop frame
};
// 1 when the header record (`size` bytes) is sound for a list of
// `chunk_count` chunks; the checks never read past `size`.
int fm_header_check(const uint8_t* bytes, uint32_t size, int chunk_count, FmHeaderView* out);
FmEntry fm_view_entry(const FmHeaderView& v, int n);
const DibQuad* fm_view_table(const FmHeaderView& v, int n);
const uint8_t* fm_view_index_table(const FmHeaderView& v, int n);  // 256 little-endian u16
// The movie record's fields, checked: 1 for a 46-byte record of format 4098.
struct FmMovieFields {
  uint32_t frames;
  uint16_t width, height, loop, fps;
  uint32_t importer;  // handle of an open importer record (previews only)
};
int fm_movie_fields(const uint8_t* record, uint32_t size, FmMovieFields* out);

// What a successful import hands back.
struct FmImportResult {
  win::HGLOBAL movie;  // the 46-byte movie record
  ChunkList chunks;    // the new chunk list (header as chunk 1)
  double frame_rate;
  int close_mark;  // the importer's MIR_CLOSE_MARK
  int matte;
};

int fm_import(const MovieImporter* importer, const char* path, int matte, int file, int black, int plain,
              const char* progress_title, FmImportResult* out);
// One frame of the record's import (the record's host state is the import's).
int fm_process_frame(MovieImportRecord* record);
int fm_reprocess(IconId icon, int mode, int black, const char* progress_title, int delete_old);
int fm_remove_mattes(IconId icon);
int fm_remap_palette(IconId icon);
// Opens the importer on a file for a preview: 0 and a new movie record whose
// bytes 30-33 hold the handle of the open importer record; the importer's
// error (3 by default) otherwise. fm_close_importer closes it again.
int fm_open_importer(const MovieImporter* importer, const char* path, win::HGLOBAL* movie);
MovieImportRecord* fm_importer_record(uint32_t handle);
void fm_close_importer(const MovieImporter* importer, win::HGLOBAL movie);

// The 16-bit nearest-colour indices of the colours in a logical palette.
void fm_index_table(const DibQuad* colors, win::HGLOBAL palette, uint8_t* out);
// A logical-palette block of a palette's entries (none for no palette).
win::HGLOBAL fm_palette_block(win::HPALETTE palette);
// The palette index tables are made for: the current palette when one is
// installed, else the default one; a new block and its hash.
win::HGLOBAL fm_current_palette_block(uint32_t* hash);

// Start-up: the run-length test of the display driver (it chooses the mask
// bitmap of playing movies) and the store's hook for copied movies.
int fm_init();
void fm_shutdown();
