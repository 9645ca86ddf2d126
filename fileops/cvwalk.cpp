// Every stored record of a file of an earlier version visited with its kind,
// and the rewriting of each in the current stored form.
#include "fileops/cvwalk.h"

#include <cstring>
#include <string>
#include <vector>

#include "display/button.h"
#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "fileops/convert.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/swap.h"
#include "shell/therm_w.h"
#include "store/chunk.h"
#include "store/fgroup.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndgroup.h"
#include "store/tag.h"
#include "store/title.h"
#include "store/utils.h"

namespace {

constexpr int kWordVersion = 34;  // the directory word of the file's version
constexpr int kWordUnused = 30;
constexpr int kWordPages = 94;  // four words for each of the 128 pages
constexpr int kPages = 128;
constexpr int kTextConverting = 7741;
constexpr int kErrType = 8006;
constexpr int kErrDamaged = 5000;
constexpr int kRecordsBetweenCheckpoints = 1000;
// A sound header: its encoding word, and the length of the format block
// that follows the fixed 48 bytes.
constexpr uint32_t kHeaderEncoding = 20, kHeaderExtra = 46, kHeaderFixed = 48;
constexpr uint8_t kAdpcmExtra = 32;

// The directory word 35 has always held the variables' name table, of its
// own record type 34; every other record the directory names has the type
// of its word.
int header_type(int kind) {
  return kind == 35 ? UT_TYPE_NAME_TABLE : kind;
}

bool stop(CvWalk* w, int error) {
  if (!w->error) w->error = error;
  return false;
}

// ---- Pictures: the bitmap records their items name ----

struct PictureWalk {
  PigPlayContext play;  // first: the callback reaches the rest from its address
  CvWalk* walk = nullptr;
  bool refused = false;
};

int32_t visit_bitmap_record(PigContext* c) {
  auto* p = reinterpret_cast<PictureWalk*>(c);
  // The fixed head of a bitmap-record item holds the number; the walk has
  // checked the item's length against the picture.
  if (c->item_length < PIG_BITMAP_RECORD_HEAD) return PIG_ERR_DAMAGED;
  const RecordId id = rm_make_id(c->file, le_get32(c->item + 10) & 0xFFFF);
  if (!cv_visit(p->walk, id, CV_KIND_BITMAP)) {
    p->refused = true;
    return PIG_ERR_DAMAGED;
  }
  return 0;
}

// The picture record itself, then the records its items name.
bool visit_picture(CvWalk* w, RecordId id) {
  if (!rm_id_number(id)) return true;
  if (!cv_visit(w, id, CV_KIND_PICTURE)) return false;
  if (rm_record_size(id, 1) == 0) return true;
  win::HGLOBAL picture = rm_get_record(id);
  if (!picture) return stop(w, rm_last_error() ? rm_last_error() : kErrType);
  bool ok = true;
  if (pig_check(picture) != PIG_OK) {
    ok = stop(w, kErrDamaged);
  } else {
    auto* p = new PictureWalk;
    p->walk = w;
    if (pig_draw_begin(&p->play, picture, rm_id_slot(id)) != PIG_OK) {
      ok = stop(w, kErrDamaged);
    } else {
      pig_clear_state_table(&p->play.table);
      p->play.table.entry[PIG_BITMAP_RECORD] = visit_bitmap_record;
      const int r = pig_draw_run(&p->play);
      pig_draw_end(&p->play);
      if (p->refused) {
        ok = false;
      } else if (r != PIG_OK) {
        ok = stop(w, kErrDamaged);
      }
    }
    delete p;
  }
  rm_release_record(id, 0);
  return ok;
}

// ---- Chunk lists ----

bool visit_chunks(CvWalk* w, ChunkList list, int first_kind, int other_kind) {
  const int n = chunk_list_count(list);
  for (int i = 1; i <= n; ++i) {
    const RecordId id = chunk_record_id(list, i);
    if (!cv_visit(w, id, i == 1 ? first_kind : other_kind)) return false;
  }
  return true;
}

int16_t record_type(RecordId id) {
  RecordInfo info{};
  return rm_record_info(id, &info) ? info.type : 0;
}

// A sound's chunks: behind a header as header and after-header chunks;
// plain data written as such stays plain data, so that no sample bytes are
// ever taken for a header.
bool visit_sound(CvWalk* w, ChunkList list) {
  if (chunk_list_count(list) >= 1 && record_type(chunk_record_id(list, 1)) == CV_KIND_SOUND_DATA)
    return visit_chunks(w, list, CV_KIND_SOUND_DATA, CV_KIND_SOUND_DATA);
  return visit_chunks(w, list, CV_KIND_SOUND_HEADER, CV_KIND_SOUND_AFTER);
}

// The header of a button state's sound gets the length of its format block
// from its encoding: 32 bytes for the compressed one, none otherwise.
int fix_state_sound_header(RecordId id) {
  win::HGLOBAL h = rm_get_record(id);
  if (!h) return rm_last_error() ? rm_last_error() : kErrType;
  const uint32_t size = rm_record_size(id, 1);
  if (size < kHeaderFixed || size > mem_get_size(h)) {
    rm_release_record(id, 0);
    return kErrDamaged;
  }
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  const uint8_t extra = le_get16(p + kHeaderEncoding) == 2 ? kAdpcmExtra : 0;
  const bool same = p[kHeaderExtra] == extra && size == kHeaderFixed + extra;
  mem_unlock(h);
  if (same) {
    rm_release_record(id, 0);
    return 0;
  }
  const uint32_t wanted = kHeaderFixed + extra;
  win::HGLOBAL block = rm_take_record(id);
  if (!block) return rm_last_error() ? rm_last_error() : RM_ERR_MEMORY;
  win::HGLOBAL fixed = mem_alloc(wanted, MEM_MOVABLE | MEM_ZEROINIT);
  if (!fixed) {
    mem_free(block);
    return RM_ERR_MEMORY;
  }
  auto* out = static_cast<uint8_t*>(mem_lock(fixed));
  std::memcpy(out, mem_lock(block), size < wanted ? size : wanted);
  mem_unlock(block);
  mem_free(block);
  out[kHeaderExtra] = extra;
  out[kHeaderExtra + 1] = 0;
  mem_unlock(fixed);
  const int16_t type = record_type(id);
  if (int r = rm_put_record(id, type, fixed, wanted)) {
    mem_free(fixed);
    return r;
  }
  rm_release_record(id, 0);
  return 0;
}

bool visit_button(CvWalk* w, uint16_t number) {
  ButtonRecord b{};
  if (!btn_read_file_record(w->file, number, &b)) return true;
  if ((b.flags & BTN_CUSTOM) && !(b.flags & BTN_STANDARD) && b.source &&
      !visit_picture(w, rm_make_id(w->file, b.source)))
    return false;
  if (!b.state_data) return true;
  const RecordId data = rm_make_id(w->file, b.state_data);
  if (!cv_visit(w, data, CV_KIND_BUTTON_STATES)) return false;
  for (int s = 0; s < BTN_STATE_COUNT; ++s) {
    if (!(b.states[s].flags & BTN_SOUND_OWN)) continue;
    win::HGLOBAL stored = fg_get_hand_g(data, btn_sound_list_tag(data, s));
    if (!stored) continue;
    int error = 0;
    ChunkList list =
        chunk_list_from_stored(static_cast<const uint8_t*>(mem_deref(stored)), mem_get_size(stored),
                               static_cast<uint32_t>(w->file) << 16, &error);
    mem_free(stored);
    if (!list) return stop(w, error ? error : kErrDamaged);
    bool ok = visit_sound(w, list);
    if (ok && chunk_list_count(list) >= 1 && record_type(chunk_record_id(list, 1)) == CV_KIND_SOUND_HEADER) {
      if (int r = fix_state_sound_header(chunk_record_id(list, 1))) ok = stop(w, r);
    }
    chunk_list_free(list);
    if (!ok) return false;
  }
  return true;
}

// ---- The variables' long texts ----

int note_long_text(int16_t, uint8_t* cell, uint16_t length, void* user, TagEnumContext*) {
  auto* found = static_cast<std::vector<uint32_t>*>(user);
  // A text cell whose text lies in a record: its number and file.
  if (length >= 12 && cell[0] == 0 && cell[2] == 2)
    found->push_back(le_get16(cell + 8) | le_get16(cell + 10) << 16);
  return 1;
}

bool visit_long_texts(CvWalk* w) {
  const uint32_t number = nd_index_slot(w->file, UT_IX_VALUES);
  if (!number) return true;
  // Gathered first: the visits store records while the list would be held.
  std::vector<uint32_t> found;
  fg_enum_blocks(rm_make_id(w->file, number), note_long_text, &found);
  g_tag_error = 0;
  for (uint32_t f : found) {
    if ((f >> 16) != static_cast<uint32_t>(w->file)) continue;
    if (!cv_visit(w, rm_make_id(w->file, f & 0xFFFF), CV_KIND_LONG_TEXT)) return false;
  }
  return true;
}

// ---- Icons ----

struct IconWalk {
  CvWalk* walk;
  std::vector<bool> seen;
  IconId refused = 0;
};

bool visit_icon_records(CvWalk* w, IconId icon) {
  switch (nd_icon_type(icon)) {
    case ND_DISPLAY:
    case ND_INTERACTION:
      return visit_picture(w, nd_graphics_record(icon));
    case ND_MOVIE:
    case ND_SOUND: {
      ChunkList list = nd_chunks_get(icon);
      if (!list) return true;
      const bool ok = nd_icon_type(icon) == ND_MOVIE
                          ? visit_chunks(w, list, CV_KIND_MOVIE_FIRST, CV_KIND_MOVIE_AFTER)
                          : visit_sound(w, list);
      chunk_list_free(list);
      return ok;
    }
    default:
      return true;
  }
}

int walk_icon(IconId icon, void* user) {
  auto* iw = static_cast<IconWalk*>(user);
  const uint16_t n = nd_id_number(icon);
  if (n < iw->seen.size()) {
    if (iw->seen[n]) return 1;
    iw->seen[n] = true;
  }
  CvWalk* w = iw->walk;
  if (w->progress) {
    char text[64] = "", title[ND_TITLE_MAX + 1] = "";
    str_load_resource(text, sizeof text, kTextConverting, 0);
    nd_get_title(icon, title, sizeof title);
    therm_set_text("%s%s", text, title);
  }
  if (!visit_icon_records(w, icon)) {
    iw->refused = icon;
    return 0;
  }
  return 1;
}

bool visit_icons(CvWalk* w) {
  IconWalk iw{w, std::vector<bool>(ND_MAX_SLOTS + 1, false), 0};
  for (uint32_t start = 1; start <= 3; ++start) {
    const IconId root = nd_make_id(w->file, start);
    if (!nd_is_valid_icon(root)) continue;
    nd_walk(root, 1, walk_icon, &iw);
    if (iw.refused) {
      conv_tell_failed_icon(iw.refused);
      w->error = kErrDamaged;
      return false;
    }
  }
  return true;
}

// ---- Step 16 ----

struct ConvertWalk {
  int since_checkpoint = 0;
};

}  // namespace

