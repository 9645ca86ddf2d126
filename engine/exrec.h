// The records file of a running piece: every engine module's saved block in
// record 1 with the file's identity, the modules' own records beside it,
// the records path rules, and starting, resuming and saving the engine
// state.
#pragma once

#include <cstdint>

#include "win/kernel.h"

constexpr int EXREC_SLOT = 23;
constexpr int16_t EXREC_TYPE = -2;  // 0xfffe
constexpr int16_t EXREC_IDENTITY_TAG = 10000;
constexpr uint16_t EXREC_IDENTITY_SIZE = 14;
constexpr int EXREC_ERR_NAME = 1118;

int exrec_open(const char* path);
void exrec_close();
int exrec_is_open();
// Another running copy asks whether a file is open here: 1 when it is the
// open records file (writable), 0 read-only, 2 when not.
int ex_records_file_open_query(const char* path);
uint16_t exrec_new_record();
win::HGLOBAL exrec_get_record(uint16_t number);
void exrec_release_record(uint16_t number);
// Stores the handle as the record (the records file takes it over).
int exrec_put_record(uint16_t number, win::HGLOBAL block, uint32_t size);
// Stores a copy of the bytes as the record.
int exrec_put_bytes(uint16_t number, const void* data, uint32_t size);
// Reads the whole record into a new handle (the caller's); null when missing.
win::HGLOBAL exrec_read_copy(uint16_t number, uint32_t* size);
int exrec_delete_record(uint16_t number);
int exrec_file_ready();
int exrec_commit();
// After each records-file operation: a record-manager error shows the
// records-file problem once.
void exrec_check_error();

// The records path of a piece: folder from the settings, the piece's base
// name with extension "rec". 0, or 1118 for an empty name.
int ex_records_path(const char* piece_path, const char* name, char* out, int size);
int exrec_set_path(const char* name);
const char* exrec_path();
// The path of the records file open now; empty when none is.
const char* exrec_open_path();
// The folder of the learner's records (of the running piece's records
// path, else of the records file open now, else of the records path set), with its closing backslash; its
// length, 0 and an empty text when there is none.
int ex_records_folder_text(char* buffer, int size);

// The identity block of the current record 1 (14 bytes).
void exrec_identity(const uint8_t* kernel_block, uint16_t length, uint8_t* out14);
uint32_t exrec_checksum(const uint8_t* block, uint32_t length);

int ex_start_records(const char* path);
int ex_resume_records(const char* path, int force);
// Resumes the records file, or starts afresh when it is no usable records
// file (another piece's, damaged, never saved), which is then kept as
// NAME.bad (NAME.bad1, ... when taken). Any other failure (memory, handles,
// access) is returned with the file as it was.
int ex_resume_or_start(const char* path);
int ex_save_state(int force);
// Marks the records file as opened from a copy (jumps), to be written to
// its final path on commit.
void exrec_set_from_copy(int on);
