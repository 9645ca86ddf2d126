// Services of the text objects, styles and fonts subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/kernel.h"
#include "win/user.h"

int txtstyle_init();
void txtstyle_shutdown();
int sigmorph_init();
void sigmorph_shutdown();
int rtfparse_init();
void rtfparse_shutdown();

// Per-file text styles and the font mapping, called by the icon store.
void txtstyle_file_new(int file);
int txtstyle_load_file(int file);
int txtstyle_save_file(int file);
void txtstyle_release_file(int file);
int fontmap_save_file(int file);

// The font name table and the font map, which the font records consult.
// No font map is loaded yet.
int fmap_loaded();
// Applies the font map's rules; with none, the name and size come back
// unchanged and the answer is 0.
int fmap_map_font(char* name, int name_size, int32_t* size, int* translate, int target_platform,
                  const char* source_name, int32_t source_size, int source_platform);
// The face name of font name number n on a platform; empty while there is
// no font name table.
void tfn_get_name(int number, int platform, char* buffer, int size);
