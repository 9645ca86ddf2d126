// The web packager's entry: hands the command line after the program name
// to the program entry.
#include "frame/cmdtail.h"
#include "packager/pkapp.h"
#include "win/kernel.h"

int main() {
  return pk_program_main(win::GetModuleHandleA(nullptr), cmd_arguments_of(win::GetCommandLineA()));
}
