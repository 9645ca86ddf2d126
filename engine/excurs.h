// Cursors while a piece runs (engine module 18): the cursor the
// presentation window shows at the mouse (asked of the display objects
// from the top down, then of the cursor zones of waiting responses), and
// the responses that match when the cursor enters their area.
#pragma once

#include <cstdint>

#include "engine/xv.h"
#include "win/gdi.h"

// Zone flags.
enum : uint16_t {
  CZ_OWN_CURSOR = 1,
  CZ_AREA_MATCH = 2,
  CZ_ENABLED = 4,
  CZ_ACTIVE = 8,
};
constexpr int CZ_ZONE_BYTES = 10;
constexpr int CZ_AREA_BYTES = 20;
constexpr int CZ_STATE_LENGTH = 14;
constexpr int16_t CZ_STATE_TAG = 24;
// The cursor index of an object that asked for no cursor.
constexpr int CZ_NO_CURSOR = -2;

int ex_cursor_module(EngineMessage* message);

// Zones, in response order; position -1 appends.
void ex_add_cursor_zone(uint32_t response, int16_t position, uint16_t flags);
bool ex_has_cursor_zone(uint32_t response);
void ex_enable_cursor_zone(uint32_t response, bool on);
void ex_set_zone_active(uint32_t response, bool on);
void ex_remove_cursor_zone(uint32_t response);
int ex_cursor_zone_count();

// The mouse in the presentation window's client coordinates.
void ex_mouse_position(win::POINT* out);
// Chooses the cursor at the point (the mouse when null) and runs the
// cursor-in-area matching; 1 when a response matched. Nothing while the
// engine is paused.
int ex_cursor_moved(const win::POINT* point, int check_leaving, int may_match);

void ex_set_response_area(uint32_t response, const win::RECT* rect);
bool ex_get_response_area(uint32_t response, win::RECT* out);
void ex_remove_response_area(uint32_t response);

// A hot spot or hot object matched by the cursor entering its area.
int ex_is_area_match_response(uint32_t response);
// The held area match is released when the cursor leaves it.
void ex_request_area_hold();
// The current cursor index (the cursor number; -2: none asked for).
int ex_cursor_index();
int ex_cursor_hidden();
void ex_cursor_clear();
// What a hot spot or hot object hears keeps its zone: made when it
// waits, taken down when removed, enabled while not suspended, active as
// its active-if condition says.
void ex_cursor_zone_notice(uint32_t response, int code);
// Forgets the cursor chosen last, so the next move chooses afresh.
void ex_cursor_reset();
