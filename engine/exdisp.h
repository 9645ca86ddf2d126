// Display icons: showing an icon's stored picture in the presentation
// window as one engine display object (kind 1) whose live items (texts,
// OLE objects, media items) are display objects of a list nested in it,
// with the icon's layer, positioning, transition and erase of previous
// content.
#pragma once

#include <cstdint>

#include "display/groupobj.h"
#include "win/gdi.h"

#pragma pack(push, 2)
struct IconDisplayObject {
  GroupObject group;  // the common head and the nested list of live items
  ObjRect current;    // where the picture is now
  ObjRect saved;
  ObjRect recorded;  // the picture's origin rectangle
  int16_t picture_flag;
};

// The positioning record at the head of an engine object's motion data:
// one fraction, along the path or line or the first axis of an area.
struct ExPositionRecord {
  uint32_t icon;  // whose positioning applies
  int32_t fraction;
  double base_x, end_x;
  double base_y, end_y;
};
#pragma pack(pop)

// Flags of ex_display_icon.
constexpr uint16_t EXD_OWN_STAMP = 1;
constexpr uint16_t EXD_THROUGH_TRANSITION = 2;
constexpr uint16_t EXD_RESTACK = 4;

// Shows the icon's display; the display sequence stamp, 0 when nothing
// was shown.
int16_t ex_display_icon(uint32_t icon, uint16_t flags);
int32_t ex_display_icon_at(uint32_t icon, int16_t stamp, const win::POINT* at);
uint32_t ex_create_icon_display(uint32_t icon, uint16_t object);
void ex_refit_icon_display(DisplayObject* object, uint32_t icon);
bool ex_initial_position(uint32_t icon, const win::RECT* bounds, win::POINT* out, ExPositionRecord* record);
void ex_center_object(win::POINT point, DisplayObject* object);
void ex_set_layer_override(uint32_t icon, int32_t layer);
void ex_get_layer_override(uint32_t* icon, int32_t* layer);
int32_t ex_icon_display_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// a + (b - a) * t in 16.16, halves rounded away from a.
int32_t ex_interpolate(int32_t a, int32_t b, int32_t t);
// (position - base) / (end - base) in 16.16, clamped to 0..1; 1 when base
// equals end.
int32_t ex_position_fraction(double position, double base, double end);
