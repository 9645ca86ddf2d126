// The packaging job: the runtime copied and stamped, the writer run into a
// new record file behind it, all in a file beside the destination that
// replaces it in one step when whole.
#include "fileops/pkgrt.h"

#include <cstdio>
#include <cstring>

#include "dialogs/pending.h"
#include "display/curs.h"
#include "fileops/cllink.h"
#include "fileops/flwopt.h"
#include "fileops/oserr.h"
#include "fileops/pef.h"
#include "fileops/resed_w.h"
#include "fileops/tempfile.h"
#include "frame/fs2_w.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/message.h"
#include "frame/str.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/title.h"
#include "toolbox/image.h"

namespace {
constexpr int kMsgNoRoom = 34;
constexpr int kMsgPackageFailed = 37;
constexpr int kChoicePlain = 2;
constexpr int kChoiceAtIcon = 5;
constexpr int kWordSave = 2;
constexpr int kStrRuntime16 = 1505;
constexpr int kStrRuntime32 = 1506;
constexpr int kStrTitle = 7376;
constexpr int kStrUpdating = 7379;
constexpr int kStrRoom = 7380;
constexpr int kStrCreating = 7381;
constexpr int kStrAdding16 = 7383;
constexpr int kStrAdding32 = 7384;
constexpr int kStrClosing = 7389;
constexpr uint32_t kDataStartAt = 32;
constexpr uint32_t kHeaderRoom = 74;
constexpr int kTitleChars = 40;
constexpr uint16_t kGroupIcon = 14;
constexpr uint32_t kExportNameRead = 32;
constexpr int kCursorBusy = 5;
constexpr int kCursorArrow = 0;
constexpr int kErrSharing = 32;

uint32_t g_ticks = 0;
uint32_t g_finish_pause = 1000;
int64_t g_free_space = -1;  // tests: the room the destination's disk has
int g_fail_step = 0;
int g_fail_error = 0;

std::string load(int id, const char* fallback) {
  char text[256] = "";
  if (str_load_resource(text, sizeof text, id, 0) <= 0) return fallback;
  return text;
}

// A step's progress text; the step a test chose fails here.
int step(int string_id, const char* fallback) {
  prog_text(load(string_id, fallback).c_str());
  if (g_fail_step == string_id) return g_fail_error;
  return 0;
}

int layer_error(int fallback) {
  const win::DWORD e = fs_take_error();
  return e ? static_cast<int>(e) : fallback;
}

int32_t io_read(void* context, void* buffer, uint32_t count) {
  return fs_read_file(*static_cast<FsFile*>(context), buffer, count, FS_FROM_CURRENT, 0);
}
int32_t io_seek(void* context, int32_t offset, int origin) {
  return fs_seek_file(*static_cast<FsFile*>(context), offset, origin);
}
int32_t io_write(void* context, const void* buffer, uint32_t count) {
  return fs_write_file(*static_cast<FsFile*>(context), buffer, count, FS_FROM_CURRENT, 0);
}
ExeIo io_of(FsFile* file) {
  return ExeIo{file, io_read, io_seek, io_write};
}

bool read_exact(FsFile f, uint32_t offset, void* buffer, uint32_t count) {
  return fs_read_file(f, buffer, count, FS_FROM_START, static_cast<int32_t>(offset)) ==
         static_cast<int32_t>(count);
}
bool write_exact(FsFile f, uint32_t offset, const void* buffer, uint32_t count) {
  return fs_write_file(f, buffer, count, FS_FROM_START, static_cast<int32_t>(offset)) ==
         static_cast<int32_t>(count);
}

std::string file_name_of(const FilePath* path) {
  char name[FSP_BUFFER] = "";
  if (path) fsp_get_name(path, name, sizeof name);
  return name;
}
std::string text_of(const PathObject* path) {
  char text[FSP_BUFFER] = "";
  if (path) fsp_get_text(path, text, sizeof text);
  return text;
}

uint32_t ticks_now() {
  return g_ticks ? g_ticks : win::GetTickCount();
}

int stamp_16(FsFile out, const std::string& name, const std::string& stamp) {
  uint8_t dos[64], ne[64];
  if (!read_exact(out, 0, dos, sizeof dos) || le_get16(dos + 24) != 0x40) return layer_error(PKG_ERR_NOT_NE);
  const uint32_t header = le_get32(dos + 60);
  if (!read_exact(out, header, ne, sizeof ne)) return layer_error(PKG_ERR_NOT_NE);
  if (ne[0] != 'N' || ne[1] != 'E') return PKG_ERR_NOT_NE;
  uint32_t at = header + le_get16(ne + 38);
  for (;;) {
    uint8_t length = 0;
    if (!read_exact(out, at, &length, 1) || length == 0) return PKG_ERR_NOT_NE;
    char text[256] = {};
    if (!read_exact(out, at + 1, text, length)) return PKG_ERR_NOT_NE;
    if (length == 8 && std::memcmp(text, "RUNQ5W16", 8) == 0) {
      const std::string field = pkg_stamp_text(name.c_str(), 8, PKG_RUNTIME_16, stamp);
      if (!write_exact(out, at + 1, field.data(), 7)) return layer_error(RM_ERR_SHORT_WRITE);
      break;
    }
    at += 1u + length + 2u;
  }
  FsFile f = out;
  const ExeIo io = io_of(&f);
  uint32_t a = 0, la = 0, b = 0, lb = 0;
  if (!resed_ne_find_resource(io, kGroupIcon, 2, &a, &la) ||
      !resed_ne_find_resource(io, kGroupIcon, 4, &b, &lb))
    return PKG_ERR_ICONS;
  const int r = resed_swap_resources(io, a, la, b, lb);
  return r == PEF_IO ? layer_error(RM_ERR_SHORT_WRITE) : r;
}

int stamp_32(FsFile out, const std::string& name, const std::string& stamp) {
  FsFile f = out;
  const ExeIo io = io_of(&f);
  PefFile pe;
  uint32_t name_at = 0;
  if (pef_open(io, &pe) || pef_export_name_offset(pe, &name_at)) return PKG_ERR_BAD_HEADERS;
  char field[kExportNameRead] = {};
  const uint32_t count = std::min<uint32_t>(kExportNameRead, pe.length - name_at);
  if (!read_exact(out, name_at, field, count)) return PKG_ERR_BAD_HEADERS;
  // The name runs to its first "."; a name without one, or one that runs
  // past what was read, is not a runtime's.
  const void* dot = std::memchr(field, '.', count);
  if (!dot) return PKG_ERR_BAD_HEADERS;
  const int n = static_cast<int>(static_cast<const char*>(dot) - field);
  if (n == 0 || std::memchr(field, '\0', static_cast<size_t>(n))) return PKG_ERR_BAD_HEADERS;
  const std::string text = pkg_stamp_text(name.c_str(), n, PKG_RUNTIME_32, stamp);
  std::memcpy(field, text.data(), static_cast<size_t>(n));
  uint32_t a = 0, la = 0, b = 0, lb = 0;
  if (pef_find_resource(pe, kGroupIcon, 2, &a, &la) || pef_find_resource(pe, kGroupIcon, 5, &b, &lb))
    return PKG_ERR_ICONS;
  if (la != lb) return PKG_ERR_ICONS;
  if (!write_exact(out, name_at, field, count)) return layer_error(RM_ERR_SHORT_WRITE);
  const int r = resed_swap_resources(io, a, la, b, lb);
  return r == PEF_IO ? layer_error(RM_ERR_SHORT_WRITE) : r;
}

bool destination_is_open(const FilePath* destination) {
  const std::string text = text_of(destination);
  for (int slot = 1; slot <= RM_SLOT_COUNT; ++slot)
    if (rm_check_same_file(nullptr, slot, text.c_str()) != 2) return true;
  return false;
}

// Closes the record file of the package, as it was opened.
int close_destination() {
  const int closed =
      nd_file_is_open(FLW_DESTINATION) ? nd_file_close(FLW_DESTINATION) : rm_close_file(FLW_DESTINATION);
  nd_clear_file_entry(FLW_DESTINATION);
  return closed;
}

int writer_mode(uint16_t options) {
  int mode = FLW_MODE_PACKAGE;
  if (options & PKG_KEEP_LINK_NAMES) mode |= FLW_MODE_KEEP_LINK_NAMES;
  if (options & PKG_ALL_INTERNAL) mode |= FLW_MODE_ALL_INTERNAL;
  if (options & PKG_REFERENCED_ONLY) mode |= FLW_MODE_REFERENCED_ONLY;
  if (options & PKG_MEDIA_INTERNAL) mode |= FLW_MODE_MEDIA_INTERNAL;
  return mode;
}

}  // namespace

