// Fuzz target: message and event tables of scripting components, read from
// a buffer of exactly the input's size (no terminator), so a read past the
// text is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/scriptparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text(new char[size ? size : 1]);
  if (size) std::memcpy(text.get(), data, size);
  ScriptTable table;
  ScriptParseIssue issue;
  if (script_parse_table(text.get(), size, &table, &issue)) {
    if (table.methods.empty() || !table.methods[0].is_new) __builtin_trap();
    for (const ScriptMethod& m : table.methods)
      if (m.arg_count() > SCRIPT_MAX_ARGS || m.arg_names.size() != m.arg_types.size() ||
          m.name.size() > SCRIPT_MAX_NAME)
        __builtin_trap();
  }
  std::vector<ScriptMethod> events;
  script_parse_events(text.get(), size, &events);
  for (const ScriptMethod& m : events)
    if (m.name.empty() || m.arg_count() > SCRIPT_MAX_ARGS) __builtin_trap();
  return 0;
}
