// VokUrlStream: a read-only stream over a URL's bytes as the internet
// transport delivers them into a growing memory stream, with waits that
// time out, show the busy cursor and give up on Escape or Ctrl+Break.
#include "host/vokurl.h"

#include <algorithm>
#include <cstring>

#include "frame/inet_w.h"
#include "frame/mem32_w.h"
#include "frame/waitcurs.h"
#include "host/inetfile.h"
#include "host/netprof.h"
#include "host/vokfdata.h"
#include "host/vokinet.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "win/user.h"

// Downloads a URL into a memory stream through an internet transport and lets callers read the
// growing bytes as a positioned, read-only stream. Opening starts the transfer, and the transport
// then reports through the callback functions, which update the counters, status and times in the
// shared UrlStream. Reads and size questions go through wait_for_bytes, which keeps the transport
// idling until enough has come, the transfer ends, the user cancels or the timeout passes. When
// that wait finds the transfer complete, the bytes move from the memory stream to a plain block
// and the transport is let go. url_open_stream runs this whole course and hands back a closed
// stream.
const VokIID IID_IVokUrlTransfer = {
    0x38D27576, 0x2DDB, 0x11D1, {0xAA, 0xE9, 0x00, 0x05, 0x02, 0xD0, 0x96, 0x0E}};

