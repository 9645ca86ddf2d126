// Rewriting a display's objects: its stored picture copied item by item
// with every drawing item given a new drawing mode and every text item a
// new drawing mode or smoothing, stored again when anything changed.
#include "display/pigchange.h"

#include <new>

#include "display/pigcopy.h"
#include "frame/mem32_w.h"
#include "store/iconprop.h"
#include "store/record.h"
#include "text/edpack.h"

namespace {

// Working state of one pig_change_display call. Callbacks receive only a PigContext pointer, so
// the request and the outcome flag travel here beside the copy.
struct ChangeCopy {
  PigCopyContext copy;  // first: callbacks reach the rest from its address
  IpropDisplayChange change;
  // Mode in force at the current point of the source picture, kept only to tell whether the
  // requested mode differs from it.
  uint8_t source_mode;
  // Stays false until an item really comes out different; while false, the new picture is thrown
  // away and the stored record is left alone.
  bool changed;
};

// The cast holds only while the source context sits at offset 0 of the copy context, and that at
// offset 0 of ChangeCopy.
ChangeCopy* of(PigContext* source) {
  return reinterpret_cast<ChangeCopy*>(source);
}

// Notes the source mode without setting `changed`: a mode item counts only once a drawing item is
// drawn under it.
int32_t mode_item(PigContext* s) {
  of(s)->source_mode = s->item[2];
  return pig_copy_mode(s);
}

// A drawing item first takes the new mode, then is copied as it stands.
template <PigCallback Copy>
int32_t drawing_item(PigContext* s) {
  ChangeCopy* c = of(s);
  if (c->change.set_mode) {
    const uint8_t mode = static_cast<uint8_t>(c->change.mode);
    // With source mode 1 and requested mode 3 the picture counts as changed; with 3 and 3 this
    // item leaves the flag as it was.
    if (c->source_mode != mode) c->changed = true;
    if (int32_t e = pig_set_mode(&c->copy.dest, mode)) return e;
  }
  return Copy(s);
}

// Bitmap records stay where they are: the rewritten picture names them too.
int32_t bitmap_record_item(PigContext* s) {
  ChangeCopy* c = of(s);
  if (c->change.set_mode) {
    const uint8_t mode = static_cast<uint8_t>(c->change.mode);
    if (c->source_mode != mode) c->changed = true;
    if (int32_t e = pig_set_mode(&c->copy.dest, mode)) return e;
  }
  return pig_record_bitmap_record_as_is(&c->copy.dest, s->item, static_cast<uint32_t>(s->item_length));
}

// A text item's mode and smoothing are changed inside its stored text record, so pig_set_mode is
// not used here.
int32_t text_item(PigContext* s) {
  ChangeCopy* c = of(s);
  const IpropDisplayChange& ch = c->change;
  win::HGLOBAL made = nullptr;
  uint32_t size = 0;
  const int r =
      ed_stored_change_draw(s->item + PIG_TEXT_HEAD, static_cast<uint32_t>(s->item_length - PIG_TEXT_HEAD),
                            ch.set_mode, ch.mode, ch.set_antialias, ch.antialias, &made, &size);
  if (r != 0) return r == 4 ? PIG_ERR_MEMORY : PIG_ERR_DAMAGED;
  // No new block means the text needed no change, so the item is copied and `changed` is not
  // touched.
  if (!made) return pig_copy_text(s);
  c->changed = true;
  const win::RECT rect = pig_get_rect(s->item + 6);
  const int32_t e = pig_record_text(&c->copy.dest, &rect, mem_deref(made), size);
  mem_free(made);
  return e;
}

// Every failure other than lack of memory, damage included, is reported as RM_ERR_MISSING.
int error_of(int32_t pig) {
  if (pig == PIG_ERR_MEMORY) return RM_ERR_MEMORY;
  return RM_ERR_MISSING;
}

}  // namespace

// Returns 0 both when the record was rewritten and when nothing needed changing, otherwise an
// RM_ERR code.
int pig_change_display(uint32_t icon, uint32_t record, const IpropDisplayChange* change) {
  (void)icon;
  const RecordId id = record;
  if (!change || !id) return RM_ERR_BAD_ARGUMENT;
  const int file = rm_id_slot(id);
  win::HGLOBAL stored = rm_get_record(id);
  if (!stored) return rm_last_error() ? rm_last_error() : RM_ERR_MISSING;
  // Working on a duplicate lets the record be released at once, before the same id is stored again
  // below.
  win::HGLOBAL source = mem_dup(stored);
  rm_release_record(id, 0);
  if (!source) return RM_ERR_MEMORY;
  if (pig_check(source) != PIG_OK) {
    mem_free(source);
    return RM_ERR_MISSING;
  }
  auto* c = new (std::nothrow) ChangeCopy{};
  if (!c) {
    mem_free(source);
    return RM_ERR_MEMORY;
  }
  c->change = *change;
  // Source and destination are the same file, which bitmap_record_item relies on when it names
  // existing bitmap records.
  int32_t r = pig_copy_begin(&c->copy, source, file, file);
  if (r == PIG_OK) {
    // Gives drawing items that come before the first mode item a mode to be compared with.
    c->source_mode = c->copy.source_states[1].style.mode;
    PigCallback* e = c->copy.table.entry;
    e[PIG_MODE] = mode_item;
    e[PIG_RECT] = drawing_item<pig_copy_rect>;
    e[PIG_LINE] = drawing_item<pig_copy_line>;
    e[PIG_OVAL] = drawing_item<pig_copy_oval>;
    e[PIG_ROUND_RECT] = drawing_item<pig_copy_round_rect>;
    e[PIG_ARC] = drawing_item<pig_copy_arc>;
    e[PIG_PIE] = drawing_item<pig_copy_pie>;
    e[PIG_POLYGON] = drawing_item<pig_copy_polygon>;
    e[PIG_BITMAP] = drawing_item<pig_copy_bitmap>;
    e[PIG_BITMAP_RECORD] = bitmap_record_item;
    e[PIG_TEXT] = text_item;
    r = pig_copy_run(&c->copy);
    // Called even after a failed run, so that the recording is closed and its picture can be freed
    // below.
    PigPicture made = pig_copy_end(&c->copy);
    int result = 0;
    // A run can succeed and still yield no picture, since closing returns none after a failed
    // write; that is reported as lack of memory.
    if (r != PIG_OK || !made.picture) {
      result = error_of(r != PIG_OK ? r : PIG_ERR_MEMORY);
      mem_free(made.picture);
    } else if (!c->changed) {
      mem_free(made.picture);
    } else {
      // The block is freed here only if storing fails; on success it is left to the record store
      // and just the hold on the record is released.
      result = rm_put_record(id, PIG_RECORD_TYPE, made.picture, mem_get_size(made.picture));
      if (result != 0) {
        mem_free(made.picture);
      } else {
        rm_release_record(id, 0);
      }
    }
    delete c;
    mem_free(source);
    return result;
  }
  delete c;
  mem_free(source);
  return r == PIG_ERR_MEMORY ? RM_ERR_MEMORY : RM_ERR_MISSING;
}
