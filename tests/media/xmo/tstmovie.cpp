// A movie driver for tests: one kind ("*.tmv"), ten frames at ten frames a
// second by the platform's clock, each frame painted in its own grey
// (frame n: 20 + 20 n in each channel); a file whose name holds "empty"
// has no frames; each movie opened answers message 26 with its own number,
// counted from 1. Every message it gets is counted.
#include <cstdint>
#include <cstring>

#include "win/gdi.h"
#include "win/kernel.h"

namespace {

constexpr int32_t kFrames = 10;
constexpr double kTempo = 10.0;

struct Movie {
  int32_t frames = kFrames;
  int32_t frame = 0;     // the frame shown
  int32_t from = 0;      // where the running pass started
  int32_t to = -1;       // its last frame; -1 at rest
  uint32_t started = 0;  // clock at the start of the pass
  double tempo = kTempo;
  int32_t number = 0;
};

int32_t g_counts[64] = {};
int32_t g_stage = 0;  // the window message 22 gave last
int32_t g_opened = 0;

// Advances by the clock; true while the pass runs.
bool advance(Movie* m) {
  if (m->to < 0) return false;
  const uint32_t elapsed = win::GetTickCount() - m->started;
  const int64_t steps = static_cast<int64_t>(elapsed * m->tempo / 1000.0);
  const int64_t dir = m->to >= m->from ? 1 : -1;
  const int64_t span = (m->to - m->from) * dir;
  if (steps > span) {
    m->frame = m->to;
    m->to = -1;
    return false;
  }
  m->frame = static_cast<int32_t>(m->from + steps * dir);
  return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int16_t xmo_entry(void** instance, int16_t message,
                                                                    intptr_t parameter) {
  if (message >= 0 && message < 64) ++g_counts[message];
  auto* block = reinterpret_cast<uint8_t*>(parameter);
  Movie* m = instance ? static_cast<Movie*>(*instance) : nullptr;
  switch (message) {
    case 1: {  // the driver: interface 3, one kind; a name that fills its field
      std::memset(block, 0, 28);
      const int16_t version = 3, kinds = 1;
      std::memcpy(block, &version, 2);
      std::memcpy(block + 4, &kinds, 2);
      std::memset(block + 6, 'T', 22);  // not ended inside its field
      return 0;
    }
    case 2: {
      std::memcpy(block + 2, "Test movie", 11);
      const uint32_t flags = 0x2;
      std::memcpy(block + 24, &flags, 4);
      return 0;
    }
    case 3:
      std::strcpy(reinterpret_cast<char*>(block + 4), "Test movie (*.tmv)|*.tmv|");
      return 0;
    case 4:
      if (!instance) return 1;
      *instance = new Movie;
      static_cast<Movie*>(*instance)->number = ++g_opened;
      return 0;
    case 26:
      if (!m || !block) return 1;
      std::memcpy(block, &m->number, 4);
      return 0;
    case 5:
      if (m) m->to = -1;
      return m ? 0 : 1;
    case 6:
      delete m;
      if (instance) *instance = nullptr;
      return 0;
    case 7: {  // rectangle, frame count, tempo, flags
      if (!m) return 1;
      std::memset(block, 0, 32);
      const int32_t rect[4] = {0, 0, 40, 30};
      std::memcpy(block, rect, 16);
      std::memcpy(block + 16, &m->frames, 4);
      std::memcpy(block + 20, &kTempo, 8);
      return 0;
    }
    case 10: {  // the file: two path texts
      if (!m) return 1;
      const char* const* paths = reinterpret_cast<const char* const*>(parameter);
      if (std::strstr(paths[0], "empty")) m->frames = 0;
      return 0;
    }
    case 22:
      if (m && block) std::memcpy(&g_stage, block + 16, 4);
      return m ? 0 : 1;
    case 11:
    case 12:
    case 13:
    case 25:
      return m ? 0 : 1;
    case 14:  // the current frame, at run time and in the preview
    case 21:
      if (!m) return 1;
      advance(m);
      std::memcpy(block, &m->frame, 4);
      return 0;
    case 15:
      if (m) std::memcpy(&m->tempo, block, 8);
      return m ? 0 : 1;
    case 16: {  // play to a frame
      if (!m) return 1;
      int32_t to = 0;
      std::memcpy(&to, block, 4);
      m->from = m->frame;
      m->to = to;
      m->started = win::GetTickCount();
      return 0;
    }
    case 17:
      if (!m || parameter < 0 || parameter >= kFrames) return 1;
      m->frame = static_cast<int32_t>(parameter);
      m->to = -1;
      return 0;
    case 18:
      if (!m || m->frame + 1 >= kFrames) return 1;
      ++m->frame;
      return 0;
    case 19:
      if (m) {
        advance(m);
        m->to = -1;
      }
      return m ? 0 : 1;
    case 20:
      if (!m) return 1;
      return advance(m) ? 0 : 1;
    case 23: {  // paint {device context, rectangle}
      if (!m) return 1;
      uint32_t dc = 0;
      int32_t r[4];
      std::memcpy(&dc, block, 4);
      std::memcpy(r, block + 4, 16);
      const int grey = 20 + 20 * m->frame;
      win::HBRUSH brush = win::CreateSolidBrush(
          win::RGB(static_cast<win::BYTE>(grey), static_cast<win::BYTE>(grey), static_cast<win::BYTE>(grey)));
      const win::RECT rect{r[0], r[1], r[2], r[3]};
      win::FillRect(win::HDC(dc), &rect, brush);
      win::DeleteObject(brush);
      return 0;
    }
    default:
      return 1;
  }
}

extern "C" __attribute__((visibility("default"))) int32_t tstmovie_count(int message) {
  return message >= 0 && message < 64 ? g_counts[message] : 0;
}

extern "C" __attribute__((visibility("default"))) int32_t tstmovie_stage() {
  return g_stage;
}
