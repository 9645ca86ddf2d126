// The records and entries shared by the image library module (QNIML32) and
// the program that loads it: descriptors, rectangles, colours, mode blocks,
// start-up records, the entry signatures and their ordinals. Addresses travel
// in pointer-sized fields; library objects are 32-bit handles.
#pragma once

#include <cstddef>
#include <cstdint>

// Library objects (contexts, images, colour and index tables) are 32-bit
// handles: index and generation into the library's own table, 0 for none.
using ImHandle = uint32_t;

// A rectangle as components give it: top, left, bottom, right.
struct ImRect {
  int32_t top, left, bottom, right;
};
static_assert(sizeof(ImRect) == 16);

// A colour: red (or palette index), green, blue and a kind (1 RGB, 0 index).
struct ImColor {
  uint8_t red, green, blue, kind;
};
static_assert(sizeof(ImColor) == 4);
constexpr uint8_t IM_COLOR_INDEX = 0;
constexpr uint8_t IM_COLOR_RGB = 1;

// The transfer mode and the blend level (256 opaque, 0 invisible).
struct ImModeBlock {
  int32_t mode;
  int32_t level;
};
static_assert(sizeof(ImModeBlock) == 8);

// Foreground and background; modes 26 and 28 read a second pair.
struct ImColorBlock {
  ImColor fore, back;
  ImColor fore2, back2;
};
static_assert(sizeof(ImColorBlock) == 16);

// A surface in the library's terms. Word 0 is the kind; the other words are
// pointer-sized so that header and pixel addresses fit on 64-bit builds.
enum : uintptr_t {
  IM_DESC_NONE = 0,
  IM_DESC_WINDOW_DC = 1,  // word 4 device context, word 3 window
  IM_DESC_DIB = 2,        // word 1 = 1, word 4 device context, word 7 header, word 6 bits
  IM_DESC_DC_BITMAP = 3,  // word 4 device context, word 5 bitmap
  IM_DESC_CONTEXT = 4,    // word 2 library context
};
struct ImDescriptor {
  uintptr_t words[8];
};
static_assert(sizeof(ImDescriptor) == 8 * sizeof(void*));
static_assert(sizeof(ImDescriptor) == 64 && offsetof(ImDescriptor, words[7]) == 56);

// The two records imStartUp receives. The second holds the main window's
// message procedure in its third 32-bit word as the platform's 32-bit
// procedure token (the form GWL_WNDPROC gives), never as an address.
struct ImStartShort {
  uint8_t bytes[8];
};
struct ImStartLong {
  uint32_t words[32];
};
static_assert(sizeof(ImStartShort) == 8 && sizeof(ImStartLong) == 128);
static_assert(offsetof(ImStartLong, words[2]) == 8);

// What imGcGetImageInfo fills: word 0 width, 1 height, 2 bytes per row,
// 3 colour count, 4 the image handle, 5 bits per pixel.
struct ImImageInfo {
  int32_t words[8];
};
static_assert(sizeof(ImImageInfo) == 32);

// A colour table, as imMemHandleLock gives it: a 14-byte head, then one
// 8-byte entry per colour whose first three 16-bit words are red, green and
// blue (0 to 65535).
constexpr size_t IM_CTABLE_HEAD = 14;
constexpr size_t IM_CTABLE_ENTRY = 8;

