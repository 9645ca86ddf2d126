// The component's read-only byte streams: IVokStream's operations over a
// vector, or over a file read through a buffer; positionable, refusing
// writes.
#include "components/viewer/vwstream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/vokmstrm.h"
#include "win/kernel.h"

namespace {

// The host's stream interface (IVokStream), which readers ask for.
constexpr VokIID kStreamIid = {0xAC734D52, 0x005D, 0x042A, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};

// Callers hold this object as a VokInterface pointer and find the operations through its first
// member, so `ops` has to stay first; the casts in `of` and `vw_bytes_stream` rely on it.
struct Stream {
  const VokByteStreamOps* ops;
  uint32_t refs;
  int* alive;
  std::vector<uint8_t> bytes;
  // Next byte to read. It never exceeds bytes.size(): reads advance it by what they copied, and
  // `set_position` refuses anything larger.
  uint32_t at;
};

Stream* of(VokInterface* i) {
  return reinterpret_cast<Stream*>(i);
}
uint32_t add_ref(VokInterface* self) {
  return ++of(self)->refs;
}
uint32_t release(VokInterface* self) {
  Stream* s = of(self);
  const uint32_t left = --s->refs;
  if (left == 0) {
    (*s->alive)--;
    // The count is lowered before this because the pointer to it lives in the object being freed.
    delete s;
  }
  return left;
}
VokResult query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  // Only the stream interface is answered; a null id is treated like an unknown one, and `*out` is
  // cleared so the caller is not left with a stale pointer.
  if (!iid || std::memcmp(iid, &kStreamIid, sizeof(VokIID)) != 0) {
    *out = nullptr;
    return VOK_E_NOIFACE;
  }
  add_ref(self);
  *out = self;
  return VOK_OK;
}
// Mode 0, the one `get_modes` reports, is the only mode accepted. Opening again rewinds to the
// start.
VokResult open(VokInterface* self, uint32_t mode, uint32_t) {
  if (mode != 0) return VOK_S_NOTALLOWED;
  of(self)->at = 0;
  return VOK_OK;
}
// Closing releases nothing: the bytes, or the file handle in the file variant that shares this
// function, last until the final reference is released.
VokResult close(VokInterface*) {
  return VOK_OK;
}
// Copies from the current position without moving it, so `read` and `peek` can share it; `read`
// advances afterwards.
uint32_t copy_out(Stream* s, void* buffer, uint32_t count) {
  const uint32_t size = uint32_t(s->bytes.size());
  // Testing the position first keeps the unsigned subtraction from wrapping. With 10 bytes,
  // position 8 and count 5, n is min(5, 2) = 2.
  const uint32_t n = s->at >= size ? 0 : std::min(count, size - s->at);
  if (n) std::memcpy(buffer, s->bytes.data() + s->at, n);
  return n;
}
VokResult read(VokInterface* self, void* buffer, uint32_t count, uint32_t* done) {
  Stream* s = of(self);
  if (!buffer && count) return VOK_E_BADARG;
  const uint32_t n = copy_out(s, buffer, count);
  s->at += n;
  if (done) *done = n;
  // A short read still delivers its n bytes along with VOK_S_END. Asking for 0 bytes gives VOK_OK,
  // even at the end.
  return n < count ? VOK_S_END : VOK_OK;
}
VokResult peek(VokInterface* self, void* buffer, uint32_t count, uint32_t* done) {
  if (!buffer && count) return VOK_E_BADARG;
  const uint32_t n = copy_out(of(self), buffer, count);
  if (done) *done = n;
  return n < count ? VOK_S_END : VOK_OK;
}
VokResult write(VokInterface*, const void*, uint32_t, uint32_t* done) {
  if (done) *done = 0;
  return VOK_S_NOTALLOWED;
}
VokResult get_position(VokInterface* self, uint32_t* out) {
  if (!out) return VOK_E_BADARG;
  *out = of(self)->at;
  return VOK_OK;
}
VokResult set_position(VokInterface* self, uint32_t position) {
  Stream* s = of(self);
  // A position equal to the size is accepted, and the next non-empty read there returns 0 bytes
  // and VOK_S_END. A refused position leaves the old one in place.
  if (position > s->bytes.size()) return VOK_S_BADPOSITION;
  s->at = position;
  return VOK_OK;
}
VokResult get_end(VokInterface* self, uint32_t* out) {
  if (!out) return VOK_E_BADARG;
  *out = uint32_t(of(self)->bytes.size());
  return VOK_OK;
}
VokResult flush(VokInterface*) {
  return VOK_OK;
}
VokResult get_modes(VokInterface*, uint32_t* mode, uint32_t* positioning) {
  if (mode) *mode = 0;
  if (positioning) *positioning = 1;
  return VOK_OK;
}