namespace {

// Stands in `total` until cb_data brings a size, so a test against `total` must rule this value
// out first.
constexpr uint32_t kUnknown = 0xFFFFFFFFu;
constexpr VokResult kNoData = VOK_S_BADMODE;  // 0x80040052: no data or a null output

// The object's own state, shared by its stream, transfer, callback and availability interfaces.
// transport, idle, setup and stream2 are made together and dropped together. While they exist the
// bytes are reached through setup; after the teardown they are in `data`, which this object owns
// and frees unless t_take_data gives it away.
struct UrlStream {
  uint32_t mode, positioning;
  // complete means that the transport has reported its stop, with or without success, so it has to
  // be read together with status. timed_out stays set until the next start_transfer.
  uint8_t open, timed_out, complete, pad;
  uint32_t position;
  uint32_t option;
  uint32_t url;  // block of the NUL-ended URL text
  uint32_t timeout_ms;
  uint32_t data;  // the received bytes once the transfer is torn down
  VokInterface* stream2;
  VokInterface* setup;
  VokInterface* transport;
  VokInterface* idle;
  // last_activity is what the timeout counts from. It moves at the start, at the stop and with
  // data that brings bytes, so a slow transfer that keeps delivering does not time out.
  uint32_t start_tick, last_activity;
  VokResult status;
  uint32_t total, received;
  // The callback handed to the transport: made with the object and living
  // as long as it, so that holding it makes no cycle with the transport the
  // object holds.
  VokInterfaceObject callback;
};

VokInstance* instance_of(VokInterface* self) {
  return reinterpret_cast<VokInterfaceObject*>(self)->owner;
}
// The state lies directly behind the VokInstance header in the same allocation, which is why
// vok_url_stream_own_size reports its size.
UrlStream* own_of_object(VokInterface* object) {
  return reinterpret_cast<UrlStream*>(reinterpret_cast<uint8_t*>(object) + sizeof(VokInstance));
}
// Works for the embedded callback too, because vok_url_stream_create sets its owner to this
// object.
UrlStream* own(VokInterface* self) {
  return own_of_object(reinterpret_cast<VokInterface*>(instance_of(self)));
}
win::HGLOBAL block(uint32_t h) {
  return win::handle_from<win::HGLOBAL>(h);
}
template <class Ops>
const Ops& ops_of(VokInterface* i) {
  // The cast is unchecked: the caller must name the ops struct of the very interface the pointer
  // was queried for.
  return *reinterpret_cast<const Ops*>(i->ops);
}
// Nulling the pointer lets the teardown run again on a stream that has already let go of its
// objects.
void drop(VokInterface*& i) {
  if (i) vok_unk_release(i);
  i = nullptr;
}
void free_data(UrlStream* u) {
  if (u->data) mem_free(block(u->data));
  u->data = 0;
}

// Takes the received bytes out of the memory stream and lets the transfer's
// objects go.
VokResult tear_down(UrlStream* u) {
  drop(u->idle);
  // setup is another interface of the same memory stream, so the buffer can still be asked for
  // after this release.
  drop(u->stream2);
  VokResult r = VOK_OK;
  if (u->setup) {
    uint32_t handle = 0, length = 0;
    r = ops_of<VokMemoryStreamSetupOps>(u->setup).get_buffer(u->setup, &handle, &length);
    if (r == VOK_OK) {
      // The block of an earlier transfer is freed only once a new one is in hand; when get_buffer
      // fails, `data` stays as it was.
      free_data(u);
      u->data = handle;
    }
  }
  drop(u->setup);
  drop(u->transport);
  return r;
}

// Ends a transfer in whatever state it is and keeps the bytes received so far, since tear_down
// moves them to `data`. With no transport and no timeout there is nothing to cancel and the
// teardown finds null pointers.
VokResult abort_transfer(UrlStream* u) {
  if (u->transport && !u->timed_out) {
    netprof_end(NETPROF_URL_CONNECT, u->stream2, 0);
    ops_of<VokInternetTransportOps>(u->transport).cancel(u->transport, VOK_E_TRANSFER);
    // One more yield and idle after the cancel, while stream2, setup and the callback still exist;
    // tear_down drops the transfer's objects right after.
    inet_yield();
    if (u->idle) ops_of<VokIdleOps>(u->idle).idle(u->idle);
  } else if (u->timed_out) {
    // A stream given up on hears no stop: its records end here, or a later
    // stream at the same address would take them over.
    netprof_end(NETPROF_URL_CONNECT, u->stream2, 0);
    netprof_end(NETPROF_URL_TRANSFER, u->stream2, 0);
  }
  return tear_down(u);
}

// Starts the download, or answers success when a transport is present whose transfer has already
// ended well. A transfer that is still running, has failed or has timed out is aborted and begun
// again. After a teardown the transport is null, so a further start downloads the URL anew.
VokResult start_transfer(VokInterface* self) {
  UrlStream* u = own(self);
  if (u->transport) {
    if (u->complete && u->status == VOK_OK && !u->timed_out) return VOK_OK;
    abort_transfer(u);
  }
  // Cleared only after abort_transfer, which reads the flag to choose how to end the old transfer.
  u->timed_out = 0;
  u->status = VOK_OK;
  if (!u->url) return VOK_E_TRANSFER;
  VokResult e = vok_create_and_query(&CLSID_VokInternetTransport, &IID_IVokInternetTransport, &u->transport,
                                     &IID_IVokIdle, &u->idle);
  if (!e)
    e = vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostMemoryStreamSetup, &u->setup,
                             &IID_IVokHostStream2, &u->stream2);
  if (!e) {
    free_data(u);
    const win::HGLOBAL h = mem_alloc(512, MEM_MOVABLE_ZERO);
    e = h ? ops_of<VokMemoryStreamSetupOps>(u->setup).set_buffer(u->setup, 0, 1, h.v, 512, 1024)
          : VOK_E_NOMEMORY;
    // The block is freed here only if set_buffer refused it. From then on it goes with the memory
    // stream until tear_down takes it out.
    if (e && h) mem_free(h);
  }
  VokInterface* callback = reinterpret_cast<VokInterface*>(&u->callback);
  if (!e) {
    // The counters and times are reset before start_download, because the callbacks write the same
    // fields and a later reset would wipe out what they reported.
    u->last_activity = win::GetTickCount();
    u->complete = 0;
    u->total = kUnknown;
    u->received = 0;
    netprof_begin(NETPROF_URL_CONNECT, u->stream2);
    // The URL text stays locked just for the call, so this pointer ends with the unlock below.
    const char* text = static_cast<const char*>(mem_lock(block(u->url)));
    e = ops_of<VokInternetTransportOps>(u->transport)
            .start_download(u->transport, text, u->stream2, callback);
    mem_unlock(block(u->url));
    if (e) netprof_end(NETPROF_URL_CONNECT, u->stream2, 0);
  }
  // A failed start leaves none of the four interfaces behind. The rest of the code relies on this:
  // a non-null transport means that idle and setup can be called.
  if (e) {
    drop(u->idle);
    drop(u->stream2);
    drop(u->setup);
    drop(u->transport);
    free_data(u);
  }
  return e;
}

