// Movie icons holding driver movies.
#include "media/mvicon.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "fileops/cllink.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "media/xmodrv.h"
#include "media/xmoicon.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndlib.h"
#include "store/ndworld.h"

namespace {

constexpr int kMessageSaveFailed = 9;
constexpr int kNotEnoughMemoryText = 4;

uint32_t content_icon(uint32_t icon) {
  const uint32_t library = cl_linked_library_icon(icon);
  return library ? library : icon;
}

// The path relative to the open piece's folder when it lies beneath it
// (letter case aside), else as it is.
std::string relative_to_piece(const char* path) {
  char piece[261] = "";
  if (!fsp_open_piece_text(piece, sizeof piece)) return path;
  const char* slash = std::strrchr(piece, '\\');
  if (!slash) return path;
  const size_t folder = static_cast<size_t>(slash - piece) + 1;  // the backslash included
  if (std::strlen(path) <= folder) return path;
  for (size_t i = 0; i < folder; ++i)
    if (std::tolower(static_cast<unsigned char>(path[i])) !=
        std::tolower(static_cast<unsigned char>(piece[i])))
      return path;
  return path + folder;
}

// The text as the expression language reads it back: in quotes, with its
// quotes and backslashes escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int mv_file_kind(const char* path) {
  return path && xmo_is_driver_movie(path) ? MV_KIND_DRIVER : MV_KIND_NONE;
}

int mv_set_text_property(uint32_t icon, int16_t tag, const char* text) {
  return iprop_set_expression_text(icon, text, tag, 0);
}

int mv_set_number_property(uint32_t icon, int16_t tag, long number) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld", number);
  return mv_set_text_property(icon, tag, text);
}

int mv_store_file_location(uint32_t icon, int16_t tag, const char* path) {
  if (!path || !path[0]) return 1;
  return mv_set_text_property(icon, tag, quoted(relative_to_piece(path)).c_str());
}

int xmo_store_icon_file(uint32_t icon, const char* path) {
  if (!path || !path[0]) return 1;
  const int r = mv_store_file_location(icon, MV_TAG_LOCATION, path);
  if (r != 0) show_message(kMessageSaveFailed, kNotEnoughMemoryText);
  return r;
}

int mv_new_driver_record(uint32_t icon) {
  if (nd_get_len(icon, MV_TAG_DRIVER) == 0) {
    uint8_t record[XMO_RECORD_SIZE] = {};
    record[1] = XMO_DRIVER_FORMAT >> 8;
    if (const int r = nd_put_block(icon, MV_TAG_DRIVER, record, sizeof record)) return r;
  }
  if (nd_get_len(icon, MV_TAG_POSITION) == 0) {
    const NdPoint at{20, 20};
    if (const int r = nd_put_point(icon, MV_TAG_POSITION, &at)) return r;
  }
  if (nd_get_len(icon, MV_TAG_SIZE) == 0) {
    const NdPoint size{0, 0};
    if (const int r = nd_put_point(icon, MV_TAG_SIZE, &size)) return r;
  }
  return 0;
}

int mv_import_file(uint32_t icon, const char* path, int /*discard_old*/, double* tempo,
                   int /*black_transparent*/, int /*full_frames*/, int keep_size) {
  if (!icon || !path) return MV_ERR_OPEN;
  const uint32_t content = content_icon(icon);
  const bool had_movie = mv_movie_format(icon) != 0;
  if (mv_file_kind(path) != MV_KIND_DRIVER) return MV_ERR_NO_IMPORTER;

  uint8_t record[XMO_RECORD_SIZE];
  double driver_tempo = 0;
  if (!xmo_create_movie_record(path, &driver_tempo, record)) return MV_ERR_OPEN;
  nd_delete_block(content, MV_TAG_FRAMES);
  nd_delete_block(content, MV_TAG_ELEMENT);
  if (xmo_store_icon_file(content, path) != 0) return MV_ERR_STORE;
  if (keep_size) {
    uint8_t old[XMO_RECORD_SIZE];
    if (nd_get_block(content, MV_TAG_DRIVER, old, sizeof old) == sizeof old)
      std::memcpy(record + 8, old + 8, 4);
  }
  if (nd_put_block(content, MV_TAG_DRIVER, record, sizeof record) != 0) return MV_ERR_STORE;
  const int kind_bit = xmo_flag_bit2(path);
  if (!had_movie) {
    mv_set_text_property(icon, MV_TAG_PLAY, "1");
    nd_set_attr(icon, MV_ATTR_MODE, 3);
    nd_set_attr(icon, MV_ATTR_FULL_MODE, 1);
    nd_set_attr(icon, MV_ATTR_0640, 0);
    nd_set_attr(icon, MV_ATTR_0102, 1);
    nd_set_attr(icon, MV_ATTR_0001, 1);
    nd_set_attr(icon, MV_ATTR_KIND_BIT, kind_bit);
  }
  const int erase = nd_get_attr(icon, MV_ATTR_ERASE);
  if (kind_bit || erase == 3 || erase == 4) nd_set_attr(icon, MV_ATTR_ERASE, 0);
  nd_set_media_linked(icon, true);
  if (tempo) *tempo = driver_tempo;
  return MV_OK;
}
