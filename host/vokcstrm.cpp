// The chunk stream: a read-only byte stream over media that an icon keeps
// as a chunk list, fetching one chunk record at a time, with the
// availability and read-ahead requests of files that arrive in pieces.
#include <algorithm>
#include <cstring>

#include "frame/mem32_w.h"
#include "host/vokfdata.h"
#include "host/vokmstrm.h"
#include "store/chunk.h"

namespace {

// Reads a chunk list as one continuous run of bytes while holding a single chunk record at a time.
// cs_open adds up the chunk sizes and fetches chunk 1; cs_read and cs_set_position then swap the
// current record through release_current and fetch, keeping position equal to first_byte plus
// offset. The source must be set before opening. Separately, is_data_available and wait_idle turn
// byte ranges into chunk ranges with chunk_at and ask for them through request, which remembers
// what was already asked for.
struct ChunkStream {
  uint32_t source;
  uint8_t open, pad[3];
  uint32_t mode, second, position, total, count;
  uint32_t chunk, offset, size, first_byte, record;  // the current chunk (from 1)
  uint32_t read_ahead, last_read_ahead;
  // The chunks already asked for, first to last; requested_first is 0 while nothing has been
  // requested, which works because chunks count from 1.
  uint16_t requested_first, requested_last;
  // The chunks covered by the last availability question, and the first of them still awaited. A
  // waiting of 0 means that the window was found available.
  uint16_t window_first, window_last, waiting;
};

ChunkStream* own_of_object(VokInterface* object) {
  return reinterpret_cast<ChunkStream*>(reinterpret_cast<uint8_t*>(object) + sizeof(VokInstance));
}
// Operations receive an interface object, whose owner is the instance; create receives the
// instance itself and so uses own_of_object directly.
ChunkStream* own(VokInterface* self) {
  return own_of_object(reinterpret_cast<VokInterface*>(reinterpret_cast<VokInterfaceObject*>(self)->owner));
}
ChunkList list(const ChunkStream* c) {
  return win::handle_from<ChunkList>(c->source);
}

// Clearing the record makes a second call do nothing, and a chunk whose fetch failed has no record
// to release.
void release_current(ChunkStream* c) {
  if (c->chunk && c->record) chunk_release(list(c), int(c->chunk));
  c->record = 0;
}

// Makes chunk n current, its first byte at `first`; false when its record
// cannot be fetched.
bool fetch(ChunkStream* c, uint32_t n, uint32_t first) {
  // Overwrites the previous record's handle without releasing it, so a caller that holds a record
  // calls release_current first. After a failure the chunk stays current with record 0.
  c->chunk = n;
  c->first_byte = first;
  c->offset = 0;
  c->size = chunk_record_size(list(c), int(n));
  const win::HGLOBAL h = n >= 1 && n <= c->count ? chunk_get_record(list(c), int(n)) : win::HGLOBAL{};
  c->record = h.v;
  return bool(h);
}

// The chunk holding byte p, and the position of its first byte; p at the
// total falls in the last chunk, at its end.
uint32_t chunk_at(const ChunkStream* c, uint32_t p, uint32_t* first = nullptr) {
  uint32_t start = 0;
  for (uint32_t n = 1; n <= c->count; ++n) {
    const uint32_t size = chunk_record_size(list(c), int(n));
    // With sizes 10, 20 and 30, byte 9 is in chunk 1, byte 10 in chunk 2 with its first byte at
    // 10, and byte 60, the total, in chunk 3 with its first byte at 30.
    if (p < start + size || n == c->count) {
      if (first) *first = start;
      return n;
    }
    start += size;
  }
  if (first) *first = 0;
  return c->count ? c->count : 1;
}

// Prefetches chunks a to b, leaving out the leading part already requested. With 3 to 5 requested,
// asking for 4 to 8 moves a to 6, prefetches 6 to 8 and extends the record to 3 to 8. Asking for 4
// to 5 moves a past b, so nothing is fetched.
void request(ChunkStream* c, uint32_t a, uint32_t b) {
  if (c->requested_first && a >= c->requested_first && a <= uint32_t(c->requested_last) + 1)
    a = uint32_t(c->requested_last) + 1;
  if (a <= b) chunk_list_prefetch(list(c), int(a), int(b));
  // A start before the recorded range, or beyond its end with a gap, becomes the new first chunk.
  // With 3 to 5 recorded, 10 to 12 replaces the range.
  if (!c->requested_first || a < c->requested_first || a > uint32_t(c->requested_last) + 1)
    c->requested_first = uint16_t(a);
  if (b >= c->requested_last || b < c->requested_first) c->requested_last = uint16_t(b);
}

// ---- IVokStream ----

VokResult cs_open(VokInterface* self, uint32_t mode, uint32_t second) {
  ChunkStream* c = own(self);
  if (c->open) return VOK_S_ALREADY;
  // The modes are stored before they are checked, so cs_get_modes reports them even when the open
  // is refused. Only mode 0 is accepted.
  c->mode = mode;
  c->second = second;
  c->last_read_ahead = 0xFFFFFFFFu;
  c->requested_first = c->requested_last = 0;
  c->window_first = c->window_last = c->waiting = 0;
  if (mode != 0) return VOK_S_NOTALLOWED;
  if (!c->source) return VOK_S_NOSOURCE;
  const int count = chunk_list_count(list(c));
  // The sizes come from the file: a total that does not fit the stream's
  // positions would make every position past it unreachable and wrap.
  uint64_t total = 0;
  for (int n = 1; n <= count; ++n) total += chunk_record_size(list(c), n);
  if (total > 0xFFFFFFFFu) return VOK_S_NOSOURCE;
  c->open = 1;
  c->position = 0;
  c->count = uint32_t(count > 0 ? count : 0);
  c->total = uint32_t(total);
  c->chunk = 0;
  if (!c->count || !fetch(c, 1, 0)) return VOK_E_NOMEMORY;
  return VOK_OK;
}

VokResult cs_close(VokInterface* self) {
  ChunkStream* c = own(self);
  if (!c->open) return VOK_S_NOTOPEN;
  release_current(c);
  c->chunk = 0;
  c->open = 0;
  return VOK_OK;
}

VokResult cs_read(VokInterface* self, void* buffer, uint32_t count, uint32_t* done) {
  ChunkStream* c = own(self);
  if (done) *done = 0;
  if (!c->open) return VOK_S_NOTOPEN;
  if (c->position >= c->total) return VOK_S_END;
  uint32_t read = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  VokResult result = VOK_OK;
  while (count > 0) {
    // An empty chunk, or one read to its end, leaves 0 here, and the loop moves on to the next
    // chunk without copying.
    const uint32_t left = c->size > c->offset ? c->size - c->offset : 0;
    const uint32_t n = std::min(count, left);
    if (n) {
      const win::HGLOBAL h = win::handle_from<win::HGLOBAL>(c->record);
      const auto* data = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
      // Bytes that cannot be had are not reported as read.
      if (!data) {
        result = VOK_S_END;
        break;
      }
      // The record is locked just for this copy. With chunks of 10 and 20 bytes, reading 5 from
      // position 8 copies 2 bytes here, then 3 from chunk 2, and ends at position 13.
      std::memcpy(out + read, data + c->offset, n);
      mem_unlock(h);
      read += n;
      count -= n;
      c->position += n;
      c->offset += n;
    }
    if (count == 0) break;
    if (c->position >= c->total || c->chunk >= c->count) {
      result = VOK_S_END;
      break;
    }
    // Taken before fetch, which overwrites both first_byte and size.
    const uint32_t next_first = c->first_byte + c->size;
    release_current(c);
    if (!fetch(c, c->chunk + 1, next_first)) {
      result = VOK_S_END;
      break;
    }
  }
  // A read cut short returns VOK_S_END but still reports the bytes copied before that point.
  if (done) *done = read;
  return result;
}

VokResult cs_get_position(VokInterface* self, uint32_t* out) {
  ChunkStream* c = own(self);
  if (!c->open) return VOK_S_NOTOPEN;
  if (out) *out = c->position;
  return VOK_OK;
}

VokResult cs_set_position(VokInterface* self, uint32_t p) {
  ChunkStream* c = own(self);
  if (!c->open) return VOK_S_NOTOPEN;
  // The total itself is a valid position: it is the end, where cs_read answers VOK_S_END.
  if (p > c->total) return VOK_S_BADPOSITION;
  if (p == c->position) return VOK_OK;
  uint32_t first = 0;
  const uint32_t n = chunk_at(c, p, &first);
  VokResult result = VOK_OK;
  // A move within the current chunk keeps its record and changes only the offset. A missing record
  // is fetched again even if the chunk is the same.
  if (n != c->chunk || !c->record) {
    release_current(c);
    if (!fetch(c, n, first)) result = VOK_E_NOMEMORY;
  }
  c->offset = p - c->first_byte;
  c->position = p;
  return result;
}

// Reads normally and then seeks back, so a peek that crosses into another chunk releases that
// record and fetches the starting one again.
VokResult cs_peek(VokInterface* self, void* buffer, uint32_t count, uint32_t* done) {
  uint32_t at = 0;
  VokResult e = cs_get_position(self, &at);
  if (e != VOK_OK) {
    if (done) *done = 0;
    return e;
  }
  e = cs_read(self, buffer, count, done);
  cs_set_position(self, at);
  return e;
}

VokResult cs_write(VokInterface*, const void*, uint32_t, uint32_t* done) {
  if (done) *done = 0;
  return VOK_S_NOTALLOWED;
}

VokResult cs_get_end(VokInterface* self, uint32_t* out) {
  ChunkStream* c = own(self);
  if (!c->open) return VOK_S_NOTOPEN;
  if (out) *out = c->total;
  return VOK_OK;
}

VokResult cs_flush(VokInterface*) {
  return VOK_OK;
}

VokResult cs_get_modes(VokInterface* self, uint32_t* mode, uint32_t* second) {
  ChunkStream* c = own(self);
  if (mode) *mode = c->mode;
  if (second) *second = c->second;
  return VOK_OK;
}

const VokByteStreamOps kStreamOps = {{nullptr, nullptr, nullptr},
                                     cs_open,
                                     cs_close,
                                     cs_read,
                                     cs_peek,
                                     cs_write,
                                     cs_get_position,
                                     cs_set_position,
                                     cs_get_end,
                                     cs_flush,
                                     cs_get_modes};

// ---- IVokChunkStreamSetup ----

VokResult set_source(VokInterface* self, uint32_t chunk_list) {
  own(self)->source = chunk_list;
  return VOK_OK;
}
VokResult set_status(VokInterface* self, uint32_t read_ahead) {
  own(self)->read_ahead = read_ahead;
  return VOK_OK;
}
const VokChunkStreamSetupOps kSetupOps = {{nullptr, nullptr, nullptr}, set_source, set_status};

// ---- IVokStreamAvailability ----

int32_t is_data_available(VokInterface* self, uint32_t count) {
  ChunkStream* c = own(self);
  if (!c->source) return 0;
  // The stream may be asked before it is opened, when cs_open has not yet counted the chunks.
  if (!c->count) c->count = uint32_t(std::max(chunk_list_count(list(c)), 0));
  // A sum that wraps is held at the largest position, which chunk_at places in the last chunk.
  const uint32_t end = c->position + count < c->position ? 0xFFFFFFFFu : c->position + count;
  const uint32_t c1 = chunk_at(c, c->position), c2 = chunk_at(c, end);
  uint32_t f;
  // f is the first chunk that still needs testing. After an available window of 2 to 4, asking for
  // 3 to 6 tests only 5 to 6, and asking for 3 alone gives f = 5, past c2, so the answer is 1 at
  // once. A repeated window resumes at the chunk it was waiting for.
  if (c1 == c->window_first && c2 == c->window_last)
    f = c->waiting ? c->waiting : c2 + 1;
  else if (c1 >= c->window_first && c1 <= c->window_last && !c->waiting)
    f = uint32_t(c->window_last) + 1;
  else
    f = c1;
  c->window_first = uint16_t(c1);
  c->window_last = uint16_t(c2);
  c->waiting = 0;
  if (f > c2) return 1;
  if (chunk_list_available(list(c), int(f), int(c2))) return 1;
  c->waiting = uint16_t(f);
  request(c, f, c2);
  return 0;
}

uint32_t get_status(VokInterface* self) {
  return own(self)->read_ahead;
}

VokResult wait_idle(VokInterface* self) {
  ChunkStream* c = own(self);
  // Nothing is requested again until the position has moved since the last read-ahead.
  if (!c->open || !c->source || !c->read_ahead || c->position == c->last_read_ahead) return VOK_OK;
  const uint32_t ahead =
      c->position + c->read_ahead < c->position ? 0xFFFFFFFFu : c->position + c->read_ahead;
  request(c, chunk_at(c, c->position), chunk_at(c, ahead));
  c->last_read_ahead = c->position;
  return VOK_OK;
}

const VokStreamAvailabilityOps kAvailabilityOps = {
    {nullptr, nullptr, nullptr}, is_data_available, get_status, wait_idle};

}  // namespace

uint32_t vok_chunk_stream_own_size() {
  return sizeof(ChunkStream);
}
VokResult vok_chunk_stream_create(VokInterface* object) {
  *own_of_object(object) = ChunkStream{};
  // Differs from the starting position 0, so the first wait_idle is not taken for a repeat.
  own_of_object(object)->last_read_ahead = 0xFFFFFFFFu;
  return VOK_OK;
}
// Releases nothing: an open stream is closed by its user before its last
// release.
void vok_chunk_stream_destroy(VokInterface*) {}
const VokByteStreamOps& vok_chunk_stream_ops() {
  return kStreamOps;
}
const VokChunkStreamSetupOps& vok_chunk_stream_setup_ops() {
  return kSetupOps;
}
const VokStreamAvailabilityOps& vok_stream_availability_ops() {
  return kAvailabilityOps;
}
