// The internet transport component: downloads a URL into the host's
// memory stream over libcurl's multi interface, making progress only when
// the host pumps its idle interface, and reports through the host's
// download callback. http and https (at most ten redirects, staying on
// them; peers verified against the system's certificates); file: URLs of
// this machine, read through the platform's files (the host decides which
// it may ask for); anything else fails.
#include <curl/curl.h>

#include <cstring>
#include <new>
#include <string>

#include "host/vokabi.h"
#include "host/vokinet.h"
#include "host/vokmodule.h"
#include "win/kernel.h"

namespace {

// The largest body a movable block can hold.
constexpr uint32_t kLargest = 0x7FFFFFFFu;
constexpr uint32_t kUnknown = 0xFFFFFFFFu;
constexpr uint32_t kFileChunk = 65536;

// IVokStream2 as far as the transport uses it (the IVokStream layout).
struct StreamOps {
  VokUnknownOps unk;
  VokResult (*open)(VokInterface*, uint32_t mode, uint32_t positioning);
  VokResult (*close)(VokInterface*);
  VokResult (*read)(VokInterface*, void*, uint32_t, uint32_t*);
  VokResult (*peek)(VokInterface*, void*, uint32_t, uint32_t*);
  VokResult (*write)(VokInterface*, const void*, uint32_t, uint32_t*);
};

template <class Ops>
const Ops& ops_of(VokInterface* i) {
  return *reinterpret_cast<const Ops*>(i->ops);
}

struct Transfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  win::HANDLE file;
  bool is_file = false;
  bool running = false;
  bool started = false;
  VokInterface* stream = nullptr;    // held while running
  VokInterface* callback = nullptr;  // not held: the host keeps it while the transfer runs
  uint32_t total = kUnknown;
  uint32_t received = 0;
  VokResult failure = VOK_OK;
};

int g_alive = 0;

// libcurl's global state, made at the first web transfer and ended when
// this file is unloaded, so that nothing of it outlives the mapping.
struct CurlGlobal {
  bool ready = false;
  bool tried = false;
  bool start() {
    if (!tried) ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    tried = true;
    return ready;
  }
  ~CurlGlobal() {
    if (ready) curl_global_cleanup();
  }
};
CurlGlobal g_curl;

struct Object;
struct Face {
  const VokOp* ops;
  Object* owner;
};
struct Object {
  VokInstance header;
  Face transport;
  Face idle;
  Transfer* t;
};

Object* owner(VokInterface* self) {
  return reinterpret_cast<Face*>(self)->owner;
}
VokInterface* head(Object* o) {
  return reinterpret_cast<VokInterface*>(&o->header);
}
VokResult f_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  return owner(self)->header.ops->query(head(owner(self)), iid, out);
}
uint32_t f_add_ref(VokInterface* self) {
  return owner(self)->header.ops->add_ref(head(owner(self)));
}
uint32_t f_release(VokInterface* self) {
  return owner(self)->header.ops->release(head(owner(self)));
}

const VokDownloadCallbackOps& cb(Transfer* t) {
  return ops_of<VokDownloadCallbackOps>(t->callback);
}

// The first report of a transfer: the connection is made and the size, when
// the peer told it, is known.
void begin(Transfer* t) {
  if (t->started) return;
  t->started = true;
  cb(t).on_start(t->callback, VOK_OK, t->stream);
}

// Lets go of the transfer; a failure or a completion is told once.
void finish(Transfer* t, VokResult status, bool tell) {
  if (!t->running) return;
  t->running = false;
  if (t->easy) {
    curl_multi_remove_handle(t->multi, t->easy);
    curl_easy_cleanup(t->easy);
    t->easy = nullptr;
  }
  if (t->file) {
    win::CloseHandle(t->file);
    t->file = win::HANDLE();
  }
  VokInterface* stream = t->stream;
  VokInterface* callback = t->callback;
  ops_of<StreamOps>(stream).close(stream);
  if (tell) ops_of<VokDownloadCallbackOps>(callback).on_stop(callback, status, stream);
  t->stream = nullptr;
  t->callback = nullptr;
  ops_of<VokUnknownOps>(stream).release(stream);
}

// Bytes into the stream; false (and the failure kept) when they do not fit.
bool deliver(Transfer* t, const void* data, uint32_t count) {
  if (count > kLargest - t->received) {
    t->failure = VOK_E_TRANSFER;
    return false;
  }
  uint32_t done = 0;
  const VokResult r = ops_of<StreamOps>(t->stream).write(t->stream, data, count, &done);
  if (r != VOK_OK || done != count) {
    t->failure = VOK_E_TRANSFER;
    return false;
  }
  t->received += count;
  cb(t).on_data(t->callback, VOK_OK, t->stream, 0, t->total, 0, count);
  return true;
}

