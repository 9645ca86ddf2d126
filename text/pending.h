// Services of the text objects, styles and fonts subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "text/edreform.h"  // reformatting, which callers found here first
#include "text/edstycmd.h"  // the style services callers found here before they were built
#include "text/edstyle.h"
#include "text/fontmap.h"    // the font map, which callers found here before it was built
#include "text/rtfexport.h"  // the rich text writer, which callers found here first
#include "text/rtfimport.h"  // the rich text importer, which callers found here first
#include "text/scroll.h"     // revealing the caret, which callers found here first
#include "text/tstyle.h"     // the style table's start-up and shut-down
#include "win/kernel.h"
#include "win/user.h"

// The temporary hyperlink a hyperlink style without a target of its own
// starts for a selection: not built, so no temporary icon is made in the
// author's piece; answers 0 (not started).
int hyper_make_temp_link(TextHandle text, int start, int end, uint32_t icon);
