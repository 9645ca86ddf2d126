// A user-code library that holds an entry another library's header
// redirects to.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t far_entry(int32_t x) {
  return x * 100;
}
