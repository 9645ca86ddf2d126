// A sound icon's sound read through its sound-export media element.
#include "media/medsound.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "components/viewer/vwcom.h"
#include "components/viewer/vwmedia.h"
#include "frame/mem32_w.h"
#include "host/inetcache.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "media/meddata.h"
#include "media/medelem.h"
#include "media/medfmt.h"
#include "media/medobj.h"
#include "media/xmoicon.h"
#include "store/chunk.h"
#include "store/ndchunk.h"
#include "store/ndhooks.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "win/kernel.h"
#include "win/soundfile.h"

namespace {

// Compressed stored samples (encoding 2, and the 3:1 and 6:1 packings of
// encoding 3) expanded by the viewer services' decoders to 16-bit samples
// the channel plays: SND_OK, MED_SOUND_NO_MEMORY, or 5000 when damaged.
int expand_compressed(const std::vector<uint8_t>& header, const uint8_t* data, uint32_t bytes,
                      MedSound* out) {
  std::vector<uint8_t> whole(header);
  if (data) whole.insert(whole.end(), data, data + bytes);
  VwSound sound;
  const int r = vw_decode_sound_bytes(VW_FMT_Q3SND, whole.data(), whole.size(), &sound);
  if (r == VW_E_NOMEMORY) return MED_SOUND_NO_MEMORY;
  if (r != VW_OK || sound.samples.empty()) return MED_SOUND_DAMAGED;
  const auto length = uint32_t(sound.samples.size() * 2);
  uint8_t plain[SND_HEADER_SIZE];
  snd_write_header(plain, int(sound.info.channels), 16, sound.info.rate, length);
  if (snd_read_header(plain, SND_HEADER_SIZE, length, &out->format) != SND_OK) return MED_SOUND_DAMAGED;
  out->data.resize(length);
  std::memcpy(out->data.data(), sound.samples.data(), length);
  return SND_OK;
}

// The icon's chunk records one after another; none when they cannot be
// read.
std::vector<uint8_t> chunk_samples(uint32_t source) {
  std::vector<uint8_t> samples;
  ChunkList list = nd_chunks_get(source);
  uint32_t bytes = 0;
  win::HGLOBAL all = list ? chunk_list_read_all(list, 1, &bytes) : win::HGLOBAL{};
  if (list) chunk_list_free(list);
  if (all) {
    const auto* p = static_cast<const uint8_t*>(mem_lock(all));
    if (p && bytes) samples.assign(p, p + bytes);
    mem_unlock(all);
    mem_free(all);
  }
  return samples;
}

// A sound whose samples could not be read (no chunk list, a damaged
// chunk) has none: its header then disagrees with them.
int load_stored(uint32_t source, uint16_t header_length, MedSound* out) {
  std::vector<uint8_t> header(header_length);
  if (nd_get_block(source, SND_TAG_HEADER, header.data(), header_length) != header_length)
    return MED_SOUND_NONE;
  std::vector<uint8_t> samples;
  if (vok_host_object()) {
    // The samples through the element's media data: the icon's chunk
    // records as one stream.
    MediaElement e;
    med_elem_init(&e, MED_ELEM_SOUND_EXPORT);
    int read = med_elem_sound_from_icon(&e, source) != 0 || !e.media ? -1 : 0;
    if (read == 0) read = med_data_read_all(e.media, &samples, UINT32_MAX);
    med_elem_destroy(&e);
    if (read == 8) return MED_SOUND_NO_MEMORY;
    if (read != 0) samples.clear();
  } else {
    // Without the extension host there is no stream to read them through
    // (a file operation run on its own): the same records read in order.
    samples = chunk_samples(source);
  }
  const auto bytes = uint32_t(samples.size());
  const uint8_t* data = bytes ? samples.data() : nullptr;
  int r = snd_read_header(header.data(), header_length, bytes, &out->format);
  if (r == SND_OK && out->format.length) out->data.assign(data, data + out->format.length);
  if (r == SND_COMPRESSED) r = expand_compressed(header, data, bytes, out);
  if (r == SND_COMPRESSED) return MED_SOUND_COMPRESSED;
  if (r == MED_SOUND_NO_MEMORY) return r;
  if (r != SND_OK) return MED_SOUND_DAMAGED;
  return MED_SOUND_OK;
}

// A sound Preload brought into the download cache, decoded from there; false
// when the cache holds none for the location.
bool cached_sound(const char* location, win::SoundFileData* file, int* error) {
  InetCacheEntry* e = nullptr;
  if (inet_cache_find(location, &e) != 0 || !e) return false;
  win::HGLOBAL data = rm_ctx_get_record(&e->record);
  if (!data) return false;
  const auto* p = static_cast<const uint8_t*>(mem_lock(data));
  VwSound sound;
  const int r = p ? vw_decode_sound_bytes(vw_identify(p, e->size), p, e->size, &sound) : VW_E_UNREADABLE;
  if (p) mem_unlock(data);
  rm_ctx_release_record(&e->record, 0);
  *error = r == VW_OK           ? win::SOUNDFILE_OK
           : r == VW_E_NOMEMORY ? win::SOUNDFILE_TOO_LARGE
                                : win::SOUNDFILE_BAD_FORMAT;
  if (r != VW_OK) return true;
  file->rate = sound.info.rate;
  file->channels = win::WORD(sound.info.channels);
  file->bits = 16;
  file->samples.resize(sound.samples.size() * 2);
  std::memcpy(file->samples.data(), sound.samples.data(), file->samples.size());
  return true;
}

// The media services' answers as the player's.
int sound_answer(VokResult r) {
  if (r == VOK_E_UNKNOWNFILE) return MED_SOUND_NO_FILE;
  if (r == VOK_E_NOMEMORY) return MED_SOUND_NO_MEMORY;
  return MED_SOUND_BAD_FILE;
}

// The whole of a stream from its start.
VokResult read_stream(VokInterface* s, std::vector<uint8_t>* out) {
  const auto& ops = *reinterpret_cast<const VokByteStreamOps*>(s->ops);
  VokResult r = ops.open(s, 0, 1);
  const bool opened = r == VOK_OK;
  if (r != VOK_OK && r != VOK_S_ALREADY) return r;
  uint32_t end = 0;
  r = ops.get_end(s, &end);
  if (r == VOK_OK) r = ops.set_position(s, 0);
  if (r == VOK_OK) {
    try {
      out->resize(end);
    } catch (const std::bad_alloc&) {
      r = VOK_E_NOMEMORY;
    }
  }
  uint32_t done = 0;
  if (r == VOK_OK && end) r = ops.read(s, out->data(), end, &done);
  if (r == VOK_S_END || (r == VOK_OK && done != end)) r = done == end ? VOK_OK : VW_RESULT_UNREADABLE;
  if (opened) ops.close(s);
  return r;
}

// A memory stream of its own over a copy of the bytes.
VokResult bytes_stream(const std::vector<uint8_t>& bytes, VokInterface** out) {
  *out = nullptr;
  VokInterface *stream = nullptr, *setup = nullptr;
  VokResult r = vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostStream, &stream,
                                     &IID_IVokHostMemoryStreamSetup, &setup);
  win::HGLOBAL h =
      r == VOK_OK ? mem_alloc(bytes.empty() ? 1 : uint32_t(bytes.size()), MEM_MOVABLE) : win::HGLOBAL{};
  if (r == VOK_OK && !h) r = VOK_E_NOMEMORY;
  if (r == VOK_OK) {
    if (!bytes.empty()) {
      std::memcpy(mem_lock(h), bytes.data(), bytes.size());
      mem_unlock(h);
    }
    r = reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops)
            ->set_buffer(setup, 0, 1, h.v, uint32_t(bytes.size()), 1024);
    if (r == VOK_OK) h = win::HGLOBAL{};
  }
  if (h) mem_free(h);
  if (setup) vok_unk_release(setup);
  if (r != VOK_OK) {
    if (stream) vok_unk_release(stream);
    return r;
  }
  *out = stream;
  return VOK_OK;
}

