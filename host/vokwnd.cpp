// Dialogs for components, made from the component module's own resources
// and owned by the application's main window.
#include "frame/main2_w.h"
#include "frame/wnd_w.h"
#include "host/vokapp.h"
#include "win/dialogs.h"

namespace {

intptr_t run_param(VokInterface*, uint32_t instance, const char* name, VokDialogProc proc, intptr_t param) {
  // The component's procedure has the platform's procedure shape: its
  // window and message words are the same 32-bit values.
  return win::DialogBoxParamA(win::handle_from<win::HINSTANCE>(instance), name, wnd_main_window(),
                              reinterpret_cast<win::DLGPROC>(reinterpret_cast<VokOp>(proc)), param);
}

intptr_t run(VokInterface* self, uint32_t instance, const char* name, VokDialogProc proc) {
  return run_param(self, instance, name, proc, 0);
}

VokResult instance_and_window(VokInterface*, uint32_t* instance, uint32_t* window) {
  if (instance) *instance = g_instance.v;
  if (window) *window = wnd_main_window().v;
  return VOK_OK;
}

const VokDvDialogsOps kOps = {{}, run, instance_and_window, run_param};

}  // namespace

const VokDvDialogsOps& vok_dialogs_ops() {
  return kOps;
}
