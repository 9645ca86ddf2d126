// Placeholders of the stored text record: its header read, and text objects
// packed into and unpacked from the record in this platform's byte order.
#include "text/pending_stored.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/iconprop.h"

namespace {
// Reads, patches, unpacks and packs a stored text record: a 76-byte header, then the sections for
// runs, lines, ranges, styles and characters, in that order. ed_unpack has read_sections check
// sizes and positions first, so its copy loops can index the record without further tests.
// ed_pack_range writes the same layout from a live text object, leaving the line and style
// sections empty. ed_stored_change_draw alters two header fields in a copy and serves the icon
// properties through the hook that ed_stored_install_hooks sets. Drawing and byte order conversion
// do nothing and answer 0.
constexpr uint32_t kHeaderSize = 76;
}

// The size test covers the fixed offsets read below, the last of which ends at byte 54. On a 0
// answer out is left untouched.
int ed_stored_frame(const void* record, uint32_t size, StoredTextFrame* out) {
  if (!record || !out || size < kHeaderSize) return 0;
  const auto* p = static_cast<const uint8_t*>(record);
  out->layout = win::RECT{le_get16s(p + 4), le_get16s(p + 6), le_get16s(p + 8), le_get16s(p + 10)};
  out->border = le_get16s(p + 48);
  out->scroll_adjust = le_get16s(p + 50);
  out->has_scroll = le_get16s(p + 52) != 0 ? 1 : 0;
  return 1;
}

int ed_stored_draw(win::HDC /*device*/, const void* /*record*/, uint32_t /*size*/, const win::RECT* /*r*/,
                   uint32_t /*icon*/, int /*embedding*/) {
  return 0;
}

int ed_stored_convert_order(void* /*record*/, uint32_t /*size*/, int /*from_foreign*/) {
  return 0;
}
// The stored values are compared before anything is allocated, so 0 has two meanings and a caller
// must look at *out as well. With mode 1 stored, a request for mode 1 and no smoothing flag
// returns 0 with *out null.
int ed_stored_change_draw(const void* record, uint32_t size, int set_mode, int mode, int set_smoothing,
                          int smoothing, win::HGLOBAL* out, uint32_t* out_size) {
  if (!out || !out_size) return 4;
  *out = nullptr;
  *out_size = 0;
  // The outputs are already cleared here, so answer 11, or 4 from a failed copy, leaves a null
  // block and size 0.
  if (!record || size < kHeaderSize) return 11;
  const auto* p = static_cast<const uint8_t*>(record);
  const bool mode_differs = set_mode && le_get16s(p + 24) != mode;
  const bool smoothing_differs = set_smoothing && le_get16s(p + 74) != smoothing;
  if (!mode_differs && !smoothing_differs) return 0;
  win::HGLOBAL copy = mem_new_copy(record, size);
  if (!copy) return 4;
  auto* q = static_cast<uint8_t*>(mem_deref(copy));
  if (mode_differs) le_put16(q + 24, static_cast<uint16_t>(mode));
  if (smoothing_differs) le_put16(q + 74, static_cast<uint16_t>(smoothing));
  *out = copy;
  *out_size = size;
  return 0;
}

void ed_stored_install_hooks() {
  iprop_list_hooks().change_text = [](const void* record, uint32_t size, int,
                                      const IpropDisplayChange* change, win::HGLOBAL* result,
                                      uint32_t* result_size) {
    const int r = ed_stored_change_draw(record, size, change->set_mode, change->mode, change->set_antialias,
                                        change->antialias, result, result_size);
    // Success stays 0 and the memory answer 4 becomes 8. Any other answer, such as 11 for a short
    // record, becomes 5002.
    return r == 0 ? 0 : (r == 4 ? 8 : 5002);
  };
}

