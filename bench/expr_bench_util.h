// The set-up the expression benchmarks share: the language's tables and a
// piece with the benchmarks' variables on a temporary drive.
#pragma once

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

namespace expr_bench {

// A piece of the variables on a temporary drive, the context icon 7 in it.
inline void open_piece(const std::vector<const char*>& names) {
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

inline void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  mem_set_budget();
  str_init_text("E");
  sd_init();
  list_tables_init();
  sysfunc_table_init();
  sysvar_table_init();
  open_piece({"x", "y", "z", "i", "s", "p", "total", "list"});
  ev_set_calc_context(1);
}

}  // namespace expr_bench
