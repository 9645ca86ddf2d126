// Icon properties that rewrite what an icon shows: the points and shapes of
// a motion path, the drawing mode and smoothing of a display's objects, and
// the drawing mode of an interaction's entry field.
#include <cmath>
#include <cstring>
#include <vector>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "win/user.h"

namespace {

// Each hook is null until its module installs it, so every use here is preceded by a test or has a
// fallback.
IpropListHooks g_hooks;

constexpr int16_t kPathTag = 15;
constexpr int16_t kEntryFieldTag = 17;
// Bytes 0-1 of a point hold x, 2-3 y, 4-5 a nonzero value for a curve; the geometry derived from
// them fills bytes 6-31.
constexpr int kPointSize = 32;

bool display_like(IconId icon) {
  const int16_t t = nd_icon_type(icon);
  return t == ND_DISPLAY || t == ND_INTERACTION || t == ND_MOVIE || t == ND_SPRITE;
}

// ---- Motion paths ----

bool path_applies(IconId icon, const PropValue* v) {
  // The list value's address is required for reading as well as writing, since the getter fills
  // the caller's value in place.
  if (!nd_is_valid_icon(icon) || !v || !v->address) return false;
  const bool motion = nd_icon_type(icon) == ND_MOTION;
  if (!motion && !display_like(icon)) return false;
  // Attribute 5 must be 1 for a motion icon and 2 for the display-like ones; with another value
  // the path properties do not apply.
  return nd_get_attr(icon, 5) == (motion ? 1 : 2);
}

// The stored points; false when the entry's length is not whole points.
bool read_path(IconId icon, std::vector<uint8_t>* points) {
  points->clear();
  const int length = nd_get_len(icon, kPathTag);
  // An icon without the entry has an empty path, which is a valid result and not a failure.
  if (length <= 0) return true;
  // For example, 64 bytes are two points, while 70 leave 6 over and are refused.
  if (length % kPointSize != 0) return false;
  points->resize(static_cast<size_t>(length));
  return nd_get_block(icon, kPathTag, points->data(), static_cast<uint16_t>(length)) == length;
}

// The straight form of every segment: the exact geometry of a path without
// curve points, used until the motion-path module computes arcs.
void straight_geometry(uint8_t* points, int count) {
  for (int i = 0; i < count; ++i) {
    uint8_t* p = points + i * kPointSize;
    // Clears bytes 6-31 only; the position and the curve mark before them are the input and must
    // survive.
    std::memset(p + 6, 0, kPointSize - 6);
    le_put16(p + 6, 1);
    if (i + 1 < count) {
      const uint8_t* q = p + kPointSize;
      const double dx = le_get16s(q) - le_get16s(p), dy = le_get16s(q + 2) - le_get16s(p + 2);
      // The distance to the next point, rounded down: from (0,0) to (3,4) gives 5, and a step of
      // (1,1) gives 1. It is capped at 32767 to fit a signed 16-bit field, and the last point
      // keeps 0.
      const double d = std::floor(std::sqrt(dx * dx + dy * dy));
      le_put16(p + 30, static_cast<uint16_t>(d > 32767 ? 32767 : d));
    }
  }
}

// Serves both list properties: `shapes` chooses between a symbol and a position for each point.
bool get_path(IconId icon, PropValue* v, bool shapes) {
  if (!path_applies(icon, v) || !g_hooks.make_list) return false;
  std::vector<uint8_t> points;
  if (!read_path(icon, &points)) return false;
  const int count = static_cast<int>(points.size() / kPointSize);
  uint32_t straight = 0, curved = 0;
  // Both symbols are looked up once before the loop, under the option words of property 66, so a
  // missing word fails before any list is made.
  if (shapes && (!iprop_option_to_symbol(66, 0, &straight) || !iprop_option_to_symbol(66, 1, &curved)))
    return false;
  std::vector<IpropListItem> items(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = points.data() + i * kPointSize;
    if (shapes) {
      items[i] = {IPROP_ITEM_SYMBOL, 0, 0, le_get16s(p + 4) != 0 ? curved : straight};
    } else {
      items[i] = {IPROP_ITEM_POINT, le_get16s(p), le_get16s(p + 2), 0};
    }
  }
  return g_hooks.make_list(v->address, items.data(), count);
}

int32_t clamp(int32_t x, int32_t high) {
  // `high` itself is allowed, so x can equal the full screen width.
  return x < 0 ? 0 : (x > high ? high : x);
}

// Works on a copy of the stored points and writes it only after every element has been accepted.
// Each property changes its own bytes and leaves the other's: new positions keep the old curve
// marks, and new shapes keep the old positions.
bool set_path(IconId icon, const PropValue* v, bool shapes) {
  if (!path_applies(icon, v) || !g_hooks.list_count || !g_hooks.list_item) return false;
  const int n = g_hooks.list_count(v->address);
  std::vector<uint8_t> points;
  // A negative count means the value is not a linear list.
  if (n < 0 || !read_path(icon, &points)) return false;
  // The same limits as the ScreenWidth and ScreenHeight variables.
  const int32_t width = win::GetSystemMetrics(win::SM_CXSCREEN);
  const int32_t height = win::GetSystemMetrics(win::SM_CYSCREEN);
  for (int i = 1; i <= n; ++i) {
    IpropListItem item{};
    if (!g_hooks.list_item(v->address, i, &item)) return false;
    int option = -1;
    // The symbol lookup in this condition also fills `option`, which the shape branch below relies
    // on.
    if (shapes ? item.kind != IPROP_ITEM_SYMBOL || !iprop_symbol_to_option(66, item.symbol, &option)
               : item.kind != IPROP_ITEM_POINT)
      return false;  // the walk ended early: nothing is stored
    // A list longer than the path adds zeroed points, which start at (0,0) and straight.
    if (points.size() < static_cast<size_t>(i) * kPointSize)
      points.resize(static_cast<size_t>(i) * kPointSize, 0);
    uint8_t* p = points.data() + (i - 1) * kPointSize;
    if (shapes) {
      le_put16(p + 4, option == 1 ? 1 : 0);
    } else {
      // Positions are held to the screen: on a width of 1920, -5 becomes 0 and 3000 becomes 1920.
      le_put16(p, static_cast<uint16_t>(clamp(item.x, width)));
      le_put16(p + 2, static_cast<uint16_t>(clamp(item.y, height)));
    }
  }
  // The entry's length is a 16-bit number: 2047 points take 65504 bytes and fit, but 2048 take
  // 65536 and are refused.
  if (static_cast<int64_t>(n) * kPointSize > 0xFFFF) return false;
  // A list shorter than the stored path drops the points at the end.
  points.resize(static_cast<size_t>(n) * kPointSize);
  // The geometry depends on neighbouring points, so it is worked out only after all edits and the
  // final count are in place.
  if (g_hooks.path_geometry) {
    g_hooks.path_geometry(points.data(), n);
  } else {
    straight_geometry(points.data(), n);
  }
  // An empty list has no bytes to point to, so it is passed on as null with length 0.
  if (n == 0) return nd_put_block(icon, kPathTag, nullptr, 0) == 0;
  return nd_put_block(icon, kPathTag, points.data(), static_cast<uint16_t>(points.size())) == 0;
}

bool get_points(IconId icon, PropValue* v) {
  return get_path(icon, v, false);
}
bool set_points(IconId icon, const PropValue* v) {
  return set_path(icon, v, false);
}
bool get_shapes(IconId icon, PropValue* v) {
  return get_path(icon, v, true);
}
bool set_shapes(IconId icon, const PropValue* v) {
  return set_path(icon, v, true);
}

// ---- Display objects ----

bool shows_picture(IconId icon) {
  // Narrower than `display_like`: movie and sprite icons can have a path, but their objects are
  // not rewritten here.
  const int16_t t = nd_icon_type(icon);
  return t == ND_DISPLAY || t == ND_INTERACTION;
}

bool antialias(IconId icon, const PropValue* v) {
  if (!shows_picture(icon)) return false;
  // Only smoothing is marked for change, so the drawing mode stays as it is. A value other than 1
  // switches smoothing off.
  IpropDisplayChange change{1, v->value == 1 ? 1 : 0, 0, 0};
  return iprop_change_display(icon, &change) == 0;
}

// The entry field's stored text takes the drawing mode; without one, the
// field the engine would show is made and stored.
bool entry_text_mode(IconId icon, const PropValue* v) {
  // The mode must be an option of property 56's dialog list, so an unknown number never reaches
  // the stored text.
  if (nd_icon_type(icon) != ND_INTERACTION || !iprop_has_option(56, static_cast<int32_t>(v->value)) ||
      !g_hooks.change_text)
    return false;
  win::HGLOBAL record = nd_get_hand(icon, kEntryFieldTag);
  uint32_t size = record ? static_cast<uint32_t>(nd_get_len(icon, kEntryFieldTag)) : 0;
  if (!record) {
    if (!g_hooks.entry_field_default) return false;
    record = g_hooks.entry_field_default(icon, &size);
    if (!record) return false;
  }
  // The reverse of `antialias`: only the mode is marked for change.
  IpropDisplayChange change{0, 0, 1, static_cast<int32_t>(v->value)};
  win::HGLOBAL made = nullptr;
  uint32_t made_size = 0;
  int r = g_hooks.change_text(mem_deref(record), size, nd_id_file(icon), &change, &made, &made_size);
  // A null `made` with result 0 means nothing changed. The old record is then stored as it is,
  // which also saves a newly made default field.
  if (r == 0 && made) {
    mem_free(record);
    record = made;
    size = made_size;
  }
  // The length is passed in 16 bits, so a larger text fails with 8, the out-of-memory code, before
  // it could be cut short.
  if (r == 0) r = size <= 0xFFFF ? nd_put_hand(icon, kEntryFieldTag, record, static_cast<uint16_t>(size)) : 8;
  // Whichever block `record` now names is ours and is freed on success and failure alike.
  mem_free(record);
  return r == 0;
}

}  // namespace

IpropListHooks& iprop_list_hooks() {
  return g_hooks;
}

int iprop_change_display(IconId icon, const IpropDisplayChange* change) {
  if (!change || !nd_is_valid_icon(icon) || !shows_picture(icon)) return RM_ERR_BAD_ARGUMENT;
  const RecordId id = nd_graphics_record(icon);
  // An icon without a picture has nothing to rewrite, so this is success even when no hook is
  // installed.
  if (!id) return 0;
  // Only the picture engine can rewrite the items.
  if (!g_hooks.change_display) return RM_ERR_BAD_ARGUMENT;
  return g_hooks.change_display(icon, id, change);
}

void iprop_install_paths_and_displays() {
  // Properties 56 and 60 have no getter, so reading them answers false through the table's
  // default.
  iprop_install(56, nullptr, entry_text_mode);
  iprop_install(60, nullptr, antialias);
  // 65 and 66 are two views of the same stored path: its positions and its segment shapes.
  iprop_install(65, get_points, set_points);
  iprop_install(66, get_shapes, set_shapes);
}
