// A component of the host's tests that reaches the running piece through
// the engine services: it sets Score and evaluates "Score + 1", draws a 32
// by 32 sprite with white as its key colour onto the stage in the copy,
// transparent and matte modes, and saves and loads 3,000 bytes of its own
// data through its persist interface.
#include <cstring>
#include <vector>

#include "host/vokabi.h"
#include "host/vokgc.h"
#include "host/vokmodule.h"
#include "host/vokmstrm.h"
#include "host/vokpersist.h"
#include "host/vokpiece.h"

namespace {

// The class and its interface: 3 Score(value, out Score + 1), 4 Draw(top),
// 5 Loaded(out bytes that matched what was saved).
const VokIID kClass = {0x5A3B0000, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xC0, 0x08}};
const VokIID kUse = {0x5A3B1E00, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x08}};
// The host's interfaces this component asks for (their ids as the host
// gives them).
const VokIID kEngineAccess = {0x73D73CFA, 0x54E9, 0x11CF, {0x96, 0x7F, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49}};
const VokIID kPersist = {0x18DBCCF2, 0x3671, 0x11D0, {0x82, 0xA3, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF}};
constexpr uint32_t kDataSize = 3000;

int g_alive = 0;

struct Object;
struct Face {
  const VokOp* ops;
  Object* owner;
};
struct Object {
  VokInstance header;
  Face use;
  Face persist;
  uint32_t matched;
};

Object* owner(VokInterface* self) {
  return reinterpret_cast<Face*>(self)->owner;
}
VokInterface* head(VokInterface* self) {
  return reinterpret_cast<VokInterface*>(&owner(self)->header);
}
VokResult f_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  return owner(self)->header.ops->query(head(self), iid, out);
}
uint32_t f_add_ref(VokInterface* self) {
  return owner(self)->header.ops->add_ref(head(self));
}
uint32_t f_release(VokInterface* self) {
  return owner(self)->header.ops->release(head(self));
}

template <class Ops>
const Ops& ops(VokInterface* i) {
  return *reinterpret_cast<const Ops*>(i->ops);
}
void release(VokInterface* i) {
  if (i) ops<VokUnknownOps>(i).release(i);
}

// The engine services, asked for through the host callback's engine access.
VokInterface* engine(VokInterface* self) {
  auto* cb = reinterpret_cast<VokInterface*>(owner(self)->header.callback);
  VokInterface* access = nullptr;
  if (ops<VokUnknownOps>(cb).query(cb, &kEngineAccess, &access) != VOK_OK) return nullptr;
  VokInterface* services = nullptr;
  ops<VokEngineAccessOps>(access).get_engine_services(access, &services);
  release(access);
  return services;
}

VokResult score(VokInterface* self, int32_t value, int32_t* next) {
  VokInterface* e = engine(self);
  if (!e) return VOK_E_NOSERVICES;
  VokValue v{VOK_KIND_INTEGER, uint32_t(value)};
  VokResult r = ops<VokEngineServicesOps>(e).set_variable(e, "Score", 0, 1, &v);
  VokValue out{};
  if (r == VOK_OK)
    r = ops<VokEngineServicesOps>(e).evaluate_expression(e, "Score + 1", &out, 0, nullptr, nullptr);
  if (r == VOK_OK) *next = out.kind == VOK_KIND_INTEGER ? int32_t(out.data) : -1;
  release(e);
  return r;
}

// A white frame 4 wide, a red square inside and a white hole in its middle
// that the frame does not reach: 0x00RRGGBB, rows from the top.
struct Sprite {
  uint8_t header[40] = {};
  std::vector<uint32_t> pixels = std::vector<uint32_t>(32 * 32, 0xFFFFFF);
  Sprite() {
    const int32_t size = 40, w = 32, h = -32;
    const uint16_t planes = 1, bits = 32;
    std::memcpy(header, &size, 4);
    std::memcpy(header + 4, &w, 4);
    std::memcpy(header + 8, &h, 4);
    std::memcpy(header + 12, &planes, 2);
    std::memcpy(header + 14, &bits, 2);
    for (int y = 4; y < 28; ++y)
      for (int x = 4; x < 28; ++x)
        pixels[size_t(y * 32 + x)] = (x >= 14 && x < 18 && y >= 14 && y < 18) ? 0xFFFFFF : 0xFF0000;
  }
};

