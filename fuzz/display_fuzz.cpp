// The display of an icon built from arbitrary bytes: the first byte picks
// the positioning (0 to 5) and whether "Erase Previous Content" is set, then
// positioning tags {u8 which of 5, 12, 15, 16, 75; u8 length; bytes} until a
// tag byte of 0xFF, and the rest is the icon's display record. The display
// is made, placed, drawn into a memory context, hit-tested, moved and
// erased; a damaged record fails the display alone, and nothing it made
// outlives the erase.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "display/dispobj.h"
#include "display/screen_w.h"
#include "engine/exdisp.h"
#include "engine/exobj.h"
#include "engine/exwind.h"
#include "frame/fs_w.h"
#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/utils.h"
#include "win/gdi.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "display_fuzz: %s\n", what);
  __builtin_trap();
}

constexpr int16_t kTags[5] = {5, 12, 15, 16, 75};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  static bool started = false;
  if (!started) {
    mem_set_budget();
    str_init_text("E");
    rm_startup();
    nd_files_init();
    sd_init();
    started = true;
  }
  MemoryFile* file = MemoryFile::Create();
  if (!file) return 0;
  RecordFileOpen request{file, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  if (nd_file_create(&request, 1) != 0) {
    file->Destroy(1);
    return 0;
  }
  const IconId icon = nd_create_icon(1, ND_DISPLAY, "fuzz", 0);
  if (icon) {
    nd_link_at(icon, nd_make_id(1, 1), 2, 1);
    nd_set_attr(icon, 5, data[0] % 6);
    nd_set_attr(icon, 0x2030001, (data[0] >> 3) & 1);
    size_t at = 1;
    while (at + 2 <= size && data[at] != 0xFF) {
      const int16_t tag = kTags[data[at] % 5];
      const size_t n = data[at + 1];
      at += 2;
      if (at + n > size) break;
      nd_put_block(icon, tag, data + at, static_cast<uint16_t>(n));
      at += n;
    }
    if (at < size && data[at] == 0xFF) ++at;
    if (const RecordId record = nd_new_graphics_record(icon)) {
      win::HGLOBAL block = mem_new_copy(data + at, static_cast<uint32_t>(size - at));
      if (block && rm_put_record(record, 52, block, static_cast<uint32_t>(size - at)) == 0) {
        const uint32_t id = ex_create_icon_display(icon, 0);
        if (id && !ex_object_exists(icon, 0)) fail("an id without its object");
        if (DisplayObject* o = ex_find_object(icon, 0)) {
          win::HDC screen = win::GetDC(win::HWND{});
          win::HDC dc = win::CreateCompatibleDC(screen);
          win::ReleaseDC(win::HWND{}, screen);
          win::HBITMAP bitmap = win::CreateCompatibleBitmap(dc, 64, 64);
          win::HGDIOBJ old = win::SelectObject(dc, bitmap);
          DisplayMessageArgs a;
          dobj_clear_args(&a);
          a.dc = dc;
          dobj_send(o, DM_HIGHLIGHT, &a);
          dobj_clear_args(&a);
          a.x = 5;
          a.y = 5;
          dobj_send(o, DM_HIT, &a);
          win::SelectObject(dc, old);
          win::DeleteObject(bitmap);
          win::DeleteDC(dc);
          ex_unlock_objects();
        }
        // Shown again: placed by its positioning and moved.
        ex_display_icon(icon, EXD_RESTACK);
        ex_erase_all();
        if (ex_object_exists(icon, 0)) fail("an erased display is still there");
      }
      rm_release_record(record, 0);
    }
  }
  const RmFileHandle handle = rm_file_handle(1);
  nd_file_release(1);
  rm_close_file(1);
  fs_take_memory_data(handle, nullptr, nullptr);
  file->Destroy(1);
  scr_reset_for_test();
  return 0;
}
