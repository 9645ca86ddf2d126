// The geometry store of the framework dialogs: one sorted entry per kind.
#include "dialogs/dlggeo.h"

#include <cstddef>

#include "dialogs/dlgitems.h"
#include "frame/wbs.h"
#include "frame/wnd_w.h"
#include "win/user.h"

namespace {
HandleArray g_store{};
// The key is the two bytes of the int16_t `dialog` field. The searches and the insertion share it,
// as a sorted search works only in the order the entries were inserted by.
constexpr HandleArrayKey kByDialog = wbs_key(2, offsetof(DlgGeometry, dialog));

struct Present {
  int32_t x, y, width, height;
};

Present present_geometry(win::HWND window) {
  win::RECT r{};
  win::GetWindowRect(window, &r);
  win::POINT corner{r.left, r.top};
  // The corner is turned into main-window client coordinates, so moving the main window does not
  // by itself make a dialog inside it look moved. Without a main window the screen coordinates
  // stay.
  if (win::HWND main = wnd_main_window()) win::ScreenToClient(main, &corner);
  return {corner.x, corner.y, r.right - r.left, r.bottom - r.top};
}

// Entries are copied in and out by key: a handler called in between may make
// entries of other kinds, which moves the stored ones.
bool load(int dialog, DlgGeometry* out) {
  if (!wbs_is_valid(&g_store)) return false;
  // Only the dialog number of this entry matters to the search; the rest stays zero.
  DlgGeometry key{};
  key.dialog = static_cast<int16_t>(dialog);
  return wbs_search_sorted(&g_store, &key, out, kByDialog) != 0;
}

void save(const DlgGeometry& entry) {
  DlgGeometry found{};
  // The index is looked up afresh, since entries may have shifted since the load. Index 0 means
  // not found, and then nothing is written.
  const uint32_t index = wbs_search_sorted(&g_store, &entry, &found, kByDialog);
  if (index) wbs_put(&g_store, index, &entry);
}

bool usable(const DialogEvent* record) {
  return record && record->window && dlg_is_template(record->dialog);
}
}  // namespace

void dlg_geo_restore(DialogEvent* record) {
  if (!usable(record)) return;
  // Geometry and page are read before anything is restored, so the comparisons below are with the
  // dialog as it opened.
  const Present now = present_geometry(record->window);
  const int page = dlg_current_page(record->window);
  DlgGeometry entry{};
  if (!load(record->dialog, &entry)) {
    // The store is made at the first restore. If that fails, the dialog just keeps its opening
    // geometry.
    if (!wbs_is_valid(&g_store) && !wbs_create(&g_store, sizeof(DlgGeometry), nullptr)) return;
    entry.dialog = record->dialog;
    // The first size is set only here; later stores leave it alone, and dlg_geo_min_size reports
    // it.
    entry.width = entry.first_width = now.width;
    entry.height = entry.first_height = now.height;
    entry.x = now.x;
    entry.y = now.y;
    entry.page = static_cast<int16_t>(page);
    wbs_insert_sorted(&g_store, &entry, nullptr, kByDialog);
    return;
  }
  if (now.x != entry.x || now.y != entry.y) {
    DialogEvent place = dlg_make_event(record->dialog, record->window, record->param);
    place.a = entry.x;
    place.b = entry.y;
    dlg_dispatch_event(DLGE_PLACE, &place);
  }
  if (now.width != entry.width || now.height != entry.height) {
    // Copied out before the entry is overwritten. With 500 by 400 stored and a template of 400 by
    // 300, the entry becomes 400 by 300, the window 500 by 400, and the size delta 100 and 100.
    const int32_t width = entry.width, height = entry.height;
    // From here on the entry holds the template size, so the size delta
    // tells how far the author has enlarged the dialog.
    entry.width = now.width;
    entry.height = now.height;
    // Saved before the window is sized, because SetWindowPos sends its messages at once and a
    // handler may ask for the size delta while it runs.
    save(entry);
    win::SetWindowPos(record->window, win::HWND{}, 0, 0, width, height,
                      win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  }
  if (page && entry.page && page != entry.page) {
    DialogEvent show = dlg_make_event(record->dialog, record->window, record->param);
    // The high word is the page now shown and the low word the one to show: page 2 open and page 5
    // stored give 0x00020005.
    show.value =
        static_cast<int32_t>((static_cast<uint32_t>(page) << 16) | static_cast<uint16_t>(entry.page));
    dlg_dispatch_event(DLGE_SHOW_PAGE, &show);
  }
}

void dlg_geo_store(DialogEvent* record) {
  // Each of the three loads the entry, changes its own fields and saves it, so they can also be
  // called singly.
  dlg_geo_store_position(record);
  dlg_geo_store_size(record);
  dlg_geo_store_page(record);
}

void dlg_geo_store_position(DialogEvent* record) {
  DlgGeometry entry{};
  if (!usable(record) || !load(record->dialog, &entry)) return;
  const Present now = present_geometry(record->window);
  entry.x = now.x;
  entry.y = now.y;
  save(entry);
}

void dlg_geo_store_size(DialogEvent* record) {
  DlgGeometry entry{};
  if (!usable(record) || !load(record->dialog, &entry)) return;
  const Present now = present_geometry(record->window);
  // Dropping the base makes dlg_geo_size_delta measure from the size stored here.
  entry.base_flag = 0;
  entry.width = now.width;
  entry.height = now.height;
  save(entry);
}

void dlg_geo_store_page(DialogEvent* record) {
  DlgGeometry entry{};
  if (!usable(record) || !load(record->dialog, &entry)) return;
  entry.page = static_cast<int16_t>(dlg_current_page(record->window));
  save(entry);
}

void dlg_geo_set_size_base(DialogEvent* record) {
  DlgGeometry entry{};
  if (!usable(record) || !load(record->dialog, &entry)) return;
  const Present now = present_geometry(record->window);
  // The base is kept apart from the width and height, which a later restore still uses.
  entry.base_flag = 1;
  entry.base_width = now.width;
  entry.base_height = now.height;
  save(entry);
}

void dlg_geo_min_size(DialogEvent* record) {
  DlgGeometry entry{};
  // The window is not needed here, so it is not checked; without an entry the caller's point stays
  // as it was.
  if (!record || !record->data || !load(record->dialog, &entry)) return;
  if (!entry.first_width && !entry.first_height) return;
  auto* point = static_cast<win::POINT*>(record->data);
  point->x = entry.first_width;
  point->y = entry.first_height;
}

void dlg_geo_size_delta(DialogEvent* record, int32_t* dx, int32_t* dy) {
  int32_t ddx = 0, ddy = 0;
  DlgGeometry entry{};
  if (usable(record) && load(record->dialog, &entry)) {
    const Present now = present_geometry(record->window);
    // With a base of 400 by 300 and a window now 450 by 320, the answer is 50 and 20.
    ddx = now.width - (entry.base_flag ? entry.base_width : entry.width);
    ddy = now.height - (entry.base_flag ? entry.base_height : entry.height);
  }
  if (dx) *dx = ddx;
  if (dy) *dy = ddy;
}

bool dlg_geo_entry(int dialog, DlgGeometry* out) {
  DlgGeometry entry{};
  if (!load(dialog, &entry)) return false;
  if (out) *out = entry;
  return true;
}

void dlg_geo_free() {
  wbs_free(&g_store);
  // The array is zeroed again after the free, as it was at start-up, so that no stale handle is
  // left in it.
  g_store = HandleArray{};
}
