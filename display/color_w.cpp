// The installed palette and its reactions to the system: building from a
// file's palette or the built-in ones, realising, activation, palette
// changes of other programs, the saved state and the system colours.
#include "display/color_w.h"

#include <cstring>
#include <vector>

#include "display/color.h"
#include "display/dib.h"
#include "display/pending.h"
#include "display/screen_w.h"
#include "fileops/open.h"
#include "frame/main_w.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "host/pending.h"
#include "host/voknotify.h"
#include "shell/pending.h"
#include "shell/scrpal.h"
#include "store/ndworld.h"
#include "text/edout.h"
#include "win/user.h"

namespace {

// The installed palette, the cached file palette and the flags that tie them to activation.
// color_build_palette and color_file_palette produce palettes fitted to g_facts, install makes one
// current, and activation or deactivation switches the system palette use for it. The two palettes
// are independent: freeing the cached one leaves the installed one in use.
struct PaletteState {
  // Owned here: install deletes the previous palette when it replaces it, and color_shutdown
  // deletes the last one.
  win::HPALETTE current;
  // The hash of the fitted block, or 0 when a palette was installed as is.
  uint32_t hash = 0;
  // The fitted block that color_file_palette caches, owned here until color_forget_file_palette
  // frees it.
  win::HGLOBAL file_palette;
  uint32_t file_hash = 0;
  // A count, not a flag: while it is above zero the palette is selected as a background palette.
  int background = 0;
  int is_default = 0;
  int preserve = 1;
  int active = 0;
  // Holds the result of apply_system_use, so color_activate does not apply the use twice and
  // color_deactivate knows that there is something to undo.
  int system_use_changed = 0;
  int changing = 0;  // guard while the program itself changes system colours or the palette use
};
PaletteState g;
ColorSystemFacts g_facts{};
int g_color_count = 0;
win::COLORREF g_saved_colors[24] = {};

bool file_open() {
  int file = cur_piece_file();
  return file > 0 && nd_file_is_open(file);
}

// Applies the system palette use for a preserve flag while the program is
// active: the main window realises the palette with or without the static
// colours, and the system colours follow.
int apply_system_use(int preserve) {
  win::HWND presentation = scr_window();
  if (presentation) {
    // If the focus is on a window other than the presentation or one of its children, it moves to
    // the presentation first.
    win::HWND focus = win::GetFocus();
    if (focus && focus != presentation && !win::IsChild(presentation, focus)) wnd_set_focus(presentation);
  }
  win::HWND main = g_main_window;
  win::HDC dc = win::GetDC(main);
  if (!dc) return 0;
  win::HPALETTE old = win::SelectPalette(dc, g.current, g.background != 0);
  if (!old && !g.current) {
    win::ReleaseDC(main, dc);
    return 0;
  }
  win::UINT wanted = preserve ? win::SYSPAL_STATIC : win::SYSPAL_NOSTATIC;
  bool changed_use = false;
  if (win::GetSystemPaletteUse(dc) != wanted) {
    g.changing = 1;
    win::SetSystemPaletteUse(dc, wanted);
    // The guard must be cleared before color_set_system_colors is called below, which returns at
    // once while it is set.
    g.changing = 0;
    // Unrealizing makes the next RealizePalette map the entries afresh, as the set of usable
    // system entries has just changed.
    win::UnrealizeObject(g.current);
    changed_use = true;
  }
  if (win::RealizePalette(dc) > 0) dobj_make_background_brush();
  if (g_facts.palette_size && changed_use) color_set_system_colors(preserve ? 1 : 2);
  // The old palette is selected back before the context is released, so the installed palette can
  // later be deleted.
  win::SelectPalette(dc, old, win::TRUE);
  win::ReleaseDC(main, dc);
  return 1;
}

// Takes ownership of the palette. While the program is inactive the system use is left alone and
// system_use_changed stays 0, which lets color_activate apply it later.
void install(win::HPALETTE palette, uint32_t hash, int is_default, int preserve) {
  if (g.current) win::DeleteObject(g.current);
  g.current = palette;
  g.hash = hash;
  g.is_default = is_default;
  g.preserve = preserve;
  g.system_use_changed = 0;
  if (g.active) g.system_use_changed = apply_system_use(preserve);
}

win::HGLOBAL block_of_palette(win::HPALETTE palette) {
  if (!palette) return nullptr;
  // Called without a buffer, GetPaletteEntries returns the number of entries, which sizes the
  // block: 256 entries take 4 + 1024 bytes.
  win::UINT n = win::GetPaletteEntries(palette, 0, 0, nullptr);
  win::HGLOBAL block = mem_alloc(static_cast<uint32_t>(4 + 4 * n), MEM_MOVABLE_ZERO);
  if (!block) return nullptr;
  auto* p = static_cast<uint8_t*>(mem_lock(block));
  LogPaletteHead head{LOGPALETTE_VERSION, static_cast<uint16_t>(n)};
  std::memcpy(p, &head, 4);
  if (n) win::GetPaletteEntries(palette, 0, n, reinterpret_cast<win::PALETTEENTRY*>(p + 4));
  mem_unlock(block);
  return block;
}

}  // namespace

