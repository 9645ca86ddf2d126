// The file-system manager and the path operations that ask the system.
#include "frame/fsp_w.h"

#include <cstring>
#include <new>

#include "frame/fspglue.h"
#include "frame/inetfsp.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/wbs.h"
#include "win/kernel_fsextra.h"

namespace {

// Keeps a pool of path objects and a cached list of connected network drives in one program-wide
// object, and answers the path questions that need the system: free space, name limits, and long,
// short and network names. Callers take a path with fs_new_path and give it back through
// fs_release_path, which tells pooled paths from the rest. The connection list is read on demand:
// fs_mark_reactivated only sets a flag, and the next fs_to_network_form or fs_to_drive_form
// rebuilds the list before walking it. Without fs_init paths are still made singly, but connection
// lookups match nothing.
constexpr int kPoolSize = 50;
constexpr int kWork = 2048;

// The manager owns path until fs_shutdown; in_use only says whether a caller holds it at the
// moment.
struct PoolEntry {
  int32_t in_use;
  FilePath* path;
};

// Both handles belong to the list entry, which is stored by value, and free_connections frees
// them.
struct Connection {
  win::HGLOBAL local;
  win::HGLOBAL remote;
};
static_assert(sizeof(Connection) == 8);

struct FsManager {
  PoolEntry pool[kPoolSize];
  HandleArray connections;
  // Set when the list must be read again; only a refresh that ends without a failure clears it.
  int32_t stale;
  // Position of the next connection to hand out, counted from 1; 0 means that no iteration has
  // begun yet.
  uint32_t cursor;
  // Counts the begins that still lack their end. While it is above 0 the list is not rebuilt.
  int32_t iterating;
};

FsManager* g_fs = nullptr;

bool is_sep(char c) {
  return c == '\\' || c == '/';
}
char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A null handle or block reads as an empty text, so callers can look at the first character
// without a check.
const char* block_text(win::HGLOBAL h) {
  const char* p = h ? static_cast<const char*>(mem_deref(h)) : nullptr;
  return p ? p : "";
}

// The entries hold the only handles to the text blocks, so the blocks are freed before the list is
// emptied.
void free_connections() {
  HandleArray* list = &g_fs->connections;
  uint32_t n = wbs_count(list);
  for (uint32_t k = 1; k <= n; ++k) {
    Connection c{};
    wbs_get(list, k, &c);
    if (c.local) mem_free(c.local);
    if (c.remote) mem_free(c.remote);
  }
  wbs_remove_all(list);
}

// Adds the entries of one batch of the enumeration; 8 when a copy cannot be
// made. A resource without a local or a remote name is left out.
int add_batch(const void* records, uint32_t count) {
  // A failed entry does not end the batch: the later ones are still added, and the failure is kept
  // for the result.
  int failed = 0;
  for (uint32_t k = 0; k < count; ++k) {
    win::NETRESOURCEA r;
    // Only the structure is copied; its text pointers still lead into the enumeration buffer, so
    // the caller keeps that buffer locked until this returns.
    std::memcpy(&r, static_cast<const char*>(records) + k * sizeof r, sizeof r);
    if (!r.lpLocalName || !*r.lpLocalName || !r.lpRemoteName || !*r.lpRemoteName) continue;
    Connection c{str_new_handle(r.lpLocalName), str_new_handle(r.lpRemoteName)};
    // The list owns the two blocks only after a successful append; until then they are freed here.
    if (!c.local || !c.remote || !wbs_append(&g_fs->connections, &c)) {
      if (c.local) mem_free(c.local);
      if (c.remote) mem_free(c.remote);
      failed = 8;
    }
  }
  return failed;
}

}  // namespace

