// The component registry and its foundations: the component allocator, the
// class table with object instances and the host callback, registration
// dictionaries with their key table and object lists, the registry object,
// the registry cache file and its file stream, and module records.
//
// Interfaces are C-style: an object starts with a pointer to its table of
// operations, and every operation takes the interface pointer first. Slots
// 0 to 2 of every table share one type (VokUnknownOps), so any interface can
// be asked for another one, add-referenced and released without a call
// through a pointer of another function type. Released objects switch to a
// table of their own interface whose operations all answer VOK_E_RELEASED.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/pending_vok.h"

// ---- Result codes ----
constexpr VokResult VOK_E_NOKEY = static_cast<VokResult>(0x8004002au);
constexpr VokResult VOK_E_BADTYPE = static_cast<VokResult>(0x8004002bu);
constexpr VokResult VOK_E_TOOSMALL = static_cast<VokResult>(0x8004002du);
constexpr VokResult VOK_E_NOTOPEN = static_cast<VokResult>(0x80040050u);
constexpr VokResult VOK_E_ALREADYOPEN = static_cast<VokResult>(0x80040051u);
constexpr VokResult VOK_E_STREAM = static_cast<VokResult>(0x80040053u);
constexpr VokResult VOK_E_ENDOFDATA = static_cast<VokResult>(0x80040054u);
constexpr VokResult VOK_E_NOTINMODE = static_cast<VokResult>(0x80040055u);
constexpr VokResult VOK_E_POSITION = static_cast<VokResult>(0x80040056u);

// ---- Interface ids ----
extern const VokIID IID_IVokCallbackBase;  // the allocator
extern const VokIID IID_IVokCallback;
extern const VokIID IID_IVokDictionary;
extern const VokIID IID_IVokRegistry;
extern const VokIID IID_IVokEntryDictionary;
extern const VokIID IID_IVokRegister;
extern const VokIID IID_IVokLoadControl;
extern const VokIID IID_IVokClassFactory;
extern const VokIID IID_IClassFactory;
extern const VokIID CLSID_VokAnyClass;

inline const VokUnknownOps* vok_unknown_ops(VokInterface* i) {
  return reinterpret_cast<const VokUnknownOps*>(i->ops);
}
template <typename T>
VokInterface* vok_iface(T* object) {
  return reinterpret_cast<VokInterface*>(object);
}
uint32_t vok_unk_add_ref(VokInterface* i);
uint32_t vok_unk_release(VokInterface* i);
VokResult vok_unk_query(VokInterface* i, const VokIID* iid, VokInterface** out);

// ---- Allocator ----
struct VokAllocator;
struct VokAllocBlock;
constexpr uint32_t VOK_ALLOCATOR_SIGNATURE = 0xCA110C99u;
// Runs inside a block start with a 64-bit size word (positive free, negative
// used, 0 ends the block); a run's size is a multiple of 16 so that every
// address handed out is 16-byte aligned. Memory taken from the system
// directly has the word 0.
struct VokAllocator {
  const VokAllocatorOps* ops;
  uint32_t signature;
  uint32_t refs;
  uintptr_t context;
  VokAllocator* outer;
  VokAllocBlock* blocks;
  int64_t* hint;   // a free run's size word, or null
  char* hint_end;  // the end of the hinted run's block
  uint32_t block_size;
  uint32_t large_threshold;
};
constexpr uint32_t VOK_RUN_HEADER = 8;
constexpr uint32_t VOK_RUN_ALIGN = 16;
// Block size 0 means 65536, threshold 0 means 4096. The outer allocator is
// add-referenced. Null when memory runs out.
VokAllocator* vok_allocator_new(uint32_t block_size, uint32_t large_threshold, VokAllocator* outer,
                                uintptr_t context);
inline void* vok_alloc(VokAllocator* a, uint32_t size) {
  return a->ops->alloc(vok_iface(a), size);
}
inline void vok_free(VokAllocator* a, void* p) {
  a->ops->free(vok_iface(a), p);
}
inline uint32_t vok_allocator_release(VokAllocator* a) {
  return a->ops->unk.release(vok_iface(a));
}
// The bytes usable at an address that an allocator handed out (at least the
// size asked for); 0 for null.
uint64_t vok_allocator_run_size(const void* address);
// Whether an address lies inside one of the allocator's blocks.
bool vok_allocator_owns(const VokAllocator* a, const void* p);
// The allocator table that released allocators switch to.
extern const VokAllocatorOps vok_dead_allocator_ops;

