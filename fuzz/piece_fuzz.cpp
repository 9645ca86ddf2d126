// Opens arbitrary bytes as a piece and goes through what its references,
// texts, chunk lists and back-pointer lists say: every icon's references are
// walked, its texts and chunks read, every record converted from the other
// byte order, the whole tree copied into a new piece whose back-pointers are
// then rebuilt, and the copies deleted again. Every icon's properties are
// read through the property table.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "frame/swap.h"
#include "frame/symdict.h"
#include "store/backref.h"
#include "store/iconprop.h"
#include "store/itext.h"
#include "store/ndchunk.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/ref.h"

namespace {

int count_ref(RefRecord* r, void* user) {
  auto* n = static_cast<int*>(user);
  ++*n;
  return r->kind >= 1 && r->kind <= 5 && *n < 100000;
}

struct Copier {
  std::map<uint16_t, uint16_t> numbers;
  std::vector<IconId> made;
  int budget = 3000;
  IconId copy(IconId source, int depth) {
    if (--budget < 0 || depth > 64) return 0;
    const IconId target = nd_create_icon(2, nd_icon_type(source), "", 0);
    if (!target) return 0;
    made.push_back(target);
    numbers[nd_id_number(source)] = nd_id_number(target);
    if (nd_copy_icon(source, target, ND_COPY_DEEP | ND_COPY_MEDIA) != 0) return target;
    std::vector<IconId> kids;
    int guard = 0;
    for (IconId c = nd_first_child(source); c && guard < 2000; c = nd_next_sibling(c), ++guard)
      kids.push_back(c);
    std::vector<IconId> copies;
    for (IconId c : kids) {
      if (IconId k = copy(c, depth + 1)) copies.push_back(k);
    }
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) nd_link_icon(*it, target, ND_LIST_MAIN);
    return target;
  }
};

void read_icon(IconId id) {
  int refs = 0;
  ref_walk_icon_refs(id, count_ref, &refs);
  for (int kind = 0; kind < 2; ++kind) {
    uint32_t n = 0;
    if (win::HGLOBAL h = itext_get(id, &n, kind)) mem_free(h);
  }
  if (win::HGLOBAL h = itext_read(id, nullptr)) mem_free(h);
  if (ChunkList list = nd_chunks_get(id)) {
    uint32_t n = 0;
    if (win::HGLOBAL all = chunk_list_read_all(list, 1, &n)) mem_free(all);
    chunk_list_free(list);
  }
  for (int i = 0; i < IPROP_COUNT; ++i) {
    if (const IconPropertyEntry* e = iprop_entry(i)) {
      int list = 0;  // the path getters hand their points to the list hook
      PropValue v{0, 0, &list};
      e->getter(id, &v);
    }
  }
  RefRecord key;
  ref_key_init(&key, REF_ICON, id);
  bk_count_referrers(&key);
  HandleArray set;
  if (ref_collect_icon_refs(id, &set)) wbs_free(&set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static bool started = false;
  if (!started) {
    mem_set_budget();
    rm_startup();
    nd_files_init();
    sd_init();
    register_icon_properties();  // without the string table only the accessors are there
    iprop_list_hooks().make_list = [](void*, const IpropListItem* items, int count) {
      int32_t sum = 0;
      for (int i = 0; i < count; ++i) sum += items[i].x + items[i].y;  // reads every item
      return sum != 0x7FFFFFFF;
    };
    started = true;
  }
  MemoryFile* file = MemoryFile::Create();
  MemoryFile* out = MemoryFile::Create();
  if (!file || !out) return 0;
  win::HGLOBAL bytes = mem_new_copy(data, static_cast<uint32_t>(size));
  file->SetData(bytes, static_cast<uint32_t>(size), static_cast<uint32_t>(size));
  mem_free(bytes);
  RecordFileOpen request{file, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 0};
  if (rm_open_file(&request) == 0) {
    const RmFileHandle handle = rm_file_handle(1);
    // Every record read as if it came in the other byte order.
    for (uint32_t n = 1; n < 600; ++n) {
      RecordInfo info{};
      if (!rm_record_info(rm_make_id(1, n), &info)) continue;
      win::HGLOBAL h = rm_get_record(rm_make_id(1, n));
      if (!h) continue;
      win::HGLOBAL copy = mem_dup(h);
      rm_release_record(rm_make_id(1, n), 0);
      if (!copy) continue;
      SwapRecord rec{info.type, copy, mem_get_size(copy), 1};
      swap_convert_record(&rec, 1);
      mem_free(copy);
    }
    if (nd_file_open_slot(1, false) == 0) {
      const uint32_t slots = nd_slot_count(1);
      for (uint32_t n = 1; n < slots && n <= 3000; ++n) {
        const IconId id = nd_make_id(1, n);
        if (nd_icon_type(id) != ND_FREE) read_icon(id);
      }
      RecordFileOpen target{out, 2, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
      if (rm_open_file(&target) == 0) {
        const RmFileHandle out_handle = rm_file_handle(2);
        if (nd_file_new(2, false) == 0) {
          Copier c;
          // The root's children, the way the clipboard copies a selection.
          int guard = 0;
          for (IconId i = nd_first_child(nd_make_id(1, 1)); i && guard < 200;
               i = nd_next_sibling(i), ++guard) {
            if (IconId top = c.copy(i, 0)) nd_link_icon(top, nd_make_id(2, 1), ND_LIST_MAIN);
          }
          bk_rebuild_file(2);
          bk_rebuild_file(1);
          for (auto it = c.made.rbegin(); it != c.made.rend(); ++it) {
            nd_unlink_icon(*it);
            nd_delete_icon(*it);
          }
          nd_file_release(2);
        }
        rm_close_file(2);
        fs_take_memory_data(out_handle, nullptr, nullptr);
      }
      nd_file_release(1);
    }
    rm_close_file(1);
    fs_take_memory_data(handle, nullptr, nullptr);
  }
  out->Destroy(1);
  file->Destroy(1);
  return 0;
}
