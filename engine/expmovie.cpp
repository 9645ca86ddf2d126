// The media export's movies (see export.h): every frame of a movie whose
// frames are kept in the piece, brought up to date through the frame
// movie's own reader (run-length frames decoded, changes applied in
// order) and written as an uncompressed bitmap file, numbered, in a
// folder of its own named from the icon's title.
#include <cstring>
#include <new>
#include <string>

#include "display/fmovie.h"
#include "display/fmplay.h"
#include "engine/export.h"
#include "frame/mem32_w.h"
#include "media/xmoicon.h"

namespace {

constexpr char kBitmapFormat[] = "kVokCfFormat_BMP";

// The frame reader, closed whatever way the caller leaves.
struct Reader {
  FmPlay play;
  bool open = false;
  ~Reader() {
    if (open) fm_print_close(&play);
  }
};

}  // namespace

int ex_export_frames(ExportJob* job, IconId icon, FmPlay* play) {
  if (play->frame_count <= 0) return EXP_ERR_PLACE;
  char extension[32] = {};
  if (const int e = ex_format_extension(kBitmapFormat, extension, sizeof extension)) return e;
  int32_t counter = 1;
  for (int32_t f = 0; f < play->frame_count; ++f) {
    if (job->words[EXP_W_CANCEL]) return EXP_ERR_CANCELLED;
    play->current = f;
    win::HGLOBAL frame{};
    if (!fm_print_frame(play, win::HDC{}, nullptr, &frame) || !frame) return EXP_ERR_PLACE;
    auto* p = static_cast<uint8_t*>(mem_lock(frame));
    const uint32_t size = mem_get_size(frame);
    int r = p ? 0 : EXP_ERR_MEMORY;
    std::string bytes;
    if (r == 0) {
      // Uncompressed, the image size the frame buffer's.
      DibHeader h;
      std::memcpy(&h, p, sizeof h);
      const uint32_t table = dib_color_table_size(&h);
      h.compression = DIB_RGB;
      h.image_size = size > 40 + table ? size - 40 - table : 0;
      std::memcpy(p, &h, sizeof h);
      r = ex_bmp_file_bytes(p, size, &bytes);
      mem_unlock(frame);
    }
    mem_free(frame);
    std::string written;
    if (r == 0) {
      ExportNaming n;
      n.folder = job->folder;
      n.icon = icon;
      n.extension = extension;
      n.numbered = 1;
      n.counter = &counter;
      r = ex_place_file(job, n, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &written);
    }
    if (r != 0) return r;
    ex_export_progress(job, icon, f + 1, -1);
  }
  return 0;
}

int ex_export_movie(ExportJob* job, IconId icon, int32_t* count) {
  if (mv_movie_format(icon) != FM_FORMAT) return 0;
  auto* reader = new (std::nothrow) Reader;
  if (!reader) return EXP_ERR_MEMORY;
  reader->open = fm_print_open(&reader->play, icon) != 0;
  // Not one whose frames lie in the piece: nothing to count or write.
  if (!reader->open) {
    delete reader;
    return 0;
  }
  int r = 0;
  if (count) {
    *count = reader->play.frame_count;
  } else {
    r = ex_export_name_prefix(job, icon);
    if (r == 0 && reader->play.frame_count > 1) r = ex_export_frames(job, icon, &reader->play);
    ex_export_restore_folder(job);
  }
  delete reader;
  return r;
}
