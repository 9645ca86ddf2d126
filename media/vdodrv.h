// Video disc players and their overlays, driven through outside driver
// libraries ("*.vdr" in the program's folder, each exporting `vdo_entry`
// that takes numbered messages): the program's one video state, the two
// built-in substitute drivers, loading, opening and closing the configured
// devices, the "Video" settings, and the raw message calls.
#pragma once

#include <cstdint>

#include "win/kernel.h"

constexpr int VDO_NAME_SIZE = 21;  // device names, characters
constexpr int VDO_PORT_SIZE = 4;   // "Com1" to "Com4"
constexpr int VDO_PATH_SIZE = 260;
constexpr int VDO_FILE_SIZE = 12;    // a driver's file name in the device list
constexpr int VDO_REPLY_SIZE = 256;  // the reply buffer of message 20
constexpr int16_t VDO_DRIVER_VERSION = 2;
constexpr int16_t VDO_CLASS_PLAYER = 1;
constexpr int16_t VDO_CLASS_OVERLAY = 2;
constexpr int16_t VDO_OPEN_FAILED = -3;  // the failing driver's answer to open

// Player messages.
enum : int16_t {
  VDM_NAME = 0,
  VDM_OPEN = 1,
  VDM_CLOSE = 2,
  VDM_DETAILS = 3,
  VDM_PLAY = 4,
  VDM_SEEK = 5,
  VDM_STEP_FORWARD = 6,
  VDM_STEP_BACKWARD = 7,
  VDM_STOP = 8,
  VDM_SPEED = 9,
  VDM_VIDEO = 10,
  VDM_FRAME_NUMBERS = 11,
  VDM_AUDIO = 12,
  VDM_STATUS = 13,
  VDM_FRAME = 14,
  VDM_BUSY = 15,
  VDM_LAST_FRAME = 16,
  VDM_INFO = 17,
  VDM_TEXT = 18,
  VDM_RESET = 19,
  VDM_SEND = 20,
  // Overlay messages.
  VDM_OVERLAY_OPEN = 25,
  VDM_OVERLAY_CLOSE = 26,
  VDM_OVERLAY_DETAILS = 27,
  VDM_CHROMA_KEY = 28,
  VDM_OVERLAY_WINDOW = 29,
};

// Handed to every message for a device; bytes 4 and 5 hold the device
// number (from 1) that the host found, the others belong to the driver.
struct VideoDeviceBlock {
  uint8_t bytes[10];
};
int vdo_block_device(const VideoDeviceBlock* block);
void vdo_block_set_device(VideoDeviceBlock* block, int number);

// The driver entry: (device block or null, message, argument) -> 0 success.
using VdoEntryProc = int16_t (*)(VideoDeviceBlock* block, int16_t message, intptr_t argument);

// The records of the messages that carry one. Texts and buffers are passed
// by pointer (pointer-sized fields).
struct VdoNameRecord {  // message 0: the driver writes the name from byte 4
  int16_t number;
  int16_t device_class;
  char name[60];
};
struct VdoPlayerDetails {  // message 3
  int16_t reserved;
  int16_t number;
  uint8_t driver[28];
  int32_t keep_out;  // byte 32: non-zero keeps the device out of the list
  uint8_t more[28];
};
struct VdoPlayRecord {  // message 4
  int32_t frame;        // 1 to 65535
  int32_t normal;       // normal-speed flag
  int32_t reverse;
};
struct VdoDriverInfo {  // message 17
  int16_t version;
  int16_t reserved;
  int16_t players;
  int16_t overlays;
};
struct VdoTextRecord {  // message 18
  const char* text;
  int16_t line;
  int32_t frame_numbers;
};
struct VdoSendRecord {  // message 20
  const char* command;
  int32_t wait;  // ticks
  char* reply;   // a cleared 256-byte buffer; the driver may point it elsewhere
};
// Message 27 during discovery: the device number at byte 0, the keep-out
// field at byte 18; after opening: a cleared 28-byte record whose field at
// byte 2 is 0 when the overlay cannot set a chroma key. Read byte-wise.
constexpr int VDO_OVERLAY_DETAILS_SIZE = 28;
constexpr int VDO_OVERLAY_KEEP_OUT_AT = 18;
constexpr int VDO_OVERLAY_CHROMA_AT = 2;
struct VdoChromaRecord {  // message 28
  int16_t index;          // the colour's palette index
  int16_t reserved;
  uint32_t colour;  // RGB
};
struct VdoOverlayWindow {            // message 29; all zero removes the picture
  int32_t left, top, right, bottom;  // screen coordinates
  uint32_t window;                   // the presentation window
  uint32_t instance;                 // the program instance
};

