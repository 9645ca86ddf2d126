// Placeholders of the extension host's services, and the hooks they install.
#include "host/pending.h"

#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/fxplugin.h"
#include "engine/exvalues.h"
#include "expr/evxvert.h"
#include "expr/sysvar.h"
#include "frame/aprintf.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/urlutil.h"
#include "host/ucdesc.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/node.h"
#include "win/gdi.h"
#include "win/shell.h"

// Answers the scripting, plug-in and icon queries with fixed "nothing there" results and keeps one
// piece of real state, the symbol list g_symbols. The index that xreg_symbol_add returns is the
// symbol's position in that list and holds until xreg_symbol_clear empties it. The getters index
// the list directly, so the caller has to compare an index with xreg_symbol_count first.
int vndl_is_function(const char* /*name*/) {
  return 0;
}
int vndl_load_function(uint32_t /*context*/, const char* /*name*/) {
  return 0;
}

win::HGLOBAL xreg_plugin_listing() {
  return nullptr;
}

namespace {
struct RegisteredSymbol {
  int height, hot_x, hot_y;
  win::HBITMAP bitmap;
};
std::vector<RegisteredSymbol> g_symbols;
}  // namespace

// The bitmap passes to the list, so the caller must not delete it. The first symbol gets index 0,
// the next 1.
int xreg_symbol_add(int height, int hot_x, int hot_y, win::HBITMAP bitmap) {
  g_symbols.push_back({height, hot_x, hot_y, bitmap});
  return static_cast<int>(g_symbols.size()) - 1;
}
void xreg_symbol_clear() {
  for (const RegisteredSymbol& s : g_symbols) {
    // A symbol may have been added with a null bitmap.
    if (s.bitmap) win::DeleteObject(s.bitmap);
  }
  // Drops the handles just deleted, so a second clear cannot delete them again.
  g_symbols.clear();
}
int xreg_symbol_count() {
  return static_cast<int>(g_symbols.size());
}
int xreg_symbol_height(int index) {
  return g_symbols[static_cast<size_t>(index)].height;
}
int xreg_symbol_hotspot_x(int index) {
  return g_symbols[static_cast<size_t>(index)].hot_x;
}
int xreg_symbol_hotspot_y(int index) {
  return g_symbols[static_cast<size_t>(index)].hot_y;
}
win::HBITMAP xreg_symbol_bitmap(int index) {
  return g_symbols[static_cast<size_t>(index)].bitmap;
}
int xasset_has_editor(uint32_t /*icon*/) {
  return 0;
}
void xasset_open_editor(uint32_t /*icon*/) {}
int xasset_icon_symbol(uint32_t /*icon*/) {
  return 0;
}