win::HPALETTE pal_create_from_block(win::HGLOBAL block) {
  // CreatePalette trusts the count inside the block, so that count is checked against the block's
  // size first.
  if (!block || color_palette_count(block) == 0) return win::HPALETTE();
  auto* lp = static_cast<const win::LOGPALETTE*>(mem_lock(block));
  win::HPALETTE p = win::CreatePalette(lp);
  mem_unlock(block);
  return p;
}

int color_init() {
  ed_out_hooks().file_background = color_file_background;
  win::HDC dc = win::GetDC(win::HWND());
  if (!dc) return 0;
  // On screens without a palette the facts stay zero, and a palette size of 0 makes
  // color_fit_palette leave its block unchanged.
  g_facts = ColorSystemFacts{};
  if (win::GetDeviceCaps(dc, win::RASTERCAPS) & win::RC_PALETTE) {
    g_facts.palette_size = static_cast<uint32_t>(win::GetDeviceCaps(dc, win::SIZEPALETTE));
    int reserved = win::GetDeviceCaps(dc, win::NUMRESERVED);
    g_facts.static_count = static_cast<uint32_t>(reserved < 0 ? 0 : (reserved > 20 ? 20 : reserved));
    uint32_t half = g_facts.static_count / 2;
    win::PALETTEENTRY e[20] = {};
    // The statics sit at both ends of the system palette. With 256 entries and 20 reserved,
    // entries 0 to 9 and 246 to 255 are read into e one after the other.
    win::GetSystemPaletteEntries(dc, 0, half, e);
    win::GetSystemPaletteEntries(dc, g_facts.palette_size - half, half, e + half);
    for (uint32_t i = 0; i < 2 * half; ++i)
      g_facts.statics[i] = e[i].peRed | e[i].peGreen << 8 | static_cast<uint32_t>(e[i].peBlue) << 16;
    uint32_t major = win::GetVersion() & 0xFF;
    // The count must not exceed 24, the size of g_saved_colors and of the arrays in
    // color_set_system_colors.
    g_color_count = major == 3 ? 19 : (major < 3 ? 20 : 24);
    color_save_system_colors();
  }
  win::ReleaseDC(win::HWND(), dc);
  return 1;
}

// The cached file palette survives this; color_free_palettes drops both.
void color_shutdown() {
  if (g.current) win::DeleteObject(g.current);
  g.current = win::HPALETTE();
  g.hash = 0;
}

void color_free_palettes() {
  color_shutdown();
  color_forget_file_palette();
}

const ColorSystemFacts& color_system_facts() {
  return g_facts;
}

win::HPALETTE color_current_palette() {
  return g.current;
}

uint32_t color_current_palette_hash() {
  return g.hash;
}

// Raises and lowers are meant to pair up. A lower at zero is ignored, so the count cannot go
// negative.
void color_push_background_palette(int raise) {
  if (raise)
    ++g.background;
  else if (g.background > 0)
    --g.background;
}

int color_background_count() {
  return g.background;
}

