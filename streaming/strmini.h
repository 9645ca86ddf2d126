// The servers' settings file strm.ini: generic error messages, error
// logging and the anonymous session id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace strm {

constexpr size_t kMaxMessage = 512;

struct StrmSettings {
  bool show_generic_errors = true;
  std::string generic_message =
      "An error has occurred in the Brivane Quillon Rillcast Server. Contact your server adminstrator.  "
      "Error code:";
  bool log_errors = true;
  // A session id that starts and ends no session; unset unless configured.
  bool has_anonymous_id = false;
  int32_t anonymous_id = 0;
};

// Reads "strm.ini" from the prog folder into settings; 0 or an error code.
// Values read before an error stay set.
int strm_read_settings(const std::string& prog_folder, StrmSettings* settings);
// The same over a text held in memory.
int strm_parse_settings(const char* text, size_t size, StrmSettings* settings);

// The message sent for an error code, and whether one is sent at all.
bool strm_error_message(int code, const StrmSettings* settings, std::string* message);

}  // namespace strm
