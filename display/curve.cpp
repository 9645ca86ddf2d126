// Motion paths (see curve.h): the geometry of straight runs and arcs around
// curve points, walking the path, nearest points and drawing.
#include "display/curve.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/curs.h"
#include "display/dist.h"
#include "frame/fixed.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "shell/pending.h"
#include "shell/symdim.h"
#include "store/iconprop.h"
#include "store/ndswap.h"

namespace {

// Turns a list of points, kept as a block of 32-byte records, into a path of lines and circular
// arcs. Editing calls change a record and set changed; curve_update then loads the records,
// derives tangents, arcs and lengths through compute, and writes them back. Drawing, bounds,
// nearest points and positions read those stored results without recomputing them, so they match
// an edit once curve_update has run. Public calls count points and segments from 1, the internal
// ones from 0. A MotionPath holds a memory handle, so a plain struct copy shares its points until
// curve_copy_points gives it a block of its own.
constexpr int32_t kFourPi = 2 * FX_TWO_PI;

// One point's fields, read from and written to its 32 bytes.
struct Pt {
  int16_t x, y, curve, straight;
  // Within a run these may go past a full turn, because each chord is picked near the direction
  // the path already has. Differences between neighbours then stay meaningful.
  int32_t tangent, chord;
  int16_t cx, cy, radius;
  int32_t start, sweep;
  int16_t length;
};

Pt get(const uint8_t* p) {
  Pt q;
  q.x = le_get16s(p);
  q.y = le_get16s(p + 2);
  q.curve = le_get16s(p + 4);
  q.straight = le_get16s(p + 6);
  q.tangent = le_get32s(p + 8);
  q.chord = le_get32s(p + 12);
  q.cx = le_get16s(p + 16);
  q.cy = le_get16s(p + 18);
  q.radius = le_get16s(p + 20);
  q.start = le_get32s(p + 22);
  q.sweep = le_get32s(p + 26);
  q.length = le_get16s(p + 30);
  return q;
}

void put(uint8_t* p, const Pt& q) {
  le_put16(p, static_cast<uint16_t>(q.x));
  le_put16(p + 2, static_cast<uint16_t>(q.y));
  le_put16(p + 4, static_cast<uint16_t>(q.curve));
  le_put16(p + 6, static_cast<uint16_t>(q.straight));
  le_put32(p + 8, static_cast<uint32_t>(q.tangent));
  le_put32(p + 12, static_cast<uint32_t>(q.chord));
  le_put16(p + 16, static_cast<uint16_t>(q.cx));
  le_put16(p + 18, static_cast<uint16_t>(q.cy));
  le_put16(p + 20, static_cast<uint16_t>(q.radius));
  le_put32(p + 22, static_cast<uint32_t>(q.start));
  le_put32(p + 26, static_cast<uint32_t>(q.sweep));
  le_put16(p + 30, static_cast<uint16_t>(q.length));
}

// The points of a path as fields, for one call.
std::vector<Pt> load(const MotionPath* path) {
  // The number read is limited by the real size of the block as well as by count, so a count too
  // large for its block does not read past the end. A missing path or block gives an empty list,
  // which callers test for.
  std::vector<Pt> pts;
  if (!path || !path->count || !path->points) return pts;
  const uint32_t have = mem_get_size(path->points) / CURVE_POINT_SIZE;
  const uint32_t n = std::min<uint32_t>(path->count, have);
  const auto* p = static_cast<const uint8_t*>(mem_lock(path->points));
  pts.reserve(n);
  for (uint32_t i = 0; i < n; ++i) pts.push_back(get(p + i * CURVE_POINT_SIZE));
  mem_unlock(path->points);
  return pts;
}

// r * s / 65536 rounded to nearest, halves away from zero.
int32_t round_mul(int64_t r, int64_t s) {
  // The shift is done on the magnitude because shifting a negative value rounds towards minus
  // infinity. For r = -3 and s = 0x8000, -1.5 becomes -2, mirroring 1.5 becoming 2.
  const int64_t v = r * s;
  const int64_t q = (std::llabs(v) + 32768) >> 16;
  return static_cast<int32_t>(v < 0 ? -q : q);
}

// Saturates instead of wrapping, as the record keeps coordinates, radii and lengths in 16 bits:
// 40000 is stored as 32767, where a bare cast would give -25536.
int16_t clamp16(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

int32_t fx_cos(int32_t a) {
  // The sum is formed in 64 bits because adding a quarter turn to a large angle could overflow a
  // signed 32-bit value.
  return fx_sin(static_cast<int32_t>(static_cast<int64_t>(a) + FX_HALF_PI));
}

// The direction from one point to another: atan2(dx, dy), 0 pointing down.
int32_t angle_to(int x1, int y1, int x2, int y2) {
  return fx_atan2(x2 - x1, y2 - y1);
}

// Leaves the chord field as it is and clears the tangent, which compute_run puts back for segments
// inside a run. The last point has no next one, so its length is 0.
void make_straight(std::vector<Pt>& pts, size_t i) {
  Pt& p = pts[i];
  p.straight = 1;
  p.tangent = 0;
  p.cx = p.cy = p.radius = 0;
  p.start = p.sweep = 0;
  p.length = i + 1 < pts.size() ? clamp16(dist_between(p.x, p.y, pts[i + 1].x, pts[i + 1].y)) : 0;
}

// Tangents of the run from f over its first n chords: the start tangent
// from the chords, the rest mirrored about each chord.
void set_tangents(std::vector<Pt>& pts, size_t f, size_t n) {
  // Given the first tangent, the others follow, since an arc leaves and meets its chord at equal
  // angles. The first is chosen so that the squared angles between tangents and chords add up to
  // the least. For two chords that is (3 * c0 - c1) / 2: chords at 0 and 90 degrees give tangents
  // of -45, 45 and 135 degrees, so both arcs bend equally. With a single chord the tangent is the
  // chord itself and the segment is straight.
  int32_t t = pts[f].chord;
  if (n >= 2) {
    int64_t sum = 0;
    int64_t sign = n % 2 ? 1 : -1;
    for (size_t k = 0; k < n; ++k, sign = -sign) {
      const int64_t chord = pts[f + n - 1 - k].chord;
      // The weights 2, 6, 10 and so on are twice the odd numbers 1, 3, 5. The shift by 6 keeps the
      // sum small, and the factor 32 after the division undoes both.
      sum += sign * static_cast<int64_t>(2 + 4 * k) * (chord >> 6);
    }
    t = static_cast<int32_t>(sum / static_cast<int64_t>(n) * 32);
  }
  pts[f].tangent = t;
  // This also writes the tangent of the point that ends the run, so pts[f + n] has to exist.
  for (size_t p = f; p < f + n; ++p)
    pts[p + 1].tangent = static_cast<int32_t>(2 * static_cast<int64_t>(pts[p].chord) - pts[p].tangent);
}

void make_arc(std::vector<Pt>& pts, size_t i, int32_t d) {
  Pt& p = pts[i];
  const Pt& q = pts[i + 1];
  const int64_t c = dist_between(p.x, p.y, q.x, q.y);
  // d is the angle from the chord to the start tangent. With no angle or no chord length there is
  // no finite circle to compute, so the segment becomes a line before the division by s.
  const int32_t s = fx_sin(d);
  if (s == 0 || c == 0) {
    make_straight(pts, i);
    return;
  }
  // Half the chord divided by sin(d) is the radius, and its sign tells on which side of the path
  // the centre lies. A chord of 100 with d at 30 degrees gives 100 * 0x8000 / 0x8000 = 100. The
  // sweep is then -60 degrees and the length about 105.
  const int64_t a = c * 0x8000 / s;
  p.straight = 0;
  p.radius = clamp16(std::llabs(a));
  // The centre lies at a right angle to the tangent direction (sin, cos). The start angle below is
  // the tangent a quarter turn on or back by the same sign, which makes on_circle return to p at
  // the start, apart from rounding.
  p.cx = clamp16(p.x - static_cast<int64_t>(round_mul(a, fx_cos(p.tangent))));
  p.cy = clamp16(p.y + static_cast<int64_t>(round_mul(a, fx_sin(p.tangent))));
  p.start = static_cast<int32_t>(int64_t{p.tangent} + (a > 0 ? FX_HALF_PI : -FX_HALF_PI));
  int64_t sweep = -2 * static_cast<int64_t>(d);
  if (sweep > 411774 && sweep != FX_TWO_PI) sweep -= kFourPi;
  if (sweep < -FX_TWO_PI) sweep += kFourPi;
  p.sweep = static_cast<int32_t>(sweep);
  p.length = clamp16((std::llabs(a) * std::llabs(sweep) + 32768) >> 16);
}

void compute_run(std::vector<Pt>& pts, size_t f, size_t l) {
  for (size_t p = f; p < l; ++p) {
    int32_t ref = 0;
    if (p > f) {
      // The tangents over the chords known so far predict the direction in which the path arrives
      // at p. Choosing the chord angle near that prediction keeps the run from jumping by a full
      // turn where the arctangent wraps. The tangents are redone at each step, so the work grows
      // with the square of the run length.
      set_tangents(pts, f, p - f);
      ref = static_cast<int32_t>(2 * static_cast<int64_t>(pts[p - 1].chord) - pts[p - 1].tangent);
    }
    pts[p].chord = fx_angle_near(angle_to(pts[p].x, pts[p].y, pts[p + 1].x, pts[p + 1].y), ref);
  }
  // The tangents of the loop were based on part of the run; the final ones need all its chords, so
  // no arc can be made before this.
  set_tangents(pts, f, l - f);
  for (size_t p = f; p < l; ++p) {
    const int32_t d =
        fx_angle_near(static_cast<int32_t>(static_cast<int64_t>(pts[p].tangent) - pts[p].chord), 0);
    if (std::abs(d) > CURVE_STRAIGHT_TURN) {
      make_arc(pts, p, d);
    } else {
      // make_straight clears the tangent, but here it is part of a smooth run and is kept in the
      // record.
      const int32_t tangent = pts[p].tangent;
      make_straight(pts, p);
      pts[p].tangent = tangent;
    }
  }
}

// Splits the path into runs. A run starts at the point before the first curve point and ends at
// the next corner or at the last point, so the segments on both sides of a curve point can bend.
// With flags 0, 1, 0, 0 the first two segments form a run and the third is a line.
void compute(std::vector<Pt>& pts) {
  const size_t n = pts.size();
  bool pending = false;
  size_t f = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!pts[i].curve) {
      // The run has to be finished before the corner is made straight: compute_run writes a
      // tangent into its end point, and make_straight clears it. If the next point is a curve
      // point, a new run starts at this corner and replaces its line.
      if (pending) compute_run(pts, f, i);
      pending = false;
      make_straight(pts, i);
    } else if (!pending) {
      pending = true;
      f = i > 0 ? i - 1 : i;
    }
  }
  if (pending && f + 1 < n) compute_run(pts, f, n - 1);
  // Reached when the path is a single curve point, which has no segment to bend.
  if (pending && f + 1 >= n) make_straight(pts, n - 1);
}

