// The viewer services' interfaces as the host and the component share
// them: class and interface ids, operation tables, the format record and
// the component's own result codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/vokabi.h"
#include "host/vokmstrm.h"

// The main object the host makes at start and its interface.
inline constexpr VokIID CLSID_VokViewerServices = {
    0xE534E6DE, 0xD44D, 0x11CF, {0xA0, 0xED, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0}};
inline constexpr VokIID IID_IVokViewerServices = {
    0xBB5165EA, 0xD44D, 0x11CF, {0x81, 0x47, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0}};

// The media services class and its interfaces.
inline constexpr VokIID CLSID_VokMediaServices = {
    0xF3C0E046, 0x33C0, 0x11CF, {0xB9, 0x6E, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr VokIID IID_IVokMediaTranslate = {
    0x2253DDA6, 0xCA88, 0x11CF, {0xAD, 0x29, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr VokIID IID_IVokFormatNames = {
    0x0DC991D2, 0xCA88, 0x11CF, {0xAD, 0x29, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr VokIID IID_IVokDropServices = {
    0x20804544, 0x606D, 0x11CF, {0x99, 0x89, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
// The interface media-format registrations are made for.
inline constexpr VokIID IID_IVokMediaFormat = {
    0x8C94EF06, 0xD047, 0x11CF, {0xA5, 0x67, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0}};
// The registration objects, their dictionaries and format information.
inline constexpr VokIID IID_IVokRegistration = {
    0x4D0A1E03, 0x7C35, 0x4B8E, {0x9A, 0x51, 0x6F, 0x2B, 0x10, 0x00, 0x00, 0x03}};
inline constexpr VokIID IID_IVokRegDictionary = {
    0x4D0A1E04, 0x7C35, 0x4B8E, {0x9A, 0x51, 0x6F, 0x2B, 0x10, 0x00, 0x00, 0x04}};
inline constexpr VokIID IID_IVokFormatInfo = {
    0x4D0A1E05, 0x7C35, 0x4B8E, {0x9A, 0x51, 0x6F, 0x2B, 0x10, 0x00, 0x00, 0x05}};

// The file-access class: a file opened for reading by its Windows path,
// read through streams of the component's own.
inline constexpr VokIID CLSID_VokFileAccess = {
    0xAC721BD9, 0x0015, 0x3F3E, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr VokIID IID_IVokFileAccess = {
    0xAC6B6FA2, 0x000E, 0x3DD0, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};

// The component's own media objects and their format enumerators.
inline constexpr VokIID IID_IVokMediaObject = {
    0x4D0A1E01, 0x7C35, 0x4B8E, {0x9A, 0x51, 0x6F, 0x2B, 0x10, 0x00, 0x00, 0x01}};
inline constexpr VokIID IID_IVokFormatEnum = {
    0x4D0A1E02, 0x7C35, 0x4B8E, {0x9A, 0x51, 0x6F, 0x2B, 0x10, 0x00, 0x00, 0x02}};

// The medium cannot be read: damaged, cut short, oversized, or a format
// known by name only (vok_error_code maps it to 8013).
constexpr VokResult VW_RESULT_UNREADABLE = static_cast<VokResult>(0x800412C3u);
constexpr VokResult VW_RESULT_UNKNOWN_FORMAT = VW_RESULT_UNREADABLE;
// An enumerator gave fewer than asked for.
constexpr VokResult VW_RESULT_FALSE = 1;
// The sound channel: no sound output device (8011), a sound shape the
// device refuses (8012), nothing playing (the host's 8006).
constexpr VokResult VW_RESULT_NO_DEVICE = static_cast<VokResult>(0x800412C0u);
constexpr VokResult VW_RESULT_BAD_FORMAT = static_cast<VokResult>(0x800412C2u);
constexpr VokResult VW_RESULT_NOT_PLAYING = static_cast<VokResult>(0x800412C4u);

// Format record, 20 bytes, as the system builds one.
struct VwFormatRecord {
  uint16_t format_id;
  uint16_t zero;
  uint32_t reserved;
  uint32_t one;
  int32_t minus_one;
  int32_t largest;
};
static_assert(sizeof(VwFormatRecord) == 20);

// The program's one sound channel, given by the viewer services' slot 20
// (one reference; the last release stops the sound and lets go of it). It
// plays the sound viewer media CreateViewer makes, once, a number of
// passes (0: until stopped) or endlessly, at a 16.16 rate factor (clamped
// to 1 .. 64 times and the device's bounds), polled by its player.
// Positions are bytes of the sound's samples as the viewer medium gives
// them to the device: a plain stored sound's own bytes, 16-bit samples for
// every other format.
inline constexpr VokIID IID_IVokSoundChannel = {
    0x4D0A1E07, 0x7C35, 0x4B8E, {0x9A, 0x51, 0x6F, 0x2B, 0x10, 0x00, 0x00, 0x07}};
struct VwSoundChannelOps {
  VokUnknownOps unk;
  // 3: refills the device; `attention` non-zero when the sound started, a
  // pass ended or it came to its end.
  VokResult (*poll)(VokInterface* self, int32_t* attention);
  // 4: stops what plays and starts the viewer medium's sound.
  VokResult (*play)(VokInterface* self, VokInterface* viewer, uint32_t passes, uint32_t rate);
  // 5: the byte position within the sound.
  VokResult (*position)(VokInterface* self, uint32_t* bytes);
  // 6: goes to a byte position (rounded down to a block); paused stays paused.
  VokResult (*seek)(VokInterface* self, uint32_t zero, uint32_t bytes);
  VokResult (*resume)(VokInterface* self);  // 7
  // 8: 1 while a sound plays (also while paused), else 0.
  VokResult (*state)(VokInterface* self, int32_t* playing);
  VokResult (*stop)(VokInterface* self);   // 9
  VokResult (*pause)(VokInterface* self);  // 10
  // 11: plays on at another rate from where the sound is.
  VokResult (*set_rate)(VokInterface* self, uint32_t rate);
  // 12: the sample rate the device was opened with (0 when none is open).
  VokResult (*device_rate)(VokInterface* self, uint32_t* rate);
};
static_assert(offsetof(VwSoundChannelOps, poll) == 3 * sizeof(void*));
static_assert(offsetof(VwSoundChannelOps, pause) == 10 * sizeof(void*));

// IVokViewerServices as far as it is built: 3 start, 4 stop, 5
// EnumRegistrations (media object or none, interface id, 1, out
// enumerator of registration objects), 8 MediaFromFile (a Windows path;
// the media object of its content), 15 ConvertMedia (a stored sound to a
// stream of its wave data bytes), 17 CreateViewer (a media object to a new
// viewer medium, an asset the host's asset instances draw and ask for
// properties; the type name "Image" or "Sound" copied when it fits), 20
// the sound channel (IVokSoundChannel, a new reference); the slots between
// answer 0x800407d0.
struct VwViewerServicesOps {
  VokUnknownOps unk;
  VokResult (*start)(VokInterface* self);
  VokResult (*stop)(VokInterface* self);
  VokResult (*enum_registrations)(VokInterface* self, VokInterface* media, const VokIID* iid, uint32_t one,
                                  VokInterface** out);
  VokResult (*unused6)(VokInterface* self);
  VokResult (*unused7)(VokInterface* self);
  VokResult (*media_from_file)(VokInterface* self, const char* path, VokInterface** out);
  VokResult (*unused9)(VokInterface* self);
  VokResult (*unused10)(VokInterface* self);
  VokResult (*unused11)(VokInterface* self);
  VokResult (*unused12)(VokInterface* self);
  VokResult (*unused13)(VokInterface* self);
  VokResult (*unused14)(VokInterface* self);
  VokResult (*convert_media)(VokInterface* self, VokInterface* media, VokInterface** out, uint32_t zero);
  VokResult (*unused16)(VokInterface* self);
  VokResult (*create_viewer)(VokInterface* self, VokInterface* media, char* type_name, uint32_t size,
                             VokInterface** out);
  VokResult (*unused18)(VokInterface* self);
  VokResult (*unused19)(VokInterface* self);
  VokResult (*sound_channel)(VokInterface* self, VokInterface** out);
};
static_assert(offsetof(VwViewerServicesOps, create_viewer) == 17 * sizeof(void*));
static_assert(offsetof(VwViewerServicesOps, sound_channel) == 20 * sizeof(void*));

// IVokFileAccess as far as it is built: 6 OpenFile (path, 1: reading only;
// a regular file), 23 MakeReader (0, callback, out reader: a stream over
// the file for IdentifyFormat; the callback is not called), 24
// StreamFromFile (buffer bytes, out stream over the file). The other slots
// answer 0x800407d0.
using VwReaderCallback = uintptr_t (*)(uintptr_t value);
struct VwFileAccessOps {
  VokUnknownOps unk;
  VokResult (*unused3)(VokInterface* self);
  VokResult (*unused4)(VokInterface* self);
  VokResult (*unused5)(VokInterface* self);
  VokResult (*open_file)(VokInterface* self, const char* path, uint32_t mode);
  VokResult (*unused7_22[16])(VokInterface* self);
  VokResult (*make_reader)(VokInterface* self, uint32_t zero, VwReaderCallback callback, VokInterface** out);
  VokResult (*stream_from_file)(VokInterface* self, uint32_t buffer, VokInterface** out);
};
static_assert(offsetof(VwFileAccessOps, open_file) == 6 * sizeof(void*));
static_assert(offsetof(VwFileAccessOps, make_reader) == 23 * sizeof(void*));

struct VwMediaTranslateOps {
  VokUnknownOps unk;
  VokResult (*new_media)(VokInterface* self, VokInterface** out);
  VokResult (*unused4)(VokInterface* self);
  VokResult (*unused5)(VokInterface* self);
  VokResult (*read_media)(VokInterface* self, VokInterface* media, const VwFormatRecord* record,
                          VokInterface* stream);
  VokResult (*unused7)(VokInterface* self);
  VokResult (*unused8)(VokInterface* self);
  // A stream over the medium's data in the format.
  VokResult (*data_stream)(VokInterface* self, VokInterface* media, const VwFormatRecord* record,
                           VokInterface** out);
  VokResult (*unused10)(VokInterface* self);
  VokResult (*free_data)(VokInterface* self, uint32_t handle);
};

struct VwFormatNamesOps {
  VokUnknownOps unk;
  VokResult (*format_id)(VokInterface* self, const char* name, VwFormatRecord* record);
  VokResult (*name_of_format)(VokInterface* self, uint32_t id, uint32_t size, char* buffer);
  VokResult (*unused5)(VokInterface* self);
  // The format's extension list (VwExtensionListOps), for a record that
  // format_id filled; `one` is 1.
  VokResult (*extensions)(VokInterface* self, const VwFormatRecord* record, uint32_t one, VokInterface** out);
  // The reader is a stream over the file's bytes; without one the file
  // spec (a Windows path) is read. One id at most.
  VokResult (*identify_format)(VokInterface* self, const void* file_spec, VokInterface* reader, uint32_t one,
                               uint32_t* count, uint16_t* ids);
};

// A format's file extensions, the one to give out first (".png").
struct VwExtensionListOps {
  VokUnknownOps unk;
  VokResult (*count)(VokInterface* self, uint32_t* count);
  // Extension n into `buffer` of `size` bytes; past the end the empty text.
  VokResult (*item)(VokInterface* self, uint32_t index, uint32_t size, char* buffer);
};

// The drop target a window is registered with (IDropTarget): the drag
// steps, points on the screen, key state bits 2 right button and 4 Shift;
// the effect none 0, copy 1, link 4. The data object is a media object of
// the component that offers the dropped files as kVokCfFormat_DraggedFiles.
inline constexpr VokIID IID_IDropTarget = {
    0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
struct VwPoint {
  int32_t x, y;
};
struct VwDropTargetOps {
  VokUnknownOps unk;
  VokResult (*drag_enter)(VokInterface* self, VokInterface* data, uint32_t keys, VwPoint point,
                          uint32_t* effect);
  VokResult (*drag_over)(VokInterface* self, uint32_t keys, VwPoint point, uint32_t* effect);
  VokResult (*drag_leave)(VokInterface* self);
  VokResult (*drop)(VokInterface* self, VokInterface* data, uint32_t keys, VwPoint point, uint32_t* effect);
};

// IVokDropServices as far as it is built: slot 3 registers a window's
// drop target (held until it is revoked or the window goes; a window
// registered already answers 0x80040003), slot 4 revokes it (0x80040001
// for a window that has none); files dropped on the window then reach the
// target as one drag played at the drop point (enter, over, drop). Slot 6 the name of file n of a
// dropped-files medium (a drop block, kVokCfFormat_DraggedFiles) into a
// buffer of at least 261 bytes (a longer name is refused, not cut), slot 7
// the number of its files, slot 8 ClipboardMedia, the clipboard's contents
// as a new media object (one reference) offering the device-independent
// bitmap, the device bitmap (in its DIB form), the metafile picture (a
// METAFILEPICT whose metafile stays the clipboard's) and rich text, in the
// clipboard's order, under the component's own format ids. Slot 5
// answers 0x800407d0.
struct VwDropServicesOps {
  VokUnknownOps unk;
  VokResult (*register_target)(VokInterface* self, uint32_t window, VokInterface* target);
  VokResult (*revoke_target)(VokInterface* self, uint32_t window);
  VokResult (*unused5)(VokInterface* self);
  VokResult (*dropped_file_name)(VokInterface* self, uint32_t medium, uint32_t index, char* buffer);
  VokResult (*dropped_file_count)(VokInterface* self, uint32_t medium, uint32_t* count);
  VokResult (*clipboard_media)(VokInterface* self, VokInterface** out);
};

struct VwMediaObjectOps {
  VokUnknownOps unk;
  // A new movable block of the medium's data in the format; the caller
  // frees it (FreeData).
  VokResult (*get_format_data)(VokInterface* self, const VwFormatRecord* record, uint32_t* handle);
  VokResult (*unused4)(VokInterface* self);
  VokResult (*unused5)(VokInterface* self);
  VokResult (*unused6)(VokInterface* self);
  VokResult (*unused7)(VokInterface* self);
  VokResult (*enum_formats)(VokInterface* self, uint32_t direction, VokInterface** out);
};

struct VwFormatEnumOps {
  VokUnknownOps unk;
  VokResult (*next)(VokInterface* self, uint32_t count, VwFormatRecord* records, uint32_t* fetched);
  VokResult (*skip)(VokInterface* self, uint32_t count);
  VokResult (*reset)(VokInterface* self);
};

// The registrations' enumerator (IVokFormatEnum over registration objects).
struct VwRegEnumOps {
  VokUnknownOps unk;
  VokResult (*next)(VokInterface* self, uint32_t count, VokInterface** items, uint32_t* fetched);
  VokResult (*skip)(VokInterface* self, uint32_t count);
  VokResult (*reset)(VokInterface* self);
};

struct VwRegistrationOps {
  VokUnknownOps unk;
  VokResult (*unused3)(VokInterface* self);
  VokResult (*get_format)(VokInterface* self, uint32_t* id, VokInterface** info);
  VokResult (*unused5)(VokInterface* self);
  // 0 and a reader (the registration) when it reads the medium, else 1.
  VokResult (*can_read)(VokInterface* self, VokInterface* media, VokInterface** reader);
  VokResult (*get_format_entries)(VokInterface* self, uint32_t room, uint32_t* count, uint32_t* entries);
  VokResult (*get_dictionary)(VokInterface* self, VokInterface** dictionary, void* scratch);
};
// Callers reach these by slot number.
static_assert(offsetof(VwRegistrationOps, get_format) == 4 * sizeof(void*));
static_assert(offsetof(VwRegistrationOps, can_read) == 6 * sizeof(void*));
static_assert(offsetof(VwRegistrationOps, get_format_entries) == 7 * sizeof(void*));
static_assert(offsetof(VwRegistrationOps, get_dictionary) == 8 * sizeof(void*));

// Values are texts (type 9), always ended within the buffer.
struct VwRegDictionaryOps {
  VokUnknownOps unk;
  VokResult (*unused3)(VokInterface* self);
  VokResult (*unused4)(VokInterface* self);
  VokResult (*get_value)(VokInterface* self, int type, void* buffer, uint32_t size, const char* key);
};

struct VwFormatInfoOps {
  VokUnknownOps unk;
  VokResult (*unused3)(VokInterface* self);
  VokResult (*unused4)(VokInterface* self);
  VokResult (*unused5)(VokInterface* self);
  // No file types of its own: 1 with none.
  VokResult (*get_file_types)(VokInterface* self, uint32_t room, uint32_t* count, uint32_t* types);
  VokResult (*unused7)(VokInterface* self);
  // "description", a NUL, then the file patterns ("*.png;*.apng"), a NUL.
  VokResult (*get_filter_text)(VokInterface* self, uint32_t room, char* buffer);
};
