// The component's read-only byte stream: IVokStream's operations over a
// vector, positionable, refusing writes.
#include "components/viewer/vwstream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/vokmstrm.h"

namespace {

// The host's stream interface (IVokStream), which readers ask for.
constexpr VokIID kStreamIid = {0xAC734D52, 0x005D, 0x042A, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};

struct Stream {
  const VokByteStreamOps* ops;
  uint32_t refs;
  int* alive;
  std::vector<uint8_t> bytes;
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
    delete s;
  }
  return left;
}
VokResult query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  if (!iid || std::memcmp(iid, &kStreamIid, sizeof(VokIID)) != 0) {
    *out = nullptr;
    return VOK_E_NOIFACE;
  }
  add_ref(self);
  *out = self;
  return VOK_OK;
}
VokResult open(VokInterface* self, uint32_t mode, uint32_t) {
  if (mode != 0) return VOK_S_NOTALLOWED;
  of(self)->at = 0;
  return VOK_OK;
}
VokResult close(VokInterface*) {
  return VOK_OK;
}
uint32_t copy_out(Stream* s, void* buffer, uint32_t count) {
  const uint32_t size = uint32_t(s->bytes.size());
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

}  // namespace

VokInterface* vw_bytes_stream(std::vector<uint8_t>&& bytes, int* alive) {
  if (bytes.size() > 0xFFFFFFFFu) return nullptr;
  auto* s = new (std::nothrow) Stream{&kOps, 1, alive, std::move(bytes), 0};
  if (!s) return nullptr;
  (*alive)++;
  return reinterpret_cast<VokInterface*>(s);
}
