// Location texts normalised by characters, so that the second byte of a
// double-byte character is never taken for a separator.
#include "host/xfsp.h"

#include <cstring>
#include <vector>

#include "frame/inet_w.h"
#include "win/kernel.h"

namespace {

std::vector<std::string> chars_of(const char* text) {
  std::vector<std::string> out;
  for (const char* p = text; *p;) {
    const size_t n = (win::IsDBCSLeadByte(static_cast<uint8_t>(*p)) && p[1]) ? 2 : 1;
    out.emplace_back(p, n);
    p += n;
  }
  return out;
}

bool is(const std::vector<std::string>& c, size_t i, const char* any) {
  return i < c.size() && c[i].size() == 1 && std::strchr(any, c[i][0]);
}

std::string joined(const std::vector<std::string>& c, size_t from = 0) {
  std::string s;
  for (size_t i = from; i < c.size(); ++i) s += c[i];
  return s;
}

bool holds_colon(const std::vector<std::string>& c, size_t from) {
  for (size_t i = from; i < c.size(); ++i)
    if (is(c, i, ":")) return true;
  return false;
}

// Every ':' and '/' from `from` on becomes '\'.
void to_backslashes(std::vector<std::string>& c, size_t from) {
  for (size_t i = from; i < c.size(); ++i)
    if (is(c, i, ":/")) c[i] = "\\";
}

}  // namespace

std::string xfsp_normalise(const char* text) {
  if (!text) return {};
  if (inet_is_url_kind(text, INET_HTTP | INET_FILE | INET_RTSP)) return text;
  std::vector<std::string> c = chars_of(text);
  if (is(c, 1, ":") && is(c, 2, "\\/")) {
    if (holds_colon(c, 3)) to_backslashes(c, 2);
    return joined(c);
  }
  if (is(c, 0, ":")) {
    size_t colons = 0;
    while (is(c, colons, ":")) ++colons;
    std::string head;
    if (colons >= 2)
      for (size_t i = 1; i < colons; ++i) head += "..\\";
    else
      head = ".\\";
    std::vector<std::string> rest(c.begin() + std::ptrdiff_t(colons), c.end());
    if (holds_colon(rest, 0)) to_backslashes(rest, 0);
    return head + joined(rest);
  }
  return text;
}

std::string xfsp_to_mac_path(const char* path) {
  if (!path) return {};
  std::vector<std::string> c = chars_of(path);
  if (c.size() > 260) c.resize(260);
  // A drive is a letter and a colon; a one-letter folder is kept.
  size_t i = is(c, 1, ":") ? 1 : 0;
  while (is(c, i, "/:\\")) ++i;
  for (size_t k = i; k < c.size(); ++k)
    if (is(c, k, "\\/")) c[k] = ":";
  return joined(c, i);
}

std::string xfsp_mac_to_path(const char* text) {
  if (!text) return {};
  std::vector<std::string> c = chars_of(text);
  if (!holds_colon(c, 0)) return text;
  for (size_t i = 2; i < c.size(); ++i)
    if (is(c, i, ":")) c[i] = "\\";
  return "C:\\" + joined(c);
}

void xfsp_shutdown() {}
