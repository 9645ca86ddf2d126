// The image library's objects and entries: the handle table, start-up,
// contexts with their clip stack, images, colour and index tables.
#include <algorithm>
#include <cstring>
#include <limits>
#include <variant>

#include "qniml32/qniml32.h"

// Keeps contexts, images, colour tables and index tables in one table of slots and hands out
// numeric handles to them. Each entry turns its handle back into an object of the expected type
// and returns 0 or null if that fails. A context refers to its image by handle, but holds its own
// copy of the palette and shares the inverse lookup of an index table. Those are what the drawing
// code reads when it opens a context as a plane.
#define QN_EXPORT extern "C" __attribute__((visibility("default")))

namespace qn {
namespace {

using Object = std::variant<std::monostate, Context, Image, CTable, ITable>;
// The generation changes whenever the slot is freed, so old handles to it stop matching.
struct Slot {
  Object object;
  uint16_t generation = 1;
};
// Adding an object can grow the vector and move the slots. Pointers from the lookup functions must
// not be kept across add; keep the handle instead.
std::vector<Slot>& table() {
  static std::vector<Slot> t(1);  // slot 0 is never used
  return t;
}
int g_started = 0;
void* g_host = nullptr;

// Takes the first free slot, or grows the table, and returns 0 when 65534 slots are in use. Slot 3
// in generation 2 gives the handle 0x00020003.
ImHandle add(Object o) {
  std::vector<Slot>& t = table();
  size_t i = 1;
  while (i < t.size() && !std::holds_alternative<std::monostate>(t[i].object)) ++i;
  if (i >= 0xFFFF) return 0;
  if (i == t.size()) t.emplace_back();
  t[i].object = std::move(o);
  return static_cast<ImHandle>(i | (uint32_t(t[i].generation) << 16));
}
Slot* slot(ImHandle h) {
  std::vector<Slot>& t = table();
  const size_t i = h & 0xFFFF;
  if (i == 0 || i >= t.size() || t[i].generation != (h >> 16)) return nullptr;
  return &t[i];
}
// Null for a stale handle and also for a live one of another type.
template <typename T>
T* get(ImHandle h) {
  Slot* s = slot(h);
  return s ? std::get_if<T>(&s->object) : nullptr;
}
template <typename T>
int32_t dispose(ImHandle* h) {
  if (!h || !get<T>(*h)) return 0;
  Slot* s = slot(*h);
  s->object = std::monostate{};
  // Wraps from 0xFFFF to 1 and leaves out 0, so the upper half of a valid handle is not zero.
  s->generation = static_cast<uint16_t>(s->generation == 0xFFFF ? 1 : s->generation + 1);
  *h = 0;
  return 1;
}

}  // namespace

Context* context(ImHandle h) {
  return get<Context>(h);
}
Image* image(ImHandle h) {
  return get<Image>(h);
}
CTable* ctable(ImHandle h) {
  return get<CTable>(h);
}
ITable* itable(ImHandle h) {
  return get<ITable>(h);
}

// Returns a copy as 0x00RRGGBB. The count comes from the object, not from the head in memory,
// which callers can reach and overwrite.
std::vector<uint32_t> ctable_colors(const CTable& t) {
  std::vector<uint32_t> out(static_cast<size_t>(t.count));
  for (int32_t i = 0; i < t.count; ++i) {
    const uint8_t* e = t.mem.data() + IM_CTABLE_HEAD + size_t(i) * IM_CTABLE_ENTRY;
    // The high byte of each 16-bit component.
    out[size_t(i)] = uint32_t(e[1]) << 16 | uint32_t(e[3]) << 8 | e[5];
  }
  return out;
}

// Widens the 15-bit colour to 8 bits a channel and takes the smallest squared distance. Equal
// distances keep the lower index, and an empty palette gives 0.
int nearest_entry(const uint32_t* palette, int32_t count, uint32_t cell) {
  const int r = int((cell >> 10) & 31) * 255 / 31, g = int((cell >> 5) & 31) * 255 / 31,
            b = int(cell & 31) * 255 / 31;
  int best = 0, best_d = std::numeric_limits<int>::max();
  for (int32_t i = 0; i < count && i < 256; ++i) {
    const int dr = r - int(palette[i] >> 16 & 255), dg = g - int(palette[i] >> 8 & 255),
              db = b - int(palette[i] & 255);
    const int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = int(i);
    }
  }
  return best;
}

