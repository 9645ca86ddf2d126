// Cursors and cursor zones while a piece runs.
#include "engine/excurs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/curs.h"
#include "display/dispobj.h"
#include "display/screen_w.h"
#include "engine/exdata.h"
#include "engine/exerase.h"
#include "engine/exeval.h"
#include "engine/exhottxt.h"
#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/extrig.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"

namespace {

// Picks the cursor under the mouse and matches hot areas that the pointer enters.
// ex_cursor_zone_notice turns response messages into zones, kept in g_c; ex_cursor_moved then runs
// choose_cursor, where display objects come before zones, and area_matching, which remembers the
// matched zone as held until the pointer leaves. Response rectangles are kept beside the zones,
// sorted for binary search. Both arrays are saved as records, with the record ids and counts in
// the module state. No cursor is chosen while the engine is paused.
constexpr int16_t kActiveIf = 1008;
constexpr uint32_t kInAreaAttr = 0x10B0520;
constexpr uint32_t kDoubleClickAttr = 0x10B0780;

// A zone takes part only while both CZ_ENABLED and CZ_ACTIVE are set: suspend and resume switch
// the first, activate and deactivate the second, so neither pair undoes the other.
struct Zone {
  uint16_t flags = 0;
  uint32_t response = 0;
  uint32_t interaction = 0;
};
struct Area {
  uint32_t response = 0;
  win::RECT rect{};
};
// The area match in force. It stops the same zone from matching again at each mouse move inside
// it; for a hot object, icon and number tell which object was matched.
struct Held {
  uint32_t response = 0;
  uint32_t icon = 0;
  int16_t number = 0;
  win::RECT area{};
};

struct Cursors {
  std::vector<Zone> zones;
  std::vector<Area> areas;  // sorted by response
  int cursor = 0;           // the cursor number shown (-2: none asked for)
  bool known = false;       // false: the next choice is shown whatever it is
  Held held;
  bool hold_requested = false;
  uint16_t zone_record = 0, area_record = 0;
};
Cursors g_c;

uint32_t map_in(uint32_t number) {
  return number ? nd_make_id(ex_running_file(), number & 0xFFFFu) : 0;
}

Zone* zone_of(uint32_t response) {
  for (Zone& z : g_c.zones)
    if (z.response == response) return &z;
  return nullptr;
}

bool contains(const win::RECT& r, const win::POINT& p) {
  // The left and top edges belong to the area, the right and bottom ones do not: for edges 10 and
  // 20, x = 10 is inside and x = 20 is not, so areas that merely touch share no point.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool is_hot_object(uint32_t response) {
  return ex_response_type(response) == ANS_HOT_OBJECT;
}

// The zone under the point whose flags hold all of `required`: with the
// object under it for hot objects.
struct Found {
  uint32_t response = 0;
  uint32_t icon = 0;
  int16_t number = 0;
};
Found zone_at(uint16_t required, const win::POINT& p) {
  Found found;
  bool hit_known = false;
  uint32_t top_icon = 0;
  int top_number = 0;
  const uint32_t current = ex_current_icon();
  const bool waiting = current && nd_icon_type(current) == ND_INTERACTION && ex_is_current_waiting(current);
  const auto test = [&](const Zone& z) {
    if ((z.flags & required) != required || !(z.flags & CZ_ACTIVE)) return false;
    if (is_hot_object(z.response)) {
      // The topmost object is looked up at most once per search, and only when a usable hot-object
      // zone is met.
      if (!hit_known) {
        hit_known = true;
        if (!ex_hit_test(p.x, p.y, 0, &top_icon, &top_number)) top_icon = 0;
      }
      uint32_t icon = 0;
      int16_t number = 0;
      if (!ex_hot_object_at(&icon, &number, z.response, p.x, p.y)) return false;
      // A hot object covered by another object does not count: the topmost object at the point
      // must be the very one found for the response.
      if (icon != top_icon || number != top_number) return false;
      found = Found{z.response, icon, number};
      return true;
    }
    win::RECT area{};
    if (!ex_response_area(z.response, &area) || !contains(area, p)) return false;
    found = Found{z.response, 0, 0};
    return true;
  };
  // The perpetual responses of other interactions come before the zones of
  // the interaction that waits.
  if (waiting) {
    for (const Zone& z : g_c.zones)
      if (z.interaction != current && test(z)) return found;
    for (const Zone& z : g_c.zones)
      if (z.interaction == current && test(z)) return found;
    return Found{};
  }
  // With no interaction waiting, the first fitting zone in list order wins, which is why the
  // position given to ex_add_cursor_zone matters.
  for (const Zone& z : g_c.zones)
    if (test(z)) return found;
  return Found{};
}

struct PointWalk {
  win::POINT p{};
  bool answered = false;
  int32_t result = 0;
};

int ask_object(DisplayObject* o, EngineObjectTail*, void* data) {
  auto* w = static_cast<PointWalk*>(data);
  DisplayMessageArgs a{};
  a.x = w->p.x;
  a.y = w->p.y;
  // An object that does not answer passes the question on; the first that does ends the walk with
  // its result.
  if (!dobj_send(o, DM_UNDER_MOUSE, &a)) return 1;
  w->answered = true;
  w->result = a.result;
  return 0;
}

void show(int cursor) {
  // Skips setting a cursor that is already shown; clearing known gets past this, even for the same
  // number.
  if (g_c.known && cursor == g_c.cursor) return;
  g_c.known = true;
  g_c.cursor = cursor;
  // Recorded as the current choice, but the cursor on screen is left as it is.
  if (cursor == CZ_NO_CURSOR) return;
  if (cursor > CURS_CUSTOM_BASE) {
    // A custom cursor of the running piece's file.
    const CursorRef ref = curs_ref_from_number(ex_running_file(), cursor);
    curs_set_ref(ref.kind, ref.value);
    return;
  }
  curs_set_cursor(cursor > 0 ? cursor : CURS_ARROW);
}

void choose_cursor(const win::POINT& p) {
  PointWalk w;
  w.p = p;
  ex_cursor_pass_begin();
  ex_for_each_object(ask_object, &w, nullptr, nullptr);
  ex_cursor_pass_end();
  int cursor = 0;
  // A positive result picks that cursor and CZ_NO_CURSOR is kept; anything else becomes 0, which
  // leaves the choice to the zones and in the end to the arrow.
  if (w.answered) cursor = w.result == CZ_NO_CURSOR ? CZ_NO_CURSOR : w.result > 0 ? w.result : 0;
  if (cursor == 0)
    if (const Found f = zone_at(CZ_OWN_CURSOR | CZ_ENABLED, p); f.response)
      cursor = nd_get_attr(f.response, ANS_CURSOR);
  show(cursor);
}

int area_matching(const win::POINT& p, int check_leaving, int may_match) {
  // While the pointer is still inside the held area it has not left, so check_leaving is dropped.
  // For a hot object, inside means that the same object is on top, wherever it has moved; for
  // other types the rectangle noted at the match decides.
  if (check_leaving && g_c.held.response) {
    bool inside = false;
    if (is_hot_object(g_c.held.response)) {
      uint32_t icon = 0;
      int number = 0;
      inside = ex_hit_test(p.x, p.y, 0, &icon, &number) && icon == g_c.held.icon && number == g_c.held.number;
    } else {
      inside = contains(g_c.held.area, p);
    }
    if (inside) check_leaving = 0;
  }
  const Found f = zone_at(CZ_AREA_MATCH | CZ_ENABLED, p);
  if (!f.response) {
    if (check_leaving) g_c.held = Held{};
    if (g_c.hold_requested) {
      ex_release_area_match();
      g_c.hold_requested = false;
    }
    return 0;
  }
  // Staying in the held zone is no new match, but moving to a different object of the same
  // hot-object response is.
  if (f.response == g_c.held.response &&
      !(is_hot_object(f.response) && (f.icon != g_c.held.icon || f.number != g_c.held.number)))
    return 0;
  if (!may_match) return 0;
  // Set before ex_match_response runs: if that removes the zone, ex_remove_cursor_zone clears the
  // held match, and setting it afterwards would bring back a zone that is gone.
  g_c.held.response = f.response;
  g_c.held.icon = f.icon;
  g_c.held.number = f.number;
  g_c.held.area = win::RECT{};
  if (is_hot_object(f.response))
    ex_object_rect(f.icon, f.number, &g_c.held.area);
  else
    ex_response_area(f.response, &g_c.held.area);
  if (is_hot_object(f.response)) {
    // Recorded before the match, so the object is known by the time the response runs.
    ex_rec_set_matched_object(nd_parent(f.response), static_cast<int32_t>(nd_id_number(f.icon)));
    ex_notify_trigger(1, 0);
  }
  ex_trace("area match %u", nd_id_number(f.response));
  ex_match_response(f.response, 1);
  if (ex_erase_option(f.response) == 0) ex_hold_area_match(f.response);
  return 1;
}

// The arrays as records: zones of 10 bytes, areas of 20.
std::vector<uint8_t> zone_bytes() {
  // Each record holds the flags at byte 0, the response at 2 and the interaction at 6. Icons are
  // written as numbers, since restore makes ids for the file running then.
  std::vector<uint8_t> b(g_c.zones.size() * CZ_ZONE_BYTES);
  for (size_t i = 0; i < g_c.zones.size(); ++i) {
    uint8_t* p = b.data() + i * CZ_ZONE_BYTES;
    le_put16(p, g_c.zones[i].flags);
    le_put32(p + 2, nd_id_number(g_c.zones[i].response));
    le_put32(p + 6, nd_id_number(g_c.zones[i].interaction));
  }
  return b;
}
std::vector<uint8_t> area_bytes() {
  std::vector<uint8_t> b(g_c.areas.size() * CZ_AREA_BYTES);
  for (size_t i = 0; i < g_c.areas.size(); ++i) {
    uint8_t* p = b.data() + i * CZ_AREA_BYTES;
    const Area& a = g_c.areas[i];
    le_put32(p, nd_id_number(a.response));
    le_put32(p + 4, static_cast<uint32_t>(a.rect.left));
    le_put32(p + 8, static_cast<uint32_t>(a.rect.top));
    le_put32(p + 12, static_cast<uint32_t>(a.rect.right));
    le_put32(p + 16, static_cast<uint32_t>(a.rect.bottom));
  }
  return b;
}

void store_arrays() {
  const std::vector<uint8_t> z = zone_bytes(), a = area_bytes();
  if (g_c.zone_record) exrec_put_bytes(g_c.zone_record, z.data(), static_cast<uint32_t>(z.size()));
  if (g_c.area_record) exrec_put_bytes(g_c.area_record, a.data(), static_cast<uint32_t>(a.size()));
}

void write_state(EngineMessage* m) {
  if (!m->state) return;
  std::memset(m->state, 0, CZ_STATE_LENGTH);
  le_put16(m->state, static_cast<uint16_t>(CZ_STATE_TAG));
  // The state names the records and counts their elements; the counts let read_elements notice a
  // record that does not fit.
  le_put16(m->state + 2, g_c.zone_record);
  le_put32(m->state + 4, static_cast<uint32_t>(g_c.zones.size()));
  le_put16(m->state + 8, g_c.area_record);
  le_put32(m->state + 10, static_cast<uint32_t>(g_c.areas.size()));
  m->state_length = CZ_STATE_LENGTH;
}

// Reads a record of whole elements matching the saved count: 0, 8 when
// the record is missing, 5001 when it does not hold them.
int read_elements(uint16_t record, int32_t count, int size, std::vector<uint8_t>* out) {
  // The upper bound keeps the product below within 32 bits: 65535 areas of 20 bytes are 1310700.
  if (count < 0 || count > 65535) return EX_ERR_STATE_LENGTH;
  uint32_t length = 0;
  win::HGLOBAL h = record ? exrec_read_copy(record, &length) : nullptr;
  if (!h) return count == 0 && !record ? 0 : 8;
  // Three zones need exactly 30 bytes; a longer record is refused as well as a shorter one.
  const bool whole = length == static_cast<uint32_t>(count) * static_cast<uint32_t>(size);
  if (whole) {
    const auto* p = static_cast<const uint8_t*>(mem_deref(h));
    out->assign(p, p + length);
  }
  mem_free(h);
  return whole ? 0 : EX_ERR_STATE_LENGTH;
}

int restore(EngineMessage* m) {
  if (!m->state || m->state_length != CZ_STATE_LENGTH || le_get16s(m->state) != CZ_STATE_TAG)
    return EX_ERR_STATE_LENGTH;
  const uint16_t zone_record = le_get16(m->state + 2), area_record = le_get16(m->state + 8);
  std::vector<uint8_t> zb, ab;
  // Both records are read and decoded into locals, and g_c is replaced only at the end, so a
  // failure leaves the present zones as they were.
  if (const int e = read_elements(zone_record, le_get32s(m->state + 4), CZ_ZONE_BYTES, &zb)) return e;
  if (const int e = read_elements(area_record, le_get32s(m->state + 10), CZ_AREA_BYTES, &ab)) return e;
  std::vector<Zone> zones;
  for (size_t at = 0; at < zb.size(); at += CZ_ZONE_BYTES) {
    Zone z;
    z.flags = le_get16(zb.data() + at);
    z.response = map_in(le_get32(zb.data() + at + 2));
    z.interaction = map_in(le_get32(zb.data() + at + 6));
    // A zone of a response gone from the piece is not kept.
    if (nd_is_valid_icon(z.response)) zones.push_back(z);
  }
  std::vector<Area> areas;
  for (size_t at = 0; at < ab.size(); at += CZ_AREA_BYTES) {
    const uint8_t* p = ab.data() + at;
    Area a;
    a.response = map_in(le_get32(p));
    a.rect = win::RECT{le_get32s(p + 4), le_get32s(p + 8), le_get32s(p + 12), le_get32s(p + 16)};
    if (nd_is_valid_icon(a.response)) areas.push_back(a);
  }
  // ex_set_response_area and ex_get_response_area search with lower_bound, which needs the areas
  // in ascending order of these rebuilt ids.
  std::sort(areas.begin(), areas.end(), [](const Area& x, const Area& y) { return x.response < y.response; });
  g_c = Cursors{};
  g_c.zones = std::move(zones);
  g_c.areas = std::move(areas);
  g_c.zone_record = zone_record;
  g_c.area_record = area_record;
  curs_set_cursor(CURS_ARROW);
  return 0;
}

}  // namespace

