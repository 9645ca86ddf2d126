// The buffered file stream of the registry cache file, and the module
// records through which a component file is mapped and its exports bound.
#include <cstring>

#include "host/xtoolreg.h"
#include "win/kernel.h"

namespace {

constexpr uint32_t kClosed = 0xFFFFFFFFu;

VokCacheFileStream* st_of(VokInterface* i) {
  return reinterpret_cast<VokCacheFileStream*>(i);
}
win::HANDLE file_of(const VokCacheFileStream* s) {
  return win::HANDLE(s->file);
}

// A buffer of the requested size, or of half that again and again.
uint8_t* take_buffer(VokCacheFileStream* s, uint32_t* granted) {
  for (uint32_t n = s->requested; n; n /= 2) {
    if (auto* p = static_cast<uint8_t*>(vok_alloc(s->alloc, n))) {
      *granted = n;
      return p;
    }
  }
  *granted = 0;
  return nullptr;
}

void drop_buffers(VokCacheFileStream* s) {
  vok_free(s->alloc, s->read_buffer);
  vok_free(s->alloc, s->write_buffer);
  s->read_buffer = s->write_buffer = nullptr;
  s->read_size = s->write_size = 0;
  s->read_held = s->read_pos = s->write_pending = 0;
}

VokResult os_write(VokCacheFileStream* s, const void* data, uint32_t count) {
  win::DWORD written = 0;
  ++s->os_writes;
  if (!win::WriteFile(file_of(s), data, count, &written, nullptr) || written != count) return VOK_E_STREAM;
  return VOK_OK;
}

VokResult write_out(VokCacheFileStream* s) {
  if (!s->write_pending) return VOK_OK;
  const uint32_t n = s->write_pending;
  s->write_pending = 0;
  return os_write(s, s->write_buffer, n);
}

VokResult st_query(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOIFACE;
}

uint32_t st_add_ref(VokInterface* self) {
  return ++st_of(self)->refs;
}

VokResult st_close(VokInterface* self) {
  VokCacheFileStream* s = st_of(self);
  if (s->file == kClosed) return VOK_E_NOTOPEN;
  VokResult e = write_out(s);
  drop_buffers(s);
  if (!win::CloseHandle(file_of(s))) e = VOK_E_STREAM;
  s->file = kClosed;
  return e ? VOK_E_STREAM : VOK_OK;
}

uint32_t st_release(VokInterface* self) {
  VokCacheFileStream* s = st_of(self);
  if (--s->refs) return s->refs;
  if (s->file != kClosed) st_close(self);
  drop_buffers(s);
  vok_free(s->alloc, s->path);
  s->ops = &vok_dead_stream_ops;
  vok_free(s->alloc, s);
  return 0;
}

VokResult st_open(VokInterface* self, int mode) {
  VokCacheFileStream* s = st_of(self);
  if (s->file != kClosed) return VOK_E_ALREADYOPEN;
  win::DWORD access = win::GENERIC_READ, share = 0, disposition = win::OPEN_EXISTING;
  if (mode == 0 || mode == 1) {
    s->read_buffer = take_buffer(s, &s->read_size);
    if (!s->read_buffer) return VOK_E_NOMEMORY;
  }
  if (mode == 1 || mode == 2) {
    s->write_buffer = take_buffer(s, &s->write_size);
    if (!s->write_buffer) {
      drop_buffers(s);
      return VOK_E_NOMEMORY;
    }
    access = mode == 1 ? win::GENERIC_READ | win::GENERIC_WRITE : win::GENERIC_WRITE;
    disposition = win::OPEN_ALWAYS;
  }
  if (mode < 0 || mode > 2) share = win::FILE_SHARE_READ;
  win::HANDLE h =
      win::CreateFileA(s->path, access, share, nullptr, disposition, win::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == win::INVALID_HANDLE_VALUE) {
    drop_buffers(s);
    switch (win::GetLastError()) {
      case win::ERROR_ACCESS_DENIED:
      case win::ERROR_INVALID_ACCESS:
        return VOK_E_NOTINMODE;
      case win::ERROR_NOT_ENOUGH_MEMORY:
      case win::ERROR_OUTOFMEMORY:
        return VOK_E_NOMEMORY;
      default:
        return VOK_E_STREAM;
    }
  }
  s->file = h.v;
  return VOK_OK;
}

VokResult st_read(VokInterface* self, void* buffer, uint32_t count) {
  VokCacheFileStream* s = st_of(self);
  if (!s->read_buffer) return VOK_E_NOTINMODE;
  if (VokResult e = write_out(s)) return e;
  auto* out = static_cast<uint8_t*>(buffer);
  while (count) {
    if (s->read_pos == s->read_held) {
      win::DWORD got = 0;
      if (!win::ReadFile(file_of(s), s->read_buffer, s->read_size, &got, nullptr)) return VOK_E_STREAM;
      s->read_held = got;
      s->read_pos = 0;
      if (got == 0) return VOK_E_ENDOFDATA;
    }
    uint32_t n = s->read_held - s->read_pos;
    if (n > count) n = count;
    std::memcpy(out, s->read_buffer + s->read_pos, n);
    s->read_pos += n;
    out += n;
    count -= n;
  }
  return VOK_OK;
}

VokResult st_write(VokInterface* self, const void* data, uint32_t count) {
  VokCacheFileStream* s = st_of(self);
  if (!s->write_buffer) return VOK_E_NOTINMODE;
  s->read_held = s->read_pos = 0;
  if (count > s->write_size) {
    if (VokResult e = write_out(s)) return e;
    return os_write(s, data, count);
  }
  if (s->write_pending + count > s->write_size) {
    if (VokResult e = write_out(s)) return e;
  }
  std::memcpy(s->write_buffer + s->write_pending, data, count);
  s->write_pending += count;
  return VOK_OK;
}

VokResult position_of(VokCacheFileStream* s, win::DWORD method, int64_t* out) {
  if (s->file == kClosed) return VOK_E_NOTOPEN;
  win::LONG high = 0;
  win::DWORD low = win::SetFilePointer(file_of(s), 0, &high, method);
  if (low == win::INVALID_SET_FILE_POINTER && win::GetLastError() != win::ERROR_SUCCESS) return VOK_E_STREAM;
  if (out) *out = (int64_t(high) << 32) | low;
  return VOK_OK;
}

VokResult st_get_position(VokInterface* self, int64_t* out) {
  return position_of(st_of(self), win::FILE_CURRENT, out);
}

VokResult st_get_end(VokInterface* self, int64_t* out) {
  return position_of(st_of(self), win::FILE_END, out);
}

VokResult st_seek(VokInterface* self, int64_t position) {
  VokCacheFileStream* s = st_of(self);
  if (s->file == kClosed) return VOK_E_NOTOPEN;
  s->read_held = s->read_pos = 0;
  if (VokResult e = write_out(s)) return e;
  if (position < INT32_MIN || position > INT32_MAX) return VOK_E_POSITION;
  win::SetLastError(win::ERROR_SUCCESS);
  if (win::SetFilePointer(file_of(s), win::LONG(position), nullptr, win::FILE_BEGIN) ==
      win::INVALID_SET_FILE_POINTER)
    return VOK_E_STREAM;
  return VOK_OK;
}

VokResult st_flush(VokInterface* self) {
  return write_out(st_of(self));
}

const VokStreamOps kOps = {{st_query, st_add_ref, st_release},
                           st_open,
                           st_close,
                           st_read,
                           st_write,
                           st_get_position,
                           st_seek,
                           st_get_end,
                           st_flush};

VokResult dq(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
uint32_t dref(VokInterface*) {
  return static_cast<uint32_t>(VOK_E_RELEASED);
}
VokResult d_mode(VokInterface*, int) {
  return VOK_E_RELEASED;
}
VokResult d_plain(VokInterface*) {
  return VOK_E_RELEASED;
}
VokResult d_read(VokInterface*, void*, uint32_t) {
  return VOK_E_RELEASED;
}
VokResult d_write(VokInterface*, const void*, uint32_t) {
  return VOK_E_RELEASED;
}
VokResult d_pos(VokInterface*, int64_t*) {
  return VOK_E_RELEASED;
}
VokResult d_seek(VokInterface*, int64_t) {
  return VOK_E_RELEASED;
}

}  // namespace

const VokStreamOps vok_dead_stream_ops = {{dq, dref, dref}, d_mode, d_plain, d_read, d_write, d_pos,
                                          d_seek,           d_pos,  d_plain};

VokCacheFileStream* vok_cachestream_new(VokAllocator* a, const char* path, uint32_t buffer_size) {
  if (!a || !path) return nullptr;
  auto* s = static_cast<VokCacheFileStream*>(vok_alloc(a, sizeof(VokCacheFileStream)));
  if (!s) return nullptr;
  const size_t n = std::strlen(path) + 1;
  s->path = n < 0x10000 ? static_cast<char*>(vok_alloc(a, uint32_t(n))) : nullptr;
  if (!s->path) {
    vok_free(a, s);
    return nullptr;
  }
  std::memcpy(s->path, path, n);
  s->ops = &kOps;
  s->alloc = a;
  s->refs = 1;
  s->requested = buffer_size ? buffer_size : 32768;
  s->file = kClosed;
  return s;
}

// ---- Module records ----

VokResult vok_module_new(VokHost* host, const char* path, VokModule** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!host || !path) return VOK_E_BADARG;
  const size_t n = std::strlen(path) + 1;
  if (n > 0xFFFF) return VOK_E_BADARG;
  auto* m = static_cast<VokModule*>(vok_alloc(host->alloc, uint32_t(offsetof(VokModule, path) + n)));
  if (!m) return VOK_E_NOMEMORY;
  m->alloc = host->alloc;
  std::memcpy(m->path, path, n);
  *out = m;
  return VOK_OK;
}

