// Sound chunks of earlier versions cut again into chunks of 4096 bytes.
#include "fileops/q4sound.h"

#include <cstdint>
#include <cstring>

#include "fileops/convert.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "store/ndchunk.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/record.h"

namespace {

constexpr uint32_t kChunk = CHUNK_MAX_SIZE;
constexpr uint32_t kHeaderSizeField = 2;
constexpr uint32_t kHeaderSize = 50;  // the fixed part other code reads into
constexpr uint32_t kMaxRecords = 65535;
constexpr uint32_t kRecordMargin = 10;

int16_t first_chunk_type(ChunkList list) {
  RecordInfo info{};
  if (chunk_list_count(list) < 1 || !rm_record_info(chunk_record_id(list, 1), &info)) return 0;
  return info.type;
}

bool own_sound(IconId icon) {
  return nd_icon_type(icon) == ND_SOUND && !nd_library_link(icon);
}

struct SizeWalk {
  uint32_t current = 0;
  uint32_t wanted = 0;
};
int count_icon(IconId icon, void* user) {
  if (!own_sound(icon)) return 1;
  if (ChunkList list = nd_chunks_get(icon)) {
    auto* w = static_cast<SizeWalk*>(user);
    w->current += static_cast<uint32_t>(chunk_list_count(list));
    w->wanted += static_cast<uint32_t>(q4_sound_chunk_count(list));
    chunk_list_free(list);
  }
  return 1;
}

constexpr int kIconsBetweenCheckpoints = 1000;

struct ResizeWalk {
  ConvertStep* step;
  int error;
  int since_checkpoint;
};
int resize_icon(IconId icon, void* user) {
  auto* w = static_cast<ResizeWalk*>(user);
  w->error = q4_resize_sound_chunks(icon);
  if (!w->error && ++w->since_checkpoint >= kIconsBetweenCheckpoints) {
    w->since_checkpoint = 0;
    w->error = conv_checkpoint(w->step->file);
  }
  if (!w->error) w->error = conv_progress_step(w->step);
  return w->error ? 0 : 1;
}

}  // namespace

int q4_sound_chunk_count(ChunkList list) {
  if (!list || chunk_list_count(list) < 1) return 0;
  uint32_t data = chunk_list_total_size(list, 0);
  const bool header = first_chunk_type(list) == Q4_SOUND_HEADER;
  if (header) data -= chunk_record_size(list, 1);
  return static_cast<int>(data / kChunk + (data % kChunk ? 1 : 0) + (header ? 1 : 0));
}

int q4_resize_sound_chunks(IconId icon) {
  if (!own_sound(icon)) return 0;
  ChunkList list = nd_chunks_get(icon);
  if (!list) return 0;
  const int file = nd_id_file(icon);
  const bool header = first_chunk_type(list) == Q4_SOUND_HEADER;
  uint32_t total = 0;
  win::HGLOBAL all = chunk_list_read_all(list, 1, &total);
  if (!all) {
    chunk_list_free(list);
    return rm_last_error() ? rm_last_error() : 8006;
  }
  const uint32_t head = header ? chunk_record_size(list, 1) : 0;
  chunk_list_free(list);
  // A header shorter than its fixed part, or longer than the sound, is
  // damaged: the conversion stops there and names the icon.
  if (header && (head < kHeaderSize || head > total)) {
    mem_free(all);
    conv_tell_failed_icon(icon);
    return 5000;
  }
  if (total == head) {
    mem_free(all);  // no data to cut again
    return 0;
  }
  ChunkList fresh = chunk_list_from_data(file, header ? Q4_SOUND_AFTER_HEADER : Q4_SOUND_DATA, all, head,
                                         total, kChunk, header ? 2 : 1);
  int r = fresh ? 0 : (rm_last_error() ? rm_last_error() : 8006);
  if (!r && header) {
    win::HGLOBAL h = mem_alloc(head, MEM_MOVABLE);
    if (!h) {
      r = 8;
    } else {
      auto* p = static_cast<uint8_t*>(mem_lock(h));
      std::memcpy(p, static_cast<const uint8_t*>(mem_lock(all)), head);
      mem_unlock(all);
      le_put32(p + kHeaderSizeField, kChunk);
      mem_unlock(h);
      r = chunk_put(fresh, 1, Q4_SOUND_HEADER, h, head);
      if (r) mem_free(h);
    }
  }
  mem_free(all);
  if (r) {
    if (fresh) {
      chunk_list_delete_records(fresh);
      chunk_list_free(fresh);
    }
    return r;
  }
  chunk_list_set_owner(fresh, icon);
  return nd_chunks_replace(icon, fresh, 1);
}

int q4_check_size(int file) {
  SizeWalk w;
  nd_walk(nd_make_id(file, 1), 1, count_icon, &w);
  if (int64_t{rm_record_count(file)} + w.wanted - w.current + kRecordMargin > kMaxRecords) {
    show_message(Q4_MSG_TOO_LARGE);
    return 1223;
  }
  return 0;
}

int q4_resize_step(ConvertStep* step) {
  if (int e = q4_check_size(step->file)) return e;
  ResizeWalk w{step, 0, 0};
  nd_walk(nd_make_id(step->file, 1), 1, resize_icon, &w);
  return w.error;
}