// The palette stays selected in the caller's context. The result is the number of entries that
// realising mapped anew.
int color_realize_palette(win::HDC dc) {
  if (!dc || !g.current) return 0;
  win::SelectPalette(dc, g.current, g.background != 0);
  return static_cast<int>(win::RealizePalette(dc));
}

uint32_t color_build_palette(win::HGLOBAL block, int preserve, win::HPALETTE* out) {
  if (out) *out = win::HPALETTE();
  // Fitting rewrites its block in place, so it works on a copy and the caller's block stays as it
  // was. A null block stands for the default palette.
  win::HGLOBAL copy = block ? mem_dup(block) : color_default_palette(pal_screen_bits());
  if (!copy) return 0;
  uint32_t hash = 0;
  if (color_palette_count(copy) && color_fit_palette(&copy, preserve, &g_facts)) {
    // The hash is taken after fitting, so it identifies the palette as built for this screen and
    // preserve flag, not the input block.
    hash = color_palette_hash(copy);
    if (out) {
      *out = pal_create_from_block(copy);
      if (!*out) hash = 0;
    }
  }
  mem_free(copy);
  return hash;
}

int color_install_palette(win::HGLOBAL block, int preserve) {
  win::HPALETTE palette;
  uint32_t hash = color_build_palette(block, preserve, &palette);
  // On failure the palette that was installed before stays in place.
  if (!palette) return 0;
  install(palette, hash, block == nullptr, preserve);
  return 1;
}

uint32_t color_file_palette(win::HPALETTE* out) {
  if (out) *out = win::HPALETTE();
  // The cache is not compared with the current file, so color_forget_file_palette must run before
  // another file's palette can be built. Each call with out creates a new palette object, which
  // belongs to the caller.
  if (g.file_palette) {
    if (out) *out = pal_create_from_block(g.file_palette);
    return g.file_hash;
  }
  int preserve = !file_open() || !color_file_no_preserve();
  win::HGLOBAL block = color_default_palette(pal_screen_bits());
  if (!block) return 0;
  if (color_palette_count(block) && color_fit_palette(&block, preserve, &g_facts)) {
    g.file_hash = color_palette_hash(block);
    // A hash of 0 means failure to callers, so such a block is not cached and the next call builds
    // it again.
    if (g.file_hash) {
      g.file_palette = block;
      // Ownership has moved to the cache. Clearing the local handle keeps the release below from
      // freeing it.
      block = nullptr;
      if (out) *out = pal_create_from_block(g.file_palette);
    }
  }
  if (block) mem_free(block);
  return g.file_hash;
}

void color_forget_file_palette() {
  if (g.file_palette) mem_free(g.file_palette);
  g.file_palette = nullptr;
  g.file_hash = 0;
}

int color_install_file_palette() {
  int preserve = color_file_no_preserve() ? 0 : 1;
  return color_install_palette(nullptr, preserve);
}

int color_set_palette(win::HPALETTE palette, uint32_t options, int use_as_is) {
  int preserve = color_preserve_for_options(options, g.preserve);
  if (palette && use_as_is) {
    // The palette object itself is installed, unfitted, and now belongs to this module. Its hash
    // is 0 because no block was built.
    install(palette, 0, 0, preserve);
    return 1;
  }
  win::HGLOBAL block = block_of_palette(palette);
  if (!block) {
    // A null palette: the default one, fitted afresh.
    if (palette) return 0;
    return color_install_palette(nullptr, preserve);
  }
  int ok = color_install_palette(block, preserve);
  mem_free(block);
  // A fitted copy was installed, so the original is deleted here. After a failure the original
  // still belongs to the caller.
  if (ok) {
    g.is_default = 0;
    win::DeleteObject(palette);
  }
  return ok;
}

