// Placeholders of the component host: the registry, graphics contexts over
// device contexts and memory streams (see docs/placeholders.md).
#include "host/pending_vok.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/mem32_w.h"
#include "host/xtoolreg.h"

const VokIID IID_IVokUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const VokIID IID_IVokAsset = {0x51A70001, 0x5E11, 0x4A0F, {0x9B, 0x10, 0x00, 0x05, 0x51, 0x7A, 0x00, 0x01}};
const VokIID IID_IVokGcSetup = {0x51A70002, 0x5E11, 0x4A0F, {0x9B, 0x10, 0x00, 0x05, 0x51, 0x7A, 0x00, 0x02}};
const VokIID IID_IVokGcDraw = {0x51A70003, 0x5E11, 0x4A0F, {0x9B, 0x10, 0x00, 0x05, 0x51, 0x7A, 0x00, 0x03}};
const VokIID IID_IVokMemoryStreamSetup = {
    0x51A70004, 0x5E11, 0x4A0F, {0x9B, 0x10, 0x00, 0x05, 0x51, 0x7A, 0x00, 0x04}};
const VokIID IID_IVokStream = {0x51A70005, 0x5E11, 0x4A0F, {0x9B, 0x10, 0x00, 0x05, 0x51, 0x7A, 0x00, 0x05}};
const VokIID CLSID_VokGraphicsContext = {
    0x51A70101, 0x5E11, 0x4A0F, {0x9B, 0x10, 0x00, 0x05, 0x51, 0x7A, 0x01, 0x01}};
const VokIID CLSID_VokMemoryStream = {
    0x51A70102, 0x5E11, 0x4A0F, {0x9B, 0x10, 0x00, 0x05, 0x51, 0x7A, 0x01, 0x02}};

bool vok_same_iid(const VokIID* a, const VokIID* b) {
  return a->data1 == b->data1 && a->data2 == b->data2 && a->data3 == b->data3 &&
         std::memcmp(a->data4, b->data4, sizeof a->data4) == 0;
}

VokResult vok_query(VokInterface* i, const VokIID* iid, VokInterface** out) {
  return vok_op<VokQueryOp>(i, 0)(i, iid, out);
}
uint32_t vok_add_ref(VokInterface* i) {
  return vok_op<VokRefOp>(i, 1)(i);
}
uint32_t vok_release(VokInterface* i) {
  return vok_op<VokRefOp>(i, 2)(i);
}

namespace {

// ---- Registrations ----

struct Value {
  std::string key;
  int kind;
  int32_t number;
  std::string text;
};

struct Registration {
  VokInterface face;  // first: the object is its interface
  uint32_t refs = 1;
  VokRegistrationSpec spec{};
  std::string library_file;
  std::vector<Value> values;
};

std::vector<Registration*>& registry() {
  static std::vector<Registration*> r;
  return r;
}

Registration* as_registration(VokInterface* i) {
  return reinterpret_cast<Registration*>(i);
}

VokResult reg_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!vok_same_iid(iid, &IID_IVokUnknown)) {
    *out = nullptr;
    return VOK_E_NOINTERFACE;
  }
  vok_add_ref(self);
  *out = self;
  return VOK_OK;
}
uint32_t reg_add_ref(VokInterface* self) {
  return ++as_registration(self)->refs;
}
uint32_t reg_release(VokInterface* self) {
  Registration* r = as_registration(self);
  const uint32_t left = --r->refs;
  if (left == 0) delete r;
  return left;
}
const VokOp kRegistrationOps[] = {reinterpret_cast<VokOp>(reg_query), reinterpret_cast<VokOp>(reg_add_ref),
                                  reinterpret_cast<VokOp>(reg_release)};

// ---- Graphics contexts ----

int g_live_contexts = 0;

struct GraphicsContext {
  VokInterface setup;  // IVokGcSetup (and the object's identity)
  VokInterface draw;   // IVokGcDraw
  uint32_t refs = 1;
  VokSurface surface{};
  bool attached = false;
};

