// The movie import record and the entry table of a movie importer: the
// interface between the host and the importer libraries that read animation
// files and numbered bitmap sequences frame by frame. Shared by the host and
// every importer library, so its in-memory layout is fixed here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/dib.h"

// The flag word of the record. The host sets the request bits before
// OpenMovie; the importer sets the per-frame bits with each frame.
constexpr uint16_t MIR_DELTA = 0x0001;       // code frames against the previous one
constexpr uint16_t MIR_ADD_LOOP = 0x0004;    // add a loop frame after the last
constexpr uint16_t MIR_NEW_COLORS = 0x0020;  // this frame brings a new colour table
constexpr uint16_t MIR_CODED = 0x0080;       // the frame data is 8-bit run-length data
constexpr uint16_t MIR_INTERNAL = 0x0100;    // set with MIR_CODED by the host's own reader
constexpr uint16_t MIR_HOST_FREES = 0x0200;  // the host frees the frame data's block
constexpr uint16_t MIR_CLOSE_MARK = 0x1000;  // returned to the caller of the import
constexpr uint16_t MIR_LOOP_FRAME = 0x4000;  // the loop frame
constexpr uint16_t MIR_NO_DELTA = 0x8000;    // frames are not coded against others

// One open movie, allocated zeroed by the host. Address fields are
// pointer-sized; the frame data's block is a 32-bit handle.
struct MovieImportRecord {
  uint16_t flags;
  uint16_t error;          // importer code of the last call (0 success)
  const char* path;        // the movie file's path text, set before OpenMovie
  uint16_t matte;          // 1 when the host makes mattes
  uint16_t frame_count;    // set by OpenMovie
  uint16_t current_frame;  // of the frame delivered last
  DibHeader header;        // the frames' bitmap header
  DibQuad colors[256];     // the current colour table
  const uint8_t* bits;     // the frame data of the last NextMovieFrame
  uint32_t bits_handle;    // its movable block, freed by the host with MIR_HOST_FREES
  uint32_t bits_size;      // bytes at `bits`
  double frame_rate;       // frames per second, 30.0 before OpenMovie
  void* library_state;     // the importer's own
  void* host_state;        // the host's own
};
static_assert(sizeof(void*) != 8 ||
                  (offsetof(MovieImportRecord, path) == 8 && offsetof(MovieImportRecord, matte) == 16 &&
                   offsetof(MovieImportRecord, header) == 24 && offsetof(MovieImportRecord, colors) == 64 &&
                   offsetof(MovieImportRecord, bits) == 1088 &&
                   offsetof(MovieImportRecord, bits_handle) == 1096 &&
                   offsetof(MovieImportRecord, bits_size) == 1100 &&
                   offsetof(MovieImportRecord, frame_rate) == 1104 &&
                   offsetof(MovieImportRecord, library_state) == 1112 &&
                   offsetof(MovieImportRecord, host_state) == 1120 && sizeof(MovieImportRecord) == 1128),
              "the 64-bit layout of the movie import record");

// An importer's three movie entries. Each answers nonzero on success; on
// failure the record's error field holds the importer's code.
struct MovieImporter {
  int (*open_movie)(MovieImportRecord* record);
  int (*next_frame)(MovieImportRecord* record);  // 0 at the end of the movie or on failure
  int (*close_movie)(MovieImportRecord* record);
};

// The codes an importer library leaves in the record's error field and
// answers from GetError.
constexpr uint16_t MIR_ERR_NONE = 0;
constexpr uint16_t MIR_ERR_BAD_FILE = 2;
constexpr uint16_t MIR_ERR_MEMORY = 3;
constexpr uint16_t MIR_ERR_OPEN = 14;

// GetInfo's answer: the interface version in the top byte, the number of
// file types in the low byte.
constexpr uint32_t MIR_INTERFACE_VERSION = 5;
constexpr int MIR_EXTENSION_SIZE = 4;  // GetType's extension buffer

// The exports of an importer library, bound by name.
extern "C" {
using MovieImpGetInfo = uint32_t (*)();
// (type from 1, extension buffer of MIR_EXTENSION_SIZE bytes, description
// buffer or null, its size)
using MovieImpGetType = void (*)(int type, char* extension, char* description, int size);
using MovieImpGetError = int32_t (*)();
using MovieImpEntry = int (*)(MovieImportRecord* record);
using MovieImpWep = int (*)();
}
