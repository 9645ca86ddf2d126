// The sound media element's loading (placeholder of the media elements).
#include "media/pending_sound.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "components/viewer/vwcom.h"
#include "components/viewer/vwmedia.h"
#include "frame/mem32_w.h"
#include "host/inetcache.h"
#include "host/pending_vok.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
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
  // The decoder takes one continuous run of bytes, so the header and the samples are joined again.
  std::vector<uint8_t> whole(header);
  if (data) whole.insert(whole.end(), data, data + bytes);
  VwSound sound;
  const int r = vw_decode_sound_bytes(VW_FMT_Q3SND, whole.data(), whole.size(), &sound);
  if (r == VW_E_NOMEMORY) return MED_SOUND_NO_MEMORY;
  if (r != VW_OK || sound.samples.empty()) return MED_SOUND_DAMAGED;
  // Lengths are in bytes and samples are 16 bits wide: 1000 samples give 2000.
  const auto length = uint32_t(sound.samples.size() * 2);
  uint8_t plain[SND_HEADER_SIZE];
  // The new header is read straight back, so that the format is filled in by the same reader as
  // for an uncompressed sound.
  snd_write_header(plain, int(sound.info.channels), 16, sound.info.rate, length);
  if (snd_read_header(plain, SND_HEADER_SIZE, length, &out->format) != SND_OK) return MED_SOUND_DAMAGED;
  out->data.resize(length);
  std::memcpy(out->data.data(), sound.samples.data(), length);
  return SND_OK;
}

// Reads the header block and the joined chunks, then lets snd_read_header decide whether the
// samples are copied as they are or go through expand_compressed. A header shorter than announced
// counts as no sound.
int load_stored(uint32_t source, uint16_t header_length, MedSound* out) {
  std::vector<uint8_t> header(header_length);
  if (nd_get_block(source, SND_TAG_HEADER, header.data(), header_length) != header_length)
    return MED_SOUND_NONE;
  ChunkList list = nd_chunks_get(source);
  uint32_t bytes = 0;
  win::HGLOBAL all = list ? chunk_list_read_all(list, 1, &bytes) : win::HGLOBAL{};
  if (list) chunk_list_free(list);
  // Keeps the count in step with the missing block, so the header is checked against zero bytes.
  if (!all) bytes = 0;
  const uint8_t* data = all ? static_cast<const uint8_t*>(mem_deref(all)) : nullptr;
  int r = snd_read_header(header.data(), header_length, bytes, &out->format);
  // The length from the header reader, not the size of the block, decides how much is kept. A zero
  // length also avoids arithmetic on a null pointer.
  if (r == SND_OK && out->format.length) out->data.assign(data, data + out->format.length);
  if (r == SND_COMPRESSED) r = expand_compressed(header, data, bytes, out);
  // The data pointer leads into this block, so it can be freed only after the copy or the
  // expansion.
  if (all) mem_free(all);
  if (r == SND_COMPRESSED) return MED_SOUND_COMPRESSED;
  // Here r may hold a code of the header reader or one of expand_compressed; lack of memory is
  // passed on before the remaining failures become damaged data.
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
  // The format is found from the bytes themselves, not from the location's name. A failed lock
  // counts as unreadable.
  const int r = p ? vw_decode_sound_bytes(vw_identify(p, e->size), p, e->size, &sound) : VW_E_UNREADABLE;
  if (p) mem_unlock(data);
  rm_ctx_release_record(&e->record, 0);
  *error = r == VW_OK           ? win::SOUNDFILE_OK
           : r == VW_E_NOMEMORY ? win::SOUNDFILE_TOO_LARGE
                                : win::SOUNDFILE_BAD_FORMAT;
  // True even on failure: the cache did hold the sound, so load_linked reports this error instead
  // of reading the location by other means.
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
  // A successful result falls through to the bad-file answer; callers pass one when a call
  // succeeded but gave no object.
  if (r == VOK_E_UNKNOWNFILE) return MED_SOUND_NO_FILE;
  if (r == VOK_E_NOMEMORY) return MED_SOUND_NO_MEMORY;
  return MED_SOUND_BAD_FILE;
}