// Waits until the size is known and `count` bytes in all, counted from the start of the data, have
// arrived. A count of 0 therefore waits just for the size. VOK_S_END says that the whole is
// shorter than count: with a total of 100 and a count of 150 the loop stops as soon as the size is
// known.
VokResult wait_for_bytes(VokInterface* self, uint32_t count) {
  UrlStream* u = own(self);
  VokResult result = VOK_OK;
  uint32_t seen = u->received;
  inet_yield();
  if (u->timed_out) result = VOK_E_TRANSFER;
  // Nothing was started, so idle is null and the loop below must not be entered.
  if (!u->transport && !u->complete) result = VOK_E_TRANSFER;
  bool busy = false;
  win::HCURSOR previous;
  while (!u->complete && result == VOK_OK) {
    if (u->total != kUnknown && u->received >= count) break;
    ops_of<VokIdleOps>(u->idle).idle(u->idle);
    // Sleeps only when the idle call brought no new bytes, so that waiting does not hold the
    // processor while arriving data is taken without delay.
    if (u->received == seen) win::Sleep(1);
    if (inet_user_cancelled()) {
      ops_of<VokInternetTransportOps>(u->transport).cancel(u->transport, VOK_E_TRANSFER);
      result = VOK_E_TRANSFER;
      break;
    }
    if (u->total != kUnknown && u->total < count) {
      result = VOK_S_END;
      break;
    }
    // The cursor is touched only once the loop has to wait; a request that is already satisfied
    // leaves before this point. Later passes step the cursor when bytes have come since the last
    // look.
    if (!busy) {
      previous = win::GetCursor();
      waitcurs_begin();
      busy = true;
    } else if (u->received > seen) {
      waitcurs_step();
    }
    seen = u->received;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000010 it gives 0x110, or 272 ms. The test stands after the idle call, so data delivered
    // in this pass counts as activity before the wait gives up.
    if (!u->complete && win::GetTickCount() - u->last_activity >= u->timeout_ms) {
      u->timed_out = 1;
      result = VOK_E_TRANSFER;
    }
  }
  // The loop also ends when the transfer completes, which may be too early. Then the transport's
  // own error is answered if there is one, else a general failure.
  if (result == VOK_OK && (u->total == kUnknown || u->received < count))
    result = u->status != VOK_OK ? u->status : VOK_E_TRANSFER;
  if (busy) {
    waitcurs_end();
    win::SetCursor(previous);
  }
  // A finished transfer is taken down here, inside the wait. This moves the bytes to `data`, which
  // t_is_complete and t_take_data require. An error of the wait itself goes before one of the
  // teardown.
  if (u->complete && u->transport) {
    const VokResult r = abort_transfer(u);
    return result != VOK_OK ? result : r;
  }
  return result;
}

// The received bytes, locked; null when there are none.
const uint8_t* lock_bytes(UrlStream* u) {
  void* p = nullptr;
  // The bytes are in the memory stream during a transfer and in `data` afterwards. unlock_bytes
  // chooses by the same test, so no teardown may come between a lock and its unlock.
  if (u->setup)
    ops_of<VokMemoryStreamSetupOps>(u->setup).lock_data(u->setup, &p);
  else if (u->data)
    p = mem_lock(block(u->data));
  return static_cast<const uint8_t*>(p);
}
void unlock_bytes(UrlStream* u) {
  if (u->setup)
    ops_of<VokMemoryStreamSetupOps>(u->setup).unlock_data(u->setup);
  else if (u->data)
    mem_unlock(block(u->data));
}

// ---- IVokStream ----