VokResult gc_query(GraphicsContext* gc, const VokIID* iid, VokInterface** out) {
  VokInterface* face = nullptr;
  if (vok_same_iid(iid, &IID_IVokUnknown) || vok_same_iid(iid, &IID_IVokGcSetup))
    face = &gc->setup;
  else if (vok_same_iid(iid, &IID_IVokGcDraw))
    face = &gc->draw;
  *out = face;
  if (!face) return VOK_E_NOINTERFACE;
  ++gc->refs;
  return VOK_OK;
}
uint32_t gc_release(GraphicsContext* gc) {
  const uint32_t left = --gc->refs;
  if (left == 0) {
    --g_live_contexts;
    delete gc;
  }
  return left;
}

GraphicsContext* from_setup(VokInterface* i) {
  return reinterpret_cast<GraphicsContext*>(i);
}
GraphicsContext* from_draw(VokInterface* i) {
  return reinterpret_cast<GraphicsContext*>(reinterpret_cast<char*>(i) - offsetof(GraphicsContext, draw));
}

VokResult gcs_query(VokInterface* s, const VokIID* iid, VokInterface** out) {
  return gc_query(from_setup(s), iid, out);
}
uint32_t gcs_add_ref(VokInterface* s) {
  return ++from_setup(s)->refs;
}
uint32_t gcs_release(VokInterface* s) {
  return gc_release(from_setup(s));
}
VokResult gcs_attach(VokInterface* s, const VokSurface* surface, int32_t /*owned*/, int32_t /*locked*/) {
  if (!surface || surface->kind < 1) return VOK_E_FAIL;
  from_setup(s)->surface = *surface;
  from_setup(s)->attached = true;
  return VOK_OK;
}
VokResult gcd_query(VokInterface* s, const VokIID* iid, VokInterface** out) {
  return gc_query(from_draw(s), iid, out);
}
uint32_t gcd_add_ref(VokInterface* s) {
  return ++from_draw(s)->refs;
}
uint32_t gcd_release(VokInterface* s) {
  return gc_release(from_draw(s));
}
VokResult gcd_surface(VokInterface* s, VokSurface* out) {
  GraphicsContext* gc = from_draw(s);
  if (!gc->attached) return VOK_E_FAIL;
  *out = gc->surface;
  return VOK_OK;
}
const VokOp kGcSetupOps[] = {reinterpret_cast<VokOp>(gcs_query), reinterpret_cast<VokOp>(gcs_add_ref),
                             reinterpret_cast<VokOp>(gcs_release), reinterpret_cast<VokOp>(gcs_attach)};
const VokOp kGcDrawOps[] = {reinterpret_cast<VokOp>(gcd_query), reinterpret_cast<VokOp>(gcd_add_ref),
                            reinterpret_cast<VokOp>(gcd_release), reinterpret_cast<VokOp>(gcd_surface)};

// ---- Memory streams ----

VokStreamCounts g_streams{};

struct MemoryStream {
  VokInterface setup;   // IVokMemoryStreamSetup (and the object's identity)
  VokInterface stream;  // IVokStream
  uint32_t refs = 1;
  win::HGLOBAL handle{};
  uint32_t length = 0;
  uint32_t position = 0;
};

