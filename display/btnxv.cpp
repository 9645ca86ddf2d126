// Button data versions: the conversion chain from older versions, the
// renumbering of buttons below 39, the rebuilt information records and the
// references to deleted buttons.
#include "display/btnxv.h"

#include <cstring>
#include <vector>

#include "display/button.h"
#include "display/pigutil.h"
#include "fileops/convert.h"
#include "fileops/pending.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "shell/pending.h"
#include "shell/therm_w.h"
#include "store/ans.h"
#include "store/chunk.h"
#include "store/fgroup.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndheader.h"
#include "store/ndworld.h"
#include "store/title.h"

// Brings a file's button data up to date one version at a time and then rebuilds missing
// information records. btn_upgrade_file fills a Step for each target version from 2 to 6 and
// passes its table of callbacks to conv_run_step; the first error ends the chain. The version and
// the next free button number share the four-byte base block of the button list, so code that
// writes one must keep the other. The two function pointers are optional hooks, and work that
// depends on a null one is skipped. btn_remove_deleted_refs also serves on its own to clear
// references to deleted buttons.
BtnRebuildStrip g_btn_rebuild_strip = nullptr;
BtnResponseBounds g_btn_response_bounds = nullptr;

namespace {

// The progress dialog of a conversion step: the text of string `text`, no
// Cancel (a conversion runs to its end).
void open_progress(int text, int range) {
  char message[128];
  str_load_resource(message, sizeof message, text, 0);
  therm_open(message, 0, range, 0, THERM_TEMPLATE_PLAIN);
}

constexpr int kMsgConvert = 120;
constexpr int kMsgRepair = 222;

// State of one conversion step. The ops member must stay first, because self casts the ConvertStep
// pointer that the callbacks receive straight back to the Step around it.
struct Step {
  ConvertStep ops;
  int file;
  int target;
  int text;  // progress string, 0 none
  int visited;
  bool progress;
};

Step* self(ConvertStep* s) {
  return reinterpret_cast<Step*>(s);
}

// Counts the blocks of the button list, the base block included; a missing or unreadable list
// counts as 0. It serves as the length of the progress bar.
int block_count(int file) {
  const RecordId list = btn_list_id(file);
  if (!list) return 0;
  win::HGLOBAL h = rm_get_record(list);
  if (!h) return 0;
  // The memory block can be larger than the record, so the smaller size keeps the tag search off
  // the unused tail.
  const uint32_t size = std::min<uint32_t>(mem_get_size(h), rm_record_size(list, 1));
  int n = 0;
  while (tag_nth(static_cast<const uint8_t*>(mem_deref(h)), size, n + 1) != 0) ++n;
  rm_release_record(list, 0);
  // The loop ends by asking for a tag past the last one, so an error left by that search is
  // cleared.
  g_tag_error = 0;
  return n;
}

void advance(Step* s) {
  ++s->visited;
  if (s->progress) therm_set_pos(s->visited, nullptr);
}

// Has room for each 16-bit number and is then cut to the count found. Callers loop over this copy,
// so they can write to the lists meanwhile.
std::vector<uint16_t> numbers_of(int file) {
  std::vector<uint16_t> n(65536);
  n.resize(static_cast<size_t>(btn_list_numbers(file, n.data(), static_cast<int>(n.size()))));
  return n;
}

// Returns 0 when the state has no sound data or the data can't be parsed. store_sound_sums takes 0
// as nothing to store, while btn_repair_infos writes it into the fresh record.
uint32_t sound_sum(int file, RecordId data, int st) {
  win::HGLOBAL h = fg_get_hand_g(data, btn_sound_list_tag(data, st));
  if (!h) return 0;
  int error = 0;
  ChunkList list = chunk_list_from_stored(static_cast<const uint8_t*>(mem_deref(h)), mem_get_size(h),
                                          static_cast<uint32_t>(file) << 16, &error);
  mem_free(h);
  if (!list) return 0;
  const uint32_t sum = chunk_list_checksum(list);
  chunk_list_free(list);
  return sum;
}

// Step 3: strips rebuilt at their recorded sizes, and button responses'
// stored areas fitted to their buttons.
int rebuild_images(Step* s) {
  show_message(kMsgConvert, 2);
  const int file = s->file;
  advance(s);  // the base block
  for (uint16_t number : numbers_of(file)) {
    advance(s);
    ButtonRecord r;
    ButtonInfo info;
    // Only custom buttons with a picture have a strip to rebuild.
    if (!btn_read_file_record(file, number, &r) || !(r.flags & BTN_CUSTOM) || !r.source) continue;
    if (!btn_read_file_info(file, number, &info)) continue;
    for (int st = 0; st < BTN_STATE_COUNT; ++st) {
      ButtonInfoState& is = info.states[st];
      // A state with its own image is limited to the button's size: with a 40 by 20 button, 50 by
      // 18 becomes 40 by 18. States without one get 0 by 0.
      if (r.states[st].flags & BTN_IMAGE_OWN) {
        is.width = std::min(is.width, r.width);
        is.height = std::min(is.height, r.height);
      } else {
        is.width = is.height = 0;
      }
    }
    // The hook gets the trimmed sizes and may change both structures, so the two writes come after
    // it.
    if (g_btn_rebuild_strip) g_btn_rebuild_strip(&r, &info, file);
    btn_write_file_info(file, number, &info);
    btn_write_file_record(file, number, &r);
  }
  if (!g_btn_response_bounds) return 0;
  nd_walk(
      nd_make_id(file, 1), 1,
      [](IconId icon, void*) {
        if (!ans_is_response(icon) || nd_icon_subtype(icon) != ANS_BUTTON_RESPONSE) return 1;
        const int number = nd_get_attr(icon, ANS_BUTTON);
        NdRect area{};
        // Areas that are computed have no stored rectangle to fit, so only stored ones go on to
        // the hook.
        if (nd_response_area_computed(icon) || !nd_get_response_rect(icon, &area)) return 1;
        if (btn_is_builtin(btn_make_id(nd_id_file(icon), number))) return 1;
        char title[256] = {};
        nd_get_title(icon, title, sizeof title);
        const int32_t in[4] = {area.left, area.top, area.right, area.bottom};
        int32_t out[4];
        // The stored area is replaced only if the hook reports success; otherwise the response
        // keeps the one it has.
        if (g_btn_response_bounds(btn_make_id(nd_id_file(icon), number), title, in, out)) {
          NdRect now{out[0], out[1], out[2], out[3]};
          nd_set_response_rect(icon, &now);
        }
        return 1;
      },
      nullptr);
  return 0;
}

// Step 5: sound checksums into the information records.
int store_sound_sums(Step* s) {
  const int file = s->file;
  advance(s);
  for (uint16_t number : numbers_of(file)) {
    advance(s);
    if (number <= 38) continue;
    ButtonRecord r;
    ButtonInfo info;
    if (!btn_read_file_record(file, number, &r) || !btn_read_file_info(file, number, &info) || !r.state_data)
      continue;
    bool changed = false;
    const RecordId data = rm_make_id(file, r.state_data);
    for (int st = 0; st < BTN_STATE_COUNT; ++st) {
      if (!(r.states[st].flags & BTN_SOUND_OWN)) continue;
      // A sum of 0 leaves the stored value alone, and a button for which no sum was found is not
      // written back.
      if (uint32_t sum = sound_sum(file, data, st)) {
        btn_info_set_sound_sum(&info, st, sum);
        changed = true;
      }
    }
    if (changed) {
      btn_write_file_info(file, number, &info);
      btn_write_file_record(file, number, &r);
    }
  }
  return 0;
}

// Step 6: buttons numbered 2 to 38 take fresh numbers from 39 or above the
// highest one, in both lists.
int renumber(Step* s) {
  const int file = s->file;
  const RecordId list = btn_list_id(file), infos = btn_info_list_id(file);
  if (!list) return 0;
  win::HGLOBAL h = rm_get_record(list);
  if (!h) return RM_ERR_MEMORY;
  // The bytes are copied so that the record can be released at once; the new lists are built from
  // this copy while the stored record stays as it was.
  const uint32_t size = std::min<uint32_t>(mem_get_size(h), rm_record_size(list, 1));
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(mem_deref(h)),
                             static_cast<const uint8_t*>(mem_deref(h)) + size);
  rm_release_record(list, 0);
  std::vector<int16_t> tags;
  for (int i = 1;; ++i) {
    const int16_t t = tag_nth(bytes.data(), size, i);
    if (!t) break;
    tags.push_back(t);
  }
  g_tag_error = 0;
  // First pass: find the first free number and count the buttons to move. With the base block
  // followed by 5, 7 and 41, next ends at 42 and k at 2.
  int next = 0, k = 0;
  for (int16_t t : tags) {
    advance(s);
    // Tags are signed but button numbers are not: tag -25536 is button 40000. Without the cast,
    // high numbers would look negative and fail the range tests.
    const int n = static_cast<uint16_t>(t);
    if (t == BTN_BASE_TAG) {
      next = BTN_OLD_FIRST_NUMBER;
    } else if (n >= BTN_OLD_FIRST_NUMBER) {
      if (next <= n) next = n + 1;
    } else if (n >= 2) {
      ++k;
    }
  }
  if (next == 0) next = BTN_OLD_FIRST_NUMBER;
  win::HGLOBAL new_list = tag_new_list(), new_infos = tag_new_list();
  bool ok = new_list && new_infos;
  // Second pass: in the example above 5 becomes 42 and 7 becomes 43, while 41 keeps its number.
  // The base block gets next + k = 44 as the next free number.
  int given = next;
  for (size_t i = 0; ok && i < tags.size(); ++i) {
    advance(s);
    const int16_t t = tags[i];
    const int n = static_cast<uint16_t>(t);
    uint16_t len = 0;
    const uint8_t* at = tag_locate(bytes.data(), size, t, &len);
    if (!at) continue;
    std::vector<uint8_t> data(at, at + len);
    int16_t now = t;
    if (t == BTN_BASE_TAG) {
      if (data.size() >= 4) le_put16(&data[2], static_cast<uint16_t>(next + k));
    } else if (n >= 2 && n < BTN_OLD_FIRST_NUMBER) {
      now = static_cast<int16_t>(given++);
    }
    ok = tag_put(new_list, now, data.data(), static_cast<uint16_t>(data.size()));
    // The information is read under the old number and stored under the new one, so the two lists
    // stay in step. A button without information is left for btn_repair_infos.
    if (ok && t != BTN_BASE_TAG && infos) {
      const uint16_t il = fg_get_len(infos, t);
      if (il) {
        std::vector<uint8_t> info(il);
        fg_get_block(infos, t, info.data(), il);
        ok = tag_put(new_infos, now, info.data(), il);
      }
    }
  }
  // Nothing has been written to the file at this point, so dropping both new lists leaves the old
  // data as it was.
  if (!ok) {
    if (new_list) tag_free_list(new_list);
    if (new_infos) tag_free_list(new_infos);
    return RM_ERR_MEMORY;
  }
  // After a failed put the new list still belongs to this function and is freed here; after a
  // successful one it is not touched again except to release the record.
  if (rm_put_record(list, BTN_LIST_TYPE, new_list, tag_hand_size(new_list)) != 0) {
    tag_free_list(new_list);
    tag_free_list(new_infos);
    return RM_ERR_MEMORY;
  }
  rm_release_record(list, 0);
  const RecordId info_id = infos ? infos : btn_info_list_get_or_create(file);
  if (!info_id || rm_put_record(info_id, BTN_INFO_TYPE, new_infos, tag_hand_size(new_infos)) != 0) {
    tag_free_list(new_infos);
    return RM_ERR_MEMORY;
  }
  rm_release_record(info_id, 0);
  return 0;
}

