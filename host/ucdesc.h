// Descriptions of a file's user-code functions. Each open file (piece or
// library) numbers the functions its calculations call, 1 to 12287, and
// keeps five tagged records, the tag of each entry being the function
// number: names (a deleted number holds "%"), entry names, help texts,
// signatures and library references. The record numbers live in index
// slots 13 to 17, one per record type.
#pragma once

#include <cstdint>

constexpr int UCD_FIRST = 1;
constexpr int UCD_LAST = 12287;
constexpr int UCD_NAME_MAX = 40;  // function and entry names
constexpr int UCD_SIGNATURE_MAX = 64;

// Record types (also their index slots).
constexpr int16_t UCD_TYPE_ENTRY = 13;
constexpr int16_t UCD_TYPE_HELP = 14;
constexpr int16_t UCD_TYPE_SIGNATURE = 15;
constexpr int16_t UCD_TYPE_LIBRARY = 16;
constexpr int16_t UCD_TYPE_NAME = 17;

constexpr int UCD_ERR_UNKNOWN = 21;       // no function of that name or number
constexpr int UCD_ERR_NO_SIGNATURE = 42;  // the function is not described
constexpr int UCD_ERR_NO_RECORD = 5003;   // no record number left
constexpr int UCD_ERR_NO_NUMBER = 8;      // copying: no name or no number left

// 1 for a user-code number, 2 for a system function's, else 0.
int ucd_function_kind(int number);

// ---- Names ----
// The live function of that name (compared without case), or 0.
int ucd_find_function(int file, const char* name);
// The name's length (0 for a deleted or unknown number); the buffer gets at
// most size - 1 characters.
int ucd_get_function_name(int file, int number, char* buffer, int size);
// Gives the name a number: a deleted one first, else one above the highest;
// 0 when none is left or the name cannot be stored.
int ucd_new_function(int file, const char* name);
int ucd_put_name(int file, int number, const char* name);
int ucd_highest_number(int file);
int ucd_count_functions(int file);
// Calls back for each live function in number order; a callback answering
// false stops the walk.
using UcdEnumProc = bool (*)(int number, const char* name, void* user);
void ucd_enum_functions(int file, UcdEnumProc proc, void* user);

// ---- Other descriptions; each setter answers 0 or a store error ----
int ucd_set_entry_name(int file, int number, const char* entry);
int ucd_get_stored_entry(int file, int number, char* buffer, int size);
int ucd_set_help_text(int file, int number, const char* text);
int ucd_stored_help(int file, int number, char* buffer, int size);
// Stores the signature "result letter + argument letters".
int ucd_set_signature(int file, int number, char result, const char* arguments);
// The stored signature into buffer (UCD_SIGNATURE_MAX bytes suffice for any
// callable one); 0, or 42 when none is stored or it cannot be called (an
// unknown letter, more than 32 arguments, A anywhere but first).
int ucd_stored_signature(int file, int number, char* buffer, int size);
// The serialised reference to the function's library, stored as given.
int ucd_set_library_ref(int file, int number, const void* data, uint16_t length);
uint16_t ucd_library_ref(int file, int number, void* buffer, uint16_t size);

// ---- Signatures as the parser sees them ----
// The number of arguments a calculation passes: 0 for "V", the letters less
// a leading A. 0 or 42.
int ucd_arg_count(int file, int number, int* count);
// The value kind of the argument at position (from 0, the host block not
// counted): string, integer, real, or any.
int ucd_arg_kind(int file, int number, int position);

// ---- Whole definitions ----
// Deletes: "%" as the name, no entry name, signature, help or library.
void ucd_delete_function(int file, int number);
// Copies a definition to another file: an existing namesake is the answer
// unless force is set; the library reference is made again from its path.
// 0 or an error (the number then 0).
int ucd_copy_function(int from, int number, int to, int* out, bool force);
// Whether the namesake in the other file differs in its entry name, its
// signature or the library file its reference resolves to (no namesake: no
// difference).
bool ucd_compare_function(int file_a, int number, int file_b);

// ---- The services the expression language and the icon store call ----
int ucd_lookup_loaded(uint32_t context, const char* name, int* number);
int ucd_function_name(uint32_t context, char* buffer, int number);
int ucd_function_signature(int file, int number, int* minimum, int* maximum);
int ucd_argument_kind(int position, int file, int number);
// Whether a file's name record holds a live function.
int ucode_file_lists_libraries(int file);
