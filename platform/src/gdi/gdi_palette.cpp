// Logical palettes and the system palette of an 8-bit display: realising
// in the foreground and background, palette animation, nearest colours and
// the palette messages.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi/gdi_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win::gdi {

namespace {

// Maps logical palette entries to slots of the 256-entry system palette and serves the palette
// calls built on that mapping. SelectPalette only stores the palette and its foreground flag in
// the device context; RealizePalette then has realize() place the colours and fill the palette's
// map from entry number to slot. The display's syspal, used and foreground are shared by all
// palettes, so one realisation can take slots from another. Editing or resizing a palette clears
// its realized flag, and AnimatePalette touches the screen only while that flag is set and the
// palette is the foreground one.
uint32_t rgb_of(const PALETTEENTRY& e) {
  return (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
}

// Returns null for an unknown handle and for an object of another type, so callers need one test
// for both.
PaletteData* pal_data(HPALETTE h) {
  Object* o = object(h);
  return o && o->type == OBJ_PAL ? o->palette.get() : nullptr;
}

// Indices whose colour a realised palette placed; foreground ones may be
// taken back when another palette comes to the foreground.
int find_exact(const Display& d, uint32_t rgb) {
  for (int i = 0; i < 256; ++i)
    if (d.used[static_cast<size_t>(i)] && d.syspal[static_cast<size_t>(i)] == rgb) return i;
  return -1;
}

// Compares squared distances over red, green and blue. The strict comparison keeps the lowest
// index on a tie, and slot 0 comes back if no slot is in use. For red 250 against slots holding
// 255 and 240, other channels equal, the distances are 25 and 100, so the first wins.
int nearest_used(const Display& d, uint32_t rgb) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 256; ++i) {
    if (!d.used[static_cast<size_t>(i)]) continue;
    uint32_t c = d.syspal[static_cast<size_t>(i)];
    long dr = long((rgb >> 16) & 255) - long((c >> 16) & 255),
         dg = long((rgb >> 8) & 255) - long((c >> 8) & 255), db = long(rgb & 255) - long(c & 255);
    long dist = dr * dr + dg * dg + db * db;
    if (best_d < 0 || dist < best_d) {
      best_d = dist;
      best = i;
    }
  }
  return best;
}

}  // namespace

// Fills p->map and returns how many system palette slots changed colour. In a used table, 0 means
// free and 2 means placed by a realised palette; other values are left alone here, which is what
// protects the static colours.
UINT realize(Dc* d, HPALETTE h) {
  PaletteData* p = pal_data(h);
  if (!p) return GDI_ERROR_U;
  Display& disp = display();
  if (disp.bits != 8) {
    // Not a palette device: colours are used as they are.
    p->map.resize(p->entries.size());
    // An identity map: entry i stands for itself, and no system palette slot is touched.
    for (size_t i = 0; i < p->map.size(); ++i) p->map[i] = static_cast<int>(i);
    p->realized = true;
    return 0;
  }
  // The stock palette is mapped to the two ends of the system palette: entries 0 to 9 keep their
  // index, entry 10 goes to 246 and entry 19 to 255. It never claims a free slot.
  if (h == HPALETTE(stock(DEFAULT_PALETTE).v)) {
    p->map.resize(p->entries.size());
    for (size_t i = 0; i < p->entries.size(); ++i)
      p->map[i] = i < 10 ? static_cast<int>(i) : static_cast<int>(236 + i);
    p->realized = true;
    return 0;
  }
  bool foreground = d->realize_foreground;
  UINT changed = 0;
  // Slots are released only when the foreground palette really changes. Realising the same palette
  // again leaves its marks in place, so find_exact finds its shared colours where they were.
  if (foreground && disp.foreground != h) {
    // The new foreground palette takes over every non-static entry.
    for (int i = 0; i < 256; ++i)
      if (disp.used[static_cast<size_t>(i)] == 2) disp.used[static_cast<size_t>(i)] = 0;
    disp.foreground = h;
  }
  // Releasing a slot clears only its mark, not its colour. Comparing against this copy at the end
  // therefore does not count a slot that is taken again with the same colour.
  std::vector<uint32_t> before = disp.syspal;
  p->map.assign(p->entries.size(), 0);
  // The search position survives between entries, so finding free slots costs one pass over the
  // table for the whole palette.
  int next_free = 0;
  auto take_free = [&]() {
    for (; next_free < 256; ++next_free)
      if (!disp.used[static_cast<size_t>(next_free)]) return next_free++;
    return -1;
  };
  for (size_t i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    uint32_t rgb = rgb_of(e);
    if (e.peFlags & PC_EXPLICIT) {
      // An explicit entry names a system slot, not a colour: red is the low byte and green the
      // high byte of the number. The mask keeps it inside the table, so red 7 with green 1 gives
      // 263 and then slot 7.
      p->map[i] = (e.peRed | (e.peGreen << 8)) & 255;
      continue;
    }
    // These entries must not share a slot through a colour match. A reserved one may be animated
    // later, and that would recolour whatever else used the slot.
    bool own = (e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED)) != 0;
    int k = own ? -1 : find_exact(disp, rgb);
    if (k < 0) {
      int f = take_free();
      if (f >= 0) {
        disp.syspal[static_cast<size_t>(f)] = rgb;
        disp.used[static_cast<size_t>(f)] = 2;
        k = f;
      } else {
        // The table is full, so the entry borrows the closest slot in use. That slot may be a
        // static one, which is why AnimatePalette checks the mark before writing.
        k = nearest_used(disp, rgb);
      }
    }
    p->map[i] = k;
  }
  for (int i = 0; i < 256; ++i)
    if (disp.syspal[static_cast<size_t>(i)] != before[static_cast<size_t>(i)]) ++changed;
  // Entries that got the colour they already had still count as taken.
  p->realized = true;
  if (changed) disp.generation++;
  return changed;
}

}  // namespace win::gdi

