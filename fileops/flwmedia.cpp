// External sound files taken into a packaged piece: each file a sound icon
// links to is counted while sizing and read once while writing, its samples
// becoming chunk records that every icon naming the file shares.
#include <algorithm>
#include <cstring>
#include <string>

#include "expr/ev_extrn.h"
#include "fileops/flwopt.h"
#include "fileops/open.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "media/meddata.h"
#include "media/medsound.h"
#include "media/sndhead.h"
#include "media/xmoicon.h"
#include "store/chunk.h"
#include "store/ndchunk.h"
#include "store/ndworld.h"
#include "store/tag.h"
#include "win/soundfile.h"

namespace {

bool taking_media_in(const PackageOptions* o) {
  return (o->flags & FLW_PACKAGE) && (o->flags & FLW_MEDIA_INTERNAL);
}

// The file a sound icon links to, as found from the piece (its stored
// location, along the search path or beside the piece); false for a sound
// kept in the piece, one without a plain location or a file that is not
// there.
bool linked_file(IconId icon, std::string* path) {
  if (nd_icon_type(icon) != ND_SOUND || nd_get_len(icon, SND_TAG_HEADER) != 0) return false;
  // Only a location that is a plain file name: an expression (a variable, a
  // function) may name another file at play-back, and is not run here.
  win::HGLOBAL code = nd_get_hand(icon, MED_SOUND_TAG_LOCATION);
  if (!code || code == TAG_NO_MEMORY) return false;
  const bool plain = ev_code_literal_check(code) == 0;
  mem_free(code);
  if (!plain) return false;
  char stored[win::MAX_PATH] = "";
  if (!med_location_path(icon, MED_SOUND_TAG_LOCATION, stored, sizeof stored)) return false;
  return flw_locate_file(stored, path);
}

int32_t file_size(const std::string& path) {
  return flw_file_size(path);
}

FlwExternalFile* find(PackageOptions* o, const std::string& path) {
  return flw_external_file(o, path);
}

// The link tags of the sound's file, which the packaged icon drops once it
// holds the sound itself.
void drop_link_tags(IconId target) {
  const int16_t ranges[][2] = {{1700, 1999}, {3700, 3999}, {73, 73}};
  for (const auto& r : ranges)
    for (int16_t tag = r[0]; tag <= r[1]; ++tag)
      if (nd_get_len(target, tag)) nd_delete_block(target, tag);
}

}  // namespace

bool flw_locate_file(const char* stored, std::string* path) {
  FilePath* found = nullptr;
  const bool there = open_locate_file(stored, &found) == 1 && found;
  if (there) {
    char text[FSP_BUFFER] = "";
    fsp_get_text(found, text, sizeof text);
    *path = text;
  }
  fsp_free(found);
  fs_take_error();
  return there && !path->empty();
}

int32_t flw_file_size(const std::string& path) {
  FilePath* p = nullptr;
  if (fsp_new_from_text(path.c_str(), &p) != 0 || !p) return -1;
  const int32_t size = fs_get_file_size(p);
  fsp_free(p);
  fs_take_error();
  return size;
}

FlwExternalFile* flw_external_file(PackageOptions* o, const std::string& path) {
  for (FlwExternalFile& f : o->external)
    if (str_compare_nocase(f.name.c_str(), path.c_str()) == 0) return &f;
  return nullptr;
}

uint32_t flw_external_add(PackageOptions* o, const std::string& path, int32_t records) {
  if (flw_external_file(o, path)) return 0;  // counted once per file
  const int32_t size = flw_file_size(path);
  if (size < 0) return 0;  // sizing never fails on missing media
  FlwExternalFile f;
  f.name = path;
  f.size = size;
  o->external.push_back(std::move(f));
  o->media_records += records;
  return static_cast<uint32_t>(size);
}

uint32_t flw_external_sound_size(PackageOptions* o, IconId icon) {
  std::string path;
  if (!taking_media_in(o) || !linked_file(icon, &path) || find(o, path)) return 0;
  const int32_t size = file_size(path);
  if (size < 0) return 0;
  return flw_external_add(
      o, path, static_cast<int32_t>((static_cast<uint32_t>(size) + MED_CHUNK_SIZE - 1) / MED_CHUNK_SIZE));
}

int flw_write_external_sound(PackageOptions* o, IconId media, IconId target) {
  std::string path;
  if (!taking_media_in(o) || !linked_file(media, &path)) return 0;
  FlwExternalFile* f = find(o, path);
  if (!f) return 0;  // not counted: it keeps its link
  if (!f->read) {
    // A file that changed since it was sized would not fit the records the
    // new file was planned with.
    if (file_size(path) != f->size) return 5006;
    win::SoundFileData sound;
    switch (win::SoundFileRead(path.c_str(), &sound)) {
      case win::SOUNDFILE_OK:
        break;
      case win::SOUNDFILE_NOT_FOUND:
        return 2;
      case win::SOUNDFILE_TOO_LARGE:
        return 8;
      default:
        return 5006;
    }
    const auto length = static_cast<uint32_t>(sound.samples.size());
    uint8_t header[SND_HEADER_SIZE];
    snd_write_header(header, sound.channels, sound.bits, sound.rate, length);
    f->header.assign(header, header + SND_HEADER_SIZE);
    if (length) {
      win::HGLOBAL h = mem_new_copy(sound.samples.data(), length);
      if (!h) return 8;
      const int stored = nd_chunks_store_data(target, MED_RT_CHUNK, h, 0, length, MED_CHUNK_SIZE, 1, 1);
      mem_free(h);
      if (stored != 1) return 8;
    }
    f->read = true;
    f->owner = target;
  } else if (ChunkList list = nd_chunks_get(f->owner)) {
    // Later icons naming the file share the first one's chunk records.
    chunk_list_set_owner(list, target);
    if (int r = nd_chunks_put(list, 1)) return r;
  }
  if (nd_put_block(target, SND_TAG_HEADER, f->header.data(), static_cast<uint16_t>(f->header.size())) != 0)
    return 8;
  drop_link_tags(target);
  return 0;
}