// ---- Key table ----
struct RegKey {
  RegKey* next;
  uint32_t number;  // key number while the cache file is read or written
  uint16_t length;  // with the NUL
  char text[1];
};
constexpr int REGKEY_BUCKETS = 71;
constexpr uint32_t REGKEY_MAX_LENGTH = 260;
struct RegKeyTable {
  RegKey* buckets[REGKEY_BUCKETS];
  RegKey** by_number;  // built on demand, indexed by number - 1
  uint32_t number_count;
  VokAllocator* alloc;  // the table's own: blocks of 4096, threshold 256
};
uint32_t regkey_hash(const char* text, uint32_t length);
RegKeyTable* regkey_table_new();
void regkey_table_free(RegKeyTable* t);
// The interned copy of a text (added when absent); null when the text is
// longer than 260 bytes with its NUL or memory runs out.
const char* regkey_intern_text(RegKeyTable* t, const char* text);
// The key entry of an interned text, or null.
RegKey* regkey_entry_of(RegKeyTable* t, const char* interned);
RegKey* regkey_find_number(RegKeyTable* t, uint32_t number);
void regkey_discard_numbers(RegKeyTable* t);
uint32_t regkey_count(const RegKeyTable* t);

// ---- Dictionaries ----
// The fixed size of a value type as stored in the cache file (0 variable,
// -1 not a type). Types 1 and 2 hold an interface, pointer-sized in memory.
int reg_type_size(int type);

struct RegEntry {
  const char* key;  // interned
  union {
    uint32_t word;        // values of at most 4 bytes
    uint8_t* block;       // longer values
    VokInterface* iface;  // types 1 and 2
  } value;
  uint16_t size;
  uint8_t type;
  uint8_t holders;
};
struct RegDictionary;
struct VokObjectList;
struct RegDictionary {
  const VokDictionaryOps* ops;
  VokAllocator* alloc;
  RegDictionary* link;  // the next member of the list that holds it
  RegKeyTable* keys;
  uint32_t refs;
  uint16_t capacity;
  uint16_t count;
  RegEntry* entries;
};
extern const VokDictionaryOps vok_dead_dictionary_ops;
RegDictionary* reg_dict_new(VokAllocator* a, RegKeyTable* keys, uint32_t capacity);
// Plain-call forms of the operations.
VokResult reg_dict_put(RegDictionary* d, int type, const void* data, uint32_t size, const char* key);
VokResult reg_dict_get(RegDictionary* d, int type, void* buffer, uint32_t size, const char* key);
VokResult reg_dict_remove(RegDictionary* d, const char* key);
uint32_t reg_dict_add_ref(RegDictionary* d);
uint32_t reg_dict_release(RegDictionary* d);
// The entry of a key, or null.
RegEntry* reg_dict_find(RegDictionary* d, const char* key);
// Releases every entry (the capacity stays).
void reg_dict_clear(RegDictionary* d);
// The interface (type 1 or 2) or flag byte (type 6) under a key; null or 0.
VokInterface* reg_dict_iface(RegDictionary* d, const char* key);
bool reg_dict_flag(RegDictionary* d, const char* key);
VokResult reg_dict_set_flag(RegDictionary* d, const char* key, uint8_t value);
// Sorts the entries by key address (after a cache read).
void reg_dict_sort(RegDictionary* d);
// Releasing one entry's value.
void reg_entry_release(RegDictionary* d, RegEntry* e);

// ---- Object lists ----
struct VokListIter {
  RegDictionary* current;
  RegDictionary* next;
};
struct VokObjectListOps {
  VokUnknownOps unk;
  VokResult (*clear)(VokInterface* self);
  VokResult (*add_head)(VokInterface* self, RegDictionary* member);
  VokResult (*reverse)(VokInterface* self);
  VokResult (*remove)(VokInterface* self, RegDictionary* member);
  int32_t (*index_of)(VokInterface* self, RegDictionary* member);
  VokResult (*first)(VokInterface* self, VokListIter* it);
  VokResult (*next)(VokInterface* self, VokListIter* it);
};
struct VokObjectList {
  const VokObjectListOps* ops;
  VokAllocator* alloc;
  uint32_t refs;
  RegDictionary* first;
};
extern const VokObjectListOps vok_dead_list_ops;
VokObjectList* vok_list_new(VokAllocator* a);
// The list stored under a key, made (and stored as type 2) when absent and
// asked for; null otherwise.
VokObjectList* reg_dict_list(RegDictionary* d, const char* key, bool make);

