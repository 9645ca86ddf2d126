// Services of the extension host that the frame's formatter calls before
// this subsystem is built; see docs/placeholders.md.
#pragma once

// Writes a plug-in value as text into the buffer (cut to size - 1, NUL
// ended) and returns the number of characters written.
int vok_value_text(char* buffer, int size, const void* value);
