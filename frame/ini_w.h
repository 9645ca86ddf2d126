// The settings file "Q5W.INI" ("Q5WIZARD.INI" in wizard mode): found beside
// the program, else in the Windows folder, and created there by the first
// write. Reads without a settings file give their defaults.
#pragma once

#include <cstdint>

class FilePath;

// String-table texts of the settings file names.
constexpr int INI_STR_FILE_NAME = 1504;         // "Q5W.INI"
constexpr int INI_STR_WIZARD_FILE_NAME = 1518;  // "Q5WIZARD.INI"

int ini_open();
void ini_close();

// Whether this copy runs as the wizard, which the authoring shell knows and
// installs in its start-up routine; unset, it does not.
struct IniHooks {
  int (*wizard_mode)() = nullptr;
};
IniHooks& ini_hooks();

int ini_read_string(char* buffer, int size, const char* section, const char* key, const char* def);
// The default is taken as 16 bits, unsigned: a default of 70000 reads as 4464.
int ini_read_int(const char* section, const char* key, int32_t def);
// A null key deletes the section, a null text deletes the key. Non-zero on
// success, 0 when there is no settings file and none can be made.
int ini_write_string(const char* section, const char* key, const char* text);
// Replaces a whole section with `data` ("key=text" entries, each ending in a
// zero, the last followed by a second zero) in one write of the file.
int ini_write_section(const char* section, const char* data);

// The same with section and key names (and texts) from the string table,
// each base + offset, at most 199 characters.
int ini_read_string_res(char* buffer, int size, int base, int section_offset, int key_offset,
                        const char* def);
int ini_read_string_res2(char* buffer, int size, int base, int section_offset, int key_offset,
                         int default_offset);
int ini_write_string_res(int base, int section_offset, int key_offset, const char* text);
int ini_write_string_res2(int base, int section_offset, int key_offset, int text_offset);
int ini_read_int_res(int base, int section_offset, int key_offset, int32_t def);
// Writes the low 16 bits of the value as an unsigned number (-1 gives "65535").
int ini_write_int_res(int base, int section_offset, int key_offset, int32_t value);

// The settings file's full path text: beside the program when a file of that
// name is there, else in the Windows folder. Returns the length.
int ini_locate_text(char* buffer, int size);
// The program's folder (module file name up to its last backslash), with or
// without that backslash; returns the length.
int ut_program_folder(char* buffer, int size, int with_backslash);
// The Windows and system folders, each ending in a backslash; the length.
int ini_windows_folder(char* buffer, int size);
int ini_system_folder(char* buffer, int size);

// The same on path objects: the settings file's path, and the program's,
// the Windows and the system folders as the path's drive and folder.
void ini_locate(FilePath* path);
void ini_set_program_folder(FilePath* path);
void ini_set_windows_folder(FilePath* path);
void ini_set_system_folder(FilePath* path);

// The full path text of the settings file in use (empty when none).
int ini_settings_path(char* buffer, int size);
