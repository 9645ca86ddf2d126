// URL paths: path objects that keep a URL text.
#include "frame/inetfsp.h"

#include <cstring>
#include <new>

#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "frame/str.h"

namespace {

constexpr const char* kUnknown = "Unknown";
constexpr const char* kRoot = "Internet";

void set_empty(char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
}

}  // namespace

UrlPath* UrlPath::Create() {
  return new (std::nothrow) UrlPath;
}

void UrlPath::Destroy(int flags) {
  text_.Free();
  if (flags & 1) delete this;
}

void UrlPath::Reset() {
  text_.Free();
}

int UrlPath::SetText(const char* text) {
  if (text && std::strlen(text) > static_cast<size_t>(URL_MAX_TEXT)) return 8004;
  return text_.Set(text);
}

int UrlPath::FolderEnd() const {
  const char* t = Text();
  int end = 0;
  for (const char* p = t; *p && *p != '?'; p = str_next_char(p)) {
    if (*p == '/' || *p == '\\') end = static_cast<int>(p - t) + 1;
  }
  return end;
}

int UrlPath::GetFolder(char* buffer, int size) const {
  if (!HasText()) {
    set_empty(buffer, size);
    return 2;
  }
  char folder[URL_BUFFER];
  int n = FolderEnd();
  std::memcpy(folder, Text(), static_cast<size_t>(n));
  folder[n] = '\0';
  str_copy_bounded(buffer, folder, size);
  return 0;
}

int UrlPath::GetRoot(char* buffer, int size) const {
  str_copy_bounded(buffer, kRoot, size);
  return 0;
}

int UrlPath::GetName(char* buffer, int size) const {
  if (!HasText()) {
    set_empty(buffer, size);
    return 2;
  }
  str_copy_bounded(buffer, Text() + FolderEnd(), size);
  return 0;
}

int UrlPath::SetFolder(const char* folder) {
  if (!folder) folder = "";
  const char* name = HasText() ? Text() + FolderEnd() : "";
  size_t a = std::strlen(folder), b = std::strlen(name);
  if (a + b > static_cast<size_t>(URL_MAX_TEXT)) return 8004;
  char result[URL_BUFFER];
  std::memcpy(result, folder, a);
  std::memcpy(result + a, name, b + 1);
  return text_.Set(result);
}

int UrlPath::SetName(const char* name) {
  if (!HasText()) return 2;
  if (!name) name = "";
  int n = FolderEnd();
  size_t b = std::strlen(name);
  if (static_cast<size_t>(n) + b > static_cast<size_t>(URL_MAX_TEXT)) return 2;
  char result[URL_BUFFER];
  std::memcpy(result, Text(), static_cast<size_t>(n));
  std::memcpy(result + n, name, b + 1);
  return text_.Set(result);
}

bool UrlPath::SamePath(const FilePathBase* /*other*/) const {
  return false;
}

bool UrlPath::SameFolder(const FilePathBase* other) const {
  char a[URL_BUFFER] = "", b[URL_BUFFER] = "";
  GetFolder(a, sizeof a);
  if (other) other->GetFolder(b, sizeof b);
  return str_compare_nocase(a, b) == 0;
}

bool UrlPath::SameName(const FilePathBase* other) const {
  char a[URL_BUFFER] = "", b[URL_BUFFER] = "";
  GetName(a, sizeof a);
  if (other) other->GetName(b, sizeof b);
  return str_compare_nocase(a, b) == 0;
}

bool UrlPath::SameExtension(const FilePathBase* other) const {
  bool theirs = other && other->HasText();
  return HasText() == theirs;
}

int UrlPath::MakeRelative(const FilePathBase* /*base*/) {
  return 0;
}
int UrlPath::MakeAbsolute(const FilePathBase* /*base*/) {
  return 0;
}
int UrlPath::SetToTempFile() {
  Reset();
  return 0;
}

int UrlPath::GetFreeSpace(win::DWORD* free_clusters, win::DWORD* sectors_per_cluster,
                          win::DWORD* bytes_per_sector) const {
  if (free_clusters) *free_clusters = 0;
  if (sectors_per_cluster) *sectors_per_cluster = 0;
  if (bytes_per_sector) *bytes_per_sector = 0;
  return 2;
}

FileForm* UrlPath::NewFileSpec() const {
  return fsp_form_new_url(Text());
}

int UrlPath::SetFromReference(FileRef* reference, int* changed) {
  PathObject* p = nullptr;
  fsp_ref_resolve(reference, &p, changed);
  int r = 0;
  if (p && p->PathKind() != FSP_KIND_MEMORY) {
    const FilePathBase* from = static_cast<const FilePathBase*>(p);
    if (from->HasText()) r = SetText(from->Text());
  }
  fs_release_path(p);
  return r;
}

int UrlPath::GetDisplayText(char* buffer, int size, int mode) const {
  if (mode < 0 || mode > 4 || !buffer || size <= 0) return 0;
  int r = 0;
  if (mode == 3) {
    str_copy_bounded(buffer, kRoot, size);
  } else if (!HasText()) {
    str_copy_bounded(buffer, kUnknown, size);
  } else if (mode == FSP_DISPLAY_NAME) {
    GetName(buffer, size);
  } else if (mode == FSP_DISPLAY_MENU) {
    r = fsp_shorten_text(Text(), buffer, size, true);
  } else {
    str_copy_bounded(buffer, Text(), size);
  }
  buffer[size - 1] = '\0';
  return r;
}