void pkg_set_ticks_for_test(uint32_t ticks) {
  g_ticks = ticks;
}
void pkg_fail_step_for_test(int string_id, int error) {
  g_fail_step = string_id;
  g_fail_error = error;
}

void pkg_set_finish_pause_for_test(uint32_t ms) {
  g_finish_pause = ms;
}

void pkg_set_free_space_for_test(int64_t bytes) {
  g_free_space = bytes;
}

uint16_t pkg_runtime_kind(int choice) {
  switch (choice) {
    case 1:
      return PKG_RUNTIME_16;
    case 2:
      return PKG_RUNTIME_32;
    default:
      return PKG_NO_RUNTIME;
  }
}

std::string pkg_make_stamp(uint32_t ticks) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(ticks & 0xFFFFu));
  return text;
}

std::string pkg_stamp_text(const char* file_name, int n, uint16_t runtime, const std::string& stamp) {
  if (n <= 0) return {};
  std::string name = file_name ? file_name : "";
  if (name.size() > static_cast<size_t>(n - 1)) name.resize(static_cast<size_t>(n - 1));
  const int kept = std::min<int>(4, static_cast<int>(name.size()));
  std::string out = name.substr(0, static_cast<size_t>(kept));
  out.resize(static_cast<size_t>(n), '_');
  if (runtime == PKG_RUNTIME_16) {
    const int from = n <= 5 ? 0 : n - 5;
    const std::string tail = stamp.substr(0, 4) + std::string(1, '\0');
    for (size_t i = 0; i < tail.size() && from + static_cast<int>(i) < n; ++i) out[from + i] = tail[i];
    return out;
  }
  const int replace = std::min(n - kept, 4);
  for (int i = 0; i < replace && i < static_cast<int>(stamp.size()); ++i) out[n - replace + i] = stamp[i];
  return out;
}

