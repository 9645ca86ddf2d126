// Package For Web.
#include "packager/pkweb.h"

#include <algorithm>
#include <new>

#include "host/xfsplocal.h"
#include "packager/pkmap.h"
#include "packager/pkpath.h"

namespace {

// Packages a file for the web, then the linked libraries that were queued on the way, one job per
// queue entry. pk_package_for_web asks for the source and map and runs the queue; pk_package_file
// wraps each entry in a Job. The job copies the records into segments, rewrites the header in
// segment 0 once their new places are known, scans the file, copies media and libraries beside the
// map, and closes the map last. The stages share the map writer, and the jobs share the queue in
// PkRun. A failing stage records a reason and returns -1, upon which pk_package_file aborts the
// writer and warns.
struct Source {
  FsFile file{};
};

// A short read counts as a failure, so callers never see a partly filled buffer as good.
bool read_at(void* context, uint32_t offset, void* buffer, uint32_t count) {
  auto* s = static_cast<Source*>(context);
  return fs_read_file(s->file, buffer, count, FS_FROM_START, static_cast<int32_t>(offset)) ==
         static_cast<int32_t>(count);
}

bool is_open(FsFile f) {
  return f.handle || f.tag;
}

// The callbacks in PkUi are optional: an unset one is skipped, and without `cancelled` a job runs
// to its end.
void warn(PkUi& ui, int id, const std::string& a, const std::string& b) {
  if (ui.warning) ui.warning(id, a, b);
}

bool cancelled(PkUi& ui) {
  return ui.cancelled && ui.cancelled();
}

void progress(PkUi& ui, int id, int value, int range, const std::string& name = std::string()) {
  if (ui.progress) ui.progress(id, name, value, range);
}

// One file to copy beside the map.
struct External {
  std::string found;  // where the stored name leads
  std::string copy;   // the map folder + its name
  const char* platform;
};

// Adds `path` unless a file of its name is listed; a same-named file of
// another folder is reported.
void add_unique(PkUi& ui, std::vector<External>* list, const std::string& path, const std::string& map_folder,
                const char* platform) {
  // Copies all land in the map's folder, so two files of one name would collide there. The first
  // one listed wins, and a repeat from the same folder is dropped without a warning.
  for (const External& e : *list) {
    if (pk_same_name(e.found, path)) {
      if (pk_lower(pk_folder_of(e.found)) != pk_lower(pk_folder_of(path)))
        warn(ui, PK_STR_SAME_NAME, e.found, path);
      return;
    }
  }
  list->push_back({path, map_folder + pk_name_of(path), platform});
}

// Copies a file beside the map; its length, or -1 when it was not found or
// cannot be copied. Only regular files are copied; a source that is the
// destination itself (by any spelling) is left alone.
int64_t copy_beside_map(PkMapWriter* w, const External& e, const std::string& home) {
  const std::string name = pk_name_of(e.found);
  std::string source;
  // The stored place is tried first, then the map's folder, then the folder of the first packaged
  // file.
  for (const std::string& candidate : {e.found, w->folder + name, home + name}) {
    if (pk_is_regular_file(candidate)) {
      source = candidate;
      break;
    }
  }
  if (source.empty()) return -1;
  // The file is in place already, so its size is reported and nothing is written.
  if (pk_same_file(source, e.copy)) return pk_file_size(source);
  FsFile in = pk_open_file(source, FS_MODE_READ);
  if (!is_open(in)) return -1;
  // From here the writer lists the temporary file for renaming, so a failed copy has to be taken
  // off that list again.
  const std::string temp = map_add_file(w, e.copy);
  FsFile out = pk_create_file(temp);
  int64_t length = -1;
  if (is_open(out)) {
    if (fs_copy_open_file(&in, &out, 0, nullptr) == 0) length = fs_get_length(out);
    fs_close_file(out);
  }
  fs_close_file(in);
  // The length is still -1 when creating or copying failed. No other file was added since
  // map_add_file, so the last entry is this one; left there, map_close would try to rename a file
  // that is gone.
  if (length < 0) {
    pk_delete_file(temp);
    w->files.pop_back();
  }
  return length;
}

constexpr uint32_t kMaxSoundChunk = 4096;

struct Job {
  PkUi& ui;
  PkRun& run;
  // A reference, so the caller must pass an entry that outlives the job and does not sit in
  // run.queue, which queue_linked may reallocate.
  const PkQueueEntry& entry;
  std::string path;
  PkMapWriter w;
  Source src;
  // Names the current stage; it is put before the reason in the failure warning.
  std::string step = "opening the file";
  std::string reason;

