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
