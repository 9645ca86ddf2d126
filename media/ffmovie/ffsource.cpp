// A movie file decoded frame by frame through libavformat and libavcodec.
#include "media/ffmovie/ffsource.h"

#include <cmath>
#include <cstring>
#include <string>

#include "win/kernel.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// Only the containers and codecs of the driver's kinds are ever opened:
// a file that claims another format is refused before any of its bytes
// reach a parser we did not choose.
constexpr const char* kFormats = "avi,mov,mp4,mpeg,mpegvideo,matroska,webm";
// Codecs are allowed by what they are, not by a decoder's name: one codec
// may have several decoders (MP3's first is "mp3float"), and any of them
// may be the one the library picks.
constexpr AVCodecID kCodecIds[] = {AV_CODEC_ID_MPEG4,      AV_CODEC_ID_H264,       AV_CODEC_ID_MJPEG,
                                   AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_VP8,
                                   AV_CODEC_ID_VP9,        AV_CODEC_ID_PCM_S16LE,  AV_CODEC_ID_PCM_U8,
                                   AV_CODEC_ID_MP2,        AV_CODEC_ID_MP3,        AV_CODEC_ID_AAC,
                                   AV_CODEC_ID_VORBIS,     AV_CODEC_ID_OPUS};
constexpr int kIoBuffer = 64 * 1024;

bool codec_allowed(AVCodecID id) {
  for (AVCodecID allowed : kCodecIds)
    if (id == allowed) return true;
  return false;
}

// The names of every decoder of the allowed codecs, as the library's
// white list options take them.
const std::string& codec_names() {
  static const std::string names = [] {
    std::string list;
    void* at = nullptr;
    while (const AVCodec* c = av_codec_iterate(&at)) {
      if (!av_codec_is_decoder(c) || !codec_allowed(c->id)) continue;
      if (!list.empty()) list += ',';
      list += c->name;
    }
    return list;
  }();
  return names;
}

struct File {
  win::HANDLE h = win::INVALID_HANDLE_VALUE;
  int64_t size = 0;
};

int read_file(void* opaque, uint8_t* buffer, int size) {
  auto* f = static_cast<File*>(opaque);
  win::DWORD got = 0;
  if (size <= 0) return 0;
  if (!win::ReadFile(f->h, buffer, static_cast<win::DWORD>(size), &got, nullptr)) return AVERROR(EIO);
  return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t seek_file(void* opaque, int64_t offset, int whence) {
  auto* f = static_cast<File*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return f->size;
  win::DWORD method = win::FILE_BEGIN;
  if (whence == SEEK_CUR)
    method = win::FILE_CURRENT;
  else if (whence == SEEK_END)
    method = win::FILE_END;
  else if (whence != SEEK_SET)
    return -1;
  win::LONG high = static_cast<win::LONG>(offset >> 32);
  const win::DWORD low =
      win::SetFilePointer(f->h, static_cast<win::LONG>(offset & 0xFFFFFFFF), &high, method);
  if (low == win::INVALID_SET_FILE_POINTER && win::GetLastError() != 0) return -1;
  return (static_cast<int64_t>(high) << 32) | low;
}

}  // namespace

struct FfSource {
  AVMediaType type = AVMEDIA_TYPE_VIDEO;
  File file;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;  // the frame held
  AVFrame* next = nullptr;
  SwsContext* sws = nullptr;
  int stream = -1;
  int width = 0, height = 0;
  int32_t frames = 0;
  double tempo = 0;
  int32_t current = -1;  // index of the frame held
  bool drained = false;  // the decoder has given its last frame
  bool flushed = false;  // the end of the file was handed to the decoder
};