// The media data's answers (its stream could not be opened or read) as
// the player's.
int stream_answer(int r) {
  if (r == 2) return MED_SOUND_NO_FILE;
  if (r == 8) return MED_SOUND_NO_MEMORY;
  return MED_SOUND_BAD_FILE;
}

// A linked sound's bytes, read through its media data's stream (the
// located file, or the download cache), made a medium of the viewer
// services in the format its content shows, and given by them as the
// stored sound a piece would keep (its samples decoded), then checked as
// a stored sound is. -1 without the services.
int load_through_services(MediaData* linked, MedSound* out) {
  VokInterface* services = med_viewer_services();
  void* host = vok_host_object();
  if (!services || !host) return -1;
  VokInterface *translate = nullptr, *names = nullptr;
  if (plugin_create_instance(host, &CLSID_VokMediaServices, &IID_IVokMediaTranslate, &translate) != VOK_OK ||
      plugin_create_instance(host, &CLSID_VokMediaServices, &IID_IVokFormatNames, &names) != VOK_OK ||
      !translate || !names) {
    if (translate) vok_unk_release(translate);
    if (names) vok_unk_release(names);
    return -1;
  }
  const auto& tr = *reinterpret_cast<const VwMediaTranslateOps*>(translate->ops);
  VwFormatRecord stored_record = med_format_record(0);
  int answer = MED_SOUND_OK;
  if (reinterpret_cast<const VwFormatNamesOps*>(names->ops)
              ->format_id(names, "kVokCfFormat_Q3Snd", &stored_record) != VOK_OK ||
      !stored_record.format_id)
    answer = MED_SOUND_BAD_FILE;
  // Never fetched here: a URL plays once Preload has brought it into the
  // download cache.
  std::vector<uint8_t> bytes;
  if (answer == MED_SOUND_OK)
    if (const int r = med_data_read_all(linked, &bytes, MED_LINKED_LIMIT)) answer = stream_answer(r);
  const uint16_t id = answer == MED_SOUND_OK ? vw_identify(bytes.data(), bytes.size()) : 0;
  if (answer == MED_SOUND_OK && !id) answer = MED_SOUND_BAD_FILE;
  VokInterface *media = nullptr, *source = nullptr, *stream = nullptr;
  if (answer == MED_SOUND_OK) {
    VokResult r = tr.new_media(translate, &media);
    if (r == VOK_OK && !media) r = VOK_E_NOMEMORY;
    if (r == VOK_OK) r = bytes_stream(bytes, &source);
    bytes = {};
    const VwFormatRecord record = med_format_record(id);
    if (r == VOK_OK) {
      // The medium is read from the start of the opened stream.
      const auto& ops = *reinterpret_cast<const VokByteStreamOps*>(source->ops);
      r = ops.open(source, 0, 1);
      const bool opened = r == VOK_OK;
      if (r == VOK_S_ALREADY) r = VOK_OK;
      if (r == VOK_OK) r = ops.set_position(source, 0);
      if (r == VOK_OK) r = tr.read_media(translate, media, &record, source);
      if (opened) ops.close(source);
    }
    if (r == VOK_OK) r = tr.data_stream(translate, media, &stored_record, &stream);
    if (r == VOK_OK && !stream) r = VW_RESULT_UNREADABLE;
    if (r != VOK_OK) answer = sound_answer(r);
  }
  std::vector<uint8_t> stored;
  if (answer == MED_SOUND_OK) {
    const VokResult r = read_stream(stream, &stored);
    if (r != VOK_OK) answer = r == VOK_E_NOMEMORY ? MED_SOUND_NO_MEMORY : MED_SOUND_BAD_FILE;
  }
  if (stream) vok_unk_release(stream);
  if (source) vok_unk_release(source);
  if (media) vok_unk_release(media);
  vok_unk_release(names);
  vok_unk_release(translate);
  if (answer != MED_SOUND_OK) return answer;
  // The header's own length, its additional block included.
  if (stored.size() < SND_HEADER_SIZE) return MED_SOUND_BAD_FILE;
  const auto extra = int16_t(stored[46] | stored[47] << 8);
  const size_t header = SND_HEADER_SIZE + size_t(extra < 0 ? 0 : extra);
  if (extra < 0 || header > stored.size() || stored.size() > UINT32_MAX) return MED_SOUND_BAD_FILE;
  const std::vector<uint8_t> head(stored.begin(), stored.begin() + std::ptrdiff_t(header));
  const uint8_t* data = stored.data() + header;
  const auto count = uint32_t(stored.size() - header);
  int r = snd_read_header(head.data(), uint32_t(header), count, &out->format);
  if (r == SND_OK && out->format.length) out->data.assign(data, data + out->format.length);
  if (r == SND_COMPRESSED) r = expand_compressed(head, data, count, out);
  if (r == MED_SOUND_NO_MEMORY) return r;
  if (r != SND_OK) return MED_SOUND_BAD_FILE;
  out->linked = true;
  return MED_SOUND_OK;
}

