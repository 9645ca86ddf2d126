// Graphics contexts: the surface a context holds, what it releases, and
// drawing from one context into another.
#include "host/vokgc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/color_w.h"
#include "display/dib.h"
#include "display/dibmsk_w.h"
#include "display/qniml.h"
#include "display/screen_w.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "host/vokfdata.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "shell/scrpal.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_region.h"
#include "win/user.h"

// Gives an instance one drawing surface and moves pixels between two such surfaces, through GDI
// or, when either side is an image-library context, through img_draw_from. The draw and setup
// interfaces of an instance share one GraphicsContext, so the surface that attach_surface records
// is the one the queries and draw_from read. The creators at the end make an instance, attach a
// surface and hand back only its draw interface. The mask services copy a source's pixels, build a
// mask and wrap it as a new context. vok_gc_destroy reads the flags set along the way to decide
// what has to be freed.
const VokIID IID_IVokGcDrawHost = {
    0xAC96CF3E, 0x0045, 0x4748, {0x00, 0x00, 0x00, 0x40, 0x10, 0x50, 0x23, 0xFB}};
const VokIID IID_IVokGcSetupHost = {
    0x77FEF70C, 0x50F5, 0x11CF, {0x96, 0xC6, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49}};
const VokIID IID_IVokDibServices = {
    0xAE5C6B3A, 0x00A8, 0xED2F, {0x00, 0x00, 0x08, 0x00, 0x07, 0xCC, 0x18, 0xDF}};

