// Posted-data tags of icons from arbitrary bytes: each record of the input
// puts one of the tags 5, 7, 13, 75, 28 or 33 (any length, any content) on an
// icon of a chosen type and response kind, and GetPostPoint and GetPostSize
// read it back through #display and #response. A tag shorter than its
// layout must read as absent, and nothing is read past a tag's end.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "expr/ev_sfunc.h"
#include "expr/list.h"
#include "expr/sfconst_prop.h"
#include "expr/sysvar.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/utils.h"
#include "win/kernel_testing.h"

namespace {

bool g_ready = false;
IconId g_interaction = 0;
std::vector<IconId> g_icons;

void set_up() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("q5post-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  win::test::map_drive('X', dir.string().c_str());
  mem_set_budget();
  str_init_text("E");
  sd_init();
  list_tables_init();
  sysfunc_table_init();
  sysvar_table_init();
  rm_startup();
  nd_files_init();
  FilePath* path = nullptr;
  fsp_new_from_text("X:\\post.q5", &path);
  RecordFileOpen request{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  nd_file_create(&request, 1);
  fsp_free(path);
  const IconId root = nd_make_id(1, 1);
  g_interaction = nd_create_icon(1, ND_INTERACTION, "Question", 0);
  nd_link_at(g_interaction, root, ND_LIST_MAIN, 1);
  for (int16_t type : {ND_DISPLAY, ND_MOVIE, ND_SPRITE, ND_CALC}) {
    const IconId i = nd_create_icon(1, type, "Shown", 0);
    nd_link_at(i, root, ND_LIST_MAIN, 100);
    g_icons.push_back(i);
  }
  for (int16_t kind : {2, 3, 4, 7, 9, 1}) {
    const IconId r = nd_create_icon(1, ND_MAP, "Response", 0);
    nd_link_at(r, g_interaction, ND_LIST_MAIN, 100);
    nd_set_subtype(r, kind);
    g_icons.push_back(r);
  }
  g_icons.push_back(g_interaction);
  g_ready = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_ready) set_up();
  static const int16_t kTags[] = {5, 7, 13, 75, 28, 33};
  for (IconId i : g_icons)
    for (int16_t t : kTags) nd_delete_block(i, t);
  // Records: icon, tag, length, then that many bytes.
  size_t at = 0;
  while (at + 3 <= size) {
    const IconId icon = g_icons[data[at] % g_icons.size()];
    const int16_t tag = kTags[data[at + 1] % 6];
    size_t length = data[at + 2] % 64;
    at += 3;
    if (length > size - at) length = size - at;
    // An exact-size copy, so that a read past its end is seen.
    std::vector<uint8_t> bytes(data + at, data + at + length);
    if (length)
      nd_put_block(icon, tag, bytes.data(), static_cast<uint16_t>(length));
    else
      nd_delete_block(icon, tag);
    at += length;
  }
  for (IconId icon : g_icons) {
    for (const char* which : {"display", "response"}) {
      int32_t a = 0, b = 0;
      sfprop_post_point(icon, which, &a, &b);
      sfprop_post_size(icon, which, &a, &b);
    }
    for (int number : {31314, 31316}) {
      for (const char* which : {"display", "response"}) {
        ExprValue args[2], result;
        ev_set_integer(static_cast<int32_t>(icon), &args[0]);
        ev_set_symbol(static_cast<int32_t>(symdict_intern(which, 1)), &args[1]);
        ev_init_value(&result);
        sysfunc_dispatch(icon, number, 2, args, &result);
        if (result.kind != VK_STRING && result.kind != VK_POINT) __builtin_trap();
        ev_free_value(&result);
      }
    }
  }
  if (list_live_count() != 0) __builtin_trap();
  return 0;
}
