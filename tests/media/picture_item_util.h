// Display picture items linked to a location (a file or an http address):
// the bytes a display stores for one, the natural rectangle the object made
// of them answers, and the due tasks run until the fetches that shown
// pictures started have ended.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "display/dispobj.h"
#include "frame/task.h"
#include "media/meddata.h"
#include "media/medelem.h"
#include "media/medshow.h"
#include "store/ndworld.h"

namespace media_test {

// The stored bytes of a display's picture item of the icon linked to
// `location`; empty, with the failure reported, when it cannot be linked or
// stored.
inline std::vector<uint8_t> linked_picture_block(IconId icon, const std::string& location) {
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, icon);
  std::vector<uint8_t> block;
  const int linked = med_elem_link_file(&e, location.c_str(), 0, 0);
  EXPECT_EQ(linked, 0) << location;
  if (linked == 0) {
    block.resize(med_elem_stored_size(&e, 0));
    const int stored = med_elem_store(&e, block.data(), 0);
    EXPECT_EQ(stored, 0) << location;
    if (stored != 0) block.clear();
  }
  med_elem_destroy(&e);
  return block;
}

// The stored bytes of a display's picture item of the icon whose location
// is the expression `location` (a variable's name, say), kept as `how`
// (MED_LOCATION_REFERENCE or MED_LOCATION_EMBEDDED), drawn by `mode` at
// `alignment`; empty, with the failure reported, when it cannot be stored.
// The tag the location's expression is kept under goes to `tag_out`.
inline std::vector<uint8_t> expression_picture_block(IconId icon, const char* location, int how,
                                                     uint8_t mode = MED_SCALED, uint8_t alignment = 0,
                                                     int16_t* tag_out = nullptr) {
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, icon);
  std::vector<uint8_t> block;
  MediaData* m = med_data_new(MED_LINKED);
  int16_t tag = 0;
  const bool tagged = nd_find_free_tag(icon, &tag);
  EXPECT_TRUE(tagged) << "no free tag";
  if (tagged) med_data_bind_icon(m, icon, tag);
  if (tag_out) *tag_out = tag;
  const int located = tagged ? med_link_set_location_text(m, location) : -1;
  EXPECT_EQ(located, 0) << location;
  med_elem_set_media(&e, m, 0);
  e.mode = mode;
  e.alignment = alignment;
  if (located == 0) {
    block.resize(med_elem_stored_size(&e, how));
    const int stored = med_elem_store(&e, block.data(), how);
    EXPECT_EQ(stored, 0) << location;
    if (stored != 0) block.clear();
  }
  med_elem_destroy(&e);
  return block;
}

// The stored item made into its object in a 30 x 20 place and asked for
// its natural rectangle (message 68): 0 with the rectangle once its picture
// is there, 2 while it is not.
inline int32_t stored_item_natural(const std::vector<uint8_t>& block, IconId icon, win::RECT* out = nullptr) {
  const win::RECT r{0, 0, 30, 20};
  MedElementObject o;
  EXPECT_EQ(med_element_from_stored(&o, 1, &r, &r, block.data(), uint32_t(block.size()), icon, 0), 1);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  const int32_t answer = med_object_proc(&o.head, 68, &a);
  if (out) *out = a.rect;
  med_object_proc(&o.head, DM_REMOVE, nullptr);
  return answer;
}

// Runs the due tasks until no shown picture's fetch is under way, for a
// bounded time: the fetches still under way.
inline int run_shown_fetches() {
  for (int i = 0; i < 5000 && med_shown_fetch_count() > 0; ++i) {
    task_run_all_due();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return med_shown_fetch_count();
}

}  // namespace media_test
