// The icon property table: built from the generated records, the symbols
// of the scripting names and option words, and the lookups by symbol.
#include "store/iconprop.h"

#include <cstring>

#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"

namespace {

// The field order must match the rows of the generated data.
struct Constant {
  uint8_t category, kind, flags;
};
const Constant kTable[] = {
#include "store/iconprop_table.inc"  // generated from store/iconprop.def
};
// The row number is the property index, so a missing or extra row would leave the table out of
// step with `IPROP_COUNT`.
static_assert(sizeof kTable / sizeof kTable[0] == IPROP_COUNT, "the data file holds every property");

// Stands in for a missing getter, as `refused` does for a setter, so users of a built table can
// call both without a null check.
bool no_value(IconId, PropValue*) {
  return false;
}
bool refused(IconId, const PropValue*) {
  return false;
}

// The table lives in one movable block for the life of the program.
win::HGLOBAL g_table = nullptr;
// These arrays live apart from the table, so accessors installed before it exists, or kept across
// `iprop_release`, are copied in when it is built.
PropGetter g_getters[IPROP_COUNT];
PropSetter g_setters[IPROP_COUNT];

IconPropertyEntry* entries() {
  // The block is movable, so its address is fetched anew for each use and not stored.
  return g_table ? static_cast<IconPropertyEntry*>(mem_deref(g_table)) : nullptr;
}

// The words of a scripting option list: "0word|1word|...", the number of
// each then its word.
struct Option {
  int number;
  char word[256];
};
// Reads the option at `*at` and moves `*at` past the next bar. With "0word|1word" the first call
// gives 0 and "word" and leaves 6, the second gives 1 and "word" and leaves 11, and the third
// returns false.
bool next_option(const char* list, size_t* at, Option* out) {
  const size_t n = std::strlen(list);
  if (*at >= n) return false;
  size_t end = *at;
  while (end < n && list[end] != '|') ++end;
  size_t p = *at;
  int number = 0;
  bool digits = false;
  while (p < end && list[p] >= '0' && list[p] <= '9') {
    number = number * 10 + (list[p] - '0');
    ++p;
    digits = true;
  }
  // A word longer than 255 characters is cut to leave room for the terminating zero.
  const size_t length = end - p < sizeof out->word - 1 ? end - p : sizeof out->word - 1;
  std::memcpy(out->word, list + p, length);
  out->word[length] = 0;
  // -1 marks a word without a number.
  out->number = digits ? number : -1;
  *at = end < n ? end + 1 : end;
  return true;
}

bool option_words(int index, char* buffer, int size) {
  buffer[0] = 0;
  return str_load_resource(buffer, size, IPROP_WORD_TEXTS, index) > 0 && buffer[0];
}

}  // namespace

bool iprop_has_option(int index, int option) {
  if (index < 0 || index >= IPROP_COUNT || kTable[index].kind != IPROP_CHOICE) return false;
  // The numbers come from the dialog's label list, not from the scripting words that the symbol
  // lookups use.
  char list[512] = {};
  if (str_load_resource(list, sizeof list, IPROP_LABEL_TEXTS, index) <= 0) return false;
  size_t at = 0;
  Option o{};
  while (next_option(list, &at, &o)) {
    if (o.number == option) return true;
  }
  return false;
}