int ex_cursor_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      g_c = Cursors{};
      g_c.zone_record = exrec_new_record();
      g_c.area_record = exrec_new_record();
      if (!g_c.zone_record || !g_c.area_record) return 8;
      store_arrays();
      write_state(m);
      curs_set_cursor(CURS_ARROW);
      return 0;
    case EM_RESTORE:
      return restore(m);
    case EM_SAVE:
      if (!m->state || m->state_length != CZ_STATE_LENGTH) return EX_ERR_STATE_LENGTH;
      store_arrays();
      write_state(m);
      return 0;
    case EM_FREE:
      exrec_release_record(g_c.zone_record);
      exrec_release_record(g_c.area_record);
      g_c = Cursors{};
      return 0;
    case EM_RESET:
      g_c.zones.clear();
      g_c.areas.clear();
      store_arrays();
      return 0;
    case EM_PAUSE:
    case EM_RESUME:
      ex_cursor_reset();
      return 0;
    case EM_EDIT:
      if (m->notice_kind == EX_EDIT_ICONS_DELETED) {
        // Drops the zones and areas of deleted icons, and below the held match too, so that none
        // refers to an icon that is gone.
        std::erase_if(g_c.zones, [](const Zone& z) { return !nd_is_valid_icon(z.response); });
        std::erase_if(g_c.areas, [](const Area& a) { return !nd_is_valid_icon(a.response); });
        if (g_c.held.response && !nd_is_valid_icon(g_c.held.response)) g_c.held = Held{};
      }
      return 0;
    default:
      return 0;
  }
}

