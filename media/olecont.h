// The OLE container on a host without an OLE runtime: starting leaves OLE
// off, the document and in-place calls give their answers for OLE off, the
// commands that would create or activate an object say once why nothing
// happens, the queries on dragged and pasted data, the dialogs' help, and
// the support helpers the container still calls.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/ole.h"
#include "win/user.h"

struct DisplayObject;
struct DisplayList;

// ---- Start, stop, documents ----
// Leaves OLE off (a trace-log line says why) and answers 0.
int ole_start();
void ole_stop();
// The warning that an OLE function names an object that is not interactive:
// on at each start of the program, off for the rest of the run once the
// author disables it.
int ole_warning_enabled();
void ole_disable_warning();
int ole_is_available();
int ole_open_document();
int ole_close_document();
// The five clipboard formats (0 while OLE is off).
uint32_t ole_cf_embed_source();
uint32_t ole_cf_embedded_object();
uint32_t ole_cf_link_source();
uint32_t ole_cf_file_name();
uint32_t ole_cf_object_descriptor();

// ---- In place ----
int ole_close_active();
// With no display object: whether an object is UI-active.
int ole_object_present(DisplayObject* object);
int ole_focus_active();
// Passes WM_PALETTECHANGED to an active object's window; tells whether it
// was sent.
int ole_forward_palette_changed(uint32_t msg, win::WPARAM wp, win::LPARAM lp);
void ole_ui_activate(DisplayObject* object, int on);
void ole_show_active();

// ---- Commands that would create or activate objects ----
// Each tells the author once per command (our message 2140) that OLE objects
// cannot be created or activated here, and answers as with OLE off.
int ole_insert_object(win::POINT point);
int ole_paste_object(win::POINT point, uint32_t format, win::HGLOBAL icon);
int ole_import_object(DisplayList* list, const char* path, win::IDataObject* data, int embed, int left,
                      int top, win::HGLOBAL icon, uint32_t* id);
int ole_convert_object(DisplayObject* object);
int ole_edit_links();
// How often the message was shown (tests).
int ole_unavailable_said();

// The selected object as the menus ask after it.
int ole_has_links();
int ole_selected_verb_count();
int ole_selected_verb_name(int verb, char* out, int size);
int ole_selected_object_name(char* out, int size);

// ---- Dragged and pasted data ----
// The "FileName" format's number, registered with the platform (also while
// OLE is off: file drops carry it).
uint32_t ole_file_name_format();
int ole_data_has_file_name(win::IDataObject* data);
// The file name copied into the buffer (at most size - 1 characters): 1, or
// 0 when the data holds none.
int ole_data_file_name(win::IDataObject* data, char* buffer, int size);
// Whether the data's file name (name and extension, lower-cased) occurs in
// a lower-cased copy of the text.
int ole_data_names_file(win::IDataObject* data, const char* text);
// The object's size in pixels: false with OLE off (no descriptor or
// temporary object can be had).
bool ole_data_object_size(win::IDataObject* data, win::SIZE* size, int use_descriptor, char* name,
                          int name_size);

// ---- Dialog help ----
// The dialogs' help message number ("OLEUI_MSG_HELP"), registered once.
uint32_t ole_help_message();
// The help context of the OLE dialog open now (0: none); a run sets it.
void ole_set_current_dialog(int help_context);
int ole_current_dialog();
// Shows the current dialog's help topic: 1, or 0 when none is open.
int ole_dialog_help();

// ---- Support helpers kept inside the program ----
void XformSizeInHimetricToPixels(win::HDC dc, const win::SIZE* himetric, win::SIZE* pixels);
// A copy of the text that the caller frees with OleStdFreeString; none for
// no text.
char* OleStdCopyString(const char* text, void* allocator);
void OleStdFreeString(char* text, void* allocator);
