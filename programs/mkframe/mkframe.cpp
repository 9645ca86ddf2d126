// A build tool: writes the framework model that the icon palette's
// framework cell puts in, a model holding one framework icon made as the
// map window makes a new one. It runs on the build machine through the
// program's own store and model writer, so the model always matches what
// this build reads.
//
//   q5mkframe OUTPUT
//
// The scratch piece it builds the icon in is made beside OUTPUT and
// removed again. 0 on success, 1 with a message on failure.
#include <cstdio>
#include <string>
#include <vector>

#include "fileops/models.h"
#include "fileops/open.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "shell/clip.h"
#include "shell/mapedit.h"
#include "shell/maputil.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "win/kernel.h"

namespace {

constexpr int kSlot = 1;
constexpr const char* kDescription = "Framework";

// A host path as the system's path text: drive C: is the host's root.
std::string system_path(const std::string& host) {
  std::string out = "C:";
  for (char c : host) out += c == '/' ? '\\' : c;
  return out;
}

int fail(const char* what, int code) {
  std::fprintf(stderr, "q5mkframe: %s (%d)\n", what, code);
  return 1;
}

int make(const std::string& output) {
  const std::string scratch = output + ".piece";
  FilePath* path = nullptr;
  if (int e = fsp_new_from_text(scratch.c_str(), &path)) return fail("no path for the scratch piece", e);
  RecordFileOpen request{path, kSlot, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  int e = nd_file_create(&request, kSlot);
  fsp_free(path);
  if (e) return fail("the scratch piece cannot be made", e);
  cur_piece_set_file(kSlot);
  const IconId root = nd_make_id(kSlot, 1);
  const IconId framework = map_create_icon_at(1, root, ND_LIST_MAIN, ND_FRAMEWORK, 0);
  int result = 0;
  if (!framework) {
    result = fail("no framework icon", 0);
  } else {
    ModelFields fields;
    fields.description = kDescription;
    if ((e = models_write_selection(root, std::vector<IconId>{framework}, output.c_str(), fields)))
      result = fail("the model cannot be written", e);
  }
  cur_piece_set_file(0);
  nd_file_close(kSlot);
  win::DeleteFileA(scratch.c_str());
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: q5mkframe OUTPUT\n");
    return 2;
  }
  mem_set_budget();
  if (!fs_table_create() || !rm_startup() || !nd_files_init() || !map_sel_start() || !cb_startup())
    return fail("start-up failed", 0);
  const std::string output = system_path(argv[1]);
  win::DeleteFileA(output.c_str());
  const int result = make(output);
  cb_shutdown();
  map_sel_shutdown();
  nd_files_shutdown();
  rm_shutdown();
  fs_table_free();
  return result;
}
