// Placeholder of the display editor's text object message function; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "display/dispobj.h"

// The display editor's text objects: every message goes to the text
// display objects' own function.
int32_t tb_text_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
