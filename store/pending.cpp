// Placeholders of the piece store's later services (see docs/placeholders.md).
#include "store/pending.h"

#include <new>
