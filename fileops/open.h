// Opening pieces, making new ones, and the current piece's record, title
// and file-name helpers.
#pragma once

#include <cstdint>

#include "win/user.h"

class FilePath;
class PathObject;

// The piece open in the editor.
struct CurrentPieceRecord {
  FilePath* path = nullptr;
  FilePath* records_path = nullptr;
  int16_t file = 0;
  uint32_t fingerprint = 0;
  int32_t converted = 0;
};
CurrentPieceRecord& open_current_piece();

// The file index of the piece the authoring shell treats as current (0:
// none). Tests that build a piece in the icon store without opening it
// name its file here.
int cur_piece_file();
void cur_piece_set_file(int file);
int open_piece_is_open();
void open_set_piece_open(int open);
int open_root_map_has_icons();
// The open piece's path text: 1, or 0 with an empty text when it has none.
int open_piece_display_path(char* out, int size);

// Flags of open_into_piece_slot.
enum : int {
  OPEN_RESTORE_FORCE = 1,      // handed to the restore of the learner records
  OPEN_FROM_PRESENTATION = 2,  // a jump from the running presentation
  OPEN_NO_RECALC = 4,          // the current calculation is not rerun
};
int open_into_piece_slot(const char* path, const char* records_path, int flags);
// The presentation window registers itself while it exists: opening a
// piece then reruns the engine's current calculation (unless
// OPEN_NO_RECALC). The client rectangle is kept as it was last taken.
void sim_register_for_open(win::HWND window);
void sim_take_client_rect(win::HWND window);
void sim_unregister_for_open(win::HWND window);
win::HWND open_registered_presentation(win::RECT* client);
// The runtime's way of opening: pieces are packaged ones, opened for
// reading only without asking, and no authoring window opens for them.
void open_set_presentation_only(int on);
int open_presentation_only();
// 1 when the piece at the path opened.
int open_path(const char* path);
// 1 when the file at the path may be opened as a piece: it is there and is
// a file of this program. Otherwise the author is told why it cannot be
// opened, as an open would, and the answer is 0; nothing open is touched.
int open_check_piece_file(const char* path);
int open_record_file(CurrentPieceRecord* record, int library, int keep_read_only, const char* display_name,
                     int* converted, int* temporary);
int open_file_dialog_loop(win::HWND owner);

// A new piece: untitled in a temporary file when no path is given.
int open_new_piece(const char* path);
int open_new_piece_command(win::HWND owner, int offer_new_file);
// Type 1 library, 2 model, others piece.
int open_create_record_file(CurrentPieceRecord* record, int type);
int open_init_new_piece(CurrentPieceRecord* record, int skip_records);
// 1 and a new path when found as given, along SearchPath, or in the
// piece's folder; 0 when not.
int open_locate_file(const char* path, FilePath** out);

int open_piece_title(char* out, int size, int full);
void open_file_title(char* out, int size);
void open_set_file_title(const char* text);
int open_left_button_down();
void open_warn_removable(const PathObject* path);
// The extension text of a file kind (string 1472 + kind).
int open_extension(int kind, char* out, int size);
// "name." + extension; kind 0 piece, 1 library, 2 model, 3 packaged piece,
// 4 packaged library.
int open_name_with_extension(const char* path, int kind, char* out, int size);
uint32_t open_path_fingerprint(const PathObject* path);
uint32_t open_text_fingerprint(const char* drive, const char* folder, const char* type, const char* name);

// What opening asks of the presentation engine for the learner records;
// the engine's own routines unless a test puts others in.
struct OpenEngineHooks {
  int (*restore)(const char* records_path, int force) = nullptr;
  int (*start)(const char* records_path) = nullptr;  // null path: no file
  void (*reset)() = nullptr;
  // The running session's records written (force: whatever the piece's
  // Resume setting, as before a jump that returns).
  int (*finish)(int force) = nullptr;
  // The folders of the system variable SearchPath (null: none).
  const char* (*search_path)() = nullptr;
};
OpenEngineHooks& open_engine_hooks();

// Text of the Yes-or-No question asked before held-button opening throws
// the records away.
constexpr int OPEN_MSG_RESTART_RECORDS = 2116;
