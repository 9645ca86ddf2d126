// Rewriting the drawing mode and the text smoothing of every object of a
// display's stored picture.
#pragma once

#include <cstdint>

struct IpropDisplayChange;

// The icon store's change_display hook: 0 (also when nothing changed), the
// record manager's error or 5002 when the picture cannot be read, 8 when
// memory runs out.
int pig_change_display(uint32_t icon, uint32_t record, const IpropDisplayChange* change);
