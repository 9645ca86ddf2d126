// Placeholders of the text subsystem's services, and the hooks they install.
#include "text/pending.h"

#include <new>

#include "frame/charmap.h"
#include "store/ndhooks.h"
#include "text/pending_strings.h"

int txtstyle_init() {
  NdFileHooks& nd = nd_file_hooks();
  nd.styles_new = txtstyle_file_new;
  nd.styles_load = txtstyle_load_file;
  nd.styles_save = txtstyle_save_file;
  nd.styles_release = txtstyle_release_file;
  return 1;
}
void txtstyle_shutdown() {}
int sigmorph_init() {
  return 1;
}
void sigmorph_shutdown() {}
int rtfparse_init() {
  return 1;
}
void rtfparse_shutdown() {}
int font_init() {
  nd_file_hooks().fontmap_save = fontmap_save_file;
  cmap_hooks().next_token = [](FontMapReader* reader, int32_t* number) {
    int token = fontmap_next_token(reader);
    if (number) *number = reader ? reader->value : 0;
    return token;
  };
  cmap_hooks().write_token = fontmap_write_token;
  return 0;
}
void font_shutdown() {}
int fontstk_init() {
  return 1;
}
void fontstk_shutdown() {}
void fontstk_empty() {}

void txtstyle_file_new(int /*file*/) {}
int txtstyle_load_file(int /*file*/) {
  return 0;
}
int txtstyle_save_file(int /*file*/) {
  return 0;
}
void txtstyle_release_file(int /*file*/) {}
int fontmap_save_file(int /*file*/) {
  return 0;
}
namespace {
win::HFONT g_standard_fonts[17];
}  // namespace
win::HFONT fstk_standard_font(int n) {
  if (n < 1 || n > 16) n = 1;
  if (!g_standard_fonts[n])
    g_standard_fonts[n] = win::CreateFontA(-13, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Helv");
  return g_standard_fonts[n];
}
int hyper_is_unlinked(uint32_t /*icon*/) {
  return 0;
}
