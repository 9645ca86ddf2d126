// Transitions: the player that reveals a change of the presentation window
// piece by piece, the built-in transitions, and the step pacing shared with
// the plug-in transitions.
#pragma once

#include <cstdint>

#include "store/node.h"
#include "win/gdi.h"

// Transition numbers: 0 none, 1 to 21 built in, 255 a plug-in named by the
// icon; the player takes 255 + n for plug-in n of the registry.
constexpr int FX_PLUGIN = 255;
constexpr int FX_SPIRAL = 6;
constexpr int FX_BUILD_UP = 8;
constexpr int FX_BUILD_DOWN = 9;
constexpr int FX_BUILD_RIGHT = 10;
constexpr int FX_BUILD_LEFT = 11;
constexpr int FX_IRIS_IN = 12;
constexpr int FX_IRIS_OUT = 13;
constexpr int FX_VENETIAN = 14;
constexpr int FX_VERTICAL = 15;
constexpr int FX_BARN_CLOSE = 16;
constexpr int FX_BARN_OPEN = 17;
constexpr int FX_FADE_IN = 18;
constexpr int FX_MOSAIC = 19;
constexpr int FX_PATTERN = 20;
constexpr int FX_SMOOTH = 21;

// Handed to plug-ins as it is: five 32-bit fields in this order.
struct TransitionSettings {
  int32_t chunk;     // built-ins: the algorithm's step; plug-ins: smoothness 0..128
  int32_t duration;  // milliseconds, 0 to 30000
  int32_t valid;     // 1 once filled
  int32_t elapsed;   // milliseconds since the start (set before each plug-in step)
  int32_t reserved;
};
static_assert(sizeof(TransitionSettings) == 20, "five 32-bit fields");

// What the transitions ask of the presentation engine, installed by it at
// start-up. Unset: no expression has a value and no sound is polled.
struct FxHooks {
  // The value of the icon's expression under the tag as a real; false when
  // it has none or the value is not a number.
  bool (*eval_real)(IconId icon, int16_t tag, double* value) = nullptr;
  // Lets the sound player check its sound.
  void (*poll_sound)() = nullptr;
  // Shows message 24 for a missing plug-in; unset: the message box.
  void (*show_missing)(const char* name) = nullptr;
};
FxHooks& fx_hooks();

// Runs the pending transition for one update: copies the change from the
// source to the destination through transition `number`, over the area
// rectangle or only the changed one as the icon's settings say (the area
// without an icon). The result of the drawing.
int fx_play_transition(win::HDC destination, win::HDC source, const win::RECT* changed, const win::RECT* area,
                       int number, IconId icon, int16_t name_tag);

// Waits for step `step` of `count` over `duration` milliseconds from
// `start`, peeking at the queue; 1 to go on, 0 when Escape was pressed (the
// key-down is consumed). Steps -1 and -2 check for Escape only.
int fx_pace(uint32_t start, uint32_t duration, int count, int step);

// Waits until the due time, then copies cell (column, row) of a grid of
// columns x rows laid over the area; nothing when the cell is not in the
// grid.
void fx_copy_cell(win::HDC destination, win::HDC source, const win::RECT* area, int column, int row,
                  int columns, int rows, uint32_t due);

// The built-in transition `number` over the covered rectangle with the
// algorithm's chunk; 1 when it ran to the end (or had nothing to cover), 0
// when interrupted or the number has no routine of its own. The player's
// dispatch, open to the benchmarks and tests.
int fx_run_builtin(int number, win::HDC destination, win::HDC source, const win::RECT* cover, int32_t chunk,
                   uint32_t duration);

// A built-in's chunk from the smoothness an icon stores.
int32_t fx_chunk_of(int32_t smoothness);

// The steps drawn so far: paced steps and grid cells (benchmarks).
uint64_t fx_frames_drawn();

// Forgets the pacing's last step (tests).
void fx_reset_pacing();