  int fail(const std::string& why) {
    // The first reason stays. An empty `why` falls back to the writer's error, so a text already
    // filled in by the header reader or the scan is kept too.
    if (reason.empty()) reason = why.empty() ? (w.error.empty() ? "it failed" : w.error) : why;
    return -1;
  }

  int copy_records(PkHeaderImage* image, uint32_t length);
  int copy_media(const PkScan& scan);
  int copy_libraries(const PkScan& scan);
  int queue_linked(const PkScan& scan);
  int run_job();
};

// Records are read through a window of the source, so that small records
// cost no system call each (the map writer keeps a segment's bytes until
// the segment closes); a record larger than the window is read whole.
constexpr uint32_t kWindow = 1u << 20;

struct RecordReader {
  Source* src;
  uint32_t length;  // of the source
  std::vector<uint8_t> window;
  uint32_t window_start = 0, window_length = 0;
  std::vector<uint8_t> big;

  // The record's bytes, or null when they cannot be read.
  const uint8_t* read(uint32_t offset, uint32_t size) {
    // The sums are made in 64 bits, so a large offset plus size cannot wrap and pass as being
    // inside the window.
    if (offset >= window_start &&
        static_cast<uint64_t>(offset) + size <= static_cast<uint64_t>(window_start) + window_length)
      return window.data() + (offset - window_start);
    if (size > kWindow) {
      big.resize(size);
      return read_at(src, offset, big.data(), size) ? big.data() : nullptr;
    }
    window.resize(kWindow);
    // Near the end the window is shorter: with a length of 3000000 and an offset of 2500000, n is
    // 500000, and a record of 600000 bytes is refused as running past the file.
    const uint32_t n = std::min<uint32_t>(kWindow, length - offset);
    if (n < size || !read_at(src, offset, window.data(), n)) return nullptr;
    window_start = offset;
    window_length = n;
    return window.data();
  }
};

int Job::copy_records(PkHeaderImage* im, uint32_t length) {
  step = "copying the records";
  progress(ui, 29, 0, 1);
  // The header area is claimed before any record, so record offsets already allow for it and the
  // header can be written there afterwards.
  if (map_reserve_header(&w, pk_header_area(*im)) != 0) return fail("");
  const bool dir_in_header = pk_directory_in_header_area(*im);
  RecordReader reader{&src, length, {}, 0, 0, {}};
  try {
    // The source places are taken out before the loop stores new ones in the image, so reads go by
    // the old offsets.
    const std::vector<PkRecordPlace> places = pk_record_places(*im);
    for (uint32_t j = 0; j < im->record_count; ++j) {
      const PkRecordPlace p = places[j];
      if (p.size == 0) {
        // An empty record is neither read nor written; it gets the current end as its place.
        pk_set_record_place(im, j, w.total, 0);
        continue;
      }
      const uint8_t* data = reader.read(p.offset, p.size);
      if (!data) return fail("record " + std::to_string(j) + " cannot be read");
      uint32_t offset = 0;
      if (map_write_record(&w, data, p.size, &offset) != 0) return fail("");
      pk_set_record_place(im, j, offset, p.size);
    }
    if (dir_in_header || im->dir_size == 0) {
      // A directory in the header area keeps its offset. The last argument is the end of the
      // joined file: the bytes placed so far here, the directory's own end in the other branch.
      pk_set_directory_place(im, im->dir_offset, w.total);
    } else {
      // The directory followed the records: it follows them again.
      uint32_t offset = 0;
      if (map_write_record(&w, im->directory.data(), im->dir_size, &offset) != 0) return fail("");
      pk_set_directory_place(im, offset, offset + im->dir_size);
    }
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to copy the records");
  }
  step = "writing the header";
  FsFile seg0{};
  // This must follow the last record and the directory, since the header encoded below holds their
  // final places.
  if (map_finish_segments(&w, &seg0) != 0) return fail("");
  uint8_t sig[PK_SIGNATURE_SIZE], header[PK_HEADER_SIZE];
  pk_encode_header(*im, sig, header);
  if (fs_write_file(seg0, sig, sizeof sig, FS_FROM_START, 0) != sizeof sig ||
      fs_write_file(seg0, header, sizeof header, FS_FROM_START, PK_HEADER_AT) != sizeof header)
    return fail("writing the header failed");
  if (dir_in_header && im->dir_size &&
      fs_write_file(seg0, im->directory.data(), im->dir_size, FS_FROM_START,
                    static_cast<int32_t>(im->dir_offset)) != static_cast<int32_t>(im->dir_size))
    return fail("writing the directory failed");
  return 0;
}

int Job::copy_media(const PkScan& scan) {
  step = "copying external media";
  std::vector<External> list;
  for (const std::string& stored : scan.media) {
    if (stored.find("://") != std::string::npos) continue;
    char local[261];
    xfsp_local_path(stored.c_str(), local, sizeof local);
    add_unique(ui, &list, pk_absolute(local, run.home_folder), w.folder, "win");
  }
  // Leaving here keeps a map without media free of an empty get section.
  if (list.empty()) return 0;
  // Names that climb out of the packaged file's and the map's folders are
  // copied only when the author agrees.
  std::vector<std::string> outside;
  // `path` is the file really opened, which may be the one found in the home folder.
  for (const External& e : list)
    if (!pk_inside_folder(e.found, pk_folder_of(path)) && !pk_inside_folder(e.found, w.folder))
      outside.push_back(e.found);
  bool copy_outside = true;
  if (!outside.empty()) {
    std::string names;
    for (const std::string& o : outside) names += (names.empty() ? "" : "\r\n") + o;
    warn(ui, PK_STR_OUTSIDE, path, names);
    // The author is asked once for the whole list, and a missing callback counts as a refusal.
    copy_outside = ui.copy_outside && ui.copy_outside(outside);
  }
  if (map_write_get(&w, ".") != 0) return fail("");
  int k = 0;
  for (const External& e : list) {
    progress(ui, 32, k++, static_cast<int>(list.size()));
    if (cancelled(ui)) return fail("cancelled");
    bool is_outside = false;
    for (const std::string& o : outside) is_outside = is_outside || o == e.found;
    // A refused file gets no line in the map, whereas a file that was not found still gets one,
    // without a length.
    if (is_outside && !copy_outside) continue;
    if (map_write_bin(&w, e.copy, e.copy, copy_beside_map(&w, e, run.home_folder)) != 0) return fail("");
  }
  return 0;
}

int Job::copy_libraries(const PkScan& scan) {
  step = "copying user-code libraries";
  progress(ui, 33, 0, 3);
  std::vector<External> list;
  for (const PkScan::Library& lib : scan.ucds) {
    std::string p16 = lib.path16, p32 = lib.path32;
    // A library known by its 32-bit path alone gets a 16-bit name with the extension swapped:
    // "lib\a.u32" gives "lib\a.ucd". A dot before the last separator belongs to a folder, so
    // "x.y\tool" gives "x.y\tool.ucd".
    if (p16.empty() && !p32.empty()) {
      const size_t dot = p32.rfind('.');
      const size_t sep = p32.find_last_of("\\/:");
      p16 = (dot == std::string::npos || (sep != std::string::npos && dot < sep) ? p32 : p32.substr(0, dot)) +
            ".ucd";
    }
    if (!p16.empty()) add_unique(ui, &list, pk_absolute(pk_lower(p16), run.home_folder), w.folder, "win16");
    if (!p32.empty()) add_unique(ui, &list, pk_absolute(pk_lower(p32), run.home_folder), w.folder, "win32");
  }
  // Cancelling is looked at once here, before the first library is copied.
  if (cancelled(ui)) return fail("cancelled");
  if (list.empty()) return 0;
  if (map_write_put(&w, ".") != 0) return fail("");
  for (const External& e : list) {
    if (map_write_bin_platform(&w, e.copy, e.copy, copy_beside_map(&w, e, run.home_folder), e.platform) != 0)
      return fail("");
  }
  return 0;
}

int Job::queue_linked(const PkScan& scan) {
  step = "queueing linked libraries";
  for (const std::string& linked : scan.linked) {
    const std::string lib = pk_absolute(linked, run.home_folder);
    const PkQueueEntry* listed = nullptr;
    for (const PkQueueEntry& q : run.queue) {
      // Finished entries stay in the queue and match here too, so two libraries that link to each
      // other are not packaged over and over.
      if (pk_same_name(q.path, lib)) {
        if (pk_lower(pk_folder_of(q.path)) != pk_lower(pk_folder_of(lib)))
          warn(ui, PK_STR_SAME_NAME, q.path, lib);
        listed = &q;
        break;
      }
    }
    if (listed) {
      // Queued already: this map still names it, with the map it gets.
      if (!pk_same_name(listed->path, path) && map_write_lib(&w, listed->map, listed->path) != 0)
        return fail("");
      continue;
    }
    PkQueueEntry next;
    next.path = lib;
    std::string map = pk_default_map(run.home_map_folder, lib);
    // When the author declines, the library is not queued, but the map still names it under the
    // default map path.
    if (pk_choose_map(ui, run.home_map_folder, lib, &next)) {
      map = next.map;
      run.queue.push_back(next);
    }
    if (map_write_lib(&w, map, lib) != 0) return fail("");
  }
  return 0;
}

int Job::run_job() {
  path = entry.path;
  progress(ui, 14, 0, 1, pk_name_of(path));
  src.file = pk_open_file(path, FS_MODE_READ);
  if (!is_open(src.file)) {
    // Later stages use this path as well, so the scan and any warning refer to the file that was
    // opened.
    path = run.home_folder + pk_name_of(entry.path);
    src.file = pk_open_file(path, FS_MODE_READ);
  }
  if (!is_open(src.file)) return fail("the file cannot be opened");
  step = "reading the header";
  const int32_t length = fs_get_length(src.file);
  // Checked while still signed: cast to unsigned, a negative length would look like a huge file.
  if (length < 0) return fail("the file's length cannot be read");
  PkHeaderImage image;
  if (pk_read_header_image(read_at, &src, static_cast<uint32_t>(length), &image, &reason) != 0) return -1;
  step = "creating the map";
  // Opened after the header was read, so a source with an unusable header creates no files.
  if (map_open(&w, entry.map, entry.prefix, entry.segment_size) != 0) return fail("");
  if (copy_records(&image, static_cast<uint32_t>(length)) != 0) return -1;
  fs_close_file(src.file);
  // Cleared so that pk_package_file does not close the handle a second time.
  src.file = {};
  step = "scanning for external media";
  progress(ui, 31, 0, 3);
  if (cancelled(ui)) return fail("cancelled");
  PkScan scan;
  // Tells a cancelled scan from a failed one, as both come back non-zero.
  bool stopped = false;
  const PkScanStep scan_step = [&](int k) {
    progress(ui, 31, k, 3);
    stopped = cancelled(ui);
    return !stopped;
  };
  if (ui.scan && ui.scan(path, image.kind, scan_step, &scan, &reason) != 0)
    return fail(stopped ? "cancelled" : "");
  if (cancelled(ui)) return fail("cancelled");
  // A web player takes sound chunks of up to 4096 bytes or a segment.
  if (scan.largest_sound_chunk > kMaxSoundChunk && scan.largest_sound_chunk > entry.segment_size)
    warn(ui, PK_STR_SOUND_CHUNKS, path, "");
  if (copy_media(scan) != 0 || copy_libraries(scan) != 0) return -1;
  progress(ui, 0, -1, -1);
  if (queue_linked(scan) != 0) return -1;
  step = "writing the map";
  if (image.kind == PK_KIND_PIECE && scan.has_window &&
      map_write_html_params(&w, scan.width, scan.height, scan.colour) != 0)
    return fail("");
  if (map_close(&w, ui.unique_id ? ui.unique_id() : 0) != 0) return fail("");
  return 0;
}

}  // namespace

