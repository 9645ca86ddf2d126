// Files of earlier versions from arbitrary bytes, the first byte picking
// what is fuzzed: the user-function records (the next byte picks the
// record's kind, the rest is the record), or the records of a piece in
// memory that the version steps read: a display icon's picture, a sound's
// header and data chunks, a button's state sound header and data, the
// variables' initial values, a frame movie record, a model's clipboard
// record and a driver movie's old path block. The button header upgrade,
// the record walk with its rewriting, the resizing of every sound, the
// variables' step, the movie rates, the model's description block and the
// reading of the old paths then run over them: each either fails or
// finishes, none reads past the bytes there, and no list value is left.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/btnclp.h"
#include "display/button.h"
#include "expr/list.h"
#include "fileops/convert.h"
#include "fileops/cvmedia.h"
#include "fileops/cvwalk.h"
#include "fileops/q4conv.h"
#include "fileops/q4sound.h"
#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "shell/clip.h"
#include "store/chunk.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/utils.h"

namespace {

struct Piece {
  MemoryFile* file = nullptr;
  RmFileHandle handle{};
  bool open = false;
  bool make(int slot) {
    file = MemoryFile::Create();
    if (!file) return false;
    RecordFileOpen request{
        file, static_cast<int16_t>(slot), RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    if (rm_open_file(&request) != 0) return false;
    handle = rm_file_handle(slot);
    open = nd_file_new(slot, false) == 0;
    return open;
  }
  void close(int slot) {
    if (open) nd_file_release(slot);
    if (file) {
      rm_close_file(slot);
      fs_take_memory_data(handle, nullptr, nullptr);
      file->Destroy(1);
    }
  }
};

// The next part of the input, led by a 16-bit length.
struct Parts {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  std::vector<uint8_t> next() {
    if (at + 2 > size) return {};
    size_t n = static_cast<size_t>(data[at] | data[at + 1] << 8);
    at += 2;
    if (n > size - at) n = size - at;
    std::vector<uint8_t> out(data + at, data + at + n);
    at += n;
    return out;
  }
};

win::HGLOBAL block_of(const std::vector<uint8_t>& b) {
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(b.empty() ? 1 : b.size()), MEM_MOVABLE_ZERO);
  if (h && !b.empty()) std::memcpy(mem_deref(h), b.data(), b.size());
  return h;
}

uint16_t put_record(int16_t type, const std::vector<uint8_t>& b) {
  const uint16_t number = rm_new_record(rm_make_id(1, 2), type);
  if (!number) return 0;
  win::HGLOBAL h = block_of(b);
  if (!h || rm_put_record(rm_make_id(1, number), type, h, static_cast<uint32_t>(b.size())) != 0) {
    mem_free(h);
    return 0;
  }
  rm_release_record(rm_make_id(1, number), 0);
  return number;
}

// A sound list: the header chunk, then the data cut at 1000 bytes.
ChunkList sound_list(const std::vector<uint8_t>& header, const std::vector<uint8_t>& data) {
  ChunkList list = chunk_list_new(1);
  if (!list) return nullptr;
  win::HGLOBAL h = block_of(header);
  if (!h || chunk_put(list, 1, Q4_SOUND_HEADER, h, static_cast<uint32_t>(header.size())) != 0) {
    mem_free(h);
    return list;
  }
  chunk_release(list, 1);
  for (size_t at = 0, k = 2; at < data.size(); at += 1000, ++k) {
    const size_t n = data.size() - at < 1000 ? data.size() - at : 1000;
    win::HGLOBAL c = block_of(std::vector<uint8_t>(data.begin() + at, data.begin() + at + n));
    if (!c || chunk_put(list, static_cast<int>(k), Q4_SOUND_AFTER_HEADER, c, static_cast<uint32_t>(n)) != 0) {
      mem_free(c);
      break;
    }
    chunk_release(list, static_cast<int>(k));
  }
  return list;
}

int accept_all(const CvRequest* request, CvWalk* walk) {
  return cv_convert_record(request, walk);
}

void run_steps(const uint8_t* data, size_t size) {
  Piece piece;
  if (piece.make(1)) {
    Parts parts{data, size};
    const IconId root = nd_make_id(1, 1);
    auto add = [&](int16_t type) {
      const IconId icon = nd_create_icon(1, type, "i", 0);
      if (icon) nd_link_at(icon, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
      return icon;
    };
    const IconId display = add(ND_DISPLAY);
    if (const uint16_t n = put_record(52, parts.next())) nd_set_attr(display, ND_ATTR_GRAPHICS_RECORD, n);
    const IconId sound = add(ND_SOUND);
    std::vector<uint8_t> header = parts.next(), samples = parts.next();
    if (ChunkList list = sound_list(header, samples)) {
      chunk_list_set_owner(list, sound);
      if (chunk_list_count(list) == 0 || nd_chunks_put(list, 1) != 0) chunk_list_free(list);
    }
    header = parts.next();
    samples = parts.next();
    if (ChunkList list = sound_list(header, samples)) {
      ButtonRecord r{};
      r.flags = BTN_CUSTOM;
      btn_reset_states(&r, 1);
      ButtonInfo info{};
      if (chunk_list_count(list) > 0) {
        btn_set_state_sound(&r, &info, 1, 0, list, nullptr, 0);
        btn_add_to_file(1, &r, &info);
      }
      chunk_list_free(list);
    }
    ut_create_variable(nd_make_id(1, 0), "v", nullptr, nullptr);
    if (const uint16_t n = put_record(UT_TYPE_VALUES, parts.next())) nd_set_index_slot(1, UT_IX_VALUES, n);
    const IconId movie = add(ND_MOVIE);
    const std::vector<uint8_t> frames = parts.next();
    if (!frames.empty()) nd_put_block(movie, 28, frames.data(), static_cast<uint16_t>(frames.size()));
    if (const uint16_t n = put_record(CB_RECORD_TYPE, parts.next())) nd_set_index_slot(1, CB_IX_RECORD, n);
    const IconId driver = add(ND_MOVIE);
    const std::vector<uint8_t> old_paths = parts.next();
    if (!old_paths.empty() && old_paths.size() <= 0xFFFF) {
      nd_put_block(driver, 33, "d", 1);
      nd_put_block(driver, 54, old_paths.data(), static_cast<uint16_t>(old_paths.size()));
    }

    ConvProgress progress;
    ConvertStep step{};
    step.file = 1;
    step.progress = &progress;
    // In the order of the version steps.
    q4_upgrade_button_headers(&step);
    cv_walk_records(1, accept_all, nullptr);
    q4_resize_step(&step);
    q4_convert_variables(1);
    cv_movie_rates(&step);
    q4_convert_model(1);
    const int32_t live = list_live_count();
    std::string first, second, third;
    cv_read_old_paths(driver, &first, &second, &third);
    if (list_live_count() != live) __builtin_trap();
    conv_take_failure_told();
  }
  piece.close(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 70000) return 0;
  static bool started = false;
  if (!started) {
    mem_set_budget();
    rm_startup();
    nd_files_init();
    str_init_text("E");
    sd_init();
    list_tables_init();
    started = true;
  }
  if (data[0] & 1) {
    if (size > (1u << 15)) return 0;
    run_steps(data + 1, size - 1);
    return 0;
  }
  const int type = conv_function_record_type(data[1] % CONV_FUNCTION_RECORDS);
  std::vector<uint8_t> bytes(data + 2, data + size);  // exact size, so over-reads show
  conv_check_function_record(type, bytes.data(), static_cast<uint32_t>(bytes.size()));
  return 0;
}
