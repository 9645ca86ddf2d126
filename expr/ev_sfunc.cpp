// The system-function table: built once at start-up from the generated
// records, looked up by name through a hash table that may be purged and
// rebuilt, queried by the parser, and dispatched by the evaluator.
#include "expr/ev_sfunc.h"

#include <cctype>
#include <cstring>

#include "engine/exentry.h"
#include "engine/exvalues.h"
#include "expr/evstub.h"
#include "expr/fileprop.h"
#include "expr/pending.h"
#include "expr/sfback.h"
#include "expr/sfcmi.h"
#include "expr/sfconst.h"
#include "expr/sfconst_prop.h"
#include "expr/sfcontxt.h"
#include "expr/sfcurs.h"
#include "expr/sfdisp.h"
#include "expr/sfeval.h"
#include "expr/sffile.h"
#include "expr/sfgen.h"
#include "expr/sfgraf.h"
#include "expr/sficon.h"
#include "expr/sfjump.h"
#include "expr/sflist.h"
#include "expr/sfload.h"
#include "expr/sfmath.h"
#include "expr/sfmorx.h"
#include "expr/sfnetld.h"
#include "expr/sfole.h"
#include "expr/sfpal.h"
#include "expr/sfstr.h"
#include "expr/sftime.h"
#include "frame/hashtbl.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "media/vdofunc.h"

