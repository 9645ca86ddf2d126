// The mail library's module: its start-up takes the process's Windows
// Sockets binding and points the texts at the library's string table; its
// shut-down lets Windows Sockets go.
#include "ucds/smtp/kwsocket.h"
#include "win/kernel.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT win::BOOL DllMain(win::HINSTANCE self, win::DWORD reason, void*) {
  if (reason == win::DLL_PROCESS_ATTACH) {
    smtp::set_text_module(self);
    smtp::Winsock();
  } else if (reason == win::DLL_PROCESS_DETACH) {
    smtp::Winsock().Unload();
  }
  return win::TRUE;
}