namespace {

// State of one context. owned means release_surface gives the surface back; restore means
// vok_gc_destroy deletes the device context and, when restore_object is not 0, the bitmap selected
// into it. owned is tested first, so restore counts only when owned is 0. locked makes set_surface
// refuse a replacement.
struct GraphicsContext {
  VokGcSurface surface;
  uint8_t owned, locked, restore, pad;
  uint32_t restore_object;
};

// The state lies directly behind the VokInstance header, so the instance must have at least
// vok_gc_own_size() bytes there.
GraphicsContext* own_of_object(VokInterface* object) {
  return reinterpret_cast<GraphicsContext*>(reinterpret_cast<uint8_t*>(object) + sizeof(VokInstance));
}
// An interface pointer is a VokInterfaceObject, not the instance, so the state is reached through
// its owner. Only valid for interfaces of this class; a source handed in by a component is asked
// through its ops table instead.
GraphicsContext* own(VokInterface* self) {
  return own_of_object(reinterpret_cast<VokInterface*>(reinterpret_cast<VokInterfaceObject*>(self)->owner));
}

// Surface words are pointer-sized but handles are 32-bit values, so the upper half is dropped.
// Words that hold addresses (the header and bits of a bitmap surface) must not pass through here.
template <class H>
H handle(uintptr_t word) {
  return win::handle_from<H>(uint32_t(word));
}
// Null for bitmap and image-library surfaces even when their word[0] is set, so callers can test
// the result to learn whether GDI can draw with the surface.
win::HDC dc_of(const VokGcSurface& s) {
  return s.kind == VOK_GC_WINDOW || s.kind == VOK_GC_MEMORY ? handle<win::HDC>(s.word[0]) : win::HDC{};
}

// Does nothing unless the surface is owned. It leaves the surface and the flags as they were, so
// the caller has to overwrite them afterwards or a second call would release the same handles
// again.
void release_surface(GraphicsContext* g) {
  const VokGcSurface& s = g->surface;
  if (!g->owned) return;
  switch (s.kind) {
    case VOK_GC_IMAGE: {
      ImHandle c = ImHandle(s.word[0]);
      if (c) imGcDispose(&c);
      break;
    }
    case VOK_GC_WINDOW:
      scr_release_dc(handle<win::HWND>(s.word[1]), handle<win::HDC>(s.word[0]));
      break;
    case VOK_GC_DIB:
    case VOK_GC_MEMORY:
      // These kinds carry no window of their own, so the device context is released against the
      // presentation window; a zero word means there is none to release.
      if (s.word[0]) scr_release_dc(wnd_presentation_window(), handle<win::HDC>(s.word[0]));
      break;
    default:
      break;
  }
}

// Keeps the switches over kinds to the four values they handle; a surface of another kind is
// refused before anything is stored or released.
bool known_kind(uint32_t kind) {
  return kind == VOK_GC_WINDOW || kind == VOK_GC_DIB || kind == VOK_GC_MEMORY || kind == VOK_GC_IMAGE;
}

// ---- IVokGcSetup ----

VokResult attach_surface(VokInterface* self, const VokGcSurface* surface, uint8_t owned, uint8_t locked) {
  // Checked before the old surface is released, so a refused call leaves the context as it was.
  if (!surface || !known_kind(surface->kind)) return VOK_E_BADARG;
  GraphicsContext* g = own(self);
  release_surface(g);
  g->surface = *surface;
  g->owned = owned ? 1 : 0;
  g->locked = locked ? 1 : 0;
  return VOK_OK;
}

// Sets restore even when object is 0; vok_gc_destroy then deletes the device context without
// selecting anything back or deleting a bitmap.
void set_restore_object(VokInterface* self, uint32_t object) {
  GraphicsContext* g = own(self);
  g->restore_object = object;
  g->restore = 1;
}

// ---- IVokGcDraw ----

VokResult get_bounds(VokInterface* self, int32_t out[4]) {
  const VokGcSurface& s = own(self)->surface;
  if (!out) return VOK_E_BADARG;
  // The library fills the bounds itself. The other kinds use the viewport, and a bitmap surface,
  // having no device context, answers four zeros with VOK_OK.
  if (s.kind == VOK_GC_IMAGE) return img_get_bounds(ImHandle(s.word[0]), out);
  win::POINT origin{};
  win::SIZE extent{};
  const win::HDC dc = dc_of(s);
  if (dc) {
    win::GetViewportOrgEx(dc, &origin);
    win::GetViewportExtEx(dc, &extent);
  }
  out[0] = origin.x;
  out[1] = origin.y;
  // Right and bottom are edges, not sizes: origin 10 with extent 200 gives 210.
  out[2] = origin.x + extent.cx;
  out[3] = origin.y + extent.cy;
  return VOK_OK;
}

VokResult get_pixel_depth(VokInterface* self, int32_t* out) {
  const VokGcSurface& s = own(self)->surface;
  if (!out) return VOK_E_BADARG;
  switch (s.kind) {
    case VOK_GC_IMAGE:
      return img_get_depth(ImHandle(s.word[0]), out);
    case VOK_GC_WINDOW: {
      const win::HDC dc = handle<win::HDC>(s.word[0]);
      *out = win::GetDeviceCaps(dc, win::BITSPIXEL) * win::GetDeviceCaps(dc, win::PLANES);
      return VOK_OK;
    }
    case VOK_GC_DIB: {
      const auto* h = reinterpret_cast<const DibHeader*>(s.word[1]);
      if (!h) return VOK_E_BADARG;
      *out = h->bit_count * h->planes;
      return VOK_OK;
    }
    case VOK_GC_MEMORY: {
      win::BITMAP bm{};
      if (!win::GetObjectA(handle<win::HGDIOBJ>(s.word[1]), sizeof bm, &bm)) return VOK_E_BADARG;
      *out = bm.bmBitsPixel * bm.bmPlanes;
      return VOK_OK;
    }
    default:
      return VOK_E_BADDEPTHKIND;
  }
}

// Hands out the words themselves, with no reference or ownership: the handles and addresses stay
// usable only as long as this context's surface does.
VokResult get_surface(VokInterface* self, VokGcSurface* out) {
  if (!out) return VOK_E_BADARG;
  *out = own(self)->surface;
  return VOK_OK;
}

// A locked context answers -1 and keeps its surface. Otherwise the new surface is attached as not
// owned and not locked, so the caller keeps responsibility for its handles and may replace it
// again.
VokResult set_surface(VokInterface* self, const VokGcSurface* surface) {
  if (own(self)->locked) return VokResult(-1);
  return attach_surface(self, surface, 0, 0);
}

// ---- Drawing ----

struct Rect {
  int32_t left, top, right, bottom;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
};
// Component rectangles are ordered top, left, bottom, right, and Rect is left, top, right, bottom;
// converting by name keeps the axes from being swapped.
Rect from_component(const VokRect& r) {
  return Rect{r.left, r.top, r.right, r.bottom};
}
VokRect to_component(const Rect& r) {
  return VokRect{r.top, r.left, r.bottom, r.right};
}

// The source's pixels as a bitmap: kind 2 as it is, other kinds as a
// 32-bit copy of the bitmap selected into the device context.
struct SourceBits {
  // Points either at the source's own header or into copy. In the second case it is valid only
  // while this object lives, and a copied SourceBits would still point into the first one's
  // buffer.
  const DibHeader* header = nullptr;
  const void* bits = nullptr;
  std::vector<uint8_t> copy;  // header then bits, for copies
  bool monochrome = false;
  int32_t width = 0, height = 0;
};

// The size and depth of a source; false when it has none to give.
bool source_extent(const VokGcSurface& s, SourceBits* out) {
  if (s.kind == VOK_GC_DIB) {
    out->header = reinterpret_cast<const DibHeader*>(s.word[1]);
    out->bits = reinterpret_cast<const void*>(s.word[2]);
    if (!out->header || !out->bits) return false;
    out->width = out->header->width;
    // A negative height marks a top-down bitmap, so -480 stands for 480 rows.
    out->height = out->header->height < 0 ? -out->header->height : out->header->height;
    out->monochrome = out->header->bit_count == 1;
    return true;
  }
  const win::HDC dc = dc_of(s);
  if (!dc) return false;
  win::BITMAP bm{};
  const win::HGDIOBJ selected = win::GetCurrentObject(dc, win::OBJ_BITMAP);
  if (selected && win::GetObjectA(selected, sizeof bm, &bm)) {
    out->width = bm.bmWidth;
    out->height = bm.bmHeight;
    out->monochrome = bm.bmBitsPixel == 1;
    return true;
  }
  // A window's device context: its client area.
  win::RECT client{};
  if (s.kind == VOK_GC_WINDOW && win::GetClientRect(handle<win::HWND>(s.word[1]), &client)) {
    out->width = client.right - client.left;
    out->height = client.bottom - client.top;
    return true;
  }
  return false;
}

// A 32-bit top-down copy of the bitmap selected into the source's device
// context.
bool copy_source(const VokGcSurface& s, SourceBits* out) {
  const win::HDC dc = dc_of(s);
  if (!dc) return false;
  const win::HGDIOBJ selected = win::GetCurrentObject(dc, win::OBJ_BITMAP);
  win::BITMAP bm{};
  if (!selected || !win::GetObjectA(selected, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    return false;
  // At 32 bits a row is always a multiple of 4 bytes, so no padding is added: 10 by 5 pixels take
  // 200 bytes. The multiplication is done in size_t to keep large bitmaps from overflowing an int.
  const size_t bytes = size_t(bm.bmWidth) * size_t(bm.bmHeight) * 4;
  out->copy.assign(sizeof(DibHeader) + bytes, 0);
  auto* h = reinterpret_cast<DibHeader*>(out->copy.data());
  h->size = sizeof(DibHeader);
  h->width = bm.bmWidth;
  // The negative height asks GetDIBits for the top row first, so dib_source_y returns the top
  // unchanged for this copy.
  h->height = -bm.bmHeight;
  h->planes = 1;
  h->bit_count = 32;
  uint8_t* bits = out->copy.data() + sizeof(DibHeader);
  if (win::GetDIBits(dc, win::HBITMAP(selected.v), 0, uint32_t(bm.bmHeight), bits,
                     reinterpret_cast<win::BITMAPINFO*>(h), win::DIB_RGB_COLORS) <= 0)
    return false;
  out->header = h;
  out->bits = bits;
  return true;
}

// The first stored row a stretched transfer starts from, for a rectangle
// measured from the top.
int32_t dib_source_y(const DibHeader* h, int32_t top, int32_t rows) {
  return h->height < 0 ? top : h->height - top - rows;
}

// Kind 1 packs red into the low byte, as COLORREF wants: {255, 128, 0, 1} gives 0x0080FF. Other
// kinds look up the first byte in the current palette; draw_from has already refused kinds above
// 1.
win::COLORREF pair_color(const uint8_t c[4]) {
  if (c[3] == 1) return win::COLORREF(c[0] | (c[1] << 8) | (c[2] << 16));
  return pal_get_entry_rgb(color_current_palette(), c[0]);
}

// A surface as the image library takes it; a bitmap's addresses go in a
// ready descriptor, since the library's handles are 32 bits.
struct LibrarySurface {
  VokSurface surface{};
  ImDescriptor ready{};
};
bool library_surface(const VokGcSurface& g, LibrarySurface* out) {
  VokSurface& s = out->surface;
  switch (g.kind) {
    case VOK_GC_WINDOW:
      s.kind = 1;
      s.handles[0] = uint32_t(g.word[0]);
      s.handles[1] = uint32_t(g.word[1]);
      return true;
    case VOK_GC_DIB:
      if (!g.word[1] || !g.word[2]) return false;
      s.kind = 2;
      s.handles[0] = uint32_t(g.word[0]);
      out->ready.words[0] = IM_DESC_DIB;
      out->ready.words[1] = 1;
      out->ready.words[4] = g.word[0];
      out->ready.words[7] = g.word[1];
      out->ready.words[6] = g.word[2];
      s.flags = IMG_SURFACE_READY;
      // The surface points into the same LibrarySurface, so the object must stay in place,
      // uncopied, until the library call returns.
      s.descriptor = &out->ready;
      return true;
    case VOK_GC_MEMORY:
      s.kind = 3;
      s.handles[0] = uint32_t(g.word[0]);
      s.handles[1] = uint32_t(g.word[1]);
      return true;
    case VOK_GC_IMAGE:
      if (!g.word[0]) return false;
      s.kind = 7;
      s.handles[0] = uint32_t(g.word[0]);
      return true;
    default:
      return false;
  }
}

// Drawing with an image-library context on either side is the library's:
// the same modes, the colours as its options, the library's own clipping
// of both rectangles.
VokResult draw_through_library(const VokGcSurface& src, const VokGcSurface& dst, const VokRect& src_rect,
                               const VokRect& dst_rect, int32_t mode, const VokColorPair* colors,
                               uint32_t clip) {
  switch (mode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
      break;
    // Mode 36 is drawn exactly as mode 1, here and in the GDI path.
    case 36:
      mode = 1;
      break;
    // VOK_GC_NOT_XOR ends up here too, so that mode works only when both sides are GDI or bitmap
    // surfaces.
    default:
      return VOK_E_NOTIMPL;
  }
  LibrarySurface s, d;
  if (!library_surface(src, &s) || !library_surface(dst, &d)) return VOK_E_BADARG;
  const ImRect sr{src_rect.top, src_rect.left, src_rect.bottom, src_rect.right};
  const ImRect dr{dst_rect.top, dst_rect.left, dst_rect.bottom, dst_rect.right};
  // Without a colour pair the library gets black on white.
  ImgOptions options{{0, 0, 0, IM_COLOR_RGB}, {255, 255, 255, IM_COLOR_RGB}, 0, 0};
  if (colors) {
    options.fore = ImColor{colors->fore[0], colors->fore[1], colors->fore[2], colors->fore[3]};
    options.back = ImColor{colors->back[0], colors->back[1], colors->back[2], colors->back[3]};
  }
  const int32_t r = img_draw_from(&s.surface, &d.surface, &sr, &dr, mode, &options, nullptr, nullptr,
                                  win::handle_from<win::HRGN>(clip));
  return r == 0 ? VOK_OK : VokResult(r);
}

// The destination's exclusive-or with the source, inverted (DSxn).
constexpr uint32_t kNotXor = 0x00990066;

// Order matters: arguments are checked, the library path is split off, the mode is resolved and
// the rectangles are clipped, all before SaveDC, so the early returns leave the destination's
// device context untouched. After SaveDC each path runs on to RestoreDC.
VokResult draw_from(VokInterface* self, const VokRect* dst_rect, VokInterface* source,
                    const VokRect* src_rect, int32_t mode, const VokColorPair* colors, uint32_t clip) {
  if (colors && (colors->fore[3] > 1 || colors->back[3] > 1)) return VOK_E_BADARG;
  if (!dst_rect || !source || !src_rect) return VOK_E_BADARG;
  VokGcSurface src{};
  // The source is read through its own ops table, and its words are copied to src, so the code
  // below doesn't depend on how the source stores them.
  VokResult e = reinterpret_cast<const VokGcDrawOps*>(source->ops)->get_surface(source, &src);
  if (e != VOK_OK) return e;
  const VokGcSurface& dst = own(self)->surface;
  if (src.kind == VOK_GC_IMAGE || dst.kind == VOK_GC_IMAGE)
    return draw_through_library(src, dst, *src_rect, *dst_rect, mode, colors, clip);
  uint32_t rop = 0;
  bool masked = false, matte = false;
  switch (mode) {
    case 0:
      rop = win::SRCCOPY;
      break;
    case 1:
    case 36:
      masked = true;
      break;
    case 2:
      rop = win::SRCERASE;
      break;
    case 3:
      rop = win::MERGEPAINT;
      break;
    case 4:
      rop = win::NOTSRCCOPY;
      break;
    case 6:
      rop = win::NOTSRCERASE;
      break;
    // Not-xor keeps the destination where the source is white (1 bits) and inverts it where the
    // source is black.
    case VOK_GC_NOT_XOR:
      rop = kNotXor;
      break;
    case 8:
      masked = matte = true;
      break;
    default:
      return VOK_E_NOTIMPL;
  }
  // Second half of a masked draw: ANDing with white leaves the destination alone, and ANDing over
  // whitened pixels yields the source. It becomes SRCCOPY below when no mask was needed.
  if (masked) rop = win::SRCAND;
  const win::HDC dc = dc_of(dst);
  // A bitmap surface can be a source here but not a destination, since it has no device context to
  // draw into.
  if (!dc) return VOK_E_BADARG;
  SourceBits sb;
  if (!source_extent(src, &sb)) return VOK_E_BADARG;
  Rect s = from_component(*src_rect), d = from_component(*dst_rect);
  VokRect sc = to_component(s), dc_rect = to_component(d);
  // Nothing left after clipping counts as a finished draw, not an error.
  if (!vok_gc_clip_to_source(&sc, &dc_rect, sb.width, sb.height)) return VOK_OK;
  s = from_component(sc);
  d = from_component(dc_rect);

  // The clip region, stretch mode and colours set below are undone by the RestoreDC at the end, so
  // the caller's device context keeps its own settings.
  const int saved = win::SaveDC(dc);
  if (clip) win::SelectClipRgn(dc, win::handle_from<win::HRGN>(clip));
  VokResult result = VOK_OK;
  if (masked) {
    // The copy serves only to build the mask; the pixels themselves are still drawn from the
    // source's device context by StretchBlt.
    if (src.kind != VOK_GC_DIB && !copy_source(src, &sb)) {
      result = VOK_E_NOMEMORY;
    } else {
      // Transparent pixels white in the mask, the rest black: merged into
      // the destination they whiten only where the source will be ANDed.
      win::HGLOBAL mask{};
      auto* header = const_cast<DibHeader*>(sb.header);
      const int r = matte ? dib_matte_mask_bits(header, sb.bits, &mask, 0xFFFFFF, 0)
                          : dib_color_mask_bits(header, sb.bits, &mask, 0xFFFFFF, 0);
      if (r != 0) {
        result = VOK_E_NOMEMORY;
      } else if (mask) {
        auto* mh = static_cast<DibHeader*>(mem_lock(mask));
        win::SetStretchBltMode(dc, win::BLACKONWHITE);
        // MERGEPAINT ORs the inverted mask into the destination: a white mask pixel adds nothing,
        // a black one turns the destination white, ready for the SRCAND that follows. The start
        // row comes from the mask's own header, whose row order need not be the source's.
        win::StretchDIBits(dc, d.left, d.top, d.width(), d.height(), s.left,
                           dib_source_y(mh, s.top, s.height()), s.width(), s.height(), dib_bits(mh),
                           reinterpret_cast<const win::BITMAPINFO*>(mh), win::DIB_RGB_COLORS,
                           win::MERGEPAINT);
        mem_unlock(mask);
        mem_free(mask);
      } else {
        rop = win::SRCCOPY;  // nothing of the source is transparent
      }
    }
  }
  if (result == VOK_OK) {
    // GDI uses the text and background colours when it expands a monochrome bitmap to a colour
    // destination, so they must be set before the transfer.
    if (colors) {
      win::SetTextColor(dc, pair_color(colors->fore));
      win::SetBkColor(dc, pair_color(colors->back));
    }
    // BLACKONWHITE favours black pixels when shrinking, so thin monochrome lines survive;
    // COLORONCOLOR drops rows and columns without mixing colours. This also replaces the mode set
    // for the mask.
    win::SetStretchBltMode(dc, sb.monochrome ? win::BLACKONWHITE : win::COLORONCOLOR);
    if (src.kind == VOK_GC_DIB) {
      const auto* h = reinterpret_cast<const DibHeader*>(src.word[1]);
      win::StretchDIBits(dc, d.left, d.top, d.width(), d.height(), s.left, dib_source_y(h, s.top, s.height()),
                         s.width(), s.height(), reinterpret_cast<const void*>(src.word[2]),
                         reinterpret_cast<const win::BITMAPINFO*>(h), win::DIB_RGB_COLORS, rop);
    } else {
      win::StretchBlt(dc, d.left, d.top, d.width(), d.height(), dc_of(src), s.left, s.top, s.width(),
                      s.height(), rop);
    }
  }
  win::RestoreDC(dc, saved);
  return result;
}

// The three standard entries are null, so these tables can't be used for querying or releasing;
// the code here does that with vok_unk_query and vok_unk_release and calls only the later entries
// directly.
const VokGcDrawOps kDrawOps = {
    {nullptr, nullptr, nullptr}, get_bounds, get_pixel_depth, get_surface, set_surface, draw_from};
const VokGcSetupOps kSetupOps = {{nullptr, nullptr, nullptr}, attach_surface, set_restore_object};

VokHost* host() {
  return static_cast<VokHost*>(vok_host_object());
}

// On success the caller holds two references, one for each interface, and must release both. On
// failure both are released and null.
VokResult new_context(VokInterface** draw, VokInterface** setup) {
  *draw = *setup = nullptr;
  VokResult e = plugin_create_instance(host(), &CLSID_VokHostGraphicsContext, &IID_IVokGcDrawHost, draw);
  if (e == VOK_OK && *draw) e = vok_unk_query(*draw, &IID_IVokGcSetupHost, setup);
  // Also catches a creation that reports success without giving a draw interface, as setup is
  // still null then.
  if (e == VOK_OK && !*setup) e = VOK_E_NOIFACE;
  if (e != VOK_OK) {
    if (*setup) vok_unk_release(*setup);
    if (*draw) vok_unk_release(*draw);
    *draw = *setup = nullptr;
  }
  return e;
}

// ---- IVokDibServices ----

VokResult mask_from_dib(const void* header, const void* bits, VokInterface** out, int32_t polarity,
                        bool matte) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!header || !bits) return VOK_E_BADARG;
  win::HGLOBAL mask{};
  auto* h = const_cast<DibHeader*>(static_cast<const DibHeader*>(header));
  const win::COLORREF pol = polarity ? DIB_MASK_POLARITY_WHITE : 0;
  const int r = matte ? dib_matte_mask_bits(h, bits, &mask, 0xFFFFFF, pol)
                      : dib_color_mask_bits(h, bits, &mask, 0xFFFFFF, pol);
  if (r != 0) return VOK_E_NOMEMORY;
  if (!mask) return VOK_OK;  // an empty mask: no context
  auto* mh = static_cast<DibHeader*>(mem_lock(mask));
  // vok_gc_from_dib copies the pixels into a bitmap of its own, which is why the mask's memory can
  // be unlocked and freed right after.
  const VokResult e = vok_gc_from_dib(mh, dib_bits(mh), out);
  mem_unlock(mask);
  mem_free(mask);
  return e == VOK_OK ? VOK_OK : VOK_E_NOMEMORY;
}

VokResult mask_from_gc(VokInterface* source, VokInterface** out, int32_t polarity, bool matte) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!source) return VOK_E_BADARG;
  VokGcSurface s{};
  // The result isn't looked at: if nothing is filled in, the zeroed kind has no device context and
  // the call ends with VOK_E_NOTLOADED.
  reinterpret_cast<const VokGcDrawOps*>(source->ops)->get_surface(source, &s);
  if (s.kind == VOK_GC_DIB)
    return mask_from_dib(reinterpret_cast<const void*>(s.word[1]), reinterpret_cast<const void*>(s.word[2]),
                         out, polarity, matte);
  if (!dc_of(s)) return VOK_E_NOTLOADED;
  SourceBits sb;
  if (!copy_source(s, &sb)) return VOK_E_NOMEMORY;
  return mask_from_dib(sb.header, sb.bits, out, polarity, matte);
}

