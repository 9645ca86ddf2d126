// Word sets: compact approximate sets of words. Each word is hashed to one
// of 500009 values; a builder collects the values in a bitmap and packs them
// into one block (a raw bitmap or a coded stream) that is stored in piece
// files and tested for membership in place.
#pragma once

#include <cstdint>

constexpr uint32_t WS_RANGE = 500009;
constexpr int WS_VALUE_BITS = 19;
constexpr uint32_t WS_BITMAP_SIZE = 62502;
constexpr uint32_t WS_BITMAP_ALLOC = 62504;
constexpr uint32_t WS_RAW_LENGTH = WS_BITMAP_SIZE + 6;  // 62508
constexpr uint32_t WS_NONE = 0xFFFFFFFFu;

// Results of the operations.
enum : int {
  WS_DONE = 0,
  WS_MEMBER = 1,
  WS_NOT_MEMBER = 2,
  WS_NO_MEMORY = 3,
  WS_FAILED = 128,
};
// What a membership test answers when the block cannot tell: a value the
// coded form could not hold, or a block whose length, form and member count
// disagree.
constexpr int WS_UNKNOWN = 0;

using WsAllocate = void* (*)(uint32_t bytes);
using WsRelease = void (*)(void* address);

struct WordSetState {
  uint32_t members;
  uint32_t iter_count;
  uint32_t iter_byte;
  int32_t iter_bit;
  uint32_t bitmap_size;
  uint8_t* bitmap;
  uint32_t smallest;
  uint8_t highest_bit[256];
  uint8_t lowest_bit[256];
};

struct WordSet {
  int32_t width;
  WordSetState* state;
  WsAllocate allocate;
  WsRelease release;
};

// The coded form's parameters for n members.
struct WsParams {
  uint32_t bucket;   // M; 0 when n is too large for the coded form
  uint32_t buckets;  // B
  uint32_t width;    // k
  uint64_t bits;     // T
};
WsParams ws_params(uint32_t members);

WordSet* ws_create(WsAllocate allocate, WsRelease release);
int ws_add(WordSet* set, const char* word);
// Adds a value (reduced modulo the range); 0 or 3.
int ws_add_value(WordSet* set, uint32_t value);
// Packs the set into a new block (from the set's allocation function) and
// destroys the builder. A failure hands back no block and answers 3.
int ws_finish(WordSet* set, uint8_t** block, uint16_t* length);
uint16_t ws_block_size(const uint8_t* block);
// Membership of a word or of a ws_hash value in a block of which `avail`
// bytes are there: 1 member, 2 not a member, 0 unknown. Reads stay inside
// both the bytes there and the block's own length.
int ws_contains(const uint8_t* block, uint32_t avail, const char* word);
int ws_contains_hash(const uint8_t* block, uint32_t avail, uint32_t value);
// The word's 24-bit value before reduction modulo the range.
uint32_t ws_hash(const char* word);
