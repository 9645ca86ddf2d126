// Little-endian 16- and 32-bit fields of stored layouts: get and put at an
// address, and a reader that walks a span of bytes and never reads past it.
// Every stored layout of the foundation and the piece store reads and
// writes its fields through this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline uint16_t le_get16(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t le_get32(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t le_get16s(const void* at) {
  return static_cast<int16_t>(le_get16(at));
}
inline int32_t le_get32s(const void* at) {
  return static_cast<int32_t>(le_get32(at));
}
inline void le_put16(void* at, uint16_t v) {
  auto* p = static_cast<uint8_t*>(at);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void le_put32(void* at, uint32_t v) {
  // Written out, so that the compiler makes one store of the four.
  auto* p = static_cast<uint8_t*>(at);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Reads fields in order from a span. A read that would run past the end
// gives 0, leaves the position and marks the reader failed, so a caller can
// read a whole layout and check ok() once.
class LeReader {
 public:
  explicit LeReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  LeReader(const void* data, size_t size) : bytes_(static_cast<const uint8_t*>(data), size) {}

  uint8_t u8() { return take(1) ? bytes_[pos_ - 1] : 0; }
  uint16_t u16() { return take(2) ? le_get16(&bytes_[pos_ - 2]) : 0; }
  uint32_t u32() { return take(4) ? le_get32(&bytes_[pos_ - 4]) : 0; }
  int16_t s16() { return static_cast<int16_t>(u16()); }
  int32_t s32() { return static_cast<int32_t>(u32()); }
  // The next count bytes (empty and failed when fewer remain).
  std::span<const uint8_t> bytes(size_t count) {
    return take(count) ? bytes_.subspan(pos_ - count, count) : std::span<const uint8_t>();
  }
  bool skip(size_t count) { return take(count); }
  // Moves to an offset from the start; failed when it lies past the end.
  bool seek(size_t offset) {
    if (offset > bytes_.size()) return ok_ = false;
    pos_ = offset;
    return true;
  }

  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }

 private:
  bool take(size_t count) {
    if (count > remaining()) return ok_ = false;
    pos_ += count;
    return true;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};
