// What the icon clipboard's writer and its undo share: the caches as they
// are changed, and emptying the clipboard.
#pragma once

#include "shell/clip.h"

ClipCache& cb_undo_cache();
ClipCache& cb_clip_cache();
// Empties the clipboard and releases the clipboard cache.
void cb_empty_clipboard();
