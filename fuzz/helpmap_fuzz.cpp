// Topic maps ("help.map") of arbitrary bytes, read by blocks as the help
// module reads the file, in pieces of varying size; every topic found is
// then turned into its page URL and script string.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "shell/help.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size, at;
};

size_t read_piece(void* user, char* buffer, size_t size) {
  auto* s = static_cast<Source*>(user);
  size_t n = s->size - s->at;
  if (n > size) n = size;
  // Shorter reads now and then, as a file system may give them.
  if (n > 1 && s->at % 7 == 3) n = n / 2;
  std::memcpy(buffer, s->data + s->at, n);
  s->at += n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HelpMap map;
  Source s{data, size, 0};
  hh_read_map(read_piece, &s, &map);
  for (size_t i = 1; i < map.size(); ++i)
    if (map[i - 1].id >= map[i].id) __builtin_trap();  // sorted, no duplicates
  for (const HelpTopic& t : map) {
    if (t.topic.size() > 260) __builtin_trap();
    std::string url;
    if (hh_topic_url(t.topic, &url)) {
      const std::string quoted = hh_script_string(url);
      // Confined to the topic folder, and nothing in it ends the script.
      if (url.rfind("html/", 0) != 0 || url.find("/../") != std::string::npos ||
          url.find(':') != std::string::npos || quoted.find("</") != std::string::npos)
        __builtin_trap();
    }
  }
  return 0;
}
