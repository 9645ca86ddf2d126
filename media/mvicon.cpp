// Movie icons: driver movies and frame movies imported into them.
#include "media/mvicon.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/fmovie.h"
#include "expr/evliteral.h"
#include "fileops/cllink.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "media/impdll.h"
#include "media/xmodrv.h"
#include "media/xmoicon.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "win/resource.h"

namespace {

// Turns a movie file into the blocks and attributes of a movie icon. mv_import_file loads the
// importers, asks for the file's kind and then either builds stored frames through an importer or
// writes a driver record that leaves the movie in its file. Records, frames and the path go to the
// content icon, which is the library icon of a linked icon, while play settings and the linked
// mark go to the icon itself. Until the icon takes its chunk list, a built movie belongs to its
// MvFrames, and mv_free_frames then deletes the frame records too.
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
  // A path no longer than the folder has no file name left to return.
  if (std::strlen(path) <= folder) return path;
  for (size_t i = 0; i < folder; ++i)
    if (std::tolower(static_cast<unsigned char>(path[i])) !=
        std::tolower(static_cast<unsigned char>(piece[i])))
      return path;
  return path + folder;
}

// The file's name after its folder, cut to `most` characters.
std::string short_name(const char* path, size_t most) {
  const char* slash = std::strrchr(path, '\\');
  std::string name = slash ? slash + 1 : path;
  if (name.size() > most) name.resize(most);
  return name;
}

// The importer's tempo as the record's 16-bit rate, truncated toward zero;
// a tempo that is no number or outside the field keeps the rate of 30.
uint16_t record_rate(double tempo) {
  // The range is tested before the cast because converting a double that does not fit is undefined
  // in C++. 29.97 becomes 29.
  if (!std::isfinite(tempo) || tempo < 0 || tempo >= 65536) return 30;
  return static_cast<uint16_t>(tempo);
}

}  // namespace

bool mv_find_importer(win::HGLOBAL importers, const char* path, ImporterEntry* out) {
  if (!importers || !path || !path[0]) return false;
  FilePath* file = nullptr;
  const bool parsed = fsp_new_from_text(path, &file) == 0;
  const bool found = parsed && imp_find_importer(importers, file, out) != 0;
  // Reached after a failed parse as well, which is why the pointer starts as null.
  fsp_free(file);
  return found;
}

int mv_import_message_word(int code) {
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 5:
      return code;
    case 12:
      return 6;
    case 14:
      return 11;
    default:
      return 0;
  }
}

// Importers are asked before the movie drivers, so an extension that both take counts as the
// importer's. A declared kind of 2 or more gives MV_KIND_FRAMES. Without a list the search finds
// nothing and the driver test alone decides.
int mv_file_kind(win::HGLOBAL importers, const char* path) {
  if (!path) return MV_KIND_NONE;
  ImporterEntry e{};
  if (mv_find_importer(importers, path, &e)) {
    // The kind the library declares in GetInfo's bits 16 to 23.
    const uint32_t kind = imp_info_kind(e.info);
    return kind == 0 ? MV_KIND_OTHER_IMPORTER : kind == 1 ? MV_KIND_PICTURE : MV_KIND_FRAMES;
  }
  return xmo_is_driver_movie(path) ? MV_KIND_DRIVER : MV_KIND_NONE;
}

int mv_file_kind(const char* path) {
  return mv_file_kind(nullptr, path);
}

int mv_importer_usable(win::HGLOBAL importers, const char* path) {
  ImporterEntry e{};
  return mv_find_importer(importers, path, &e) && e.open_movie && e.next_movie_frame && e.close_movie;
}

// Deletes the frame records along with the list. A caller that has handed the chunks to an icon
// must empty the field first, or the icon would lose its frames. The struct is reset at the end,
// so a second call does nothing.
void mv_free_frames(MvFrames* frames) {
  if (!frames) return;
  if (frames->movie) mem_free(frames->movie);
  if (frames->chunks) {
    // Records written for frames that no icon keeps.
    chunk_list_delete_records(frames->chunks);
    // The list goes after the records, since it is what names them.
    chunk_list_free(frames->chunks);
  }
  *frames = MvFrames{};
}

