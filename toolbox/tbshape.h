// The shape tools of the display editor (straight and diagonal lines,
// ellipse, rectangle, rounded rectangle): their tool handlers with rubber
// bands, and the message functions the objects they make carry while they
// are edited: own handles, drag feedback, attribute collection and
// application, and undo records.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "display/gfxutil.h"
#include "toolbox/tbtools.h"

// Tool indexes of the shape tools.
constexpr int TB_STRAIGHT_LINE_TOOL = 2;
constexpr int TB_LINE_TOOL = 3;
constexpr int TB_OVAL_TOOL = 4;
constexpr int TB_RECT_TOOL = 5;
constexpr int TB_ROUND_RECT_TOOL = 6;

// Palette commands the buttons' double clicks send.
constexpr int TB_CMD_LINES_PALETTE = 572;
constexpr int TB_CMD_FILLS_PALETTE = 573;
constexpr int TB_CMD_COLOURS_PALETTE = 575;

// The rounded rectangle's corner handle, and a new one's corner size.
constexpr int TB_CORNER_HANDLE = 19;
constexpr int32_t TB_NEW_CORNER = 30;

int tb_line_tool(ToolEvent* event, int kind);
int tb_oval_tool(ToolEvent* event, int kind);
int tb_rect_tool(ToolEvent* event, int kind);
int tb_round_rect_tool(ToolEvent* event, int kind);

int32_t tb_line_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
int32_t tb_straight_line_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
int32_t tb_oval_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
int32_t tb_rect_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
int32_t tb_round_rect_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// The edited lines, rectangles and ovals draw, give their invalid areas
// and copy back as the display's plain shapes do: the screen is told, so
// that an update passes the many of them it does not reach by cheaply.
void tb_register_plain_shapes();

// The inverting style rubber bands and drag feedback are drawn with: width
// `width` (1 when 0), dashed above width 1.
ShapeStyle tb_feedback_style(int width, uint8_t line_ends);
// The corner handle's place for a rounded rectangle's box and corner size,
// and a point clamped into the box's top-left quarter.
win::POINT tb_corner_handle_point(const win::RECT& box, int32_t corner_w, int32_t corner_h);
win::POINT tb_clamp_corner_point(const win::RECT& box, win::POINT p);

// The editing message function for an object a stored picture gave (the
// display objects' own functions); null for kinds the shape tools leave.
DisplayMessageFn tb_shape_edit_message(DisplayMessageFn own);
// Gives every object of a list (and of its groups) its editing message
// function.
void tb_install_edit_messages(DisplayList* list);
