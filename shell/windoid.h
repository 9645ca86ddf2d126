// Floating palettes: the small windows that stay beside the main window
// (the toolbox and its palettes, the model palette, the video overlay,
// "QNWoidDialog" dialogs). They hide while the application is inactive and
// come back without taking the activation, a close hides them before they
// close, and activating one leaves the main window's caption active.
//
// Only the look of the version-4 shell is built: the platform draws the
// small tool-window caption and frame, and this module adds the properties
// and the behaviour.
#pragma once

#include "win/user.h"

// The properties a palette carries (integer values).
constexpr const char* WINDOID_PROP = "Windoid";   // 1: a floating palette
constexpr const char* WINDOID_ACTIVE = "Active";  // the caption's last look
constexpr const char* WINDOID_HIDDEN = "Hidden";  // hidden by the author
constexpr const char* WINDOID_HEIGHT = "Height";  // caption change added

// Default handling of a palette's messages, in place of the system's.
win::LRESULT windoid_default_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
// The non-client part shared with "QNWoidDialog" dialogs: 1 when the
// message was handled (the result answers it).
int windoid_nonclient(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result);

void windoid_mark(win::HWND w);
void windoid_unmark(win::HWND w);
bool windoid_is_palette(win::HWND w);

// The author shows or hides a palette; one hidden so stays hidden when the
// application comes back.
void windoid_show(win::HWND w, bool show);
// Shows (without activating) or hides every palette of the thread, around
// message boxes; palettes the author hid stay hidden.
void windoid_show_all(bool show);

// Reads the small-caption height again; the change from the reading
// before is the caption delta (0 until a second reading).
void windoid_update_caption_delta();
int windoid_caption_delta();
// Forgets the readings (tests).
void windoid_reset_caption_delta();

// The main window's caption activation: when it would lose the active look
// (wp 0) to a palette, answers 1 in *result and returns 1.
int windoid_keeps_main_active(win::HWND main_window, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result);

// Message boxes hide the palettes while they are up.
void windoid_install_hooks();
