// The image library interface: loading and binding QNIML32, the entry
// forwarders, the ink and blend table, and drawing through the library.
#include "display/qniml.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/dib.h"
#include "display/dib_w.h"
#include "frame/fs_w.h"
#include "frame/fsp.h"
#include "frame/fspglue.h"
#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

// Binds the QNIML32 image library by ordinal and draws between surfaces through it. Loading fills
// the table g_entries, which the forwarders read through entry(); while it is null they answer 0.
// Start-up loads the library and then starts it, and shut-down calls into it before unloading. A
// draw turns ink, options and surfaces into mode, colour and descriptor records, then goes through
// a library context or through bdWinCopyBits. Drawing with an ink or options onto a bitmap in a
// device context is composed in an offscreen image and copied back.
win::HMODULE g_module{};
void** g_entries = nullptr;  // 25 slots; slot 16 stays empty
int g_started = 0;
const char* g_file_name = "QNIML32.DLL";

// Gives null while nothing is bound, so a caller needs a single test before the call. The slot is
// not range-checked: it has to be 0 to 24, and F has to be the signature of the entry that
// kImEntries puts there.
template <typename F>
F entry(int slot) {
  return g_entries ? reinterpret_cast<F>(g_entries[slot]) : nullptr;
}

// Works from a half-loaded state too, so the failures in img_load_library can end here: deleting a
// null table does nothing, and the module is freed only if set. The table goes with the module
// because its pointers lead into the library's code.
void unload() {
  delete[] g_entries;
  g_entries = nullptr;
  if (g_module) win::FreeLibrary(g_module);
  g_module = win::HMODULE{};
  g_started = 0;
}

}  // namespace

// ---- Loading ----

int img_load_library(const char* path) {
  // The earlier library goes first, so it is gone even if the new path then fails to load.
  if (g_module) unload();
  char text[261] = {};
  // The buffer is zeroed and one byte longer than the copy, so the text stays terminated even when
  // the path fills all 260 bytes.
  std::strncpy(text, path, 260);
  char* cut = std::strrchr(text, '\\');
  if (!cut) return 0;
  char folder[261] = {};
  std::memcpy(folder, text, size_t(cut - text) + 1);
  char current[261] = {};
  if (win::GetCurrentDirectoryA(sizeof current, current) == 0) return 0;
  if (!win::SetCurrentDirectoryA(folder)) return 0;
  // The loader's search can include the current folder, so libraries this one depends on can be
  // found beside it. The former folder is set back before the result is tested, so a failed load
  // restores it as well.
  g_module = win::LoadLibraryA(text);
  win::SetCurrentDirectoryA(current);
  if (!g_module) return 0;
  // The trailing () sets the slots to null; one that no spec fills then reads as null instead of
  // garbage.
  g_entries = new (std::nothrow) void*[IM_SLOT_COUNT]();
  if (!g_entries) {
    unload();
    return 0;
  }
  // Binding is all or nothing: one missing ordinal unloads the library. The lookup uses the
  // ordinal alone, so imGcNew is found as 1600 and stored in slot 0; the names in the specs play
  // no part.
  for (const ImEntrySpec& e : kImEntries) {
    win::FARPROC p = win::GetProcAddress(g_module, win::MAKEINTRESOURCE(e.ordinal));
    if (!p) {
      unload();
      return 0;
    }
    g_entries[e.slot] = reinterpret_cast<void*>(p);
  }
  return 1;
}

void img_set_file_name_for_test(const char* name) {
  g_file_name = name ? name : "QNIML32.DLL";
}

// The table outlives img_load_library only when each ordinal was found, so a non-null table means
// a complete binding.
bool img_bound() {
  return g_entries != nullptr;
}
bool img_started() {
  return g_started != 0;
}

