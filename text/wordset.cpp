// Word sets: the byte hash, the building bitmap and the packed blocks.
#include "text/wordset.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Changing any entry changes the values words hash to, so sets packed earlier would no longer
// answer correctly for the words put into them.
constexpr uint8_t kTable[256] = {
    53,  189, 142, 47,  149, 235, 126, 245, 174, 110, 37,  201, 109, 31,  78,  135, 51,  75,  98,  1,
    186, 231, 15,  160, 251, 18,  240, 210, 91,  250, 24,  73,  45,  125, 182, 154, 83,  11,  212, 29,
    214, 95,  216, 124, 64,  139, 136, 207, 34,  108, 85,  187, 61,  242, 225, 132, 163, 23,  74,  167,
    196, 177, 157, 224, 62,  90,  176, 236, 194, 26,  156, 145, 158, 113, 147, 2,   141, 244, 159, 161,
    243, 87,  138, 81,  184, 140, 252, 228, 60,  123, 185, 56,  188, 66,  222, 129, 144, 120, 198, 25,
    217, 104, 69,  44,  200, 130, 94,  206, 170, 230, 9,   227, 239, 169, 211, 164, 168, 173, 162, 70,
    14,  105, 119, 146, 63,  46,  183, 150, 50,  97,  233, 134, 40,  54,  107, 30,  180, 59,  106, 143,
    49,  39,  67,  131, 203, 229, 191, 153, 79,  86,  8,   215, 117, 192, 41,  55,  89,  101, 10,  248,
    121, 77,  103, 5,   71,  221, 181, 165, 190, 76,  22,  4,   0,   226, 193, 88,  84,  72,  58,  223,
    17,  36,  35,  92,  213, 6,   205, 148, 199, 202, 16,  237, 82,  12,  52,  115, 171, 209, 80,  33,
    241, 238, 116, 100, 57,  68,  43,  155, 249, 65,  255, 178, 114, 38,  3,   7,   28,  19,  179, 197,
    208, 93,  253, 20,  172, 152, 111, 204, 99,  220, 32,  195, 48,  128, 218, 166, 137, 127, 96,  133,
    13,  234, 42,  175, 102, 27,  247, 21,  232, 254, 112, 151, 118, 219, 246, 122};

constexpr double kLn2 = 0.6931471805599453;
// Two length bytes, then three bytes holding the form flag and the member count; the body's bit
// positions are counted from here.
constexpr uint32_t kHeader = 5;

// The word must not be empty: the first byte is taken unconditionally and the loop starts at the
// second. The seed shifts only that first byte, which gives ws_hash several different bytes from
// one word.
uint8_t hash_byte(const char* word, int seed) {
  const auto* p = reinterpret_cast<const uint8_t*>(word);
  uint8_t h = static_cast<uint8_t>(static_cast<uint8_t>(p[0] + seed) ^ kTable[0]);
  for (++p; *p; ++p) h = static_cast<uint8_t>(kTable[h] ^ *p);
  return h;
}

// ---- Bit streams ----

struct BitWriter {
  uint8_t* base;  // the stream's first byte
  uint64_t at;
  // Bits run from the top of each byte down. This can only turn bits on and does not advance, so
  // the stream must be zeroed beforehand; ORing lets streams that meet inside one byte share it.
  void set() { base[at >> 3] = static_cast<uint8_t>(base[at >> 3] | (0x80u >> (at & 7))); }
  void put(uint32_t value, uint32_t bits) {
    for (uint32_t b = bits; b-- > 0; ++at)
      if ((value >> b) & 1u) set();
  }
};

// A reader that refuses to go past the stream's T bits.
struct BitReader {
  const uint8_t* base;
  uint64_t limit;
  bool bit(uint64_t at, bool* out) const {
    if (at >= limit) return false;
    *out = (base[at >> 3] >> (7 - (at & 7))) & 1u;
    return true;
  }
};

// The count is 23 bits, high byte first, unlike the length, which is low byte first. The top bit
// of byte 2 is the raw flag: 1000 members are stored as 00 03 E8 when coded, 200000 as 83 0D 40
// when raw.
uint32_t header_count(const uint8_t* block) {
  return (static_cast<uint32_t>(block[2] & 0x7F) << 16) | (static_cast<uint32_t>(block[3]) << 8) | block[4];
}

