// Stored sounds: the 48-byte sound header a piece keeps, its additional
// block, then the data. The header is read through the one sound-header
// check every reader uses; plain samples are taken as they are, encoding 2
// through libsndfile behind the wave header the header announces, and
// encoding 3 (3:1 and 6:1 packed samples) through libavcodec's decoders.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>
#include <new>

#include "components/viewer/vwmedia.h"
#include "media/sndhead.h"

namespace {

// What read_stored finds in a stored sound. The data pointer points into the caller's buffer and
// nothing is copied, so a Stored must not outlive the bytes it was read from.
struct Stored {
  SoundFormat format;
  uint32_t header_length = 0;
  const uint8_t* data = nullptr;  // format.length bytes
  int ratio = 0;                  // encoding 3: 3 or 6
};

// Splits the input into header, additional block and data, and refuses more than 32 bits can
// count, so the narrowing casts below lose nothing.
int read_stored(const uint8_t* d, size_t n, Stored* s) {
  if (!d || n < SND_HEADER_SIZE || n > 0xFFFFFFFFu) return VW_E_UNREADABLE;
  // The additional block's length is a signed 16-bit value, low byte first. With 32 stored here
  // the header is 80 bytes long and the data starts at byte 80; a negative length is refused.
  const int16_t extra = int16_t(d[46] | d[47] << 8);
  if (extra < 0 || SND_HEADER_SIZE + uint32_t(extra) > n) return VW_E_UNREADABLE;
  s->header_length = SND_HEADER_SIZE + uint32_t(extra);
  const int r = snd_read_header(d, s->header_length, uint32_t(n - s->header_length), &s->format);
  if (r == SND_DAMAGED) return VW_E_UNREADABLE;
  s->data = d + s->header_length;
  if (s->format.encoding == SND_ENCODING_PACKED) {
    // For packed samples byte 21 tells the packing: 1 is 3:1, 2 is 6:1, and other values are
    // refused.
    s->ratio = d[21] == 1 ? 3 : d[21] == 2 ? 6 : 0;
    if (!s->ratio) return VW_E_UNREADABLE;
  }
  return VW_OK;
}

// Owns the decoder's three objects, so each early return in unpack frees them. The free calls
// accept null, which covers a failed allocation; unpack checks the pointers before use.
struct Codec {
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  ~Codec() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
  }
};

// Packed samples to 16 bits, interleaved. Each packet of the 3:1 coding
// is two bytes a channel, of the 6:1 coding one; the data must be whole
// packets.
int unpack(const Stored& s, std::vector<int16_t>* out) {
  const int channels = s.format.channels;
  const uint32_t unit = uint32_t(channels) * (s.ratio == 3 ? 2 : 1);
  if (s.format.length == 0 || s.format.length % unit) return VW_E_UNREADABLE;
  // Counted in samples, not bytes: 1200 packed bytes at 3:1 give 3600 samples, or 7200 bytes of
  // output. The 64-bit product cannot overflow before the limit is checked.
  const uint64_t total = uint64_t(s.format.length) * uint64_t(s.ratio);
  if (total * 2 > VW_MAX_SOUND_BYTES) return VW_E_UNREADABLE;
  const AVCodec* codec = avcodec_find_decoder(s.ratio == 3 ? AV_CODEC_ID_MACE3 : AV_CODEC_ID_MACE6);
  if (!codec) return VW_E_UNREADABLE;
  Codec c;
  c.ctx = avcodec_alloc_context3(codec);
  if (!c.ctx || !c.packet || !c.frame) return VW_E_NOMEMORY;
  // Packed data carries no description of itself, so the decoder learns channels and rate from the
  // sound header before it is opened.
  av_channel_layout_default(&c.ctx->ch_layout, channels);
  c.ctx->sample_rate = int(s.format.rate_hz);
  if (avcodec_open2(c.ctx, codec, nullptr) < 0) return VW_E_UNREADABLE;
  try {
    out->clear();
    out->reserve(size_t(total));
    // A step is a multiple of the unit, and so is the whole length, so neither a full piece nor
    // the shorter last one cuts a packet in two.
    const uint32_t step = unit * 512;
    for (uint32_t at = 0; at < s.format.length; at += step) {
      const uint32_t n = std::min(step, s.format.length - at);
      // The bytes are copied because decoders may read a little past their input: av_new_packet
      // adds the padding they need, which the caller's buffer need not have.
      if (av_new_packet(c.packet, int(n)) < 0) return VW_E_NOMEMORY;
      std::memcpy(c.packet->data, s.data + at, n);
      const int sent = avcodec_send_packet(c.ctx, c.packet);
      av_packet_unref(c.packet);
      if (sent < 0) return VW_E_UNREADABLE;
      // Ends when the decoder wants more input and on an error alike; samples lost that way show
      // up in the count at the end.
      while (avcodec_receive_frame(c.ctx, c.frame) == 0) {
        if (c.frame->format != AV_SAMPLE_FMT_S16P || c.frame->ch_layout.nb_channels != channels) {
          av_frame_unref(c.frame);
          return VW_E_UNREADABLE;
        }
        // The frame holds one plane per channel; the output wants the channels' samples side by
        // side.
        for (int i = 0; i < c.frame->nb_samples; ++i)
          for (int ch = 0; ch < channels; ++ch)
            out->push_back(reinterpret_cast<const int16_t*>(c.frame->extended_data[ch])[i]);
        av_frame_unref(c.frame);
      }
    }
  } catch (const std::bad_alloc&) {
    return VW_E_NOMEMORY;
  }
  // Success needs exactly the announced number of samples. On failure the vector may hold a part
  // of them, which vw_q3snd_decode clears.
  return out->size() == total ? VW_OK : VW_E_UNREADABLE;
}

