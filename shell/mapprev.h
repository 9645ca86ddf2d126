// Icon previews from the map and library windows: what an icon shows, in a
// small borderless proxy window beside it, scaled down to fit the screen,
// until the next click or character key.
#pragma once

#include <cstdint>

#include "store/node.h"
#include "win/user.h"

constexpr const char* MAP_PROXY_CLASS = "qnv_map_proxy";
// The icon context menu's Preview command.
constexpr int MAP_CMD_PREVIEW = 5001;
// A navigate icon previews its destination unless this attribute is set.
constexpr uint32_t MAP_ATTR_NAVIGATE_SELF = 0x020204F0;
constexpr int16_t MAP_TAG_MOVED_ICON = 12;
constexpr int16_t MAP_TAG_ERASE_LIST = 11;
constexpr int16_t MAP_TAG_INTERNAL_MOVIE = 28;
constexpr int16_t MAP_TAG_MOVIE_RECORD = 33;

// The proxy's picture size and scale for a picture of pic_w by pic_h in a
// presentation of content_w by content_h on a screen: halved while it is
// as wide as the screen or higher than it (never below one pixel), and
// once more when twice its area exceeds the screen's.
void map_preview_size(int content_w, int content_h, int pic_w, int pic_h, int screen_w, int screen_h, int* w,
                      int* h, int* scale);

// The icon a preview of `icon` shows (navigate, motion and erase icons
// followed to theirs; `source` gets the icon the preview stands beside when
// it changes), or 0 when there is none.
IconId map_preview_target(IconId icon, IconId* source);

// Starts a preview from a map or library window beside the source icon
// (0: the icon itself): true when one started.
bool map_preview_icon(win::HWND window, IconId icon, IconId source = 0);
// Display and interaction icons (after following navigate, motion and
// erase icons) that have a picture to show, and movie icons that play a
// driver movie file or frames kept in the piece.
bool map_can_preview(IconId icon);
IconId map_previewed_icon();
// Ends the preview: true when one was showing.
bool map_end_preview();
// Ends a preview of an icon of the file, or one drawn from a record of it
// (a linked icon's library), before the file closes: true when one ended.
bool map_end_preview_of_file(int file);
// The engine's notice that a previewed sound ended.
void map_end_sound_preview();
// The mouse capture to the preview window when there is one, else none.
void map_preview_capture();
// Called first by the map and library windows for every message: true
// when the preview took it.
bool map_preview_filter(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

// What a test reads.
win::HWND map_preview_window();
int map_preview_scale();
