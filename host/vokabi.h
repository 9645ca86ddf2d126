// The component interface: what a component file and the host share. A
// component file is a shared object named ".p32" that exports the five
// entry points below as C functions; the host finds it in the component
// folder, asks it for its class information table once (the table is kept
// in the registry cache), and maps it again only when one of its objects is
// made.
//
// Interfaces are pointers to a table of operations whose first three are
// QueryInterface, AddRef and Release; every operation takes the interface
// pointer first. Class and interface ids keep the Windows GUID layout. The
// records below cross the boundary between the host and component files, so
// their 64-bit layout is fixed here. Components build against this header
// alone.
//
// The dynamic loader does not look in the folder made current while a file
// is mapped: a component that uses libraries beside it carries an $ORIGIN
// run path.
#pragma once

#include <cstddef>
#include <cstdint>

using VokResult = int32_t;

struct VokIID {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
};
static_assert(sizeof(VokIID) == 16 && alignof(VokIID) == 4);

// ---- Result codes ----
constexpr VokResult VOK_OK = 0;
constexpr VokResult VOK_E_BADARG = static_cast<VokResult>(0x80040001u);
constexpr VokResult VOK_E_NOMEMORY = static_cast<VokResult>(0x80040002u);
constexpr VokResult VOK_E_BUSY = static_cast<VokResult>(0x80040003u);  // objects still alive
constexpr VokResult VOK_E_NOIFACE = static_cast<VokResult>(0x80040004u);
constexpr VokResult VOK_E_NOCLASS = static_cast<VokResult>(0x80040005u);
constexpr VokResult VOK_E_UNKNOWNFILE = static_cast<VokResult>(0x80040006u);
constexpr VokResult VOK_E_NOTSUPPORTED = static_cast<VokResult>(0x80040008u);  // an export is missing
constexpr VokResult VOK_E_NOTLOADABLE = static_cast<VokResult>(0x80040009u);
constexpr VokResult VOK_E_NOTLOADED = static_cast<VokResult>(0x8004000au);
constexpr VokResult VOK_E_NOSERVICES = static_cast<VokResult>(0x80040012u);
constexpr VokResult VOK_E_NOTAVAILABLE = static_cast<VokResult>(0x80040014u);
constexpr VokResult VOK_E_DUPCLASS = static_cast<VokResult>(0x80040016u);
constexpr VokResult VOK_E_RELEASED = static_cast<VokResult>(0x80040017u);
constexpr VokResult VOK_E_NOTIMPL = static_cast<VokResult>(0x800407d0u);

// ---- Interfaces ----
using VokOp = void (*)();
struct VokInterface {
  const VokOp* ops;
};
using VokQueryOp = VokResult (*)(VokInterface* self, const VokIID* iid, VokInterface** out);
using VokRefOp = uint32_t (*)(VokInterface* self);
// The first three operations of every interface.
struct VokUnknownOps {
  VokQueryOp query;
  VokRefOp add_ref;
  VokRefOp release;
};
static_assert(sizeof(VokUnknownOps) == 24);

// The host's allocator as components see it (IVokCallbackBase): 3 Alloc
// (zeroed, 16-byte aligned, null when memory runs out), 4 Free.
struct VokAllocatorOps {
  VokUnknownOps unk;
  void* (*alloc)(VokInterface* self, uint32_t size);
  void (*free)(VokInterface* self, void* address);
};

// ---- Class information ----
// One row of a class information table: 40 bytes, the table ends with a row
// whose class id is null. Each class has a row whose interface is the
// class-factory id with flags 1, and one row per interface it offers.
struct VokClassInfoEntry {
  VokIID class_id;
  uint32_t class_version;
  VokIID interface_id;
  uint32_t interface_flags;
};
static_assert(sizeof(VokClassInfoEntry) == 40);
static_assert(offsetof(VokClassInfoEntry, class_version) == 16);
static_assert(offsetof(VokClassInfoEntry, interface_id) == 20);
static_assert(offsetof(VokClassInfoEntry, interface_flags) == 36);

// ---- Objects made from class forms ----
struct VokLibrary;
struct VokCallback;
struct VokAllocator;
// The header of every object made from a class form; the class's own data
// follows it. The instance size a class form gives includes the header.
struct VokInstance {
  const VokUnknownOps* ops;
  VokLibrary* library;
  VokCallback* callback;  // not add-referenced
  VokAllocator* alloc;
  const VokIID* class_id;  // in the class information row
  uint32_t refs;
};
static_assert(sizeof(VokInstance) == 48);
static_assert(offsetof(VokInstance, refs) == 40);

using VokClassCreateFn = VokResult (*)(VokInterface* object);
using VokClassDestroyFn = void (*)(VokInterface* object);

// ---- The five exports, bound by name in this order ----
// DllGetClassObject(class id, interface id, out): the class-factory route.
using VokGetClassObjectFn = VokResult (*)(const VokIID* class_id, const VokIID* iid, VokInterface** out);
// DllGetInterface(object, class id, interface id, out): the host clears out
// first; VOK_E_NOIFACE when the class has no such interface.
using VokGetInterfaceFn = VokResult (*)(VokInterface* object, const VokIID* class_id, const VokIID* iid,
                                        VokInterface** out);
// DllGetClassForm(class id, out size, out create, out destroy):
// VOK_E_NOCLASS when the file has no such class.
using VokGetClassFormFn = VokResult (*)(const VokIID* class_id, uint32_t* size, VokClassCreateFn* create,
                                        VokClassDestroyFn* destroy);
