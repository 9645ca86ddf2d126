// The web packager's program: the frame window with its menus, the map
// documents in windows of their own inside it, the dialogs that Package
// For Web asks through, and the program entry.
#pragma once

#include <string>

#include "packager/pkline.h"
#include "packager/pkweb.h"
#include "win/user.h"

// The program entry: 0, or -1 when the program cannot start.
int pk_program_main(win::HINSTANCE instance, const char* command_line);
// Starts the program's windows without the message loop (tests); false
// when they cannot be made. pk_app_shutdown destroys them again.
bool pk_app_startup(win::HINSTANCE instance);
void pk_app_shutdown();
win::HWND pk_frame_window();
win::HWND pk_client_window();

// Opens a map in a document window; null (and nothing shown) when it
// cannot be opened.
win::HWND pk_open_map_window(const std::string& path);
// The document window's list of lines.
win::HWND pk_document_list(win::HWND document);
// Runs a frame command as the menu would.
void pk_frame_command(int id);

// The Edit Line dialog over `values`; true with the built line on OK.
bool pk_edit_line_dialog(win::HWND owner, const PkLineValues& values, std::string* line);
// The dialogs Package For Web asks through.
PkUi pk_dialog_ui();

// Called when one of the program's dialogs has been filled (tests drive it
// from here with the dialog's items).
using PkDialogHook = void (*)(win::HWND dialog, const char* name);
void pk_set_dialog_hook(PkDialogHook hook);
