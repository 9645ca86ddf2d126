// The component registry: folders, files, components (Morxs) and their
// registrations as four levels of dictionaries, the path index of one
// registration phase, and registering the component files that need it.
#include "host/xtoolreg.h"

#include <cstring>

#include "host/vokhost.h"

namespace {

// Indexed by RegKeyName, so the order here must be that of the enumeration. The keys tie the
// levels together: a folder holds a list of files, a file a list of morxs and a morx a list of
// registrations, each member being a dictionary of its own.
constexpr const char* kKeyTexts[RK_COUNT] = {
    "DirSpec",
    "_rt_FileDictList",
    "FileName",
    "Date",
    "OsType",
    "FileHasMorxEntriesAdded",
    "_rt_KeepInCache",
    "_rt_MorxDictList",
    "AlwaysCallRegister",
    "MorxClassInfo",
    "_rt_MorxRef",
    "_rt_RegDictList",
    "_rt_NeedsRegistration",
    "_rt_CalledRegisterOnceThisRun",
    "ClassID",
    "InterfaceID",
    "_rt_SavedInstance",
    "MorxLoadControlOptions",
};

// The interface pointer handed to callers is the registry's own address, so a cast is enough.
VokRegistry* reg_of(VokInterface* i) {
  return reinterpret_cast<VokRegistry*>(i);
}

// Only the letters a to z change, whatever the locale. The path index uses the result as its key,
// so paths differing just in the case of those letters find the same file.
std::string upper(const char* s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return u;
}

// Calls f(list member) for every member of the list under a key; a non-zero
// answer stops the walk and is returned. The member may be removed by f.
template <typename F>
VokResult each_member(VokObjectList* l, F f) {
  // A missing list counts as an empty one, which lets callers look up lists without creating them.
  if (!l) return VOK_OK;
  VokListIter it;
  for (VokResult more = l->ops->first(vok_iface(l), &it); more == VOK_OK;
       more = l->ops->next(vok_iface(l), &it)) {
    // Any non-zero value ends the walk, so searches return a plain 1 for "found" as well as real
    // errors.
    if (VokResult r = f(it.current)) return r;
  }
  return VOK_OK;
}

// Null until a library has been put in. Callers here use the pointer without releasing it.
VokLibrary* library_of(VokRegistry* r, RegDictionary* morx) {
  return reinterpret_cast<VokLibrary*>(reg_dict_iface(morx, reg_key(r, RK_MORX_REF)));
}

// Joins directory and name with nothing between them, since the stored directory ends in its
// backslash: "C:\X\" and "A.P32" give "C:\X\A.P32". A folder without a directory gives the name
// alone; a file without a text name is an error.
VokResult folder_path(VokRegistry* r, RegDictionary* folder, RegDictionary* file, std::string* out) {
  RegEntry* dir = reg_dict_find(folder, reg_key(r, RK_DIRSPEC));
  RegEntry* name = reg_dict_find(file, reg_key(r, RK_FILE_NAME));
  if (!name || name->type != REG_TEXT) return -1;
  out->clear();
  if (dir && dir->type == REG_BYTES) {
    // A value of up to 4 bytes lies in the entry's own word and a longer one in a block. The
    // length is bounded by the stored size.
    const auto* b = dir->size > 4 ? reinterpret_cast<const char*>(dir->value.block)
                                  : reinterpret_cast<const char*>(&dir->value.word);
    out->assign(b, strnlen(b, dir->size));
  }
  const auto* n = name->size > 4 ? reinterpret_cast<const char*>(name->value.block)
                                 : reinterpret_cast<const char*>(&name->value.word);
  out->append(n, strnlen(n, name->size));
  return VOK_OK;
}

// The full path of a file in a folder; false for the built-in entry (an
// empty folder).
bool file_path(VokRegistry* r, RegDictionary* folder, RegDictionary* file, std::string* out) {
  RegEntry* dir = reg_dict_find(folder, reg_key(r, RK_DIRSPEC));
  // A size of 1 is the terminator alone, as reg_folder_for_path stores it for an empty directory.
  if (!dir || dir->size <= 1) return false;
  return folder_path(r, folder, file, out) == VOK_OK;
}

VokResult put_file_keys(VokRegistry* r, RegDictionary* file, const char* name, uint32_t lo, uint32_t hi,
                        uint32_t type) {
  // With the high half on top, two dates compare as plain numbers, which op_add_file relies on.
  uint64_t date = (uint64_t(hi) << 32) | lo;
  if (VokResult e = reg_dict_put(file, REG_TEXT, name, 0, reg_key(r, RK_FILE_NAME))) return e;
  if (VokResult e = reg_dict_put(file, REG_INT64, &date, 8, reg_key(r, RK_DATE))) return e;
  return reg_dict_put(file, REG_INT32, &type, 4, reg_key(r, RK_OS_TYPE));
}

// ---- Operations ----

VokResult op_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  if (vok_same_iid(iid, &IID_IVokUnknown) || vok_same_iid(iid, &IID_IVokRegistry)) {
    *out = self;
    // The answer carries a reference of its own, which the caller must release.
    reg_of(self)->refs++;
    return VOK_OK;
  }
  *out = nullptr;
  return VOK_E_NOIFACE;
}