VokResult matte_from_gc(VokInterface*, VokInterface* source, VokInterface** out, int32_t polarity) {
  return mask_from_gc(source, out, polarity, true);
}
VokResult matte_from_dib(VokInterface*, const void* header, const void* bits, VokInterface** out,
                         int32_t polarity) {
  return mask_from_dib(header, bits, out, polarity, true);
}
VokResult key_from_gc(VokInterface*, VokInterface* source, VokInterface** out, int32_t polarity) {
  return mask_from_gc(source, out, polarity, false);
}
VokResult key_from_dib(VokInterface*, const void* header, const void* bits, VokInterface** out,
                       int32_t polarity) {
  return mask_from_dib(header, bits, out, polarity, false);
}

const VokDibServicesOps kDibOps = {
    {nullptr, nullptr, nullptr}, matte_from_gc, matte_from_dib, key_from_gc, key_from_dib};

}  // namespace

// Example: a source 0 to 100 across, drawn to 0 to 50, from a bitmap 80 wide. The right edge is
// cut by 20, the destination by 20 * 50 / 100 = 10, so it ends at 40 and the scale stays the same.
// On false the rectangles may already have been changed and shouldn't be used.
bool vok_gc_clip_to_source(VokRect* src, VokRect* dst, int32_t width, int32_t height) {
  const VokRect s = *src, d = *dst;
  const int32_t sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
  const auto scale = [](int32_t cut, int32_t span, int32_t to) {
    // The product is formed in 64 bits, since two large 32-bit sizes would overflow; the division
    // drops the fraction, so a small cut may not move the destination edge at all.
    return int32_t((int64_t(cut) * to) / span);
  };
  const VokRect c{std::max(s.top, 0), std::max(s.left, 0), std::min(s.bottom, height),
                  std::min(s.right, width)};
  if (c.right <= c.left || c.bottom <= c.top) return false;
  dst->left = d.left + scale(c.left - s.left, sw, dw);
  dst->right = d.right - scale(s.right - c.right, sw, dw);
  dst->top = d.top + scale(c.top - s.top, sh, dh);
  dst->bottom = d.bottom - scale(s.bottom - c.bottom, sh, dh);
  *src = c;
  return dst->right > dst->left && dst->bottom > dst->top;
}