int mv_import_frames(win::HGLOBAL importers, const char* path, int file, MvFrames* out, int full_frames,
                     int black_transparent) {
  if (!out) return 0;
  *out = MvFrames{};
  if (!path) return 0;
  ImporterEntry e{};
  // A file without a usable importer goes through the same message lookup as one that could not be
  // opened.
  int code = MIR_ERR_OPEN;
  if (mv_find_importer(importers, path, &e) && e.open_movie && e.next_movie_frame && e.close_movie) {
    const MovieImporter importer{e.open_movie, e.next_movie_frame, e.close_movie};
    char format[64] = "";
    if (win::LoadStringA(win::HINSTANCE{}, MV_STRING_IMPORTING, format, sizeof format) <= 0)
      std::strcpy(format, "Importing File: %s");
    char title[128];
    std::snprintf(title, sizeof title, format, short_name(path, 40).c_str());
    FmImportResult result{};
    code = fm_import(&importer, path, 0, file, black_transparent, full_frames, title, &result);
    if (code == 0) {
      // The movie's memory and its chunk list now belong to the caller, who must free them or pass
      // them on.
      out->movie = result.movie;
      out->chunks = result.chunks;
      out->tempo = result.frame_rate;
      out->mode = FM_MODE_OPAQUE;
      out->transparent = black_transparent ? 1 : result.close_mark;
      return 1;
    }
  }
  // Codes without a text fail silently, and the answer 0 is then the caller's sole sign.
  if (const int word = mv_import_message_word(code))
    show_message(MV_MESSAGE_IMPORT, word, short_name(path, FSP_BUFFER).c_str());
  return 0;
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
  // No path counts as success and leaves a location stored earlier as it is.
  if (!path || !path[0]) return 1;
  // The property is compiled as an expression, so the path must be quoted as a text literal; bare,
  // it would be parsed as code.
  return mv_set_text_property(icon, tag, ev_string_literal(relative_to_piece(path)).c_str());
}

int xmo_store_icon_file(uint32_t icon, const char* path) {
  if (!path || !path[0]) return 1;
  const int r = mv_store_file_location(icon, MV_TAG_LOCATION, path);
  if (r != 0) show_message(kMessageSaveFailed, kNotEnoughMemoryText);
  return r;
}

// Each block is tested by its own length, so a call that stopped at an error can be repeated and
// fills in what is still absent without touching the rest.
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

namespace {

int import_frames(uint32_t icon, uint32_t content, win::HGLOBAL importers, const char* path, int discard_old,
                  double* tempo, int black_transparent, int full_frames) {
  MvFrames frames;
  // The frames' records go into the file of the icon that keeps them.
  if (!mv_import_frames(importers, path, nd_id_file(content), &frames, full_frames, black_transparent))
    return MV_ERR_OPEN;
  // Copied out now, because mv_free_frames resets the struct before these values are used.
  const int mode = frames.mode, transparent = frames.transparent;
  const double frame_tempo = frames.tempo;
  // The frames and their record go to the icon whose movie the engine
  // plays: the library icon of a linked icon, like a driver movie's record.
  nd_delete_block(content, MV_TAG_DRIVER);
  nd_delete_block(content, MV_TAG_ELEMENT);
  // The icon takes the list whether or not its block could be written.
  const int replaced = nd_chunks_replace(content, frames.chunks, discard_old);
  // Emptied before either call of mv_free_frames below, which would otherwise delete the records
  // just handed over.
  frames.chunks = ChunkList{};
  if (replaced != 0) {
    // The old frames stay when the new ones cannot be stored, and so does
    // their record.
    mv_free_frames(&frames);
    return MV_ERR_STORE;
  }
  auto* record = static_cast<uint8_t*>(mem_lock(frames.movie));
  const uint16_t rate = record_rate(frame_tempo);
  // The rate goes into bytes 34 and 35, low byte first: 300 is 0x012C and is stored as 2C 01.
  record[34] = static_cast<uint8_t>(rate);
  record[35] = static_cast<uint8_t>(rate >> 8);
  const int put = nd_put_block(content, MV_TAG_FRAMES, record, FM_MOVIE_RECORD_SIZE);
  mem_unlock(frames.movie);
  mv_free_frames(&frames);
  if (put != 0) {
    // An older record would describe frames that are no longer there.
    nd_delete_block(content, MV_TAG_FRAMES);
    return MV_ERR_STORE;
  }
  // The frames now lie in the store, so the icon no longer counts as linked to an outside file.
  // The settings that follow are written on each frame import, replacing earlier ones.
  nd_set_media_linked(icon, false);
  mv_set_text_property(icon, MV_TAG_PLAY, "1");
  nd_set_attr(icon, MV_ATTR_MODE, mode);
  nd_set_attr(icon, MV_ATTR_TRANSPARENT, transparent);
  nd_set_attr(icon, MV_ATTR_FULL_MODE, mode == FM_MODE_OPAQUE ? 1 : 0);
  nd_set_attr(icon, MV_ATTR_0640, 0);
  nd_set_attr(icon, MV_ATTR_0102, 0);
  nd_set_attr(icon, MV_ATTR_0001, 0);
  nd_set_attr(icon, MV_ATTR_KIND_BIT, 0);
  if (mv_store_file_location(content, MV_TAG_LOCATION, path) != 0) return MV_ERR_STORE;
  if (tempo) *tempo = frame_tempo;
  return MV_OK;
}

}  // namespace

