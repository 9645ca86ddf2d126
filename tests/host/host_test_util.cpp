// The fake component library and host of the host tests.
#include "host_test_util.h"

#include <gtest/gtest.h>

namespace test {

namespace {

// Plays the library side of the host's interface with plain functions over FakeLibrary, whose
// fields set the answers and record the calls. FakeHost passes factory to the host, and each
// library made there joins both the test's list and the host's. Class rows come from info, and
// form hands out the create and destroy functions for objects. An object's register face, reached
// through get_iface, leads to do_register and the test's own callback. The functions cast
// interface pointers straight to these structures, so the table pointer must stay their first
// member.
FakeLibrary* fl(VokInterface* i) {
  return reinterpret_cast<FakeLibrary*>(i);
}

VokResult q(VokInterface* self, const VokIID* id, VokInterface** out) {
  *out = nullptr;
  if (!vok_same_iid(id, &IID_IVokUnknown)) return VOK_E_NOIFACE;
  fl(self)->refs++;
  *out = self;
  return VOK_OK;
}
uint32_t ar(VokInterface* self) {
  return ++fl(self)->refs;
}
uint32_t rl(VokInterface* self) {
  // Nothing is deleted at zero, so FakeHost's destructor can still read the count.
  return --fl(self)->refs;  // the test owns the memory
}
VokResult set_morx(VokInterface* self, RegDictionary* d) {
  fl(self)->morx = d;
  return VOK_OK;
}
VokResult store(VokInterface* self, RegDictionary*) {
  fl(self)->stored++;
  return VOK_OK;
}
VokResult flags(VokInterface* self, uint32_t f) {
  fl(self)->flags = f;
  return VOK_OK;
}
VokResult info(VokInterface* self, RegDictionary*, const VokClassInfoEntry** rows) {
  FakeLibrary* l = fl(self);
  // A library without rows answers as not loaded. Otherwise the caller gets a pointer into the
  // vector, so rows should be complete, seal() included, before the host asks.
  if (l->rows.empty()) return VOK_E_NOTLOADED;
  *rows = l->rows.data();
  return VOK_OK;
}

// Set by form and read by obj_create, which receives only the new object. It names the library
// last asked for a form.
FakeLibrary* g_creating = nullptr;
VokResult obj_create(VokInterface* o) {
  FakeObject* f = reinterpret_cast<FakeObject*>(o);
  // The register face's functions reach the object through this pointer. The face's table comes
  // later, in get_iface.
  f->reg.owner = f;
  return g_creating ? g_creating->create_result : VOK_OK;
}
void obj_destroy(VokInterface* o) {
  FakeLibrary* l = reinterpret_cast<FakeLibrary*>(reinterpret_cast<FakeObject*>(o)->header.library);
  // Found through the object's header, so the count goes to the object's own library even if
  // another has given out a form since.
  l->destroyed++;
}

VokResult form(VokInterface* self, const VokIID*, uint32_t* size, VokClassCreateFn* create,
               VokClassDestroyFn* destroy) {
  FakeLibrary* l = fl(self);
  if (!l->has_form) return VOK_E_NOTSUPPORTED;
  g_creating = l;
  // Counts the forms handed out, not the runs of obj_create.
  l->created++;
  *size = sizeof(FakeObject);
  *create = obj_create;
  *destroy = obj_destroy;
  return VOK_OK;
}
VokResult lock(VokInterface* self) {
  fl(self)->locks++;
  return VOK_OK;
}
VokResult unlock(VokInterface* self) {
  fl(self)->locks--;
  return VOK_OK;
}
VokResult plain(VokInterface*) {
  return VOK_OK;
}
VokResult busy(VokInterface*) {
  return VOK_E_BUSY;
}
VokClassTable* no_table(VokInterface*) {
  return nullptr;
}
VokResult no_module(VokInterface*, uint32_t*, uint32_t*, uint32_t*) {
  return VOK_E_UNKNOWNFILE;
}
VokResult no_spare(VokInterface*, uintptr_t) {
  return VOK_E_UNKNOWNFILE;
}
RegDictionary* get_morx(VokInterface* self) {
  return fl(self)->morx;
}
VokLibrary* no_next(VokInterface*) {
  return nullptr;
}
VokResult class_object(VokInterface* self, const VokIID*, const VokIID*, VokInterface** out) {
  *out = nullptr;
  // Without a factory from the test the answer is VOK_E_NOCLASS, and the pointer stays null.
  return fl(self)->factory ? fl(self)->factory(out) : VOK_E_NOCLASS;
}

// References and queries on the register face go to the object's header, so the face has no count
// of its own.
VokResult rq(VokInterface* self, const VokIID* id, VokInterface** out) {
  auto* f = reinterpret_cast<RegisterFace*>(self)->owner;
  return vok_instance_ops.query(vok_iface(&f->header), id, out);
}
uint32_t rar(VokInterface* self) {
  return vok_instance_ops.add_ref(vok_iface(&reinterpret_cast<RegisterFace*>(self)->owner->header));
}
uint32_t rrl(VokInterface* self) {
  return vok_instance_ops.release(vok_iface(&reinterpret_cast<RegisterFace*>(self)->owner->header));
}
VokResult do_register(VokInterface* self, VokInterface* registry, RegDictionary* morx) {
  auto* l = reinterpret_cast<FakeLibrary*>(reinterpret_cast<RegisterFace*>(self)->owner->header.library);
  // Runs before the result is returned, so a test can add registrations and still report a
  // failure.
  if (l->on_register) l->on_register(registry, morx);
  return l->register_result;
}
const VokRegisterOps kRegisterOps = {{rq, rar, rrl}, do_register};

VokResult get_iface(VokInterface*, VokInterface* object, const VokIID*, const VokIID* id,
                    VokInterface** out) {
  auto* f = reinterpret_cast<FakeObject*>(object);
  if (!vok_same_iid(id, &IID_IVokRegister)) {
    *out = nullptr;
    return VOK_E_NOIFACE;
  }
  f->reg.ops = &kRegisterOps;
  // Matches the release that the caller makes later through the face.
  f->header.refs++;
  *out = reinterpret_cast<VokInterface*>(&f->reg);
  return VOK_OK;
}

// Filled by position in the order of VokLibraryOps, with plain and the no_ functions where the
// tests need no behaviour.
const VokLibraryOps kLibOps = {{q, ar, rl}, plain,    plain,    plain,   busy,  form,     class_object,
                               get_iface,   lock,     unlock,   info,    store, no_table, no_module,
                               no_spare,    get_morx, set_morx, no_next, flags};

VokResult factory(VokHost* host, const char*, int, VokLibrary** out) {
  auto* l = new FakeLibrary;
  // Runs before the library joins either list, so its rows and answers are ready when the host
  // first uses it. The next line needs a live FakeHost.
  if (FakeHost::current && FakeHost::current->setup) FakeHost::current->setup(l);
  FakeHost::current->libs.push_back(l);
  // Two holders get the pointer, the host's list and the caller, and the count starts at 2 to
  // match. It replaces any count that setup left.
  l->refs = 2;
  host->libraries.insert(host->libraries.begin(), l->lib());
  *out = l->lib();
  return VOK_OK;
}

}  // namespace

FakeLibrary::FakeLibrary() : ops(&kLibOps) {}

void FakeLibrary::offer(const VokIID& cls, uint32_t version) {
  // Each offer adds two rows, so two classes give four, and seal() then adds the null row.
  rows.push_back(VokClassInfoEntry{cls, version, IID_IClassFactory, 0});
  rows.push_back(VokClassInfoEntry{cls, version, IID_IVokRegister, 0});
}

FakeHost* FakeHost::current = nullptr;

FakeHost::FakeHost() {
  // Set before the host is made, so that factory finds it even if it is called during
  // vok_host_new.
  current = this;
  host = vok_host_new(factory);
}

FakeHost::~FakeHost() {
  // The host goes first so that it can give its references back. Only then are the counts compared
  // with zero and the libraries deleted.
  vok_host_free(host);
  for (FakeLibrary* l : libs) {
    EXPECT_EQ(l->refs, 0u) << "a library reference was not given back";
    delete l;
  }
  current = nullptr;
}

}  // namespace test
