// The interface between the host and user-code libraries: the type letters
// of function signatures, the host block handed to functions whose argument
// letters begin with A, and the records of the host messages libraries send
// back. Libraries are compiled against this header, so its layout is fixed
// and checked below.
#pragma once

#include <cstddef>
#include <cstdint>

// One character of a signature: the result letter first, then the argument
// letters.
enum UcdTypeLetter : char {
  UCD_HOST_BLOCK = 'A',  // first argument only: pointer to a UcdHostBlock
  UCD_BYTE = 'B',        // unsigned 8-bit
  UCD_CHAR = 'C',        // signed 8-bit
  UCD_SHORT = 'I',       // signed 16-bit
  UCD_WORD = 'W',        // unsigned 16-bit
  UCD_LONG = 'L',        // signed 32-bit
  UCD_DWORD = 'U',       // unsigned 32-bit
  UCD_FLOAT = 'F',       // 32-bit float
  UCD_DOUBLE = 'D',      // 64-bit double
  UCD_POINTER = 'P',     // a text, or null
  UCD_STRING = 'S',      // NUL-terminated text; as a result a movable block
  UCD_VOID = 'V',        // as the whole argument list: none; as a result: none
  UCD_SCRIPT = 'X',      // result letter of a scripting-component method
};

constexpr const char UCD_RESULT_LETTERS[] = "CBIWLUFDPSV";
constexpr const char UCD_ARGUMENT_LETTERS[] = "ACBIWLUFDPSV";
// A signature never takes more argument letters than this.
constexpr int UCD_MAX_ARGUMENTS = 32;

// Handed by pointer to functions whose letters begin with A. The window is
// the presentation window's 32-bit handle, to which the library sends host
// messages.
struct UcdHostBlock {
  uint32_t size;  // 20
  uint32_t window;
  uint32_t version;  // 1
  uint32_t reserved1;
  uint32_t reserved2;
};
static_assert(sizeof(UcdHostBlock) == 20, "the host block is 20 bytes");
static_assert(offsetof(UcdHostBlock, window) == 4);
static_assert(offsetof(UcdHostBlock, version) == 8);
static_assert(offsetof(UcdHostBlock, reserved2) == 16);

inline bool ucd_is_result_letter(char c) {
  for (const char* p = UCD_RESULT_LETTERS; *p; ++p)
    if (*p == c) return true;
  return false;
}
inline bool ucd_is_argument_letter(char c) {
  for (const char* p = UCD_ARGUMENT_LETTERS; *p; ++p)
    if (*p == c) return true;
  return false;
}

// ---- Host messages ----
// A library that holds the host block sends these to its window; records
// travel by pointer in lParam. Pointers are this build's own width.
enum UcdHostMessage : uint32_t {
  UCD_HM_NEW_OBJECT = 0x6000,      // UcdObjectRequest: a library-driven display object
  UCD_HM_ERASE_OBJECT = 0x6001,    // lParam: object id
  UCD_HM_OBJECT_MESSAGE = 0x6002,  // wParam: request code; UcdObjectMessage
  UCD_HM_INVALIDATE = 0x6003,      // UcdInvalidateRequest
  UCD_HM_GET_PALETTE = 0x6004,
  UCD_HM_SET_PALETTE = 0x6005,  // wParam: palette handle; lParam: flags
  UCD_HM_FILE_PALETTE = 0x6006,
  UCD_HM_COMPILE = 0x6007,       // UcdExprRequest
  UCD_HM_EVALUATE = 0x6008,      // UcdExprRequest
  UCD_HM_EXECUTE = 0x6009,       // UcdExprRequest: compile, evaluate, free
  UCD_HM_SET_ERASABLE = 0x600A,  // wParam: value; lParam: icon number
  UCD_HM_GET_VARIABLE = 0x600B,  // UcdVarRequest
  UCD_HM_SET_VARIABLE = 0x600C,  // UcdVarRequest
  UCD_HM_STOP_SOUND = 0x600D,
};

// A value passed to or from the host.
enum UcdValueForm : int32_t {
  UCD_FORM_STRING = 0,  // answers: handle of a new movable block; requests: text
  UCD_FORM_INTEGER = 1,
  UCD_FORM_REAL = 2,
  UCD_FORM_ANY = 3,  // requests only: whatever the value holds
};
struct UcdValue {
  int32_t form;
  int32_t reserved;
  union {
    uint32_t handle;   // form 0 in answers: the library frees the block
    const char* text;  // form 0 in requests
    int32_t integer;
    double real;
  };
};
static_assert(sizeof(UcdValue) == 16 && offsetof(UcdValue, handle) == 8);

