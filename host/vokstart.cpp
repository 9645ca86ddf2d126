// Starting and stopping the extension host, and the helpers that reach it.
#include "host/vokstart.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "display/fxplugin.h"
#include "frame/aprintf.h"
#include "frame/ini_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "host/events.h"
#include "host/ixasset.h"
#include "host/pending.h"
#include "host/script.h"
#include "host/viewer.h"
#include "host/vokfdata.h"
#include "host/vokhost.h"
#include "host/voknotify.h"
#include "host/voktool.h"
#include "host/vokvalue.h"
#include "host/xasstreg.h"
#include "text/pending.h"
#include "win/kernel.h"

// Brings the component host up and down and keeps it, with one counted registry reference, in a
// global slot that the helpers here read. Start-up fills and finishes the host, sets the slot and
// only then interrogates components; services such as the tool list come later because they scan
// through that slot. Enumeration wraps each folder registration in a short-lived counted object,
// which callers hand back to read values or create instances. The numbers given out on the way
// hold dictionaries, so they are dropped before the host goes.
const VokIID IID_IVokInterrogate = {
    0xAA3E3B1E, 0x4773, 0x11CF, {0x82, 0x4E, 0x00, 0x00, 0x94, 0x03, 0xC7, 0x0F}};
const VokIID IID_IVokTerminate = {
    0xD74E09F4, 0x4773, 0x11CF, {0x82, 0x4E, 0x00, 0x00, 0x94, 0x03, 0xC7, 0x0F}};

namespace {

constexpr int kStrComponentFolder = 7867;
constexpr int kStrCacheFile = 7868;
constexpr int kStrDirectory = 6796;  // section; its key VokCacheFiles is 6796 + 12
constexpr int kKeyCacheFiles = 12;
constexpr int kMsgComponents = 23;  // choice 1 duplicate, 2 failure
constexpr uint32_t kComponentFolderKind = 1;
constexpr int kDepth = 5;
constexpr int kPathMax = 260;

// The host is destroyed through this slot, while the registry is a counted reference of the slot's
// own. The interrogated mark lets the termination pass run only after an interrogation pass.
struct HostSlot {
  VokHost* host;
  VokRegistry* registry;
  uint32_t interrogated;
};
HostSlot g_slot{};
std::string g_folder_override;
bool g_folder_overridden = false;
VokPassCounts g_passes{};

// Drops the numbers the registry enumeration gave (before the host goes).
void forget_numbers();

// The position of the last character, double-byte safe; -1 for "".
int last_char_at(const char* s) {
  int last = -1;
  for (int i = 0; s[i];) {
    last = i;
    i += win::IsDBCSLeadByte(static_cast<uint8_t>(s[i])) && s[i + 1] ? 2 : 1;
  }
  return last;
}

// The scan from the front matters because the second byte of a double-byte character can equal a
// backslash, 0x5C. Where 0x83 is a lead byte, a path ending in 83 5C is left whole: its last
// character starts at the 83.
void drop_trailing_backslash(char* s) {
  const int i = last_char_at(s);
  if (i >= 0 && s[i] == '\\') s[i] = 0;
}

// Answers the new total length, or 0 with the buffer untouched. With a 261-byte buffer and a
// 7-character tail, a folder of 253 characters gives 260 and fits; one of 254 is refused.
int append_string(char* buffer, int size, int id) {
  char tail[64] = {};
  if (str_load_resource(tail, sizeof tail, id, 0) <= 0) return 0;
  const size_t have = std::strlen(buffer), add = std::strlen(tail);
  if (int(have + add) >= size || int(have + add) > kPathMax) return 0;
  std::memcpy(buffer + have, tail, add + 1);
  return int(have + add);
}

// ---- Interrogation and termination ----

struct Pass {
  // What one pass hands to interrogate_entry through the scan's user pointer: which interface to
  // look for and which flag marks a registration as done.
  bool start;
  const char* done_key;
};

// Answers VOK_OK for skipped and failed entries too, so one component does not end the pass for
// the others. The component's own answer is ignored.
VokResult interrogate_entry(RegDictionary*, const char*, uint32_t, uint32_t, uint32_t, RegDictionary*,
                            RegDictionary* reg, const VokIID*, const VokIID* iid, void* user) {
  auto* pass = static_cast<Pass*>(user);
  const VokIID* wanted = pass->start ? &IID_IVokInterrogate : &IID_IVokTerminate;
  if (!vok_same_iid(iid, wanted) || reg_dict_flag(reg, pass->done_key)) return VOK_OK;
  VokRegistry* r = g_slot.registry;
  VokInterface* obj = nullptr;
  if (r->ops->create_instance_from_entry(vok_iface(r), reg, wanted, &obj) != VOK_OK || !obj) return VOK_OK;
  using OnceFn = VokResult (*)(VokInterface*);
  // Slots 0 to 2 are query, add_ref and release, so slot 3 is the first method of either
  // interface. Both are called with the object alone.
  reinterpret_cast<OnceFn>(obj->ops[3])(obj);
  vok_unk_release(obj);
  // Set only after the call, so an entry whose object could not be made stays unmarked and is
  // tried again by a later pass of the same kind.
  reg_dict_set_flag(reg, pass->done_key, 1);
  return VOK_OK;
}

// Does nothing until the slot holds both host and registry. Start and termination use separate
// flags, so a registration marked by one pass still gets the other. The count rises per pass, even
// when no registration matched.
void interrogate_all(uint32_t kinds, bool start) {
  if (!g_slot.host || !g_slot.registry) return;
  Pass pass{start,
            regkey_intern_text(g_slot.host->keys, start ? "_rt_WasInterrogated" : "_rt_WasTerminated")};
  if (!pass.done_key) return;
  vok_enum_folder_registrations(interrogate_entry, &pass, kinds);
  (start ? g_passes.interrogations : g_passes.terminations)++;
}

}  // namespace

