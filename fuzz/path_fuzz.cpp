// Path texts of arbitrary bytes: parsed into path objects, taken apart, put
// together again and resolved on the host by the platform layer (lookups
// only: nothing is made or changed on disk).
#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/fsp.h"
#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "frame/urlutil.h"
#include "win/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  // The first text runs to the first NUL; what follows is a second one.
  std::string all(reinterpret_cast<const char*>(data), size);
  std::string first = all.substr(0, all.find('\0'));
  std::string second = first.size() < all.size() ? all.substr(first.size() + 1) : std::string();
  second = second.substr(0, second.find('\0'));
  const char* texts[2] = {first.c_str(), second.c_str()};
  char out[600];
  char tiny[3];
  for (const char* text : texts) {
    url_scheme_of(text, out, sizeof out);
    url_is_file(text);
    url_is_network_form(text);
    fs_to_network_form(text, out, sizeof out);
    fsp_full_text_of(text, out, sizeof out);
    win::GetFullPathNameA(text, sizeof out, out, nullptr);
    win::GetFullPathNameA(text, sizeof tiny, tiny, nullptr);
    win::GetFileAttributesA(text);
  }
  FilePath* a = nullptr;
  FilePath* b = nullptr;
  if (fsp_new_from_text(first.c_str(), &a) == 0 && a) {
    fsp_get_text(a, out, sizeof out);
    fsp_get_full_text(a, out, sizeof out);
    fsp_get_dos_text(a, out, sizeof out);
    fsp_get_folder(a, out, sizeof out);
    fsp_get_root(a, out, sizeof out);
    fsp_get_name(a, tiny, sizeof tiny);
    fsp_get_base_name(a, out, sizeof out);
    fsp_get_folder_name(a, out, sizeof out);
    fsp_get_display_text(a, out, sizeof out, 0);
    fsp_get_display_text(a, tiny, sizeof tiny, 1);
    fsp_unc_root_length(a);
    fsp_is_valid(a);
    if (fsp_new_from_text(second.c_str(), &b) == 0 && b) {
      fsp_same_path(a, b);
      fsp_same_folder(a, b);
      fsp_make_relative(a, b);
      fsp_get_text(a, out, sizeof out);
      fsp_make_absolute(a, b);
      fsp_get_text(a, out, sizeof out);
      fsp_set_name(b, first.c_str());
      fsp_set_folder(b, second.c_str());
    }
  }
  fsp_free(a);
  fsp_free(b);
  return 0;
}
