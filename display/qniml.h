// The image library interface: loading and binding the outside library
// QNIML32 by ordinal, its start-up and shut-down, the forwarders of its 24
// entries, and drawing between component surfaces through it with inks,
// blends and quadrilaterals.
#pragma once

#include <cstdint>

#include "display/qniml_abi.h"
#include "host/pending_vok.h"
#include "win/gdi.h"

constexpr int32_t IMG_E_OUTOFMEMORY = static_cast<int32_t>(0x80040002u);
constexpr int32_t IMG_E_NOTAVAILABLE = static_cast<int32_t>(0x80040014u);

// The host's drawing options: missing options mean a black RGB foreground,
// a white RGB background and no blend.
struct ImgOptions {
  ImColor fore, back;
  int32_t blend_amount;  // 0 to 255; others are clamped
  int32_t blend;         // nonzero: blend
};
// Four corners (top-left, top-right, bottom-right, bottom-left) in the
// destination's coordinates; used when flags has IMG_QUAD_SET.
struct ImgQuad {
  float x[4], y[4];
  uint32_t flags;
};
constexpr uint32_t IMG_QUAD_SET = 1;
// A surface drawn through the library: kind 1 a window's device context
// (handles: window, device context), 2 a device-independent bitmap, 3 a
// bitmap in a memory device context (handles: device context), 7 an
// image-library context (handles: the context).
struct VokSurface {
  int32_t kind;
  uint32_t handles[3];
  uint8_t flags;
  void* descriptor;
};
// Surface flags bit: a ready library descriptor is attached.
constexpr uint8_t IMG_SURFACE_READY = 4;

// Start-up phase 2: loads, binds and starts the library; always 1.
int img_startup();
void img_set_context(void* host_object);
void img_shutdown();
// Steps of img_startup, for tests: load and bind the library at a full path
// (the current folder set to its folder meanwhile); 1 bound, 0 not.
int img_load_library(const char* path);
bool img_bound();
// Tests load builds of the library under other names (null: QNIML32.DLL).
void img_set_file_name_for_test(const char* name);
bool img_started();

// The library's terms for the host's ink, options and surfaces.
ImModeBlock img_mode_block(int32_t ink, const ImgOptions* options);
ImColorBlock img_color_block(int32_t mode, const ImgOptions* options);
ImDescriptor img_descriptor(const VokSurface* surface);

int32_t img_blit(const VokSurface* src, const VokSurface* dst, const ImRect* src_rect, const ImRect* dst_rect,
                 int32_t ink, const ImgOptions* options, const ImgQuad* quad, const VokSurface* mask,
                 win::HRGN clip);
int32_t img_draw_from(const VokSurface* src, const VokSurface* dst, const ImRect* src_rect,
                      const ImRect* dst_rect, int32_t ink, const ImgOptions* options, const ImgQuad* quad,
                      const VokSurface* mask, win::HRGN clip);
// out: left, top, right, bottom = 0, 0, width, height.
int32_t img_get_bounds(ImHandle context, int32_t out[4]);
int32_t img_get_depth(ImHandle context, int32_t* out);

// Forwarders: the entries' results; 0 (or null) while the library is not bound.
int32_t imStartUp(uint32_t instance, int32_t version, ImStartShort* a, ImStartLong* b);
int32_t imShutDown();
int32_t imSetVokContext(void* host_object);
void* imMemHandleLock(ImHandle h);
int32_t imMemHandleUnlock(ImHandle h);
ImHandle imGcNew();
int32_t imGcDispose(ImHandle* context);
int32_t imGcPush(ImHandle context);
int32_t imGcPop(ImHandle context);
int32_t imGcSetImage(ImHandle context, ImHandle image);
ImHandle imGcGetImage(ImHandle context);
int32_t imGcGetImageInfo(ImHandle context, ImImageInfo* out);
int32_t imGcClipAreaIntersect(ImHandle context, const ImRect* rect);
int32_t imGcSetCTable(ImHandle context, ImHandle table);
int32_t imGcSetITable(ImHandle context, ImHandle table);
int32_t imGcBlitImage(ImHandle dst, const ImRect* dst_rect, ImHandle src, const ImRect* src_rect,
                      ImHandle mask, int32_t* pair, const ImModeBlock* mode, const ImColorBlock* colors,
                      int32_t reserved);
int32_t imGcBlitQuad(ImHandle dst, const double* corners, ImHandle src, const ImRect* src_rect, ImHandle mask,
                     int32_t* pair, const ImModeBlock* mode, const ImColorBlock* colors, int32_t reserved1,
                     int32_t reserved2);
ImHandle imImageNew(int32_t depth, void* bits, int32_t height, int32_t width, int32_t flags);
int32_t imImageDispose(ImHandle* image);
ImHandle imCTableNew(int32_t count);
int32_t imCTableDispose(ImHandle* table);
ImHandle imITableNew(ImHandle ctable, int32_t flags);
int32_t imITableDispose(ImHandle* table);
int32_t bdWinCopyBits(const ImDescriptor* src, const ImDescriptor* dst, const ImDescriptor* mask,
                      const ImRect* src_rect, const ImRect* dst_rect, const double* corners,
                      const ImModeBlock* mode, const ImColorBlock* colors, uint32_t clip, int32_t reserved);
