// Placeholders of the engine services that the expression language calls.
#include "engine/pending_vars.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/exdata.h"
#include "engine/exkernel.h"
#include "engine/experm.h"
#include "engine/exrec.h"
#include "engine/extrig.h"
#include "engine/xv.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "frame/mem32_w.h"
#include "store/utils.h"

namespace {
std::map<std::pair<uint32_t, int>, ExprValue> g_stored;
// Running values: per file, a cell per variable number in pages of 256,
// so that reading and assigning in a loop costs an index rather than a
// search, and a slot stays where it is until every running value is
// forgotten (evaluators may keep its address).
constexpr size_t kPage = 256;
using RunningSlot = ExRunningSlot;
struct RunningFile {
  std::vector<std::unique_ptr<RunningSlot[]>> pages;
  RunningSlot* find(size_t number) const {
    const size_t page = number / kPage;
    return page < pages.size() && pages[page] ? &pages[page][number % kPage] : nullptr;
  }
  RunningSlot& make(size_t number) {
    const size_t page = number / kPage;
    if (page >= pages.size()) pages.resize(page + 1);
    if (!pages[page]) pages[page] = std::make_unique<RunningSlot[]>(kPage);
    return pages[page][number % kPage];
  }
};
std::unordered_map<uint32_t, RunningFile> g_running;
uint32_t g_last_file = 0xFFFFFFFFu;
RunningFile* g_last_slots = nullptr;
uint32_t g_running_stamp = 1;

// An assignment that could not be made leaves the old value; the caller has
// the error and the learner is told (the engine tells of one problem a run).
int assign_failed(uint32_t icon, int error) {
  ex_report_icon_error(icon ? icon : ex_running_icon(), error);
  return error;
}

[[gnu::noinline]] RunningFile& slots_of_other(uint32_t file) {
  g_last_slots = &g_running[file];
  g_last_file = file;
  return *g_last_slots;
}

inline RunningFile& slots_of(uint32_t file) {
  if (file == g_last_file && g_last_slots) return *g_last_slots;
  return slots_of_other(file);
}

RunningSlot* find_running(uint32_t file, int number) {
  if (number < 0) return nullptr;
  RunningSlot* slot = slots_of(file).find(static_cast<size_t>(number));
  return slot && slot->held ? slot : nullptr;
}
uint32_t g_redirect = 0;

uint32_t file_of(uint32_t context, uint32_t icon) {
  const uint32_t id = icon ? icon : context;
  return id & 0xFFFF0000u;
}
}  // namespace

int ex_get_variable(uint32_t context, int number, uint32_t icon, ExprValue* out) {
  if (number >= 8193 && number <= 12288) {
    sysvar_get(context, number, icon, out);
  } else {
    if (const RunningSlot* slot = find_running(file_of(context, icon), number)) {
      ev_copy_value(out, &slot->value);
    } else if (!ut_read_value(file_of(context, icon), number, out)) {
      ev_set_integer(0, out);
    }
  }
  return !ev_is_empty(out);
}

int ex_view_variable(uint32_t context, int number, uint32_t icon, ExprValue* out) {
  if (number < 8193 || number > 12288) {
    if (const RunningSlot* slot = find_running(file_of(context, icon), number)) {
      const ExprValue& v = slot->value;
      if (v.kind == VK_STRING && ev_string_form(&v) == VS_BLOCK) {
        const win::HGLOBAL h(static_cast<uint32_t>(ev_get_i32(&v, 8)));
        // The block is not resized or freed while the variable keeps it.
        // The view carries the text's length, checked against the block
        // here, so that readers need not count a long text again.
        const int32_t length = ev_get_i32(&v, 4);
        const char* text = static_cast<const char*>(mem_deref(h));
        if (text && length >= 1 && static_cast<uint32_t>(length) <= mem_get_size(h) &&
            text[length - 1] == '\0') {
          ev_set_string_view(out, text, length);
          return 1;
        }
      }
    }
  }
  return ex_get_variable(context, number, icon, out);
}

