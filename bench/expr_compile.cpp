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

#include "expr_bench_util.h"

namespace {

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

// Adds whole statements in turn until the calculation text reaches the length, so it can run over:
// for 100 the first four give 12 + 28 + 43 + 18 = 101 characters. The Lua text follows statement
// for statement, and its own length is not checked.
Corpus corpus_of(size_t length) {
  Corpus c;
  // The calculation text here is exactly 10 characters; the first statement of the table, with its
  // line end, would make 12.
  if (length <= 10) return Corpus{"x := x + 1", "x = x + 1"};
  for (size_t i = 0; c.ours.size() < length; ++i) {
    c.ours += kPieces[i % std::size(kPieces)].first;
    c.lua += kPieces[i % std::size(kPieces)].second;
  }
  return c;
}

void BM_CompileCalculation(benchmark::State& state) {
  expr_bench::set_up();
  const Corpus c = corpus_of(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    win::HGLOBAL code = nullptr;
    int position = 0, length = 0;
    const int e =
        ev_compile(nd_make_id(1, 7), c.ours.c_str(), &code, nullptr, 1, '.', ',', 0, &position, &length);
    if (e) state.SkipWithError("the corpus does not compile");
    // Freed inside the loop, so the time includes releasing the code.
    mem_free(code);
  }
  // Counts the real size, not the one asked for. Each side counts its own text, so for equal
  // statements compare the times, not the bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.ours.size()));
}

void BM_LuaLoadString(benchmark::State& state) {
  const Corpus c = corpus_of(static_cast<size_t>(state.range(0)));
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadstring(L, c.lua.c_str()) != LUA_OK) state.SkipWithError("the Lua corpus does not load");
    // luaL_loadstring leaves one value, the chunk or an error message, so one pop keeps the stack
    // level either way.
    lua_pop(L, 1);
  }
  lua_close(L);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.lua.size()));
}

BENCHMARK(BM_CompileCalculation)->Arg(10)->Arg(100)->Arg(500)->Arg(2000);
BENCHMARK(BM_LuaLoadString)->Arg(10)->Arg(100)->Arg(500)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