VokResult vok_create_draw_context(uint32_t dc, uint32_t window, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  VokInterface* draw = nullptr;
  VokInterface* setup = nullptr;
  VokResult e = new_context(&draw, &setup);
  if (e != VOK_OK) return e;
  const VokGcSurface s = window ? VokGcSurface{VOK_GC_WINDOW, 0, {dc, window, 0, 0}}
                                : VokGcSurface{VOK_GC_MEMORY, 0, {dc, 0, 0, 0}};
  // Not owned, so destroying the context leaves the caller's device context alone; locked, so
  // set_surface can't swap it for another.
  e = kSetupOps.attach_surface(setup, &s, 0, 1);
  vok_unk_release(setup);
  if (e != VOK_OK) {
    vok_unk_release(draw);
    return e;
  }
  *out = draw;
  return VOK_OK;
}

VokResult vok_gc_from_dib(const void* header, const void* bits, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  const auto* h = static_cast<const win::BITMAPINFOHEADER*>(header);
  // The screen's device context is needed only so that the bitmap and the memory device context
  // match the display; it is released before any result is checked, so no path keeps it.
  const win::HDC screen = win::GetDC(win::HWND{});
  const win::HBITMAP bitmap = win::CreateDIBitmap(
      screen, h, win::CBM_INIT, bits, reinterpret_cast<const win::BITMAPINFO*>(h), win::DIB_RGB_COLORS);
  const win::HDC memory = win::CreateCompatibleDC(screen);
  win::ReleaseDC(win::HWND{}, screen);
  VokInterface* draw = nullptr;
  VokInterface* setup = nullptr;
  // new_context comes last in the test, so it isn't called when a handle is missing, and its
  // failure leaves no interfaces to release here.
  if (!bitmap || !memory || new_context(&draw, &setup) != VOK_OK) {
    if (memory) win::DeleteDC(memory);
    if (bitmap) win::DeleteObject(bitmap);
    return VOK_E_NOMEMORY;
  }
  const win::HGDIOBJ replaced = win::SelectObject(memory, bitmap);
  const VokGcSurface s{VOK_GC_MEMORY, 0, {memory.v, 0, 0, 0}};
  kSetupOps.attach_surface(setup, &s, 0, 1);
  // The bitmap that SelectObject replaced is kept because GDI won't delete a bitmap while it is
  // selected; vok_gc_destroy puts this one back first. Locking the surface keeps set_surface from
  // changing the device context that the clean-up relies on.
  kSetupOps.set_restore_object(setup, replaced.v);
  vok_unk_release(setup);
  *out = draw;
  return VOK_OK;
}