VokResult vok_module_map(VokModule* m) {
  if (!m) return VOK_E_BADARG;
  if (m->handle) return VOK_OK;
  // The file's own folder is current while it maps, so that libraries it
  // depends on are found beside it.
  char saved[win::MAX_PATH + 1] = {};
  const win::DWORD got = win::GetCurrentDirectoryA(sizeof saved, saved);
  std::string folder(m->path);
  const size_t slash = folder.find_last_of('\\');
  if (slash != std::string::npos) {
    folder.resize(slash ? slash : 1);
    if (folder.size() == 2 && folder[1] == ':') folder += '\\';
    win::SetCurrentDirectoryA(folder.c_str());
  }
  win::HMODULE h = win::LoadLibraryA(m->path);
  if (got && got < sizeof saved) win::SetCurrentDirectoryA(saved);
  m->handle = h.v;
  if (m->handle <= 32) {
    m->handle = 0;
    return VOK_E_NOTLOADABLE;
  }
  return VOK_OK;
}

VokResult vok_module_load(VokModule* m) {
  if (VokResult e = vok_module_map(m)) return e;
  m->loaded = 1;
  return VOK_OK;
}

VokResult vok_module_is_loaded(const VokModule* m) {
  return m && m->handle && m->loaded ? VOK_OK : VOK_E_NOTLOADED;
}

VokResult vok_module_bind(VokModule* m, const char* name, void** out) {
  if (out) *out = nullptr;
  if (!m) return VOK_E_BADARG;
  if (vok_module_is_loaded(m) != VOK_OK) return VOK_E_NOTLOADED;
  win::FARPROC p = win::GetProcAddress(win::HMODULE(m->handle), name);
  if (!p) return VOK_E_NOTSUPPORTED;
  if (out) *out = reinterpret_cast<void*>(p);
  return VOK_OK;
}

VokResult vok_module_unload(VokModule* m) {
  if (!m) return VOK_E_BADARG;
  m->loaded = 0;
  return VOK_OK;
}

void vok_module_free(VokModule* m) {
  if (!m) return;
  if (m->handle) win::FreeLibrary(win::HMODULE(m->handle));
  vok_free(m->alloc, m);
}

VokResult vok_module_info(VokModule* m, uint32_t* handle, uint32_t* kind, uint32_t* spare) {
  if (!m) return VOK_E_BADARG;
  if (VokResult e = vok_module_map(m)) return e;
  if (handle) *handle = m->handle;
  if (kind) *kind = 128;
  if (spare) *spare = 0;
  return VOK_OK;
}