int cv_record_type_for_kind(int kind) {
  if (kind == CV_KIND_MANAGER || kind == -2) return kind;
  if (kind >= CV_KIND_HEADER_FIRST && kind <= CV_KIND_HEADER_LAST) {
    if (kind == kWordVersion || kind == kWordUnused) return 0;
    return header_type(kind);
  }
  if ((kind >= 1 && kind <= 42) || (kind >= 50 && kind <= 62)) return kind;
  return 0;
}

int cv_visit(CvWalk* walk, RecordId id, int kind) {
  if (!rm_id_number(id)) return 1;
  const CvRequest request{id, kind};
  const int verdict = walk->callback(&request, walk);
  ++walk->visited;
  if (walk->progress) therm_step(1);
  return verdict;
}

int cv_walk_records(int file, CvCallback callback, ConvertStep* progress, void* user) {
  CvWalk w;
  w.callback = callback;
  w.progress = progress;
  w.file = file;
  w.user = user;
  auto refused = [&w] { return w.error ? w.error : kErrType; };
  // The directory itself, then the records it names by word.
  if (!cv_visit(&w, rm_make_id(file, 1), CV_KIND_INDEX)) return refused();
  for (int word = CV_KIND_HEADER_FIRST; word <= CV_KIND_HEADER_LAST; ++word) {
    if (word == kWordVersion || word == kWordUnused) continue;
    if (!cv_visit(&w, rm_make_id(file, nd_index_slot(file, word)), word)) return refused();
  }
  for (int page = 0; page < kPages; ++page) {
    for (int k = 0; k < 4; ++k) {
      const uint32_t number = nd_index_slot(file, kWordPages + 4 * page + k);
      if (!cv_visit(&w, rm_make_id(file, number), CV_KIND_GROUP_FIRST + k)) return refused();
    }
  }
  uint16_t numbers[1024];
  const int buttons = btn_list_numbers(file, numbers, 1024);
  for (int i = 0; i < buttons; ++i) {
    if (!visit_button(&w, numbers[i])) return refused();
  }
  if (!visit_long_texts(&w)) return refused();
  if (!visit_icons(&w)) return refused();
  return w.error;
}

