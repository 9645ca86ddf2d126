// The component allocator: small runs carved from large blocks with a scan
// hint and lazy merging of free runs, large requests from the system.
#include <cstdlib>
#include <cstring>

#include "host/xtoolreg.h"

namespace {

constexpr uint32_t kDefaultBlock = 65536;
constexpr uint32_t kDefaultLarge = 4096;
// Above this a request's run would not fit a 32-bit size: refused.
constexpr uint32_t kLargestRequest = 0xFFFFFFFFu - 2 * VOK_RUN_ALIGN;

}  // namespace

// A block: {next, size, spare} and its runs; the last 8 bytes hold the 0
// word that ends them.
struct VokAllocBlock {
  VokAllocBlock* next;
  uint64_t size;
  uint64_t spare;
};
static_assert(sizeof(VokAllocBlock) % VOK_RUN_ALIGN == VOK_RUN_HEADER);

namespace {

VokAllocator* self_of(VokInterface* i) {
  return reinterpret_cast<VokAllocator*>(i);
}

char* block_runs(VokAllocBlock* b) {
  return reinterpret_cast<char*>(b) + sizeof(VokAllocBlock);
}
char* block_end(VokAllocBlock* b) {
  return reinterpret_cast<char*>(b) + b->size - VOK_RUN_HEADER;
}
int64_t* word_at(char* p) {
  return reinterpret_cast<int64_t*>(p);
}

uint64_t first_run_size(uint32_t block_size) {
  return (uint64_t(block_size) - sizeof(VokAllocBlock) - VOK_RUN_HEADER) & ~uint64_t(VOK_RUN_ALIGN - 1);
}

void* system_alloc(uint64_t need) {
  // The word sits 8 bytes in, so that the address after it is aligned.
  char* p = static_cast<char*>(std::calloc(1, need + VOK_RUN_HEADER));
  if (!p) return nullptr;
  // The first word keeps the run's size, so that a run's extent is known
  // for every address handed out.
  *word_at(p) = int64_t(need);
  *word_at(p + VOK_RUN_HEADER) = 0;
  return p + 2 * VOK_RUN_HEADER;
}

// Tries the free run at p (end: the block's end word): merges the free runs
// after it, then takes need bytes from it. Null when it is too small.
void* try_run(VokAllocator* a, char* p, char* end, uint64_t need, uint32_t size) {
  int64_t* w = word_at(p);
  for (char* n = p + *w; n<end&& * word_at(n)> 0; n = p + *w) {
    if (reinterpret_cast<int64_t*>(n) == a->hint) a->hint = nullptr;
    *w += *word_at(n);
  }
  if (uint64_t(*w) < need) return nullptr;
  char* used = p;
  if (uint64_t(*w) < need + VOK_RUN_ALIGN) {
    *w = -*w;
  } else {
    *w -= int64_t(need);
    used = p + *w;
    *word_at(used) = -int64_t(need);
    a->hint = w;
    a->hint_end = end;
  }
  char* data = used + VOK_RUN_HEADER;
  std::memset(data, 0, size);
  return data;
}

void* scan_block(VokAllocator* a, VokAllocBlock* b, uint64_t need, uint32_t size) {
  char* end = block_end(b);
  for (char* p = block_runs(b); p < end;) {
    int64_t w = *word_at(p);
    if (w == 0) break;
    if (w < 0) {
      p += -w;
      continue;
    }
    if (void* r = try_run(a, p, end, need, size)) return r;
    p += *word_at(p);
  }
  return nullptr;
}

void* op_alloc(VokInterface* self, uint32_t size) {
  VokAllocator* a = self_of(self);
  if (a->outer) return vok_alloc(a->outer, size);
  if (size > kLargestRequest) return nullptr;
  const uint64_t need = (uint64_t(size) + VOK_RUN_HEADER + VOK_RUN_ALIGN - 1) & ~uint64_t(VOK_RUN_ALIGN - 1);
  if (need >= a->large_threshold) {
    if (void* r = system_alloc(need)) return r;
  }
  if (a->hint && *a->hint > 0 && uint64_t(*a->hint) >= need) {
    if (void* r = try_run(a, reinterpret_cast<char*>(a->hint), a->hint_end, need, size)) return r;
  }
  for (VokAllocBlock* b = a->blocks; b; b = b->next) {
    if (void* r = scan_block(a, b, need, size)) return r;
  }
  if (need <= first_run_size(a->block_size)) {
    auto* b = static_cast<VokAllocBlock*>(std::calloc(1, a->block_size));
    if (b) {
      b->size = a->block_size;
      b->next = a->blocks;
      a->blocks = b;
      *word_at(block_runs(b)) = int64_t(first_run_size(a->block_size));
      if (void* r = scan_block(a, b, need, size)) return r;
    }
  }
  return system_alloc(need);
}

void op_free(VokInterface* self, void* address) {
  VokAllocator* a = self_of(self);
  if (a->outer) {
    vok_free(a->outer, address);
    return;
  }
  if (!address) return;
  int64_t* w = word_at(static_cast<char*>(address) - VOK_RUN_HEADER);
  if (*w == 0) {
    std::free(static_cast<char*>(address) - 2 * VOK_RUN_HEADER);
  } else if (*w < 0) {
    *w = -*w;
  }
}

VokResult op_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  VokAllocator* a = self_of(self);
  if (a->outer) return a->outer->ops->unk.query(vok_iface(a->outer), iid, out);
  if (out) *out = nullptr;
  return VOK_E_NOIFACE;
}