int step_target(ConvertStep* c) {
  return self(c)->target;
}
int step_current(ConvertStep* c) {
  return btn_data_version(self(c)->file);
}
bool step_needed(ConvertStep* c) {
  return step_current(c) < step_target(c);
}
int step_items(ConvertStep* c) {
  const int n = block_count(self(c)->file);
  // Renumbering goes through the blocks twice, and each pass advances the bar.
  return self(c)->target == 6 ? 2 * n : n;
}
int step_begin(ConvertStep* c) {
  Step* s = self(c);
  s->visited = 0;
  // With three items or fewer, or without a text, no dialog is opened; advance then only counts.
  s->progress = s->text && step_items(c) > 3;
  if (s->progress) open_progress(s->text, step_items(c));
  return 0;
}
int step_convert(ConvertStep* c) {
  Step* s = self(c);
  switch (s->target) {
    case 2:
      show_message(kMsgConvert, 3);
      // Data of version 1 is not converted: the user gets a message, and the error stops
      // btn_upgrade_file before the later steps.
      return RM_ERR_OLD_VERSION;
    case 3:
      return rebuild_images(s);
    case 4:
      // With a null set the walk changes no icon and only moves the bar. It opens its own dialog,
      // and since target 4 has no text in kText, step_begin has not opened another.
      btn_remove_deleted_refs(s->file, nullptr, true);
      return 0;
    case 5:
      return store_sound_sums(s);
    default:
      return renumber(s);
  }
}
int step_end(ConvertStep* c, int) {
  if (self(c)->progress) therm_close();
  // Clearing the flag keeps a repeated call from closing a dialog that is no longer open.
  self(c)->progress = false;
  return 0;
}
int step_write_version(ConvertStep* c) {
  Step* s = self(c);
  const RecordId list = btn_list_get_or_create(s->file);
  if (!list) return RM_ERR_MEMORY;
  uint8_t base[4] = {};
  // A four-byte base block is read first so that its next free number, perhaps just set by
  // renumber, survives the version change. Otherwise the number starts at BTN_OLD_FIRST_NUMBER.
  if (fg_get_len(list, BTN_BASE_TAG) == 4) {
    fg_get_block(list, BTN_BASE_TAG, base, 4);
  } else {
    le_put16(base + 2, BTN_OLD_FIRST_NUMBER);
  }
  le_put16(base, static_cast<uint16_t>(s->target));
  return fg_put_block(list, BTN_LIST_TYPE, BTN_BASE_TAG, base, 4);
}
void step_mark_changed(ConvertStep* c) {
  nd_file_set_changed(self(c)->file, true);
}

}  // namespace