VokResult s_open(VokInterface* self, uint32_t mode, uint32_t positioning) {
  UrlStream* u = own(self);
  if (u->open) return VOK_S_ALREADY;
  if (!u->url) return VOK_E_TRANSFER;
  if (mode != 0) return VOK_S_NOTALLOWED;
  // With a transfer running or complete, opening again starts no new one; it just rewinds to
  // position 0 over the same bytes.
  if (!u->transport && !u->complete)
    if (VokResult e = start_transfer(self)) return e;
  u->mode = mode;
  u->positioning = positioning;
  u->position = 0;
  u->open = 1;
  return VOK_OK;
}

VokResult s_close(VokInterface* self) {
  UrlStream* u = own(self);
  if (!u->open) return VOK_S_NOTOPEN;
  u->open = 0;
  return VOK_OK;
}

// Shared by read and peek. It asks for the bytes up to position + count, waits for them, then
// copies what is really there. Nothing is copied and the position stays when the wait fails.
VokResult read_bytes(VokInterface* self, void* buffer, uint32_t count, uint32_t* done, bool keep_position) {
  UrlStream* u = own(self);
  if (done) *done = 0;
  if (!u->open) return VOK_S_NOTOPEN;
  auto wanted = [&] {
    // What remains after the position, once the size is known: with a total of 100, position 90
    // and count 20 this gives 10. Before that the full count is assumed and cut again after the
    // wait.
    const uint32_t left = u->total == kUnknown     ? kUnknown
                          : u->total > u->position ? u->total - u->position
                                                   : 0;
    return std::min(count, left);
  };
  uint32_t n = wanted();
  if (n) {
    // Added in 64 bits and then capped, since position and count together can pass the 32-bit
    // range and would wrap to a small number.
    const uint64_t end = uint64_t(u->position) + n;
    VokResult e = wait_for_bytes(self, end > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(end));
    // The size became known and is shorter than the read: read what is there.
    if (e == VOK_S_END && u->total != kUnknown) e = VOK_OK;
    if (e != VOK_OK) return e;
    // Worked out again because the wait may have learned the size. Bounding by `received` as well
    // keeps the copy inside bytes that have arrived.
    n = std::min(wanted(), u->received > u->position ? u->received - u->position : 0);
  }
  if (n) {
    const uint8_t* data = lock_bytes(u);
    if (!data) return kNoData;
    std::memcpy(buffer, data + u->position, n);
    unlock_bytes(u);
  }
  if (!keep_position) u->position += n;
  if (done) {
    *done = n;
    // With `done` given, a short read is a success and only a read of no bytes answers the end.
    // Without it the caller can't see the count, so a short read answers the end too: asking 10
    // with 4 left gives VOK_OK with done = 4, but VOK_S_END when done is null.
    return n == 0 && count > 0 ? VOK_S_END : VOK_OK;
  }
  return n < count ? VOK_S_END : VOK_OK;
}

VokResult s_read(VokInterface* self, void* buffer, uint32_t count, uint32_t* done) {
  return read_bytes(self, buffer, count, done, false);
}
VokResult s_peek(VokInterface* self, void* buffer, uint32_t count, uint32_t* done) {
  return read_bytes(self, buffer, count, done, true);
}
VokResult s_write(VokInterface*, const void*, uint32_t, uint32_t* done) {
  if (done) *done = 0;
  return VOK_S_NOTALLOWED;
}
VokResult s_get_position(VokInterface* self, uint32_t* out) {
  UrlStream* u = own(self);
  if (!u->open) return VOK_S_NOTOPEN;
  if (out) *out = u->position;
  return VOK_OK;
}
VokResult s_set_position(VokInterface* self, uint32_t position) {
  UrlStream* u = own(self);
  if (!u->open) return VOK_S_NOTOPEN;
  // A position equal to the total is allowed and reads as the end. While the size is unknown no
  // upper limit can be checked.
  if (u->total != kUnknown && position > u->total) return VOK_S_BADPOSITION;
  u->position = position;
  return VOK_OK;
}
VokResult s_get_end(VokInterface* self, uint32_t* out) {
  if (!out) return kNoData;
  *out = 0;
  UrlStream* u = own(self);
  // A count of 0 waits for the size alone. The wait is also made when the size is known but the
  // transfer is not complete, so a transfer that has timed out answers its failure here.
  if (u->total == kUnknown || !u->complete)
    if (VokResult e = wait_for_bytes(self, 0)) return e;
  *out = u->total;
  return VOK_OK;
}
VokResult s_flush(VokInterface*) {
  return VOK_OK;
}
VokResult s_get_modes(VokInterface* self, uint32_t* mode, uint32_t* positioning) {
  UrlStream* u = own(self);
  if (mode) *mode = u->mode;
  if (positioning) *positioning = u->positioning;
  return VOK_OK;
}