// The whole of a stream from its start.
VokResult read_stream(VokInterface* s, std::vector<uint8_t>* out) {
  const auto& ops = *reinterpret_cast<const VokByteStreamOps*>(s->ops);
  VokResult r = ops.open(s, 0, 1);
  // Remembers whether this call opened the stream; one that was already open is left open at the
  // end.
  const bool opened = r == VOK_OK;
  if (r != VOK_OK && r != VOK_S_ALREADY) return r;
  uint32_t end = 0;
  r = ops.get_end(s, &end);
  // The stream may have been open with its position elsewhere, so it is set back to the start
  // before reading.
  if (r == VOK_OK) r = ops.set_position(s, 0);
  if (r == VOK_OK) {
    try {
      // The size comes from the stream, so a failed allocation is turned into a result and the
      // stream is still closed below.
      out->resize(end);
    } catch (const std::bad_alloc&) {
      r = VOK_E_NOMEMORY;
    }
  }
  uint32_t done = 0;
  if (r == VOK_OK && end) r = ops.read(s, out->data(), end, &done);
  // Reaching the end is a success if everything arrived. With end 100, VOK_S_END and 100 bytes
  // done gives VOK_OK, while VOK_OK with 60 done becomes unreadable. An empty stream skips the
  // read and succeeds with no bytes.
  if (r == VOK_S_END || (r == VOK_OK && done != end)) r = done == end ? VOK_OK : VW_RESULT_UNREADABLE;
  if (opened) ops.close(s);
  return r;
}

// A linked file read by the viewer services: identified by its content,
// read, and given as the stored sound a piece would keep (its samples
// decoded), then checked as a stored sound is. -1 without the services.
int load_through_services(const char* path, MedSound* out) {
  VokInterface* services = med_viewer_services();
  void* host = vok_host_object();
  if (!services || !host) return -1;
  VokInterface *translate = nullptr, *names = nullptr;
  if (plugin_create_instance(host, &CLSID_VokMediaServices, &IID_IVokMediaTranslate, &translate) != VOK_OK ||
      plugin_create_instance(host, &CLSID_VokMediaServices, &IID_IVokFormatNames, &names) != VOK_OK ||
      !translate || !names) {
    // One of the two may have been created before the other failed, so each is released on its
    // own.
    if (translate) vok_unk_release(translate);
    if (names) vok_unk_release(names);
    return -1;
  }
  VwFormatRecord record = med_format_record(0);
  int answer = MED_SOUND_OK;
  // Looks up the identifier of the stored-sound format; the record then tells data_stream what to
  // translate the media into.
  if (reinterpret_cast<const VwFormatNamesOps*>(names->ops)
              ->format_id(names, "kVokCfFormat_Q3Snd", &record) != VOK_OK ||
      !record.format_id)
    answer = MED_SOUND_BAD_FILE;
  VokInterface *media = nullptr, *stream = nullptr;
  if (answer == MED_SOUND_OK) {
    const auto& vs = *reinterpret_cast<const VwViewerServicesOps*>(services->ops);
    const VokResult r = vs.media_from_file(services, path, &media);
    if (r != VOK_OK || !media) answer = sound_answer(r);
  }
  // Each step runs only while the answer is still good, so a failure drops through to the shared
  // releases below instead of returning early.
  if (answer == MED_SOUND_OK) {
    const VokResult r = reinterpret_cast<const VwMediaTranslateOps*>(translate->ops)
                            ->data_stream(translate, media, &record, &stream);
    if (r != VOK_OK || !stream) answer = sound_answer(r);
  }
  std::vector<uint8_t> stored;
  if (answer == MED_SOUND_OK) {
    const VokResult r = read_stream(stream, &stored);
    if (r != VOK_OK) answer = r == VOK_E_NOMEMORY ? MED_SOUND_NO_MEMORY : MED_SOUND_BAD_FILE;
  }
  // The bytes have been copied into stored by now, so the interfaces can go, whether or not the
  // steps succeeded.
  if (stream) vok_unk_release(stream);
  if (media) vok_unk_release(media);
  vok_unk_release(names);
  vok_unk_release(translate);
  if (answer != MED_SOUND_OK) return answer;
  // The header's own length, its additional block included.
  if (stored.size() < SND_HEADER_SIZE) return MED_SOUND_BAD_FILE;
  // A signed little-endian word giving the length of the additional block. Bytes 02 00 give 2, so
  // the samples start two bytes after SND_HEADER_SIZE; FF FF gives -1, which is refused below.
  const auto extra = int16_t(stored[46] | stored[47] << 8);
  const size_t header = SND_HEADER_SIZE + size_t(extra < 0 ? 0 : extra);
  // The upper limit matters because the lengths are narrowed to 32 bits from here on.
  if (extra < 0 || header > stored.size() || stored.size() > UINT32_MAX) return MED_SOUND_BAD_FILE;
  const std::vector<uint8_t> head(stored.begin(), stored.begin() + std::ptrdiff_t(header));
  const uint8_t* data = stored.data() + header;
  const auto bytes = uint32_t(stored.size() - header);
  int r = snd_read_header(head.data(), uint32_t(header), bytes, &out->format);
  if (r == SND_OK && out->format.length) out->data.assign(data, data + out->format.length);
  if (r == SND_COMPRESSED) r = expand_compressed(head, data, bytes, out);
  if (r == MED_SOUND_NO_MEMORY) return r;
  // Damage in a linked file is reported as a bad file, where load_stored reports damaged data.
  if (r != SND_OK) return MED_SOUND_BAD_FILE;
  out->linked = true;
  return MED_SOUND_OK;
}