int register_icon_properties() {
  // The installers run before the table is filled, because the loop below copies what they leave
  // in the accessor arrays.
  iprop_install_switches_and_choices();
  iprop_install_expressions();
  iprop_install_objects();
  iprop_install_transitions();
  iprop_install_paths_and_displays();
  iprop_install_cursor_and_button();
  // A second call reuses the block and fills it again.
  if (!g_table) {
    g_table = mem_alloc(sizeof(IconPropertyEntry) * IPROP_COUNT, MEM_MOVABLE_ZERO);
    if (!g_table) return 0;
  }
  IconPropertyEntry* e = entries();
  for (int i = 0; i < IPROP_COUNT; ++i) {
    e[i].getter = g_getters[i] ? g_getters[i] : no_value;
    e[i].setter = g_setters[i] ? g_setters[i] : refused;
    e[i].category = kTable[i].category;
    e[i].kind = kTable[i].kind;
    e[i].flags = kTable[i].flags;
    e[i].symbol = 0;
    e[i].dialog_state[0] = 0;
    e[i].dialog_state[1] = kTable[i].kind == IPROP_CALCULATION ? 2 : 0;
  }
  // A separate pass, so every entry has its accessors and constants even when a name fails.
  // Entries not reached keep symbol 0, which `iprop_find_by_symbol` never matches.
  for (int i = 0; i < IPROP_COUNT; ++i) {
    if (!(e[i].flags & IPROP_SCRIPTED)) continue;
    char name[256] = {};
    if (str_load_resource(name, sizeof name, IPROP_SCRIPT_TEXTS, i) <= 0 || !name[0]) return 0;
    const uint32_t symbol = symdict_intern(name, 0);
    if (!symbol) return 0;
    e[i].symbol = symbol;
    char words[512];
    if (option_words(i, words, sizeof words)) {
      size_t at = 0;
      Option o{};
      while (next_option(words, &at, &o)) {
        // The option words are interned as well as the name, so a script's symbols for them exist
        // from start-up.
        if (o.word[0] && !symdict_intern(o.word, 0)) return 0;
      }
    }
  }
  return 1;
}

void iprop_release() {
  if (g_table) mem_free(g_table);
  // Reset so that `iprop_entry` answers null and the table can be built again.
  g_table = nullptr;
}

const IconPropertyEntry* iprop_entry(int index) {
  IconPropertyEntry* e = entries();
  // The result points into the table's block and must not be used after `iprop_release`.
  return e && index >= 0 && index < IPROP_COUNT ? &e[index] : nullptr;
}

void iprop_install(int index, PropGetter getter, PropSetter setter) {
  if (index < 0 || index >= IPROP_COUNT) return;
  g_getters[index] = getter;
  g_setters[index] = setter;
  // A table already built is updated too, with null replaced by the default accessor.
  if (IconPropertyEntry* e = entries()) {
    e[index].getter = getter ? getter : no_value;
    e[index].setter = setter ? setter : refused;
  }
}

bool iprop_find_by_symbol(uint32_t symbol, IconPropertyEntry* entry, int* index) {
  const IconPropertyEntry* e = entries();
  // Symbol 0 means "none" and is what unscripted entries hold.
  if (!symbol || !e) return false;
  for (int i = 0; i < IPROP_COUNT; ++i) {
    if ((e[i].flags & IPROP_SCRIPTED) && e[i].symbol == symbol) {
      // The caller gets a copy, which does not depend on the table's block.
      if (entry) *entry = e[i];
      if (index) *index = i;
      return true;
    }
  }
  return false;
}

bool iprop_symbol_to_option(int index, uint32_t symbol, int* option) {
  if (index < 0 || index >= IPROP_COUNT || !symbol) return false;
  char name[256] = {};
  if (!symdict_name(symbol, name, sizeof name) || !name[0]) return false;
  char words[512];
  if (!option_words(index, words, sizeof words)) return false;
  const size_t length = std::strlen(name);
  size_t at = 0;
  Option o{};
  while (next_option(words, &at, &o)) {
    // Only as many characters as the name has are compared, so the first numbered word that begins
    // with the name wins and the order of the words matters.
    if (o.number >= 0 && std::strncmp(o.word, name, length) == 0) {
      if (option) *option = o.number;
      return true;
    }
  }
  return false;
}

bool iprop_option_to_symbol(int index, int option, uint32_t* symbol) {
  if (index < 0 || index >= IPROP_COUNT) return false;
  char words[512];
  if (!option_words(index, words, sizeof words)) return false;
  size_t at = 0;
  Option o{};
  while (next_option(words, &at, &o)) {
    if (o.number == option && o.word[0]) {
      // Interning gives back a symbol even if the word was not yet in use; 0 means that failed.
      const uint32_t s = symdict_intern(o.word, 0);
      if (symbol) *symbol = s;
      return s != 0;
    }
  }
  return false;
}
