// The empty system-function body shared by the functions that do nothing on
// this platform.
#include "expr/evstub.h"

int32_t evstub_empty(int /*argc*/, ExprValue* /*args*/) {
  return 0;
}

namespace {
constexpr SfEntry empty_entry() {
  SfEntry e{};
  e.integer = evstub_empty;
  return e;
}
}  // namespace

// NBF__, Test, InfoWindRect, InfoWindFull, KillTrigger, SetVideoDevice,
// SetMoov, RefreshScreen, CheckVolume, OpenDigitalMovie.
const SfBody kEvstubBodies[] = {
    {31015, empty_entry()}, {31044, empty_entry()}, {31085, empty_entry()}, {31086, empty_entry()},
    {31109, empty_entry()}, {31114, empty_entry()}, {31125, empty_entry()}, {31128, empty_entry()},
    {31131, empty_entry()}, {31132, empty_entry()},
};
const int kEvstubBodyCount = static_cast<int>(sizeof kEvstubBodies / sizeof kEvstubBodies[0]);
