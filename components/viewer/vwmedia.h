// The viewer services' media side: formats known by name and by content,
// pictures decoded to 32-bit pixels and sounds to 16-bit samples through
// the system's reference decoders. Everything here reads memory or a
// caller's byte source; nothing keeps global state beyond the constant
// format table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Answers. 8013 is the component's "cannot read this medium": bad, cut
// short or oversized data, and formats known by name only.
constexpr int VW_OK = 0;
constexpr int VW_E_UNREADABLE = 8013;
constexpr int VW_E_NOMEMORY = 8;

// Decoded pictures are refused from their header beyond these.
constexpr uint32_t VW_MAX_SIDE = 16384;
constexpr uint64_t VW_MAX_DECODED = 256ull * 1024 * 1024;

enum VwCategory : uint8_t { VW_NONE = 0, VW_PICTURE = 1, VW_SOUND = 2 };

// Format ids are positions in the table (1 on); pieces store the names.
enum VwFormatId : uint16_t {
  VW_FMT_UNKNOWN = 0,
  VW_FMT_BMP,
  VW_FMT_DIB,
  VW_FMT_BITMAP,
  VW_FMT_METAFILE,
  VW_FMT_WMF,
  VW_FMT_PICT,
  VW_FMT_PNG,
  VW_FMT_JPEG,
  VW_FMT_GIF,
  VW_FMT_Q3SND,
  VW_FMT_VOX,
  VW_FMT_WAVE,
  VW_FMT_AIFF,
  VW_FMT_AU,
  VW_FMT_FLAC,
  VW_FMT_VORBIS,
  VW_FMT_OPUS,
  VW_FMT_MP3,
  VW_FMT_RTF,            // rich text: only handed over on the clipboard, no registration
  VW_FMT_DRAGGED_FILES,  // a list of dropped files (a drop block), no registration
  VW_FMT_COUNT
};

struct VwFormatInfo {
  const char* name;        // "kVokCfFormat_PNG"
  const char* extensions;  // ".png;.apng": the first is the one given out
  const char* dictionary;  // the registration's description
  VwCategory category;
  bool readable;  // false: known by name only
};

// The entry of a format id; null for ids outside the table.
const VwFormatInfo* vw_format_info(uint16_t id);
// The id of a format name (exact); VW_FMT_UNKNOWN when none.
uint16_t vw_format_id(const char* name);
// Copies the format's name into `buffer` (always ended within `size`);
// the name's length, or 0 when the id is unknown or the buffer too small.
uint32_t vw_format_name(uint16_t id, char* buffer, uint32_t size);
// The format the first bytes of a file show; VW_FMT_UNKNOWN when none.
// Formats without a signature of their own (DIB, BITMAP, the metafile
// picture, Q3Snd, VOX) are never answered here.
uint16_t vw_identify(const uint8_t* data, size_t size);

// ---- Pictures ----
// The order of a decoded pixel's four bytes: red first, or blue first as
// the 32-bit bitmaps the host draws lay them out. Alpha is last in both.
enum VwPixelOrder : uint8_t { VW_ORDER_RGBA = 0, VW_ORDER_BGRA = 1 };

// Bytes a vector leaves as they come when it grows: pixel buffers their
// decoders fill whole are not cleared first (assign still clears).
template <class T>
struct VwUninit : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = VwUninit<U>;
  };
  VwUninit() = default;
  template <class U>
  VwUninit(const VwUninit<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
using VwPixels = std::vector<uint8_t, VwUninit<uint8_t>>;

struct VwImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t depth = 0;      // bits per pixel of the stored picture
  bool has_alpha = false;  // false: every pixel's alpha is 255
  // width x height x 4, top row first, not premultiplied, in the order the
  // decoding was asked for (red first unless asked otherwise).
  VwPixels rgba;
};

// Reads the picture's size and depth from its header only (no decoding);
// the same limits as vw_decode_image apply.
int vw_image_header(uint16_t format, const uint8_t* data, size_t size, VwImage* out);
// Decodes the first picture of the data; `out` is cleared first and left
// empty on failure. The pixels are the same in either order, only their
// bytes placed differently.
int vw_decode_image(uint16_t format, const uint8_t* data, size_t size, VwImage* out,
                    VwPixelOrder order = VW_ORDER_RGBA);

// ---- Sounds ----
// A byte source the sound readers pull from (a stream of the host, a
// memory block). Answers -1 on failure.
struct VwSource {
  void* user = nullptr;
  int64_t (*length)(void* user) = nullptr;
  int64_t (*read)(void* user, void* buffer, int64_t count) = nullptr;
  int64_t (*seek)(void* user, int64_t offset, int whence) = nullptr;  // 0 set, 1 current, 2 end
  int64_t (*tell)(void* user) = nullptr;
};

// A memory block as a source; `state` holds the position.
struct VwMemory {
  const uint8_t* data = nullptr;
  int64_t size = 0;
  int64_t position = 0;
};
VwSource vw_memory_source(VwMemory* state);

struct VwSoundInfo {
  uint16_t format = 0;
  uint32_t channels = 0;
  uint32_t rate = 0;
  uint32_t bits = 0;       // bits per sample as stored (16 for compressed codings)
  uint64_t frames = 0;     // as announced; exact after decoding
  uint32_t data_rate = 0;  // bytes per second of the stored data
};
struct VwSound {
  VwSoundInfo info;
  std::vector<int16_t> samples;  // interleaved, frames x channels
};

// The whole source from its start, at most `limit` bytes (longer is
// unreadable).
int vw_read_source(const VwSource& source, uint64_t limit, std::vector<uint8_t>* out);

// Samples decoded at most are this many bytes of 16-bit output.
constexpr uint64_t VW_MAX_SOUND_BYTES = 256ull * 1024 * 1024;

// Decodes a whole sound file of a sound format through the source; `out`
// is cleared first and left empty on failure.
int vw_decode_sound(uint16_t format, const VwSource& source, VwSound* out);
int vw_decode_sound_bytes(uint16_t format, const uint8_t* data, size_t size, VwSound* out);
// Only the properties (channels, rate, bits, frames as announced).
int vw_sound_info(uint16_t format, const uint8_t* data, size_t size, VwSoundInfo* out);

// ---- Stored sounds (kVokCfFormat_Q3Snd) ----
// The sound header of 48 bytes, its additional block, then the data:
// plain samples, encoding 2 (compressed with a format block) or encoding 3
// (3:1 or 6:1 packed samples). Decoded to 16 bits.
int vw_q3snd_decode(const uint8_t* data, size_t size, VwSound* out);
// The bytes of the wave data chunk the header announces (snd_wave_header):
// the data as stored, encoding 3's expanded 3 or 6 times at the header's
// bits. For sound export.
int vw_q3snd_wave_data(const uint8_t* data, size_t size, std::vector<uint8_t>* out);
