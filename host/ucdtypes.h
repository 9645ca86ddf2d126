// The interface between the host and user-code libraries: the type letters
// of function signatures and the host block handed to functions whose
// argument letters begin with A. Libraries are compiled against this header,
// so its layout is fixed and checked below.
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
