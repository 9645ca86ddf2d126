// Reading strm.ini: blank-separated tokens, "#" comments, key = value
// entries with YES/NO flags and quoted texts.
#include "streaming/strmini.h"

#include <cstdio>

#include "streaming/strmbase.h"

namespace strm {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool ends_token(char c) {
  return is_space(c) || c == '=' || c == '#' || c == '"';
}

struct Reader {
  const char* p;
  const char* end;

  void skip() {
    for (;;) {
      while (p < end && is_space(*p)) ++p;
      if (p < end && *p == '#') {
        while (p < end && *p != '\n') ++p;
        continue;
      }
      return;
    }
  }
  std::string word() {
    const char* s = p;
    while (p < end && !ends_token(*p)) ++p;
    return std::string(s, static_cast<size_t>(p - s));
  }
};

}  // namespace

int strm_parse_settings(const char* text, size_t size, StrmSettings* settings) {
  Reader r{text, text + size};
  for (;;) {
    r.skip();
    if (r.p >= r.end) return STRM_OK;
    std::string key = r.word();
    if (key.empty()) return STRM_ERR_INI_SYNTAX;  // a stray "=" or quote
    enum { kShow, kMessage, kLog, kAnonymous } which;
    if (strm_equal_nocase(key, "ShowGenericErrors")) {
      which = kShow;
    } else if (strm_equal_nocase(key, "GenericErrorMessage")) {
      which = kMessage;
    } else if (strm_equal_nocase(key, "LogErrors")) {
      which = kLog;
    } else if (strm_equal_nocase(key, "AnonymousSessionID")) {
      which = kAnonymous;
    } else {
      return STRM_ERR_INI_SYNTAX;
    }
    r.skip();
    if (r.p >= r.end || *r.p != '=') return STRM_ERR_INI_SYNTAX;
    ++r.p;
    r.skip();
    std::string value;
    if (r.p < r.end && *r.p == '"') {
      const char* s = ++r.p;
      while (r.p < r.end && *r.p != '"') ++r.p;
      if (r.p >= r.end) return STRM_ERR_INI_QUOTE;
      value.assign(s,
                   static_cast<size_t>(r.p - s) < kMaxMessage ? static_cast<size_t>(r.p - s) : kMaxMessage);
      ++r.p;
    } else {
      value = r.word();
    }
    switch (which) {
      case kShow:
      case kLog: {
        bool flag;
        if (strm_equal_nocase(value, "YES")) {
          flag = true;
        } else if (strm_equal_nocase(value, "NO")) {
          flag = false;
        } else {
          return STRM_ERR_INI_SYNTAX;
        }
        (which == kShow ? settings->show_generic_errors : settings->log_errors) = flag;
        break;
      }
      case kMessage:
        settings->generic_message = value;
        break;
      case kAnonymous: {
        int32_t id = 0;
        if (!strm_parse_long(value, &id)) return STRM_ERR_INI_SYNTAX;
        settings->has_anonymous_id = true;
        settings->anonymous_id = id;
        break;
      }
    }
  }
}

int strm_read_settings(const std::string& prog_folder, StrmSettings* settings) {
  const std::string path = prog_folder + "strm.ini";
  win::HANDLE h =
      win::CreateFileA(path.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr,
                       win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  if (h == win::INVALID_HANDLE_VALUE) {
    // A missing file has no size to read.
    return win::GetLastError() == win::ERROR_FILE_NOT_FOUND ||
                   win::GetLastError() == win::ERROR_PATH_NOT_FOUND
               ? STRM_ERR_INTERNAL
               : STRM_ERR_INI_OPEN;
  }
  win::DWORD size = win::GetFileSize(h, nullptr);
  // A settings file is a few lines; anything past a megabyte is not one.
  if (size == win::INVALID_FILE_SIZE || size == 0 || size > (1u << 20)) {
    win::CloseHandle(h);
    return size == 0 || size == win::INVALID_FILE_SIZE ? STRM_ERR_INTERNAL : STRM_ERR_INI_READ;
  }
  std::string text(size, '\0');
  win::DWORD got = 0;
  bool ok = win::ReadFile(h, text.data(), size, &got, nullptr) && got == size;
  if (!win::CloseHandle(h)) return STRM_ERR_INI_CLOSE;
  if (!ok) return STRM_ERR_INI_READ;
  return strm_parse_settings(text.data(), text.size(), settings);
}

bool strm_error_message(int code, const StrmSettings* settings, std::string* message) {
  message->clear();
  if (code == 0) return false;
  StrmSettings defaults;
  const StrmSettings& s = settings ? *settings : defaults;
  if (!s.show_generic_errors) return false;
  char buf[kMaxMessage + 32];
  std::snprintf(buf, sizeof buf, "%s %d", s.generic_message.c_str(), code);
  *message = buf;
  if (message->size() > kMaxMessage) message->resize(kMaxMessage);
  return true;
}

}  // namespace strm