// The product of the three results stands for the byte count, rounded down to a whole cluster in
// the two larger cases. 5000000000 bytes give 4882812 clusters of one 1024-byte sector, which is
// 4999999488 bytes.
void fs_split_free_bytes(uint64_t v, win::DWORD* clusters, win::DWORD* spc, win::DWORD* bps) {
  constexpr uint64_t kMax = 2147483647u;
  if (v <= kMax) {
    // 0 and 1 are set directly: 0 has no set bit for the search below to find, and it must come
    // out as 0 bytes per sector so that the product is 0.
    if (v <= 1) {
      *bps = static_cast<win::DWORD>(v);
      *spc = 1;
      *clusters = 1;
      return;
    }
    // The largest power of two that divides v, up to 1024, becomes the sector size, so the
    // division is exact. 3000 is 8 * 375 and gives 375 clusters of 8 bytes; 6144 stops at the
    // limit of 10 bits and gives 6 clusters of 1024.
    int zeros = 0;
    while (zeros < 10 && !(v & (uint64_t{1} << zeros))) ++zeros;
    *bps = 1u << zeros;
    *spc = 1;
    *clusters = static_cast<win::DWORD>(v / *bps);
  } else if (v / 1024 <= kMax) {
    *bps = 1024;
    *spc = 1;
    *clusters = static_cast<win::DWORD>(v / 1024);
  } else {
    *bps = 1024;
    *spc = 1024;
    // Clusters are now 1 MiB, so 3 TiB gives 3145728 of them; a count above kMax is cut to kMax.
    uint64_t c = v / 1048576;
    *clusters = static_cast<win::DWORD>(c > kMax ? kMax : c);
  }
}

namespace {

// The root of the current folder's volume ("C:\" or "\\server\share\").
void current_root(char* root, int size) {
  // The root is emptied first, so each failure below leaves an empty text, which
  // fs_name_fits_volume tests for.
  root[0] = '\0';
  char cwd[FSP_BUFFER];
  win::DWORD n = win::GetCurrentDirectoryA(sizeof cwd - 1, cwd);
  // On success the system returns the length without the NUL, and for a short buffer the size it
  // needs, so a large value means that cwd holds nothing usable.
  if (n == 0 || n >= sizeof cwd - 1) return;
  FilePath* p = fs_new_path();
  if (!p) return;
  // With the form at 0 ApplyNetworkForm returns at once, so a drive letter is not turned into its
  // share.
  p->SetNetworkForm(0);
  if (p->SetFolder(cwd) == 0) p->GetRoot(root, size);
  fs_release_path(p);
}

enum NameMode { kShort, kLong, kLongExact };

bool wild(const char* c, int n) {
  for (int k = 0; k < n; ++k) {
    if (c[k] == '*' || c[k] == '?') return true;
  }
  return false;
}

// Rebuilds the text in result, component by component, looking up each prefix on disk. The path is
// touched only by the last statement, so a missing component, a wildcard or a text that is too
// long returns 0 with the path unchanged. A 0 therefore does not tell whether a name was replaced.
int change_names(FilePath* path, NameMode mode) {
  if (!path || !path->HasText()) return 0;
  const char* t = path->Text();
  char result[kWork];
  int n = 0;
  int pos = 0;
  if (path->Flags() & FSP_HAS_FOLDER) {
    auto mark = [](char c) { return c == '\\' || c == '/' || c == ':'; };
    // For a UNC path the server and share are not files that can be looked up, so the walk starts
    // after the fourth mark. In "\\srv\sh\a.txt" that mark is at index 8 and pos becomes 9.
    if (mark(t[0]) && mark(t[1])) {
      int seps = 0;
      const char* p = t;
      for (; *p; p = str_next_char(p)) {
        if (mark(*p) && ++seps == 4) break;
      }
      if (!*p) return 0;
      pos = static_cast<int>(p - t) + 1;
    } else if (t[0] && t[1] == ':') {
      // For a drive path all up to the first separator is kept as it stands: "C:\docs\a.txt" gives
      // pos 3.
      const char* p = t + 2;
      while (*p && !is_sep(*p)) p = str_next_char(p);
      if (!*p) return 0;
      pos = static_cast<int>(p - t) + 1;
    } else {
      return 0;  // a relative folder has no root to start from
    }
  }
  // For a bare name pos is 0, nothing is copied, and the lookup is relative to the current folder.
  std::memcpy(result, t, static_cast<size_t>(pos));
  n = pos;
  const char* start = t + pos;
  for (;;) {
    const char* p = start;
    while (*p && !is_sep(*p)) p = str_next_char(p);
    int len = static_cast<int>(p - start);
    bool last = !*p;
    // A text that ends with a separator leaves an empty last component; the separator is already
    // in result.
    if (last && len == 0) break;
    const char* repl = start;
    int repl_len = len;
    win::WIN32_FIND_DATAA found;
    // The components "." and ".." are copied without a lookup, so they keep their meaning as steps
    // in the path.
    bool dots = (len == 1 && start[0] == '.') || (len == 2 && start[0] == '.' && start[1] == '.');
    if (!dots) {
      // FindFirstFileA would take a wildcard as a pattern and return the name of some matching
      // file. The length test leaves room for the NUL written below.
      if (wild(start, len) || n + len >= kWork - 1) return 0;
      std::memcpy(result + n, start, static_cast<size_t>(len));
      result[n + len] = '\0';
      win::HANDLE h = win::FindFirstFileA(result, &found);
      if (h == win::INVALID_HANDLE_VALUE) return 0;
      win::FindClose(h);
      if (mode == kShort) {
        // The system leaves the alternate name empty when a file has no separate short name; the
        // component then stays as it was written.
        if (found.cAlternateFileName[0]) repl = found.cAlternateFileName;
      } else {
        repl = found.cFileName;
      }
      if (repl != start) repl_len = static_cast<int>(std::strlen(repl));
    }
    // The extra byte is for the separator or the final NUL.
    if (n + repl_len + 1 >= kWork) return 0;
    std::memcpy(result + n, repl, static_cast<size_t>(repl_len));
    n += repl_len;
    if (last) break;
    // A '/' in the original text becomes a backslash here.
    result[n++] = '\\';
    start = p + 1;
  }
  result[n] = '\0';
  if (n > FSP_MAX_TEXT) return 0;
  // A result that differs only in letter case is dropped, except in the exact mode, whose purpose
  // is to take over the case on disk.
  if (mode != kLongExact && str_compare_nocase(result, t) == 0) return 0;
  return path->SetText(result);
}

}  // namespace

