// The texts of the file-location system variables (FileName, FileLocation,
// RecordsLocation, OrigWorkingDirectory) and the PathType and FileNameType
// settings that shape them. Paths here have one form only: drive-letter
// and network forms, and short and long names, are the same text.
#pragma once

// Each answers the text's length, writing at most size - 1 characters.
// The piece's file name, "[Untitled]" while it has none.
int exfsp_file_name_text(char* buffer, int size);
// The folders of the piece, of the learner's records and the one current
// when the program started, each with its closing backslash.
int exfsp_location_text(char* buffer, int size);
int exfsp_records_text(char* buffer, int size);
int exfsp_start_folder_text(char* buffer, int size);
// A folder as the settings want it shown.
int exfsp_path_text(const char* folder, char* buffer, int size);
// PathType (0 drive-letter paths, 1 network paths) and FileNameType (0
// short names, 1 long names): the system variable once it holds a value,
// else the piece's setting.
int exfsp_path_type();
int exfsp_name_type();