// Without the viewer services: the download cache's copy, else the
// platform's sound-file reader over the located path.
int load_without_services(const char* path, MedSound* out) {
  win::SoundFileData file;
  int read = 0;
  if (!cached_sound(path, &file, &read)) read = win::SoundFileRead(path, &file);
  switch (read) {
    case win::SOUNDFILE_OK:
      break;
    case win::SOUNDFILE_NOT_FOUND:
      return MED_SOUND_NO_FILE;
    case win::SOUNDFILE_TOO_LARGE:
      return MED_SOUND_NO_MEMORY;
    default:
      return MED_SOUND_BAD_FILE;
  }
  // The header the file's samples would have if they were kept in the
  // piece, checked as a stored one is.
  uint8_t header[SND_HEADER_SIZE];
  const auto length = static_cast<uint32_t>(file.samples.size());
  snd_write_header(header, file.channels, file.bits, file.rate, length);
  if (snd_read_header(header, SND_HEADER_SIZE, length, &out->format) != SND_OK) return MED_SOUND_BAD_FILE;
  out->data = std::move(file.samples);
  out->linked = true;
  return MED_SOUND_OK;
}

// The sound-export element of a linked sound: its media data is linked
// to the file the location under `tag` names.
int load_linked(uint32_t source, int16_t tag, MedSound* out) {
  char path[win::MAX_PATH];
  if (!med_location_path(source, tag, path, sizeof path)) return MED_SOUND_NONE;
  MediaElement e;
  med_elem_init(&e, MED_ELEM_SOUND_EXPORT);
  med_elem_set_icon(&e, source);
  MediaData* m = med_data_new(MED_LINKED);
  if (!m) return MED_SOUND_NO_MEMORY;
  med_data_bind_icon(m, source, tag);
  med_elem_set_media(&e, m, 0);
  int r = load_through_services(e.media, out);
  med_elem_destroy(&e);
  if (r < 0) r = load_without_services(path, out);
  return r;
}

}  // namespace