// ---------------------------------------------------------------------------
// The manager

int fs_init() {
  if (g_fs) return 1;
  // The braces zero the object, so after a failure halfway through the pool the entries not yet
  // filled are null and the cleanup skips them.
  FsManager* m = new (std::nothrow) FsManager{};
  if (!m) return 0;
  bool ok = wbs_create(&m->connections, sizeof(Connection), nullptr) != 0;
  for (int k = 0; ok && k < kPoolSize; ++k) {
    m->pool[k].path = FilePath::Create();
    if (!m->pool[k].path) ok = false;
  }
  if (!ok) {
    for (PoolEntry& e : m->pool) {
      if (e.path) e.path->Destroy(1);
    }
    wbs_free(&m->connections);
    delete m;
    return 0;
  }
  m->stale = 1;
  // The manager is published only when it is complete; after a failure g_fs stays null and
  // fs_new_path makes single paths.
  g_fs = m;
  return 1;
}

// Paths still marked in use are destroyed too, so callers must be done with their pooled paths
// before this runs. Open iterations are ended before the list is freed, since each of them holds a
// lock on it.
void fs_shutdown() {
  if (!g_fs) return;
  for (PoolEntry& e : g_fs->pool) {
    if (e.path) e.path->Destroy(1);
  }
  while (g_fs->iterating) fs_end_connections();
  free_connections();
  wbs_free(&g_fs->connections);
  delete g_fs;
  g_fs = nullptr;
}

void fs_mark_reactivated() {
  if (g_fs) g_fs->stale = 1;
}

