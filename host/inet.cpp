// Network reads: VokNetServices, the fetch loop with its stall prompt, the
// probe, and the reader behind ReadURL and ReadExtFile.
#include "host/inet.h"

#include <cstring>
#include <string>

#include "engine/exwind.h"
#include "frame/inet_w.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/task.h"
#include "frame/urlutil.h"
#include "frame/waitcurs.h"
#include "host/inetcache.h"
#include "host/inetfile.h"
#include "host/vokfdata.h"
#include "host/vokinet.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "win/user.h"

namespace {

// Performs blocking URL reads. One fetch function makes the transport, a memory stream and a
// callback object, then polls until the download ends, fails, is cancelled or runs out of time.
// The transport's reports land in a NetServices record behind the callback object's header, and
// the loop reads that record back through the object's status interface. Stall detection lives in
// the record, while the prompt and the time-out live in the loop. The probe and the block reader
// are thin callers of the same fetch.
constexpr uint32_t kUnknown = 0xFFFFFFFFu;
// Has to stay at or below 65535, because st_set_stall keeps the interval in 16 bits.
constexpr uint32_t kStallMs = 30000;
constexpr int kMsgStalledPart = 251;
constexpr int kMsgStalled = 252;

// A stall_ms of 0 turns stall detection off.
struct NetServices {
  VokResult status;
  uint8_t done, pad;
  uint16_t stall_ms;
  uint32_t last_activity;
  uint32_t received;
  uint32_t total;
};

// The record starts right after the VokInstance header, so the object needs
// vok_net_services_own_size() bytes beyond that header.
NetServices* own_of_object(VokInterface* object) {
  return reinterpret_cast<NetServices*>(reinterpret_cast<uint8_t*>(object) + sizeof(VokInstance));
}
// Methods are handed an interface face, not the object itself, so the owner pointer has to be
// followed first.
NetServices* own(VokInterface* self) {
  return own_of_object(reinterpret_cast<VokInterface*>(reinterpret_cast<VokInterfaceObject*>(self)->owner));
}

// The unsigned subtraction survives the tick counter's wrap: last activity at 0xFFFFFF00 and now
// 0x100 gives 0x200, which is 512 ms.
bool stalled(const NetServices* n) {
  return n->stall_ms > 0 && win::GetTickCount() - n->last_activity >= n->stall_ms;
}

VokResult cb_start(VokInterface* self, VokResult status, void*) {
  NetServices* n = own(self);
  n->status = status;
  n->last_activity = win::GetTickCount();
  return VOK_OK;
}
VokResult cb_stop(VokInterface* self, VokResult status, void*) {
  NetServices* n = own(self);
  n->status = status;
  n->done = 1;
  n->last_activity = win::GetTickCount();
  return VOK_OK;
}
// Adds up the sizes of the single reports: counts of 512 and 300 leave received at 812. The total
// is taken over as reported.
VokResult cb_data(VokInterface* self, VokResult status, void*, uint32_t, uint32_t total, uint32_t,
                  uint32_t count) {
  NetServices* n = own(self);
  n->status = status;
  n->received += count;
  n->total = total;
  // Once a read counts as stalled, only re-arming clears it.
  if (count && n->stall_ms > 0 && !stalled(n)) n->last_activity = win::GetTickCount();
  return VOK_OK;
}
VokResult cb_status(VokInterface* self, VokResult status, uint32_t) {
  own(self)->status = status;
  return VOK_OK;
}

VokResult st_set_stall(VokInterface* self, uint32_t ms) {
  NetServices* n = own(self);
  n->stall_ms = uint16_t(ms);
  n->last_activity = win::GetTickCount();
  return VOK_OK;
}
VokResult st_get(VokInterface* self, VokResult* status, uint32_t* received, uint32_t* total, int32_t* stall,
                 int32_t* done) {
  const NetServices* n = own(self);
  if (status) *status = n->status;
  if (received) *received = n->received;
  if (total) *total = n->total;
  if (stall) *stall = stalled(n) ? 1 : 0;
  if (done) *done = n->done;
  return VOK_OK;
}

// The order is the interface's slot order: slots 0 to 2 stay null here, and cb_start to cb_status
// fill slots 3 to 6.
const VokOp kCallbackOps[] = {
    nullptr,
    nullptr,
    nullptr,
    reinterpret_cast<VokOp>(cb_start),
    reinterpret_cast<VokOp>(cb_stop),
    reinterpret_cast<VokOp>(cb_data),
    reinterpret_cast<VokOp>(cb_status),
};
const VokDownloadStatusOps kStatusOps = {{nullptr, nullptr, nullptr}, st_set_stall, st_get};

// The cast is unchecked, so Ops must be the table type of the interface that was queried.
template <class Ops>
const Ops& ops_of(VokInterface* i) {
  return *reinterpret_cast<const Ops*>(i->ops);
}

// Everything one fetch makes, released together.
struct Fetch {
  VokInterface *transport = nullptr, *idle = nullptr;
  VokInterface *setup = nullptr, *stream = nullptr;
  VokInterface *callback = nullptr, *status = nullptr;
  ~Fetch() {
    // Runs in the reverse order of creation and skips nulls, so a setup that stopped halfway is
    // released correctly too.
    for (VokInterface* i : {status, callback, stream, setup, idle, transport})
      if (i) vok_unk_release(i);
  }
};

bool may_read(const char* url) {
  if (inet_is_url_kind(url, INET_FILE)) return inet_file_url_allowed(url);
  return true;  // the transport refuses what it cannot read
}

}  // namespace

