// The sound media element's loading (placeholder of the media elements).
#include "media/pending_sound.h"

#include <cstring>

#include "frame/mem32_w.h"
#include "store/chunk.h"
#include "store/ndchunk.h"
#include "store/ndworld.h"

int med_sound_load(uint32_t icon, MedSound* out) {
  *out = MedSound{};
  const uint16_t header_length = nd_get_len(icon, SND_TAG_HEADER);
  if (header_length == 0) return MED_SOUND_NONE;
  std::vector<uint8_t> header(header_length);
  if (nd_get_block(icon, SND_TAG_HEADER, header.data(), header_length) != header_length)
    return MED_SOUND_NONE;
  ChunkList list = nd_chunks_get(icon);
  uint32_t bytes = 0;
  win::HGLOBAL all = list ? chunk_list_read_all(list, 1, &bytes) : win::HGLOBAL{};
  if (list) chunk_list_free(list);
  if (!all) bytes = 0;
  const uint8_t* data = all ? static_cast<const uint8_t*>(mem_deref(all)) : nullptr;
  int r = snd_read_header(header.data(), header_length, bytes, &out->format);
  if (r == SND_OK && out->format.length) out->data.assign(data, data + out->format.length);
  if (all) mem_free(all);
  if (r == SND_COMPRESSED) return MED_SOUND_COMPRESSED;
  if (r != SND_OK) return MED_SOUND_DAMAGED;
  return MED_SOUND_OK;
}

const char* med_sound_error_text(int error) {
  switch (error) {
    case MED_SOUND_NONE:
      return "The icon holds no sound.";
    case MED_SOUND_DAMAGED:
      return "The sound's data is damaged.";
    case MED_SOUND_COMPRESSED:
      return "The sound is compressed in a form that cannot be played.";
    case 8011:
      return "No sound output device is available.";
    default:
      return "The sound cannot be played.";
  }
}