namespace {

void close_stream(FfSource* s) {
  avcodec_free_context(&s->codec);
  if (s->format) avformat_close_input(&s->format);
  if (s->io) {
    av_freep(&s->io->buffer);
    avio_context_free(&s->io);
  }
  av_frame_unref(s->frame);
  s->stream = -1;
  s->current = -1;
  s->drained = s->flushed = false;
}

// Opens the demuxer and the picture's decoder from the start of the file.
bool open_stream(FfSource* s) {
  close_stream(s);
  if (win::SetFilePointer(s->file.h, 0, nullptr, win::FILE_BEGIN) != 0) return false;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  if (!buffer) return false;
  s->io = avio_alloc_context(buffer, kIoBuffer, 0, &s->file, read_file, nullptr, seek_file);
  if (!s->io) {
    av_free(buffer);
    return false;
  }
  s->format = avformat_alloc_context();
  if (!s->format) return false;
  s->format->pb = s->io;
  s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kFormats, 0);
  av_dict_set(&options, "codec_whitelist", codec_names().c_str(), 0);
  const int opened = avformat_open_input(&s->format, nullptr, nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return false;  // the demuxer freed the context
  if (avformat_find_stream_info(s->format, nullptr) < 0) return false;
  const AVCodec* decoder = nullptr;
  s->stream = av_find_best_stream(s->format, s->type, -1, -1, &decoder, 0);
  if (s->stream < 0 || !decoder) return false;
  const AVCodecParameters* par = s->format->streams[s->stream]->codecpar;
  if (!codec_allowed(par->codec_id) || decoder->id != par->codec_id) return false;
  if (s->type == AVMEDIA_TYPE_VIDEO &&
      (par->width <= 0 || par->height <= 0 || par->width > FFS_MAX_SIDE || par->height > FFS_MAX_SIDE))
    return false;
  if (s->type == AVMEDIA_TYPE_AUDIO &&
      (par->sample_rate <= 0 || par->ch_layout.nb_channels < 1 || par->ch_layout.nb_channels > 8))
    return false;
  s->codec = avcodec_alloc_context3(decoder);
  if (!s->codec || avcodec_parameters_to_context(s->codec, par) < 0) return false;
  // A later frame may declare a larger picture than the container did:
  // the decoder refuses it before it allocates anything for it.
  s->codec->max_pixels = static_cast<int64_t>(FFS_MAX_SIDE) * FFS_MAX_SIDE;
  av_dict_set(&options, "codec_whitelist", codec_names().c_str(), 0);
  const int codec_opened = avcodec_open2(s->codec, decoder, &options);
  av_dict_free(&options);
  if (codec_opened < 0) return false;
  s->width = par->width;
  s->height = par->height;
  return true;
}

// The next frame in showing order into s->frame; false at the end.
bool decode_next(FfSource* s) {
  while (!s->drained) {
    const int got = avcodec_receive_frame(s->codec, s->next);
    if (got == 0) {
      // A frame whose size changed past the limit ends the movie here.
      if (s->type == AVMEDIA_TYPE_VIDEO &&
          (s->next->width <= 0 || s->next->height <= 0 || s->next->width > FFS_MAX_SIDE ||
           s->next->height > FFS_MAX_SIDE)) {
        av_frame_unref(s->next);
        s->drained = true;
        return false;
      }
      av_frame_unref(s->frame);
      av_frame_move_ref(s->frame, s->next);
      ++s->current;
      return true;
    }
    if (got == AVERROR_EOF || got != AVERROR(EAGAIN)) {
      s->drained = true;
      return false;
    }
    if (s->flushed) {
      s->drained = true;
      return false;
    }
    // Feed the decoder the picture's next packet.
    bool fed = false;
    while (!fed) {
      const int read = av_read_frame(s->format, s->packet);
      if (read < 0) {
        avcodec_send_packet(s->codec, nullptr);
        s->flushed = true;
        break;
      }
      if (s->packet->stream_index == s->stream) {
        // A packet the decoder refuses is skipped; the next one may decode.
        avcodec_send_packet(s->codec, s->packet);
        fed = true;
      }
      av_packet_unref(s->packet);
    }
  }
  return false;
}

// The frames of the picture's stream that can be shown: its packets,
// counted once, but not those the demuxer marks to be decoded and dropped
// (what an edit list cuts from an MP4 or MOV file).
int32_t count_frames(FfSource* s) {
  int32_t n = 0;
  while (av_read_frame(s->format, s->packet) >= 0) {
    if (s->packet->stream_index == s->stream && !(s->packet->flags & AV_PKT_FLAG_DISCARD) && n < INT32_MAX)
      ++n;
    av_packet_unref(s->packet);
  }
  return n;
}

}  // namespace