uint32_t vok_net_services_own_size() {
  return sizeof(NetServices);
}
// Until st_set_stall is called, a read stalls after 10 seconds. The total starts as kUnknown
// because 0 would pass for a known size.
VokResult vok_net_services_create(VokInterface* object) {
  NetServices* n = own_of_object(object);
  *n = NetServices{};
  n->stall_ms = 10000;
  n->last_activity = win::GetTickCount();
  n->total = kUnknown;
  return VOK_OK;
}
const VokOp* vok_net_services_callback_ops(int* count) {
  *count = int(sizeof kCallbackOps / sizeof kCallbackOps[0]);
  return kCallbackOps;
}
const VokDownloadStatusOps& vok_download_status_ops() {
  return kStatusOps;
}

void inet_file_name_of(const char* text, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = '\0';
  if (!text) return;
  const char* slash = std::strrchr(text, '/');
  const char* back = std::strrchr(text, '\\');
  // The later of the two separators wins: "a/b\c.txt" gives "c.txt", and a buffer of 4 cuts that
  // to "c.t". A text ending in a separator gives an empty name.
  const char* from = slash && back ? (slash > back ? slash : back) : slash ? slash : back;
  from = from ? from + 1 : text;
  std::strncpy(buffer, from, size_t(size - 1));
  buffer[size - 1] = '\0';
}