namespace win {
using namespace win::gdi;

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  // Rejecting zero entries here lets the other palette calls rely on a new palette having at least
  // one. The caller's structure must really hold palNumEntries entries, as they are copied from
  // it.
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0 || lp->palNumEntries > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HPALETTE();
  }
  auto o = std::make_unique<Object>();
  o->type = OBJ_PAL;
  o->palette = std::make_unique<PaletteData>();
  o->palette->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  HPALETTE h(add_object(std::move(o)).v);
  return h;
}

HPALETTE SelectPalette(HDC h, HPALETTE pal, BOOL background) {
  Dc* d = dc(h);
  Object* o = object(pal);
  // Both handles are checked before anything is altered, so a failed call leaves the old palette
  // selected.
  if (!d || !o || o->type != OBJ_PAL) {
    SetLastError(ERROR_INVALID_HANDLE);
    return HPALETTE();
  }
  if (d->kind == DcKind::Meta) meta_select(d, pal);
  HPALETTE old = d->st.palette;
  if (Object* oo = object(old)) {
    if (oo->selected > 0) oo->selected--;
    if (oo->selected == 0 && oo->delete_pending) DeleteObject(old);
  }
  o->selected++;
  d->st.palette = pal;
  // Kept for the next RealizePalette, since selecting alone changes no system colours.
  d->realize_foreground = !background;
  return old;
}

UINT RealizePalette(HDC h) {
  Dc* d = dc(h);
  if (!d) return GDI_ERROR_U;
  if (d->kind == DcKind::Meta) {
    meta_record(d, META_REALIZEPALETTE, {});
    return 0;
  }
  HPALETTE pal = d->st.palette;
  UINT n = realize(d, pal);
  // GDI_ERROR_U is nonzero and has to be excluded, or a failed realisation would be announced as a
  // change. A count of 0 sends nothing.
  if (n && n != GDI_ERROR_U && d->realize_foreground && display().bits == 8) {
    // Every top-level window hears that the system palette changed.
    HWND from = d->wnd;
    for (HWND t : user::top_levels()) SendMessageA(t, WM_PALETTECHANGED, static_cast<WPARAM>(from.v), 0);
  }
  return n;
}

UINT GetPaletteEntries(HPALETTE h, UINT start, UINT count, PALETTEENTRY* out) {
  PaletteData* p = pal_data(h);
  if (!p) return 0;
  UINT size = static_cast<UINT>(p->entries.size());
  // A null buffer asks for the size of the palette; start and count are ignored then.
  if (!out) return size;
  if (start >= size) return 0;
  // The test above keeps this unsigned subtraction from wrapping. With 16 entries, start 10 and
  // count 20, six entries are copied.
  UINT n = std::min(count, size - start);
  std::memcpy(out, p->entries.data() + start, n * sizeof(PALETTEENTRY));
  return n;
}

UINT SetPaletteEntries(HPALETTE h, UINT start, UINT count, const PALETTEENTRY* in) {
  PaletteData* p = pal_data(h);
  Object* o = object(h);
  if (!p || !in || (o && o->stock)) return 0;
  UINT size = static_cast<UINT>(p->entries.size());
  if (start >= size) return 0;
  UINT n = std::min(count, size - start);
  std::memcpy(p->entries.data() + start, in, n * sizeof(PALETTEENTRY));
  // The map still describes the old colours, so the palette has to be realised again before they
  // reach the screen.
  p->realized = false;
  return n;
}

BOOL ResizePalette(HPALETTE h, UINT count) {
  PaletteData* p = pal_data(h);
  Object* o = object(h);
  if (!p || count == 0 || count > 1024 || (o && o->stock)) return FALSE;
  // Growing adds black entries without flags; shrinking drops entries from the end.
  p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
  p->realized = false;
  return TRUE;
}

