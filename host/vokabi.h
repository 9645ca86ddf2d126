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

// ---- Component values ----
// An 8-byte value a component holds, copies and passes without knowing the
// expression language. Whoever holds one owns what its kind says and gives
// it back with ReleaseValue; copying the 8 bytes copies no data.
//   0 none; 1 integer (data the i32); 2 float (data the 32-bit handle of an
//   8-byte movable block holding the double); 3 string (data the handle of
//   a movable block of NUL-ended text); 4 symbol (data its number);
//   5 point, 6 rectangle, 7 linear list, 8 property list (data the value
//   object's table slot, one reference held).
// Handles are the platform's 32-bit block handles, never addresses, so the
// value stays 8 bytes and arrays of values keep their layout on this build.
struct VokValue {
  uint32_t kind;
  uint32_t data;
};
static_assert(sizeof(VokValue) == 8);
enum : uint32_t {
  VOK_KIND_NONE = 0,
  VOK_KIND_INTEGER = 1,
  VOK_KIND_FLOAT = 2,
  VOK_KIND_STRING = 3,
  VOK_KIND_SYMBOL = 4,
  VOK_KIND_POINT = 5,
  VOK_KIND_RECT = 6,
  VOK_KIND_LIST = 7,
  VOK_KIND_PROPLIST = 8,
};
// The type codes GetValueType gives (they differ from the kinds).
enum : int32_t {
  VOK_TYPE_OTHER = 0,
  VOK_TYPE_INTEGER = 1,
  VOK_TYPE_SYMBOL = 2,
  VOK_TYPE_STRING = 3,
  VOK_TYPE_FLOAT = 6,
  VOK_TYPE_LIST = 7,
  VOK_TYPE_POINT = 8,
  VOK_TYPE_RECT = 9,
  VOK_TYPE_PROPLIST = 10,
};
struct VokPoint {
  int32_t v, h;
};
struct VokRect {
  int32_t top, left, bottom, right;
};
constexpr VokResult VOK_E_INFOTYPE = static_cast<VokResult>(0x80040013u);
constexpr VokResult VOK_E_NOTINTEGER = static_cast<VokResult>(0x800407d9u);
constexpr VokResult VOK_E_NOTSTRING = static_cast<VokResult>(0x800407dcu);
constexpr VokResult VOK_E_NOTPOINT = static_cast<VokResult>(0x800407ddu);
constexpr VokResult VOK_E_NOTRECT = static_cast<VokResult>(0x800407deu);

// The 21 value operations: IVokDvValue slots 3 to 23, and the same in slots
// 8 to 28 of IVokDvUtils. A double travels as two 32-bit words, low first.
// A value whose float or string handle is not a live block answers its
// kind's error and touches no memory.
struct VokValueOps {
  VokResult (*symbol_from_string)(VokInterface* self, const char* name, uint32_t* symbol);
  VokResult (*string_from_symbol)(VokInterface* self, uint32_t symbol, char* buffer, uint32_t size);
  VokResult (*get_value_type)(VokInterface* self, const VokValue* value, int32_t* type);
  VokResult (*copy_value)(VokInterface* self, VokValue* value);
  VokResult (*release_value)(VokInterface* self, VokValue* value);
  VokResult (*integer_from_value)(VokInterface* self, const VokValue* value, int32_t* out);
  VokResult (*symbol_from_value)(VokInterface* self, const VokValue* value, uint32_t* out);
  VokResult (*float_from_value)(VokInterface* self, const VokValue* value, double* out);
  VokResult (*string_length_from_value)(VokInterface* self, const VokValue* value, uint32_t* out);
  VokResult (*string_from_value)(VokInterface* self, const VokValue* value, char* buffer, uint32_t size);
  VokResult (*lock_string_value)(VokInterface* self, const VokValue* value, const char** out);
  VokResult (*unlock_string_value)(VokInterface* self, const VokValue* value);
  VokResult (*point_from_value)(VokInterface* self, const VokValue* value, VokPoint* out);
  VokResult (*rect_from_value)(VokInterface* self, const VokValue* value, VokRect* out);
  VokResult (*value_from_integer)(VokInterface* self, int32_t integer, VokValue* out);
  VokResult (*value_from_symbol)(VokInterface* self, uint32_t symbol, VokValue* out);
  VokResult (*value_from_float)(VokInterface* self, uint32_t low, uint32_t high, VokValue* out);
  VokResult (*value_from_string)(VokInterface* self, const char* text, VokValue* out);
  VokResult (*value_from_string_handle)(VokInterface* self, uint32_t handle, VokValue* out);
  VokResult (*value_from_point)(VokInterface* self, const VokPoint* point, VokValue* out);
  VokResult (*value_from_rect)(VokInterface* self, const VokRect* rect, VokValue* out);
};
struct VokDvValueOps {
  VokUnknownOps unk;
  VokValueOps value;
};
// IVokDvValueCoercion: 3 CoerceValue(value, type code 1, 3 or 6, out).
struct VokDvValueCoercionOps {
  VokUnknownOps unk;
  VokResult (*coerce_value)(VokInterface* self, const VokValue* value, int32_t type, VokValue* out);
};

