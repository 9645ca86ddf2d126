// A 10,000-element list built by a component through AppendValue and read
// back through GetValueAt, beside the expression language's own list
// operations on the same list; and component handles beside the platform's
// movable blocks.
#include <benchmark/benchmark.h>

#include "expr/list.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokhost.h"

namespace {

// Building and reading back a list of 10,000 integers is timed through the component interfaces
// and through the expression language's own functions, and small handle allocations are timed
// against the platform's. One shared Services object starts the symbol and list tables and the
// host, then takes both interfaces from the host's single callback object. The platform allocation
// benchmark alone does without it.
constexpr int kElements = 10000;

struct Services {
  VokHost* host = nullptr;
  VokInterface* linear = nullptr;
  VokInterface* handles = nullptr;
  Services() {
    // The tables come up before the host and go down after it: the destructor releases the two
    // interfaces, destroys the host, then undoes these two calls in reverse.
    sd_init();
    list_tables_init();
    vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host);
    vok_host_start(host);
    vok_host_add_builtin(host, vok_host_entry_points());
    vok_host_finish(host, nullptr, nullptr);
    vok_unk_query(vok_iface(host->callback), &IID_IVokDvLinearList, &linear);
    vok_unk_query(vok_iface(host->callback), &IID_IVokHandleMemory, &handles);
  }
  ~Services() {
    vok_unk_release(linear);
    vok_unk_release(handles);
    vok_host_destroy(&host);
    list_tables_free();
    sd_shutdown();
  }
  const VokDvLinearListOps& L() const { return *reinterpret_cast<const VokDvLinearListOps*>(linear->ops); }
  const VokHandleMemoryOps& H() const { return *reinterpret_cast<const VokHandleMemoryOps*>(handles->ops); }
};

Services& services() {
  static Services s;
  return s;
}

void BM_ComponentListAppendAndGet(benchmark::State& state) {
  Services& s = services();
  for (auto _ : state) {
    VokValue list{};
    s.L().new_list(s.linear, &list);
    for (int i = 0; i < kElements; ++i) {
      const VokValue v{VOK_KIND_INTEGER, uint32_t(i)};
      s.L().append_value(s.linear, &list, &v);
    }
    int64_t sum = 0;
    // Positions count from 1 while the values count from 0, so position 1 holds 0, position 10,000
    // holds 9,999 and the sum is 49,995,000.
    for (int i = 1; i <= kElements; ++i) {
      VokValue out{};
      s.L().get_value_at(s.linear, &list, i, &out);
      sum += int32_t(out.data);
    }
    benchmark::DoNotOptimize(sum);
    // The component's value carries its list as a number in data, while list_release takes an
    // ExprValue, so a cell referring to the same list is made first. Without the release, each
    // pass would leave its list behind.
    ExprValue cell;
    list_refer_to(int32_t(list.data), &cell);
    list_release(&cell);
  }
  // One append and one read together count as a single item.
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ComponentListAppendAndGet)->Unit(benchmark::kMicrosecond);

void BM_ExprListAppendAndGet(benchmark::State& state) {
  // Called for its side effect: the list functions below need the tables that the Services
  // constructor sets up.
  services();
  for (auto _ : state) {
    ExprValue list;
    ev_init_value(&list);
    list_new_object(VK_LIST, 0, &list);
    for (int i = 0; i < kElements; ++i) {
      ExprValue v;
      ev_set_integer(i, &v);
      list_append(&list, &v);
    }
    int64_t sum = 0;
    for (int i = 1; i <= kElements; ++i) {
      ExprValue out;
      list_get(&list, i, &out);
      sum += ev_integer(&out);
    }
    benchmark::DoNotOptimize(sum);
    list_release(&list);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ExprListAppendAndGet)->Unit(benchmark::kMicrosecond);

void BM_ComponentNewFreeHandle(benchmark::State& state) {
  Services& s = services();
  for (auto _ : state) {
    const uint32_t h = s.H().new_handle(s.handles, 64);
    benchmark::DoNotOptimize(h);
    s.H().free_handle(s.handles, h);
  }
}
BENCHMARK(BM_ComponentNewFreeHandle);

void BM_PlatformGlobalAllocFree(benchmark::State& state) {
  for (auto _ : state) {
    win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, 64);
    benchmark::DoNotOptimize(h);
    win::GlobalFree(h);
  }
}
BENCHMARK(BM_PlatformGlobalAllocFree);

}  // namespace
