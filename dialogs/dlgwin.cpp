// The framework dialog windows' records and their deferred freeing.
#include "dialogs/dlgwin.h"

#include <cstddef>
#include <cstring>

#include "frame/mem32_w.h"
#include "shell/wlist.h"
#include "store/tag.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {
// Ties one global memory block to each framework dialog window and puts off freeing it while
// events run. Creation stores the block's handle in the window bytes, and every accessor finds the
// record again through dlg_get_record. DlgRecordUse counts the running events; releasing a window
// or its opening block sets a mark and calls settle, which frees once the count is zero. A pointer
// held by a running event thus stays good even after the window bytes are cleared.
int g_alive = 0;

// The record sits at the start of its block, the work area after it.
constexpr size_t kWorkOffset = (sizeof(DlgWindowRecord) + 15) & ~size_t{15};

// Class and extra bytes are checked before the window bytes are read, since other classes may keep
// something else there or have no such bytes. The result is a null handle when a test fails.
win::HGLOBAL record_handle(win::HWND window) {
  if (!window || !win::IsWindow(window)) return win::HGLOBAL{};
  char name[32] = "";
  if (!win::GetClassNameA(window, name, sizeof name) || !dlg_is_framework_class(name)) return win::HGLOBAL{};
  if (static_cast<int>(win::GetClassLongA(window, win::GCL_CBWNDEXTRA)) < DLG_WINDOW_BYTES)
    return win::HGLOBAL{};
  return win::handle_from<win::HGLOBAL>(
      static_cast<uint32_t>(win::GetWindowLongA(window, DLG_RECORD_OFFSET)));
}

// The handle is copied out first because it lies inside the block being freed. The unlock gives
// back the lock held since creation.
void free_now(DlgWindowRecord* r) {
  if (r->open_block) mem_free(r->open_block);
  const win::HGLOBAL own = r->own;
  win::GlobalUnlock(own);
  win::GlobalFree(own);
  --g_alive;
}

// Whatever was left for the end of the running events goes now.
void settle(DlgWindowRecord* r) {
  if (r->running > 0) return;
  // Destruction comes before the drop mark: free_now takes the opening block along with the
  // record, so nothing may touch the record afterwards.
  if (r->destroyed) {
    free_now(r);
    return;
  }
  if (r->drop_open_block) {
    r->drop_open_block = 0;
    if (r->open_block) mem_free(r->open_block);
    r->open_block = win::HGLOBAL{};
  }
}
}  // namespace

bool dlg_record_create(win::HWND window, int dialog) {
  if (!window || !dlg_is_template(dialog)) return false;
  DialogEvent ask = dlg_make_event(dialog, window, 0);
  if (dlg_dispatch_event(DLGE_ITEM_TABLE, &ask) && !ask.data) return false;
  void* table = ask.data;
  DialogEvent size = dlg_make_event(dialog, window, 0);
  const int32_t work = dlg_dispatch_event(DLGE_WORK_SIZE, &size);
  if (work < 0) return false;
  // GHND zeroes the block, so parameters, event count and marks start at 0 without being set
  // below.
  const win::HGLOBAL own = win::GlobalAlloc(win::GHND, kWorkOffset + static_cast<size_t>(work));
  if (!own) return false;
  auto* r = static_cast<DlgWindowRecord*>(win::GlobalLock(own));  // held until freed: never moves
  if (!r) {
    win::GlobalFree(own);
    return false;
  }
  r->own = own;
  r->work_size = work;
  r->dialog = static_cast<int16_t>(dialog);
  r->item_table = table;
  // The handle is stored last, so a window whose creation failed has no handle to a half-made
  // record.
  win::SetWindowLongA(window, DLG_RECORD_OFFSET, static_cast<win::LONG>(own.v));
  ++g_alive;
  return true;
}

void dlg_record_release(win::HWND window) {
  DlgWindowRecord* r = dlg_get_record(window);
  if (!r) return;
  // From here lookups by window find nothing, while events already running keep their own pointer
  // until settle frees the record.
  win::SetWindowLongA(window, DLG_RECORD_OFFSET, 0);
  r->destroyed = 1;
  settle(r);
}

