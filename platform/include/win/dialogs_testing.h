// Test hooks of the dialogs: message boxes shown as dialogs of the layer on
// the headless backend, so that a test can answer them with keys and clicks.
#pragma once

#include <cstddef>

#include "win/types.h"

namespace win::test {

// Off by default: a headless message box is then recorded and answered by a
// test's answer or its default button at once (see win/user_testing.h).
WINAPI_EXPORT void set_message_box_dialogs(bool on);

// A modeless dialog (with DefDlgProc's handling only) from `size` bytes of
// a DIALOG or DIALOGEX template; null when the bytes are no template or the
// dialog cannot be made. For readers of templates from outside.
WINAPI_EXPORT HWND create_dialog_from_bytes(const void* data, size_t size, HWND owner);

}  // namespace win::test