// The entries are matched to VokByteStreamOps by position alone, so their order must follow that
// declaration.
const VokByteStreamOps kOps = {{query, add_ref, release},
                               open,
                               close,
                               read,
                               peek,
                               write,
                               get_position,
                               set_position,
                               get_end,
                               flush,
                               get_modes};

// ---- Over a file: the bytes come through a buffer of the size asked
// for; reads of a buffer or more go to the file directly. ----
struct FileStream {
  // First for the same reason as in Stream: the interface pointer is the object's own address.
  const VokByteStreamOps* ops;
  uint32_t refs;
  int* alive;
  win::HANDLE file;
  uint32_t size;  // the file's length when it was opened
  uint32_t at;
  std::vector<uint8_t> buffer;
  // The buffer is a window onto the file, independent of `at`: it covers buffer_at up to, but not
  // including, buffer_at + buffer_used, and is empty while buffer_used is 0.
  uint32_t buffer_at;    // the file position of buffer[0]
  uint32_t buffer_used;  // bytes of the buffer that hold the file's
};

FileStream* file_of(VokInterface* i) {
  return reinterpret_cast<FileStream*>(i);
}
uint32_t f_add_ref(VokInterface* self) {
  return ++file_of(self)->refs;
}
uint32_t f_release(VokInterface* self) {
  FileStream* s = file_of(self);
  const uint32_t left = --s->refs;
  if (left == 0) {
    win::CloseHandle(s->file);
    (*s->alive)--;
    delete s;
  }
  return left;
}
// Bytes from the file at `from`; fewer only at its end or on a read error.
uint32_t read_at(FileStream* s, uint32_t from, void* to, uint32_t count) {
  // With its high half given, a position past 2 GB is not taken as a
  // move back from the start.
  win::LONG high = 0;
  // Each call seeks for itself, so nothing depends on where the file pointer was left. `high`
  // comes back as the upper half of the new position; anything but 0 there means the seek did not
  // land at `from`.
  if (win::SetFilePointer(s->file, win::LONG(from), &high, win::FILE_BEGIN) != from || high) return 0;
  uint32_t done = 0;
  // ReadFile may return less than was asked for, so it is repeated until the count is met or it
  // fails or yields nothing.
  while (done < count) {
    win::DWORD got = 0;
    if (!win::ReadFile(s->file, static_cast<uint8_t*>(to) + done, count - done, &got, nullptr) || got == 0)
      break;
    done += got;
  }
  return done;
}
// Gathers up to `count` bytes from s->at, mixing buffered and direct reads, and leaves s->at
// alone. For example, with a 4096-byte buffer holding 0 to 4095 and s->at = 4000 in a large file,
// a request for 1000 takes 96 from the buffer, refills it at 4096 and takes 904; a request for
// 5000 takes the 96 and reads the other 4904 directly.
uint32_t f_copy_out(FileStream* s, void* out, uint32_t count) {
  count = s->at >= s->size ? 0 : std::min(count, s->size - s->at);
  uint32_t done = 0;
  while (done < count) {
    const uint32_t at = s->at + done;
    if (at >= s->buffer_at && at < s->buffer_at + s->buffer_used) {
      const uint32_t n = std::min(count - done, s->buffer_at + s->buffer_used - at);
      std::memcpy(static_cast<uint8_t*>(out) + done, s->buffer.data() + (at - s->buffer_at), n);
      done += n;
    } else if (count - done >= s->buffer.size()) {
      // The buffer is bypassed and keeps its old window, which still describes the file correctly.
      const uint32_t want = count - done;
      const uint32_t n = read_at(s, at, static_cast<uint8_t*>(out) + done, want);
      done += n;
      if (n < want) break;
    } else {
      // Nothing is copied here: the next pass finds `at` inside the new window.
      s->buffer_at = at;
      s->buffer_used = read_at(s, at, s->buffer.data(), uint32_t(s->buffer.size()));
      // Without this stop an empty refill would be retried forever at the same position.
      if (s->buffer_used == 0) break;
    }
  }
  return done;
}
VokResult f_read(VokInterface* self, void* buffer, uint32_t count, uint32_t* done) {
  FileStream* s = file_of(self);
  if (!buffer && count) return VOK_E_BADARG;
  const uint32_t n = f_copy_out(s, buffer, count);
  // Moves only by the bytes delivered, so after a short read the position matches what the caller
  // received.
  s->at += n;
  if (done) *done = n;
  return n < count ? VOK_S_END : VOK_OK;
}
VokResult f_peek(VokInterface* self, void* buffer, uint32_t count, uint32_t* done) {
  if (!buffer && count) return VOK_E_BADARG;
  // Peeking may refill the buffer, but the stream's position stays put.
  const uint32_t n = f_copy_out(file_of(self), buffer, count);
  if (done) *done = n;
  return n < count ? VOK_S_END : VOK_OK;
}
VokResult f_open(VokInterface* self, uint32_t mode, uint32_t) {
  if (mode != 0) return VOK_S_NOTALLOWED;
  file_of(self)->at = 0;
  return VOK_OK;
}
VokResult f_get_position(VokInterface* self, uint32_t* out) {
  if (!out) return VOK_E_BADARG;
  *out = file_of(self)->at;
  return VOK_OK;
}
VokResult f_set_position(VokInterface* self, uint32_t position) {
  FileStream* s = file_of(self);
  if (position > s->size) return VOK_S_BADPOSITION;
  // Only the number changes; the file is sought when bytes are next fetched, and a move within the
  // window costs no file access.
  s->at = position;
  return VOK_OK;
}
VokResult f_get_end(VokInterface* self, uint32_t* out) {
  if (!out) return VOK_E_BADARG;
  *out = file_of(self)->size;
  return VOK_OK;
}
VokResult f_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  if (!iid || std::memcmp(iid, &kStreamIid, sizeof(VokIID)) != 0) {
    *out = nullptr;
    return VOK_E_NOIFACE;
  }
  f_add_ref(self);
  *out = self;
  return VOK_OK;
}