// Returns 1 on failure too, so a missing library does not stop the program's start. Whether it
// worked has to be read from img_bound() and img_started().
int img_startup() {
  FilePath* place = nullptr;
  if (fs_program_folder(&place) != 0 || !place) return 1;
  char full[FSP_BUFFER] = {};
  // If either step fails, r is nonzero. The text is copied into full before the path object is
  // freed, so the load below no longer needs place.
  const int r = fsp_set_name(place, g_file_name) == 0 ? fsp_get_text(place, full, sizeof full) : 1;
  fsp_free(place);
  if (r != 0 || !img_load_library(full)) return 1;
  ImStartShort a{};
  ImStartLong b{};
  // The procedure as the platform's 32-bit token, never an address.
  b.words[2] = static_cast<uint32_t>(win::GetWindowLongA(g_main_window, win::GWL_WNDPROC));
  // g_main_window and g_instance have to be set by now. If the library answers 0 it stays bound
  // with g_started at 0, and img_shutdown then unloads it without calling imShutDown.
  g_started = imStartUp(g_instance.v, 7, &a, &b) != 0 ? 1 : 0;
  return 1;
}

void img_set_context(void* host_object) {
  if (g_started) imSetVokContext(host_object);
}

void img_shutdown() {
  if (!g_started) {
    unload();
    return;
  }
  // This call goes through the entry table, so it has to come before unload(); the other way round
  // the forwarder would find no table and quietly return 0.
  imShutDown();
  unload();
}

// ---- Forwarders ----

#define IMG_FORWARD(slot, type, ...) \
  auto* f = entry<type>(slot);       \
  return f ? f(__VA_ARGS__) : 0

// Like the forwarders below, this looks up its slot at each call and so follows a reload or an
// unload. The slot is written by hand and must agree with kImEntries, here 19 for ordinal 1010; a
// wrong one would call another entry through the wrong signature. A result of 0 can mean failure
// or no library.
int32_t imStartUp(uint32_t instance, int32_t version, ImStartShort* a, ImStartLong* b) {
  IMG_FORWARD(19, ImStartUpFn, instance, version, a, b);
}
int32_t imShutDown() {
  IMG_FORWARD(20, ImShutDownFn);
}
int32_t imSetVokContext(void* host_object) {
  IMG_FORWARD(21, ImSetVokContextFn, host_object);
}
void* imMemHandleLock(ImHandle h) {
  auto* f = entry<ImMemHandleLockFn>(22);
  return f ? f(h) : nullptr;
}
int32_t imMemHandleUnlock(ImHandle h) {
  IMG_FORWARD(23, ImMemHandleUnlockFn, h);
}
ImHandle imGcNew() {
  IMG_FORWARD(0, ImGcNewFn);
}
int32_t imGcDispose(ImHandle* context) {
  IMG_FORWARD(1, ImGcDisposeFn, context);
}
int32_t imGcPush(ImHandle context) {
  IMG_FORWARD(2, ImGcPushFn, context);
}
int32_t imGcPop(ImHandle context) {
  IMG_FORWARD(3, ImGcPopFn, context);
}
int32_t imGcSetImage(ImHandle context, ImHandle image) {
  IMG_FORWARD(7, ImGcSetImageFn, context, image);
}
ImHandle imGcGetImage(ImHandle context) {
  IMG_FORWARD(6, ImGcGetImageFn, context);
}
int32_t imGcGetImageInfo(ImHandle context, ImImageInfo* out) {
  IMG_FORWARD(11, ImGcGetImageInfoFn, context, out);
}
int32_t imGcClipAreaIntersect(ImHandle context, const ImRect* rect) {
  IMG_FORWARD(10, ImGcClipAreaIntersectFn, context, rect);
}
int32_t imGcSetCTable(ImHandle context, ImHandle table) {
  IMG_FORWARD(4, ImGcSetCTableFn, context, table);
}
int32_t imGcSetITable(ImHandle context, ImHandle table) {
  IMG_FORWARD(5, ImGcSetITableFn, context, table);
}
int32_t imGcBlitImage(ImHandle dst, const ImRect* dst_rect, ImHandle src, const ImRect* src_rect,
                      ImHandle mask, int32_t* pair, const ImModeBlock* mode, const ImColorBlock* colors,
                      int32_t reserved) {
  IMG_FORWARD(8, ImGcBlitImageFn, dst, dst_rect, src, src_rect, mask, pair, mode, colors, reserved);
}
int32_t imGcBlitQuad(ImHandle dst, const double* corners, ImHandle src, const ImRect* src_rect, ImHandle mask,
                     int32_t* pair, const ImModeBlock* mode, const ImColorBlock* colors, int32_t reserved1,
                     int32_t reserved2) {
  IMG_FORWARD(9, ImGcBlitQuadFn, dst, corners, src, src_rect, mask, pair, mode, colors, reserved1, reserved2);
}
// Height comes before width here, the reverse of the order in ImImageInfo.
ImHandle imImageNew(int32_t depth, void* bits, int32_t height, int32_t width, int32_t flags) {
  IMG_FORWARD(17, ImImageNewFn, depth, bits, height, width, flags);
}
int32_t imImageDispose(ImHandle* image) {
  IMG_FORWARD(18, ImImageDisposeFn, image);
}
ImHandle imCTableNew(int32_t count) {
  IMG_FORWARD(12, ImCTableNewFn, count);
}
int32_t imCTableDispose(ImHandle* table) {
  IMG_FORWARD(13, ImCTableDisposeFn, table);
}
ImHandle imITableNew(ImHandle ctable, int32_t flags) {
  IMG_FORWARD(14, ImITableNewFn, ctable, flags);
}
int32_t imITableDispose(ImHandle* table) {
  IMG_FORWARD(15, ImITableDisposeFn, table);
}
// Source comes before destination here, while the two imGcBlit entries take the destination first.
// The pointer types are the same, so swapped descriptors would still compile.
int32_t bdWinCopyBits(const ImDescriptor* src, const ImDescriptor* dst, const ImDescriptor* mask,
                      const ImRect* src_rect, const ImRect* dst_rect, const double* corners,
                      const ImModeBlock* mode, const ImColorBlock* colors, uint32_t clip, int32_t reserved) {
  IMG_FORWARD(24, BdWinCopyBitsFn, src, dst, mask, src_rect, dst_rect, corners, mode, colors, clip, reserved);
}