// Modes 0, 1 and 8 side by side from the top given, 40 pixels apart.
VokResult draw(VokInterface* self, int32_t top) {
  VokInterface* e = engine(self);
  if (!e) return VOK_E_NOSERVICES;
  VokInterface* stage = nullptr;
  VokResult r = ops<VokEngineServicesOps>(e).get_stage_gc(e, &stage);
  release(e);
  if (r != VOK_OK) return r;
  auto* cb = reinterpret_cast<VokInterface*>(owner(self)->header.callback);
  VokInterface* utils = nullptr;
  r = ops<VokUnknownOps>(cb).query(cb, &IID_IVokDvUtilsBasic, &utils);
  const Sprite sprite;
  const VokGcSurface surface{
      VOK_GC_DIB,
      0,
      {0, reinterpret_cast<uintptr_t>(sprite.header), reinterpret_cast<uintptr_t>(sprite.pixels.data()), 0}};
  VokInterface* source = nullptr;
  if (r == VOK_OK) r = ops<VokDvUtilsBasicOps>(utils).create_gc_from_surface(utils, &surface, &source);
  const VokRect from{0, 0, 32, 32};
  const int32_t modes[3] = {0, 1, 8};
  for (int i = 0; i < 3 && r == VOK_OK; ++i) {
    const VokRect to{top, 4 + i * 40, top + 32, 36 + i * 40};
    r = ops<VokGcDrawOps>(stage).draw_from(stage, &to, source, &from, modes[i], nullptr, 0);
  }
  release(source);
  release(utils);
  release(stage);
  return r;
}

VokResult loaded(VokInterface* self, uint32_t* matched) {
  *matched = owner(self)->matched;
  return VOK_OK;
}

uint8_t data_byte(uint32_t i) {
  return uint8_t((i * 7 + 3) & 0xFF);
}

VokResult p_size(VokInterface*, int32_t* size) {
  *size = int32_t(kDataSize);
  return VOK_OK;
}
VokResult p_save(VokInterface*, VokInterface* stream) {
  std::vector<uint8_t> bytes(kDataSize);
  for (uint32_t i = 0; i < kDataSize; ++i) bytes[i] = data_byte(i);
  if (VokResult r = ops<VokByteStreamOps>(stream).open(stream, 2, 0)) return r;
  uint32_t done = 0;
  return ops<VokByteStreamOps>(stream).write(stream, bytes.data(), kDataSize, &done);
}
VokResult p_load(VokInterface* self, VokInterface* stream) {
  if (VokResult r = ops<VokByteStreamOps>(stream).open(stream, 0, 0)) return r;
  std::vector<uint8_t> bytes(kDataSize + 16);
  uint32_t done = 0;
  ops<VokByteStreamOps>(stream).read(stream, bytes.data(), uint32_t(bytes.size()), &done);
  uint32_t matched = 0;
  for (uint32_t i = 0; i < done && i < kDataSize; ++i) matched += bytes[i] == data_byte(i);
  owner(self)->matched = done == kDataSize ? matched : 0;
  return VOK_OK;
}

const VokOp kUseOps[] = {reinterpret_cast<VokOp>(f_query),   reinterpret_cast<VokOp>(f_add_ref),
                         reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(score),
                         reinterpret_cast<VokOp>(draw),      reinterpret_cast<VokOp>(loaded)};
const VokOp kPersistOps[] = {reinterpret_cast<VokOp>(f_query),   reinterpret_cast<VokOp>(f_add_ref),
                             reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(p_size),
                             reinterpret_cast<VokOp>(p_save),    reinterpret_cast<VokOp>(p_load)};

VokResult create(VokInterface* object) {
  Object* o = reinterpret_cast<Object*>(object);
  o->use = Face{kUseOps, o};
  o->persist = Face{kPersistOps, o};
  o->matched = 0;
  g_alive++;
  return VOK_OK;
}
void destroy(VokInterface*) {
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
  Face* face = vok_module_same(iid, &kUse)       ? &o->use
               : vok_module_same(iid, &kPersist) ? &o->persist
                                                 : nullptr;
  if (!face) return VOK_E_NOIFACE;
  o->header.ops->add_ref(object);
  *out = reinterpret_cast<VokInterface*>(face);
  return VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassForm(const VokIID* cls, uint32_t* size,
                                                                 VokClassCreateFn* make,
                                                                 VokClassDestroyFn* end) {
  if (!vok_module_same(cls, &kClass)) return VOK_E_NOCLASS;
  return vok_module_class_form(sizeof(Object), create, destroy, size, make, end);
}

__attribute__((visibility("default"))) VokResult DllCanUnloadNow() {
  return g_alive ? VOK_E_BUSY : VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassInfo(VokInterface* allocator,
                                                                 VokClassInfoEntry** out) {
  return vok_module_class_info(
      allocator,
      {{&kClass, &VOK_FACTORY_IID, 1}, {&kClass, &kUse, 0x1000001}, {&kClass, &kPersist, 0x1000001}}, out);
}

}  // extern "C"