// `close`, `write`, `flush` and `get_modes` are shared with the memory stream because they never
// touch the object, whose layout differs here. An entry that does needs its own `f_` version.
const VokByteStreamOps kFileOps = {{f_query, f_add_ref, f_release},
                                   f_open,
                                   close,
                                   f_read,
                                   f_peek,
                                   write,
                                   f_get_position,
                                   f_set_position,
                                   f_get_end,
                                   flush,
                                   get_modes};

}  // namespace

VokInterface* vw_bytes_stream(std::vector<uint8_t>&& bytes, int* alive) {
  // Sizes and positions are 32-bit, so a longer vector is refused with null, the same answer as
  // for lack of memory.
  if (bytes.size() > 0xFFFFFFFFu) return nullptr;
  auto* s = new (std::nothrow) Stream{&kOps, 1, alive, std::move(bytes), 0};
  if (!s) return nullptr;
  (*alive)++;
  return reinterpret_cast<VokInterface*>(s);
}

VokResult vw_file_stream(const char* path, uint32_t buffer, VokInterface** out, int* alive) {
  *out = nullptr;
  // The buffer may be 1 byte to 1 MiB (1 << 20 = 1048576).
  if (!path || buffer == 0 || buffer > (1u << 20)) return VOK_E_BADARG;
  // Only a regular file: a folder has no bytes, and opening a device or a
  // FIFO could wait forever.
  const win::DWORD attributes = win::GetFileAttributesA(path);
  if (attributes == win::INVALID_FILE_ATTRIBUTES) return VOK_E_UNKNOWNFILE;
  if (attributes & (win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_DEVICE)) return VOK_E_BADARG;
  const win::HANDLE h = win::CreateFileA(path, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                         win::OPEN_EXISTING, 0, win::HANDLE());
  if (!h || h == win::INVALID_HANDLE_VALUE) return VOK_E_UNKNOWNFILE;
  win::DWORD high = 0;
  const win::DWORD low = win::GetFileSize(h, &high);
  // A nonzero upper half means 4 GB or more, while `size` and `at` hold 32 bits.
  if (high) {
    win::CloseHandle(h);
    return VOK_E_BADARG;  // beyond what a stream's positions reach
  }
  auto* s = new (std::nothrow) FileStream{&kFileOps, 1, alive, h, low, 0, {}, 0, 0};
  if (s) {
    try {
      // The buffer is allocated separately because resize throws, unlike the nothrow new above;
      // the catch turns that into the same null `s`.
      s->buffer.resize(buffer);
    } catch (const std::bad_alloc&) {
      // This frees the object but not the handle, as FileStream has no destructor that closes it;
      // the shared failure path below closes it once.
      delete s;
      s = nullptr;
    }
  }
  if (!s) {
    win::CloseHandle(h);
    return VOK_E_NOMEMORY;
  }
  (*alive)++;
  *out = reinterpret_cast<VokInterface*>(s);
  return VOK_OK;
}
