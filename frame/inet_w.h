// URL kinds and the small services of the network streaming code.
#pragma once

// Scheme flags of inet_is_url_kind.
enum : int {
  INET_HTTP = 1,
  INET_FILE = 2,
  INET_HTTPS = 4,
  INET_JAVASCRIPT = 8,
  INET_RTSP = 16,
};

// 1 when the text is a URL (url_is_network_form) whose scheme, compared
// without regard to case, is one the flags select.
int inet_is_url_kind(const char* text, int schemes);
// Gives up the rest of the time slice.
void inet_yield();
// 1 when the user holds Ctrl+Break, or when the next key-down message
// waiting (which is removed) is Escape.
int inet_user_cancelled();