// ---- The library's terms ----

ImModeBlock img_mode_block(int32_t ink, const ImgOptions* options) {
  // An ink that is not listed, 0 included, keeps the initial mode 0; ink 36 gives mode 2.
  static constexpr struct {
    int32_t ink, mode;
  } kInks[] = {{1, 4},   {2, 6},   {3, 8},  {4, 1},   {5, 5},   {6, 7},   {7, 9},   {32, 10}, {33, 18},
               {34, 14}, {35, 20}, {36, 2}, {37, 24}, {38, 16}, {39, 22}, {40, 26}, {41, 28}};
  ImModeBlock m{0, 256};
  for (const auto& k : kInks)
    if (k.ink == ink) m.mode = k.mode;
  if (options && options->blend) {
    // Amounts come from components: outside 0 to 255 they are clamped.
    const int32_t amount = std::clamp(options->blend_amount, 0, 255);
    // Turns a 0 to 255 amount of transparency into the library's 256 to 0 level, rounding down: 0
    // gives 256, 128 gives 127 * 256 / 255 = 127, and 255 gives 0.
    m.level = (255 - amount) * 256 / 255;
  }
  // An amount of 0 leaves the level at 256, so the mode stays as it was. Below that, modes 2 and 0
  // are exchanged for 12 and 10: ink 36 at amount 128 ends as mode 12, level 127. Other modes keep
  // their number and just carry the level.
  if (m.level != 256) {
    if (m.mode == 2)
      m.mode = 12;
    else if (m.mode == 0)
      m.mode = 10;
  }
  return m;
}

ImColorBlock img_color_block(int32_t mode, const ImgOptions* options) {
  const ImColor black{0, 0, 0, IM_COLOR_RGB}, white{255, 255, 255, IM_COLOR_RGB};
  ImColorBlock c{black, white, black, white};
  // Options replace both colours at once, so a caller that passes them only for a blend still has
  // to fill in fore and back.
  if (options) {
    c.fore = options->fore;
    c.back = options->back;
  }
  (void)mode;  // modes 26 and 28 read the second pair, always black and white
  return c;
}

