// The authoring application's entry: hands the command line after the program
// name and the show command to the program entry.
#include "frame/cmdtail.h"
#include "frame/main2_w.h"
#include "win/kernel.h"
#include "win/user.h"

int main() {
  return program_main(win::GetModuleHandleA(nullptr), nullptr, cmd_arguments_of(win::GetCommandLineA()),
                      win::SW_SHOWNORMAL);
}
