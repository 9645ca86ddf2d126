// Input played back on the headless backend (see replay.cpp).
#pragma once

namespace win::backend {

// Runs the next line of the replay file when there is one; true when
// something ran (or the end was reached and the program asked to quit).
bool replay_step();

}  // namespace win::backend