uint32_t med_sound_source(uint32_t icon) {
  if (!icon || !nd_library_link(icon)) return icon;
  const auto library = nd_file_hooks().library_icon;
  const uint32_t source = library ? library(icon) : 0;
  return source && nd_is_valid_icon(source) ? source : 0;
}

bool med_sound_is_stored(uint32_t icon) {
  const uint32_t source = med_sound_source(icon);
  return source && nd_get_len(source, SND_TAG_HEADER) != 0;
}

int med_sound_load(uint32_t icon, MedSound* out, int16_t location_tag) {
  *out = MedSound{};
  const uint32_t source = med_sound_source(icon);
  if (!source) return MED_SOUND_NONE;
  if (const uint16_t header_length = nd_get_len(source, SND_TAG_HEADER))
    return load_stored(source, header_length, out);
  const int r = load_linked(source, location_tag, out);
  if (r != MED_SOUND_OK) *out = MedSound{};
  return r;
}

const char* med_sound_error_text(int error) {
  switch (error) {
    case MED_SOUND_NONE:
      return "The icon holds no sound.";
    case MED_SOUND_DAMAGED:
      return "The sound's data is damaged.";
    case MED_SOUND_COMPRESSED:
      return "The sound is compressed in a form that cannot be played.";
    case MED_SOUND_NO_FILE:
      return "The linked sound file cannot be found.";
    case MED_SOUND_BAD_FILE:
      return "The linked file is not a sound that can be played.";
    case MED_SOUND_NO_MEMORY:
      return "There is not enough memory to play the sound.";
    case 8011:
      return "No sound output device is available.";
    default:
      return "The sound cannot be played.";
  }
}