VokResult vok_gc_from_surface(const VokGcSurface* surface, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!surface || !known_kind(surface->kind)) return VOK_E_BADARG;
  VokInterface* draw = nullptr;
  VokInterface* setup = nullptr;
  VokResult e = new_context(&draw, &setup);
  if (e != VOK_OK) return e;
  vok_unk_release(setup);
  // Goes through set_surface, so the new context's locked byte has to be 0 at this point. The
  // surface is not owned: its handles and addresses must outlive the context.
  e = kDrawOps.set_surface(draw, surface);
  if (e != VOK_OK) {
    vok_unk_release(draw);
    return e;
  }
  *out = draw;
  return VOK_OK;
}

uint32_t vok_gc_own_size() {
  return sizeof(GraphicsContext);
}

// Takes the instance itself, not one of its interfaces, hence own_of_object. The state is cleared
// at the end, so a repeated call finds both flags 0 and frees nothing.
void vok_gc_destroy(VokInterface* object) {
  GraphicsContext* g = own_of_object(object);
  if (g->owned) {
    release_surface(g);
  } else if (g->restore) {
    // A context made from a bitmap: its own bitmap and device context go.
    const win::HDC dc = dc_of(g->surface);
    if (dc) {
      if (g->restore_object) {
        // Selecting the old object back returns the bitmap made for this context, which can then
        // be deleted; the device context goes after it.
        const win::HGDIOBJ made = win::SelectObject(dc, win::handle_from<win::HGDIOBJ>(g->restore_object));
        if (made) win::DeleteObject(made);
      }
      win::DeleteDC(dc);
    }
  }
  *g = GraphicsContext{};
}

const VokGcDrawOps& vok_gc_draw_ops() {
  return kDrawOps;
}
const VokGcSetupOps& vok_gc_setup_ops() {
  return kSetupOps;
}
const VokDibServicesOps& vok_dib_services_ops() {
  return kDibOps;
}
