// A component of the host's tests that reaches the running piece through
// the engine services: it sets Score and evaluates "Score + 1", draws a 32
// by 32 sprite with white as its key colour onto the stage in the copy,
// transparent and matte modes, and saves and loads 3,000 bytes of its own
// data through its persist interface. It also speaks the scripting
// protocol, so that a piece's calculations make its objects and call the
// same operations by name, and it opens pages in the browser through the
// services object's IVokBrowser and reads a URL through a URL stream it
// makes through the host.
#include <cstring>
#include <vector>

#include "host/browser.h"
#include "host/vokabi.h"
#include "host/vokgc.h"
#include "host/vokmodule.h"
#include "host/vokmstrm.h"
#include "host/vokpersist.h"
#include "host/vokpiece.h"
#include "host/vokscript.h"
#include "host/vokurl.h"

namespace {

// The class and its interface: 3 Score(value, out Score + 1), 4 Draw(top),
// 5 Loaded(out bytes that matched what was saved).
const VokIID kClass = {0x5A3B0000, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xC0, 0x08}};
const VokIID kUse = {0x5A3B1E00, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x08}};
// The host's interfaces this component asks for (their ids as the host
// gives them).
const VokIID kEngineAccess = {0x73D73CFA, 0x54E9, 0x11CF, {0x96, 0x7F, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49}};
const VokIID kPersist = {0x18DBCCF2, 0x3671, 0x11D0, {0x82, 0xA3, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF}};
const VokIID kRegister = {0xAC3E7803, 0x0002, 0x8FE5, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID kBrowser = {0xF7A9F060, 0x6A86, 0x11D1, {0x81, 0xF7, 0x00, 0xAA, 0x00, 0xB9, 0x01, 0xD6}};
constexpr uint32_t kDataSize = 3000;

// The methods a piece calls, by number in table order.
const char kTable[] =
    "morx EngineUse -- reaches the running piece\r\n"
    "new object me\r\n"
    "score object me, integer value -- sets Score and answers Score + 1\r\n"
    "draw object me, integer top -- the sprite on the stage in modes 0, 1 and 8\r\n"
    "loaded object me -- how many saved bytes came back\r\n"
    "browse object me, string url -- opens the page in the browser\r\n"
    "fetch object me, string url -- reads the URL through a stream and answers its size\r\n";
enum { kNew, kScore, kDraw, kLoaded, kBrowse, kFetch };
// The host's URL stream class and the two of its interfaces used here.
const VokIID kUrlStream = {0xA0E2BEE6, 0x2B8D, 0x11D1, {0x98, 0x28, 0x00, 0x05, 0x02, 0xD0, 0x96, 0x0E}};
const VokIID kUrlTransfer = {0x38D27576, 0x2DDB, 0x11D1, {0xAA, 0xE9, 0x00, 0x05, 0x02, 0xD0, 0x96, 0x0E}};
const VokIID kHostStream = {0xAC734D52, 0x005D, 0x042A, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
// The host callback's first operation after the shared three.
struct CallbackOps {
  VokUnknownOps unk;
  VokResult (*create_instance)(VokInterface* self, const VokIID* class_id, const VokIID* iid,
                               VokInterface** out);
};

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
  Face reg;
  Face script;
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

VokResult do_register(VokInterface*, VokInterface* registry, RegDictionary* morx) {
  const auto& r = ops<VokRegistryOps>(registry);
  RegDictionary* reg = nullptr;
  if (VokResult e = r.add_registration(registry, morx, &kClass, &IID_IVokScripting, &reg)) return e;
  auto* d = reinterpret_cast<VokInterface*>(reg);
  const auto& dict = ops<VokDictionaryOps>(d);
  return dict.put_value(d, REG_TEXT, kTable, uint32_t(sizeof kTable), dict.intern_key(d, "msgTable"));
}

// The URL argument's text, read through the host's value operations.
bool text_of(VokInterface* self, const VokValue& v, char* buffer, uint32_t size) {
  if (v.kind != VOK_KIND_STRING) return false;
  auto* cb = reinterpret_cast<VokInterface*>(owner(self)->header.callback);
  VokInterface* values = nullptr;
  if (ops<VokUnknownOps>(cb).query(cb, &IID_IVokDvValue, &values) != VOK_OK) return false;
  const VokResult r = ops<VokDvValueOps>(values).value.string_from_value(values, &v, buffer, size);
  release(values);
  return r == VOK_OK;
}

// The browser's answer to OpenUrl, or the failure to reach it.
int32_t browse(VokInterface* self, const VokValue& url) {
  char text[1024];
  if (!text_of(self, url, text, sizeof text)) return -1;
  auto* cb = reinterpret_cast<VokInterface*>(owner(self)->header.callback);
  VokInterface* browser = nullptr;
  if (ops<VokUnknownOps>(cb).query(cb, &kBrowser, &browser) != VOK_OK) return -2;
  const VokResult r = ops<VokBrowserOps>(browser).open_url(browser, text);
  release(browser);
  return int32_t(r);
}

// Reads a URL whole through a URL stream made by the host, as a component
// reading its media from the web does: the number of bytes, or -1 when the
// stream could not be had, opened or read to its end.
int32_t fetch(VokInterface* self, const VokValue& url) {
  char text[1024];
  if (!text_of(self, url, text, sizeof text)) return -1;
  auto* cb = reinterpret_cast<VokInterface*>(owner(self)->header.callback);
  VokInterface* transfer = nullptr;
  if (ops<CallbackOps>(cb).create_instance(cb, &kUrlStream, &kUrlTransfer, &transfer) != VOK_OK) return -1;
  VokInterface* stream = nullptr;
  int32_t total = -1;
  if (ops<VokUrlTransferOps>(transfer).set_url(transfer, text) == VOK_OK &&
      ops<VokUnknownOps>(transfer).query(transfer, &kHostStream, &stream) == VOK_OK &&
      ops<VokByteStreamOps>(stream).open(stream, 0, 2) == VOK_OK) {
    total = 0;
    std::vector<uint8_t> buffer(4096);
    for (;;) {
      uint32_t got = 0;
      const VokResult r =
          ops<VokByteStreamOps>(stream).read(stream, buffer.data(), uint32_t(buffer.size()), &got);
      total += int32_t(got);
      if (r < 0 && r != VOK_S_END) total = -1;  // a failed transfer is no data
      if (r != VOK_OK || got == 0) break;
    }
    ops<VokByteStreamOps>(stream).close(stream);
  }
  release(stream);
  release(transfer);
  return total;
}

VokResult call(VokInterface* self, VokScriptCall* c) {
  const auto integer = [&](uint32_t i) {
    return i < c->count && c->args[i].kind == VOK_KIND_INTEGER ? int32_t(c->args[i].data) : 0;
  };
  int32_t answer = 0;
  switch (c->method) {
    case kScore:
      if (score(self, integer(1), &answer) != VOK_OK) answer = -1;
      break;
    case kDraw:
      answer = int32_t(draw(self, integer(1)));
      break;
    case kLoaded:
      answer = int32_t(owner(self)->matched);
      break;
    case kBrowse:
      answer = c->count >= 2 ? browse(self, c->args[1]) : -1;
      break;
    case kFetch:
      answer = c->count >= 2 ? fetch(self, c->args[1]) : -1;
      break;
    default:
      break;
  }
  c->result = VokValue{VOK_KIND_INTEGER, uint32_t(answer)};
  return VOK_OK;
}

const VokOp kUseOps[] = {reinterpret_cast<VokOp>(f_query),   reinterpret_cast<VokOp>(f_add_ref),
                         reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(score),
                         reinterpret_cast<VokOp>(draw),      reinterpret_cast<VokOp>(loaded)};
const VokOp kPersistOps[] = {reinterpret_cast<VokOp>(f_query),   reinterpret_cast<VokOp>(f_add_ref),
                             reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(p_size),
                             reinterpret_cast<VokOp>(p_save),    reinterpret_cast<VokOp>(p_load)};

const VokOp kRegisterOps[] = {reinterpret_cast<VokOp>(f_query), reinterpret_cast<VokOp>(f_add_ref),
                              reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(do_register)};
const VokOp kScriptOps[] = {reinterpret_cast<VokOp>(f_query), reinterpret_cast<VokOp>(f_add_ref),
                            reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(call)};

VokResult create(VokInterface* object) {
  Object* o = reinterpret_cast<Object*>(object);
  o->use = Face{kUseOps, o};
  o->persist = Face{kPersistOps, o};
  o->reg = Face{kRegisterOps, o};
  o->script = Face{kScriptOps, o};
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
  Face* face = vok_module_same(iid, &kUse)                ? &o->use
               : vok_module_same(iid, &kPersist)          ? &o->persist
               : vok_module_same(iid, &kRegister)         ? &o->reg
               : vok_module_same(iid, &IID_IVokScripting) ? &o->script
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
  return vok_module_class_info(allocator,
                               {{&kClass, &VOK_FACTORY_IID, 1},
                                {&kClass, &kUse, 0x1000001},
                                {&kClass, &kPersist, 0x1000001},
                                {&kClass, &kRegister, 0x1000001},
                                {&kClass, &IID_IVokScripting, 0x1000001}},
                               out);
}

}  // extern "C"