// ---- Folders ----

int vok_component_folder(char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  // The replacement folder is used as it stands: nothing is appended to it, so it has to carry its
  // own ending backslash if paths need one.
  if (g_folder_overridden) {
    if (int(g_folder_override.size()) >= size) return 0;
    std::memcpy(buffer, g_folder_override.c_str(), g_folder_override.size() + 1);
    return int(g_folder_override.size());
  }
  char folder[kPathMax + 1] = {};
  if (ut_program_folder(folder, sizeof folder, 0) <= 0) return 0;
  drop_trailing_backslash(folder);
  // A folder too long for the buffer is cut to size - 1 bytes, which leaves append_string no room.
  // It then answers 0 and the buffer is cleared, so a shortened path is not handed out.
  std::strncpy(buffer, folder, size_t(size) - 1);
  buffer[size - 1] = 0;
  const int n = append_string(buffer, size, kStrComponentFolder);
  if (!n) buffer[0] = 0;
  return n;
}

int vok_cache_file_path(char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  char folder[kPathMax + 1] = {};
  ini_read_string_res(folder, sizeof folder, kStrDirectory, 0, kKeyCacheFiles, "");
  if (!folder[0]) ini_windows_folder(folder, sizeof folder);
  if (!folder[0]) return 0;
  drop_trailing_backslash(folder);
  std::strncpy(buffer, folder, size_t(size) - 1);
  buffer[size - 1] = 0;
  const int n = append_string(buffer, size, kStrCacheFile);
  if (!n) buffer[0] = 0;
  return n;
}

void vok_set_component_folder(const char* folder) {
  g_folder_overridden = folder != nullptr;
  g_folder_override = folder ? folder : "";
}

VokPassCounts vok_pass_counts() {
  return g_passes;
}

// ---- Host start and stop ----

