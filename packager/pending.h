// Placeholders of the web packager's own services (see docs/placeholders.md).
#pragma once

#include <string>

#include "packager/pkweb.h"

// The walk over a packaged file's icons for its external media, user-code
// libraries, linked libraries and presentation window: finds nothing.
int pk_scan_pending(const std::string& path, PkKind kind, PkScan* out, std::string* reason);
