// Icons of files of the earlier layout: interaction headers and flags,
// expression references, sounds and the flags of pictures' text objects.
#include "fileops/q4icon.h"

#include <cstring>

#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "fileops/convert.h"
#include "fileops/q4sound.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "shell/therm_w.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/tag.h"

namespace {

// Converts icons one at a time and hands back the first error it meets. The file walk calls the
// per-icon conversion, which enlarges a short interaction header, rebuilds expressions, cuts the
// sound again and lastly clears the flag word of text objects. That last step plays a copy of the
// picture through a table with a single handler, which edits the records in place, and stores the
// copy only when something changed.
constexpr IconAttrKey kInteractionFlag = 0x02080001;
constexpr int16_t kTagInteractionText = 17;
constexpr uint32_t kFlagWord = 74;
constexpr int kErrCancelled = 8015;

struct TextWalk {
  PigPlayContext play;  // first: the callback reaches the rest from its address
  // Set by the handler once a word really was nonzero; it decides whether the picture is stored
  // again.
  bool changed = false;
};

// An item too short to hold the word gets the same answer 0 as an edited one, so it does not fail
// the walk.
int32_t clear_text_flag(PigContext* c) {
  // The object record follows the opcode, the length and the rectangle; the
  // walk has checked the item's length against the picture.
  if (c->item_length < PIG_TEXT_HEAD + static_cast<int32_t>(kFlagWord) + 2) return 0;
  auto* item = const_cast<uint8_t*>(c->item);
  uint8_t* word = item + PIG_TEXT_HEAD + kFlagWord;
  if (le_get16(word) != 0) {
    le_put16(word, 0);
    reinterpret_cast<TextWalk*>(c)->changed = true;
  }
  return 0;
}

}  // namespace

int q4_clear_picture_flags(IconId icon) {
  const int16_t type = nd_icon_type(icon);
  if (type != ND_DISPLAY && type != ND_INTERACTION) return 0;
  // The word takes bytes 74 and 75, so a block needs at least 76 bytes to have it.
  if (type == ND_INTERACTION && nd_get_len(icon, kTagInteractionText) >= kFlagWord + 2) {
    win::HGLOBAL h = nd_get_hand(icon, kTagInteractionText);
    if (!h || h == TAG_NO_MEMORY) return 8;
    auto* p = static_cast<uint8_t*>(mem_lock(h));
    const bool set = le_get16(p + kFlagWord) != 0;
    le_put16(p + kFlagWord, 0);
    mem_unlock(h);
    // The word was read before it was cleared, so a block that already held 0 is not written back.
    const int r = set ? nd_put_hand(icon, kTagInteractionText, h, static_cast<uint16_t>(mem_get_size(h))) : 0;
    mem_free(h);
    if (r) return r;
  }
  const RecordId id = nd_graphics_record(icon);
  if (!rm_id_number(id) || rm_record_size(id, 1) == 0) return 0;
  win::HGLOBAL stored = rm_get_record(id);
  if (!stored) return rm_last_error() ? rm_last_error() : 8006;
  // The picture is changed in a copy, so that a walk stopped part-way
  // leaves the stored one as it was.
  const bool whole = pig_check(stored) == PIG_OK;
  win::HGLOBAL copy = whole ? mem_dup(stored) : nullptr;
  rm_release_record(id, 0);
  if (!whole) return 5000;
  if (!copy) return 8;
  auto* w = new TextWalk;
  int r = pig_draw_begin(&w->play, copy, rm_id_slot(id)) == PIG_OK ? 0 : 5000;
  if (!r) {
    pig_clear_state_table(&w->play.table);
    w->play.table.entry[PIG_TEXT] = clear_text_flag;
    r = pig_draw_run(&w->play) == PIG_OK ? 0 : 5000;
    pig_draw_end(&w->play);
  }
  const bool changed = w->changed;
  delete w;
  if (!r && changed) {
    // After a successful put the copy is no longer freed here; a failed put or an unchanged
    // picture falls through to the free below.
    r = rm_put_record(id, PIG_RECORD_TYPE, copy, mem_get_size(copy));
    if (!r) {
      rm_release_record(id, 0);
      return 0;
    }
  }
  mem_free(copy);
  return r;
}

int q4_convert_icon(IconId icon) {
  if (nd_icon_type(icon) == ND_INTERACTION) {
    const int full = nd_header_size(icon, nd_header_ptr(icon));
    const int stored = nd_header_entry_size(icon);
    // The stored bytes go to the front of a zeroed buffer, so the added fields read as 0: with 40
    // bytes stored and 60 needed, bytes 40 to 59 become 0.
    if (stored > 0 && stored < full && full <= ND_HEADER_MAX) {
      uint8_t header[ND_HEADER_MAX] = {};
      std::memcpy(header, nd_header_ptr(icon), static_cast<size_t>(stored));
      if (!nd_store_header(icon, header)) return 8006;
    }
    nd_set_attr(icon, kInteractionFlag, 0);
  }
  if (!conv_recompile_expressions(icon)) return 8006;
  if (int r = q4_resize_sound_chunks(icon)) return r;
  return q4_clear_picture_flags(icon);
}

int q4_convert_icons(int file, ConvertStep* progress) {
  struct Walk {
    ConvertStep* progress;
    int error;
  } w{progress, 0};
  conv_walk_icons(
      file,
      [](IconId icon, void* user) {
        auto* w = static_cast<Walk*>(user);
        w->error = q4_convert_icon(icon);
        // Progress moves only after an icon succeeded, so a Cancel cannot replace a conversion
        // error.
        if (!w->error && w->progress && conv_progress_step(w->progress)) w->error = kErrCancelled;
        return w->error ? 0 : 1;
      },
      &w);
  return w.error;
}