int pkg_stamp_runtime(const PackagingRequest& request, FsFile output, uint32_t runtime_length) {
  if (request.runtime == PKG_NO_RUNTIME) return 0;
  uint8_t length[4];
  le_put32(length, runtime_length);
  // The headers are read before anything is written: a runtime that is not
  // one leaves the copy as it came.
  const std::string name = file_name_of(request.destination);
  const std::string stamp = pkg_make_stamp(ticks_now());
  if (request.runtime == PKG_RUNTIME_16) {
    uint8_t dos[64];
    if (!read_exact(output, 0, dos, sizeof dos)) return layer_error(PKG_ERR_NOT_NE);
  } else {
    FsFile f = output;
    PefFile pe;
    if (pef_open(io_of(&f), &pe)) return PKG_ERR_BAD_HEADERS;
  }
  const int r =
      request.runtime == PKG_RUNTIME_16 ? stamp_16(output, name, stamp) : stamp_32(output, name, stamp);
  if (r) return r;
  if (!write_exact(output, kDataStartAt, length, sizeof length)) return layer_error(RM_ERR_SHORT_WRITE);
  return 0;
}

void pkg_report_error(int error, const PackagingRequest& request, const char* icon) {
  if (error == PKG_ERR_CANCELLED) return;
  const std::string path = text_of(request.destination);
  const char* text = oserr_error_text(error);
  if (icon && *icon) {
    show_message(kMsgPackageFailed, kChoiceAtIcon, path.c_str(), icon, text ? text : "");
  } else {
    show_message(kMsgPackageFailed, kChoicePlain, path.c_str(), text ? text : "");
  }
}