void ex_add_cursor_zone(uint32_t response, int16_t position, uint16_t flags) {
  if (!response || ex_has_cursor_zone(response)) return;
  Zone z;
  z.flags = static_cast<uint16_t>(flags | CZ_ENABLED);
  if (ex_eval_icon_bool(response, kActiveIf, 1)) z.flags |= CZ_ACTIVE;
  z.response = response;
  z.interaction = nd_parent(response);
  // With three zones, position 1 inserts the new one second, while -1 or 7 appends it.
  const auto at = position < 0 || static_cast<size_t>(position) > g_c.zones.size()
                      ? g_c.zones.size()
                      : static_cast<size_t>(position);
  g_c.zones.insert(g_c.zones.begin() + static_cast<std::ptrdiff_t>(at), z);
  ex_activate_trigger(2, response, kActiveIf, 128, 0);
}

bool ex_has_cursor_zone(uint32_t response) {
  return zone_of(response) != nullptr;
}

void ex_enable_cursor_zone(uint32_t response, bool on) {
  if (Zone* z = zone_of(response))
    z->flags = static_cast<uint16_t>(on ? z->flags | CZ_ENABLED : z->flags & ~CZ_ENABLED);
}

void ex_set_zone_active(uint32_t response, bool on) {
  if (Zone* z = zone_of(response))
    z->flags = static_cast<uint16_t>(on ? z->flags | CZ_ACTIVE : z->flags & ~CZ_ACTIVE);
}

