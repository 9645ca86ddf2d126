// Placeholders of the component host: the registry's test registrations
// (see docs/placeholders.md).
#include "host/pending_vok.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/xtoolreg.h"

// Calls component objects through their operation tables and keeps an ordered list of test
// registrations, each a reference-counted object. vok_registry_add copies a specification into a
// Registration, and vok_registry_clear gives up the list's references. The value, create and
// library functions cast the interface pointer straight back to a Registration, so it must be one
// that vok_is_test_registration accepts.
const VokIID IID_IVokUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const VokIID IID_IVokAsset = {0x51A70001, 0x5E11, 0x4A0F, {0x9B, 0x10, 0x00, 0x05, 0x51, 0x7A, 0x00, 0x01}};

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
  // This first reference is the list's own, released by vok_registry_clear.
  uint32_t refs = 1;
  VokRegistrationSpec spec{};
  std::string library_file;
  std::vector<Value> values;
};

// The list is built at the first call, so it is ready even for code that runs during static
// initialisation.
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
  // The count is copied out first, because r may be gone by the time it is returned.
  const uint32_t left = --r->refs;
  if (left == 0) delete r;
  return left;
}
// The order is the slot order that vok_query, vok_add_ref and vok_release use: 0, 1, 2.
const VokOp kRegistrationOps[] = {reinterpret_cast<VokOp>(reg_query), reinterpret_cast<VokOp>(reg_add_ref),
                                  reinterpret_cast<VokOp>(reg_release)};

}  // namespace

bool vok_test_registrations_enum(VokEnumFn callback, void* user, int sets) {
  // A copy of the list, held, so that a callback may change the registry.
  std::vector<Registration*> list;
  for (Registration* r : registry())
    if (sets & r->spec.set) {
      // This reference keeps the object alive if the callback clears the registry during the walk.
      ++r->refs;
      list.push_back(r);
    }
  bool go = true;
  for (Registration* r : list) {
    // After a callback answers 0 the loop goes on without further calls, because the remaining
    // registrations still have to be released.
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
    // Key and kind must both match, so one key can carry values of different kinds.
    if (v.key != key || v.kind != kind) continue;
    if (kind == VOK_VALUE_BYTES) {
      // Bytes are cut to the buffer without a terminator or an error: 10 stored bytes into a
      // buffer of 4 give the first 4. vok_test_registration_value_size tells the full length.
      std::memcpy(buffer, v.text.data(), std::min<size_t>(v.text.size(), size));
    } else if (kind == VOK_VALUE_STRING) {
      if (size == 0) return VOK_E_FAIL;
      // One byte is left for the NUL: "hello" into a buffer of 4 becomes "hel".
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
  // The return value says whether the number is known here; success or failure of the copy goes
  // through result. The first registration with the number decides.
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
  // The cast selects the overload that takes a VokHost*, not this function again.
  return host ? plugin_create_instance(static_cast<VokHost*>(host), clsid, iid, out) : VOK_E_NOTAVAILABLE;
}

void vok_registry_add(const VokRegistrationSpec& spec) {
  auto* r = new Registration;
  r->face.ops = kRegistrationOps;
  r->spec = spec;
  // The caller's strings are copied, since the specification may point to temporary storage.
  r->library_file = spec.library_file ? spec.library_file : "";
  for (int i = 0; i < spec.value_count; ++i) {
    const VokRegValue& v = spec.values[i];
    std::string text;
    // A byte block is copied by its size, so zero bytes inside it survive; a string ends at its
    // first NUL.
    if (v.text) text = v.kind == VOK_VALUE_BYTES ? std::string(v.text, v.size) : std::string(v.text);
    r->values.push_back(Value{v.key, v.kind, v.number, text});
  }
  // The copied specification still points to the caller's arrays, so these pointers are cleared.
  // create and user stay as given and must remain usable for the registration's lifetime.
  r->spec.values = nullptr;
  r->spec.value_count = 0;
  r->spec.library_file = nullptr;
  registry().push_back(r);
}

void vok_registry_clear() {
  // A registration that someone else still holds outlives the clear until its last release.
  for (Registration* r : registry()) reg_release(&r->face);
  registry().clear();
}
