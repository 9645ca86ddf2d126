// Services of the piece store subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/kernel.h"
#include "win/user.h"

// Titles, library names, response attributes and the variable store, as the
// icon store calls them.
bool ttl_set_icon_title(uint32_t icon, const char* title);
void ttl_get_icon_title(uint32_t icon, char* buffer, int size);
void ttl_icon_freed(uint32_t icon);
int ttl_flush_file(int file);
void ttl_release_file(int file);
void ttl_build_hashes(int file);
void ndlib_remove_name(uint32_t icon);
int ndlib_flush_names(int file);
void ansdata_subtype_changing(uint32_t icon, int16_t subtype);
void ansdata_subtype_changed(uint32_t icon);

// The variable store's part in opening, saving and closing the current piece
// (store/utils).
int vars_load_file(int file);
int vars_save_file(int file);
void vars_release_file(int file);

// The 32-bit identity the record manager keeps for an open piece file; -1:
// it keeps none.
int32_t rm_file_identity(int file);

// Whether a file was opened read-only: the record manager keeps no such
// state per file yet (0).
int rm_file_read_only(int file);