// ---- Lists ----
// A list argument is a value of kind 7 or 8 and keeps its references; value
// arguments stay the caller's; out values are new and the caller's. The
// count operations answer the count (0 for a value that is no list).
struct VokDvListOps {
  VokUnknownOps unk;
  VokResult (*new_list)(VokInterface* self, VokValue* out);
  VokResult (*append_value)(VokInterface* self, VokValue* list, const VokValue* value);
  int32_t (*count_elements)(VokInterface* self, VokValue* list);
  VokResult (*get_value_at)(VokInterface* self, VokValue* list, int32_t position, VokValue* out);
  VokResult (*set_value_at)(VokInterface* self, VokValue* list, int32_t position, const VokValue* value);
  VokResult (*new_prop_list)(VokInterface* self, VokValue* out);
  VokResult (*add_prop)(VokInterface* self, VokValue* list, const VokValue* prop, const VokValue* value);
  VokResult (*get_prop_value)(VokInterface* self, VokValue* list, const VokValue* prop, VokValue* out);
  VokResult (*set_prop_value)(VokInterface* self, VokValue* list, const VokValue* prop,
                              const VokValue* value);
  VokResult (*get_prop_name_at)(VokInterface* self, VokValue* list, int32_t position, VokValue* out);
};
struct VokDvLinearListOps {
  VokUnknownOps unk;
  VokResult (*new_list)(VokInterface* self, VokValue* out);
  int32_t (*count_elements)(VokInterface* self, VokValue* list);
  VokResult (*get_value_at)(VokInterface* self, VokValue* list, int32_t position, VokValue* out);
  VokResult (*set_value_at)(VokInterface* self, VokValue* list, int32_t position, const VokValue* value);
  VokResult (*append_value)(VokInterface* self, VokValue* list, const VokValue* value);
  VokResult (*get_pos)(VokInterface* self, VokValue* list, const VokValue* value, int32_t* position);
  VokResult (*insert_value_at)(VokInterface* self, VokValue* list, int32_t position, const VokValue* value);
  VokResult (*delete_at)(VokInterface* self, VokValue* list, int32_t position);
};
struct VokDvPropListOps {
  VokUnknownOps unk;
  VokResult (*new_prop_list)(VokInterface* self, VokValue* out);
  int32_t (*count_props)(VokInterface* self, VokValue* list);
  VokResult (*get_prop_at)(VokInterface* self, VokValue* list, int32_t position, VokValue* prop,
                           VokValue* out);
  VokResult (*set_prop_at)(VokInterface* self, VokValue* list, int32_t position, const VokValue* prop,
                           const VokValue* value);
  VokResult (*add_prop)(VokInterface* self, VokValue* list, const VokValue* prop, const VokValue* value);
  VokResult (*get_prop_value)(VokInterface* self, VokValue* list, const VokValue* prop, VokValue* out);
  VokResult (*set_prop_value)(VokInterface* self, VokValue* list, const VokValue* prop,
                              const VokValue* value);
  VokResult (*get_pos)(VokInterface* self, VokValue* list, const VokValue* value, int32_t* position);
  VokResult (*insert_prop_at)(VokInterface* self, VokValue* list, int32_t position, const VokValue* prop,
                              const VokValue* value);
  VokResult (*delete_at)(VokInterface* self, VokValue* list, int32_t position);
  VokResult (*delete_prop)(VokInterface* self, VokValue* list, const VokValue* prop);
};