VokResult vok_host_start_all() {
  char cache[kPathMax + 1] = {};
  const bool has_cache = vok_cache_file_path(cache, sizeof cache) > 0;
  VokHost* host = nullptr;
  VokResult result = vok_host_create(nullptr, has_cache ? cache : nullptr, &CLSID_VokAppServices,
                                     VOK_HOST_NO_PROGRESS, &host);
  if (!result) result = vok_host_start(host);
  if (!result) result = vok_host_add_builtin(host, vok_host_entry_points());
  if (!result) {
    char folder[kPathMax + 1] = {};
    if (vok_component_folder(folder, sizeof folder) > 0) vok_host_add_folder(host, folder, kDepth);
  }
  VokResult finish = host ? vok_host_finish(host, nullptr, nullptr) : VOK_E_NOTAVAILABLE;
  // Stored even after a failed step, so that vok_host_stop can still destroy the host.
  g_slot.host = host;
  if (!result) {
    if (host && host->registry) {
      // The slot takes its own reference, which vok_host_stop gives back. Host and registry must
      // both be in the slot before the pass below, which returns at once without them.
      host->registry->ops->unk.add_ref(vok_iface(host->registry));
      g_slot.registry = host->registry;
      interrogate_all(kComponentFolderKind, true);
      g_slot.interrogated = 1;
      // Duplicate classes bring up a message but leave the result alone.
      if (vok_host_has_duplicate(host) == VOK_E_DUPCLASS) show_message(kMsgComponents, 1);
    } else {
      result = VOK_E_NOTAVAILABLE;
    }
  }
  // A failure of the finish step alone is shown here too, yet the function answers the result of
  // the earlier steps.
  if (result || finish) show_message(kMsgComponents, 2);
  return result;
}

// The order matters: the termination pass needs the registry and host still in the slot, and the
// dictionaries and the registry reference are given back before the host is destroyed. After a
// start that never reached interrogation, the termination pass is left out.
void vok_host_stop() {
  // Objects of the host's classes that the program keeps go first.
  vok_host_classes_stopping();
  forget_numbers();
  if (g_slot.interrogated) {
    interrogate_all(kComponentFolderKind, false);
    g_slot.interrogated = 0;
  }
  if (g_slot.registry) {
    g_slot.registry->ops->unk.release(vok_iface(g_slot.registry));
    g_slot.registry = nullptr;
  }
  vok_host_destroy(&g_slot.host);
}

// Answers the first failure and starts nothing after it; the services already up stay up until
// vok_stop_services. The component host comes before the tool list, whose scan would find no
// registry otherwise.
VokResult vok_start_services() {
  if (VokResult e = vok_notify_registry_start()) return e;
  if (VokResult e = vok_host_start_all()) return e;
  if (VokResult e = xasstreg_scan()) return e;
  if (VokResult e = tool_list_start()) return e;
  if (VokResult e = icon_asset_cache_start()) return e;
  fx_service_init(fx_service());
  if (VokResult e = fx_service_start(fx_service())) return e;
  if (VokResult e = script_start()) return e;
  return viewer_start();
}

void vok_stop_services() {
  viewer_stop();
  // The engine's reset gives back the event senders and sources, but the
  // program quits without one: they go before their components do.
  event_reset();
  script_stop();
  ix_cache_free_all();
  xasstreg_free_all();
  tool_list_free();
  fx_service_stop(fx_service());
  // Clients, cached assets and tool records are given up while the host still stands. The notify
  // registry, started first, is freed last.
  vok_notify_clients_release();
  vok_host_stop();
  vok_notify_registry_free();
}

int vok_init() {
  pf_hooks().value_text = vok_value_text;
  return vok_start_services();
}

void vok_shutdown() {
  vok_stop_services();
}

// ---- Helpers ----

void* vok_host_object() {
  return g_slot.host;
}

VokRegistry* vok_registry() {
  return g_slot.registry;
}

VokResult vok_library_file_name(RegDictionary* file, char* buffer, uint32_t size) {
  if (!buffer || !size) return VOK_E_BADARG;
  // Cleared before the registry is checked, so a caller without a host gets an empty text along
  // with VOK_E_NOTAVAILABLE.
  std::memset(buffer, 0, size);
  if (!g_slot.registry) return VOK_E_NOTAVAILABLE;
  return g_slot.registry->ops->get_file_path(vok_iface(g_slot.registry), file, buffer, size);
}