namespace {

// Row i describes function SF_FIRST + i, whatever its number field says, so the included rows must
// stand in number order without gaps: 31005 is found at row 5. Being constant, the table answers
// sysfunc_template even while no records exist.
const SfTemplate kTemplates[SF_COUNT] = {
#include "sysfunc_table.inc"
};

// Every module's bodies; a function without one runs the placeholder.
struct BodyList {
  const SfBody* bodies;
  // A pointer, because the count is defined by the module and read only when sysfunc_table_init
  // walks the lists.
  const int* count;
};
// Order counts when two lists give the same number: init stores each accepted entry over the one
// before, so the later list wins.
const BodyList kBodyLists[] = {
    {kEvstubBodies, &kEvstubBodyCount},     {kSfmathBodies, &kSfmathBodyCount},
    {kSfstrBodies, &kSfstrBodyCount},       {kSflistBodies, &kSflistBodyCount},
    {kSftimeBodies, &kSftimeBodyCount},     {kSffileBodies, &kSffileBodyCount},
    {kSfcontxtBodies, &kSfcontxtBodyCount}, {kSfcursBodies, &kSfcursBodyCount},
    {kSfjumpBodies, &kSfjumpBodyCount},     {kSficonBodies, &kSficonBodyCount},
    {kSfgrafBodies, &kSfgrafBodyCount},     {kSfloadBodies, &kSfloadBodyCount},
    {kSfgenBodies, &kSfgenBodyCount},       {kSfdispBodies, &kSfdispBodyCount},
    {kExvaluesBodies, &kExvaluesBodyCount}, {kSfevalBodies, &kSfevalBodyCount},
    {kSfconstBodies, &kSfconstBodyCount},   {kSfconstPropBodies, &kSfconstPropBodyCount},
    {kExentryBodies, &kExentryBodyCount},   {kSfbackBodies, &kSfbackBodyCount},
    {kSfpalBodies, &kSfpalBodyCount},       {kSfcmiBodies, &kSfcmiBodyCount},
    {kSfnetldBodies, &kSfnetldBodyCount},   {kSfoleBodies, &kSfoleBodyCount},
    {kSfmorxBodies, &kSfmorxBodyCount},     {kVideoBodies, &kVideoBodyCount},
};

win::HGLOBAL g_table;  // SF_COUNT records
int16_t g_count = 0;
bool g_placeholder[SF_COUNT];
HashSlots g_names{};
// True from a successful build until hs_free. It stays true when the table's memory is discarded,
// so sysfunc_lookup must ask for that separately.
bool g_names_built = false;
// The context of the innermost call now running, 0 when none is.
uint32_t g_context = 0;

// The table is held locked while it exists, so its address stays put.
SystemFunctionRecord* g_records = nullptr;

SystemFunctionRecord* records() {
  return g_records;
}

int g_misformed = 0;

// The form the dispatch calls a result kind's body through.
SfEntryForm form_for(uint8_t result_kind) {
  switch (result_kind) {
    case VK_STRING:
      return SF_FORM_STRING;
    case VK_REAL:
      return SF_FORM_REAL;
    case VK_NUMBER:
    case VK_ANY:
      return SF_FORM_VALUE;
    // Integer and symbol bodies both return an int32_t and share this form. Kinds that
    // sysfunc_dispatch never calls a body for also land here.
    default:
      return SF_FORM_INTEGER;
  }
}

// Must group the kinds just as form_for and sysfunc_dispatch do: the dispatch reads the union
// member chosen by result kind, and another member would be called through the wrong function
// type.
SfEntry placeholder_for(uint8_t result_kind) {
  SfEntry e{};
  switch (result_kind) {
    case VK_STRING:
      e.string = sf_pending_string;
      break;
    case VK_REAL:
      e.real = sf_pending_real;
      break;
    case VK_NUMBER:
    case VK_ANY:
      e.value = sf_pending_value;
      break;
    default:
      e.integer = sf_pending_integer;
      break;
  }
  return e;
}

// The name of function i from the string table (empty when it has none).
void load_name(int i, char* buffer) {
  buffer[0] = '\0';
  str_load_resource(buffer, SF_NAME_MAX + 1, SF_NAME_TEXT, i);
}

// A name cut to 40 bytes without splitting a double-byte character.
void cut_name(const char* name, char* out) {
  // With 39 single-byte characters before a double-byte one, bytes is 39 and step 2; 41 exceeds
  // 40, so the copy ends at 39 bytes. out needs room for SF_NAME_MAX + 1 bytes.
  int bytes = 0;
  const char* p = name;
  while (*p && bytes < SF_NAME_MAX) {
    const char* next = str_next_char(p);
    const int step = static_cast<int>(next - p);
    if (bytes + step > SF_NAME_MAX) break;
    bytes += step;
    p = next;
  }
  std::memcpy(out, name, static_cast<size_t>(bytes));
  out[bytes] = '\0';
}

// The check hs_find makes on a candidate. The stored value is the function number, so the name is
// loaded again from the string table and compared; nonzero means a match.
int match_name(const char* lowered, uint16_t value, intptr_t) {
  char name[SF_NAME_MAX + 1];
  load_name(value - SF_FIRST, name);
  return name[0] && str_compare_nocase(name, lowered) == 0;
}

// Enters every named function under its lowered name. It is all or nothing: a failed insert frees
// the table, since a partial one would report existing functions as unknown.
bool build_names() {
  if (!hs_create(&g_names, SF_COUNT)) return false;
  for (int i = 0; i < SF_COUNT; ++i) {
    char name[SF_NAME_MAX + 1];
    load_name(i, name);
    if (!name[0]) continue;
    str_lower(name);
    // The largest number, 31330, fits in 16 bits, and 0 is never stored, which leaves it free to
    // mean "not found".
    if (!hs_insert(&g_names, name, static_cast<uint16_t>(SF_FIRST + i))) {
      hs_free(&g_names);
      return false;
    }
  }
  g_names_built = true;
  return true;
}

// Gives an empty text rather than null for a number outside the table, or before init, so the
// argument queries can walk it unchecked.
const char* signature_of(int number) {
  const SystemFunctionRecord* r = sysfunc_record(number);
  return r && r->signature ? r->signature : "";
}

// Either case gives the same kind; case matters only to sysfunc_min_args. Other characters, "."
// included, give -1.
int letter_kind(char c) {
  // Signature letters are ASCII.
  switch (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) {
    case 'A':
      return VK_ANY;
    case 'L':
      return VK_INTEGER;
    case 'N':
      return VK_NUMBER;
    case 'O':
      return VK_LIST;
    case 'P':
      return VK_PROPLIST;
    case 'Q':
      return VK_RECT;
    case 'R':
      return VK_REAL;
    case 'S':
      return VK_STRING;
    case 'T':
      return VK_POINT;
    case 'V':
      return VK_VARREF;
    case 'Y':
      return VK_SYMBOL;
    default:
      return -1;
  }
}

}  // namespace

// Returns 1 when the table stands, also on a repeated call, and 0 when memory runs out.
// Placeholders go in first, so a function that no list provides can still be called.
int sysfunc_table_init() {
  if (g_table) return 1;
  g_table = mem_alloc(sizeof(SystemFunctionRecord) * SF_COUNT, MEM_MOVABLE_ZERO);
  if (!g_table) return 0;
  g_records = static_cast<SystemFunctionRecord*>(mem_lock(g_table));
  SystemFunctionRecord* r = records();
  for (int i = 0; i < SF_COUNT; ++i) {
    const SfTemplate& t = kTemplates[i];
    r[i].entry = placeholder_for(t.result_kind);
    r[i].category = t.category;
    r[i].result_kind = t.result_kind;
    r[i].call_class = t.call_class;
    r[i].signature = t.signature;
    r[i].flags = t.flags;
    g_placeholder[i] = true;
  }
  for (const BodyList& list : kBodyLists) {
    for (int k = 0; k < *list.count; ++k) {
      const SfBody& b = list.bodies[k];
      // A number outside the table would write beyond the record block.
      if (b.number < SF_FIRST || b.number > SF_LAST) continue;
      // A body of the wrong form is passed over, for example an integer body given for a VK_REAL
      // function; the first such number is kept for sysfunc_misformed_body.
      if (b.entry.form != form_for(r[b.number - SF_FIRST].result_kind)) {
        if (!g_misformed) g_misformed = b.number;
        continue;
      }
      r[b.number - SF_FIRST].entry = b.entry.entry;
      // The mask lets a module add this one flag only; the others come from the template.
      r[b.number - SF_FIRST].flags |= b.flags & SF_EXACT_TEXT;
      g_placeholder[b.number - SF_FIRST] = false;
    }
  }
  // Set once the records are complete, because sysfunc_record gives null while the count is 0.
  g_count = SF_COUNT;
  sfnetld_enter_symbols();
  return 1;
}