int32_t total_length(const std::vector<Pt>& pts) {
  int32_t sum = 0;
  // The last point is left out because no segment starts there; its length field may be old when a
  // run ends on it.
  for (size_t i = 0; i + 1 < pts.size(); ++i) sum += pts[i].length;
  return sum;
}

win::POINT on_circle(const Pt& p, int32_t angle) {
  return {p.cx + round_mul(p.radius, fx_sin(angle)), p.cy + round_mul(p.radius, fx_cos(angle))};
}

// The nearest point of segment i: 0 before its start, 1 on it, 2 beyond.
int nearest_on_segment(const std::vector<Pt>& pts, size_t i, int x, int y, win::POINT* out) {
  const Pt& p = pts[i];
  const Pt& q = pts[i + 1];
  if (p.straight || p.radius == 0) {
    const win::POINT a{p.x, p.y}, b{q.x, q.y};
    const win::POINT foot = dist_foot(a, b, {x, y});
    // The foot of the perpendicular lies on the endless line, so it counts when it falls within
    // the box of the two ends. The extra pixel allows for rounding and for level or upright lines,
    // whose box has no thickness. Otherwise the nearer end is the answer.
    if (foot.x >= std::min(a.x, b.x) - 1 && foot.x <= std::max(a.x, b.x) + 1 &&
        foot.y >= std::min(a.y, b.y) - 1 && foot.y <= std::max(a.y, b.y) + 1) {
      *out = foot;
      return 1;
    }
    if (dist_squared(x, y, a.x, a.y) < dist_squared(x, y, b.x, b.y)) {
      *out = a;
      return 0;
    }
    *out = b;
    return 2;
  }
  // Measuring the angle near the middle of the arc divides the rest of the circle evenly between
  // the two ends. For an arc from 0 to 90 degrees, a point at 270 degrees is taken as -90 and
  // falls before the start, while one at 180 falls beyond the end.
  const int32_t g =
      fx_angle_near(angle_to(p.cx, p.cy, x, y), static_cast<int32_t>(p.start + int64_t{p.sweep} / 2));
  const int64_t d = static_cast<int64_t>(g) - p.start;
  int r;
  int32_t at;
  if (p.sweep >= 0) {
    r = d < 0 ? 0 : d <= p.sweep ? 1 : 2;
  } else {
    r = d > 0 ? 0 : d > p.sweep && d < 0 ? 1 : 2;
  }
  at = r == 1 ? g : r == 0 ? p.start : static_cast<int32_t>(int64_t{p.start} + p.sweep);
  *out = on_circle(p, at);
  return r;
}

