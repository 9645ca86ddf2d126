// The pattern table resource (see respat.h).
#include "fileops/respat.h"

#include <cstring>

#include "frame/str.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace {

const uint8_t* table(uint32_t* size) {
  *size = 0;
  win::HINSTANCE inst = str_instance();
  win::HRSRC found = win::FindResourceA(inst, win::MAKEINTRESOURCE(RES_PATTERN_TABLE), win::RT_RCDATA);
  if (!found) return nullptr;
  win::HGLOBAL loaded = win::LoadResource(inst, found);
  const void* bytes = loaded ? win::LockResource(loaded) : nullptr;
  if (bytes) *size = win::SizeofResource(inst, found);
  return static_cast<const uint8_t*>(bytes);
}

}  // namespace

bool res_pattern(int index, uint8_t out[8]) {
  uint32_t size = 0;
  const uint8_t* p = table(&size);
  if (!p || index < 0 || static_cast<uint64_t>(index + 1) * 8 > size) return false;
  std::memcpy(out, p + 8 * index, 8);
  return true;
}

int res_pattern_count() {
  uint32_t size = 0;
  table(&size);
  return static_cast<int>(size / 8);
}
