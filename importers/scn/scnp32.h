// The player interface library "scnp32.dll" of the other authoring product:
// the 30 functions the bridge driver binds by name, and the records it hands
// them. Shared by the bridge and every library that stands in for the player.
#pragma once

#include <cstdint>

// A player: any non-zero value the library gives out.
using ScnPlayer = uintptr_t;

// What PLYGetConfigInfo fills: the movie's rectangle first; the 16-bit
// frame count and tempo at their places.
struct ScnConfigInfo {
  int32_t left, top, right, bottom;
  uint8_t rest[48];
};
static_assert(sizeof(ScnConfigInfo) == 64);
constexpr int SCN_CONFIG_TEMPO = 36;
constexpr int SCN_CONFIG_FRAMES = 44;

// The window message record PLYKeyMsg takes.
struct ScnWindowMessage {
  uint32_t window;
  uint32_t message;
  uint32_t wparam;
  uint32_t lparam;
  uint32_t time;
  int32_t x, y;
};
static_assert(sizeof(ScnWindowMessage) == 28);

constexpr int SCN_OPEN_BUFFER = 64;

// X(name, result, parameters)
#define SCN_PLY_FUNCTIONS(X)                                                                   \
  X(PLYOpen, ScnPlayer, (uint32_t parent, int32_t flags, void* buffer))                        \
  X(PLYEventRelease, int32_t, (ScnPlayer p))                                                   \
  X(PLYEnableSound, int32_t, (ScnPlayer p, int32_t on))                                        \
  X(PLYSetTempo, int32_t, (ScnPlayer p, int32_t tempo))                                        \
  X(PLYSpecialCase, int32_t, (ScnPlayer p, int32_t on))                                        \
  X(PLYClose, int32_t, (ScnPlayer p, int32_t flags))                                           \
  X(PLYError, int32_t, (ScnPlayer p))                                                          \
  X(PLYLoadFile, int32_t, (ScnPlayer p, const char* path, int32_t flags))                      \
  X(PLYStartAnimating, int32_t, (ScnPlayer p, uint32_t flags))                                 \
  X(PLYStopAnimating, int32_t, (ScnPlayer p, int32_t flags))                                   \
  X(PLYAnimate, int32_t, (ScnPlayer p))                                                        \
  X(PLYAnimStopped, int32_t, (ScnPlayer p))                                                    \
  X(PLYUpdate, int32_t, (ScnPlayer p, const void* paint))                                      \
  X(PLYGoToFrame, int32_t, (ScnPlayer p, int32_t frame, uint32_t flags))                       \
  X(PLYFrameCtr, int32_t, (ScnPlayer p))                                                       \
  X(PLYSetStage, int32_t, (ScnPlayer p, const void* stage, int32_t flags))                     \
  X(PLYGetConfigInfo, int32_t, (ScnPlayer p, ScnConfigInfo * info))                            \
  X(PLYSetProp, int32_t, (ScnPlayer p, int32_t property, intptr_t value))                      \
  X(PLYGetProp, intptr_t, (ScnPlayer p, int32_t property))                                     \
  X(PLYSendVindleScript, int32_t, (ScnPlayer p, const char* script))                           \
  X(PLYGetVindleReturnString, uint32_t, (ScnPlayer p))                                         \
  X(PLYGetVindleErrorString, uint32_t, (ScnPlayer p, int32_t code))                            \
  X(PLYVindleShowErrors, int32_t, (ScnPlayer p, int32_t show))                                 \
  X(PLYKeyMsg, int32_t, (ScnPlayer p, const ScnWindowMessage* message))                        \
  X(PLYKeyFocus, int32_t, (ScnPlayer p, int32_t focus))                                        \
  X(PLYSetCallBack, int32_t, (ScnPlayer p, uint32_t callback, int32_t icon))                   \
  X(PLYSetAbsURL, int32_t, (ScnPlayer p, const char* url))                                     \
  X(PLYAllowPalette, int32_t, (ScnPlayer p, int32_t allow))                                    \
  X(PLYPassMessage, int32_t, (ScnPlayer p, uint32_t message, uint32_t wparam, int32_t lparam)) \
  X(PLYActivatePlayer, int32_t, (ScnPlayer p, int32_t active))

constexpr int SCN_PLY_COUNT = 30;

// The bound entry points, in the order above. The string results are
// movable memory block handles that the caller takes over.
struct ScnPlayerApi {
#define SCN_PLY_MEMBER(name, result, params) result(*name) params;
  SCN_PLY_FUNCTIONS(SCN_PLY_MEMBER)
#undef SCN_PLY_MEMBER
};
static_assert(sizeof(ScnPlayerApi) == SCN_PLY_COUNT * sizeof(void*));