FilePath* fs_new_path() {
  if (g_fs) {
    for (PoolEntry& e : g_fs->pool) {
      if (!e.in_use) {
        // The entry stays taken until fs_release_path sees the same pointer again.
        e.in_use = 1;
        return e.path;
      }
    }
  }
  return FilePath::Create();
}

// The pool is searched by pointer. A pooled path must come back this way and not be destroyed
// directly, or the pool would later hand out a dead object.
void fs_release_path(PathObject* path) {
  if (!path) return;
  if (g_fs) {
    for (PoolEntry& e : g_fs->pool) {
      if (e.path == path) {
        e.path->Reset();
        e.in_use = 0;
        return;
      }
    }
  }
  path->Destroy(1);
}

UrlPath* fs_new_url_path() {
  UrlPath* u = UrlPath::Create();
  if (!u) u = UrlPath::Create();
  return u;
}

MemoryFile* fs_new_memory_file() {
  return MemoryFile::Create();
}

// A URL is copied by setting its text again, a file path with Assign. If the copy fails the new
// path is released and the result is null; a memory-based path gives null as well.
PathObject* fs_copy_path(const PathObject* path) {
  if (!path) return nullptr;
  if (path->PathKind() == FSP_KIND_URL) {
    const UrlPath* from = static_cast<const UrlPath*>(path);
    UrlPath* u = fs_new_url_path();
    if (u && u->SetText(from->Text()) != 0) {
      fs_release_path(u);
      u = nullptr;
    }
    return u;
  }
  if (path->PathKind() != FSP_KIND_FILE) return nullptr;
  FilePath* p = fs_new_path();
  if (p && p->Assign(*static_cast<const FilePath*>(path)) != 0) {
    fs_release_path(p);
    p = nullptr;
  }
  return p;
}

int fs_path_assign(PathObject* target, const PathObject* source) {
  if (!target || !source) return 8004;
  int tk = target->PathKind(), sk = source->PathKind();
  if (tk == FSP_KIND_MEMORY || sk == FSP_KIND_MEMORY) return 8004;
  if (tk == FSP_KIND_FILE && sk == FSP_KIND_FILE) {
    return static_cast<FilePath*>(target)->Assign(*static_cast<const FilePath*>(source));
  }
  FilePathBase* t = static_cast<FilePathBase*>(target);
  const FilePathBase* s = static_cast<const FilePathBase*>(source);
  // Assigning a path to itself ends here, before Reset or SetText could work on the text that is
  // also the source.
  if (t == s) return 0;
  if (!s->HasText()) {
    t->Reset();
    return 0;
  }
  return t->SetText(s->Text());
}

FilePath* fs_new_temp_path() {
  FilePath* p = fs_new_path();
  // The result of SetToTempFile is 0 on each of its exits, so an empty path is the only sign that
  // no file was made.
  if (p) p->SetToTempFile();
  return p;
}

// ---------------------------------------------------------------------------
// FilePath operations that ask the system

int FilePath::SetToTempFile() {
  // The reset comes first, so that a failure leaves an empty path and not the old text.
  Reset();
  char folder[FSP_BUFFER];
  win::DWORD n = win::GetTempPathA(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder) return 0;
  char name[FSP_BUFFER + 16];
  // With 0 as its number the system picks a free name and creates the file. It uses only the first
  // three letters of the prefix.
  if (win::GetTempFileNameA(folder, "untit", 0, name)) SetText(name);
  return 0;
}

int FilePath::ResolveShortcut() {
  char ext[FSP_BUFFER];
  // A path with no "lnk" extension is left alone and counts as success, so callers need not test
  // for shortcuts first.
  if (GetExtension(ext, sizeof ext) != 0 || std::strcmp(ext, "lnk") != 0) return 0;
  char target[FSP_BUFFER];
  win::DWORD e = win::ShellLinkGetTargetA(Text(), target, sizeof target);
  // Lack of memory keeps its own code, 8; each other failure to read the target becomes 8006.
  if (e == win::ERROR_NOT_ENOUGH_MEMORY) return 8;
  if (e != 0) return 8006;
  return SetText(target);
}