struct VideoState {
  char player_path[VDO_PATH_SIZE + 1];
  char overlay_path[VDO_PATH_SIZE + 1];
  char player_name[VDO_NAME_SIZE + 1];
  char overlay_name[VDO_NAME_SIZE + 1];
  char port[VDO_PORT_SIZE + 1];
  VideoDeviceBlock player_block;
  VideoDeviceBlock overlay_block;
  uint32_t icon;  // the current video icon, 0 for none
  int speed;      // 0 to 5
  VdoEntryProc player;
  VdoEntryProc overlay;
  win::HMODULE player_library;
  win::HMODULE overlay_library;
  int audio;  // bit 0 channel 1, bit 1 channel 2
  int no_chroma_key;
  win::HWND controller;
  win::HWND properties;  // the video icon's properties dialog while it is open
};

// The substitute drivers: the inert one answers 0 to everything (status
// writes 1 to a given out value, the current frame is 0 and the last 65535);
// the failing one also refuses to open (the device number becomes 1).
int16_t vdo_inert_driver(VideoDeviceBlock* block, int16_t message, intptr_t argument);
int16_t vdo_failing_driver(VideoDeviceBlock* block, int16_t message, intptr_t argument);

VideoState& video_state();
// Start-up: clears the state (no current icon, speed 3); 1.
int video_init();
// Reads the "Video" settings into the state.
void video_read_settings(VideoState* s);
// Writes the state's choice to the "Video" settings.
void video_write_settings(const VideoState* s);
// Whether a port name is one the setup dialog offers ("Com1" to "Com4",
// any letter case).
bool video_port_valid(const char* port);
// Loads the state's drivers (substitutes where it says): 0, 4 when the
// player's failed, else 5 when the overlay's failed.
int video_driver_load(VideoState* s);
// Frees both libraries (the entries are left as they are).
void video_free_drivers(VideoState* s);
// Makes video ready: 0 when ready, 4 or 5 when a driver failed to load, else
// the failing message's code (0 when a device was not found by name).
int video_open();
bool video_is_ready();
// Both entries are the failing driver: video is off.
bool video_is_off();
// 0 when the devices answer; with report, asks the user and answers 2 when
// the user continues without video or the setup's result; 1 when not ready
// and nothing was asked.
int video_check_ready(int report);
// Stops and closes both devices and unloads the drivers.
void video_close();
// Closes both devices, frees the drivers and puts the given substitute in
// place of both.
void video_switch_to(VdoEntryProc substitute);
// The raw message calls: 4 (player) or 5 (overlay) without an entry.
int16_t video_send(int16_t message, intptr_t argument);
int16_t video_send_overlay(int16_t message, intptr_t argument);
// Player message 20: the reply (at most 255 characters, up to a NUL) goes to
// `reply` of `size` bytes; the driver's answer.
int16_t video_send_command(const char* command, int32_t wait, char* reply, int size);
// The overlay's chroma key: the colour and its index in the palette that the
// caller found; nothing when the overlay cannot set one. 0 or the answer.
int16_t video_send_chroma_key(int index, uint32_t colour);

// The video setup's dialog (media/vdosetup, installed at start-up): 1 after OK, 2
// after Cancel, 0 after video was switched off. Unset, the setup answers 2.
struct VideoHooks {
  int (*setup_dialog)() = nullptr;
};
VideoHooks& video_hooks();
// The Preferences command: makes video ready, closes both devices, runs the
// dialog; after OK makes video ready again. The dialog's result.
int video_setup();
