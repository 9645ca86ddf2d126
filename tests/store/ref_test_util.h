// Compiled code for the reference walk, as the store's tests stand it in:
// triples {function flag, number, icon}. The store's side of the walk is what
// they test; the expression language installs the real reader.
#pragma once

#include <cstdint>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ref.h"

namespace ref_test {

inline int fake_code_refs(win::HGLOBAL code, RefCodeVisit visit, void* user, bool* changed) {
  *changed = false;
  auto* p = static_cast<uint8_t*>(mem_deref(code));
  for (uint32_t at = 0; at + 6 <= mem_get_size(code); at += 6) {
    RefCodeItem item{le_get16s(p + at), le_get16s(p + at + 2), le_get16s(p + at + 4)};
    const RefCodeItem before = item;
    if (!visit(&item, user)) return 1;
    if (item.number != before.number || item.icon != before.icon) {
      le_put16(p + at + 2, static_cast<uint16_t>(item.number));
      le_put16(p + at + 4, static_cast<uint16_t>(item.icon));
      *changed = true;
    }
  }
  return 0;
}

}  // namespace ref_test