// ---- Handle memory ----
// A component handle is a number of the services object's handle table (1
// to 8192, 0 none); a number out of range or not in use never touches
// memory.
struct VokHandleMemoryOps {
  VokUnknownOps unk;
  uint32_t (*new_handle)(VokInterface* self, uint32_t size);
  uint32_t (*new_handle_clear)(VokInterface* self, uint32_t size);
  void (*free_handle)(VokInterface* self, uint32_t handle);
  uint32_t (*get_handle_size)(VokInterface* self, uint32_t handle);
  uint32_t (*resize_handle)(VokInterface* self, uint32_t handle, uint32_t size);
  void* (*lock_handle)(VokInterface* self, uint32_t handle);
  uint32_t (*unlock_handle)(VokInterface* self, uint32_t handle);
  uint32_t (*get_available_memory)(VokInterface* self);
};
// IVokHandleDetach: 3 DetachHandle: the entry's platform block handle, now
// the caller's; 0 for an entry out of range or not in use.
struct VokHandleDetachOps {
  VokUnknownOps unk;
  uint32_t (*detach_handle)(VokInterface* self, uint32_t handle);
};

// Interface ids of the services object that components ask for.
inline constexpr VokIID IID_IVokDvValue = {
    0x151A5780, 0x32BD, 0x11D0, {0x81, 0x51, 0x00, 0xAA, 0x00, 0x5F, 0x3C, 0x08}};
inline constexpr VokIID IID_IVokDvValueCoercion = {
    0x638A3D90, 0xF6DF, 0x11D0, {0xB4, 0xFA, 0x00, 0x05, 0x9A, 0x20, 0x19, 0x5A}};
inline constexpr VokIID IID_IVokDvList = {
    0xAC96CF98, 0x0045, 0x5C0B, {0x00, 0x00, 0x00, 0x40, 0x10, 0x50, 0x23, 0xFB}};
inline constexpr VokIID IID_IVokDvLinearList = {
    0x1399C84C, 0x43E6, 0x11D1, {0x95, 0x19, 0x00, 0x05, 0x9A, 0x20, 0x19, 0x5A}};
inline constexpr VokIID IID_IVokDvPropList = {
    0xD9864BEE, 0x43E5, 0x11D1, {0x95, 0x19, 0x00, 0x05, 0x9A, 0x20, 0x19, 0x5A}};
inline constexpr VokIID IID_IVokHandleDetach = {
    0xDEB0F19E, 0x9ED8, 0x11D0, {0xA3, 0xC1, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF}};
inline constexpr VokIID IID_IVokDvUtils = {
    0xAC96CF89, 0x0045, 0x5879, {0x00, 0x00, 0x00, 0x40, 0x10, 0x50, 0x23, 0xFB}};

