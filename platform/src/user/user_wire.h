// Byte layouts of what crosses between running copies: little-endian
// writers and bounds-checked readers, and the request kinds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win::user::wire {

enum Kind : uint32_t {
  K_FIND = 1,         // class, title -> window
  K_SEND = 2,         // a message, answered after it was handled
  K_POST = 3,         // a message, answered once it is queued
  K_ACK = 4,          // the receiver has taken the request
  K_REPLY = 5,        // the answer
  K_ALIVE = 6,        // window -> whether it exists
  K_CLIP_RENDER = 7,  // format -> rendered into the shared clipboard
  K_CLIP_LOST = 8,    // the clipboard now belongs to another copy
};

struct Out {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
  }
  void raw(const uint8_t* p, size_t n) {
    if (n) b.insert(b.end(), p, p + n);
  }
  // A text of at most 65535 bytes, its length first.
  void str(const std::string& s) {
    size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    u16(static_cast<uint16_t>(n));
    raw(reinterpret_cast<const uint8_t*>(s.data()), n);
  }
};

// Every read checks the bytes that are left; a short read makes the reader
// fail for good and gives zeros.
class In {
 public:
  In(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  bool at_end() const { return at_ == n_; }
  size_t left() const { return n_ - at_; }
  void fail() { ok_ = false; }
  uint8_t u8() {
    if (!need(1)) return 0;
    return p_[at_++];
  }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = static_cast<uint16_t>(p_[at_] | (p_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  uint64_t u64() {
    uint64_t lo = u32();
    return lo | (static_cast<uint64_t>(u32()) << 32);
  }
  std::string str() {
    uint16_t n = u16();
    if (!need(n)) return std::string();
    std::string s(reinterpret_cast<const char*>(p_ + at_), n);
    at_ += n;
    return s;
  }
  bool bytes(size_t n, std::vector<uint8_t>* out) {
    if (!need(n)) return false;
    out->assign(p_ + at_, p_ + at_ + n);
    at_ += n;
    return true;
  }

 private:
  bool need(size_t n) {
    if (!ok_ || n > n_ - at_) {
      ok_ = false;
      return false;
    }
    return true;
  }
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace win::user::wire
