// The icon store's hooks: the services of higher subsystems it calls for
// each piece file, and the services it installs for the foundation below.
#pragma once

#include <cstdint>

// Each higher subsystem fills its own fields in its start-up routine; a
// field left unset means the subsystem is absent and its part is skipped
// (nothing to make, load, write or release; loads and writes succeed).
struct NdFileHooks {
  // The file operations: the current piece (0: none), the list of linked
  // libraries kept with each file, the conversion of earlier formats.
  int (*current_file)() = nullptr;
  // Loading answers 0, or an error when the file's library records are
  // damaged (the file is then treated as damaged).
  int (*libraries_load)(int file) = nullptr;
  int (*libraries_write)(int file) = nullptr;  // 0 or non-zero for out of memory
  void (*libraries_release)(int file) = nullptr;
  int (*convert_file)(int file) = nullptr;
  // A library file's window, redrawn when an icon of the library changes.
  void (*library_window_refresh)(int file) = nullptr;
  // The library icon an icon is linked to (0: none, or the library is not
  // open); the shared text of a linked icon is the library icon's.
  uint32_t (*library_icon)(uint32_t icon) = nullptr;
  // The library link of an icon copied into another file, in that file's
  // own library list (0xFFFF when it has no entry for the library).
  uint16_t (*translate_library_link)(uint32_t source, uint32_t target) = nullptr;
  // A linked icon about to be deleted: its link loses one use.
  void (*library_icon_deleted)(uint32_t icon) = nullptr;
  // Copying and deleting an icon: its custom cursor and buttons (0 or an
  // error), its icon variables (0, or 8006 when they cannot be copied), the
  // records a copied picture's items own, the sound that plays, the frames
  // of a movie prepared for the target file.
  int (*copy_icon_resources)(uint32_t source, uint32_t target) = nullptr;
  void (*release_icon_resources)(uint32_t icon) = nullptr;
  int (*copy_icon_variables)(uint32_t source, uint32_t target) = nullptr;
  // The copied picture `record` of `target`, whose items still name the
  // records of `source`'s file. On failure it leaves nothing it made, and
  // the store deletes the record without playing it.
  int (*copy_picture_items)(uint32_t source, uint32_t target, uint32_t record, int flags) = nullptr;
  void (*stop_icon_sound)(uint32_t icon) = nullptr;
  int (*prepare_movie_frames)(uint32_t target) = nullptr;
  // The text subsystem: per-file text styles and the current piece's font
  // mapping.
  void (*styles_new)(int file) = nullptr;
  int (*styles_load)(int file) = nullptr;
  int (*styles_save)(int file) = nullptr;
  void (*styles_release)(int file) = nullptr;
  int (*fontmap_save)(int file) = nullptr;
  // The authoring shell: the flowline marks saved with and read back from
  // the current piece (0 or a store error).
  int (*marks_save)(int file) = nullptr;
  void (*marks_load)(int file) = nullptr;
  // The display: per-file buttons and cursors, and the stored picture that a
  // freed display or interaction icon plays before its record goes.
  void (*buttons_new)(int file) = nullptr;
  void (*buttons_load)(int file) = nullptr;
  void (*cursors_load)(int file) = nullptr;
  void (*cursors_release)(int file) = nullptr;
  void (*play_stored_picture)(int file, uint32_t icon, uint32_t record) = nullptr;
  // The extension host: whether the file's user-code library list is kept
  // (unset: it is, when index slot 17 names a record).
  int (*lists_libraries)(int file) = nullptr;
  // The presentation engine: an icon about to leave its flowline (unlinked,
  // or freed) while its links still stand, so that a run can tell where it
  // goes on when the icon it stands at is deleted.
  void (*icon_leaving)(uint32_t icon) = nullptr;
};
NdFileHooks& nd_file_hooks();

// Installs the piece store's services for the foundation (the character
// maps kept with each piece file); called by nd_files_init.
void nd_install_foundation_hooks();
