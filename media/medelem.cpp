// Media elements (see medelem.h).
#include "media/medelem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "display/dmlist.h"
#include "display/groupobj.h"
#include "expr/evparse.h"
#include "expr/evxvert.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "host/viewer.h"
#include "host/vokstart.h"
#include "host/xasset.h"
#include "media/meddata.h"
#include "media/medexport.h"
#include "media/medshow.h"
#include "media/medsound.h"
#include "media/sndhead.h"
#include "store/ndchunk.h"
#include "store/ndworld.h"
#include "win/resource.h"

namespace {

// Holds one medium with its name, layout bytes and trailer, converts that to and from a stored
// block, and works out where the medium is drawn. An element owns the object in its media field:
// the makers build one, bind it to an icon and hand it over through med_elem_set_media, and
// med_elem_destroy frees it. Stored data is a separate matter, removed by med_data_discard. To
// read properties, the data goes to a viewer, an AssetInstance is attached to it, and symbols from
// the program's dictionary name the values. Most functions answer 0 for success and an error
// number otherwise.
constexpr uint32_t kOffVersion = 0, kOffName = 4, kOffKind = 36, kOffPayloadLength = 38,
                   kOffPayloadOffset = 42, kOffTrailerLength = 46, kOffTrailerOffset = 50, kOffMode = 54,
                   kOffAlignment = 55;

// Rounds up to an even length: 71 becomes 72 and 72 stays 72.
uint32_t even(uint32_t n) {
  return (n + 1) & ~1u;
}

int32_t width(const MedRect& r) {
  return r.right - r.left;
}
int32_t height(const MedRect& r) {
  return r.bottom - r.top;
}
void move_to(MedRect* r, int32_t left, int32_t top) {
  // The size is taken before the rectangle is overwritten, so a move never changes it.
  const int32_t w = width(*r), h = height(*r);
  *r = MedRect{left, top, left + w, top + h};
}
// How far an alignment step (0 start, 1 centre, 2 end) moves a span
// inside one `difference` longer.
int32_t shift(int step, int32_t difference) {
  // The halving truncates toward zero: 5 gives 2 and -5 gives -2. The difference is negative when
  // an uncropped medium is larger than its object.
  return step == 0 ? 0 : step == 1 ? difference / 2 : difference;
}

}  // namespace

// Overwrites the element without calling med_data_destroy, so one that still owns media must go
// through med_elem_destroy first.
void med_elem_init(MediaElement* e, uint8_t variant) {
  *e = MediaElement{};
  e->variant = variant;
}

// Frees the media object without discarding what the icon stores; that takes med_elem_discard_data
// beforehand.
void med_elem_destroy(MediaElement* e) {
  med_data_destroy(e->media);
  e->media = nullptr;
  e->trailer.clear();
  e->damaged.clear();
  e->keeps_damaged = false;
}

// Takes ownership of the new media. The old object is destroyed, and with a nonzero release its
// stored data is discarded first; passing the object already held frees nothing. A kept damaged
// block is dropped too, so the next store writes the element's fields again.
void med_elem_set_media(MediaElement* e, MediaData* media, int release) {
  if (e->media && e->media != media) {
    if (release) med_data_discard(e->media);
    med_data_destroy(e->media);
  }
  e->media = media;
  e->damaged.clear();
  e->keeps_damaged = false;
}

// The rectangle is copied out even when the answer is 0, so the caller must go by the answer and
// not by the values.
int med_elem_get_rect(const MediaElement* e, MedRect* out) {
  if (out) *out = e->rect;
  return e->has_rect ? 1 : 0;
}

void med_elem_set_rect(MediaElement* e, const MedRect* rect) {
  e->has_rect = rect != nullptr;
  e->rect = rect ? *rect : MedRect{};
}

bool med_elem_is_linked(const MediaElement* e) {
  return e->media && e->media->kind == MED_LINKED;
}

// Changes the element's field alone. Media already held keep the icon they were bound to, which
// they carry themselves.
int med_elem_set_icon(MediaElement* e, IconId icon) {
  e->icon = icon;
  return 0;
}