// Encoding 2: the data behind the wave header the sound header announces.
int adpcm(const Stored& s, const uint8_t* d, VwSound* out) {
  uint8_t head[46 + 256];
  const uint32_t h = snd_wave_header(d, s.header_length, head, sizeof head);
  if (!h) return VW_E_UNREADABLE;
  std::vector<uint8_t> wave;
  try {
    // Header and data are joined in one block, since the wave reader takes a complete file from
    // memory.
    wave.assign(head, head + h);
    wave.insert(wave.end(), s.data, s.data + s.format.length);
  } catch (const std::bad_alloc&) {
    return VW_E_NOMEMORY;
  }
  return vw_decode_sound_bytes(VW_FMT_WAVE, wave.data(), wave.size(), out);
}

}  // namespace

int vw_q3snd_decode(const uint8_t* data, size_t size, VwSound* out) {
  *out = VwSound{};
  Stored s;
  if (int e = read_stored(data, size, &s)) return e;
  const SoundFormat& f = s.format;
  int e = VW_OK;
  if (f.encoding == SND_ENCODING_ADPCM) {
    e = adpcm(s, data, out);
  } else if (f.encoding == SND_ENCODING_PACKED) {
    e = unpack(s, &out->samples);
  } else {
    // The division drops a cut-off last block: 1002 bytes of 16-bit stereo, 4 bytes a block, are
    // 250 frames or 500 samples.
    const uint32_t count = f.length / f.block_align * uint32_t(f.channels);
    try {
      out->samples.resize(count);
    } catch (const std::bad_alloc&) {
      return VW_E_NOMEMORY;
    }
    // 8-bit samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512. 16-bit samples are stored low byte first.
    for (uint32_t i = 0; i < count; ++i)
      out->samples[i] =
          f.bits == 8 ? int16_t((s.data[i] - 128) * 256) : int16_t(s.data[2 * i] | s.data[2 * i + 1] << 8);
  }
  // A sound without samples counts as unreadable, and whatever a failed decoder left behind is
  // dropped.
  if (e || out->samples.empty()) {
    *out = VwSound{};
    return e ? e : VW_E_UNREADABLE;
  }
  // Set for all encodings, replacing what the wave reader filled in for encoding 2: the caller
  // sees the stored sound's own properties, with frames counted from the samples really decoded.
  out->info.format = VW_FMT_Q3SND;
  out->info.channels = uint32_t(f.channels);
  out->info.rate = f.rate_hz;
  out->info.bits = uint32_t(f.bits);
  out->info.frames = out->samples.size() / uint32_t(f.channels);
  out->info.data_rate = f.byte_rate;
  return VW_OK;
}

int vw_q3snd_wave_data(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  out->clear();
  Stored s;
  if (int e = read_stored(data, size, &s)) return e;
  try {
    if (s.format.encoding != SND_ENCODING_PACKED) {
      // Plain and encoding 2 data go out byte for byte, without decoding.
      out->assign(s.data, s.data + s.format.length);
      return VW_OK;
    }
    std::vector<int16_t> samples;
    if (int e = unpack(s, &samples)) return e;
    // As many bytes as the wave header announces, at the header's bits.
    const size_t bytes = size_t(s.format.length) * size_t(s.ratio);
    out->reserve(bytes);
    for (size_t i = 0; out->size() < bytes && i < samples.size(); ++i) {
      if (s.format.bits == 16) {
        out->push_back(uint8_t(samples[i] & 0xFF));
        if (out->size() < bytes) out->push_back(uint8_t(uint16_t(samples[i]) >> 8));
      } else {
        // Back to unsigned 8 bits by the high byte: -32768 becomes 0, 0 becomes 128 and 32767
        // becomes 255.
        out->push_back(uint8_t((samples[i] >> 8) + 128));
      }
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory midway must not leave the caller part of the data.
    out->clear();
    return VW_E_NOMEMORY;
  }
  return VW_OK;
}
