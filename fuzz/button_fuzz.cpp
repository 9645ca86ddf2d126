// Opens fuzzed button data as a piece's would be read: blocks of the button
// list (record type 31), the information list (33), a state-data record
// (57) and the default button under tag 59 of the first icon are put into a
// new piece, which is upgraded and repaired; every button is then drawn and
// hit-tested in every state, converted from the other byte order and back,
// and copied into a second piece, where it is found again and deleted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/btnclp.h"
#include "display/btndraw.h"
#include "display/btnxv.h"
#include "display/button.h"
#include "display/pigengine.h"
#include "frame/fsp.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/swap.h"
#include "store/fgroup.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "text/tstyle.h"
#include "win/gdi.h"

namespace {

int g_current = 1;

struct Piece {
  MemoryFile* file = nullptr;
  RmFileHandle handle{};
  bool open = false;
  bool make(int slot) {
    file = MemoryFile::Create();
    if (!file) return false;
    RecordFileOpen request{
        file, static_cast<int16_t>(slot), RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    if (rm_open_file(&request) != 0) return false;
    handle = rm_file_handle(slot);
    open = nd_file_new(slot, false) == 0;
    if (open) ts_open_table(slot);
    return open;
  }
  void close(int slot) {
    if (open) {
      nd_file_release(slot);
      ts_close_table(slot);
    }
    if (file) {
      rm_close_file(slot);
      fs_take_memory_data(handle, nullptr, nullptr);
      file->Destroy(1);
    }
  }
};

int visit(ButtonId id, uint8_t, ButtonRecord* record, ButtonInfo* info, int, void* user) {
  auto* dc = static_cast<win::HDC*>(user);
  const win::RECT at{2, 2, 62, 42};
  for (int s = 0; s < BTN_STATE_COUNT; ++s) {
    for (uint8_t flags : {uint8_t{0}, uint8_t{BTN_DRAW_RESOLVE | BTN_DRAW_SIZE}, uint8_t{0x41}}) {
      BtnLayout l;
      btn_draw(*dc, 1, record, flags, "Go", s, &at, &l, nullptr, 0);
    }
    for (int y = 0; y < 44; y += 7)
      for (int x = 0; x < 64; x += 9) btn_hit_test(id, s, &at, win::POINT{x, y});
  }
  win::RECT b;
  btn_bounds(id, "Go", &at, false, &b);
  btn_draw_scaled(*dc, id, "Go", 0, &at, true);
  ButtonRecord copy = *record;
  btn_swap_list_block(100, &copy, sizeof copy, 1);
  btn_swap_list_block(100, &copy, sizeof copy, 0);
  if (info) {
    ButtonInfo ic = *info;
    btn_swap_info_block(100, &ic, sizeof ic);
    btn_info_name(&ic);
  }
  btn_stored_size(id);
  if (ButtonId made = btn_import(2, id)) {
    btn_find_identical(2, record, info, 1);
    if (!btn_is_builtin(made)) btn_delete(made);
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static bool started = false;
  if (!started) {
    mem_set_budget();
    rm_startup();
    nd_files_init();
    str_init_text("E");
    txtstyle_init();
    pig_init();
    btn_startup();
    nd_file_hooks().current_file = [] { return g_current; };
    started = true;
  }
  Piece one, two;
  if (one.make(1) && two.make(2)) {
    btn_file_opened(1, true);
    const RecordId list = btn_list_get_or_create(1), infos = btn_info_list_get_or_create(1);
    const uint16_t state_data = rm_free_record_number(rm_make_id(1, 2));
    // Entries: a byte choosing the block's home, a 16-bit tag, a 16-bit
    // length and the bytes.
    size_t at = 0;
    while (at + 5 <= size) {
      const uint8_t where = data[at] & 3;
      const auto tag = static_cast<int16_t>(le_get16(data + at + 1));
      uint16_t len = le_get16(data + at + 3);
      at += 5;
      if (len > size - at) len = static_cast<uint16_t>(size - at);
      const uint8_t* bytes = data + at;
      at += len;
      if (tag == 0 || len == 0) continue;
      switch (where) {
        case 0:
          fg_put_block(list, BTN_LIST_TYPE, tag, bytes, len);
          break;
        case 1:
          fg_put_block(infos, BTN_INFO_TYPE, tag, bytes, len);
          break;
        case 2:
          fg_put_block(rm_make_id(1, state_data), BTN_STATE_DATA_TYPE, tag, bytes, len);
          break;
        default:
          nd_put_block(nd_make_id(1, 1), BTN_DEFAULT_TAG, bytes, len);
          break;
      }
    }
    btn_upgrade_file(1);
    btn_repair_infos(1);
    ButtonId def = 0;
    btn_file_default_button(1, &def);
    win::HDC dc = win::CreateCompatibleDC(win::HDC());
    win::HBITMAP bm = win::CreateBitmap(64, 44, 1, 32, nullptr);
    win::HGDIOBJ old = win::SelectObject(dc, bm);
    btn_enumerate(1, visit, &dc, false);
    win::SelectObject(dc, old);
    win::DeleteObject(bm);
    win::DeleteDC(dc);
  }
  two.close(2);
  one.close(1);
  return 0;
}
