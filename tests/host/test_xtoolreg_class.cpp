// The class table, objects made from class forms and class factories, and
// the host callback.
#include <gtest/gtest.h>

#include "host_test_util.h"

using test::FakeHost;
using test::FakeLibrary;

namespace {

const VokIID kC = test::iid(0x10);
const VokIID kI1 = test::iid(0x21), kI2 = test::iid(0x22), kI3 = test::iid(0x23);

VokClassInfoEntry row(const VokIID& cls, uint32_t version, const VokIID& iid, uint32_t flags = 0) {
  return VokClassInfoEntry{cls, version, iid, flags};
}

TEST(ClassTable, VersionsFlagsAndTheAnyClassRows) {
  VokLibrary* A = reinterpret_cast<VokLibrary*>(uintptr_t(0xA0));
  VokLibrary* B = reinterpret_cast<VokLibrary*>(uintptr_t(0xB0));
  VokClassTable* t = vok_class_table_new();
  auto lib_of = [&](const VokIID& cls, const VokIID& iid) -> VokLibrary* {
    VokLibrary* l = nullptr;
    return vok_class_table_find(t, &cls, &iid, &l, nullptr) ? l : nullptr;
  };
  const VokClassInfoEntry v1_factory = row(kC, 1, IID_IClassFactory), v1_i1 = row(kC, 1, kI1),
                          v2_factory = row(kC, 2, IID_IClassFactory), v1_late = row(kC, 1, kI2),
                          v2_a = row(kC, 2, kI2, 4), v2_b = row(kC, 2, kI2, 4), v2_low = row(kC, 2, kI2, 1),
                          any = row(CLSID_VokAnyClass, 0, kI3), v2_factory_b = row(kC, 2, IID_IClassFactory);
  vok_class_table_insert(t, &v1_factory, A);
  vok_class_table_insert(t, &v1_i1, A);
  EXPECT_EQ(lib_of(kC, kI1), A);
  // A newer version replaces every row of the older one.
  vok_class_table_insert(t, &v2_factory, B);
  EXPECT_EQ(lib_of(kC, kI1), nullptr);
  EXPECT_EQ(lib_of(kC, IID_IClassFactory), B);
  // An older one is dropped.
  vok_class_table_insert(t, &v1_late, A);
  EXPECT_EQ(lib_of(kC, kI2), nullptr);
  // Of equal versions and flags the last wins (and counts as a duplicate);
  // lower flags do not replace.
  EXPECT_FALSE(t->duplicate);
  vok_class_table_insert(t, &v2_a, A);
  vok_class_table_insert(t, &v2_b, B);
  EXPECT_EQ(lib_of(kC, kI2), B);
  EXPECT_TRUE(t->duplicate);
  t->duplicate = false;
  vok_class_table_insert(t, &v2_low, A);
  EXPECT_EQ(lib_of(kC, kI2), B);
  EXPECT_FALSE(t->duplicate);
  // Two class-factory rows of one version with equal flags are a duplicate.
  vok_class_table_insert(t, &v2_factory_b, A);
  EXPECT_TRUE(t->duplicate);
  EXPECT_EQ(lib_of(kC, IID_IClassFactory), A);
  // The any-class row serves every class.
  vok_class_table_insert(t, &any, A);
  const VokIID other = test::iid(0x999);
  const VokIID* found = nullptr;
  VokLibrary* l = nullptr;
  ASSERT_TRUE(vok_class_table_find(t, &other, &kI3, &l, &found));
  EXPECT_EQ(l, A);
  EXPECT_TRUE(vok_same_iid(found, &CLSID_VokAnyClass));
  vok_class_table_free(t);
}

struct Objects : ::testing::Test {
  FakeHost h;
  FakeLibrary lib, any_lib;
  void SetUp() override {
    lib.rows.push_back(row(kC, 1, IID_IClassFactory));
    lib.seal();
    // Another library offers the register interface to every class.
    any_lib.rows.push_back(row(CLSID_VokAnyClass, 0, IID_IVokRegister));
    any_lib.seal();
    h.host->libraries = {lib.lib(), any_lib.lib()};
    lib.refs = any_lib.refs = 2;
  }
  void TearDown() override {
    vok_class_table_free(h.host->classes);
    h.host->classes = nullptr;
    h.host->libraries.clear();
    EXPECT_EQ(lib.refs, 2u);
    lib.refs = any_lib.refs = 0;
  }
};

TEST_F(Objects, MadeFromAClassFormAndServedInterfacesThroughTheTable) {
  VokInterface* out = reinterpret_cast<VokInterface*>(1);
  EXPECT_EQ(plugin_create_instance(h.host, &kC, &IID_IVokRegister, &out), VOK_E_NOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  vok_class_table_build(h.host);
  const VokIID unknown = test::iid(0x4444);
  EXPECT_EQ(plugin_create_instance(h.host, &unknown, &IID_IVokRegister, &out), VOK_E_NOCLASS);
  // A class known only through the any-class id is not made.
  FakeLibrary other;
  other.rows.push_back(row(CLSID_VokAnyClass, 0, IID_IClassFactory));
  other.seal();
  h.host->libraries.push_back(other.lib());
  vok_class_table_build(h.host);
  EXPECT_EQ(plugin_create_instance(h.host, &unknown, &IID_IVokRegister, &out), VOK_E_NOCLASS);

  ASSERT_EQ(plugin_create_instance(h.host, &kC, &IID_IVokRegister, &out), VOK_OK);
  auto* face = reinterpret_cast<test::RegisterFace*>(out);
  VokInstance* obj = &face->owner->header;
  EXPECT_EQ(obj->refs, 1u);
  EXPECT_EQ(lib.refs, 3u);
  EXPECT_EQ(lib.locks, 0);
  EXPECT_EQ(obj->callback, h.host->callback);
  VokInterface* unk = nullptr;
  ASSERT_EQ(vok_unk_query(out, &IID_IVokUnknown, &unk), VOK_OK);
  EXPECT_EQ(unk, vok_iface(obj));
  EXPECT_EQ(vok_unk_query(out, &kI1, &unk), VOK_E_NOIFACE);
  EXPECT_EQ(vok_unk_release(vok_iface(obj)), 1u);
  EXPECT_EQ(vok_unk_release(out), 0u);
  EXPECT_EQ(lib.destroyed, 1);
  EXPECT_EQ(lib.refs, 2u);
  // Released: the header's table now fails (its memory is not reused yet).
  EXPECT_EQ(obj->ops, &vok_dead_unknown_ops);
  EXPECT_EQ(obj->ops->query(vok_iface(obj), &IID_IVokUnknown, &unk), VOK_E_RELEASED);
  EXPECT_EQ(unk, nullptr);
  h.host->libraries.pop_back();
}

TEST_F(Objects, AFailingCreateDestroysTheObject) {
  vok_class_table_build(h.host);
  lib.create_result = VOK_E_NOTSUPPORTED;
  VokInterface* out = nullptr;
  EXPECT_EQ(plugin_create_instance(h.host, &kC, &IID_IVokRegister, &out), VOK_E_NOTSUPPORTED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(lib.destroyed, 1);
  EXPECT_EQ(lib.refs, 2u);
  // An interface that no library offers fails the same way.
  lib.create_result = VOK_OK;
  EXPECT_EQ(plugin_create_instance(h.host, &kC, &kI2, &out), VOK_E_NOIFACE);
  EXPECT_EQ(lib.destroyed, 2);
}

// A class factory made in the test; the host-aware one takes the callback.
struct Factory {
  const VokHostClassFactoryOps* ops;
  bool host_aware;
  int refs = 1, plain_calls = 0, host_calls = 0;
  VokInterface* callback = nullptr;
};
Factory* fac(VokInterface* i) {
  return reinterpret_cast<Factory*>(i);
}
VokResult fq(VokInterface* self, const VokIID* id, VokInterface** out) {
  *out = nullptr;
  if (vok_same_iid(id, &IID_IVokClassFactory) && !fac(self)->host_aware) return VOK_E_NOIFACE;
  fac(self)->refs++;
  *out = self;
  return VOK_OK;
}
uint32_t far_(VokInterface* self) {
  return uint32_t(++fac(self)->refs);
}
uint32_t frl(VokInterface* self) {
  return uint32_t(--fac(self)->refs);
}
VokResult fcreate(VokInterface* self, VokInterface*, const VokIID*, VokInterface** out) {
  fac(self)->plain_calls++;
  *out = self;
  return VOK_OK;
}
VokResult flock_server(VokInterface*, int32_t) {
  return VOK_OK;
}
VokResult fcreate_cb(VokInterface* self, VokInterface*, const VokIID*, VokInterface** out, VokInterface* cb) {
  fac(self)->host_calls++;
  fac(self)->callback = cb;
  *out = self;
  return VOK_OK;
}
const VokHostClassFactoryOps kFactoryOps = {{{fq, far_, frl}, fcreate, flock_server}, fcreate_cb};

TEST_F(Objects, WithoutAClassFormTheClassFactoryMakesTheObject) {
  lib.has_form = false;
  vok_class_table_build(h.host);
  for (bool host_aware : {false, true}) {
    SCOPED_TRACE(host_aware);
    Factory f{&kFactoryOps, host_aware};
    lib.factory = [&f](VokInterface** out) {
      *out = reinterpret_cast<VokInterface*>(&f);
      return VOK_OK;
    };
    VokInterface* out = nullptr;
    ASSERT_EQ(plugin_create_instance(h.host, &kC, &kI1, &out), VOK_OK);
    EXPECT_EQ(out, reinterpret_cast<VokInterface*>(&f));
    EXPECT_EQ(f.plain_calls, host_aware ? 0 : 1);
    EXPECT_EQ(f.host_calls, host_aware ? 1 : 0);
    if (host_aware) {
      EXPECT_EQ(f.callback, vok_iface(h.host->callback));
    }
    EXPECT_EQ(f.refs, 0);  // every reference it gave was given back
  }
}

TEST(Callback, InterfacesRegistryAndStatus) {
  FakeHost h;
  VokCallback* cb = h.host->callback;
  VokInterface* ci = vok_iface(cb);
  VokInterface* out = nullptr;
  ASSERT_EQ(cb->ops->unk.query(ci, &IID_IVokCallbackBase, &out), VOK_OK);
  EXPECT_EQ(out, vok_iface(h.host->alloc));
  EXPECT_EQ(h.host->alloc->refs, 2u);
  vok_allocator_release(h.host->alloc);
  out = ci;
  EXPECT_EQ(cb->ops->unk.query(ci, &IID_IVokDictionary, &out), VOK_E_NOIFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(cb->ops->unk.query(ci, &IID_IVokCallback, &out), VOK_OK);
  EXPECT_EQ(out, ci);
  EXPECT_EQ(cb->ops->unk.release(ci), 1u);
  VokInterface* r = cb->ops->get_registry(ci);
  EXPECT_EQ(r, vok_iface(h.host->registry));
  EXPECT_EQ(h.host->registry->refs, 2u);
  vok_unk_release(r);
  out = ci;
  EXPECT_EQ(cb->ops->pass_status(ci, 0, 0, &out), 0);
  EXPECT_EQ(out, ci);
  EXPECT_EQ(cb->ops->pass_status(ci, 0, VOK_E_BADARG, &out), VOK_E_BADARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(cb->ops->create_instance(ci, &kC, &kI1, &out), VOK_E_NOTAVAILABLE);
}

}  // namespace
