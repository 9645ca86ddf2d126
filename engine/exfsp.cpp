// The file-location texts of the running piece.
#include "engine/exfsp.h"

#include <cstdio>
#include <cstring>

#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/exvalues.h"
#include "expr/evxvert.h"
#include "expr/sysvar.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/str.h"
#include "store/ndattr.h"
#include "store/node.h"

namespace {

// Builds the texts that give a running piece's folder, file name, records folder and start folder,
// and reads the two settings for their form. Each text function fills the caller's buffer through
// put and returns the length written. The folder texts pass through exfsp_path_text, which does
// not apply the settings.
constexpr int kPathTypeVariable = 8387;
constexpr int kNameTypeVariable = 8388;
constexpr IconAttrKey kPathTypeSetting = nd_attr_key(2, 10, 7, 0x80);
constexpr IconAttrKey kNameTypeSetting = nd_attr_key(2, 10, 6, 0x40);
constexpr int kUntitledText = 1508;

int put(const char* text, char* buffer, int size) {
  // The result is the length after cutting: "abcdef" in a buffer of 4 leaves "abc" and returns 3.
  if (!buffer || size < 1) return 0;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", text ? text : "");
  return static_cast<int>(std::strlen(buffer));
}

int setting(int variable, IconAttrKey key) {
  ExprValue v;
  ev_init_value(&v);
  // A stored variable wins over the file's attribute, even when its value is 0.
  if (ex_read_stored_variable(0, variable, &v)) {
    ev_convert_value(&v, VK_INTEGER);
    const int value = ev_integer(&v);
    ev_free_value(&v);
    return value;
  }
  ev_free_value(&v);
  // The running file comes first, then the current piece; with neither the setting is 0.
  const int file = ex_running_file() ? ex_running_file() : cur_piece_file();
  return file && nd_get_attr(nd_make_id(static_cast<uint16_t>(file), 1), key) ? 1 : 0;
}

}  // namespace

int exfsp_path_type() {
  return setting(kPathTypeVariable, kPathTypeSetting);
}
int exfsp_name_type() {
  return setting(kNameTypeVariable, kNameTypeSetting);
}

int exfsp_path_text(const char* folder, char* buffer, int size) {
  // Drive-letter and network forms, short and long names, are one text
  // here: whatever PathType and FileNameType say, the folder stands.
  return put(folder, buffer, size);
}

int exfsp_file_name_text(char* buffer, int size) {
  const FilePath* path = open_current_piece().path;
  char name[FSP_BUFFER] = "";
  // A missing path, no open piece, a failed lookup and an empty name all lead to the untitled
  // text.
  if (!path || !cur_piece_file() || fsp_get_name(path, name, sizeof name) != 0 || !name[0]) {
    char untitled[64] = "";
    if (str_load_resource(untitled, sizeof untitled, kUntitledText, 0) <= 0)
      std::strcpy(untitled, "[Untitled]");
    return put(untitled, buffer, size);
  }
  return put(name, buffer, size);
}

int exfsp_location_text(char* buffer, int size) {
  char folder[FSP_BUFFER] = "";
  if (const FilePath* path = open_current_piece().path) {
    if (fsp_get_folder(path, folder, sizeof folder) != 0) folder[0] = '\0';
  }
  size_t n = std::strlen(folder);
  // Adds the closing backslash only where it is missing and fits with the terminator: "C:\Work"
  // becomes "C:\Work\", "C:\" stays, and an empty folder stays empty.
  if (n && folder[n - 1] != '\\' && n + 1 < sizeof folder) std::strcat(folder, "\\");
  return exfsp_path_text(folder, buffer, size);
}

int exfsp_records_text(char* buffer, int size) {
  char folder[FSP_BUFFER] = "";
  ex_records_folder_text(folder, sizeof folder);
  return exfsp_path_text(folder, buffer, size);
}

int exfsp_start_folder_text(char* buffer, int size) {
  return exfsp_path_text(sysvar_starting_folder(), buffer, size);
}
