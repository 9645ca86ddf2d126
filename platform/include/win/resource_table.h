// The compiled resources of one binary, and the byte layouts of the resource
// kinds the resource compiler (q5rc) writes.
//
// Every program and every shared library that has resources links one
// generated table and exports it with C linkage under the symbol name
// `q5_resource_table`; the resource calls of win/resource.h find a module's
// table with GetProcAddress(module, "q5_resource_table").
//
// Entries are sorted, so that a lookup is a binary search:
//   1. by type: numeric types (type_name null) first, by value; then named
//      types by their name, compared as unsigned bytes;
//   2. within a type: numeric ids (name null) first, by value; then names,
//      compared as unsigned bytes.
// Type names and resource names are stored upper-cased (ASCII letters and the
// letters of code page 1252, see resource_upper below), so that a lookup that
// upper-cases its key in the same way matches them without regard to case.
//
// Byte layouts (all little-endian; texts are code page 1252):
//
// RT_STRING (6): one entry per string id (not the 16-string blocks of other
//   resource formats); data = the text, without a terminating NUL.
//
// RT_ACCELERATOR (9): entries of 8 bytes {u16 flags, u16 key, u16 command,
//   u16 0}; the last entry has 0x80 set in its flags. Flags: 1 the key is a
//   virtual-key code (else a character code), 2 no menu highlight, 4 Shift,
//   8 Ctrl, 0x10 Alt.
//
// RT_MENU (4): header {u16 0, u16 0}, then the items of the bar in order.
//   Item: u16 flags; u16 command id, left out when flags has 0x10 (a pop-up);
//   the text, NUL-terminated. A pop-up's items follow it directly. The last
//   item of each level (the bar and each pop-up) has 0x80 in its flags.
//   Flags: 1 grayed, 2 disabled, 8 checked, 0x10 pop-up, 0x20 column break
//   with a line, 0x40 column break, 0x80 last item, 0x800 separator
//   (a separator has id 0 and an empty text). A pop-up has at least one item.
//
// RT_GROUP_ICON (14): one picture: u16 width, u16 height (1 to 256 each), then
//   width * height pixels of 4 bytes {blue, green, red, alpha}, row by row from
//   the top; alpha 0 is transparent, 255 opaque.
//
// RT_MESSAGE_RESOURCE (256), named by the message number: a message box.
//   i16 icon style (0 information, 1 warning, 2 error, 3 question);
//   button label 1, 2 and 3, each NUL-terminated (an empty label: no button);
//   the format, NUL-terminated (printf fields and %m word choices);
//   the words, each NUL-terminated, ended by an empty text (a lone NUL).
//   A label may begin with one digit 1 to 3, the place of its button counted
//   from the left; the digit is not shown. Word n is chosen by a %m whose
//   argument is n (1 or less chooses word 1); words may hold %m themselves.
//
// Other numeric or named types hold bytes exactly as their source lists them.
#pragma once

#include <cstdint>

namespace win {

struct ResourceEntry {
  uint32_t type;              // numeric type, 0 when type_name is set
  const char* type_name;      // upper-cased type name, or null
  uint32_t id;                // numeric id, 0 when name is set
  const char* name;           // upper-cased name, or null
  const unsigned char* data;  // never null, also for 0 bytes
  uint32_t size;              // bytes at data
};
static_assert(sizeof(ResourceEntry) == 48, "ResourceEntry layout");

// "Q5R1": changes whenever ResourceEntry or the sort order changes.
inline constexpr uint32_t kResourceTableMagic = 0x31523551u;

struct ResourceTable {
  uint32_t magic;
  uint32_t count;
  const ResourceEntry* entries;
};
static_assert(sizeof(ResourceTable) == 16, "ResourceTable layout");

// Upper-cases one code page 1252 byte the way stored names are upper-cased:
// a-z, the accented small letters 0xE0-0xFE (not 0xF7), and 0x9A, 0x9C, 0x9E,
// 0xFF to their capitals. The resource compiler uses the same rule.
constexpr unsigned char resource_upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A:
      return 0x8A;
    case 0x9C:
      return 0x8C;
    case 0x9E:
      return 0x8E;
    case 0xFF:
      return 0x9F;
    default:
      return c;
  }
}

}  // namespace win

// The table of the binary that defines it (see above). Every binary exports
// the same name, so the name is protected: it stays in the dynamic symbol
// table for GetProcAddress, but a binary's own references to it bind to its
// own table and are never taken over by the program's or another library's.
// The declaration carries the same attributes as the generated definition.
#define Q5_RESOURCE_TABLE_ATTRIBUTES __attribute__((visibility("protected")))
extern "C" Q5_RESOURCE_TABLE_ATTRIBUTES const win::ResourceTable q5_resource_table;