uint32_t op_add_ref(VokInterface* self) {
  return ++reg_of(self)->refs;
}

uint32_t op_release(VokInterface* self) {
  VokRegistry* r = reg_of(self);
  if (--r->refs) return r->refs;
  // Clearing first tells the libraries that their dictionaries are going. It leaves a new empty
  // list behind, which is why the list is released once more below.
  reg_clear_folders(r);
  if (r->folders) vok_unk_release(vok_iface(r->folders));
  delete r->path_index;
  // Set before the memory goes, so the block no longer points at the working table when it is
  // freed.
  r->ops = &vok_dead_registry_ops;
  vok_free(r->alloc, r);
  return 0;
}

VokResult op_enumerate_files(VokInterface* self, VokFileFn cb, void* user) {
  VokRegistry* r = reg_of(self);
  return each_member(r->folders, [&](RegDictionary* folder) {
    return each_member(reg_dict_list(folder, reg_key(r, RK_FILE_DICT_LIST), false), [&](RegDictionary* file) {
      std::string path;
      // A built-in file is reported with a null path and with zeros for date and type.
      if (!file_path(r, folder, file, &path)) return cb(file, nullptr, 0, 0, 0, user);
      uint64_t date = 0;
      uint32_t type = 0;
      reg_dict_get(file, REG_INT64, &date, 8, reg_key(r, RK_DATE));
      reg_dict_get(file, REG_INT32, &type, 4, reg_key(r, RK_OS_TYPE));
      return cb(file, path.c_str(), uint32_t(date), uint32_t(date >> 32), type, user);
    });
  });
}

// Visits every morx of every file in every folder. A non-zero answer from f passes up through all
// the nested walks and ends them.
template <typename F>
VokResult each_morx(VokRegistry* r, F f) {
  return each_member(r->folders, [&](RegDictionary* folder) {
    return each_member(reg_dict_list(folder, reg_key(r, RK_FILE_DICT_LIST), false), [&](RegDictionary* file) {
      return each_member(reg_dict_list(file, reg_key(r, RK_MORX_DICT_LIST), false),
                         [&](RegDictionary* morx) { return f(file, morx); });
    });
  });
}

template <typename F>
VokResult each_registration(VokRegistry* r, F f) {
  return each_morx(r, [&](RegDictionary*, RegDictionary* morx) {
    return each_member(reg_dict_list(morx, reg_key(r, RK_REG_DICT_LIST), false), [&](RegDictionary* reg) {
      // Both identifiers start as zeros because the answers of the two reads are not checked.
      VokIID clsid{}, iid{};
      reg_dict_get(reg, REG_GUID, &clsid, 16, reg_key(r, RK_CLASS_ID));
      reg_dict_get(reg, REG_GUID, &iid, 16, reg_key(r, RK_INTERFACE_ID));
      return f(morx, reg, clsid, iid);
    });
  });
}

VokResult op_enumerate_morxs(VokInterface* self, VokMorxFn cb, void* user) {
  return each_morx(reg_of(self), [&](RegDictionary*, RegDictionary* morx) { return cb(morx, user); });
}

VokResult op_enumerate_registrations(VokInterface* self, VokRegFn cb, void* user) {
  return each_registration(reg_of(self), [&](RegDictionary*, RegDictionary* reg, const VokIID& c,
                                             const VokIID& i) { return cb(reg, &c, &i, user); });
}

// Takes only a morx that has its library. The flag makes op_register_all throw away the stored
// registrations, so that the component registers afresh in each run.
VokResult op_set_always_call_register(VokInterface* self, RegDictionary* morx) {
  VokRegistry* r = reg_of(self);
  if (!morx || !library_of(r, morx)) return VOK_E_BADARG;
  return reg_dict_set_flag(morx, reg_key(r, RK_ALWAYS_CALL_REGISTER), 1);
}

