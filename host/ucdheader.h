// Readers of the DLL_HEADER resources by which a user-code library
// describes its functions. The bytes come from an outside file, so every
// reader stays within the size it is given: a string that does not end
// inside the resource is not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/ucdesc.h"

// Splits an entry of resource 1, "Name" or "Name=Entry" (blanks and tabs
// after the "=" skipped), into its two parts, each cut to 40 characters;
// without "=" the entry part is empty.
void ucd_split_alias(const char* entry, std::string* name, std::string* exported);

// Searches resource 1 (NUL-terminated entries ended by an empty one) for
// the function's name, compared without case; true with its exported name
// when an entry "Name=Entry" names it with a non-empty entry part.
bool ucd_header_alias(const uint8_t* data, size_t size, const char* function, std::string* exported);

// A function's own resource: four NUL-terminated strings.
struct UcdHeaderFunction {
  std::string library;    // another library that holds the entry; empty: this one
  char result = 0;        // result letter
  std::string arguments;  // argument letters
  std::string help;       // help text, lines separated by CR LF
};
// False when any of the four strings runs past the resource's end.
bool ucd_header_function(const uint8_t* data, size_t size, UcdHeaderFunction* out);

// The signature the resource describes, "result + arguments"; empty when it
// gives no argument letters or could not be called (an unknown letter, more
// than 32 arguments, A anywhere but first, V not alone).
std::string ucd_header_signature(const UcdHeaderFunction& function);

// Whether a signature text may be called (see ucd_stored_signature).
bool ucd_signature_callable(const char* signature);
