// Alerts for components: message 200, the text in a warning box.
#include "frame/message.h"
#include "host/vokapp.h"

namespace {

constexpr int kAlertMessage = 200;

VokResult show(VokInterface*, const char* text) {
  if (!text) return VOK_E_BADARG;
  show_message(kAlertMessage, text);
  return VOK_OK;
}

const VokAlertOps kOps = {{}, show};

}  // namespace

const VokAlertOps& vok_alert_ops() {
  return kOps;
}