// Adds a registration to a morx that has its library. The dictionary handed out is borrowed: the
// list's reference keeps it alive, and the caller must not release it.
VokResult op_add_registration(VokInterface* self, RegDictionary* morx, const VokIID* clsid, const VokIID* iid,
                              RegDictionary** out) {
  VokRegistry* r = reg_of(self);
  if (out) *out = nullptr;
  if (!morx || !clsid || !iid || !library_of(r, morx)) return VOK_E_BADARG;
  VokObjectList* l = reg_dict_list(morx, reg_key(r, RK_REG_DICT_LIST), true);
  if (!l) return VOK_E_NOMEMORY;
  RegDictionary* reg = reg_dict_new(r->alloc, r->keys, 6);
  if (!reg) return VOK_E_NOMEMORY;
  VokResult e = reg_dict_put(reg, REG_GUID, clsid, 16, reg_key(r, RK_CLASS_ID));
  if (!e) e = reg_dict_put(reg, REG_GUID, iid, 16, reg_key(r, RK_INTERFACE_ID));
  if (!e) e = l->ops->add_head(vok_iface(l), reg);
  // Gives up the creation reference whether or not the add succeeded; after a failure this is what
  // frees the dictionary.
  reg_dict_release(reg);
  if (!e && out) *out = reg;
  return e;
}

// Has the callback make an object of the registration's class. The caller owns the result, and
// *out stays null on every failure.
VokResult op_create_instance_from_entry(VokInterface* self, RegDictionary* reg, const VokIID* iid,
                                        VokInterface** out) {
  VokRegistry* r = reg_of(self);
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!reg) return VOK_E_BADARG;
  VokIID clsid{}, entry_iid{};
  if (VokResult e = reg_dict_get(reg, REG_GUID, &clsid, 16, reg_key(r, RK_CLASS_ID))) return e;
  // With no interface asked for, the one the registration was made with is used.
  if (!iid) {
    if (VokResult e = reg_dict_get(reg, REG_GUID, &entry_iid, 16, reg_key(r, RK_INTERFACE_ID))) return e;
    iid = &entry_iid;
  }
  if (!r->callback) return VOK_E_NOTAVAILABLE;
  VokInterface* obj = nullptr;
  VokResult e = r->callback->ops->create_instance(vok_iface(r->callback), &clsid, iid, &obj);
  if (e) return e;
  VokInterface* entry = nullptr;
  // An object that offers IVokEntryDictionary is told which registration it came from, and if it
  // refuses, the creation fails. One without that interface is handed out as it is.
  if (vok_unk_query(obj, &IID_IVokEntryDictionary, &entry) == VOK_OK && entry) {
    e = reinterpret_cast<const VokEntryDictionaryOps*>(entry->ops)->set_entry(entry, reg);
    vok_unk_release(entry);
    if (e) {
      vok_unk_release(obj);
      return e;
    }
  }
  *out = obj;
  return VOK_OK;
}

// The first call makes the object and saves it in the registration; later calls query the saved
// one, so they share an instance even when they ask for different interfaces.
VokResult op_get_shared_instance(VokInterface* self, RegDictionary* reg, const VokIID* iid,
                                 VokInterface** out) {
  VokRegistry* r = reg_of(self);
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!reg) return VOK_E_BADARG;
  VokIID entry_iid{};
  if (!iid) {
    if (VokResult e = reg_dict_get(reg, REG_GUID, &entry_iid, 16, reg_key(r, RK_INTERFACE_ID))) return e;
    iid = &entry_iid;
  }
  if (VokInterface* saved = reg_dict_iface(reg, reg_key(r, RK_SAVED_INSTANCE)))
    return vok_unk_query(saved, iid, out);
  VokInterface* obj = nullptr;
  if (VokResult e = op_create_instance_from_entry(self, reg, iid, &obj)) return e;
  // The object is saved through its IVokUnknown, whatever interface was asked for. If it has none
  // it is still returned, but not saved, and the next call makes another.
  VokInterface* unknown = nullptr;
  if (vok_unk_query(obj, &IID_IVokUnknown, &unknown) == VOK_OK && unknown) {
    VokResult e = reg_dict_put(reg, REG_OBJECT, &unknown, 0, reg_key(r, RK_SAVED_INSTANCE));
    vok_unk_release(unknown);
    if (e) {
      vok_unk_release(obj);
      return e;
    }
  }
  *out = obj;
  return VOK_OK;
}

