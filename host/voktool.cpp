// The tool list: records sorted by the symbol number of their display name,
// filled from the registry, and the menu commands that run and enable them.
#include "host/voktool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "frame/symdict.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"

// Keeps one sorted list of tool records, addressed by position from 1 or by menu command. Start-up
// scans the component folder and adds a record, with counted references to its dictionaries, for
// registrations of the tool interface. Commands are attached to records afterwards, and running or
// asking about a command makes a fresh tool object from the registration and releases it after the
// call. The scan needs the registry in the host slot, and vok_stop_services empties the list
// before the host stops.
const VokIID IID_IVokTool = {0xACCFF6D4, 0x0018, 0x10D5, {0x00, 0x00, 0x08, 0x00, 0x07, 0xFC, 0x20, 0xC1}};

namespace {

// The vector is made on first use and never deleted, so no destructor runs on it at exit;
// tool_list_free drops its contents.
std::vector<ToolRecord>& tools() {
  static auto* list = new std::vector<ToolRecord>;
  return *list;
}

const VokDictionaryOps& dict_ops(RegDictionary* d) {
  return *reinterpret_cast<const VokDictionaryOps*>(reinterpret_cast<VokInterface*>(d)->ops);
}
VokInterface* face(RegDictionary* d) {
  return reinterpret_cast<VokInterface*>(d);
}

VokResult visit(RegDictionary* file, const char*, uint32_t, uint32_t, uint32_t, RegDictionary*,
                RegDictionary* reg, const VokIID*, const VokIID* iid, void* user) {
  if (!iid || std::memcmp(iid, &IID_IVokTool, sizeof *iid) != 0) return VOK_OK;
  // The result is not looked at: a registration without a display name is left out and the scan
  // goes on.
  tool_list_add(reg, file, 0);
  (void)user;  // the application asks for no SetAlwaysCallRegister
  return VOK_OK;
}

const ToolRecord* by_command(int32_t command) {
  // Zero stands for no command, so it must not match a record whose command is still 0.
  if (command == 0) return nullptr;
  for (const ToolRecord& t : tools())
    if (t.command == command) return &t;
  return nullptr;
}

// Takes null, so the result of by_command can be passed straight in. The caller releases the tool.
VokInterface* make_tool(const ToolRecord* t) {
  VokRegistry* registry = vok_registry();
  if (!t || !registry) return nullptr;
  VokInterface* tool = nullptr;
  if (registry->ops->create_instance_from_entry(vok_iface(registry), t->registration, &IID_IVokTool, &tool) !=
      VOK_OK)
    return nullptr;
  return tool;
}

}  // namespace

VokResult tool_list_add(RegDictionary* registration, RegDictionary* file, int32_t flag) {
  if (!registration) return VOK_E_BADARG;
  char name[32] = {};
  const VokResult e =
      dict_ops(registration).get_value(face(registration), REG_TEXT, name, sizeof name, "displayNameString");
  if (e != VOK_OK) return e;
  // Names are cut to 31 bytes, so two that differ only later get the same symbol and count as one
  // tool.
  name[sizeof name - 1] = '\0';
  const uint32_t symbol = symdict_intern(name, 0);
  if (!symbol) return VOK_E_NOMEMORY;
  auto& list = tools();
  // The order is that of symbol numbers, not of the alphabet. With 40 and 75 in the list, 60 goes
  // in before 75; a second 60 finds the first, which stays, and no references are taken.
  const auto at = std::lower_bound(list.begin(), list.end(), symbol,
                                   [](const ToolRecord& r, uint32_t s) { return r.symbol < s; });
  if (at != list.end() && at->symbol == symbol) return VOK_OK;
  int32_t always = 0;
  if (dict_ops(registration)
          .get_value(face(registration), REG_INT32, &always, sizeof always, "alwaysEnabled") != VOK_OK)
    always = 0;
  // References are taken before the insert so that a listed record already owns them; a failed
  // insert gives both back.
  dict_ops(registration).unk.add_ref(face(registration));
  if (file) dict_ops(file).unk.add_ref(face(file));
  try {
    list.insert(at, ToolRecord{symbol, registration, file, flag, 0, always});
  } catch (const std::bad_alloc&) {
    dict_ops(registration).unk.release(face(registration));
    if (file) dict_ops(file).unk.release(face(file));
    return VOK_E_NOMEMORY;
  }
  return VOK_OK;
}

int32_t tool_list_start() {
  tool_list_free();
  vok_enum_folder_registrations(visit, nullptr, 1);
  return 0;
}

void tool_list_free() {
  auto& list = tools();
  while (!list.empty()) {
    ToolRecord t = list.back();
    // The record leaves the list before its references go, so the list never shows one whose
    // dictionaries were released.
    list.pop_back();
    dict_ops(t.registration).unk.release(face(t.registration));
    if (t.file) dict_ops(t.file).unk.release(face(t.file));
  }
  std::vector<ToolRecord>().swap(list);
}

int tool_list_count() {
  return int(tools().size());
}

// Hands out a pointer into the vector, which a later add or free can make invalid.
bool tool_list_get(int index, const ToolRecord** out) {
  if (out) *out = nullptr;
  if (index < 1 || index > tool_list_count() || !out) return false;
  *out = &tools()[size_t(index - 1)];
  return true;
}

void tool_list_set_command(int index, int32_t command) {
  if (index >= 1 && index <= tool_list_count()) tools()[size_t(index - 1)].command = command;
}

bool tool_list_texts(int index, char* name, int name_size, char* category, int category_size) {
  const ToolRecord* t = nullptr;
  if (!tool_list_get(index, &t) || !name || name_size <= 0 || !category || category_size <= 0) return false;
  name[0] = category[0] = '\0';
  symdict_name(t->symbol, name, name_size);
  name[name_size - 1] = '\0';
  // A missing category is no failure: it comes back empty and the answer is still true.
  if (dict_ops(t->registration)
          .get_value(face(t->registration), REG_TEXT, category, uint32_t(category_size),
                     "displayCategoryString") != VOK_OK)
    category[0] = '\0';
  category[category_size - 1] = '\0';
  return true;
}

// True means that a tool was made and called; what its invoke answered is not passed on.
bool tool_run(int32_t command) {
  VokInterface* tool = make_tool(by_command(command));
  if (!tool) return false;
  reinterpret_cast<const VokToolOps*>(tool->ops)->invoke(tool);
  // The tool's own business from here: it holds itself while it needs to.
  vok_unk_release(tool);
  return true;
}

int32_t tool_is_enabled(int32_t command) {
  const ToolRecord* t = by_command(command);
  if (!t) return 0;
  // A nonzero alwaysEnabled value answers at once, without making the tool object.
  if (t->always_enabled) return t->always_enabled;
  VokInterface* tool = make_tool(t);
  if (!tool) return 0;
  int32_t enabled = 0;
  if (reinterpret_cast<const VokToolOps*>(tool->ops)->get_enabled(tool, &enabled) != VOK_OK) enabled = 0;
  vok_unk_release(tool);
  return enabled;
}

// Unlike tool_is_enabled, tells an unknown command, -1, from a disabled tool, 0.
int tool_item_enabled(int command) {
  if (!by_command(command)) return -1;
  return tool_is_enabled(command) ? 1 : 0;
}
