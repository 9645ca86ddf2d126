// Sounds at run time (engine module 16): the one program-wide sound player
// started from sound icons, the flowline's wait on it, the watches of its
// speed, start and stop conditions, the poll task, errors, and the sound
// functions and variables.
#pragma once

#include <cstdint>

#include "engine/xv.h"
#include "expr/evxvert.h"

// Icon settings of a sound icon.
constexpr uint32_t SND_ATTR_TIMING = 0x020206C0;     // 0 wait, 1 concurrent, 2 perpetual
constexpr uint32_t SND_ATTR_PLAY_MODE = 0x02020430;  // 0 once, 1 times, 2 until true
constexpr int16_t SND_EXPR_SPEED = 1020;
constexpr int16_t SND_EXPR_START = 1021;
constexpr int16_t SND_EXPR_TIMES = 1022;
constexpr int16_t SND_EXPR_UNTIL = 1023;
constexpr int32_t SND_POLL_MS = 100;

int ex_sound_module_proc(EngineMessage* message);
int ex_sound_init();
void exsound_shutdown();

// Plays a sound icon: from the flowline (1) it waits for its start
// condition, otherwise (0) it starts now.
void ex_play_sound_icon(uint32_t icon, int from_flowline);
void ex_start_sound(uint32_t icon, int wait_request, int start_now, int timing, int play_mode);
// An author's preview of the icon's sound: played once, at once, beside
// whatever runs; its end is told to the map's preview. True when it plays.
bool ex_preview_sound(uint32_t icon);
void ex_replay_sound(uint32_t icon);
// The kernel's icon to resume once the playing sound ends.
void ex_set_sound_resume_icon(uint32_t icon);
void ex_stop_sound();
void ex_stop_perpetual_sound();
// Polled from the idle loop and waits (at most once per 100 ms).
void ex_poll_sound();
// The poll task's function (engine task type EXT_SOUND).
int ex_sound_task(int32_t argument1, int32_t argument2);
// Trigger type 5: a watched expression of a sound icon changed.
void ex_sound_changed(uint32_t icon, int16_t property, double value);
void ex_sound_trigger(uint32_t owner, int16_t expression, ExprValue* value, int32_t argument);

// Functions and variables.
uint32_t ex_playing_sound_icon();
int ex_sound_is_playing();
int ex_sound_audible();
uint32_t ex_sound_rate();
int32_t ex_sound_rate_percent();
// 1 pauses, 0 resumes; 0 or 8006 when nothing plays.
int ex_sound_pause_playing(int pause);
int ex_sound_seek_bytes(uint32_t bytes);
int ex_sound_position(uint32_t* bytes);
// The playback functions of a sound icon: play it now (no start
// condition), pause or resume it, go to a millisecond position. Pausing
// and seeking act only on the icon's sound while it plays; 0, or 8006.
int ex_sound_play_icon(uint32_t icon);
int ex_sound_pause_icon(uint32_t icon, int pause);
int ex_sound_seek_icon(uint32_t icon, int32_t ms);
struct SoundInfo {
  double rate = 0;
  int bits = 0;
  int channels = 0;
  uint32_t length = 0;
  char format[32] = {};
};
// 8004 for a bad icon, 8006 when it holds no sound.
int ex_sound_info(uint32_t icon, SoundInfo* out);
// Loads the icon's sound as the sound properties show it: the stored sound,
// else the file the location under *tag (0: tag 1700) names. On success
// *tag is the tag the sound comes from (54 when stored) and *linked says
// whether it is a linked file; otherwise the media's error.
int ex_load_sound(uint32_t icon, int16_t* tag, int* linked);
// The icon whose data the playing sound's display object holds (the
// library icon of a linked icon); 0 when no sound is loaded.
uint32_t ex_sound_object_source();
uint32_t ex_sound_bytes_to_time(uint32_t icon, uint32_t bytes);
uint32_t ex_sound_time_to_bytes(uint32_t icon, uint32_t ms);
int ex_wave_out_devices();
// The 16.16 rate for a speed in percent: at least 1, at most the
// channel's largest rate.
uint32_t ex_sound_rate_for_percent(double percent);
// Further errors are not shown (the second button of the error message).
int ex_sound_errors_silenced();