VokResult op_rebuild_file_index(VokInterface* self);

// What scan_one needs, carried through the folder walk's single user pointer.
struct ScanState {
  VokRegistry* r;
  VokScanFn callback;
  void* user;
};

// Matches one file found on disk with the registry and reports each of its registrations. A file
// missing from the index answers VOK_E_UNKNOWNFILE, while a known file without registrations gives
// no callback and VOK_OK.
VokResult scan_one(const char* path, uint32_t lo, uint32_t hi, uint32_t type, void* user) {
  auto* s = static_cast<ScanState*>(user);
  VokRegistry* r = s->r;
  auto it = r->path_index->find(upper(path));
  if (it == r->path_index->end()) return VOK_E_UNKNOWNFILE;
  RegDictionary* file = it->second;
  return each_member(reg_dict_list(file, reg_key(r, RK_MORX_DICT_LIST), false), [&](RegDictionary* morx) {
    return each_member(reg_dict_list(morx, reg_key(r, RK_REG_DICT_LIST), false), [&](RegDictionary* reg) {
      VokIID clsid{}, iid{};
      reg_dict_get(reg, REG_GUID, &clsid, 16, reg_key(r, RK_CLASS_ID));
      reg_dict_get(reg, REG_GUID, &iid, 16, reg_key(r, RK_INTERFACE_ID));
      return s->callback(file, path, lo, hi, type, morx, reg, &clsid, &iid, s->user);
    });
  });
}

VokResult op_scan_folder(VokInterface* self, const char* folder, int depth, VokScanFn callback, void* user) {
  VokRegistry* r = reg_of(self);
  if (!callback) return VOK_E_BADARG;
  // scan_one looks paths up in the index, so it must be fresh. It is deleted after the walk, and
  // op_add_file and op_remove_file then answer VOK_E_NOTAVAILABLE until it is rebuilt.
  if (VokResult e = op_rebuild_file_index(self)) return e;
  ScanState s{r, callback, user};
  const VokResult e = vok_walk_folder(folder, depth, scan_one, &s);
  delete r->path_index;
  r->path_index = nullptr;
  return e;
}

// A file does not know its folder, so all folders are searched for the one whose list holds it. A
// built-in file gives its bare name. If the buffer cannot take the path and its terminator,
// nothing is written.
VokResult op_get_file_path(VokInterface* self, RegDictionary* file, char* buffer, uint32_t size) {
  VokRegistry* r = reg_of(self);
  RegDictionary* owner = nullptr;
  each_member(r->folders, [&](RegDictionary* folder) {
    VokObjectList* l = reg_dict_list(folder, reg_key(r, RK_FILE_DICT_LIST), false);
    if (l && file && l->ops->index_of(vok_iface(l), file) >= 0) {
      owner = folder;
      return 1;
    }
    return 0;
  });
  if (!owner) return VOK_E_BADARG;
  std::string path;
  if (VokResult e = folder_path(r, owner, file, &path)) return e;
  if (!buffer || path.size() + 1 > size) return VOK_E_TOOSMALL;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return VOK_OK;
}

VokResult op_read_cache_file(VokInterface* self, const char* path, RegKeyTable* keys) {
  return plugin_cache_read(reg_of(self), path, keys);
}

VokResult op_write_cache_file(VokInterface* self, const char* path, RegKeyTable* keys) {
  return plugin_cache_write(reg_of(self), path, keys);
}

// Starts a registration phase: op_add_file and op_remove_file work only while this index exists.
// The index holds plain pointers without references, so a file must leave it before its dictionary
// is freed. Built-in files have no path and are left out.
VokResult op_rebuild_file_index(VokInterface* self) {
  VokRegistry* r = reg_of(self);
  delete r->path_index;
  r->path_index = new std::map<std::string, RegDictionary*>;
  return each_member(r->folders, [&](RegDictionary* folder) {
    return each_member(reg_dict_list(folder, reg_key(r, RK_FILE_DICT_LIST), false), [&](RegDictionary* file) {
      std::string path;
      if (file_path(r, folder, file, &path)) (*r->path_index)[upper(path.c_str())] = file;
      return VOK_OK;
    });
  });
}

