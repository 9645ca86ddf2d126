// Packaging a piece or library for learners, alone or appended to a copy of
// the presentation runtime, and stamping that copy. The output is written
// into a file of its own beside the destination and renamed over it only
// when whole, and the author's file is never written: its bytes and its
// unsaved-changes mark stay as they were, whatever happens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/fs_w.h"

class FilePath;

// Runtimes of a request.
enum : uint16_t { PKG_NO_RUNTIME = 0, PKG_RUNTIME_16 = 4, PKG_RUNTIME_32 = 8 };
// Options of a request.
enum : uint16_t {
  PKG_KEEP_LINK_NAMES = 0x0002,
  PKG_ALL_INTERNAL = 0x0004,
  PKG_REFERENCED_ONLY = 0x0020,
  PKG_MEDIA_INTERNAL = 0x0040,
};
// Errors of the job besides the file layer's and the writer's.
enum : int {
  PKG_ERR_NOT_NE = 193,
  PKG_ERR_BAD_HEADERS = 1117,
  PKG_ERR_CANCELLED = 1223,
  PKG_ERR_ICONS = 5000,
};

// How one library of the open-files table is packaged: inside the piece
// (bit 0 of flags) or separately under `name`.
struct PkgLibrarySetting {
  int entry = 0;
  uint16_t flags = 0;
  std::string name;
};

struct PackagingRequest {
  const FilePath* destination = nullptr;
  int16_t source = 0;
  // By open-files entry; libraries not named keep their own names.
  std::vector<PkgLibrarySetting> libraries;
  uint16_t runtime = PKG_NO_RUNTIME;
  uint16_t options = 0;
};

// The dialogs' runtime choice (0, 1, 2) as a request's runtime.
uint16_t pkg_runtime_kind(int choice);
// The stamp: the low 16 bits of the tick count in four hex digits.
std::string pkg_make_stamp(uint32_t ticks);
// The text for a name field of n characters from the destination's file
// name and the stamp (the 16-bit runtime's ends in a zero byte).
std::string pkg_stamp_text(const char* file_name, int n, uint16_t runtime, const std::string& stamp);

// 1 on success, 0 on failure (reported, unless cancelled).
int pkg_package_with_runtime(const PackagingRequest& request);
int pkg_package_without_runtime(const PackagingRequest& request);
// The job with the request's runtime, or without one for runtime 0.
int pkg_write(const PackagingRequest& request);
// Whether an icon of the file is linked to a library icon that cannot be
// found (its library is not open, or the icon is gone from it).
bool cl_piece_has_broken_links(int file);
// `runtime` and `additional` may be null; the additional file is only
// measured for the room check.
int pkg_package(const PackagingRequest& request, const FsFile* runtime, const FsFile* additional);
// Writes the runtime length into the DOS header, the module or export name
// and exchanges the group icons of the copy in `output`: 0 or an error.
int pkg_stamp_runtime(const PackagingRequest& request, FsFile output, uint32_t runtime_length);
void pkg_report_error(int error, const PackagingRequest& request, const char* icon);

// Tests: the tick count the stamp is made from (0: the system's) and the
// step (by its string number) at which a job fails with `error`.
void pkg_set_ticks_for_test(uint32_t ticks);
void pkg_fail_step_for_test(int string_id, int error);
// Tests: how long the full progress bar stays after a job (1000 ms).
void pkg_set_finish_pause_for_test(uint32_t ms);
// Tests: the free space of the destination's disk (-1: the disk's own).
void pkg_set_free_space_for_test(int64_t bytes);