// A negative cell has not been worked out yet. The first request searches the palette and stores
// the answer, so the palette must not change afterwards.
uint32_t Inverse::lookup(uint32_t cell) {
  int16_t& e = cells[cell & 0x7FFF];
  if (e < 0) e = static_cast<int16_t>(nearest_entry(palette.data(), int32_t(palette.size()), cell & 0x7FFF));
  return uint32_t(e);
}

}  // namespace qn

using namespace qn;

// ---- Start-up ----

QN_EXPORT int32_t ordinal_1010(uint32_t /*instance*/, int32_t version, ImStartShort* a, ImStartLong* b) {
  // The records are the program's; the library reads only that they are there.
  g_started = (version >= 1 && a && b) ? 1 : 0;
  return g_started;
}
QN_EXPORT int32_t ordinal_1011() {
  std::vector<Slot>& t = table();
  // Destroys all objects at once. Generations restart at 1, so handles from before this call must
  // not be used again.
  t.assign(1, Slot{});
  g_started = 0;
  g_host = nullptr;
  return 1;
}
QN_EXPORT int32_t ordinal_1019(void* host_object) {
  g_host = host_object;
  return 1;
}

// ---- Memory handles (colour tables) ----

QN_EXPORT void* ordinal_1114(ImHandle h) {
  // Gives direct access to the table's bytes, head included; the pointer ends with the table.
  // Edits made through it reach a context only when the table is attached again, because attaching
  // copies the colours.
  CTable* t = ctable(h);
  return t ? t->mem.data() : nullptr;
}
QN_EXPORT int32_t ordinal_1115(ImHandle h) {
  return ctable(h) ? 1 : 0;
}

// ---- Contexts ----

QN_EXPORT ImHandle ordinal_1600() {
  return add(Context{});
}
QN_EXPORT int32_t ordinal_1601(ImHandle* h) {
  return dispose<Context>(h);
}
QN_EXPORT int32_t ordinal_1602(ImHandle h) {
  Context* c = context(h);
  if (!c) return 0;
  // Saves the flag with the rectangle, so restoring can also bring back the unclipped state.
  c->stack.emplace_back(c->clipped, c->clip);
  return 1;
}
QN_EXPORT int32_t ordinal_1603(ImHandle h) {
  Context* c = context(h);
  if (!c || c->stack.empty()) return 0;
  c->clipped = c->stack.back().first;
  c->clip = c->stack.back().second;
  c->stack.pop_back();
  return 1;
}
QN_EXPORT int32_t ordinal_1604(ImHandle h, ImHandle img) {
  Context* c = context(h);
  // A zero image handle is allowed and detaches the current image.
  if (!c || (img && !image(img))) return 0;
  c->image = img;
  return 1;
}
QN_EXPORT ImHandle ordinal_1605(ImHandle h) {
  Context* c = context(h);
  return c && image(c->image) ? c->image : 0;
}
QN_EXPORT int32_t ordinal_1606(ImHandle h, ImImageInfo* out) {
  Context* c = context(h);
  Image* im = c ? image(c->image) : nullptr;
  if (!im || !out) return 0;
  std::memset(out, 0, sizeof *out);
  out->words[0] = im->width;
  out->words[1] = im->height;
  out->words[2] = im->stride;
  out->words[3] = im->depth <= 8 ? 1 << im->depth : 0;
  // The number of colours an index can name, such as 256 at depth 8, and 0 for direct colour.
  out->words[4] = static_cast<int32_t>(c->image);
  out->words[5] = im->depth;
  return 1;
}
QN_EXPORT int32_t ordinal_1608(ImHandle h, const ImRect* r) {
  Context* c = context(h);
  if (!c || !r) return 0;
  // A further clip can only narrow the present one; widening it again takes a restore of a saved
  // state. Rectangles that do not overlap leave an inverted clip, which draws nothing.
  if (!c->clipped) {
    c->clip = *r;
    c->clipped = true;
  } else {
    c->clip.left = std::max(c->clip.left, r->left);
    c->clip.top = std::max(c->clip.top, r->top);
    c->clip.right = std::min(c->clip.right, r->right);
    c->clip.bottom = std::min(c->clip.bottom, r->bottom);
  }
  return 1;
}
QN_EXPORT int32_t ordinal_1609(ImHandle h, ImHandle t) {
  Context* c = context(h);
  CTable* ct = ctable(t);
  if (!c || !ct) return 0;
  auto p = std::make_shared<Palette>();
  p->rgb = ctable_colors(*ct);
  c->palette = std::move(p);
  // The old inverse belongs to the previous palette, so an index table has to be attached after
  // the colour table, not before.
  c->inverse.reset();
  return 1;
}
QN_EXPORT int32_t ordinal_1611(ImHandle h, ImHandle t) {
  Context* c = context(h);
  ITable* it = itable(t);
  if (!c || !it) return 0;
  // Shared ownership keeps the lookup alive after the index table is disposed, and contexts using
  // it share the cached answers.
  c->inverse = it->inverse;
  return 1;
}