// ---- Libraries (component files) ----
// How a class makes its objects in host memory: the object's size (header
// included) and its create and destroy functions (either may be null).
struct VokClassForm {
  uint32_t size;
  VokClassCreateFn create;
  VokClassDestroyFn destroy;
};
struct VokClassTable;
// A library entry (one per component, and the built-in entry of the host's
// own classes). Operations in slot order after the first three:
struct VokLibraryOps {
  VokUnknownOps unk;
  // 3 maps the file and binds its five exports (VOK_E_NOTLOADABLE,
  // VOK_E_NOTSUPPORTED); 4 VOK_E_NOTLOADED unless loaded or built-in; 5
  // clears the loaded flag (the file stays mapped); 6 VOK_E_BUSY while
  // locked, when load flag bit 1 is set or the file says so.
  VokResult (*load)(VokInterface* self);
  VokResult (*check_loaded)(VokInterface* self);
  VokResult (*unload)(VokInterface* self);
  VokResult (*can_unload_now)(VokInterface* self);
  // 7 to 9 load first and then call the export.
  VokResult (*get_class_form)(VokInterface* self, const VokIID* class_id, uint32_t* size,
                              VokClassCreateFn* create, VokClassDestroyFn* destroy);
  VokResult (*get_class_object)(VokInterface* self, const VokIID* class_id, const VokIID* iid,
                                VokInterface** out);
  VokResult (*get_interface)(VokInterface* self, VokInterface* object, const VokIID* class_id,
                             const VokIID* iid, VokInterface** out);
  // 10, 11: held while an object of the library is made or destroyed.
  VokResult (*lock)(VokInterface* self);
  VokResult (*unlock)(VokInterface* self);
  // 12 the class information rows (ended by a null class id): the kept
  // table, else the dictionary's MorxClassInfo, else the file's own.
  VokResult (*get_class_info)(VokInterface* self, RegDictionary* morx, const VokClassInfoEntry** rows);
  // 13 puts the kept table under MorxClassInfo of the dictionary.
  VokResult (*store_class_info)(VokInterface* self, RegDictionary* morx);
  VokClassTable* (*get_class_table)(VokInterface* self);
  VokResult (*get_module_info)(VokInterface* self, uint32_t* handle, uint32_t* kind, uint32_t* spare);
  VokResult (*spare)(VokInterface* self, uintptr_t value);
  RegDictionary* (*get_morx_dictionary)(VokInterface* self);
  // 18 attaches the Morx dictionary (null detaches it).
  VokResult (*set_morx_dictionary)(VokInterface* self, RegDictionary* morx);
  VokLibrary* (*get_next)(VokInterface* self);
  // 20 stores the flags; with bit 0 the file is loaded at once.
  VokResult (*set_load_flags)(VokInterface* self, uint32_t flags);
};
struct VokLibrary {
  const VokLibraryOps* ops;
};

// ---- Class table ----
struct VokClassNode {
  VokClassNode* next;
  const VokClassInfoEntry* row;
  VokLibrary* library;
};
constexpr uint32_t VOK_CLASS_BUCKETS = 1021;
struct VokClassTable {
  VokClassNode* buckets[VOK_CLASS_BUCKETS];
  bool duplicate;
};
VokClassTable* vok_class_table_new();
void vok_class_table_free(VokClassTable* t);
void vok_class_table_insert(VokClassTable* t, const VokClassInfoEntry* row, VokLibrary* library);
void vok_class_table_add_rows(VokClassTable* t, const VokClassInfoEntry* rows, VokLibrary* library);
// The library and class id of a pair's row (the any-class id when found
// through it); false when none.
bool vok_class_table_find(const VokClassTable* t, const VokIID* class_id, const VokIID* iid,
                          VokLibrary** library, const VokIID** found_class);

