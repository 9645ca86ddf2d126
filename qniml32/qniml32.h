// The image library's inner model: its object table (contexts, images,
// colour and index tables), pixel planes over its own images, DIBs and
// device contexts, and the compositing step every blit goes through.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "display/qniml_abi.h"
#include "win/gdi.h"

namespace qn {

// A palette (0x00RRGGBB entries) as a colour table gives it.
struct Palette {
  std::vector<uint32_t> rgb;
};

// The 15-bit inverse table of a palette: for every RGB555 value the nearest
// entry, found the first time the value is asked for.
struct Inverse {
  std::vector<uint32_t> palette;
  std::vector<int16_t> cells = std::vector<int16_t>(32768, -1);
  uint32_t lookup(uint32_t cell);
};

struct Image {
  int32_t width = 0, height = 0, depth = 0;
  int32_t stride = 0;  // bytes per row, rows from the top
  std::vector<uint8_t> own;
  uint8_t* bits = nullptr;
};

struct Context {
  ImHandle image = 0;
  std::shared_ptr<Palette> palette;  // from the colour table
  std::shared_ptr<Inverse> inverse;  // from the index table
  bool clipped = false;              // clip: the clip area in image coordinates
  ImRect clip{};
  std::vector<std::pair<bool, ImRect>> stack;
};

struct CTable {
  std::vector<uint8_t> mem;  // head and entries, as imMemHandleLock gives them
  int32_t count = 0;
};

struct ITable {
  std::shared_ptr<Inverse> inverse;
};

Context* context(ImHandle h);
Image* image(ImHandle h);
CTable* ctable(ImHandle h);
ITable* itable(ImHandle h);

// The palette of a colour table (entries' high bytes).
std::vector<uint32_t> ctable_colors(const CTable& t);
// The entry of the palette (at most 256 colours) nearest to an RGB555 value.
int nearest_entry(const uint32_t* palette, int32_t count, uint32_t cell);

// A rectangular array of pixels of any depth that can be read as 32-bit
// colours and written back. The buffer covers [ox, ox+bw) x [oy, oy+bh) of
// a surface of width x height.
struct Plane {
  int32_t width = 0, height = 0;
  int32_t depth = 0;
  uint8_t* bits = nullptr;  // row 0 of the buffer
  ptrdiff_t stride = 0;     // bytes from one row to the next (may be negative)
  int32_t ox = 0, oy = 0, bw = 0, bh = 0;
  const uint32_t* palette = nullptr;
  int32_t colors = 0;
  Inverse* inverse = nullptr;  // borrowed from the context, or own
  // Device-context surfaces: a 32-bit section that mirrors the area read.
  win::HDC dc{};
  win::HDC mem{};
  win::HBITMAP section{};
  win::HGDIOBJ old{};
  std::vector<uint32_t> palette_own;
  std::unique_ptr<Inverse> inverse_own;
  bool dirty = false;
  Plane() = default;
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
  ~Plane();

  uint32_t get(int32_t x, int32_t y) const;    // 0xFFRRGGBB
  uint32_t index(int32_t x, int32_t y) const;  // depths of 8 bits or fewer
  // 32-bit planes: n pixels of a row as 0xFFRRGGBB, and back.
  void read_row(int32_t x, int32_t y, int32_t n, uint32_t* out) const;
  void write_row(int32_t x, int32_t y, int32_t n, const uint32_t* in);
  void put(int32_t x, int32_t y, uint32_t rgb);
};

// Plane over a library context's image (with its palette and inverse).
bool plane_of_context(ImHandle ctx, Plane* out);
// Plane over a descriptor; area is the part of the surface that will be
// read or written (device-context surfaces read only that part).
bool plane_of_descriptor(const ImDescriptor* d, const ImRect* area, Plane* out);
// Writes a device-context plane's area back to its device context.
void plane_flush(Plane* p);

struct Blit {
  const Plane* src = nullptr;
  Plane* dst = nullptr;
  const Plane* mask = nullptr;
  ImRect src_rect{}, dst_rect{};
  const double* corners = nullptr;
  ImModeBlock mode{0, 256};
  ImColorBlock colors{};
  pixman_region32_t* clip = nullptr;  // destination coordinates, or null
};
// 1 drawn (or nothing to draw), 0 refused.
int32_t blit(const Blit& b);
// Whether the corners are finite and in the 16-bit coordinate range.
bool corners_sound(const double* corners);

}  // namespace qn