// Finds the file by path or adds it, and marks it to be kept. A file whose date is no later than
// the stored one keeps its morxs and registrations; a newer one loses them and will be registered
// again. A null path adds a new built-in file on each call, as there is nothing to find it by.
VokResult op_add_file(VokInterface* self, const char* path, uint32_t lo, uint32_t hi, uint32_t type,
                      RegDictionary** out) {
  VokRegistry* r = reg_of(self);
  if (out) *out = nullptr;
  if (!r->path_index) return VOK_E_NOTAVAILABLE;
  RegDictionary* file = nullptr;
  std::string key;
  if (path) {
    key = upper(path);
    auto it = r->path_index->find(key);
    if (it != r->path_index->end()) {
      file = it->second;
      uint64_t stored = 0;
      reg_dict_get(file, REG_INT64, &stored, 8, reg_key(r, RK_DATE));
      if (stored < ((uint64_t(hi) << 32) | lo)) {
        std::string name;
        const char* slash = std::strrchr(path, '\\');
        // This empties the whole dictionary, the name included, so the file's keys have to be
        // written again.
        reg_drop_file_contents(r, file);
        if (VokResult e = put_file_keys(r, file, slash ? slash + 1 : path, lo, hi, type)) return e;
      }
    }
  }
  if (!file) {
    std::string name;
    RegDictionary* folder = reg_folder_for_path(r, path, &name);
    // Without a path the directory is empty and cannot be too long, so only memory can have run
    // out.
    if (!folder) return path ? VOK_E_BADARG : VOK_E_NOMEMORY;
    if (name.size() + 1 > 256) return VOK_E_BADARG;
    VokObjectList* l = reg_dict_list(folder, reg_key(r, RK_FILE_DICT_LIST), true);
    if (!l) return VOK_E_NOMEMORY;
    file = reg_dict_new(r->alloc, r->keys, 6);
    if (!file) return VOK_E_NOMEMORY;
    VokResult e = put_file_keys(r, file, name.c_str(), lo, hi, type);
    if (!e) e = l->ops->add_head(vok_iface(l), file);
    // From here the list's reference keeps the file alive, also for the index and the caller.
    reg_dict_release(file);
    if (e) return e;
    if (path) (*r->path_index)[key] = file;
  }
  // A file without this mark is thrown out by op_register_all, so files no longer reported
  // disappear from the registry.
  if (VokResult e = reg_dict_set_flag(file, reg_key(r, RK_KEEP_IN_CACHE), 1)) return e;
  if (out) *out = file;
  return VOK_OK;
}

VokResult op_remove_file(VokInterface* self, const char* path) {
  VokRegistry* r = reg_of(self);
  if (!r->path_index) return VOK_E_NOTAVAILABLE;
  if (!path) return VOK_E_UNKNOWNFILE;
  auto it = r->path_index->find(upper(path));
  if (it == r->path_index->end()) return VOK_E_UNKNOWNFILE;
  RegDictionary* file = it->second;
  // The order matters: the index entry goes first, then the contents while the list still holds
  // the file, and last the file itself, which may be freed by its removal.
  r->path_index->erase(it);
  reg_drop_file_contents(r, file);
  each_member(r->folders, [&](RegDictionary* folder) {
    VokObjectList* l = reg_dict_list(folder, reg_key(r, RK_FILE_DICT_LIST), false);
    // The 1 ends the walk at the folder that held the file.
    return l && l->ops->remove(vok_iface(l), file) == VOK_OK ? 1 : 0;
  });
  return VOK_OK;
}

// Adds a morx to a file. The library may be null, in which case op_register_all makes one later if
// the file has a path.
VokResult op_add_morx(VokInterface* self, RegDictionary* file, VokLibrary* library, RegDictionary** out) {
  VokRegistry* r = reg_of(self);
  if (out) *out = nullptr;
  if (!file) return VOK_E_BADARG;
  VokObjectList* l = reg_dict_list(file, reg_key(r, RK_MORX_DICT_LIST), true);
  if (!l) return VOK_E_NOMEMORY;
  RegDictionary* morx = reg_dict_new(r->alloc, r->keys, 4);
  if (!morx) return VOK_E_NOMEMORY;
  VokResult e = l->ops->add_head(vok_iface(l), morx);
  reg_dict_release(morx);
  if (e) return e;
  if (library) {
    // The link runs both ways: the library knows its dictionary and the dictionary refers to the
    // library. reg_drop_file_contents undoes both sides.
    library->ops->set_morx_dictionary(vok_iface(library), morx);
    VokInterface* li = vok_iface(library);
    if (VokResult e2 = reg_dict_put(morx, REG_OBJECT, &li, 0, reg_key(r, RK_MORX_REF))) return e2;
  }
  if (out) *out = morx;
  return VOK_OK;
}

