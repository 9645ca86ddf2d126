// The settings file.
#include "frame/ini_w.h"

#include <cstring>

#include "frame/aprintf.h"
#include "frame/fsp.h"
#include "frame/str.h"
#include "win/kernel.h"

namespace {

// Locates the settings file, then reads and writes its strings, numbers and sections through the
// Windows private-profile functions. The path in use is kept in g_ini, and an empty path means
// that reads answer with their defaults. ini_open fills the path only when the file can be opened;
// otherwise the first write goes through file_to_write, which may create it. The _res functions
// load section and key names from the string table and hand them to the plain functions. Install
// the wizard hook before ini_open, because the file name is chosen there.
IniHooks g_hooks;

// Room for 260 characters and the ending zero.
constexpr int kPathSize = 261;
constexpr int kNameSize = 200;  // section and key names, at most 199 characters

// Reset as a whole by ini_open and ini_close, so a path and its creation attempt always belong
// together.
struct IniState {
  char path[kPathSize] = {};  // empty: no settings file
  // Stays set after a failed attempt, so later writes return 0 without trying the disk again until
  // the state is reset.
  bool creation_tried = false;
};

IniState g_ini;

bool have_file() {
  return g_ini.path[0] != '\0';
}

// Returns the new length. A root such as "C:\" keeps its single backslash, and nothing is added
// unless both the backslash and the ending zero fit.
int add_backslash(char* buffer, int size, int length) {
  if (length > 0 && buffer[length - 1] != '\\' && length + 1 < size) {
    buffer[length++] = '\\';
    buffer[length] = '\0';
  }
  return length;
}

// The hook is asked on each call; with none installed the ordinary name is used.
void file_name(char* name, int size) {
  const bool wizard = g_hooks.wizard_mode && g_hooks.wizard_mode();
  str_load_resource(name, size, wizard ? INI_STR_WIZARD_FILE_NAME : INI_STR_FILE_NAME, 0);
}

// Really opens the file, so one that exists but cannot be read, or that another program holds open
// for writing, counts as absent.
bool file_opens(const char* path) {
  win::HANDLE h = win::CreateFileA(path, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING,
                                   0, win::HANDLE());
  if (h == win::INVALID_HANDLE_VALUE) return false;
  win::CloseHandle(h);
  return true;
}

// Makes the first missing folder along the path, then creates the file anew.
bool create_file(const char* path) {
  char folder[kPathSize];
  str_copy_bounded(folder, path, sizeof folder);
  // Cuts the copy down to the folder that directly holds the file. CreateDirectoryA makes one
  // level only: for "C:\A\B\X.INI" it can make B, but not a missing A.
  if (char* slash = str_find_last_char(folder, '\\')) {
    *slash = '\0';
    if (folder[0] && win::GetFileAttributesA(folder) == win::INVALID_FILE_ATTRIBUTES) {
      // The result is not needed, since without the folder the CreateFileA below fails and reports
      // it.
      win::CreateDirectoryA(folder, nullptr);
    }
  }
  // CREATE_ALWAYS empties a file already there, so file_to_write tries file_opens first.
  win::HANDLE h = win::CreateFileA(path, win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ,
                                   nullptr, win::CREATE_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  if (h == win::INVALID_HANDLE_VALUE) return false;
  win::CloseHandle(h);
  return true;
}

}  // namespace

int ut_program_folder(char* buffer, int size, int with_backslash) {
  if (!buffer || size < 1) return 0;
  buffer[0] = '\0';
  char module[kPathSize];
  win::DWORD n = win::GetModuleFileNameA(win::HMODULE(), module, sizeof module);
  // A return equal to the buffer size means the name was cut short, and its folder could not be
  // relied on.
  if (n == 0 || n >= sizeof module) return 0;
  module[n] = '\0';
  char* slash = str_find_last_char(module, '\\');
  if (!slash) return 0;
  // For "C:\Q5\A.EXE" this leaves "C:\Q5\" with the backslash and "C:\Q5" without.
  slash[with_backslash ? 1 : 0] = '\0';
  return str_copy_bounded(buffer, module, size);
}

int ini_windows_folder(char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  win::UINT n = win::GetWindowsDirectoryA(buffer, static_cast<win::UINT>(size));
  // When the buffer is too small the call returns the size it needs, so n >= size means no usable
  // text was written.
  if (n == 0 || n >= static_cast<win::UINT>(size)) {
    buffer[0] = '\0';
    return 0;
  }
  return add_backslash(buffer, size, static_cast<int>(n));
}

int ini_system_folder(char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  win::UINT n = win::GetSystemDirectoryA(buffer, static_cast<win::UINT>(size));
  if (n == 0 || n >= static_cast<win::UINT>(size)) {
    buffer[0] = '\0';
    return 0;
  }
  return add_backslash(buffer, size, static_cast<int>(n));
}

int ini_locate_text(char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  char name[32];
  file_name(name, sizeof name);
  char path[kPathSize];
  ut_program_folder(path, sizeof path, 1);
  str_append_bounded(path, name, sizeof path);
  // Only existence is tested here. The Windows folder is the fallback whether or not a file is
  // there, so callers must still open the result.
  if (win::GetFileAttributesA(path) == win::INVALID_FILE_ATTRIBUTES) {
    ini_windows_folder(path, sizeof path);
    str_append_bounded(path, name, sizeof path);
  }
  return str_copy_bounded(buffer, path, size);
}

void ini_locate(FilePath* path) {
  if (!path) return;
  char text[kPathSize];
  ini_locate_text(text, sizeof text);
  path->SetText(text);
}

// When the folder cannot be found, the path object keeps the folder it had.
void ini_set_program_folder(FilePath* path) {
  char folder[kPathSize];
  if (path && ut_program_folder(folder, sizeof folder, 1) > 0) path->SetFolder(folder);
}

void ini_set_windows_folder(FilePath* path) {
  char folder[kPathSize];
  if (path && ini_windows_folder(folder, sizeof folder) > 0) path->SetFolder(folder);
}

void ini_set_system_folder(FilePath* path) {
  char folder[kPathSize];
  if (path && ini_system_folder(folder, sizeof folder) > 0) path->SetFolder(folder);
}

IniHooks& ini_hooks() {
  return g_hooks;
}

// Returns 1 even when no file is found: a missing file is a normal state, and main_init_phase1
// would stop start-up on 0.
int ini_open() {
  g_ini = IniState{};
  char path[kPathSize];
  ini_locate_text(path, sizeof path);
  if (file_opens(path)) str_copy_bounded(g_ini.path, path, sizeof g_ini.path);
  return 1;
}

// No file handle is held between calls, so forgetting the path is enough. A later write would
// locate the file again.
void ini_close() {
  g_ini = IniState{};
}

int ini_settings_path(char* buffer, int size) {
  return str_copy_bounded(buffer, g_ini.path, size);
}

// A null section or key goes on to the Windows call, which then lists the names, each ending in a
// zero. Without a file even that gives the default.
int ini_read_string(char* buffer, int size, const char* section, const char* key, const char* def) {
  if (!buffer || size < 1) return 0;
  if (!def) def = "";
  if (!have_file()) return str_copy_bounded(buffer, def, size);
  return static_cast<int>(
      win::GetPrivateProfileStringA(section, key, def, buffer, static_cast<win::DWORD>(size), g_ini.path));
}

int ini_read_int(const char* section, const char* key, int32_t def) {
  // A default of -1 comes back as 65535, so callers cannot use a negative number to mean "not
  // found".
  auto def16 = static_cast<uint16_t>(def);
  if (!have_file()) return def16;
  return static_cast<int>(win::GetPrivateProfileIntA(section, key, def16, g_ini.path));
}

namespace {

// The first write makes the settings file when there is none.
bool file_to_write() {
  if (!have_file() && !g_ini.creation_tried) {
    g_ini.creation_tried = true;
    char path[kPathSize];
    // Looked up afresh, since the file may have appeared since ini_open.
    ini_locate_text(path, sizeof path);
    if (file_opens(path) || create_file(path)) str_copy_bounded(g_ini.path, path, sizeof g_ini.path);
  }
  return have_file();
}

}  // namespace

// Deletions pass through file_to_write as well, so they too can create the file.
int ini_write_string(const char* section, const char* key, const char* text) {
  if (!file_to_write()) return 0;
  return win::WritePrivateProfileStringA(section, key, text, g_ini.path) ? 1 : 0;
}

int ini_write_section(const char* section, const char* data) {
  if (!file_to_write()) return 0;
  return win::WritePrivateProfileSectionA(section, data, g_ini.path) ? 1 : 0;
}

int ini_read_string_res(char* buffer, int size, int base, int section_offset, int key_offset,
                        const char* def) {
  char section[kNameSize];
  char key[kNameSize];
  str_load_resource(section, sizeof section, base, section_offset);
  str_load_resource(key, sizeof key, base, key_offset);
  return ini_read_string(buffer, size, section, key, def);
}

int ini_read_string_res2(char* buffer, int size, int base, int section_offset, int key_offset,
                         int default_offset) {
  char def[kNameSize];
  str_load_resource(def, sizeof def, base, default_offset);
  return ini_read_string_res(buffer, size, base, section_offset, key_offset, def);
}

// The key is always a loaded text, never null, so this cannot delete a whole section; a null text
// still deletes the key.
int ini_write_string_res(int base, int section_offset, int key_offset, const char* text) {
  char section[kNameSize];
  char key[kNameSize];
  str_load_resource(section, sizeof section, base, section_offset);
  str_load_resource(key, sizeof key, base, key_offset);
  return ini_write_string(section, key, text);
}

int ini_write_string_res2(int base, int section_offset, int key_offset, int text_offset) {
  char text[kNameSize];
  str_load_resource(text, sizeof text, base, text_offset);
  return ini_write_string_res(base, section_offset, key_offset, text);
}

int ini_read_int_res(int base, int section_offset, int key_offset, int32_t def) {
  char section[kNameSize];
  char key[kNameSize];
  str_load_resource(section, sizeof section, base, section_offset);
  str_load_resource(key, sizeof key, base, key_offset);
  return ini_read_int(section, key, def);
}

int ini_write_int_res(int base, int section_offset, int key_offset, int32_t value) {
  char text[16];
  // Keeps what ini_read_int can return as a default, 0 to 65535: 65541 is written as "5".
  pf_format(text, sizeof text, "%ld", static_cast<uint32_t>(value) & 0xFFFFu);
  return ini_write_string_res(base, section_offset, key_offset, text);
}
