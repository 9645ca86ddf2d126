// Stored media elements of pictures (see medstored.h).
#include "media/medstored.h"

#include <cstring>

#include "frame/le.h"
#include "media/medelem.h"
#include "store/ndworld.h"
#include "store/record.h"

// Answers questions about a stored media element block and discards what one stores. Kind and
// sameness are read straight from the block's bytes, while release, size and location load it into
// a temporary element. Those three keep one order: init, set the owner icon, load, use the result,
// destroy, and the destroy is reached after a failed load too. Where a load left a new location
// tag in the owner, sizing and locating delete it again.
int med_release_stored(uint32_t owner, const void* data, uint32_t size) {
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, owner);
  int r = med_elem_load(&e, static_cast<const uint8_t*>(data), size);
  if (r == 0) r = med_elem_discard_data(&e);
  med_elem_destroy(&e);
  return r;
}

int16_t med_stored_kind(const void* data, uint32_t size) {
  const auto* block = static_cast<const uint8_t*>(data);
  // The kind takes bytes 36 and 37 of the head, so a null or shorter block answers 0 before they
  // are touched.
  if (!block || size < MED_ELEM_HEAD) return 0;
  return le_get16s(block + 36);
}

uint32_t med_stored_size(uint32_t owner, const void* data, uint32_t size) {
  const auto* block = static_cast<const uint8_t*>(data);
  // Only a record medium owns bytes outside the block; other kinds are not
  // loaded.
  if (med_stored_kind(block, size) != MED_RECORD) return 0;
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, owner);
  uint32_t bytes = 0;
  if (med_elem_load(&e, block, size) == 0 && e.media) {
    if (e.media->record.id) bytes = rm_record_size(e.media->record.id, 0);
    // Loading compiled an embedded location into the owner under a new tag;
    // sizing only reads, so that tag goes again. (A loaded block's payload
    // sits right behind the head.)
    if (e.media->tag && le_get32(block + MED_ELEM_HEAD) == 3) {
      nd_delete_block(owner, e.media->tag);
      // A second block 2000 above the tag goes with it: tag 1010 takes 3010 along.
      nd_delete_block(owner, int16_t(e.media->tag + 2000));
    }
  }
  med_elem_destroy(&e);
  return bytes;
}

int med_stored_location(uint32_t owner, const void* data, uint32_t size, int16_t* tag, bool* linked) {
  *tag = 0;
  *linked = false;
  const auto* block = static_cast<const uint8_t*>(data);
  if (!block) return 5000;
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, owner);
  const int r = med_elem_load(&e, block, size);
  if (r == 0 && e.media) {
    *linked = med_elem_is_linked(&e);
    if (e.media->tag && le_get32(block + MED_ELEM_HEAD) == 3) {
      nd_delete_block(owner, e.media->tag);
      nd_delete_block(owner, int16_t(e.media->tag + 2000));
    } else {
      *tag = e.media->tag;
    }
  }
  med_elem_destroy(&e);
  return r;
}

bool med_stored_same_media(const void* a, uint32_t a_size, const void* b, uint32_t b_size) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  if (!x || !y) return false;
  const auto payload = [](const uint8_t* p, uint32_t size) -> uint64_t {
    // UINT64_MAX marks an unreadable payload, since no 32-bit length can equal it.
    if (size < MED_ELEM_HEAD || le_get32(p + 42) != MED_ELEM_HEAD) return UINT64_MAX;
    const uint32_t n = le_get32(p + 38);
    // The size test above keeps this subtraction from wrapping below zero.
    return n <= size - MED_ELEM_HEAD ? n : UINT64_MAX;
  };
  const uint64_t n = payload(x, a_size);
  // Two readable payloads of unequal length land here as well; their length fields differ, so the
  // answer is false.
  if (n == UINT64_MAX || payload(y, b_size) != n) return a_size == b_size && std::memcmp(x, y, a_size) == 0;
  return le_get16(x + 36) == le_get16(y + 36) &&
         std::memcmp(x + MED_ELEM_HEAD, y + MED_ELEM_HEAD, size_t(n)) == 0;
}
