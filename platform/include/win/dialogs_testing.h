// Test hooks of the dialogs: message boxes shown as dialogs of the layer on
// the headless backend, so that a test can answer them with keys and clicks.
#pragma once

#include "win/types.h"

namespace win::test {

// Off by default: a headless message box is then recorded and answered by a
// test's answer or its default button at once (see win/user_testing.h).
WINAPI_EXPORT void set_message_box_dialogs(bool on);

}  // namespace win::test
