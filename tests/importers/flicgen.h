// A FLIC file writer for tests, fuzz seeds and the benchmark: FLI and FLC
// headers, frame chunks of sub-chunks, and encoders of every sub-chunk kind
// the reader decodes (colours, byte runs, line and word deltas, black,
// copy). Images are top-down, width bytes per line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace flicgen {

using Bytes = std::vector<uint8_t>;
using Image = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline void set16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void set32(Bytes& b, size_t at, uint32_t v) {
  set16(b, at, v & 0xFFFF);
  set16(b, at + 2, v >> 16);
}

// A sub-chunk: its size (header included), type, data.
inline Bytes sub(uint16_t type, const Bytes& data) {
  Bytes b;
  put32(b, static_cast<uint32_t>(data.size() + 6));
  put16(b, type);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

struct Rgb {
  uint8_t r, g, b;
};

// Colour packets: {skip, colours}.
inline Bytes color(const std::vector<std::pair<uint8_t, std::vector<Rgb>>>& packets) {
  Bytes b;
  put16(b, static_cast<uint32_t>(packets.size()));
  for (const auto& [skip, colours] : packets) {
    b.push_back(skip);
    b.push_back(static_cast<uint8_t>(colours.size() == 256 ? 0 : colours.size()));
    for (const Rgb& c : colours) {
      b.push_back(c.r);
      b.push_back(c.g);
      b.push_back(c.b);
    }
  }
  return b;
}

// A full table of 256 colours made of the index (max: the largest value).
inline std::vector<Rgb> ramp(int seed, int max = 255) {
  std::vector<Rgb> t(256);
  for (int i = 0; i < 256; ++i)
    t[i] = {static_cast<uint8_t>((i * 7 + seed) % (max + 1)),
            static_cast<uint8_t>((i * 3 + seed * 5) % (max + 1)),
            static_cast<uint8_t>((255 - i + seed) % (max + 1))};
  return t;
}

inline Bytes brun(const Image& img, int w, int h) {
  Bytes b;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &img[static_cast<size_t>(y) * w];
    const size_t count_at = b.size();
    b.push_back(0);
    int packets = 0, x = 0;
    while (x < w) {
      int run = 1;
      while (x + run < w && run < 127 && row[x + run] == row[x]) ++run;
      if (run >= 3) {
        b.push_back(static_cast<uint8_t>(run));
        b.push_back(row[x]);
        x += run;
      } else {
        int n = 0;
        while (x + n < w && n < 128) {
          if (x + n + 2 < w && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]) break;
          ++n;
        }
        b.push_back(static_cast<uint8_t>(-n));
        b.insert(b.end(), row + x, row + x + n);
        x += n;
      }
      ++packets;
    }
    b[count_at] = static_cast<uint8_t>(std::min(packets, 255));
  }
  return b;
}

inline Bytes copy(const Image& img) {
  return Bytes(img.begin(), img.end());
}

// Line delta of cur against prev.
inline Bytes lc(const Image& prev, const Image& cur, int w, int h) {
  int first = -1, last = -1;
  for (int y = 0; y < h; ++y)
    if (!std::equal(&prev[static_cast<size_t>(y) * w], &prev[static_cast<size_t>(y + 1) * w],
                    &cur[static_cast<size_t>(y) * w])) {
      if (first < 0) first = y;
      last = y;
    }
  Bytes b;
  if (first < 0) {
    put16(b, 0);
    put16(b, 0);
    return b;
  }
  put16(b, static_cast<uint32_t>(first));
  put16(b, static_cast<uint32_t>(last - first + 1));
  for (int y = first; y <= last; ++y) {
    const uint8_t* p = &prev[static_cast<size_t>(y) * w];
    const uint8_t* c = &cur[static_cast<size_t>(y) * w];
    const size_t count_at = b.size();
    b.push_back(0);
    int packets = 0, x = 0, at = 0;  // at: where the last packet left x
    while (true) {
      while (x < w && p[x] == c[x]) ++x;
      if (x >= w) break;
      while (x - at > 255) {  // an empty packet carries a long skip
        b.push_back(255);
        b.push_back(0);
        at += 255;
        ++packets;
      }
      int n = 0;
      while (x + n < w && n < 127 && p[x + n] != c[x + n]) ++n;
      b.push_back(static_cast<uint8_t>(x - at));
      bool same = n >= 2;
      for (int k = 1; k < n && same; ++k) same = c[x + k] == c[x];
      if (same) {
        b.push_back(static_cast<uint8_t>(-n));
        b.push_back(c[x]);
      } else {
        b.push_back(static_cast<uint8_t>(n));
        b.insert(b.end(), c + x, c + x + n);
      }
      x += n;
      at = x;
      ++packets;
    }
    b[count_at] = static_cast<uint8_t>(packets);
  }
  return b;
}

