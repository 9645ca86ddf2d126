// URL kinds and the small services of the network streaming code.
#include "frame/inet_w.h"

#include "frame/str.h"
#include "frame/urlutil.h"
#include "frame/utils_w.h"
#include "win/kernel.h"
#include "win/user.h"

int inet_is_url_kind(const char* text, int schemes) {
  if (!url_is_network_form(text)) return 0;
  char scheme[64];
  url_scheme_of(text, scheme, sizeof scheme);
  static const struct {
    int flag;
    const char* name;
  } kSchemes[] = {{INET_HTTP, "http"},
                  {INET_FILE, "file"},
                  {INET_HTTPS, "https"},
                  {INET_JAVASCRIPT, "javascript"},
                  {INET_RTSP, "rtsp"}};
  for (const auto& s : kSchemes) {
    if ((schemes & s.flag) && str_compare_nocase(scheme, s.name) == 0) return 1;
  }
  return 0;
}

void inet_yield() {
  win::Sleep(0);
}

int inet_user_cancelled() {
  if (ut_check_user_break()) return 1;
  win::MSG msg;
  if (win::PeekMessageA(&msg, nullptr, win::WM_KEYDOWN, win::WM_KEYDOWN, win::PM_REMOVE)) {
    return msg.wParam == win::VK_ESCAPE ? 1 : 0;
  }
  return 0;
}
