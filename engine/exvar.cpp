// The variables' saved state (engine module 9): value entries, long texts
// and symbol names in records of their own, lists once each through a
// directory by slot, and the restore that brings them back shared and
// nested as they were.
#include "engine/exvar.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/pending_vars.h"
#include "expr/list.h"
#include "expr/listsave.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "host/pending.h"
#include "store/node.h"

namespace {

constexpr int kEntriesWord = 0;     // R0: the value entries
constexpr int kDirectoryWord = 10;  // R5: the lists' directory
constexpr int kNextRuntimeAt = 26;  // next run-time variable number
constexpr int kCountAt = 28;        // number of entries
constexpr uint16_t kFirstRuntime = 12289;
constexpr uint32_t kDirectoryEntry = 8;  // {i32 slot, u16 record, u16 0}
constexpr int kNoRecordLeft = 5003;
constexpr int kDamaged = 5000;

struct State {
  uint16_t entries = 0;
  uint16_t directory = 0;
  uint16_t next_runtime = kFirstRuntime;
};
State g_state;

uint32_t running_context() {
  return nd_make_id(ex_running_file(), 0);
}

void put_block(uint8_t* block, uint32_t count) {
  std::memset(block, 0, EXVAR_STATE_LENGTH);
  le_put16(block + kEntriesWord, g_state.entries);
  le_put16(block + kDirectoryWord, g_state.directory);
  le_put16(block + kNextRuntimeAt, g_state.next_runtime);
  le_put32(block + kCountAt, count);
}

// The records a saved state names besides its two own: the texts and names
// of its entries and the blocks of its lists.
std::vector<uint16_t> named_records(uint16_t entries, uint16_t directory) {
  std::vector<uint16_t> out;
  uint32_t size = 0;
  if (win::HGLOBAL h = exrec_read_copy(entries, &size)) {
    const auto* p = static_cast<const uint8_t*>(mem_deref(h));
    for (uint32_t at = 0; at + EXVAR_ENTRY_SIZE <= size; at += EXVAR_ENTRY_SIZE) {
      ExprValue v;
      std::memcpy(&v, p + at + 6, sizeof v);
      const bool text = v.kind == VK_STRING && ev_string_form(&v) == VS_STATE;
      if ((text || v.kind == VK_SYMBOL) && ev_get_u16(&v, 8)) out.push_back(ev_get_u16(&v, 8));
    }
    mem_free(h);
  }
  if (win::HGLOBAL h = exrec_read_copy(directory, &size)) {
    const auto* p = static_cast<const uint8_t*>(mem_deref(h));
    for (uint32_t at = 0; at + kDirectoryEntry <= size; at += kDirectoryEntry)
      if (const uint16_t n = le_get16(p + at + 4)) out.push_back(n);
    mem_free(h);
  }
  return out;
}

// ---- Saving ----

struct SavePass {
  std::vector<uint8_t> entries;
  std::vector<uint8_t> directory;
  std::vector<uint16_t> made;  // records made by this pass, dropped on failure
  uint32_t running = 0;
  int error = 0;
};

uint16_t put_new_record(SavePass* pass, const void* data, uint32_t size) {
  const uint16_t n = exrec_new_record();
  if (!n) {
    pass->error = kNoRecordLeft;
    return 0;
  }
  pass->made.push_back(n);
  if (const int r = exrec_put_bytes(n, data, size)) {
    pass->error = r;
    return 0;
  }
  return n;
}

bool write_list(int32_t slot, const uint8_t* block, uint32_t length, void* user) {
  auto* pass = static_cast<SavePass*>(user);
  const uint16_t n = put_new_record(pass, block, length);
  if (!n) return false;
  uint8_t entry[kDirectoryEntry] = {};
  le_put32(entry, static_cast<uint32_t>(slot));
  le_put16(entry + 4, n);
  pass->directory.insert(pass->directory.end(), entry, entry + sizeof entry);
  return true;
}

int save_value(uint32_t owner, int number, const ExprValue* value, void* data) {
  auto* pass = static_cast<SavePass*>(data);
  ExprValue saved = *value;
  if (value->kind == VK_STRING && ev_string_form(value) != VS_INLINE) {
    // A long text goes into a record of its own; the cell names it.
    const std::string text(ex_lock_value_text(value));
    ex_unlock_value_text(value);
    const uint16_t n = put_new_record(pass, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    if (!n) return 0;
    ev_set_string_state(&saved, n, static_cast<int32_t>(text.size() + 1));
  } else if (value->kind == VK_SYMBOL && ev_integer(value) != 0) {
    // A symbol's number is only good for this run's dictionary: its name
    // is kept instead.
    char name[256];
    symdict_name(static_cast<uint32_t>(ev_integer(value)), name, sizeof name);
    const uint16_t n = put_new_record(pass, name, static_cast<uint32_t>(std::strlen(name) + 1));
    if (!n) return 0;
    ev_set_symbol(0, &saved);
    ev_put_u16(&saved, 8, n);
  } else if (ev_is_list_kind(value->kind)) {
    const ListStateStore store{write_list, nullptr, nullptr, pass};
    if (const int r = list_save_value(value, store)) {
      if (!pass->error) pass->error = r;
      return 0;
    }
  } else if (value->kind > VK_OBJECT) {
    return 1;  // nothing a variable holds
  }
  saved.spare = 0;
  uint8_t entry[EXVAR_ENTRY_SIZE] = {};
  le_put32(entry, owner == pass->running ? 0 : owner);
  le_put16(entry + 4, static_cast<uint16_t>(number));
  std::memcpy(entry + 6, &saved, sizeof saved);
  pass->entries.insert(pass->entries.end(), entry, entry + sizeof entry);
  return 1;
}

int save(EngineMessage* m) {
  if (m->state_length != EXVAR_STATE_LENGTH) return EX_ERR_STATE_LENGTH;
  const std::vector<uint16_t> old = named_records(g_state.entries, g_state.directory);
  SavePass pass;
  pass.running = running_context();
  ex_vars_for_each(save_value, &pass);
  if (!pass.error && !g_state.entries && !(g_state.entries = exrec_new_record())) pass.error = kNoRecordLeft;
  if (!pass.error && !g_state.directory && !(g_state.directory = exrec_new_record()))
    pass.error = kNoRecordLeft;
  if (!pass.error)
    pass.error =
        exrec_put_bytes(g_state.entries, pass.entries.data(), static_cast<uint32_t>(pass.entries.size()));
  if (!pass.error)
    pass.error = exrec_put_bytes(g_state.directory, pass.directory.data(),
                                 static_cast<uint32_t>(pass.directory.size()));
  if (pass.error) {
    for (const uint16_t n : pass.made) exrec_delete_record(n);
    return pass.error;
  }
  // The records of the state saved before are no longer named. A damaged
  // state may have named its own two records, or numbers that were free and
  // that this save's new records took: those stay.
  std::sort(pass.made.begin(), pass.made.end());
  for (const uint16_t n : old) {
    if (n != g_state.entries && n != g_state.directory &&
        !std::binary_search(pass.made.begin(), pass.made.end(), n))
      exrec_delete_record(n);
  }
  put_block(m->state, static_cast<uint32_t>(pass.entries.size() / EXVAR_ENTRY_SIZE));
  return 0;
}

// ---- Restoring ----

using Directory = std::unordered_map<int32_t, uint16_t>;

win::HGLOBAL read_list(int32_t slot, uint32_t* length, void* user) {
  const auto* directory = static_cast<const Directory*>(user);
  const auto it = directory->find(slot);
  return it == directory->end() ? nullptr : exrec_read_copy(it->second, length);
}

void reattach(const ExprValue* cell, void*) {
  script_reattach_object(cell);
}

// A saved cell made a value of this run again: texts and names read back
// from their records, lists restored or shared. Answers whether the value
// is one to keep.
bool restore_value(ExprValue* cell, int number, const ListStateStore& store) {
  cell->spare = 0;
  if (cell->kind == VK_STRING) {
    if (ev_string_form(cell) == VS_INLINE) {
      // At most 7 characters, ended inside the cell whatever the bytes say.
      char text[8];
      std::memcpy(text, reinterpret_cast<const uint8_t*>(cell) + 8, 7);
      text[7] = '\0';
      ev_set_string(cell, text);
    } else if (ev_string_form(cell) == VS_STATE && ev_get_u16(cell, 8)) {
      const std::string text(ex_lock_value_text(cell));
      ex_unlock_value_text(cell);
      ev_set_string(cell, text.c_str());
    } else {
      ev_init_value(cell);  // nothing a saved state holds
    }
    return true;
  }
  if (cell->kind == VK_SYMBOL) {
    ExprValue record;
    ev_set_string_state(&record, ev_get_u16(cell, 8), 0);
    const std::string name(ev_get_u16(cell, 8) ? ex_lock_value_text(&record) : "");
    if (ev_get_u16(cell, 8)) ex_unlock_value_text(&record);
    ev_set_symbol(static_cast<int32_t>(name.empty() ? 0 : symdict_intern(name.c_str(), 1)), cell);
    return true;
  }
  if (ev_is_list_kind(cell->kind)) {
    list_restore_value(cell, store);  // a list that cannot come back leaves the empty string
    // An object rebuilt in this pass counts this variable already; one kept
    // alive by another holder does not.
    if (ev_is_list_kind(cell->kind) && list_get_mark(cell) != 3) {
      list_add_ref(cell);
      list_note_variable(number, 0, cell);
    }
    return true;
  }
  return cell->kind <= VK_VARREF;
}

int restore(EngineMessage* m) {
  if (m->state_length != EXVAR_STATE_LENGTH) return EX_ERR_STATE_LENGTH;
  const uint16_t entries = le_get16(m->state + kEntriesWord);
  const uint16_t directory_record = le_get16(m->state + kDirectoryWord);
  const uint32_t count = le_get32(m->state + kCountAt);
  // Both in one record, the next save would write one over the other.
  if (entries && entries == directory_record) return kDamaged;
  uint32_t size = 0;
  win::HGLOBAL rec = exrec_read_copy(entries, &size);
  if (!rec) return 8;
  if (size / EXVAR_ENTRY_SIZE != count || size % EXVAR_ENTRY_SIZE) {
    mem_free(rec);
    return kDamaged;
  }
  Directory directory;
  if (win::HGLOBAL h = exrec_read_copy(directory_record, &size)) {
    const auto* p = static_cast<const uint8_t*>(mem_deref(h));
    for (uint32_t at = 0; at + kDirectoryEntry <= size; at += kDirectoryEntry)
      directory.emplace(le_get32s(p + at), le_get16(p + at + 4));
    mem_free(h);
  } else {
    mem_free(rec);
    return 8;
  }
  if (list_remap_begin() != 0) {
    mem_free(rec);
    return 8;
  }
  // The values of the run before are replaced whole by the saved ones.
  ex_forget_running_values();
  list_clear_marks();
  const ListStateStore store{nullptr, read_list, reattach, &directory};
  const uint32_t running = running_context();
  const auto* p = static_cast<const uint8_t*>(mem_deref(rec));
  std::vector<ExprValue> displaced;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = p + i * EXVAR_ENTRY_SIZE;
    const uint32_t owner = le_get32(entry);
    const int number = le_get16(entry + 4);
    ExprValue cell;
    std::memcpy(&cell, entry + 6, sizeof cell);
    if (number >= 8193 && number <= 12288) continue;  // system variables keep their own values
    // Values are kept by file; the running piece's are saved as file 0.
    const uint32_t file = owner & 0xFFFF0000u;
    if (!restore_value(&cell, number, store)) continue;
    ExprValue gone;
    ex_put_restored_value(file ? file : running, number, &cell, &gone);
    displaced.push_back(gone);
  }
  list_remap_end();
  // A variable saved twice keeps its second value. The first is freed only
  // now: a list freed during the pass could still be named by a later
  // saved list, and its slot reused by another.
  for (ExprValue& v : displaced) ev_free_value(&v);
  mem_free(rec);
  g_state.entries = entries;
  g_state.directory = directory_record;
  g_state.next_runtime = le_get16(m->state + kNextRuntimeAt);
  return 0;
}

}  // namespace

int ex_var_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      g_state = State{};
      g_state.entries = exrec_new_record();
      g_state.directory = exrec_new_record();
      put_block(m->state, 0);
      m->state_length = EXVAR_STATE_LENGTH;
      return 0;
    case EM_RESTORE:
      return restore(m);
    case EM_SAVE:
      return save(m);
    case EM_FREE:
      // The running values stay where the variables keep them; the records
      // belong to the saved state.
      g_state = State{};
      return 0;
    case EM_RESET:
      for (const uint16_t n : named_records(g_state.entries, g_state.directory)) exrec_delete_record(n);
      exrec_delete_record(g_state.entries);
      exrec_delete_record(g_state.directory);
      g_state = State{};
      return 0;
    default:
      return 0;
  }
}