// Reads the size a block claims from its head; only the head has to be present. The padding byte
// is not counted: payload offset 60, payload 11 and no trailer give 71, where the stored size
// would be 72. 0 means no usable head or a sum past 32 bits.
uint32_t med_elem_block_size(const uint8_t* block, uint32_t length) {
  if (!block || length < MED_ELEM_HEAD) return 0;
  const uint64_t sum = uint64_t(le_get32(block + kOffPayloadLength)) + le_get32(block + kOffPayloadOffset) +
                       le_get32(block + kOffTrailerLength);
  return sum > 0xFFFFFFFFu ? 0 : uint32_t(sum);
}

// Must come to the same total as med_elem_store for the same option, since this is the room the
// caller has to provide. A kept damaged block counts with its own length, without rounding.
uint32_t med_elem_stored_size(const MediaElement* e, int option) {
  if (e->keeps_damaged) return uint32_t(e->damaged.size());
  const uint32_t payload = e->media ? med_data_stored_size(e->media, option) : 0;
  return even(payload + uint32_t(e->trailer.size()) + MED_ELEM_HEAD);
}

// The block needs at least med_elem_stored_size bytes for the same option. A block that could not
// be loaded goes out byte for byte, and the element's fields are then ignored.
int med_elem_store(MediaElement* e, uint8_t* block, int option) {
  if (e->keeps_damaged) {
    if (!e->damaged.empty()) std::memcpy(block, e->damaged.data(), e->damaged.size());
    return 0;
  }
  const uint32_t payload = e->media ? med_data_stored_size(e->media, option) : 0;
  const uint32_t total = even(payload + uint32_t(e->trailer.size()) + MED_ELEM_HEAD);
  // Also clears the padding byte behind an odd sum, which no later step writes.
  std::memset(block, 0, total);
  le_put32(block + kOffVersion, MED_ELEM_VERSION);
  std::memcpy(block + kOffName, e->name, MED_ELEM_NAME_SIZE);
  block[kOffName + MED_ELEM_NAME_SIZE - 1] = 0;
  const uint16_t kind = e->media ? uint16_t(e->media->kind) : 0;
  // Low byte first, the order in which med_elem_load puts the two together again.
  block[kOffKind] = uint8_t(kind), block[kOffKind + 1] = uint8_t(kind >> 8);
  le_put32(block + kOffPayloadLength, payload);
  le_put32(block + kOffPayloadOffset, MED_ELEM_HEAD);
  le_put32(block + kOffTrailerLength, uint32_t(e->trailer.size()));
  le_put32(block + kOffTrailerOffset, MED_ELEM_HEAD + payload);
  block[kOffMode] = e->mode;
  block[kOffAlignment] = e->alignment;
  int r = 0;
  // A failure here is handed back only at the end, so the trailer is still written behind the
  // payload.
  if (e->media) r = med_data_write_record(e->media, block + MED_ELEM_HEAD, option);
  if (!e->trailer.empty()) std::memcpy(block + MED_ELEM_HEAD + payload, e->trailer.data(), e->trailer.size());
  return r;
}

