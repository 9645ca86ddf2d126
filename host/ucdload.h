// Finding, loading, binding and unloading the libraries of user-code
// functions, and the errors of user code (message 115). A library is loaded
// only from a real path: inside the open piece's folder or the program's
// folder it loads at once; anywhere else only after the user agreed to that
// library once (the answer is kept until the piece closes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/kernel.h"

class FileRef;
class PathObject;

// The variants of message 115.
enum UcdError : int {
  UCD_MSG_NO_MEMORY = 1,
  UCD_MSG_NOT_FOUND = 2,
  UCD_MSG_LOAD_FAILED = 3,
  UCD_MSG_DELETED = 4,
  UCD_MSG_ERROR_CODE = 5,
  UCD_MSG_ARGUMENT_COUNT = 6,
  UCD_MSG_NO_ENTRY = 7,
  UCD_MSG_BAD_HANDLE = 8,
  UCD_MSG_TOO_LONG = 9,
  UCD_MSG_UNTERMINATED = 10,
  UCD_MSG_NOT_NATIVE = 11,
};
constexpr int UCD_MESSAGE = 115;
// Asked before a library outside the allowed folders is loaded.
constexpr int UCD_MESSAGE_CONFIRM = 2115;
// The error code of variant 5 for an argument that cannot be passed (a
// pointer argument given an integer other than 0).
constexpr long UCD_ERR_BAD_ARGUMENT = 87;

// Shows a variant of message 115 with its text and number, unless the user
// asked for no further errors (its second button) since the piece opened.
void ucd_report(int variant, const char* text = "", long number = 0);
// A description that cannot be read: code 0 gives variant 4 with the icon's
// title, 8 variant 1, others variant 5 with the code.
void ucd_report_missing(uint32_t icon, int code);
// Shows user-code errors again.
void ucd_reset_errors();

// ---- Library references ----
// Stores a file reference to the library path text as the function's
// library (message 32 when the reference cannot be made).
int ucd_set_library_path(int file, int number, const char* path);
// The function's library reference as a new reference: empty when none is
// stored (or the stored one is damaged), null only when memory runs out.
FileRef* ucd_library_path(int file, int number);
// A new path the reference resolves to, null when it names none; when
// resolving had to bring the reference up to date, the function's stored
// reference is rewritten.
PathObject* ucd_resolve_library_path(int file, int number, FileRef* reference);
// The path text the function's library reference resolves to; empty when
// none is stored or it cannot be resolved.
std::string ucd_library_text(int file, int number);
// The same made absolute against the folder of the function's file.
std::string ucd_library_full_text(int file, int number);
// Whether two library path texts, relative ones taken from their files'
// folders, name one file (by real path when both exist, else by text
// without case).
bool ucd_same_library_file(int file_a, const std::string& a, int file_b, const std::string& b);
// The function of the file bound by that entry name (the stored entry name,
// else the function name, without case) in that library (any when null);
// 0 when none.
int ucd_find_by_entry(int file, const char* entry, const PathObject* library);
// Stores every function's library reference again, for a piece first made
// relative to its folder where the library lies inside it; run when a
// file is saved.
void ucd_rebase_libraries(int file);

// ---- Loading ----
// The library's load error (as the file layer's loader numbers them): 1 not
// found, 3 not a library of this platform, else the system's code.
constexpr int UCD_LOAD_NOT_FOUND = 1;
constexpr int UCD_LOAD_NOT_NATIVE = 3;
// Finds and loads one library file: an absolute path as given, a relative
// one from `base_folder` (the calling library's folder) or else from the
// open piece's folder and the program's folder; a missing or foreign X.UCD
// is tried as X.U32. Null with the load error when it cannot be loaded
// (or the user refused it).
win::HMODULE ucd_load_file(const char* path, const char* base_folder, int* error);
// The function's library, found in the list of loaded ones by file name or
// loaded and appended; with report set, failures show message 115.
win::HMODULE ucd_load_library(int file, int number, bool report);
// When the function's header resource names another library, that library
// (from the list, else loaded) takes the instance's place. Whether an
// instance is there to call.
bool ucd_header_redirect(win::HMODULE* instance, int file, int number);
// Frees the function's library and drops it from the list.
void ucd_unload_library(int file, int number);
// Frees every library, the last loaded first, forgets the user's answers
// about outside libraries and shows user-code errors again.
void ucd_unload_all();
// The real paths of the loaded libraries in load order.
std::vector<std::string> ucd_loaded_libraries();

// The library whose code runs now (set around each call), so that paths
// its host messages give are taken from its folder; empty outside calls.
win::HMODULE ucd_set_calling_module(win::HMODULE module);  // answers the one before
std::string ucd_calling_folder();

// ---- Binding ----
// The name the function is bound by: the stored entry name, else the
// library's alias for the function name, else the function name.
std::string ucd_entry_name(int file, int number);
// The name of the function's header resource: the stored entry name, else
// the function name.
std::string ucd_header_name(int file, int number);
// An entry by name, or by ordinal for "@" and decimal digits.
win::FARPROC ucd_proc_address(win::HMODULE module, const char* entry);
// The function's signature: the stored one, else the one its library's
// header resource gives; false (and an empty text) when there is none.
bool ucd_get_signature(int file, int number, std::string* signature);
// The help text: the stored one, else the header resource's fourth string.
std::string ucd_get_help(int file, int number);

// At start-up: installs the icon store's question about user-code records
// and shows user-code errors.
void ucode_reset();

// Whether a path names an existing file inside the folders user-code
// libraries load from without asking (the running piece's folder and the
// program's): its real path is compared, so ".." and links cannot climb out.
bool ucd_path_in_allowed_folders(const char* path);

// The services a test or the program installs; unset, libraries outside the
// allowed folders are asked about with message 2115.
struct UcdLoaderHooks {
  // Called after a library was freed, with its real path.
  void (*unloaded)(const char* path) = nullptr;
};
UcdLoaderHooks& ucd_loader_hooks();
