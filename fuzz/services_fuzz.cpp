// Services tables from the host: the reader stays inside the bytes it is
// given, and a service it finds has a port that fits 16 bits, a name and a
// protocol with no blank in them, and is the one asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "win/winsock.h"

namespace {
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}
bool blank_free(const std::string& s) {
  return !s.empty() && s.find_first_of(" \t\r\n\v\f#") == std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* table = reinterpret_cast<const char*>(data);
  // The name asked for: the input's first word, else a common one.
  std::string name;
  for (size_t i = 0; i < size && i < 32 && data[i] > ' ' && data[i] != '#'; ++i) name += table[i];
  if (name.empty()) name = "smtp";
  for (const char* proto : {static_cast<const char*>(nullptr), "tcp", "udp"}) {
    std::string official, protocol;
    std::vector<std::string> aliases;
    const int port =
        win::test::lookup_service_in(table, size, name.c_str(), proto, &official, &aliases, &protocol);
    if (port < 0) continue;
    if (port > 65535 || !blank_free(official) || protocol.find_first_of(" \t\r\n") != std::string::npos)
      std::abort();
    if (proto && lower(protocol) != proto) std::abort();
    bool named = lower(official) == lower(name);
    for (const std::string& a : aliases) {
      if (!blank_free(a)) std::abort();
      named = named || lower(a) == lower(name);
    }
    if (!named) std::abort();
  }
  return 0;
}
