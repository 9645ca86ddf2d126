// Video icons at run time: the engine's video module (slot 15), starting a
// video icon, the task that watches its play, the trigger of its Until and
// Stop If conditions, and the frame, speed, audio and overlay operations
// that the video functions and the controller use.
#pragma once

#include <cstdint>

#include "win/types.h"

struct EngineMessage;
struct ExprValue;

// The icon's expressions.
constexpr int16_t VDO_EXPR_UNTIL = 1031;
constexpr int16_t VDO_EXPR_STOP_IF = 1032;
constexpr int16_t VDO_EXPR_START = 1033;
constexpr int16_t VDO_EXPR_END = 1034;
// Its tagged data: the associated display, the controller's position.
constexpr int16_t VDO_TAG_DISPLAY = 32;
constexpr int16_t VDO_TAG_CONTROLLER = 8;
// The watch kind notified when the speed changes.
constexpr int VDO_WATCH_SPEED = 24;

// The icon's settings.
struct VideoIconSettings {
  int concurrent, stop_on_key, watch_stop, user_control, frame_numbers, channel2, channel1, video;
  int rate;    // 0 pause to 5 fastest
  int freeze;  // 0 never, 1 last frame shown, 2 end frame
};
VideoIconSettings video_icon_settings(uint32_t icon);

int video_module(EngineMessage* message);
void vdo_start_icon(uint32_t icon, int resuming);
void vdo_stop();
// The engine's task of type 1: 1 to be called again, 0 when finished.
int video_task(int32_t icon, int32_t unused);
// The engine's trigger of type 7, for the Until and Stop If conditions.
void video_trigger(uint32_t icon, int16_t expression, ExprValue* value, int32_t argument);
uint32_t video_current_icon();
void video_set_speed(int speed);
int32_t video_current_frame();
int32_t video_last_frame();
// The frame range: the disc's last frame limited by the icon's end frame,
// and its start frame (0 when negative); while the icon's properties
// dialog is open, the whole disc.
int32_t video_end_frame();
int32_t video_start_frame();
// The video icon's properties dialog tells the module it is open (its
// window) and closed (null); the controller then sits below it.
void video_set_properties_dialog(win::HWND dialog);
// The dialog while it is open, else null.
win::HWND video_properties_dialog();
void video_place_overlay(uint32_t icon);
void video_remove_overlay();
void video_audio(int channel, int on);
// Plays to a frame (at least 1) with the normal-speed and reverse flags.
int16_t video_play_to(int32_t frame, int normal, int reverse);
// Ends following the current video icon (the user closed the controller).
void video_stop_following();
// Whether the player is busy for the video task and VideoDone: a play under
// way, or the controller open.
int video_player_busy();
// VideoDone: the player's busy message answers 0 and the controller is
// not open. VideoResponding: the player is a real driver that answers its
// status.
int video_done();
int video_responding();
// An expression of the icon as a whole number; false when it has none.
bool video_icon_frame(uint32_t icon, int16_t tag, int32_t* out);
// The media variables for a video icon: the current frame, whether the
// player is busy (or the controller open), the disc's last frame, and the
// speed when the icon is the current video icon.
enum : int {
  VDO_MEDIA_POSITION = 8367,
  VDO_MEDIA_PLAYING = 8368,
  VDO_MEDIA_LENGTH = 8369,
  VDO_MEDIA_RATE = 8393
};
int32_t video_media_variable(int variable, uint32_t icon);
// The handler's stop on a click or key of a video icon that stops on them.
void video_stop_and_close(uint32_t icon);