void store(MotionPath* path, const std::vector<Pt>& pts) {
  auto* p = static_cast<uint8_t*>(mem_lock(path->points));
  // Writes as many records as load returned, so the block keeps its size; path->points must be
  // valid here.
  for (size_t i = 0; i < pts.size(); ++i) put(p + i * CURVE_POINT_SIZE, pts[i]);
  mem_unlock(path->points);
}

}  // namespace

int curve_init(MotionPath* path) {
  *path = MotionPath{};
  path->points = mem_alloc(0, 0);
  return path->points ? 1 : 0;
}

void curve_free(MotionPath* path) {
  if (path->points) mem_free(path->points);
  // Clearing the handle makes a second call free nothing.
  path->points = win::HGLOBAL();
  path->count = 0;
}

// For a struct copy of a path, which still shares the handle of its source. If the block cannot be
// duplicated, the copy loses its handle and count, so freeing it cannot take the points away from
// the source.
int curve_copy_points(MotionPath* path) {
  win::HGLOBAL copy = path->points ? mem_dup(path->points) : win::HGLOBAL();
  if (!copy) {
    path->count = 0;
    path->points = win::HGLOBAL();
    return 0;
  }
  path->points = copy;
  return 1;
}

win::HGLOBAL curve_export_points(MotionPath* path, uint32_t* size) {
  if (size) *size = 0;
  if (!path->count || !path->points) return win::HGLOBAL();
  // Pending edits are worked in first, so the exported records carry current geometry. The new
  // block belongs to the caller.
  curve_update(path);
  const uint32_t bytes = path->count * CURVE_POINT_SIZE;
  win::HGLOBAL h = mem_alloc(bytes, 0);
  if (!h) return h;
  std::memcpy(mem_lock(h), mem_lock(path->points), bytes);
  mem_unlock(path->points);
  mem_unlock(h);
  if (size) *size = bytes;
  return h;
}