// With no registry there is nothing to scan, and that counts as success. A caller cannot tell from
// the answer whether its callback ended the scan early.
VokResult vok_enum_folder_registrations(VokScanFn callback, void* user, uint32_t kinds) {
  if (!g_slot.registry || !callback) return VOK_OK;
  // The second folder kind yields no folder on this system.
  if (kinds & kComponentFolderKind) {
    char folder[kPathMax + 1] = {};
    if (vok_component_folder(folder, sizeof folder) > 0)
      g_slot.registry->ops->scan_folder(vok_iface(g_slot.registry), folder, kDepth, callback, user);
  }
  return VOK_OK;
}

VokResult vok_create_and_query(const VokIID* class_id, const VokIID* iid, VokInterface** first,
                               const VokIID* second_iid, VokInterface** second) {
  if (!first || !second) return VOK_E_BADARG;
  *first = *second = nullptr;
  VokResult e = plugin_create_instance(g_slot.host, class_id, iid, first);
  if (!e && *first) e = vok_unk_query(*first, second_iid, second);
  // A query that reports success but yields no object is turned into an error, so success means
  // both outputs are set. The caller then has both to release.
  if (!e && !*second) e = VOK_E_NOIFACE;
  if (e) {
    if (*second) vok_unk_release(*second);
    if (*first) vok_unk_release(*first);
    *first = *second = nullptr;
  }
  return e;
}

// ---- Registrations as the rest of the application reads them ----

namespace {

// A registration of the component folder handed to enumeration callbacks:
// it holds the registration's and its file's dictionaries.
struct FolderRegistration {
  VokInterface face;
  uint32_t refs;
  RegDictionary* reg;
  RegDictionary* file;
  int32_t number;
  int32_t library;
};

FolderRegistration* folder_reg(VokInterface* i) {
  return reinterpret_cast<FolderRegistration*>(i);
}
VokResult fr_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!vok_same_iid(iid, &IID_IVokUnknown)) return VOK_E_NOIFACE;
  folder_reg(self)->refs++;
  *out = self;
  return VOK_OK;
}
uint32_t fr_add_ref(VokInterface* self) {
  return ++folder_reg(self)->refs;
}
uint32_t fr_release(VokInterface* self) {
  FolderRegistration* r = folder_reg(self);
  // The last release also gives back the two dictionary references that enum_one took for the
  // record.
  if (--r->refs) return r->refs;
  reg_dict_release(r->reg);
  reg_dict_release(r->file);
  delete r;
  return 0;
}
const VokOp kFolderRegOps[] = {reinterpret_cast<VokOp>(fr_query), reinterpret_cast<VokOp>(fr_add_ref),
                               reinterpret_cast<VokOp>(fr_release)};

// Tells the records made here from other interfaces by the address of their method table. It has
// to be asked before folder_reg, whose cast checks nothing; null answers false.
bool is_folder_reg(VokInterface* i) {
  return i && i->ops == kFolderRegOps;
}

// Stable numbers for registrations and component entries, and the file of
// each registration number; they hold the dictionaries until the host stops.
constexpr int32_t kFirstNumber = 0x10000;
std::map<RegDictionary*, int32_t> g_reg_numbers;
std::map<RegDictionary*, int32_t> g_morx_numbers;
std::map<int32_t, RegDictionary*> g_number_files;

// Numbers count up from 0x10000 in each map: the first dictionary gets 65536, the second 65537.
// Entries are never removed singly, so no number repeats until forget_numbers. The added reference
// keeps the dictionary alive, so its address cannot come to mean another one.
int32_t number_of(std::map<RegDictionary*, int32_t>& m, RegDictionary* d) {
  auto it = m.find(d);
  if (it != m.end()) return it->second;
  const int32_t n = kFirstNumber + int32_t(m.size());
  m[d] = n;
  reg_dict_add_ref(d);
  return n;
}

