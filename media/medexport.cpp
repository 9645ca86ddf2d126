// Export of media data to files (see medexport.h).
#include "media/medexport.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "engine/export.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "media/medwave.h"

namespace {

// Upper bound for one read, so a stream of 600000 bytes goes through as 262144, 262144 and 75712,
// with a cancel check before each block.
constexpr uint32_t kBuffer = 262144;

// The cast is unchecked: `s` must be a byte stream, such as med_data_open_stream hands out.
const VokByteStreamOps& sops(VokInterface* s) {
  return *reinterpret_cast<const VokByteStreamOps*>(s->ops);
}

// The file layer's error of the last call; 5015 when it reports none.
int file_error() {
  // Call this straight after the failing call, since a later system call may overwrite the
  // thread's last error.
  const int e = int(win::GetLastError());
  return e ? e : 5015;
}

// A path object that frees itself.
struct Path {
  // Owned here; a copied Path would free the same pointer twice, so pass `p` on and not the
  // struct.
  FilePath* p = nullptr;
  explicit Path(const std::string& text) { fsp_new_from_text(text.c_str(), &p); }
  ~Path() { fsp_free(p); }
};

// Writes `prefix` and then the stream's bytes (behind a copy of the
// target's bytes when appending) into a temporary file in the target's
// folder, and renames it over the target once all is flushed.
int write_via_temporary(MediaData* m, const char* path, int append, const std::vector<uint8_t>& prefix,
                        VokInterface* s) {
  uint32_t total = 0;
  VokResult opened = sops(s).open(s, 0, 1);
  // A stream that was already open is used as it is; `opened` is kept so that only an open made
  // here is closed again.
  if (opened != VOK_OK && opened != VOK_S_ALREADY) return vok_error_code(opened);
  VokResult vr = sops(s).get_end(s, &total);
  const std::string temp = std::string(path) + ".q5tmp";
  Path target(path), scratch(temp);
  int r = vr == VOK_OK ? 0 : vok_error_code(vr);
  if (r == 0 && (!target.p || !scratch.p)) r = 8;
  // Appending to a target that does not exist falls through to creating an empty file, like a
  // plain export.
  if (r == 0 && append && fs_file_exists(target.p)) {
    r = fs_copy_named_file(target.p, scratch.p, nullptr);
  } else if (r == 0) {
    r = fs_create_file(scratch.p);
  }
  FsFile f{};
  if (r == 0) {
    f = fs_open_file(scratch.p, FS_MODE_WRITE);
    if (!f.handle && !f.tag) r = file_error();
  }
  // Every write goes to the end of the file, which puts the prefix behind any copied bytes and the
  // stream's blocks behind the prefix.
  if (r == 0 && !prefix.empty() &&
      fs_write_file(f, prefix.data(), uint32_t(prefix.size()), FS_FROM_END, 0) != int32_t(prefix.size()))
    r = file_error();
  // At least one byte, so the buffer is never empty; with a total of 0 the loop, and its division
  // by `total`, is not reached.
  std::vector<uint8_t> buffer(std::min<uint32_t>(std::max<uint32_t>(total, 1), kBuffer));
  uint32_t written = 0;
  while (r == 0 && written < total) {
    if (ex_media_export_cancelled()) {
      r = 8015;
      break;
    }
    const uint32_t want = std::min<uint32_t>(total - written, uint32_t(buffer.size()));
    uint32_t done = 0;
    vr = sops(s).read(s, buffer.data(), want, &done);
    // The count decides, not the status: a full block passes even with VOK_S_END, while a short
    // one without an error of its own becomes 5006.
    if (done != want) {
      r = vr != VOK_OK && vr != VOK_S_END ? vok_error_code(vr) : 5006;
      break;
    }
    if (fs_write_file(f, buffer.data(), want, FS_FROM_END, 0) != int32_t(want)) {
      r = file_error();
      break;
    }
    written += want;
    // Widened to 64 bits because `written * 100` would overflow 32 bits above 42949672 bytes.
    ex_media_export_progress(m->icon, int(uint64_t(written) * 100 / total));
  }
  if (r == 0 && fs_flush_file(f) != 0) r = file_error();
  // Closed on failure too, and before the rename or delete below, which an open handle can block.
  if (f.handle || f.tag) fs_close_file(f);
  if (opened == VOK_OK) sops(s).close(s);
  if (r == 0) r = fs_replace_file(scratch.p, target.p);
  // Also reached when the rename itself fails or the export was cancelled (8015), so no temporary
  // file is left on purpose.
  if (r != 0 && scratch.p) fs_delete_file(scratch.p);
  return r;
}

// Reads the whole stream behind `prefix` into `out`.
int read_all(VokInterface* s, const std::vector<uint8_t>& prefix, std::vector<uint8_t>* out) {
  uint32_t total = 0;
  VokResult opened = sops(s).open(s, 0, 1);
  if (opened != VOK_OK && opened != VOK_S_ALREADY) return vok_error_code(opened);
  VokResult vr = sops(s).get_end(s, &total);
  int r = vr == VOK_OK ? 0 : vok_error_code(vr);
  if (r == 0) {
    // The whole size is reserved up front, and running out of memory becomes answer 8 instead of
    // an exception.
    try {
      out->assign(prefix.begin(), prefix.end());
      out->resize(prefix.size() + total);
    } catch (const std::bad_alloc&) {
      r = 8;
    }
  }
  uint32_t done_all = 0;
  while (r == 0 && done_all < total) {
    if (ex_media_export_cancelled()) {
      r = 8015;
      break;
    }
    const uint32_t want = std::min<uint32_t>(total - done_all, kBuffer);
    uint32_t done = 0;
    // Reads land directly in `out`: behind a 46-byte prefix, the second block starts at 46 +
    // 262144 = 262190.
    vr = sops(s).read(s, out->data() + prefix.size() + done_all, want, &done);
    if (done != want) {
      r = vr != VOK_OK && vr != VOK_S_END ? vok_error_code(vr) : 5006;
      break;
    }
    done_all += want;
  }
  if (opened == VOK_OK) sops(s).close(s);
  // A partial result is never handed out, but a failed open returns earlier and leaves `out` as it
  // was.
  if (r != 0) out->clear();
  return r;
}

}  // namespace