int curve_import_points(MotionPath* path, win::HGLOBAL stored, uint32_t size) {
  // Trailing bytes that do not fill a record are dropped, and the number is capped to fit the
  // 16-bit count: 100 bytes give 3 points.
  const uint32_t n = std::min<uint32_t>(size / CURVE_POINT_SIZE, 0xFFFF);
  if (stored && mem_get_size(stored) < n * CURVE_POINT_SIZE) return 0;
  win::HGLOBAL copy = mem_alloc(n * CURVE_POINT_SIZE, 0);
  if (!copy) return 0;
  if (n) {
    std::memcpy(mem_lock(copy), mem_lock(stored), n * CURVE_POINT_SIZE);
    mem_unlock(stored);
    mem_unlock(copy);
  }
  // The old block is given up once the copy exists, so an earlier failure leaves the path as it
  // was. The stored block is copied and stays with the caller.
  if (path->points) mem_free(path->points);
  path->points = copy;
  path->count = static_cast<uint16_t>(n);
  path->current = 0;
  path->changed = 0;
  std::vector<Pt> pts = load(path);
  // Point at a fraction and drawing trust the stored geometry: a path whose
  // geometry cannot be right computes it again from its points.
  bool damaged = false;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const Pt& q = pts[i];
    if (q.length < 0 || (!q.straight && (q.radius <= 0 || std::llabs(int64_t{q.sweep}) > FX_TWO_PI)))
      damaged = true;
  }
  if (damaged) {
    // curve_update returns at once unless changed is set, so the flag is raised to force the
    // calculation.
    path->changed = 1;
    curve_update(path);
  }
  path->length = total_length(load(path));
  return 1;
}