// The element's icon must be set beforehand, because the new media are bound to it. Whatever the
// element held is dropped first. On failure the whole block is kept and the error answered, while
// name, trailer, mode and alignment are not taken from it.
int med_elem_load(MediaElement* e, const uint8_t* block, uint32_t length) {
  med_data_destroy(e->media);
  e->media = nullptr;
  e->trailer.clear();
  e->damaged.clear();
  e->keeps_damaged = false;
  const auto keep = [e, block, length](int error) {
    // The block stays as it came, so writing the icon out loses nothing.
    if (block && length) e->damaged.assign(block, block + length);
    // Set even for a null or empty block: the element then has a stored size of 0 and storing it
    // writes nothing.
    e->keeps_damaged = true;
    return error;
  };
  // Comes before the other checks because they subtract the head from the length, which would wrap
  // for a shorter block.
  if (!block || length < MED_ELEM_HEAD) return keep(5000);
  const uint32_t payload = le_get32(block + kOffPayloadLength);
  // The test below bounds the payload first, so that neither the sum nor the second subtraction
  // can wrap. With 100 bytes behind the head, a payload of 60 leaves at most 40 for the trailer;
  // bytes left over, such as the padding, are accepted.
  const uint32_t trailer = le_get32(block + kOffTrailerLength);
  // The payload sits right behind the head and the trailer right behind
  // the payload, both inside the block.
  if (le_get32(block + kOffPayloadOffset) != MED_ELEM_HEAD || payload > length - MED_ELEM_HEAD ||
      le_get32(block + kOffTrailerOffset) != MED_ELEM_HEAD + payload ||
      trailer > length - MED_ELEM_HEAD - payload)
    return keep(5000);
  const int16_t kind = int16_t(block[kOffKind] | block[kOffKind + 1] << 8);
  if (kind != 0 && kind != MED_LINKED && kind != MED_RECORD && kind != MED_CHUNKED &&
      kind != MED_CHUNK_LIST && kind != MED_MEMORY)
    return keep(5000);
  e->version = int32_t(le_get32(block + kOffVersion));
  // Kind 0 is an element without media: its payload, if there is one, is passed over, and the
  // name, trailer and layout bytes still load.
  if (kind != 0) {
    MediaData* m = med_data_new(kind);
    if (!m) return keep(8);
    int r = med_data_bind_icon(m, e->icon, 0);
    if (r == 0) r = med_data_read_record(m, block + MED_ELEM_HEAD, payload);
    if (r != 0) {
      // The element does not own the object until the record has been read, so it has to be freed
      // here.
      med_data_destroy(m);
      return keep(r);
    }
    e->media = m;
  }
  std::memcpy(e->name, block + kOffName, MED_ELEM_NAME_SIZE - 1);
  e->name[MED_ELEM_NAME_SIZE - 1] = 0;
  if (trailer) e->trailer.assign(block + MED_ELEM_HEAD + payload, block + MED_ELEM_HEAD + payload + trailer);
  e->mode = block[kOffMode];
  e->alignment = block[kOffAlignment];
  return 0;
}

// Only the sound export variant carries a rate of its own. The others play at 0x10000, which is
// 1.0 in 16.16.
int32_t med_elem_play_rate(const MediaElement* e) {
  return e->variant == MED_ELEM_SOUND_EXPORT ? e->play_rate : 0x10000;
}

int32_t med_elem_play_count(const MediaElement* e) {
  return e->variant == MED_ELEM_SOUND_EXPORT ? e->play_count : 1;
}

// An element without media has size 0 and counts as success.
int med_elem_get_data_size(MediaElement* e, uint32_t* out) {
  if (!out) return 8004;
  *out = 0;
  return e->media ? med_data_size(e->media, out) : 0;
}

int med_elem_duplicate_data(MediaElement* e) {
  return e->media ? med_data_duplicate(e->media) : 0;
}

int med_elem_discard_data(MediaElement* e) {
  return e->media ? med_data_discard(e->media) : 0;
}

// Only describes where the sound is, without reading it here. Media held before are destroyed, but
// their stored data stay.
int med_elem_sound_from_icon(MediaElement* e, IconId icon) {
  med_elem_set_icon(e, icon);
  MediaData* m = med_data_new(MED_CHUNKED);
  if (!m) return 8;
  med_data_bind_icon(m, icon, 0);
  med_data_set_format(m, "kVokCfFormat_Q3Snd");
  med_elem_set_media(e, m, 0);
  return 0;
}

namespace {

// Binds to the icon the element already has, so that icon must be set before the call.
int sound_from_list(MediaElement* e, ChunkList list, const char* format) {
  MediaData* m = med_data_new(MED_CHUNK_LIST);
  if (!m) return 8;
  med_data_bind_icon(m, e->icon, 0);
  med_data_set_source_handle(m, list);
  med_data_set_format(m, format);
  med_elem_set_media(e, m, 0);
  return 0;
}

}  // namespace

int med_elem_sound_from_handle(MediaElement* e, ChunkList list) {
  return sound_from_list(e, list, "kVokCfFormat_Q3Snd");
}

int med_elem_sound_like_current(MediaElement* e, ChunkList list) {
  char format[MED_FORMAT_SIZE] = {};
  // Copied into a local buffer because handing over the new media destroys the object this format
  // belongs to.
  if (e->media) std::memcpy(format, e->media->format, sizeof format);
  format[MED_FORMAT_SIZE - 1] = 0;
  return sound_from_list(e, list, format);
}