int mv_import_file(uint32_t icon, const char* path, int discard_old, double* tempo, int black_transparent,
                   int full_frames, int keep_size) {
  if (!icon || !path) return MV_ERR_OPEN;
  const uint32_t content = content_icon(icon);
  // Asked before the blocks below are deleted or replaced, as it decides whether the icon gets a
  // new movie's settings.
  const bool had_movie = mv_movie_format(icon) != 0;
  win::HGLOBAL importers = imp_load_importers("*.imm", MIR_INTERFACE_VERSION);
  const int kind = mv_file_kind(importers, path);
  if (kind == MV_KIND_FRAMES) {
    const int r =
        import_frames(icon, content, importers, path, discard_old, tempo, black_transparent, full_frames);
    // The importers are released after the import, which calls their entries.
    imp_free_importers(importers);
    return r;
  }
  if (importers) imp_free_importers(importers);
  // A driver movie plays without the importers: only files that need one
  // are refused for their absence.
  if (kind != MV_KIND_DRIVER) return importers ? MV_ERR_NO_IMPORTER : MV_ERR_NO_IMPORTERS;

  uint8_t record[XMO_RECORD_SIZE];
  double driver_tempo = 0;
  // The record is made before a block is deleted, so a file the driver cannot read leaves the icon
  // as it was.
  if (!xmo_create_movie_record(path, &driver_tempo, record)) return MV_ERR_OPEN;
  nd_delete_block(content, MV_TAG_FRAMES);
  nd_delete_block(content, MV_TAG_ELEMENT);
  if (xmo_store_icon_file(content, path) != 0) return MV_ERR_STORE;
  if (keep_size) {
    uint8_t old[XMO_RECORD_SIZE];
    // Bytes 8 to 11 hold the width and height. They are taken from the old record before it is
    // overwritten, and only if it has the full length; otherwise the new file's size stands.
    if (nd_get_block(content, MV_TAG_DRIVER, old, sizeof old) == sizeof old)
      std::memcpy(record + 8, old + 8, 4);
  }
  if (nd_put_block(content, MV_TAG_DRIVER, record, sizeof record) != 0) return MV_ERR_STORE;
  const int kind_bit = xmo_flag_bit2(path);
  // An icon that already had a movie keeps its settings when a driver movie replaces it.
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
  // This applies to replaced movies too: with the kind bit set, or with an erase value of 3 or 4,
  // the value goes to 0, and others stay.
  if (kind_bit || erase == 3 || erase == 4) nd_set_attr(icon, MV_ATTR_ERASE, 0);
  // The movie stays in its file; the icon holds just the record and the path.
  nd_set_media_linked(icon, true);
  if (tempo) *tempo = driver_tempo;
  return MV_OK;
}
