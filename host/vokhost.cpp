// The component host: library entries bound through the five exports, the
// folder walk, and the host's start and finish.
#include "host/vokhost.h"

#include <cstring>
#include <set>
#include <string>

#include "frame/syserror.h"
#include "win/kernel.h"
#include "win/kernel_fsextra.h"

const VokIID CLSID_VokAppServices = {
    0xAC5A4F4D, 0x000C, 0x9760, {0x00, 0x00, 0x08, 0x00, 0x14, 0x92, 0x16, 0x89}};

namespace {

constexpr uint32_t kLoadNow = 1;    // load flag bit 0: load when the flags are set
constexpr uint32_t kNeverFree = 2;  // load flag bit 1: never report the file unloadable

struct Library {
  const VokLibraryOps* ops;
  uintptr_t context;
  VokHost* host;
  uint32_t refs;
  VokModule* module;  // null for the built-in entry
  VokExports entry;
  uint32_t locks;
  RegDictionary* morx;  // not add-referenced: the dictionary holds the library
  VokClassInfoEntry* class_info;
  uint32_t load_flags;
  VokResult bind_result;  // of the last binding: a file missing an export stays unusable
  bool builtin;
};

Library* lib_of(VokInterface* i) {
  return reinterpret_cast<Library*>(i);
}

bool null_id(const VokIID& id) {
  static const VokIID kNull{};
  return std::memcmp(&id, &kNull, sizeof id) == 0;
}

// The number of rows before the closing row within bytes; -1 when no
// closing row lies within them.
long rows_within(const VokClassInfoEntry* rows, uint64_t bytes) {
  const uint64_t n = bytes / sizeof(VokClassInfoEntry);
  for (uint64_t i = 0; i < n; ++i)
    if (null_id(rows[i].class_id)) return long(i);
  return -1;
}

bool loaded(Library* l) {
  return l->builtin || vok_module_is_loaded(l->module) == VOK_OK;
}

VokResult op_query(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOIFACE;
}
uint32_t op_add_ref(VokInterface* self) {
  return ++lib_of(self)->refs;
}

VokResult op_unload(VokInterface* self);

uint32_t op_release(VokInterface* self) {
  Library* l = lib_of(self);
  if (--l->refs) return l->refs;
  l->load_flags = 0;
  op_unload(self);
  vok_module_free(l->module);
  l->ops = &vok_dead_library_ops;
  VokAllocator* a = l->host->alloc;
  vok_free(a, l->class_info);
  vok_free(a, l);
  return 0;
}

VokResult op_load(VokInterface* self) {
  Library* l = lib_of(self);
  if (loaded(l)) return l->bind_result;
  if (!l->module) return VOK_E_NOTLOADABLE;
  // Only a shared object of this machine is mapped: a text file named
  // ".p32", a folder or a device never reaches the loader.
  if (!win::IsLoadableLibraryFile(l->module->path)) return VOK_E_NOTLOADABLE;
  if (vok_module_load(l->module) != VOK_OK) return VOK_E_NOTLOADABLE;
  void* bound[5] = {};
  VokResult first = VOK_OK;
  for (int i = 0; i < 5; ++i) {
    VokResult e = vok_module_bind(l->module, VOK_EXPORT_NAMES[i], &bound[i]);
    if (e && !first) first = VOK_E_NOTSUPPORTED;
  }
  l->entry.get_class_object = reinterpret_cast<VokGetClassObjectFn>(bound[0]);
  l->entry.get_interface = reinterpret_cast<VokGetInterfaceFn>(bound[1]);
  l->entry.get_class_form = reinterpret_cast<VokGetClassFormFn>(bound[2]);
  l->entry.can_unload = reinterpret_cast<VokCanUnloadFn>(bound[3]);
  l->entry.get_class_info = reinterpret_cast<VokGetClassInfoFn>(bound[4]);
  l->bind_result = first;
  return first;
}

VokResult op_check_loaded(VokInterface* self) {
  return loaded(lib_of(self)) ? VOK_OK : VOK_E_NOTLOADED;
}

VokResult op_unload(VokInterface* self) {
  Library* l = lib_of(self);
  if (l->module && vok_module_is_loaded(l->module) == VOK_OK) vok_module_unload(l->module);
  return VOK_OK;
}

VokResult op_can_unload(VokInterface* self) {
  Library* l = lib_of(self);
  if (l->locks) return VOK_E_BUSY;
  if (!loaded(l)) return VOK_OK;
  if ((l->load_flags & kNeverFree) || !l->entry.can_unload) return VOK_E_BUSY;
  return l->entry.can_unload();
}

VokResult op_class_form(VokInterface* self, const VokIID* cls, uint32_t* size, VokClassCreateFn* create,
                        VokClassDestroyFn* destroy) {
  Library* l = lib_of(self);
  if (VokResult e = op_load(self)) return e;
  if (!l->entry.get_class_form) return VOK_E_NOTLOADED;
  return l->entry.get_class_form(cls, size, create, destroy);
}

VokResult op_class_object(VokInterface* self, const VokIID* cls, const VokIID* iid, VokInterface** out) {
  Library* l = lib_of(self);
  if (out) *out = nullptr;
  if (VokResult e = op_load(self)) return e;
  if (!l->entry.get_class_object) return VOK_E_NOTLOADED;
  return l->entry.get_class_object(cls, iid, out);
}

VokResult op_interface(VokInterface* self, VokInterface* object, const VokIID* cls, const VokIID* iid,
                       VokInterface** out) {
  Library* l = lib_of(self);
  if (out) *out = nullptr;
  if (VokResult e = op_load(self)) return e;
  if (!l->entry.get_interface) return VOK_E_NOTLOADED;
  return l->entry.get_interface(object, cls, iid, out);
}

VokResult op_lock(VokInterface* self) {
  lib_of(self)->locks++;
  return VOK_OK;
}
VokResult op_unlock(VokInterface* self) {
  Library* l = lib_of(self);
  if (l->locks) l->locks--;
  return VOK_OK;
}

// Takes a table that a cache entry kept: whole rows ending in the closing
// row and no other. False leaves nothing taken.
bool take_cached(Library* l, RegDictionary* morx) {
  VokRegistry* r = l->host->registry;
  if (!morx || !r) return false;
  const char* key = reg_key(r, RK_CLASS_INFO);
  RegEntry* e = reg_dict_find(morx, key);
  if (!e) return false;
  bool ok = false;
  constexpr uint32_t kRow = sizeof(VokClassInfoEntry);
  if (e->type == REG_BYTES && e->size >= kRow && e->size % kRow == 0) {
    auto* copy = static_cast<VokClassInfoEntry*>(vok_alloc(l->host->alloc, e->size));
    if (copy) {
      std::memcpy(copy, e->value.block, e->size);
      if (rows_within(copy, e->size) == long(e->size / kRow) - 1) {
        l->class_info = copy;
        ok = true;
      } else {
        vok_free(l->host->alloc, copy);
      }
    }
  }
  if (!ok) trace_write("Morx", "A cached class table is damaged; the component file is read instead.");
  reg_dict_remove(morx, key);
  return ok;
}

VokResult op_class_info(VokInterface* self, RegDictionary* morx, const VokClassInfoEntry** rows) {
  Library* l = lib_of(self);
  if (rows) *rows = nullptr;
  if (!l->class_info && !take_cached(l, morx)) {
    if (VokResult e = op_load(self)) return e;
    if (!l->entry.get_class_info) return VOK_E_NOTLOADED;
    VokClassInfoEntry* table = nullptr;
    VokResult e = l->entry.get_class_info(vok_iface(l->host->alloc), &table);
    if (e) return e;
    if (!table) return VOK_E_NOMEMORY;
    // The table is read only within the block it came in.
    if (rows_within(table, vok_allocator_run_size(table)) < 0) {
      vok_free(l->host->alloc, table);
      trace_write("Morx", "A component's class table has no closing row.");
      return VOK_E_NOCLASS;
    }
    l->class_info = table;
  }
  if (rows) *rows = l->class_info;
  return VOK_OK;
}

VokResult op_store_class_info(VokInterface* self, RegDictionary* morx) {
  Library* l = lib_of(self);
  if (!l->class_info) return VOK_E_NOMEMORY;
  if (!morx || !l->host->registry) return VOK_E_BADARG;
  const long n = rows_within(l->class_info, vok_allocator_run_size(l->class_info));
  if (n < 0) return VOK_E_NOCLASS;
  return reg_dict_put(morx, REG_BYTES, l->class_info, uint32_t((n + 1) * sizeof(VokClassInfoEntry)),
                      reg_key(l->host->registry, RK_CLASS_INFO));
}

VokClassTable* op_class_table(VokInterface* self) {
  return lib_of(self)->host->classes;
}

VokResult op_module_info(VokInterface* self, uint32_t* handle, uint32_t* kind, uint32_t* spare) {
  Library* l = lib_of(self);
  if (l->builtin) return VOK_E_UNKNOWNFILE;
  return vok_module_info(l->module, handle, kind, spare);
}

VokResult op_spare(VokInterface* self, uintptr_t) {
  return lib_of(self)->builtin ? VOK_E_UNKNOWNFILE : VOK_OK;
}

RegDictionary* op_get_morx(VokInterface* self) {
  return lib_of(self)->morx;
}
VokResult op_set_morx(VokInterface* self, RegDictionary* morx) {
  lib_of(self)->morx = morx;
  return VOK_OK;
}

VokLibrary* op_next(VokInterface* self) {
  auto& list = lib_of(self)->host->libraries;
  for (size_t i = 0; i + 1 < list.size(); ++i)
    if (vok_iface(list[i]) == self) return list[i + 1];
  return nullptr;
}

VokResult op_set_load_flags(VokInterface* self, uint32_t flags) {
  lib_of(self)->load_flags = flags;
  return flags & kLoadNow ? op_load(self) : VOK_OK;
}

const VokLibraryOps kOps = {{op_query, op_add_ref, op_release},
                            op_load,
                            op_check_loaded,
                            op_unload,
                            op_can_unload,
                            op_class_form,
                            op_class_object,
                            op_interface,
                            op_lock,
                            op_unlock,
                            op_class_info,
                            op_store_class_info,
                            op_class_table,
                            op_module_info,
                            op_spare,
                            op_get_morx,
                            op_set_morx,
                            op_next,
                            op_set_load_flags};

// The failing table of a released entry.
VokResult d_query(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
uint32_t d_ref(VokInterface*) {
  return static_cast<uint32_t>(VOK_E_RELEASED);
}
VokResult d_plain(VokInterface*) {
  return VOK_E_RELEASED;
}
VokResult d_form(VokInterface*, const VokIID*, uint32_t*, VokClassCreateFn*, VokClassDestroyFn*) {
  return VOK_E_RELEASED;
}
VokResult d_object(VokInterface*, const VokIID*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
VokResult d_interface(VokInterface*, VokInterface*, const VokIID*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
VokResult d_info(VokInterface*, RegDictionary*, const VokClassInfoEntry** rows) {
  if (rows) *rows = nullptr;
  return VOK_E_RELEASED;
}
VokResult d_dict(VokInterface*, RegDictionary*) {
  return VOK_E_RELEASED;
}
VokClassTable* d_table(VokInterface*) {
  return nullptr;
}
VokResult d_module(VokInterface*, uint32_t*, uint32_t*, uint32_t*) {
  return VOK_E_RELEASED;
}
VokResult d_spare(VokInterface*, uintptr_t) {
  return VOK_E_RELEASED;
}
RegDictionary* d_get_morx(VokInterface*) {
  return nullptr;
}
VokLibrary* d_next(VokInterface*) {
  return nullptr;
}
VokResult d_flags(VokInterface*, uint32_t) {
  return VOK_E_RELEASED;
}

Library* new_library(VokHost* host) {
  auto* l = static_cast<Library*>(vok_alloc(host->alloc, sizeof(Library)));
  if (!l) return nullptr;
  l->ops = &kOps;
  l->host = host;
  l->refs = 2;  // the host's list and the caller
  return l;
}

}  // namespace

const VokLibraryOps vok_dead_library_ops = {{d_query, d_ref, d_ref},
                                            d_plain,
                                            d_plain,
                                            d_plain,
                                            d_plain,
                                            d_form,
                                            d_object,
                                            d_interface,
                                            d_plain,
                                            d_plain,
                                            d_info,
                                            d_dict,
                                            d_table,
                                            d_module,
                                            d_spare,
                                            d_get_morx,
                                            d_dict,
                                            d_next,
                                            d_flags};

VokResult vok_library_new_file(VokHost* host, const char* path, int, VokLibrary** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!host || !path) return VOK_E_BADARG;
  Library* l = new_library(host);
  if (!l) return VOK_E_NOMEMORY;
  if (VokResult e = vok_module_new(host, path, &l->module)) {
    vok_free(host->alloc, l);
    return e;
  }
  host->libraries.insert(host->libraries.begin(), reinterpret_cast<VokLibrary*>(l));
  *out = reinterpret_cast<VokLibrary*>(l);
  return VOK_OK;
}

VokResult vok_library_new_builtin(VokHost* host, const VokExports& entry, VokLibrary** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!host) return VOK_E_BADARG;
  Library* l = new_library(host);
  if (!l) return VOK_E_NOMEMORY;
  l->entry = entry;
  l->builtin = true;
  host->libraries.insert(host->libraries.begin(), reinterpret_cast<VokLibrary*>(l));
  *out = reinterpret_cast<VokLibrary*>(l);
  return VOK_OK;
}

uint32_t vok_library_load_flags(VokLibrary* library) {
  return library && library->ops == &kOps ? reinterpret_cast<Library*>(library)->load_flags : 0;
}

bool vok_library_mapped(VokLibrary* library) {
  if (!library || library->ops != &kOps) return false;
  const Library* l = reinterpret_cast<Library*>(library);
  return l->module && l->module->handle != 0;
}

// ---- Folder walk ----

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The real place of a path, upper-cased for comparison; empty when it has
// none.
std::string real_key(const std::string& path) {
  std::string p = path;
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  char buffer[win::MAX_PATH + 1] = {};
  const win::DWORD n = win::GetRealPathNameA(p.c_str(), buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return {};
  return upper(buffer);
}

struct Walk {
  std::string root;              // real, upper case, no trailing backslash
  std::set<std::string> walked;  // folders, and files met through links
  VokWalkFn callback;
  void* user;
};

bool inside(const Walk& w, const std::string& real) {
  if (real.empty() || w.root.empty()) return false;
  if (real == w.root) return true;
  const std::string prefix = w.root.back() == '\\' ? w.root : w.root + "\\";
  return real.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

VokResult walk(Walk& w, const std::string& path, int depth) {
  const bool folder = !path.empty() && path.back() == '\\';
  const std::string pattern = folder ? path + "*.*" : path;
  const size_t slash = path.find_last_of('\\');
  const std::string base = folder ? path : (slash == std::string::npos ? "" : path.substr(0, slash + 1));
  win::WIN32_FIND_DATAA fd{};
  win::HANDLE h = win::FindFirstFileA(pattern.c_str(), &fd);
  if (h == win::INVALID_HANDLE_VALUE) return VOK_OK;
  VokResult result = VOK_OK;
  do {
    const std::string name = fd.cFileName;
    if (name == "." || name == "..") continue;
    std::string full = base + name;
    win::FILETIME time = fd.ftLastWriteTime;
    bool is_folder = (fd.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (ends_with(name, ".lnk")) {
      char target[win::MAX_PATH + 1] = {};
      win::WIN32_FIND_DATAA td{};
      if (win::ShellLinkGetTargetA(full.c_str(), target, sizeof target) == 0) {
        win::HANDLE th = win::FindFirstFileA(target, &td);
        if (th != win::INVALID_HANDLE_VALUE) {
          win::FindClose(th);
          full = target;
          time = td.ftLastWriteTime;
          is_folder = (td.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
        }
      }
    }
    const std::string real = real_key(full);
    if (!inside(w, real)) {
      const std::string note = "Not followed (it leads outside the component folder): " + full;
      trace_write("Morx", note.c_str());
      continue;
    }
    if (is_folder) {
      if (depth <= 0 || !w.walked.insert(real).second) continue;
      result = walk(w, full + "\\", depth - 1);
    } else if (w.walked.insert(real).second) {
      result = w.callback(full.c_str(), time.dwLowDateTime, time.dwHighDateTime, 0, w.user);
    }
  } while (result == VOK_OK && win::FindNextFileA(h, &fd));
  win::FindClose(h);
  return result;
}

}  // namespace

VokResult vok_walk_folder(const char* path, int depth, VokWalkFn callback, void* user) {
  if (!path || !callback) return VOK_E_BADARG;
  Walk w{{}, {}, callback, user};
  const std::string p = path;
  const bool folder = !p.empty() && p.back() == '\\';
  const size_t slash = p.find_last_of('\\');
  w.root = real_key(folder || slash == std::string::npos ? p : p.substr(0, slash + 1));
  if (w.root.empty()) return VOK_OK;
  w.walked.insert(w.root);
  return walk(w, p, depth);
}

// ---- Host ----

VokResult vok_host_create(VokAllocator* outer, const char* cache_path, const VokIID* services_class,
                          uint32_t flags, VokHost** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!services_class || vok_same_iid(services_class, &CLSID_VokAnyClass)) return VOK_E_NOCLASS;
  VokHost* h = vok_host_new(vok_library_new_file, outer);
  if (!h) return VOK_E_NOMEMORY;
  h->services_class = *services_class;
  if (cache_path) h->cache_path = cache_path;
  h->flags = flags;
  // There is no COM here; the flag is kept so that stop undoes what start
  // says it did.
  h->com_started = !(flags & VOK_HOST_NO_COM);
  *out = h;
  return VOK_OK;
}

VokResult vok_host_start(VokHost* host) {
  if (!host) return VOK_E_NOTAVAILABLE;
  if (host->registration_open) return VOK_E_NOTAVAILABLE;
  host->registration_open = true;
  VokInterface* r = host->registry ? vok_iface(host->registry) : nullptr;
  if (!host->cache_read && !host->cache_path.empty() && r)
    host->registry->ops->read_cache_file(r, host->cache_path.c_str(), host->keys);
  host->cache_read = true;
  return r ? host->registry->ops->rebuild_file_index(r) : VOK_E_NOTAVAILABLE;
}

VokResult vok_host_add_builtin(VokHost* host, const VokExports& entry) {
  if (!host || !host->registration_open || !host->registry) return VOK_E_NOTAVAILABLE;
  VokInterface* r = vok_iface(host->registry);
  RegDictionary* file = nullptr;
  if (VokResult e = host->registry->ops->add_file(r, nullptr, 0, 0, 0, &file)) return e;
  VokLibrary* lib = nullptr;
  if (VokResult e = vok_library_new_builtin(host, entry, &lib)) return e;
  VokResult e = host->registry->ops->add_morx(r, file, lib, nullptr);
  vok_unk_release(vok_iface(lib));
  if (e) return e;
  if (!host->ready && !host->progress && !(host->flags & VOK_HOST_NO_PROGRESS)) {
    // The progress window is the services class's; without it registration
    // runs silently.
    VokInterface* progress = nullptr;
    if (plugin_create_instance(host, &host->services_class, &IID_IVokProgress, &progress) == VOK_OK &&
        progress) {
      using OpenFn = VokResult (*)(VokInterface*, int32_t);
      reinterpret_cast<OpenFn>(progress->ops[3])(progress, 0);
      host->progress = progress;
    }
  }
  return VOK_OK;
}

namespace {

struct AddFolder {
  VokHost* host;
};

VokResult add_one(const char* path, uint32_t lo, uint32_t hi, uint32_t type, void* user) {
  VokHost* host = static_cast<AddFolder*>(user)->host;
  host->registry->ops->add_file(vok_iface(host->registry), path, lo, hi, type, nullptr);
  return VOK_OK;
}

void release_progress(VokHost* host) {
  if (!host->progress) return;
  using CloseFn = VokResult (*)(VokInterface*);
  reinterpret_cast<CloseFn>(host->progress->ops[4])(host->progress);
  vok_unk_release(host->progress);
  host->progress = nullptr;
}

// Releases every library that serves no Morx dictionary.
void prune_libraries(VokHost* host) {
  auto& list = host->libraries;
  for (size_t i = 0; i < list.size();) {
    VokLibrary* lib = list[i];
    if (lib->ops->get_morx_dictionary(vok_iface(lib))) {
      ++i;
      continue;
    }
    list.erase(list.begin() + long(i));
    vok_unk_release(vok_iface(lib));
  }
}

VokResult make_services(VokHost* host) {
  VokCallback* cb = host->callback;
  if (cb->services) {
    vok_unk_release(cb->services);
    cb->services = nullptr;
  }
  VokInterface* services = nullptr;
  VokResult e = plugin_create_instance(host, &host->services_class, &IID_IVokUnknown, &services);
  if (e) return e;
  cb->services = services;
  // The services must offer the memory interface; its class row says so
  // whether or not the interface's operations have been built.
  if (!vok_class_table_find(host->classes, &host->services_class, &IID_IVokHandleMemory, nullptr, nullptr))
    return VOK_E_NOSERVICES;
  return VOK_OK;
}

}  // namespace

VokResult vok_host_add_folder(VokHost* host, const char* folder, int depth) {
  if (!host || !host->registration_open || !host->registry) return VOK_E_NOTAVAILABLE;
  AddFolder a{host};
  return vok_walk_folder(folder, depth, add_one, &a);
}

VokResult vok_host_finish(VokHost* host, VokHostVisitor visitor, void* user) {
  if (!host || !host->registration_open || !host->registry) return VOK_E_NOTAVAILABLE;
  host->registration_open = false;
  VokInterface* r = vok_iface(host->registry);
  const VokRegistryOps* ops = host->registry->ops;
  if (VokResult e = ops->register_all(r, host)) return e;
  prune_libraries(host);
  vok_class_table_build(host);
  if (!host->classes) return VOK_E_NOMEMORY;
  if (VokResult e = make_services(host)) return e;
  // The registering classes, in the table's order.
  struct Row {
    VokLibrary* library;
    VokIID class_id;
  };
  std::vector<Row> rows;
  for (VokClassNode* head : host->classes->buckets)
    for (VokClassNode* n = head; n; n = n->next)
      if (vok_same_iid(&n->row->interface_id, &IID_IVokRegister))
        rows.push_back({n->library, n->row->class_id});
  for (const Row& row : rows) {
    RegDictionary* morx = row.library->ops->get_morx_dictionary(vok_iface(row.library));
    if (!morx) continue;
    if (VokResult e = ops->call_register(r, morx, &row.class_id)) return e;
  }
  ops->apply_load_control_options(r);
  if (visitor) {
    for (VokLibrary* lib : std::vector<VokLibrary*>(host->libraries)) {
      if (VokResult e = visitor(lib->ops->get_morx_dictionary(vok_iface(lib)), user)) return e;
    }
  }
  host->ready = true;
  release_progress(host);
  return VOK_OK;
}

VokResult vok_host_has_duplicate(VokHost* host) {
  return host && host->classes && host->classes->duplicate ? VOK_E_DUPCLASS : VOK_OK;
}

void vok_host_destroy(VokHost** slot) {
  if (!slot || !*slot) return;
  VokHost* h = *slot;
  h->com_started = false;
  release_progress(h);
  if (!h->cache_path.empty() && h->registry) {
    h->registry->ops->write_cache_file(vok_iface(h->registry), h->cache_path.c_str(), h->keys);
  }
  // The registry and callback go whatever references remain.
  if (VokRegistry* r = h->registry) {
    while (r->refs > 1) r->ops->unk.release(vok_iface(r));
    r->ops->unk.release(vok_iface(r));
    h->registry = nullptr;
  }
  if (VokCallback* c = h->callback) {
    while (c->refs > 1) c->ops->unk.release(vok_iface(c));
    c->ops->unk.release(vok_iface(c));
    h->callback = nullptr;
  }
  vok_host_free(h);
  *slot = nullptr;
}