int med_data_export_bytes(MediaData* m, std::vector<uint8_t>* out) {
  if (!out) return 8004;
  if (m->kind == MED_LINKED || m->kind == MED_TEMPORARY) return 5015;
  VokInterface* s = nullptr;
  if (const int e = med_data_open_stream(m, &s)) return e;
  const int r = read_all(s, {}, out);
  vok_unk_release(s);
  return r;
}

namespace {

// The WAVE header a stored sound is written behind, from its sound header;
// only a chunked sound has one to give.
int wave_prefix(const MediaData* m, const uint8_t* header, uint32_t length, std::vector<uint8_t>* wave) {
  if (m->kind != MED_CHUNKED) return 8006;
  // Room for the largest header accepted here, 302 bytes; `n` then trims it to the length really
  // built.
  wave->assign(46 + 256, 0);
  uint32_t n = 0;
  if (const int e = med_wave_header(header, length, wave->data(), uint32_t(wave->size()), &n)) return e;
  wave->resize(n);
  return 0;
}

}  // namespace

int med_data_export_sound_bytes(MediaData* m, const uint8_t* header, uint32_t length,
                                std::vector<uint8_t>* out) {
  if (!out) return 8004;
  std::vector<uint8_t> wave;
  // Built before the stream is opened, so a refused kind or header returns with nothing to
  // release.
  if (const int e = wave_prefix(m, header, length, &wave)) return e;
  VokInterface* s = nullptr;
  if (const int e = med_data_open_stream(m, &s)) return e;
  const int r = read_all(s, wave, out);
  vok_unk_release(s);
  return r;
}

int med_data_export_to_file(MediaData* m, const char* path, int append) {
  if (!path) return 8004;
  if (m->kind == MED_LINKED || m->kind == MED_TEMPORARY) return 5015;
  VokInterface* s = nullptr;
  if (const int e = med_data_open_stream(m, &s)) return e;
  const int r = write_via_temporary(m, path, append, {}, s);
  vok_unk_release(s);
  return r;
}

int med_data_export_sound(MediaData* m, const char* path, const uint8_t* header, uint32_t length) {
  if (!path) return 8004;
  std::vector<uint8_t> wave;
  if (const int e = wave_prefix(m, header, length, &wave)) return e;
  VokInterface* s = nullptr;
  if (const int e = med_data_open_stream(m, &s)) return e;
  // Never appends, because the wave header has to stand at the start of the file.
  const int r = write_via_temporary(m, path, 0, wave, s);
  vok_unk_release(s);
  return r;
}