int btn_data_version(int file) {
  const RecordId list = btn_list_id(file);
  const uint16_t len = list ? fg_get_len(list, BTN_BASE_TAG) : 0;
  // A file without a button list or base block counts as current, so it is not upgraded. A
  // two-byte block marks version 1; a longer one has the version in its first two bytes.
  if (len == 0) return BTN_VERSION;
  if (len == 2) return 1;
  uint8_t base[4] = {};
  fg_get_block(list, BTN_BASE_TAG, base, sizeof base);
  return le_get16(base);
}

int btn_upgrade_file(int file) {
  int result = 0;
  if (btn_data_version(file) < BTN_VERSION) {
    static constexpr int kText[7] = {0, 0, 0, 7515, 0, 7518, 7519};
    // Each target has its own needed test against the version in the file: at version 4, targets 2
    // to 4 report that they are not needed and 5 and 6 remain.
    for (int target = 2; target <= 6 && !result; ++target) {
      Step s{};
      s.ops = {step_target,        step_current, step_needed,       step_begin, step_convert,
               step_write_version, step_end,     step_mark_changed, step_items, nullptr};
      s.file = file;
      s.target = target;
      s.text = kText[target];
      result = conv_run_step(&s.ops);
    }
  }
  // Runs for files that are already current too, and after a failed step; its own error code is
  // not passed on.
  btn_repair_infos(file);
  return result;
}