// The order is the interface's slot order. The first three slots, query and the two reference
// calls, are null in this table.
const VokOp kStreamOps[] = {
    nullptr,
    nullptr,
    nullptr,
    reinterpret_cast<VokOp>(s_open),
    reinterpret_cast<VokOp>(s_close),
    reinterpret_cast<VokOp>(s_read),
    reinterpret_cast<VokOp>(s_peek),
    reinterpret_cast<VokOp>(s_write),
    reinterpret_cast<VokOp>(s_get_position),
    reinterpret_cast<VokOp>(s_set_position),
    reinterpret_cast<VokOp>(s_get_end),
    reinterpret_cast<VokOp>(s_flush),
    reinterpret_cast<VokOp>(s_get_modes),
};

// ---- IVokUrlTransfer ----

VokResult t_get_url(VokInterface* self, uint32_t* handle) {
  if (!handle) return VOK_E_BADARG;
  *handle = 0;
  UrlStream* u = own(self);
  if (!u->url) return VOK_OK;
  // The caller gets a block of its own, to be freed by the caller; with no URL set the answer is
  // success and handle 0.
  const uint32_t n = mem_get_size(block(u->url));
  const win::HGLOBAL h = mem_alloc(n, MEM_MOVABLE_ZERO);
  if (!h) return VOK_E_NOMEMORY;
  std::memcpy(mem_lock(h), mem_lock(block(u->url)), n);
  mem_unlock(h);
  mem_unlock(block(u->url));
  *handle = h.v;
  return VOK_OK;
}
VokResult t_set_url(VokInterface* self, const char* text) {
  UrlStream* u = own(self);
  if (!text) return VOK_E_BADARG;
  const size_t n = std::strlen(text) + 1;
  if (n > 0x7FFFFFFFu) return VOK_E_NOMEMORY;
  const win::HGLOBAL h = mem_alloc(uint32_t(n), MEM_MOVABLE_ZERO);
  if (!h) return VOK_E_NOMEMORY;
  std::memcpy(mem_lock(h), text, n);
  mem_unlock(h);
  // The old text goes only after the copy is made, so a failed allocation keeps the former URL.
  // Bytes already received are not touched; the new text is used by the next start_transfer.
  if (u->url) mem_free(block(u->url));
  u->url = h.v;
  return VOK_OK;
}
VokResult t_set_option(VokInterface* self, uint32_t value) {
  own(self)->option = value;
  return VOK_OK;
}
int32_t t_is_complete(VokInterface* self) {
  const UrlStream* u = own(self);
  // Complete means here that the transfer was also torn down and its bytes are still held, so it
  // turns 0 again once t_take_data has given them away.
  return u->complete && u->status == VOK_OK && u->data && !u->transport && u->received == u->total ? 1 : 0;
}
VokResult t_start(VokInterface* self) {
  return start_transfer(self);
}
VokResult t_abort(VokInterface* self) {
  return abort_transfer(own(self));
}
VokResult t_get_status(VokInterface* self, uint32_t* received) {
  const UrlStream* u = own(self);
  if (received) *received = u->received;
  return u->status;
}
VokResult t_lock_data(VokInterface* self, void** address) {
  if (!address) return kNoData;
  UrlStream* u = own(self);
  *address = nullptr;
  if (!u->setup && !u->data) return kNoData;
  *address = const_cast<uint8_t*>(lock_bytes(u));
  return *address ? VOK_OK : kNoData;
}
VokResult t_unlock_data(VokInterface* self) {
  UrlStream* u = own(self);
  if (!u->setup && !u->data) return kNoData;
  unlock_bytes(u);
  return VOK_OK;
}
VokResult t_take_data(VokInterface* self, uint32_t* handle, uint32_t* size) {
  if (!handle || !size) return kNoData;
  *handle = 0;
  *size = 0;
  UrlStream* u = own(self);
  // Refused while the stream is open or a transport remains. On success the block belongs to the
  // caller, and later reads find no data.
  if (u->open || !u->complete || !u->data || u->transport) return VOK_E_TRANSFER;
  *handle = u->data;
  *size = u->received;
  u->data = 0;
  return VOK_OK;
}

