// The English stemmer.
#include "text/stem.h"

#include <cstring>

#include "frame/str.h"
#include "win/resource.h"

namespace {

constexpr int kIndexResource = 100;
constexpr int kBaseResource = 101;
// An entry is a two-byte base number, low byte first, followed by the form in kWordBytes bytes.
constexpr int kIndexEntry = 18;
constexpr int kWordBytes = 16;

// The pointers lead into the loaded resources and are not owned, so clearing them is all the
// shutdown needs.
struct Tables {
  const uint8_t* index = nullptr;
  int forms = 0;
  const uint8_t* bases = nullptr;
  int base_count = 0;
};
Tables g_tables;

// A resource's bytes and size, or null.
const uint8_t* load(int number, uint32_t* size) {
  win::HINSTANCE inst = str_instance();
  win::HRSRC found = win::FindResourceA(inst, win::MAKEINTRESOURCE(number), win::RT_RCDATA);
  // The size is not written on this path, so callers set it to zero beforehand.
  if (!found) return nullptr;
  win::HGLOBAL loaded = win::LoadResource(inst, found);
  const void* bytes = loaded ? win::LockResource(loaded) : nullptr;
  *size = bytes ? win::SizeofResource(inst, found) : 0;
  return static_cast<const uint8_t*>(bytes);
}

bool in(char c, const char* set) {
  // strchr also finds the terminating zero, so the end of a word has to be ruled out first.
  return c && std::strchr(set, c) != nullptr;
}

// Letter p - 2, p - 1 and p (from 1) of the word: consonant, vowel and a
// closing consonant.
bool cvc(const char* w, int p) {
  // Shorter words have no letter p - 2. "hop" passes at 3, "fix" does not because of its x.
  if (p < 3) return false;
  return !in(w[p - 3], "aeiou") && in(w[p - 2], "aeiou") && !in(w[p - 1], "aeiouwxy");
}

// Counts the steps from vowels to a consonant, stopping at the limit: "rate" gives 1. A y counts
// as a vowel after a consonant and as a consonant after a vowel.
int measure(const char* w, int limit) {
  bool vowel = in(w[0], "aeiou");
  int m = 0;
  for (const char* p = w; *p && m < limit; ++p) {
    if (!vowel) {
      if (in(*p, "aeiouy")) vowel = true;
    } else if (!in(*p, "aeiou")) {
      vowel = false;
      ++m;
    }
  }
  return m;
}

bool ends(const char* w, int n, const char* suffix) {
  const int s = static_cast<int>(std::strlen(suffix));
  return n >= s && std::memcmp(w + n - s, suffix, static_cast<size_t>(s)) == 0;
}

// The doubled-letter step shared by the ed and ing rules: true when the
// stem ended in a doubled consonant (the rule then ends).
bool undouble(char* w, int* n) {
  if (*n < 3 || w[*n - 1] != w[*n - 2] || in(w[*n - 1], "aeiouy")) return false;
  // "hopp" becomes "hop", but "miss" keeps both letters, and so does a stem of three such as
  // "add".
  if (*n >= 4 && !in(w[*n - 1], "fsz")) w[--*n] = 0;
  return true;
}

void append(char* w, int* n, char c) {
  w[(*n)++] = c;
  w[*n] = 0;
}

void ed_rule(char* w, int* n) {
  // A word such as "agreed" stays as it is here but still goes through final_touches.
  if (ends(w, *n, "eed")) return;
  *n -= 2;
  w[*n] = 0;
  if (undouble(w, n)) return;
  if (w[*n - 1] == 'i') {
    // "tried" is cut to "tri" and becomes "try".
    if (*n > 1) w[*n - 1] = 'y';
    return;
  }
  // final_touches makes the same change, so "saved" and "save" both come to "safe" by the rules.
  if (w[*n - 1] == 'v') w[*n - 1] = 'f';
  // Puts back an e lost with the ending: "hoped" gives "hop", then "hope".
  if (cvc(w, *n)) append(w, n, 'e');
}

// False when the word is left whole and nothing more applies.
bool ing_rule(char* w, int* n) {
  const int stem = *n - 3;
  bool vowel = in(w[0], "aeiou");
  for (int i = 1; i < stem && !vowel; ++i) vowel = in(w[i], "aeiouy");
  // Without a vowel before it, the ing belongs to the word, as in "string".
  if (!vowel) return false;
  *n = stem;
  w[*n] = 0;
  if (undouble(w, n)) return true;
  if (w[*n - 1] == 'v') w[*n - 1] = 'f';
  if (w[*n - 1] != 'y') {
    if (cvc(w, *n)) append(w, n, 'e');
  } else if (*n == 2 && in(w[0], "dhltv")) {
    w[1] = 'i';
    append(w, n, 'e');
  }
  return true;
}

// Needs at least four letters ending in a single s, which stem_word makes sure of.
void s_rule(char* w, int* n) {
  if (w[*n - 2] != 'e') {
    w[--*n] = 0;
  } else if (ends(w, *n, "ies")) {
    if (*n > 3) {
      *n -= 2;
      // "flies" is cut to "fli", and its last letter then becomes y: "fly".
      w[*n - 1] = 'y';
      w[*n] = 0;
    }
  } else if (ends(w, *n, "ches") || ends(w, *n, "shes") || ends(w, *n, "sses") || ends(w, *n, "zzes")) {
    *n -= 2;
    w[*n] = 0;
  } else {
    // The e is left to final_touches: "boxes" becomes "boxe" here and "box" there.
    w[--*n] = 0;
  }
}

void final_touches(char* w, int* n) {
  if (ends(w, *n, "ll")) {
    // Matches what undouble does to "called", so "call" and "called" both give "cal".
    w[--*n] = 0;
    return;
  }
  if (w[*n - 1] != 'e') return;
  const int m = measure(w, 2);
  const int before = *n - 2;  // the letter before the e
  // A short word keeps the e that tells it apart: "hope" stays, while "house" becomes "hous".
  if (m == 2 || (m == 1 && !cvc(w, *n - 1))) w[--*n] = 0;
  if (w[before] == 'v') w[before] = 'f';
}

}  // namespace

