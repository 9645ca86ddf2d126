// Services of the graphics and display objects subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "display/dmlist.h"
#include "win/kernel.h"
#include "win/user.h"

int sim_register_classes(win::HINSTANCE instance);
int curs_init();
void curs_shutdown();
int button_init();
void button_shutdown();
void pig_init();
void pig_shutdown();
int fm_init();
void fm_shutdown();
void dispobj_free_brushes();
int dispobj_remake_brush();
int qniml_init();
void qniml_set_context(void* host_object);
void qniml_shutdown();
win::HWND scr_window();

// Per-file services the icon store calls when it makes or opens a file.
void button_file_new(int file);
void curs_load_file(int file);
void button_load_file(int file);
void pig_play_stored_picture(int file, uint32_t icon, uint32_t record);

// The group object's message function; display lists search the nested list
// of every object that carries it.
struct DisplayObject;
struct DisplayMessageArgs;
int32_t grp_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// The transitions' step pacing: waits for step `step` of `count` over the
// duration from `start`; 1 to go on, 0 when interrupted.
int fx_pace(uint32_t start, uint32_t duration, int count, int step);

// The presentation window as the engine sees it before the window exists:
// whatever window was set (tests; null: none).
void scr_set_window(win::HWND window);
void sim_close_window();
int sim_icon_is_empty(uint32_t icon);

// The presentation window's display list (kept here until the window
// exists), the default object handler, object removal and the hit-test
// question of display messages 1 and 2.
DisplayList* scr_display_list();
int32_t dobj_default_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
void dobj_remove(DisplayList* list, uint32_t id);
int dobj_hit_test(DisplayObject* object, int32_t code, int32_t x, int32_t y);
