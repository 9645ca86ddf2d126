// The presentation screen: the screen's display list, its rectangle and scroll
// offset, the background and composite buffers and the window surface, and
// the update that draws the spoiled areas layer by layer from the bottom
// object to the top one and copies them to the window.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "win/gdi.h"

// Surfaces, in the order an update draws them.
constexpr int SCR_BACKGROUND = 0;
constexpr int SCR_COMPOSITE = 1;
constexpr int SCR_WINDOW = 2;

struct ScreenSurface {
  win::HDC dc;
  UpdateList update;
  win::HBITMAP bitmap;
  win::HGDIOBJ previous;
};

// Called by the window pass instead of copying when a transition is pending:
// (update list, source, window context, screen rectangle).
using ScreenTransitionFn = void (*)(UpdateList list, win::HDC source, win::HDC dc, const win::RECT* screen);

// Where tests make the buffers' bitmaps fail. Unset: compatible bitmaps
// for the background buffer, discardable ones for the composite buffer.
struct ScreenHooks {
  win::HBITMAP (*make_bitmap)(win::HDC dc, int width, int height, int which) = nullptr;
};
ScreenHooks& scr_hooks();

DisplayList* scr_list();
win::HWND scr_window();
win::RECT scr_screen_rect();
void scr_mark_pending();
int scr_update_pending();

void scr_update();
void scr_draw_pending();
void scr_invalidate_rect(const win::RECT* r, int layer);
UpdateList scr_draw_surface(win::HDC source, ScreenSurface* surface, uint16_t layers);
void scr_add_selection_rect(const win::RECT* r);

UpdateList dobj_update_layer(DisplayList* list, uint16_t layers, UpdateList update, win::HDC source,
                             win::HDC dc);
// Objects before the offset stop are not visited (a settled run of
// shapes, which has nothing to give).
UpdateList dobj_collect_invalid(DisplayList* list, uint16_t layers, UpdateList update, win::HDC dc,
                                uint32_t stop = 0);
UpdateList dobj_send_to_layer(DisplayList* list, uint16_t layers, UpdateList start, win::HDC dc,
                              int32_t code);
UpdateList dobj_draw_layer(DisplayList* list, uint16_t layers, UpdateList update, win::HDC dc);
// As dobj_draw_layer, for a list whose objects before the offset
// settled_end are a settled run of shapes (display/shapeidx.h): of those,
// only the ones at the offsets touched (ascending) are drawn; the run's
// others lie outside the update's area.
UpdateList dobj_draw_layer_settled(DisplayList* list, uint16_t layers, UpdateList update, win::HDC dc,
                                   uint32_t settled_end, const uint32_t* touched, size_t touched_count);
void dobj_exclude_opaque(DisplayList* list, uint16_t layers, win::HDC dc, int all);
void dobj_draw_selection(DisplayList* list, win::HDC dc);

int scr_set_buffering(int mode);
int scr_buffering();
void scr_get_scroll_origin(int32_t* x, int32_t* y);
void scr_set_scroll_origin(int32_t x, int32_t y);
win::HDC scr_get_dc(win::HWND window);
void scr_release_dc(win::HWND window, win::HDC dc);
void scr_rect_to_scene(win::RECT* r);
void scr_window_to_scene(win::POINT* p);
void scr_scene_to_window(win::POINT* p);
void scr_select_clip_region(win::HDC dc, win::HRGN region);
void scr_set_show_updates(int on);
void scr_attach_window(win::HWND window);
void scr_read_client_rect(win::HWND window);
void scr_detach_window();
void scr_set_transition_copy(ScreenTransitionFn fn);

// A kind that cannot draw for lack of memory reports it here (8); it draws
// as a grey box from then on.
void scr_report_draw_failure(int code);
// Cleared when a display is opened for editing.
void scr_clear_warned();

// What tests look at: the surfaces, the buffers' off switches.
const ScreenSurface* scr_surface(int which);
// Drops the list, the window, the buffers and all module state.
void scr_reset_for_test();