namespace {

// The file opened and the stream's decoder ready at the start.
FfSource* open_source(const char* path, AVMediaType type) {
  if (!path) return nullptr;
  auto* s = new FfSource;
  s->type = type;
  s->file.h = win::CreateFileA(path, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING, 0,
                               win::HANDLE{});
  s->packet = av_packet_alloc();
  s->frame = av_frame_alloc();
  s->next = av_frame_alloc();
  bool ok = s->file.h != win::INVALID_HANDLE_VALUE && s->packet && s->frame && s->next;
  if (ok) {
    win::DWORD high = 0;
    const win::DWORD low = win::GetFileSize(s->file.h, &high);
    s->file.size = (static_cast<int64_t>(high) << 32) | low;
    ok = open_stream(s);
  }
  if (!ok) {
    ffs_close(s);
    return nullptr;
  }
  return s;
}

}  // namespace

FfSource* ffs_open(const char* path) {
  FfSource* s = open_source(path, AVMEDIA_TYPE_VIDEO);
  if (!s) return nullptr;
  AVStream* st = s->format->streams[s->stream];
  const AVRational rate = av_guess_frame_rate(s->format, st, nullptr);
  s->tempo = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
  bool ok = std::isfinite(s->tempo) && s->tempo > 0;
  if (ok) {
    s->frames = count_frames(s);
    // Back to the start for decoding; a file with no picture packets is no movie.
    ok = s->frames > 0 && open_stream(s);
  }
  if (!ok) {
    ffs_close(s);
    return nullptr;
  }
  return s;
}

FfSource* ffs_open_sound(const char* path) {
  return open_source(path, AVMEDIA_TYPE_AUDIO);
}

bool ffs_restart(FfSource* s) {
  return open_stream(s);
}

bool ffs_seek_sound(FfSource* s, double seconds) {
  if (!s->codec || !std::isfinite(seconds) || seconds <= 0) return false;
  const AVStream* st = s->format->streams[s->stream];
  const double base = av_q2d(st->time_base);
  if (!(base > 0)) return false;
  const double ticks = seconds / base + (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0);
  if (!std::isfinite(ticks) || ticks >= 9.0e18) return false;
  const int64_t at = static_cast<int64_t>(ticks);
  // At or before the time: the caller drops what lies before it.
  if (avformat_seek_file(s->format, s->stream, INT64_MIN, at, at, 0) < 0) return false;
  avcodec_flush_buffers(s->codec);
  s->drained = s->flushed = false;
  return true;
}

double ffs_sound_time(const FfSource* s, const AVFrame* f) {
  const AVStream* st = s->format->streams[s->stream];
  const int64_t pts = f->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) return NAN;
  const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  return static_cast<double>(pts - start) * av_q2d(st->time_base);
}

const AVFrame* ffs_next_sound(FfSource* s) {
  return s->codec && decode_next(s) ? s->frame : nullptr;
}

const AVCodecContext* ffs_codec(const FfSource* s) {
  return s->codec;
}

void ffs_close(FfSource* s) {
  if (!s) return;
  close_stream(s);
  av_frame_free(&s->frame);
  av_frame_free(&s->next);
  av_packet_free(&s->packet);
  sws_freeContext(s->sws);
  if (s->file.h != win::INVALID_HANDLE_VALUE) win::CloseHandle(s->file.h);
  delete s;
}

int ffs_width(const FfSource* s) {
  return s->width;
}
int ffs_height(const FfSource* s) {
  return s->height;
}
int32_t ffs_frame_count(const FfSource* s) {
  return s->frames;
}
double ffs_tempo(const FfSource* s) {
  return s->tempo;
}
int32_t ffs_current(const FfSource* s) {
  return s->current;
}

int32_t ffs_seek(FfSource* s, int32_t frame) {
  if (frame < 0) frame = 0;
  if (frame >= s->frames) frame = s->frames - 1;
  // Frames lie behind: start the file again (a keyframe seek is not exact
  // in every container these kinds hold).
  if ((frame < s->current || !s->codec) && !open_stream(s)) return -1;
  while (s->current < frame && decode_next(s)) {
  }
  return s->current;
}

bool ffs_convert(FfSource* s, int width, int height, std::vector<uint8_t>* out) {
  if (s->current < 0 || width <= 0 || height <= 0 || width > FFS_MAX_SIDE || height > FFS_MAX_SIDE)
    return false;
  const AVFrame* f = s->frame;
  s->sws = sws_getCachedContext(s->sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), width,
                                height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!s->sws) return false;
  out->resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  uint8_t* planes[4] = {out->data(), nullptr, nullptr, nullptr};
  const int strides[4] = {width * 4, 0, 0, 0};
  return sws_scale(s->sws, f->data, f->linesize, 0, f->height, planes, strides) == height;
}