// A null surface or an unknown kind gives an all-zero descriptor, whose kind is IM_DESC_NONE. A
// ready descriptor takes precedence over the surface's kind and is copied whole, so it must point
// to a full ImDescriptor.
ImDescriptor img_descriptor(const VokSurface* s) {
  ImDescriptor d{};
  if (!s) return d;
  if ((s->flags & IMG_SURFACE_READY) && s->descriptor) {
    std::memcpy(&d, s->descriptor, sizeof d);
    return d;
  }
  switch (s->kind) {
    case 1:
      d.words[0] = IM_DESC_WINDOW_DC;
      d.words[4] = s->handles[0];
      d.words[3] = s->handles[1];
      break;
    case 2:
      // Header and bits are addresses: a DIB surface carries them in a ready
      // descriptor; without one the library is told of the device context only.
      d.words[0] = IM_DESC_DIB;
      d.words[1] = 1;
      d.words[4] = s->handles[0];
      break;
    case 3:
      d.words[0] = IM_DESC_DC_BITMAP;
      d.words[4] = s->handles[0];
      d.words[5] = s->handles[1];
      break;
    case 7:
      d.words[0] = IM_DESC_CONTEXT;
      d.words[2] = s->handles[0];
      break;
    default:
      break;
  }
  return d;
}

// ---- Drawing ----

namespace {

// Writes the corners as x, y pairs, moved by dx and dy. The limit is tested on the coordinates
// before the move, and the finite test is needed because a NaN would pass the comparisons. After a
// false result, out may be partly filled.
bool corners_of(const ImgQuad* quad, double dx, double dy, double out[8]) {
  for (int i = 0; i < 4; ++i) {
    const double x = quad->x[i], y = quad->y[i];
    // Corners come from components: refuse what the fixed-point mapping
    // cannot hold before anything is drawn.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > IM_COORD_LIMIT ||
        std::fabs(y) > IM_COORD_LIMIT)
      return false;
    out[2 * i] = x + dx;
    out[2 * i + 1] = y + dy;
  }
  return true;
}

// The common path of the draws. Missing surfaces or rectangles count as nothing to draw and give
// 0; bad corners or an unbound library give IMG_E_NOTAVAILABLE. dx and dy move only the
// quadrilateral, so the caller has to give dst_rect and clip in the destination's own coordinates.
int32_t blit_with(const VokSurface* src, const VokSurface* dst, const ImRect* src_rect,
                  const ImRect* dst_rect, int32_t ink, const ImgOptions* options, const ImgQuad* quad,
                  const VokSurface* mask, win::HRGN clip, double dx, double dy) {
  if (!src || !dst || !src_rect || !dst_rect) return 0;
  double corners[8];
  const bool has_quad = quad && (quad->flags & IMG_QUAD_SET);
  if (has_quad && !corners_of(quad, dx, dy, corners)) return IMG_E_NOTAVAILABLE;
  if (!g_entries) return IMG_E_NOTAVAILABLE;
  const ImModeBlock mode = img_mode_block(ink, options);
  const ImColorBlock colors = img_color_block(mode.mode, options);
  const ImDescriptor dd = img_descriptor(dst), sd = img_descriptor(src);
  const ImDescriptor md = img_descriptor(mask);
  int32_t pair[2] = {0, 0};
  if (dd.words[0] == IM_DESC_CONTEXT && dd.words[2]) {
    const ImHandle dctx = static_cast<ImHandle>(dd.words[2]);
    // The push keeps the clip to dst_rect from outlasting this draw. Both branches below record
    // their failure in result instead of returning, so the pop is reached either way.
    imGcPush(dctx);
    imGcClipAreaIntersect(dctx, dst_rect);
    int32_t result = 0;
    // The context entries serve only when source and mask are library contexts as well; one
    // surface of another kind sends the draw through bdWinCopyBits.
    if (sd.words[0] == IM_DESC_CONTEXT && (!mask || md.words[0] == IM_DESC_CONTEXT)) {
      const ImHandle sctx = static_cast<ImHandle>(sd.words[2]);
      const ImHandle mimg = mask ? imGcGetImage(static_cast<ImHandle>(md.words[2])) : 0;
      const int32_t ok = has_quad
                             ? imGcBlitQuad(dctx, corners, sctx, src_rect, mimg, pair, &mode, &colors, 0, 0)
                             : imGcBlitImage(dctx, dst_rect, sctx, src_rect, mimg, pair, &mode, &colors, 0);
      if (!ok) result = IMG_E_NOTAVAILABLE;
    } else if (!bdWinCopyBits(&sd, &dd, mask ? &md : nullptr, src_rect, dst_rect,
                              has_quad ? corners : nullptr, &mode, &colors, clip.v, 0)) {
      result = IMG_E_NOTAVAILABLE;
    }
    imGcPop(dctx);
    return result;
  }
  if (!bdWinCopyBits(&sd, &dd, mask ? &md : nullptr, src_rect, dst_rect, has_quad ? corners : nullptr, &mode,
                     &colors, clip.v, 0))
    return IMG_E_NOTAVAILABLE;
  return 0;
}

}  // namespace

