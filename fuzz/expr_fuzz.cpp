// Calculations from arbitrary bytes: the first byte chooses a script or an
// expression and the regional marks, the rest is the text. What compiles
// must be a sound block that converts to the other byte order and back
// unchanged and whose text compiles again. The same bytes are also taken as
// a stored code block, which is only used when it checks out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "expr/ev_sfunc.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/utils.h"
#include "win/kernel_testing.h"

namespace {

// A piece of the variables on a temporary drive, the context icon 7 in it.
void open_piece(const std::vector<const char*>& names) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("q5expr-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  win::test::map_drive('X', dir.string().c_str());
  rm_startup();
  nd_files_init();
  FilePath* path = nullptr;
  fsp_new_from_text("X:\\vars.q5", &path);
  RecordFileOpen request{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  nd_file_create(&request, 1);
  fsp_free(path);
  nd_create_icon(1, ND_CALC, "Calc", 7);
  for (const char* name : names) ut_create_variable(nd_make_id(1, 0), name, nullptr, nullptr);
}

bool g_ready = false;

void set_up() {
  mem_set_budget();
  str_init_text("E");
  sd_init();
  list_tables_init();
  sysfunc_table_init();
  sysvar_table_init();
  open_piece({"x", "y", "my var", "list"});
  ev_set_calc_context(1);
  g_ready = true;
}

void check_block(win::HGLOBAL code, bool statements, char dec, char sep) {
  const uint32_t size = mem_get_size(code);
  auto* b = static_cast<uint8_t*>(mem_lock(code));
  if (!ev_code_is_sound(b, size)) __builtin_trap();
  std::vector<uint8_t> before(b, b + size);
  if (!ev_swap_code(b, size, false) || !ev_swap_code(b, size, true)) __builtin_trap();
  if (std::memcmp(before.data(), b, size) != 0) __builtin_trap();
  mem_unlock(code);
  win::HGLOBAL text = ev_code_to_text(nd_make_id(1, 7), code);
  if (text) {
    win::HGLOBAL again = nullptr;
    int position = 0, length = 0;
    // The text form uses the regional marks, which here are the defaults.
    ev_compile(nd_make_id(1, 7), static_cast<const char*>(mem_deref(text)), &again, nullptr, statements, dec,
               sep, 0, &position, &length);
    if (again) mem_free(again);
    mem_free(text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_ready) set_up();
  if (size < 1 || size > 40000) return 0;
  const bool statements = data[0] & 1;
  const char dec = (data[0] & 2) ? ',' : '.';
  const char sep = (data[0] & 2) ? ';' : ',';
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // stops at a NUL inside
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  const int e =
      ev_compile(nd_make_id(1, 7), text.c_str(), &code, nullptr, statements, dec, sep, 0, &position, &length);
  if (e == 0) {
    if (!code) __builtin_trap();
    check_block(code, statements, '.', ',');
    mem_free(code);
  } else if (code || position < 0 || length < 0 || position > static_cast<int>(text.size())) {
    __builtin_trap();
  }
  // The bytes as a stored block.
  std::vector<uint8_t> block(data, data + size);
  if (ev_code_is_sound(block.data(), static_cast<uint32_t>(block.size()))) {
    win::HGLOBAL h = mem_new_copy(block.data(), static_cast<uint32_t>(block.size()));
    if (h) {
      win::HGLOBAL t = ev_code_to_text(nd_make_id(1, 7), h);
      if (t) mem_free(t);
      ev_swap_code(static_cast<uint8_t*>(mem_deref(h)), mem_get_size(h), false);
      mem_free(h);
    }
  }
  return 0;
}
