// What every component library's exports share: interface ids compared by
// value, the factory interface each class names first, and the class table
// and class form that the host asks a library for.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "host/vokabi.h"

// The factory interface: the first row of every class in a class table.
inline constexpr VokIID VOK_FACTORY_IID = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline bool vok_module_same(const VokIID* a, const VokIID* b) {
  return a && b && std::memcmp(a, b, sizeof(VokIID)) == 0;
}

// One row of a class table: a class, an interface it answers, the flags.
struct VokModuleRow {
  const VokIID* class_id;
  const VokIID* interface_id;
  uint32_t flags;
};

// The class table in a block of the host's allocator: the rows given, each
// of class version 1, and an empty row that ends it.
inline VokResult vok_module_class_info(VokInterface* allocator, std::initializer_list<VokModuleRow> rows,
                                       VokClassInfoEntry** out) {
  auto* ops = reinterpret_cast<const VokAllocatorOps*>(allocator->ops);
  const auto bytes = static_cast<uint32_t>((rows.size() + 1) * sizeof(VokClassInfoEntry));
  auto* t = static_cast<VokClassInfoEntry*>(ops->alloc(allocator, bytes));
  if (!t) return VOK_E_NOMEMORY;
  VokClassInfoEntry* at = t;
  for (const VokModuleRow& r : rows) *at++ = VokClassInfoEntry{*r.class_id, 1, *r.interface_id, r.flags};
  *at = VokClassInfoEntry{};
  *out = t;
  return VOK_OK;
}

// A class's form: the size of its objects and the routines that make and
// end one.
inline VokResult vok_module_class_form(uint32_t object_size, VokClassCreateFn create,
                                       VokClassDestroyFn destroy, uint32_t* size, VokClassCreateFn* make,
                                       VokClassDestroyFn* end) {
  *size = object_size;
  *make = create;
  *end = destroy;
  return VOK_OK;
}
