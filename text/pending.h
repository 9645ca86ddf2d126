// Services of the text objects, styles and fonts subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "text/edstycmd.h"  // the style services callers found here before they were built
#include "text/edstyle.h"
#include "text/scroll.h"  // revealing the caret, which callers found here first
#include "text/tstyle.h"  // the style table's start-up and shut-down
#include "win/kernel.h"
#include "win/user.h"

int sigmorph_init();
void sigmorph_shutdown();
int rtfparse_init();
void rtfparse_shutdown();

// The font map file of the current piece, called by the icon store.
int fontmap_save_file(int file);

// The font name table and the font map, which the font records consult.
// No font map is loaded yet.
int fmap_loaded();
// Applies the font map's rules; with none, the name and size come back
// unchanged and the answer is 0.
int fmap_map_font(char* name, int name_size, int32_t* size, int* translate, int target_platform,
                  const char* source_name, int32_t source_size, int source_platform);
// The font map's part in opening a style table: nothing to reset or open.
void fmap_reset();
int fmap_open_for_file(int file);
// Enters a Windows and Mac face pair (with a size pair when the sizes are
// not 0) as rules from a file: no font map keeps them; 0 is success.
int fmap_enter_pair(const char* win_name, const char* mac_name, int points, int mac_size);
// Text laid out again after its styles changed: no layout exists yet, so
// there is nothing to redo; answers 1.
int ed_reformat_icons(KeySet icons, int change_bits);

// Navigate icons: no hyperlink data is read yet, so none counts as unlinked.
int hyper_is_unlinked(uint32_t icon);
// The target of a navigate icon's hyperlink (0 when none): no hyperlink
// data is read, so every icon counts as linked (1) as hyper_is_unlinked has it.
int hyper_get_link_target(uint32_t icon);
