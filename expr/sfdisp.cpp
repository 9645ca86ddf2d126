// The text items of a stored picture: read through a walk that counts them,
// replaced through a copy of the picture with the n-th text item packed
// again from a text object holding the new text.
#include "expr/sfdisp.h"

#include <new>
#include <string>
#include <vector>

#include "display/pigcopy.h"
#include "display/pigdisp.h"
#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "engine/extext.h"
#include "expr/embed.h"
#include "expr/evxvert.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndlib.h"
#include "store/node.h"
#include "store/record.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/edpack.h"

namespace {

// The record type under which f_setdisptext stores the rebuilt picture.
constexpr int16_t kPictureType = 52;

// The icon's display record when the functions may use it; 0 otherwise.
RecordId display_record(int argc, ExprValue* args, int32_t* n) {
  // With fewer than two arguments *n stays unwritten, so callers start it at 0 and test the
  // returned id before using it.
  if (argc < 2) return 0;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  *n = ev_integer(&args[1]);
  // Text items count from 1, so 0 and negative numbers are refused before any picture is read.
  if (*n < 1 || !nd_is_valid_icon(icon) || nd_library_link(icon)) return 0;
  const int type = nd_icon_type(icon);
  if (type != ND_DISPLAY && type != ND_INTERACTION) return 0;
  const RecordId id = nd_graphics_record(icon);
  return rm_id_number(id) ? id : 0;
}

// The caller owns the duplicate and frees it with mem_free. The stored record is released at once,
// so it is not held while the picture is walked or rebuilt.
win::HGLOBAL picture_copy(RecordId id) {
  win::HGLOBAL stored = rm_get_record(id);
  if (!stored) return nullptr;
  win::HGLOBAL copy = mem_dup(stored);
  rm_release_record(id, 0);
  return copy;
}

std::string plain_text(TextHandle text) {
  const int length = ed_text_length(text);
  // The extra byte leaves room for a closing NUL, and the resize drops it again: a text of 5
  // characters is copied into 6 bytes and returned with size 5.
  std::string s(static_cast<size_t>(length) + 1, '\0');
  ed_copy_text_into(text, 0, length, s.data());
  s.resize(static_cast<size_t>(length));
  return s;
}

struct Finder {
  PigPlayContext play;  // first: the callback reaches the rest from its address
  int32_t wanted;
  int32_t seen;
  IconId icon;
  int file;
  bool found;
  std::string text;
};

int32_t find_text(PigContext* c) {
  auto* f = reinterpret_cast<Finder*>(c);
  // Returning 0 lets the walk go on. With wanted at 3, the first two text items raise seen to 1
  // and 2 and return here; the third is read below.
  if (++f->seen != f->wanted) return 0;
  // Set before unpacking, so an item that exists but cannot be unpacked still counts as found,
  // with empty text.
  f->found = true;
  const TextHandle text = ed_unpack_ptr(
      c->item + PIG_TEXT_HEAD, static_cast<uint32_t>(c->item_length - PIG_TEXT_HEAD), f->file, win::HWND{});
  if (text) {
    {
      // The inner block ends the embed's life before the text it works on is read and destroyed.
      ExTextEmbed embed(text);
      if (!embed.marks().empty()) {
        embed_convert_runs(&embed, f->icon, 0);  // the values as shown
        embed.commit();
      }
    }
    f->text = plain_text(text);
    ed_destroy(text);
  }
  return 1;  // the walk can stop here
}

// Walks the picture to its n-th text item; false when it has fewer.
bool find(RecordId id, IconId icon, int32_t n, std::string* text) {
  win::HGLOBAL picture = picture_copy(id);
  if (!picture) return false;
  auto* f = new (std::nothrow) Finder{};
  if (!f) {
    mem_free(picture);
    return false;
  }
  f->wanted = n;
  f->icon = icon;
  f->file = rm_id_slot(id);
  if (pig_draw_begin(&f->play, picture, f->file) == PIG_OK) {
    pig_state_table(&f->play.table);
    // Hooked in after the table has been filled, so that the filling cannot overwrite it.
    f->play.table.entry[PIG_TEXT] = find_text;
    // The run's result is not used, because find_text ends a successful walk early; found carries
    // the outcome.
    pig_draw_run(&f->play);
    pig_draw_end(&f->play);
  }
  const bool found = f->found;
  if (text) *text = f->text;
  delete f;
  mem_free(picture);
  return found;
}

win::HGLOBAL f_getdisptext(int argc, ExprValue* args) {
  int32_t n = 0;
  const RecordId id = display_record(argc, args, &n);
  std::string text;
  // The id is tested first: only then is args[0] known to exist. A missing item and an empty text
  // both give a null handle.
  if (!id || !find(id, static_cast<IconId>(ev_integer(&args[0])), n, &text) || text.empty()) return nullptr;
  return mem_new_copy(text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

struct Replacer {
  PigCopyContext copy;  // first: the callback reaches the rest from its address
  int32_t wanted;
  int32_t seen;
  int file;
  // Stays empty when SetDispText gets no third argument, which empties the item.
  std::string with;
};

int32_t replace_text(PigContext* s) {
  auto* r = reinterpret_cast<Replacer*>(s);
  // Text items other than the wanted one are copied as they are, so their number and order stay
  // the same.
  if (++r->seen != r->wanted) return pig_copy_text(s);
  const TextHandle text = ed_unpack_ptr(
      s->item + PIG_TEXT_HEAD, static_cast<uint32_t>(s->item_length - PIG_TEXT_HEAD), r->file, win::HWND{});
  // An error returned from here becomes the result of the copy run, and f_setdisptext then leaves
  // the stored picture alone.
  if (!text) return PIG_ERR_MEMORY;
  ed_set_selection(text, win::HDC{}, 0, ed_text_length(text));
  ed_delete_selection(text);
  ed_insert_text(text, r->with.c_str(), static_cast<int>(r->with.size()));
  uint32_t size = 0;
  win::HGLOBAL packed = ed_pack_range(text, 0, ed_text_length(text), 0, &size);
  ed_destroy(text);
  if (!packed) return PIG_ERR_MEMORY;
  // The rectangle is read from the old item and used again, so the new text keeps its place
  // whatever its length.
  const win::RECT rect = pig_get_rect(s->item + 6);
  const int32_t e = pig_record_text(&r->copy.dest, &rect, mem_deref(packed), size);
  mem_free(packed);
  return e;
}

int32_t f_setdisptext(int argc, ExprValue* args) {
  int32_t n = 0;
  const RecordId id = display_record(argc, args, &n);
  const auto icon = id ? static_cast<IconId>(ev_integer(&args[0])) : 0;
  // Proves that the n-th item exists; without this a copy with nothing replaced would be stored
  // and the icon marked changed.
  if (!id || !find(id, icon, n, nullptr)) return 0;
  win::HGLOBAL source = picture_copy(id);
  if (!source) return 0;
  auto* r = new (std::nothrow) Replacer{};
  if (!r) {
    mem_free(source);
    return 0;
  }
  r->wanted = n;
  r->file = rm_id_slot(id);
  if (argc >= 3) {
    r->with = ex_lock_value_text(&args[2]);
    ex_unlock_value_text(&args[2]);
  }
  if (pig_copy_begin(&r->copy, source, r->file, r->file) == PIG_OK) {
    r->copy.table.entry[PIG_TEXT] = replace_text;
    const int32_t result = pig_copy_run(&r->copy);
    // Called after a failed run too, since it may still hand over a picture, which is then freed
    // below.
    PigPicture made = pig_copy_end(&r->copy);
    // Only a whole copy replaces the stored picture.
    if (result == PIG_OK && made.picture) {
      // Once this returns 0 the handle is left to the record store; it is freed here only when
      // storing fails.
      if (rm_put_record(id, kPictureType, made.picture, mem_get_size(made.picture)) == 0) {
        rm_release_record(id, 0);
        pig_display_forget(id);
        nd_mark_changed(icon);
      } else {
        mem_free(made.picture);
      }
    } else if (made.picture) {
      mem_free(made.picture);
    }
  }
  delete r;
  mem_free(source);
  return 0;
}

}  // namespace

const SfBody kSfdispBodies[] = {
    {31328, sf_entry(f_getdisptext)},
    {31329, sf_entry(f_setdisptext)},
};
const int kSfdispBodyCount = static_cast<int>(sizeof kSfdispBodies / sizeof kSfdispBodies[0]);
