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
#include "engine/exvalues.h"
#include "engine/pending_vars.h"
#include "expr/list.h"
#include "expr/listsave.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "host/events.h"
#include "host/pending.h"
#include "host/script.h"
#include "store/node.h"
#include "store/tag.h"

namespace {

constexpr int kEntriesWord = 0;          // R0: the value entries
constexpr int kScriptingWord = 6;        // R3: the scripting objects' data
constexpr int kEventsWord = 8;           // R4: the external events' state
constexpr int kDirectoryWord = 10;       // R5: the lists' directory
constexpr int kNextRuntimeAt = 26;       // next run-time variable number
constexpr int kCountAt = 28;             // number of entries
constexpr uint32_t kDirectoryEntry = 8;  // {i32 slot, u16 record, u16 0}
constexpr int kNoRecordLeft = 5003;
constexpr int kDamaged = 5001;
// The tagged lists beside the entries, at their words of the block: names
// of run-time variables, entry texts, per-icon EventLastMatched and
// Preroll, the array, tracking texts.
enum Extra { kNames, kEntryTexts, kEventMatch, kPreroll, kArray, kTracking, kExtraCount };
constexpr int kExtraWord[kExtraCount] = {14, 16, 18, 20, 22, 24};
constexpr uint32_t kNameMax = 40;

struct State {
  uint16_t entries = 0;
  uint16_t directory = 0;
  uint16_t scripting = 0;
  uint16_t events = 0;
  uint16_t extras[kExtraCount] = {};
};
State g_state;

uint32_t running_context() {
  return nd_make_id(ex_running_file(), 0);
}

void put_block(uint8_t* block, uint32_t count) {
  std::memset(block, 0, EXVAR_STATE_LENGTH);
  le_put16(block + kEntriesWord, g_state.entries);
  le_put16(block + kDirectoryWord, g_state.directory);
  le_put16(block + kScriptingWord, g_state.scripting);
  le_put16(block + kEventsWord, g_state.events);
  for (int k = 0; k < kExtraCount; ++k) le_put16(block + kExtraWord[k], g_state.extras[k]);
  le_put16(block + kNextRuntimeAt, static_cast<uint16_t>(ex_values_extras().next_runtime));
  le_put32(block + kCountAt, count);
}

// The records a saved state names besides its two own: the texts and names
// of its entries and the blocks of its lists.
// The record a saved cell names for its text or symbol name, else 0.
uint16_t cell_record(const ExprValue& v) {
  const bool text = v.kind == VK_STRING && ev_string_form(&v) == VS_STATE;
  return text || v.kind == VK_SYMBOL ? ev_get_u16(&v, 8) : 0;
}

// Calls the function with each 16-byte cell of a tagged list of values.
template <typename F>
void each_saved_cell(uint16_t record, F f) {
  uint32_t size = 0;
  win::HGLOBAL h = record ? exrec_read_copy(record, &size) : nullptr;
  if (!h) return;
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  for (uint32_t at = 0; at + 4 <= size;) {
    const int16_t tag = le_get16s(p + at);
    const uint16_t length = le_get16(p + at + 2);
    if (tag == 0 || at + 4 + length > size) break;
    if (length == sizeof(ExprValue)) {
      ExprValue v;
      std::memcpy(&v, p + at + 4, sizeof v);
      f(tag, v);
    }
    at += 4 + tag_padded(length);
  }
  mem_free(h);
}

std::vector<uint16_t> named_records(uint16_t entries, uint16_t directory, const uint16_t* extras = nullptr) {
  std::vector<uint16_t> out;
  if (extras) {
    for (const Extra k : {kEventMatch, kPreroll, kArray}) {
      each_saved_cell(extras[k], [&](int16_t, const ExprValue& v) {
        if (const uint16_t n = cell_record(v)) out.push_back(n);
      });
    }
  }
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

// The 16 bytes a value is saved as: long texts and symbol names in records
// of their own, lists written once each. 0 to leave the value out (nothing
// a variable holds), -1 on failure.
int saved_cell(SavePass* pass, const ExprValue* value, ExprValue* out) {
  ExprValue saved = *value;
  if (value->kind == VK_STRING && ev_string_form(value) != VS_INLINE) {
    // A long text goes into a record of its own; the cell names it.
    const std::string text(ex_lock_value_text(value));
    ex_unlock_value_text(value);
    const uint16_t n = put_new_record(pass, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    if (!n) return -1;
    ev_set_string_state(&saved, n, static_cast<int32_t>(text.size() + 1));
  } else if (value->kind == VK_SYMBOL && ev_integer(value) != 0) {
    // A symbol's number is only good for this run's dictionary: its name
    // is kept instead.
    char name[256];
    symdict_name(static_cast<uint32_t>(ev_integer(value)), name, sizeof name);
    const uint16_t n = put_new_record(pass, name, static_cast<uint32_t>(std::strlen(name) + 1));
    if (!n) return -1;
    ev_set_symbol(0, &saved);
    ev_put_u16(&saved, 8, n);
  } else if (ev_is_list_kind(value->kind)) {
    const ListStateStore store{write_list, nullptr, nullptr, pass};
    if (const int r = list_save_value(value, store)) {
      if (!pass->error) pass->error = r;
      return -1;
    }
  } else if (value->kind > VK_OBJECT) {
    return 0;  // nothing a variable holds
  }
  saved.spare = 0;
  *out = saved;
  return 1;
}

int save_value(uint32_t owner, int number, const ExprValue* value, void* data) {
  auto* pass = static_cast<SavePass*>(data);
  ExprValue saved;
  const int r = saved_cell(pass, value, &saved);
  if (r <= 0) return r == 0;
  uint8_t entry[EXVAR_ENTRY_SIZE] = {};
  le_put32(entry, owner == pass->running ? 0 : owner);
  le_put16(entry + 4, static_cast<uint16_t>(number));
  std::memcpy(entry + 6, &saved, sizeof saved);
  pass->entries.insert(pass->entries.end(), entry, entry + sizeof entry);
  return 1;
}

// A tagged list as one record's bytes; false when an entry does not fit.
struct TagBytes {
  std::vector<uint8_t> bytes;
  bool put(uint16_t tag, const void* data, uint32_t length) {
    if (length > TAG_MAX_ENTRY || bytes.size() + 6 + tag_padded(length) >= TAG_BLOCK_LIMIT) return false;
    uint8_t head[4];
    le_put16(head, tag);
    le_put16(head + 2, static_cast<uint16_t>(length));
    bytes.insert(bytes.end(), head, head + 4);
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + length);
    if (length & 1) bytes.push_back(0);
    return true;
  }
  void end() { bytes.push_back(0), bytes.push_back(0); }
};

// The lists beside the entries. A list value kept per icon or in the array
// is saved as the empty value: the lists' directory belongs to variables.
bool save_extras(SavePass* pass, std::vector<uint8_t> out[kExtraCount]) {
  const ExvExtras& x = ex_values_extras();
  TagBytes lists[kExtraCount];
  for (const auto& [number, a] : x.adopted) {
    std::vector<uint8_t> data(4);
    le_put32(data.data(), static_cast<uint32_t>(a.users));
    data.insert(data.end(), a.name.begin(), a.name.end());
    data.push_back(0);
    if (!lists[kNames].put(number, data.data(), static_cast<uint32_t>(data.size()))) return false;
  }
  const std::pair<Extra, const std::map<uint16_t, std::string>*> texts[] = {{kEntryTexts, &x.entry_texts},
                                                                            {kTracking, &x.tracking_texts}};
  for (const auto& [k, map] : texts) {
    for (const auto& [icon, text] : *map)
      if (!lists[k].put(icon, text.c_str(), static_cast<uint32_t>(text.size() + 1))) return false;
  }
  const std::pair<Extra, const std::map<uint16_t, ExprValue>*> values[] = {
      {kEventMatch, &x.event_match}, {kPreroll, &x.preroll}, {kArray, &x.array}};
  for (const auto& [k, map] : values) {
    for (const auto& [key, value] : *map) {
      ExprValue saved;
      ev_init_value(&saved);
      if (!ev_is_list_kind(value.kind) && saved_cell(pass, &value, &saved) < 0) return false;
      if (!lists[k].put(key, &saved, sizeof saved)) return false;
    }
  }
  for (int k = 0; k < kExtraCount; ++k) {
    lists[k].end();
    out[k].swap(lists[k].bytes);
  }
  return true;
}

// The external events' state: {u16 count, count u16 icon numbers of the
// Event responses waiting (within the running piece), the 16-byte cell of
// the queue}. Nothing when no response waits and nothing is queued.
bool save_events(SavePass* pass, std::vector<uint8_t>* out) {
  out->clear();
  std::vector<uint16_t> icons;
  for (const uint32_t icon : event_save_enabled())
    if (nd_id_file(icon) == nd_id_file(pass->running)) icons.push_back(nd_id_number(icon));
  ExprValue queue;
  event_queue_value(&queue);
  ExprValue saved;
  ev_init_value(&saved);
  const bool ok = queue.kind != VK_LIST || saved_cell(pass, &queue, &saved) >= 0;
  ev_free_value(&queue);
  if (!ok) return false;
  if (icons.empty() && saved.kind != VK_LIST) return true;
  out->resize(2 + 2 * icons.size() + sizeof saved);
  le_put16(out->data(), static_cast<uint16_t>(icons.size()));
  for (size_t i = 0; i < icons.size(); ++i) le_put16(out->data() + 2 + 2 * i, icons[i]);
  std::memcpy(out->data() + 2 + 2 * icons.size(), &saved, sizeof saved);
  return true;
}

int save(EngineMessage* m) {
  if (m->state_length != EXVAR_STATE_LENGTH) return EX_ERR_STATE_LENGTH;
  const std::vector<uint16_t> old = named_records(g_state.entries, g_state.directory, g_state.extras);
  SavePass pass;
  pass.running = running_context();
  ex_vars_for_each(save_value, &pass);
  std::vector<uint8_t> extras[kExtraCount];
  if (!pass.error && !save_extras(&pass, extras) && !pass.error) pass.error = 8;
  for (int k = 0; k < kExtraCount && !pass.error; ++k) {
    if (!g_state.extras[k] && !(g_state.extras[k] = exrec_new_record())) pass.error = kNoRecordLeft;
    if (!pass.error)
      pass.error =
          exrec_put_bytes(g_state.extras[k], extras[k].data(), static_cast<uint32_t>(extras[k].size()));
  }
  std::vector<uint8_t> scripting;
  if (!pass.error && script_save_instances(&scripting) != 0) pass.error = 8;
  if (!pass.error && !g_state.scripting && !(g_state.scripting = exrec_new_record()))
    pass.error = kNoRecordLeft;
  if (!pass.error)
    pass.error =
        exrec_put_bytes(g_state.scripting, scripting.data(), static_cast<uint32_t>(scripting.size()));
  std::vector<uint8_t> events;
  if (!pass.error && !save_events(&pass, &events) && !pass.error) pass.error = 8;
  if (!pass.error && events.empty() && g_state.events) {
    exrec_delete_record(g_state.events);
    g_state.events = 0;
  }
  if (!pass.error && !events.empty() && !g_state.events && !(g_state.events = exrec_new_record()))
    pass.error = kNoRecordLeft;
  if (!pass.error && !events.empty())
    pass.error = exrec_put_bytes(g_state.events, events.data(), static_cast<uint32_t>(events.size()));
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
  const auto own = [](uint16_t n) {
    for (const uint16_t e : g_state.extras)
      if (n == e) return true;
    return n == g_state.entries || n == g_state.directory || n == g_state.scripting || n == g_state.events;
  };
  for (const uint16_t n : old) {
    if (!own(n) && !std::binary_search(pass.made.begin(), pass.made.end(), n)) exrec_delete_record(n);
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

using TagEntries = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;

// The entries of one tagged list of the saved state: 0, 8 when its record
// is missing, 5001 when the list is damaged. A state saved before the list
// existed names no record: no entries.
int read_tag_record(uint16_t record, TagEntries* out) {
  out->clear();
  if (!record) return 0;
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(record, &size);
  if (!h) return 8;
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  int r = tag_check(p, size) == 0 ? 0 : kDamaged;
  for (uint32_t at = 0; !r && at + 2 <= size;) {
    const uint16_t tag = le_get16(p + at);
    if (!tag) break;
    const uint16_t length = le_get16(p + at + 2);
    out->emplace_back(tag, std::vector<uint8_t>(p + at + 4, p + at + 4 + length));
    at += 4 + tag_padded(length);
  }
  mem_free(h);
  return r;
}

bool ended_text(const std::vector<uint8_t>& data) {
  return !data.empty() && data.back() == 0 && std::memchr(data.data(), 0, data.size()) == &data.back();
}

// Reads and checks the lists beside the entries, converting their values:
// 0, or the error with nothing kept.
int restore_extras(const uint8_t* block, const ListStateStore& store, ExvExtras* x) {
  TagEntries lists[kExtraCount];
  for (int k = 0; k < kExtraCount; ++k) {
    if (const int r = read_tag_record(le_get16(block + kExtraWord[k]), &lists[k])) return r;
  }
  x->next_runtime = le_get16(block + kNextRuntimeAt);
  if (x->next_runtime < EXV_FIRST_RUNTIME || x->next_runtime > EXV_LAST_RUNTIME + 1) return kDamaged;
  for (const auto& [tag, data] : lists[kNames]) {
    // {i32 users, the name and its NUL}: at most 40 characters.
    if (tag < EXV_FIRST_RUNTIME || tag >= x->next_runtime || data.size() < 6 || data.size() > kNameMax + 5)
      return kDamaged;
    const std::vector<uint8_t> name(data.begin() + 4, data.end());
    const int32_t users = le_get32s(data.data());
    if (!ended_text(name) || users < 1) return kDamaged;
    x->adopted[tag] = ExvAdopted{users, reinterpret_cast<const char*>(name.data())};
  }
  for (const auto& [k, map] :
       {std::pair{kEntryTexts, &x->entry_texts}, std::pair{kTracking, &x->tracking_texts}}) {
    for (const auto& [tag, data] : lists[k]) {
      if (!ended_text(data)) return kDamaged;
      (*map)[tag] = reinterpret_cast<const char*>(data.data());
    }
  }
  for (const Extra k : {kEventMatch, kPreroll, kArray}) {
    for (const auto& [tag, data] : lists[k]) {
      if (data.size() != sizeof(ExprValue)) return kDamaged;
      if (k == kArray && (tag < 1 || tag > EXV_ARRAY_LAST + 1)) return kDamaged;
    }
  }
  std::map<uint16_t, ExprValue>* const values[] = {&x->event_match, &x->preroll, &x->array};
  int at = 0;
  for (const Extra k : {kEventMatch, kPreroll, kArray}) {
    for (const auto& [tag, data] : lists[k]) {
      ExprValue cell;
      std::memcpy(&cell, data.data(), sizeof cell);
      if (ev_is_list_kind(cell.kind) || !restore_value(&cell, 0, store)) ev_init_value(&cell);
      (*values[at])[tag] = cell;
    }
    ++at;
  }
  return 0;
}

void free_extras(ExvExtras* x) {
  for (auto* map : {&x->event_match, &x->preroll, &x->array}) {
    for (auto& [key, v] : *map) ev_free_value(&v);
    map->clear();
  }
}

// Read within its bytes: a count that runs past them, or a queue cell that
// is not a list, restores no queue.
void restore_events(const uint8_t* p, uint32_t size, uint32_t running, const ListStateStore& store) {
  if (size < 2) return;
  const uint32_t count = le_get16(p);
  if (2 + 2 * count + sizeof(ExprValue) != size) return;
  std::vector<uint32_t> icons;
  for (uint32_t i = 0; i < count; ++i)
    icons.push_back(nd_make_id(nd_id_file(running), le_get16(p + 2 + 2 * i)));
  event_restore_enabled(icons);
  ExprValue cell;
  std::memcpy(&cell, p + 2 + 2 * count, sizeof cell);
  if (cell.kind != VK_LIST || !restore_value(&cell, 0, store)) return;
  event_restore_queue(&cell);
}

int restore(EngineMessage* m) {
  if (m->state_length != EXVAR_STATE_LENGTH) return EX_ERR_STATE_LENGTH;
  event_init();
  const uint16_t entries = le_get16(m->state + kEntriesWord);
  const uint16_t directory_record = le_get16(m->state + kDirectoryWord);
  const uint32_t count = le_get32(m->state + kCountAt);
  // Two lists in one record, the next save would write one over the other.
  const uint16_t scripting = le_get16(m->state + kScriptingWord);
  const uint16_t events = le_get16(m->state + kEventsWord);
  std::vector<uint16_t> records{entries, directory_record, scripting, events};
  for (int k = 0; k < kExtraCount; ++k) {
    if (const uint16_t r = le_get16(m->state + kExtraWord[k])) records.push_back(r);
  }
  std::sort(records.begin(), records.end());
  if (std::adjacent_find(records.begin(), records.end(),
                         [](uint16_t a, uint16_t b) { return a && a == b; }) != records.end())
    return kDamaged;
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
  const ListStateStore store{nullptr, read_list, reattach, &directory};
  ExvExtras extras;
  if (const int r = restore_extras(m->state, store, &extras)) {
    free_extras(&extras);
    mem_free(rec);
    return r;
  }
  if (list_remap_begin() != 0) {
    free_extras(&extras);
    mem_free(rec);
    return 8;
  }
  // The values of the run before are replaced whole by the saved ones.
  ex_forget_running_values();
  list_clear_marks();
  ex_values_replace_extras(&extras);
  free_extras(&extras);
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
  // The external events: the responses that waited, and the queue, whose
  // lists come back in this pass like the variables' own.
  g_state.events = 0;
  if (win::HGLOBAL h = events ? exrec_read_copy(events, &size) : nullptr) {
    restore_events(static_cast<const uint8_t*>(mem_deref(h)), size, running, store);
    mem_free(h);
    g_state.events = events;
  }
  list_remap_end();
  // A variable saved twice keeps its second value. The first is freed only
  // now: a list freed during the pass could still be named by a later
  // saved list, and its slot reused by another.
  for (ExprValue& v : displaced) ev_free_value(&v);
  mem_free(rec);
  g_state.entries = entries;
  g_state.directory = directory_record;
  // The objects' data: damaged data is reported and skipped.  A number
  // naming no record is not kept: the next save would write the objects
  // over whatever record takes that number meanwhile.
  g_state.scripting = 0;
  if (win::HGLOBAL h = scripting ? exrec_read_copy(scripting, &size) : nullptr) {
    script_restore_instances(static_cast<const uint8_t*>(mem_deref(h)), size);
    mem_free(h);
    g_state.scripting = scripting;
  }
  for (int k = 0; k < kExtraCount; ++k) g_state.extras[k] = le_get16(m->state + kExtraWord[k]);
  return 0;
}

}  // namespace

int ex_var_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      event_init();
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
      // belong to the saved state. The queued events and the last match go
      // with the run, and no response waits any longer.
      event_init();
      g_state = State{};
      return 0;
    case EM_RESET:
      for (const uint16_t n : named_records(g_state.entries, g_state.directory, g_state.extras))
        exrec_delete_record(n);
      for (const uint16_t n : g_state.extras) exrec_delete_record(n);
      exrec_delete_record(g_state.entries);
      exrec_delete_record(g_state.directory);
      if (g_state.scripting) exrec_delete_record(g_state.scripting);
      if (g_state.events) exrec_delete_record(g_state.events);
      g_state = State{};
      ex_values_free();
      event_reset();
      script_forget_all(1);
      return 0;
    case EM_EDIT:
      if (m->notice_kind > 1) return 0;
      return ex_variable_notice(static_cast<int>(m->notice_kind), le_get32(m->notice + 2),
                                le_get16(m->notice + 10));
    default:
      return 0;
  }
}