// Gives the part of the medium to show (s, in the coordinates of n) and where it lands (d, in
// those of r). A mode that is neither cropped nor as-is stretches all of n over r. The alignment
// counts through a three by three grid in rows: 5 is 2 across and 1 down, the right edge at middle
// height.
void med_layout(uint8_t mode, uint8_t alignment, const MedRect& n, const MedRect& r, MedRect* s, MedRect* d) {
  const int across = alignment % 3, down = alignment / 3 % 3;
  if (mode == MED_CROPPED) {
    MedRect src = n, dst = r;
    // The object is laid over the medium's top left corner so that the overlap of the two gives
    // the size that can be shown unscaled.
    move_to(&dst, n.left, n.top);
    src = MedRect{std::max(src.left, dst.left), std::max(src.top, dst.top), std::min(src.right, dst.right),
                  std::min(src.bottom, dst.bottom)};
    // Without overlap the edges would cross; an empty rectangle is used instead of one with a
    // negative size.
    if (src.right < src.left) src.right = src.left;
    if (src.bottom < src.top) src.bottom = src.top;
    dst = src;
    move_to(&dst, r.left, r.top);
    // Whichever is longer gets the shift. A medium from 0 to 100 centred in an object from 20 to
    // 80 has a spare 40, so the source becomes 20 to 80. In an object from 20 to 180 the spare is
    // 60 and the destination becomes 50 to 150.
    if (width(r) < width(n))
      move_to(&src, n.left + shift(across, width(n) - width(src)), src.top);
    else
      move_to(&dst, r.left + shift(across, width(r) - width(dst)), dst.top);
    // Works like the step across, on its own: each move passes on the left edge already found.
    if (height(r) < height(n))
      move_to(&src, src.left, n.top + shift(down, height(n) - height(src)));
    else
      move_to(&dst, dst.left, r.top + shift(down, height(r) - height(dst)));
    *s = src, *d = dst;
    return;
  }
  if (mode == MED_AS_IS) {
    *s = n;
    MedRect dst = n;
    // The natural size is kept even when it overhangs: 100 wide, centred in an object from 20 to
    // 80, it runs from 0 to 100.
    move_to(&dst, r.left + shift(across, width(r) - width(n)), r.top + shift(down, height(r) - height(n)));
    *d = dst;
    return;
  }
  *s = n, *d = r;
}

// The element's own rectangle goes before the natural size, and the object's rectangle stands in
// when there is neither. Natural may be null, object may not.
void med_elem_layout(const MediaElement* e, const MedRect* object, const MedRect* natural, MedRect* source,
                     MedRect* destination) {
  const MedRect n = e->has_rect ? e->rect : natural ? *natural : *object;
  med_layout(e->mode, e->alignment, n, *object, source, destination);
}

int med_elem_preload(MediaElement* e, int flag) {
  return e->media ? med_data_preload(e->media, flag) : 0;
}

int med_elem_unload(MediaElement* e) {
  return e->media ? med_data_unload(e->media) : 0;
}

namespace {

// The media element of a sound or movie icon (of its library icon when it
// is linked to one): its sound or frames kept in the piece, else the file
// its location names.
int icon_element(IconId icon, MediaElement* e) {
  // Done before anything can fail, so the callers can destroy the element whatever the answer is.
  med_elem_init(e);
  const IconId source = med_sound_source(icon);
  if (!source) return 8006;
  // Entry 35 holds the chunk list of what the piece keeps.
  if (!nd_get_len(source, 35) && nd_get_len(source, MED_ICON_LOCATION_TAG)) {
    med_elem_set_icon(e, source);
    MediaData* m = med_data_new(MED_LINKED);
    if (!m) return 8;
    med_data_bind_icon(m, source, MED_ICON_LOCATION_TAG);
    med_elem_set_media(e, m, 0);
    return 0;
  }
  // Reached whenever entry 35 is there, even beside a location, and also when neither entry
  // exists.
  return med_elem_sound_from_icon(e, source);
}

}  // namespace

int med_icon_media_preload(IconId icon, int flag) {
  MediaElement e;
  int r = icon_element(icon, &e);
  if (r == 0) r = med_elem_preload(&e, flag);
  med_elem_destroy(&e);
  return r;
}

int med_icon_media_unload(IconId icon) {
  MediaElement e;
  int r = icon_element(icon, &e);
  if (r == 0) r = med_elem_unload(&e);
  med_elem_destroy(&e);
  return r;
}

