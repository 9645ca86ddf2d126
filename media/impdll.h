// Importer libraries: the picture and text importers ("*.imp") and movie
// importers ("*.imm") found in the program's folder, the list of the loaded
// ones with the file types each reads, binding their twelve exports, one
// file import through a picture importer, the mapping of their result codes
// and the file-dialog filter of their types.
#pragma once

#include <cstdint>

#include "display/movieimp.h"
#include "media/imprec.h"
#include "store/node.h"
#include "win/kernel.h"

class FilePath;

constexpr int IMP_ENTRY_COUNT = 12;
// A description keeps at most this many type codes in the filter.
constexpr int IMP_FILTER_CODES = 24;
constexpr uint32_t IMP_STRING_ALL_FILES = 6766;
constexpr int IMP_MESSAGE = 11;

// One loaded library. The list is a movable block of these, ended by an
// entry whose library handle is none.
struct ImporterEntry {
  win::HMODULE library;
  uint32_t info;              // GetInfo's answer
  win::HGLOBAL types;         // IMP_TYPE_CODE_SIZE bytes per type, NUL-padded
  win::HGLOBAL descriptions;  // IMP_DESCRIPTION_SIZE bytes per type, NUL-terminated
  // The exports in binding order; a missing one is null.
  ImpGetInfo get_info;
  ImpGetType get_type;
  ImpGetError get_error;
  ImpImportFile import_file;
  void* import_hand;  // bound, never called
  MovieImpEntry open_movie;
  MovieImpEntry next_movie_frame;
  MovieImpEntry close_movie;
  void* stream_open;  // the four stream exports: bound, never called
  void* stream_info;
  void* stream_read;
  void* stream_close;
};

// The names of the exports in binding order.
extern const char* const kImporterEntryNames[IMP_ENTRY_COUNT];

// Loads every library of the pattern ("*.imp" or "*.imm") in the program's
// folder whose interface version is `version`; none when no library of the
// pattern is there, memory runs out, or a library of the version declares
// no file type.
win::HGLOBAL imp_load_importers(const char* pattern, uint32_t version);
// 1 and the entry copied out when an importer of the list reads the path's
// extension (letter case aside, the first in list order), else 0.
int imp_find_importer(win::HGLOBAL list, const FilePath* path, ImporterEntry* out);
void imp_free_importer(ImporterEntry* entry);
void imp_free_importers(win::HGLOBAL list);
// Imports one file through the list's importer for its extension: the
// importer's result code; the picture and whether text went through the
// callback instead are handed out. Flags: IMP_FLAG_SHOW_ERRORS.
int32_t imp_import_file(win::HGLOBAL list, const FilePath* path, ImportPicture* picture, intptr_t host_value,
                        int32_t* delivered_text, IconId icon, uint16_t flags);
// The program error for an importer's result.
int imp_error_code(int32_t result);
// The message 11 word shown for an importer's result by imp_import_file, 0
// when none is shown.
int imp_message_word(int32_t result, uint16_t flags);
// Writes the file-dialog filter of the list's types into the buffer (cut to
// its size, always terminated); with `add_all`, "All files" follows. The
// length written.
int imp_filter_text(win::HGLOBAL list, char* buffer, int size, int add_all);
// A new path naming `name` in the program's folder; 0 or an error.
int imp_program_folder_path(const char* name, FilePath** out);

// A picture of one text item at `place` holding a packed text record (of
// `size` bytes) for the icon's file; none when it cannot be made.
win::HGLOBAL imp_text_picture(IconId icon, win::HGLOBAL text, uint32_t size, const win::RECT& place);

// The host's text service behind the import record's callback.
int imp_text_callback(ImportRecord* record, int request, int32_t value, void* data);
