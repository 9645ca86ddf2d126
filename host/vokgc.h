// Graphics contexts for components: a host object over one drawing surface
// (a window's device context, a device-independent bitmap in memory, a
// bitmap selected into a memory device context, or an image-library
// context), with the drawing between two of them in the transfer modes
// components use, and the mask services built on them.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// Surface kinds.
constexpr uint32_t VOK_GC_WINDOW = 1;  // word 1 device context, word 2 window
constexpr uint32_t VOK_GC_DIB = 2;     // word 2 bitmap information header, word 3 pixel bits
constexpr uint32_t VOK_GC_MEMORY = 3;  // word 1 device context, word 2 bitmap (may be 0)
constexpr uint32_t VOK_GC_IMAGE = 7;   // word 1 image-library context

// The surface description. Words hold handles (32-bit values) or addresses,
// so on this build each is pointer-sized; word[0] is word 1.
struct VokGcSurface {
  uint32_t kind;
  uint32_t reserved;
  uintptr_t word[4];
};
static_assert(sizeof(VokGcSurface) == 40);

constexpr VokResult VOK_E_BADDEPTHKIND = static_cast<VokResult>(0x800407d4u);
constexpr VokResult VOK_E_NOSTAGE = static_cast<VokResult>(0x800407ecu);

// A colour pair: foreground bytes 0 to 3, background bytes 4 to 7; the last
// byte of each is its kind (1 red, green, blue; 0 an index into the current
// palette in its first byte).
struct VokColorPair {
  uint8_t fore[4];
  uint8_t back[4];
};

// The transfer modes of DrawFrom are the components' (0 copy, 1 and 36
// white transparent, 2, 3, 4, 6 the raster operations of those numbers, 8
// matte); the host adds 1000, the destination's exclusive-or with the
// source inverted, which media elements draw their not-xor ink with. The
// image library's contexts take the components' modes alone.
constexpr int32_t VOK_GC_NOT_XOR = 1000;

struct VokGcDrawOps {
  VokUnknownOps unk;
  // left, top, right, bottom.
  VokResult (*get_bounds)(VokInterface* self, int32_t out[4]);
  VokResult (*get_pixel_depth)(VokInterface* self, int32_t* out);
  VokResult (*get_surface)(VokInterface* self, VokGcSurface* out);
  VokResult (*set_surface)(VokInterface* self, const VokGcSurface* surface);
  // Rectangles are component rectangles; the clip region is a region
  // handle or 0.
  VokResult (*draw_from)(VokInterface* self, const VokRect* dst, VokInterface* source, const VokRect* src,
                         int32_t mode, const VokColorPair* colors, uint32_t clip);
};

struct VokGcSetupOps {
  VokUnknownOps unk;
  VokResult (*attach_surface)(VokInterface* self, const VokGcSurface* surface, uint8_t owned, uint8_t locked);
  void (*set_restore_object)(VokInterface* self, uint32_t object);
};

// IVokDibServices of the services object.
struct VokDibServicesOps {
  VokUnknownOps unk;
  VokResult (*matte_mask_from_gc)(VokInterface* self, VokInterface* source, VokInterface** out,
                                  int32_t polarity);
  VokResult (*matte_mask_from_dib)(VokInterface* self, const void* header, const void* bits,
                                   VokInterface** out, int32_t polarity);
  VokResult (*key_mask_from_gc)(VokInterface* self, VokInterface* source, VokInterface** out,
                                int32_t polarity);
  VokResult (*key_mask_from_dib)(VokInterface* self, const void* header, const void* bits, VokInterface** out,
                                 int32_t polarity);
};

extern const VokIID IID_IVokGcDrawHost;
extern const VokIID IID_IVokGcSetupHost;
extern const VokIID IID_IVokDibServices;

// A context over a device context: of the window when one is given (kind
// 1), else of a memory device context (kind 3); not owned, locked. 0 and
// its IVokGcDraw, or the creation's error.
VokResult vok_create_draw_context(uint32_t dc, uint32_t window, VokInterface** out);
// A context over a copy of the bitmap: a device bitmap made from it,
// selected into a new memory device context; all of it goes when the
// context does. 0x80040002 on any failure, with nothing left behind.
VokResult vok_gc_from_dib(const void* header, const void* bits, VokInterface** out);
// CreateGcFromSurface: a context (not owned, not locked) over the surface.
VokResult vok_gc_from_surface(const VokGcSurface* surface, VokInterface** out);

// Clips a source rectangle to a source of the size given and moves the
// destination's edges in proportion, so that a transfer never reads outside
// the source's bits; false when nothing is left to draw.
bool vok_gc_clip_to_source(VokRect* src, VokRect* dst, int32_t width, int32_t height);

// ---- The class's side (host/vokfdata) ----
uint32_t vok_gc_own_size();
void vok_gc_destroy(VokInterface* object);
const VokGcDrawOps& vok_gc_draw_ops();
const VokGcSetupOps& vok_gc_setup_ops();
const VokDibServicesOps& vok_dib_services_ops();
