// Media element blocks and sound headers from arbitrary bytes: a block is
// loaded as an element and stored again (a block that does not load must
// come back byte for byte; one that loads must store to a block that loads
// to the same bytes), and the bytes are read as a sound header for the
// WAVE header of sound export, or shown as a picture item (a medium that
// cannot be shown answers 0, running out of memory 8), or split in two
// and compared as the media two blocks name (a block always names its own).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame/mem32_w.h"
#include "host/vokstart.h"
#include "media/medelem.h"
#include "media/medshow.h"
#include "media/medstored.h"
#include "media/medwave.h"
#include "store/record.h"

namespace {

std::vector<uint8_t> stored(MediaElement* e, int option) {
  std::vector<uint8_t> out(med_elem_stored_size(e, option));
  med_elem_store(e, out.data(), option);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 70000) return 0;
  static bool started = false;
  if (!started) {
    mem_set_budget();
    rm_startup();
    vok_host_start_all();  // memory media need the host's streams
    started = true;
  }
  const int option = data[0] & 1;
  std::vector<uint8_t> bytes(data + 1, data + size);  // exact size, so over-reads show
  if (data[0] & 2) {
    uint8_t out[400];
    uint32_t written = 0;
    if (med_wave_header(bytes.data(), uint32_t(bytes.size()), out, sizeof out, &written) == 0 &&
        (written < 44 || written > 46 + 256))
      std::abort();
    return 0;
  }
  if (data[0] & 8) {
    const size_t half = bytes.size() / 2;
    const std::vector<uint8_t> a(bytes.begin(), bytes.begin() + long(half)),
        b(bytes.begin() + long(half), bytes.end());
    if (!med_stored_same_media(a.data(), uint32_t(a.size()), a.data(), uint32_t(a.size())) && !a.empty())
      std::abort();
    med_stored_same_media(a.data(), uint32_t(a.size()), b.data(), uint32_t(b.size()));
    return 0;
  }
  if (data[0] & 4) {
    const int32_t shown = med_prepare_stored(0, bytes.data(), uint32_t(bytes.size()), 1, 0, 0);
    med_shown_cache_clear();
    if (shown != 0 && shown != 8) std::abort();
    return 0;
  }
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  const int r = med_elem_load(&e, bytes.data(), uint32_t(bytes.size()));
  const std::vector<uint8_t> first = stored(&e, option);
  if (r != 0 && first != bytes) std::abort();
  if (r == 0) {
    MediaElement again;
    med_elem_init(&again, MED_ELEM_DISPLAY);
    if (med_elem_load(&again, first.data(), uint32_t(first.size())) == 0 && stored(&again, option) != first)
      std::abort();
    med_elem_destroy(&again);
  }
  med_elem_destroy(&e);
  return 0;
}
