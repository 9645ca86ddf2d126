// The memory stream: a byte stream over a movable block that it owns, or
// over a stored record that it holds, read only.
#include "host/vokmstrm.h"

#include <algorithm>
#include <cstring>

#include "frame/mem32_w.h"
#include "host/vokfdata.h"
#include "store/record.h"

// Gives components a byte stream over one block of memory, with a single MemoryStream behind all
// the interfaces of an object. A setup call first attaches a movable block or a stored record;
// only then can the stream be opened, read or written, and closed. Mode and position live in that
// shared state, so the second stream interface just fetches the first, calls the same operation on
// it and sees the same position. Closing keeps the data attached. A block leaves through
// get_buffer, which hands it to the caller, or at destruction, when detach frees it or lets go of
// the record.
const VokIID IID_IVokHostStream = {
    0xAC734D52, 0x005D, 0x042A, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID IID_IVokHostStream2 = {
    0x6A9CE612, 0x78EC, 0x11D0, {0x90, 0x37, 0x00, 0x05, 0x9A, 0x20, 0x19, 0x5A}};
const VokIID IID_IVokHostMemoryStreamSetup = {
    0xACAC0D60, 0x0000, 0x1832, {0x00, 0x00, 0x00, 0x00, 0x94, 0x07, 0xD0, 0x99}};
const VokIID IID_IVokChunkStreamSetup = {
    0x25DED8A6, 0xE561, 0x11CF, {0x95, 0xE4, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0}};
const VokIID IID_IVokStreamAvailability = {
    0x787AFE90, 0x398A, 0x11D1, {0x87, 0xBB, 0x00, 0x05, 0x02, 0xD0, 0x96, 0x0E}};

namespace {

// The platform never gives a block larger than this.
constexpr uint32_t kLargestBlock = 0x7FFFFFFFu;

// All zeros means that nothing is attached, and creation and every reset rely on this. length is
// the number of bytes in use, while capacity is the room that writes may fill before the block
// must grow.
struct MemoryStream {
  uint8_t attached, record_backed, delete_record, open, growable, pad[3];
  // access 0 permits reading only, 1 reading and writing, 2 writing only. mode uses 0 for reading,
  // 1 for both and 2 for writing. positioning 0 forbids ms_set_position.
  uint32_t access, mode, positioning, position, length, capacity, increment, handle;
  RecordRequest request;
};

// The stream's data lies directly behind the object's VokInstance header.
MemoryStream* own_of_object(VokInterface* object) {
  return reinterpret_cast<MemoryStream*>(reinterpret_cast<uint8_t*>(object) + sizeof(VokInstance));
}
// An interface pointer is not the object itself; its owner field leads there, so every interface
// of one object reaches the same MemoryStream.
MemoryStream* own(VokInterface* self) {
  return own_of_object(reinterpret_cast<VokInterface*>(reinterpret_cast<VokInterfaceObject*>(self)->owner));
}
win::HGLOBAL block(const MemoryStream* m) {
  return win::handle_from<win::HGLOBAL>(m->handle);
}

// Lets go of what is attached and clears the stream.
void detach(MemoryStream* m) {
  if (m->attached) {
    // A record's block is given up through the request that fetched it, not with mem_free, which
    // is only for a block the stream owns.
    if (m->record_backed) {
      if (m->delete_record)
        rm_ctx_delete_record(&m->request);
      else
        rm_ctx_release_record(&m->request, 0);
    } else if (m->handle) {
      mem_free(block(m));
    }
  }
  *m = MemoryStream{};
}

// ---- IVokStream ----

VokResult ms_open(VokInterface* self, uint32_t mode, uint32_t positioning) {
  MemoryStream* m = own(self);
  if (m->open) return VOK_S_ALREADY;
  if (!m->attached) return VOK_E_NOTAVAILABLE;
  // With access 1 modes 0 to 2 all pass, with access 0 only mode 0, and with access 2 only mode 2.
  // A mode above 2 may slip through this test and is caught by the next one.
  if ((mode == 0 && m->access == 2) || (mode == 1 && m->access != 1) || (mode == 2 && m->access == 0))
    return VOK_S_NOTALLOWED;
  if (mode > 2) return VOK_S_BADMODE;
  m->mode = mode;
  if (positioning > 2) return VOK_S_BADMODE;
  m->positioning = positioning;
  // Each opening starts at byte 0 but leaves length alone, so opening for writing does not cut the
  // old contents.
  m->position = 0;
  m->open = 1;
  return VOK_OK;
}

VokResult ms_close(VokInterface* self) {
  MemoryStream* m = own(self);
  if (!m->open) return VOK_S_NOTOPEN;
  m->open = 0;
  return VOK_OK;
}

// Shared by read and peek: copies from the current position without moving it. With length 10 and
// position 6, a request for 8 bytes yields 4 and VOK_S_END, while a request for 4 yields VOK_OK.
VokResult copy_out(MemoryStream* m, void* buffer, uint32_t count, uint32_t* done) {
  if (!m->open) return VOK_S_NOTOPEN;
  if (m->mode == 2) return VOK_S_NOTALLOWED;
  // The position may lie past the end, since ms_set_position takes any value; the comparison keeps
  // the unsigned subtraction from wrapping.
  const uint32_t available = m->position < m->length ? m->length - m->position : 0;
  const uint32_t n = std::min(count, available);
  if (n) {
    const auto* data = static_cast<const uint8_t*>(mem_lock(block(m)));
    if (data) std::memcpy(buffer, data + m->position, n);
    mem_unlock(block(m));
  }
  if (done) *done = n;
  return n < count ? VOK_S_END : VOK_OK;
}

VokResult ms_read(VokInterface* self, void* buffer, uint32_t count, uint32_t* done) {
  MemoryStream* m = own(self);
  // A local count is needed because the position must advance even when the caller passes no done
  // pointer.
  uint32_t n = 0;
  const VokResult r = copy_out(m, buffer, count, &n);
  if (done) *done = n;
  // A short read still moves past the bytes it delivered; a refused read leaves the position where
  // it was.
  if (r == VOK_OK || r == VOK_S_END) m->position += n;
  return r;
}

VokResult ms_peek(VokInterface* self, void* buffer, uint32_t count, uint32_t* done) {
  return copy_out(own(self), buffer, count, done);
}

VokResult ms_write(VokInterface* self, const void* buffer, uint32_t count, uint32_t* done) {
  MemoryStream* m = own(self);
  if (done) *done = 0;
  if (!m->open) return VOK_S_NOTOPEN;
  if (m->mode == 0) return VOK_S_NOTALLOWED;
  uint32_t end = m->position + count;
  // The 32-bit sum wrapped round. Using the largest value makes the request exceed the capacity
  // instead of seeming to fit.
  if (end < m->position) end = 0xFFFFFFFFu;
  VokResult result = VOK_OK;
  if (end > m->length) {
    if (end > m->capacity) {
      if (m->growable) {
        const uint32_t grown = vok_stream_grown_capacity(m->capacity, end, m->increment);
        // capacity is raised only once the block has really grown, because later writes trust it
        // as their limit.
        if (grown && mem_realloc(block(m), grown, MEM_MOVABLE_ZERO))
          m->capacity = grown;
        else
          result = VOK_E_NOMEMORY;
      } else {
        result = VOK_S_FULL;
      }
      // A write that cannot get all its room fills what is left and reports the shortfall. With a
      // fixed capacity of 100, position 90 and count 20, 10 bytes are written, done is 10 and the
      // result is VOK_S_FULL.
      if (result != VOK_OK) {
        end = m->capacity;
        count = m->position < m->capacity ? m->capacity - m->position : 0;
      }
    }
    // Overwriting existing bytes keeps length; only a write that ends past it raises it.
    m->length = std::max(m->length, end);
  }
  if (count) {
    auto* data = static_cast<uint8_t*>(mem_lock(block(m)));
    if (data) std::memcpy(data + m->position, buffer, count);
    mem_unlock(block(m));
  }
  m->position += count;
  if (done) *done = count;
  return result;
}

VokResult ms_get_position(VokInterface* self, uint32_t* out) {
  MemoryStream* m = own(self);
  if (!m->open) return VOK_S_NOTOPEN;
  if (out) *out = m->position;
  return VOK_OK;
}

VokResult ms_set_position(VokInterface* self, uint32_t position) {
  MemoryStream* m = own(self);
  if (!m->open) return VOK_S_NOTOPEN;
  if (m->positioning == 0) return VOK_S_BADPOSITION;
  // Positions beyond the end are accepted: a read there delivers no bytes, and a write there can
  // extend the stream.
  m->position = position;
  return VOK_OK;
}

VokResult ms_get_end(VokInterface* self, uint32_t* out) {
  MemoryStream* m = own(self);
  if (!m->open) return VOK_S_NOTOPEN;
  if (out) *out = m->length;
  return VOK_OK;
}

VokResult ms_flush(VokInterface* self) {
  return own(self)->open ? VOK_OK : VOK_S_NOTOPEN;
}

VokResult ms_get_modes(VokInterface* self, uint32_t* mode, uint32_t* positioning) {
  MemoryStream* m = own(self);
  if (!m->open) return VOK_S_NOTOPEN;
  if (mode) *mode = m->mode;
  if (positioning) *positioning = m->positioning;
  return VOK_OK;
}

// The first three slots are null in this table; the others are positional and must keep the order
// of VokByteStreamOps.
const VokByteStreamOps kStreamOps = {{nullptr, nullptr, nullptr},
                                     ms_open,
                                     ms_close,
                                     ms_read,
                                     ms_peek,
                                     ms_write,
                                     ms_get_position,
                                     ms_set_position,
                                     ms_get_end,
                                     ms_flush,
                                     ms_get_modes};

// ---- IVokStream2: the same operations through the stream's IVokStream ----

template <class F, class... A>
VokResult through_stream(VokInterface* self, F VokByteStreamOps::*op, A... args) {
  // The first interface is fetched for each call and released after it, so no reference is held
  // between calls. op names the table member to call, which lets one template serve every
  // operation.
  VokInterface* s = nullptr;
  const VokResult e = reinterpret_cast<const VokUnknownOps*>(self->ops)->query(self, &IID_IVokHostStream, &s);
  if (e != VOK_OK) return e;
  // Guards against a query that reports success without giving an interface.
  if (!s) return VOK_E_NOIFACE;
  const auto* ops = reinterpret_cast<const VokByteStreamOps*>(s->ops);
  const VokResult r = (ops->*op)(s, args...);
  ops->unk.release(s);
  return r;
}

VokResult s2_open(VokInterface* s, uint32_t mode, uint32_t positioning) {
  return through_stream(s, &VokByteStreamOps::open, mode, positioning);
}
VokResult s2_close(VokInterface* s) {
  return through_stream(s, &VokByteStreamOps::close);
}
VokResult s2_read(VokInterface* s, void* b, uint32_t n, uint32_t* d) {
  return through_stream(s, &VokByteStreamOps::read, b, n, d);
}
VokResult s2_peek(VokInterface* s, void* b, uint32_t n, uint32_t* d) {
  return through_stream(s, &VokByteStreamOps::peek, b, n, d);
}
VokResult s2_write(VokInterface* s, const void* b, uint32_t n, uint32_t* d) {
  return through_stream(s, &VokByteStreamOps::write, b, n, d);
}
VokResult s2_get_position(VokInterface* s, uint32_t* out) {
  return through_stream(s, &VokByteStreamOps::get_position, out);
}
VokResult s2_set_position(VokInterface* s, uint32_t p) {
  return through_stream(s, &VokByteStreamOps::set_position, p);
}
VokResult s2_get_end(VokInterface* s, uint32_t* out) {
  return through_stream(s, &VokByteStreamOps::get_end, out);
}
VokResult s2_flush(VokInterface* s) {
  return through_stream(s, &VokByteStreamOps::flush);
}
VokResult s2_get_modes(VokInterface* s, uint32_t* mode, uint32_t* positioning) {
  return through_stream(s, &VokByteStreamOps::get_modes, mode, positioning);
}
// The extra argument is ignored; the stream closes just as with s2_close.
VokResult s2_close_with(VokInterface* s, uintptr_t) {
  return through_stream(s, &VokByteStreamOps::close);
}
VokResult s2_unsupported(VokInterface*, uintptr_t, uintptr_t) {
  return VOK_E_NOTSUPPORTED;
}

// Callers reach these by slot, so the order must not change. Slots 3 to 12 match the first
// interface one for one, 16 is the close with an ignored argument, and 13 to 15 and 17 to 20
// answer VOK_E_NOTSUPPORTED.
const VokOp kStream2Ops[] = {
    nullptr,
    nullptr,
    nullptr,
    reinterpret_cast<VokOp>(s2_open),
    reinterpret_cast<VokOp>(s2_close),
    reinterpret_cast<VokOp>(s2_read),
    reinterpret_cast<VokOp>(s2_peek),
    reinterpret_cast<VokOp>(s2_write),
    reinterpret_cast<VokOp>(s2_get_position),
    reinterpret_cast<VokOp>(s2_set_position),
    reinterpret_cast<VokOp>(s2_get_end),
    reinterpret_cast<VokOp>(s2_flush),
    reinterpret_cast<VokOp>(s2_get_modes),
    reinterpret_cast<VokOp>(s2_unsupported),
    reinterpret_cast<VokOp>(s2_unsupported),
    reinterpret_cast<VokOp>(s2_unsupported),
    reinterpret_cast<VokOp>(s2_close_with),
    reinterpret_cast<VokOp>(s2_unsupported),
    reinterpret_cast<VokOp>(s2_unsupported),
    reinterpret_cast<VokOp>(s2_unsupported),
    reinterpret_cast<VokOp>(s2_unsupported),
};

// ---- IVokMemoryStreamSetup ----

VokResult set_buffer(VokInterface* self, uint32_t capacity, uint32_t access, uint32_t handle, uint32_t length,
                     uint32_t increment) {
  MemoryStream* m = own(self);
  if (m->attached) return VOK_S_ALREADY;
  // Capacity 0 asks for a growable stream, whose starting size is length, or increment when length
  // is 0. For example, capacity 0, length 0 and increment 256 start with a 256-byte block that may
  // grow.
  const bool growable = capacity == 0;
  if (growable) capacity = length ? length : increment;
  win::HGLOBAL h = win::handle_from<win::HGLOBAL>(handle);
  // Without a handle a new block is made. A block that is too small is enlarged; otherwise its
  // real size becomes the capacity, so a block of 120 bytes passed with capacity 100 can be filled
  // to 120.
  if (!h) {
    h = mem_alloc(capacity, MEM_MOVABLE_ZERO);
    if (!h) return VOK_E_NOMEMORY;
  } else if (mem_get_size(h) < capacity) {
    if (!mem_realloc(h, capacity, MEM_MOVABLE_ZERO)) return VOK_E_NOMEMORY;
  } else {
    capacity = mem_get_size(h);
  }
  *m = MemoryStream{};
  // The state is set only after every step that can fail, so a failed call leaves the stream
  // unattached and a block passed in stays with the caller. From here on the stream owns the
  // block.
  m->attached = 1;
  m->growable = growable ? 1 : 0;
  m->access = access;
  m->length = length;
  m->capacity = capacity;
  m->increment = increment;
  m->handle = h.v;
  return VOK_OK;
}

VokResult get_buffer(VokInterface* self, uint32_t* handle, uint32_t* length) {
  MemoryStream* m = own(self);
  // A record's block belongs to the record store and is not handed out; the stream stays attached
  // to it.
  if (!m->attached || m->record_backed) {
    if (handle) *handle = 0;
    if (length) *length = 0;
    return VOK_S_NOTOPEN;
  }
  // Growth leaves spare room, so the block is trimmed to the bytes in use. The clearing below also
  // ends an open stream and lets a setup call attach something new.
  if (m->growable) mem_realloc(block(m), m->length, MEM_MOVABLE_ZERO);
  if (handle) *handle = m->handle;
  if (length) *length = m->length;
  *m = MemoryStream{};  // the block is the caller's now
  return VOK_OK;
}

VokResult set_record_source(VokInterface* self, const void* request) {
  MemoryStream* m = own(self);
  if (m->attached) return VOK_S_ALREADY;
  if (!request) return VOK_E_BADARG;
  const auto* rq = static_cast<const RecordRequest*>(request);
  const win::HGLOBAL h = rm_ctx_get_record(rq);
  if (!h) {
    // The store's last error picks the result: 8 becomes VOK_E_NOMEMORY, and 0 is told apart from
    // the remaining errors.
    const int e = rm_last_error();
    return e == 0   ? static_cast<VokResult>(0x800413c8u)
           : e == 8 ? VOK_E_NOMEMORY
                    : static_cast<VokResult>(0x800413c9u);
  }
  uint32_t size = rm_record_size(rq->id, 1);
  // When the store reports a size of 0, the size of the block is used instead.
  if (!size) size = mem_get_size(h);
  *m = MemoryStream{};
  m->attached = 1;
  m->record_backed = 1;
  // access and growable stay 0 from the clearing, so a record can be opened only in mode 0 and
  // never grows.
  m->length = m->capacity = size;
  m->handle = h.v;
  // The request is copied because detach needs it to release or delete the record long after this
  // call.
  m->request = *rq;
  return VOK_OK;
}

// Works whether or not the stream is open. The result is VOK_OK even with nothing attached, so
// callers must test the address for null. Each successful lock is to be paired with unlock_data.
VokResult lock_data(VokInterface* self, void** address) {
  MemoryStream* m = own(self);
  void* p = m->handle ? mem_lock(block(m)) : nullptr;
  if (address) *address = p;
  return VOK_OK;
}

VokResult unlock_data(VokInterface* self) {
  MemoryStream* m = own(self);
  if (m->handle) mem_unlock(block(m));
  return VOK_OK;
}

VokResult delete_record_on_release(VokInterface* self) {
  MemoryStream* m = own(self);
  // Only sets a mark; detach deletes the record when the object is destroyed. For a stream over
  // its own block the call changes nothing and still returns VOK_OK.
  if (m->record_backed) m->delete_record = 1;
  return VOK_OK;
}

const VokMemoryStreamSetupOps kSetupOps = {{nullptr, nullptr, nullptr}, set_buffer, get_buffer,
                                           set_record_source,           lock_data,  unlock_data,
                                           delete_record_on_release};

}  // namespace

// Tries a generous size first, then the smaller need. With capacity 1000, end 1100 and increment
// 100, the first is max(1200, 1500) = 1500, and 1200 follows if that is too large. 0 means that
// neither can be given, which ms_write turns into VOK_E_NOMEMORY.
uint32_t vok_stream_grown_capacity(uint32_t capacity, uint32_t end, uint32_t increment) {
  // Asking for more than the platform can give only fails after the
  // attempt, and a far position would otherwise ask for gigabytes.
  const uint64_t wants[2] = {std::max<uint64_t>(uint64_t(end) + increment, uint64_t(capacity) + capacity / 2),
                             uint64_t(end) + increment};
  // The sums are 64-bit, so a far position cannot wrap to a small size before it is compared with
  // the limit.
  for (uint64_t want : wants)
    if (want <= kLargestBlock && !mem_request_too_large(int64_t(want))) return uint32_t(want);
  return 0;
}

// Covers only the stream's own data; own_of_object expects it after the VokInstance header, which
// is not counted here.
uint32_t vok_memory_stream_own_size() {
  return sizeof(MemoryStream);
}
VokResult vok_memory_stream_create(VokInterface*) {
  return VOK_OK;  // the allocation is zero-filled: nothing attached
}
// Needs no prior close: whatever is still attached is let go, even if the stream is open.
void vok_memory_stream_destroy(VokInterface* object) {
  detach(own_of_object(object));
}
const VokByteStreamOps& vok_memory_stream_ops() {
  return kStreamOps;
}
const VokOp* vok_memory_stream2_ops(int* count) {
  *count = int(sizeof kStream2Ops / sizeof kStream2Ops[0]);
  // The count given includes the three null slots at the front, 21 in all.
  return kStream2Ops;
}
const VokMemoryStreamSetupOps& vok_memory_stream_setup_ops() {
  return kSetupOps;
}
