// The variable store under load: a calculation that reads and assigns
// 1,000 user variables, beside Lua 5.4 doing the same over 1,000 globals;
// and single reads as the store grows to 8,192 variables.
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <string>

#include "engine/exvalues.h"
#include "expr/eval.h"
#include "expr_bench_util.h"
#include "store/utils.h"

namespace {

constexpr int kThousand = 1000;
constexpr int kMost = 8192 - 16;  // room for the shared set-up's variables

// Variables g1 .. g<count> in the piece, made once; their numbers.
const std::vector<int>& globals(int count) {
  static std::vector<int> numbers;
  expr_bench::set_up();
  while (static_cast<int>(numbers.size()) < count) {
    const std::string name = "g" + std::to_string(numbers.size() + 1);
    numbers.push_back(ut_create_variable(nd_make_id(1, 0), name.c_str(), nullptr, nullptr));
  }
  return numbers;
}

constexpr int kPart = 250;  // statements of one calculation

std::string assignments(const char* line_end, const char* op, int first = 1, int last = kThousand) {
  std::string s;
  for (int i = first; i <= last; ++i) {
    const std::string g = "g" + std::to_string(i);
    s += g + op + g + " + 1" + line_end;
  }
  return s;
}

// Four calculations of 250 statements each, run one after the other: a
// compiled calculation stays below 64 KB (its sizes are 16-bit), and 1,000
// of these statements compile to about 76 KB, which the compiler refuses as
// too long.
void BM_ThousandVariables(benchmark::State& state) {
  const std::vector<int>& numbers = globals(kThousand);
  std::vector<win::HGLOBAL> codes;
  for (int first = 1; first <= kThousand; first += kPart) {
    const std::string text = assignments("\r\n", " := ", first, first + kPart - 1);
    win::HGLOBAL code = nullptr;
    int position = 0, length = 0;
    if (ev_compile(nd_make_id(1, 7), text.c_str(), &code, nullptr, 1, '.', ',', 0, &position, &length) != 0) {
      state.SkipWithError("the calculation does not compile");
      for (win::HGLOBAL c : codes) mem_free(c);
      return;
    }
    codes.push_back(code);
  }
  for (const int number : numbers) ex_set_variable_integer(nd_make_id(1, 7), number, 0, 0);
  for (auto _ : state) {
    for (win::HGLOBAL code : codes) {
      ExprValue result;
      if (ev_eval_code(nd_make_id(1, 7), code, &result, 1) != 0) state.SkipWithError("the calculation fails");
      ev_free_value(&result);
    }
  }
  state.SetItemsProcessed(state.iterations() * kThousand);
  for (win::HGLOBAL c : codes) mem_free(c);
  ex_forget_running_values();
}

void BM_LuaThousandGlobals(benchmark::State& state) {
  std::string text;
  for (int i = 1; i <= kThousand; ++i) text += "g" + std::to_string(i) + " = 0\n";
  const std::string body = assignments("\n", " = ");
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, text.c_str()) != LUA_OK || luaL_loadstring(L, body.c_str()) != LUA_OK) {
    state.SkipWithError("the Lua chunk does not load");
    lua_close(L);
    return;
  }
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) state.SkipWithError("the Lua chunk fails");
  }
  state.SetItemsProcessed(state.iterations() * kThousand);
  lua_close(L);
}

// One read of a variable among `range` held in the store, walking them by a
// stride so that the search does not land on the entry found last.
void BM_ReadAsTheStoreGrows(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<int>& numbers = globals(count);
  const uint32_t context = nd_make_id(1, 7);
  for (int i = 0; i < count; ++i) ex_set_variable_integer(context, numbers[i], 0, i);
  int at = 0;
  for (auto _ : state) {
    ExprValue v;
    ex_get_variable(context, numbers[at], 0, &v);
    benchmark::DoNotOptimize(v);
    at = (at + 97) % count;
  }
  state.counters["entries"] = static_cast<double>(ex_store_count());
  ex_forget_running_values();
}

}  // namespace

BENCHMARK(BM_ThousandVariables);
BENCHMARK(BM_LuaThousandGlobals);
BENCHMARK(BM_ReadAsTheStoreGrows)->Arg(16)->Arg(256)->Arg(1024)->Arg(4096)->Arg(kMost);
