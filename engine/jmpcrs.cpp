// The return and resume steps of a quit.
#include "engine/jmpcrs.h"

#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/jmpstk.h"
#include "engine/pending_jump.h"
#include "fileops/open.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "store/ndattr.h"
#include "store/node.h"

namespace {

constexpr IconAttrKey kResumeSetting = nd_attr_key(2, 0, 3, 0x08);
constexpr int kVariablesRoom = 1024;

// The resume file of the folder a path names (its name is replaced).
FilePath* resume_file_of(const FilePath* folder) {
  FilePath* p = folder ? fsp_copy(folder) : nullptr;
  if (p) jmp_resume_path(p);
  return p;
}

// The folder of the open records file, as a path of its own.
FilePath* records_folder() {
  FilePath* p = nullptr;
  const char* text = exrec_open_path();
  if (!text || !*text || fsp_new_from_text(text, &p) != 0) return nullptr;
  return p;
}

}  // namespace

int jmp_return(int restart) {
  FilePath *piece = nullptr, *folder = nullptr;
  char variables[kVariablesRoom] = {};
  if (!jmp_pop(&piece, &folder, variables, sizeof variables)) return 0;
  FilePath* resume = resume_file_of(folder);
  FilePath* left = fsp_new();
  const int flags = JMP_FORCE_RESUME | JMP_RESUME | (restart ? JMP_RESTART : 0);
  const int jumped = left && jmp_to_piece(piece, folder, variables[0] ? variables : nullptr, flags, left);
  if (jumped) {
    if (resume && fs_file_exists(resume)) fs_delete_file(resume);
  } else {
    jmp_push(piece, folder, variables[0] ? variables : nullptr);
  }
  for (FilePath* p : {piece, folder, resume, left})
    if (p) fsp_free(p);
  return 1;
}

void jmp_end_session(int code) {
  if (code < 1 || code > 3) return;
  FilePath* folder = records_folder();
  FilePath* resume = resume_file_of(folder);
  if (!resume) {
    if (folder) fsp_free(folder);
    return;
  }
  const int file = ex_running_file();
  const bool resumable = file && nd_get_attr(nd_make_id(file, 1), kResumeSetting);
  const FilePath* piece = open_current_piece().path;
  if ((jmp_stack_count() > 0 || resumable) && piece) {
    // The current piece goes on top for the file only: the stack in memory
    // stays as the calls left it.
    if (jmp_push(piece, folder, nullptr)) {
      jmp_save_resume(resume);
      FilePath *p = nullptr, *f = nullptr;
      char none[2] = {};
      if (jmp_pop(&p, &f, none, sizeof none)) {
        fsp_free(p);
        fsp_free(f);
      }
    }
  } else if (fs_file_exists(resume)) {
    fs_delete_file(resume);
  }
  fsp_free(resume);
  fsp_free(folder);
}
