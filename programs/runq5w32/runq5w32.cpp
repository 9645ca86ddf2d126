// The presentation runtime's entry: the program's life in its runtime form,
// given the packaged piece the command line names.
#include "frame/cmdtail.h"
#include "frame/main2_w.h"
#include "win/kernel.h"
#include "win/user.h"

int main() {
  main_set_runtime(1);
  return program_main(win::GetModuleHandleA(nullptr), nullptr, cmd_arguments_of(win::GetCommandLineA()),
                      win::SW_SHOWNORMAL);
}