// ---- Host, callback and instances ----
// Class factories: IClassFactory operation 3 CreateInstance(outer, iid,
// out), 4 LockServer; IVokClassFactory adds 5 CreateInstance with the host
// callback.
struct VokClassFactoryOps {
  VokUnknownOps unk;
  VokResult (*create_instance)(VokInterface* self, VokInterface* outer, const VokIID* iid,
                               VokInterface** out);
  VokResult (*lock_server)(VokInterface* self, int32_t lock);
};
struct VokHostClassFactoryOps {
  VokClassFactoryOps base;
  VokResult (*create_with_callback)(VokInterface* self, VokInterface* outer, const VokIID* iid,
                                    VokInterface** out, VokInterface* callback);
};
struct VokRegistry;
struct VokCallback;
struct VokHost;
using VokLibraryFactory = VokResult (*)(VokHost* host, const char* path, int index, VokLibrary** out);
// What the registry and object creation need of the component host; the
// host's own start, folder scan and loading fill and use the rest.
struct VokHost {
  VokAllocator* alloc;
  VokCallback* callback;
  RegKeyTable* keys;
  VokRegistry* registry;
  VokClassTable* classes;
  std::vector<VokLibrary*> libraries;  // newest first
  VokLibraryFactory new_library;       // makes a component file's library entry
  // What the component host's start and finish keep (host/vokhost).
  VokIID services_class;
  std::string cache_path;  // empty: no cache file
  uint32_t flags;          // bit 0 no progress window, bit 1 no COM start-up
  VokInterface* progress;  // IVokProgress while registering
  bool ready;
  bool cache_read;
  bool registration_open;
  bool com_started;  // kept for the flags' sake: this system has no COM
};
// Makes the host's allocator, key table, callback and registry (the class
// table comes with vok_class_table_build). Null when memory runs out.
VokHost* vok_host_new(VokLibraryFactory factory, VokAllocator* outer = nullptr);
void vok_host_free(VokHost* host);
// Rebuilds the class table from every library, newest first.
void vok_class_table_build(VokHost* host);

struct VokCallbackOps {
  VokUnknownOps unk;
  VokResult (*create_instance)(VokInterface* self, const VokIID* class_id, const VokIID* iid,
                               VokInterface** out);
  VokInterface* (*get_registry)(VokInterface* self);
  VokResult (*pass_status)(VokInterface* self, uintptr_t context, VokResult status, VokInterface** out);
  void (*nothing)(VokInterface* self);
};
struct VokCallback {
  const VokCallbackOps* ops;
  VokHost* host;
  VokInterface* services;
  uint32_t refs;
  uintptr_t context;
};
extern const VokCallbackOps vok_dead_callback_ops;
VokCallback* vok_callback_new(VokHost* host);

extern const VokUnknownOps vok_instance_ops;
extern const VokUnknownOps vok_dead_unknown_ops;
VokResult vok_instance_create(VokLibrary* library, uint32_t size, const VokClassForm& form,
                              const VokIID* class_id, const VokIID* iid, VokCallback* callback,
                              VokAllocator* alloc, VokInterface** out);
// Creates an object of a class through the class table.
VokResult plugin_create_instance(VokHost* host, const VokIID* class_id, const VokIID* iid,
                                 VokInterface** out);

// ---- The registry ----
// The registry's cached interned keys.
enum RegKeyName {
  RK_DIRSPEC,
  RK_FILE_DICT_LIST,
  RK_FILE_NAME,
  RK_DATE,
  RK_OS_TYPE,
  RK_HAS_MORX,
  RK_KEEP_IN_CACHE,
  RK_MORX_DICT_LIST,
  RK_ALWAYS_CALL_REGISTER,
  RK_CLASS_INFO,
  RK_MORX_REF,
  RK_REG_DICT_LIST,
  RK_NEEDS_REGISTRATION,
  RK_CALLED_REGISTER,
  RK_CLASS_ID,
  RK_INTERFACE_ID,
  RK_SAVED_INSTANCE,
  RK_LOAD_CONTROL_OPTIONS,
  RK_COUNT
};
struct VokRegistry {
  const VokRegistryOps* ops;
  VokAllocator* alloc;
  VokCallback* callback;
  RegKeyTable* keys;
  uint32_t refs;
  VokObjectList* folders;
  // Upper-cased full path to file dictionary; only between RebuildFileIndex
  // and RegisterAll.
  std::map<std::string, RegDictionary*>* path_index;
  const char* key_cache[RK_COUNT];
};
extern const VokRegistryOps vok_dead_registry_ops;
VokRegistry* vok_registry_new(VokAllocator* a, VokCallback* callback, RegKeyTable* keys);
const char* reg_key(VokRegistry* r, RegKeyName name);
// Releases every folder and makes a new empty folder list.
VokResult reg_clear_folders(VokRegistry* r);
// The folder dictionary of a path (made at the head of the list when new);
// the name part goes to *name.
RegDictionary* reg_folder_for_path(VokRegistry* r, const char* path, std::string* name);
// Empties a file dictionary (registrations, libraries, objects).
void reg_drop_file_contents(VokRegistry* r, RegDictionary* file);

