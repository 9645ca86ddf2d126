// What the movie importer libraries share: the by-name exports' file-type
// answer from the library's own string table.
#pragma once

#include "display/movieimp.h"
#include "win/resource.h"

// Type t (from 1 to `types`): the extension is string t (at most three
// characters), the description string t + `types`. Any other type gives
// two empty strings.
inline void imm_get_type(win::HINSTANCE self, int type, int types, char* extension, char* description,
                         int size) {
  const bool known = type >= 1 && type <= types;
  if (extension) {
    extension[0] = 0;
    if (known) win::LoadStringA(self, static_cast<win::UINT>(type), extension, MIR_EXTENSION_SIZE);
  }
  if (description && size > 0) {
    description[0] = 0;
    if (known) win::LoadStringA(self, static_cast<win::UINT>(type + types), description, size);
  }
}