MemoryStream* ms_from_setup(VokInterface* i) {
  return reinterpret_cast<MemoryStream*>(i);
}
MemoryStream* ms_from_stream(VokInterface* i) {
  return reinterpret_cast<MemoryStream*>(reinterpret_cast<char*>(i) - offsetof(MemoryStream, stream));
}
VokResult ms_query(MemoryStream* m, const VokIID* iid, VokInterface** out) {
  VokInterface* face = nullptr;
  if (vok_same_iid(iid, &IID_IVokUnknown) || vok_same_iid(iid, &IID_IVokMemoryStreamSetup))
    face = &m->setup;
  else if (vok_same_iid(iid, &IID_IVokStream))
    face = &m->stream;
  *out = face;
  if (!face) return VOK_E_NOINTERFACE;
  ++m->refs;
  return VOK_OK;
}
uint32_t ms_release(MemoryStream* m) {
  const uint32_t left = --m->refs;
  if (left == 0) {
    if (m->handle) {
      mem_free(m->handle);
      ++g_streams.freed;
    }
    ++g_streams.released;
    delete m;
  }
  return left;
}
VokResult mss_query(VokInterface* s, const VokIID* iid, VokInterface** out) {
  return ms_query(ms_from_setup(s), iid, out);
}
uint32_t mss_add_ref(VokInterface* s) {
  return ++ms_from_setup(s)->refs;
}
uint32_t mss_release(VokInterface* s) {
  return ms_release(ms_from_setup(s));
}
VokResult mss_set_buffer(VokInterface* s, uint32_t /*size*/, int32_t mode, win::HGLOBAL handle,
                         uint32_t length, uint32_t /*growth*/) {
  MemoryStream* m = ms_from_setup(s);
  if (mode != 0 || !handle || length > mem_get_size(handle)) return VOK_E_FAIL;
  if (m->handle) {
    mem_free(m->handle);
    ++g_streams.freed;
  }
  m->handle = handle;
  m->length = length;
  m->position = 0;
  return VOK_OK;
}
VokResult mst_query(VokInterface* s, const VokIID* iid, VokInterface** out) {
  return ms_query(ms_from_stream(s), iid, out);
}
uint32_t mst_add_ref(VokInterface* s) {
  return ++ms_from_stream(s)->refs;
}
uint32_t mst_release(VokInterface* s) {
  return ms_release(ms_from_stream(s));
}
VokResult mst_read(VokInterface* s, void* buffer, uint32_t size, uint32_t* read) {
  MemoryStream* m = ms_from_stream(s);
  const uint32_t n = m->handle ? std::min(size, m->length - m->position) : 0;
  if (n) {
    std::memcpy(buffer, static_cast<const char*>(mem_lock(m->handle)) + m->position, n);
    mem_unlock(m->handle);
  }
  m->position += n;
  if (read) *read = n;
  return VOK_OK;
}
const VokOp kStreamSetupOps[] = {reinterpret_cast<VokOp>(mss_query), reinterpret_cast<VokOp>(mss_add_ref),
                                 reinterpret_cast<VokOp>(mss_release),
                                 reinterpret_cast<VokOp>(mss_set_buffer)};
const VokOp kStreamOps[] = {reinterpret_cast<VokOp>(mst_query), reinterpret_cast<VokOp>(mst_add_ref),
                            reinterpret_cast<VokOp>(mst_release), reinterpret_cast<VokOp>(mst_read)};

}  // namespace

bool vok_test_registrations_enum(VokEnumFn callback, void* user, int sets) {
  // A copy of the list, held, so that a callback may change the registry.
  std::vector<Registration*> list;
  for (Registration* r : registry())
    if (sets & r->spec.set) {
      ++r->refs;
      list.push_back(r);
    }
  bool go = true;
  for (Registration* r : list) {
    if (go && !callback(r->spec.number, &r->spec.iid, &r->face, user)) go = false;
    reg_release(&r->face);
  }
  return go;
}

bool vok_is_test_registration(VokInterface* registration) {
  return registration && registration->ops == kRegistrationOps;
}

VokResult vok_test_registration_value(VokInterface* registration, const char* key, int kind, void* buffer,
                                      uint32_t size) {
  const Registration* r = as_registration(registration);
  for (const Value& v : r->values) {
    if (v.key != key || v.kind != kind) continue;
    if (kind == VOK_VALUE_BYTES) {
      std::memcpy(buffer, v.text.data(), std::min<size_t>(v.text.size(), size));
    } else if (kind == VOK_VALUE_STRING) {
      if (size == 0) return VOK_E_FAIL;
      const size_t n = std::min<size_t>(v.text.size(), size - 1);
      std::memcpy(buffer, v.text.data(), n);
      static_cast<char*>(buffer)[n] = 0;
    } else {
      if (size < sizeof(int32_t)) return VOK_E_FAIL;
      std::memcpy(buffer, &v.number, sizeof v.number);
    }
    return VOK_OK;
  }
  return VOK_E_NOTFOUND;
}

