// Registry cache files of arbitrary bytes: the reader either takes the
// file whole or leaves an empty registry; what it takes is walked and
// written out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/xtoolreg.h"

namespace {

VokResult count_file(RegDictionary*, const char*, uint32_t, uint32_t, uint32_t, void* user) {
  ++*static_cast<int*>(user);
  return VOK_OK;
}

VokResult touch_registration(RegDictionary* reg, const VokIID*, const VokIID*, void*) {
  char text[300];
  reg_dict_get(reg, REG_TEXT, text, sizeof text, "displayNameString");
  return VOK_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VokHost* host = vok_host_new(nullptr);
  if (!host) return 0;
  VokRegistry* r = host->registry;
  VokResult e = plugin_cache_read_bytes(r, data, size, host->keys);
  int files = 0;
  r->ops->enumerate_files(vok_iface(r), count_file, &files);
  if (e != VOK_OK && files != 0) std::abort();  // a refused file leaves nothing behind
  r->ops->enumerate_registrations(vok_iface(r), touch_registration, nullptr);
  vok_host_free(host);
  return 0;
}
