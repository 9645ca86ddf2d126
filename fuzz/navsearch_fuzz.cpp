// The search result list restored from arbitrary bytes, as the records file
// gives it back, and the navigation windows' texts and rectangles read from
// arbitrary root-icon tags. The input: one byte choosing the tag (42 to 60),
// then the tag's bytes and the list's bytes, split at the second byte's
// count. Every kept entry must name icons of the piece and the texts must be
// ended within their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/exhsdlg.h"
#include "engine/exsearch.h"
#include "fm_fuzz_piece.h"
#include "frame/str.h"
#include "store/ndhooks.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "navsearch_fuzz: %s\n", what);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  static const bool started = [] {
    str_init_text("E");
    nd_file_hooks().current_file = [] { return 1; };
    return true;
  }();
  (void)started;
  fm_fuzz::Piece piece;
  if (!piece.movie) return 0;
  const auto tag = static_cast<int16_t>(42 + data[0] % 19);
  size_t split = data[1];
  data += 2;
  size -= 2;
  if (split > size) split = size;
  const IconId root = nd_make_id(1, 1);
  nd_put_block(root, tag, data, static_cast<uint16_t>(split));

  char text[32];
  std::memset(text, 'x', sizeof text);
  ex_nav_text(1, tag, text, 17);
  if (!std::memchr(text, '\0', 17)) fail("a text not ended within its buffer");
  int32_t r[4];
  for (int dialog = 100; dialog <= 102; ++dialog) {
    if (!ex_window_rect_get(1, dialog, r)) continue;
    if (r[2] <= 0 || r[3] <= 0) fail("an empty rectangle given back");
    for (const int32_t v : r)
      if (v < -32767 || v > 32767) fail("a rectangle beyond the screen's coordinates given back");
  }

  const int kept = ex_found_restore(data + split, static_cast<uint32_t>(size - split), 0);
  if (kept < 0 || kept > static_cast<int>((size - split) / EX_FOUND_ENTRY_SIZE))
    fail("more entries than bytes");
  if (ex_found_count() != kept) fail("count differs from entries kept");
  for (int n = 1; n <= kept; ++n) {
    ExFoundEntry e{};
    if (!ex_found_get(&e, n) || !nd_is_valid_icon(e.icon) || !nd_is_valid_icon(e.page))
      fail("an entry naming no icon of the piece");
  }
  ex_search_reset();
  return 0;
}