uint32_t vok_test_registration_value_size(VokInterface* registration, const char* key) {
  for (const Value& v : as_registration(registration)->values)
    if (v.key == key && v.kind == VOK_VALUE_BYTES) return uint32_t(v.text.size());
  return 0;
}

VokResult vok_test_registration_create(VokInterface* registration, const VokIID* iid, VokInterface** out) {
  *out = nullptr;
  const Registration* r = as_registration(registration);
  if (!r->spec.create) return VOK_E_FAIL;
  return r->spec.create(r->spec.user, iid, out);
}

int32_t vok_test_registration_library(VokInterface* registration) {
  return as_registration(registration)->spec.library;
}

bool vok_test_registration_file(int32_t number, char* buffer, int size, VokResult* result) {
  for (const Registration* r : registry()) {
    if (r->spec.number != number) continue;
    if (size <= 0) {
      *result = VOK_E_FAIL;
      return true;
    }
    const size_t n = std::min<size_t>(r->library_file.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, r->library_file.data(), n);
    buffer[n] = 0;
    *result = VOK_OK;
    return true;
  }
  return false;
}

VokResult plugin_create_instance(void* host, const VokIID* clsid, const VokIID* iid, VokInterface** out) {
  *out = nullptr;
  if (vok_same_iid(clsid, &CLSID_VokGraphicsContext)) {
    auto* gc = new GraphicsContext;
    gc->setup.ops = kGcSetupOps;
    gc->draw.ops = kGcDrawOps;
    ++g_live_contexts;
    const VokResult r = gc_query(gc, iid, out);
    gc_release(gc);
    return r;
  }
  if (vok_same_iid(clsid, &CLSID_VokMemoryStream)) {
    auto* m = new MemoryStream;
    m->setup.ops = kStreamSetupOps;
    m->stream.ops = kStreamOps;
    ++g_streams.made;
    const VokResult r = ms_query(m, iid, out);
    ms_release(m);
    return r;
  }
  // Every other class is the component host's.
  return host ? plugin_create_instance(static_cast<VokHost*>(host), clsid, iid, out) : VOK_E_NOTAVAILABLE;
}

win::HDC vok_gc_dc(VokInterface* gc) {
  VokInterface* draw = nullptr;
  if (vok_query(gc, &IID_IVokGcDraw, &draw) != VOK_OK) return win::HDC();
  VokSurface s{};
  const VokResult r = vok_op<VokGetSurfaceOp>(draw, 3)(draw, &s);
  vok_release(draw);
  if (r != VOK_OK) return win::HDC();
  return s.kind == 1 ? win::HDC{s.handles[1]} : s.kind == 3 ? win::HDC{s.handles[0]} : win::HDC();
}

void vok_registry_add(const VokRegistrationSpec& spec) {
  auto* r = new Registration;
  r->face.ops = kRegistrationOps;
  r->spec = spec;
  r->library_file = spec.library_file ? spec.library_file : "";
  for (int i = 0; i < spec.value_count; ++i) {
    const VokRegValue& v = spec.values[i];
    std::string text;
    if (v.text) text = v.kind == VOK_VALUE_BYTES ? std::string(v.text, v.size) : std::string(v.text);
    r->values.push_back(Value{v.key, v.kind, v.number, text});
  }
  r->spec.values = nullptr;
  r->spec.value_count = 0;
  r->spec.library_file = nullptr;
  registry().push_back(r);
}

void vok_registry_clear() {
  for (Registration* r : registry()) reg_release(&r->face);
  registry().clear();
}

VokStreamCounts vok_stream_counts() {
  return g_streams;
}

int vok_live_graphics_contexts() {
  return g_live_contexts;
}