int sysfunc_misformed_body() {
  return g_misformed;
}

// Pointers obtained from sysfunc_record end here. The cleared handle lets sysfunc_table_init build
// the table again.
void sysfunc_table_free() {
  fprop_destroy(&fprop_table());
  if (g_names_built) hs_free(&g_names);
  g_names_built = false;
  if (g_table) {
    mem_unlock(g_table);
    mem_free(g_table);
  }
  g_table = nullptr;
  g_records = nullptr;
  g_count = 0;
}

const SystemFunctionRecord* sysfunc_record(int number) {
  if (number < SF_FIRST || number > SF_LAST || !g_count) return nullptr;
  return records() + (number - SF_FIRST);
}

const SfTemplate* sysfunc_template(int number) {
  if (number < SF_FIRST || number > SF_LAST) return nullptr;
  return &kTemplates[number - SF_FIRST];
}

bool sysfunc_is_placeholder(int number) {
  return number >= SF_FIRST && number <= SF_LAST && g_placeholder[number - SF_FIRST];
}

// Returns the function number or 0. Only the first 40 bytes of the name count, and case does not.
int sysfunc_lookup(const char* name) {
  if (!name) return 0;
  char searched[SF_NAME_MAX + 1];
  cut_name(name, searched);
  // A discarded table still has to be freed before build_names creates it anew.
  if (g_names_built && hs_is_discarded(&g_names)) {
    hs_free(&g_names);
    g_names_built = false;
  }
  if (g_names_built || build_names()) {
    // Held in memory during the search, then made discardable again so that it can be purged
    // between look-ups.
    hs_set_discardable(&g_names, 0);
    char lowered[SF_NAME_MAX + 1];
    std::memcpy(lowered, searched, sizeof lowered);
    str_lower(lowered);
    const uint16_t found = hs_find(&g_names, lowered, match_name, 0);
    hs_set_discardable(&g_names, 1);
    return found;
  }
  // Without memory for the hash table, the names are loaded and compared one by one: slower, with
  // the same rule for a match.
  for (int i = 0; i < SF_COUNT; ++i) {
    char candidate[SF_NAME_MAX + 1];
    load_name(i, candidate);
    if (candidate[0] && str_compare_nocase(candidate, searched) == 0) return SF_FIRST + i;
  }
  return 0;
}

int sysfunc_resolve(const char* name, int* number) {
  if (number) *number = 0;
  if (!name) return 21;
  // Checked here because sysfunc_lookup cuts the name: a longer one whose first 40 bytes match a
  // function would otherwise be accepted.
  if (std::strlen(name) > static_cast<size_t>(SF_NAME_MAX)) return 27;
  const int found = sysfunc_lookup(name);
  if (number) *number = found;
  if (!found) return 21;
  const SystemFunctionRecord* r = sysfunc_record(found);
  // The function exists but may not be used: the caller gets 21, though *number already holds what
  // was found.
  if (r && r->category == SF_CAT_NOT_PROVIDED) return 21;
  return 0;
}

// A null buffer only checks the range. A function without a name still returns 0, with an empty
// buffer.
int sysfunc_name(int number, char* buffer) {
  if (buffer) buffer[0] = '\0';
  if (number < SF_FIRST || number > SF_LAST) return 21;
  if (buffer) load_name(number - SF_FIRST, buffer);
  return 0;
}

// Leading capitals are the required arguments, so "SNl" needs 2.
int sysfunc_min_args(int number) {
  int n = 0;
  for (const char* s = signature_of(number); *s && std::isupper(static_cast<unsigned char>(*s)); ++s) ++n;
  return n;
}

int sysfunc_max_args(int number) {
  const char* s = signature_of(number);
  // A "." anywhere means the last arguments may repeat without limit; otherwise each letter is one
  // argument, and "SNl" takes up to 3.
  if (std::strchr(s, '.')) return 32767;
  return static_cast<int>(std::strlen(s));
}

