// Compiled code for the reference walk, as the store's tests stand it in:
// triples {function flag, number, icon}. The store's side of the walk is what
// they test; the expression language installs the real reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/node.h"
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

// Stores such code under a tag of the icon and marks the icon as holding
// references, as the editors do when they store one.
inline void put_code(IconId icon, int16_t tag, const std::vector<RefCodeItem>& items) {
  std::vector<uint8_t> b(6 * items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    le_put16(&b[6 * i], static_cast<uint16_t>(items[i].function));
    le_put16(&b[6 * i + 2], static_cast<uint16_t>(items[i].number));
    le_put16(&b[6 * i + 4], static_cast<uint16_t>(items[i].icon));
  }
  ASSERT_EQ(nd_put_block(icon, tag, b.data(), static_cast<uint16_t>(b.size())), 0);
  nd_set_attr(icon, 2, 1);
}

}  // namespace ref_test
