// Where and how large the author last left each kind of framework dialog,
// kept while the program runs. Handlers call these themselves with a record
// whose dialog and window are set; only dlg_geo_restore makes entries, so the
// other calls change nothing for a kind never restored.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"

// One kind's entry.
struct DlgGeometry {
  int16_t dialog;
  int32_t width, height;
  int32_t x, y;                       // main-window client coordinates
  int16_t page;                       // tab page, 0 none
  int32_t first_width, first_height;  // the size at the kind's first opening
  int32_t base_flag;
  int32_t base_width, base_height;
};

// At opening. With an entry: a position that differs is restored through
// event 0 (a, b = the stored corner); a size that differs is restored by
// sizing the window, the entry then holding the window's template size; a
// shown tab page that differs from a stored one is restored through event 58.
// Without one, an entry is made from the present geometry.
void dlg_geo_restore(DialogEvent* record);
// At closing: position, size and page.
void dlg_geo_store(DialogEvent* record);
void dlg_geo_store_position(DialogEvent* record);
void dlg_geo_store_size(DialogEvent* record);
void dlg_geo_store_page(DialogEvent* record);
// Makes the present size the base of dlg_geo_size_delta.
void dlg_geo_set_size_base(DialogEvent* record);
// record->data -> POINT: the first size when either part is nonzero.
void dlg_geo_min_size(DialogEvent* record);
// The present size minus the base size (or the entry's size without a base);
// 0 and 0 without an entry.
void dlg_geo_size_delta(DialogEvent* record, int32_t* dx, int32_t* dy);

// The entry of a kind, copied out; false without one.
bool dlg_geo_entry(int dialog, DlgGeometry* out);
// Frees the store (shut-down); the next restore starts it again.
void dlg_geo_free();
