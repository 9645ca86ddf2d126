// The text the edit controls cut, copy and paste, until the window
// services' clipboard lands: one program-wide text.
#include <string>

#include "controls/controls_internal.h"

namespace win::ctl {
namespace {
std::string& store() {
  static std::string s;
  return s;
}
bool& filled() {
  static bool f = false;
  return f;
}
}  // namespace

void clipboard_set_text(const std::string& text) {
  store() = text;
  filled() = true;
}

bool clipboard_get_text(std::string* out) {
  if (!filled()) return false;
  *out = store();
  return true;
}

void clipboard_clear() {
  store().clear();
  filled() = false;
}

}  // namespace win::ctl
