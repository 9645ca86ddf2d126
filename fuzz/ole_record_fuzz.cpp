// Stored OLE records from pieces: restored as the editor and the running
// piece restore them, drawn, written back (which must give the same bytes,
// whether the record was sound or kept as damaged), turned to the other byte
// order and back (which must also give the same bytes when the turn was
// taken), rendered and made static inside a picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/pigapi.h"
#include "frame/mem32_w.h"
#include "media/oleobj.h"
#include "toolbox/tbole.h"
#include "win/gdi.h"
#include "win/user_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    win::test::reset_user();
    return true;
  }();
  (void)ready;
  if (size > (1u << 16)) return 0;
  const auto n = static_cast<uint32_t>(size);
  const std::vector<uint8_t> in(data, data + size);

  OleRecordView v;
  const bool sound = ole_read_record(in.data(), n, &v) == 0;
  // A snapshot that would be drawn larger than a small canvas is legitimate
  // but only slow: keep the drawn bounds small.
  const win::RECT bounds{0, 0, 24, 16};
  // The editor places the object at its item's rectangle, which for
  // records this program stored is the record's own bounds.
  const win::RECT item = sound ? v.bounds : bounds;
  OleDisplayObject o;
  if (tb_ole_from_stored(&o, in.data(), n, &item, 1, DOBJ_VISIBLE)) {
    win::HDC dc = win::CreateCompatibleDC(win::HDC());
    win::HBITMAP bm = win::CreateBitmap(32, 24, 1, 32, nullptr);
    win::HGDIOBJ old = win::SelectObject(dc, bm);
    ole_draw(&o.head, dc, &bounds);
    win::SelectObject(dc, old);
    win::DeleteObject(bm);
    win::DeleteDC(dc);
    uint32_t back_size = 0;
    win::HGLOBAL back = tb_ole_data(&o.head, &back_size);
    if (back && size > 0) {
      const void* p = mem_lock(back);
      if (back_size != n || std::memcmp(p, in.data(), n) != 0) std::abort();
      mem_unlock(back);
    }
    mem_free(back);
    dobj_send(&o.head, DM_REMOVE, nullptr);
  }

  for (int from_foreign : {0, 1}) {
    std::vector<uint8_t> turned = in;
    if (ole_swap_record(turned.data(), n, from_foreign) == 0) {
      if (ole_swap_record(turned.data(), n, !from_foreign) != 0 || turned != in) std::abort();
    } else if (turned != in) {
      std::abort();
    }
  }

  if (sound && v.bounds.right - v.bounds.left <= 64 && v.bounds.bottom - v.bounds.top <= 64) {
    win::HGLOBAL dib{};
    const win::RECT small{0, 0, 12, 9};
    if (ole_record_to_dib(in.data(), n, &small, &dib) == 0) mem_free(dib);
    PigContext c{};
    PigDrawState emitted, pending;
    pig_state_init(&emitted);
    pig_state_init(&pending);
    c.emitted = &emitted;
    c.pending = &pending;
    if (pig_open_writer(0, &c, 256, 256) == 0) {
      pig_set_mode(&c, static_cast<uint8_t>(size % 3));
      pig_record_ole(&c, &small, in.data(), n);
      win::HGLOBAL picture = pig_close(&c).picture;
      win::HGLOBAL made{};
      if (picture && ole_picture_make_static(picture, 0, &made) == 1) mem_free(made);
      mem_free(picture);
    }
  }
  return 0;
}
