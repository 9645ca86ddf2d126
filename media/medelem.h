// Media elements: one medium of an icon (its media data object), the
// element's stored block in the icon's tagged data, and where the medium
// is placed inside a display object's rectangle.
#pragma once

#include <cstdint>
#include <vector>

#include "media/meddata.h"
#include "store/chunk.h"
#include "store/node.h"

// The fixed head of a stored block; the payload starts right behind it.
constexpr uint32_t MED_ELEM_HEAD = 56;
constexpr uint32_t MED_ELEM_VERSION = 2;
constexpr int MED_ELEM_NAME_SIZE = 32;

// Display modes.
enum : uint8_t { MED_SCALED = 0, MED_CROPPED = 1, MED_AS_IS = 2 };

// Variants (they share the data and the operations).
enum : uint8_t { MED_ELEM_BASE = 0, MED_ELEM_DISPLAY = 1, MED_ELEM_SOUND_EXPORT = 2 };

struct MedRect {
  int32_t left, top, right, bottom;
};

struct MediaElement {
  uint8_t variant = MED_ELEM_BASE;
  MediaData* media = nullptr;  // owned
  IconId icon = 0;
  char name[MED_ELEM_NAME_SIZE] = {};
  std::vector<uint8_t> trailer;  // kept byte for byte
  uint8_t mode = MED_SCALED;
  uint8_t alignment = 0;
  bool has_rect = false;
  MedRect rect{};
  int32_t version = 0;
  // A block that did not load is kept whole and written back unchanged,
  // so a damaged or unknown medium is never lost by a save.
  std::vector<uint8_t> damaged;
  bool keeps_damaged = false;  // also for a damaged block of no bytes
  // Sound-export variant.
  int32_t play_rate = 0x10000;
  int32_t play_count = 1;
};

void med_elem_init(MediaElement* e, uint8_t variant = MED_ELEM_BASE);
// Destroys the media and forgets the trailer and any kept block.
void med_elem_destroy(MediaElement* e);
// Replaces the media; with `release` the old one's stored data is
// discarded first.
void med_elem_set_media(MediaElement* e, MediaData* media, int release);
int med_elem_get_rect(const MediaElement* e, MedRect* out);
void med_elem_set_rect(MediaElement* e, const MedRect* rect);
bool med_elem_is_linked(const MediaElement* e);
int med_elem_set_icon(MediaElement* e, IconId icon);

// The stored block: the length its head announces (0 when the head is
// cut or the sum overflows), the bytes it needs, writing and reading.
// Load answers 5000 for a block whose fields do not fit its bytes or an
// unknown kind, and keeps such a block for Store.
uint32_t med_elem_block_size(const uint8_t* block, uint32_t length);
uint32_t med_elem_stored_size(const MediaElement* e, int option);
int med_elem_store(MediaElement* e, uint8_t* block, int option);
int med_elem_load(MediaElement* e, const uint8_t* block, uint32_t length);

int32_t med_elem_play_rate(const MediaElement* e);
int32_t med_elem_play_count(const MediaElement* e);
int med_elem_get_data_size(MediaElement* e, uint32_t* out);
int med_elem_duplicate_data(MediaElement* e);
int med_elem_discard_data(MediaElement* e);

// The forwarders to the media's Preload (with its flag) and Unload; 0
// without media.
int med_elem_preload(MediaElement* e, int flag);
int med_elem_unload(MediaElement* e);
// The location tag of a sound or movie icon's linked file.
constexpr int16_t MED_ICON_LOCATION_TAG = 1700;
// A media element made for a sound or movie icon (of the library icon it
// is linked to), told to preload with the flag or to unload, and let go:
// its answer, 8006 for a broken library link.
int med_icon_media_preload(IconId icon, int flag);
int med_icon_media_unload(IconId icon);

// Linking and replacing. `med_elem_adopt` takes a linked medium: as it is
// without `store`, else copied into the icon (its chunk records with
// `chunked`, one data record without) with the linked one's location
// blocks discarded; the old media is let go, its stored data kept. On
// failure the element keeps its media and the linked one is discarded.
// `med_elem_link_file` links the element to a file under a free tag of its
// icon (8006 when none) and adopts it; `med_elem_replace` does the same for
// a name of at most 410 characters (8004 for a longer one), with `chunked`
// then discarding the old media's stored data (kept on failure).
int med_elem_adopt(MediaElement* e, MediaData* linked, int store, int chunked);
int med_elem_link_file(MediaElement* e, const char* path, int store, int chunked);
int med_elem_replace(MediaElement* e, const char* name, int store, int chunked);
// Whether a linked element's location holds a plain quoted text (a path)
// rather than an expression to evaluate.
bool med_elem_linked_name_is_text(const MediaElement* e);
// Writes the medium to a file: its bytes; for the sound-export variant
// without the icon's stored sound header (tag 54), a wave file built from
// the first 304 bytes of the icon's sound. 8006 when those cannot be read.
int med_elem_export(MediaElement* e, const char* path);

