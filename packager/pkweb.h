// Package For Web: the run over its queue, and the packaging of one packaged
// piece or library into segments, copied files and a map.
//
// Everything the run asks of the author goes through PkUi, so that the
// program puts its dialogs behind it and tests answer with the choices the
// dialogs would return.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "packager/pkhdr.h"

// String numbers of the messages the run shows.
enum : int {
  PK_STR_SAME_NAME = 35,     // one file name in two folders; outside files
  PK_STR_SOUND_CHUNKS = 41,  // sound chunks larger than the maximum size
  PK_STR_JOB_FAILED = 50,    // a job failed: file, then step and reason
  PK_STR_OUTSIDE = 51,       // media outside the packaged file's and map's folders
};

// What a walk over the packaged file's icons found (the store's side).
struct PkScan {
  std::vector<std::string> media;  // stored names, in walk order
  struct Library {
    std::string path16, path32;  // stored paths of a user-code library
  };
  std::vector<Library> ucds;
  std::vector<std::string> linked;   // paths of linked libraries
  uint32_t largest_sound_chunk = 0;  // bytes of the largest chunk record of a sound icon
  bool has_window = false;           // pieces: the presentation window's size and colour
  int32_t width = 0, height = 0;
  uint32_t colour = 0;  // 0x00BBGGRR
};

using PkScanStep = std::function<bool(int step)>;

struct PkUi {
  std::function<bool(std::string* path)> choose_source;
  std::function<bool(const std::string& default_path, std::string* path)> choose_map;
  std::function<bool(std::string* prefix, uint32_t* size)> segment_settings;
  std::function<void(int string_id, const std::string& detail1, const std::string& detail2)> warning;
  // Files outside the packaged file's and map's folders: copy them?
  std::function<bool(const std::vector<std::string>& paths)> copy_outside;
  std::function<bool()> cancelled;
  // The job's progress: the status text (string 14 followed by the file's
  // name and "...", or strings 29, 31, 32, 33) and the thermometer at
  // `value` of `range`; a range of -1 closes the progress window.
  std::function<void(int string_id, const std::string& name, int value, int range)> progress;
  std::function<void(const std::string& map_path)> open_map;
  // Reads the icons of the packaged file; 0, or -1 with a reason. The walk
  // calls `step` with 1 once the file is open, 2 once its icon tables are
  // loaded and 3 after the walk; false from it (Cancel) ends the walk.
  std::function<int(const std::string& path, PkKind kind, const PkScanStep& step, PkScan* out,
                    std::string* reason)>
      scan;
  std::function<uint32_t()> unique_id;
};

struct PkQueueEntry {
  std::string path;
  std::string map;
  uint32_t segment_size = 16000;
  std::string prefix;
  bool done = false;
};

struct PkRun {
  std::vector<PkQueueEntry> queue;
  std::string home_folder;      // the first packaged file's folder
  std::string home_map_folder;  // the first map's folder
};

// The default map of a packaged file: the folder, at most 27 characters of
// its base name, ".qgm", in lower case.
std::string pk_default_map(const std::string& folder, const std::string& packaged_path);
// Asks for a map and segment settings; false when either is cancelled.
bool pk_choose_map(PkUi& ui, const std::string& folder, const std::string& packaged_path,
                   PkQueueEntry* entry);
// Packages one queue entry; 0, or -1 after reporting the failure.
int pk_package_file(PkUi& ui, PkRun& run, const PkQueueEntry& entry);
// The whole run; `path` empty asks for the file. 0 when the last job
// succeeded (its first map is then opened), else -1.
int pk_package_for_web(PkUi& ui, const std::string& path);
