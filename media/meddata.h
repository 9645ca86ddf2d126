// Media data objects: where the bytes of one medium of an icon live (a
// linked file, one data record, the icon's chunk records, a chunk list
// handed in, a temporary file or memory), their stored payload inside a
// media element's block, and byte streams over them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/vokabi.h"
#include "store/chunk.h"
#include "store/node.h"
#include "store/record.h"

// Media kinds, stored in front of the payload.
enum : int16_t {
  MED_LINKED = 1,
  MED_RECORD = 2,
  MED_CHUNKED = 3,
  MED_CHUNK_LIST = 4,
  MED_TEMPORARY = 5,
  MED_MEMORY = 6,
};

// Record types of stored media.
constexpr int16_t MED_RT_CHUNK = 60;
constexpr int16_t MED_RT_DATA = 62;
// Bytes of every chunk record but the last.
constexpr uint32_t MED_CHUNK_SIZE = 4096;
// Data above this shows the progress dialog while it is cut into chunks.
constexpr uint32_t MED_PROGRESS_THRESHOLD = 16384;
constexpr int MED_FORMAT_SIZE = 256;
// Location forms of the payload's first part.
constexpr int MED_LOCATION_REFERENCE = 0;
constexpr int MED_LOCATION_EMBEDDED = 1;

struct MediaData {
  int16_t kind = 0;
  IconId icon = 0;
  int16_t tag = 0;  // the location's tag; 0 before BindIcon
  bool bound = false;
  char format[MED_FORMAT_SIZE] = {};
  RecordRequest record{};  // kind 2: the data record
  ChunkList chunks{};      // kinds 3 (owned) and 4 (borrowed)
  uint32_t serial = 0;     // kind 6: unique while the object lives
  char temp_path[260] = {};
  VokInterface* stream = nullptr;  // the stream handed out
  VokInterface* setup = nullptr;   // its set-up interface
  // Kind 1 at an http or https location: the transfer of the URL stream
  // handed out, whose bytes go to the download cache when it is dropped.
  VokInterface* transfer = nullptr;
};

// How long operations show their progress and learn of Cancel (the
// progress dialog by default; tests put in their own).
struct MedProgress {
  int (*open)(const char* title, int32_t maximum);
  void (*step)(int32_t position, const char* status);
  int (*cancelled)();  // pumps messages; nonzero when Cancel was pressed
  void (*close)();
};
void med_set_progress(const MedProgress* progress);  // null: the dialog

// Construction and destruction. Null for kind 0 or a kind not in the table.
MediaData* med_data_new(int16_t kind);
void med_data_destroy(MediaData* m);
// Records the icon and tag; MediaDataBase2 kinds are reset first. 0.
int med_data_bind_icon(MediaData* m, IconId icon, int16_t tag);
int med_data_reset(MediaData* m);
// Kind 4: takes a chunk list (not freed by the object).
int med_data_set_source_handle(MediaData* m, ChunkList list);

// The payload: its stored size in a form, written into `out` (of that
// size), and read from `length` bytes (5000 when the bytes do not fit
// what they say; the object is left empty).
uint32_t med_data_stored_size(const MediaData* m, int option);
int med_data_write_record(MediaData* m, uint8_t* out, int option);
int med_data_read_record(MediaData* m, const uint8_t* payload, uint32_t length);

