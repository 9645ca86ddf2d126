// Placeholders of the media and embedded objects' services (see docs/placeholders.md).
#include "media/pending.h"

#include <new>

#include "display/dispobj.h"
#include "store/ndworld.h"
#include "store/tag.h"
