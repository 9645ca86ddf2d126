// Running stored calculations beside Lua 5.4 running the same work from
// precompiled chunks: an arithmetic loop, string concatenation, list append
// and index, property-list get and set, and calls of a system function; and
// the string functions on a 30,000-character text beside Lua's string
// library doing the same work.
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <string>

#include "engine/pending_vars.h"
#include "expr/eval.h"
#include "expr_bench_util.h"
#include "store/utils.h"

namespace {

// Pairs each calculation with a Lua chunk doing the same work, and picks a pair by the benchmark's
// range argument, so equal arguments on the two sides can be compared. Both sides compile or load
// their text once before the timed loop, which then only runs the ready code. The string
// benchmarks also store the text in a variable s before the loop, because their calculations read
// it without setting it. Code handles and Lua states are released after the loop, outside the
// measured time.
struct Work {
  const char* ours;
  const char* lua;
};

// The position in this table is the benchmark's range argument, so a new entry also needs both
// DenseRange calls and the index list above them extended. Entries that accumulate a result first
// reset their variables, so each iteration repeats the same work: entry 0 ends with total at
// 1,000,000 every time, and entry 3 takes #a from 1 to 401.
const Work kWork[] = {
    {"total := 0\r\nrepeat with i := 1 to 1000\r\n  total := total + i * 2 - 1\r\nend repeat",
     "total = 0 for i = 1, 1000 do total = total + i * 2 - 1 end"},
    {"s := \"\"\r\nrepeat with i := 1 to 200\r\n  s := s ^ \"ab\"\r\nend repeat",
     "s = '' for i = 1, 200 do s = s .. 'ab' end"},
    {"list := []\r\nrepeat with i := 1 to 200\r\n  list[i] := i\r\nend repeat\r\ntotal := 0\r\n"
     "repeat with i := 1 to 200\r\n  total := total + list[i]\r\nend repeat",
     "list = {} for i = 1, 200 do list[i] = i end total = 0 for i = 1, 200 do total = total + list[i] end"},
    {"p := [#a: 1, #b: 2]\r\nrepeat with i := 1 to 200\r\n  p[#a] := p[#a] + p[#b]\r\nend repeat",
     "p = {a = 1, b = 2} for i = 1, 200 do p.a = p.a + p.b end"},
    {"repeat with i := 1 to 200\r\n  x := ABS(i - 100)\r\nend repeat",
     "for i = 1, 200 do x = math.abs(i - 100) end"},
    {"s := \"\"\r\nrepeat with i := 1 to 200\r\n  s := s ^ i ^ \",\"\r\nend repeat",
     "s = '' for i = 1, 200 do s = s .. i .. ',' end"},
    {"s := \"\"\r\nrepeat with i := 1 to 5000\r\n  s := s ^ i ^ \",\"\r\nend repeat",
     "s = '' for i = 1, 5000 do s = s .. i .. ',' end"},
};

void BM_RunCalculation(benchmark::State& state) {
  expr_bench::set_up();
  const Work& w = kWork[state.range(0)];
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  // A result other than 0 means that the text did not compile. Evaluation below uses the same id
  // and the same flag 1 as this call.
  if (ev_compile(nd_make_id(1, 7), w.ours, &code, nullptr, 1, '.', ',', 0, &position, &length) != 0) {
    state.SkipWithError("the calculation does not compile");
    return;
  }
  for (auto _ : state) {
    ExprValue result;
    if (ev_eval_code(nd_make_id(1, 7), code, &result, 1) != 0) state.SkipWithError("the calculation fails");
    // The result is declared and freed inside the iteration, so releasing it counts towards the
    // measured time.
    ev_free_value(&result);
  }
  mem_free(code);
  ex_forget_running_values();
}

void BM_LuaRunChunk(benchmark::State& state) {
  const Work& w = kWork[state.range(0)];
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, w.lua) != LUA_OK) {
    state.SkipWithError("the Lua chunk does not load");
    lua_close(L);
    return;
  }
  // luaL_ref pops the loaded function and keeps it in the registry, which also protects it from
  // garbage collection while the loop runs.
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    // lua_pcall removes the function from the stack, so it has to be pushed again for each run.
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) state.SkipWithError("the Lua chunk fails");
  }
  lua_close(L);
}