// Each map holds its own references, so a file listed under several registration numbers is
// released once for each. Numbering starts again at 0x10000 afterwards.
void forget_numbers() {
  for (auto& [d, n] : g_reg_numbers) reg_dict_release(d);
  for (auto& [d, n] : g_morx_numbers) reg_dict_release(d);
  for (auto& [n, d] : g_number_files) reg_dict_release(d);
  g_reg_numbers.clear();
  g_morx_numbers.clear();
  g_number_files.clear();
}

struct EnumState {
  VokEnumFn callback;
  void* user;
};

VokResult enum_one(RegDictionary* file, const char*, uint32_t, uint32_t, uint32_t, RegDictionary* morx,
                   RegDictionary* reg, const VokIID*, const VokIID* iid, void* user) {
  auto* s = static_cast<EnumState*>(user);
  // The record starts with one reference, given back after the callback. A callback that wants to
  // keep the registration must add its own.
  auto* r = new FolderRegistration{
      {kFolderRegOps}, 1, reg, file, number_of(g_reg_numbers, reg), number_of(g_morx_numbers, morx)};
  reg_dict_add_ref(reg);
  reg_dict_add_ref(file);
  // The map's file reference is separate from the record's, so a number can still be resolved to a
  // file name after the record is gone.
  if (!g_number_files.count(r->number)) {
    reg_dict_add_ref(file);
    g_number_files[r->number] = file;
  }
  const int go = s->callback(r->number, iid, &r->face, s->user);
  fr_release(&r->face);
  // The callback answers nonzero to go on; a 0 reaches the scan as 1 instead of VOK_OK.
  return go ? VOK_OK : 1;
}

}  // namespace

VokResult vok_enum_registry(VokEnumFn callback, void* user, int sets) {
  if (!callback) return VOK_E_BADARG;
  // Test registrations come first, and when their enumeration answers false the component folder
  // is not visited at all.
  if (!vok_test_registrations_enum(callback, user, sets)) return VOK_OK;
  if (!(sets & 1) || !g_slot.registry) return VOK_OK;
  EnumState s{callback, user};
  vok_enum_folder_registrations(enum_one, &s, kComponentFolderKind);
  return VOK_OK;
}

VokResult vok_registry_read_value(VokInterface* registration, const char* key, int kind, void* buffer,
                                  uint32_t size) {
  if (!registration || !key || !buffer) return VOK_E_BADARG;
  if (vok_is_test_registration(registration))
    return vok_test_registration_value(registration, key, kind, buffer, size);
  if (!is_folder_reg(registration) || !g_slot.host) return VOK_E_NOTFOUND;
  RegDictionary* reg = folder_reg(registration)->reg;
  RegEntry* e = reg_dict_find(reg, regkey_intern_text(g_slot.host->keys, key));
  if (!e) return VOK_E_NOTFOUND;
  // Values of up to 4 bytes lie in the entry itself, longer ones in a separate block: a size of 4
  // reads the word, a size of 5 the block.
  const uint8_t* bytes = e->size > 4 ? e->value.block : reinterpret_cast<const uint8_t*>(&e->value.word);
  // Raw bytes are cut to the buffer without an error, so a caller that needs the whole value asks
  // vok_registry_value_size first.
  if (kind == VOK_VALUE_BYTES) {
    std::memcpy(buffer, bytes, std::min<uint32_t>(e->size, size));
    return VOK_OK;
  }
  if (kind == VOK_VALUE_STRING) {
    if (e->type != REG_TEXT || size == 0) return VOK_E_NOTFOUND;
    // The length is bounded by the stored size in case the text has no terminator, and one byte is
    // kept for the terminator written below. Ten characters read into 8 bytes give the first 7.
    const size_t n = std::min<size_t>(strnlen(reinterpret_cast<const char*>(bytes), e->size), size - 1);
    std::memcpy(buffer, bytes, n);
    static_cast<char*>(buffer)[n] = 0;
    return VOK_OK;
  }
  // Capability words are stored as four raw bytes by some components.
  const bool word = e->type == REG_INT32 || e->type == REG_UINT32 || (e->type == REG_BYTES && e->size == 4);
  if (!word || size < 4) return VOK_E_NOTFOUND;
  std::memcpy(buffer, bytes, 4);
  return VOK_OK;
}

