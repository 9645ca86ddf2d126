// Services of the component host that other subsystems call before the host
// is built: component interfaces as tables of operations, the component
// registry (its enumeration, values and object creation). Each does the
// least its callers need; see docs/placeholders.md. The registry holds only what tests and the
// program's own start-up put into it.
#pragma once

#include <cstdint>

#include "host/vokabi.h"
#include "win/gdi.h"
#include "win/kernel.h"

constexpr VokResult VOK_E_NOINTERFACE = static_cast<VokResult>(0x80004002u);
constexpr VokResult VOK_E_FAIL = static_cast<VokResult>(0x80004005u);
constexpr VokResult VOK_E_OUTOFMEMORY = static_cast<VokResult>(0x80040002u);
constexpr VokResult VOK_E_NOTFOUND = static_cast<VokResult>(0x80040006u);

bool vok_same_iid(const VokIID* a, const VokIID* b);

// An interface is a pointer to its table of operations. Every table starts
// with: 0 asks for another interface, 1 adds a reference, 2 releases one.

template <typename F>
F vok_op(VokInterface* i, int slot) {
  return reinterpret_cast<F>(i->ops[slot]);
}
VokResult vok_query(VokInterface* i, const VokIID* iid, VokInterface** out);
uint32_t vok_add_ref(VokInterface* i);
uint32_t vok_release(VokInterface* i);

extern const VokIID IID_IVokUnknown;
extern const VokIID IID_IVokAsset;

// ---- The registry ----
// Value kinds of registrations.
constexpr int VOK_VALUE_INTEGER = 1;
constexpr int VOK_VALUE_FLAGS = 2;
constexpr int VOK_VALUE_STRING = 3;
constexpr int VOK_VALUE_BYTES = 4;  // a block of bytes as stored

// Calls the callback for every registration of the sets asked for (bit 0
// the component folder's, set 1; bit 1 set 2) with its number, interface id,
// registration object (borrowed for the call) and the user value; a
// callback answering 0 ends the walk. The registrations that tests add come
// first. 0 or an error. (These five are the component host's, host/vokstart.)
using VokEnumFn = int (*)(int32_t number, const VokIID* iid, VokInterface* registration, void* user);
VokResult vok_enum_registry(VokEnumFn callback, void* user, int sets);
// A registration's value of the kind into the buffer (strings cut to size-1
// and ended; integers and flags as int32): 0, or VOK_E_NOTFOUND when it has
// no such value.
VokResult vok_registry_read_value(VokInterface* registration, const char* key, int kind, void* buffer,
                                  uint32_t size);
// The size of a registration's byte-block value; 0 when it has none.
uint32_t vok_registry_value_size(VokInterface* registration, const char* key);
// Creates the registration's component object asking for an interface.
VokResult vok_registry_create(VokInterface* registration, const VokIID* iid, VokInterface** out);
// The reference to the library that provides the registration.
int32_t vok_registry_library(VokInterface* registration);
VokResult vok_library_file_name(int32_t number, char* buffer, int size);
// Creates an object of a class through the component host (null: none
// running, VOK_E_NOTAVAILABLE).
VokResult plugin_create_instance(void* host, const VokIID* clsid, const VokIID* iid, VokInterface** out);

// ---- Test seams ----
struct VokRegValue {
  const char* key;
  int kind;
  int32_t number;     // integers and flags
  const char* text;   // strings, and the bytes of a byte block
  uint32_t size = 0;  // byte blocks
};
using VokCreateFn = VokResult (*)(void* user, const VokIID* iid, VokInterface** out);
struct VokRegistrationSpec {
  int32_t number;
  int set;  // 1 or 2
  VokIID iid;
  int32_t library;
  const char* library_file;
  const VokRegValue* values;
  int value_count;
  VokCreateFn create;
  void* user;
};
// Adds a registration (copied) to the registrations that the enumeration
// gives before the component host's; clear empties them.
void vok_registry_add(const VokRegistrationSpec& spec);
void vok_registry_clear();
// The added registrations: enumerated (false when the callback ended the
// walk), recognised, and their values, objects, libraries and files.
bool vok_test_registrations_enum(VokEnumFn callback, void* user, int sets);
bool vok_is_test_registration(VokInterface* registration);
VokResult vok_test_registration_value(VokInterface* registration, const char* key, int kind, void* buffer,
                                      uint32_t size);
uint32_t vok_test_registration_value_size(VokInterface* registration, const char* key);
VokResult vok_test_registration_create(VokInterface* registration, const VokIID* iid, VokInterface** out);
int32_t vok_test_registration_library(VokInterface* registration);
bool vok_test_registration_file(int32_t number, char* buffer, int size, VokResult* result);