void curve_swap_points(void* block, uint32_t size) {
  // The units add up to the 32 bytes of a record. The pairs x, y and cx, cy are each reversed as
  // one unit of 4, so the two values change places as well as byte order: x0 x1 y0 y1 becomes y1
  // y0 x1 x0. Applying it twice restores the record.
  static const int kUnits[] = {4, 2, 2, 4, 4, 4, 2, 4, 4, 2};
  auto* p = static_cast<uint8_t*>(block);
  for (uint32_t i = 0; i + CURVE_POINT_SIZE <= size; i += CURVE_POINT_SIZE) {
    uint8_t* q = p + i;
    for (int u : kUnits) {
      std::reverse(q, q + u);
      q += u;
    }
  }
}

int curve_insert_point(MotionPath* path, int index, int x, int y, int curve) {
  // The new point goes in before the given index, and count + 1 appends it. The limit keeps the
  // 16-bit count from wrapping.
  if (index < 1 || index > path->count + 1 || path->count == 0xFFFF) return 0;
  const uint32_t old = path->count * CURVE_POINT_SIZE;
  win::HGLOBAL h =
      path->points ? mem_realloc(path->points, old + CURVE_POINT_SIZE, 0) : mem_alloc(CURVE_POINT_SIZE, 0);
  // On failure path->points still holds the old handle and nothing has changed.
  if (!h) return 0;
  path->points = h;
  auto* p = static_cast<uint8_t*>(mem_lock(h));
  uint8_t* at = p + static_cast<uint32_t>(index - 1) * CURVE_POINT_SIZE;
  // Opens a gap of one record. With 3 points and index 2, the 64 bytes from offset 32 move to
  // offset 64. The selection in path->current is not shifted, so that is up to the caller.
  std::memmove(at + CURVE_POINT_SIZE, at, old - static_cast<uint32_t>(index - 1) * CURVE_POINT_SIZE);
  Pt q{};
  q.x = clamp16(x);
  q.y = clamp16(y);
  q.curve = static_cast<int16_t>(curve != 0);
  put(at, q);
  mem_unlock(h);
  ++path->count;
  path->changed = 1;
  return 1;
}

void curve_delete_point(MotionPath* path, int index) {
  if (index < 1 || index > path->count) return;
  auto* p = static_cast<uint8_t*>(mem_lock(path->points));
  uint8_t* at = p + static_cast<uint32_t>(index - 1) * CURVE_POINT_SIZE;
  std::memmove(at, at + CURVE_POINT_SIZE, static_cast<uint32_t>(path->count - index) * CURVE_POINT_SIZE);
  mem_unlock(path->points);
  --path->count;
  // The block is unlocked first because resizing may move it.
  mem_set_size(path->points, path->count * CURVE_POINT_SIZE, 0);
  if (path->current > path->count) path->current = 0;
  path->changed = 1;
}

int curve_get_curve_flag(const MotionPath* path, int index) {
  // An index out of range answers 0, the same as a corner point, so callers may ask about the
  // neighbour of an end point.
  if (index < 1 || index > path->count) return 0;
  const auto* p = static_cast<const uint8_t*>(mem_lock(path->points));
  const int flag = le_get16s(p + static_cast<uint32_t>(index - 1) * CURVE_POINT_SIZE + 4);
  mem_unlock(path->points);
  return flag;
}

