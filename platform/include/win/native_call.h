// Calling an entry of a loaded library by the kinds of its arguments and
// result, with the platform's C calling convention, so that the host can
// call functions whose prototypes it learns only at run time.
#pragma once

#include <cstdint>

#include "win/kernel.h"

namespace win {

enum NativeKind : uint8_t {
  NATIVE_VOID = 0,  // results only
  NATIVE_U8,
  NATIVE_S8,
  NATIVE_U16,
  NATIVE_S16,
  NATIVE_U32,
  NATIVE_S32,
  NATIVE_F32,
  NATIVE_F64,
  NATIVE_POINTER,
};

// One argument or the result, read by its kind: the integer kinds use the
// low bits of `u` (results come back widened: signed kinds sign-extended,
// the others zero-extended), F32 uses `f`, F64 `d`, pointers `p`.
union NativeValue {
  uint64_t u;
  int64_t i;
  float f;
  double d;
  void* p;
};

constexpr int NATIVE_MAX_ARGUMENTS = 64;

// Calls `entry` with `count` arguments; true when it was called. An unknown
// kind, a void argument or more than NATIVE_MAX_ARGUMENTS arguments is
// refused without calling.
WINAPI_EXPORT bool native_call(FARPROC entry, const NativeKind* kinds, int count, const NativeValue* args,
                               NativeKind result_kind, NativeValue* result);

}  // namespace win