void ex_remove_cursor_zone(uint32_t response) {
  const auto it =
      std::find_if(g_c.zones.begin(), g_c.zones.end(), [&](const Zone& z) { return z.response == response; });
  if (it == g_c.zones.end()) return;
  const bool own = (it->flags & CZ_OWN_CURSOR) != 0;
  g_c.zones.erase(it);
  if (g_c.held.response == response) g_c.held = Held{};
  // The pointer may rest over the removed zone, and without a mouse move its cursor would stay, so
  // the choice is made again here.
  if (own && !ex_is_paused()) {
    win::POINT p{};
    ex_mouse_position(&p);
    scr_window_to_scene(&p);
    choose_cursor(p);
  }
}

int ex_cursor_zone_count() {
  return static_cast<int>(g_c.zones.size());
}

void ex_mouse_position(win::POINT* out) {
  win::POINT p{};
  win::GetCursorPos(&p);
  // Gives window coordinates; with no window the point stays in screen coordinates. The callers
  // here turn it into scene coordinates themselves.
  if (const win::HWND w = scr_window()) win::ScreenToClient(w, &p);
  *out = p;
}

int ex_cursor_moved(const win::POINT* point, int check_leaving, int may_match) {
  if (ex_is_paused()) return 0;
  win::POINT p{};
  // A given point is used as it is and must be in scene coordinates; null asks for the present
  // mouse position.
  if (point) {
    p = *point;
  } else {
    ex_mouse_position(&p);
    scr_window_to_scene(&p);
  }
  choose_cursor(p);
  return area_matching(p, check_leaving, may_match);
}