int32_t img_blit(const VokSurface* src, const VokSurface* dst, const ImRect* src_rect, const ImRect* dst_rect,
                 int32_t ink, const ImgOptions* options, const ImgQuad* quad, const VokSurface* mask,
                 win::HRGN clip) {
  return blit_with(src, dst, src_rect, dst_rect, ink, options, quad, mask, clip, 0, 0);
}

int32_t img_draw_from(const VokSurface* src, const VokSurface* dst, const ImRect* src_rect,
                      const ImRect* dst_rect, int32_t ink, const ImgOptions* options, const ImgQuad* quad,
                      const VokSurface* mask, win::HRGN clip) {
  // Only a bitmap in a device context drawn with an ink or options takes the offscreen way below.
  // Otherwise the draw is direct, and the ink is kept just for a library context: a window with
  // ink 5 is drawn with ink 0, though its options still apply.
  if (!dst || dst->kind != 3 || (ink == 0 && !options))
    return img_blit(src, dst, src_rect, dst_rect, dst && dst->kind == 7 ? ink : 0, options, quad, mask, clip);
  if (!src || !src_rect || !dst_rect) return 0;
  if (quad && (quad->flags & IMG_QUAD_SET)) {
    double probe[8];
    // Tests the corners before any bitmap or image is made; blit_with computes them again with the
    // offset.
    if (!corners_of(quad, 0, 0, probe)) return IMG_E_NOTAVAILABLE;
  }
  if (!g_entries) return IMG_E_NOTAVAILABLE;
  // The 64-bit subtraction cannot overflow, even for edges at the two ends of the 32-bit range. An
  // empty or inverted rectangle counts as drawn.
  const int64_t wide = int64_t(dst_rect->right) - dst_rect->left,
                high = int64_t(dst_rect->bottom) - dst_rect->top;
  if (wide <= 0 || high <= 0) return 0;
  if (wide > 32767 || high > 32767) return IMG_E_OUTOFMEMORY;  // no image of that size
  const int32_t width = int32_t(wide), height = int32_t(high);

  // The destination read back as a device-independent bitmap.
  const win::HDC dc(dst->handles[0]);
  win::HGLOBAL block = dib_from_dc_bitmap(dc);
  if (!block) return IMG_E_OUTOFMEMORY;
  auto* header = static_cast<DibHeader*>(win::GlobalLock(block));
  ImDescriptor back_desc{};
  back_desc.words[0] = IM_DESC_DIB;
  back_desc.words[1] = 1;
  back_desc.words[4] = dc.v;
  // These addresses hold only while the block stays locked, so the unlock comes at the very end,
  // after the last use of back.
  back_desc.words[7] = reinterpret_cast<uintptr_t>(header);
  back_desc.words[6] = reinterpret_cast<uintptr_t>(dib_bits(header));
  VokSurface back{};
  back.kind = 2;
  back.handles[0] = dc.v;
  back.flags = IMG_SURFACE_READY;
  back.descriptor = &back_desc;

  int32_t result = 0;
  ImHandle ctx = imGcNew();
  ImHandle image = 0;
  if (!ctx) result = IMG_E_OUTOFMEMORY;
  if (result == 0) {
    // The offscreen image takes the depth of the bitmap read back and the size of the destination
    // rectangle alone.
    image = imImageNew(header->bit_count, nullptr, height, width, 2);
    if (!image)
      result = IMG_E_OUTOFMEMORY;
    else
      imGcSetImage(ctx, image);
  }
  // Images of 8 bits or fewer need the bitmap's own palette. If a table cannot be made, result
  // stays 0 and the drawing goes on without it.
  if (result == 0 && header->bit_count <= 8) {
    const uint32_t count = dib_num_colors(header);
    ImHandle ct = imCTableNew(int32_t(count));
    if (auto* mem = ct ? static_cast<uint8_t*>(imMemHandleLock(ct)) : nullptr) {
      const auto* quads =
          reinterpret_cast<const DibQuad*>(reinterpret_cast<const uint8_t*>(header) + header->size);
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = mem + IM_CTABLE_HEAD + i * IM_CTABLE_ENTRY;
        // Multiplying by 257 spreads 0 to 255 evenly over 0 to 65535: 128 becomes 32896 and 255
        // becomes 65535.
        const uint16_t rgb[3] = {uint16_t(quads[i].red * 257), uint16_t(quads[i].green * 257),
                                 uint16_t(quads[i].blue * 257)};
        std::memcpy(e, rgb, sizeof rgb);
      }
      imGcSetCTable(ctx, ct);
      ImHandle it = imITableNew(ct, 0);
      if (it) {
        imGcSetITable(ctx, it);
        imITableDispose(&it);
      }
      imMemHandleUnlock(ct);
    }
    if (ct) imCTableDispose(&ct);
  }
  if (result == 0) {
    // The offscreen image as an image-library surface, not yet prepared.
    const VokSurface off{7, {ctx, 0, 0}, 0, nullptr};
    const ImRect whole{0, 0, height, width};
    // The quadrilateral and the clip are in the destination's coordinates;
    // the offscreen image starts at the destination rectangle's corner.
    win::HRGN local{};
    // Moves a copy, so the caller's region keeps its place. With a destination rectangle starting
    // at x = 100, a clip edge at 130 becomes 30 in the offscreen image.
    if (clip) {
      local = win::CreateRectRgn(0, 0, 0, 0);
      win::CombineRgn(local, clip, win::HRGN{}, win::RGN_COPY);
      win::OffsetRgn(local, -dst_rect->left, -dst_rect->top);
    }
    // Three steps, each run only if the one before gave 0: the present background goes into the
    // offscreen image, the source is drawn over it with the ink, and the result goes back. The ink
    // needs the background there first, and a failed draw leaves the destination untouched.
    result = img_blit(&back, &off, dst_rect, &whole, 0, nullptr, nullptr, nullptr, win::HRGN{});
    if (result == 0)
      result = blit_with(src, &off, src_rect, &whole, ink, options, quad, nullptr, local, -dst_rect->left,
                         -dst_rect->top);
    if (result == 0)
      result = img_blit(&off, dst, &whole, dst_rect, 0, nullptr, nullptr, nullptr, win::HRGN{});
    if (local) win::DeleteObject(local);
  }
  // The image is detached from the context before it is disposed, so the context does not refer to
  // it while it goes away.
  if (ctx) imGcSetImage(ctx, 0);
  if (image) imImageDispose(&image);
  if (ctx) imGcDispose(&ctx);
  win::GlobalUnlock(block);
  win::GlobalFree(block);
  return result;
}

// The output is zeroed first, so a failure leaves an empty rectangle. Its order is left, top,
// right, bottom, unlike the top, left order of ImRect.
int32_t img_get_bounds(ImHandle context, int32_t out[4]) {
  ImImageInfo info{};
  out[0] = out[1] = out[2] = out[3] = 0;
  if (!imGcGetImageInfo(context, &info)) return IMG_E_NOTAVAILABLE;
  out[2] = info.words[0];
  out[3] = info.words[1];
  return 0;
}

// On failure *out keeps its old value, so the result has to be checked first.
int32_t img_get_depth(ImHandle context, int32_t* out) {
  ImImageInfo info{};
  if (!imGcGetImageInfo(context, &info)) return IMG_E_NOTAVAILABLE;
  *out = info.words[5];
  return 0;
}