namespace {
// Puts an owned value into the running cell of the variable.
int keep_running(uint32_t file, int number, const ExprValue& owned) {
  if (number < 0 || number > 0xFFFF) {
    ExprValue drop = owned;
    ev_free_value(&drop);
    return EV_ERR_ARGUMENT;
  }
  RunningSlot& slot = slots_of(file).make(static_cast<size_t>(number));
  // The old value is let go before the new one is in: the notices of a list
  // may reach code that assigns variables (slots do not move meanwhile).
  if (slot.held) {
    ExprValue old = slot.value;
    slot.held = false;
    ev_init_value(&slot.value);
    if (ev_is_list_kind(old.kind)) list_drop_variable(number, 0, &old);
    ev_free_value(&old);
  }
  slot.value = owned;
  slot.held = true;
  if (ev_is_list_kind(owned.kind)) list_note_variable(number, 0, &owned);
  return 0;
}
}  // namespace

int ex_set_variable(uint32_t context, int number, uint32_t icon, ExprValue* value) {
  if (number >= 8193 && number <= 12288) {
    ExprValue copy;
    if (ev_copy_value(&copy, value) == EV_ERR_MEMORY) return assign_failed(icon, EV_ERR_MEMORY);
    sysvar_set(context, number, icon, &copy);
    ev_free_value(&copy);
    // The assignment counts as a change whatever the setter did.
    ex_notify_trigger(1, static_cast<uint32_t>(number));
    return 0;
  }
  ExprValue copy;
  if (ev_copy_value(&copy, value) == EV_ERR_MEMORY) return assign_failed(icon, EV_ERR_MEMORY);
  const int r = keep_running(file_of(context, icon), number, copy);
  if (r == 0) ex_notify_trigger(1, static_cast<uint32_t>(number));
  return r;
}

int ex_take_variable(uint32_t context, int number, uint32_t icon, ExprValue* value) {
  // System variables act on a copy; a borrowed text is copied so the
  // variable owns it.
  const bool copies = (number >= 8193 && number <= 12288) ||
                      (value->kind == VK_STRING && ev_string_form(value) == VS_BORROWED);
  if (copies) {
    const int r = ex_set_variable(context, number, icon, value);
    ev_free_value(value);
    ev_init_value(value);
    return r;
  }
  const ExprValue owned = *value;
  ev_init_value(value);
  const int r = keep_running(file_of(context, icon), number, owned);
  if (r == 0) ex_notify_trigger(1, static_cast<uint32_t>(number));
  return r;
}

void ex_forget_running_values() {
  for (auto& [file, slots] : g_running) {
    for (size_t page = 0; page < slots.pages.size(); ++page) {
      if (!slots.pages[page]) continue;
      for (size_t k = 0; k < kPage; ++k) {
        RunningSlot& slot = slots.pages[page][k];
        if (!slot.held) continue;
        const int number = static_cast<int>(page * kPage + k);
        if (ev_is_list_kind(slot.value.kind)) list_drop_variable(number, 0, &slot.value);
        ev_free_value(&slot.value);
      }
    }
  }
  g_running.clear();
  g_last_file = 0xFFFFFFFFu;
  g_last_slots = nullptr;
  ++g_running_stamp;
}

ExRunningSlot* ex_running_slot(uint32_t context, int number) {
  if (number < 0 || number > 0xFFFF || (number >= 8193 && number <= 12288)) return nullptr;
  return &slots_of(file_of(context, 0)).make(static_cast<size_t>(number));
}

uint32_t ex_running_stamp() {
  return g_running_stamp;
}

int ex_vars_for_each(ExVariableVisit visit, void* data) {
  list_clear_marks();
  for (const auto& [file, slots] : g_running) {
    for (size_t page = 0; page < slots.pages.size(); ++page) {
      if (!slots.pages[page]) continue;
      for (size_t k = 0; k < kPage; ++k) {
        RunningSlot& slot = slots.pages[page][k];
        if (slot.held && !visit(file, static_cast<int>(page * kPage + k), &slot.value, data)) return 0;
      }
    }
  }
  return 1;
}