uint32_t op_add_ref(VokInterface* self) {
  return ++self_of(self)->refs;
}

uint32_t op_release(VokInterface* self) {
  VokAllocator* a = self_of(self);
  if (--a->refs) return a->refs;
  if (a->outer) vok_allocator_release(a->outer);
  for (VokAllocBlock* b = a->blocks; b;) {
    VokAllocBlock* next = b->next;
    std::free(b);
    b = next;
  }
  a->ops = &vok_dead_allocator_ops;
  std::free(a);
  return 0;
}

const VokAllocatorOps kOps = {{op_query, op_add_ref, op_release}, op_alloc, op_free};

VokResult dead_query(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
uint32_t dead_ref(VokInterface*) {
  return static_cast<uint32_t>(VOK_E_RELEASED);
}
void* dead_alloc(VokInterface*, uint32_t) {
  return nullptr;
}
void dead_free(VokInterface*, void*) {}

}  // namespace

const VokAllocatorOps vok_dead_allocator_ops = {{dead_query, dead_ref, dead_ref}, dead_alloc, dead_free};
const VokUnknownOps vok_dead_unknown_ops = {dead_query, dead_ref, dead_ref};

uint32_t vok_unk_add_ref(VokInterface* i) {
  return vok_unknown_ops(i)->add_ref(i);
}
uint32_t vok_unk_release(VokInterface* i) {
  return vok_unknown_ops(i)->release(i);
}
VokResult vok_unk_query(VokInterface* i, const VokIID* iid, VokInterface** out) {
  return vok_unknown_ops(i)->query(i, iid, out);
}

VokAllocator* vok_allocator_new(uint32_t block_size, uint32_t large_threshold, VokAllocator* outer,
                                uintptr_t context) {
  auto* a = static_cast<VokAllocator*>(std::calloc(1, sizeof(VokAllocator)));
  if (!a) return nullptr;
  a->ops = &kOps;
  a->signature = VOK_ALLOCATOR_SIGNATURE;
  a->refs = 1;
  a->context = context;
  a->block_size = block_size ? block_size : kDefaultBlock;
  if (a->block_size < 256) a->block_size = 256;
  a->large_threshold = large_threshold ? large_threshold : kDefaultLarge;
  a->outer = outer;
  if (outer) outer->ops->unk.add_ref(vok_iface(outer));
  return a;
}

bool vok_allocator_owns(const VokAllocator* a, const void* p) {
  const char* c = static_cast<const char*>(p);
  for (VokAllocBlock* b = a->blocks; b; b = b->next) {
    const char* s = reinterpret_cast<const char*>(b);
    if (c >= s && c < s + b->size) return true;
  }
  return false;
}

uint64_t vok_allocator_run_size(const void* address) {
  if (!address) return 0;
  const char* p = static_cast<const char*>(address) - VOK_RUN_HEADER;
  int64_t w = *reinterpret_cast<const int64_t*>(p);
  if (w == 0) w = *reinterpret_cast<const int64_t*>(p - VOK_RUN_HEADER);
  if (w < 0) w = -w;
  return uint64_t(w) > VOK_RUN_HEADER ? uint64_t(w) - VOK_RUN_HEADER : 0;
}
