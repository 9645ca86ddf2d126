// The map writer and the segment files.
#include "packager/pkmap.h"

#include <cstdio>

#include "frame/fspglue.h"
#include "packager/pkpath.h"

namespace {

constexpr const char* kTempSuffix = "~";

int fail(PkMapWriter* w, const std::string& what) {
  if (w->error.empty()) w->error = what;
  return -1;
}

int write_text(PkMapWriter* w, const std::string& text) {
  if (!w->map_open) return fail(w, "the map file is not open");
  const int32_t n =
      fs_write_file(w->map, text.data(), static_cast<uint32_t>(text.size()), FS_FROM_CURRENT, 0);
  if (n != static_cast<int32_t>(text.size())) return fail(w, "writing the map file failed");
  return 0;
}

int open_segment(PkMapWriter* w) {
  const std::string final_path = w->folder + pk_segment_name(w->prefix, w->segment);
  const std::string temp = map_add_file(w, final_path);
  w->current = pk_create_file(temp);
  if (!w->current.handle && !w->current.tag) return fail(w, "creating " + final_path + " failed");
  w->segment_open = true;
  return 0;
}

int close_segment(PkMapWriter* w) {
  const std::string name = pk_segment_name(w->prefix, w->segment);
  char line[600];
  std::snprintf(line, sizeof line, "seg\tall\t%s\t%ld\t%ld\r\n", name.c_str(), static_cast<long>(w->start),
                static_cast<long>(w->fill));
  fs_close_file(w->current);
  w->segment_open = false;
  if (write_text(w, line) != 0) return -1;
  ++w->segment;
  w->start += w->fill;
  w->fill = 0;
  return 0;
}

}  // namespace

std::string pk_segment_name(const std::string& prefix, uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%04lx.qgs", static_cast<unsigned long>(number & 0xFFFFFFFFu));
  return prefix + name;
}

std::string map_add_file(PkMapWriter* w, const std::string& final_path) {
  std::string temp = final_path + kTempSuffix;
  w->files.emplace_back(temp, final_path);
  return temp;
}

int map_open(PkMapWriter* w, const std::string& map_path, const std::string& prefix, uint32_t segment_size) {
  w->map_path = map_path;
  w->folder = pk_folder_of(map_path);
  w->prefix = prefix;
  w->limit = segment_size < PK_MIN_SEGMENT ? PK_MIN_SEGMENT : segment_size;
  w->bin_written = false;
  const std::string temp = map_add_file(w, map_path);
  w->map = pk_create_file(temp);
  if (!w->map.handle && !w->map.tag) return fail(w, "creating " + map_path + " failed");
  w->map_open = true;
  if (write_text(w, "ver\t0\t5\r\n") != 0) return -1;
  if (map_write_get(w, ".") != 0 || map_write_put(w, "DOWNLOAD") != 0) return -1;
  return open_segment(w);
}

int map_reserve_header(PkMapWriter* w, uint32_t n) {
  if (w->total != 0 || !w->segment_open) return fail(w, "the header area comes first");
  if (n == 0) return 0;
  std::vector<uint8_t> zeros(n, 0);
  if (fs_write_file(w->current, zeros.data(), n, FS_FROM_START, 0) != static_cast<int32_t>(n))
    return fail(w, "writing the header area failed");
  w->fill = w->total = n;
  return 0;
}

int map_place_record(PkMapWriter* w, uint32_t size, FsFile* segment, uint32_t* position) {
  if (size == 0) return fail(w, "a record of no bytes cannot be placed");
  if (!w->segment_open) return fail(w, "no segment is open");
  if (pk_rolls_over(w->fill, w->limit, size)) {
    if (close_segment(w) != 0 || open_segment(w) != 0) return -1;
  }
  if (static_cast<uint64_t>(w->total) + size > 0x7FFFFFFFu)
    return fail(w, "the packaged file grows past 2 GiB");
  *segment = w->current;
  *position = w->fill;
  w->fill += size;
  w->total += size;
  return 0;
}

int map_finish_segments(PkMapWriter* w, FsFile* segment0) {
  if (!w->segment_open) return fail(w, "no segment is open");
  if (close_segment(w) != 0) return -1;
  w->segment = 0;
  w->start = w->fill = w->total = 0;
  const std::string temp = w->folder + pk_segment_name(w->prefix, 0) + kTempSuffix;
  w->current = pk_open_file(temp, FS_MODE_READ_WRITE);
  if (!w->current.handle && !w->current.tag) return fail(w, "opening the first segment again failed");
  w->segment_open = true;
  *segment0 = w->current;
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
  if (w->segment_open) {
    if (fs_flush_file(w->current) != 0) r = fail(w, "writing a segment failed");
    fs_close_file(w->current);
    w->segment_open = false;
  }
  if (w->map_open) {
    if (fs_flush_file(w->map) != 0) r = fail(w, "writing the map file failed");
    fs_close_file(w->map);
    w->map_open = false;
  }
  if (r != 0) {
    map_abort(w);
    return -1;
  }
  // The map goes last: until it is renamed the earlier map stays whole.
  for (size_t i = 1; i < w->files.size(); ++i) {
    if (pk_replace_file(w->files[i].first, w->files[i].second) != 0) {
      fail(w, "renaming " + w->files[i].second + " into place failed");
      map_abort(w);
      return -1;
    }
  }
  if (!w->files.empty() && pk_replace_file(w->files[0].first, w->files[0].second) != 0) {
    fail(w, "renaming the map into place failed");
    map_abort(w);
    return -1;
  }
  pk_flush_folder(w->map_path);
  w->files.clear();
  return 0;
}

void map_abort(PkMapWriter* w) {
  if (w->segment_open) fs_close_file(w->current);
  if (w->map_open) fs_close_file(w->map);
  w->segment_open = w->map_open = false;
  for (const auto& f : w->files) pk_delete_file(f.first);
  w->files.clear();
}
