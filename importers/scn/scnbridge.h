// The bridge movie driver: movies of the other authoring product shown in a
// movie icon through its player interface library, which the bridge loads
// from the folder "Scenaro" beside itself, and the script functions that
// send that player scripts. The state and the codes the exports share.
#pragma once

#include <cstdint>

#include "importers/scn/scnp32.h"
#include "win/types.h"

// xmo_entry's answers.
constexpr int16_t SCN_DONE = 0;
constexpr int16_t SCN_FAILED = 1;
constexpr int16_t SCN_CANNOT_OPEN = 2;
constexpr int16_t SCN_WRONG_STATE = 3;

// VindleTell's answer when no movie of the icon is open; VindleError gives
// a text of its own for it.
constexpr uint16_t SCN_NO_MOVIE = 65535;

enum ScnState : int32_t { SCN_NO_MOVIE_STATE = 0, SCN_OPENED = 1, SCN_LOADED = 2, SCN_PLAYING = 3 };

// String numbers.
constexpr int SCN_STRING_DRIVER = 0;
constexpr int SCN_STRING_PLAYER = 1;
constexpr int SCN_STRING_FILTER = 3;
constexpr int SCN_STRING_FILTER_PROTECTED = 6;
constexpr int SCN_STRING_FOLDER = 7;
constexpr int SCN_STRING_NO_MOVIE = 9;

// Player property numbers and flag values the bridge passes.
constexpr int32_t SCN_PROP_FRAME_RATE = 26;
constexpr int32_t SCN_PROP_80 = 80;
constexpr int32_t SCN_PROP_81 = 81;
constexpr int32_t SCN_PROP_HOLD = 84;
constexpr int32_t SCN_PROP_HOLDING = 85;
constexpr int32_t SCN_PROP_EVENTS = 86;
constexpr int32_t SCN_PROP_96 = 96;
constexpr int32_t SCN_PROP_100 = 100;
constexpr int32_t SCN_LOAD_FLAGS = 0x404;
constexpr uint32_t SCN_GOTO_PLAY = 0x20000;
constexpr uint32_t SCN_GOTO_PAINT = 0x10020000;
constexpr uint32_t SCN_START_FLAGS = 0x51000000;

struct ScnInstance {
  int16_t cleared[2];
  int32_t cleared32;
  int32_t state;
  ScnPlayer player;
  int32_t target;  // 1-based frame where play stops, -1 none
  int32_t events;
  int32_t stage;
  int32_t play_start;  // frame counter when play began, 0 none
  int32_t icon;
  win::HMODULE library;
  ScnPlayerApi api;
};