// Results: entries that answer int32 answer nonzero on success, 0 on failure.
extern "C" {
using ImStartUpFn = int32_t (*)(uint32_t instance, int32_t version, ImStartShort* a, ImStartLong* b);
using ImShutDownFn = int32_t (*)();
using ImSetVokContextFn = int32_t (*)(void* host_object);
using ImMemHandleLockFn = void* (*)(ImHandle handle);
using ImMemHandleUnlockFn = int32_t (*)(ImHandle handle);
using ImGcNewFn = ImHandle (*)();
using ImGcDisposeFn = int32_t (*)(ImHandle* context);
using ImGcPushFn = int32_t (*)(ImHandle context);
using ImGcPopFn = int32_t (*)(ImHandle context);
using ImGcSetImageFn = int32_t (*)(ImHandle context, ImHandle image);
using ImGcGetImageFn = ImHandle (*)(ImHandle context);
using ImGcGetImageInfoFn = int32_t (*)(ImHandle context, ImImageInfo* out);
using ImGcClipAreaIntersectFn = int32_t (*)(ImHandle context, const ImRect* rect);
using ImGcSetCTableFn = int32_t (*)(ImHandle context, ImHandle table);
using ImGcSetITableFn = int32_t (*)(ImHandle context, ImHandle table);
using ImGcBlitImageFn = int32_t (*)(ImHandle dst, const ImRect* dst_rect, ImHandle src,
                                    const ImRect* src_rect, ImHandle mask, int32_t* pair,
                                    const ImModeBlock* mode, const ImColorBlock* colors, int32_t reserved);
using ImGcBlitQuadFn = int32_t (*)(ImHandle dst, const double* corners, ImHandle src, const ImRect* src_rect,
                                   ImHandle mask, int32_t* pair, const ImModeBlock* mode,
                                   const ImColorBlock* colors, int32_t reserved1, int32_t reserved2);
using ImImageNewFn = ImHandle (*)(int32_t depth, void* bits, int32_t height, int32_t width, int32_t flags);
using ImImageDisposeFn = int32_t (*)(ImHandle* image);
using ImCTableNewFn = ImHandle (*)(int32_t count);
using ImCTableDisposeFn = int32_t (*)(ImHandle* table);
using ImITableNewFn = ImHandle (*)(ImHandle ctable, int32_t flags);
using ImITableDisposeFn = int32_t (*)(ImHandle* table);
// clip: a region handle of the platform (0 none). corners: eight values
// (x, y of each corner: top-left, top-right, bottom-right, bottom-left) or
// null.
using BdWinCopyBitsFn = int32_t (*)(const ImDescriptor* src, const ImDescriptor* dst,
                                    const ImDescriptor* mask, const ImRect* src_rect, const ImRect* dst_rect,
                                    const double* corners, const ImModeBlock* mode,
                                    const ImColorBlock* colors, uint32_t clip, int32_t reserved);
}

// The 24 entries in binding order: ordinal and slot of the entry table.
struct ImEntrySpec {
  const char* name;
  uint16_t ordinal;
  uint8_t slot;
};
constexpr int IM_ENTRY_COUNT = 24;
constexpr int IM_SLOT_COUNT = 25;
inline constexpr ImEntrySpec kImEntries[IM_ENTRY_COUNT] = {
    {"imStartUp", 1010, 19},
    {"imShutDown", 1011, 20},
    {"imSetVokContext", 1019, 21},
    {"imMemHandleLock", 1114, 22},
    {"imMemHandleUnlock", 1115, 23},
    {"imGcNew", 1600, 0},
    {"imGcDispose", 1601, 1},
    {"imGcPush", 1602, 2},
    {"imGcPop", 1603, 3},
    {"imGcSetImage", 1604, 7},
    {"imGcGetImage", 1605, 6},
    {"imGcGetImageInfo", 1606, 11},
    {"imGcClipAreaIntersect", 1608, 10},
    {"imGcSetCTable", 1609, 4},
    {"imGcSetITable", 1611, 5},
    {"imGcBlitImage", 1616, 8},
    {"imGcBlitQuad", 1634, 9},
    {"imImageNew", 1650, 17},
    {"imImageDispose", 1653, 18},
    {"imCTableNew", 1730, 12},
    {"imCTableDispose", 1733, 13},
    {"imITableNew", 1740, 14},
    {"imITableDispose", 1742, 15},
    {"bdWinCopyBits", 2044, 24},
};

// The largest magnitude a corner coordinate may have: the library maps
// quadrilaterals in 16.16 fixed point.
constexpr double IM_COORD_LIMIT = 32767.0;