// DllCanUnloadNow(): 0 when no object of the file is alive, else VOK_E_BUSY.
using VokCanUnloadFn = VokResult (*)();
// DllGetClassInfo(allocator, out table): the table is allocated in one block
// through the allocator and becomes the host's.
using VokGetClassInfoFn = VokResult (*)(VokInterface* allocator, VokClassInfoEntry** out);

struct VokExports {
  VokGetClassObjectFn get_class_object;
  VokGetInterfaceFn get_interface;
  VokGetClassFormFn get_class_form;
  VokCanUnloadFn can_unload;
  VokGetClassInfoFn get_class_info;
};
constexpr const char* VOK_EXPORT_NAMES[5] = {"DllGetClassObject", "DllGetInterface", "DllGetClassForm",
                                             "DllCanUnloadNow", "DllGetClassInfo"};

// ---- Registration ----
// A component's Register operation (IVokRegister slot 3) is given the
// registry and its Morx dictionary; it adds registrations and puts its own
// keys into them. Dictionaries start with their operations table, so a
// RegDictionary pointer is the dictionary's interface.
struct RegDictionary;
struct RegKeyTable;
struct VokHost;
// Value types of dictionary entries.
enum RegValueType : uint8_t {
  REG_DICT = 1,
  REG_OBJECT = 2,
  REG_INT32 = 3,
  REG_UINT32 = 4,
  REG_INT64 = 5,
  REG_BYTE = 6,
  REG_GUID = 7,
  REG_BYTES = 8,
  REG_TEXT = 9,
  REG_EIGHT_A = 10,
  REG_EIGHT_B = 11,
  REG_SIXTEEN = 12,
};
struct VokDictionaryOps {
  VokUnknownOps unk;
  VokResult (*reserve)(VokInterface* self, uint32_t count);
  VokResult (*add_dictionary)(VokInterface* self, RegDictionary** out, const char* key);
  VokResult (*get_value)(VokInterface* self, int type, void* buffer, uint32_t size, const char* key);
  VokResult (*put_value)(VokInterface* self, int type, const void* data, uint32_t size, const char* key);
  VokResult (*remove_key)(VokInterface* self, const char* key);
  VokResult (*count_entries)(VokInterface* self, uint32_t* out);
  VokResult (*get_entry_at)(VokInterface* self, uint32_t index, int* type, uint32_t* size, const char** key);
  VokResult (*get_value_info)(VokInterface* self, int* type, uint32_t* size, const char* key);
  const char* (*intern_key)(VokInterface* self, const char* text);
};
// IVokEntryDictionary: operation 3 hands an object the registration it was
// made from. IVokRegister: operation 3 Register(registry, Morx dictionary).
struct VokEntryDictionaryOps {
  VokUnknownOps unk;
  VokResult (*set_entry)(VokInterface* self, RegDictionary* registration);
};
struct VokRegisterOps {
  VokUnknownOps unk;
  VokResult (*register_component)(VokInterface* self, VokInterface* registry, RegDictionary* morx);
};
using VokFileFn = VokResult (*)(RegDictionary* file, const char* path, uint32_t date_low, uint32_t date_high,
                                uint32_t file_type, void* user);
using VokMorxFn = VokResult (*)(RegDictionary* morx, void* user);
using VokRegFn = VokResult (*)(RegDictionary* reg, const VokIID* class_id, const VokIID* iid, void* user);
using VokScanFn = VokResult (*)(RegDictionary* file, const char* path, uint32_t date_low, uint32_t date_high,
                                uint32_t file_type, RegDictionary* morx, RegDictionary* reg,
                                const VokIID* class_id, const VokIID* iid, void* user);
struct VokRegistryOps {
  VokUnknownOps unk;
  VokResult (*enumerate_files)(VokInterface* self, VokFileFn callback, void* user);
  VokResult (*enumerate_morxs)(VokInterface* self, VokMorxFn callback, void* user);
  VokResult (*enumerate_registrations)(VokInterface* self, VokRegFn callback, void* user);
  VokResult (*set_always_call_register)(VokInterface* self, RegDictionary* morx);
  VokResult (*add_registration)(VokInterface* self, RegDictionary* morx, const VokIID* class_id,
                                const VokIID* iid, RegDictionary** out);
  VokResult (*get_shared_instance)(VokInterface* self, RegDictionary* reg, const VokIID* iid,
                                   VokInterface** out);
  VokResult (*create_instance_from_entry)(VokInterface* self, RegDictionary* reg, const VokIID* iid,
                                          VokInterface** out);
  VokResult (*scan_folder)(VokInterface* self, const char* folder, int depth, VokScanFn callback, void* user);
  VokResult (*get_file_path)(VokInterface* self, RegDictionary* file, char* buffer, uint32_t size);
  VokResult (*read_cache_file)(VokInterface* self, const char* path, RegKeyTable* keys);
  VokResult (*write_cache_file)(VokInterface* self, const char* path, RegKeyTable* keys);
  VokResult (*rebuild_file_index)(VokInterface* self);
  VokResult (*add_file)(VokInterface* self, const char* path, uint32_t date_low, uint32_t date_high,
                        uint32_t file_type, RegDictionary** out);
  VokResult (*remove_file)(VokInterface* self, const char* path);
  VokResult (*add_morx)(VokInterface* self, RegDictionary* file, VokLibrary* library, RegDictionary** out);
  VokResult (*register_all)(VokInterface* self, VokHost* host);
  VokResult (*call_register)(VokInterface* self, RegDictionary* morx, const VokIID* class_id);
  VokResult (*apply_load_control_options)(VokInterface* self);
};