long response_code(CURL* easy) {
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// The size the peer announced, when it fits a block.
bool announced_size(Transfer* t) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  if (length > curl_off_t(kLargest)) return false;
  t->total = length < 0 ? kUnknown : uint32_t(length);
  return true;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * n;
  // An error page is no data.
  if (response_code(t->easy) >= 400) {
    t->failure = VOK_E_TRANSFER;
    return 0;
  }
  if (!t->started) {
    if (!announced_size(t)) {
      t->failure = VOK_E_TRANSFER;
      return 0;
    }
    begin(t);
  }
  if (bytes > kLargest || !deliver(t, data, uint32_t(bytes))) return 0;
  return bytes;
}

// "file:" URL to the Windows path it names; empty when it names none here.
std::string file_path(const char* url) {
  std::string rest = url + 5;
  if (rest.rfind("//", 0) == 0) {
    rest.erase(0, 2);
    const size_t slash = rest.find('/');
    std::string host = rest.substr(0, slash);
    for (char& c : host) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (!host.empty() && host != "localhost") return std::string();
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  if (rest.size() >= 3 && rest[0] == '/' && rest[2] == ':') rest.erase(0, 1);
  auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      c = char(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      i += 2;
      if (c == '\0') return std::string();
    }
    path.push_back(c == '/' ? '\\' : c);
  }
  return path;
}

bool has_scheme(const char* url, const char* scheme) {
  const size_t n = std::strlen(scheme);
  for (size_t i = 0; i < n; ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (c != scheme[i]) return false;
  }
  return true;
}

VokResult op_cancel(VokInterface* self, VokResult status) {
  Transfer* t = owner(self)->t;
  finish(t, status, status != VOK_OK);
  return VOK_OK;
}

VokResult op_start(VokInterface* self, const char* url, VokInterface* stream, VokInterface* callback) {
  Transfer* t = owner(self)->t;
  if (!url || !stream || !callback) return VOK_E_BADARG;
  finish(t, VOK_OK, false);
  const bool web = has_scheme(url, "http://") || has_scheme(url, "https://");
  const bool local = has_scheme(url, "file:");
  if (!web && !local) return VOK_E_TRANSFER;
  CURLM* multi = t->multi;
  *t = Transfer{};
  t->multi = multi;
  if (local) {
    const std::string path = file_path(url);
    if (path.empty()) return VOK_E_TRANSFER;
    const win::HANDLE h = win::CreateFileA(path.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                           win::OPEN_EXISTING, 0, win::HANDLE());
    if (!h || h == win::INVALID_HANDLE_VALUE) return VOK_E_TRANSFER;
    t->file = h;
    t->is_file = true;
  } else {
    if (!g_curl.start()) return VOK_E_TRANSFER;
    if (!t->multi) t->multi = curl_multi_init();
    t->easy = t->multi ? curl_easy_init() : nullptr;
    if (!t->easy) return VOK_E_NOMEMORY;
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kLargest));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Quillon/5");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    if (curl_multi_add_handle(t->multi, e) != CURLM_OK) {
      curl_easy_cleanup(e);
      t->easy = nullptr;
      return VOK_E_TRANSFER;
    }
  }
  if (ops_of<StreamOps>(stream).open(stream, 2, 2) != VOK_OK) {
    if (t->easy) {
      curl_multi_remove_handle(t->multi, t->easy);
      curl_easy_cleanup(t->easy);
      t->easy = nullptr;
    }
    if (t->file) win::CloseHandle(t->file);
    t->file = win::HANDLE();
    return VOK_E_TRANSFER;
  }
  ops_of<VokUnknownOps>(stream).add_ref(stream);
  t->stream = stream;
  t->callback = callback;
  t->running = true;
  return VOK_OK;
}

VokResult op_unused(VokInterface*) {
  return VOK_OK;
}

