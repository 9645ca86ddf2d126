// Resources of program files: the 16-bit lookup and the exchange.
#include "fileops/resed_w.h"

#include <vector>

#include "frame/le.h"

namespace {
constexpr uint32_t kDosHeader = 64;
constexpr uint32_t kNeHeader = 64;
constexpr uint16_t kRelocationsAt = 0x40;

struct Reader {
  const ExeIo& io;
  uint32_t length;
  bool at(uint32_t offset, void* buffer, uint32_t count) const {
    if (offset > length || count > length - offset) return false;
    return io.seek(io.context, static_cast<int32_t>(offset), 0) == static_cast<int32_t>(offset) &&
           io.read(io.context, buffer, count) == static_cast<int32_t>(count);
  }
};
}  // namespace

int resed_ne_find_resource(const ExeIo& io, uint16_t type, uint16_t id, uint32_t* offset, uint32_t* length) {
  if (!io.seek || !io.read) return 0;
  const int32_t end = io.seek(io.context, 0, 2);
  if (end < 0) return 0;
  const Reader r{io, static_cast<uint32_t>(end)};
  uint8_t dos[kDosHeader], ne[kNeHeader];
  if (!r.at(0, dos, sizeof dos) || le_get16(dos + 24) != kRelocationsAt) return 0;
  const uint32_t header = le_get32(dos + 60);
  if (!r.at(header, ne, sizeof ne) || ne[0] != 'N' || ne[1] != 'E') return 0;
  uint32_t at = header + le_get16(ne + 36);
  uint8_t shift_bytes[2];
  if (!r.at(at, shift_bytes, 2)) return 0;
  const uint16_t shift = le_get16(shift_bytes);
  // A shift this large moves every offset out of a 32-bit file.
  if (shift > 31) return 0;
  at += 2;
  for (;;) {
    uint8_t t[8];
    if (!r.at(at, t, 2)) return 0;
    const uint16_t type_id = le_get16(t);
    if (type_id == 0) return 0;
    if (!r.at(at, t, sizeof t)) return 0;
    const uint16_t count = le_get16(t + 2);
    at += 8;
    if ((type_id & 0x7FFF) == type) {
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t n[12];
        if (!r.at(at + i * 12, n, sizeof n)) return 0;
        if ((le_get16(n + 6) & 0x7FFF) != id) continue;
        const uint64_t place = static_cast<uint64_t>(le_get16(n)) << shift;
        const uint64_t bytes = static_cast<uint64_t>(le_get16(n + 2)) << shift;
        if (place > r.length || bytes > r.length - place) return 0;
        *offset = static_cast<uint32_t>(place);
        *length = static_cast<uint32_t>(bytes);
        return 1;
      }
      return 0;
    }
    at += static_cast<uint32_t>(count) * 12;
    if (at > r.length) return 0;
  }
}

int resed_swap_resources(const ExeIo& io, uint32_t offset_a, uint32_t length_a, uint32_t offset_b,
                         uint32_t length_b) {
  if (length_a != length_b) return RESED_DIFFERENT_LENGTHS;
  if (!io.seek || !io.read || !io.write) return PEF_IO;
  const int32_t end = io.seek(io.context, 0, 2);
  if (end < 0) return PEF_IO;
  const Reader r{io, static_cast<uint32_t>(end)};
  std::vector<uint8_t> a(length_a), b(length_b);
  if (!r.at(offset_a, a.data(), length_a) || !r.at(offset_b, b.data(), length_b)) return PEF_IO;
  auto put = [&](uint32_t offset, const std::vector<uint8_t>& bytes) {
    return io.seek(io.context, static_cast<int32_t>(offset), 0) == static_cast<int32_t>(offset) &&
           io.write(io.context, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
               static_cast<int32_t>(bytes.size());
  };
  if (!put(offset_a, b) || !put(offset_b, a)) return PEF_IO;
  return 0;
}
