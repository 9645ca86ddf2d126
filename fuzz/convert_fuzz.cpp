// The user-function records of files of earlier versions from arbitrary
// bytes: the first byte picks the record's kind, the rest is the record, so
// that the checks that decide which records are dropped stay within the
// bytes there whatever lengths, names and counts the entries claim.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fileops/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 70000) return 0;
  const int type = conv_function_record_type(data[0] % CONV_FUNCTION_RECORDS);
  std::vector<uint8_t> bytes(data + 1, data + size);  // exact size, so over-reads show
  conv_check_function_record(type, bytes.data(), static_cast<uint32_t>(bytes.size()));
  return 0;
}