namespace {

win::RECT get_rect(const uint8_t* p) {
  return win::RECT{le_get16s(p), le_get16s(p + 2), le_get16s(p + 4), le_get16s(p + 6)};
}
// Each edge is cut to 16 bits, so only values from -32768 to 32767 come back unchanged through
// get_rect.
void put_rect(uint8_t* p, const win::RECT& r) {
  le_put16(p, static_cast<uint16_t>(r.left));
  le_put16(p + 2, static_cast<uint16_t>(r.top));
  le_put16(p + 4, static_cast<uint16_t>(r.right));
  le_put16(p + 6, static_cast<uint16_t>(r.bottom));
}

// The sections of a record, checked against its size and its text.
struct Sections {
  // Section sizes in bytes as the header gives them, not entry counts.
  uint32_t runs = 0, lines = 0, ranges = 0, styles = 0, text = 0;
  // Offsets from the record's start, in 64 bits so that adding 32-bit sizes cannot wrap past the
  // size check.
  uint64_t runs_at = 0, ranges_at = 0, text_at = 0;
};

bool read_sections(const uint8_t* p, uint32_t size, Sections* s) {
  if (size < kHeaderSize) return false;
  const uint32_t version = le_get32(p);
  if (version != 9 && version != 10) return false;
  s->runs = le_get32(p + 26);
  s->text = le_get32(p + 38);
  s->lines = le_get32(p + 60);
  s->ranges = le_get32(p + 64);
  s->styles = le_get32(p + 68);
  s->runs_at = kHeaderSize;
  s->ranges_at = s->runs_at + s->runs + s->lines;
  s->text_at = s->ranges_at + uint64_t{s->ranges} + s->styles;
  if (s->text_at + s->text > size || s->text > static_cast<uint32_t>(ED_MAX_TEXT)) return false;
  // A run section is either absent or a 16-bit entry size, which must be 8, followed by 8-byte
  // runs: 18 bytes hold two runs and 2 bytes hold none.
  if (s->runs && (s->runs < 2 || (s->runs - 2) % 8 != 0 || le_get16s(p + s->runs_at) != 8)) return false;
  if (s->ranges % 10 != 0) return false;
  const int length = static_cast<int>(s->text);
  int previous = -1;
  // Equal neighbouring starts pass, and a start may stand at the very end of the text.
  for (uint64_t at = s->runs_at + 2; s->runs && at < s->runs_at + s->runs; at += 8) {
    const int start = le_get16s(p + at);
    if (start < 0 || start > length || start < previous) return false;
    previous = start;
  }
  for (uint64_t at = s->ranges_at; at < s->ranges_at + s->ranges; at += 10) {
    const int start = le_get16s(p + at), end = le_get16s(p + at + 2);
    if (start < 0 || end < start || end > length) return false;
  }
  return true;
}

}  // namespace

TextHandle ed_unpack(win::HGLOBAL record, int file, win::HWND window) {
  const uint32_t size = record ? mem_get_size(record) : 0;
  const auto* p = static_cast<const uint8_t*>(record ? mem_lock(record) : nullptr);
  Sections s;
  if (!p || !read_sections(p, size, &s)) {
    if (p) mem_unlock(record);
    return TextHandle();
  }
  const win::RECT layout = get_rect(p + 4), display = get_rect(p + 12);
  TextHandle h = ed_create(&display, &layout, file, window);
  // The text goes in before the runs and ranges because their positions refer to it. The length
  // test that follows rejects the object if not all characters arrived.
  if (h) ed_insert_text(h, reinterpret_cast<const char*>(p + s.text_at), static_cast<int>(s.text));
  auto* r = h ? static_cast<TextObject*>(win::GlobalLock(h)) : nullptr;
  bool ok = r && r->length == static_cast<int16_t>(s.text);
  const int run_count = s.runs ? static_cast<int>((s.runs - 2) / 8) : 0;
  if (ok && run_count > 0) {
    ok = win::GlobalReAlloc(r->run_block, sizeof(TextRun) * (run_count + 1), win::GMEM_MOVEABLE) != nullptr;
    if (ok) {
      auto* t = static_cast<TextRun*>(win::GlobalLock(r->run_block));
      for (int i = 0; i < run_count; ++i) {
        const uint8_t* e = p + s.runs_at + 2 + 8 * i;
        t[i] = TextRun{le_get16s(e), le_get16s(e + 2), le_get16s(e + 4), le_get16s(e + 6)};
      }
      t[0].start = 0;  // the first run always covers the text's start
      win::GlobalUnlock(r->run_block);
      r->run_count = static_cast<int16_t>(run_count);
    }
  }
  // The first range that cannot be added ends the loop and, through ok, discards the whole object
  // below.
  for (uint64_t at = s.ranges_at; ok && at < s.ranges_at + s.ranges; at += 10) {
    const RangeEntry e{le_get16s(p + at), le_get16s(p + at + 2), static_cast<int32_t>(le_get32(p + at + 4)),
                       static_cast<int8_t>(p[at + 8]), 0};
    ok = ed_record_add_range(r, &e) != 0;
  }
  if (ok) {
    r->line_spacing = le_get16s(p + 22);
    r->draw_mode = le_get16s(p + 24);
    r->background = static_cast<int32_t>(le_get32(p + 42));
    r->border = le_get16s(p + 48);
    // A stored platform byte of 0 is taken as 1.
    r->text_platform = p[72] ? p[72] : 1;
    r->foreign_metrics = (p[73] & 2) ? 1 : 0;
    r->smoothing = le_get16s(p + 74);
    r->sel_start = r->sel_end = 0;
    r->first_changed = ED_LAYOUT_ALL;
  }
  if (r) win::GlobalUnlock(h);
  mem_unlock(record);
  // Both locks are released by now, so a partly filled object can be destroyed instead of reaching
  // the caller.
  if (!ok && h) {
    ed_destroy(h);
    return TextHandle();
  }
  return h;
}

