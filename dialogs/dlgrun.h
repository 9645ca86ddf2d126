// Framework dialogs at run: the three window classes and their message
// translation, opening and closing modeless dialogs, modal runs, the
// broadcast, the blocking queries, and the requests other subsystems send
// to the dialog on top.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "win/dialogs.h"
#include "win/types.h"
#include "win/user.h"

// Start-up: registers the dialog classes and the control classes, and
// starts the geometry store; 0 when a class cannot be registered.
int dlg_init();
// Shut-down: the prompt brush and the geometry store go.
void dlg_shutdown();
// The three dialog classes alone (dlg_init registers them with the rest).
bool dlg_register_classes(win::HINSTANCE instance);

// The event table's defaults: what handlers pass on for the events they do
// not handle themselves. `table` is the dialog's item table, or null.
int32_t dlg_default_event(int event, DialogEvent* record, const void* table);

// Opens a modeless framework dialog at the front, or just behind `behind`;
// `position` (main-window client terms) or null for the default place. The
// window, or null (message 9 has then been shown).
win::HWND dlg_open_modeless(int dialog, int32_t param, const win::POINT* position, int32_t param2);
win::HWND dlg_open_modeless_behind(int dialog, int32_t param, const win::POINT* position, int32_t param2,
                                   win::HWND behind);
void dlg_show_front(win::HWND window);
void dlg_hide(win::HWND window);
// Closes as if the button (1 OK, 2 Cancel) had been pressed; with `cancel`
// set, Cancel is a cancellation (event 3 first).
void dlg_close_modeless(win::HWND window, int button, int cancel);
// Closes the open dialog of that kind as with Cancel; whether there was one.
bool dlg_close_by_kind(int dialog);

// Runs a modal framework dialog owned by the active window; the dialog's
// result (-1 when it could not run: message 9 has then been shown).
int dlg_run_modal(int dialog, int32_t param, const win::POINT* position, int32_t param2);
// Sends the closing events and ends a modal dialog with the result.
void dlg_end_modal(win::HWND window, int button, int result, int cancel);

// A modal dialog with a procedure of its own (owner: the main window when
// null). The procedure calls dlg_track_window for every message, which
// enters the dialog in the window list as the template's kind (data: the
// start value) and takes it out again.
win::INT_PTR dlg_run_modal_proc(int dialog, win::HWND owner, win::DLGPROC procedure, win::LPARAM start);
void dlg_track_window(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

// A modeless dialog from a template of a module, with its own procedure.
win::HWND dlg_create_dialog(win::HINSTANCE module, int dialog, win::HWND owner, win::DLGPROC procedure);
// A modeless framework dialog window from its template, owned by the main
// window, hidden and without its contents.
win::HWND dlg_create_window(int dialog);
// The template resource a dialog of that number is made from.
int dlg_template_resource(int dialog);

// Sends an event to every open framework dialog, each with its own dialog,
// window and param (the other fields as given; null gives a cleared record).
void dlg_broadcast_event(int event, const DialogEvent* record);
// A framework dialog's answer to event 26 (0 for other windows).
int32_t dlg_modality(win::HWND window);
// Whether a blocking window is open: a framework dialog not answering event
// 26 with 2, or a window of kinds 220..231.
bool dlg_blocking_open();
int dlg_blocks_close();
// Whether a framework dialog or a window of kinds 220..231 is open whose kind
// is not in the zero-ended list (null: whether any is).
bool dlg_other_kinds_open(const int* kinds);

// The framework dialog activated last (null when it has gone).
win::HWND dlg_current_modeless();
int dlg_focus_in_edit(win::HWND dialog);

// Requests to a dialog (the one on top); nothing happens, and 0 is
// answered, for a window that is not a framework dialog.
int32_t dlg_edit_state(win::HWND window);
// Event 33 with a question mask: the bits of it that the dialog answers.
int32_t dlg_edit_state(win::HWND window, int32_t question);
int32_t dlg_get_text_style(win::HWND window, void* style);
int32_t dlg_set_text_style(win::HWND window, void* style_and_mask);
int32_t dlg_set_font(win::HWND window, const char* name);
int32_t dlg_set_font_size(win::HWND window, int32_t size);
int32_t dlg_get_color(win::HWND window);
int32_t dlg_set_color(win::HWND window, int32_t color);
int32_t dlg_toggle_antialias(win::HWND window);
int32_t dlg_grid_changed(win::HWND window, int32_t state);
// `event` one of Cut 41, Copy 42, Paste 43, Clear 44, Undo 45, Select All 46.
int32_t dlg_edit_command(win::HWND window, int event);
int dlg_handles_tab(win::HWND window);
int32_t dlg_before_item_read(win::HWND window);
