// What the message loop asks of the sockets: post the events that are due,
// and wait for the next one.
#pragma once

#include <poll.h>

#include <vector>

#include "win/types.h"

namespace win::net {

// Posts every selected event that is due now (called whenever the queue is
// looked at).
void sockets_poll();
// Some selected socket waits for an event.
bool sockets_watching();
// Waits up to `ms` for a selected event and posts it; true when one was
// posted.
bool sockets_wait(DWORD ms);
// What sockets_wait would wait on, for a wait that also looks elsewhere;
// *due is set when an event is due at once.
void sockets_wait_fds(std::vector<pollfd>* out, bool* due);

}  // namespace win::net
