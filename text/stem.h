// The English stemmer: reduces a word to a key shared by its inflected
// forms (hoping and hope give hope, tried gives try, children gives child),
// with a table of irregular forms kept in two data resources.
#pragma once

// Loads and locks the irregular-form resources; true when both are there.
// Without them the suffix rules still work.
bool stem_init();
void stem_shutdown();
// Writes the key of a single-byte word into out, which holds the word's
// length plus 2 bytes; always 0.
int stem_word(char* out, const char* word);
// The base form of an irregular form, or null.
const char* stem_lookup_irregular(const char* word);
// The number of irregular forms and base forms loaded (0 while unloaded).
int stem_irregular_count();
int stem_base_count();
// Entry i of the irregular index: its form and its base form.
const char* stem_irregular_form(int i, const char** base);