// One slice of a local file.
void file_step(Transfer* t) {
  if (!t->started) {
    win::DWORD high = 0;
    const win::DWORD low = win::GetFileSize(t->file, &high);
    if (high || low > kLargest) {
      finish(t, VOK_E_TRANSFER, true);
      return;
    }
    t->total = low;
    begin(t);
  }
  static char buffer[kFileChunk];
  win::DWORD got = 0;
  if (!win::ReadFile(t->file, buffer, kFileChunk, &got, nullptr)) {
    finish(t, VOK_E_TRANSFER, true);
    return;
  }
  if (got && !deliver(t, buffer, got)) {
    finish(t, VOK_E_TRANSFER, true);
    return;
  }
  if (got == 0 || t->received >= t->total) finish(t, t->received == t->total ? VOK_OK : VOK_E_TRANSFER, true);
}

VokResult op_idle(VokInterface* self) {
  Object* o = owner(self);
  Transfer* t = o->t;
  if (!t->running) return VOK_OK;
  // The callbacks may release this object's last outside reference.
  o->header.ops->add_ref(head(o));
  if (t->is_file) {
    file_step(t);
  } else {
    int active = 0;
    curl_multi_perform(t->multi, &active);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(t->multi, &left)) {
      if (m->msg != CURLMSG_DONE || m->easy_handle != t->easy) continue;
      VokResult status = VOK_OK;
      if (m->data.result != CURLE_OK || t->failure != VOK_OK || response_code(t->easy) >= 400)
        status = VOK_E_TRANSFER;
      if (status == VOK_OK && !t->started) {
        if (announced_size(t))
          begin(t);
        else
          status = VOK_E_TRANSFER;
      }
      // A body shorter than it was announced is no complete data.
      if (status == VOK_OK && t->total != kUnknown && t->received != t->total) status = VOK_E_TRANSFER;
      if (status == VOK_OK && t->total == kUnknown) {
        t->total = t->received;
        cb(t).on_data(t->callback, VOK_OK, t->stream, 0, t->total, 0, 0);
      }
      finish(t, status, true);
      break;
    }
  }
  o->header.ops->release(head(o));
  return VOK_OK;
}

const VokOp kTransportOps[] = {
    reinterpret_cast<VokOp>(f_query),   reinterpret_cast<VokOp>(f_add_ref),
    reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(op_start),
    reinterpret_cast<VokOp>(op_unused), reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_cancel),
};
const VokOp kIdleOps[] = {
    reinterpret_cast<VokOp>(f_query),   reinterpret_cast<VokOp>(f_add_ref),
    reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_idle),
};

VokResult create(VokInterface* object) {
  Object* o = reinterpret_cast<Object*>(object);
  o->transport = Face{kTransportOps, o};
  o->idle = Face{kIdleOps, o};
  o->t = new (std::nothrow) Transfer;
  if (!o->t) return VOK_E_NOMEMORY;
  g_alive++;
  return VOK_OK;
}

void destroy(VokInterface* object) {
  Object* o = reinterpret_cast<Object*>(object);
  if (!o->t) return;
  finish(o->t, VOK_OK, false);
  if (o->t->multi) curl_multi_cleanup(o->t->multi);
  delete o->t;
  o->t = nullptr;
  g_alive--;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) VokResult DllGetClassObject(const VokIID*, const VokIID*,
                                                                   VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOCLASS;
}

__attribute__((visibility("default"))) VokResult DllGetInterface(VokInterface* object, const VokIID*,
                                                                 const VokIID* iid, VokInterface** out) {
  Object* o = reinterpret_cast<Object*>(object);
  Face* f = vok_module_same(iid, &IID_IVokInternetTransport) ? &o->transport
            : vok_module_same(iid, &IID_IVokIdle)            ? &o->idle
                                                             : nullptr;
  if (!f) return VOK_E_NOIFACE;
  o->header.ops->add_ref(object);
  *out = reinterpret_cast<VokInterface*>(f);
  return VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassForm(const VokIID* cls, uint32_t* size,
                                                                 VokClassCreateFn* make,
                                                                 VokClassDestroyFn* end) {
  if (!vok_module_same(cls, &CLSID_VokInternetTransport)) return VOK_E_NOCLASS;
  return vok_module_class_form(sizeof(Object), create, destroy, size, make, end);
}

__attribute__((visibility("default"))) VokResult DllCanUnloadNow() {
  return g_alive ? VOK_E_BUSY : VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassInfo(VokInterface* allocator,
                                                                 VokClassInfoEntry** out) {
  return vok_module_class_info(allocator,
                               {{&CLSID_VokInternetTransport, &VOK_FACTORY_IID, 1},
                                {&CLSID_VokInternetTransport, &IID_IVokInternetTransport, 0x1000001},
                                {&CLSID_VokInternetTransport, &IID_IVokIdle, 0x1000001}},
                               out);
}

}  // extern "C"