// Positions are clamped, not refused: a negative start becomes 0, an end past the text is cut, and
// 5..2 becomes the empty 5..5. Object and tables stay locked until the characters are copied.
win::HGLOBAL ed_pack_range(TextHandle object, int start, int end, int /*clipboard*/, uint32_t* size) {
  auto* r = object ? static_cast<TextObject*>(win::GlobalLock(object)) : nullptr;
  if (!r) return win::HGLOBAL();
  if (start < 0) start = 0;
  if (end > r->length) end = r->length;
  if (end < start) end = start;
  ed_lock_tables(r);
  std::vector<TextRun> runs;
  // For 12..25 over runs starting at 0, 10 and 20, the first is skipped because the next starts by
  // 12, the second is kept at 0 and the third moves to 8. An empty selection still keeps one run,
  // so its style is not lost.
  for (int i = 0; i < r->run_count; ++i) {
    TextRun t = r->runs[i];
    // The first run kept is the one that holds the start.
    if (i + 1 < r->run_count && r->runs[i + 1].start <= start) continue;
    if (t.start >= end && !runs.empty()) break;
    t.start = static_cast<int16_t>(t.start > start ? t.start - start : 0);
    runs.push_back(t);
  }
  std::vector<RangeEntry> ranges;
  for (int i = 0; i < r->range_count; ++i) {
    RangeEntry e = r->ranges[i];
    // Ranges are clipped and made relative to the cut: 5..15 packed for 10..30 becomes 0..5.
    if (e.end < start || e.start > end) continue;
    e.start = static_cast<int16_t>(std::max<int>(e.start, start) - start);
    e.end = static_cast<int16_t>(std::min<int>(e.end, end) - start);
    ranges.push_back(e);
  }
  const uint32_t run_bytes = runs.empty() ? 0 : static_cast<uint32_t>(2 + 8 * runs.size());
  const uint32_t range_bytes = static_cast<uint32_t>(10 * ranges.size());
  const uint32_t text_bytes = static_cast<uint32_t>(end - start);
  uint32_t total = kHeaderSize + run_bytes + range_bytes + text_bytes;
  // The block is padded to an even size, 109 bytes becoming 110. The header keeps the true text
  // length, so the padding is not read as text.
  total += total & 1;
  // Starting from zeros gives the header fields not set below, among them the line and style
  // sizes, the value 0.
  std::vector<uint8_t> out(total, 0);
  uint8_t* p = out.data();
  le_put32(p, 10);
  put_rect(p + 4, r->layout);
  put_rect(p + 12, r->display);
  le_put16(p + 22, static_cast<uint16_t>(r->line_spacing));
  le_put16(p + 24, static_cast<uint16_t>(r->draw_mode));
  le_put32(p + 26, run_bytes);
  le_put32(p + 38, text_bytes);
  le_put32(p + 42, static_cast<uint32_t>(r->background));
  le_put16(p + 48, static_cast<uint16_t>(r->border));
  le_put32(p + 64, range_bytes);
  p[72] = 1;
  // Bit 0 of byte 73 tells that each packed character is below 128, which also holds for an empty
  // selection.
  bool ascii = true;
  for (int i = start; i < end; ++i) ascii = ascii && static_cast<uint8_t>(r->text[i]) < 128;
  p[73] = static_cast<uint8_t>((ascii ? 1 : 0) | (r->foreign_metrics ? 2 : 0));
  le_put16(p + 74, static_cast<uint16_t>(r->smoothing));
  uint8_t* q = p + kHeaderSize;
  if (run_bytes) {
    le_put16(q, 8);
    q += 2;
    for (const TextRun& t : runs) {
      le_put16(q, static_cast<uint16_t>(t.start));
      le_put16(q + 2, static_cast<uint16_t>(t.shift));
      le_put16(q + 4, static_cast<uint16_t>(t.style));
      le_put16(q + 6, static_cast<uint16_t>(t.flags));
      q += 8;
    }
  }
  for (const RangeEntry& e : ranges) {
    le_put16(q, static_cast<uint16_t>(e.start));
    le_put16(q + 2, static_cast<uint16_t>(e.end));
    le_put32(q + 4, static_cast<uint32_t>(e.value));
    q[8] = static_cast<uint8_t>(e.kind);
    q += 10;
  }
  if (text_bytes) std::memcpy(q, r->text + start, text_bytes);
  ed_unlock_tables(r);
  win::GlobalUnlock(object);
  win::HGLOBAL block = mem_new_copy(out.data(), total);
  // The size is written only along with a block; on failure the caller's variable keeps its old
  // value.
  if (block && size) *size = total;
  return block;
}
