// Pictures of 100 to 10,000 mixed items (shapes, polygons, state changes,
// small inline bitmaps and text items): recorded, played back through the
// state callbacks and a counting table, and copied, with the cost per item
// as the picture grows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "display/pigcopy.h"
#include "display/pigexec.h"
#include "frame/le.h"
#include "frame/mem32_w.h"

namespace {

// An 8 by 8 4-bit bitmap of 16 colours.
win::HGLOBAL small_bitmap() {
  uint32_t stride = dib_row_bytes(8, 4);
  // One block holds a packed bitmap: 40 header bytes, a palette of 16 entries of 4 bytes, then the
  // rows. That puts the first pixel byte at 40 + 64 = 104, the offset used below.
  win::HGLOBAL b = mem_alloc(40 + 64 + stride * 8, MEM_MOVABLE_ZERO);
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  DibHeader h{40, 8, 8, 1, 4, 0, 0, 0, 0, 16, 0};
  std::memcpy(p, &h, 40);
  // Equal red, green and blue give a grey ramp, from black at 0 to 0xE1E1E1 at 15.
  for (int i = 0; i < 16; ++i) dib_rgb_to_quad(static_cast<win::COLORREF>(i * 0x0F0F0F), p + 40 + 4 * i);
  for (uint32_t i = 0; i < stride * 8; ++i) p[104 + i] = static_cast<uint8_t>(i * 37);
  mem_unlock(b);
  return b;
}

// Builds 76 bytes of fixed fields followed by the characters. The 24 copied bytes are 23
// characters and the closing zero, and the length field at offset 38 must agree with them.
std::vector<uint8_t> stored_text() {
  std::vector<uint8_t> t(76 + 24, 0);
  le_put32(&t[0], 10);
  le_put16(&t[8], 200);
  le_put16(&t[10], 40);
  le_put32(&t[38], 24);
  std::memcpy(&t[76], "A line of text to show.", 24);
  return t;
}

// Records n mixed items; the picture.
win::HGLOBAL record(int n, win::HGLOBAL bitmap, const std::vector<uint8_t>& text) {
  PigContext c{};
  // The context only points at these two states, which live on this stack frame, so the picture
  // has to be closed before the function returns.
  PigDrawState emitted, pending;
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  pig_open_writer(0, &c, 512, 512);
  win::POINT pts[8];
  for (int i = 0; i < n; ++i) {
    // The steps scatter the items without a random generator, so that each run records the same
    // picture: item 50 lands at x = 650 % 600 = 50, y = 350.
    int x = (i * 13) % 600, y = (i * 7) % 400;
    win::RECT r{x, y, x + 30, y + 20};
    // The product is computed as an int; at 10,000 items it reaches about 660 million, which still
    // fits.
    if (i % 5 == 0) pig_set_fill_color(&c, static_cast<uint32_t>(i * 0x010203));
    if (i % 7 == 0) pig_set_pen_size(&c, 1 + i % 3, 1 + i % 3);
    switch (i % 10) {
      case 0:
      case 1:
      case 2:
        pig_record_rect(&c, &r);
        break;
      case 3:
      case 4:
        pig_record_line(&c, x, y, x + 40, y + 10);
        break;
      case 5:
        pig_record_oval(&c, &r);
        break;
      case 6:
        pig_record_round_rect(&c, &r, 6, 6);
        break;
      case 7:
        // A zigzag of points 4 apart, 28 wide and 9 high, which stays within the 30 by 20 bounds
        // passed with it.
        for (int k = 0; k < 8; ++k) pts[k] = win::POINT{x + k * 4, y + (k % 2) * 9};
        pig_record_polygon(&c, &r, 8, pts);
        break;
      case 8:
        pig_record_arc(&c, &r, x + 30, y, x, y + 20);
        break;
      case 9:
        // Items ending in 9 share this case: in the first hundred, 49 and 99 carry the bitmap, 19
        // the text, and the other seven are pies.
        if (i % 50 == 49) {
          win::RECT src{0, 0, 8, 8};
          pig_record_bitmap(&c, bitmap, win::HGLOBAL(), &src, &r);
        } else if (i % 100 == 99 || i % 100 == 19) {
          pig_record_text(&c, &r, text.data(), static_cast<uint32_t>(text.size()));
        } else {
          pig_record_pie(&c, &r, x + 30, y, x, y + 20);
        }
        break;
    }
  }
  // The handle passes to the caller, which frees it with mem_free.
  return pig_close(&c).picture;
}

// The play context must stay the first member: count_item receives a pointer to its start and
// casts it back to the whole struct to reach the counter.
struct Counting {
  PigPlayContext play;
  int64_t drawn;
};

int32_t count_item(PigContext* c) {
  ++reinterpret_cast<Counting*>(c)->drawn;
  return 0;
}

// The rate is n times the iterations over the elapsed time, then inverted to give seconds per
// item: 1,000 items in 50 microseconds show as 50 ns.
void per_item(benchmark::State& state, int n) {
  state.counters["per_item"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PigRecord(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  win::HGLOBAL bitmap = small_bitmap();
  std::vector<uint8_t> text = stored_text();
  for (auto _ : state) {
    win::HGLOBAL p = record(n, bitmap, text);
    benchmark::DoNotOptimize(p);
    // Freed inside the timed loop, so the figure includes the release; otherwise the pictures
    // would pile up over the iterations.
    mem_free(p);
  }
  mem_free(bitmap);
  per_item(state, n);
}
BENCHMARK(BM_PigRecord)->Arg(100)->Arg(1000)->Arg(10000);

void BM_PigPlay(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  win::HGLOBAL bitmap = small_bitmap();
  win::HGLOBAL p = record(n, bitmap, stored_text());
  for (auto _ : state) {
    Counting t{};
    pig_draw_begin(&t.play, p, 0);
    // The state callbacks go in first and the nine drawing entries are replaced afterwards, so
    // that filling the table cannot undo the counting.
    pig_state_table(&t.play.table);
    for (uint16_t op :
         {PIG_BITMAP, PIG_RECT, PIG_LINE, PIG_OVAL, PIG_ROUND_RECT, PIG_PIE, PIG_ARC, PIG_POLYGON, PIG_TEXT})
      t.play.table.entry[op] = count_item;
    if (pig_draw_run(&t.play) != 0) state.SkipWithError("the walk failed");
    pig_draw_end(&t.play);
    benchmark::DoNotOptimize(t.drawn);
  }
  mem_free(p);
  mem_free(bitmap);
  per_item(state, n);
}
BENCHMARK(BM_PigPlay)->Arg(100)->Arg(1000)->Arg(10000);

void BM_PigCopy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  win::HGLOBAL bitmap = small_bitmap();
  win::HGLOBAL p = record(n, bitmap, stored_text());
  for (auto _ : state) {
    PigCopyContext copy;
    pig_copy_begin(&copy, p, 0, 0);
    if (pig_copy_run(&copy) != 0) state.SkipWithError("the copy failed");
    // The copy is a picture of its own, freed here on each pass while the source p serves the next
    // one.
    PigPicture made = pig_copy_end(&copy);
    mem_free(made.picture);
  }
  mem_free(p);
  mem_free(bitmap);
  per_item(state, n);
}
BENCHMARK(BM_PigCopy)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
