// A movie icon's movie record and external file.
#include "media/xmoicon.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine/exeval.h"
#include "fileops/cllink.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "host/xfsp.h"
#include "store/ndworld.h"
#include "store/tag.h"
#include "win/kernel.h"

namespace {
constexpr int16_t kTagFrames = 28;
constexpr int16_t kTagDriver = 33;
constexpr int16_t kTagLocation = 1700;

// A text that starts with a scheme of two or more characters ("http:",
// "file:"): a drive letter is one.
bool has_scheme(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.'))
    ++i;
  return i >= 2 && i < text.size() && text[i] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}
}  // namespace

uint16_t mv_movie_format(uint32_t icon) {
  // A linked icon's movie is its library icon's.
  if (const uint32_t library = cl_linked_library_icon(icon)) icon = library;
  uint32_t avail = 0;
  const uint8_t* list = nd_data_ptr(icon, &avail);
  if (!list) return 0;
  for (int16_t tag : {kTagFrames, kTagDriver}) {
    uint16_t length = 0;
    const uint8_t* record = tag_locate(list, avail, tag, &length);
    if (record && length >= 2) return static_cast<uint16_t>(record[0] | record[1] << 8);
  }
  return 0;
}

int med_location_path(uint32_t icon, int16_t tag, char* path, int size) {
  if (!path || size < 1) return 0;
  path[0] = 0;
  ExprValue v;
  ev_init_value(&v);
  if (ex_eval_icon_expr(icon, tag, &v) == EX_NO_EXPRESSION) {
    ev_free_value(&v);
    return 0;
  }
  // Locations stored on the other platform (":media:clip") open here too.
  std::string text = xfsp_normalise(ev_value_as_text(&v).c_str());
  ev_free_value(&v);
  if (text.empty()) return 0;
  // A relative location names a file from the piece's folder, whatever
  // folder happens to be current.
  if (!has_scheme(text)) {
    char full[FSP_BUFFER];
    if (fsp_full_text_of(text.c_str(), full, sizeof full) == 0) text = full;
  }
  if (static_cast<int>(text.size()) >= size) return 0;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return 1;
}

int xmo_icon_file_path(uint32_t icon, char* path, int size) {
  return med_location_path(icon, kTagLocation, path, size);
}

int xmo_icon_file_found(uint32_t icon, char* found_path, int size) {
  char path[win::MAX_PATH];
  if (!xmo_icon_file_path(icon, path, sizeof path)) return 0;
  // At the stored path, along the search path or beside the piece. The
  // caller opens the path found: a stored relative path would otherwise be
  // taken from whatever the current folder happens to be.
  FilePath* found = nullptr;
  int r = open_locate_file(path, &found) == 1 && found ? 1 : 0;
  if (r && found_path) {
    char text[FSP_BUFFER];
    r = fsp_get_full_text(found, text, sizeof text) == 0 && static_cast<int>(std::strlen(text)) < size ? 1
                                                                                                       : 0;
    if (r) std::memcpy(found_path, text, std::strlen(text) + 1);
  }
  fsp_free(found);
  return r;
}