// Rebuilds an information record when it is missing or its length is not that of ButtonInfo;
// others are left alone. Stops at the first write that fails and returns its code.
int btn_repair_infos(int file) {
  bool told = false;
  for (uint16_t number : numbers_of(file)) {
    // Looked up again for each button, so a list created during the loop is noticed.
    const RecordId infos = btn_info_list_id(file);
    if (infos && fg_get_len(infos, static_cast<int16_t>(number)) == sizeof(ButtonInfo)) continue;
    ButtonRecord r;
    if (!btn_read_file_record(file, number, &r)) continue;
    ButtonInfo info{};
    for (int st = 0; st < BTN_STATE_COUNT; ++st) {
      // The states' own image sizes can't be recovered here, so each state gets the size of the
      // whole button.
      info.states[st].width = r.width;
      info.states[st].height = r.height;
    }
    if (r.state_data) {
      const RecordId data = rm_make_id(file, r.state_data);
      for (int st = 0; st < BTN_STATE_COUNT; ++st)
        if (r.states[st].flags & BTN_SOUND_OWN) btn_info_set_sound_sum(&info, st, sound_sum(file, data, st));
    }
    if ((r.flags & BTN_CUSTOM) && r.source) {
      const RecordId pic = rm_make_id(file, r.source);
      if (win::HGLOBAL h = rm_get_record(pic)) {
        info.image_sum = static_cast<int32_t>(pig_bitmap_checksum(h, file));
        rm_release_record(pic, 0);
      }
    }
    // The message appears once per call, and only if there is something to repair.
    if (!told) {
      show_message(kMsgRepair, 4);
      told = true;
    }
    if (int e = btn_write_file_info(file, number, &info)) return e;
  }
  return 0;
}

void btn_remove_deleted_refs(int file, KeySet deleted, bool progress) {
  struct Ctx {
    KeySet deleted;
    bool progress;
    int done;
  } ctx{deleted, progress, 0};
  if (progress) open_progress(7516, nd_count_icons(file));
  nd_walk(
      nd_make_id(file, 1), 1,
      [](IconId icon, void* user) {
        auto* c = static_cast<Ctx*>(user);
        if (c->progress) therm_set_pos(++c->done, nullptr);
        if (!c->deleted || !ans_is_response(icon) || nd_icon_subtype(icon) != ANS_BUTTON_RESPONSE) return 1;
        const int number = nd_get_attr(icon, ANS_BUTTON);
        // The number must be in the set and also no longer name a valid button, so a reference to
        // a number that has been given out again is kept. The cast matches the set's signed 16-bit
        // entries.
        if (number >= BTN_FIRST_NUMBER && set16_contains(c->deleted, static_cast<int16_t>(number)) &&
            !btn_id_is_valid(btn_make_id(nd_id_file(icon), number)))
          btn_set_icon_button(icon, 0);
        return 1;
      },
      &ctx);
  if (progress) therm_close();
}
