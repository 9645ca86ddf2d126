// Calls of user-code functions by their type letters.
#include "host/ucdcall.h"

#include <cstring>
#include <string>
#include <vector>

#include "display/screen_w.h"
#include "expr/evxvert.h"
#include "host/script.h"
#include "host/ucdesc.h"
#include "host/ucdload.h"
#include "host/ucdtypes.h"
#include "store/node.h"
#include "store/record.h"
#include "store/title.h"
#include "win/kernel.h"
#include "win/native_call.h"

namespace {

constexpr uint32_t kSearchedAtMost = UCD_STRING_RESULT_MAX + 1;

win::NativeKind result_kind(char letter) {
  switch (letter) {
    case UCD_BYTE:
      return win::NATIVE_U8;
    case UCD_CHAR:
      return win::NATIVE_S8;
    case UCD_SHORT:
      return win::NATIVE_S16;
    case UCD_WORD:
      return win::NATIVE_U16;
    case UCD_LONG:
      return win::NATIVE_S32;
    case UCD_DWORD:
    case UCD_POINTER:
    case UCD_STRING:  // a memory block's 32-bit handle
      return win::NATIVE_U32;
    case UCD_FLOAT:
      return win::NATIVE_F32;
    case UCD_DOUBLE:
      return win::NATIVE_F64;
    default:
      return win::NATIVE_VOID;
  }
}

// The arguments of one call: kinds, values and the private copies of the
// texts they point to.
struct Arguments {
  std::vector<win::NativeKind> kinds;
  std::vector<win::NativeValue> values;
  std::vector<std::vector<char>> texts;

  void add(win::NativeKind kind, win::NativeValue value) {
    kinds.push_back(kind);
    values.push_back(value);
  }
  void add_integer(win::NativeKind kind, int32_t x) {
    win::NativeValue v{};
    v.i = x;
    add(kind, v);
  }
  // A copy of the text, sized to it, that the library may change.
  void add_text(const char* text, size_t length) {
    texts.emplace_back(text, text + length);
    texts.back().push_back('\0');
    win::NativeValue v{};
    v.p = texts.back().data();
    add(win::NATIVE_POINTER, v);
  }
  void add_value_text(ExprValue* value) {
    ev_convert_value(value, VK_STRING);
    const char* text = ex_lock_value_text(value);
    add_text(text, ex_value_text_length(value, text, SIZE_MAX));
    ex_unlock_value_text(value);
  }
};

// Adds one argument by its letter; a missing one (null) is a zero of its
// letter's width. False when the value cannot be passed.
bool add_argument(Arguments& a, char letter, ExprValue* value) {
  switch (letter) {
    case UCD_BYTE:
    case UCD_CHAR:
    case UCD_SHORT:
    case UCD_WORD:
    case UCD_LONG:
    case UCD_DWORD: {
      int32_t x = 0;
      if (value) {
        ev_convert_value(value, VK_INTEGER);
        x = ev_integer(value);
      }
      // B and C pass their low byte; I and W the whole 32-bit value.
      const win::NativeKind kind = letter == UCD_BYTE                          ? win::NATIVE_U8
                                   : letter == UCD_CHAR                        ? win::NATIVE_S8
                                   : letter == UCD_DWORD || letter == UCD_WORD ? win::NATIVE_U32
                                                                               : win::NATIVE_S32;
      a.add_integer(kind, x);
      return true;
    }
    case UCD_FLOAT:
    case UCD_DOUBLE: {
      double x = 0;
      if (value) {
        ev_convert_value(value, VK_REAL);
        x = ev_real(value);
      }
      win::NativeValue v{};
      if (letter == UCD_FLOAT)
        v.f = static_cast<float>(x);
      else
        v.d = x;
      a.add(letter == UCD_FLOAT ? win::NATIVE_F32 : win::NATIVE_F64, v);
      return true;
    }
    case UCD_STRING:
      if (value)
        a.add_value_text(value);
      else
        a.add_text("", 0);
      return true;
    case UCD_POINTER: {
      if (value && value->kind == VK_STRING) {
        a.add_value_text(value);
        return true;
      }
      // No integer is an address here: only 0, the null pointer, passes.
      if (value) {
        ev_convert_value(value, VK_INTEGER);
        if (ev_integer(value) != 0) return false;
      }
      a.add(win::NATIVE_POINTER, win::NativeValue{});
      return true;
    }
    default:
      return true;  // no other letter passes anything
  }
}

void set_result(char letter, const win::NativeValue& out, const char* entry, ExprValue* result) {
  switch (letter) {
    case UCD_FLOAT:
      ev_set_real(static_cast<double>(out.f), result);
      return;
    case UCD_DOUBLE:
      ev_set_real(out.d, result);
      return;
    case UCD_STRING:
      ucd_check_string_result(static_cast<uint32_t>(out.u), entry, result);
      return;
    case UCD_VOID:
      ev_set_integer(0, result);
      return;
    default:
      // Widened by the platform by the letter's sign; U keeps its 32 bits.
      ev_set_integer(static_cast<int32_t>(static_cast<uint32_t>(out.u)), result);
      return;
  }
}

}  // namespace

