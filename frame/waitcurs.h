// The animated busy cursor that long operations show.
#pragma once

// Raises the nesting count and returns it; on the first level the first
// frame is due 1500 milliseconds later.
int waitcurs_begin();
// Shows the next frame when it is due; returns at once otherwise.
void waitcurs_step();
// Lowers the count; at 0 the arrow is shown again.
void waitcurs_end();
// The nesting count and the frame shown last (100 before the first).
int waitcurs_depth();
int waitcurs_frame();
