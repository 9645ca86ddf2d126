// Compiling calculations of 10 to 2,000 characters beside Lua 5.4 loading
// the equivalent source with luaL_loadstring, so that the ratio can be read.
// Both sides build their code from text; neither runs it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <lua.hpp>
#include <random>
#include <string>
#include <utility>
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

// Statements of the calculation language and the same in Lua.
const std::pair<const char*, const char*> kPieces[] = {
    {"x := x + 1\r\n", "x = x + 1\n"},
    {"y := Random(1, 100, 1) * 2\r\n", "y = math.random(1, 100) * 2\n"},
    {"if x > 10 then y := y - 1 else y := y + 1\r\n", "if x > 10 then y = y - 1 else y = y + 1 end\n"},
    {"z := \"text \" ^ x\r\n", "z = \"text \" .. x\n"},
    {"repeat with i := 1 to 10\r\n  total := total + i * 2\r\nend repeat\r\n",
     "for i = 1, 10 do\n  total = total + i * 2\nend\n"},
    {"list := [1, 2.5, \"three\", x]\r\n", "list = {1, 2.5, \"three\", x}\n"},
};

struct Corpus {
  std::string ours, lua;
};

Corpus corpus_of(size_t length) {
  Corpus c;
  if (length <= 10) return Corpus{"x := x + 1", "x = x + 1"};
  for (size_t i = 0; c.ours.size() < length; ++i) {
    c.ours += kPieces[i % std::size(kPieces)].first;
    c.lua += kPieces[i % std::size(kPieces)].second;
  }
  return c;
}

struct Setup {
  Setup() {
    mem_set_budget();
    str_init_text("E");
    sd_init();
    list_tables_init();
    sysfunc_table_init();
    sysvar_table_init();
    open_piece({"x", "y", "z", "i", "total", "list"});
    ev_set_calc_context(1);
  }
};

void BM_CompileCalculation(benchmark::State& state) {
  static Setup setup;
  const Corpus c = corpus_of(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    win::HGLOBAL code = nullptr;
    int position = 0, length = 0;
    const int e =
        ev_compile(nd_make_id(1, 7), c.ours.c_str(), &code, nullptr, 1, '.', ',', 0, &position, &length);
    if (e) state.SkipWithError("the corpus does not compile");
    mem_free(code);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.ours.size()));
}

void BM_LuaLoadString(benchmark::State& state) {
  const Corpus c = corpus_of(static_cast<size_t>(state.range(0)));
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadstring(L, c.lua.c_str()) != LUA_OK) state.SkipWithError("the Lua corpus does not load");
    lua_pop(L, 1);
  }
  lua_close(L);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.lua.size()));
}

BENCHMARK(BM_CompileCalculation)->Arg(10)->Arg(100)->Arg(500)->Arg(2000);
BENCHMARK(BM_LuaLoadString)->Arg(10)->Arg(100)->Arg(500)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
