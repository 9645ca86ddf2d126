// The first sound track of a movie file played through the platform's wave
// output beside the pictures: read on its own, started at the time of the
// frame a pass starts from, fed whenever the driver looks at its clock and
// stopped with the pass.
#pragma once

struct FfAudio;

// Null when the file has no sound track the driver decodes.
FfAudio* ffa_open(const char* path);
void ffa_close(FfAudio* a);
// Plays from `seconds` into the track (what was playing stops first).
void ffa_start(FfAudio* a, double seconds);
// Keeps the device's buffers filled while the track plays.
void ffa_feed(FfAudio* a);
void ffa_stop(FfAudio* a);