// A null url, size or cancelled returns before any output is touched; after that check the outputs
// are cleared, so later failures leave them empty.
int inet_fetch_url(const char* url, uint32_t timeout_ms, win::HGLOBAL* data, char* name, int name_size,
                   uint32_t* size, int32_t* cancelled) {
  if (!url || !size || !cancelled) return INET_BAD_ARGUMENT;
  *size = 0;
  *cancelled = 0;
  if (data) *data = win::HGLOBAL();
  if (name && name_size > 0) name[0] = '\0';
  if (!*url) return INET_FAILED;
  if (!may_read(url)) return INET_FAILED;
  const bool probe = data == nullptr;
  const uint32_t start = win::GetTickCount();
  const win::HCURSOR wait = win::LoadCursorA(win::HINSTANCE(), win::IDC_WAIT);
  const win::HCURSOR previous = win::SetCursor(wait);

  // Stays INET_FAILED unless the end of the block is reached with usable data, so the failing
  // steps need no code of their own.
  int answer = INET_FAILED;
  {
    // The inner scope releases the interfaces before the name is written and the cursor restored.
    Fetch f;
    bool ready = vok_create_and_query(&CLSID_VokInternetTransport, &IID_IVokInternetTransport, &f.transport,
                                      &IID_IVokIdle, &f.idle) == VOK_OK;
    ready = ready && vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostMemoryStreamSetup,
                                          &f.setup, &IID_IVokHostStream2, &f.stream) == VOK_OK;
    if (ready) {
      const win::HGLOBAL block = mem_alloc(512, MEM_MOVABLE_ZERO);
      ready = block && ops_of<VokMemoryStreamSetupOps>(f.setup).set_buffer(f.setup, 0, 1, block.v, 512,
                                                                           1024) == VOK_OK;
      // Frees the block only when the stream did not take it; once set_buffer succeeds, it is not
      // freed here.
      if (!ready && block) mem_free(block);
    }
    ready = ready && vok_create_and_query(&CLSID_VokNetServices, &IID_IVokDownloadCallback, &f.callback,
                                          &IID_IVokDownloadStatus, &f.status) == VOK_OK;
    ready =
        ready &&
        ops_of<VokInternetTransportOps>(f.transport).start_download(f.transport, url, f.stream, f.callback) ==
            VOK_OK;
    if (ready) {
      const auto& transport = ops_of<VokInternetTransportOps>(f.transport);
      const auto& st = ops_of<VokDownloadStatusOps>(f.status);
      // Replaces the default of 10 seconds. With a time-out the interval is 0, so no stall is
      // reported and the user is not prompted.
      st.set_stall_interval(f.status, timeout_ms ? 0 : kStallMs);
      waitcurs_begin();
      bool skipped = false;
      VokResult status = VOK_OK;
      uint32_t received = 0, total = kUnknown, seen = 0;
      int32_t done = 0;
      for (;;) {
        int32_t stall = 0;
        if (st.get_status(f.status, &status, &received, &total, &stall, &done) != VOK_OK) break;
        *cancelled = stall;
        if (received > seen) waitcurs_step();
        ops_of<VokIdleOps>(f.idle).idle(f.idle);
        if (done || status != VOK_OK) break;
        if (probe && (received > 0 || total != kUnknown)) break;
        // Not asked during a stall, where the prompt below decides instead.
        if (!stall && inet_user_cancelled()) {
          *cancelled = 1;
          break;
        }
        // Measured from the start of the call, not from the last progress, so a steady but slow
        // download is cut off as well.
        if (timeout_ms && win::GetTickCount() - start >= timeout_ms) {
          *cancelled = 1;
          break;
        }
        if (stall && !timeout_ms) {
          // The message with figures needs both numbers: 2048 of 8192 bytes uses it, while an
          // unknown total or no bytes yet falls back to the one with only the URL.
          const int choice = total == kUnknown || received == 0
                                 ? show_message(kMsgStalled, url)
                                 : show_message(kMsgStalledPart, int32_t(received), int32_t(total), url);
          win::SetCursor(wait);
          // An answer other than 1 gives up. *cancelled is still 1 from the stall flag then, so
          // the caller sees a cancel.
          if (choice != 1) {
            skipped = true;
            break;
          }
          // Re-arming moves the last activity to now. Without it the read would still count as
          // stalled and the next pass would prompt again at once.
          st.set_stall_interval(f.status, kStallMs);
          *cancelled = 0;
          continue;
        }
        // Keeps due tasks and the display going while the caller is blocked here.
        task_run_due(4);
        ex_flush_display();
        // A pass that brought nothing gives the processor up for a moment.
        st.get_status(f.status, nullptr, &received, nullptr, nullptr, nullptr);
        if (received == seen) win::Sleep(1);
        seen = received;
      }
      // Reached from every way out of the loop, a finished download included.
      transport.cancel(f.transport, VOK_OK);
      waitcurs_end();
      // Read once more after the cancel, so the verdict rests on the last values reported.
      st.get_status(f.status, &status, &received, &total, nullptr, &done);
      // A download that ends without a single byte counts as failed. Only a probe may succeed
      // before the transport is done.
      const bool ok = !skipped && !*cancelled && status == VOK_OK && received > 0 && (done || probe);
      if (ok && probe) {
        answer = INET_OK;
      } else if (ok) {
        // The handle is asked from the stream, not taken from the 512-byte block made above. On
        // success it becomes the caller's to free.
        uint32_t handle = 0, length = 0;
        ops_of<VokMemoryStreamSetupOps>(f.setup).get_buffer(f.setup, &handle, &length);
        const win::HGLOBAL h = win::handle_from<win::HGLOBAL>(handle);
        // The byte count must fit the block, since callers will read that many bytes from it.
        if (h && received <= mem_get_size(h)) {
          *data = h;
          *size = received;
          answer = INET_OK;
        } else if (h) {
          mem_free(h);
        }
      }
    }
  }
  if (answer == INET_OK && name) inet_file_name_of(url, name, name_size);
  win::SetCursor(previous);
  return answer;
}

// A cancel is an answer here, not an error: if 5000 ms pass without a byte, state is 1 and the
// result INET_OK. A plain failure leaves state 0 and returns the fetch's code.
int inet_probe_url(const char* url, uint32_t timeout_ms, int32_t* state) {
  if (!url || !state) return INET_BAD_ARGUMENT;
  *state = 0;
  uint32_t size = 0;
  int32_t cancelled = 0;
  const int r = inet_fetch_url(url, timeout_ms, nullptr, nullptr, 0, &size, &cancelled);
  if (cancelled) {
    *state = 1;
    return INET_OK;
  }
  if (r == INET_OK) *state = 2;
  return r;
}

// Sets its outputs first because the fetch leaves them alone on a null url. It passes no time-out,
// so a stalled read can prompt the user, and every failure code becomes 1.
int inet_read_url(const char* url, win::HGLOBAL* block, uint32_t* count, int* failed) {
  *block = win::HGLOBAL();
  *count = 0;
  *failed = 1;
  int32_t cancelled = 0;
  const int r = inet_fetch_url(url, 0, block, nullptr, 0, count, &cancelled);
  if (r != INET_OK) return 1;
  *failed = 0;
  return 0;
}

void inet_init() {
  // Start-up reaches this before the record manager is up, which would
  // wipe a file opened now: the cache opens when first used.
  inet_cache_start_on_first_use();
}

void inet_shutdown() {
  inet_cache_stop();
}