bool ends_in_p32(const std::string& path) {
  // A shorter path would put the tail's start before the string.
  if (path.size() < 4) return false;
  std::string tail = upper(path.c_str() + path.size() - 4);
  return tail == ".P32";
}

// Ends the registration phase. It throws out files not marked to be kept, gives component files
// their first morx and each morx its library, and works out which morxs must register. The
// registering itself is done by op_call_register.
VokResult op_register_all(VokInterface* self, VokHost* host) {
  VokRegistry* r = reg_of(self);
  // The walk below may free files the index points to, so the index goes first.
  delete r->path_index;
  r->path_index = nullptr;
  return each_member(r->folders, [&](RegDictionary* folder) {
    VokObjectList* files = reg_dict_list(folder, reg_key(r, RK_FILE_DICT_LIST), false);
    return each_member(files, [&](RegDictionary* file) -> VokResult {
      if (!reg_dict_flag(file, reg_key(r, RK_KEEP_IN_CACHE))) {
        reg_drop_file_contents(r, file);
        files->ops->remove(vok_iface(files), file);
        return VOK_OK;
      }
      std::string path;
      const bool has_path = file_path(r, folder, file, &path);
      // The flag is set for other files too, so each file is looked at once. Without it, every run
      // would add one more morx to a .P32 file.
      if (!reg_dict_flag(file, reg_key(r, RK_HAS_MORX))) {
        if (has_path && ends_in_p32(path)) {
          if (VokResult e = op_add_morx(self, file, nullptr, nullptr)) return e;
        }
        if (VokResult e = reg_dict_set_flag(file, reg_key(r, RK_HAS_MORX), 1)) return e;
      }
      // The position of the morx within its file, by which the host tells several libraries of one
      // file apart.
      int index = 0;
      return each_member(
          reg_dict_list(file, reg_key(r, RK_MORX_DICT_LIST), false), [&](RegDictionary* morx) -> VokResult {
            // Built-in files have no path to load from; their library has to come through
            // op_add_morx.
            if (has_path && !library_of(r, morx) && host && host->new_library) {
              VokLibrary* lib = nullptr;
              if (VokResult e = host->new_library(host, path.c_str(), index, &lib)) return e;
              lib->ops->set_morx_dictionary(vok_iface(lib), morx);
              VokInterface* li = vok_iface(lib);
              VokResult e = reg_dict_put(morx, REG_OBJECT, &li, 0, reg_key(r, RK_MORX_REF));
              // The dictionary now refers to the library, so the reference from its creation is
              // given up.
              vok_unk_release(li);
              if (e) return e;
            }
            ++index;
            VokObjectList* regs = reg_dict_list(morx, reg_key(r, RK_REG_DICT_LIST), false);
            // The old registrations are dropped only as long as the component has not registered
            // in this run; a second pass keeps what it has just added.
            if (regs && reg_dict_flag(morx, reg_key(r, RK_ALWAYS_CALL_REGISTER)) &&
                !reg_dict_flag(morx, reg_key(r, RK_CALLED_REGISTER)))
              regs->ops->clear(vok_iface(regs));
            // An empty list counts like a missing one. A morx with two stored registrations gets
            // 0, but if it asks to be called in every run its list was just emptied and it gets 1.
            return reg_dict_set_flag(morx, reg_key(r, RK_NEEDS_REGISTRATION), !regs || !regs->first ? 1 : 0);
          });
    });
  });
}

// Creates the component's IVokRegister object and lets it add its registrations through this
// registry. A morx not marked by op_register_all is passed over with VOK_OK.
VokResult op_call_register(VokInterface* self, RegDictionary* morx, const VokIID* clsid) {
  VokRegistry* r = reg_of(self);
  if (!morx || !clsid) return VOK_E_BADARG;
  if (!reg_dict_flag(morx, reg_key(r, RK_NEEDS_REGISTRATION))) return VOK_OK;
  if (!r->callback) return VOK_E_NOTAVAILABLE;
  VokInterface* obj = nullptr;
  VokResult e = r->callback->ops->create_instance(vok_iface(r->callback), clsid, &IID_IVokRegister, &obj);
  if (e) return e;
  e = reinterpret_cast<const VokRegisterOps*>(obj->ops)->register_component(obj, self, morx);
  vok_unk_release(obj);
  if (e) {
    // A component that fails may have added some of its registrations already, so all are dropped.
    // The caller still gets VOK_OK, and the morx is not marked as called.
    if (VokObjectList* regs = reg_dict_list(morx, reg_key(r, RK_REG_DICT_LIST), false))
      regs->ops->clear(vok_iface(regs));
  } else {
    reg_dict_set_flag(morx, reg_key(r, RK_CALLED_REGISTER), 1);
  }
  return VOK_OK;
}

