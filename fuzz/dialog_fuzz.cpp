// Dialog templates from outside (the resources of libraries): every field
// is read within the bytes given, and a dialog made from what was read can
// be destroyed again.
#include <cstddef>
#include <cstdint>

#include "win/dialogs.h"
#include "win/dialogs_testing.h"
#include "win/user_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    win::test::reset_user();
    return true;
  }();
  (void)started;
  win::HWND d = win::test::create_dialog_from_bytes(data, size, win::HWND());
  if (d) win::DestroyWindow(d);
  return 0;
}
