// Saved list blocks from arbitrary bytes, as the engine's state file would
// give them back: the first byte chooses the saved cell's kind and slot. A
// block that restores must make a sound object that saves and restores
// again to the same text, and nothing may be left alive afterwards.
#include <cstddef>
#include <cstdint>
#include <string>

#include "expr/list.h"
#include "expr/listsave.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"

namespace {

bool g_ready = false;

std::string text_of(const ExprValue& v) {
  return ev_value_as_text(&v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_ready) {
    mem_set_budget();
    str_init_text("E");
    sd_init();
    list_tables_init();
    g_ready = true;
  }
  if (size < 1 || size > 70000) return 0;
  const int32_t live = list_live_count();
  ExprValue cell;
  ev_set_kind_word(VK_RECT + data[0] % 5, 1 + (data[0] >> 3), &cell);
  if (list_remap_begin() != 0) return 0;
  const int r = list_restore_block(data + 1, static_cast<uint32_t>(size - 1), &cell);
  list_remap_end();
  if (r == 0) {
    if (!list_object(&cell)) __builtin_trap();
    const std::string text = text_of(cell);
    uint32_t length = 0;
    win::HGLOBAL h = list_save_block(&cell, &length);
    if (!h) __builtin_trap();
    ExprValue again = cell;
    if (list_remap_begin() != 0) __builtin_trap();
    const int r2 = list_restore_block(static_cast<const uint8_t*>(mem_lock(h)), length, &again);
    mem_unlock(h);
    mem_free(h);
    list_remap_end();
    if (r2 != 0 || text_of(again) != text) __builtin_trap();
    ev_free_value(&again);
    ev_free_value(&cell);
  }
  if (list_live_count() != live) __builtin_trap();
  return 0;
}
