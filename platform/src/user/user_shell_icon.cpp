// SHGetFileInfoA: a file's media type from the shared MIME database (by
// name, and by content when the file may be read) and the program's own
// icon for that kind of media.
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/kernel_internal.h"
#include "win/kernel.h"
#include "win/shell.h"
#include "win/user.h"

// After the platform's own headers: GLib's TRUE and FALSE are macros.
#include <gio/gio.h>

namespace win {

namespace {

constexpr size_t kSniffBytes = 4096;

// The last name of a Windows path (after the last separator).
std::string last_name(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

int media_kind(const char* mime) {
  if (!mime) return 3;
  if (std::strncmp(mime, "image/", 6) == 0) return 0;
  if (std::strncmp(mime, "audio/", 6) == 0) return 1;
  if (std::strncmp(mime, "video/", 6) == 0) return 2;
  return 3;
}

}  // namespace

UINT_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size, UINT flags) {
  (void)attributes;
  if (!path || !*path || !info || size < sizeof(SHFILEINFOA)) return 0;
  *info = SHFILEINFOA{};
  const std::string name = last_name(path);
  std::string bytes;
  if (!(flags & SHGFI_USEFILEATTRIBUTES)) {
    const std::string host = host_path(path);
    FILE* f = host.empty() ? nullptr : std::fopen(host.c_str(), "rb");
    if (!f) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    bytes.resize(kSniffBytes);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  gboolean uncertain = 0;
  gchar* type = g_content_type_guess(name.c_str(),
                                     bytes.empty() ? nullptr : reinterpret_cast<const guchar*>(bytes.data()),
                                     bytes.size(), &uncertain);
  gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  info->iIcon = media_kind(mime);
  std::snprintf(info->szTypeName, sizeof info->szTypeName, "%s", mime ? mime : "application/octet-stream");
  std::snprintf(info->szDisplayName, sizeof info->szDisplayName, "%s", name.c_str());
  g_free(mime);
  g_free(type);
  if (flags & SHGFI_ICON) {
    info->hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(SHELL_ICON_IMAGE + info->iIcon));
    if (!info->hIcon) return 0;
  }
  return 1;
}

}  // namespace win
