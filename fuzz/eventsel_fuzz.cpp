// Fuzz target: the events an Event response keeps chosen, read from a
// damaged block of the icon's data, in both forms (sources by name, and
// sprites by their icon's number). What is read must write back in a form
// that reads the same, so a response saved again keeps its choices (texts
// that lost their ending grow by it, so the form may be longer).
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/events.h"

namespace {

void check(const uint8_t* data, uint16_t size, bool sprite) {
  const EventSelections first = event_selections_from_bytes(data, size, sprite);
  for (const auto& block : first) {
    if (block.empty() || block[0].empty()) __builtin_trap();
    if (sprite && block[0].size() != 2) __builtin_trap();
  }
  std::string bytes;
  if (!event_selections_to_bytes(first, &bytes, sprite)) return;
  const EventSelections second = event_selections_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                             static_cast<uint16_t>(bytes.size()), sprite);
  if (second != first) __builtin_trap();
  std::string again;
  if (!event_selections_to_bytes(second, &again, sprite) || again != bytes) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  check(data, static_cast<uint16_t>(size), false);
  check(data, static_cast<uint16_t>(size), true);
  return 0;
}
