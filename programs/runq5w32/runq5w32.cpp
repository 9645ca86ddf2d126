// The presentation runtime's entry: the program's life in its runtime form,
// given the packaged piece the command line names.
#include "frame/main2_w.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

// The text after the program name, as the system passes it to a program.
const char* arguments_of(const char* line) {
  if (!line) return "";
  const char* p = line;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

}  // namespace

int main() {
  main_set_runtime(1);
  return program_main(win::GetModuleHandleA(nullptr), nullptr, arguments_of(win::GetCommandLineA()),
                      win::SW_SHOWNORMAL);
}