// Object kinds of UcdObjectRequest.
constexpr uint32_t UCD_OBJECT_LAYER = 1;
constexpr uint32_t UCD_OBJECT_TOP = 2;
constexpr uint32_t UCD_PRIVATE_MAX = 1024;
constexpr uint32_t UCD_OBJECT_NAME_MAX = 256;  // bytes kept for the name, its NUL included

struct UcdObjectRequest {
  uint32_t size;          // sizeof(UcdObjectRequest), or UCD_OBJECT_REQUEST_NO_NAME
  const char* library;    // the library file holding the procedure
  const char* procedure;  // its name, or "@" and an ordinal number
  int32_t left, top, right, bottom;
  uint32_t kind;
  const void* data;  // private data kept in the object, or null
  uint32_t data_length;
  const char* name;  // the object's name
};
constexpr uint32_t UCD_OBJECT_REQUEST_NO_NAME = offsetof(UcdObjectRequest, name);
static_assert(sizeof(UcdObjectRequest) == 72 && UCD_OBJECT_REQUEST_NO_NAME == 64);
static_assert(offsetof(UcdObjectRequest, left) == 24 && offsetof(UcdObjectRequest, data) == 48);

struct UcdObjectMessage {
  uint32_t id;
  uint32_t value;  // low 16 bits used
  uint32_t argument;
};
static_assert(sizeof(UcdObjectMessage) == 12);

struct UcdInvalidateRequest {
  uint32_t id;
  uint32_t layer;  // low 16 bits; 2: the area the object's next drawing paints
  int32_t left, top, right, bottom;
};
static_assert(sizeof(UcdInvalidateRequest) == 24);

struct UcdExprRequest {
  const char* text;
  uint32_t code;  // handle of the compiled code
  uint32_t error;
  uint32_t position;
  uint32_t length;
  UcdValue result;
};
static_assert(sizeof(UcdExprRequest) == 40 && offsetof(UcdExprRequest, result) == 24);

constexpr uint32_t UCD_VAR_CREATE = 1;
struct UcdVarRequest {
  const char* name;   // at most 40 characters
  const char* title;  // the icon whose icon variable is meant, or null
  uint32_t icon;      // that icon, or 0
  uint32_t flags;
  UcdValue value;
};
static_assert(sizeof(UcdVarRequest) == 40 && offsetof(UcdVarRequest, value) == 24);

// Requests to an object's procedure, called as procedure(call, request)
// and answering a 32-bit value.
enum UcdObjectRequestCode : int32_t {
  UCD_REQ_CREATED = 0,
  UCD_REQ_REMOVE = 1,
  UCD_REQ_DRAW = 2,     // value: the device context, clipped
  UCD_REQ_SAVE = 3,     // answer: a movable block of the object's state, or 0
  UCD_REQ_RESTORE = 4,  // value: that block
  UCD_REQ_CLICK = 5,
  UCD_REQ_CLICK_OTHER = 6,
  UCD_REQ_MOUSE_UP = 7,
  UCD_REQ_WINDOW_SHOWN = 8,
  UCD_REQ_WINDOW_DESTROYED = 9,
  UCD_REQ_SET_PROPERTY = 10,  // argument: UcdProperty
  UCD_REQ_GET_PROPERTY = 11,  // argument: UcdProperty; answer: a text block
  UCD_REQ_CLOSE = 12,
  UCD_REQ_MOUSE_DOWN = 13,
  UCD_REQ_HIT = 14,  // answer 0: the object takes the hit
};
struct UcdProperty {
  const char* name;
  const char* value;
};
struct UcdObjectCall {
  uint32_t size;  // sizeof(UcdObjectCall)
  uint32_t id;
  int32_t icon;
  uint32_t window;
  uint32_t value;
  uint32_t reserved;
  uint64_t argument;  // a point (x low 16 bits, y high) or a pointer
  int32_t left, top, right, bottom;
  void* data;
  uint32_t data_length;
  const char* name;
  uint32_t version;  // 1
};
static_assert(sizeof(UcdObjectCall) == 80 && offsetof(UcdObjectCall, argument) == 24);
static_assert(offsetof(UcdObjectCall, data) == 48 && offsetof(UcdObjectCall, name) == 64);
using UcdObjectProc = int32_t (*)(UcdObjectCall* call, int32_t request);