bool stem_init() {
  // Starting from empty tables means that a failed load leaves lookups finding nothing instead of
  // using old pointers.
  stem_shutdown();
  uint32_t index_size = 0, base_size = 0;
  const uint8_t* index = load(kIndexResource, &index_size);
  const uint8_t* bases = load(kBaseResource, &base_size);
  if (!index || !bases || index_size < kIndexEntry || base_size < kWordBytes) return false;
  g_tables.index = index;
  // The division drops an incomplete entry at the end.
  g_tables.forms = static_cast<int>(index_size / kIndexEntry);
  g_tables.bases = bases;
  g_tables.base_count = static_cast<int>(base_size / kWordBytes);
  return true;
}

void stem_shutdown() {
  g_tables = Tables{};
}

int stem_irregular_count() {
  return g_tables.forms;
}
int stem_base_count() {
  return g_tables.base_count;
}

const char* stem_irregular_form(int i, const char** base) {
  if (base) *base = nullptr;
  if (!g_tables.index || i < 0 || i >= g_tables.forms) return nullptr;
  const uint8_t* e = g_tables.index + i * kIndexEntry;
  const int b = e[0] | (e[1] << 8);
  // A base number outside the table leaves the base null, though the form is still returned.
  if (base && b < g_tables.base_count) *base = reinterpret_cast<const char*>(g_tables.bases + b * kWordBytes);
  return reinterpret_cast<const char*>(e + 2);
}

const char* stem_lookup_irregular(const char* word) {
  if (!g_tables.index || !word) return nullptr;
  char key[kWordBytes + 1];
  std::strncpy(key, word, kWordBytes);
  key[kWordBytes] = 0;
  // A word of 16 letters or more is refused, since its cut key could match a shorter form.
  if (std::strlen(word) >= kWordBytes) return nullptr;
  int low = 0, high = g_tables.forms - 1;
  // The binary search relies on the index being sorted by strcmp order of the forms.
  while (low <= high) {
    const int middle = (low + high) / 2;
    const uint8_t* e = g_tables.index + middle * kIndexEntry;
    char form[kWordBytes + 1];
    // A form may fill its whole field, so it is copied and terminated before the comparison.
    std::memcpy(form, e + 2, kWordBytes);
    form[kWordBytes] = 0;
    const int c = std::strcmp(key, form);
    if (c == 0) {
      const int b = e[0] | (e[1] << 8);
      if (b >= g_tables.base_count) return nullptr;
      return reinterpret_cast<const char*>(g_tables.bases + b * kWordBytes);
    }
    if (c < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return nullptr;
}

// The result is in out, which needs room for the word, one more letter and the terminating zero.
// The return value is 0 on all paths.
int stem_word(char* out, const char* word) {
  int n = 0;
  for (; word[n]; ++n) out[n] = word[n] >= 'A' && word[n] <= 'Z' ? static_cast<char>(word[n] + 32) : word[n];
  out[n] = 0;
  if (n < 3) return 0;
  if (ends(out, n, "'s")) {
    n -= 2;
    out[n] = 0;
  }
  // Words of three letters or fewer are finished here: "cat's" gives "cat".
  if (n < 4) return 0;
  bool applied = true;
  if (ends(out, n, "ed")) {
    ed_rule(out, &n);
  } else if (n >= 5 && ends(out, n, "ing")) {
    if (!ing_rule(out, &n)) return 0;
  } else if (out[n - 1] == 's' && out[n - 2] != 's') {
    s_rule(out, &n);
  } else {
    applied = false;
  }
  if (!applied) {
    // Irregular forms are looked up only when no ending rule matched. A base found here is final
    // and skips final_touches.
    if (const char* base = stem_lookup_irregular(out)) {
      // Base forms are 15 letters at most, within the caller's room only
      // when no longer than the word plus one.
      const size_t b = strnlen(base, kWordBytes);
      if (b <= static_cast<size_t>(n) + 1) {
        std::memcpy(out, base, b);
        out[b] = 0;
        return 0;
      }
    }
  }
  // A rule may leave just two letters, as "used" gives "us", too few for final_touches.
  if (n < 3) return 0;
  final_touches(out, &n);
  return 0;
}
