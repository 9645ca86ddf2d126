// Closing files: the save question, the close of the current piece in its
// order, closing a piece record's file, and writing a copy of a file.
#pragma once

#include <cstdint>

struct CurrentPieceRecord;
class FilePath;

// 1 when closing may go on. `choice` picks the question's ending (1 to 5),
// `text` fills its %s.
int cl_close_file_ask(int file, const FilePath* path, int choice, const char* text, int allow_cancel,
                      int save_option, int compact, int ask, int ask_unchanged);
// 1 when the current piece closed (or none was open).
int cl_close_piece(int compact);
void cl_close_current_piece(int keep_window);
void cl_close_file_record(CurrentPieceRecord* record);

struct FileCopyRequest {
  int file;
  const FilePath* path;
  int keep_new_file;  // the open file goes on with the copy
  int compact;
  // With keep_new_file: where the file was open from, opened again should
  // the copy not open (the file is then closed only when neither opens).
  const FilePath* previous = nullptr;
};
// 0 or an error; the target is replaced only by a whole copy.
int cl_write_file_copy(const FileCopyRequest* request);