// A stream over the bytes with a new reference (the caller releases it).
// Linked media: the file the location names (found as given, along the
// search path or beside the piece), a regular file only, read whole into
// memory (8 beyond MED_LINKED_LIMIT); a "file://" URL names a file. An
// http or https URL is read from the download cache when it holds it,
// else through a URL stream that fetches as it is read and leaves the
// whole medium in the cache when dropped; other URLs answer 2.
int med_data_open_stream(MediaData* m, VokInterface** out);
constexpr uint32_t MED_LINKED_LIMIT = 256u << 20;
// All the stream's bytes (8 when longer than `limit`). Never fetches: an
// http or https medium not in the download cache answers 2 (a picture is
// read this way to be shown, and a draw must not wait for the network).
int med_data_read_all(MediaData* m, std::vector<uint8_t>* out, uint32_t limit);
// Kind 1: whether the location names an http, https, file or rtsp URL.
bool med_data_is_url(const MediaData* m);
// Kind 1 with the URL stream last handed out: how its transfer goes (0
// while it goes well or once it is done, else the failure); 0 without one.
int med_data_poll_transfer(MediaData* m);
// A picture at an http or https location fetched while it is shown,
// without waiting for the network: `med_data_fetch_begin` opens the URL
// stream and starts its transfer (0; 2 when the medium is no such URL;
// 1 when the download cache holds it already, nothing started; else the
// failure). `med_data_fetch_step` lets the transfer take one step: 1
// while it goes on; 0 once it ended with the whole medium, which is then
// in the download cache (8006 when the cache did not take it); else the
// failure (the stream let go either way; 8 once more than `limit` bytes
// came, nothing kept). `received`, when given, is told the bytes received
// so far.
int med_data_fetch_begin(MediaData* m);
int med_data_fetch_step(MediaData* m, uint32_t limit, uint32_t* received = nullptr);
// The option of the transfer of the URL stream last handed out (kind 1),
// or the read-ahead of the chunk stream (kinds 3 and 4); 0 when there is
// no such stream, else the stream's answer.
int med_data_set_stream_option(MediaData* m, uint32_t value);
// Ahead of use. A record medium with `flag` brings its record into the
// record cache and lets go of it. A linked medium answers 0 when the
// download cache holds its data; otherwise an http or https URL is fetched
// into the download cache (the fetch's answer), and a local file's whole
// bytes go there with `flag` (the add's answer; an empty file or body is
// not kept), else 8006. Other kinds: 0.
int med_data_preload(MediaData* m, int flag);
// Releases what Preload brought in: the record leaves the record cache; a
// linked medium's data leaves the download cache. 0.
int med_data_unload(MediaData* m);
// Fills the object from a stream: a new data record (kind 2), new chunk
// records (kind 3: the icon's old chunks stay until the new list is
// whole; 8015 on Cancel; 8, out of memory, for a sound over about 20 MB,
// whose chunks do not all fit the record cache between saves), or the
// stream kept (kind 6).
int med_data_import_from_stream(MediaData* m, VokInterface* stream, const char* format);
int med_data_set_format(MediaData* m, const char* format);
// The length of the stream (0 on any failure).
int med_data_size(MediaData* m, uint32_t* out);
// The identifying text.
int med_data_describe(const MediaData* m, char* buffer, int size);
// Deletes the stored bytes and location blocks from the icon.
int med_data_discard(MediaData* m);
// Gives the object its own copy of its location blocks (and, kind 2, of
// its record).
int med_data_duplicate(MediaData* m);
// Kind 2: copies the record into another file of the same type.
int med_data_copy_record_to_file(MediaData* m, int slot);
// Fills the object with another one's bytes and format (after giving it
// its own location blocks); kinds 2, 3 and 6.
int med_data_copy_from(MediaData* m, MediaData* other);
// A linked object's location from an expression text; 8006 when it does
// not compile.
int med_link_set_location_text(MediaData* linked, const char* text);
// The location takes a path as a quoted text: 0, 8006 when it does not
// compile; 0 and nothing kept without a location.
int med_data_set_path(MediaData* m, const char* path);
// The path the location gives (a relative one from the piece's folder); 1,
// or 0 without a location or a path.
int med_data_resolve_path(const MediaData* m, char* path, int size);
// The medium's format name into `buffer`: the object's own, or for linked
// media the format its content shows (empty when none is known, and the
// buffer left as it is without a path). 0, or the stream's error.
int med_data_format_name(MediaData* m, char* buffer, int size);

// The viewer media object of the bytes (one reference, *out), its type
// name into `type`: the stream is read into a new medium of the named
// format and the viewer services make the viewer over it. 8011 without the
// media or viewer services, 8013 for a format they do not know, else the
// mapped result.
int med_data_make_viewer_media(VokInterface* stream, const char* format, VokInterface** out, char* type,
                               int type_size);
// The same over bytes in memory (copied).
int med_data_viewer_of_bytes(const uint8_t* bytes, uint32_t size, const char* format, VokInterface** out,
                             char* type, int type_size);
// The object's bytes as a viewer media object: its stream in its format
// (for linked media the format its content shows, the file located as the
// stream locates it). 2 when a linked medium cannot be found.
int med_data_create_viewer_media(MediaData* m, VokInterface** out, char* type, int type_size);

// A stored copy of a linked medium for the icon, under a location of its
// own that names the same file: one data record (`med_copy_to_record`) or
// the icon's chunk records (`med_copy_to_chunks`). 0 with the new object
// in *out; on failure nothing new is left in the icon.
int med_copy_to_record(MediaData* linked, MediaData** out, IconId icon);
int med_copy_to_chunks(MediaData* linked, MediaData** out, IconId icon);
