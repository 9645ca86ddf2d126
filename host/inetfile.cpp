// "file:" URLs of this machine: their paths and the folders they may name.
#include "host/inetfile.h"

#include "frame/str.h"
#include "frame/urlutil.h"
#include "host/ucdload.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string inet_file_url_path(const char* url) {
  if (!url || !url_is_file(url)) return std::string();
  std::string rest = url + 5;
  if (rest.rfind("//", 0) == 0) {
    rest.erase(0, 2);
    const size_t slash = rest.find('/');
    const std::string host = rest.substr(0, slash);
    if (!host.empty() && str_compare_nocase(host.c_str(), "localhost") != 0) return std::string();
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  if (rest.size() >= 3 && rest[0] == '/' && rest[2] == ':') rest.erase(0, 1);  // "/C:/..."
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%' && i + 2 < rest.size() && hex_digit(rest[i + 1]) >= 0 && hex_digit(rest[i + 2]) >= 0) {
      c = static_cast<char>(hex_digit(rest[i + 1]) * 16 + hex_digit(rest[i + 2]));
      i += 2;
      if (c == '\0') return std::string();
    }
    path.push_back(c == '/' ? '\\' : c);
  }
  return path.size() > 260 ? std::string() : path;
}

bool inet_file_url_allowed(const char* url) {
  const std::string path = inet_file_url_path(url);
  return !path.empty() && ucd_path_in_allowed_folders(path.c_str());
}
