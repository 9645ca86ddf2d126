// A component library made in the test: a class information table, an
// optional class form, and a Register operation whose answer the test sets.
#pragma once

#include <functional>
#include <vector>

#include "host/xtoolreg.h"

namespace test {

inline VokIID iid(uint32_t d1, uint8_t last = 0) {
  return VokIID{d1, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, last}};
}

// The data of an object made from the fake class: the header, then a
// register interface that forwards its references to the object.
struct FakeObject;
struct RegisterFace {
  const VokRegisterOps* ops;
  FakeObject* owner;
};
struct FakeObject {
  VokInstance header;
  RegisterFace reg;
  int* destroyed;
};

struct FakeLibrary {
  const VokLibraryOps* ops;
  uint32_t refs = 1;
  RegDictionary* morx = nullptr;
  uint32_t flags = 0;
  std::vector<VokClassInfoEntry> rows;  // ended by a null row when used
  bool has_form = true;
  VokResult create_result = VOK_OK;
  int created = 0, destroyed = 0, stored = 0, locks = 0;
  VokResult register_result = VOK_OK;
  std::function<void(VokInterface* registry, RegDictionary* morx)> on_register;
  // The class object asked for when there is no class form.
  std::function<VokResult(VokInterface** out)> factory;

  FakeLibrary();
  VokLibrary* lib() { return reinterpret_cast<VokLibrary*>(this); }
  // Offers a class with the class-factory row and a register row.
  void offer(const VokIID& cls, uint32_t version = 1);
  void seal() { rows.push_back(VokClassInfoEntry{}); }
};

// A host whose library factory makes fake libraries, kept in made.
struct FakeHost {
  VokHost* host;
  static std::vector<FakeLibrary*>* made;
  std::vector<FakeLibrary*> libs;
  std::function<void(FakeLibrary*)> setup;
  static FakeHost* current;
  FakeHost();
  ~FakeHost();
  VokRegistry* reg() { return host->registry; }
  VokInterface* regi() { return vok_iface(host->registry); }
  const VokRegistryOps* ops() { return host->registry->ops; }
};

}  // namespace test