// Hands each library the options stored with its IVokLoadControl registration, or 0 when none are
// stored. A morx without a library is passed over.
VokResult op_apply_load_control_options(VokInterface* self) {
  VokRegistry* r = reg_of(self);
  return each_registration(r, [&](RegDictionary* morx, RegDictionary* reg, const VokIID&, const VokIID& iid) {
    if (!vok_same_iid(&iid, &IID_IVokLoadControl)) return VOK_OK;
    uint32_t options = 0;
    reg_dict_get(reg, REG_INT32, &options, 4, reg_key(r, RK_LOAD_CONTROL_OPTIONS));
    if (VokLibrary* lib = library_of(r, morx)) lib->ops->set_load_flags(vok_iface(lib), options);
    return VOK_OK;
  });
}

// The order must follow VokRegistryOps. The two instance functions have the same signature, as do
// the two for the cache file, so the compiler would not notice if either pair were swapped.
const VokRegistryOps kOps = {{op_query, op_add_ref, op_release},
                             op_enumerate_files,
                             op_enumerate_morxs,
                             op_enumerate_registrations,
                             op_set_always_call_register,
                             op_add_registration,
                             op_get_shared_instance,
                             op_create_instance_from_entry,
                             op_scan_folder,
                             op_get_file_path,
                             op_read_cache_file,
                             op_write_cache_file,
                             op_rebuild_file_index,
                             op_add_file,
                             op_remove_file,
                             op_add_morx,
                             op_register_all,
                             op_call_register,
                             op_apply_load_control_options};

