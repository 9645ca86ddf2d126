// The system-variable table: built once at start-up from the generated
// descriptors; names through a purgeable hash table with a linear scan when
// it cannot be made; help texts and the fixed answers of the descriptors.
#include "expr/sysvar.h"

#include <cstring>

#include "expr/ev_extrn.h"
#include "fileops/open.h"
#include "frame/hashtbl.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/ndattr.h"
#include "win/kernel.h"

namespace {

const SvTemplate kTemplates[SV_COUNT] = {
#include "sysvar_table.inc"
};

win::HGLOBAL g_table;
int16_t g_count = 0;
HashSlots g_names{};
bool g_names_built = false;
char g_start_folder[261];

SystemVariableDescriptor* table() {
  return g_table ? static_cast<SystemVariableDescriptor*>(mem_deref(g_table)) : nullptr;
}

void load_name(int j, char* buffer) {
  buffer[0] = '\0';
  str_load_resource(buffer, SV_NAME_MAX + 1, SV_NAME_TEXT, j);
}

int match_name(const char* lowered, uint16_t value, intptr_t) {
  char name[SV_NAME_MAX + 1];
  load_name(value - SV_FIRST, name);
  return name[0] && str_compare_nocase(name, lowered) == 0;
}

bool build_names() {
  if (!hs_create(&g_names, SV_COUNT)) return false;
  for (int j = 0; j < SV_COUNT; ++j) {
    char name[SV_NAME_MAX + 1];
    load_name(j, name);
    if (!name[0]) continue;
    str_lower(name);
    if (!hs_insert(&g_names, name, static_cast<uint16_t>(SV_FIRST + j))) {
      hs_free(&g_names);
      return false;
    }
  }
  g_names_built = true;
  return true;
}

const SystemVariableDescriptor* descriptor(int number) {
  if (number < SV_FIRST || number > SV_LAST || !g_count) return nullptr;
  return table() + (number - SV_FIRST);
}

}  // namespace

int sysvar_table_init() {
  if (g_table) return 1;
  g_table = mem_alloc(sizeof(SystemVariableDescriptor) * SV_COUNT, MEM_MOVABLE_ZERO);
  if (!g_table) return 0;
  SystemVariableDescriptor* d = table();
  for (int j = 0; j < SV_COUNT; ++j) {
    const SvTemplate& t = kTemplates[j];
    d[j] =
        SystemVariableDescriptor{t.kind, t.category, t.reference, t.watch_class, t.watch_parameter, t.flags};
  }
  g_count = SV_COUNT;
  g_start_folder[0] = '\0';
  win::GetCurrentDirectoryA(sizeof g_start_folder, g_start_folder);
  // The piece store reaches the compiler through its hooks.
  ev_install_store_hooks();
  return 1;
}

void sysvar_table_free() {
  if (g_names_built) hs_free(&g_names);
  g_names_built = false;
  if (g_table) mem_free(g_table);
  g_table = nullptr;
  g_count = 0;
}

const SvTemplate* sysvar_template(int number) {
  if (number < SV_FIRST || number > SV_LAST) return nullptr;
  return &kTemplates[number - SV_FIRST];
}

int sysvar_lookup(const char* name) {
  if (!name || !*name || std::strlen(name) > static_cast<size_t>(SV_NAME_MAX)) return 0;
  if (g_names_built && hs_is_discarded(&g_names)) {
    hs_free(&g_names);
    g_names_built = false;
  }
  if (g_names_built || build_names()) {
    hs_set_discardable(&g_names, 0);
    char lowered[SV_NAME_MAX + 1];
    str_copy_bounded(lowered, name, sizeof lowered);
    str_lower(lowered);
    const uint16_t found = hs_find(&g_names, lowered, match_name, 0);
    hs_set_discardable(&g_names, 1);
    return found;
  }
  for (int j = 0; j < SV_COUNT; ++j) {
    char candidate[SV_NAME_MAX + 1];
    load_name(j, candidate);
    if (candidate[0] && str_compare_nocase(candidate, name) == 0) return SV_FIRST + j;
  }
  return 0;
}

int sysvar_name(int number, char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = '\0';
  if (number < SV_FIRST || number > SV_LAST) return 0;
  char name[SV_NAME_MAX + 1];
  load_name(number - SV_FIRST, name);
  str_copy_bounded(buffer, name, size);
  return static_cast<int>(std::strlen(buffer));
}

win::HGLOBAL sysvar_help(int number) {
  win::HGLOBAL h = mem_alloc(SV_HELP_SIZE, MEM_MOVABLE_ZERO);
  if (!h) return nullptr;
  char* text = static_cast<char*>(mem_deref(h));
  text[0] = '\0';
  if (number >= SV_FIRST && number <= SV_LAST)
    str_load_resource(text, SV_HELP_SIZE, SV_HELP_TEXT, number - SV_FIRST);
  return h;
}

bool sysvar_descriptor(int number, SystemVariableDescriptor* out) {
  const SystemVariableDescriptor* d = descriptor(number);
  if (!d) return false;
  if (out) *out = *d;
  return true;
}

int sysvar_is_settable(int number) {
  const SystemVariableDescriptor* d = descriptor(number);
  return d && (d->reference & SV_SETTABLE) ? 1 : 0;
}

int sysvar_has_flag(int number, uint32_t mask) {
  const SystemVariableDescriptor* d = descriptor(number);
  return d && (d->flags & mask) ? 1 : 0;
}

int sysvar_at_class(int number) {
  const SystemVariableDescriptor* d = descriptor(number);
  return d ? d->reference & 0x1F : 0;
}

void sysvar_initial_value(ExprValue* out, int number) {
  // The piece's own settings of these two names, kept on its root icon.
  constexpr IconAttrKey kResumeSetting = 0x2000308;
  constexpr IconAttrKey kTrackAllSetting = 0x20A0102;
  int32_t value = 0;
  const int piece = cur_piece_file();
  if (piece && number == SV_RESUME) value = nd_get_attr(nd_make_id(piece, 1), kResumeSetting);
  if (piece && number == SV_CMI_TRACK_ALL) value = nd_get_attr(nd_make_id(piece, 1), kTrackAllSetting);
  ev_set_integer(value, out);
}

const char* sysvar_starting_folder() {
  return g_start_folder;
}