int FilePath::GetFreeSpace(win::DWORD* free_clusters, win::DWORD* sectors_per_cluster,
                           win::DWORD* bytes_per_sector) const {
  win::DWORD c = 0, s = 0, b = 0;
  char root[FSP_BUFFER] = "", folder[FSP_BUFFER] = "";
  if (!(flags_ & FSP_HAS_FOLDER)) {
    // A bare name stands on the system folder's volume.
    char system_folder[FSP_BUFFER];
    win::UINT n = win::GetSystemDirectoryA(system_folder, sizeof system_folder);
    FilePath work;
    work.network_form_ = 0;
    if (n > 0 && n < sizeof system_folder && work.SetFolder(system_folder) == 0)
      work.GetRoot(root, sizeof root);
    std::strcpy(folder, root);
  } else {
    // When the root cannot be found the outputs are left untouched, so callers set them to 0
    // beforehand.
    int r = GetRoot(root, sizeof root);
    if (r != 0) return r;
    GetFolder(folder, sizeof folder);
  }
  int result = 2;
  win::ULARGE_INTEGER avail{};
  // This call accepts a folder, so the folder is asked first; the older call below needs a root
  // and prefers that.
  if (win::GetDiskFreeSpaceExA(*folder ? folder : root, &avail, nullptr, nullptr)) {
    fs_split_free_bytes(avail.QuadPart, &c, &s, &b);
    result = 0;
  } else {
    win::DWORD total = 0;
    // A failed answer stays unknown: no size is made up for it.
    if (win::GetDiskFreeSpaceA(*root ? root : folder, &s, &b, &c, &total)) result = 0;
  }
  // Each output is optional, and after a failed query each one given is set to 0.
  if (free_clusters) *free_clusters = result ? 0 : c;
  if (sectors_per_cluster) *sectors_per_cluster = result ? 0 : s;
  if (bytes_per_sector) *bytes_per_sector = result ? 0 : b;
  return result;
}

// Makes a new form with the path's own text and its DOS form; the caller owns it until
// FileRef::Put takes it.
FileForm* FilePath::NewFileSpec() const {
  char dos[FSP_BUFFER];
  fs_dos_text(this, dos, sizeof dos);
  return fsp_form_new_windows(Text(), dos);
}

void FilePath::ApplyNetworkForm() {
  // Only a path with both a drive and a folder can name a place on a connected drive; anything
  // else keeps its text.
  if (network_form_ != 1 || (flags_ & (FSP_HAS_DRIVE | FSP_HAS_FOLDER)) != (FSP_HAS_DRIVE | FSP_HAS_FOLDER))
    return;
  char out[kWork];
  if (!fs_to_network_form(Text(), out, sizeof out)) return;
  // out can hold more than a path may, and a share name that makes the text too long leaves the
  // drive form in place.
  if (std::strlen(out) > static_cast<size_t>(FSP_MAX_TEXT)) return;
  FilePath work;
  // The work path has the form off while it parses, so that it does not try the same replacement
  // itself. It gets the real setting back before it is assigned.
  work.network_form_ = 0;
  if (work.Parse(out) != 0) return;
  work.network_form_ = network_form_;
  Assign(work);
}

// ---------------------------------------------------------------------------
// Volumes

int32_t fs_volume_free_bytes(const FilePathBase* path) {
  if (!path) return -1;
  win::DWORD c = 0, s = 0, b = 0;
  if (path->GetFreeSpace(&c, &s, &b) != 0) return -1;
  // The product is formed in 64 bits, because 32 bits would wrap for a volume with more than 4 GiB
  // free.
  uint64_t v = uint64_t{c} * s * b;
  return v > 2147483647u ? 2147483647 : static_cast<int32_t>(v);
}

uint32_t fs_volume_cluster_size(const FilePathBase* path) {
  if (!path) return 0;
  win::DWORD c = 0, s = 0, b = 0;
  if (path->GetFreeSpace(&c, &s, &b) != 0) return 0;
  return s * b;
}