// The failing table of a released registry.
VokResult dq(VokInterface*, const VokIID*, VokInterface** out) {
  // Functions in this table that hand out a pointer set it to null, so a caller that ignores the
  // error does not use an old value.
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
// Serves as both add-reference and release; the error code stands in for the count.
uint32_t dref(VokInterface*) {
  return static_cast<uint32_t>(VOK_E_RELEASED);
}
VokResult d_files(VokInterface*, VokFileFn, void*) {
  return VOK_E_RELEASED;
}
VokResult d_morxs(VokInterface*, VokMorxFn, void*) {
  return VOK_E_RELEASED;
}
VokResult d_regs(VokInterface*, VokRegFn, void*) {
  return VOK_E_RELEASED;
}
VokResult d_dict(VokInterface*, RegDictionary*) {
  return VOK_E_RELEASED;
}
VokResult d_add_reg(VokInterface*, RegDictionary*, const VokIID*, const VokIID*, RegDictionary** out) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
VokResult d_instance(VokInterface*, RegDictionary*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
VokResult d_scan(VokInterface*, const char*, int, VokScanFn, void*) {
  return VOK_E_RELEASED;
}
VokResult d_path(VokInterface*, RegDictionary*, char*, uint32_t) {
  return VOK_E_RELEASED;
}
VokResult d_cache(VokInterface*, const char*, RegKeyTable*) {
  return VOK_E_RELEASED;
}
// Fills two places in the table: rebuilding the file index and applying the load options.
VokResult d_plain(VokInterface*) {
  return VOK_E_RELEASED;
}
VokResult d_add_file(VokInterface*, const char*, uint32_t, uint32_t, uint32_t, RegDictionary** out) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
VokResult d_remove_file(VokInterface*, const char*) {
  return VOK_E_RELEASED;
}
VokResult d_add_morx(VokInterface*, RegDictionary*, VokLibrary*, RegDictionary** out) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
VokResult d_register_all(VokInterface*, VokHost*) {
  return VOK_E_RELEASED;
}
VokResult d_call_register(VokInterface*, RegDictionary*, const VokIID*) {
  return VOK_E_RELEASED;
}

}  // namespace

// Must keep the same order as kOps; op_release puts it in place of that table.
const VokRegistryOps vok_dead_registry_ops = {
    {dq, dref, dref}, d_files,    d_morxs,        d_regs,          d_dict,  d_add_reg, d_instance,
    d_instance,       d_scan,     d_path,         d_cache,         d_cache, d_plain,   d_add_file,
    d_remove_file,    d_add_morx, d_register_all, d_call_register, d_plain};

// Each key text is interned on first use and its pointer is kept in the registry, so later calls
// only read the cache.
const char* reg_key(VokRegistry* r, RegKeyName name) {
  if (!r->key_cache[name]) r->key_cache[name] = regkey_intern_text(r->keys, kKeyTexts[name]);
  return r->key_cache[name];
}

// The caller owns the first reference. The callback and the key table are stored without taking
// one, so both must outlive the registry. The path index and the key cache are not set here, so
// the block from vok_alloc has to come zeroed.
VokRegistry* vok_registry_new(VokAllocator* a, VokCallback* callback, RegKeyTable* keys) {
  auto* r = static_cast<VokRegistry*>(vok_alloc(a, sizeof(VokRegistry)));
  if (!r) return nullptr;
  r->ops = &kOps;
  r->alloc = a;
  r->callback = callback;
  r->keys = keys;
  r->refs = 1;
  r->folders = vok_list_new(a);
  if (!r->folders) {
    vok_free(a, r);
    return nullptr;
  }
  return r;
}

void reg_drop_file_contents(VokRegistry* r, RegDictionary* file) {
  each_member(reg_dict_list(file, reg_key(r, RK_MORX_DICT_LIST), false), [&](RegDictionary* morx) {
    // The registrations go first, and with them the saved instances, while the morx still refers
    // to its library.
    reg_dict_remove(morx, reg_key(r, RK_REG_DICT_LIST));
    if (VokLibrary* lib = library_of(r, morx)) lib->ops->set_morx_dictionary(vok_iface(lib), nullptr);
    // Removing an entry changes the count and may move those after it, so the walk goes from the
    // end.
    for (uint32_t i = morx->count; i-- > 0;) {
      if (morx->entries[i].type == REG_OBJECT) reg_dict_remove(morx, morx->entries[i].key);
    }
    return VOK_OK;
  });
  // Name, date and flags go as well, but the dictionary itself stays in its folder's list.
  reg_dict_clear(file);
}

// Empties the registry but leaves it usable with a new list. The contents are dropped before the
// list is released, because the libraries must lose their dictionary pointers while the
// dictionaries still exist.
VokResult reg_clear_folders(VokRegistry* r) {
  if (r->folders) {
    each_member(r->folders, [&](RegDictionary* folder) {
      return each_member(reg_dict_list(folder, reg_key(r, RK_FILE_DICT_LIST), false),
                         [&](RegDictionary* file) {
                           reg_drop_file_contents(r, file);
                           return VOK_OK;
                         });
    });
    vok_unk_release(vok_iface(r->folders));
  }
  r->folders = vok_list_new(r->alloc);
  return r->folders ? VOK_OK : VOK_E_NOMEMORY;
}

// Splits the path after its last backslash and finds or adds the folder. "C:\X\A.P32" gives the
// folder "C:\X\" and the name "A.P32"; a null path gives the empty folder of the built-in files.
// The result is borrowed from the folder list.
RegDictionary* reg_folder_for_path(VokRegistry* r, const char* path, std::string* name) {
  std::string dir;
  name->clear();
  if (path) {
    const char* slash = std::strrchr(path, '\\');
    dir.assign(path, slash ? size_t(slash - path + 1) : 0);
    name->assign(slash ? slash + 1 : path);
  }
  if (dir.size() + 1 > 260) return nullptr;
  RegDictionary* found = nullptr;
  const char* key = reg_key(r, RK_DIRSPEC);
  each_member(r->folders, [&](RegDictionary* folder) {
    RegEntry* e = reg_dict_find(folder, key);
    // The size includes the terminator, and the bytes must match exactly. Unlike the path index,
    // this comparison heeds case.
    if (!e || e->type != REG_BYTES || e->size != dir.size() + 1) return 0;
    const void* b = e->size > 4 ? static_cast<const void*>(e->value.block) : &e->value.word;
    if (std::memcmp(b, dir.c_str(), e->size) != 0) return 0;
    found = folder;
    return 1;
  });
  if (found) return found;
  RegDictionary* folder = reg_dict_new(r->alloc, r->keys, 1);
  if (!folder) return nullptr;
  VokResult e = reg_dict_put(folder, REG_BYTES, dir.c_str(), uint32_t(dir.size() + 1), key);
  if (!e) e = r->folders->ops->add_head(vok_iface(r->folders), folder);
  // On success the list keeps the folder alive; when the add failed, this frees it and null is
  // returned.
  reg_dict_release(folder);
  return e ? nullptr : folder;
}
