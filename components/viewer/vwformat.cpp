// The format table and identification by content.
#include <cstring>

#include "components/viewer/vwmedia.h"

namespace {

// A row's place is its format id: vw_format_info indexes straight into the table, so rows must
// stay in the order of the VW_FMT_ values.
const VwFormatInfo kFormats[VW_FMT_COUNT] = {
    {"", "", "", VW_NONE, false},
    {"kVokCfFormat_BMP", ".bmp;.dib", "Windows bitmap file", VW_PICTURE, true},
    {"kVokCfFormat_DIB", ".dib", "Device-independent bitmap", VW_PICTURE, true},
    {"kVokCfFormat_BITMAP", ".bmp", "Device bitmap", VW_PICTURE, true},
    {"kVokCfFormat_MetafilePict", ".wmf", "Metafile picture", VW_PICTURE, false},
    {"kVokCfFormat_WMF", ".wmf", "Placeable metafile", VW_PICTURE, true},
    {"kVokCfFormat_PICT", ".pct;.pict", "PICT picture (not read)", VW_PICTURE, false},
    {"kVokCfFormat_PNG", ".png", "PNG picture", VW_PICTURE, true},
    {"kVokCfFormat_JPEG", ".jpg;.jpeg;.jpe", "JPEG picture", VW_PICTURE, true},
    {"kVokCfFormat_GIF", ".gif", "GIF picture", VW_PICTURE, true},
    {"kVokCfFormat_Q3Snd", ".wav", "Stored sound", VW_SOUND, true},
    {"kVokCfFormat_VOX", ".vox", "VOX speech (not read)", VW_SOUND, false},
    {"kVokCfFormat_WAVE", ".wav", "WAVE sound", VW_SOUND, true},
    {"kVokCfFormat_AIFF", ".aif;.aiff;.aifc", "AIFF sound", VW_SOUND, true},
    {"kVokCfFormat_AU", ".au;.snd", "AU sound", VW_SOUND, true},
    {"kVokCfFormat_FLAC", ".flac", "FLAC sound", VW_SOUND, true},
    {"kVokCfFormat_OggVorbis", ".ogg;.oga", "Ogg Vorbis sound", VW_SOUND, true},
    {"kVokCfFormat_Opus", ".opus", "Opus sound", VW_SOUND, true},
    {"kVokCfFormat_MP3", ".mp3", "MPEG layer 3 sound", VW_SOUND, true},
    {"Rich Text Format", ".rtf", "Rich text", VW_NONE, false},
    {"kVokCfFormat_DraggedFiles", "", "Dropped files", VW_NONE, false},
};

// Bytes are widened to unsigned before the shift; a plain promoted int moved up by 24 could run
// into its sign bit.
uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The length is tested before memcmp, so callers may pass an offset past the end and get false.
// strlen measures the text, so a signature holding a zero byte cannot be tested here.
bool starts(const uint8_t* d, size_t n, size_t at, const char* text) {
  const size_t k = std::strlen(text);
  return n >= at + k && std::memcmp(d + at, text, k) == 0;
}

// An MPEG audio layer 3 frame header at `p` (four bytes there).
bool mp3_frame(const uint8_t* p) {
  // Eleven set bits mark the start of a frame: all of the first byte and the top three of the
  // second.
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int version = (p[1] >> 3) & 3;
  const int layer = (p[1] >> 1) & 3;
  const int bitrate = p[2] >> 4;
  const int rate = (p[2] >> 2) & 3;
  // Version 1, bitrate 15 and rate 3 are reserved values, and layer III is coded as 1. Free-format
  // streams (bitrate 0) are turned down too. FF FB 90 gives version 3, layer 1, bitrate 9, rate 0
  // and passes.
  return version != 1 && layer == 1 && bitrate != 0 && bitrate != 15 && rate != 3;
}

uint16_t identify_ogg(const uint8_t* d, size_t n) {
  // The first page holds the codec's identification packet alone.
  if (n < 27) return VW_FMT_UNKNOWN;
  const size_t segments = d[26];
  // The segment table, one byte a segment, sits between the 27-byte page header and the body: with
  // one segment the packet starts at 28.
  const size_t body = 27 + segments;
  if (starts(d, n, body, "\x01vorbis")) return VW_FMT_VORBIS;
  if (starts(d, n, body, "OpusHead")) return VW_FMT_OPUS;
  return VW_FMT_UNKNOWN;
}

}  // namespace

const VwFormatInfo* vw_format_info(uint16_t id) {
  return id > VW_FMT_UNKNOWN && id < VW_FMT_COUNT ? &kFormats[id] : nullptr;
}

uint16_t vw_format_id(const char* name) {
  if (!name) return VW_FMT_UNKNOWN;
  for (uint16_t id = 1; id < VW_FMT_COUNT; ++id)
    if (std::strcmp(kFormats[id].name, name) == 0) return id;
  return VW_FMT_UNKNOWN;
}

// Returns the name's length without its terminator, or 0 on failure. A name is never cut: one of
// 16 characters needs a size of 17, and with less the buffer is left as an empty string.
uint32_t vw_format_name(uint16_t id, char* buffer, uint32_t size) {
  const VwFormatInfo* f = vw_format_info(id);
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  if (!f) return 0;
  const size_t n = std::strlen(f->name);
  if (n >= size) return 0;
  std::memcpy(buffer, f->name, n + 1);
  return uint32_t(n);
}

// The first match wins. The loose MPEG frame test, which has no signature text to go by, comes
// after the firmer ones. A match tells the kind only; the decoder may still refuse the data.
uint16_t vw_identify(const uint8_t* d, size_t n) {
  if (!d) return VW_FMT_UNKNOWN;
  if (starts(d, n, 0, "\x89PNG\r\n\x1a\n")) return VW_FMT_PNG;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return VW_FMT_JPEG;
  if (starts(d, n, 0, "GIF87a") || starts(d, n, 0, "GIF89a")) return VW_FMT_GIF;
  if (n >= 18 && d[0] == 'B' && d[1] == 'M') {
    const uint32_t info = le32(d + 14);
    // Two letters alone are weak evidence, so the information header's size must also be a known
    // one.
    if (info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124)
      return VW_FMT_BMP;
  }
  if (n >= 22 && le32(d) == 0x9AC6CDD7u) return VW_FMT_WMF;
  if (n >= 12 && starts(d, n, 0, "RIFF") && starts(d, n, 8, "WAVE")) return VW_FMT_WAVE;
  if (n >= 12 && starts(d, n, 0, "FORM") && (starts(d, n, 8, "AIFF") || starts(d, n, 8, "AIFC")))
    return VW_FMT_AIFF;
  // The second word is the offset of the samples, which cannot lie inside the 24-byte header.
  if (n >= 24 && starts(d, n, 0, ".snd") && be32(d + 4) >= 24) return VW_FMT_AU;
  if (starts(d, n, 0, "fLaC")) return VW_FMT_FLAC;
  if (starts(d, n, 0, "OggS")) return identify_ogg(d, n);
  // A tag is taken as MP3 without looking at what follows it.
  if (starts(d, n, 0, "ID3") && n >= 10) return VW_FMT_MP3;
  if (n >= 4 && mp3_frame(d)) return VW_FMT_MP3;
  // PICT files carry 512 bytes of their own before the picture's version
  // opcode (0x0011 0x02FF for version 2).
  if (n >= 532 && d[522] == 0x00 && d[523] == 0x11 && d[524] == 0x02 && d[525] == 0xFF) return VW_FMT_PICT;
  return VW_FMT_UNKNOWN;
}
