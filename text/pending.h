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
int font_init();
void font_shutdown();
int fontstk_init();
void fontstk_shutdown();
void fontstk_empty();

// Per-file text styles and the font mapping, called by the icon store.
void txtstyle_file_new(int file);
int txtstyle_load_file(int file);
int txtstyle_save_file(int file);
void txtstyle_release_file(int file);
int fontmap_save_file(int file);
// Standard font n (1 to 16) for drawing; standard font 1 is the 13-pixel
// "Helv" of normal weight. Owned by the cache: the caller never deletes it.
win::HFONT fstk_standard_font(int n);
// Navigate icons: no hyperlink data is read yet, so none counts as unlinked.
int hyper_is_unlinked(uint32_t icon);
