// Movie drivers: finding, the kind table, lookups and loading.
#include "media/xmodrv.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "frame/dll_w.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "media/xmoopen.h"
#include "win/resource.h"

namespace {

// Builds a table of the movie kinds that driver libraries offer and lends those drivers to movie
// instances. A search loads a library, asks for its kinds and unloads it; the driver is loaded
// anew when a movie needs it and unloaded when its kind's last user lets go. A file finds its kind
// by its extension, and the instance then keeps the table index and the entry through which
// messages go. An index stays good until the table is freed.
constexpr uint32_t kStringDriverFolder = 8240;
constexpr uint32_t kStringDriverFile = 8241;
constexpr int kMessageBadMovie = 102;

bool g_built = false;
std::vector<XmoKind> g_table;

// Copies at most `size` bytes of a driver's text and ends it here, whatever
// the driver left in the rest of its field.
void copy_bounded(char* out, const char* in, int size) {
  int n = 0;
  while (n < size && in[n]) ++n;
  std::memcpy(out, in, static_cast<size_t>(n));
  out[n] = 0;
}

std::string string_resource(uint32_t id) {
  char text[260] = "";
  win::LoadStringA(win::HINSTANCE{}, id, text, sizeof text);
  return text;
}

std::string folder_of_program() {
  char path[win::MAX_PATH] = "";
  win::GetModuleFileNameA(win::HMODULE{}, path, sizeof path);
  char* slash = std::strrchr(path, '\\');
  if (slash) *slash = 0;
  return path;
}

// Loads a driver library, binding its entry; null when it is not a library
// others cannot change, or lacks the export.
win::HMODULE load_driver(const std::string& path, XmoEntryProc* entry) {
  *entry = nullptr;
  FilePath* file = nullptr;
  const bool trusted = fsp_new_from_text(path.c_str(), &file) == 0 && dll_is_trusted_library(file);
  fsp_free(file);
  if (!trusted) return win::HMODULE{};
  win::HMODULE module = win::LoadLibraryA(path.c_str());
  if (!module) return module;
  *entry = reinterpret_cast<XmoEntryProc>(win::GetProcAddress(module, "xmo_entry"));
  if (!*entry) {
    win::FreeLibrary(module);
    return win::HMODULE{};
  }
  return module;
}

// The dot is looked for after the last separator, so a dotted folder does not count:
// "C:\my.dir\Clip.MOV" gives "*.mov", while "C:\my.dir\clip" and "clip." give an empty text.
std::string extension_pattern(const char* path) {
  if (!path) return {};
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  const char* dot = std::strrchr(name, '.');
  if (!dot || !dot[1]) return {};
  std::string pattern = "*.";
  for (const char* p = dot + 1; *p; ++p)
    pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return pattern;
}

}  // namespace

// Answers 0 for a driver it turns down, so that the search goes on, and -1 when the table cannot
// grow, which stops it. Kinds added before that stay in the table.
int16_t xmo_add_kinds(const char* path, XmoEntryProc entry, const char* kind_text) {
  XmoDriverInfo info{};
  if (!entry || entry(nullptr, 1, reinterpret_cast<intptr_t>(&info)) != 0) return 0;
  if (info.version != XMO_INTERFACE_VERSION) return 0;
  if (info.kinds < 0 || info.kinds > XMO_MAX_KINDS) return 0;
  for (int n = info.kinds; n > 0; --n) {
    XmoKind k;
    if (path) k.path = path;
    if (kind_text) copy_bounded(k.library_kind, kind_text, XMO_NAME_SIZE);
    XmoKindInfo kind{};
    kind.number = static_cast<int16_t>(n);
    entry(nullptr, 2, reinterpret_cast<intptr_t>(&kind));
    k.number = kind.number;
    k.flags = kind.flags;
    copy_bounded(k.name, kind.name, XMO_NAME_SIZE);
    XmoKindFilter filter{};
    entry(nullptr, 3, reinterpret_cast<intptr_t>(&filter));
    copy_bounded(k.filter, filter.filter, XMO_FILTER_SIZE);
    // A kind without a name would end the table where it stands.
    if (!k.name[0]) continue;
    if (g_table.size() == g_table.capacity()) {
      try {
        g_table.reserve(g_table.size() + XMO_TABLE_STEP);
      } catch (const std::bad_alloc&) {
        return -1;
      }
    }
    g_table.push_back(std::move(k));
  }
  return 0;
}

