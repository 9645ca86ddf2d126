// Message boxes from message resources.
#pragma once

#include <cstdint>

// Shows message resource `number` with its arguments and returns the position
// (1 to 3) of the chosen button label.
int show_message(int number, ...);