// ---- Cache file ----
// The magic that opens every cache file (16 bytes, no NUL).
extern const char VOK_CACHE_MAGIC[16];
constexpr uint32_t VOK_CACHE_END = 0xFFFFFFFFu;
constexpr int VOK_CACHE_MAX_DEPTH = 8;  // nesting of type-1 dictionaries
VokResult plugin_cache_read(VokRegistry* r, const char* path, RegKeyTable* keys);
VokResult plugin_cache_write(VokRegistry* r, const char* path, RegKeyTable* keys);
// Reads a cache held in memory (the file's bytes) into the registry.
VokResult plugin_cache_read_bytes(VokRegistry* r, const uint8_t* data, size_t size, RegKeyTable* keys);

// ---- Cache file stream ----
struct VokCacheFileStream;
struct VokStreamOps {
  VokUnknownOps unk;
  VokResult (*open)(VokInterface* self, int mode);
  VokResult (*close)(VokInterface* self);
  VokResult (*read)(VokInterface* self, void* buffer, uint32_t count);
  VokResult (*write)(VokInterface* self, const void* data, uint32_t count);
  VokResult (*get_position)(VokInterface* self, int64_t* out);
  VokResult (*seek)(VokInterface* self, int64_t position);
  VokResult (*get_end)(VokInterface* self, int64_t* out);
  VokResult (*flush)(VokInterface* self);
};
struct VokCacheFileStream {
  const VokStreamOps* ops;
  VokAllocator* alloc;
  uint32_t refs;
  uint32_t requested;
  uint32_t read_size;
  uint32_t write_size;
  char* path;
  uint8_t* write_buffer;
  uint8_t* read_buffer;
  uint32_t write_pending;
  uint32_t read_held;
  uint32_t read_pos;
  uint32_t file;       // handle value, 0xFFFFFFFF when closed
  uint32_t os_writes;  // operating-system writes made (for tests)
};
extern const VokStreamOps vok_dead_stream_ops;
VokCacheFileStream* vok_cachestream_new(VokAllocator* a, const char* path, uint32_t buffer_size);
inline VokResult vok_stream_open(VokCacheFileStream* s, int mode) {
  return s->ops->open(vok_iface(s), mode);
}
inline VokResult vok_stream_close(VokCacheFileStream* s) {
  return s->ops->close(vok_iface(s));
}
inline VokResult vok_stream_read(VokCacheFileStream* s, void* b, uint32_t n) {
  return s->ops->read(vok_iface(s), b, n);
}
inline VokResult vok_stream_write(VokCacheFileStream* s, const void* b, uint32_t n) {
  return s->ops->write(vok_iface(s), b, n);
}
inline uint32_t vok_stream_release(VokCacheFileStream* s) {
  return s->ops->unk.release(vok_iface(s));
}

// ---- Module records ----
struct VokModule {
  uint32_t handle;  // 0 while not mapped
  uint8_t loaded;
  VokAllocator* alloc;
  char path[1];
};
VokResult vok_module_new(VokHost* host, const char* path, VokModule** out);
VokResult vok_module_map(VokModule* m);
VokResult vok_module_load(VokModule* m);
VokResult vok_module_is_loaded(const VokModule* m);
VokResult vok_module_bind(VokModule* m, const char* name, void** out);
VokResult vok_module_unload(VokModule* m);
void vok_module_free(VokModule* m);
VokResult vok_module_info(VokModule* m, uint32_t* handle, uint32_t* kind, uint32_t* spare);
