// Sound chunks of earlier versions cut again into chunks of 4096 bytes.
#include "fileops/q4sound.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "display/button.h"
#include "fileops/convert.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "store/fgroup.h"
#include "store/ndchunk.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/record.h"
#include "store/tag.h"

namespace {

constexpr uint32_t kChunk = CHUNK_MAX_SIZE;
constexpr uint32_t kHeaderSizeField = 2;
constexpr uint32_t kHeaderSize = 50;  // the fixed part other code reads into
constexpr uint32_t kStateHeaderSize = 48;
constexpr uint32_t kMaxRecords = 65535;
constexpr uint32_t kRecordMargin = 10;
constexpr int kTextButtonSounds = 7743;
// The older sound header: 50 bytes, its sample rate at 28 a 10-byte
// extended-precision number (sign and exponent in its last two bytes).
constexpr uint32_t kOldHeaderSize = 50;
constexpr uint32_t kRateOffset = 28;

double extended_to_double(const uint8_t* x) {
  uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = mantissa << 8 | x[i];
  const uint16_t head = le_get16(x + 8);
  const bool negative = head & 0x8000;
  const int exponent = head & 0x7FFF;
  double v = 0;
  if (exponent == 0x7FFF) {
    v = mantissa << 1 ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
  } else if (mantissa) {
    v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  }
  return negative ? -v : v;
}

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

namespace {

// The list's sound cut again into chunks of 4096 bytes in a new list of the
// file (null when there is nothing to cut again); the old list is left as
// it is. 0, 5000 for a header shorter than `header_min` or longer than the
// sound, or the record manager's error.
int resize_list(ChunkList list, int file, uint32_t header_min, ChunkList* out) {
  *out = nullptr;
  const bool header = first_chunk_type(list) == Q4_SOUND_HEADER;
  uint32_t total = 0;
  win::HGLOBAL all = chunk_list_read_all(list, 1, &total);
  if (!all) return rm_last_error() ? rm_last_error() : 8006;
  const uint32_t head = header ? chunk_record_size(list, 1) : 0;
  if (header && (head < header_min || head > total)) {
    mem_free(all);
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
  *out = fresh;
  return 0;
}

// A button state's sound list as stored under its tag of the state data.
ChunkList state_list(int file, RecordId data, int s, int16_t* tag) {
  *tag = btn_sound_list_tag(data, s);
  win::HGLOBAL stored = fg_get_hand_g(data, *tag);
  if (!stored) return nullptr;
  int error = 0;
  ChunkList list = chunk_list_from_stored(static_cast<const uint8_t*>(mem_deref(stored)),
                                          mem_get_size(stored), static_cast<uint32_t>(file) << 16, &error);
  mem_free(stored);
  return list;
}

// Every state sound of the file's buttons: the visitor gets the button's
// number, its record, the state, its list and tag; it answers 0 to go on,
// else the error that ends the walk. A state naming a damaged list: 5000.
template <class Visit>
int for_each_state_sound(int file, Visit visit) {
  uint16_t numbers[1024];
  const int count = btn_list_numbers(file, numbers, 1024);
  for (int i = 0; i < count; ++i) {
    ButtonRecord b{};
    if (!btn_read_file_record(file, numbers[i], &b) || !b.state_data) continue;
    const RecordId data = rm_make_id(file, b.state_data);
    for (int s = 0; s < BTN_STATE_COUNT; ++s) {
      if (!(b.states[s].flags & BTN_SOUND_OWN)) continue;
      int16_t tag = 0;
      ChunkList list = state_list(file, data, s, &tag);
      if (!list) {
        if (fg_get_len(data, tag)) return 5000;
        continue;
      }
      const int r = visit(numbers[i], b, s, list, data, tag);
      chunk_list_free(list);
      if (r) return r;
    }
  }
  return 0;
}

}  // namespace

int q4_resize_sound_chunks(IconId icon) {
  if (!own_sound(icon)) return 0;
  ChunkList list = nd_chunks_get(icon);
  if (!list) return 0;
  ChunkList fresh = nullptr;
  const int r = resize_list(list, nd_id_file(icon), kHeaderSize, &fresh);
  chunk_list_free(list);
  // A damaged header stops the conversion there and names the icon.
  if (r == 5000) conv_tell_failed_icon(icon);
  if (r || !fresh) return r;
  chunk_list_set_owner(fresh, icon);
  return nd_chunks_replace(icon, fresh, 1);
}

int q4_resize_button_sounds(int file) {
  return for_each_state_sound(file, [file](uint16_t number, const ButtonRecord&, int s, ChunkList list,
                                           RecordId data, int16_t tag) {
    ChunkList fresh = nullptr;
    // A state's header is in its current form by now (the version-13 step).
    if (int r = resize_list(list, file, kStateHeaderSize, &fresh)) return r;
    if (!fresh) return 0;
    // The new list is stored before the old chunks go, so that a failure
    // leaves the state its old sound.
    const uint32_t size = chunk_list_data_size(fresh);
    int r = size <= TAG_MAX_ENTRY
                ? fg_put_block(data, BTN_STATE_DATA_TYPE, tag, mem_deref(fresh), static_cast<uint16_t>(size))
                : 5000;
    if (r) {
      chunk_list_delete_records(fresh);
      chunk_list_free(fresh);
      return r;
    }
    chunk_list_delete_records(list);
    ButtonInfo info{};
    if (btn_read_file_info(file, number, &info)) {
      btn_info_set_sound_sum(&info, s, chunk_list_checksum(fresh));
      btn_write_file_info(file, number, &info);
    }
    chunk_list_free(fresh);
    return 0;
  });
}

bool q4_has_button_state_data(int file) {
  uint16_t numbers[1024];
  const int count = btn_list_numbers(file, numbers, 1024);
  for (int i = 0; i < count; ++i) {
    ButtonRecord b{};
    if (btn_read_file_record(file, numbers[i], &b) && b.state_data) return true;
  }
  return false;
}

int q4_check_size(int file) {
  SizeWalk w;
  conv_walk_icons(file, count_icon, &w);
  for_each_state_sound(file, [&w](uint16_t, const ButtonRecord&, int, ChunkList list, RecordId, int16_t) {
    w.current += static_cast<uint32_t>(chunk_list_count(list));
    w.wanted += static_cast<uint32_t>(q4_sound_chunk_count(list));
    return 0;
  });
  if (int64_t{rm_record_count(file)} + w.wanted - w.current + kRecordMargin > kMaxRecords) {
    show_message(Q4_MSG_TOO_LARGE);
    return 1223;
  }
  return 0;
}

int q4_resize_step(ConvertStep* step) {
  if (int e = q4_check_size(step->file)) return e;
  ResizeWalk w{step, 0, 0};
  conv_walk_icons(step->file, resize_icon, &w);
  if (w.error) return w.error;
  if (int e = conv_progress_string(step, kTextButtonSounds, 0)) return e;
  if (int e = q4_resize_button_sounds(step->file)) return e;
  return conv_progress_step(step);
}

int q4_resize_step_work(int file) {
  return nd_count_icons(file) + 1;
}

win::HGLOBAL snd_header_upgrade(const uint8_t* old, uint32_t length, uint32_t* new_length) {
  *new_length = 0;
  if (!old || length < kOldHeaderSize) return nullptr;
  const uint32_t size = length - 2;
  win::HGLOBAL h = mem_alloc(size, MEM_MOVABLE);
  if (!h) return nullptr;
  auto* p = static_cast<uint8_t*>(mem_lock(h));
  std::memcpy(p, old, kRateOffset);
  const double rate = extended_to_double(old + kRateOffset);
  std::memcpy(p + kRateOffset, &rate, sizeof rate);
  std::memcpy(p + kRateOffset + 8, old + kRateOffset + 10, length - kRateOffset - 10);
  mem_unlock(h);
  *new_length = size;
  return h;
}

int q4_upgrade_button_headers(ConvertStep* step) {
  const int file = step->file;
  const int r =
      for_each_state_sound(file, [](uint16_t, const ButtonRecord&, int, ChunkList list, RecordId, int16_t) {
        if (chunk_list_count(list) < 1) return 0;
        uint32_t size = 0;
        int16_t type = 0;
        win::HGLOBAL old = chunk_take_record(list, 1, &size, &type);
        if (!old) return rm_last_error() ? rm_last_error() : 8006;
        if (size > mem_get_size(old)) size = mem_get_size(old);
        uint32_t made = 0;
        win::HGLOBAL fresh =
            size < kOldHeaderSize
                ? nullptr
                : snd_header_upgrade(static_cast<const uint8_t*>(mem_lock(old)), size, &made);
        if (size >= kOldHeaderSize) mem_unlock(old);
        mem_free(old);
        // A header shorter than the old form's fixed part is damaged.
        if (size < kOldHeaderSize) return 5000;
        if (!fresh) return 8;
        if (int e = chunk_put(list, 1, type, fresh, made)) {
          mem_free(fresh);
          return e;
        }
        chunk_release(list, 1);
        return 0;
      });
  if (r) return r;
  return conv_progress_step(step);
}

bool q4_button_headers_needed(int file) {
  return q4_has_button_state_data(file);
}
