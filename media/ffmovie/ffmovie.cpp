// The movie driver over FFmpeg ("ffmovie.xmo"): interface 3, four kinds
// (AVI; MOV and MP4; MPEG; WebM and Matroska), and the messages the host
// sends to open a file, read its facts, play it by the platform's clock,
// seek and step, and paint the frame shown into a device context; the
// first sound track plays through the wave output with forward passes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/ffmovie/ffaudio.h"
#include "media/ffmovie/ffsource.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel.h"

namespace {

struct Kind {
  const char* name;
  const char* filter;
};
// Kind n is kKinds[n - 1].
constexpr Kind kKinds[] = {
    {"AVI movie", "AVI movies (*.avi)|*.avi|"},
    {"MOV and MP4 movie", "MOV and MP4 movies (*.mov;*.mp4;*.m4v)|*.mov;*.mp4;*.m4v|"},
    {"MPEG movie", "MPEG movies (*.mpg;*.mpeg)|*.mpg;*.mpeg|"},
    {"WebM movie", "WebM and Matroska movies (*.webm;*.mkv)|*.webm;*.mkv|"},
};
constexpr int16_t kKindCount = sizeof kKinds / sizeof kKinds[0];
constexpr int kNameSize = 22;
constexpr int kFilterSize = 80;

struct Movie {
  FfSource* source = nullptr;
  FfAudio* audio = nullptr;  // the sound track, when the file has one
  double tempo = 0;          // the pace of play (message 15 may change it)
  int32_t frame = 0;         // the frame shown
  int32_t from = 0;          // where the running pass started
  int32_t to = -1;           // its last frame; -1 at rest
  uint32_t started = 0;      // clock at the start of the pass
  std::vector<uint8_t> pixels;
  int32_t converted = -1;  // the frame in `pixels`, at this size
  int pixels_width = 0, pixels_height = 0;
};

int16_t kind_asked = 0;  // message 3 answers for the kind message 2 named

void show(Movie* m, int32_t frame) {
  const int32_t got = ffs_seek(m->source, frame);
  if (got >= 0) m->frame = got;
}

// Moves the frame shown on by the clock; true while the pass runs.
bool advance(Movie* m) {
  if (m->to < 0) return false;
  const uint32_t elapsed = win::GetTickCount() - m->started;
  const double tempo = m->tempo > 0 && std::isfinite(m->tempo) ? m->tempo : 0;
  const auto steps = static_cast<int64_t>(std::floor(elapsed * tempo / 1000.0 + 1e-9));
  const int64_t dir = m->to >= m->from ? 1 : -1;
  const int64_t span = (m->to - m->from) * dir;
  // The last frame of the pass shows for its whole frame time.
  if (steps > span) {
    show(m, m->to);
    m->to = -1;
    ffa_stop(m->audio);
    return false;
  }
  show(m, static_cast<int32_t>(m->from + steps * dir));
  ffa_feed(m->audio);
  return true;
}

int16_t paint(Movie* m, const uint8_t* block) {
  uint32_t dc = 0;
  int32_t r[4];
  std::memcpy(&dc, block, 4);
  std::memcpy(r, block + 4, 16);
  const int64_t w = static_cast<int64_t>(r[2]) - r[0], h = static_cast<int64_t>(r[3]) - r[1];
  if (w <= 0 || h <= 0) return 0;
  if (w > FFS_MAX_SIDE || h > FFS_MAX_SIDE) return 1;
  if (m->converted != m->frame || m->pixels_width != w || m->pixels_height != h) {
    if (!ffs_convert(m->source, static_cast<int>(w), static_cast<int>(h), &m->pixels)) return 1;
    m->converted = m->frame;
    m->pixels_width = static_cast<int>(w);
    m->pixels_height = static_cast<int>(h);
  }
  win::BITMAPINFO info{};
  info.bmiHeader.biWidth = static_cast<win::LONG>(w);
  info.bmiHeader.biHeight = -static_cast<win::LONG>(h);
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = win::BI_RGB;
  win::SetDIBitsToDevice(win::HDC(dc), r[0], r[1], static_cast<win::DWORD>(w), static_cast<win::DWORD>(h), 0,
                         0, 0, static_cast<win::UINT>(h), m->pixels.data(), &info, win::DIB_RGB_COLORS);
  return 0;
}

int16_t facts(Movie* m, uint8_t* block) {
  std::memset(block, 0, 32);
  const int32_t rect[4] = {0, 0, ffs_width(m->source), ffs_height(m->source)};
  const int32_t frames = ffs_frame_count(m->source);
  const double tempo = ffs_tempo(m->source);
  std::memcpy(block, rect, 16);
  std::memcpy(block + 16, &frames, 4);
  std::memcpy(block + 20, &tempo, 8);
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int16_t xmo_entry(void** instance, int16_t message,
                                                                    intptr_t parameter) {
  auto* block = reinterpret_cast<uint8_t*>(parameter);
  switch (message) {
    case 1: {  // the driver
      if (!block) return 1;
      std::memset(block, 0, 28);
      const int16_t version = 3;
      std::memcpy(block, &version, 2);
      std::memcpy(block + 4, &kKindCount, 2);
      std::memcpy(block + 6, "ffmovie", 8);
      return 0;
    }
    case 2: {  // one kind: name and flags
      if (!block) return 1;
      int16_t n = 0;
      std::memcpy(&n, block, 2);
      if (n < 1 || n > kKindCount) return 1;
      kind_asked = n;
      std::memset(block + 2, 0, kNameSize);
      std::strncpy(reinterpret_cast<char*>(block + 2), kKinds[n - 1].name, kNameSize - 1);
      const uint32_t flags = 0;
      std::memcpy(block + 24, &flags, 4);
      return 0;
    }
    case 3:  // the filter of the kind message 2 named
      if (!block || kind_asked < 1) return 1;
      std::memset(block + 4, 0, kFilterSize);
      std::strncpy(reinterpret_cast<char*>(block + 4), kKinds[kind_asked - 1].filter, kFilterSize - 1);
      return 0;
    default:
      break;
  }
  if (!instance) return 1;
  Movie* m = static_cast<Movie*>(*instance);
  if (message == 4) {
    if (m) return 3;
    *instance = new Movie;
    return 0;
  }
  if (!m) return 1;
  if (message == 6) {
    ffa_close(m->audio);
    ffs_close(m->source);
    delete m;
    *instance = nullptr;
    return 0;
  }
  if (message == 5) {
    m->to = -1;
    ffa_stop(m->audio);
    return 0;
  }
  if (message == 10) {  // the file: the located path, then the kept one
    if (m->source || !block) return m->source ? 3 : 1;
    const char* const* paths = reinterpret_cast<const char* const*>(parameter);
    if (!paths[0]) return 2;
    char path[262] = {};
    std::strncpy(path, paths[0], 261);
    m->source = ffs_open(path);
    if (!m->source) return 2;
    m->tempo = ffs_tempo(m->source);
    m->audio = ffa_open(path);  // a file without sound plays silent
    show(m, 0);
    return m->frame == 0 && ffs_current(m->source) == 0 ? 0 : 2;
  }
  if (!m->source) return 3;
  const int32_t last = ffs_frame_count(m->source) - 1;
  switch (message) {
    case 7:
      return block ? facts(m, block) : 1;
    case 9:
    case 12:
    case 13:
    case 22:
    case 25:
      return 0;
    case 11:  // no capabilities beyond playing and painting
      if (!block) return 1;
      std::memset(block, 0, 48);
      return 0;
    case 14:  // the current frame
    case 21:
      if (!block) return 1;
      advance(m);
      std::memcpy(block, &m->frame, 4);
      return 0;
    case 15: {  // the pace of play
      if (!block) return 1;
      double tempo = 0;
      std::memcpy(&tempo, block, 8);
      if (!std::isfinite(tempo) || tempo < 0) return 1;
      m->tempo = tempo;
      return 0;
    }
    case 16: {  // play from the frame shown to a frame
      if (!block) return 1;
      int32_t to = 0;
      std::memcpy(&to, block, 4);
      if (to < 0 || to > last) return 1;
      m->from = m->frame;
      m->to = to;
      m->started = win::GetTickCount();
      // The sound plays with a forward pass at the file's own pace, from
      // the time of the frame the pass starts at.
      if (to > m->from && m->tempo == ffs_tempo(m->source))
        ffa_start(m->audio, m->from / m->tempo);
      else
        ffa_stop(m->audio);
      return 0;
    }
    case 17:  // show a frame
      if (parameter < 0 || parameter > last) return 1;
      m->to = -1;
      ffa_stop(m->audio);
      show(m, static_cast<int32_t>(parameter));
      return m->frame == parameter ? 0 : 1;
    case 18:  // one frame on
      if (m->frame >= last) return 1;
      m->to = -1;
      ffa_stop(m->audio);
      show(m, m->frame + 1);
      return 0;
    case 19:  // stop where the clock has come to
      advance(m);
      m->to = -1;
      ffa_stop(m->audio);
      return 0;
    case 20:  // 0 while the pass runs
      return advance(m) ? 0 : 1;
    case 23:
      return block ? paint(m, block) : 1;
    default:
      return 1;
  }
}