int sysfunc_arg_kind(int number, int position) {
  const char* s = signature_of(number);
  if (!*s || position < 0) return 255;
  // Letters in order; a letter followed by "." covers every later position.
  int at = 0;
  for (const char* p = s; *p; ++p) {
    if (*p == '.') continue;
    // For "SN.", position 0 returns at S below, while positions 1 and 7 both end here with the
    // kind of N.
    if (p[1] == '.') return letter_kind(*p) < 0 ? 255 : letter_kind(*p);
    if (at == position) return letter_kind(*p) < 0 ? 255 : letter_kind(*p);
    ++at;
  }
  return 255;
}

int sysfunc_call_class(int number) {
  const SystemFunctionRecord* r = sysfunc_record(number);
  return r ? r->call_class : 0;
}

int sysfunc_has_flag(int number, uint32_t mask) {
  const SystemFunctionRecord* r = sysfunc_record(number);
  // One bit of the mask is enough.
  return r && (r->flags & mask) ? 1 : 0;
}

int sysfunc_category(int number) {
  const SystemFunctionRecord* r = sysfunc_record(number);
  return r ? r->category : 0;
}

int sysfunc_result_kind(int number) {
  const SystemFunctionRecord* r = sysfunc_record(number);
  // Not 0, which is itself a result kind, that of strings.
  return r ? r->result_kind : -1;
}

bool sysfunc_reads_arguments_only(int number) {
  const SfTemplate* t = sysfunc_template(number);
  // The rule goes by module name: a new "sfstr" body with one of these result kinds must neither
  // assign nor run code, or borrowed arguments could change under it.
  if (!t || !g_count || std::strcmp(t->module, "sfstr") != 0) return false;
  return t->result_kind == VK_STRING || t->result_kind == VK_INTEGER || t->result_kind == VK_SYMBOL;
}

win::HGLOBAL sysfunc_help(int number) {
  if (number < SF_FIRST || number > SF_LAST) return nullptr;
  char text[3072];
  if (str_load_resource(text, sizeof text, SF_HELP_TEXT, number - SF_FIRST) <= 0) return nullptr;
  return str_new_handle(text);
}

// Always returns 0. For a number outside the table the result is left untouched, so the caller
// must initialise it first, as call_function does.
int sysfunc_execute(uint32_t context, int number, int argc, ExprValue* args, ExprValue* result) {
  if (number >= SF_FIRST && number <= SF_LAST && g_count)
    sysfunc_dispatch(context, number, argc, args, result);
  return 0;
}

void sysfunc_dispatch(uint32_t context, int number, int argc, ExprValue* args, ExprValue* result) {
  const SystemFunctionRecord* r = sysfunc_record(number);
  if (!r) return;
  // A body may evaluate code that calls functions in turn (Eval): the
  // caller's context comes back when the inner call ends.
  const uint32_t outer_context = g_context;
  // From here on, every path must reach the restore at the end; an early return would leave the
  // outer call with this context.
  g_context = context;
  const char* s = r->signature ? r->signature : "";
  for (int i = 0; i < argc && *s; ++i) {
    const int kind = letter_kind(*s);
    if (kind < 0) break;
    // Converts in the caller's cells. A variable reference must stay one, and "any" takes the
    // value as it comes.
    if (kind != VK_ANY && kind != VK_VARREF) ev_convert_value(&args[i], kind);
    // The last letter, or one before ".", stays for the remaining arguments: with "SN." and four
    // arguments the kinds are S, N, N, N.
    if (s[1] != '.' && s[1] != '\0') ++s;
  }
  // The record may move if a body grows memory: copy what the call needs.
  const SfEntry entry = r->entry;
  const uint8_t result_kind = r->result_kind;
  const bool exact = (r->flags & SF_EXACT_TEXT) != 0;
  switch (result_kind) {
    case VK_STRING:
      if (exact)
        ev_set_string_exact(result, entry.string(argc, args));
      else
        ev_set_string_handle(result, entry.string(argc, args));
      break;
    case VK_INTEGER:
      ev_set_integer(entry.integer(argc, args), result);
      break;
    case VK_REAL:
      ev_set_real(entry.real(argc, args), result);
      break;
    case VK_SYMBOL:
      ev_set_symbol(entry.integer(argc, args), result);
      break;
    case VK_NUMBER:
    case VK_ANY: {
      ExprValue cell;
      ev_init_value(&cell);
      // The body may fill the cell, return a pointer to another value, or return null, in which
      // case the cell is used as it stands.
      const ExprValue* filled = entry.value(&cell, argc, args);
      *result = filled ? *filled : cell;
      break;
    }
    // No body is called for other result kinds; the result is just initialised.
    default:
      ev_init_value(result);
      break;
  }
  g_context = outer_context;
}

uint32_t sysfunc_current_context() {
  return g_context;
}
