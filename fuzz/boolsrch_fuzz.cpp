// Boolean search texts: arbitrary texts compiled into areas of every size
// and the programs run by both evaluators, terms answered from a fixed text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/str.h"
#include "frame/wbs.h"
#include "text/boolsrch.h"

namespace {

const char kPage[] = "the black cat sat on a mat and the dog ran";

bool found(const char* text, int start, int length, void*, int) {
  const std::string term(text + start, static_cast<size_t>(length));
  return !term.empty() && std::strstr(kPage, term.c_str()) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    str_init_text("E");
    started = true;
  }
  if (size < 1) return 0;
  const int capacity = 1 + data[0] % 64 * 8;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<uint16_t> program(static_cast<size_t>(capacity));
  if (bs_compile(text.c_str(), program.data(), capacity) != BS_OK) return 0;
  const bool plain = bs_evaluate(text.c_str(), program.data(), found, found, nullptr);
  HandleArray positions{};
  wbs_create(&positions, 4, nullptr);
  const bool collected = bs_evaluate_collect(text.c_str(), program.data(), found, found, nullptr, &positions);
  if (plain != collected) __builtin_trap();  // the short cuts never change the answer
  for (uint32_t i = 1; i <= wbs_count(&positions); ++i) {
    uint16_t at[2] = {};
    wbs_get(&positions, i, at);
    if (static_cast<size_t>(at[0]) + at[1] > text.size()) __builtin_trap();
  }
  wbs_free(&positions);
  return 0;
}
