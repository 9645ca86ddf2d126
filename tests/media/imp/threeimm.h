// The test movie importer's movie: three 8-bit frames of 16 x 8 pixels and
// their colours, known to the importer and to the tests that check what
// it delivers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace threeimm {

constexpr int kWidth = 16, kHeight = 8, kFrames = 3;
constexpr double kRate = 12.5;

// Colour i as red, green, blue.
inline void color(int i, uint8_t* r, uint8_t* g, uint8_t* b) {
  *r = static_cast<uint8_t>(i * 4);
  *g = static_cast<uint8_t>(255 - i);
  *b = static_cast<uint8_t>(i * 9 + 7);
}

// Frame n, top row first: a ramp, with a 4 x 3 block of colour 60 + k
// added by each frame k from 1 to n (so later frames change only some
// rows of the one before).
inline std::vector<uint8_t> picture(int n) {
  std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      p[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(x * 3 + y * 5);
  for (int k = 1; k <= n; ++k)
    for (int y = k; y < k + 3; ++y)
      for (int x = 5 * k - 3; x < 5 * k + 1; ++x)
        p[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(60 + k);
  return p;
}

}  // namespace threeimm
