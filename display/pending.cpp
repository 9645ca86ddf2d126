// Placeholders of the graphics and display objects' services (see docs/placeholders.md).
#include "display/pending.h"

#include <cmath>
#include <new>

#include "store/ndhooks.h"