win::POINT curve_get_point(const MotionPath* path, int index) {
  if (index < 1 || index > path->count) return {0, 0};
  const auto* p = static_cast<const uint8_t*>(mem_lock(path->points)) +
                  static_cast<uint32_t>(index - 1) * CURVE_POINT_SIZE;
  const win::POINT pt{le_get16s(p), le_get16s(p + 2)};
  mem_unlock(path->points);
  return pt;
}

void curve_set_point(MotionPath* path, int index, int x, int y) {
  if (index < 1 || index > path->count) return;
  auto* p =
      static_cast<uint8_t*>(mem_lock(path->points)) + static_cast<uint32_t>(index - 1) * CURVE_POINT_SIZE;
  le_put16(p, static_cast<uint16_t>(clamp16(x)));
  le_put16(p + 2, static_cast<uint16_t>(clamp16(y)));
  mem_unlock(path->points);
  // Lengths and arcs still describe the old position until curve_update runs.
  path->changed = 1;
}

void curve_set_curve_flag(MotionPath* path, int index, int flag) {
  if (index < 1 || index > path->count) return;
  auto* p =
      static_cast<uint8_t*>(mem_lock(path->points)) + static_cast<uint32_t>(index - 1) * CURVE_POINT_SIZE;
  le_put16(p + 4, static_cast<uint16_t>(flag));
  mem_unlock(path->points);
  path->changed = 1;
}

bool curve_update(MotionPath* path) {
  if (!path->changed) return false;
  // The flag is cleared even for paths of fewer than two points, which have no segments and report
  // false.
  path->changed = 0;
  if (path->count < 2) return false;
  std::vector<Pt> pts = load(path);
  compute(pts);
  store(path, pts);
  path->length = total_length(pts);
  return true;
}

// Works on a bare array, without handle, count or changed flag, and recomputes at each call. The
// caller must supply count full records.
void curve_geometry(uint8_t* points, int count) {
  if (!points || count <= 0) return;
  std::vector<Pt> pts;
  for (int i = 0; i < count; ++i) pts.push_back(get(points + static_cast<size_t>(i) * CURVE_POINT_SIZE));
  compute(pts);
  for (int i = 0; i < count; ++i)
    put(points + static_cast<size_t>(i) * CURVE_POINT_SIZE, pts[static_cast<size_t>(i)]);
}

void curve_bounds(const MotionPath* path, win::RECT* out) {
  *out = win::RECT{0, 0, 0, 0};
  const std::vector<Pt> pts = load(path);
  if (pts.empty()) return;
  // The 10 pixels around each point leave room for its symbol.
  win::RECT b{pts[0].x - 10, pts[0].y - 10, pts[0].x + 10, pts[0].y + 10};
  auto add = [&](const win::RECT& r) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  };
  for (size_t i = 0; i < pts.size(); ++i) {
    const Pt& p = pts[i];
    add({p.x - 10, p.y - 10, p.x + 10, p.y + 10});
    if (i + 1 == pts.size()) break;
    const Pt& q = pts[i + 1];
    if (p.straight || p.radius == 0) {
      add({std::min(p.x, q.x) - 1, std::min(p.y, q.y) - 1, std::max(p.x, q.x) + 1, std::max(p.y, q.y) + 1});
    } else {
      // The box of the whole circle is used rather than that of the arc, which may be larger than
      // needed but does not cut anything off.
      add({p.cx - p.radius - 1, p.cy - p.radius - 1, p.cx + p.radius + 1, p.cy + p.radius + 1});
    }
  }
  *out = b;
}

