// The map writer and the segment files.
#include "packager/pkmap.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "frame/fspglue.h"
#include "packager/pkpath.h"
#include "win/kernel.h"

namespace {

// An earlier file of a name the job writes, kept until the new map is in
// place.
constexpr const char* kOldSuffix = "~old";
// A segment's bytes are kept until its close up to this many; beyond, they
// go out in pieces of this size.
constexpr size_t kPendingLimit = 1u << 20;
constexpr uint32_t kProbeEvery = 32;

int fail(PkMapWriter* w, const std::string& what) {
  if (w->error.empty()) w->error = what;
  return -1;
}

bool valid(win::HANDLE h) {
  return h != win::INVALID_HANDLE_VALUE && h;
}

// Made new: a temporary name is chosen free, and a file put there since is
// the author's, which the job must not empty.
win::HANDLE create(const std::string& path) {
  return win::CreateFileA(path.c_str(), win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                          win::CREATE_NEW, win::FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool write_all(win::HANDLE h, const uint8_t* data, size_t size) {
  while (size > 0) {
    const win::DWORD part = static_cast<win::DWORD>(std::min<size_t>(size, 1u << 30));
    win::DWORD put = 0;
    if (!win::WriteFile(h, data, part, &put, nullptr) || put != part) return false;
    data += part;
    size -= part;
  }
  return true;
}

int write_text(PkMapWriter* w, const std::string& text) {
  if (!valid(w->map)) return fail(w, "the map file is not open");
  w->text += text;
  return 0;
}

// Makes the current segment's file. A name no file has yet is written as
// it is: there is nothing earlier to keep whole, and removing it again
// undoes the job, so the temporary name and the rename into place (half of
// what a small segment costs) are saved. Under a name already taken, or
// when the name cannot be made new for any reason, the segment is written
// under a temporary name and put into place by map_close, as other files.
// Once a name was found taken the next ones are likely taken too (a job run
// again): only every kProbeEvery-th is then tried as new.
int make_segment_file(PkMapWriter* w) {
  const std::string final_path = w->folder + pk_segment_name(w->prefix, w->segment);
  w->segment_file = win::INVALID_HANDLE_VALUE;
  if (w->taken_run % kProbeEvery == 0) {
    w->segment_file =
        win::CreateFileA(final_path.c_str(), win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ,
                         nullptr, win::CREATE_NEW, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    w->taken_run = valid(w->segment_file) ? 0 : 1;
  } else {
    ++w->taken_run;
  }
  if (valid(w->segment_file)) {
    w->files.emplace_back(final_path, final_path);
  } else {
    w->files.emplace_back(pk_free_temp_name(final_path), final_path);
    w->segment_file = create(w->files.back().first);
    if (!valid(w->segment_file)) return fail(w, "creating " + final_path + " failed");
  }
  if (w->segment == 0) w->first_path = w->files.back().first;
  return 0;
}

// Writes the segment's pending bytes, making its file first if need be.
int flush_segment(PkMapWriter* w) {
  if (!valid(w->segment_file) && make_segment_file(w) != 0) return -1;
  const bool ok = write_all(w->segment_file, w->pending.data(), w->pending.size());
  w->pending.clear();
  return ok ? 0 : fail(w, "writing a segment failed");
}

int open_segment(PkMapWriter* w) {
  w->segment_file = win::INVALID_HANDLE_VALUE;
  w->pending.clear();
  w->segment_open = true;
  return 0;
}

int close_segment(PkMapWriter* w) {
  const int r = flush_segment(w);
  if (valid(w->segment_file)) win::CloseHandle(w->segment_file);
  w->segment_file = win::INVALID_HANDLE_VALUE;
  w->segment_open = false;
  if (r != 0) return -1;
  const std::string name = pk_segment_name(w->prefix, w->segment);
  char line[600];
  std::snprintf(line, sizeof line, "seg\tall\t%s\t%ld\t%ld\r\n", name.c_str(), static_cast<long>(w->start),
                static_cast<long>(w->fill));
  if (write_text(w, line) != 0) return -1;
  ++w->segment;
  w->start += w->fill;
  w->fill = 0;
  return 0;
}

// Adds bytes at the end of the current segment.
int append(PkMapWriter* w, const void* data, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (w->pending.size() + size > kPendingLimit && !w->pending.empty() && flush_segment(w) != 0) return -1;
  if (size > kPendingLimit) {
    if (flush_segment(w) != 0) return -1;
    return write_all(w->segment_file, bytes, size) ? 0 : fail(w, "writing a segment failed");
  }
  w->pending.insert(w->pending.end(), bytes, bytes + size);
  return 0;
}

// A file of the job put into place, and whether an earlier file under its
// name waits beside it to be put back or deleted.
struct Placed {
  std::string final_path;
  std::string aside;  // empty when there was no earlier file
};

// Moves an earlier file under `final_path` to a name of its own beside it:
// NAME~old, or NAME~old1, NAME~old2, ... when the author already has a file
// of that name, which is never replaced. 0 with `aside` set, 0 with it empty
// when there is no earlier file, else the failure's code. A read-only
// earlier file, or a folder, is refused and left in place, as replacing it
// would be; should it not go back, `aside` still names where it is.
int move_aside(const std::string& final_path, std::string* aside) {
  aside->clear();
  for (int n = 0; n < 100; ++n) {
    std::string name = final_path + kOldSuffix + (n ? std::to_string(n) : std::string());
    if (win::MoveFileExA(final_path.c_str(), name.c_str(), 0)) {
      const win::DWORD a = win::GetFileAttributesA(name.c_str());
      if (a != win::INVALID_FILE_ATTRIBUTES &&
          (a & (win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_DIRECTORY))) {
        if (!win::MoveFileExA(name.c_str(), final_path.c_str(), 0)) *aside = std::move(name);
        return static_cast<int>(win::ERROR_ACCESS_DENIED);
      }
      *aside = std::move(name);
      return 0;
    }
    const win::DWORD error = win::GetLastError();
    if (error == win::ERROR_FILE_NOT_FOUND) return 0;
    if (error != win::ERROR_ALREADY_EXISTS) return error ? static_cast<int>(error) : 1;
  }
  return static_cast<int>(win::ERROR_ALREADY_EXISTS);
}

// A job failing while its files go into place: its new files leave the
// names again and the earlier files come back under them, last placed
// first. When one cannot come back, the report says the earlier map may
// no longer match its files.
void put_back(PkMapWriter* w, std::vector<Placed>* placed, std::string what) {
  bool whole = true;
  for (auto it = placed->rbegin(); it != placed->rend(); ++it) {
    const std::string& name = it->final_path;
    if (!it->aside.empty()) {
      if (pk_replace_file(it->aside, name) != 0) whole = false;
    } else {
      pk_delete_file(name);
    }
  }
  placed->clear();
  if (!whole && win::GetFileAttributesA(w->map_path.c_str()) != win::INVALID_FILE_ATTRIBUTES)
    what += "; the earlier map may name files that were already deleted or replaced";
  fail(w, what);
  map_abort(w);
}

}  // namespace

std::string pk_segment_name(const std::string& prefix, uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%04lx.qgs", static_cast<unsigned long>(number & 0xFFFFFFFFu));
  return prefix + name;
}

std::string map_add_file(PkMapWriter* w, const std::string& final_path) {
  std::string temp = pk_free_temp_name(final_path);
  w->files.emplace_back(temp, final_path);
  return temp;
}

int map_open(PkMapWriter* w, const std::string& map_path, const std::string& prefix, uint32_t segment_size) {
  w->map_path = map_path;
  w->folder = pk_folder_of(map_path);
  w->prefix = prefix;
  w->limit = segment_size < PK_MIN_SEGMENT ? PK_MIN_SEGMENT : segment_size;
  w->bin_written = false;
  w->taken_run = 0;
  w->text.clear();
  const std::string temp = map_add_file(w, map_path);
  w->map = create(temp);
  if (!valid(w->map)) return fail(w, "creating " + map_path + " failed");
  if (write_text(w, "ver\t0\t5\r\n") != 0) return -1;
  if (map_write_get(w, ".") != 0 || map_write_put(w, "DOWNLOAD") != 0) return -1;
  return open_segment(w);
}

int map_reserve_header(PkMapWriter* w, uint32_t n) {
  if (w->total != 0 || !w->segment_open) return fail(w, "the header area comes first");
  if (n == 0) return 0;
  try {
    w->pending.assign(n, 0);
  } catch (const std::bad_alloc&) {
    return fail(w, "not enough memory for the header area");
  }
  w->fill = w->total = n;
  return 0;
}

int map_write_record(PkMapWriter* w, const void* data, uint32_t size, uint32_t* offset) {
  if (size == 0) return fail(w, "a record of no bytes cannot be placed");
  if (!w->segment_open) return fail(w, "no segment is open");
  if (pk_rolls_over(w->fill, w->limit, size)) {
    if (close_segment(w) != 0 || open_segment(w) != 0) return -1;
  }
  if (static_cast<uint64_t>(w->total) + size > 0x7FFFFFFFu)
    return fail(w, "the packaged file grows past 2 GiB");
  if (append(w, data, size) != 0) return -1;
  *offset = w->total;
  w->fill += size;
  w->total += size;
  return 0;
}

int map_finish_segments(PkMapWriter* w, FsFile* segment0) {
  if (!w->segment_open) return fail(w, "no segment is open");
  if (close_segment(w) != 0) return -1;
  w->segment = 0;
  w->start = w->fill = w->total = 0;
  w->first = pk_open_file(w->first_path, FS_MODE_READ_WRITE);
  if (!w->first.handle && !w->first.tag) return fail(w, "opening the first segment again failed");
  w->first_open = true;
  *segment0 = w->first;
  return 0;
}

int map_write_get(PkMapWriter* w, const char* folder) {
  return write_text(w, std::string("get\t") + folder + "\r\n");
}

int map_write_put(PkMapWriter* w, const char* folder) {
  return write_text(w, std::string("put\t") + folder + "\r\n");
}

int map_write_bin(PkMapWriter* w, const std::string& server, const std::string& local, int64_t length) {
  return map_write_bin_platform(w, server, local, length, "win");
}

int map_write_bin_platform(PkMapWriter* w, const std::string& server, const std::string& local,
                           int64_t length, const char* platform) {
  std::string line =
      std::string("bin\t") + platform + "\t\"" + pk_name_of(server) + "\"\t\"" + pk_name_of(local) + "\"";
  if (length >= 0) line += "\tlength=" + std::to_string(length);
  line += "\r\n";
  w->bin_written = true;
  return write_text(w, line);
}

int map_write_lib(PkMapWriter* w, const std::string& map_path, const std::string& library_path) {
  return write_text(w,
                    "lib\tall\t\"" + pk_name_of(map_path) + "\"\t\"" + pk_name_of(library_path) + "\"\t\r\n");
}

int map_write_html_params(PkMapWriter* w, int32_t width, int32_t height, uint32_t colour) {
  const uint32_t rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  char line[128];
  std::snprintf(line, sizeof line, "# HTML_PARAMS: WIDTH=%ld HEIGHT=%ld BGCOLOR=%06lX\r\n",
                static_cast<long>(width), static_cast<long>(height), static_cast<unsigned long>(rgb));
  return write_text(w, line);
}

int map_close(PkMapWriter* w, uint32_t unique_id) {
  char line[200];
  std::snprintf(line, sizeof line, "opt\tall\tBypassSecurityDialog=%s\r\nopt\tall\tUniqueID=%lu\r\n",
                w->bin_written ? "FALSE" : "TRUE", static_cast<unsigned long>(unique_id));
  int r = write_text(w, line);
  if (w->segment_open) r = fail(w, "the segments were not finished");
  if (w->first_open) {
    if (fs_close_file(w->first) != 0) r = fail(w, "writing a segment failed");
    w->first_open = false;
  }
  if (valid(w->map)) {
    if (r == 0 && !write_all(w->map, reinterpret_cast<const uint8_t*>(w->text.data()), w->text.size()))
      r = fail(w, "writing the map file failed");
    if (!win::CloseHandle(w->map) && r == 0) r = fail(w, "writing the map file failed");
    w->map = win::INVALID_HANDLE_VALUE;
  }
  if (r != 0) {
    map_abort(w);
    return -1;
  }
  // The map goes last: until it is renamed the earlier map stays whole.
  // An earlier file under a name the job writes is moved aside, not
  // deleted, so that a failure part-way can put every one back: the earlier
  // map then names the files it named before. The renames do not wait for
  // the disk: what is written here is made again from the packaged file,
  // which the job never changes.
  std::vector<Placed> placed;
  for (size_t i = 1; i < w->files.size(); ++i) {
    const std::string& final_path = w->files[i].second;
    if (w->files[i].first == final_path) continue;  // written under its own name
    std::string aside;
    if (move_aside(final_path, &aside) != 0) {
      if (!aside.empty()) placed.push_back({final_path, std::move(aside)});
      put_back(w, &placed, "moving the earlier " + final_path + " aside failed");
      return -1;
    }
    placed.push_back({final_path, std::move(aside)});
    if (pk_replace_file(w->files[i].first, final_path) != 0) {
      put_back(w, &placed, "renaming " + final_path + " into place failed");
      return -1;
    }
  }
  if (!w->files.empty() && pk_replace_file(w->files[0].first, w->files[0].second) != 0) {
    put_back(w, &placed, "renaming the map into place failed");
    return -1;
  }
  // The new map names the new files: the earlier ones can go. One left
  // behind (the disk refusing now) takes room and nothing else.
  for (const Placed& p : placed)
    if (!p.aside.empty()) win::DeleteFileA(p.aside.c_str());
  w->files.clear();
  return 0;
}

void map_abort(PkMapWriter* w) {
  if (valid(w->segment_file)) win::CloseHandle(w->segment_file);
  if (w->first_open) fs_close_file(w->first);
  if (valid(w->map)) win::CloseHandle(w->map);
  w->segment_file = w->map = win::INVALID_HANDLE_VALUE;
  w->segment_open = w->first_open = false;
  w->pending.clear();
  w->text.clear();
  for (const auto& f : w->files) pk_delete_file(f.first);
  w->files.clear();
}
