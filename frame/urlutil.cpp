// Tests of URL texts: the scheme, "file:" URLs and the network form.
#include "frame/urlutil.h"

#include <cstring>

#include "frame/str.h"

void url_scheme_of(const char* text, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = '\0';
  if (!text) return;
  const char* colon = nullptr;
  for (const char* p = text; *p; ++p) {
    if (*p == ':') {
      colon = p;
      break;
    }
    if (*p == '#' || *p == '/' || *p == ';' || *p == '?') return;
  }
  if (!colon) return;
  int n = 0;
  for (const char* p = text; p < colon && n < size - 1; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c >= 128) continue;
    buffer[n++] = *p;
  }
  buffer[n] = '\0';
}

int url_is_file(const char* text) {
  if (!text || std::strlen(text) < 5) return 0;
  char head[6];
  std::memcpy(head, text, 5);
  head[5] = '\0';
  return str_compare_nocase(head, "file:") == 0 ? 1 : 0;
}

int url_is_network_form(const char* text) {
  if (!text) return 0;
  char scheme[64];
  url_scheme_of(text, scheme, sizeof scheme);
  if (str_compare_nocase(scheme, "javascript") == 0) return 1;
  const char* mark = std::strpbrk(text, ":/");
  if (!mark || *mark != ':') return 0;
  const char* rest = mark + 1;
  if (rest[0] == '/' && rest[1] == '/') {
    rest += 2;
  } else if (!url_is_file(text)) {
    return 0;
  }
  // The host part ends at the end, a slash or a backslash, before any of the
  // marks that would start a fragment, parameters or a query.
  for (const char* p = rest;; ++p) {
    if (!*p || *p == '/' || *p == '\\') return 1;
    if (*p == '#' || *p == ';' || *p == '?') return 0;
  }
}
