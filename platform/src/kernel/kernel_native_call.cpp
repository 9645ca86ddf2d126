// Calls by argument and result kinds, built on libffi's call interface.
#include <ffi.h>

#include <cstring>

#include "win/native_call.h"

namespace win {

namespace {

// Makes C calls whose signature is known only at run time. native_call checks its input, has
// type_of turn every kind into a libffi type descriptor and slot_of put every argument into
// storage of that type, then prepares the call interface, makes the call and widens the result
// into a NativeValue. Everything lives in fixed arrays on the stack, so calls share no state here.
ffi_type* type_of(NativeKind k) {
  switch (k) {
    case NATIVE_VOID:
      return &ffi_type_void;
    case NATIVE_U8:
      return &ffi_type_uint8;
    case NATIVE_S8:
      return &ffi_type_sint8;
    case NATIVE_U16:
      return &ffi_type_uint16;
    case NATIVE_S16:
      return &ffi_type_sint16;
    case NATIVE_U32:
      return &ffi_type_uint32;
    case NATIVE_S32:
      return &ffi_type_sint32;
    case NATIVE_F32:
      return &ffi_type_float;
    case NATIVE_F64:
      return &ffi_type_double;
    case NATIVE_POINTER:
      return &ffi_type_pointer;
  }
  // Reached for a value outside the enumeration; native_call takes the null as a refusal and calls
  // nothing.
  return nullptr;
}

// Each argument in storage of its own type, as the call reads it.
union Slot {
  uint8_t u8;
  int8_t s8;
  uint16_t u16;
  int16_t s16;
  uint32_t u32;
  int32_t s32;
  float f;
  double d;
  void* p;
};

// Integers are cut down from v.u to their kind: 0x1FF passed as NATIVE_U8 arrives as 0xFF, and
// 0xFF passed as NATIVE_S8 arrives as -1.
Slot slot_of(NativeKind k, const NativeValue& v) {
  Slot s;
  std::memset(&s, 0, sizeof s);
  switch (k) {
    case NATIVE_U8:
      s.u8 = static_cast<uint8_t>(v.u);
      break;
    case NATIVE_S8:
      s.s8 = static_cast<int8_t>(v.u);
      break;
    case NATIVE_U16:
      s.u16 = static_cast<uint16_t>(v.u);
      break;
    case NATIVE_S16:
      s.s16 = static_cast<int16_t>(v.u);
      break;
    case NATIVE_U32:
      s.u32 = static_cast<uint32_t>(v.u);
      break;
    case NATIVE_S32:
      s.s32 = static_cast<int32_t>(v.u);
      break;
    case NATIVE_F32:
      s.f = v.f;
      break;
    case NATIVE_F64:
      s.d = v.d;
      break;
    case NATIVE_POINTER:
      s.p = v.p;
      break;
    case NATIVE_VOID:
      break;
  }
  return s;
}

}  // namespace

// Returns false, without calling entry, for bad counts, missing arrays or kinds that cannot be
// used; true says that the call was made, not that entry succeeded.
bool native_call(FARPROC entry, const NativeKind* kinds, int count, const NativeValue* args,
                 NativeKind result_kind, NativeValue* result) {
  if (!entry || count < 0 || count > NATIVE_MAX_ARGUMENTS || (count > 0 && (!kinds || !args))) return false;
  ffi_type* types[NATIVE_MAX_ARGUMENTS];
  Slot slots[NATIVE_MAX_ARGUMENTS];
  void* values[NATIVE_MAX_ARGUMENTS];
  for (int i = 0; i < count; ++i) {
    // Void has a descriptor but is no argument type, so it is refused here and accepted as a
    // result kind alone.
    types[i] = kinds[i] == NATIVE_VOID ? nullptr : type_of(kinds[i]);
    if (!types[i]) return false;
    slots[i] = slot_of(kinds[i], args[i]);
    // libffi reads arguments through these pointers, so slots must stay in place until ffi_call
    // returns.
    values[i] = &slots[i];
  }
  ffi_type* rtype = type_of(result_kind);
  if (!rtype) return false;
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), rtype, types) != FFI_OK) return false;
  // libffi widens integer results narrower than a register to ffi_arg.
  union {
    ffi_arg word;
    ffi_sarg sword;
    float f;
    double d;
    void* p;
  } out;
  std::memset(&out, 0, sizeof out);
  ffi_call(&cif, entry, &out, count ? values : nullptr);
  NativeValue r;
  r.u = 0;
  switch (result_kind) {
    case NATIVE_U8:
      r.u = static_cast<uint8_t>(out.word);
      break;
    case NATIVE_S8:
      // Signed kinds go through r.i to keep their sign: a result byte of 0xFF gives -1 here and
      // 255 as NATIVE_U8.
      r.i = static_cast<int8_t>(out.word);
      break;
    case NATIVE_U16:
      r.u = static_cast<uint16_t>(out.word);
      break;
    case NATIVE_S16:
      r.i = static_cast<int16_t>(out.word);
      break;
    case NATIVE_U32:
      r.u = static_cast<uint32_t>(out.word);
      break;
    case NATIVE_S32:
      r.i = static_cast<int32_t>(out.word);
      break;
    case NATIVE_F32:
      r.f = out.f;
      break;
    case NATIVE_F64:
      r.d = out.d;
      break;
    case NATIVE_POINTER:
      r.p = out.p;
      break;
    case NATIVE_VOID:
      break;
  }
  // A caller with no use for the result may pass null.
  if (result) *result = r;
  return true;
}

}  // namespace win