void ex_set_response_area(uint32_t response, const win::RECT* rect) {
  // The search gives either the response's entry or the place where it belongs, so the order
  // holds: 7 goes in between 4 and 9.
  const auto it = std::lower_bound(g_c.areas.begin(), g_c.areas.end(), response,
                                   [](const Area& a, uint32_t r) { return a.response < r; });
  if (it != g_c.areas.end() && it->response == response)
    it->rect = *rect;
  else
    g_c.areas.insert(it, Area{response, *rect});
}

bool ex_get_response_area(uint32_t response, win::RECT* out) {
  const auto it = std::lower_bound(g_c.areas.begin(), g_c.areas.end(), response,
                                   [](const Area& a, uint32_t r) { return a.response < r; });
  const bool found = it != g_c.areas.end() && it->response == response;
  // Emptied when nothing is found, so the caller does not read an old rectangle; out may be null.
  if (out) *out = found ? it->rect : win::RECT{};
  return found;
}

void ex_remove_response_area(uint32_t response) {
  std::erase_if(g_c.areas, [&](const Area& a) { return a.response == response; });
}

int ex_is_area_match_response(uint32_t response) {
  const int type = ex_response_type(response);
  return (type == ANS_HOT_SPOT || type == ANS_HOT_OBJECT) && nd_get_attr(response, kInAreaAttr) &&
                 !nd_get_attr(response, kDoubleClickAttr)
             ? 1
             : 0;
}

void ex_request_area_hold() {
  g_c.hold_requested = true;
}

int ex_cursor_index() {
  return g_c.cursor;
}

int ex_cursor_hidden() {
  return g_c.cursor == CZ_NO_CURSOR ? 1 : 0;
}

void ex_cursor_clear() {
  // The blank cursor is set without going through show, so the next choice must be shown even if
  // it is the arrow.
  g_c.known = false;
  g_c.cursor = 0;
  curs_set_cursor(CURS_BLANK);
}

void ex_cursor_reset() {
  g_c.known = false;
}

void ex_cursor_zone_notice(uint32_t response, int code) {
  const int type = ex_response_type(response);
  if (type != ANS_HOT_SPOT && type != ANS_HOT_OBJECT) return;
  switch (code) {
    case RM_PREPARE:
    case RM_WAIT_AGAIN:
    case RM_CONTEXT_AGAIN: {
      const uint16_t flags = static_cast<uint16_t>((nd_get_attr(response, ANS_CURSOR) ? CZ_OWN_CURSOR : 0) |
                                                   (ex_is_area_match_response(response) ? CZ_AREA_MATCH : 0));
      if (!flags) return;
      // Enabled again rather than added anew, so the zone keeps its place in the search order.
      if (ex_has_cursor_zone(response))
        ex_enable_cursor_zone(response, true);
      else
        ex_add_cursor_zone(response, -1, flags);
      return;
    }
    case RM_REMOVE:
      ex_remove_cursor_zone(response);
      return;
    case RM_SUSPEND:
    case RM_RESUME:
      // A suspended zone stays in the list; of the codes here only RM_REMOVE takes it out.
      ex_enable_cursor_zone(response, code == RM_RESUME);
      return;
    case RM_ACTIVATE:
    case RM_DEACTIVATE:
      ex_set_zone_active(response, code == RM_ACTIVATE);
      return;
    default:
      return;
  }
}