void curve_draw_segments(win::HDC dc, const MotionPath* path) {
  const std::vector<Pt> pts = load(path);
  if (!dc || pts.size() < 2) return;
  // The pointer would be drawn over; it is hidden while the path is drawn.
  const bool shown = curs_hide_count() >= 0;
  if (shown) curs_hide();
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const Pt& p = pts[i];
    const Pt& q = pts[i + 1];
    if (p.straight || p.radius == 0) {
      win::MoveToEx(dc, p.x, p.y, nullptr);
      win::LineTo(dc, q.x, q.y);
    } else if (p.sweep < 0) {
      // GDI draws arcs counterclockwise by default, and angles here grow that way on the screen
      // (down, right, up). A negative sweep therefore runs from q back to p.
      win::Arc(dc, p.cx - p.radius, p.cy - p.radius, p.cx + p.radius, p.cy + p.radius, q.x, q.y, p.x, p.y);
    } else {
      win::Arc(dc, p.cx - p.radius, p.cy - p.radius, p.cx + p.radius, p.cy + p.radius, p.x, p.y, q.x, q.y);
    }
  }
  if (shown) curs_show();
}

void curve_draw_points(win::HDC dc, const MotionPath* path, int dragged) {
  const std::vector<Pt> pts = load(path);
  for (size_t i = 0; i < pts.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const int state = index == dragged ? 2 : index == path->current ? 1 : 0;
    // The plain, selected and dragged symbols follow one another, so a selected curve point uses
    // 46 and a dragged corner 50. Being dragged takes precedence over being selected.
    const int symbol = (pts[i].curve ? CURVE_SYMBOL_CURVE : CURVE_SYMBOL_CORNER) + state;
    int w = 0, h = 0;
    sym_bitmap_size(dc, symbol, &w, &h);
    sym_blit_masked(dc, symbol, pts[i].x - w / 2, pts[i].y - h / 2, SYM_MODE_COPY);
  }
}

int curve_nearest_vertex(const MotionPath* path, int x, int y) {
  const std::vector<Pt> pts = load(path);
  int best = 0;
  int64_t best_d = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const int64_t d = dist_squared(x, y, pts[i].x, pts[i].y);
    // An index of 0 stands for nothing found yet, and the strict comparison lets the lower index
    // win a tie.
    if (!best || d < best_d) {
      best = static_cast<int>(i) + 1;
      best_d = d;
    }
  }
  return best;
}

int curve_nearest_on_path(const MotionPath* path, int x, int y, win::POINT* out) {
  const std::vector<Pt> pts = load(path);
  if (pts.empty()) {
    *out = {x, y};
    return 0;
  }
  if (pts.size() == 1) {
    *out = {pts[0].x, pts[0].y};
    return 1;
  }
  int best = 0;
  int64_t best_d = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    win::POINT at{};
    // The before, on or beyond answer is not needed: the point returned is already held to the
    // segment, so comparing distances is enough.
    nearest_on_segment(pts, i, x, y, &at);
    const int64_t d = dist_squared(x, y, at.x, at.y);
    if (!best || d < best_d) {
      best = static_cast<int>(i) + 1;
      best_d = d;
      *out = at;
    }
  }
  return best;
}

int curve_nearest_point(const MotionPath* path, int x, int y, int* segment, win::POINT* out) {
  const std::vector<Pt> pts = load(path);
  if (pts.size() < 2) {
    *out = {x, y};
    *segment = 1;
    return 2;
  }
  const int last = static_cast<int>(pts.size()) - 1;
  int s = std::clamp(*segment, 1, last);
  int previous = -1;
  // Each step moves one way only, so the walk ends within the segment count.
  for (int guard = 0; guard <= 2 * last + 2; ++guard) {
    const int r = nearest_on_segment(pts, static_cast<size_t>(s - 1), x, y, out);
    *segment = s;
    if (r == 1) return 1;
    if (r == 2) {
      // The walk came back from the next segment and now points forward again, so the nearest
      // place is the point the two share. That is what out holds, and going on would swing between
      // them for ever.
      if (previous == 0) return 1;
      if (s == last) {
        *out = {pts[static_cast<size_t>(last)].x, pts[static_cast<size_t>(last)].y};
        return 2;
      }
      ++s;
    } else {
      if (previous == 2) return 1;
      if (s == 1) {
        *out = {pts[0].x, pts[0].y};
        return 0;
      }
      --s;
    }
    previous = r;
  }
  return 1;
}

