// The symbol dictionary: names turn into small numbers, without regard to
// case, for the whole program. Numbers start at 1 in order of first use.
#pragma once

#include <cstdint>

#include "win/types.h"

class SymbolDictionary;

int sd_init();
void sd_shutdown();
// The program-wide dictionary, or null.
SymbolDictionary* sd_dictionary();

// With the identifier flag only the leading symbol of the text counts.
uint32_t symdict_intern(const char* name, int identifier);
uint32_t symdict_find(const char* name);
int symdict_name(uint32_t number, char* buffer, int size);

// Hands both blocks out for saving; the dictionary holds none until
// sym_attach takes blocks back (replacing the current ones).
int sym_detach(SymbolDictionary* dict, win::HGLOBAL* table_block, uint32_t* table_size,
               win::HGLOBAL* string_block, uint32_t* string_used);
int sym_attach(SymbolDictionary* dict, win::HGLOBAL table_block, uint32_t table_size,
               win::HGLOBAL string_block);

// The length of the leading symbol of a text as the expression scanner
// measures symbols: a letter or '_' (or a double-byte character), then
// letters, digits, '_' and double-byte characters.
int sd_symbol_length(const char* text);
