// Application information for components, each text cut to the caller's
// buffer.
#include <cstring>
#include <string>

#include "frame/str.h"
#include "frame/version.h"
#include "host/vokapp.h"
#include "host/vokstart.h"
#include "win/kernel.h"

namespace {

constexpr int kAuthorString = 7895;
constexpr int kProductString = 0;

// Copies the text cut to the buffer; false when there is no text.
bool put(char* buffer, int32_t size, const char* text) {
  if (!text || !*text) return false;
  str_copy_bounded(buffer, text, size);
  return true;
}

std::string program_path() {
  char path[1024] = {};
  const win::DWORD n = win::GetModuleFileNameA(win::HMODULE{}, path, sizeof path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

VokResult get_info_string(VokInterface*, int32_t type, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return VOK_E_BADARG;
  if (type > 6 || type < 0) return VOK_E_INFOTYPE;
  buffer[0] = '\0';
  char text[1024] = {};
  bool ok = false;
  switch (type) {
    case 0:
    case 5:
      ok = str_load_resource(text, sizeof text, kProductString, 0) > 0 && put(buffer, size, text);
      break;
    case 1:
      ok = str_load_resource(text, sizeof text, kAuthorString, 0) > 0 && put(buffer, size, text);
      break;
    case 2: {
      // The program's folder, with its closing backslash.
      std::string path = program_path();
      const size_t cut = path.find_last_of('\\');
      ok = cut != std::string::npos && put(buffer, size, path.substr(0, cut + 1).c_str());
      break;
    }
    case 3:
      ok = vok_component_folder(text, sizeof text) > 0 && put(buffer, size, text);
      break;
    case 4:
      // Cut like every other text: a long path never runs past the buffer.
      ok = put(buffer, size, program_path().c_str());
      break;
    case 6:
      ut_program_version_text(text, sizeof text);
      ok = put(buffer, size, text);
      break;
  }
  return ok ? VOK_OK : VOK_E_NOTAVAILABLE;
}

const VokAppInfoOps kOps = {{}, get_info_string};

}  // namespace

const VokAppInfoOps& vok_app_info_ops() {
  return kOps;
}