void put_header(uint8_t* block, bool raw, uint32_t count) {
  block[2] = static_cast<uint8_t>(((count >> 16) & 0x7F) | (raw ? 0x80 : 0));
  block[3] = static_cast<uint8_t>(count >> 8);
  block[4] = static_cast<uint8_t>(count);
}

// ---- Member iteration ----

void iter_start(WordSetState* s) {
  s->iter_count = s->members;
  s->iter_byte = s->smallest / 8;
  s->iter_bit = 8;
}

// Returns members in ascending order, which the packing in ws_finish relies on, then WS_NONE.
// Value 10 sits in byte 1 at bit 5, and 1 * 8 - 5 + 7 gives 10 back.
uint32_t iter_next(WordSetState* s) {
  if (s->iter_count == 0) return WS_NONE;
  const uint8_t* map = s->bitmap;
  int bit = s->iter_bit - 1;
  while (bit >= 0 && !((map[s->iter_byte] >> bit) & 1u)) --bit;
  if (bit < 0) {
    // Single steps reach a multiple of four, then zero bytes are skipped four at a time, and the
    // last loop finds the exact byte or the end of the bitmap.
    uint32_t b = s->iter_byte + 1;
    while (b < s->bitmap_size && map[b] == 0 && (b & 3u)) ++b;
    while (b + 4 <= s->bitmap_size && (map[b] | map[b + 1] | map[b + 2] | map[b + 3]) == 0) b += 4;
    while (b < s->bitmap_size && map[b] == 0) ++b;
    if (b >= s->bitmap_size) {
      s->iter_count = 0;
      return WS_NONE;
    }
    s->iter_byte = b;
    bit = s->highest_bit[map[b]];
  }
  const uint32_t member = s->iter_byte * 8 - static_cast<uint32_t>(bit) + 7;
  // Storing 0 after the byte's last member makes the next call start at bit -1 and move straight
  // on to a later byte.
  s->iter_bit = bit == s->lowest_bit[map[s->iter_byte]] ? 0 : bit;
  --s->iter_count;
  return member;
}

// The state and bitmap came from the caller's allocator and go back through its release function;
// the WordSet itself came from new.
void destroy(WordSet* set) {
  if (!set) return;
  if (set->state) {
    if (set->state->bitmap) set->release(set->state->bitmap);
    set->release(set->state);
  }
  delete set;
}

// The coded form's checks of a block: false when its length, form and
// member count disagree.
bool coded_fits(uint32_t length, uint32_t count, WsParams* p) {
  if (count == 0) return false;
  *p = ws_params(count);
  if (p->bucket == 0 || p->bits >= WS_RANGE) return false;
  // Exact equality ties the stored length to the count, so a reader that stays below T bits also
  // stays inside the block.
  return length == kHeader + (p->bits + 7) / 8 + 1;
}

}  // namespace

// Writer and reader both derive the layout from the member count alone, as the block stores none
// of these numbers. For 1000 members M is 346, B is 1445, k is 9 and T is 10 * 1000 + 1445 = 11445
// bits, a block of 1437 bytes.
WsParams ws_params(uint32_t members) {
  WsParams p{0, 0, 0, 0};
  if (members == 0) return p;
  // In double, in this order, so that every build agrees.
  const double m = kLn2 * static_cast<double>(WS_RANGE) / static_cast<double>(members);
  p.bucket = m >= 1.0 ? static_cast<uint32_t>(std::floor(m)) : 0;
  if (p.bucket == 0) return p;
  p.buckets = WS_RANGE / p.bucket;
  int high = 31;
  while (high > 0 && !((p.bucket >> high) & 1u)) --high;
  // Rounds the base-2 logarithm of M up, enough for offsets 0 to M - 1: 346 needs 9 bits, 256
  // needs 8.
  p.width = static_cast<uint32_t>(high) + ((p.bucket & ~(1u << high)) ? 1u : 0u);
  p.bits = static_cast<uint64_t>(p.width + 1) * members + p.buckets;
  return p;
}