int32_t curve_fraction_in_segment(const MotionPath* path, int x, int y, int segment) {
  const std::vector<Pt> pts = load(path);
  if (segment == 0) segment = 1;
  // Without a usable segment or length the answer is the full 1.0, which also keeps the division
  // below away from zero.
  if (pts.size() < 2 || segment < 1 || segment >= static_cast<int>(pts.size()) || path->length <= 0)
    return 0x10000;
  int64_t sum = 0;
  for (int i = 0; i + 1 < segment; ++i) sum += pts[static_cast<size_t>(i)].length;
  const Pt& p = pts[static_cast<size_t>(segment - 1)];
  if (p.straight || p.radius == 0) {
    sum += dist_between(p.x, p.y, x, y);
  } else {
    const int32_t g = fx_angle_near(angle_to(p.cx, p.cy, x, y), p.start);
    sum += (static_cast<int64_t>(p.radius) * std::llabs(static_cast<int64_t>(g) - p.start) + 32768) >> 16;
  }
  // For lengths 100 and 50, a point 25 into segment 2 gives 125 * 65536 / 150 = 54613.
  return static_cast<int32_t>(sum * 65536 / path->length);
}

win::POINT curve_point_at(const MotionPath* path, int32_t fraction) {
  // Walks the stored lengths in place: the engine asks this at every step
  // of a motion.
  if (!path || !path->count || !path->points) return {0, 0};
  const uint32_t n = std::min<uint32_t>(path->count, mem_get_size(path->points) / CURVE_POINT_SIZE);
  if (n == 0) return {0, 0};
  const auto* base = static_cast<const uint8_t*>(mem_lock(path->points));
  win::POINT result{le_get16s(base), le_get16s(base + 2)};
  if (n > 1 && fraction != 0) {
    int64_t e = round_mul(fraction, path->length);
    uint32_t i = 0;
    // Takes off whole segments until the rest falls inside one. With lengths 100 and 50, a
    // fraction of 0xC000 gives 113, which leaves 13 in segment 2. A fraction of 1.0 uses up both
    // and ends exactly on the last point.
    while (i + 1 < n && e >= le_get16s(base + i * CURVE_POINT_SIZE + 30)) {
      e -= le_get16s(base + i * CURVE_POINT_SIZE + 30);
      ++i;
    }
    const Pt p = get(base + i * CURVE_POINT_SIZE);
    if (i + 1 == n || p.length <= 0) {
      result = {p.x, p.y};
    } else {
      const Pt q = get(base + (i + 1) * CURVE_POINT_SIZE);
      const int64_t g = e * 65536 / p.length;
      if (p.straight || p.radius == 0) {
        result = {p.x + round_mul(q.x - p.x, g), p.y + round_mul(q.y - p.y, g)};
      } else {
        result = on_circle(p, static_cast<int32_t>(
                                  p.start + static_cast<int64_t>(fx_mul(static_cast<int32_t>(g), p.sweep))));
      }
    }
  }
  mem_unlock(path->points);
  return result;
}

int curve_hit(const MotionPath* path, int x, int y, int* index, win::POINT* out) {
  // Points are tried first because they also lie on the segments and would otherwise be hidden by
  // them. A point counts within 5 pixels and a segment within 3, both strictly: 3 across and 4
  // down makes 25 and misses the point. index is a point or a segment depending on the answer, and
  // is left untouched on a miss.
  const int v = curve_nearest_vertex(path, x, y);
  if (v) {
    const win::POINT at = curve_get_point(path, v);
    if (dist_squared(x, y, at.x, at.y) < 25) {
      *index = v;
      *out = at;
      return 0;
    }
  }
  if (path->count >= 2) {
    win::POINT at{};
    const int s = curve_nearest_on_path(path, x, y, &at);
    if (dist_squared(x, y, at.x, at.y) < 9) {
      *index = s;
      *out = at;
      return 1;
    }
  }
  return 2;
}

namespace {

int swap_stored(void* data, uint16_t length, int) {
  curve_swap_points(data, length);
  return 0;
}

}  // namespace

// These hooks let the store recompute and byte-swap paths, so this has to run before stored paths
// pass through them.
void curve_install_hooks() {
  iprop_list_hooks().path_geometry = curve_geometry;
  nd_swap_hooks().curve = swap_stored;
}
