// Stored component locations from arbitrary bytes: a block that reads
// gives a tag in range or a text ending inside its item, and the text form
// written again reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/xfsp.h"

namespace {
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "location_block_fuzz: %s\n", what);
  __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of its own, so that a read past the block is caught.
  const std::vector<uint8_t> block(data, data + size);
  uint32_t kind = 0;
  int16_t tag = 0;
  std::string text;
  if (xfsp_parse_location_block(block.data(), uint32_t(block.size()), &kind, &tag, &text) != 0) return 0;
  if (kind == XFSP_BLOCK_TAG) {
    if (tag < 1 || tag > INT16_MAX - 2000) fail("a tag whose references would wrap");
    return 0;
  }
  if (kind != XFSP_BLOCK_TEXT) fail("an unknown form was taken");
  if (text.size() + 9 > block.size()) fail("the text ran past its block");
  const std::vector<uint8_t> again = xfsp_text_block(text);
  if (again.size() % 2) fail("a written block has an odd size");
  std::string back;
  if (xfsp_parse_location_block(again.data(), uint32_t(again.size()), &kind, &tag, &back) != 0 ||
      back != text)
    fail("a written block does not read back");
  return 0;
}
