// The presentation window: its two window classes, opening, placing and
// closing it, its frame messages and sizing window, saving and restoring it
// around other work, opening an object's icon, tracking a drag for undo, and
// whether an icon has anything to show.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "win/user.h"

constexpr const char* SIM_PRESENTATION_CLASS = "QNV_PRS_CLASS";
constexpr const char* SIM_SIZE_CLASS = "ZP_SIZE_CLASS";
// The child-window id of the presentation window and its window-list kind.
constexpr int SIM_CHILD_ID = 3;
constexpr int SIM_WINDOW_KIND = 3;
// What the frame sends the sizing window while the frame is dragged.
constexpr win::UINT SIM_SIZE_PROPOSED = 0x0464;
// The title's string number.
constexpr int SIM_TITLE_STRING = 6701;

// The last part of every object the engine makes for an icon.
#pragma pack(push, 2)
struct EngineOwnerBlock {
  DisplayMessageFn kind_message;
  uint32_t icon;
  int16_t number;
  uint32_t mark;
};
#pragma pack(pop)
static_assert(sizeof(EngineOwnerBlock) == 18);
// A copy of the owner block at the end of an object; false when the object
// is too short to hold one.
bool sim_owner_block(const DisplayObject* object, EngineOwnerBlock* out);

struct SimSavedState {
  int32_t was_open;
  win::HWND behind;
  int32_t running;
  int32_t edit_kind;
  uint32_t edit_icon;
  uint32_t editor_icon;
  int32_t caption_hidden;
};

int sim_register_classes(win::HINSTANCE instance);
// The style for the file's size option, title-bar and menu-bar settings.
uint32_t sim_window_style(int size_option, int title_bar, int menu_bar);

void sim_open_window(win::HWND behind);
void sim_show_window(win::HWND behind);
int sim_close_window(int keep);
int sim_close_all();
win::HWND sim_window();
int sim_fits_screen(int vertical, int horizontal);
void sim_save_state(SimSavedState* out);
int sim_restore_state(const SimSavedState* state);
void sim_set_running(int running);
void sim_refit_window();
void sim_place_window(win::HWND window, int position_usable);
int sim_open_object_icon(uint32_t id);
void sim_track_move(DisplayObject* object);
int sim_can_undo_move();
void sim_undo_move();
void sim_forget_move();
int sim_engine_message(int message);
int sim_frame_message(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result);
win::LRESULT sim_size_window_proc(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
void sim_draw_size(win::HWND window, win::HDC dc, int width, int height);
int sim_icon_is_empty(uint32_t icon);

// The sizing window of the open presentation window (none for fixed sizes).
win::HWND sim_size_window();
// Forgets the window and the tracked move (tests).
void sim_reset_for_test();