int pkg_package_with_runtime(const PackagingRequest& request) {
  const int id = request.runtime == PKG_RUNTIME_16 ? kStrRuntime16 : kStrRuntime32;
  const std::string name = load(id, id == kStrRuntime16 ? "RUNQ5W16.EXE" : "RUNQ5W32.EXE");
  FilePath* wanted = nullptr;
  FilePath* found = nullptr;
  if (fsp_new_from_text(name.c_str(), &wanted) != 0) {
    pkg_report_error(8, request, nullptr);
    return 0;
  }
  const int hit = fs_search_file(wanted, &found);
  fsp_free(wanted);
  FsFile runtime{};
  if (hit == 1 && found) runtime = fs_open_file(found, FS_MODE_READ);
  // The copy is renamed over the destination: the runtime it is read from
  // must not be that file.
  const bool into_runtime = (runtime.handle || runtime.tag) && fs_same_file(found, request.destination);
  fsp_free(found);
  if (into_runtime) {
    fs_close_file(runtime);
    pkg_report_error(kErrSharing, request, nullptr);
    return 0;
  }
  if (!runtime.handle && !runtime.tag) {
    fs_take_error();
    // Without its runtime the job cannot start; the author is told why.
    pkg_report_error(2, request, nullptr);
    return 0;
  }
  const int r = pkg_package(request, &runtime, nullptr);
  fs_close_file(runtime);
  return r;
}

int pkg_package_without_runtime(const PackagingRequest& request) {
  return pkg_package(request, nullptr, nullptr);
}

int pkg_write(const PackagingRequest& request) {
  return request.runtime == PKG_NO_RUNTIME ? pkg_package_without_runtime(request)
                                           : pkg_package_with_runtime(request);
}

bool cl_piece_has_broken_links(int file) {
  if (!file || !nd_file_is_open(file)) return false;
  const auto whole = [](IconId icon, void*) { return cl_library_link_state(icon) == -1 ? 0 : 1; };
  return nd_walk(nd_make_id(file, 1), 1, whole, nullptr) != 0;
}