std::string pk_default_map(const std::string& folder, const std::string& packaged_path) {
  // The base is cut to 27 characters, so with ".qgm" the name has at most 31.
  return pk_lower(folder + pk_base_of(packaged_path).substr(0, 27) + ".qgm");
}

bool pk_choose_map(PkUi& ui, const std::string& folder, const std::string& packaged_path,
                   PkQueueEntry* entry) {
  std::string map;
  // False also covers a missing callback. The entry may be partly filled by then, so callers use
  // it only after true.
  if (!ui.choose_map || !ui.choose_map(pk_default_map(folder, packaged_path), &map)) return false;
  entry->map = pk_lower(map);
  // The suggested prefix is the first four letters of the map's name: "demonstration.qgm" gives
  // "demo".
  entry->prefix = pk_lower(pk_base_of(entry->map).substr(0, 4));
  entry->segment_size = PK_DEFAULT_SEGMENT;
  if (!ui.segment_settings || !ui.segment_settings(&entry->prefix, &entry->segment_size)) return false;
  // Cut and lowered again, because segment_settings may have put in a longer or mixed-case prefix.
  entry->prefix = pk_lower(entry->prefix.substr(0, 4));
  if (entry->segment_size < PK_MIN_SEGMENT) return false;
  return true;
}

int pk_package_file(PkUi& ui, PkRun& run, const PkQueueEntry& entry) {
  Job job{ui, run, entry, {}, {}, {}, "opening the file", {}};
  const int r = job.run_job();
  progress(ui, 0, -1, -1);
  // Still open only when the job failed before the records were all copied.
  if (is_open(job.src.file)) fs_close_file(job.src.file);
  if (r != 0) {
    map_abort(&job.w);
    warn(ui, PK_STR_JOB_FAILED, job.path, job.step + ": " + job.reason);
  }
  return r;
}

int pk_package_for_web(PkUi& ui, const std::string& given) {
  PkRun run;
  std::string path = given;
  if (path.empty() && (!ui.choose_source || !ui.choose_source(&path))) return -1;
  PkQueueEntry first;
  first.path = path;
  if (!pk_choose_map(ui, pk_folder_of(path), path, &first)) return -1;
  run.queue.push_back(first);
  // Both folders come from the first entry and serve every later job, so linked libraries are
  // looked up and given maps relative to the first file.
  run.home_folder = pk_folder_of(first.path);
  run.home_map_folder = pk_folder_of(first.map);
  int result = -1;
  // Goes by index and reads the size anew each turn, because a job may append entries and so
  // invalidate iterators.
  for (size_t i = 0; i < run.queue.size(); ++i) {
    if (run.queue[i].done) continue;
    run.queue[i].done = true;
    const PkQueueEntry entry = run.queue[i];  // the queue may grow under the job
    result = pk_package_file(ui, run, entry);
  }
  if (result == 0 && ui.open_map) ui.open_map(run.queue[0].map);
  return result;
}
