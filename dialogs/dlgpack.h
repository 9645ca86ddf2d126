// The Package dialogs and the author's side of packaging: the Package File
// dialog with its options on the piece's root icon, the Package Library
// dialogs with the options of a library's entry in the open-files table,
// the choice of the output files, the questions about each library of a
// piece's packaging, and the run up to the packaging job.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgitm.h"
#include "store/ndattr.h"
#include "win/types.h"

constexpr int DLGPACK_FILE_DIALOG = 148;
constexpr int DLGPACK_LIBRARY_DIALOG = 182;        // one library of a piece's run
constexpr int DLGPACK_LIBRARY_ALONE_DIALOG = 183;  // a library packaged on its own

enum DlgPackItem : int {
  DPK_RUNTIME = 3,
  DPK_PICTURE_LEFT = 5,
  DPK_PICTURE_RIGHT = 6,
  DPK_PICTURE_MIDDLE = 7,
  DPK_KEEP_LINK_NAMES = 8,
  DPK_ALL_INTERNAL = 10,
  DPK_DEFAULT_NAMES = 11,
  DPK_MEDIA_INTERNAL = 12,
  // The Package Library dialogs.
  DPK_LIBRARY_NAME = 3,
  DPK_REFERENCED_ONLY = 5,
  DPK_LIBRARY_DEFAULT_NAME = 6,
  DPK_SEPARATE_PICTURE = 7,
  DPK_INTERNAL = 8,
  DPK_SEPARATE = 9,
  DPK_INTERNAL_PICTURE = 10,
  DPK_LIBRARY_MEDIA_INTERNAL = 12,
  // The file dialogs' parts.
  DPK_FIND_LINE = 200,
  DPK_FIND_PACKAGE = 201,
};

// The Package File options, attributes of the piece's root icon.
constexpr IconAttrKey DLGPACK_RUNTIME_KEY = 0x2080003;
constexpr IconAttrKey DLGPACK_KEEP_LINK_NAMES_KEY = 0x2010410;
constexpr IconAttrKey DLGPACK_ALL_INTERNAL_KEY = 0x2020001;
constexpr IconAttrKey DLGPACK_MEDIA_INTERNAL_KEY = 0x2080640;
constexpr IconAttrKey DLGPACK_DEFAULT_NAMES_KEY = 0x2020102;

// The option word of a packaging run (the runtime choice is kept apart:
// its kinds 4 and 8 are the same bits as two of the options).
enum : uint16_t {
  DLGPACK_WITHOUT_RUNTIME = 0x0001,
  DLGPACK_KEEP_LINK_NAMES = 0x0002,
  DLGPACK_ALL_INTERNAL = 0x0004,
  DLGPACK_DEFAULT_NAMES = 0x0008,
  DLGPACK_MEDIA_INTERNAL = 0x0040,
};
struct DlgPackOptions {
  int runtime_choice = 0;  // 0 none, 1 the 16-bit runtime, 2 the 32-bit one
  uint16_t word = 0;
};
DlgPackOptions dlgpack_read_options(IconId root);

// The option word of a library.
enum : uint16_t {
  DLGPACK_LIB_INTERNAL = 0x0001,
  DLGPACK_LIB_REFERENCED_ONLY = 0x0002,
  DLGPACK_LIB_DEFAULT_NAME = 0x0008,
  DLGPACK_LIB_MEDIA_INTERNAL = 0x0010,
};
// An open-files entry's flag of its own for "Package External Media
// Internally", beside Internal to Piece, Referenced Icons Only and Use
// Default Name, so that neither choice overwrites the other.
constexpr uint16_t DLGPACK_ENTRY_MEDIA_INTERNAL = 0x4000;
uint16_t dlgpack_library_word(int entry);
void dlgpack_set_library_word(int entry, uint16_t word);

void dlgpack_register();
int32_t dlgpack_file_event(int event, DialogEvent* record);
int32_t dlgpack_library_event(int event, DialogEvent* record);
const DialogItemEntry* dlgpack_file_table();
// Lays out and shows the runtime pictures for the list's choice.
void dlgpack_layout_pictures(win::HWND window);

// File > Package for the piece: the last answer (1 when packaging ran).
int dlgpack_package_file();
// The piece's packaging after its dialog: 1 when the package was made.
int dlgpack_run();
// File > Package for a library: nonzero when it was packaged.
int dlgpack_package_library(int entry);