// Tries the download cache first, then the viewer services, and last the platform's reader. The
// first and last give plain samples that share the header check at the end; the services fill the
// sound themselves.
int load_linked(uint32_t source, int16_t tag, MedSound* out) {
  char path[win::MAX_PATH];
  if (!med_location_path(source, tag, path, sizeof path)) return MED_SOUND_NONE;
  win::SoundFileData file;
  int read = 0;
  if (!cached_sound(path, &file, &read)) {
    const int through = load_through_services(path, out);
    // Any answer of the services, errors included, is final; only -1 leads on to the platform's
    // reader. The MED_SOUND codes therefore have to stay non-negative.
    if (through >= 0) return through;
    // Without the viewer services, the platform's sound-file reader.
    read = win::SoundFileRead(path, &file);
  }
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
  // Taken before the samples are moved out, since the header needs it.
  const auto length = static_cast<uint32_t>(file.samples.size());
  snd_write_header(header, file.channels, file.bits, file.rate, length);
  if (snd_read_header(header, SND_HEADER_SIZE, length, &out->format) != SND_OK) return MED_SOUND_BAD_FILE;
  // Moved only after the header has passed, which avoids a second copy of the samples.
  out->data = std::move(file.samples);
  out->linked = true;
  return MED_SOUND_OK;
}

}  // namespace

uint32_t med_sound_source(uint32_t icon) {
  // An icon without a library link is its own source, and 0 comes back as 0.
  if (!icon || !nd_library_link(icon)) return icon;
  const auto library = nd_file_hooks().library_icon;
  const uint32_t source = library ? library(icon) : 0;
  // A link that leads to no valid icon gives 0, which med_sound_load reports as no sound.
  return source && nd_is_valid_icon(source) ? source : 0;
}

bool med_sound_is_stored(uint32_t icon) {
  const uint32_t source = med_sound_source(icon);
  // The header block alone decides; the samples are not looked at.
  return source && nd_get_len(source, SND_TAG_HEADER) != 0;
}

int med_sound_load(uint32_t icon, MedSound* out, int16_t location_tag) {
  *out = MedSound{};
  const uint32_t source = med_sound_source(icon);
  if (!source) return MED_SOUND_NONE;
  // A stored header takes precedence, so the location is not consulted when the icon has one.
  if (const uint16_t header_length = nd_get_len(source, SND_TAG_HEADER))
    return load_stored(source, header_length, out);
  const int r = load_linked(source, location_tag, out);
  // A failed load may already have filled in the format, so the sound is reset and the caller sees
  // an empty one.
  if (r != MED_SOUND_OK) *out = MedSound{};
  return r;
}

// The texts are string literals, so the caller must not free them; codes without a case get the
// general text.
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
