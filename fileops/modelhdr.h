// Model file headers: the 96 header bytes and the description record of a
// model file read within its clipboard record, and the same with the
// messages and the one-time conversion of an older model.
#pragma once

#include <string>

#include "shell/clip.h"
#include "win/kernel.h"

// The 96 header bytes and a copy of tag 8 (none when absent) of a model
// file, read through the record-file layer within the clipboard record; 0
// or an error: 2 no file, 5000 not a model or damaged, 5001 older, 5002 no
// header record, 5006 a short header, 5009 newer.
struct ModelHeader {
  ClipHeader header;
  win::HGLOBAL tag8{};  // owned by the caller
};
int models_read_header(const char* path, ModelHeader* out);
// The header of a model file with the messages (none when `silent`); an
// older model is converted once when not silent. 0 or the error (the
// converted copy's path comes back in *converted_path when asked).
int models_open_header(const char* path, bool silent, ModelHeader* out,
                       std::string* converted_path = nullptr);