void ex_put_restored_value(uint32_t owner, int number, const ExprValue* value, ExprValue* displaced) {
  if (displaced) ev_init_value(displaced);
  if (number < 0 || number > 0xFFFF) return;
  RunningSlot& slot = slots_of(owner & 0xFFFF0000u).make(static_cast<size_t>(number));
  if (slot.held) {
    // Twice in one saved state: the first value goes.
    if (ev_is_list_kind(slot.value.kind)) list_drop_variable(number, 0, &slot.value);
    if (displaced)
      *displaced = slot.value;
    else
      ev_free_value(&slot.value);
  }
  slot.value = *value;
  slot.held = true;
}

int ex_read_stored_variable(uint32_t file_context, int number, ExprValue* out) {
  auto it = g_stored.find({file_context & 0xFFFF0000u, number});
  if (it == g_stored.end()) {
    ev_init_value(out);
    return 0;
  }
  ev_copy_value(out, &it->second);
  return 1;
}

int ex_store_variable(uint32_t file_context, int number, const ExprValue* value) {
  ExprValue copy;
  if (ev_copy_value(&copy, value) == EV_ERR_MEMORY) return EV_ERR_MEMORY;
  auto key = std::make_pair(file_context & 0xFFFF0000u, number);
  auto it = g_stored.find(key);
  if (it != g_stored.end()) {
    ev_free_value(&it->second);
    it->second = copy;
  } else {
    g_stored.emplace(key, copy);
  }
  return 0;
}

void ex_drop_stored_variable(uint32_t file_context, int number) {
  auto it = g_stored.find({file_context & 0xFFFF0000u, number});
  if (it == g_stored.end()) return;
  ev_free_value(&it->second);
  g_stored.erase(it);
}

void ex_forget_stored_variables() {
  for (auto& [key, value] : g_stored) ev_free_value(&value);
  g_stored.clear();
}

int ex_judgement_counter_get(int number, ExprValue* out) {
  return ex_score_get(number, out);
}
int ex_judgement_counter_set(int number, const ExprValue* value) {
  return ex_score_set(number, value);
}
uint32_t ex_redirect_icon() {
  return g_redirect;
}
void ex_set_redirect_icon(uint32_t icon) {
  g_redirect = icon;
}
uint32_t ex_last_match(uint32_t) {
  return 0;
}
uint32_t ex_running_icon() {
  return ex_engine_started() ? ex_current_icon() : 0;
}
uint32_t ex_editing_icon() {
  return 0;
}
int ex_engine_running() {
  return ex_engine_started();
}
uint32_t ex_find_runtime_variable(int, const char*) {
  return 0;
}
uint8_t* ex_icon_flags(uint32_t* size) {
  return ex_icon_table(size);
}
void ex_set_entry_text(uint32_t, const char*) {}
void ex_clear_entry_preset() {}
void ex_set_resume(int on) {
  if (!ex_resume_property()) return;
  ex_set_resume_flag(on);
  if (!on)
    ex_post_request(
        EXK_REQ_CALLBACK, 0, [](int32_t, intptr_t) { ex_save_state(1); }, 0);
}
void ex_set_timeout_limit(double) {}
void ex_set_force_caps(uint32_t, int) {}
void ex_set_resume_icon(uint32_t) {}
void ex_set_icon_log(int32_t value) {
  ex_set_icon_log_depth(value);
}
void ex_redraw_checked(uint32_t) {}
void ex_set_frame_period(int32_t) {}
void ex_set_direct_to_screen(uint32_t, int) {}
void ex_set_preroll(uint32_t, int32_t) {}
namespace {
uint32_t g_eval_context = 0;
}
void ex_set_eval_context(uint32_t icon) {
  g_eval_context = icon;
}
uint32_t ex_eval_context() {
  return g_eval_context;
}
int ex_resolve_reference(uint32_t, int number) {
  return number;
}
void ex_set_track_all(int) {}

void ex_sync_set_mode(int mode, uint32_t icon) {
  ex_sync_point(mode, icon);
}
int ex_sync_is_void() {
  return !ex_engine_started();
}
void ex_set_timeout_target(uint32_t) {}

int ex_records_folder_text(char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  return 0;
}
