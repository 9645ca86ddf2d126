// Fuzz target: the events an Event response keeps chosen, read from a
// damaged block of the icon's data. What is read must write back in a form
// that reads the same, so a response saved again keeps its choices (texts
// that lost their ending grow by it, so the form may be longer).
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  const EventSelections first = event_selections_from_bytes(data, static_cast<uint16_t>(size));
  for (const auto& block : first)
    if (block.empty() || block[0].empty()) __builtin_trap();
  std::string bytes;
  if (!event_selections_to_bytes(first, &bytes)) return 0;
  const EventSelections second = event_selections_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                             static_cast<uint16_t>(bytes.size()));
  if (second != first) __builtin_trap();
  std::string again;
  if (!event_selections_to_bytes(second, &again) || again != bytes) __builtin_trap();
  return 0;
}
