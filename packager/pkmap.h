// The map writer: cuts a packaged file into numbered segment files and
// writes the map file that lists them with the external files, linked
// libraries and options. A file that would replace an earlier one is
// written under a temporary name and renamed into place only when the
// whole map is done (the map last), and a segment under a name no file has
// is written in place and removed again should the job fail, so that a
// failed or cancelled job leaves an earlier map and its segments whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/fs_w.h"
#include "win/types.h"

constexpr uint32_t PK_MIN_SEGMENT = 1000;
constexpr uint32_t PK_DEFAULT_SEGMENT = 16000;

// Whether a record of `size` bytes starts a new segment when `fill` bytes
// are in the current one: only a segment more than half full ends, and only
// for a record that would overflow it by more than half of its own size.
inline bool pk_rolls_over(uint32_t fill, uint32_t limit, uint32_t size) {
  return fill > limit / 2 && static_cast<uint64_t>(limit) < static_cast<uint64_t>(fill) + size / 2;
}

// "demo" and 10 give "demo000a.qgs".
std::string pk_segment_name(const std::string& prefix, uint32_t number);

struct PkMapWriter {
  std::string map_path;  // final path of the map
  std::string folder;    // the map's folder, with its trailing backslash
  std::string prefix;
  uint32_t limit = PK_DEFAULT_SEGMENT;
  uint32_t segment = 0;  // segments closed so far
  uint32_t total = 0;    // bytes placed
  uint32_t start = 0;    // offset of the current segment
  uint32_t fill = 0;     // bytes in the current segment
  bool bin_written = false;
  bool segment_open = false;
  // The current segment's bytes not yet written, and its file once the
  // bytes outgrew the buffer (else it is made at the segment's close, so
  // that a small segment costs one create, one write and one close).
  std::vector<uint8_t> pending;
  win::HANDLE segment_file = win::INVALID_HANDLE_VALUE;
  std::string first_path;  // where segment 0 is written
  uint32_t taken_run = 0;  // segments since one was found under a name already taken
  FsFile first{};          // segment 0, opened again for the header rewrite
  bool first_open = false;
  // The map's lines, written whole at the close.
  win::HANDLE map = win::INVALID_HANDLE_VALUE;
  std::string text;
  // Files written so far: {path written, final path}; a segment made under
  // a name no file had is written under the final path itself.
  std::vector<std::pair<std::string, std::string>> files;
  std::string error;  // what failed, for the job's warning
};

int map_open(PkMapWriter* w, const std::string& map_path, const std::string& prefix, uint32_t segment_size);
int map_reserve_header(PkMapWriter* w, uint32_t n);
// Places a record of `size` bytes and writes them into its segment;
// `offset` gets where it starts in the joined file.
int map_write_record(PkMapWriter* w, const void* data, uint32_t size, uint32_t* offset);
// Closes the last segment and opens segment 0 again for the header rewrite.
int map_finish_segments(PkMapWriter* w, FsFile* segment0);
int map_write_get(PkMapWriter* w, const char* folder);
int map_write_put(PkMapWriter* w, const char* folder);
// Length -1: no length flag.
int map_write_bin(PkMapWriter* w, const std::string& server, const std::string& local, int64_t length);
int map_write_bin_platform(PkMapWriter* w, const std::string& server, const std::string& local,
                           int64_t length, const char* platform);
int map_write_lib(PkMapWriter* w, const std::string& map_path, const std::string& library_path);
// colour is 0x00BBGGRR.
int map_write_html_params(PkMapWriter* w, int32_t width, int32_t height, uint32_t colour);
// Writes the two option lines, closes the files and renames every file of the
// job into place (the map last). 0, or -1 with the files removed.
int map_close(PkMapWriter* w, uint32_t unique_id);
// Closes and removes every file written so far; final files stay as they were.
void map_abort(PkMapWriter* w);
// A file the job writes beside the map (a copied medium or library): the
// temporary path to write, renamed into place by map_close.
std::string map_add_file(PkMapWriter* w, const std::string& final_path);