int fs_name_fits_volume(const FilePath* path) {
  // A path without a name has nothing to measure and fits. A volume that cannot be asked gives 0,
  // the same as a name that is too long.
  if (!path || !(path->Flags() & FSP_HAS_NAME)) return 1;
  char root[FSP_BUFFER];
  path->GetRoot(root, sizeof root);
  if (!*root) current_root(root, sizeof root);
  win::DWORD longest = 0;
  if (!*root || !win::GetVolumeInformationA(root, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0)) {
    return 0;
  }
  return static_cast<win::DWORD>(path->NameLength()) <= longest ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Network connections

int fs_refresh_connections() {
  if (!g_fs) return 8003;
  // While an iteration is open the names it handed out lie in the list's blocks, so the list is
  // kept as it is and stays stale for a later call.
  if (!g_fs->stale || g_fs->iterating) return 0;
  win::HANDLE e = nullptr;
  // When the enumeration cannot be opened the old list is kept, and stale stays set so that the
  // next use tries again.
  if (win::WNetOpenEnumA(win::RESOURCE_CONNECTED, win::RESOURCETYPE_DISK, 0, nullptr, &e) != 0) return 0;
  free_connections();
  win::DWORD size = 1600;
  win::HGLOBAL buffer = mem_alloc(size, MEM_MOVABLE_ZERO);
  int failed = buffer ? 0 : 8;
  while (buffer) {
    // The call changes both values, so they are set again for each round: as many entries as fit,
    // and the full buffer size.
    win::DWORD count = 0xFFFFFFFFu, room = size;
    void* p = mem_lock(buffer);
    if (!p) {
      failed = 8;
      break;
    }
    win::DWORD r = win::WNetEnumResourceA(e, &count, p, &room);
    if (r == 0) {
      // This must come before the unlock, since the records and their texts lie in the buffer.
      if (add_batch(p, count)) failed = 8;
      mem_unlock(buffer);
      continue;
    }
    mem_unlock(buffer);
    // This is also the normal way out, when the system has no more entries.
    if (r != win::ERROR_MORE_DATA) break;
    // More room was asked for than a single entry found, but the size named is no larger; going on
    // would repeat the same call for ever.
    if (room <= size) {
      failed = 8;
      break;
    }
    win::HGLOBAL bigger = mem_alloc(room, MEM_MOVABLE_ZERO);
    if (!bigger) {
      failed = 8;
      break;
    }
    mem_free(buffer);
    buffer = bigger;
    size = room;
  }
  win::WNetCloseEnum(e);
  if (buffer) mem_free(buffer);
  if (!failed) g_fs->stale = 0;
  return failed;
}

// The lock and the count are taken even when the list is empty and the result is 8, so
// fs_end_connections is due then too. The cursor is shared, so a nested begin also restarts the
// outer iteration.
int fs_begin_connections() {
  if (!g_fs) return 8003;
  wbs_lock(&g_fs->connections);
  ++g_fs->iterating;
  g_fs->cursor = 1;
  return wbs_count(&g_fs->connections) ? 0 : 8;
}

int fs_next_connection(const char** local, const char** remote) {
  if (!g_fs) return 8003;
  if (g_fs->cursor == 0 || g_fs->cursor > wbs_count(&g_fs->connections)) return 2;
  const Connection* c = static_cast<const Connection*>(wbs_element(&g_fs->connections, g_fs->cursor));
  // The cursor moves on before the entry is checked, so a null element is not returned to again.
  ++g_fs->cursor;
  if (!c) return 2;
  if (local) *local = block_text(c->local);
  if (remote) *remote = block_text(c->remote);
  return 0;
}

int fs_end_connections() {
  if (!g_fs) return 8003;
  // An end without a begin does nothing, so the list is not unlocked more often than it was
  // locked.
  if (g_fs->iterating) {
    --g_fs->iterating;
    wbs_unlock(&g_fs->connections);
  }
  return 0;
}

int fs_to_network_form(const char* text, char* out, int size) {
  if (!text || !out || size <= 0 || !g_fs) return 0;
  if (!is_letter(text[0]) || text[1] != ':') return 0;
  const char* sep = text + 2;
  while (*sep && !is_sep(*sep)) sep = str_next_char(sep);
  // "X:" alone has no separator and is not converted.
  if (!*sep) return 0;
  fs_refresh_connections();
  int matched = 0;
  if (fs_begin_connections() == 0) {
    const char *local, *remote;
    while (fs_next_connection(&local, &remote) == 0) {
      if (upper_ascii(local[0]) != upper_ascii(text[0])) continue;
      // The text is built apart from out, so out may be the same buffer as text. For "X:\A.TXT"
      // and "\\SRV\SH" a separator is added to the share, then "A.TXT".
      char result[kWork];
      str_copy_bounded(result, remote, sizeof result);
      if (!fsp_ends_with_separator(result)) str_append_bounded(result, "\\", sizeof result);
      str_append_bounded(result, sep + 1, sizeof result);
      str_copy_bounded(out, result, size);
      matched = 1;
      break;
    }
  }
  fs_end_connections();
  return matched;
}

int fs_to_drive_form(const char* text, char* out, int size) {
  if (!text || !out || size <= 0 || !g_fs) return 0;
  fs_refresh_connections();
  int matched = 0;
  if (fs_begin_connections() == 0) {
    const char *local, *remote;
    while (fs_next_connection(&local, &remote) == 0) {
      size_t n = std::strlen(remote);
      if (n >= static_cast<size_t>(FSP_BUFFER) || std::strlen(text) < n) continue;
      char head[FSP_BUFFER];
      std::memcpy(head, text, n);
      head[n] = '\0';
      if (str_compare_nocase(head, remote) != 0) continue;
      char after = text[n];
      // The match must end at a component: "\\SRV\SH" is 8 long, and in "\\SRV\SH2\A" character 8
      // is '2', so that share is not taken.
      if (after && !is_sep(after)) continue;
      char result[kWork] = {local[0], ':', '\\', '\0'};
      // The separator at n is skipped because result already ends with one; a text that is just
      // the share gives "X:\".
      if (after) str_append_bounded(result, text + n + 1, sizeof result);
      str_copy_bounded(out, result, size);
      matched = 1;
      break;
    }
  }
  fs_end_connections();
  return matched;
}

// ---------------------------------------------------------------------------
// Names

int fs_short_names(FilePath* path) {
  return change_names(path, kShort);
}
int fs_long_names(FilePath* path) {
  return change_names(path, kLong);
}
int fs_long_names_exact(FilePath* path) {
  return change_names(path, kLongExact);
}

int fs_dos_text(const FilePath* path, char* buffer, int size) {
  if (!path) return 8004;
  FilePath* work = fs_new_path();
  if (!work) return 8;
  int r = work->Assign(*path);
  // Set after Assign, so it holds whatever Assign copied; otherwise a drive form found below could
  // be turned back into the share.
  work->SetNetworkForm(0);
  if (r == 0 && !(path->Flags() & FSP_HAS_DRIVE)) {
    char folder[FSP_BUFFER];
    if (work->GetFolder(folder, sizeof folder) == 0 && is_sep(folder[0]) && is_sep(folder[1])) {
      char drive[kWork];
      if (fs_to_drive_form(folder, drive, sizeof drive)) {
        work->SetFolder(drive);
      } else {
        // With no drive connected to the share only the name is kept: "\\SRV\SH\A.TXT" becomes
        // "A.TXT".
        char name[FSP_BUFFER];
        work->GetName(name, sizeof name);
        work->SetText(name);
      }
    }
  }
  if (r == 0) fs_short_names(work);
  str_copy_bounded(buffer, work->Text(), size);
  fs_release_path(work);
  return r;
}