uint32_t vok_registry_value_size(VokInterface* registration, const char* key) {
  if (!registration || !key) return 0;
  if (vok_is_test_registration(registration)) return vok_test_registration_value_size(registration, key);
  if (!is_folder_reg(registration) || !g_slot.host) return 0;
  RegEntry* e = reg_dict_find(folder_reg(registration)->reg, regkey_intern_text(g_slot.host->keys, key));
  // Nested dictionaries and objects count as having no size, the same answer as for a missing key.
  return e && e->type != REG_DICT && e->type != REG_OBJECT ? e->size : 0;
}

VokResult vok_registry_create(VokInterface* registration, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (vok_is_test_registration(registration)) return vok_test_registration_create(registration, iid, out);
  if (!is_folder_reg(registration) || !g_slot.registry) return VOK_E_NOTAVAILABLE;
  VokRegistry* r = g_slot.registry;
  // Works from the dictionary the record holds, so a kept registration can still create objects
  // after its enumeration has ended, as long as the registry is up.
  return r->ops->create_instance_from_entry(vok_iface(r), folder_reg(registration)->reg, iid, out);
}

int32_t vok_registry_library(VokInterface* registration) {
  if (vok_is_test_registration(registration)) return vok_test_registration_library(registration);
  return is_folder_reg(registration) ? folder_reg(registration)->library : 0;
}

VokResult vok_library_file_name(int32_t number, char* buffer, int size) {
  VokResult result = VOK_E_NOTFOUND;
  if (vok_test_registration_file(number, buffer, size, &result)) return result;
  auto it = g_number_files.find(number);
  // Sizes of 0 or less are turned away before the cast, which would make a negative one huge.
  if (it == g_number_files.end() || size <= 0) return VOK_E_NOTFOUND;
  return vok_library_file_name(it->second, buffer, uint32_t(size));
}

// ---- Error maps ----

int vok_error_code(VokResult code) {
  switch (static_cast<uint32_t>(code)) {
    case 0:
      return 0;
    case 0x80040002u:
      return 8;
    case 0x80040004u:
    case 0x80040005u:
    case 0x80040007u:
    case 0x800407D3u:
    case 0x800412C0u:
    case 0x800412C1u:
      return 8011;
    case 0x80040006u:
    case 0x80041045u:
      return 2;
    case 0x80040389u:
      return 1118;
    case 0x800412C2u:
      return 8012;
    case 0x800412C3u:  // the viewer services cannot read the medium
      return 8013;
    case 0x800413CCu:
      return 5003;
    default:
      return 8008;
  }
}

// Knows fewer numbers than vok_error_code gives out: 8011, 1118 and 8008 all fall to the default.
VokResult vok_error_to_component(int error) {
  switch (error) {
    case 0:
      return 0;
    case 2:
      return static_cast<VokResult>(0x80040006u);
    case 8:
      return static_cast<VokResult>(0x80040002u);
    case 5003:
      return static_cast<VokResult>(0x800413CCu);
    case 8004:
      return static_cast<VokResult>(0x80040001u);
    case 8012:
      return static_cast<VokResult>(0x800412C2u);
    case 8013:
      return static_cast<VokResult>(0x800412C3u);
    default:
      return static_cast<VokResult>(0x80040014u);
  }
}

// Two runs of consecutive codes with error 11 set apart between them. Error 12 gives 0x8004136F,
// VOK_E_EXPR_NOT_ASSIGNABLE, and error 22 gives 0x80041379, VOK_E_EXPR_UNKNOWN_VARIABLE. Numbers
// outside 1 to 46 share the code of error 18.
VokResult vok_expr_error_code(int error) {
  if (error == 0) return 0;
  if (error >= 1 && error <= 10) return static_cast<VokResult>(0x80041365u + uint32_t(error - 1));
  if (error == 11) return static_cast<VokResult>(0x80040002u);
  if (error >= 12 && error <= 46) return static_cast<VokResult>(0x8004136Fu + uint32_t(error - 12));
  return static_cast<VokResult>(0x80041375u);
}