// Answers 1 when the files ran out or none matched, and 0 when the callback stopped the search.
int xmo_enumerate(const char* pattern, XmoEnumCallback callback, const char* kind_text) {
  if (!pattern || !callback) return 1;
  std::string folder = pattern;
  const size_t slash = folder.find_last_of('\\');
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  win::WIN32_FIND_DATAA found{};
  win::HANDLE h = win::FindFirstFileA(pattern, &found);
  if (h == win::INVALID_HANDLE_VALUE) return 1;
  bool go_on = true;
  do {
    if (found.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string path = folder.empty() ? std::string(found.cFileName) : folder + "\\" + found.cFileName;
    XmoEntryProc entry = nullptr;
    win::HMODULE module = load_driver(path, &entry);
    if (!module) continue;
    const int16_t status = callback(path.c_str(), entry, kind_text);
    // The entry dies with the library, so a callback must copy what it needs; xmo_add_kinds keeps
    // the path, from which xmo_load loads the driver again.
    win::FreeLibrary(module);
    if (status != 0) go_on = false;
  } while (go_on && win::FindNextFileA(h, &found));
  win::FindClose(h);
  return go_on ? 1 : 0;
}

int xmo_find_drivers() {
  if (g_built) return 1;
  g_table.clear();
  g_table.reserve(XMO_TABLE_STEP);
  // Set before the search, so a search that finds nothing or stops early is not repeated until
  // xmo_free_table.
  g_built = true;
  const std::string base = folder_of_program();
  if (!xmo_enumerate((base + "\\*.xmo").c_str(), xmo_add_kinds, "xmo")) return 1;
  const std::string sub = string_resource(kStringDriverFolder);
  const std::string file = string_resource(kStringDriverFile);
  if (!sub.empty() && !file.empty())
    xmo_enumerate((base + "\\" + sub + "\\" + file).c_str(), xmo_add_kinds, "xmo");
  return 1;
}

const std::vector<XmoKind>* xmo_kind_table() {
  return g_built ? &g_table : nullptr;
}

int xmo_kind_index(const char* path) {
  if (!g_built) return -1;
  const std::string pattern = extension_pattern(path);
  if (pattern.empty()) return -1;
  // The character after the extension must match too, or "*.mo" would be found inside "*.mov|".
  // The first matching kind in table order wins.
  const std::string bar = pattern + "|", semicolon = pattern + ";";
  for (size_t i = 0; i < g_table.size(); ++i) {
    const char* f = g_table[i].filter;
    if (std::strstr(f, bar.c_str()) || std::strstr(f, semicolon.c_str())) return static_cast<int>(i);
  }
  return -1;
}

int xmo_kind_for_file(XmoInstance* instance, const char* path) {
  xmo_find_drivers();
  const int index = xmo_kind_index(path);
  if (index < 0) return 0;
  return xmo_load(instance, index);
}

int xmo_is_driver_movie(const char* path) {
  xmo_find_drivers();
  return xmo_kind_index(path) >= 0 ? 1 : 0;
}

// Does not start a search: before xmo_find_drivers has run, the answer is 0 for any path.
uint32_t xmo_kind_flags(const char* path) {
  const int index = xmo_kind_index(path);
  return index < 0 ? 0 : g_table[static_cast<size_t>(index)].flags;
}
int xmo_flag_bit1(const char* path) {
  return (xmo_kind_flags(path) & 0x2) ? 1 : 0;
}
int xmo_flag_bit2(const char* path) {
  return (xmo_kind_flags(path) & 0x4) ? 1 : 0;
}

// Loads the library on the kind's first use and shares it after that, counting users. The instance
// must hold no other kind, because its earlier use would not be counted down.
int xmo_load(XmoInstance* instance, int entry) {
  if (!g_built || entry < 0 || static_cast<size_t>(entry) >= g_table.size()) return 0;
  XmoKind& k = g_table[static_cast<size_t>(entry)];
  if (!k.entry) {
    k.module = load_driver(k.path, &k.entry);
    if (!k.module) return 0;
  }
  ++k.use_count;
  instance->kind = entry;
  instance->entry = k.entry;
  return 1;
}

void xmo_release(XmoInstance* instance) {
  if (!g_built || instance->kind < 0 || static_cast<size_t>(instance->kind) >= g_table.size()) return;
  XmoKind& k = g_table[static_cast<size_t>(instance->kind)];
  // Cleared first, so releasing the same instance twice counts down once. With two users the first
  // release leaves 1 and the second unloads the library.
  instance->kind = -1;
  instance->entry = nullptr;
  if (k.use_count > 0 && --k.use_count == 0 && k.module) {
    win::FreeLibrary(k.module);
    k.module = win::HMODULE{};
    k.entry = nullptr;
  }
}

int xmo_filters(char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = 0;
  if (!xmo_find_drivers()) return 0;
  int length = 0;
  for (const XmoKind& k : g_table) {
    const int n = static_cast<int>(std::strlen(k.filter));
    // A filter is taken whole or skipped, with a byte left for the terminator: an empty buffer of
    // 20 takes 19 characters but not 20. It must end in '|' because the next one is joined on
    // directly.
    if (n == 0 || k.filter[n - 1] != '|' || n >= size - length) continue;
    std::memcpy(buffer + length, k.filter, static_cast<size_t>(n) + 1);
    length += n;
  }
  return length;
}

// Unloads without regard to use counts, so instances must be closed beforehand, as xmo_shutdown
// does.
void xmo_free_table() {
  for (XmoKind& k : g_table)
    if (k.module) win::FreeLibrary(k.module);
  g_table.clear();
  g_table.shrink_to_fit();
  g_built = false;
}

// The driver gets the address of the instance's cell, where it can keep its own data between
// messages. Without an entry the answer is 1, which callers read as failure.
int16_t xmo_send(XmoInstance* instance, int16_t message, intptr_t parameter) {
  if (!instance || !instance->entry) return 1;
  return instance->entry(&instance->cell, message, parameter);
}

void xmo_shutdown() {
  xmo_close_icon_instances();
  xmo_free_table();
}

int xmo_stop(XmoInstance* movie) {
  // Both results are taken before they are combined, so message 6 goes out even when 5 fails.
  const bool a = xmo_send(movie, 5, 0) == 0;
  const bool b = xmo_send(movie, 6, 0) == 0;
  return a && b ? 1 : 0;
}

int xmo_open_file(XmoInstance* instance, uint32_t window, uint32_t icon, uint32_t callback, int for_icon,
                  const char* path) {
  if (!instance || !path) return 0;
  const int32_t open[6] = {0,
                           static_cast<int32_t>(window),
                           static_cast<int32_t>(icon),
                           static_cast<int32_t>(callback),
                           for_icon ? 1 : 0,
                           0};
  char full[261] = {}, kept[261] = {};
  std::strncpy(full, path, 260);
  std::strncpy(kept, path, 260);
  const char* paths[2] = {full, kept};
  if (xmo_send(instance, 4, reinterpret_cast<intptr_t>(open)) != 0) return 0;
  // A failure here comes after message 4 succeeded, so the caller still has to use xmo_stop.
  return xmo_send(instance, 10, reinterpret_cast<intptr_t>(paths)) == 0 ? 1 : 0;
}

int xmo_record_from_info(const XmoMovieInfo& info, uint8_t record[XMO_RECORD_SIZE]) {
  std::memset(record, 0, XMO_RECORD_SIZE);
  // Widened to 64 bits first, as the difference of two extreme 32-bit edges would overflow.
  const int64_t width = static_cast<int64_t>(info.right) - info.left;
  const int64_t height = static_cast<int64_t>(info.bottom) - info.top;
  if (width < 0 || height < 0 || width > XMO_MAX_SIDE || height > XMO_MAX_SIDE) return 0;
  if (info.frames < 0) return 0;
  // Range tests written this way are false for a NaN and would let it through, so isfinite is
  // asked first.
  if (!std::isfinite(info.tempo) || info.tempo < 0 || info.tempo > XMO_MAX_TEMPO) return 0;
  const auto put16 = [&](int at, uint32_t v) {
    record[at] = static_cast<uint8_t>(v);
    record[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(0, XMO_DRIVER_FORMAT);
  const auto frames = static_cast<uint32_t>(info.frames);
  // Low half first: 70000 frames are stored as 4464 and then 1, since 65536 + 4464 = 70000.
  put16(2, frames & 0xFFFF);
  put16(4, frames >> 16);
  put16(6, static_cast<uint32_t>(info.tempo));  // truncated toward zero
  put16(8, static_cast<uint32_t>(width));
  put16(10, static_cast<uint32_t>(height));
  return 1;
}

int xmo_read_movie_record(XmoInstance* instance, uint8_t record[XMO_RECORD_SIZE]) {
  XmoMovieInfo info{};
  if (xmo_send(instance, 7, reinterpret_cast<intptr_t>(&info)) != 0) {
    std::memset(record, 0, XMO_RECORD_SIZE);
    return 0;
  }
  return xmo_record_from_info(info, record);
}

int xmo_create_movie_record(const char* path, double* tempo, uint8_t record[XMO_RECORD_SIZE]) {
  std::memset(record, 0, XMO_RECORD_SIZE);
  int built = 0;
  double full_tempo = 0;
  XmoInstance instance;
  if (path && xmo_find_drivers() && xmo_kind_for_file(&instance, path)) {
    if (xmo_open_file(&instance, 0, 0, 0, 0, path)) {
      XmoMovieInfo info{};
      if (xmo_send(&instance, 7, reinterpret_cast<intptr_t>(&info)) == 0 &&
          xmo_record_from_info(info, record)) {
        built = 1;
        full_tempo = info.tempo;
      }
    }
    // A movie the driver could not close is not taken.
    if (!xmo_stop(&instance)) built = 0;
    xmo_release(&instance);
  }
  if (!built) {
    std::memset(record, 0, XMO_RECORD_SIZE);
    msg_show_later(kMessageBadMovie, 0, path ? path : "", 0);
    return 0;
  }
  // The record holds the tempo as a whole number, so 29.97 is 29 there and stays 29.97 here.
  if (tempo) *tempo = full_tempo;
  return 1;
}
