// Services of the text objects, styles and fonts subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "text/edreform.h"  // reformatting, which callers found here first
#include "text/edstycmd.h"  // the style services callers found here before they were built
#include "text/edstyle.h"
#include "text/fontmap.h"  // the font map, which callers found here before it was built
#include "text/scroll.h"   // revealing the caret, which callers found here first
#include "text/tstyle.h"   // the style table's start-up and shut-down
#include "win/kernel.h"
#include "win/user.h"

int rtfparse_init();
void rtfparse_shutdown();

// Rich text of a text object's selection for the clipboard: no rich text
// writer exists yet, so none is made.
win::HGLOBAL rtf_export_selection(TextHandle object, uint32_t* size);
// Rich text (or plain text) in a memory block imported into a text object:
// no rich text reader exists yet; answers 3 (nothing imported) so that the
// caller falls back to plain text.
int rtf_import_block(TextHandle object, win::HGLOBAL block, uint32_t icon, int flags);