WordSet* ws_create(WsAllocate allocate, WsRelease release) {
  if (!allocate || !release) return nullptr;
  auto* set = new (std::nothrow) WordSet{WS_VALUE_BITS, nullptr, allocate, release};
  if (!set) return nullptr;
  set->state = static_cast<WordSetState*>(allocate(sizeof(WordSetState)));
  if (!set->state) {
    delete set;
    return nullptr;
  }
  WordSetState* s = set->state;
  std::memset(s, 0, sizeof *s);
  s->bitmap_size = WS_BITMAP_SIZE;
  // Starts above any value so that the first one added becomes the smallest.
  s->smallest = WS_NONE;
  for (int v = 1; v < 256; ++v) {
    int hi = 7, lo = 0;
    while (!((v >> hi) & 1)) --hi;
    while (!((v >> lo) & 1)) ++lo;
    s->highest_bit[v] = static_cast<uint8_t>(hi);
    s->lowest_bit[v] = static_cast<uint8_t>(lo);
  }
  return set;
}

// With 19 bits wanted the loop runs three times and yields 24 bits. "a" gives bytes 84, 87 and 86,
// so 5658452, which ws_add_value reduces to 158353. An empty word gives 0, also a valid value, so
// callers must reject it first.
uint32_t ws_hash(const char* word) {
  if (!word || !*word) return 0;
  uint32_t value = 0;
  int left = WS_VALUE_BITS;
  for (int i = 0; i < 4 && left > 0; ++i, left -= 8)
    value += static_cast<uint32_t>(hash_byte(word, i)) << (8 * i);
  return value;
}

int ws_add_value(WordSet* set, uint32_t value) {
  if (!set || !set->state) return WS_FAILED;
  WordSetState* s = set->state;
  if (!s->bitmap) {
    s->bitmap = static_cast<uint8_t*>(set->allocate(WS_BITMAP_ALLOC));
    if (!s->bitmap) return WS_NO_MEMORY;
    std::memset(s->bitmap, 0, WS_BITMAP_SIZE);
  }
  const uint32_t v = value % WS_RANGE;
  uint8_t& byte = s->bitmap[v / 8];
  const auto mask = static_cast<uint8_t>(1u << (7 - v % 8));
  // Repeated words and different words with the same value count once; members must equal the
  // number of set bits because the packed layout depends on it.
  if (byte & mask) return WS_DONE;
  byte = static_cast<uint8_t>(byte | mask);
  ++s->members;
  if (v < s->smallest) s->smallest = v;
  return WS_DONE;
}

int ws_add(WordSet* set, const char* word) {
  if (!word || !*word) return WS_FAILED;
  return ws_add_value(set, ws_hash(word));
}

// The builder is gone after this call, whatever the result. An empty set yields a three-byte zero
// block with a reported length of 0.
int ws_finish(WordSet* set, uint8_t** block, uint16_t* length) {
  if (block) *block = nullptr;
  if (length) *length = 0;
  if (!set || !set->state) {
    destroy(set);
    return WS_FAILED;
  }
  WordSetState* s = set->state;
  const uint32_t n = s->members;
  uint8_t* out = nullptr;
  uint32_t total = 0;
  if (n == 0) {
    out = static_cast<uint8_t*>(set->allocate(3));
    if (out) std::memset(out, 0, 3);
  } else {
    const WsParams p = ws_params(n);
    // Raw is used when coding would take at least one bit per possible value. There is no single
    // cutoff: 112000 members need 502669 bits and go raw, while 120000 need 490004 and are coded.
    if (p.bucket == 0 || p.bits >= WS_RANGE) {
      total = WS_RAW_LENGTH;
      out = static_cast<uint8_t*>(set->allocate(total));
      if (out) {
        put_header(out, true, n);
        std::memcpy(out + kHeader, s->bitmap, WS_BITMAP_SIZE);
        out[total - 1] = 0;
      }
    } else {
      total = static_cast<uint32_t>(kHeader + (p.bits + 7) / 8 + 1);
      out = static_cast<uint8_t*>(set->allocate(total));
      if (out) {
        std::memset(out + 2, 0, total - 2);
        put_header(out, false, n);
        // Three streams are filled in one pass: a used/unused bit per bucket, the run lengths from
        // bit B, and the k-bit offsets from bit B + n.
        BitWriter buckets{out + kHeader, 0}, counts{out + kHeader, p.buckets},
            offsets{out + kHeader, p.buckets + static_cast<uint64_t>(n)};
        iter_start(s);
        uint32_t next = iter_next(s);
        for (uint32_t j = 0; j < p.buckets; ++j) {
          const uint32_t low = j * p.bucket;
          const uint32_t high = low + p.bucket - 1;
          uint32_t c = 0;
          while (next != WS_NONE && next <= high) {
            offsets.put(next - low, p.width);
            ++c;
            next = iter_next(s);
          }
          if (c > 0) {
            buckets.set();
            // A used bucket's count is written as c - 1 ones and a closing zero, so three members
            // give 110. It takes exactly c bits, which lets a reader count members by position.
            for (uint32_t i = 0; i + 1 < c; ++i) {
              counts.set();
              ++counts.at;
            }
            ++counts.at;
          }
          ++buckets.at;
        }
      }
    }
    if (out) {
      out[0] = static_cast<uint8_t>(total);
      out[1] = static_cast<uint8_t>(total >> 8);
    }
  }
  destroy(set);
  if (!out) return WS_NO_MEMORY;
  if (block) *block = out;
  if (length) *length = static_cast<uint16_t>(total);
  return WS_DONE;
}