// Takes over the linked object in every case: it becomes the element's media, or it is copied into
// the icon and freed, also when the copy fails. After a failed copy the element still has its
// earlier media.
int med_elem_adopt(MediaElement* e, MediaData* linked, int store, int chunked) {
  if (!linked) return 8004;
  if (!store) {
    med_elem_set_media(e, linked, 0);
    return 0;
  }
  MediaData* copy = nullptr;
  const int r =
      chunked ? med_copy_to_chunks(linked, &copy, e->icon) : med_copy_to_record(linked, &copy, e->icon);
  // The linked object only named the file; its location goes either way.
  med_data_discard(linked);
  med_data_destroy(linked);
  if (r != 0) return r;
  med_elem_set_media(e, copy, 0);
  return 0;
}

int med_elem_link_file(MediaElement* e, const char* path, int store, int chunked) {
  if (!path) return 8004;
  int16_t tag = 0;
  // The location needs an entry of its own in the icon, so an element without an icon, or an icon
  // without a free tag, cannot link a file.
  if (!e->icon || !nd_find_free_tag(e->icon, &tag)) return 8006;
  MediaData* m = med_data_new(MED_LINKED);
  if (!m) return 8;
  med_data_bind_icon(m, e->icon, tag);
  if (const int r = med_data_set_path(m, path)) {
    // Discarded as well as destroyed, so that a refused path leaves no location under the tag just
    // chosen.
    med_data_discard(m);
    med_data_destroy(m);
    return r;
  }
  return med_elem_adopt(e, m, store, chunked);
}

int med_elem_replace(MediaElement* e, const char* name, int store, int chunked) {
  if (!name) return 8004;
  // A longer name is refused rather than cut: cut, it names another file.
  if (std::strlen(name) > 410) return 8004;
  if (!chunked || !e->media) return med_elem_link_file(e, name, store, chunked);
  // The current media's stored data goes once the new media is there, so
  // that a file that cannot be read leaves the sound as it was.
  MediaData* old = e->media;
  // Detached first, since med_elem_set_media would otherwise destroy the old object during the
  // link, and it is still needed to restore the element or to clean up.
  e->media = nullptr;
  const int r = med_elem_link_file(e, name, store, chunked);
  if (r != 0) {
    e->media = old;
    return r;
  }
  if (old->kind == MED_CHUNKED && e->media->kind == MED_CHUNKED && old->icon == e->media->icon) {
    // The copy's chunks took the place of the icon's own: only the old
    // location goes.
    if (old->icon && old->tag && old->tag != e->media->tag) {
      nd_delete_block(old->icon, old->tag);
      // A second block, numbered 2000 above the location, goes with it: tag 5 also removes 2005.
      nd_delete_block(old->icon, int16_t(old->tag + 2000));
    }
  } else {
    med_data_discard(old);
  }
  med_data_destroy(old);
  return 0;
}

// The location is stored as expression code, so it is turned back into text and examined there.
// False when the name has to be computed, and also when anything on the way fails.
bool med_elem_linked_name_is_text(const MediaElement* e) {
  if (!med_elem_is_linked(e) || !e->media->tag) return false;
  win::HGLOBAL code = nd_get_hand(e->media->icon, e->media->tag);
  if (!code) return false;
  bool text = false;
  if (win::HGLOBAL t = ev_code_to_text(e->media->icon, code)) {
    const char* p = static_cast<const char*>(mem_lock(t));
    // The search for the end is bounded by the handle's size, so text without a terminator is not
    // read past its memory.
    const size_t n = p ? strnlen(p, mem_get_size(t)) : 0;
    // One quoted literal and nothing else.
    text = n >= 2 && p[0] == '"' && p[n - 1] == '"';
    // Looks between the outer quotes. A backslash skips the character after it; a bare quote means
    // the literal ended early, as in "a" & "b", which also begins and ends with a quote.
    for (size_t i = 1; text && i + 1 < n; ++i) {
      if (p[i] == '\\')
        ++i;
      else if (p[i] == '"')
        text = false;
    }
    mem_unlock(t);
    mem_free(t);
  }
  mem_free(code);
  return text;
}

