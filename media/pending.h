// Services of the media and embedded objects subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/kernel.h"
#include "win/user.h"

struct MediaImport {};

int video_init();
void video_shutdown();
int ole_init();
void ole_shutdown();
int ole_is_available();
int ole_object_present(void* object);
int ole_focus_active_object();
win::LRESULT ole_forward_palette_message(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp,
                                         int* forwarded);
MediaImport* medimp_new();
int medimp_init(MediaImport* service);
void medimp_shutdown(MediaImport* service);
void* meddrop_register(win::HWND main_window);
void meddrop_release(void* target);