int cv_convert_record(const CvRequest* request, CvWalk* walk) {
  const int type = cv_record_type_for_kind(request->kind);
  if (!type) return stop(walk, kErrType);
  RecordInfo info{};
  if (!rm_record_info(request->id, &info)) return stop(walk, kErrType);
  const RecordRequest typed{1, static_cast<int16_t>(type), request->id};
  if (rm_set_record_type(&typed, swap_format_tag(static_cast<int16_t>(type))) != 0)
    return stop(walk, rm_last_error() ? rm_last_error() : kErrType);
  // What something holds now is written by its holder; the rest is read and
  // stored again, packed and in this machine's order.
  if (request->kind != CV_KIND_MANAGER && !rm_record_held(request->id) && info.stored_size) {
    win::HGLOBAL block = rm_get_record(request->id) ? rm_take_record(request->id) : nullptr;
    if (!block) return stop(walk, rm_last_error() ? rm_last_error() : kErrType);
    const uint32_t size = info.memory_size < mem_get_size(block) ? info.memory_size : mem_get_size(block);
    if (int r = rm_put_record(request->id, static_cast<int16_t>(type), block, size)) {
      mem_free(block);
      return stop(walk, r);
    }
    rm_release_record(request->id, 0);
  }
  auto* c = static_cast<ConvertWalk*>(walk->user);
  if (c && ++c->since_checkpoint >= kRecordsBetweenCheckpoints) {
    c->since_checkpoint = 0;
    if (int r = conv_checkpoint(walk->file)) return stop(walk, r);
  }
  return 1;
}

int cv_convert_records(ConvertStep* step) {
  ConvertWalk c;
  return cv_walk_records(step->file, cv_convert_record, step, &c);
}