// ---- Images ----

QN_EXPORT ImHandle ordinal_1650(int32_t depth, void* bits, int32_t height, int32_t width, int32_t /*flags*/) {
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
    return 0;
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return 0;
  // Rows are padded to 32 bits: 10 pixels at depth 1 take 4 bytes.
  const int64_t stride = (int64_t(width) * depth + 31) / 32 * 4;
  if (stride * height > (int64_t(1) << 30)) return 0;
  Image im;
  im.width = width;
  im.height = height;
  im.depth = depth;
  im.stride = static_cast<int32_t>(stride);
  if (bits) {
    // The caller's memory is used in place and must outlive the image, with rows laid out at the
    // stride computed above.
    im.bits = static_cast<uint8_t*>(bits);
  } else {
    im.own.assign(size_t(stride * height), 0);
  }
  ImHandle h = add(std::move(im));
  // The pointer to the image's own pixels is set only once the image sits in its slot. If add
  // failed, the handle is 0 and the lookup gives null.
  if (Image* p = image(h); p && !bits) p->bits = p->own.data();
  return h;
}
QN_EXPORT int32_t ordinal_1653(ImHandle* h) {
  if (!h) return 0;
  // Contexts that show the image let it go.
  for (Slot& s : table())
    if (Context* c = std::get_if<Context>(&s.object); c && c->image == *h) c->image = 0;
  // Has to follow the loop, as it sets the caller's handle to 0.
  return dispose<Image>(h);
}

// ---- Colour and index tables ----

QN_EXPORT ImHandle ordinal_1730(int32_t count) {
  if (count < 1 || count > 256) return 0;
  CTable t;
  t.count = count;
  t.mem.assign(IM_CTABLE_HEAD + size_t(count) * IM_CTABLE_ENTRY, 0);
  // Head: version 1, the entry count, the size of an entry.
  t.mem[0] = 1;
  // The count lies at byte 2, which is not aligned for a 32-bit store, hence the copy.
  std::memcpy(t.mem.data() + 2, &count, 4);
  t.mem[6] = IM_CTABLE_ENTRY;
  return add(std::move(t));
}
QN_EXPORT int32_t ordinal_1733(ImHandle* h) {
  return dispose<CTable>(h);
}
QN_EXPORT ImHandle ordinal_1740(ImHandle ct, int32_t /*flags*/) {
  CTable* t = ctable(ct);
  if (!t) return 0;
  ITable it;
  it.inverse = std::make_shared<Inverse>();
  // Takes the colours as they are now; later edits to the colour table do not reach this index
  // table.
  it.inverse->palette = ctable_colors(*t);
  return add(std::move(it));
}
QN_EXPORT int32_t ordinal_1742(ImHandle* h) {
  return dispose<ITable>(h);
}