const VokUrlTransferOps kTransferOps = {{nullptr, nullptr, nullptr},
                                        t_get_url,
                                        t_set_url,
                                        t_set_option,
                                        t_is_complete,
                                        t_start,
                                        t_abort,
                                        t_get_status,
                                        wait_for_bytes,
                                        t_lock_data,
                                        t_unlock_data,
                                        t_take_data};

// ---- IVokDownloadCallback ----

VokResult cb_start(VokInterface* self, VokResult status, void* key) {
  UrlStream* u = own(self);
  u->complete = 0;
  u->status = status;
  u->start_tick = u->last_activity = win::GetTickCount();
  u->received = 0;
  netprof_end(NETPROF_URL_CONNECT, key, 1);
  netprof_begin(NETPROF_URL_TRANSFER, key);
  return VOK_OK;
}
VokResult cb_stop(VokInterface* self, VokResult status, void* key) {
  UrlStream* u = own(self);
  u->complete = 1;
  u->status = status;
  u->last_activity = win::GetTickCount();
  netprof_end(NETPROF_URL_TRANSFER, key, 0);
  return VOK_OK;
}
VokResult cb_data(VokInterface* self, VokResult status, void* key, uint32_t, uint32_t total, uint32_t,
                  uint32_t count) {
  UrlStream* u = own(self);
  u->status = status;
  // `count` is the size of this delivery, so received is a running sum. A call without bytes
  // updates status and total but does not put off the timeout.
  u->received += count;
  u->total = total;
  if (count) {
    u->last_activity = win::GetTickCount();
    netprof_progress(NETPROF_URL_TRANSFER, key, count);
  }
  return VOK_OK;
}
VokResult cb_status(VokInterface* self, VokResult status, uint32_t) {
  own(self)->status = status;
  return VOK_OK;
}

const VokOp kCallbackOps[] = {
    nullptr,
    nullptr,
    nullptr,
    reinterpret_cast<VokOp>(cb_start),
    reinterpret_cast<VokOp>(cb_stop),
    reinterpret_cast<VokOp>(cb_data),
    reinterpret_cast<VokOp>(cb_status),
};

VokResult embedded_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  // A query goes to the owning object, so the other interfaces of the stream can be reached from
  // the callback.
  VokInstance* inst = instance_of(self);
  return inst->ops->query(reinterpret_cast<VokInterface*>(inst), iid, out);
}
// No count is kept, so holding the callback does not keep the object alive. The pointer is good
// only as long as the object is.
uint32_t embedded_ref(VokInterface*) {
  return 1;
}

const VokOp kEmbeddedCallbackOps[] = {
    reinterpret_cast<VokOp>(embedded_query), reinterpret_cast<VokOp>(embedded_ref),
    reinterpret_cast<VokOp>(embedded_ref),   reinterpret_cast<VokOp>(cb_start),
    reinterpret_cast<VokOp>(cb_stop),        reinterpret_cast<VokOp>(cb_data),
    reinterpret_cast<VokOp>(cb_status),
};

// ---- IVokStreamAvailability ----