DlgWindowRecord* dlg_get_record(win::HWND window) {
  const win::HGLOBAL own = record_handle(window);
  if (!own) return nullptr;
  // The block is held locked from creation, so this lock only reads its
  // address; the count is given back at once.
  auto* r = static_cast<DlgWindowRecord*>(win::GlobalLock(own));
  win::GlobalUnlock(own);
  return r && !r->destroyed ? r : nullptr;
}

int32_t dlg_get_param(win::HWND window) {
  const DlgWindowRecord* r = dlg_get_record(window);
  return r ? r->param : 0;
}
void dlg_set_param(win::HWND window, int32_t value) {
  if (DlgWindowRecord* r = dlg_get_record(window)) r->param = value;
}
int32_t dlg_get_param2(win::HWND window) {
  const DlgWindowRecord* r = dlg_get_record(window);
  return r ? r->param2 : 0;
}
void dlg_set_param2(win::HWND window, int32_t value) {
  if (DlgWindowRecord* r = dlg_get_record(window)) r->param2 = value;
}
win::HGLOBAL dlg_get_open_block(win::HWND window) {
  const DlgWindowRecord* r = dlg_get_record(window);
  // A block waiting to be dropped already counts as gone for callers.
  return r && !r->drop_open_block ? r->open_block : win::HGLOBAL{};
}
void* dlg_get_work_area(win::HWND window) {
  DlgWindowRecord* r = dlg_get_record(window);
  if (!r || !r->work_size) return nullptr;
  // The offset is rounded up to 16 to keep the work area aligned: a record of 60 bytes would give
  // (60 + 15) & ~15 = 64.
  return reinterpret_cast<char*>(r) + kWorkOffset;
}
namespace {
const void* g_printing_table = nullptr;
}  // namespace

void dlg_set_printing_table(const void* table) {
  g_printing_table = table;
}

void* dlg_get_item_table(win::HWND window) {
  if (!window) return const_cast<void*>(g_printing_table);
  const DlgWindowRecord* r = dlg_get_record(window);
  return r ? r->item_table : nullptr;
}

bool dlg_alloc_open_block(win::HWND window) {
  DlgWindowRecord* r = dlg_get_record(window);
  if (!r) return false;
  if (r->open_block) mem_free(r->open_block);
  // A drop still pending from the last close must not take the new block when the running event
  // ends.
  r->drop_open_block = 0;
  // An empty tagged list: the layers keep their entries in it.
  r->open_block = tag_new_list();
  return static_cast<bool>(r->open_block);
}

void dlg_free_open_block(win::HWND window) {
  DlgWindowRecord* r = dlg_get_record(window);
  if (!r) return;
  r->drop_open_block = 1;
  settle(r);
}

// Nested events each add one, so only the outermost brings the count back to 0. A window without a
// record leaves the pointer null.
DlgRecordUse::DlgRecordUse(win::HWND window) : record_(dlg_get_record(window)) {
  if (record_) ++record_->running;
}

DlgRecordUse::~DlgRecordUse() {
  if (!record_) return;
  --record_->running;
  // This may free the record, so it has to be the last use of it.
  settle(record_);
}

int32_t dlg_window_event(win::HWND window, int event, DialogEvent* record) {
  // Taken before the dispatch, because the handler may destroy its own window.
  DlgRecordUse use(window);
  DlgWindowRecord* r = use.record();
  if (!r) return 0;
  if (record) return dlg_dispatch_event(event, record);
  DialogEvent e = dlg_make_event(r->dialog, window, r->param);
  return dlg_dispatch_event(event, &e);
}

bool dlg_is_framework_class(const char* name) {
  if (!name) return false;
  for (const char* c : {DLG_CLASS, DLG_MODAL_CLASS, DLG_WOID_CLASS})
    if (std::strcmp(name, c) == 0) return true;
  return false;
}

bool dlg_is_dialog(win::HWND window) {
  return window && dlg_is_template(wl_window_kind(window));
}

bool dlg_is_modal(win::HWND window) {
  char name[32] = "";
  return window && win::GetClassNameA(window, name, sizeof name) && std::strcmp(name, DLG_MODAL_CLASS) == 0;
}

int dlg_records_alive() {
  return g_alive;
}