// ---- Application services ----
// IVokAlert: 3 ShowMessage(text): a warning box with the text and one
// button; 0 once it is closed, VOK_E_BADARG for a null text.
struct VokAlertOps {
  VokUnknownOps unk;
  VokResult (*show_message)(VokInterface* self, const char* text);
};
// IVokAppInfo: 3 GetInfoString(type, buffer, size): the text of an
// information type cut to the buffer. Types: 0 and 5 the product name, 1
// the author, 2 the program's folder (ending in a backslash), 3 the
// component folder, 4 the program's full path, 6 the program's name and
// version. VOK_E_BADARG for no buffer or a size below 1, VOK_E_INFOTYPE for
// a type above 6, VOK_E_NOTAVAILABLE when the text cannot be had.
struct VokAppInfoOps {
  VokUnknownOps unk;
  VokResult (*get_info_string)(VokInterface* self, int32_t type, char* buffer, int32_t size);
};
// IVokProgress: the application's one progress window, its bar from 0 to
// 1000. Open answers VOK_E_BUSY while one is open; title and text are cut
// to 63 bytes and shown literally; Pump answers 1 once after Cancel.
struct VokProgressOps {
  VokUnknownOps unk;
  VokResult (*open_progress)(VokInterface* self, int32_t show_cancel);
  VokResult (*set_progress_title)(VokInterface* self, const char* text);
  VokResult (*set_progress_text)(VokInterface* self, const char* text);
  VokResult (*set_progress_fraction)(VokInterface* self, uint32_t done, uint32_t total);
  int32_t (*pump_progress_messages)(VokInterface* self);
  VokResult (*close_progress)(VokInterface* self);
};
// IVokDvUtilsBasic, and slots 3 to 7 of IVokDvUtils: trace output and the
// palette look-ups. PrintFormatted's argument words are pointer-sized on
// this build: a text (%s) or a value (%v, a VokValue*) argument is its
// address, a number (%d, %ld, %x) is passed in a word of its own.
// Colours are three bytes: red, green, blue.
struct VokDvUtilsBasicOps {
  VokUnknownOps unk;
  VokResult (*print_text)(VokInterface* self, const char* text);
  VokResult (*print_formatted1)(VokInterface* self, const char* format, uintptr_t a);
  VokResult (*print_formatted2)(VokInterface* self, const char* format, uintptr_t a, uintptr_t b);
  VokResult (*print_formatted3)(VokInterface* self, const char* format, uintptr_t a, uintptr_t b,
                                uintptr_t c);
  VokResult (*print_formatted4)(VokInterface* self, const char* format, uintptr_t a, uintptr_t b, uintptr_t c,
                                uintptr_t d);
  VokResult (*create_gc_from_surface)(VokInterface* self, const void* surface, VokInterface** out);
  VokResult (*nearest_palette_index)(VokInterface* self, const uint8_t* rgb, uint8_t* index);
  VokResult (*palette_index_to_rgb)(VokInterface* self, uint32_t index, uint8_t* rgb);
};
// IVokDvDialogs: modal dialogs from a component module's own resources,
// owned by the application's main window. Module instances and windows are
// the platform's 32-bit handles.
using VokDialogProc = intptr_t (*)(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam);
struct VokDvDialogsOps {
  VokUnknownOps unk;
  intptr_t (*run_dialog)(VokInterface* self, uint32_t instance, const char* name, VokDialogProc proc);
  VokResult (*get_app_instance_and_window)(VokInterface* self, uint32_t* instance, uint32_t* window);
  intptr_t (*run_dialog_param)(VokInterface* self, uint32_t instance, const char* name, VokDialogProc proc,
                               intptr_t param);
};

inline constexpr VokIID IID_IVokAppInfo = {
    0xACC7E2B8, 0x000A, 0xB4D0, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr VokIID IID_IVokDvUtilsBasic = {
    0x3F698780, 0x32BE, 0x11D0, {0x81, 0x51, 0x00, 0xAA, 0x00, 0x5F, 0x3C, 0x08}};
inline constexpr VokIID IID_IVokDvReserved = {
    0xD9088160, 0x32BF, 0x11D0, {0x81, 0x51, 0x00, 0xAA, 0x00, 0x5F, 0x3C, 0x08}};
inline constexpr VokIID IID_IVokDvDialogs = {
    0xD9088161, 0x32BF, 0x11D0, {0x81, 0x51, 0x00, 0xAA, 0x00, 0x5F, 0x3C, 0x08}};
inline constexpr VokIID IID_IVokProgress = {
    0xABB2E822, 0x0000, 0x74CD, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr VokIID IID_IVokHandleMemory = {
    0xAB9D9921, 0x7F02, 0x2F99, {0x48, 0x7F, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr VokIID IID_IVokAlert = {
    0xF7A9F061, 0x6A86, 0x11D1, {0x81, 0xF7, 0x00, 0xAA, 0x00, 0xB9, 0x01, 0xD6}};