// Layout: two zero bytes, the preserve flag at 2, the palette version at 6, the count at 8 and the
// entries from 10. A default palette is saved with count 0, so 10 bytes in all, while 256 entries
// take 1034. The caller owns the block.
win::HGLOBAL color_save_state(uint32_t* size) {
  win::HGLOBAL entries = g.is_default ? nullptr : block_of_palette(g.current);
  uint32_t count = entries ? color_palette_count(entries) : 0;
  uint32_t n = 10 + 4 * count;
  win::HGLOBAL state = mem_alloc(n, MEM_MOVABLE_ZERO);
  if (state) {
    auto* p = static_cast<uint8_t*>(mem_lock(state));
    int32_t preserve = g.preserve;
    uint16_t version = LOGPALETTE_VERSION, c = static_cast<uint16_t>(count);
    std::memcpy(p + 2, &preserve, 4);
    std::memcpy(p + 6, &version, 2);
    std::memcpy(p + 8, &c, 2);
    if (count) std::memcpy(p + 10, static_cast<uint8_t*>(mem_deref(entries)) + 4, 4 * count);
    mem_unlock(state);
  }
  if (entries) mem_free(entries);
  if (size) *size = state ? n : 0;
  return state;
}

void color_restore_state(win::HGLOBAL state) {
  bool installed = false;
  if (state && mem_get_size(state) >= 10) {
    auto* p = static_cast<const uint8_t*>(mem_lock(state));
    uint16_t first, count;
    int32_t preserve;
    std::memcpy(&first, p, 2);
    std::memcpy(&preserve, p + 2, 4);
    std::memcpy(&count, p + 8, 2);
    if (first == 0 && count && 10 + 4ull * count <= mem_get_size(state)) {
      // From offset 6 on, the state has the form of a logical-palette block, so version, count and
      // entries are copied in one piece.
      win::HGLOBAL block = mem_new_copy(p + 6, 4 + 4u * count);
      mem_unlock(state);
      if (block) {
        installed = color_install_palette(block, preserve ? 1 : 0) != 0;
        mem_free(block);
      }
    } else {
      mem_unlock(state);
    }
  }
  // A missing, short or rejected state, a saved default palette and a failed install all end here,
  // with the file's own palette and preserve flag.
  if (!installed) color_install_file_palette();
}

void color_activate() {
  // The use is applied once per activation. Without an open file or an installed palette only the
  // active flag changes.
  if (file_open() && g.current && !g.system_use_changed) g.system_use_changed = apply_system_use(g.preserve);
  g.active = 1;
}

void color_deactivate() {
  if (g.current && g.system_use_changed) {
    // Gives the static colours and the saved system colours back to other programs. g.preserve is
    // left alone, so the next activation returns to the palette's own setting.
    apply_system_use(1);
    g.system_use_changed = 0;
  }
  g.active = 0;
}

void color_palette_changed(win::HWND changer) {
  // Realising again in answer to the program's own change would set off another change, so here
  // the change is only passed on.
  if (changer == g_main_window) {
    vok_notify_palette_changed();
    return;
  }
  if (!g.current) return;
  win::HDC dc = win::GetDC(g_main_window);
  if (!dc) return;
  win::HPALETTE old = win::SelectPalette(dc, g.current, g.background != 0);
  if (win::RealizePalette(dc) > 0) dobj_make_background_brush();
  win::SelectPalette(dc, old, win::TRUE);
  win::ReleaseDC(g_main_window, dc);
}

void color_save_system_colors() {
  // While the program is changing the colours itself, they must not overwrite the saved ones, or
  // the originals could not be restored.
  if (g.changing) return;
  for (int i = 0; i < g_color_count; ++i) g_saved_colors[i] = win::GetSysColor(i);
}

void color_set_system_colors(int use) {
  if (g.changing || g_color_count == 0) return;
  g.changing = 1;
  int index[24];
  win::COLORREF value[24];
  for (int i = 0; i < g_color_count; ++i) {
    index[i] = i;
    // Bit i of the mask chooses white for system colour i, a clear bit black. Bit 5 is set and bit
    // 8 is clear, so the window background turns white and the window text black.
    value[i] = use == 2 ? (((0x10DA3Bu >> i) & 1) ? 0xFFFFFFu : 0u) : g_saved_colors[i];
  }
  win::SetSysColors(g_color_count, index, value);
  g.changing = 0;
}

// Returns a copy, so changing it does not affect the module.
ColorPaletteState color_palette_state() {
  return ColorPaletteState{g.preserve, g.is_default, g.active, g.system_use_changed, g_color_count};
}
