// What the tests of the navigation windows share: a list box's entries and
// a button pressed as the dialog hears a click.
#pragma once

#include <string>
#include <vector>

#include "win/controls.h"
#include "win/user.h"

namespace nav_window_test {

inline std::vector<std::string> entries(win::HWND list) {
  std::vector<std::string> out;
  const auto n = win::SendMessageA(list, win::LB_GETCOUNT, 0, 0);
  for (long i = 0; i < n; ++i) {
    char buffer[256] = "";
    win::SendMessageA(list, win::LB_GETTEXT, static_cast<win::WPARAM>(i),
                      reinterpret_cast<win::LPARAM>(buffer));
    out.emplace_back(buffer);
  }
  return out;
}

inline void press(win::HWND dialog, int item) {
  win::SendMessageA(dialog, win::WM_COMMAND, win::MAKEWPARAM(item, win::BN_CLICKED),
                    static_cast<win::LPARAM>(win::GetDlgItem(dialog, item).v));
}

}  // namespace nav_window_test