// Changes colours in place without a new realisation. Only entries flagged PC_RESERVED take part;
// the others in the range are skipped but still use up their element of the input.
BOOL AnimatePalette(HPALETTE h, UINT start, UINT count, const PALETTEENTRY* in) {
  PaletteData* p = pal_data(h);
  if (!p || !in) return FALSE;
  UINT size = static_cast<UINT>(p->entries.size());
  if (start >= size) return FALSE;
  UINT n = std::min(count, size - start);
  Display& disp = display();
  for (UINT i = 0; i < n; ++i) {
    PALETTEENTRY& e = p->entries[start + i];
    if (!(e.peFlags & PC_RESERVED)) continue;
    // The flags are not copied, so a reserved entry stays reserved and can be animated again.
    e.peRed = in[i].peRed;
    e.peGreen = in[i].peGreen;
    e.peBlue = in[i].peBlue;
    // On the display the realised entry changes at once.
    if (disp.bits == 8 && p->realized && start + i < p->map.size() && disp.foreground == h) {
      int k = p->map[start + i];
      // Only slots placed by a realised palette may be recoloured. A reserved entry that fell back
      // to a static slot changes in the logical palette alone.
      if (disp.used[static_cast<size_t>(k)] == 2) {
        disp.syspal[static_cast<size_t>(k)] = rgb_of(e);
        disp.generation++;
      }
    }
  }
  // A recoloured slot can appear anywhere, so each top-level surface is marked over its full size.
  if (disp.bits == 8)
    for (HWND t : user::top_levels())
      if (user::Window* w = user::wnd(t); w && w->surface)
        w->surface->mark({0, 0, w->surface->width, w->surface->height});
  return TRUE;
}

UINT GetNearestPaletteIndex(HPALETTE h, COLORREF c) {
  PaletteData* p = pal_data(h);
  if (!p || p->entries.empty()) return CLR_INVALID;
  std::vector<uint32_t> t;
  for (const PALETTEENTRY& e : p->entries) t.push_back(rgb_of(e));
  // The mask removes the high byte of the COLORREF, which can hold palette flags, before matching
  // by colour.
  return static_cast<UINT>(
      nearest_index(t.data(), static_cast<int>(t.size()), pixel_from_colorref(c & 0xFFFFFF)));
}

COLORREF GetNearestColor(HDC h, COLORREF c) {
  Dc* d = dc(h);
  if (!d) return CLR_INVALID;
  Surface tmp;
  Surface* s = target(d);
  // A context without a surface is answered from a default one, so the query still gets a colour.
  if (!s) s = &tmp;
  return colorref_from_pixel(s->to_rgb(device_color(d, s, c)));
}

UINT GetSystemPaletteEntries(HDC h, UINT start, UINT count, PALETTEENTRY* out) {
  Dc* d = dc(h);
  if (!d) return 0;
  Display& disp = display();
  // A 16-colour screen answers its fixed colours, as a palette of its own.
  if (disp.bits == 4) {
    // The one-pixel surface is built only to obtain its 4-bit colour table.
    const std::vector<uint32_t> vga = Surface(1, 1, 4).colors;
    if (!out) return 16;
    if (start >= 16) return 0;
    UINT n = std::min<UINT>(count, 16 - start);
    for (UINT i = 0; i < n; ++i) {
      uint32_t c = vga[start + i];
      out[i] = {static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0};
    }
    return n;
  }
  if (disp.bits != 8) return 0;
  if (!out) return 256;
  if (start >= 256) return 0;
  UINT n = std::min(count, 256 - start);
  for (UINT i = 0; i < n; ++i) {
    uint32_t c = disp.syspal[start + i];
    out[i] = {static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0};
  }
  return n;
}

UINT GetSystemPaletteUse(HDC h) {
  if (!dc(h)) return SYSPAL_ERROR;
  return display().syspal_use;
}

UINT SetSystemPaletteUse(HDC h, UINT use) {
  if (!dc(h) || use < SYSPAL_STATIC || use > SYSPAL_NOSTATIC256) return SYSPAL_ERROR;
  Display& disp = display();
  if (disp.bits != 8) return SYSPAL_ERROR;
  UINT old = disp.syspal_use;
  if (old == use) return old;
  disp.syspal_use = use;
  // Only the reserved entries change: black and white stay with NOSTATIC.
  std::vector<uint32_t> keep = disp.syspal;
  std::vector<uint8_t> keep_used = disp.used;
  // Rebuilds the table for the new mode; the loop then puts back, from the copies, the colours
  // that realised palettes had placed.
  init_syspal(disp);
  for (int i = 0; i < 256; ++i)
    if (keep_used[static_cast<size_t>(i)] == 2) {
      disp.syspal[static_cast<size_t>(i)] = keep[static_cast<size_t>(i)];
      disp.used[static_cast<size_t>(i)] = 2;
    }
  return old;
}

int UpdateColors(HDC h) {
  return dc(h) ? 1 : 0;
}

}  // namespace win
