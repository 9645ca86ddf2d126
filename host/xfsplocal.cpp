// Stored file names to local paths.
#include "host/xfsplocal.h"

#include <algorithm>
#include <cstring>
#include <string>

// A null name gives an empty string, and without a usable buffer nothing is written.
char* xfsp_local_path(const char* stored, char* buffer, int size) {
  if (!buffer || size <= 0) return buffer;
  std::string in = stored ? stored : "";
  std::string out;
  if (in.find("://") != std::string::npos) {
    out = in;
  } else {
    size_t i = 0;
    if (in.size() >= 2 && in[1] == ':' &&
        ((in[0] >= 'A' && in[0] <= 'Z') || (in[0] >= 'a' && in[0] <= 'z'))) {
      out = in.substr(0, 2);
      i = 2;
    } else if (!in.empty() && in[0] == ':') {
      // The name "::a:b" gives ".\..\a\b": one colon for ".\", one for "..\", and the later colon
      // as a backslash.
      out = ".\\";
      i = 1;
      while (i < in.size() && in[i] == ':') {
        out += "..\\";
        ++i;
      }
    }
    for (; i < in.size(); ++i) out += (in[i] == ':' || in[i] == '/') ? '\\' : in[i];
  }
  // One byte is kept for the terminator, so a size of 1 gives an empty string.
  const size_t n = std::min(out.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, out.data(), n);
  buffer[n] = '\0';
  return buffer;
}
