// Display icon fixtures: pictures recorded with the picture recorder and
// stored as icons' displays, and the presentation window's pixels.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "display/pig_test_util.h"
#include "display/screen_w.h"
#include "engine/exdisp.h"
#include "engine/exobj.h"
#include "engine_test_util.h"
#include "store/ndattr.h"
#include "store/record.h"
#include "win/user_testing.h"

namespace engine_test {

// A picture being recorded for an icon's display.
struct Picture {
  pig_test::Recorder r{1};
  // Sets mode, fill and line anew for each rectangle, so one call does not depend on the one
  // before, and returns the picture so that calls can be chained.
  Picture& rect(win::RECT box, win::COLORREF fill) {
    pig_set_mode(&r.c, 4);
    pig_set_fill_on(&r.c);
    pig_set_fill_color(&r.c, fill);
    pig_set_line_off(&r.c);
    EXPECT_EQ(pig_record_rect(&r.c, &box), 0);
    return *this;
  }
  // Stores the picture as the icon's display.
  void store(IconId icon) {
    win::HGLOBAL h = r.close();
    // A failed ASSERT leaves just this function; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(h);
    const RecordId id = nd_new_graphics_record(icon);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(rm_put_record(id, 52, h, mem_get_size(h)), 0);
    rm_release_record(id, 0);
  }
};

struct Pixels {
  std::vector<uint32_t> rgb;
  int w = 0, h = 0;
  // Rows follow each other without padding. The position is not checked, so it must lie inside w
  // by h and the pixels must have been read.
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};

inline Pixels stage_pixels(win::HWND stage) {
  Pixels p;
  EXPECT_TRUE(win::test::window_pixels(stage, &p.rgb, &p.w, &p.h));
  return p;
}

// The drawing class and the stamp of an icon's display; -1 when none.
inline int object_class(IconId icon) {
  DisplayObject* o = ex_find_object(icon, 0);
  if (!o) return -1;
  // The value is taken out before the unlock, and the object is not touched afterwards.
  const int c = o->flags & EXO_CLASS_MASK;
  ex_unlock_objects();
  return c;
}
inline int object_stamp(IconId icon) {
  DisplayObject* o = ex_find_object(icon, 0);
  if (!o) return -1;
  const int s = ex_object_tail(o)->stamp;
  ex_unlock_objects();
  return s;
}

}  // namespace engine_test

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace engine_test {

inline std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An 8-bit RGB PNG as the platform writes them (no interlace, no palette):
// its pixels 0x00RRGGBB; empty when the file is not such a PNG.
inline Pixels read_png(const std::string& path) {
  // Walks the chunks, joins the packed data, unpacks it in one go and then undoes the filter of
  // each row.
  const std::vector<uint8_t> b = read_bytes(path);
  Pixels p;
  auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
  };
  // 33 bytes are the 8 of the signature and the 25 of a whole IHDR chunk, so its fields can be
  // read without further checks.
  if (b.size() < 33 || std::memcmp(b.data(), "\x89PNG", 4) != 0) return p;
  std::vector<uint8_t> packed;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence 12 + n. The
  // checksum is not compared.
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t n = be32(at);
    const std::string type(reinterpret_cast<const char*>(&b[at + 4]), 4);
    if (at + 12 + n > b.size()) return p;
    if (type == "IHDR") {
      p.w = static_cast<int>(be32(at + 8));
      p.h = static_cast<int>(be32(at + 12));
      if (b[at + 16] != 8 || b[at + 17] != 2 || b[at + 20] != 0) return Pixels{};
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks, so they are joined before
      // unpacking.
      packed.insert(packed.end(), b.begin() + static_cast<long>(at + 8),
                    b.begin() + static_cast<long>(at + 8 + n));
    }
    at += 12 + n;
  }
  const size_t stride = static_cast<size_t>(p.w) * 3;
  // Each row starts with one byte naming its filter: a picture 320 wide has rows of 961 bytes.
  std::vector<uint8_t> raw((stride + 1) * static_cast<size_t>(p.h));
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, packed.data(), packed.size()) != Z_OK || size != raw.size())
    return Pixels{};
  // The row above the first one counts as all zeros, as the PNG standard has it.
  std::vector<uint8_t> prev(stride, 0), row(stride);
  for (int y = 0; y < p.h; ++y) {
    const uint8_t* in = &raw[static_cast<size_t>(y) * (stride + 1)];
    for (size_t x = 0; x < stride; ++x) {
      // The neighbours are bytes already restored, three back for the same colour of the pixel to
      // the left; both count as 0 at the left edge.
      const int a = x >= 3 ? row[x - 3] : 0, up = prev[x], c = x >= 3 ? prev[x - 3] : 0;
      int pred = 0;
      switch (in[0]) {
        case 1:
          pred = a;
          break;
        case 2:
          pred = up;
          break;
        case 3:
          pred = (a + up) / 2;
          break;
        case 4: {
          // Takes the neighbour nearest to a + up - c; a tie goes to the left one, then to the one
          // above. With 10, 20 and 15 the estimate is 15, so c is taken.
          const int e = a + up - c, pa = std::abs(e - a), pb = std::abs(e - up), pc = std::abs(e - c);
          pred = pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
          break;
        }
        default:
          break;
      }
      // The sum wraps at 256, as the filter requires: 250 + 10 gives 4.
      row[x] = static_cast<uint8_t>(in[1 + x] + pred);
    }
    for (int x = 0; x < p.w; ++x)
      p.rgb.push_back(static_cast<uint32_t>(row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]));
    prev = row;
  }
  return p;
}

// A binary PPM (P6, maximum 255): its pixels 0x00RRGGBB.
inline Pixels read_ppm(const std::string& path) {
  const std::vector<uint8_t> b = read_bytes(path);
  Pixels p;
  size_t at = 0;
  // Skips spaces and newlines, then reads digits. Where no digit follows it gives 0 and stays put,
  // so a header with a comment before the maximum ends in the empty result.
  auto number = [&] {
    while (at < b.size() && (b[at] == ' ' || b[at] == '\n')) ++at;
    int v = 0;
    while (at < b.size() && b[at] >= '0' && b[at] <= '9') v = v * 10 + (b[at++] - '0');
    return v;
  };
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') return p;
  at = 2;
  p.w = number();
  p.h = number();
  if (number() != 255) return Pixels{};
  // Exactly one byte separates the header from the pixels; skipping more blanks could swallow
  // pixel bytes of value 10 or 32.
  ++at;
  for (int i = 0; i < p.w * p.h && at + 3 <= b.size(); ++i, at += 3)
    p.rgb.push_back(static_cast<uint32_t>(b[at] << 16 | b[at + 1] << 8 | b[at + 2]));
  return p;
}

}  // namespace engine_test