int pkg_package(const PackagingRequest& request, const FsFile* runtime, const FsFile* additional) {
  if (!request.destination || !request.source || !nd_file_is_open(request.source)) return 0;
  const int source = request.source;
  curs_set_cursor(kCursorBusy);
  const std::string shown = file_name_of(request.destination).substr(0, kTitleChars);
  char title[400];
  std::snprintf(title, sizeof title, load(kStrTitle, "%s").c_str(), shown.c_str());
  prog_open(title, 20, 1);
  const bool was_changed = nd_file_is_changed(source);
  int error = 0;
  int32_t runtime_length = 0, additional_length = 0;
  if (runtime) {
    runtime_length = fs_get_length(*runtime);
    if (runtime_length < 0) error = layer_error(5);
  }
  if (!error && additional) {
    additional_length = fs_get_length(*additional);
    if (additional_length < 0) error = layer_error(5);
  }
  const bool piece = !nd_file_is_library(source);
  if (!error) error = step(kStrUpdating, "Updating file");
  // The package holds the author's unsaved edits: the display open for
  // editing is stored into its icon, in memory. Nothing is stored into the
  // source's records, which would place them in its file: the writer reads
  // the icons as they stand in memory.
  if (!error) img_commit_edit();
  int32_t source_length = 0;
  if (!error) {
    source_length = fs_get_length(rm_file_handle(source));
    if (source_length < 0) error = layer_error(5);
  }
  if (!error) error = step(kStrRoom, "Checking for room on disk");
  if (!error) {
    const int64_t needed =
        static_cast<int64_t>(kHeaderRoom) + additional_length + runtime_length + source_length;
    const int64_t room = g_free_space >= 0 ? g_free_space : fsp_free_space(request.destination);
    if (room >= 0 && room < needed) {
      show_message(kMsgNoRoom, 1, kWordSave, text_of(request.destination).c_str(),
                   static_cast<long>(needed - room));
      nd_file_set_changed(source, was_changed);
      prog_close();
      curs_set_cursor(kCursorArrow);
      return 0;
    }
  }
  if (!error) error = step(kStrCreating, "Creating new file");
  // The new file takes the destination's name in one step: a destination
  // that is a file open here (the author's piece itself, say) would be
  // replaced under the program's feet.
  if (!error && destination_is_open(request.destination)) error = kErrSharing;
  FilePath* temp = nullptr;
  if (!error) {
    if (fs_make_folder(request.destination) != 0) error = layer_error(3);
  }
  if (!error) {
    temp = fo_temp_beside(request.destination);
    if (!temp) error = layer_error(8);
  }
  FsFile out{};
  if (!error) {
    out = fs_open_file(temp, FS_MODE_READ_WRITE);
    if (!out.handle && !out.tag) error = layer_error(5);
  }
  if (!error && runtime) {
    error = request.runtime == PKG_RUNTIME_16 ? step(kStrAdding16, "Adding RunQ5W16")
                                              : step(kStrAdding32, "Adding RunQ5W32");
    if (!error && runtime_length > 0) {
      FsFile from = *runtime;
      fs_seek_file(from, 0, FS_FROM_START);
      error = fs_copy_open_file(&from, &out, 0, nullptr);
    }
  }
  if (!error && runtime) error = pkg_stamp_runtime(request, out, static_cast<uint32_t>(runtime_length));
  if (out.handle || out.tag) fs_close_file(out);
  bool slot_open = false;
  if (!error) {
    const uint32_t signature = piece ? RM_SIG_PACKAGED_PIECE : RM_SIG_PACKAGED_LIBRARY;
    const uint16_t flags = RM_OPEN_WRITE | (runtime ? RM_OPEN_NEW_AT_END : 0);
    RecordFileOpen open{temp, FLW_DESTINATION, flags, ut_record_file_header, signature, 1};
    error = rm_open_file(&open);
    slot_open = error == 0;
  }
  uint16_t failed_icon = 0;
  if (!error) {
    // The libraries as the package names them reach only the writer: the
    // author's open-files table and list are not rewritten for it.
    std::vector<FlwLibraryPackaging> libraries;
    for (const PkgLibrarySetting& l : request.libraries) {
      if (l.entry <= 0 || l.entry > 0xFFFF) continue;
      libraries.push_back(FlwLibraryPackaging{static_cast<uint16_t>(l.entry), (l.flags & 1) != 0, l.name});
    }
    flw_set_library_packaging(std::move(libraries));
    error = package_file(writer_mode(request.options), source, FLW_DESTINATION);
    flw_set_library_packaging({});
    if (error) failed_icon = flw_current_icon();
  }
  nd_file_set_changed(source, was_changed);
  if (slot_open) {
    const int closing = step(kStrClosing, "Closing file");
    const int closed = close_destination();
    if (!error) error = closing ? closing : closed;
  }
  // Whole on disk before it takes the destination's name.
  if (!error) {
    FsFile again = fs_open_file(temp, FS_MODE_READ_WRITE);
    if (!again.handle && !again.tag) {
      error = layer_error(5);
    } else {
      error = fs_flush_file(again);
      fs_close_file(again);
    }
  }
  if (!error) error = fs_replace_file(temp, request.destination);
  if (error && temp) {
    fs_delete_file(temp);
    fs_take_error();
  }
  fsp_free(temp);
  if (error) {
    char icon[ND_TITLE_MAX] = "";
    if (failed_icon) title_get(nd_make_id(source, failed_icon), icon, sizeof icon);
    pkg_report_error(error, request, icon);
  } else {
    prog_pos(20);
    // The full bar stays a moment, so that the author sees the job ended.
    if (g_finish_pause) win::Sleep(g_finish_pause);
  }
  prog_close();
  curs_set_cursor(kCursorArrow);
  return error ? 0 : 1;
}
