// The web packager's entry: hands the command line after the program name
// to the program entry.
#include "packager/pkapp.h"
#include "win/kernel.h"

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
  return pk_program_main(win::GetModuleHandleA(nullptr), arguments_of(win::GetCommandLineA()));
}