uint16_t ws_block_size(const uint8_t* block) {
  return block ? static_cast<uint16_t>(block[0] | (block[1] << 8)) : 0;
}

int ws_contains_hash(const uint8_t* block, uint32_t avail, uint32_t value) {
  if (!block || avail < 2) return WS_UNKNOWN;
  const uint32_t length = ws_block_size(block);
  // Length 0 is how ws_finish marks an empty set, so this is a definite no rather than an unknown.
  if (length == 0) return WS_NOT_MEMBER;
  if (length > avail || length < kHeader + 1) return WS_UNKNOWN;
  const uint32_t v = value % WS_RANGE;
  const uint32_t n = header_count(block);
  const uint8_t* body = block + kHeader;
  if (block[2] & 0x80) {
    if (length != WS_RAW_LENGTH) return WS_UNKNOWN;
    return (body[v / 8] >> (7 - v % 8)) & 1u ? WS_MEMBER : WS_NOT_MEMBER;
  }
  WsParams p;
  if (!coded_fits(length, n, &p)) return WS_UNKNOWN;
  // With 1000 members, value 158353 falls in bucket 457 at offset 231. B * M is 499970 there, so
  // the 39 values from 499970 up have no bucket.
  const uint32_t j = v / p.bucket;
  // The coded form holds nothing at or above B x M: it cannot tell.
  if (j >= p.buckets) return WS_UNKNOWN;
  const BitReader r{body, p.bits};
  bool b = false;
  if (!r.bit(j, &b)) return WS_UNKNOWN;
  if (!b) return WS_NOT_MEMBER;
  // Only used buckets have a run in the counts stream, so the number of used ones before j is the
  // number of runs to skip.
  uint32_t earlier = 0;
  for (uint32_t i = 0; i < j; ++i) {
    if (!r.bit(i, &b)) return WS_UNKNOWN;
    earlier += b;
  }
  const uint64_t counts_end = p.buckets + static_cast<uint64_t>(n);
  uint64_t at = p.buckets;
  for (uint32_t skipped = 0; skipped < earlier; ++at) {
    if (at >= counts_end || !r.bit(at, &b)) return WS_UNKNOWN;
    if (!b) ++skipped;
  }
  // Each run is as long as its bucket's member count, so the bits passed equal the members stored
  // before this bucket, and its offsets start d * k bits into the offset stream.
  const uint64_t d = at - p.buckets;
  uint32_t c = 1;
  for (;; ++at) {
    if (at >= counts_end || !r.bit(at, &b)) return WS_UNKNOWN;
    if (!b) break;
    ++c;
  }
  if (d + c > n) return WS_UNKNOWN;
  const uint32_t want = v - j * p.bucket;
  uint64_t pos = counts_end + d * p.width;
  for (uint32_t i = 0; i < c; ++i) {
    uint32_t offset = 0;
    for (uint32_t w = 0; w < p.width; ++w, ++pos) {
      if (!r.bit(pos, &b)) return WS_UNKNOWN;
      offset = (offset << 1) | (b ? 1u : 0u);
    }
    // Offsets within a bucket ascend, so the first one not below the wanted offset settles the
    // answer.
    if (offset >= want) return offset == want ? WS_MEMBER : WS_NOT_MEMBER;
  }
  return WS_NOT_MEMBER;
}

// A member answer can be wrong, since different words may share a value.
int ws_contains(const uint8_t* block, uint32_t avail, const char* word) {
  if (!word || !*word) return WS_NOT_MEMBER;
  return ws_contains_hash(block, avail, ws_hash(word));
}
