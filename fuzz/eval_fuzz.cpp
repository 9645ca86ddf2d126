// Eval of arbitrary text in a fixture piece: the first byte picks the
// decimal point and separator given to it, the rest is the text. Whatever
// the text, nothing crashes or leaks, a compile error names a place inside
// the text and runs none of it, and only texts whose calls calculate (no
// files, jumps, windows or programs) are run at all.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "engine/exvalues.h"
#include "engine/pending_vars.h"
#include "expr/ev_sfunc.h"
#include "expr/eval.h"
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

constexpr IconId kContext = nd_make_id(1, 7);
constexpr int kEval = 31054, kEvalAssign = 31068;
bool g_ready = false;

void set_up() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("q5eval-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  // Every drive is the scratch folder.
  for (char d = 'A'; d <= 'Z'; ++d) win::test::map_drive(d, dir.string().c_str());
  win::test::set_unc_root(dir.string().c_str());
  mem_set_budget();
  str_init_text("E");
  sd_init();
  list_tables_init();
  sysfunc_table_init();
  sysvar_table_init();
  rm_startup();
  nd_files_init();
  FilePath* path = nullptr;
  fsp_new_from_text("X:\\eval.q5", &path);
  RecordFileOpen request{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  nd_file_create(&request, 1);
  fsp_free(path);
  nd_create_icon(1, ND_CALC, "Calc", 7);
  for (const char* name : {"x", "y", "list"}) ut_create_variable(nd_make_id(1, 0), name, nullptr, nullptr);
  g_ready = true;
}

// Functions that only calculate; anything else (and Eval itself, whose
// text is made at run time) keeps the text from running.
bool calculates(int number) {
  const SfTemplate* t = sysfunc_template(number);
  if (!t) return false;
  for (const char* m : {"sfmath", "sfstr", "sflist", "sftime"})
    if (std::strcmp(t->module, m) == 0) return true;
  return false;
}

bool safe_to_run(win::HGLOBAL code) {
  const auto* b = static_cast<const uint8_t*>(mem_lock(code));
  uint32_t at = ev_code_begin(b);
  CodeInstruction i{};
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  bool safe = true;
  while (safe && ev_next_instruction(b, &at, &i, &data, &length) && i.op != OP_END) {
    // A call's data: the argument count and the function number.
    if (i.op == OP_CALL) safe = data && length >= 4 && calculates(data[2] | data[3] << 8);
    if (i.op == OP_JUMP || i.op == OP_JUMP_FALSE || i.op == OP_LOOP_IN || i.op == OP_LOOP_IN_INDEXED)
      safe = false;
  }
  mem_unlock(code);
  return safe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_ready) set_up();
  if (size < 1 || size > 4096) return 0;
  const char marks[][2] = {{0, 0}, {',', 0}, {',', '|'}, {'.', ';'}};
  const char* mark = marks[data[0] & 3];
  const bool assign = (data[0] & 4) != 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));

  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  const int error =
      ev_compile(kContext, text.c_str(), &code, nullptr, 0, mark[0], mark[1], 0, &position, &length);
  const int size_of_text = static_cast<int>(text.size());
  if (error) {
    if (code) __builtin_trap();  // nothing of a failed text is kept
    if (position < 0 || length < 0 || position > size_of_text || position + length > size_of_text + 1)
      __builtin_trap();
    return 0;
  }
  const bool run = code && safe_to_run(code);
  if (code) mem_free(code);
  if (!run) return 0;

  // The first run may intern symbols and build tables that stay; a second
  // run of the same text must leave no block behind.
  size_t blocks = 0;
  for (int round = 0; round < 2; ++round) {
    if (round == 1) blocks = win::test::live_block_count();
    ExprValue args[3];
    ev_set_string(&args[0], text.c_str());
    ev_set_string(&args[1], std::string(1, mark[0]).c_str());
    ev_set_string(&args[2], std::string(1, mark[1]).c_str());
    const int argc = mark[1] ? 3 : mark[0] ? 2 : 1;
    ExprValue result;
    ev_init_value(&result);
    sysfunc_dispatch(kContext, assign ? kEvalAssign : kEval, argc, args, &result);
    ev_free_value(&result);
    for (ExprValue& a : args) ev_free_value(&a);
    ex_forget_running_values();
    ex_forget_stored_variables();
    if (list_live_count() != 0) __builtin_trap();
  }
  if (win::test::live_block_count() > blocks) __builtin_trap();
  return 0;
}