// Word delta of cur against prev (even width); a line whose only change is
// its last pixel is told with the last-pixel word.
inline Bytes ss2(const Image& prev, const Image& cur, int w, int h) {
  Bytes b;
  put16(b, 0);
  int lines = 0, skipped = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = &prev[static_cast<size_t>(y) * w];
    const uint8_t* c = &cur[static_cast<size_t>(y) * w];
    if (std::equal(p, p + w, c)) {
      ++skipped;
      continue;
    }
    if (skipped) put16(b, 0x10000u - static_cast<uint32_t>(skipped));
    skipped = 0;
    int end = w;  // pairs compared below this
    if (p[w - 2] == c[w - 2] && p[w - 1] != c[w - 1]) {
      put16(b, 0x8000u | c[w - 1]);
      end = w - 2;
    }
    const size_t count_at = b.size();
    put16(b, 0);
    int packets = 0, x = 0, at = 0;
    auto differs = [&](int i) { return p[i] != c[i] || p[i + 1] != c[i + 1]; };
    while (true) {
      while (x < end && !differs(x)) x += 2;
      if (x >= end) break;
      while (x - at > 254) {
        b.push_back(254);
        b.push_back(0);
        at += 254;
        ++packets;
      }
      int n = 0;
      while (x + 2 * n < end && n < 127 && differs(x + 2 * n)) ++n;
      b.push_back(static_cast<uint8_t>(x - at));
      bool same = n >= 2;
      for (int k = 1; k < n && same; ++k) same = c[x + 2 * k] == c[x] && c[x + 2 * k + 1] == c[x + 1];
      if (same) {
        b.push_back(static_cast<uint8_t>(-n));
        b.push_back(c[x]);
        b.push_back(c[x + 1]);
      } else {
        b.push_back(static_cast<uint8_t>(n));
        b.insert(b.end(), c + x, c + x + 2 * n);
      }
      x += 2 * n;
      at = x;
      ++packets;
    }
    set16(b, count_at, static_cast<uint32_t>(packets));
    ++lines;
  }
  set16(b, 0, static_cast<uint32_t>(lines));
  return b;
}

// A movie: header fields and the frames' sub-chunks.
struct Movie {
  bool flc = true;
  uint16_t width = 0, height = 0, depth = 8, flags = 3;
  uint32_t speed = 50;
  int frame_count = -1;  // -1: the frames written
  std::vector<std::vector<Bytes>> frames;
  std::vector<Bytes> prefix;  // whole chunks written before the first frame

  void frame(std::vector<Bytes> subs) { frames.push_back(std::move(subs)); }

  Bytes bytes() const {
    Bytes b(128, 0);
    set16(b, 4, flc ? 0xAF12 : 0xAF11);
    set16(b, 6, static_cast<uint32_t>(frame_count < 0 ? frames.size() : frame_count));
    set16(b, 8, width);
    set16(b, 10, height);
    set16(b, 12, depth);
    set16(b, 14, flags);
    if (flc)
      set32(b, 16, speed);
    else
      set16(b, 16, speed);
    for (const Bytes& c : prefix) b.insert(b.end(), c.begin(), c.end());
    if (flc) set32(b, 80, static_cast<uint32_t>(b.size()));
    for (size_t i = 0; i < frames.size(); ++i) {
      if (flc && i == 1) set32(b, 84, static_cast<uint32_t>(b.size()));
      Bytes f;
      put32(f, 0);
      put16(f, 0xF1FA);
      put16(f, static_cast<uint32_t>(frames[i].size()));
      f.resize(16, 0);
      for (const Bytes& s : frames[i]) f.insert(f.end(), s.begin(), s.end());
      set32(f, 0, static_cast<uint32_t>(f.size()));
      b.insert(b.end(), f.begin(), f.end());
    }
    set32(b, 0, static_cast<uint32_t>(b.size()));
    return b;
  }
};

// A picture with runs, steps and noise, different for each frame number.
inline Image picture(int w, int h, int n) {
  Image img(static_cast<size_t>(w) * h);
  uint32_t seed = 12345u + static_cast<uint32_t>(n) * 7919u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      uint8_t v = static_cast<uint8_t>(((x / 6) + (y / 4) * 3 + n) & 0x3F);
      if ((seed >> 16) % 11 == 0) v = static_cast<uint8_t>(seed >> 24);
      img[static_cast<size_t>(y) * w + x] = v;
    }
  return img;
}

// The picture of frame n-1 with a moving block and a changed column.
inline Image moved(const Image& prev, int w, int h, int n) {
  Image img = prev;
  const int bx = (n * 5) % std::max(1, w - 8), by = (n * 3) % std::max(1, h - 6);
  for (int y = by; y < std::min(h, by + 6); ++y)
    for (int x = bx; x < std::min(w, bx + 8); ++x)
      img[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(200 + n);
  for (int y = 0; y < h; y += 3) img[static_cast<size_t>(y) * w + (w - 1)] = static_cast<uint8_t>(n * 11 + y);
  return img;
}

}  // namespace flicgen