// 0 arithmetic loop, 1 concatenation, 2 list append and index, 3 property
// list get and set, 4 system-function calls, 5 and 6 a text built from
// numbers 200 and 5,000 times.
BENCHMARK(BM_RunCalculation)->DenseRange(0, 6);
BENCHMARK(BM_LuaRunChunk)->DenseRange(0, 6);

// 3,000 lines of five words, 30,000 characters, with the one "quiz" near the
// end; lines end in CR as the language's texts do.
std::string long_text() {
  std::string text;
  const char* words[] = {"the", "cat", "sat", "on", "a", "mat", "by", "its", "old", "hat"};
  for (int line = 0; text.size() < 29990; ++line) {
    std::string l;
    for (int w = 0; w < 4; ++w) l += std::string(words[(line * 4 + w) % 10]) + " ";
    l += line == 2990 ? "quiz" : "word";
    text += l + "\r";
  }
  text.resize(29999);
  text += "\r";
  return text;
}

// Indexed like kWork, by a range of 0 to 4. The Lua word search stops at word 4,000 instead of
// reading the whole text, and the Lua line count is the second result of gsub, its number of
// replacements.
const Work kStringWork[] = {
    {"x := SubStr(s, 10000, 20000)", "x = string.sub(s, 10000, 20000)"},
    {"x := Find(\"qu*z\", s)", "x = string.find(s, 'qu.-z')"},
    {"x := Replace(\"cat\", \"dog\", s)", "x = string.gsub(s, 'cat', 'dog')"},
    {"x := GetWord(4000, s)",
     "local n = 0 for w in string.gmatch(s, '%S+') do n = n + 1 if n == 4000 then x = w break end end"},
    {"x := LineCount(s)", "local _, n = string.gsub(s, '\\r', '') x = n"},
};

void BM_StringFunction(benchmark::State& state) {
  expr_bench::set_up();
  const Work& w = kStringWork[state.range(0)];
  const std::string text = long_text();
  ExprValue value;
  ev_set_string(&value, text.c_str());
  // The name is looked up under id (1, 0), but the value is set under (1, 7), the id that the
  // calculation is compiled and run with.
  ex_set_variable(nd_make_id(1, 7), ut_lookup_name(nd_make_id(1, 0), "s"), 0, &value);
  ev_free_value(&value);
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  if (ev_compile(nd_make_id(1, 7), w.ours, &code, nullptr, 1, '.', ',', 0, &position, &length) != 0) {
    state.SkipWithError("the calculation does not compile");
    return;
  }
  for (auto _ : state) {
    ExprValue result;
    if (ev_eval_code(nd_make_id(1, 7), code, &result, 1) != 0) state.SkipWithError("the calculation fails");
    ev_free_value(&result);
  }
  mem_free(code);
  ex_forget_running_values();
}

void BM_LuaStringFunction(benchmark::State& state) {
  const Work& w = kStringWork[state.range(0)];
  const std::string text = long_text();
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  // Lua makes its own copy of the text here, before the loop, so the copying is not measured.
  lua_pushlstring(L, text.data(), text.size());
  lua_setglobal(L, "s");
  if (luaL_loadstring(L, w.lua) != LUA_OK) {
    state.SkipWithError("the Lua chunk does not load");
    lua_close(L);
    return;
  }
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) state.SkipWithError("the Lua chunk fails");
  }
  lua_close(L);
}

// 0 SubStr, 1 Find with a wildcard, 2 Replace, 3 GetWord, 4 LineCount.
BENCHMARK(BM_StringFunction)->DenseRange(0, 4);
BENCHMARK(BM_LuaStringFunction)->DenseRange(0, 4);

}  // namespace
