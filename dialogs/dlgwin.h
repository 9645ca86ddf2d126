// The private record of each framework dialog window, and the guarantee that
// it outlives every event still running for its window.
//
// The record's memory handle sits in the four window bytes after the
// system's dialog bytes. Handlers may close their own dialog from inside an
// event and open others recursively, so the record, its opening block and
// its item table are freed only when the outermost event for the window has
// returned; until then the record stays readable by those still running.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "win/dialogs.h"
#include "win/types.h"

// Where the record's handle is kept among the window bytes.
constexpr int DLG_RECORD_OFFSET = win::DLGWINDOWEXTRA;
constexpr int DLG_WINDOW_BYTES = win::DLGWINDOWEXTRA + 4;

// The three window classes of framework dialogs: modeless, modal, floating.
constexpr const char* DLG_CLASS = "QNDialog";
constexpr const char* DLG_MODAL_CLASS = "QNModalDialog";
constexpr const char* DLG_WOID_CLASS = "QNWoidDialog";
bool dlg_is_framework_class(const char* name);

struct DlgWindowRecord {
  win::HGLOBAL own;         // the block holding this record
  int32_t work_size;        // the handler's private work area (event 48)
  int16_t dialog;           // template number
  int32_t param;            // first parameter of the opening call
  int32_t param2;           // second parameter of the opening call
  win::HGLOBAL open_block;  // allocated for each opening, freed on close
  win::HWND focus_item;     // the control that last had the focus
  int32_t busy;             // a move or size event is being handled
  void* item_table;         // the handler's item table (event 54), or null
  // Kept by the framework: events running for the window, and what is to go
  // when the last of them returns.
  int32_t running;
  int32_t destroyed;
  int32_t drop_open_block;
};

// Makes the record of a window of a framework dialog class as it is created:
// asks event 54 for the item table (an answer of nonzero without a table
// refuses creation) and event 48 for the work-area size, then allocates the
// record and its work area zeroed. False when refused or out of memory; the
// window then has no record.
bool dlg_record_create(win::HWND window, int dialog);
// The window is being destroyed: its record goes now, or when the outermost
// event still running for it returns.
void dlg_record_release(win::HWND window);

// The record of a framework dialog window; null for any other window and
// for one already destroyed.
DlgWindowRecord* dlg_get_record(win::HWND window);
int32_t dlg_get_param(win::HWND window);
void dlg_set_param(win::HWND window, int32_t value);
int32_t dlg_get_param2(win::HWND window);
void dlg_set_param2(win::HWND window, int32_t value);
win::HGLOBAL dlg_get_open_block(win::HWND window);
void* dlg_get_work_area(win::HWND window);
// With no window: the table of the dialog being printed (null when none).
void* dlg_get_item_table(win::HWND window);
// The table printing runs through (null when it ends).
void dlg_set_printing_table(const void* table);

// Allocates the opening block of a window (a small movable block); false when
// out of memory or the window has no record.
bool dlg_alloc_open_block(win::HWND window);
// Frees the opening block now, or when the outermost running event returns.
void dlg_free_open_block(win::HWND window);

// Holds a window's record for the length of an event: every event for a
// framework dialog window runs inside one of these.
class DlgRecordUse {
 public:
  explicit DlgRecordUse(win::HWND window);
  ~DlgRecordUse();
  DlgRecordUse(const DlgRecordUse&) = delete;
  DlgRecordUse& operator=(const DlgRecordUse&) = delete;
  DlgWindowRecord* record() const { return record_; }

 private:
  DlgWindowRecord* record_;
};

// Sends an event to the handler of a framework dialog window, holding its
// record meanwhile; the record (kind, window, param) is built from the
// window when `record` is null. 0 for a window without a record.
int32_t dlg_window_event(win::HWND window, int event, DialogEvent* record = nullptr);

// Whether a window is entered in the window list as a framework dialog (its
// kind a template number).
bool dlg_is_dialog(win::HWND window);
// Whether a window is of the modal framework dialog class.
bool dlg_is_modal(win::HWND window);

// Records alive (for tests: freed ones leave no trace).
int dlg_records_alive();