void ucd_check_string_result(uint32_t handle, const char* who, ExprValue* result) {
  const win::HGLOBAL h(handle);
  if (!handle) {
    ev_set_string(result, "");
    return;
  }
  // A forged handle is never locked: the platform's handle table knows it.
  const win::UINT flags = win::GlobalFlags(h);
  if (flags & win::GMEM_INVALID_HANDLE) {
    ucd_report(UCD_MSG_BAD_HANDLE, who);
    ev_set_string(result, "");
    return;
  }
  auto* text = (flags & win::GMEM_DISCARDED) ? nullptr : static_cast<char*>(win::GlobalLock(h));
  if (!text) {
    ucd_report(UCD_MSG_BAD_HANDLE, who);
    if (flags & win::GMEM_DISCARDED) win::GlobalFree(h);
    ev_set_string(result, "");
    return;
  }
  if (flags & win::GMEM_DISCARDABLE) win::GlobalReAlloc(h, 0, win::GMEM_MODIFY);
  const size_t size = win::GlobalSize(h);
  const size_t searched = size < kSearchedAtMost ? size : kSearchedAtMost;
  if (searched && !std::memchr(text, 0, searched)) {
    if (size >= kSearchedAtMost)
      ucd_report(UCD_MSG_TOO_LONG, who, UCD_STRING_RESULT_MAX);
    else
      ucd_report(UCD_MSG_UNTERMINATED, who);
    text[searched - 1] = '\0';
  }
  win::GlobalUnlock(h);
  ev_set_string_handle(result, h);
}

void ucd_call_function(uint32_t icon, int number, int argc, ExprValue* args, ExprValue* result) {
  const int file = nd_id_file(icon);
  if (script_try_call(file, icon, number, argc, args, result)) return;
  std::string signature;
  if (!ucd_get_signature(file, number, &signature)) {
    ucd_report_missing(icon, rm_last_error());
    return;
  }
  // Scripting-component methods are called by their components.
  if (signature[0] == UCD_SCRIPT) return;
  const char result_letter = signature[0];
  std::string letters = signature.substr(1);
  const bool host_block = !letters.empty() && letters[0] == UCD_HOST_BLOCK;
  if (letters == "V") letters.clear();
  if (host_block) letters.erase(0, 1);
  const int count = static_cast<int>(letters.size());
  if (count != argc && ucd_library_text(file, number).empty()) {
    char title[33];
    title_get(icon, title, sizeof title);
    ucd_report(UCD_MSG_ARGUMENT_COUNT, title);
    return;
  }
  if (!ucd_is_result_letter(result_letter)) return;

  win::HMODULE module = ucd_load_library(file, number, true);
  if (!module) return;
  const std::string entry = ucd_entry_name(file, number);
  if (entry.empty()) {
    ucd_report_missing(icon, rm_last_error());
    return;
  }
  if (!ucd_header_redirect(&module, file, number)) {
    ucd_report(UCD_MSG_NO_ENTRY, entry.c_str());
    return;
  }
  const win::FARPROC proc = ucd_proc_address(module, entry.c_str());
  if (!proc) {
    ucd_report(UCD_MSG_NO_ENTRY, entry.c_str());
    return;
  }

  Arguments a;
  // The texts' copies must stay where they are while pointers to them pass.
  a.texts.reserve(static_cast<size_t>(count));
  UcdHostBlock block{sizeof(UcdHostBlock), 0, 1, 0, 0};
  if (host_block) {
    const win::HWND window = scr_window();
    block.window = window.v;
    win::NativeValue v{};
    v.p = &block;
    a.add(win::NATIVE_POINTER, v);
  }
  for (int i = 0; i < count; ++i) {
    if (!add_argument(a, letters[static_cast<size_t>(i)], i < argc ? &args[i] : nullptr)) {
      ucd_report(UCD_MSG_ERROR_CODE, "", UCD_ERR_BAD_ARGUMENT);
      return;
    }
  }
  win::NativeValue out{};
  const win::HMODULE before = ucd_set_calling_module(module);
  const bool called = win::native_call(proc, a.kinds.data(), static_cast<int>(a.kinds.size()),
                                       a.values.data(), result_kind(result_letter), &out);
  ucd_set_calling_module(before);
  if (!called) return;
  set_result(result_letter, out, entry.c_str(), result);
}

void ucd_call(int number, uint32_t context, int argc, ExprValue* args, ExprValue* result) {
  ucd_call_function(context, number, argc, args, result);
}