// Answers the status unchanged when the failure stands, 0 when the object was put into the list to
// wait, and 8 when the list could not take it. Only status 2 can lead to waiting.
int32_t med_elem_on_attach_failed(const MediaElement* e, DisplayObject* object, DisplayList* list,
                                  int status) {
  if (e->variant == MED_ELEM_BASE || status != 2 || !list || !object) return status;
  // An exported sound waits only when its file name is computed, since such a name may yet come to
  // mean another file. A literal name, or sound kept in the piece, fails at once.
  if (e->variant == MED_ELEM_SOUND_EXPORT &&
      (!med_elem_is_linked(e) || !e->media->tag || med_elem_linked_name_is_text(e)))
    return status;
  // The medium is not there yet: the object stands in its place, shown
  // and drawn into the composite layer, until it comes.
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(object, DM_REDRAW, &a);
  object->flags = 20;
  const uint32_t id = dml_append(list, object);
  if (!id) return 8;
  object->id = id;
  return 0;
}

int med_elem_export(MediaElement* e, const char* path) {
  if (!e->media) return 8006;
  // An icon that keeps its header apart, like every variant other than sound export, leaves the
  // whole export to the media data.
  if (e->variant != MED_ELEM_SOUND_EXPORT || nd_get_len(e->icon, SND_TAG_HEADER))
    return med_data_export_to_file(e->media, path, 0);
  // The icon's sound begins with its header.
  const IconId source = med_sound_source(e->icon);
  if (!source) return 8006;
  ChunkList list = nd_chunks_get(source);
  if (!list) return 8006;
  // The header is read chunk by chunk (every chunk but the last is 4096
  // bytes); the list is put back as it was.
  uint8_t header[304];
  uint32_t have = 0;
  const int count = nd_chunk_list_count(list);
  // Chunks count from 1. The loop normally ends after one, but a first chunk of 200 bytes would be
  // followed by 104 from the second.
  for (int c = 1; c <= count && have < sizeof header; ++c) {
    const uint32_t n = nd_chunk_size(list, c);
    win::HGLOBAL h = nd_chunk_get(list, c);
    const auto* p = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
    if (!p) break;
    const uint32_t take = std::min<uint32_t>(n, uint32_t(sizeof header) - have);
    std::memcpy(header + have, p, take);
    have += take;
    mem_unlock(h);
    nd_chunk_release(list, c);
  }
  chunk_list_free(list);
  // Tested after the list is freed, so both ways out release it. A sound shorter than the header
  // cannot be exported this way.
  if (have < sizeof header) return 8006;
  return med_data_export_sound(e->media, path, header, sizeof header);
}

// ---- Media properties ----