// Sound constructors: the icon's own chunks, a chunk list handed in, or a
// handle named like the current media.
int med_elem_sound_from_icon(MediaElement* e, IconId icon);
int med_elem_sound_from_handle(MediaElement* e, ChunkList list);
int med_elem_sound_like_current(MediaElement* e, ChunkList list);

// The source rectangle (part of the medium) and destination rectangle (in
// the window) of an element shown in `object`; `natural` is the
// instance's natural rectangle when no own rectangle is kept (null: the
// object's rectangle).
void med_elem_layout(const MediaElement* e, const MedRect* object, const MedRect* natural, MedRect* source,
                     MedRect* destination);
// The same over a mode and alignment alone.
void med_layout(uint8_t mode, uint8_t alignment, const MedRect& natural, const MedRect& object,
                MedRect* source, MedRect* destination);

// What an element answers when attaching it to `object` failed with
// `status`: the base element answers the status; the display element
// makes a medium not there yet (2) with a list into a placeholder (it is
// sent message 7, its flags become 20 and it is appended to the list, its
// new id written into it) and answers 0, or 8 when the list cannot take
// it; the sound-export element does the same only when its linked
// location is an expression. Any other status is answered unchanged.
struct DisplayObject;
struct DisplayList;
int32_t med_elem_on_attach_failed(const MediaElement* e, DisplayObject* object, DisplayList* list,
                                  int status);

// ---- Media properties through an asset instance ----
class AssetInstance;

// The property names, by index into the string table's texts 8000-8009.
enum MedPropertyName : int {
  MED_PROP_FILENAME = 0,
  MED_PROP_PLAY_RATE = 1,
  MED_PROP_SIZE = 2,
  MED_PROP_FORMAT = 3,
  MED_PROP_CHANNEL_COUNT = 4,
  MED_PROP_SAMPLE_SIZE = 5,
  MED_PROP_SAMPLE_RATE = 6,
  MED_PROP_DATA_RATE = 7,
  MED_PROP_COLOR_DEPTH = 8,
  MED_PROP_PLAY_COUNT = 9,
};

// What the engine learns of an element's medium.
struct MedMediaInfo {
  int32_t size;
  int32_t data_length;
  int32_t channel_count;
  int32_t sample_size;
  int32_t sample_rate;
  int32_t data_rate;
  char format[40];
};
static_assert(sizeof(MedMediaInfo) == 64);

// A named property of the instance as an integer (values of other kinds
// converted) or as text cut to `max` bytes with its end: 8004 without an
// output, 8006 when the name, the property or the conversion fails.
int med_elem_int_property(AssetInstance* instance, int name, int32_t* out);
int med_elem_text_property(AssetInstance* instance, int name, char* text, int max);
// The instance's "size"; -1 without an instance or when it cannot be read.
int32_t med_elem_size(AssetInstance* instance);
// Sets "playRate" (in percent, as the viewers take it) or "playCount";
// 8008 when the medium refuses the value, 8006 without the name.
int med_elem_set_play_rate(AssetInstance* instance, int32_t rate);
int med_elem_set_play_count(AssetInstance* instance, int32_t count);
// Gives the instance the element's play rate (16.16, 1.0 sets nothing)
// and play count (1 sets nothing).
int med_elem_apply_play(const MediaElement* e, AssetInstance* instance);
// A new asset instance bound to a viewer over the element's media (the
// caller deletes it): 8006 without media, else the viewer's answer.
int med_elem_new_instance(MediaElement* e, AssetInstance** out);
// Fills the first `length` bytes of a MedMediaInfo (zeroed first) through
// a temporary instance: 0 and nothing filled without media, else the
// instance's failure; the format "Unknown" when the medium names none.
int med_elem_media_info(MediaElement* e, void* record, uint32_t length);
// The media information of a sound icon's stored sound (its header and
// chunks) read into a scratch record: 0, 8006 for an icon that is no sound
// icon or keeps no sound, else the element's answer.
int snd_check_media_info(IconId icon);

// An icon's media changed (a linked file written again, another file
// named): every picture item of the display list, and of the groups in
// it, reads its medium again and is redrawn (message 74 without a file),
// the pictures kept for each icon of the items forgotten once before.
// A sound icon's sound is read afresh each time it starts, so nothing is
// held for it. The arguments between are the engine's and unused. 0.
struct DisplayList;
int med_elem_refresh_icon(IconId icon, int32_t a, int32_t b, DisplayList* list);
