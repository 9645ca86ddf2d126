// Services of the file operations that the character maps call before this
// subsystem is built; see docs/placeholders.md.
#pragma once

// The file index of the piece the authoring shell treats as current (0: none).
int cur_piece_file();
// Until pieces can be opened, tests name the current piece's file here.
void cur_piece_set_file(int file);