int32_t a_is_available(VokInterface* self, uint32_t count) {
  const UrlStream* u = own(self);
  const uint32_t beyond = u->received > u->position ? u->received - u->position : 0;
  // Also answers 1 after an error or at the completion, so that a caller polling for bytes goes on
  // to the read and learns the result there.
  return u->status != VOK_OK || beyond > count || u->complete ? 1 : 0;
}
uint32_t a_get_status(VokInterface* self) {
  return own(self)->option;
}
VokResult a_wait_idle(VokInterface* self) {
  UrlStream* u = own(self);
  inet_yield();
  if (u->idle) ops_of<VokIdleOps>(u->idle).idle(u->idle);
  return VOK_OK;
}

const VokOp kAvailabilityOps[] = {
    nullptr,
    nullptr,
    nullptr,
    reinterpret_cast<VokOp>(a_is_available),
    reinterpret_cast<VokOp>(a_get_status),
    reinterpret_cast<VokOp>(a_wait_idle),
};

}  // namespace

uint32_t vok_url_stream_own_size() {
  return sizeof(UrlStream);
}
VokResult vok_url_stream_create(VokInterface* object) {
  UrlStream* u = own_of_object(object);
  *u = UrlStream{};
  // These are the values s_get_modes answers until the first open replaces them.
  u->mode = u->positioning = 2;
  u->timeout_ms = 10000;
  u->total = kUnknown;
  u->callback = VokInterfaceObject{kEmbeddedCallbackOps, reinterpret_cast<VokInstance*>(object), 1};
  return VOK_OK;
}
void vok_url_stream_destroy(VokInterface* object) {
  UrlStream* u = own_of_object(object);
  // tear_down comes before free_data because it can move the memory stream's buffer into `data`,
  // which would otherwise be left behind.
  tear_down(u);
  free_data(u);
  if (u->url) mem_free(block(u->url));
  u->url = 0;
}
const VokOp* vok_url_stream_ops(int* count) {
  *count = int(sizeof kStreamOps / sizeof kStreamOps[0]);
  return kStreamOps;
}
const VokUrlTransferOps& vok_url_transfer_ops() {
  return kTransferOps;
}
const VokOp* vok_url_callback_ops(int* count) {
  *count = int(sizeof kCallbackOps / sizeof kCallbackOps[0]);
  return kCallbackOps;
}
const VokOp* vok_url_availability_ops(int* count) {
  *count = int(sizeof kAvailabilityOps / sizeof kAvailabilityOps[0]);
  return kAvailabilityOps;
}

VokResult url_open_stream(const char* url, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  // Text that is no URL of these kinds is a success with a null stream, so callers must test the
  // stream as well as the result.
  if (!url || !inet_is_url_kind(url, INET_HTTP | INET_HTTPS | INET_FILE | INET_RTSP)) return VOK_OK;
  if (inet_is_url_kind(url, INET_FILE) && !inet_file_url_allowed(url)) return VOK_E_TRANSFER;
  VokInterface *transfer = nullptr, *stream = nullptr;
  VokResult e = vok_create_and_query(&CLSID_VokUrlStream, &IID_IVokUrlTransfer, &transfer,
                                     &IID_IVokHostStream, &stream);
  if (e) return e;
  const auto& t = ops_of<VokUrlTransferOps>(transfer);
  const auto& s = ops_of<VokByteStreamOps>(stream);
  e = t.set_url(transfer, url);
  if (!e) e = s.open(stream, 0, 2);
  uint32_t end = 0;
  if (!e) e = s.get_end(stream, &end);
  // get_end has waited just for the size; this second wait, with the size as its count, brings in
  // the bytes themselves.
  if (!e) e = t.wait_for_bytes(transfer, end);
  if (!e) e = s.close(stream);
  if (!e && !t.is_complete(transfer)) e = VOK_E_TRANSFER;
  vok_unk_release(transfer);
  if (e) {
    // An open stream whose transfer still runs is aborted before it goes.
    vok_unk_release(stream);
    return e;
  }
  *out = stream;
  return VOK_OK;
}