namespace {

constexpr int kStringPropertyNames = 8000;
constexpr int kStringUnknownFormat = 7253;

// The property's symbol in the program's dictionary (0: no such name).
uint32_t property_symbol(int name) {
  // The names come from string resources, at 8000 plus the property number, so numbers outside the
  // range must not reach the lookup.
  if (name < MED_PROP_FILENAME || name > MED_PROP_PLAY_COUNT) return 0;
  char text[64] = "";
  if (win::LoadStringA(win::HINSTANCE{}, kStringPropertyNames + name, text, sizeof text) <= 0) return 0;
  return symdict_intern(text, 1);
}

// Frees the expression value on every way out of a function. Copying is barred because two copies
// would free the same value.
struct Value {
  ExprValue v;
  Value() { ev_init_value(&v); }
  ~Value() { ev_free_value(&v); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
};

int get_property(AssetInstance* instance, int name, Value* value) {
  const uint32_t symbol = property_symbol(name);
  if (!instance || !instance->asset() || !symbol) return 8006;
  return instance->get_prop(symbol, &value->v) == VOK_OK ? 0 : 8006;
}

int set_integer_property(AssetInstance* instance, int name, int32_t n) {
  const uint32_t symbol = property_symbol(name);
  if (!instance || !instance->asset() || !symbol) return 8006;
  Value value;
  ev_set_integer(n, &value.v);
  // A refusal by the instance answers 8008, which sets it apart from a missing instance or an
  // unknown name, both 8006.
  return instance->set_prop(symbol, &value.v) == VOK_OK ? 0 : 8008;
}

}  // namespace

// The result is cleared before the lookup, so after a failure it is 0; med_elem_media_info counts
// on that and ignores the answers.
int med_elem_int_property(AssetInstance* instance, int name, int32_t* out) {
  if (!out) return 8004;
  *out = 0;
  Value value;
  if (const int e = get_property(instance, name, &value)) return e;
  if (ev_convert_value(&value.v, VK_INTEGER) != VK_INTEGER) return 8006;
  *out = ev_integer(&value.v);
  return 0;
}

// Cuts the text to max - 1 bytes and always terminates it. The buffer is empty after a failed
// lookup.
int med_elem_text_property(AssetInstance* instance, int name, char* text, int max) {
  if (!text || max < 1) return 8004;
  text[0] = '\0';
  Value value;
  if (const int e = get_property(instance, name, &value)) return e;
  const std::string t = ev_value_as_text(&value.v);
  const size_t n = std::min(t.size(), size_t(max - 1));
  std::memcpy(text, t.data(), n);
  text[n] = '\0';
  return 0;
}

int32_t med_elem_size(AssetInstance* instance) {
  int32_t n = 0;
  // -1 tells a size that could not be read from a true 0.
  return med_elem_int_property(instance, MED_PROP_SIZE, &n) == 0 ? n : -1;
}

int med_elem_set_play_rate(AssetInstance* instance, int32_t rate) {
  return set_integer_property(instance, MED_PROP_PLAY_RATE, rate);
}

int med_elem_set_play_count(AssetInstance* instance, int32_t count) {
  return set_integer_property(instance, MED_PROP_PLAY_COUNT, count);
}

int med_elem_apply_play(const MediaElement* e, AssetInstance* instance) {
  const int32_t rate = med_elem_play_rate(e), count = med_elem_play_count(e);
  // The normal rate is not sent, so an instance that lacks this property is not made to fail for
  // nothing.
  if (rate != 0x10000) {
    // 16.16 into whole percent, rounded; a rate too slow to count is the
    // slowest the viewer plays.
    const int64_t percent = (int64_t(rate) * 100 + 0x8000) >> 16;
    // Half speed, 0x8000, gives 3309568 >> 16 = 50 percent. A rate of 100 gives 42768 >> 16 = 0,
    // which the clamp raises to 1.
    if (const int r = med_elem_set_play_rate(instance, int32_t(std::clamp<int64_t>(percent, 1, INT32_MAX))))
      return r;
  }
  if (count != 1) return med_elem_set_play_count(instance, count);
  return 0;
}

// On success the caller owns the instance and must delete it; on any failure the result stays
// null.
int med_elem_new_instance(MediaElement* e, AssetInstance** out) {
  if (!out) return 8004;
  *out = nullptr;
  if (!e || !e->media) return 8006;
  VokInterface* viewer = nullptr;
  char type[64] = "";
  // A sound whose header the icon keeps apart has only its samples in the
  // chunks: the viewer is given the header and the samples together.
  const bool chunks = e->media->kind == MED_CHUNKED || e->media->kind == MED_CHUNK_LIST;
  const uint32_t header = chunks && e->icon ? nd_get_len(e->icon, SND_TAG_HEADER) : 0;
  if (header) {
    std::vector<uint8_t> bytes(header);
    // Anything but the full length counts as a damaged header, because the samples must follow
    // directly behind it.
    if (nd_get_block(e->icon, SND_TAG_HEADER, bytes.data(), uint16_t(header)) != header) return 5000;
    std::vector<uint8_t> samples;
    if (const int r = med_data_read_all(e->media, &samples, MED_LINKED_LIMIT)) return r;
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    if (const int r = med_data_viewer_of_bytes(bytes.data(), uint32_t(bytes.size()), "kVokCfFormat_Q3Snd",
                                               &viewer, type, sizeof type))
      return r;
  } else if (const int r = med_data_create_viewer_media(e->media, &viewer, type, sizeof type)) {
    return r;
  }
  auto* instance = new (std::nothrow) AssetInstance();
  if (!instance) {
    vok_unk_release(viewer);
    return 8;
  }
  const VokResult r = viewer_attach_asset(instance, viewer);
  // Our own reference goes whether or not the attach worked, so neither way out has to release it
  // again.
  vok_unk_release(viewer);
  if (r != VOK_OK) {
    delete instance;
    return vok_error_code(r);
  }
  *out = instance;
  return 0;
}

// Fills at most length bytes, so a caller with a shorter record gets just the leading fields.
// Without media the record is all zeros and the answer is 0.
int med_elem_media_info(MediaElement* e, void* record, uint32_t length) {
  if (!record) return 8004;
  MedMediaInfo info{};
  const uint32_t n = std::min<uint32_t>(length, sizeof info);
  std::memset(record, 0, n);
  if (!e || !e->media) return 0;
  AssetInstance* instance = nullptr;
  if (const int r = med_elem_new_instance(e, &instance)) return r;
  // A property a medium does not have (a picture's sample rate) stays 0.
  med_elem_int_property(instance, MED_PROP_SIZE, &info.size);
  med_elem_int_property(instance, MED_PROP_CHANNEL_COUNT, &info.channel_count);
  med_elem_int_property(instance, MED_PROP_SAMPLE_SIZE, &info.sample_size);
  med_elem_int_property(instance, MED_PROP_SAMPLE_RATE, &info.sample_rate);
  med_elem_int_property(instance, MED_PROP_DATA_RATE, &info.data_rate);
  med_elem_text_property(instance, MED_PROP_FORMAT, info.format, sizeof info.format);
  // A medium that names no format gets the program's text for an unknown one, or an empty string
  // if that cannot be loaded.
  if (!info.format[0] &&
      win::LoadStringA(win::HINSTANCE{}, kStringUnknownFormat, info.format, sizeof info.format) <= 0)
    info.format[0] = '\0';
  uint32_t data = 0;
  med_elem_get_data_size(e, &data);
  // Held to the signed range: 3000000000 bytes are reported as 2147483647 and not as a negative
  // length.
  info.data_length = int32_t(std::min<uint32_t>(data, INT32_MAX));
  delete instance;
  std::memcpy(record, &info, n);
  return 0;
}

// Tests a sound by really opening it: an instance is made and its properties are read into a
// record nobody looks at, and only the error counts. An icon with neither header nor chunks is
// refused before that.
int snd_check_media_info(IconId icon) {
  if (!icon || nd_icon_type(icon) != ND_SOUND) return 8006;
  if (!nd_get_len(icon, SND_TAG_HEADER) && !nd_chunk_count(icon)) return 8006;
  MediaElement e;
  med_elem_init(&e, MED_ELEM_SOUND_EXPORT);
  int r = med_elem_sound_from_icon(&e, icon);
  MedMediaInfo scratch;
  if (r == 0) r = med_elem_media_info(&e, &scratch, sizeof scratch);
  med_elem_destroy(&e);
  return r;
}

namespace {

// `forgotten` holds the icons whose shown pictures this refresh has
// forgotten: each is forgotten once, before its first item is read again,
// since an item's own message drops only what is its own.
void refresh_items(DisplayList* list, std::vector<uint32_t>* forgotten) {
  // A group's list sits inside its object, on a 2-byte boundary: the
  // handle's value is read as a field.
  if (!list || !list->memory.v || !dml_lock(list)) return;
  // The list stays locked during the walk, also while the groups in it are walked and lock their
  // own lists.
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (o->message == grp_message) {
      refresh_items(dml_group_list(o), forgotten);
      // A member shown as it is takes its new picture's size, which the
      // group's bounds must hold.
      grp_update_bounds(o);
    } else if (o->message == med_object_proc) {
      // The cast holds only because the object's message procedure has just been compared.
      const uint32_t owner = reinterpret_cast<const MedElementObject*>(o)->owner;
      if (std::find(forgotten->begin(), forgotten->end(), owner) == forgotten->end()) {
        med_shown_forget(owner);
        forgotten->push_back(owner);
      }
      // Other kinds give message 74 meanings of their own.
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      dobj_send(o, MED_MSG_REPLACE, &a);
    }
  }
  dml_unlock(list);
}

}  // namespace

// The icon only decides whether anything is done; the walk then refreshes the media objects of the
// whole list, whichever icon owns them.
int med_elem_refresh_icon(IconId icon, int32_t, int32_t, DisplayList* list) {
  if (!icon || nd_icon_type(icon) == ND_SOUND) return 0;
  std::vector<uint32_t> forgotten;
  refresh_items(list, &forgotten);
  return 0;
}
